#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <stdexcept>

namespace Firebird {
class IAttachment;
class ITransaction;
class IMaster;
class IStatus;
}

namespace db {

// Error of the data-access layer; message() is the server's own text and
// what() the same text in UTF-8.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message, int sqlCode = 0, int gdsCode = 0);
    DbError(const QString &message, int sqlCode, const QList<int> &gdsCodes, const QString &sqlState);
    QString message() const { return m_message; }
    int sqlCode() const { return m_sqlCode; }
    int gdsCode() const { return m_gdsCode; }       // first error code of the status vector
    QList<int> gdsCodes() const { return m_gdsCodes; } // every error code of the status vector
    QString sqlState() const { return m_sqlState; }  // five characters, empty when unknown
    bool hasCode(int gdsCode) const { return m_gdsCodes.contains(gdsCode); }

    // The attachment is gone: network failure, server shut down, attachment
    // ended from another connection (SQLSTATE class 08 and the shutdown codes).
    bool isConnectionLost() const;
    // Another transaction holds the row, or changed it while this one waited:
    // lock conflict, deadlock, update conflict, lock time-out. A row lock wait
    // that runs out (TransactionOptions::lockTimeoutSeconds) comes as a
    // deadlock with an update conflict, the same codes as a change committed
    // during the wait: to tell them apart, try the row again without waiting.
    bool isLockConflict() const;
    // A primary or unique key already holds the value.
    bool isUniqueViolation() const;

private:
    QString m_message;
    int m_sqlCode;
    int m_gdsCode;
    QList<int> m_gdsCodes;
    QString m_sqlState;
};

class Transaction;

// An attachment made on one thread and handed to a Database on another: the
// start-up attaches in the background while the window keeps answering.
// Detaches in its destructor when it was never handed over.
class PendingAttachment {
public:
    PendingAttachment() = default;
    // Throws DbError.
    static PendingAttachment open(const QString &name, const QString &user, const QString &password);
    ~PendingAttachment();
    PendingAttachment(PendingAttachment &&other) noexcept;
    PendingAttachment &operator=(PendingAttachment &&other) noexcept;
    PendingAttachment(const PendingAttachment &) = delete;
    PendingAttachment &operator=(const PendingAttachment &) = delete;
    bool isValid() const { return m_att != nullptr; }

private:
    friend class Database;
    Firebird::IAttachment *m_att = nullptr;
};

// One attachment to a Firebird database. The connection string goes to the
// client library unchanged: "host[/port]:path" reaches a server, a plain
// local path opens the file with the embedded engine.
class Database : public QObject {
    Q_OBJECT
public:
    static constexpr const char *FixedUser = "KARVO";
    static constexpr const char *FixedPassword = "##583947";
    // A silent network cut is found within about idle + interval x probes
    // seconds when the line is quiet, and within the limit below while a
    // request waits for its acknowledgement.
    static constexpr int KeepAliveIdleSeconds = 10;
    static constexpr int KeepAliveIntervalSeconds = 5;
    static constexpr int KeepAliveProbes = 3;
    static constexpr int UnacknowledgedLimitSeconds = 25;
    // Longest wait for a server host to answer when attaching.
    static constexpr int ConnectTimeoutSeconds = 15;

    explicit Database(QObject *parent = nullptr);
    ~Database() override;

    void setDatabaseName(const QString &name);
    QString databaseName() const;
    void setUser(const QString &user);
    void setPassword(const QString &password);
    QString user() const;
    QString password() const;

    // The server a connection string names ("host[/port]:path"; port 3050
    // when none or a service name is given). False for a local path, which the
    // embedded engine opens (a one-letter "host" is a drive letter).
    static bool serverAddress(const QString &connectionString, QString *host, quint16 *port);

    // Creates a new database file (dialect 3, default character set UTF8)
    // and detaches from it. For tests and tools; the program never creates one.
    static void createDatabase(const QString &name, const QString &user = QString::fromLatin1(FixedUser),
                               const QString &password = QString::fromLatin1(FixedPassword), int pageSize = 8192);

    void open();          // throws DbError
    // Takes an attachment made elsewhere (to this database's name); a
    // database already open keeps its own and lets the given one go.
    void open(PendingAttachment &&attachment);
    void close();         // closes every query open on it, ends the default transaction; never throws
    bool isOpen() const;

    // After the first lost-connection error the attachment is abandoned: no
    // call goes to it again, and every statement fails at once with
    // connectionLostError() until close() and open() make a new attachment.
    bool isConnectionLost() const;
    // metOnThisAttachment: the client met the error on this attachment itself
    // (its port knows it is dead); false when another attachment or a write in
    // doubt tells of the loss, and this one may still wait on a silent network.
    void markConnectionLost(bool metOnThisAttachment = false);
    // The text of that error; names the database for the operator.
    void setConnectionLostMessage(const QString &text);
    QString connectionLostMessage() const;
    DbError connectionLostError() const;

    // The transaction statements use when none is given: read committed,
    // record version, wait, read-write; started by the first statement.
    Transaction *defaultTransaction() const;

    Firebird::IAttachment *attachment() const; // for Transaction/Query; null once abandoned
    // The server's number of the attachment (MON$ATTACHMENT_ID); 0 when closed.
    qint64 attachmentId() const;

signals:
    void aboutToClose();  // queries bound to this database close themselves
    void connectionLost(); // once per abandoned attachment

private:
    friend class Transaction;
    void registerTransaction(Transaction *t);
    void unregisterTransaction(Transaction *t);
    struct Private;
    std::unique_ptr<Private> d;
};

// Transaction options; defaults are the program's discipline.
struct TransactionOptions {
    bool readCommitted = true;
    bool recordVersion = true;
    bool wait = true;
    bool readOnly = false;
    // With wait: the longest wait for a row another transaction holds, in
    // seconds (0: no limit). The conflict then arrives as a lock error.
    int lockTimeoutSeconds = 0;
};

class Transaction : public QObject {
    Q_OBJECT
public:
    explicit Transaction(Database *db, TransactionOptions options = {}, QObject *parent = nullptr);
    ~Transaction() override; // rolls back an active transaction

    Database *database() const;
    TransactionOptions options() const;
    bool inTransaction() const;
    void start();              // no-op when already started
    void commit();             // ends the transaction; open cursors close
    void rollback();           // ends the transaction; open cursors close
    void commitRetaining();    // keeps the transaction and its cursors
    void rollbackRetaining();  // discards uncommitted work, keeps the transaction

    Firebird::ITransaction *handle(); // starts when needed; throws at once on an abandoned attachment
    void endQuietly();         // rolls back an active transaction, ignoring errors

    // Statements through this object run in a transaction started elsewhere
    // (one spanning several databases, see DistributedTransaction), which
    // its owner ends; forget() lets it go without ending it.
    void adopt(Firebird::ITransaction *tra);
    void forget();

signals:
    void aboutToEnd();         // before commit/rollback: queries on it close their cursors
    void ended();              // commit/rollback (not the retaining variants)

private:
    friend class Database;
    void detachFromDatabase();
    bool dropIfAbandoned();
    struct Private;
    std::unique_ptr<Private> d;
};

// Runs work in tr; a failure discards what tr holds uncommitted (keeping the
// transaction) and is thrown again.
template <typename F>
auto rollbackRetainingOnFailure(Transaction *tr, F &&work) -> decltype(work())
{
    try {
        return work();
    } catch (...) {
        try {
            tr->rollbackRetaining();
        } catch (...) {
        }
        throw;
    }
}

// The client library's master interface, loaded once.
Firebird::IMaster *master();

} // namespace db
