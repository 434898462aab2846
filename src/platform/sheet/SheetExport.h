#pragma once

#include "platform/db/Query.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

// A list written as a spreadsheet file: an .xlsx workbook with typed cells
// (the exact format), or a CSV file for Brazilian spreadsheets. No widget and
// no shared state: the window's thread or a worker may run it, and the caller
// shows the progress.
namespace sheet {

enum class Format { Xlsx, Csv };

struct Column {
    int field = -1;         // index into the query's fields (calculated ones included)
    QString name;           // the field's name; when given, found by it (in another query of the same list)
    QString title;          // the caption as the grid shows it
    QString displayFormat;  // the grid's number format ("0", "#,##0.00"); empty = the value as stored
    int widthPixels = 0;    // the grid's width; 0 = the spreadsheet's default
};

struct Layout {
    QString caption;        // the list's name; the worksheet is named after it
    QVector<Column> columns;
    Format format = Format::Xlsx;
};

// How the one who waits follows the export. progress: rows written so far,
// after each batch (finished once the statement has run to its end).
// cancelled: asked between batches; true stops the export, no file is written.
// committing: called once the file is complete, just before it takes its
// name (a job's point of no return); an exception thrown there stops the
// export and no file is written.
struct Feedback {
    std::function<void(int rowsWritten, bool finished)> progress;
    std::function<bool()> cancelled;
    std::function<void()> committing;
};

enum class Result { Written, Cancelled, Failed };

// Writes the header and every row of the open query, from its first row,
// reading the statement to its end in batches (the rows stay in the query's
// buffer, as after "last()"). The file appears only when complete: a
// cancelled or failed export leaves no file and keeps an older one of that
// name. Database errors are thrown (db::DbError); file errors give Failed
// with a Portuguese text in error.
Result write(db::Query &query, const Layout &layout, const QString &path, const Feedback &feedback = {},
             QString *error = nullptr);

// How a list is opened again on another attachment: the statement, its
// parameters and its calculated fields, whose lookups use the query's own
// database (db::Query::database()).
using QueryPreparer = std::function<void(db::Query &)>;

// The list read again with a query of its own on database (for a worker, the
// job's attachment), in a read-only snapshot so that every row comes from one
// moment, then written as write() does. The window's query is not touched.
Result writeList(db::Database &database, const QueryPreparer &prepare, const Layout &layout, const QString &path,
                 const Feedback &feedback = {}, QString *error = nullptr);

// The format a file name asks for by its extension (any case); none for
// another or no extension.
std::optional<Format> formatOf(const QString &path);
QString extension(Format format); // "xlsx", "csv"
// "<caption> <yyyy-MM-dd>.<extension>"; characters a file name may not hold
// become "-".
QString suggestedFileName(const QString &caption, const QDate &day, Format format);
// Excel's rules for a worksheet name: at most 31 characters, none of
// [ ] : * ? / \, no apostrophe at either end; "Planilha" when nothing is left.
QString sheetName(const QString &caption);

// The text a blob of sub-type 0 holds (the load's observation is one),
// decoded as text without a character set; empty when it holds no text
// (control bytes other than tab and line breaks: a picture, a file).
QString blobText(const QByteArray &bytes);

namespace csv {
// The text of one value: as the grid shows it without a display format
// (db::valueText: numbers with a decimal comma and no grouping, dates
// dd/mm/yyyy, date and time dd/mm/yyyy hh:mm:ss); binary blobs as blobText.
QString valueText(const QVariant &value, db::FieldType type);
// The field as written: a value that is no number and starts with "=", "+",
// "-", "@", a tab or a carriage return gets a leading apostrophe, so that no
// spreadsheet runs it as a formula; quoted when it holds ";", a quote or a
// line break, and when it is text a spreadsheet would read as a number.
QString field(const QVariant &value, db::FieldType type);
} // namespace csv

} // namespace sheet
