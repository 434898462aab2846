// Field: one column of the current row, read through the typed accessors.
#include "QueryInternal.h"
#include "ValueText.h"

#include <cmath>

namespace db {

using namespace internal;

QString Field::name() const { return m_query ? m_query->fieldName(m_index) : QString(); }
FieldType Field::type() const { return m_query ? m_query->fieldType(m_index) : FieldType::Unknown; }

// Reads whatever currentRef resolves to: the row being calculated, the cursor's current row, or
// execSql()'s output row.
QVariant Field::value() const
{
    if (!m_query)
        return QVariant();
    const Query::Private &d = *m_query->d;
    return d.valueOf(d.currentRef(), m_index);
}

// Calculated fields are null when their QVariant is null. Statement columns use the short null
// indicator at nullOffset (nonzero means null), without decoding the value.
bool Field::isNull() const
{
    if (!m_query)
        return true;
    const Query::Private &d = *m_query->d;
    const RowRef row = d.currentRef();
    if (!row.msg || m_index < 0 || m_index >= d.cols.size())
        return true;
    if (m_index >= d.stmtColumns)
        return !row.calc || row.calc[m_index - d.stmtColumns].isNull();
    return get<short>(row.msg + d.cols[m_index].nullOffset) != 0; // a blob need not be read for this
}

QString Field::asString() const { return valueText(value()); }

// Doubles round half away from zero (2.5 gives 3, -2.5 gives -3). Any other type goes through its
// display text and Decimal parsing, and a failure throws DbError.
qlonglong Field::asInt64() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong: return v.toLongLong();
    case QMetaType::Double: return qlonglong(std::llround(v.toDouble()));
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    default: {
        const std::optional<numbers::Decimal> dec = numbers::Decimal::parse(asString());
        qint64 x = 0;
        if (!dec || !dec->toScaled(0, x))
            throw DbError(QStringLiteral("'%1' não é um valor inteiro válido").arg(asString()));
        return x;
    }
    }
}

// A value that fits in 64 bits but not in 32 throws, like text that is not a number.
int Field::asInteger() const
{
    const qlonglong x = asInt64();
    if (x < INT32_MIN || x > INT32_MAX)
        throw DbError(QStringLiteral("'%1' não é um valor inteiro válido").arg(x));
    return int(x);
}

double Field::asDouble() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    if (isNumberVariant(v))
        return v.toDouble();
    const std::optional<numbers::Decimal> dec = numbers::Decimal::parse(asString());
    if (!dec)
        throw DbError(QStringLiteral("'%1' não é um valor numérico válido").arg(asString()));
    return dec->toDouble();
}

QDate Field::asDate() const
{
    const QVariant v = value();
    if (v.isNull())
        return QDate();
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate();
    case QMetaType::QDateTime: return v.toDateTime().date();
    default: {
        bool ok = false;
        const QDateTime dt = parseDateTime(asString(), &ok);
        if (!ok)
            throw DbError(QStringLiteral("'%1' não é uma data válida").arg(asString()));
        return dt.date();
    }
    }
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (v.isNull())
        return QDateTime();
    switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime();
    case QMetaType::QDate: return QDateTime(v.toDate(), QTime(0, 0));
    // A bare time is put on 1899-12-30 as its date.
    case QMetaType::QTime: return QDateTime(QDate(1899, 12, 30), v.toTime());
    default: {
        bool ok = false;
        const QDateTime dt = parseDateTime(asString(), &ok);
        if (!ok)
            throw DbError(QStringLiteral("'%1' não é uma data válida").arg(asString()));
        return dt;
    }
    }
}

QByteArray Field::asBytes() const
{
    const QVariant v = value();
    if (v.isNull())
        return QByteArray();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    // Non-binary values come back as their display text encoded in UTF-8.
    return asString().toUtf8();
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    if (v.isNull())
        return false;
    // Text counts as true only for TRUE, S or 1, after trimming and upper-casing; every other
    // string is false.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toUpper();
        return s == QLatin1String("TRUE") || s == QLatin1String("S") || s == QLatin1String("1");
    }
    return v.toBool();
}

} // namespace db
