#pragma once

// A Query is the owner of three parts, each a type of its own: the
// statement (Statement.h: text, parameter names, the prepared statement and
// its columns), its parameter binding (Binding.h: values by name, the input
// message) and its result buffer (below: the rows read, the cursor over them,
// the open result set). Query.cpp runs statements, QueryParams.cpp binds by
// name, QueryCursor.cpp reads and moves, QueryBlob.cpp reads and writes
// blobs, QueryValues.cpp converts values and QueryField.cpp is Field.

#include "Binding.h"
#include "Query.h"
#include "Database.h"
#include "DbInternal.h"
#include "Statement.h"
#include "TextInternal.h"

#include <QHash>
#include <QPointer>

#include <cstring>
#include <memory>
#include <vector>

#include <firebird/Interface.h>
#include <ibase.h>

#include "platform/Decimal.h"

namespace db::internal {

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
QVariant decodeColumn(const Column &c, const unsigned char *msg); // not null, not a blob
QString textOf(const char *p, qsizetype n, unsigned charset);
QByteArray bytesFor(const QString &text, unsigned charset);
ISC_DATE fromDate(const QDate &d);
ISC_TIME fromTime(const QTime &t);
QDateTime parseDateTime(const QString &text, bool *ok);
[[noreturn]] void conversionError(const QVariant &v);
[[noreturn]] void overflowError();
bool isNumberVariant(const QVariant &v);
numbers::Decimal decimalOf(const QVariant &v);
double doubleOf(const QVariant &v);
QDateTime dateTimeOf(const QVariant &v);
QTime timeOf(const QVariant &v);
QString textOfVariant(const QVariant &v);

// What a query has read: the rows (forward-only: only the current one, at
// baseRow), the cursor over them, the result set still open on the server,
// the output row of an execution and the blobs read so far.
struct ResultBuffer {
    FbRef<Firebird::IResultSet> cursor;
    bool isOpen = false;
    RowStore rows;
    int baseRow = 0;
    int fetched = 0;
    int cur = -1;
    bool bof = true;
    bool eof = true;
    bool allFetched = true;
    std::vector<unsigned char> execMsg;
    QVector<QVariant> execCalc;
    bool hasExecRow = false;
    mutable QHash<quint64, QByteArray> blobs; // by row key and column

    void reset(unsigned messageLength, int calcCount); // no rows, cursor back at the start
    void closeCursor(Database *db);                     // never throws
    RowRef rowRef(int row) const;
};

} // namespace db::internal

namespace db {

struct Query::Private {
    Query *q = nullptr;
    QPointer<Database> db;
    QPointer<Transaction> tr;
    internal::Statement statement;
    internal::Binding binding;
    internal::ResultBuffer result;

    bool unidirectional = false;
    QVector<internal::CalcDef> calcDefs;
    std::function<void(Query &)> calcHandler;
    QVector<internal::Column> cols; // the statement's columns, then the calculated ones
    int stmtColumns = 0;
    unsigned colsOf = 0;            // the statement's generation cols were built from
    QHash<QString, int> colIndex;   // upper-case name -> first column with it
    internal::RowRef calcRef;       // the row whose calculated fields the handler fills
    QVariant *calcTarget = nullptr;

    Transaction *transaction() const { return tr ? tr.data() : (db ? db->defaultTransaction() : nullptr); }

    // QueryParams.cpp: the statement's names that have no value, as written
    QStringList unboundNames();

    // Query.cpp
    void freeStatement();
    void rebuildColumns();
    void requireStatement() const;
    Transaction *requireTransaction() const;
    // The common start of open() and execSql(): the statement prepared on
    // the current attachment, every parameter bound, the output of the
    // previous run dropped.
    Firebird::ITransaction *begin(internal::Status &st, Transaction *t, internal::Binding::Input &in);
    // Runs body(st, tra, in) after that start, inside the error guard;
    // returns the transaction it ran in.
    template <typename F>
    Transaction *run(F &&body)
    {
        requireStatement();
        Transaction *t = requireTransaction();
        internal::guarded([&] {
            internal::Status st;
            internal::Binding::Input in;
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
    internal::RowRef currentRef() const;

    // QueryValues.cpp: one column of a row, decoded now
    QVariant valueOf(const internal::RowRef &row, int column) const;
};

} // namespace db
