// The fetch buffer and the cursor: open, fetch on demand, navigation.
// Rows stay as the output messages the client library filled; a column is
// decoded when it is read (QueryValues.cpp), calculated fields when the row
// arrives.
#include "QueryInternal.h"

using namespace Firebird;

namespace db {

using namespace internal;

// ------------------------------------------------------------- RowStore

void RowStore::reset(unsigned messageLength, int calcCount)
{
    // A message length of 0 is raised to 1 so the division below is defined. Rows per chunk:
    // 1000-byte messages give 262144/1000 = 262, and 100000-byte messages give 2, which is raised
    // to 16.
    release();
    m_length = qMax(1u, messageLength);
    m_calcCount = calcCount;
    // chunks of about 256 KB
    m_chunkRows = int(qMax(16u, (256u * 1024u) / m_length));
}

// Keeps the allocated chunks for reuse and only forgets the row counts and calc values.
void RowStore::clear()
{
    for (Part *p : {&m_back, &m_front}) {
        p->rows = 0;
        p->calc.clear();
    }
}

// Unlike clear(), gives the memory back: shrink_to_fit on chunks, and a swap with an empty vector
// for calc.
void RowStore::release()
{
    for (Part *p : {&m_back, &m_front}) {
        p->rows = 0;
        p->chunks.clear();
        p->chunks.shrink_to_fit();
        std::vector<QVariant>().swap(p->calc);
    }
}

// Row r lives in chunk r / chunkRows. A new chunk is allocated only when the next row falls past
// the last one; with 16 rows per chunk, row 16 opens chunk 1. calc grows by calcCount per row, so
// row r's values start at r * calcCount.
unsigned char *RowStore::Part::add(unsigned length, int chunkRows, int calcCount)
{
    const size_t chunk = size_t(rows / chunkRows);
    if (chunk >= chunks.size())
        chunks.emplace_back(new unsigned char[size_t(chunkRows) * length]);
    if (calcCount)
        calc.resize(calc.size() + size_t(calcCount));
    return message(rows++, length, chunkRows);
}

// Only the count and calc values shrink; chunk memory stays for the next add.
void RowStore::Part::dropLast(int calcCount)
{
    if (rows == 0)
        return;
    --rows;
    if (calcCount)
        calc.resize(size_t(rows) * size_t(calcCount));
}

unsigned char *RowStore::append() { return m_back.add(m_length, m_chunkRows, m_calcCount); }
unsigned char *RowStore::prepend() { return m_front.add(m_length, m_chunkRows, m_calcCount); }
void RowStore::dropLast() { m_back.dropLast(m_calcCount); }
// Prepended rows are the front part's own appends, so dropping the first row drops the front
// part's last, the one most recently put on top.
void RowStore::dropFirst() { m_front.dropLast(m_calcCount); }

// Moves the newest message and its calc values into slot 0, so a forward-only query holds one row
// however many were fetched; the chunks stay allocated.
void RowStore::keepLastOnly()
{
    // Forward-only reading never has rows in front.
    Part &b = m_back;
    if (b.rows <= 1)
        return;
    std::memcpy(b.message(0, m_length, m_chunkRows), b.message(b.rows - 1, m_length, m_chunkRows), m_length);
    for (int i = 0; i < m_calcCount; ++i)
        b.calc[size_t(i)] = std::move(b.calc[size_t(b.rows - 1) * size_t(m_calcCount) + size_t(i)]);
    b.rows = 1;
    if (m_calcCount)
        b.calc.resize(size_t(m_calcCount));
}

// ------------------------------------------------------------- the result

void ResultBuffer::reset(unsigned messageLength, int calcCount)
{
    // An empty result: no current row, both end flags set, and allFetched true until open()
    // creates a cursor.
    rows.reset(messageLength, calcCount);
    blobs.clear();
    baseRow = 0;
    fetched = 0;
    cur = -1;
    bof = eof = true;
    allFetched = true;
}

// A cursor on an abandoned attachment is only disowned, with no call to the server. Otherwise it
// is closed, and a failure is passed to noteLoss instead of propagating.
void ResultBuffer::closeCursor(Database *db)
{
    if (!cursor)
        return;
    if (abandoned(db)) { // no word to a dead attachment
        cursor.disown();
        return;
    }
    try {
        Status st;
        cursor->close(&st); // gives the result set back on success
        cursor.disown();
    } catch (const FbException &e) {
        noteLoss(db, e);
    }
    cursor.reset();
}

// Row numbers are absolute and baseRow is the number of the row in slot 0. In forward-only mode,
// after rows 0 to 40 the next fetch leaves row 41 in slot 0 with baseRow 41, so rowRef(40) is
// empty.
RowRef ResultBuffer::rowRef(int row) const
{
    const int i = row - baseRow;
    if (i < 0 || i >= rows.size())
        return RowRef{};
    auto &store = const_cast<RowStore &>(rows);
    return RowRef{store.message(i), store.calc(i), row};
}

void Query::Private::resetResult() { result.reset(statement.messageLength(), calcDefs.size()); }

// While the handler runs, calcRef makes field() read the row being calculated, since currentRef
// checks it first. Both pointers are cleared on every exit, including a throw, so setCalcValue
// outside the handler fails.
void Query::Private::runCalc(const unsigned char *msg, QVariant *calc, qint64 key)
{
    if (!calcHandler || calcDefs.isEmpty())
        return;
    calcRef = RowRef{msg, calc, key};
    calcTarget = calc;
    try {
        calcHandler(*q);
    } catch (...) {
        calcRef = RowRef{};
        calcTarget = nullptr;
        throw;
    }
    calcRef = RowRef{};
    calcTarget = nullptr;
}

// The end flags are set before the signal, so whoever reacts to the
// move sees the state after it.
void Query::Private::setCurrent(int row, bool atBof, bool atEof)
{
    result.bof = atBof;
    result.eof = atEof;
    if (row == result.cur)
        return;
    result.cur = row;
    emit q->currentRowChanged(row);
}

// Resolution order: the row under calculation, then the open cursor's current row, then the output
// row execSql() kept.
RowRef Query::Private::currentRef() const
{
    if (calcRef.msg)
        return calcRef;
    if (result.isOpen)
        return result.cur < 0 ? RowRef{} : result.rowRef(result.cur);
    return result.hasExecRow ? RowRef{result.execMsg.data(), result.execCalc.constData(), -1} : RowRef{};
}

// Reopening starts with close(). The end of the transaction is tied to close() so the cursor is
// closed first, and UniqueConnection avoids a second connection on reopen. Only one row is fetched
// here, and a failure closes again. cur, bof and eof are set directly, so currentRowChanged is not
// emitted.
void Query::open()
{
    close();
    Transaction *t = d->run([&](Status &st, ITransaction *tra, Binding::Input &in) {
        d->resetResult();
        IStatement *stmt = d->statement.handle();
        IMessageMetadata *out = d->statement.outputMetadata();
        ResultBuffer &r = d->result;
        if (d->statement.hasCursor(st)) {
            r.cursor.reset(stmt->openCursor(&st, tra, in.meta.get(), in.data(), out, 0));
            r.allFetched = false;
        } else if (d->stmtColumns > 0) {
            // EXECUTE PROCEDURE / RETURNING: one row
            unsigned char *msg = r.rows.append();
            try {
                stmt->execute(&st, tra, in.meta.get(), in.data(), out, msg);
                // Key 0: this single row is row 0 of the buffer.
                d->runCalc(msg, r.rows.calc(0), 0);
            } catch (...) {
                // Removes the slot appended above, so a failed execute or handler leaves no
                // partial row.
                r.rows.dropLast();
                throw;
            }
            r.fetched = 1;
        } else {
            stmt->execute(&st, tra, in.meta.get(), in.data(), out, nullptr);
        }
    });
    d->result.isOpen = true;
    connect(t, &Transaction::aboutToEnd, this, &Query::close, Qt::UniqueConnection);
    try {
        if (!d->result.allFetched)
            fetchMore(1);
    } catch (...) {
        close();
        throw;
    }
    d->result.cur = d->result.fetched > 0 ? 0 : -1;
    d->result.bof = true;
    d->result.eof = d->result.fetched == 0;
    emit opened();
}

// Even a query not marked open releases a leftover cursor; closed() is emitted only for an open
// one.
void Query::close()
{
    if (!d->result.isOpen) {
        d->result.closeCursor(d->db);
        return;
    }
    d->result.closeCursor(d->db);
    if (Transaction *t = d->transaction())
        disconnect(t, &Transaction::aboutToEnd, this, &Query::close);
    d->result.isOpen = false;
    d->resetResult(); // also gives the rows' memory back
    emit closed();
}

bool Query::isOpen() const { return d->result.isOpen; }

// A slot is appended before each fetch and filled by the client library. When the end is reached,
// the slot is dropped and the cursor closed. Calculated values are keyed by absolute row number.
// With 10 rows fetched and count 5, if 3 arrive the signal is rowsFetched(10, 12).
int Query::fetchMore(int count)
{
    if (!d->result.isOpen || d->result.allFetched || count <= 0)
        return 0;
    const int firstNew = d->result.fetched;
    int got = 0;
    guarded([&] {
        useDatabase(d->db); // fails at once on an abandoned attachment
        Status st;
        RowStore &rows = d->result.rows;
        for (; got < count; ++got) {
            unsigned char *msg = rows.append();
            const int slot = rows.size() - 1;
            try {
                if (d->result.cursor->fetchNext(&st, msg) != IStatus::RESULT_OK) {
                    rows.dropLast();
                    d->result.allFetched = true;
                    d->result.closeCursor(d->db); // frees the server's cursor at once
                    break;
                }
                d->runCalc(msg, rows.calc(slot), d->result.baseRow + slot);
            } catch (...) {
                rows.dropLast();
                throw;
            }
            // Forward-only: keep just the new row, and move baseRow so its absolute number maps to
            // slot 0; remembered blobs were for rows now gone.
            if (d->unidirectional && rows.size() > 1) {
                rows.keepLastOnly();
                d->result.blobs.clear();
                d->result.baseRow = d->result.fetched;
            }
            ++d->result.fetched;
        }
    });
    if (got > 0)
        emit rowsFetched(firstNew, firstNew + got - 1);
    return got;
}

// Messages are copied byte for byte, so the column layouts (type, offset, null offset, length)
// must match, not just the counts. When the buffer was empty, the current row becomes got - 1, the
// first row copied, which is the source's starting row. Otherwise it shifts by got: with 3 rows
// prepended, row 5 becomes 8.
int Query::prependFrom(Query &source, int count)
{
    if (!d->result.isOpen || d->unidirectional)
        throw DbError(QStringLiteral("Operação não permitida nesta consulta"));
    const Private &o = *source.d;
    const unsigned length = d->statement.messageLength();
    bool same = o.result.isOpen && o.statement.messageLength() == length && o.stmtColumns == d->stmtColumns;
    for (int i = 0; same && i < d->stmtColumns; ++i) {
        const Column &a = d->cols[i], &b = o.cols[i];
        same = a.sqlType == b.sqlType && a.offset == b.offset && a.nullOffset == b.nullOffset && a.length == b.length;
    }
    if (!same)
        throw DbError(QStringLiteral("As consultas não têm as mesmas colunas"));
    int got = 0;
    d->result.blobs.clear(); // remembered by row number, which moves
    // Stops at count, at the source's end, or when source.next() can move no further; next() may
    // fetch more rows from the source.
    while (got < count && o.result.cur >= 0 && !o.result.eof) {
        unsigned char *msg = d->result.rows.prepend();
        std::memcpy(msg, o.result.rowRef(o.result.cur).msg, length);
        try {
            d->runCalc(msg, d->result.rows.calc(0), -1);
        } catch (...) {
            d->result.rows.dropFirst();
            throw;
        }
        ++got;
        if (!source.next())
            break;
    }
    d->result.blobs.clear(); // the calculated fields' reads went under a placeholder number
    if (got == 0)
        return 0;
    d->result.fetched += got;
    const bool wasEmpty = d->result.cur < 0;
    d->result.cur = wasEmpty ? got - 1 : d->result.cur + got;
    if (!wasEmpty)
        d->result.bof = false;
    emit rowsPrepended(got);
    // The end flags are cleared before the signal, so receivers see the new state.
    if (wasEmpty) {
        d->result.bof = d->result.eof = false;
        emit currentRowChanged(d->result.cur);
    }
    return got;
}

// Fetches in batches of 4096, or one at a time in forward-only mode, until the cursor reports its
// end.
void Query::fetchAll()
{
    while (!d->result.allFetched && d->result.isOpen)
        fetchMore(d->unidirectional ? 1 : 4096);
}

// A row outside the buffer reaches valueOf as an empty RowRef.
QVariant Query::value(int row, int column) const
{
    // for views: a blob that can no longer be read shows as null
    try {
        return d->valueOf(d->result.rowRef(row), column);
    } catch (const DbError &) {
        return QVariant();
    }
}

// ----------------------------------------------------------- navigation

static void forwardOnlyError()
{
    throw DbError(QStringLiteral("Operação não permitida em consulta unidirecional"));
}

// Forward-only queries allow this only when the current row is already 0.
bool Query::first()
{
    if (!d->result.isOpen || d->result.fetched == 0) {
        d->result.bof = d->result.eof = true;
        return false;
    }
    if (d->unidirectional && d->result.cur != 0)
        forwardOnlyError();
    d->setCurrent(0, true, false);
    return true;
}

bool Query::prior()
{
    if (!d->result.isOpen || d->result.fetched == 0) {
        d->result.bof = d->result.eof = true;
        return false;
    }
    // At row 0 this only sets bof and returns false, without the forward-only error.
    if (d->result.cur <= 0) {
        d->result.bof = true;
        return false;
    }
    if (d->unidirectional)
        forwardOnlyError();
    d->setCurrent(d->result.cur - 1, false, false);
    return true;
}

bool Query::next()
{
    if (!d->result.isOpen || d->result.fetched == 0) {
        d->result.bof = d->result.eof = true;
        return false;
    }
    // One more row is fetched only when the current row is the last buffered one. At the true end,
    // the current row stays and eof is set.
    if (d->result.cur + 1 >= d->result.fetched && !d->result.allFetched)
        fetchMore(1);
    if (d->result.cur + 1 < d->result.fetched) {
        d->setCurrent(d->result.cur + 1, false, false);
        return true;
    }
    d->result.eof = true;
    d->result.bof = false;
    return false;
}

bool Query::last()
{
    if (!d->result.isOpen)
        return false;
    fetchAll();
    if (d->result.fetched == 0) {
        d->result.bof = d->result.eof = true;
        return false;
    }
    d->setCurrent(d->result.fetched - 1, false, true);
    return true;
}

// Forward-only: rows are fetched one at a time, and each becomes current, so currentRowChanged
// fires per row; false if the end comes first. Otherwise only the missing rows are fetched: with
// 10 buffered, moveTo(14) asks for 5.
bool Query::moveTo(int row)
{
    if (!d->result.isOpen || row < 0)
        return false;
    if (d->unidirectional && row < d->result.cur)
        forwardOnlyError();
    if (d->unidirectional) {
        while (d->result.cur < row && !d->result.allFetched) {
            if (fetchMore(1) == 0)
                break;
            d->setCurrent(d->result.fetched - 1, false, false);
        }
        if (d->result.cur != row)
            return false;
    } else {
        if (row >= d->result.fetched && !d->result.allFetched)
            fetchMore(row + 1 - d->result.fetched);
        if (row >= d->result.fetched)
            return false;
        d->setCurrent(row, false, false);
    }
    d->result.bof = d->result.eof = false;
    return true;
}

bool Query::eof() const { return d->result.eof; }
bool Query::bof() const { return d->result.bof; }
bool Query::isEmpty() const { return d->result.fetched == 0; }
// cur is -1 when empty, which gives 0.
int Query::recNo() const { return d->result.cur + 1; }
int Query::currentRow() const { return d->result.cur; }
int Query::fetchedCount() const { return d->result.fetched; }
bool Query::allFetched() const { return d->result.allFetched; }

} // namespace db
