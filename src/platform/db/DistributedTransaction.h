#pragma once

#include "Database.h"

#include <QList>
#include <functional>
#include <memory>

namespace db {

// One unit of work over several databases, committed in two phases by this
// program: one transaction per database; commit() prepares each in the given
// order with a description of the whole (see Limbo.h), then commits each in
// the same order. Either every database keeps the work or none does.
//
// A failure is either certain (outcome() RolledBack: nothing was kept, every
// part is rolled back) or in doubt (InDoubt: a part may have committed, or
// could not be ended). Parts in doubt are never decided here: their databases
// are closed, which leaves a prepared part in limbo with no live owner, for
// the limbo resolution (resolveLimbo) to settle by the two-phase rules. So the
// databases given must be attachments of this transaction alone.
//
// Statements take part through transaction(database): a Transaction for that
// database's part (give it to a Query).
class DistributedTransaction {
public:
    enum class Step { Prepared, Committed };
    // Called after each part is prepared and after each is committed (part:
    // its index in the order given). Empty in the program; tests stand
    // faults there.
    using StepHook = std::function<void(Step step, int part)>;
    enum class Outcome { Open, Committed, RolledBack, InDoubt };

    explicit DistributedTransaction(const QList<Database *> &databases, TransactionOptions options = {});
    ~DistributedTransaction(); // an unfinished transaction is rolled back

    DistributedTransaction(const DistributedTransaction &) = delete;
    DistributedTransaction &operator=(const DistributedTransaction &) = delete;

    void start(); // throws DbError
    bool isActive() const;
    Transaction *transaction(Database *database) const;
    void setStepHook(StepHook hook);

    void commit();   // both phases; throws on failure, see outcome()
    void rollback(); // before commit(); never throws
    Outcome outcome() const;

    // Each part's transaction id, in the order given (known after start()).
    QList<qint64> transactionIds() const;
    // The description every part is prepared with.
    QByteArray description() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace db
