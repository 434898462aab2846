/*
 * Turns one database value into the text an operator reads, choosing the formatter by the
 * variant's type. Numbers go through the numbers helpers, dates and times through a Brazilian
 * Portuguese locale, and raw bytes through the charset NONE decoder.
 */
#include "ValueText.h"
#include "Query.h"
#include "platform/NumberFormat.h"

#include <QDateTime>
#include <QLocale>

namespace db {

namespace {

const QLocale &ptBR()
{
    static const QLocale l(QLocale::Portuguese, QLocale::Brazil);
    return l;
}

// A display format counts as a number format only if it has a 0 or # placeholder, so a date
// pattern left on a numeric column is ignored and the number keeps its default form.
bool isDigitFormat(const QString &format)
{
    return format.contains(QLatin1Char('0')) || format.contains(QLatin1Char('#'));
}

QString orDefault(const QString &format, const char *fallback)
{
    return format.isEmpty() ? QString::fromLatin1(fallback) : format;
}

} // namespace

QString valueText(const QVariant &value, const QString &displayFormat, Midnight midnight)
{
    // Invalid and null variants both give an empty string before any type is looked at.
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return numbers::formatFloat(value.toDouble(), isDigitFormat(displayFormat) ? displayFormat : QString());
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        if (isDigitFormat(displayFormat))
            return numbers::formatDecimal(value.toString(), displayFormat);
        return value.toString();
    case QMetaType::QDate:
        return ptBR().toString(value.toDate(), orDefault(displayFormat, "dd/MM/yyyy"));
    case QMetaType::QTime:
        return ptBR().toString(value.toTime(), orDefault(displayFormat, "HH:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // The time is dropped only when no display format is given: a value at 00:00:00 with
        // Midnight::Omitted gives just dd/MM/yyyy, while any explicit format is used as given.
        if (displayFormat.isEmpty() && midnight == Midnight::Omitted && dt.time() == QTime(0, 0))
            return ptBR().toString(dt.date(), QStringLiteral("dd/MM/yyyy"));
        return ptBR().toString(dt, orDefault(displayFormat, "dd/MM/yyyy HH:mm:ss"));
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return decodeNoneCharset(value.toByteArray());
    default:
        return value.toString();
    }
}

} // namespace db
