#pragma once

// Query's private state, shared by the Query*.cpp sources of this folder only:
// Query.cpp (statement and its life), QueryParams.cpp (named parameters and
// binding), QueryCursor.cpp (the fetch buffer and navigation), QueryBlob.cpp
// (blobs), QueryValues.cpp (value conversions) and QueryField.cpp (Field).

#include "Query.h"
#include "Database.h"
#include "DbInternal.h"
#include "TextInternal.h"

#include <QHash>
#include <QPointer>

#include <cstring>
#include <memory>
#include <vector>

#include <firebird/Interface.h>
#include <ibase.h>

namespace db::internal {

struct Column {
    QString name;
    FieldType type = FieldType::Unknown;
    unsigned sqlType = 0;
    int subType = 0;
    int scale = 0;
    unsigned charset = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    bool calc = false;
};

struct CalcDef {
    QString name;
    FieldType type;
};

constexpr unsigned CsNone = 0;
constexpr unsigned CsOctets = 1;
constexpr unsigned CsUnicodeFss = 3;
constexpr unsigned CsUtf8 = 4;

template <typename T>
void put(unsigned char *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

template <typename T>
T get(const unsigned char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Fetched rows kept as the output messages the client library filled, in
// chunks so that growing never moves the rows already read; calculated
// values beside them. Rows may also arrive in front (a list opened part way
// down reads the rows above it later): those live in a second store, the
// newest arrival first in the list.
class RowStore {
public:
    void reset(unsigned messageLength, int calcCount);
    void clear();                       // drops the rows, keeps the layout
    void release();                     // drops the rows and their memory
    unsigned char *append();            // room for one more row at the end (calc values null)
    unsigned char *prepend();           // room for one more row in front
    void dropLast();
    void dropFirst();                   // undoes the last prepend()
    void keepLastOnly();                // forward-only reading: the last row becomes row 0
    int size() const { return m_front.rows + m_back.rows; }
    const unsigned char *message(int row) const { return const_cast<RowStore *>(this)->message(row); }
    unsigned char *message(int row)
    {
        if (row < m_front.rows)
            return m_front.message(m_front.rows - 1 - row, m_length, m_chunkRows);
        return m_back.message(row - m_front.rows, m_length, m_chunkRows);
    }
    QVariant *calc(int row)
    {
        if (!m_calcCount)
            return nullptr;
        if (row < m_front.rows)
            return m_front.calc.data() + size_t(m_front.rows - 1 - row) * size_t(m_calcCount);
        return m_back.calc.data() + size_t(row - m_front.rows) * size_t(m_calcCount);
    }

private:
    struct Part {
        int rows = 0;
        std::vector<std::unique_ptr<unsigned char[]>> chunks;
        std::vector<QVariant> calc;
        unsigned char *message(int i, unsigned length, int chunkRows)
        {
            return chunks[size_t(i / chunkRows)].get() + size_t(i % chunkRows) * length;
        }
        unsigned char *add(unsigned length, int chunkRows, int calcCount);
        void dropLast(int calcCount);
    };
    unsigned m_length = 1;
    int m_calcCount = 0;
    int m_chunkRows = 1;
    Part m_back;
    Part m_front;
};

// A row to read from: its output message and its calculated values.
struct RowRef {
    const unsigned char *msg = nullptr;
    const QVariant *calc = nullptr;
    qint64 key = -1; // names the row in the blob cache
};

// Value conversions (QueryValues.cpp).
FieldType fieldTypeOf(unsigned sqlType, int subType, int scale);
QVariant decodeColumn(const Column &c, const unsigned char *msg); // not null, not a blob
QString textOf(const char *p, qsizetype n, unsigned charset);
QByteArray bytesFor(const QString &text, unsigned charset);
ISC_DATE fromDate(const QDate &d);
ISC_TIME fromTime(const QTime &t);
QDateTime parseDateTime(const QString &text, bool *ok);
[[noreturn]] void conversionError(const QVariant &v);
[[noreturn]] void overflowError();
bool isNumberVariant(const QVariant &v);
Decimal decimalOf(const QVariant &v);
double doubleOf(const QVariant &v);
QDateTime dateTimeOf(const QVariant &v);
QTime timeOf(const QVariant &v);
QString textOfVariant(const QVariant &v);

} // namespace db::internal

namespace db {

struct Query::Private {
    Query *q = nullptr;
    QPointer<Database> db;
    QPointer<Transaction> tr;
    QString sql;

    // parsed form
    bool parsed = false;
    QString posSql;
    QStringList posNames;
    QStringList firstNames;

    QHash<QString, QVariant> params;
    bool paramCheck = true;
    bool unidirectional = false;
    QVector<internal::CalcDef> calcDefs;
    std::function<void(Query &)> calcHandler;

    // prepared statement
    Firebird::IStatement *stmt = nullptr;
    Firebird::IAttachment *preparedOn = nullptr;
    Firebird::IMessageMetadata *inMeta = nullptr;
    Firebird::IMessageMetadata *outMeta = nullptr;
    unsigned messageLength = 0;
    QVector<internal::Column> cols; // statement columns, then calculated ones
    int stmtColumns = 0;
    QHash<QString, int> colIndex;   // upper-case name -> first column with it

    // result
    Firebird::IResultSet *rs = nullptr;
    bool isOpen = false;
    internal::RowStore rows;        // forward-only: only the current row, at baseRow
    int baseRow = 0;
    int fetched = 0;
    int cur = -1;
    bool bof = true;
    bool eof = true;
    bool allFetched = true;
    int rowsAffected = -1;
    bool affectedPending = false;   // asked of the server only when someone reads it
    std::vector<unsigned char> execMsg; // output of execSql
    QVector<QVariant> execCalc;
    bool hasExecRow = false;
    internal::RowRef calcRef;       // the row whose calculated fields the handler fills
    QVariant *calcTarget = nullptr;
    mutable QHash<quint64, QByteArray> blobs; // blob contents read so far

    Transaction *transaction() const { return tr ? tr.data() : (db ? db->defaultTransaction() : nullptr); }

    // Query.cpp
    void parse();
    void settleAffected();
    void freeStatement();
    void closeCursor();
    void rebuildColumns();
    void prepare(internal::Status &st, Firebird::ITransaction *tra);
    void requireStatement() const;
    Transaction *requireTransaction() const;

    // QueryParams.cpp: the input message for the current parameter values
    struct Input {
        Firebird::IMessageMetadata *meta = nullptr;
        std::vector<unsigned char> buf;
        ~Input() { internal::releaseQuietly(meta); }
        unsigned char *data() { return buf.empty() ? nullptr : buf.data(); }
    };
    void buildInput(internal::Status &st, Firebird::ITransaction *tra, Input &in);
    // The common start of open() and execSql() (Query.cpp): the statement
    // prepared on the current attachment, its parameters bound, the output
    // of the previous run dropped.
    Firebird::ITransaction *begin(internal::Status &st, Transaction *t, Input &in);
    // Runs body(st, tra, in) after that start, inside the error guard;
    // returns the transaction it ran in.
    template <typename F>
    Transaction *run(F &&body)
    {
        requireStatement();
        Transaction *t = requireTransaction();
        internal::guarded([&] {
            internal::Status st;
            Input in;
            Firebird::ITransaction *tra = begin(st, t, in);
            body(st, tra, in);
        });
        return t;
    }

    // QueryBlob.cpp
    QByteArray readBlob(internal::Status &st, Firebird::ITransaction *tra, const ISC_QUAD &id) const;
    ISC_QUAD writeBlob(internal::Status &st, Firebird::ITransaction *tra, const QByteArray &data);
    QByteArray blobAt(const internal::RowRef &row, int column) const; // read once, then remembered

    // QueryCursor.cpp
    void resetResult();
    void runCalc(const unsigned char *msg, QVariant *calc, qint64 key);
    void setCurrent(int row, bool atBof, bool atEof);
    internal::RowRef rowRef(int row) const;
    internal::RowRef currentRef() const;

    // QueryValues.cpp: one column of a row, decoded now
    QVariant valueOf(const internal::RowRef &row, int column) const;
};

} // namespace db
