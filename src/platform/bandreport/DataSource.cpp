/*
 * Two in-memory cursors: one over QVariantMap rows and one over a Rows table it only points to.
 * Both hold a position that first sets to 0 and next moves up to one past the last row. There eof
 * is true and value gives a null QVariant.
 */
#include "DataSource.h"

namespace bandreport {

MemoryDataSource::MemoryDataSource(const QList<QVariantMap> &rows, const QStringList &fields)
{
    setRows(rows, fields);
}

void MemoryDataSource::setRows(const QList<QVariantMap> &rows, const QStringList &fields)
{
    // Fields passed in keep their order first; keys of the rows follow as first seen, skipping any
    // already listed under another case.
    m_rows.clear();
    m_fields = fields;
    for (const QVariantMap &row : rows)
        appendRow(row);
    // Loading rows always rewinds to the first one.
    m_pos = 0;
}

void MemoryDataSource::appendRow(const QVariantMap &row)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (!m_fields.contains(it.key(), Qt::CaseInsensitive))
            m_fields.append(it.key());
    m_rows.append(row);
}

void MemoryDataSource::first() { m_pos = 0; }

void MemoryDataSource::next()
{
    // next stops at the row count, so extra calls past the end do not move further.
    if (m_pos < m_rows.size())
        ++m_pos;
}

bool MemoryDataSource::eof() const { return m_pos >= m_rows.size(); }

QStringList MemoryDataSource::fieldNames() const { return m_fields; }

QVariant MemoryDataSource::value(const QString &fieldName) const
{
    if (m_pos < 0 || m_pos >= m_rows.size())
        return {};
    const QVariantMap &row = m_rows.at(m_pos);
    // An exact key wins. Otherwise the first key equal ignoring case, in the map's sorted key
    // order, gives the value.
    auto it = row.constFind(fieldName);
    if (it != row.cend())
        return it.value();
    for (it = row.cbegin(); it != row.cend(); ++it)
        if (it.key().compare(fieldName, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

RowsDataSource::RowsDataSource(const Rows *rows) : m_rows(rows)
{
    // Names are stored upper-cased for case-blind lookup. When two fields differ only in case, the
    // later column replaces the earlier in the hash.
    for (qsizetype i = 0; i < rows->fields.size(); ++i)
        m_index.insert(rows->fields.at(i).toUpper(), int(i));
}

void RowsDataSource::next()
{
    if (m_pos < m_rows->rows.size())
        ++m_pos;
}

QVariant RowsDataSource::value(const QString &fieldName) const
{
    if (m_pos >= m_rows->rows.size())
        return {};
    // An unknown field gives -1 and so a null QVariant. A row shorter than the field list also
    // gives null through QList::value.
    const int column = m_index.value(fieldName.toUpper(), -1);
    return column < 0 ? QVariant() : m_rows->rows.at(m_pos).value(column);
}

} // namespace bandreport
