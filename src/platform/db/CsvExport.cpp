/*
 * Turns the rows of an open query into a ";"-separated UTF-8 text file. valueText turns each value
 * into text and quote escapes it. columnsOf maps a grid model's columns to query field indexes and
 * header titles. write puts out the header, then loops: it writes every row fetched so far,
 * reports progress and asks the query for another batch, until the statement has run to its end.
 * Output goes through QSaveFile, so the target path is replaced only by the final commit.
 */
#include "CsvExport.h"

#include "DataSetModel.h"
#include "platform/NumberText.h"

#include <QLocale>
#include <QSaveFile>

namespace db::csv {

namespace {
// Rows asked of the query on each pass of write's loop, after the rows already fetched have been
// written.
constexpr int Batch = 500;

// Built once, on the first call, and shared by every later call.
const QLocale &ptBR()
{
    static const QLocale l(QLocale::Portuguese, QLocale::Brazil);
    return l;
}
} // namespace

QString valueText(const QVariant &v, FieldType type)
{
    // Null, invalid and binary-blob values all become an empty field.
    if (v.isNull() || !v.isValid() || type == FieldType::BinaryBlob)
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        return shortestNumber(v.toDouble(), ptBR());
    case QMetaType::QByteArray:
        return decodeNoneCharset(v.toByteArray());
    case QMetaType::Bool:
        // Booleans are written as the letters S and N.
        return v.toBool() ? QStringLiteral("S") : QStringLiteral("N");
    default:
        break;
    }
    return v.toString();
}

QString quote(const QString &text)
{
    // Text with no separator, quote or line break is left as it is. Otherwise inner quotes are
    // doubled and the whole is wrapped, so a"b becomes "a""b".
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    out.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QVector<Column> columnsOf(const DataSetModel &model, const QList<int> &modelColumns)
{
    QList<int> cols = modelColumns;
    // An empty list means every model column, in the model's order.
    if (cols.isEmpty())
        for (int c = 0; c < model.columnCount(); ++c)
            cols << c;
    QVector<Column> out;
    for (int c : cols) {
        const int field = model.sourceColumn(c);
        // A column with no query field behind it is skipped, so the result can be shorter than the
        // list.
        if (field < 0)
            continue;
        out.append({field, model.headerData(c, Qt::Horizontal).toString()});
    }
    return out;
}

Result write(Query &query, const QVector<Column> &columns, const QString &path, const Progress &progress, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return Result::Failed;
    }
    // Field types are read once per column rather than once per row.
    QVector<FieldType> types;
    for (const Column &c : columns)
        types << query.fieldType(c.field);

    auto line = [&](const QStringList &fields) {
        QByteArray bytes = fields.join(QLatin1Char(';')).toUtf8();
        bytes += "\r\n";
        file.write(bytes);
    };
    // The UTF-8 byte order mark comes before the header line.
    file.write("\xEF\xBB\xBF");
    QStringList header;
    for (const Column &c : columns)
        header << quote(c.title);
    line(header);

    int written = 0;
    for (;;) {
        if (!query.isOpen()) { // closed under the export: the file would be partial
            file.cancelWriting();
            if (error)
                *error = QStringLiteral("A lista foi fechada durante a exportação.");
            return Result::Failed;
        }
        const int available = query.fetchedCount();
        // written counts the rows already in the file, so each pass writes only the new ones. For
        // example, with 500 rows written and 1000 fetched, this pass writes rows 500 to 999.
        for (; written < available; ++written) {
            QStringList fields;
            for (int i = 0; i < columns.size(); ++i)
                fields << quote(valueText(query.value(written, columns[i].field), types[i]));
            line(fields);
        }
        const bool finished = query.allFetched();
        // Progress is called after every pass, including the last one with finished true. A false
        // answer discards the file.
        if (progress && !progress(written, finished)) {
            file.cancelWriting();
            return Result::Cancelled;
        }
        if (finished)
            break;
        query.fetchMore(Batch);
    }
    // Only this commit makes the file appear at path; if it fails, no file is left there.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return Result::Failed;
    }
    return Result::Written;
}

} // namespace db::csv
