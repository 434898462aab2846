#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Printing tests that must not depend on the machine's own CUPS scheduler.
namespace testcups {

// From now on libcups, ours and Qt's print support alike, talks to `server`
// (host:port, or a socket path) in this thread.
void useServer(const QString &server);

// A server where no scheduler answers: no queue at all, whatever runs here.
QString noServer();

// A private cupsd on a loopback port with queues that write each job, as it
// came, into a file, and the number of copies the job asked for into
// "<file>.copies". Stopped when destroyed.
class Scheduler {
public:
    Scheduler() = default;
    ~Scheduler();
    Scheduler(const Scheduler &) = delete;
    Scheduler &operator=(const Scheduler &) = delete;

    // Empty once the scheduler answers, else why it cannot run here.
    QString start();
    bool running() const { return m_process.state() == QProcess::Running; }
    QString server() const { return m_server; }
    // A folder the queues may write into.
    QString outputDir() const { return m_dir.filePath(QStringLiteral("out")); }
    // A raw queue writing each job into `file`; the scheduler's default when asked.
    bool addRawQueue(const QString &name, const QString &file, bool makeDefault = false);

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_server;
    QString m_lpadmin;
};

// The file a queue writes, once its job is done; empty when none comes.
QByteArray waitForFile(const QString &path);

} // namespace testcups
