// Printing through a real CUPS scheduler: a private cupsd on loopback with
// raw queues that write to files. Skipped where cupsd is not installed.
#include "platform/textprint/EpsonDriver.h"
#include "platform/textprint/PrintDialog.h"
#include "platform/textprint/TextPrinter.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"

#include <QComboBox>
#include <QCheckBox>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace textprint;

class TstTextCups : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void epsonQueueReceivesTheRawBytes();
    void graphicQueueReceivesAPrintedPage();

private:
    bool addRawQueue(const QString &name, const QString &file);
    QByteArray waitForFile(const QString &path);
    void printThroughDialog(const QString &queue, TextPrinter &p);

    QTemporaryDir m_dir;
    QProcess m_cupsd;
    QString m_server;
    QString m_lpadmin;
};

static const char *const ServerPath = "/usr/sbin/cupsd";

void TstTextCups::initTestCase()
{
    ui::MessageBox::setTestMode(true);
    m_lpadmin = QStandardPaths::findExecutable("lpadmin", {"/usr/sbin", "/usr/bin"});
    if (!QFileInfo::exists(ServerPath) || m_lpadmin.isEmpty())
        QSKIP("cupsd / lpadmin are not installed (Debian: cups-daemon cups-client)");

    int port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    m_server = QStringLiteral("127.0.0.1:%1").arg(port);
    const QString root = m_dir.path();
    // The scheduler refuses programs under folders others can write to, and
    // drops to user lp for the backend: only the output folder is open.
    const auto open = QFileDevice::Permissions(0x7755);
    QFile::setPermissions(root, open);
    for (const char *sub : {"spool", "cache", "state", "log", "bin/daemon", "bin/backend", "out"})
        QVERIFY(QDir(root).mkpath(sub));
    for (const char *sub : {"bin", "bin/daemon", "bin/backend"})
        QFile::setPermissions(root + '/' + sub, open);
    QVERIFY(::chmod(QFile::encodeName(root + "/out").constData(), 01777) == 0);
    if (!QFile::copy("/usr/lib/cups/daemon/cups-exec", root + "/bin/daemon/cups-exec"))
        QSKIP("cups-exec not found");
    // capture:/path writes each job as it came into /path.
    QFile backend(root + "/bin/backend/capture");
    QVERIFY(backend.open(QIODevice::WriteOnly));
    backend.write("#!/bin/sh\n[ $# -eq 0 ] && exit 0\nout=\"${DEVICE_URI#capture:}\"\n"
                  "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi && mv \"$out.part\" \"$out\"\n");
    backend.close();
    QFile::setPermissions(backend.fileName(), open);

    QFile conf(root + "/cupsd.conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                              "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                   .arg(m_server)
                   .toUtf8());
    conf.close();
    QFile files(root + "/cups-files.conf");
    QVERIFY(files.open(QIODevice::WriteOnly));
    files.write(QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                               "StateDir %1/state\nTempDir %1/spool\nErrorLog %1/log/error_log\n"
                               "AccessLog %1/log/access_log\nPageLog %1/log/page_log\nUser lp\nGroup lp\n"
                               "SystemGroup root\nServerBin %1/bin\n")
                    .arg(root)
                    .toUtf8());
    files.close();

    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    m_cupsd.start(ServerPath, {"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
    if (!m_cupsd.waitForStarted())
        QSKIP("cupsd does not start here");
    // libcups (ours and Qt's print support) talks to this scheduler only.
    qputenv("CUPS_SERVER", m_server.toUtf8());

    // Wait until the scheduler accepts connections (or gives up).
    QElapsedTimer t;
    t.start();
    bool up = false;
    while (!up && t.elapsed() < 60000 && m_cupsd.state() == QProcess::Running) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(port));
        up = s.waitForConnected(500);
        if (!up)
            QTest::qWait(100);
    }
    if (!up)
        QSKIP(qPrintable("cupsd did not come up: " + QString::fromUtf8(m_cupsd.readAll())));
}

void TstTextCups::cleanupTestCase()
{
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000))
            m_cupsd.kill();
        m_cupsd.waitForFinished(10000);
    }
}

void TstTextCups::cleanup() { ui::Modal::setHandler({}); }

bool TstTextCups::addRawQueue(const QString &name, const QString &file)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(m_lpadmin, {"-h", m_server, "-p", name, "-E", "-v", "capture:" + file, "-m", "raw"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << "lpadmin:" << p.readAll();
        return false;
    }
    return true;
}

QByteArray TstTextCups::waitForFile(const QString &path)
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

void TstTextCups::printThroughDialog(const QString &queue, TextPrinter &p)
{
    QStringList offered;
    ui::Modal::setHandler([&](QDialog *d) {
        auto *printers = d->findChild<QComboBox *>("CmbImpressora");
        for (int i = 0; i < printers->count(); ++i)
            offered << printers->itemText(i);
        printers->setCurrentIndex(printers->findText(queue));
        d->findChild<QCheckBox *>("ChkVisualizar")->setChecked(false);
        d->findChild<QPushButton *>("BtnOk")->click();
        return d->result();
    });
    p.open();
    QVERIFY(p.setup());
    QVERIFY2(offered.contains(queue), qPrintable(offered.join(", ")));
    QCOMPARE(p.options().printerName, queue);
}

void TstTextCups::epsonQueueReceivesTheRawBytes()
{
    const QString out = m_dir.filePath("out/epson.prn");
    QVERIFY(addRawQueue("EPSON_LX-300_Expedicao", out));

    TextPrinter p;
    p.setTitle("Carga nº 21");
    p.setCopies(2);
    printThroughDialog("EPSON_LX-300_Expedicao", p);
    p.imp(1, 50, "Resumo do Carregamento de Leite nº 21");
    p.imp(5, 1, "Rota: 3 - SÃO JOSÉ");
    p.newPage();
    p.imp(65, 132, "Página 2 de 2");
    QVERIFY2(p.close(), qPrintable(p.errorString()));
    QVERIFY(ui::MessageBox::shown().isEmpty());

    const QByteArray got = waitForFile(out);
    QCOMPARE(got, epson::render(p.document(), {0, 1, 0, 1})); // 2 copies, collated
    QVERIFY(got.contains("Rota: 3 - SAO JOSE"));
}

void TstTextCups::graphicQueueReceivesAPrintedPage()
{
    const QString out = m_dir.filePath("out/laser.pdf");
    QVERIFY(addRawQueue("HP_LaserJet_Escritorio", out));

    TextPrinter p;
    p.setTitle("Carga nº 22");
    printThroughDialog("HP_LaserJet_Escritorio", p);
    p.imp(1, 50, "Resumo do Carregamento de Leite nº 22");
    QVERIFY2(p.close(), qPrintable(p.errorString()));

    const QByteArray got = waitForFile(out);
    // Qt hands CUPS a PDF; the raw queue keeps it as it came.
    QVERIFY2(got.startsWith("%PDF"), got.left(40).constData());
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        return;
    QProcess t;
    t.start("pdftotext", {out, "-"});
    QVERIFY(t.waitForFinished(60000));
    QVERIFY(QString::fromUtf8(t.readAllStandardOutput()).contains("Resumo do Carregamento de Leite nº 22"));
}

QTEST_MAIN(TstTextCups)
#include "tst_textcups.moc"
