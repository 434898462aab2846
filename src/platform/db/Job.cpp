#include "Job.h"
#include "DbInternal.h"
#include "Query.h"

#include <QCoreApplication>
#include <QMutex>
#include <QWaitCondition>

#include <chrono>
#include <thread>
#include <vector>

using namespace Firebird;

namespace db {

using namespace internal;

Connection connectionOf(Database &database)
{
    return Connection{database.databaseName(), database.user(), database.password(), database.connectionLostMessage(),
                      QPointer<Database>(&database)};
}

Cancelled::Cancelled() : std::runtime_error("Operação cancelada.") {}

namespace {

std::function<void(Database &)> g_attachHook;

// Jobs still running, abandoned ones included.
struct Registry {
    QMutex mutex;
    QWaitCondition allDone;
    std::vector<std::weak_ptr<JobControl>> jobs;
};
// Never destroyed: an abandoned job's thread may still reach it while the
// program ends.
Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
}

// How long a cancelled job may take to stop by itself before its
// attachments are ended.
constexpr auto GraceBeforeAbandon = std::chrono::milliseconds(300);

void cancelQuietly(IAttachment *att, int kind)
{
    try {
        Status st;
        att->cancelOperation(&st, kind);
    } catch (const FbException &) {
        // nothing running, or the attachment is gone already
    }
}

} // namespace

struct JobControl::Private {
    mutable QMutex mutex;
    QString text;
    qint64 done = 0;
    qint64 total = 0;
    bool cancelled = false;
    bool noReturn = false;
    bool finished = false;
    bool reaperStarted = false;
    Connection lost;
    // What cancel() may reach; the job's thread removes an attachment here
    // before it closes it.
    struct Live {
        IAttachment *att = nullptr;
        qint64 id = 0;
        Connection connection;
    };
    std::vector<Live> live;
    // Touched by the job's thread only.
    std::vector<std::unique_ptr<Database>> databases;
    std::vector<Connection> connections;
};

JobControl::JobControl() : d(new Private) {}
JobControl::~JobControl() = default;

void JobControl::setAttachHook(std::function<void(Database &)> hook) { g_attachHook = std::move(hook); }

Database &JobControl::attach(const Connection &connection)
{
    checkCancelled();
    auto database = std::make_unique<Database>();
    database->setDatabaseName(connection.name);
    database->setUser(connection.user);
    database->setPassword(connection.password);
    database->setConnectionLostMessage(connection.lostMessage);
    try {
        database->open();
    } catch (const DbError &e) {
        if (e.isConnectionLost()) {
            QMutexLocker lock(&d->mutex);
            d->lost = connection;
        }
        throw;
    }
    Database &ref = *database;
    d->databases.push_back(std::move(database));
    d->connections.push_back(connection);
    {
        QMutexLocker lock(&d->mutex);
        d->live.push_back({ref.attachment(), ref.attachmentId(), connection});
    }
    checkCancelled();
    if (g_attachHook)
        g_attachHook(ref);
    return ref;
}

void JobControl::setText(const QString &text)
{
    QMutexLocker lock(&d->mutex);
    d->text = text;
}

void JobControl::setProgress(qint64 done, qint64 total)
{
    QMutexLocker lock(&d->mutex);
    d->done = done;
    d->total = total;
}

bool JobControl::isCancelled() const
{
    QMutexLocker lock(&d->mutex);
    return d->cancelled;
}

void JobControl::checkCancelled() const
{
    if (isCancelled())
        throw Cancelled();
}

void JobControl::pointOfNoReturn()
{
    QMutexLocker lock(&d->mutex);
    if (d->cancelled)
        throw Cancelled();
    d->noReturn = true;
}

bool JobControl::cancel()
{
    {
        QMutexLocker lock(&d->mutex);
        if (d->noReturn)
            return false;
        if (d->cancelled || d->finished)
            return true;
        d->cancelled = true;
        for (const Private::Live &l : d->live)
            cancelQuietly(l.att, fb_cancel_raise);
    }
    abandonLater();
    return true;
}

bool JobControl::cancellable() const
{
    QMutexLocker lock(&d->mutex);
    return !d->noReturn;
}

QString JobControl::text() const
{
    QMutexLocker lock(&d->mutex);
    return d->text;
}

qint64 JobControl::done() const
{
    QMutexLocker lock(&d->mutex);
    return d->done;
}

qint64 JobControl::total() const
{
    QMutexLocker lock(&d->mutex);
    return d->total;
}

bool JobControl::finished() const
{
    QMutexLocker lock(&d->mutex);
    return d->finished;
}

Connection JobControl::lostConnection() const
{
    QMutexLocker lock(&d->mutex);
    return d->lost;
}

void JobControl::finish()
{
    {
        QMutexLocker lock(&d->mutex);
        d->live.clear();
    }
    for (size_t i = 0; i < d->databases.size(); ++i) {
        if (d->databases[i]->isConnectionLost()) {
            QMutexLocker lock(&d->mutex);
            if (d->lost.name.isEmpty())
                d->lost = d->connections[i];
        }
        d->databases[i]->close();
    }
    d->databases.clear();
    d->connections.clear();
    QMutexLocker lock(&d->mutex);
    d->finished = true;
}

// A statement the server does not stop (a grouping over the remote protocol
// runs to its end) must not hold anything: after a grace period the server
// is asked, through an attachment of its own, to end the job's attachments;
// the job's blocked call then returns with that error. (Closing the
// client's side instead leaves the job's thread waiting on a socket nobody
// answers.) A server out of reach ends them itself when it finds the client
// gone, and the job's call fails once the connection's limits run out.
void JobControl::abandonLater()
{
    {
        QMutexLocker lock(&d->mutex);
        if (d->reaperStarted)
            return;
        d->reaperStarted = true;
    }
    std::shared_ptr<JobControl> self;
    {
        Registry &r = registry();
        QMutexLocker lock(&r.mutex);
        for (const auto &w : r.jobs)
            if (auto s = w.lock(); s.get() == this)
                self = s;
    }
    if (!self)
        return;
    std::thread([self] {
        const auto until = std::chrono::steady_clock::now() + GraceBeforeAbandon;
        while (std::chrono::steady_clock::now() < until) {
            if (self->finished())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::vector<Private::Live> live;
        {
            QMutexLocker lock(&self->d->mutex);
            live = self->d->live;
        }
        for (const Private::Live &l : live) {
            if (l.id <= 0)
                continue;
            try {
                Database reaper;
                reaper.setDatabaseName(l.connection.name);
                reaper.setUser(l.connection.user);
                reaper.setPassword(l.connection.password);
                reaper.open();
                Transaction tr(&reaper);
                Query q(&reaper, &tr);
                q.setSql(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID"));
                q.setParam(QStringLiteral("ID"), l.id);
                q.execSql();
                tr.commit();
                reaper.close();
            } catch (const std::exception &) {
                // the server is out of reach
            }
        }
    }).detach();
}

std::shared_ptr<JobControl> Job::start(std::function<void(JobControl &)> work, QObject *context,
                                       std::function<void(std::exception_ptr)> done)
{
    auto control = std::make_shared<JobControl>();
    {
        Registry &r = registry();
        QMutexLocker lock(&r.mutex);
        r.jobs.push_back(control);
    }
    QPointer<QObject> target(context);
    std::thread([control, work = std::move(work), target, done = std::move(done)]() mutable {
        std::exception_ptr error;
        try {
            work(*control);
        } catch (...) {
            error = std::current_exception();
        }
        control->finish();
        // The answer goes through the application object, which outlives
        // every window; the target is looked at on its own thread.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [target, done = std::move(done), error] {
                    if (target)
                        done(error);
                },
                Qt::QueuedConnection);
        work = nullptr;
        Registry &r = registry();
        QMutexLocker lock(&r.mutex);
        std::erase_if(r.jobs, [&](const std::weak_ptr<JobControl> &w) {
            const auto s = w.lock();
            return !s || s == control;
        });
        r.allDone.wakeAll();
    }).detach();
    return control;
}

int Job::running()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return int(r.jobs.size());
}

bool Job::waitForAll(int msecs)
{
    std::vector<std::shared_ptr<JobControl>> jobs;
    {
        Registry &r = registry();
        QMutexLocker lock(&r.mutex);
        for (const auto &w : r.jobs)
            if (auto s = w.lock())
                jobs.push_back(s);
    }
    for (const auto &j : jobs)
        j->cancel();
    jobs.clear();
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    QDeadlineTimer deadline(msecs);
    while (!r.jobs.empty())
        if (!r.allDone.wait(&r.mutex, deadline))
            break;
    return r.jobs.empty();
}

} // namespace db
