// The exact format: an .xlsx workbook with typed cells, written by
// libxlsxwriter into a temporary folder and copied into place whole.
#include "SheetInternal.h"

#include "platform/db/ValueText.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cmath>

namespace sheet {

namespace {

// Row 0 holds the header, so data rows run from 1 to LXW_ROW_MAX - 1.
constexpr int MaxDataRows = LXW_ROW_MAX - 1; // below the header
constexpr int MaxCellChars = 32767;           // Excel's limit for one cell
// Integers whose magnitude reaches this are written as text. A 16-digit number such as
// 1234567890123456 keeps its digits, while any 15-digit one is still a number.
constexpr double ExactDigitsLimit = 1e15;     // a spreadsheet keeps 15 significant digits

// Deleter for a workbook that was never closed; finish() releases it first, because workbook_close
// frees it.
struct WorkbookFree {
    void operator()(lxw_workbook *wb) const { lxw_workbook_free(wb); }
};

// A grid's number format goes to the workbook as it stands when it uses only
// what both understand (digit places, grouping, decimal point, quoted text,
// sections); anything else leaves the spreadsheet's own.
QByteArray numberFormat(const QString &gridFormat)
{
    // Characters inside quotes are skipped. Outside them only 0, # and ",. ;-" are allowed:
    // "#,##0.00" passes, while "0%" and "dd/mm" give an empty result.
    bool inQuotes = false;
    bool digits = false;
    for (QChar c : gridFormat) {
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            continue;
        }
        if (inQuotes)
            continue;
        if (c == QLatin1Char('0') || c == QLatin1Char('#'))
            digits = true;
        else if (!QStringLiteral(",.; -").contains(c))
            return QByteArray();
    }
    // At least one digit place is required and quotes must balance, so ";" alone or an unclosed
    // quote leaves the spreadsheet's own format.
    return digits && !inQuotes ? gridFormat.toUtf8() : QByteArray();
}

QByteArray cellText(QString text)
{
    // The library writes control characters as _xHHHH_, which spreadsheets
    // decode; a text that holds such a sequence itself keeps it by escaping
    // its underscore (_x005F_).
    static const QRegularExpression escapeLike(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
    // NUL characters are dropped. A text holding "_x0041_" is then written as "_x005F_x0041_", so
    // the spreadsheet shows it as typed.
    text.remove(QChar(0));
    text.replace(escapeLike, QStringLiteral("_x005F_"));
    // Cuts at the cell limit in UTF-16 units, stepping back one when the cut would split a
    // surrogate pair.
    if (text.size() > MaxCellChars) {
        int end = MaxCellChars;
        if (text.at(end - 1).isHighSurrogate())
            --end;
        text.truncate(end);
    }
    return text.toUtf8();
}

lxw_datetime toLxw(const QDate &d, const QTime &t)
{
    // Zero-initialized, so an invalid date leaves year, month and day at 0 and an invalid time
    // leaves midnight.
    lxw_datetime dt{};
    if (d.isValid()) {
        dt.year = d.year();
        dt.month = d.month();
        dt.day = d.day();
    }
    if (t.isValid()) {
        dt.hour = t.hour();
        dt.min = t.minute();
        // Milliseconds become a fraction of a second: 12:00:01.250 gives sec 1.25.
        dt.sec = t.second() + t.msec() / 1000.0;
    }
    return dt;
}

// Excel's calendar starts in 1900.
bool inCalendar(const QDate &d) { return d.isValid() && d.year() >= 1900 && d.year() <= 9999; }

class XlsxWriter : public internal::Writer {
public:
    bool open(const QString &path, const Layout &layout, const QVector<db::FieldType> &types, QString *error) override
    {
        m_path = path;
        m_types = types;
        m_columns = layout.columns.size();
        // m_temp creates its folder when the writer is constructed; a failed creation is reported
        // here, before anything is written.
        if (!m_temp.isValid()) {
            *error = QStringLiteral("Não foi possível criar a pasta temporária (%1).").arg(m_temp.errorString());
            return false;
        }
        m_tempFile = QFile::encodeName(m_temp.filePath(QStringLiteral("lista.xlsx")));
        m_tempDir = QFile::encodeName(m_temp.path());
        lxw_workbook_options options{};
        // In this mode rows must reach the library in order, which header-then-rows keeps. tmpdir
        // points into m_tempDir, which lives as long as the writer.
        options.constant_memory = 1; // rows go to disk as they are written
        options.tmpdir = m_tempDir.data();
        m_book.reset(workbook_new_opt(m_tempFile.constData(), &options));
        if (!m_book)
            return fail(error, QStringLiteral("Não foi possível iniciar a pasta de trabalho."));
        m_sheet = workbook_add_worksheet(m_book.get(), sheetName(layout.caption).toUtf8().constData());
        if (!m_sheet)
            return fail(error, QStringLiteral("Não foi possível criar a planilha."));

        lxw_format *bold = workbook_add_format(m_book.get());
        format_set_bold(bold);
        m_date = numFormat("dd/mm/yyyy");
        m_dateTime = numFormat("dd/mm/yyyy hh:mm:ss");
        m_time = numFormat("hh:mm:ss");
        m_integer = numFormat("0");
        // One format per column, null when the grid's format is empty or not understood; each
        // header cell is bold.
        for (int c = 0; c < m_columns; ++c) {
            const Column &col = layout.columns[c];
            const QByteArray f = numberFormat(col.displayFormat);
            m_numberFormats << (f.isEmpty() ? nullptr : numFormat(f.constData()));
            if (col.widthPixels > 0)
                worksheet_set_column_pixels(m_sheet, lxw_col_t(c), lxw_col_t(c), uint32_t(col.widthPixels), nullptr);
            if (!check(worksheet_write_string(m_sheet, 0, lxw_col_t(c), cellText(col.title).constData(), bold), error))
                return false;
        }
        // Freezes the header row so it stays in view while scrolling.
        if (m_columns > 0)
            worksheet_freeze_panes(m_sheet, 1, 0);
        return true;
    }

    bool row(const QVector<QVariant> &values, QString *error) override
    {
        // m_rows counts the data rows written. At the limit every further row fails, and the
        // message shows the limit with Brazilian digit grouping.
        if (m_rows >= MaxDataRows)
            return fail(error, QStringLiteral("A lista tem mais linhas do que uma planilha .xlsx comporta (%1). "
                                              "Exporte em CSV.")
                                   .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(MaxDataRows)));
        // Incremented first, so the first data row lands in row 1, under the header.
        ++m_rows;
        for (int c = 0; c < values.size(); ++c)
            if (!check(cell(lxw_row_t(m_rows), lxw_col_t(c), values[c], c), error))
                return false;
        return true;
    }

    bool finish(QString *error) override
    {
        if (m_columns > 0)
            worksheet_autofilter(m_sheet, 0, 0, lxw_row_t(m_rows), lxw_col_t(m_columns - 1));
        // Released before closing so the deleter cannot free the workbook a second time.
        const lxw_error closed = workbook_close(m_book.release()); // frees it, written or not
        if (closed != LXW_NO_ERROR)
            return fail(error, QStringLiteral("Não foi possível montar a pasta de trabalho (%1).")
                                   .arg(QString::fromUtf8(lxw_strerror(closed))));
        QFile built(QFile::decodeName(m_tempFile));
        if (!built.open(QIODevice::ReadOnly))
            return fail(error, built.errorString());
        m_file.setFileName(m_path);
        if (!m_file.open(QIODevice::WriteOnly))
            return fail(error, m_file.errorString());
        // Copies the built workbook into the QSaveFile in 1 MiB chunks; the target path changes
        // only at commit(). An empty chunk before the end counts as a read failure, reported with
        // whichever file holds the error.
        while (!built.atEnd()) {
            const QByteArray chunk = built.read(1 << 20);
            if (chunk.isEmpty() || m_file.write(chunk) != chunk.size())
                return fail(error, m_file.error() != QFileDevice::NoError ? m_file.errorString() : built.errorString());
        }
        return true;
    }

    bool commit(QString *error) override
    {
        if (m_file.commit())
            return true;
        return fail(error, m_file.errorString());
    }

private:
    lxw_format *numFormat(const char *code)
    {
        lxw_format *f = workbook_add_format(m_book.get());
        format_set_num_format(f, code);
        return f;
    }

    lxw_error cell(lxw_row_t r, lxw_col_t c, const QVariant &v, int column)
    {
        // Null values leave the cell empty.
        if (v.isNull() || !v.isValid())
            return LXW_NO_ERROR;
        switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            // Infinities and NaN become text cells holding the grid's text.
            if (!std::isfinite(d))
                return text(r, c, db::valueText(v));
            // d == 0 turns -0.0 into 0.0, so no negative zero reaches the sheet; the column's
            // format applies, if it has one.
            return worksheet_write_number(m_sheet, r, c, d == 0 ? 0.0 : d, m_numberFormats[column]);
        }
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: case QMetaType::UShort:
        case QMetaType::Long: case QMetaType::ULong: case QMetaType::LongLong: case QMetaType::ULongLong: {
            const double d = v.toDouble();
            if (std::fabs(d) >= ExactDigitsLimit) // more digits than a spreadsheet number keeps
                return text(r, c, db::valueText(v));
            // Integers without a column format get "0", so they show no decimals.
            return worksheet_write_number(m_sheet, r, c, d, m_numberFormats[column] ? m_numberFormats[column] : m_integer);
        }
        case QMetaType::QDate: {
            const QDate d = v.toDate();
            // Dates outside the years 1900 to 9999 are written as text rather than as date cells.
            if (!inCalendar(d))
                return text(r, c, db::valueText(v));
            lxw_datetime dt = toLxw(d, QTime());
            return worksheet_write_datetime(m_sheet, r, c, &dt, m_date);
        }
        case QMetaType::QDateTime: {
            const QDateTime d = v.toDateTime();
            if (!inCalendar(d.date()))
                return text(r, c, db::valueText(v));
            lxw_datetime dt = toLxw(d.date(), d.time());
            return worksheet_write_datetime(m_sheet, r, c, &dt, m_dateTime);
        }
        case QMetaType::QTime: {
            // A time alone goes with a zero date and the hh:mm:ss format.
            lxw_datetime dt = toLxw(QDate(), v.toTime());
            return worksheet_write_datetime(m_sheet, r, c, &dt, m_time);
        }
        case QMetaType::Bool:
            return worksheet_write_boolean(m_sheet, r, c, v.toBool() ? 1 : 0, nullptr);
        case QMetaType::QByteArray:
            // Only a column typed as a binary blob is decoded through blobText, which leaves the
            // cell empty for non-text content; other byte arrays use the grid's text.
            if (m_types[column] == db::FieldType::BinaryBlob)
                return text(r, c, blobText(v.toByteArray()));
            return text(r, c, db::valueText(v));
        default:
            return text(r, c, db::valueText(v));
        }
    }

    // Always a string cell: nothing a list holds becomes a formula.
    lxw_error text(lxw_row_t r, lxw_col_t c, const QString &value)
    {
        // An empty text writes no cell, the same as a null value.
        if (value.isEmpty())
            return LXW_NO_ERROR;
        return worksheet_write_string(m_sheet, r, c, cellText(value).constData(), nullptr);
    }

    bool check(lxw_error e, QString *error)
    {
        if (e == LXW_NO_ERROR)
            return true;
        return fail(error, QStringLiteral("Não foi possível escrever a planilha (%1).").arg(QString::fromUtf8(lxw_strerror(e))));
    }

    // error must not be null; write() always passes its own string.
    static bool fail(QString *error, const QString &text)
    {
        *error = text;
        return false;
    }

    QString m_path;
    QSaveFile m_file;
    // Removed along with the writer, and the temporary workbook with it.
    QTemporaryDir m_temp;
    QByteArray m_tempFile, m_tempDir;
    std::unique_ptr<lxw_workbook, WorkbookFree> m_book;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_date = nullptr, *m_dateTime = nullptr, *m_time = nullptr, *m_integer = nullptr;
    QVector<lxw_format *> m_numberFormats;
    QVector<db::FieldType> m_types;
    int m_columns = 0;
    // Data rows written so far, which is also the index of the last row.
    int m_rows = 0;
};

} // namespace

std::unique_ptr<internal::Writer> internal::xlsxWriter() { return std::make_unique<XlsxWriter>(); }

} // namespace sheet
