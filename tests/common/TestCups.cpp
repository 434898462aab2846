/*
 * Runs a private CUPS scheduler for tests and points libcups at it. Scheduler::start lays out a
 * temporary server root, writes a capture backend and the two configuration files, starts cupsd in
 * the foreground on a free loopback port, and waits until it accepts connections. addRawQueue then
 * creates raw queues that hand each job to the capture backend, and waitForFile polls until a
 * captured job appears. The destructor stops the scheduler, first gently and then by force.
 */
#include "TestCups.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <cups/cups.h>
#include <sys/stat.h>

namespace testcups {

namespace {
const char *const ServerPath = "/usr/sbin/cupsd";
}

// The environment variable covers child processes such as lpadmin and any later libcups reads.
// cupsSetServer changes the server in this process even after libcups has already picked one.
void useServer(const QString &server)
{
    qputenv("CUPS_SERVER", server.toUtf8());
    // libcups keeps the server it read first and its connection to it.
    cupsSetServer(server.toUtf8().constData());
}

// A socket path under /nonexistent. When it is given to useServer, clients have no scheduler to
// reach.
QString noServer() { return QStringLiteral("/nonexistent/ordalya-tests/cups.sock"); }

// Returns an empty string once the scheduler answers. Otherwise it returns a reason, and tests can
// show that reason when they skip.
QString Scheduler::start()
{
    m_lpadmin = QStandardPaths::findExecutable(QStringLiteral("lpadmin"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    if (!QFileInfo::exists(QString::fromLatin1(ServerPath)) || m_lpadmin.isEmpty())
        return QStringLiteral("cupsd / lpadmin are not installed (Debian: cups-daemon cups-client)");
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");

    // Listening on port 0 lets the system pick a free port. The probe closes when the block ends,
    // which frees the port for cupsd to bind.
    int port = 0;
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return QStringLiteral("no free loopback port");
        port = probe.serverPort();
    }
    m_server = QStringLiteral("127.0.0.1:%1").arg(port);
    const QString root = m_dir.path();
    // The scheduler refuses programs under folders others can write to, and
    // drops to user lp for the backend: only the output folder is open.
    const auto open = QFileDevice::Permissions(0x7755);
    QFile::setPermissions(root, open);
    for (const char *sub : {"spool", "cache", "state", "log", "bin/daemon", "bin/backend", "out"})
        if (!QDir(root).mkpath(QString::fromLatin1(sub)))
            return QStringLiteral("cannot lay out the scheduler's folders");
    for (const char *sub : {"bin", "bin/daemon", "bin/backend"})
        QFile::setPermissions(root + QLatin1Char('/') + QLatin1String(sub), open);
    // Mode 01777 lets the backend, running as user lp, create files in the output folder, which
    // only its owner and root can otherwise write to.
    if (::chmod(QFile::encodeName(outputDir()).constData(), 01777) != 0)
        return QStringLiteral("cannot open the output folder");
    // The scheduler runs its helpers through cups-exec from its own ServerBin, so a copy must sit
    // under bin/daemon.
    if (!QFile::copy(QStringLiteral("/usr/lib/cups/daemon/cups-exec"), root + QStringLiteral("/bin/daemon/cups-exec")))
        return QStringLiteral("cups-exec not found");
    // capture:/path writes each job as it came into /path, its copies ($4) first.
    QFile backend(root + QStringLiteral("/bin/backend/capture"));
    if (!backend.open(QIODevice::WriteOnly))
        return backend.errorString();
    // With no arguments the backend is being asked to list devices, so it exits quietly. Otherwise
    // it writes the job from file $6, or from stdin, to a .part file and renames it. The job file
    // therefore only appears once it is complete, which waitForFile relies on.
    backend.write("#!/bin/sh\n[ $# -eq 0 ] && exit 0\nout=\"${DEVICE_URI#capture:}\"\n"
                  "echo \"$4\" > \"$out.copies\"\n"
                  "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi && mv \"$out.part\" \"$out\"\n");
    backend.close();
    QFile::setPermissions(backend.fileName(), open);

    QFile conf(root + QStringLiteral("/cupsd.conf"));
    if (!conf.open(QIODevice::WriteOnly))
        return conf.errorString();
    // The scheduler listens only on the chosen loopback address, allows every request and needs no
    // authentication.
    conf.write(QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                              "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                   .arg(m_server)
                   .toUtf8());
    conf.close();
    QFile files(root + QStringLiteral("/cups-files.conf"));
    if (!files.open(QIODevice::WriteOnly))
        return files.errorString();
    // Every folder the scheduler uses lives under the temporary root. ServerBin points at
    // root/bin, where cups-exec and the capture backend were placed.
    files.write(QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                               "StateDir %1/state\nTempDir %1/spool\nErrorLog %1/log/error_log\n"
                               "AccessLog %1/log/access_log\nPageLog %1/log/page_log\nUser lp\nGroup lp\n"
                               "SystemGroup root\nServerBin %1/bin\n")
                    .arg(root)
                    .toUtf8());
    files.close();

    // Merging the output channels lets the failure message below include whatever cupsd printed.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // "-f" keeps cupsd in the foreground, so it stays this QProcess's child and can be stopped by
    // the destructor.
    m_process.start(QString::fromLatin1(ServerPath), {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                                                      QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
    if (!m_process.waitForStarted())
        return QStringLiteral("cupsd does not start here");

    // Wait until the scheduler accepts connections (or gives up). Generous
    // bound: it only limits a broken run.
    QElapsedTimer t;
    t.start();
    // Tries to connect for up to 500 ms, then pauses 100 ms, for at most 60 s. It stops early if
    // cupsd exits.
    while (t.elapsed() < 60000 && running()) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (s.waitForConnected(500))
            return QString();
        QTest::qWait(100);
    }
    return QStringLiteral("cupsd did not come up: ") + QString::fromUtf8(m_process.readAll());
}

// Asks cupsd to stop, waits up to 10 s, then kills it and waits again, so no scheduler outlives
// the test.
Scheduler::~Scheduler()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished(10000);
}

// Runs lpadmin against this scheduler: "-p … -E" creates and enables the queue, "-v" points it at
// capture:file, and "-m raw" stops any filtering. "-d" then makes it the default. Returns false
// and logs lpadmin's output on a nonzero exit or after 60 s.
bool Scheduler::addRawQueue(const QString &name, const QString &file, bool makeDefault)
{
    auto run = [this](const QStringList &args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(m_lpadmin, QStringList{QStringLiteral("-h"), m_server} + args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            qWarning() << "lpadmin:" << p.readAll();
            return false;
        }
        return true;
    };
    if (!run({QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("capture:") + file,
              QStringLiteral("-m"), QStringLiteral("raw")}))
        return false;
    // The default is set only when asked for, and only after the queue exists.
    return !makeDefault || run({QStringLiteral("-d"), name});
}

// Polls every 100 ms for up to 120 s. If the file never appears or cannot be opened, it returns an
// empty array.
QByteArray waitForFile(const QString &path)
{
    // The backend moves the whole job into place when it is done. Generous
    // bound: it only limits a broken run.
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(path) && t.elapsed() < 120000)
        QTest::qWait(100);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace testcups
