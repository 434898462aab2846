#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace db {

class Database;
class Transaction;
class Query;

enum class FieldType { Unknown, Integer, BigInt, SmallInt, Double, Numeric, Text, Date, Time, Timestamp, TextBlob, BinaryBlob, Boolean };

// A column of the current row of an open query.
// Null reads as 0 / empty text / invalid date.
class Field {
public:
    Field() = default;
    Field(const Query *q, int index) : m_query(q), m_index(index) {}

    bool isValid() const { return m_query && m_index >= 0; }
    QString name() const;
    FieldType type() const;
    bool isNull() const;
    QVariant value() const;       // QVariant() when null; QString, int, qlonglong, double, QDate, QTime, QDateTime, QByteArray
    QString asString() const;     // as the grid shows it (db::valueText): "3834,5", "05/03/2026", "True"
    int asInteger() const;        // text holding a number converts; unconvertible text throws DbError
    qlonglong asInt64() const;
    double asDouble() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;   // blobs and raw text
    bool asBoolean() const;

private:
    const Query *m_query = nullptr;
    int m_index = -1;
};

// A query/statement bound to a database and a transaction (the database's
// default one when none is given).
//
// SQL may use named parameters ":NAME"; they become positional before
// prepare (string literals, quoted identifiers and comments are skipped;
// a name may occur several times). Parameter names are case-insensitive.
// Mistakes are refused, never bound as NULL: setting a name the statement
// does not have throws DbError, and so does running it while a name has
// neither a value nor an explicit null (before anything reaches the server).
//
// A Query owns three parts of its own type: the statement, its parameter
// binding and its result buffer (QueryInternal.h).
//
// open() runs a SELECT and fetches rows on demand into a bidirectional
// buffer. Calculated fields (declared with addCalcField) are filled by the
// calc callback once per row, when the row is fetched.
class Query : public QObject {
    Q_OBJECT
public:
    explicit Query(Database *db, Transaction *tr = nullptr, QObject *parent = nullptr);
    ~Query() override;

    Database *database() const;
    Transaction *transaction() const;
    void setTransaction(Transaction *tr);

    void setSql(const QString &sql);
    void setSql(const QStringList &lines);  // joined with "\n"
    QString sql() const;

    // Parameters keep their values across close/open until set again; a new
    // text keeps the values of the names it has too. Set the text first.
    void setParam(const QString &name, const QVariant &value); // QVariant() = null; throws DbError for an unknown name
    void setParamNull(const QString &name);
    QVariant param(const QString &name) const;
    QStringList paramNames() const;          // in order of first appearance
    void clearParams();
    // Off: the text goes to the server as written (":" left alone). DDL
    // (CREATE/ALTER/RECREATE/DECLARE/DROP/COMMENT ...) is never rewritten.
    void setParamCheck(bool on);
    bool paramCheck() const;

    // Forward-only: rows are not kept (prior/first/last after moving are not allowed).
    void setUnidirectional(bool on);

    // Calculated fields: appended after the statement's columns.
    void addCalcField(const QString &name, FieldType type = FieldType::Text);
    void clearCalcFields();
    // Called once per fetched row; set the row's calc values with setCalcValue.
    void setCalcHandler(std::function<void(Query &)> handler);
    void setCalcValue(const QString &name, const QVariant &value); // only inside the handler

    // throws DbError; cursor on first row (or eof when empty). Opening an open
    // query reopens it. Only the first row is fetched here; the rest on demand.
    void open();
    void close();      // never throws
    bool isOpen() const;
    // Statements without a result set. The output row of EXECUTE PROCEDURE or
    // ... RETURNING is readable through field() afterwards.
    void execSql();
    int rowsAffected() const;

    // Navigation over the buffer. Each returns false when it could not move.
    // As in the classic data sets: first() sets bof, last() sets eof, next() on
    // the last row sets eof and keeps that row current, prior() on the first
    // row sets bof; moveTo() clears both flags.
    bool first();
    bool prior();
    bool next();
    bool last();       // fetches everything
    bool moveTo(int row); // 0-based; fetches up to it
    bool eof() const;
    bool bof() const;
    bool isEmpty() const;
    int recNo() const;        // 1-based current row; 0 when empty
    int currentRow() const;   // 0-based; -1 when empty
    int fetchedCount() const; // rows buffered so far
    bool allFetched() const;
    int fetchMore(int count); // returns how many rows arrived
    // Puts up to count rows of source (open, with the same columns, on the
    // same transaction: the rows above a list opened part way down), from its
    // current row on, in front of the buffer, each above the one before.
    // The current row stays the same row (its number grows by the count).
    // Returns how many came.
    int prependFrom(Query &source, int count);
    void fetchAll();

    int fieldCount() const;   // statement columns + calc fields
    // -1 when absent (case-insensitive); the statement's columns are known
    // once it has run (open() or execSql()), the calculated ones at once.
    int fieldIndex(const QString &name) const;
    QString fieldName(int index) const;
    FieldType fieldType(int index) const;
    Field field(const QString &name) const; // throws DbError when absent
    Field field(int index) const;
    QVariant value(int row, int column) const; // buffered row; QVariant() when null

signals:
    void opened();                          // after open(); the current row is the first one (or -1)
    void closed();
    void rowsFetched(int first, int last);  // rows appended to the buffer (0-based, inclusive)
    void rowsPrepended(int count);          // rows put in front: every row number grew by count
    void currentRowChanged(int row);        // navigation moved the current row (not sent by open/close)

private:
    friend class Field;
    struct Private;
    std::unique_ptr<Private> d;
};

// Decodes bytes of a column declared without a character set:
// UTF-8 when valid, otherwise Windows-1252.
QString decodeNoneCharset(const QByteArray &bytes);
// Text written to a column (or text blob) without a character set: Windows-1252,
// one byte per character; a character Windows-1252 has no code for becomes "?".
QByteArray encodeNoneCharset(const QString &text);

// Rewrites ":NAME" parameters to "?" (skipping string literals, quoted
// identifiers and comments). positions receives one upper-case name per "?",
// in order; firstNames (optional) the names as written, once each, in order
// of first appearance.
QString convertNamedParams(const QString &sql, QStringList *positions, QStringList *firstNames = nullptr);

} // namespace db
