// Transactions: started on demand, ended by commit or rollback, or adopted
// from a transaction that spans several databases.
#include "Database.h"
#include "DbInternal.h"
#include "FbRef.h"

#include <QPointer>

#include <firebird/Interface.h>
#include <ibase.h>

using namespace Firebird;

namespace db {

using namespace internal;

struct Transaction::Private {
    QPointer<Database> db;
    TransactionOptions options;
    FbRef<ITransaction> tra;
};

namespace {

// Ends t's transaction with a call that gives it back on success (commit,
// rollback); on failure the transaction stays, for a retry or endQuietly().
template <typename End>
void endWith(Transaction *t, Database *db, FbRef<ITransaction> &tra, End end)
{
    emit t->aboutToEnd();
    guarded([&] {
        useDatabase(db);
        Status st;
        end(tra.get(), st);
        tra.disown();
    });
    emit t->ended();
}

} // namespace

Transaction::Transaction(Database *db, TransactionOptions options, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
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
bool Transaction::inTransaction() const { return bool(d->tra); }
TransactionOptions Transaction::options() const { return d->options; }

void Transaction::start()
{
    if (d->db && d->db->isConnectionLost())
        throw d->db->connectionLostError();
    if (d->tra)
        return;
    if (!d->db || !d->db->isOpen())
        throw DbError(QStringLiteral("Banco de dados não conectado"));
    guarded([&] {
        useDatabase(d->db);
        Status st;
        FbUniquePtr<IXpbBuilder> b(util()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0));
        if (d->options.readCommitted) {
            b->insertTag(&st, isc_tpb_read_committed);
            b->insertTag(&st, d->options.recordVersion ? isc_tpb_rec_version : isc_tpb_no_rec_version);
        } else {
            b->insertTag(&st, isc_tpb_concurrency);
        }
        b->insertTag(&st, d->options.wait ? isc_tpb_wait : isc_tpb_nowait);
        if (d->options.wait && d->options.lockTimeoutSeconds > 0)
            b->insertInt(&st, isc_tpb_lock_timeout, d->options.lockTimeoutSeconds);
        b->insertTag(&st, d->options.readOnly ? isc_tpb_read : isc_tpb_write);
        d->tra.reset(d->db->attachment()->startTransaction(&st, b->getBufferLength(&st), b->getBuffer(&st)));
    });
}

// A transaction of an abandoned attachment ends without a word to the server.
bool Transaction::dropIfAbandoned()
{
    if (!d->tra || !abandoned(d->db))
        return false;
    emit aboutToEnd();
    d->tra.disown(); // no word to a dead attachment
    emit ended();
    return true;
}

void Transaction::commit()
{
    if (!d->tra)
        return;
    if (d->db && d->db->isConnectionLost())
        throw d->db->connectionLostError();
    endWith(this, d->db, d->tra, [](ITransaction *tra, Status &st) { tra->commit(&st); });
}

void Transaction::rollback()
{
    if (!d->tra || dropIfAbandoned())
        return;
    endWith(this, d->db, d->tra, [](ITransaction *tra, Status &st) { tra->rollback(&st); });
}

void Transaction::commitRetaining()
{
    if (!d->tra)
        return;
    guarded([&] {
        useDatabase(d->db);
        Status st;
        d->tra->commitRetaining(&st);
    });
}

void Transaction::rollbackRetaining()
{
    if (!d->tra || abandoned(d->db))
        return;
    guarded([&] {
        useDatabase(d->db);
        Status st;
        d->tra->rollbackRetaining(&st);
    });
}

ITransaction *Transaction::handle()
{
    useDatabase(d->db);
    start();
    // start() ran its own scope; the caller's call is on this database too
    currentDatabase() = d->db;
    return d->tra.get();
}

void Transaction::endQuietly()
{
    if (!d->tra || dropIfAbandoned())
        return;
    emit aboutToEnd();
    // When the rollback fails (a database that went away has dropped its
    // part already) only the handle is given back.
    try {
        Status st;
        d->tra->rollback(&st);
        d->tra.disown();
    } catch (const FbException &) {
        d->tra.reset();
    }
    emit ended();
}

void Transaction::adopt(ITransaction *tra)
{
    endQuietly();
    d->tra = shareRef(tra);
}

void Transaction::forget()
{
    if (!d->tra)
        return;
    emit aboutToEnd();
    d->tra.reset();
    emit ended();
}

void Transaction::detachFromDatabase()
{
    d->db = nullptr;
}

} // namespace db
