#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace db {

class Database;

// A transaction prepared in a database (first phase of a two-phase commit)
// and never committed nor rolled back there: the program that ran it died
// between the phases. Rows it touched cannot be read until it is resolved.
struct LimboTransaction {
    QString database;   // the database holding it (its connection string)
    qint64 id = 0;
    struct Parte {
        QString database; // as the client that prepared it named the database
        qint64 id = 0;
    };
    QList<Parte> partes; // every database of the transaction, this one included
};

// The limbo transactions of a database, read from RDB$TRANSACTIONS (state 1)
// with the partners recorded there. Throws DbError.
QList<LimboTransaction> listLimbo(Database &database);

struct LimboResolution {
    QStringList committed;  // "database: transaction N"
    QStringList rolledBack;
    QList<LimboTransaction> unresolved; // left as they are
    QStringList errors;     // why, one per unresolved transaction
};

// Resolves the limbo transactions of the given databases, each of which
// must be open: a transaction is committed where a partner committed it and
// rolled back otherwise (a partner still in limbo, rolled back, or never
// prepared). One whose partner is none of these databases, or that this
// user may not resolve, is left and reported. Never throws.
LimboResolution resolveLimbo(const QList<Database *> &databases);

} // namespace db
