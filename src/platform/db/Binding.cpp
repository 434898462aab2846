// The input message of an execution: each "?" of the statement gets the
// value bound to its name, converted to what its column takes.
#include "Binding.h"
#include "QueryInternal.h"

using namespace Firebird;

namespace db::internal {

// Drops every value whose name is not in keys. erase returns the next element, so the loop does
// not skip any.
void Binding::keepOnly(const QStringList &keys)
{
    for (auto it = m_values.begin(); it != m_values.end();) {
        if (keys.contains(it.key()))
            ++it;
        else
            it = m_values.erase(it);
    }
}

// Names in keys with no value, each listed once in first-seen order. For example, keys [A, B, A]
// with only B bound give [A].
QStringList Binding::unbound(const QStringList &keys) const
{
    QStringList out;
    for (const QString &k : keys)
        if (!m_values.contains(k) && !out.contains(k))
            out.append(k);
    return out;
}

namespace {

// One input parameter while the message is being built: its value, its type with the nullable bit
// removed, its scale, and the low byte of its character set. bytes holds the encoded text for text
// types.
struct Param {
    QVariant v;
    unsigned type = 0;
    int scale = 0;
    unsigned charset = 0;
    QByteArray bytes; // text
};

// Used only to turn a blank text into NULL for numeric and date columns.
bool takesNumberOrDate(unsigned type)
{
    switch (type) {
    case SQL_SHORT: case SQL_LONG: case SQL_INT64: case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT:
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TIMESTAMP:
        return true;
    default:
        return false;
    }
}

// "? IS NULL" and the like have no type of their own: the value's goes.
void typeFromValue(Status &st, IMetadataBuilder *b, unsigned i, Param &p)
{
    // Sets both the type to send and its length in the builder.
    auto length = [&](unsigned type, unsigned n) {
        p.type = type;
        b->setLength(&st, i, n);
    };
    switch (p.v.typeId()) {
    case QMetaType::Int: case QMetaType::Short: case QMetaType::UShort:
        length(SQL_LONG, sizeof(ISC_LONG)); break;
    case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::ULongLong:
        length(SQL_INT64, sizeof(ISC_INT64)); break;
    case QMetaType::Double: case QMetaType::Float: length(SQL_DOUBLE, sizeof(double)); break;
    case QMetaType::Bool: length(SQL_BOOLEAN, 1); break;
    case QMetaType::QDate: length(SQL_TYPE_DATE, sizeof(ISC_DATE)); break;
    case QMetaType::QTime: length(SQL_TYPE_TIME, sizeof(ISC_TIME)); break;
    case QMetaType::QDateTime: length(SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP)); break;
    // No length is set for text here. describe sets it from the encoded bytes, which come from the
    // value's own text. For example, a QString goes as UTF-8 VARYING.
    case QMetaType::QByteArray: p.type = SQL_VARYING; p.charset = CsOctets; break;
    default: p.type = SQL_VARYING; p.charset = CsUtf8; break;
    }
    p.scale = 0;
    b->setScale(&st, i, 0);
    b->setCharSet(&st, i, p.charset);
}

// Whether the statement's own input layout takes every value as it is: no
// text (its length follows the value), no parameter without a type of its
// own, each one nullable. Then no new layout is built for the run.
bool layoutFits(Status &st, IMessageMetadata *inMeta, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        const unsigned type = inMeta->getType(&st, i);
        // Bit 1 of a type is its nullable flag. For example, SQL_LONG|1 fits, while plain
        // SQL_LONG, SQL_NULL or any text forces a new layout.
        const unsigned t = type & ~1u;
        if (!(type & 1u) || t == SQL_NULL || t == SQL_TEXT || t == SQL_VARYING)
            return false;
    }
    return true;
}

// The parameter's type as sent, and its value as that type takes it. b, when
// given, receives the layout for the value (see layoutFits).
Param describe(Status &st, IMessageMetadata *inMeta, IMetadataBuilder *b, unsigned i, const QVariant &value)
{
    Param p;
    // A Nullptr variant is treated as a plain NULL.
    p.v = value.typeId() == QMetaType::Nullptr ? QVariant() : value;
    p.type = inMeta->getType(&st, i) & ~1u;
    p.scale = inMeta->getScale(&st, i);
    p.charset = inMeta->getCharSet(&st, i) & 0xFF;
    // b is never null here or at the text branch below. layoutFits rejects SQL_NULL and text
    // types, so build passes a builder whenever either can occur.
    if (!p.v.isNull() && p.type == SQL_NULL)
        typeFromValue(st, b, i, p);
    // An empty text is no number and no date.
    if (p.v.typeId() == QMetaType::QString && takesNumberOrDate(p.type) && p.v.toString().trimmed().isEmpty())
        p.v = QVariant();
    if (!p.v.isNull() && (p.type == SQL_TEXT || p.type == SQL_VARYING)) {
        p.bytes = p.v.typeId() == QMetaType::QByteArray ? p.v.toByteArray() : bytesFor(textOfVariant(p.v), p.charset);
        // Values longer than 32765 bytes are refused through overflowError.
        if (p.bytes.size() > 32765)
            overflowError();
        p.type = SQL_VARYING;
        // The length is at least 1, even for an empty text, while the two-byte prefix written
        // later still carries 0.
        b->setLength(&st, i, unsigned(qMax<qsizetype>(1, p.bytes.size())));
    }
    // Every parameter is marked nullable, so the null flag that build writes is honoured.
    if (b)
        b->setType(&st, i, p.type | 1);
    return p;
}

void putInteger(unsigned char *dst, const Param &p)
{
    qint64 x = 0;
    // Unscaled integer values are taken as they are. Anything else goes through decimalOf, scaled
    // by the column's scale. For example, scale −2 and "12.34" give 1234.
    if (p.scale == 0 && (p.v.typeId() == QMetaType::Int || p.v.typeId() == QMetaType::LongLong))
        x = p.v.toLongLong();
    else if (!decimalOf(p.v).toScaled(-p.scale, x))
        overflowError();
    if (p.type == SQL_SHORT) {
        // After scaling, the value must fit the column's width, or overflowError is called.
        if (x < -32768 || x > 32767)
            overflowError();
        put<short>(dst, short(x));
    } else if (p.type == SQL_LONG) {
        if (x < INT32_MIN || x > INT32_MAX)
            overflowError();
        put<ISC_LONG>(dst, ISC_LONG(x));
    } else {
        put<ISC_INT64>(dst, ISC_INT64(x));
    }
}

bool booleanOf(const QVariant &v)
{
    // Values that are not text use QVariant's own conversion to bool.
    if (v.typeId() != QMetaType::QString)
        return v.toBool();
    const QString s = v.toString().trimmed().toUpper();
    // Text is matched after trimming and upper-casing, so " s ", "true" and "1" all mean true. Any
    // other text goes to conversionError.
    if (s == QLatin1String("TRUE") || s == QLatin1String("1") || s == QLatin1String("S"))
        return true;
    if (s == QLatin1String("FALSE") || s == QLatin1String("0") || s == QLatin1String("N"))
        return false;
    conversionError(v);
}

void putValue(unsigned char *dst, const Param &p, const Binding::BlobWriter &writeBlob)
{
    switch (p.type) {
    case SQL_VARYING:
        // VARYING is a two-byte length followed by the bytes.
        put<unsigned short>(dst, (unsigned short)p.bytes.size());
        if (!p.bytes.isEmpty())
            std::memcpy(dst + 2, p.bytes.constData(), size_t(p.bytes.size()));
        break;
    case SQL_SHORT: case SQL_LONG: case SQL_INT64:
        putInteger(dst, p);
        break;
    case SQL_FLOAT: put<float>(dst, float(doubleOf(p.v))); break;
    case SQL_DOUBLE: case SQL_D_FLOAT: put<double>(dst, doubleOf(p.v)); break;
    // A date column takes only the date part of the value's date-time.
    case SQL_TYPE_DATE: put<ISC_DATE>(dst, fromDate(dateTimeOf(p.v).date())); break;
    case SQL_TYPE_TIME: put<ISC_TIME>(dst, fromTime(timeOf(p.v))); break;
    case SQL_TIMESTAMP: {
        const QDateTime dt = dateTimeOf(p.v);
        put<ISC_TIMESTAMP>(dst, ISC_TIMESTAMP{fromDate(dt.date()), fromTime(dt.time())});
        break;
    }
    case SQL_BOOLEAN: *dst = booleanOf(p.v) ? FB_TRUE : FB_FALSE; break;
    case SQL_BLOB:
        // writeBlob stores the bytes, and the id it returns is what the message carries.
        put<ISC_QUAD>(dst, writeBlob(p.v.typeId() == QMetaType::QByteArray ? p.v.toByteArray()
                                                                           : bytesFor(textOfVariant(p.v), p.charset)));
        break;
    default:
        throw DbError(QStringLiteral("Tipo de parâmetro não suportado (%1)").arg(p.type));
    }
}

} // namespace

void Binding::build(Status &st, IMessageMetadata *inMeta, const QStringList &positions, const BlobWriter &writeBlob,
                    Input &in) const
{
    const unsigned n = inMeta->getCount(&st);
    // Every "?" must have a name and every name a "?". positions[i] is the name of the i-th
    // marker, and a name may appear at several positions.
    if (n > unsigned(positions.size()))
        throw DbError(QStringLiteral("O comando tem parâmetros sem nome (%1 de %2).").arg(n - positions.size()).arg(n));
    if (n < unsigned(positions.size()))
        throw DbError(QStringLiteral("O comando tem %1 nomes de parâmetro para %2 parâmetros.").arg(positions.size()).arg(n));
    // With no parameters, the statement's own layout is used and the buffer is left as given.
    if (n == 0) {
        in.meta = shareRef(inMeta);
        return;
    }
    std::vector<Param> ps;
    ps.reserve(n);
    if (layoutFits(st, inMeta, n)) {
        for (unsigned i = 0; i < n; ++i)
            ps.push_back(describe(st, inMeta, nullptr, i, m_values.value(positions[int(i)])));
        in.meta = shareRef(inMeta);
    } else {
        FbRef<IMetadataBuilder> b(inMeta->getBuilder(&st));
        for (unsigned i = 0; i < n; ++i)
            ps.push_back(describe(st, inMeta, b.get(), i, m_values.value(positions[int(i)])));
        in.meta.reset(b->getMetadata(&st));
    }
    // The buffer is zero-filled, then each parameter gets its null flag: −1 for NULL, 0 otherwise.
    // A value is written only when the parameter is not NULL.
    in.buf.assign(in.meta->getMessageLength(&st), 0);
    unsigned char *buf = in.buf.data();
    for (unsigned i = 0; i < n; ++i) {
        short *nullFlag = reinterpret_cast<short *>(buf + in.meta->getNullOffset(&st, i));
        *nullFlag = ps[i].v.isNull() ? -1 : 0;
        if (!ps[i].v.isNull())
            putValue(buf + in.meta->getOffset(&st, i), ps[i], writeBlob);
    }
}

} // namespace db::internal
