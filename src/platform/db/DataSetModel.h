#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

namespace db {

class Query;

// How a grid shows one field of the query.
struct ColumnSpec {
    QString field;           // field name in the query (statement or calculated)
    QString title;           // header text; empty = the field name
    bool visible = true;
    QString displayFormat;   // "0", "#,##0.00", "#,###,##0.00", "dd/MM/yyyy" ...; empty = default text
    int width = 0;           // pixels, for the view to apply (the model gives no size hint: a
                             // header hint of zero height would hide the titles); 0 = the view decides
};

// Table model over an open Query: reads rows as the view asks for them
// (canFetchMore/fetchMore), keeps a current-row cursor in step with the
// query's cursor and raises dataChange once per change of the current row
// (also when the query is opened, and when it is closed).
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(Query *query, QObject *parent = nullptr);

    void setColumns(const QVector<ColumnSpec> &columns);
    QVector<ColumnSpec> columns() const;      // every spec, visible or not
    int sourceColumn(int modelColumn) const;  // index into the query's fields (visible columns only are model columns)

    Query *query() const;
    int currentRow() const;                   // -1 when closed or empty
    void setCurrentRow(int row);              // moves the query's cursor; emits dataChange when it changed

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

    // Formats a value the way a column with displayFormat shows it (pt-BR).
    static QString formatValue(const QVariant &value, const QString &displayFormat);

signals:
    void dataChange();            // the current row changed (or the data set opened/closed)

private:
    struct Private;
    std::shared_ptr<Private> d;
};

} // namespace db
