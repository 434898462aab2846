#pragma once

#include "Query.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

namespace db {

class DataSetModel;

// A list written as a spreadsheet file that Brazilian spreadsheets open
// directly: UTF-8 with BOM, ";" between fields, CRLF between rows, decimal
// comma, dates dd/mm/yyyy. No widget: the caller shows the progress.
namespace csv {

struct Column {
    int field = -1;     // index into the query's fields (calculated ones included)
    QString title;
};

// The text of one value: numbers with a decimal comma and no grouping,
// dates dd/mm/yyyy, date and time dd/mm/yyyy hh:mm:ss, binary blobs empty.
QString valueText(const QVariant &value, FieldType type);
// Quotes a field when it holds ";", a quote or a line break.
QString quote(const QString &text);

// The visible columns of a grid's model, in the given model column order
// (empty = the model's own order), titled as the grid titles them.
QVector<Column> columnsOf(const DataSetModel &model, const QList<int> &modelColumns = {});

enum class Result { Written, Cancelled, Failed };

// Called after each batch: rows written so far, and whether the statement
// has run to its end. Returning false cancels the export.
using Progress = std::function<bool(int rowsWritten, bool finished)>;

// Writes the header and every row of the open query, reading the statement
// to its end in batches (the rows stay in the query's buffer, as after
// "last()"). The file appears only when complete: it is written aside and
// renamed at the end, so a cancelled or failed export leaves nothing.
// Database errors are thrown (db::DbError); file errors give Failed.
Result write(Query &query, const QVector<Column> &columns, const QString &path, const Progress &progress = {},
             QString *error = nullptr);

} // namespace csv
} // namespace db
