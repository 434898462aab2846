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
    release();
    m_length = qMax(1u, messageLength);
    m_calcCount = calcCount;
    // chunks of about 256 KB
    m_chunkRows = int(qMax(16u, (256u * 1024u) / m_length));
}

void RowStore::clear()
{
    for (Part *p : {&m_back, &m_front}) {
        p->rows = 0;
        p->calc.clear();
    }
}

void RowStore::release()
{
    for (Part *p : {&m_back, &m_front}) {
        p->rows = 0;
        p->chunks.clear();
        p->chunks.shrink_to_fit();
        std::vector<QVariant>().swap(p->calc);
    }
}

unsigned char *RowStore::Part::add(unsigned length, int chunkRows, int calcCount)
{
    const size_t chunk = size_t(rows / chunkRows);
    if (chunk >= chunks.size())
        chunks.emplace_back(new unsigned char[size_t(chunkRows) * length]);
    if (calcCount)
        calc.resize(calc.size() + size_t(calcCount));
    return message(rows++, length, chunkRows);
}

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
void RowStore::dropFirst() { m_front.dropLast(m_calcCount); }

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

void Query::Private::resetResult()
{
    rows.reset(messageLength, calcDefs.size());
    blobs.clear();
    baseRow = 0;
    fetched = 0;
    cur = -1;
    bof = eof = true;
    allFetched = true;
}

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
    bof = atBof;
    eof = atEof;
    if (row == cur)
        return;
    cur = row;
    emit q->currentRowChanged(cur);
}

RowRef Query::Private::rowRef(int row) const
{
    const int i = row - baseRow;
    if (i < 0 || i >= rows.size())
        return RowRef{};
    auto &store = const_cast<RowStore &>(rows);
    return RowRef{store.message(i), store.calc(i), row};
}

RowRef Query::Private::currentRef() const
{
    if (calcRef.msg)
        return calcRef;
    if (isOpen)
        return cur < 0 ? RowRef{} : rowRef(cur);
    return hasExecRow ? RowRef{execMsg.data(), execCalc.constData(), -1} : RowRef{};
}

void Query::open()
{
    close();
    Transaction *t = d->run([&](Status &st, ITransaction *tra, Private::Input &in) {
        d->resetResult();
        if (d->stmt->getFlags(&st) & IStatement::FLAG_HAS_CURSOR) {
            d->rs = d->stmt->openCursor(&st, tra, in.meta, in.data(), d->outMeta, 0);
            d->allFetched = false;
        } else if (d->stmtColumns > 0) {
            // EXECUTE PROCEDURE / RETURNING: one row
            unsigned char *msg = d->rows.append();
            try {
                d->stmt->execute(&st, tra, in.meta, in.data(), d->outMeta, msg);
                d->runCalc(msg, d->rows.calc(0), 0);
            } catch (...) {
                d->rows.dropLast();
                throw;
            }
            d->fetched = 1;
        } else {
            d->stmt->execute(&st, tra, in.meta, in.data(), d->outMeta, nullptr);
        }
    });
    d->isOpen = true;
    connect(t, &Transaction::aboutToEnd, this, &Query::close, Qt::UniqueConnection);
    try {
        if (!d->allFetched)
            fetchMore(1);
    } catch (...) {
        close();
        throw;
    }
    d->cur = d->fetched > 0 ? 0 : -1;
    d->bof = true;
    d->eof = d->fetched == 0;
    emit opened();
}

void Query::close()
{
    if (!d->isOpen) {
        d->closeCursor();
        return;
    }
    d->closeCursor();
    if (Transaction *t = d->transaction())
        disconnect(t, &Transaction::aboutToEnd, this, &Query::close);
    d->isOpen = false;
    d->resetResult(); // also gives the rows' memory back
    emit closed();
}

bool Query::isOpen() const { return d->isOpen; }

int Query::fetchMore(int count)
{
    if (!d->isOpen || d->allFetched || count <= 0)
        return 0;
    const int firstNew = d->fetched;
    int got = 0;
    guarded([&] {
        useDatabase(d->db); // fails at once on an abandoned attachment
        Status st;
        RowStore &rows = d->rows;
        for (; got < count; ++got) {
            unsigned char *msg = rows.append();
            const int slot = rows.size() - 1;
            try {
                if (d->rs->fetchNext(&st, msg) != IStatus::RESULT_OK) {
                    rows.dropLast();
                    d->allFetched = true;
                    d->closeCursor(); // frees the server's cursor at once
                    break;
                }
                d->runCalc(msg, rows.calc(slot), d->baseRow + slot);
            } catch (...) {
                rows.dropLast();
                throw;
            }
            if (d->unidirectional && rows.size() > 1) {
                rows.keepLastOnly();
                d->blobs.clear();
                d->baseRow = d->fetched;
            }
            ++d->fetched;
        }
    });
    if (got > 0)
        emit rowsFetched(firstNew, firstNew + got - 1);
    return got;
}

int Query::prependFrom(Query &source, int count)
{
    if (!d->isOpen || d->unidirectional)
        throw DbError(QStringLiteral("Operação não permitida nesta consulta"));
    const Private &o = *source.d;
    bool same = o.isOpen && o.messageLength == d->messageLength && o.stmtColumns == d->stmtColumns;
    for (int i = 0; same && i < d->stmtColumns; ++i) {
        const Column &a = d->cols[i], &b = o.cols[i];
        same = a.sqlType == b.sqlType && a.offset == b.offset && a.nullOffset == b.nullOffset && a.length == b.length;
    }
    if (!same)
        throw DbError(QStringLiteral("As consultas não têm as mesmas colunas"));
    int got = 0;
    d->blobs.clear(); // remembered by row number, which moves
    while (got < count && o.cur >= 0 && !o.eof) {
        unsigned char *msg = d->rows.prepend();
        std::memcpy(msg, source.d->rowRef(o.cur).msg, d->messageLength);
        try {
            d->runCalc(msg, d->rows.calc(0), -1);
        } catch (...) {
            d->rows.dropFirst();
            throw;
        }
        ++got;
        if (!source.next())
            break;
    }
    d->blobs.clear(); // the calculated fields' reads went under a placeholder number
    if (got == 0)
        return 0;
    d->fetched += got;
    const bool wasEmpty = d->cur < 0;
    d->cur = wasEmpty ? got - 1 : d->cur + got;
    if (!wasEmpty)
        d->bof = false;
    emit rowsPrepended(got);
    if (wasEmpty) {
        d->bof = d->eof = false;
        emit currentRowChanged(d->cur);
    }
    return got;
}

void Query::fetchAll()
{
    while (!d->allFetched && d->isOpen)
        fetchMore(d->unidirectional ? 1 : 4096);
}

QVariant Query::value(int row, int column) const
{
    // for views: a blob that can no longer be read shows as null
    try {
        return d->valueOf(d->rowRef(row), column);
    } catch (const DbError &) {
        return QVariant();
    }
}

// ----------------------------------------------------------- navigation

static void forwardOnlyError()
{
    throw DbError(QStringLiteral("Operação não permitida em consulta unidirecional"));
}

bool Query::first()
{
    if (!d->isOpen || d->fetched == 0) {
        d->bof = d->eof = true;
        return false;
    }
    if (d->unidirectional && d->cur != 0)
        forwardOnlyError();
    d->setCurrent(0, true, false);
    return true;
}

bool Query::prior()
{
    if (!d->isOpen || d->fetched == 0) {
        d->bof = d->eof = true;
        return false;
    }
    if (d->cur <= 0) {
        d->bof = true;
        return false;
    }
    if (d->unidirectional)
        forwardOnlyError();
    d->setCurrent(d->cur - 1, false, false);
    return true;
}

bool Query::next()
{
    if (!d->isOpen || d->fetched == 0) {
        d->bof = d->eof = true;
        return false;
    }
    if (d->cur + 1 >= d->fetched && !d->allFetched)
        fetchMore(1);
    if (d->cur + 1 < d->fetched) {
        d->setCurrent(d->cur + 1, false, false);
        return true;
    }
    d->eof = true;
    d->bof = false;
    return false;
}

bool Query::last()
{
    if (!d->isOpen)
        return false;
    fetchAll();
    if (d->fetched == 0) {
        d->bof = d->eof = true;
        return false;
    }
    d->setCurrent(d->fetched - 1, false, true);
    return true;
}

bool Query::moveTo(int row)
{
    if (!d->isOpen || row < 0)
        return false;
    if (d->unidirectional && row < d->cur)
        forwardOnlyError();
    if (d->unidirectional) {
        while (d->cur < row && !d->allFetched) {
            if (fetchMore(1) == 0)
                break;
            d->setCurrent(d->fetched - 1, false, false);
        }
        if (d->cur != row)
            return false;
    } else {
        if (row >= d->fetched && !d->allFetched)
            fetchMore(row + 1 - d->fetched);
        if (row >= d->fetched)
            return false;
        d->setCurrent(row, false, false);
    }
    d->bof = d->eof = false;
    return true;
}

bool Query::eof() const { return d->eof; }
bool Query::bof() const { return d->bof; }
bool Query::isEmpty() const { return d->fetched == 0; }
int Query::recNo() const { return d->cur + 1; }
int Query::currentRow() const { return d->cur; }
int Query::fetchedCount() const { return d->fetched; }
bool Query::allFetched() const { return d->allFetched; }

} // namespace db
