/*
 * Reads spreadsheets that the program exported back into plain values, so tests can compare them.
 * Workbooks are read by running a Python helper script and parsing the JSON it prints into a
 * Workbook. CSV files must start with a UTF-8 BOM and are split by a small parser that uses ';'
 * between fields, '"' for quoting and CRLF between records. Every failure is reported through an
 * error string instead of an exception.
 */
#include "SheetReadBack.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace readback {

// Takes each column's horizontal header in the default display role, so a model with no columns
// gives an empty list.
QStringList captions(const QAbstractItemModel *model)
{
    QStringList out;
    for (int c = 0; c < model->columnCount(); ++c)
        out << model->headerData(c, Qt::Horizontal).toString();
    return out;
}

// A row index out of range gives an empty list rather than failing. Null cells become empty
// strings.
QStringList Workbook::texts(int row) const
{
    QStringList out;
    if (row < 0 || row >= rows.size())
        return out;
    for (const Cell &c : rows[row])
        out << (c.value.isNull() ? QString() : c.value.toString());
    return out;
}

Workbook readXlsx(const QString &path)
{
    Workbook wb;
    // The Debian interpreter, which python3-openpyxl serves, before any other on the PATH.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        wb.error = QStringLiteral("python3 not found (scripts/install-deps.sh installs python3-openpyxl)");
        return wb;
    }
    QProcess p;
    // The script path is joined to the source folder at compile time, and the file to read is
    // passed as its only argument.
    p.start(python, {QStringLiteral(ORDALYA_SOURCE_DIR "/tests/common/read_xlsx.py"), path});
    // Waits with no time limit. On any failure, such as a crash, a nonzero exit or a start that
    // never happened, the script's stderr becomes the error, and QProcess's own message is used
    // when stderr is empty.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        wb.error = QString::fromUtf8(p.readAllStandardError());
        if (wb.error.isEmpty())
            wb.error = p.errorString();
        return wb;
    }
    QJsonParseError pe;
    // The output must be one JSON object. On a parse error only the error is set and every other
    // field keeps its default.
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput(), &pe).object();
    if (pe.error != QJsonParseError::NoError) {
        wb.error = pe.errorString();
        return wb;
    }
    for (const QJsonValue &s : o.value(QLatin1String("sheets")).toArray())
        wb.sheets << s.toString();
    wb.title = o.value(QLatin1String("title")).toString();
    wb.freeze = o.value(QLatin1String("freeze")).toString();
    wb.filter = o.value(QLatin1String("filter")).toString();
    wb.widths = o.value(QLatin1String("widths")).toObject();
    for (const QJsonValue &b : o.value(QLatin1String("bold")).toArray())
        wb.bold << b.toBool();
    for (const QJsonValue &r : o.value(QLatin1String("rows")).toArray()) {
        QList<Cell> row;
        for (const QJsonValue &c : r.toArray()) {
            const QJsonObject co = c.toObject();
            const QJsonValue v = co.value(QLatin1String("v"));
            // A JSON null becomes an invalid QVariant, which is what Cell::isEmpty tests for.
            row << Cell{co.value(QLatin1String("t")).toString(), v.isNull() ? QVariant() : v.toVariant(),
                        co.value(QLatin1String("f")).toString()};
        }
        wb.rows << row;
    }
    // A missing "formulas" key leaves -1, which is distinct from a count of zero.
    wb.formulas = o.value(QLatin1String("formulas")).toInt(-1);
    return wb;
}

// Tracks one flag for being inside quotes. A quote toggles the flag, a doubled quote inside quotes
// adds one '"', and ';' and CRLF act only outside quotes. For example, `a;"b;""c"""\r\nd` gives
// [["a", "b;\"c\""], ["d"]]. A bare LF is kept as part of the field.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> out;
    QStringList rec;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(';')) {
            rec << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            rec << field;
            out << rec;
            rec.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Flushes a last record that has no CRLF after it. Text that ends with CRLF therefore adds no
    // empty trailing record.
    if (!field.isEmpty() || !rec.isEmpty())
        out << (rec << field);
    return out;
}

QList<QStringList> readCsv(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return {};
    }
    const QByteArray bytes = f.readAll();
    // Exports are expected to carry the three-byte UTF-8 BOM. It is checked and then cut off
    // before decoding.
    if (!bytes.startsWith("\xEF\xBB\xBF")) {
        if (error)
            *error = QStringLiteral("no UTF-8 BOM");
        return {};
    }
    return parseCsv(QString::fromUtf8(bytes.mid(3)));
}

} // namespace readback
