// CSV for Brazilian spreadsheets: UTF-8 with BOM, ";" between fields, CRLF
// between rows, decimal comma, dates dd/mm/yyyy.
#include "SheetInternal.h"

#include "platform/db/ValueText.h"

#include <QSaveFile>

namespace sheet {

namespace {

// What OWASP lists as the start of a formula in some spreadsheet program.
bool startsLikeFormula(const QString &text)
{
    // An empty text is not treated as a formula, so it is written as an empty field.
    if (text.isEmpty())
        return false;
    switch (text.at(0).unicode()) {
    case '=': case '+': case '-': case '@': case '\t': case '\r':
        return true;
    default:
        return false;
    }
}

// Text a spreadsheet would take for a number or a date ("1,3", an IMEI,
// "12/03"): quoted, which keeps it text where the import honours quotes.
bool looksLikeNumber(const QString &text)
{
    // Leading blanks are skipped. The text must then start with a digit and hold only digits, ".",
    // ",", "/", ":" and spaces: "12/03" and "1,3" pass, while " 42x" and "-5" do not.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i == text.size() || !text.at(i).isDigit())
        return false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char(',') && c != QLatin1Char('/') && c != QLatin1Char(':')
            && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

// Doubles every quote inside and wraps the whole in quotes, so a"b becomes "a""b".
QString quoted(const QString &text)
{
    QString out = text;
    out.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Writes through a QSaveFile, so the target file is replaced only at commit(). A writer dropped
// before then leaves any older file of that name as it was.
class CsvWriter : public internal::Writer {
public:
    bool open(const QString &path, const Layout &layout, const QVector<db::FieldType> &types, QString *error) override
    {
        m_types = types;
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::WriteOnly)) {
            *error = m_file.errorString();
            return false;
        }
        m_file.write("\xEF\xBB\xBF");
        QStringList header;
        // Titles go through the same field rules as text, so a title starting with "=" also gets
        // its apostrophe.
        for (const Column &c : layout.columns)
            header << csv::field(c.title, db::FieldType::Text);
        return line(header, error);
    }

    // values and the types given to open() line up by index, one per column; write() builds both
    // from the same layout.
    bool row(const QVector<QVariant> &values, QString *error) override
    {
        QStringList fields;
        for (int i = 0; i < values.size(); ++i)
            fields << csv::field(values[i], m_types[i]);
        return line(fields, error);
    }

    bool finish(QString *) override { return true; }

    bool commit(QString *error) override
    {
        if (m_file.commit())
            return true;
        *error = m_file.errorString();
        return false;
    }

private:
    bool line(const QStringList &fields, QString *error)
    {
        // Fields are joined with ";" and the row ends with CRLF; a short write reports the file's
        // error.
        QByteArray bytes = fields.join(QLatin1Char(';')).toUtf8();
        bytes += "\r\n";
        if (m_file.write(bytes) == bytes.size())
            return true;
        *error = m_file.errorString();
        return false;
    }

    QSaveFile m_file;
    QVector<db::FieldType> m_types;
};

} // namespace

namespace csv {

QString valueText(const QVariant &v, db::FieldType type)
{
    // Only a non-null binary blob goes through blobText, which is empty for non-text content;
    // every other value uses the grid's text.
    if (type == db::FieldType::BinaryBlob && !v.isNull())
        return blobText(v.toByteArray());
    return db::valueText(v);
}

QString field(const QVariant &value, db::FieldType type)
{
    QString text = valueText(value, type);
    // Numeric values skip both the apostrophe and the quoting, so -5 is written as -5 and stays a
    // number.
    if (internal::isNumber(value))
        return text; // a negative number stays a number
    if (startsLikeFormula(text))
        text.prepend(QLatin1Char('\''));
    // Dates and times keep their plain text. Only text that merely looks numeric, such as an IMEI,
    // is quoted by the last test.
    const bool dateOrTime = value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime
                            || value.typeId() == QMetaType::QTime;
    if (text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\r')) || (!dateOrTime && looksLikeNumber(text)))
        return quoted(text);
    return text;
}

} // namespace csv

std::unique_ptr<internal::Writer> internal::csvWriter() { return std::make_unique<CsvWriter>(); }

} // namespace sheet
