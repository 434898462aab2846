/*
 * Wraps a query object as a DataSource and checks whether the query is open before each call. On a
 * closed query, navigation does nothing and eof() reports true. Field lookups then return an empty
 * list or a null QVariant.
 */
#pragma once

#include "DataSource.h"

namespace bandreport {

// Adapts a query class with the data-set interface of platform/db
// (isOpen/open/close/first/next/eof/isEmpty/fieldCount/fieldName/fieldIndex/
// field(i).value()) without making this library depend on it.
template <class Query>
class QueryDataSource : public DataSource {
public:
    // Keeps the raw pointer and never deletes it, so the query must outlive this source.
    explicit QueryDataSource(Query *query) : m_query(query) {}

    Query *query() const { return m_query; }

    void open() override
    {
        if (!m_query->isOpen())
            m_query->open();
    }
    void close() override { m_query->close(); }
    void first() override
    {
        if (m_query->isOpen())
            m_query->first();
    }
    void next() override
    {
        if (m_query->isOpen())
            m_query->next();
    }
    bool eof() const override
    {
        // An open but empty query also counts as exhausted, so a report loop over it runs no rows.
        return !m_query->isOpen() || m_query->isEmpty() || m_query->eof();
    }
    QStringList fieldNames() const override
    {
        QStringList names;
        if (!m_query->isOpen())
            return names;
        for (int i = 0; i < m_query->fieldCount(); ++i)
            names.append(m_query->fieldName(i));
        return names;
    }
    QVariant value(const QString &fieldName) const override
    {
        // An empty query has no current row, so a null value is returned before any field is read.
        if (!m_query->isOpen() || m_query->isEmpty())
            return {};
        const int index = m_query->fieldIndex(fieldName);
        // An unknown field name gives a null value, not an error.
        if (index < 0)
            return {};
        return m_query->field(index).value();
    }

private:
    Query *m_query;
};

} // namespace bandreport
