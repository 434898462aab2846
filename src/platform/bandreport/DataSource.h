#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace bandreport {

// A forward cursor over rows that the engine reads by field name.
// Field names are matched without regard to case.
class DataSource {
public:
    virtual ~DataSource() = default;

    // Called by the engine before it walks the rows; a source over a query
    // opens it here when it is closed.
    virtual void open() {}
    // Called after the run for sources the report closes (see Report::addDataSource).
    virtual void close() {}

    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    virtual QStringList fieldNames() const = 0;
    // QVariant() for null or for a field the source does not have.
    virtual QVariant value(const QString &fieldName) const = 0;

    bool hasField(const QString &fieldName) const
    {
        return fieldNames().contains(fieldName, Qt::CaseInsensitive);
    }
};

// Rows held in memory; the field list is the union of the rows' keys in
// the order first seen.
class MemoryDataSource : public DataSource {
public:
    MemoryDataSource() = default;
    explicit MemoryDataSource(const QList<QVariantMap> &rows, const QStringList &fields = {});

    void setRows(const QList<QVariantMap> &rows, const QStringList &fields = {});
    void appendRow(const QVariantMap &row);
    int rowCount() const { return int(m_rows.size()); }
    int currentRow() const { return m_pos; }

    void first() override;
    void next() override;
    bool eof() const override;
    QStringList fieldNames() const override;
    QVariant value(const QString &fieldName) const override;

private:
    QList<QVariantMap> m_rows;
    QStringList m_fields;
    int m_pos = 0;
};

// Rows as plain values: the field names and one list of values per row, in
// the fields' order (QVariant() for null). A background read hands them to
// the window's thread, where the report is laid out over them.
struct Rows {
    QStringList fields;
    QList<QVariantList> rows;
};

// A source over Rows it does not own.
class RowsDataSource : public DataSource {
public:
    explicit RowsDataSource(const Rows *rows);

    void first() override { m_pos = 0; }
    void next() override;
    bool eof() const override { return m_pos >= m_rows->rows.size(); }
    QStringList fieldNames() const override { return m_rows->fields; }
    QVariant value(const QString &fieldName) const override;

private:
    const Rows *m_rows;
    QHash<QString, int> m_index; // upper-case name -> column
    qsizetype m_pos = 0;
};

} // namespace bandreport
