#include "DistributedTransaction.h"
#include "DbInternal.h"

#include <ibase.h>

using namespace Firebird;

namespace db {

using namespace internal;

struct DistributedTransaction::Private {
    QList<Database *> databases;
    TransactionOptions options;
    QList<Transaction *> parts; // one per database, same order
    ITransaction *tra = nullptr;
    bool prepared = false;
};

DistributedTransaction::DistributedTransaction(const QList<Database *> &databases, TransactionOptions options)
    : d(new Private)
{
    d->databases = databases;
    d->options = options;
    for (Database *db : databases)
        d->parts.append(new Transaction(db, options));
}

DistributedTransaction::~DistributedTransaction()
{
    rollback();
    for (Transaction *t : std::as_const(d->parts))
        delete t;
}

static QByteArray tpbFor(const TransactionOptions &o)
{
    QByteArray tpb;
    tpb.append(char(isc_tpb_version3));
    if (o.readCommitted) {
        tpb.append(char(isc_tpb_read_committed));
        tpb.append(char(o.recordVersion ? isc_tpb_rec_version : isc_tpb_no_rec_version));
    } else {
        tpb.append(char(isc_tpb_concurrency));
    }
    tpb.append(char(o.wait ? isc_tpb_wait : isc_tpb_nowait));
    tpb.append(char(o.readOnly ? isc_tpb_read : isc_tpb_write));
    return tpb;
}

void DistributedTransaction::start()
{
    if (d->tra)
        return;
    for (Database *db : std::as_const(d->databases))
        if (!db->isOpen())
            throw DbError(QStringLiteral("Banco de dados não conectado"));
    const QByteArray tpb = tpbFor(d->options);
    guarded([&] {
        Status st;
        IDtcStart *b = master()->getDtc()->startBuilder(&st);
        try {
            for (Database *db : std::as_const(d->databases))
                b->addWithTpb(&st, db->attachment(), unsigned(tpb.size()),
                              reinterpret_cast<const unsigned char *>(tpb.constData()));
            d->tra = b->start(&st); // disposes of the builder
        } catch (...) {
            b->dispose();
            throw;
        }
    });
    for (Transaction *t : std::as_const(d->parts))
        t->adopt(d->tra);
}

bool DistributedTransaction::isActive() const { return d->tra != nullptr; }

Transaction *DistributedTransaction::transaction(Database *database) const
{
    const int i = int(d->databases.indexOf(database));
    return i < 0 ? nullptr : d->parts.at(i);
}

// The parts let the shared handle go (their queries close first).
void DistributedTransaction::release()
{
    for (Transaction *t : std::as_const(d->parts))
        t->forget();
}

void DistributedTransaction::prepare()
{
    if (!d->tra || d->prepared)
        return;
    guarded([&] {
        Status st;
        d->tra->prepare(&st, 0, nullptr);
    });
    d->prepared = true;
}

void DistributedTransaction::commit()
{
    if (!d->tra)
        return;
    release();
    try {
        prepare();
    } catch (...) {
        rollback();
        throw;
    }
    // Past the first phase nothing may be rolled back: a database that
    // cannot commit now keeps its part in limbo until it is resolved.
    try {
        guarded([&] {
            Status st;
            d->tra->commit(&st); // releases on success
            d->tra = nullptr;
            d->prepared = false;
        });
    } catch (...) {
        releaseQuietly(d->tra);
        d->prepared = false;
        throw;
    }
}

void DistributedTransaction::rollback()
{
    if (!d->tra)
        return;
    release();
    rollbackOrRelease(d->tra);
    d->prepared = false;
}

} // namespace db
