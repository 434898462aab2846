#include "Database.h"
#include "DbInternal.h"
#include "FbRef.h"
#include "Query.h"

#include <QList>
#include <QPointer>

#include <firebird/Interface.h>
#include <ibase.h>

#include <QSet>

#include <utility>

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <cstdlib>

using namespace Firebird;

namespace db {

IMaster *master()
{
    static IMaster *m = fb_get_master_interface();
    return m;
}

namespace internal {

IUtil *util()
{
    static IUtil *u = master()->getUtilInterface();
    return u;
}

DbError toDbError(IStatus *status)
{
    QString text;
    if (status) {
        char buf[4096];
        util()->formatStatus(buf, sizeof buf, status);
        // The server's texts quote values in the connection's character set.
        text = decodeNoneCharset(QByteArray(buf)).trimmed();
    }
    int sqlCode = 0;
    QList<int> codes;
    QString sqlState;
    if (status) {
        const ISC_STATUS *v = status->getErrors();
        sqlCode = isc_sqlcode(v);
        char state[6] = {};
        fb_sqlstate(state, v);
        sqlState = QString::fromLatin1(state, int(qstrnlen(state, 5)));
        // Walk the vector: each cluster is a type followed by its argument(s).
        for (const ISC_STATUS *p = v; *p != isc_arg_end;) {
            const ISC_STATUS type = *p++;
            if (type == isc_arg_gds)
                codes.append(int(*p));
            p += (type == isc_arg_cstring) ? 2 : 1;
        }
    }
    if (text.isEmpty())
        text = QStringLiteral("Erro desconhecido do banco de dados");
    return DbError(text, sqlCode, codes, sqlState);
}

DbError toDbError(const FbException &e)
{
    return toDbError(e.getStatus());
}

Database *&currentDatabase()
{
    static thread_local Database *current = nullptr;
    return current;
}

void useDatabase(Database *db)
{
    currentDatabase() = db;
    if (db && db->isConnectionLost())
        throw db->connectionLostError();
}

bool abandoned(const Database *db)
{
    return db && db->isConnectionLost();
}

// The client defers some packets (closing a cursor): the server's answer that
// the attachment is gone may then come back as a cursor that the client
// believes open, or not open. Our queries keep their cursors right, so such
// an error asks the server whether the attachment still lives.
static bool hiddenLoss(Database *db, const DbError &error)
{
    if (!(error.hasCode(isc_dsql_cursor_open_err) || error.hasCode(isc_cursor_already_open)
          || error.hasCode(isc_dsql_cursor_not_open) || error.hasCode(isc_cursor_not_open)))
        return false;
    IAttachment *att = db->attachment();
    if (!att)
        return true;
    // Not ping(): the client drops its side of the attachment when a ping
    // fails, and a later release or its own shutdown at exit then touches
    // what it dropped (a crash at the program's end). A one-item info
    // request asks the same question and leaves the client's objects alone.
    try {
        Status st;
        const unsigned char items[] = {isc_info_attachment_id};
        unsigned char buf[16];
        att->getInfo(&st, sizeof items, items, sizeof buf, buf);
        return false;
    } catch (const FbException &pe) {
        return toDbError(pe).isConnectionLost();
    }
}

void noteLoss(Database *db, const FbException &e)
{
    if (db && !db->isConnectionLost() && toDbError(e).isConnectionLost())
        db->markConnectionLost(true);
}

void rethrow(const FbException &e)
{
    const DbError error = toDbError(e);
    Database *db = currentDatabase();
    if (db && (error.isConnectionLost() || hiddenLoss(db, error))) {
        db->markConnectionLost(true);
        throw db->connectionLostError();
    }
    throw error;
}

} // namespace internal

using namespace internal;

DbError::DbError(const QString &message, int sqlCode, int gdsCode)
    : std::runtime_error(message.toUtf8().toStdString()), m_message(message), m_sqlCode(sqlCode), m_gdsCode(gdsCode)
{
    if (gdsCode)
        m_gdsCodes.append(gdsCode);
}

DbError::DbError(const QString &message, int sqlCode, const QList<int> &gdsCodes, const QString &sqlState)
    : std::runtime_error(message.toUtf8().toStdString()), m_message(message), m_sqlCode(sqlCode),
      m_gdsCode(gdsCodes.isEmpty() ? 0 : gdsCodes.first()), m_gdsCodes(gdsCodes), m_sqlState(sqlState)
{
}

bool DbError::isConnectionLost() const
{
    if (m_sqlState.startsWith(QLatin1String("08")))
        return true;
    // Also the shutdown family: database shut down, shutdown in progress or
    // timed out, and a handle the server no longer knows.
    static const int lost[] = {isc_network_error, isc_net_read_err,      isc_net_write_err, isc_conn_lost,
                               isc_lost_db_connection, isc_shutdown,     isc_att_shutdown,  isc_bad_db_handle,
                               isc_shutinprog,    isc_shutdown_timeout};
    for (int code : lost)
        if (m_gdsCodes.contains(code))
            return true;
    return false;
}

bool DbError::isLockConflict() const
{
    return hasCode(isc_lock_conflict) || hasCode(isc_deadlock) || hasCode(isc_update_conflict) || hasCode(isc_lock_timeout);
}

bool DbError::isUniqueViolation() const
{
    return hasCode(isc_unique_key_violation) || hasCode(isc_no_dup);
}

// ---------------------------------------------------------------- Database

struct Database::Private {
    QString name;
    QString user = QString::fromLatin1(FixedUser);
    QString password = QString::fromLatin1(FixedPassword);
    IAttachment *att = nullptr;
    qint64 attachmentId = 0;
    bool lost = false;
    bool lostOnPort = false; // the loss was met on this attachment (see markConnectionLost)
    QString lostMessage = QStringLiteral("Conexão com o banco de dados perdida.");
    Transaction *defaultTr = nullptr;
    QList<Transaction *> transactions;
};

Database::Database(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->defaultTr = new Transaction(this, TransactionOptions{}, this);
}

Database::~Database()
{
    close();
    // Transactions that outlive us must not reach back.
    const auto trs = d->transactions;
    for (Transaction *t : trs)
        t->detachFromDatabase();
}

void Database::setDatabaseName(const QString &name) { d->name = name; }
QString Database::databaseName() const { return d->name; }
void Database::setUser(const QString &user) { d->user = user; }
void Database::setPassword(const QString &password) { d->password = password; }
QString Database::user() const { return d->user; }
QString Database::password() const { return d->password; }

static QByteArray dpbFor(const QString &user, const QString &password, int pageSize)
{
    Status st;
    FbUniquePtr<IXpbBuilder> b(util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0));
    b->insertString(&st, isc_dpb_user_name, user.toUtf8().constData());
    b->insertString(&st, isc_dpb_password, password.toUtf8().constData());
    b->insertString(&st, isc_dpb_lc_ctype, "UTF8");
    // A server host that does not answer at all fails the attach in seconds,
    // not after the system's own connect timeout (minutes).
    b->insertInt(&st, isc_dpb_connect_timeout, Database::ConnectTimeoutSeconds);
    if (pageSize > 0) {
        b->insertInt(&st, isc_dpb_page_size, pageSize);
        b->insertInt(&st, isc_dpb_sql_dialect, 3);
        b->insertString(&st, isc_dpb_set_db_charset, "UTF8");
    }
    return QByteArray(reinterpret_cast<const char *>(b->getBuffer(&st)), int(b->getBufferLength(&st)));
}

// A cut network (no reset from the other side) would leave the client library
// waiting for the server without end: its TCP sockets get keepalive probes and
// a limit on unacknowledged data, so a dead link fails the call in about
// 25 seconds. Settings of the socket only; the server is not involved.
namespace {

using SocketIds = QSet<QPair<int, qulonglong>>; // descriptor, inode

SocketIds tcpSockets()
{
    SocketIds out;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return out;
    while (dirent *e = readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (!end || *end || fd < 0)
            continue;
        struct stat sb;
        if (fstat(int(fd), &sb) != 0 || !S_ISSOCK(sb.st_mode))
            continue;
        sockaddr_storage peer;
        socklen_t len = sizeof peer;
        int type = 0;
        socklen_t tlen = sizeof type;
        if (getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &len) != 0)
            continue;
        if ((peer.ss_family != AF_INET && peer.ss_family != AF_INET6)
            || getsockopt(int(fd), SOL_SOCKET, SO_TYPE, &type, &tlen) != 0 || type != SOCK_STREAM)
            continue;
        out.insert({int(fd), qulonglong(sb.st_ino)});
    }
    closedir(dir);
    return out;
}

void watchNewSockets(const SocketIds &before)
{
    const SocketIds now = tcpSockets();
    for (const auto &s : now) {
        if (before.contains(s))
            continue;
        const int fd = s.first;
        int on = 1;
        int idle = Database::KeepAliveIdleSeconds;
        int interval = Database::KeepAliveIntervalSeconds;
        int count = Database::KeepAliveProbes;
        unsigned userTimeout = unsigned(Database::UnacknowledgedLimitSeconds) * 1000u;
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
        setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
    }
}

} // namespace

PendingAttachment PendingAttachment::open(const QString &name, const QString &user, const QString &password)
{
    if (name.isEmpty())
        throw DbError(QStringLiteral("Nome do banco de dados não informado"));
    PendingAttachment out;
    guarded([&] {
        Status st;
        const QByteArray dpb = dpbFor(user, password, 0);
        FbRef<IProvider> prov(master()->getDispatcher());
        const SocketIds before = tcpSockets();
        out.m_att = prov->attachDatabase(&st, name.toUtf8().constData(), unsigned(dpb.size()),
                                         reinterpret_cast<const unsigned char *>(dpb.constData()));
        watchNewSockets(before);
    });
    return out;
}

PendingAttachment::~PendingAttachment()
{
    if (!m_att)
        return;
    try {
        Status st;
        m_att->detach(&st); // releases on success
        m_att = nullptr;
    } catch (const FbException &) {
        releaseQuietly(m_att);
    }
}

PendingAttachment::PendingAttachment(PendingAttachment &&other) noexcept : m_att(std::exchange(other.m_att, nullptr)) {}

PendingAttachment &PendingAttachment::operator=(PendingAttachment &&other) noexcept
{
    if (this != &other) {
        PendingAttachment old(std::move(*this));
        m_att = std::exchange(other.m_att, nullptr);
    }
    return *this;
}

void Database::open()
{
    if (d->att)
        return;
    open(PendingAttachment::open(d->name, d->user, d->password));
}

void Database::open(PendingAttachment &&attachment)
{
    PendingAttachment taken(std::move(attachment));
    if (d->att || !taken.m_att)
        return;
    d->att = std::exchange(taken.m_att, nullptr);
    d->lost = false;
    d->attachmentId = 0;
    try {
        Status st;
        const unsigned char items[] = {isc_info_attachment_id, isc_info_end};
        unsigned char buf[32] = {};
        d->att->getInfo(&st, sizeof items, items, sizeof buf, buf);
        if (buf[0] == isc_info_attachment_id) {
            const short len = short(isc_portable_integer(buf + 1, 2));
            d->attachmentId = isc_portable_integer(buf + 3, len);
        }
    } catch (const FbException &) {
        // only the number is missing
    }
}

qint64 Database::attachmentId() const { return d->att ? d->attachmentId : 0; }

bool Database::serverAddress(const QString &connectionString, QString *host, quint16 *port)
{
    const QString text = connectionString.trimmed();
    const int colon = int(text.indexOf(QLatin1Char(':')));
    if (colon <= 1) // no host, or a drive letter ("C:\\dados\\coletas.fdb")
        return false;
    QString server = text.left(colon);
    quint16 number = 3050;
    const int slash = int(server.indexOf(QLatin1Char('/')));
    if (slash >= 0) {
        bool ok = false;
        const uint p = server.mid(slash + 1).toUInt(&ok);
        if (ok && p > 0 && p <= 65535)
            number = quint16(p);
        server = server.left(slash);
    }
    if (server.isEmpty())
        return false;
    if (host)
        *host = server;
    if (port)
        *port = number;
    return true;
}

void Database::createDatabase(const QString &name, const QString &user, const QString &password, int pageSize)
{
    guarded([&] {
        Status st;
        const QByteArray dpb = dpbFor(user, password, pageSize > 0 ? pageSize : 8192);
        FbRef<IProvider> prov(master()->getDispatcher());
        FbRef<IAttachment> att(prov->createDatabase(&st, name.toUtf8().constData(), unsigned(dpb.size()),
                                                    reinterpret_cast<const unsigned char *>(dpb.constData())));
        att->detach(&st); // gives the attachment back on success
        att.disown();
    });
}

void Database::close()
{
    if (!d->att)
        return;
    emit aboutToClose();
    const auto trs = d->transactions;
    for (Transaction *t : trs)
        t->endQuietly();
    if (d->lost) {
        // No detach: the server may never answer it. When the loss was met on
        // this attachment its port knows it is dead, so the client's object is
        // given back at once: one left to the client library's clean-up at exit
        // crashes the process there. A loss told by someone else leaves a port
        // that may still wait on a silent network: that one is dropped as it is.
        if (d->lostOnPort)
            releaseQuietly(d->att);
        else
            d->att = nullptr;
        d->lost = false;
        d->lostOnPort = false;
        return;
    }
    try {
        Status st;
        d->att->detach(&st); // releases on success
        d->att = nullptr;
    } catch (const FbException &) {
        releaseQuietly(d->att);
    }
}

bool Database::isOpen() const { return d->att != nullptr; }
Transaction *Database::defaultTransaction() const { return d->defaultTr; }
IAttachment *Database::attachment() const { return d->lost ? nullptr : d->att; }

bool Database::isConnectionLost() const { return d->lost; }

void Database::markConnectionLost(bool metOnThisAttachment)
{
    if (!d->att)
        return;
    if (metOnThisAttachment)
        d->lostOnPort = true;
    if (d->lost)
        return;
    d->lost = true;
    emit connectionLost();
}

void Database::setConnectionLostMessage(const QString &text) { d->lostMessage = text; }
QString Database::connectionLostMessage() const { return d->lostMessage; }

DbError Database::connectionLostError() const
{
    return DbError(d->lostMessage, -902, {isc_att_shutdown}, QStringLiteral("08003"));
}

void Database::registerTransaction(Transaction *t) { d->transactions.append(t); }
void Database::unregisterTransaction(Transaction *t) { d->transactions.removeAll(t); }

} // namespace db
