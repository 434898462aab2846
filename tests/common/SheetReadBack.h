#pragma once

// Reads exported spreadsheets back for the tests: workbooks through
// python3-openpyxl (tests/common/read_xlsx.py), CSV files by a small parser.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QAbstractItemModel;

namespace readback {

// Texts that formula injection tests put into the lists.
inline const QString Hyperlink = QStringLiteral("=HYPERLINK(\"http://x\";\"clique\")");
inline const QString Dde = QStringLiteral("=cmd|' /C calc'!A0");

// The column captions a grid's model shows, in model order.
QStringList captions(const QAbstractItemModel *model);

struct Cell {
    QString type;   // openpyxl's data type: "s" text, "n" number, "d" date, "b" boolean, "f" formula
    QVariant value; // null for an empty cell; dates as ISO text
    QString format; // number format
    bool isEmpty() const { return value.isNull(); }
};

struct Workbook {
    QString error;        // why it could not be read; empty when read
    QStringList sheets;
    QString title;        // first sheet's
    QString freeze;       // "A2" when the first row is frozen
    QString filter;       // autofilter range, "A1:F31"
    QJsonObject widths;   // column letter -> width in characters
    QList<bool> bold;     // header cells
    QList<QList<Cell>> rows;
    int formulas = -1;    // formula elements in the sheet's XML
    // Cell text of a row ("" for empty), for comparing whole rows.
    QStringList texts(int row) const;
};

Workbook readXlsx(const QString &path);

// Records of fields (";" separated, quotes doubled); error set when the file
// is missing or lacks the UTF-8 BOM.
QList<QStringList> readCsv(const QString &path, QString *error = nullptr);
QList<QStringList> parseCsv(const QString &text);

} // namespace readback
