/*
 * Table model over a Query. The shared Private holds a guarded pointer to the query, the column
 * specs, the list of visible spec indexes, the row count announced to views, the current row and a
 * cache from model column to field index. The query's signals drive the model: opened and closed
 * reset it, rowsFetched and rowsPrepended insert rows, and currentRowChanged updates the cursor
 * and emits dataChange. Views pull further rows through canFetchMore and fetchMore, which ask the
 * query for a batch. With no column specs set, each query field is a model column, in field order.
 */
#include "DataSetModel.h"
#include "Query.h"
#include "ValueText.h"

#include <QSize>

namespace db {

namespace {

// Rows asked of the query each time a view calls fetchMore.
constexpr int FetchBatch = 64;

} // namespace

// Static, so text can be formatted the same way without a model instance.
QString DataSetModel::formatValue(const QVariant &value, const QString &displayFormat)
{
    return valueText(value, displayFormat);
}

struct DataSetModel::Private {
    QPointer<Query> query;
    QVector<ColumnSpec> specs;
    QVector<int> visible; // model column -> spec index
    // Rows already announced to views; it may lag the query's fetchedCount and changes only inside
    // begin/end reset or insert calls.
    int rows = 0;
    int current = -1;
    // Mutable because sourceColumn is const. It is cleared on open, close and setColumns, when
    // field indexes or the column mapping may change.
    mutable QHash<int, int> sourceCache; // model column -> field index
};

DataSetModel::DataSetModel(Query *query, QObject *parent) : QAbstractTableModel(parent), d(std::make_shared<Private>())
{
    d->query = query;
    if (!query)
        return;
    connect(query, &Query::opened, this, [this] {
        beginResetModel();
        d->sourceCache.clear();
        d->rows = d->query->fetchedCount();
        endResetModel();
        // The current row is read after the reset ends, and then dataChange is raised.
        d->current = d->query->currentRow();
        emit dataChange();
    });
    connect(query, &Query::closed, this, [this] {
        beginResetModel();
        d->sourceCache.clear();
        d->rows = 0;
        endResetModel();
        d->current = -1;
        emit dataChange();
    });
    // The arguments are ignored; the model compares fetchedCount with its own count. For example,
    // with rows 64 and n 128 it inserts rows 64 to 127, and a count that did not grow inserts
    // nothing.
    connect(query, &Query::rowsFetched, this, [this](int, int) {
        const int n = d->query->fetchedCount();
        if (n <= d->rows)
            return;
        beginInsertRows({}, d->rows, n - 1);
        d->rows = n;
        endInsertRows();
    });
    connect(query, &Query::rowsPrepended, this, [this](int count) {
        beginInsertRows({}, 0, count - 1);
        d->rows += count;
        endInsertRows();
        // The same row is current: only its number moved.
        if (d->current >= 0)
            d->current += count;
    });
    // The comparison avoids a second dataChange when setCurrentRow's own move comes back.
    connect(query, &Query::currentRowChanged, this, [this](int row) {
        if (row == d->current)
            return;
        d->current = row;
        emit dataChange();
    });
    // A query that is already open sends no opened signal, so the counts are read directly here
    // and no dataChange is raised.
    if (query->isOpen()) {
        d->rows = query->fetchedCount();
        d->current = query->currentRow();
    }
}

void DataSetModel::setColumns(const QVector<ColumnSpec> &columns)
{
    // A full reset, because both the number of columns and their mapping to fields change.
    beginResetModel();
    d->specs = columns;
    d->visible.clear();
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].visible)
            d->visible.append(i);
    d->sourceCache.clear();
    endResetModel();
}

QVector<ColumnSpec> DataSetModel::columns() const { return d->specs; }

int DataSetModel::sourceColumn(int modelColumn) const
{
    if (!d->query || modelColumn < 0)
        return -1;
    // Without specs, model columns map one to one onto query fields, up to fieldCount.
    if (d->specs.isEmpty())
        return modelColumn < d->query->fieldCount() ? modelColumn : -1;
    if (modelColumn >= d->visible.size())
        return -1;
    auto it = d->sourceCache.constFind(modelColumn);
    if (it != d->sourceCache.constEnd())
        return *it;
    // Specs name fields by text. A name not found gives -1, which is not cached and is looked up
    // again on the next call.
    const int idx = d->query->fieldIndex(d->specs[d->visible[modelColumn]].field);
    if (idx >= 0)
        d->sourceCache.insert(modelColumn, idx);
    return idx;
}

Query *DataSetModel::query() const { return d->query; }
int DataSetModel::currentRow() const { return d->current; }

void DataSetModel::setCurrentRow(int row)
{
    if (!d->query || !d->query->isOpen() || row < 0 || row == d->current)
        return;
    d->query->moveTo(row); // the query reports the move back through currentRowChanged
}

int DataSetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : d->rows; }

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (d->specs.isEmpty())
        return d->query ? d->query->fieldCount() : 0;
    return d->visible.size();
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    // Rows the query has fetched but the model has not yet announced return nothing.
    if (!index.isValid() || !d->query || index.row() >= d->rows)
        return QVariant();
    const int src = sourceColumn(index.column());
    if (src < 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = d->query->value(index.row(), src);
        const FieldType t = d->query->fieldType(src);
        // Blobs show a placeholder instead of their content, upper-case when they hold something.
        if (t == FieldType::TextBlob)
            return v.isNull() || v.toString().isEmpty() ? QStringLiteral("(Memo)") : QStringLiteral("(MEMO)");
        if (t == FieldType::BinaryBlob)
            return v.isNull() || v.toByteArray().isEmpty() ? QStringLiteral("(Blob)") : QStringLiteral("(BLOB)");
        const QString fmt = d->specs.isEmpty() ? QString() : d->specs[d->visible[index.column()]].displayFormat;
        return formatValue(v, fmt);
    }
    // Edit and user roles give the raw query value, unformatted.
    case Qt::EditRole:
    case Qt::UserRole:
        return d->query->value(index.row(), src);
    case Qt::TextAlignmentRole:
        switch (d->query->fieldType(src)) {
        case FieldType::Integer: case FieldType::BigInt: case FieldType::SmallInt:
        case FieldType::Double: case FieldType::Numeric:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    default:
        return QVariant();
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0)
        return QAbstractTableModel::headerData(section, orientation, role);
    // With no specs, the query's field names serve as titles.
    if (d->specs.isEmpty()) {
        if (role == Qt::DisplayRole && d->query)
            return d->query->fieldName(section);
        return QVariant();
    }
    if (section >= d->visible.size())
        return QVariant();
    const ColumnSpec &spec = d->specs[d->visible[section]];
    // An empty title falls back to the spec's field name.
    if (role == Qt::DisplayRole)
        return spec.title.isEmpty() ? spec.field : spec.title;
    return QVariant();
}

bool DataSetModel::canFetchMore(const QModelIndex &parent) const
{
    // Returns false once the statement has run to its end, so views stop asking for more rows.
    return !parent.isValid() && d->query && d->query->isOpen() && !d->query->allFetched();
}

void DataSetModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent))
        d->query->fetchMore(FetchBatch); // rows arrive through rowsFetched
}

} // namespace db
