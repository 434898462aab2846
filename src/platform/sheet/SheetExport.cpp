/*
 * Drives an export: write() maps each layout column to a query field and opens the CSV or xlsx
 * Writer. It then writes the rows fetched so far, reports progress, checks cancellation and
 * fetches another batch until the statement ends, and only then finishes and commits the file. Any
 * early return drops the writer before commit, so no file appears. writeList() does the same on
 * its own query in a read-only snapshot; the remaining functions derive file names, formats and
 * worksheet names.
 */
#include "SheetExport.h"
#include "SheetInternal.h"

#include "platform/db/Database.h"

#include <QRegularExpression>

namespace sheet {

namespace {
// Rows fetched per round; progress and cancellation are checked once per round.
constexpr int Batch = 500;
}

namespace internal {
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}
} // namespace internal

Result write(db::Query &query, const Layout &layout, const QString &path, const Feedback &feedback, QString *error)
{
    QString problem;
    auto failed = [&](const QString &text) {
        if (error)
            *error = text;
        return Result::Failed;
    };
    std::unique_ptr<internal::Writer> out = layout.format == Format::Csv ? internal::csvWriter() : internal::xlsxWriter();
    QVector<int> fields;
    QVector<db::FieldType> types;
    for (const Column &c : layout.columns) {
        // A column with a name is looked up by that name and its index is ignored. An index
        // outside the query's fields fails, naming the column by name or else by title.
        const int f = c.name.isEmpty() ? c.field : query.fieldIndex(c.name);
        if (f < 0 || f >= query.fieldCount())
            return failed(QStringLiteral("A lista não tem a coluna %1.").arg(c.name.isEmpty() ? c.title : c.name));
        fields << f;
        types << query.fieldType(f);
    }
    if (!out->open(path, layout, types, &problem))
        return failed(problem);

    QVector<QVariant> values(layout.columns.size());
    int written = 0;
    for (;;) {
        if (!query.isOpen()) // closed under the export: the file would be partial
            return failed(QStringLiteral("A lista foi fechada durante a exportação."));
        const int available = query.fetchedCount();
        // written is both the count of rows done and the next row to read, so each round writes
        // only the rows fetched since the last round.
        for (; written < available; ++written) {
            for (int i = 0; i < layout.columns.size(); ++i)
                values[i] = query.value(written, fields[i]);
            if (!out->row(values, &problem))
                return failed(problem);
        }
        // Taken before progress so that the last report says finished; a cancel asked on that last
        // round still cancels.
        const bool finished = query.allFetched();
        if (feedback.progress)
            feedback.progress(written, finished);
        if (feedback.cancelled && feedback.cancelled())
            return Result::Cancelled;
        if (finished)
            break;
        query.fetchMore(Batch);
    }
    // committing runs after the writer has finished but before commit, so an exception thrown
    // there leaves the target untouched.
    if (!out->finish(&problem))
        return failed(problem);
    if (feedback.committing)
        feedback.committing();
    if (!out->commit(&problem))
        return failed(problem);
    return Result::Written;
}

QString blobText(const QByteArray &bytes)
{
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        // One control byte other than tab, LF or CR makes the whole blob non-text: "abc" followed
        // by a 0x01 byte gives an empty string.
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            return QString();
    }
    return db::decodeNoneCharset(bytes);
}

Result writeList(db::Database &database, const QueryPreparer &prepare, const Layout &layout, const QString &path,
                 const Feedback &feedback, QString *error)
{
    db::TransactionOptions snapshot;
    // Not read-committed plus read-only gives one snapshot for the whole read. The query is closed
    // and the transaction committed whatever write() returned.
    snapshot.readCommitted = false;
    snapshot.readOnly = true;
    db::Transaction tr(&database, snapshot);
    db::Query query(&database, &tr);
    prepare(query);
    query.open();
    const Result r = write(query, layout, path, feedback, error);
    query.close();
    tr.commit();
    return r;
}

std::optional<Format> formatOf(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const int slash = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // The dot must come after the last slash or backslash: "dir.v/file" has no format, nor has
    // "noext" (dot and slash both -1), while ".xlsx" is Xlsx.
    if (dot <= slash)
        return std::nullopt;
    const QString ext = path.mid(dot + 1).toLower();
    if (ext == QLatin1String("xlsx"))
        return Format::Xlsx;
    if (ext == QLatin1String("csv"))
        return Format::Csv;
    return std::nullopt;
}

QString extension(Format format) { return format == Format::Csv ? QStringLiteral("csv") : QStringLiteral("xlsx"); }

QString suggestedFileName(const QString &caption, const QDate &day, Format format)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    QString name = caption.trimmed();
    // Each forbidden or control character becomes one "-": "Vendas 1/2" gives "Vendas 1-2
    // <day>.csv".
    name.replace(forbidden, QStringLiteral("-"));
    if (name.isEmpty())
        name = QStringLiteral("Planilha");
    return QStringLiteral("%1 %2.%3").arg(name, day.toString(QStringLiteral("yyyy-MM-dd")), extension(format));
}

QString sheetName(const QString &caption)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\[\\]:*?/\\\\\\x00-\\x1f]"));
    QString name = caption;
    name.replace(forbidden, QStringLiteral(" "));
    name = name.simplified();
    // Excel counts characters: a pair of surrogates is one.
    QString cut;
    int count = 0;
    // Takes at most 31 characters, counting a surrogate pair as one, so the result may hold up to
    // 62 UTF-16 units.
    for (int i = 0; i < name.size() && count < 31; ++i, ++count) {
        cut += name[i];
        if (name[i].isHighSurrogate() && i + 1 < name.size())
            cut += name[++i];
    }
    // Apostrophes are stripped after the cut, then spaces, so "'Lista'" becomes "Lista", and a
    // name made only of apostrophes falls back to "Planilha".
    while (cut.startsWith(QLatin1Char('\'')))
        cut.remove(0, 1);
    while (cut.endsWith(QLatin1Char('\'')))
        cut.chop(1);
    cut = cut.trimmed();
    return cut.isEmpty() ? QStringLiteral("Planilha") : cut;
}

} // namespace sheet
