// Named parameters and binding: ":NAME" rewritten to "?", the values kept by
// name, and the input message built from them at each execution.
#include "QueryInternal.h"

using namespace Firebird;

namespace db {

using namespace internal;

static bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
static bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

QString convertNamedParams(const QString &sql, QStringList *positions, QStringList *firstNames)
{
    QString out;
    out.reserve(sql.size());
    QStringList seen;
    const int n = sql.size();
    int i = 0;
    auto copyUntil = [&](int end) {
        out += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // literal or quoted identifier; a doubled quote stays inside
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            copyUntil(qMin(n, j + 1));
        } else if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && i + 2 < n && sql[i + 1] == QLatin1Char('\'')
                   && (i == 0 || !isIdentChar(sql[i - 1]))) {
            // q'{...}' alternative literal
            QChar open = sql[i + 2];
            QChar close = open;
            if (open == QLatin1Char('(')) close = QLatin1Char(')');
            else if (open == QLatin1Char('[')) close = QLatin1Char(']');
            else if (open == QLatin1Char('{')) close = QLatin1Char('}');
            else if (open == QLatin1Char('<')) close = QLatin1Char('>');
            int j = i + 3;
            while (j + 1 < n && !(sql[j] == close && sql[j + 1] == QLatin1Char('\'')))
                ++j;
            copyUntil(qMin(n, j + 2));
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            copyUntil(j < 0 ? n : j);
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            copyUntil(j < 0 ? n : j + 2);
        } else if (c == QLatin1Char(':') && i + 1 < n && (isIdentStart(sql[i + 1]) || sql[i + 1] == QLatin1Char('"'))) {
            QString name;
            int j = i + 1;
            if (sql[j] == QLatin1Char('"')) {
                int k = sql.indexOf(QLatin1Char('"'), j + 1);
                if (k < 0) {
                    copyUntil(n);
                    continue;
                }
                name = sql.mid(j + 1, k - j - 1);
                j = k + 1;
            } else {
                while (j < n && isIdentChar(sql[j]))
                    ++j;
                name = sql.mid(i + 1, j - i - 1);
            }
            const QString key = name.toUpper();
            if (positions)
                positions->append(key);
            if (!seen.contains(key)) {
                seen.append(key);
                if (firstNames)
                    firstNames->append(name);
            }
            out += QLatin1Char('?');
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}
static QString paramKey(const QString &name)
{
    QString k = name.trimmed();
    if (k.startsWith(QLatin1Char(':')))
        k.remove(0, 1);
    return k.toUpper();
}

void Query::setParam(const QString &name, const QVariant &value) { d->params.insert(paramKey(name), value); }
void Query::setParamNull(const QString &name) { d->params.insert(paramKey(name), QVariant()); }
QVariant Query::param(const QString &name) const { return d->params.value(paramKey(name)); }

QStringList Query::paramNames() const
{
    d->parse();
    return d->firstNames;
}

void Query::clearParams() { d->params.clear(); }

void Query::setParamCheck(bool on)
{
    if (on == d->paramCheck)
        return;
    close();
    d->freeStatement();
    d->paramCheck = on;
    d->parsed = false;
}

bool Query::paramCheck() const { return d->paramCheck; }

void Query::Private::buildInput(Status &st, ITransaction *tra, Input &in)
{
    const unsigned n = inMeta->getCount(&st);
    if (n == 0) {
        inMeta->addRef();
        in.meta = inMeta;
        return;
    }
    struct P {
        QVariant v;
        unsigned type;
        int scale;
        unsigned charset;
        QByteArray bytes; // text
    };
    std::vector<P> ps(n);
    IMetadataBuilder *b = inMeta->getBuilder(&st);
    try {
        for (unsigned i = 0; i < n; ++i) {
            P &p = ps[i];
            p.v = i < unsigned(posNames.size()) ? params.value(posNames[int(i)]) : QVariant();
            if (p.v.typeId() == QMetaType::Nullptr)
                p.v = QVariant();
            p.type = inMeta->getType(&st, i) & ~1u;
            p.scale = inMeta->getScale(&st, i);
            p.charset = inMeta->getCharSet(&st, i) & 0xFF;
            if (!p.v.isNull() && p.type == SQL_NULL) {
                // "? IS NULL" and the like: send the value's own type
                switch (p.v.typeId()) {
                case QMetaType::Int: case QMetaType::Short: case QMetaType::UShort:
                    p.type = SQL_LONG; b->setLength(&st, i, sizeof(ISC_LONG)); break;
                case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::Long: case QMetaType::ULong:
                case QMetaType::ULongLong:
                    p.type = SQL_INT64; b->setLength(&st, i, sizeof(ISC_INT64)); break;
                case QMetaType::Double: case QMetaType::Float:
                    p.type = SQL_DOUBLE; b->setLength(&st, i, sizeof(double)); break;
                case QMetaType::Bool: p.type = SQL_BOOLEAN; b->setLength(&st, i, 1); break;
                case QMetaType::QDate: p.type = SQL_TYPE_DATE; b->setLength(&st, i, sizeof(ISC_DATE)); break;
                case QMetaType::QTime: p.type = SQL_TYPE_TIME; b->setLength(&st, i, sizeof(ISC_TIME)); break;
                case QMetaType::QDateTime:
                    p.type = SQL_TIMESTAMP; b->setLength(&st, i, sizeof(ISC_TIMESTAMP)); break;
                case QMetaType::QByteArray: p.type = SQL_VARYING; p.charset = CsOctets; break;
                default: p.type = SQL_VARYING; p.charset = CsUtf8; break;
                }
                p.scale = 0;
                b->setScale(&st, i, 0);
                b->setCharSet(&st, i, p.charset);
            }
            if (!p.v.isNull() && (p.type == SQL_TEXT || p.type == SQL_VARYING)) {
                if (p.v.typeId() == QMetaType::QByteArray)
                    p.bytes = p.v.toByteArray();
                else
                    p.bytes = bytesFor(textOfVariant(p.v), p.charset);
                if (p.bytes.size() > 32765)
                    overflowError();
                p.type = SQL_VARYING;
                b->setLength(&st, i, unsigned(qMax<qsizetype>(1, p.bytes.size())));
            }
            b->setType(&st, i, p.type | 1);
        }
        in.meta = b->getMetadata(&st);
    } catch (...) {
        b->release();
        throw;
    }
    b->release();

    in.buf.assign(in.meta->getMessageLength(&st), 0);
    unsigned char *buf = in.buf.data();
    for (unsigned i = 0; i < n; ++i) {
        const P &p = ps[i];
        unsigned char *dst = buf + in.meta->getOffset(&st, i);
        short *nullFlag = reinterpret_cast<short *>(buf + in.meta->getNullOffset(&st, i));
        if (p.v.isNull()) {
            *nullFlag = -1;
            continue;
        }
        *nullFlag = 0;
        switch (p.type) {
        case SQL_VARYING:
            put<unsigned short>(dst, (unsigned short)p.bytes.size());
            if (!p.bytes.isEmpty())
                std::memcpy(dst + 2, p.bytes.constData(), size_t(p.bytes.size()));
            break;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            qint64 x = 0;
            if (p.scale == 0 && (p.v.typeId() == QMetaType::Int || p.v.typeId() == QMetaType::LongLong))
                x = p.v.toLongLong();
            else if (p.v.typeId() == QMetaType::QString && p.v.toString().trimmed().isEmpty()) {
                *nullFlag = -1; // an empty text is no number
                break;
            } else if (!scaledInteger(decimalOf(p.v), -p.scale, x))
                overflowError();
            if (p.type == SQL_SHORT) {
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
            break;
        }
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            if (p.v.typeId() == QMetaType::QString && p.v.toString().trimmed().isEmpty()) {
                *nullFlag = -1;
                break;
            }
            if (p.type == SQL_FLOAT)
                put<float>(dst, float(doubleOf(p.v)));
            else
                put<double>(dst, doubleOf(p.v));
            break;
        case SQL_TYPE_DATE:
            if (p.v.typeId() == QMetaType::QString && p.v.toString().trimmed().isEmpty()) {
                *nullFlag = -1;
                break;
            }
            put<ISC_DATE>(dst, fromDate(dateTimeOf(p.v).date()));
            break;
        case SQL_TYPE_TIME:
            if (p.v.typeId() == QMetaType::QString && p.v.toString().trimmed().isEmpty()) {
                *nullFlag = -1;
                break;
            }
            put<ISC_TIME>(dst, fromTime(timeOf(p.v)));
            break;
        case SQL_TIMESTAMP: {
            if (p.v.typeId() == QMetaType::QString && p.v.toString().trimmed().isEmpty()) {
                *nullFlag = -1;
                break;
            }
            const QDateTime dt = dateTimeOf(p.v);
            ISC_TIMESTAMP ts;
            ts.timestamp_date = fromDate(dt.date());
            ts.timestamp_time = fromTime(dt.time());
            put<ISC_TIMESTAMP>(dst, ts);
            break;
        }
        case SQL_BOOLEAN: {
            bool value;
            if (p.v.typeId() == QMetaType::QString) {
                const QString s = p.v.toString().trimmed().toUpper();
                if (s == QLatin1String("TRUE") || s == QLatin1String("1") || s == QLatin1String("S"))
                    value = true;
                else if (s == QLatin1String("FALSE") || s == QLatin1String("0") || s == QLatin1String("N"))
                    value = false;
                else
                    conversionError(p.v);
            } else {
                value = p.v.toBool();
            }
            *dst = value ? FB_TRUE : FB_FALSE;
            break;
        }
        case SQL_BLOB: {
            QByteArray data;
            if (p.v.typeId() == QMetaType::QByteArray)
                data = p.v.toByteArray();
            else
                data = bytesFor(textOfVariant(p.v), p.charset);
            put<ISC_QUAD>(dst, writeBlob(st, tra, data));
            break;
        }
        default:
            throw DbError(QStringLiteral("Tipo de parâmetro não suportado (%1)").arg(p.type));
        }
    }
}

} // namespace db
