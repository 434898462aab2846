#include "DistributedTransaction.h"
#include "DbInternal.h"
#include "FbRef.h"
#include "Limbo.h"

#include <ibase.h>
#include <vector>

using namespace Firebird;

// Why not the client library's own coordinator (IDtc): it prepares and
// commits every database in one call, so a failure in the middle cannot be
// told apart from the others, and the parts it holds cannot be let go
// without ending them (releasing a prepared transaction rolls it back). Here
// each phase of each database is a call of its own, a lost connection is
// charged to its database, and a part whose fate is in doubt is left in limbo
// by closing its attachment, never decided on a guess.

namespace db {

using namespace internal;

namespace {

enum class Part { Active, Prepared, Committed, RolledBack, Unknown };

qint64 transactionId(ITransaction *tra)
{
    Status st;
    const unsigned char items[] = {isc_info_tra_id, isc_info_end};
    unsigned char buf[32] = {};
    tra->getInfo(&st, sizeof items, items, sizeof buf, buf);
    if (buf[0] != isc_info_tra_id)
        return 0;
    const short len = short(isc_portable_integer(buf + 1, 2));
    return isc_portable_integer(buf + 3, len);
}

} // namespace

struct DistributedTransaction::Private {
    QList<Database *> databases;
    TransactionOptions options;
    std::vector<std::unique_ptr<Transaction>> parts; // one per database, same order
    QList<Part> states;
    QList<qint64> ids;
    QByteArray description;
    StepHook hook;
    Outcome outcome = Outcome::Open;
    bool started = false;

    bool lost(int i) const { return databases.at(i)->isConnectionLost(); }
    void failBeforeDecision();
    void failAfterDecision(int failed);
    void abandon(int i);
};

DistributedTransaction::DistributedTransaction(const QList<Database *> &databases, TransactionOptions options)
    : d(std::make_unique<Private>())
{
    d->databases = databases;
    d->options = options;
    for (Database *db : databases) {
        d->parts.push_back(std::make_unique<Transaction>(db, options));
        d->states.append(Part::Active);
    }
}

DistributedTransaction::~DistributedTransaction()
{
    rollback();
}

void DistributedTransaction::start()
{
    if (d->started)
        return;
    for (Database *db : std::as_const(d->databases))
        if (!db->isOpen())
            throw DbError(QStringLiteral("Banco de dados não conectado"));
    try {
        QList<LimboPart> described;
        d->ids.clear();
        for (size_t i = 0; i < d->parts.size(); ++i) {
            Transaction *part = d->parts[i].get();
            part->start();
            const qint64 id = guarded([&] { return transactionId(part->handle()); });
            d->ids.append(id);
            described.append({pathOf(locationOf(*d->databases.at(int(i)))), id});
        }
        d->description = describeTransaction(localHostSite(), described);
    } catch (...) {
        for (auto &p : d->parts)
            p->endQuietly();
        d->ids.clear();
        throw;
    }
    d->started = true;
}

bool DistributedTransaction::isActive() const { return d->started && d->outcome == Outcome::Open; }

Transaction *DistributedTransaction::transaction(Database *database) const
{
    const int i = int(d->databases.indexOf(database));
    return i < 0 ? nullptr : d->parts[size_t(i)].get();
}

void DistributedTransaction::setStepHook(StepHook hook) { d->hook = std::move(hook); }

DistributedTransaction::Outcome DistributedTransaction::outcome() const { return d->outcome; }
QList<qint64> DistributedTransaction::transactionIds() const { return d->ids; }
QByteArray DistributedTransaction::description() const { return d->description; }

void DistributedTransaction::commit()
{
    if (!isActive())
        return;
    const int n = int(d->parts.size());
    // First phase: any failure, nothing committed yet.
    for (int i = 0; i < n; ++i) {
        try {
            Transaction *part = d->parts[size_t(i)].get();
            guarded([&] {
                ITransaction *h = part->handle();
                Status st;
                h->prepare(&st, unsigned(d->description.size()),
                           reinterpret_cast<const unsigned char *>(d->description.constData()));
            });
            d->states[i] = Part::Prepared;
            if (d->hook)
                d->hook(Step::Prepared, i);
        } catch (...) {
            d->failBeforeDecision();
            throw;
        }
    }
    // Second phase: the first commit decides for all.
    for (int i = 0; i < n; ++i) {
        try {
            d->parts[size_t(i)]->commit();
        } catch (...) {
            if (d->lost(i))
                d->states[i] = Part::Unknown;
            d->failAfterDecision(i);
            throw;
        }
        d->states[i] = Part::Committed;
        if (d->hook) {
            try {
                d->hook(Step::Committed, i);
            } catch (...) {
                d->failAfterDecision(i + 1);
                throw;
            }
        }
    }
    d->outcome = Outcome::Committed;
}

// Nothing committed: every part still reachable is rolled back. The result
// is certain unless a part that had been prepared could not be ended.
void DistributedTransaction::Private::failBeforeDecision()
{
    bool anyPrepared = false, allEnded = true;
    for (int j = 0; j < states.size(); ++j) {
        if (states.at(j) == Part::Prepared)
            anyPrepared = true;
        if (states.at(j) != Part::Active && states.at(j) != Part::Prepared)
            continue;
        if (!lost(j)) {
            try {
                parts[size_t(j)]->rollback();
                states[j] = Part::RolledBack;
                continue;
            } catch (...) {
            }
        }
        // An active part of a dead attachment is rolled back by the server;
        // a prepared one stays in limbo and the rules roll it back (no part
        // committed).
        parts[size_t(j)]->endQuietly();
        states[j] = Part::Unknown;
        allEnded = false;
    }
    outcome = allEnded || !anyPrepared ? Outcome::RolledBack : Outcome::InDoubt;
}

// Part `failed` could not be committed (or a step after committing the part
// before it failed).
void DistributedTransaction::Private::failAfterDecision(int failed)
{
    if (failed == 0 && states.at(0) == Part::Prepared) {
        // The first commit was refused and its part is still prepared:
        // nothing committed anywhere.
        failBeforeDecision();
        return;
    }
    const bool decided = failed > 0; // a part committed: all must
    bool allCommitted = true;
    for (int j = 0; j < states.size(); ++j) {
        if (states.at(j) == Part::Committed)
            continue;
        if (states.at(j) != Part::Prepared || lost(j)) {
            states[j] = Part::Unknown;
            allCommitted = false;
            continue;
        }
        if (decided) {
            try {
                parts[size_t(j)]->commit();
                states[j] = Part::Committed;
                continue;
            } catch (...) {
            }
        }
        allCommitted = false;
        // Undecided here (the first commit may have happened or not), or
        // refused: left in limbo for the resolution.
        if (lost(j))
            states[j] = Part::Unknown;
        else
            abandon(j);
    }
    outcome = allCommitted ? Outcome::Committed : Outcome::InDoubt;
}

// Lets a prepared part go without ending it: its attachment closes while
// the part is still held (releasing it first would roll it back), which
// leaves it in limbo with no live owner.
void DistributedTransaction::Private::abandon(int i)
{
    Transaction *part = parts[size_t(i)].get();
    states[i] = Part::Unknown;
    FbRef<ITransaction> held;
    try {
        held = shareRef(part->handle());
    } catch (...) {
        return;
    }
    part->forget();
    databases.at(i)->close();
    // held goes only now, after its attachment closed
}

void DistributedTransaction::rollback()
{
    if (!isActive())
        return;
    for (int j = 0; j < d->states.size(); ++j) {
        if (d->states.at(j) == Part::Active || d->states.at(j) == Part::Prepared) {
            try {
                d->parts[size_t(j)]->rollback();
            } catch (...) {
                d->parts[size_t(j)]->endQuietly();
            }
            d->states[j] = Part::RolledBack;
        }
    }
    d->outcome = Outcome::RolledBack;
}

} // namespace db
