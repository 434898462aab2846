#pragma once

// Transactions over several databases that a program left between the two
// phases of their commit ("in limbo"), and their resolution by the two-phase
// rules. No widget: runs on any thread, over attachments that thread opened.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace db {

class Database;
class DbError;
class Transaction;

// ---- The record of a transaction over several databases --------------------
//
// Before its first phase, each database's part of the transaction is
// prepared with a description of the whole, which the database keeps in
// RDB$TRANSACTIONS.RDB$TRANSACTION_DESCRIPTION while the part is prepared.
// The format is the one Firebird's own coordinator writes and gfix reads: a
// version byte, the host the program ran on, then for each database, in the
// order both phases run, its path and its transaction id.

struct LimboPart {
    QString path;   // "host[/port]:file" for a server, the file for a local database
    qint64 id = 0;  // the transaction in that database
};

struct TransactionDescription {
    QString hostSite;
    QList<LimboPart> parts;
};

QByteArray describeTransaction(const QString &hostSite, const QList<LimboPart> &parts);
// An item gfix would not know gives an empty description (no part can be trusted).
TransactionDescription parseDescription(const QByteArray &record);

// The name of the host this program runs on, as the description records it.
QString localHostSite();

// ---- Which database is which ------------------------------------------------

// A database as a server knows it: host and port as named by a client, and
// the file as the server itself names it (MON$DATABASE_NAME), whatever alias
// or spelling the client used. A local database has no host.
struct DatabaseLocation {
    QString host;
    quint16 port = 0;
    QString file;
    bool isValid() const { return !file.isEmpty(); }
};

// The location of an open database (one statement on its attachment). Throws DbError.
DatabaseLocation locationOf(Database &database);
// The location a description's path names ("host[/port]:file" or a file).
DatabaseLocation parseLocation(const QString &path);
// The path a description records for a location.
QString pathOf(const DatabaseLocation &location);
// Same file on the same server: equal file paths, equal ports (3050 when none
// is named) and host names that resolve to a common address.
bool sameDatabase(const DatabaseLocation &a, const DatabaseLocation &b);

// ---- Limbo transactions -----------------------------------------------------

struct LimboTransaction {
    QString database;     // connection string of the database holding it
    qint64 id = 0;
    QByteArray record;    // the description as stored
    TransactionDescription description;
};

// The limbo transactions of a database (RDB$TRANSACTIONS, state 1). Throws DbError.
QList<LimboTransaction> listLimbo(Database &database);

// The error a read gets from a row that a limbo transaction wrote
// ("record from transaction N is stuck in limbo").
bool isRecordInLimbo(const DbError &error);

// The state of one part of a transaction, from its database's own row in
// RDB$TRANSACTIONS: limbo (1), committed (2) and rolled back (3) after a
// resolution; no row at all once its owner committed or rolled back an
// unprepared part; unknown when its database is not at hand.
enum class PartState { Missing, Limbo, Committed, RolledBack, Unknown };

enum class Verdict { Commit, Rollback, AllPrepared, Unknown, Inconsistent };

// Firebird's analysis (gfix), over the parts in the description's order: a
// part without a row before any limbo one was committed, one without a row
// after a limbo one was never prepared (so: roll back); any committed part
// means commit, any rolled-back part means roll back; both together is
// inconsistent; every part prepared leaves the choice open.
Verdict analyzeParts(const QList<PartState> &states);

struct LimboOutcome {
    enum Action {
        Committed,        // resolved here
        RolledBack,       // resolved here
        LeftLiveOwner,    // a live attachment holds a part: its owner will end it
        LeftUnknown,      // a part's state cannot be known (its database is not among those given)
        LeftInconsistent, // the parts disagree; a person must decide
        Failed            // the resolution was refused (error holds the server's text)
    };
    LimboTransaction transaction;
    QList<PartState> states;      // one per part of the description
    QStringList partDatabases;    // the given database matching each part (connection string), or empty
    Verdict verdict = Verdict::Unknown;
    Action action = LeftUnknown;
    QString error;
    bool resolved() const { return action == Committed || action == RolledBack; }
};

struct LimboReadError {
    QString database; // connection string
    QString message;  // the server's text
};

struct LimboResolution {
    QList<LimboOutcome> outcomes;  // one per limbo transaction found
    QList<LimboReadError> errors;  // databases whose limbo transactions could not be read
    // Transactions still in limbo that no live attachment holds.
    QList<LimboOutcome> stuck() const;
};

// Resolves the limbo transactions of the given open databases. Each part is
// looked up in the given database that is the same database as the one the
// description names (see sameDatabase). A transaction that a live attachment
// still holds (MON$TRANSACTIONS, in any of its databases) is never touched;
// otherwise it is committed or rolled back by analyzeParts, and one whose
// parts were all prepared is rolled back: its coordinator is gone. The
// engine's own word about a part without a row (reconnecting to it) is asked
// only as a second opinion: it can mark a case inconsistent or owned, never
// decide a commit. Never throws.
LimboResolution resolveLimbo(const QList<Database *> &databases);

// Runs read in a read-only transaction that reads past rows a limbo
// transaction wrote (their last committed version). Throws DbError.
void readIgnoringLimbo(Database &database, const std::function<void(Transaction *)> &read);

} // namespace db
