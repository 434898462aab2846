#include "Database.h"
#include "DbInternal.h"
#include "Query.h"

#include <QList>
#include <QPointer>

#include <firebird/Interface.h>
#include <ibase.h>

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
    static const int lost[] = {isc_network_error, isc_net_read_err, isc_net_write_err, isc_conn_lost,
                               isc_lost_db_connection, isc_shutdown, isc_att_shutdown, isc_bad_db_handle};
    for (int code : lost)
        if (m_gdsCodes.contains(code))
            return true;
    return false;
}

bool DbError::isLockConflict() const
{
    return hasCode(isc_lock_conflict) || hasCode(isc_deadlock) || hasCode(isc_update_conflict);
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
    Transaction *defaultTr = nullptr;
    QList<Transaction *> transactions;
};

Database::Database(QObject *parent) : QObject(parent), d(new Private)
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

static QByteArray dpbFor(const QString &user, const QString &password, int pageSize)
{
    Status st;
    IXpbBuilder *b = util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    b->insertString(&st, isc_dpb_user_name, user.toUtf8().constData());
    b->insertString(&st, isc_dpb_password, password.toUtf8().constData());
    b->insertString(&st, isc_dpb_lc_ctype, "UTF8");
    if (pageSize > 0) {
        b->insertInt(&st, isc_dpb_page_size, pageSize);
        b->insertInt(&st, isc_dpb_sql_dialect, 3);
        b->insertString(&st, isc_dpb_set_db_charset, "UTF8");
    }
    QByteArray out(reinterpret_cast<const char *>(b->getBuffer(&st)), int(b->getBufferLength(&st)));
    b->dispose();
    return out;
}

void Database::open()
{
    if (d->att)
        return;
    if (d->name.isEmpty())
        throw DbError(QStringLiteral("Nome do banco de dados não informado"));
    guarded([&] {
        Status st;
        const QByteArray dpb = dpbFor(d->user, d->password, 0);
        IProvider *prov = master()->getDispatcher();
        try {
            d->att = prov->attachDatabase(&st, d->name.toUtf8().constData(), unsigned(dpb.size()),
                                          reinterpret_cast<const unsigned char *>(dpb.constData()));
        } catch (...) {
            prov->release();
            throw;
        }
        prov->release();
    });
}

void Database::createDatabase(const QString &name, const QString &user, const QString &password, int pageSize)
{
    guarded([&] {
        Status st;
        const QByteArray dpb = dpbFor(user, password, pageSize > 0 ? pageSize : 8192);
        IProvider *prov = master()->getDispatcher();
        IAttachment *att = nullptr;
        try {
            att = prov->createDatabase(&st, name.toUtf8().constData(), unsigned(dpb.size()),
                                       reinterpret_cast<const unsigned char *>(dpb.constData()));
            att->detach(&st);
            att = nullptr;
        } catch (...) {
            if (att)
                att->release();
            prov->release();
            throw;
        }
        prov->release();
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
IAttachment *Database::attachment() const { return d->att; }

void Database::registerTransaction(Transaction *t) { d->transactions.append(t); }
void Database::unregisterTransaction(Transaction *t) { d->transactions.removeAll(t); }

// ------------------------------------------------------------- Transaction

struct Transaction::Private {
    QPointer<Database> db;
    TransactionOptions options;
    ITransaction *tra = nullptr;
};

Transaction::Transaction(Database *db, TransactionOptions options, QObject *parent) : QObject(parent), d(new Private)
{
    d->db = db;
    d->options = options;
    if (db)
        db->registerTransaction(this);
}

Transaction::~Transaction()
{
    endQuietly();
    if (d->db)
        d->db->unregisterTransaction(this);
}

Database *Transaction::database() const { return d->db; }
bool Transaction::inTransaction() const { return d->tra != nullptr; }
TransactionOptions Transaction::options() const { return d->options; }

void Transaction::start()
{
    if (d->tra)
        return;
    if (!d->db || !d->db->isOpen())
        throw DbError(QStringLiteral("Banco de dados não conectado"));
    guarded([&] {
        Status st;
        IXpbBuilder *b = util()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
        if (d->options.readCommitted) {
            b->insertTag(&st, isc_tpb_read_committed);
            b->insertTag(&st, d->options.recordVersion ? isc_tpb_rec_version : isc_tpb_no_rec_version);
        } else {
            b->insertTag(&st, isc_tpb_concurrency);
        }
        b->insertTag(&st, d->options.wait ? isc_tpb_wait : isc_tpb_nowait);
        b->insertTag(&st, d->options.readOnly ? isc_tpb_read : isc_tpb_write);
        try {
            d->tra = d->db->attachment()->startTransaction(&st, b->getBufferLength(&st), b->getBuffer(&st));
        } catch (...) {
            b->dispose();
            throw;
        }
        b->dispose();
    });
}

void Transaction::commit()
{
    if (!d->tra)
        return;
    emit aboutToEnd();
    guarded([&] {
        Status st;
        d->tra->commit(&st); // releases on success
        d->tra = nullptr;
    });
    emit ended();
}

void Transaction::rollback()
{
    if (!d->tra)
        return;
    emit aboutToEnd();
    guarded([&] {
        Status st;
        d->tra->rollback(&st);
        d->tra = nullptr;
    });
    emit ended();
}

void Transaction::commitRetaining()
{
    if (!d->tra)
        return;
    guarded([&] {
        Status st;
        d->tra->commitRetaining(&st);
    });
}

void Transaction::rollbackRetaining()
{
    if (!d->tra)
        return;
    guarded([&] {
        Status st;
        d->tra->rollbackRetaining(&st);
    });
}

ITransaction *Transaction::handle()
{
    start();
    return d->tra;
}

void Transaction::endQuietly()
{
    if (!d->tra)
        return;
    emit aboutToEnd();
    try {
        Status st;
        d->tra->rollback(&st);
        d->tra = nullptr;
    } catch (const FbException &) {
        releaseQuietly(d->tra);
    }
    emit ended();
}

void Transaction::adopt(ITransaction *tra)
{
    endQuietly();
    tra->addRef();
    d->tra = tra;
}

void Transaction::forget()
{
    if (!d->tra)
        return;
    emit aboutToEnd();
    releaseQuietly(d->tra);
    emit ended();
}

void Transaction::detachFromDatabase()
{
    d->db = nullptr;
}

} // namespace db
