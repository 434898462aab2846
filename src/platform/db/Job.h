#pragma once

#include "Database.h"

#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

namespace db {

// What a background job needs to open an attachment of its own to the
// database a connection of the window's thread talks to. A plain value: it
// crosses threads.
struct Connection {
    QString name;
    QString user;
    QString password;
    QString lostMessage;
    // Told on the window's thread when the job finds the connection lost;
    // the worker never touches it.
    QPointer<Database> origin;
};
Connection connectionOf(Database &database);

// Thrown where a job stops because it was cancelled, and to whoever waited
// for a job the operator cancelled.
class Cancelled : public std::runtime_error {
public:
    Cancelled();
};

// What a job and whoever waits for it share; safe to use from both threads.
//
// A job runs on a thread of its own with attachments of its own (attach()).
// cancel() asks the server to stop the job's running statement; a job that
// does not stop is abandoned: its waiter goes on at once, the server is asked
// to end the job's attachments, and whatever the job returns later is thrown
// away.
class JobControl {
public:
    JobControl();
    ~JobControl();
    JobControl(const JobControl &) = delete;
    JobControl &operator=(const JobControl &) = delete;

    // ---- the job's side

    // A new attachment, the job's own; closed when the job ends. A lost
    // connection (or a server that cannot be reached) is remembered, so the
    // waiter can tell the window's connection.
    Database &attach(const Connection &connection);
    void setText(const QString &text);
    void setProgress(qint64 done, qint64 total); // total 0: no measure of the whole
    bool isCancelled() const;
    void checkCancelled() const; // throws Cancelled
    // From here on the job runs to its end (a commit): cancel() is refused.
    // Throws Cancelled when the job was cancelled before.
    void pointOfNoReturn();

    // ---- the waiter's side

    // False once past the point of no return (the job then runs to its end).
    bool cancel();
    bool cancellable() const;
    QString text() const;
    qint64 done() const;
    qint64 total() const;
    bool finished() const;
    // The connection the job found lost (empty name when none).
    Connection lostConnection() const;

    // Test hook: runs on the job's thread right after each attach(), with the
    // new attachment (a test gives the job a statement that runs long).
    static void setAttachHook(std::function<void(Database &)> hook);

private:
    friend class Job;
    void finish();      // the job's thread, after the work: closes the attachments
    void abandonLater(); // ends the attachments of a job that did not stop
    struct Private;
    std::unique_ptr<Private> d;
};

// Starts work on a thread of its own. When it ends, done is called on the
// thread of context (through its event loop) with the work's exception, or
// null. A job abandoned meanwhile (its control cancelled) still calls done;
// the waiter decides what to do with it. Nothing is called once context is
// gone.
class Job {
public:
    static std::shared_ptr<JobControl> start(std::function<void(JobControl &)> work, QObject *context,
                                             std::function<void(std::exception_ptr)> done);
    // Jobs still running (abandoned ones included).
    static int running();
    // At program end: cancels what still runs and waits for it at most msecs.
    static bool waitForAll(int msecs);
};

} // namespace db
