#pragma once

#include "Database.h"

#include <QList>
#include <memory>

namespace Firebird {
class ITransaction;
}

namespace db {

// One transaction over several databases, committed in two phases: commit()
// prepares every database, then commits each. Either all of them keep the
// work or none does. A program that dies between the two phases leaves the
// transaction in limbo in the databases not yet committed (see Limbo.h).
//
// Statements take part through transaction(database): a Transaction object
// for that database that runs on the shared handle (give it to a Query).
class DistributedTransaction {
public:
    explicit DistributedTransaction(const QList<Database *> &databases, TransactionOptions options = {});
    ~DistributedTransaction(); // rolls back when still active

    DistributedTransaction(const DistributedTransaction &) = delete;
    DistributedTransaction &operator=(const DistributedTransaction &) = delete;

    void start();                                 // throws DbError
    bool isActive() const;
    Transaction *transaction(Database *database) const;

    void commit();   // both phases; on failure rolls back what it can and throws
    void rollback(); // never throws
    void prepare();  // the first phase alone

private:
    void release();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace db
