// Value conversions: a column of an output message to a QVariant (done when
// the column is read), and a parameter's QVariant to what its column takes.
#include "QueryInternal.h"
#include "platform/NumberText.h"

#include <QLocale>

#include <cmath>

using namespace Firebird;

namespace db::internal {

using numbers::Decimal;

namespace {

double powerOf10(int n)
{
    // Powers up to 1e18 are exact doubles and come from the table; any other exponent falls back
    // to std::pow.
    static const double table[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                                   1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    return (n >= 0 && n <= 18) ? table[n] : std::pow(10.0, n);
}

QDate toDate(ISC_DATE v)
{
    unsigned y, m, d;
    util()->decodeDate(v, &y, &m, &d);
    return QDate(int(y), int(m), int(d));
}

QTime toTime(ISC_TIME v)
{
    unsigned h, mi, s, f;
    util()->decodeTime(v, &h, &mi, &s, &f);
    // ISC_TIME counts fractions in ten-thousandths of a second, so dividing by 10 gives
    // milliseconds; fromTime multiplies by 10 on the way back.
    return QTime(int(h), int(mi), int(s), int(f / 10));
}

QTime parseTime(const QString &text, bool *ok);

} // namespace

// Text in NONE or OCTETS goes through decodeNoneCharset; every other character set is read as
// UTF-8.
QString textOf(const char *p, qsizetype n, unsigned charset)
{
    if (charset == CsNone || charset == CsOctets)
        return decodeNoneCharset(p, n);
    return QString::fromUtf8(p, n);
}

QByteArray bytesFor(const QString &text, unsigned charset)
{
    // Only NONE gets the special encoding. OCTETS, like every other set, is sent as UTF-8.
    return charset == CsNone ? encodeNoneCharset(text) : text.toUtf8();
}

ISC_DATE fromDate(const QDate &d) { return util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day())); }
ISC_TIME fromTime(const QTime &t)
{
    return util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()), unsigned(t.msec() * 10));
}

QDateTime parseDateTime(const QString &text, bool *ok)
{
    const QString s = text.trimmed();
    // ISO text is tried first. Then each listed format is tried in order and the first that parses
    // wins, so the two-digit-year form is tried last.
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        static const char *const formats[] = {
            "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd",
            "dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "dd/MM/yyyy", "d/M/yyyy H:mm:ss", "d/M/yyyy",
            "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy", "dd/MM/yy",
        };
        for (const char *f : formats) {
            dt = QDateTime::fromString(s, QLatin1String(f));
            if (dt.isValid())
                break;
        }
        // If nothing matched, a plain ISO date is accepted as midnight of that day.
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(s, Qt::ISODate);
            if (d.isValid())
                dt = QDateTime(d, QTime(0, 0));
        }
    }
    if (ok)
        *ok = dt.isValid();
    return dt;
}

namespace {

QTime parseTime(const QString &text, bool *ok)
{
    const QString s = text.trimmed();
    QTime t;
    for (const char *f : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm", "H:mm:ss", "H:mm"}) {
        t = QTime::fromString(s, QLatin1String(f));
        if (t.isValid())
            break;
    }
    // If no time format matched, the time part of any text parseDateTime accepts is used, so a
    // date with no time gives 00:00.
    if (!t.isValid()) {
        bool okDt = false;
        const QDateTime dt = parseDateTime(s, &okDt);
        if (okDt)
            t = dt.time();
    }
    if (ok)
        *ok = t.isValid();
    return t;
}

} // namespace

[[noreturn]] void conversionError(const QVariant &v)
{
    throw DbError(QStringLiteral("conversion error from string \"%1\"").arg(v.toString()), -413, isc_convert_error);
}

[[noreturn]] void overflowError()
{
    throw DbError(QStringLiteral("arithmetic exception, numeric overflow, or string truncation\n"
                                 "-numeric value is out of range"),
                  -802, isc_arith_except);
}

bool isNumberVariant(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

Decimal decimalOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // NaN and infinity have no decimal form and are reported as overflow, not as a conversion
        // error.
        if (!std::isfinite(v.toDouble()))
            overflowError();
        return Decimal::fromDouble(v.toDouble());
    case QMetaType::Bool:
        return Decimal::fromInteger(v.toBool() ? 1 : 0);
    default: {
        // Text, byte arrays and integer types are all parsed from their string form. Any other
        // type, such as a date, is refused.
        if (v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray && !isNumberVariant(v))
            conversionError(v);
        const std::optional<Decimal> d = Decimal::parse(v.toString());
        if (!d)
            conversionError(v);
        return *d;
    }
    }
}

double doubleOf(const QVariant &v)
{
    if (isNumberVariant(v))
        return v.toDouble();
    // Anything that is not a number type goes through decimalOf, so unparsable text raises the
    // conversion error.
    return decimalOf(v).toDouble();
}

QDateTime dateTimeOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime();
    case QMetaType::QDate: return QDateTime(v.toDate(), QTime(0, 0));
    default: {
        bool ok = false;
        QDateTime dt = parseDateTime(v.toString(), &ok);
        if (!ok)
            conversionError(v);
        return dt;
    }
    }
}

QTime timeOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QTime: return v.toTime();
    case QMetaType::QDateTime: return v.toDateTime().time();
    default: {
        bool ok = false;
        QTime t = parseTime(v.toString(), &ok);
        if (!ok)
            conversionError(v);
        return t;
    }
    }
}

QString textOfVariant(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // The C locale keeps the decimal point as "." whatever the user's locale is.
        return shortestNumber(v.toDouble(), QLocale::c());
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default: return v.toString();
    }
}

QVariant decodeColumn(const Column &c, const unsigned char *msg)
{
    const unsigned char *p = msg + c.offset;
    switch (c.sqlType) {
    case SQL_SHORT:
        // A scaled integer is divided by 10 to the power of minus its scale. For example, a stored
        // 12345 with scale -2 gives 12345 / 100 = 123.45 as a double; an unscaled one stays an
        // integer.
        return c.scale ? QVariant(get<short>(p) / powerOf10(-c.scale)) : QVariant(int(get<short>(p)));
    case SQL_LONG:
        return c.scale ? QVariant(get<ISC_LONG>(p) / powerOf10(-c.scale)) : QVariant(int(get<ISC_LONG>(p)));
    case SQL_INT64:
        return c.scale ? QVariant(double(get<ISC_INT64>(p)) / powerOf10(-c.scale)) : QVariant(qlonglong(get<ISC_INT64>(p)));
    case SQL_FLOAT: return double(get<float>(p));
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return get<double>(p);
    case SQL_TEXT: {
        if (c.charset == CsOctets)
            return QByteArray(reinterpret_cast<const char *>(p), c.length);
        QString s = textOf(reinterpret_cast<const char *>(p), c.length, c.charset);
        // multi-byte CHAR comes padded to its byte length: keep the declared width
        const int perChar = c.charset == CsUtf8 ? 4 : c.charset == CsUnicodeFss ? 3 : 1;
        if (perChar > 1) {
            const int width = int(c.length) / perChar;
            int end = s.size();
            while (end > width && s.at(end - 1) == QLatin1Char(' '))
                --end;
            s.truncate(end);
        }
        return s;
    }
    case SQL_VARYING: {
        // VARYING holds a two-byte length, followed by that many bytes.
        const unsigned short len = get<unsigned short>(p);
        if (c.charset == CsOctets)
            return QByteArray(reinterpret_cast<const char *>(p + 2), len);
        return textOf(reinterpret_cast<const char *>(p + 2), len, c.charset);
    }
    case SQL_TYPE_DATE: return toDate(get<ISC_DATE>(p));
    case SQL_TYPE_TIME: return toTime(get<ISC_TIME>(p));
    case SQL_TIMESTAMP: {
        const ISC_TIMESTAMP ts = get<ISC_TIMESTAMP>(p);
        return QDateTime(toDate(ts.timestamp_date), toTime(ts.timestamp_time));
    }
    case SQL_BOOLEAN: return bool(*p);
    default: return QVariant();
    }
}

} // namespace db::internal

namespace db {

using namespace internal;

QVariant Query::Private::valueOf(const RowRef &row, int column) const
{
    // A missing row or an out-of-range column reads as null rather than failing.
    if (!row.msg || column < 0 || column >= cols.size())
        return QVariant();
    // Calculated columns follow the statement's own columns and are read from the row's calc
    // array, offset by stmtColumns.
    if (column >= stmtColumns)
        return row.calc ? row.calc[column - stmtColumns] : QVariant();
    const Column &c = cols[column];
    // A non-zero short at the null offset marks the column as null in this row.
    if (get<short>(row.msg + c.nullOffset))
        return QVariant();
    if (c.sqlType != SQL_BLOB)
        return decodeColumn(c, row.msg);
    // Blob contents are fetched through blobAt, which reads each one once and remembers it.
    // Sub-type 1 is decoded as text in the column's character set.
    const QByteArray data = blobAt(row, column);
    if (c.subType == 1)
        return textOf(data.constData(), data.size(), c.charset);
    return data;
}

} // namespace db
