#include "Query.h"
#include "platform/NumberText.h"
#include "Database.h"
#include "DbInternal.h"
#include "TextInternal.h"

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <vector>

#include <firebird/Interface.h>
#include <ibase.h>

using namespace Firebird;

namespace db {

using namespace internal;

// ------------------------------------------------------- named parameters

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

// ---------------------------------------------------------------- columns

namespace {

struct Column {
    QString name;
    FieldType type = FieldType::Unknown;
    unsigned sqlType = 0;
    int subType = 0;
    int scale = 0;
    unsigned charset = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    bool calc = false;
};

constexpr unsigned CsNone = 0;
constexpr unsigned CsOctets = 1;
constexpr unsigned CsUnicodeFss = 3;
constexpr unsigned CsUtf8 = 4;

double powerOf10(int n)
{
    static const double table[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                                   1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    return (n >= 0 && n <= 18) ? table[n] : std::pow(10.0, n);
}

FieldType fieldTypeOf(unsigned sqlType, int subType, int scale)
{
    switch (sqlType) {
    case SQL_SHORT: return scale ? FieldType::Numeric : FieldType::SmallInt;
    case SQL_LONG: return scale ? FieldType::Numeric : FieldType::Integer;
    case SQL_INT64: return scale ? FieldType::Numeric : FieldType::BigInt;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return FieldType::Double;
    case SQL_TEXT:
    case SQL_VARYING: return FieldType::Text;
    case SQL_TYPE_DATE: return FieldType::Date;
    case SQL_TYPE_TIME: return FieldType::Time;
    case SQL_TIMESTAMP: return FieldType::Timestamp;
    case SQL_BLOB: return subType == 1 ? FieldType::TextBlob : FieldType::BinaryBlob;
    case SQL_BOOLEAN: return FieldType::Boolean;
    default: return FieldType::Unknown;
    }
}

QString textOf(const char *p, qsizetype n, unsigned charset)
{
    if (charset == CsNone || charset == CsOctets)
        return decodeNoneCharset(p, n);
    return QString::fromUtf8(p, n);
}

QByteArray bytesFor(const QString &text, unsigned charset)
{
    return charset == CsNone ? encodeNoneCharset(text) : text.toUtf8();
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
    return QTime(int(h), int(mi), int(s), int(f / 10));
}

ISC_DATE fromDate(const QDate &d) { return util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day())); }
ISC_TIME fromTime(const QTime &t)
{
    return util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()), unsigned(t.msec() * 10));
}

QDateTime parseDateTime(const QString &text, bool *ok)
{
    const QString s = text.trimmed();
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

QTime parseTime(const QString &text, bool *ok)
{
    const QString s = text.trimmed();
    QTime t;
    for (const char *f : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm", "H:mm:ss", "H:mm"}) {
        t = QTime::fromString(s, QLatin1String(f));
        if (t.isValid())
            break;
    }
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
    Decimal d;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        if (!std::isfinite(v.toDouble()))
            overflowError();
        return decimalFromDouble(v.toDouble());
    case QMetaType::Bool:
        parseDecimal(v.toBool() ? QStringLiteral("1") : QStringLiteral("0"), d);
        return d;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        if (!parseDecimal(v.toString(), d))
            conversionError(v);
        return d;
    default:
        if (isNumberVariant(v)) {
            parseDecimal(v.toString(), d);
            return d;
        }
        conversionError(v);
    }
}

double doubleOf(const QVariant &v)
{
    if (isNumberVariant(v))
        return v.toDouble();
    Decimal d;
    if (!parseDecimal(v.toString(), d))
        conversionError(v);
    QByteArray t = (d.negative ? "-" : "") + d.digits + "e" + QByteArray::number(d.exponent);
    return t.toDouble();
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
        return shortestNumber(v.toDouble(), QLocale::c());
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default: return v.toString();
    }
}

template <typename T>
void put(unsigned char *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

template <typename T>
T get(const unsigned char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct CalcDef {
    QString name;
    FieldType type;
};

} // namespace

// ------------------------------------------------------------------ Query

struct Query::Private {
    Query *q = nullptr;
    QPointer<Database> db;
    QPointer<Transaction> tr;
    QString sql;

    // parsed form
    bool parsed = false;
    QString posSql;
    QStringList posNames;
    QStringList firstNames;

    QHash<QString, QVariant> params;
    bool paramCheck = true;
    bool unidirectional = false;
    QVector<CalcDef> calcDefs;
    std::function<void(Query &)> calcHandler;

    // prepared statement
    IStatement *stmt = nullptr;
    IAttachment *preparedOn = nullptr;
    IMessageMetadata *inMeta = nullptr;
    IMessageMetadata *outMeta = nullptr;
    std::vector<unsigned char> outBuf;
    QVector<Column> cols;            // statement columns, then calculated ones
    int stmtColumns = 0;
    QHash<QString, int> colIndex;    // upper-case name -> first column with it

    // result
    IResultSet *rs = nullptr;
    ITransaction *rsTra = nullptr;
    bool isOpen = false;
    QVector<QVector<QVariant>> rows; // unidirectional: only the current row, at baseRow
    int baseRow = 0;
    int fetched = 0;
    int cur = -1;
    bool bof = true;
    bool eof = true;
    bool allFetched = true;
    int rowsAffected = -1;
    bool affectedPending = false; // asked of the server only when someone reads it
    QVector<QVariant> *calcRow = nullptr;
    QVector<QVariant> execRow;       // output of execSql
    bool hasExecRow = false;

    Transaction *transaction() const { return tr ? tr.data() : (db ? db->defaultTransaction() : nullptr); }

    void parse()
    {
        if (parsed)
            return;
        posNames.clear();
        firstNames.clear();
        // DDL takes no parameters, and PSQL bodies use ":VAR" for their own variables
        static const QRegularExpression ddl(QStringLiteral("^(\\s|--[^\\n]*\\n|/\\*.*?\\*/)*(CREATE|ALTER|RECREATE|DECLARE|DROP|COMMENT)\\b"),
                                            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        if (!paramCheck || ddl.match(sql).hasMatch())
            posSql = sql;
        else
            posSql = convertNamedParams(sql, &posNames, &firstNames);
        parsed = true;
    }

    // The count belongs to the last execution: read it before the statement
    // runs again or goes away.
    void settleAffected()
    {
        if (!affectedPending)
            return;
        affectedPending = false;
        if (!stmt || !db || db->attachment() != preparedOn)
            return;
        try {
            Status st;
            rowsAffected = int(stmt->getAffectedRecords(&st));
        } catch (const FbException &) {
            rowsAffected = -1;
        }
    }

    void freeStatement()
    {
        settleAffected();
        closeCursor();
        releaseQuietly(inMeta);
        releaseQuietly(outMeta);
        if (stmt) {
            if (db && db->attachment() == preparedOn) {
                try {
                    Status st;
                    stmt->free(&st);
                    stmt = nullptr;
                } catch (const FbException &e) {
                    noteLoss(db, e);
                }
            }
            releaseQuietly(stmt);
        }
        preparedOn = nullptr;
        cols.resize(0);
        colIndex.clear();
        stmtColumns = 0;
    }

    void closeCursor()
    {
        if (!rs)
            return;
        if (abandoned(db)) { rs = nullptr; rsTra = nullptr; return; } // no word to a dead attachment
        try {
            Status st;
            rs->close(&st);
            rs = nullptr;
        } catch (const FbException &e) {
            noteLoss(db, e);
        }
        releaseQuietly(rs);
        rsTra = nullptr;
    }

    void rebuildColumns()
    {
        cols.resize(stmtColumns);
        for (const CalcDef &c : calcDefs) {
            Column col;
            col.name = c.name;
            col.type = c.type;
            col.calc = true;
            cols.append(col);
        }
        colIndex.clear();
        for (int i = cols.size() - 1; i >= 0; --i)
            colIndex.insert(cols[i].name.toUpper(), i);
    }

    void prepare(Status &st, ITransaction *tra)
    {
        parse();
        if (stmt && preparedOn == db->attachment())
            return;
        freeStatement();
        const QByteArray text = posSql.toUtf8();
        stmt = db->attachment()->prepare(&st, tra, unsigned(text.size()), text.constData(), SQL_DIALECT_V6,
                                         IStatement::PREPARE_PREFETCH_METADATA);
        preparedOn = db->attachment();
        inMeta = stmt->getInputMetadata(&st);
        outMeta = stmt->getOutputMetadata(&st);
        const unsigned n = outMeta->getCount(&st);
        outBuf.assign(outMeta->getMessageLength(&st), 0);
        cols.resize(0);
        for (unsigned i = 0; i < n; ++i) {
            Column c;
            const char *alias = outMeta->getAlias(&st, i);
            c.name = QString::fromUtf8(alias && *alias ? alias : outMeta->getField(&st, i));
            c.sqlType = outMeta->getType(&st, i) & ~1u;
            c.subType = outMeta->getSubType(&st, i);
            c.scale = outMeta->getScale(&st, i);
            c.charset = outMeta->getCharSet(&st, i) & 0xFF;
            c.length = outMeta->getLength(&st, i);
            c.offset = outMeta->getOffset(&st, i);
            c.nullOffset = outMeta->getNullOffset(&st, i);
            c.type = fieldTypeOf(c.sqlType, c.subType, c.scale);
            cols.append(c);
        }
        stmtColumns = int(n);
        rebuildColumns();
    }

    QByteArray readBlob(Status &st, ITransaction *tra, const ISC_QUAD &id)
    {
        IBlob *blob = db->attachment()->openBlob(&st, tra, const_cast<ISC_QUAD *>(&id), 0, nullptr);
        QByteArray data;
        try {
            char buf[32768];
            for (;;) {
                unsigned len = 0;
                const int r = blob->getSegment(&st, sizeof buf, buf, &len);
                if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                    data.append(buf, len);
                else
                    break;
            }
            blob->close(&st);
        } catch (...) {
            blob->release();
            throw;
        }
        return data;
    }

    ISC_QUAD writeBlob(Status &st, ITransaction *tra, const QByteArray &data)
    {
        ISC_QUAD id{};
        IBlob *blob = db->attachment()->createBlob(&st, tra, &id, 0, nullptr);
        try {
            for (qsizetype pos = 0; pos < data.size(); pos += 32768) {
                const unsigned len = unsigned(qMin<qsizetype>(32768, data.size() - pos));
                blob->putSegment(&st, len, data.constData() + pos);
            }
            blob->close(&st);
        } catch (...) {
            blob->release();
            throw;
        }
        return id;
    }

    // One row of the output buffer as values; calculated fields filled by the handler.
    QVector<QVariant> convertRow(Status &st, ITransaction *tra)
    {
        QVector<QVariant> row(cols.size());
        const unsigned char *buf = outBuf.data();
        for (int i = 0; i < stmtColumns; ++i) {
            const Column &c = cols[i];
            if (get<short>(buf + c.nullOffset))
                continue;
            const unsigned char *p = buf + c.offset;
            QVariant &v = row[i];
            switch (c.sqlType) {
            case SQL_SHORT:
                v = c.scale ? QVariant(get<short>(p) / powerOf10(-c.scale)) : QVariant(int(get<short>(p)));
                break;
            case SQL_LONG:
                v = c.scale ? QVariant(get<ISC_LONG>(p) / powerOf10(-c.scale)) : QVariant(int(get<ISC_LONG>(p)));
                break;
            case SQL_INT64:
                v = c.scale ? QVariant(double(get<ISC_INT64>(p)) / powerOf10(-c.scale)) : QVariant(qlonglong(get<ISC_INT64>(p)));
                break;
            case SQL_FLOAT: v = double(get<float>(p)); break;
            case SQL_DOUBLE:
            case SQL_D_FLOAT: v = get<double>(p); break;
            case SQL_TEXT: {
                if (c.charset == CsOctets) {
                    v = QByteArray(reinterpret_cast<const char *>(p), c.length);
                    break;
                }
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
                v = s;
                break;
            }
            case SQL_VARYING: {
                const unsigned short len = get<unsigned short>(p);
                if (c.charset == CsOctets)
                    v = QByteArray(reinterpret_cast<const char *>(p + 2), len);
                else
                    v = textOf(reinterpret_cast<const char *>(p + 2), len, c.charset);
                break;
            }
            case SQL_TYPE_DATE: v = toDate(get<ISC_DATE>(p)); break;
            case SQL_TYPE_TIME: v = toTime(get<ISC_TIME>(p)); break;
            case SQL_TIMESTAMP: {
                const ISC_TIMESTAMP ts = get<ISC_TIMESTAMP>(p);
                v = QDateTime(toDate(ts.timestamp_date), toTime(ts.timestamp_time));
                break;
            }
            case SQL_BOOLEAN: v = bool(*p); break;
            case SQL_BLOB: {
                const QByteArray data = readBlob(st, tra, get<ISC_QUAD>(p));
                if (c.subType == 1)
                    v = textOf(data.constData(), data.size(), c.charset);
                else
                    v = data;
                break;
            }
            default:
                break;
            }
        }
        if (calcHandler && !calcDefs.isEmpty()) {
            calcRow = &row;
            try {
                calcHandler(*q);
            } catch (...) {
                calcRow = nullptr;
                throw;
            }
            calcRow = nullptr;
        }
        return row;
    }

    // The input message for the current parameter values.
    struct Input {
        IMessageMetadata *meta = nullptr;
        std::vector<unsigned char> buf;
        ~Input() { releaseQuietly(meta); }
    };

    void buildInput(Status &st, ITransaction *tra, Input &in)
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

    void requireStatement() const
    {
        if (!db)
            throw DbError(QStringLiteral("Consulta sem banco de dados"));
        if (!db->isOpen())
            throw DbError(QStringLiteral("Banco de dados não conectado"));
        if (sql.trimmed().isEmpty())
            throw DbError(QStringLiteral("Comando SQL vazio"));
    }

    // The end flags are set before the signal, so whoever reacts to the
    // move sees the state after it.
    void setCurrent(int row, bool atBof, bool atEof)
    {
        bof = atBof;
        eof = atEof;
        if (row == cur)
            return;
        cur = row;
        emit q->currentRowChanged(cur);
    }

    const QVector<QVariant> *currentValues() const
    {
        if (calcRow)
            return calcRow;
        if (isOpen) {
            if (cur < 0)
                return nullptr;
            const int i = cur - baseRow;
            return (i >= 0 && i < rows.size()) ? &rows[i] : nullptr;
        }
        return hasExecRow ? &execRow : nullptr;
    }
};

Query::Query(Database *db, Transaction *tr, QObject *parent) : QObject(parent), d(new Private)
{
    d->q = this;
    d->db = db;
    d->tr = tr;
    if (db)
        connect(db, &Database::aboutToClose, this, [this] {
            close();
            d->freeStatement();
        });
}

Query::~Query()
{
    d->closeCursor();
    d->freeStatement();
}

Database *Query::database() const { return d->db; }
Transaction *Query::transaction() const { return d->transaction(); }

void Query::setTransaction(Transaction *tr)
{
    if (tr == d->tr)
        return;
    close();
    d->tr = tr;
}

void Query::setSql(const QString &sql)
{
    if (sql == d->sql)
        return;
    close();
    d->freeStatement();
    d->sql = sql;
    d->parsed = false;
    d->hasExecRow = false;
}

void Query::setSql(const QStringList &lines) { setSql(lines.join(QLatin1Char('\n'))); }
QString Query::sql() const { return d->sql; }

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

void Query::setUnidirectional(bool on)
{
    if (on == d->unidirectional)
        return;
    close();
    d->unidirectional = on;
}

void Query::addCalcField(const QString &name, FieldType type)
{
    close();
    d->calcDefs.append({name, type});
    d->rebuildColumns();
}

void Query::clearCalcFields()
{
    close();
    d->calcDefs.clear();
    d->rebuildColumns();
}

void Query::setCalcHandler(std::function<void(Query &)> handler) { d->calcHandler = std::move(handler); }

void Query::setCalcValue(const QString &name, const QVariant &value)
{
    if (!d->calcRow)
        throw DbError(QStringLiteral("Campo calculado %1 só pode ser definido no cálculo da linha").arg(name));
    const int i = fieldIndex(name);
    if (i < 0 || !d->cols[i].calc)
        throw DbError(QStringLiteral("Campo calculado %1 não encontrado").arg(name));
    (*d->calcRow)[i] = value;
}

void Query::open()
{
    close();
    d->requireStatement();
    Transaction *t = d->transaction();
    if (!t)
        throw DbError(QStringLiteral("Consulta sem transação"));
    guarded([&] {
        Status st;
        ITransaction *tra = t->handle();
        d->prepare(st, tra);
        Private::Input in;
        d->buildInput(st, tra, in);
        d->rows.clear();
        d->baseRow = 0;
        d->fetched = 0;
        d->cur = -1;
        d->hasExecRow = false;
        d->rowsAffected = -1;
        d->affectedPending = false;
        if (d->stmt->getFlags(&st) & IStatement::FLAG_HAS_CURSOR) {
            d->rs = d->stmt->openCursor(&st, tra, in.meta, in.buf.empty() ? nullptr : in.buf.data(), d->outMeta, 0);
            d->rsTra = tra;
            d->allFetched = false;
        } else {
            // EXECUTE PROCEDURE / RETURNING: one row; other statements: none
            d->stmt->execute(&st, tra, in.meta, in.buf.empty() ? nullptr : in.buf.data(), d->outMeta,
                             d->outBuf.empty() ? nullptr : d->outBuf.data());
            d->allFetched = true;
            if (d->stmtColumns > 0) {
                d->rows.append(d->convertRow(st, tra));
                d->fetched = 1;
            }
        }
    });
    d->isOpen = true;
    connect(t, &Transaction::aboutToEnd, this, &Query::close, Qt::UniqueConnection);
    try {
        if (!d->allFetched)
            fetchMore(1);
    } catch (...) {
        close();
        throw;
    }
    d->cur = d->fetched > 0 ? 0 : -1;
    d->bof = true;
    d->eof = d->fetched == 0;
    emit opened();
}

void Query::close()
{
    if (!d->isOpen) {
        d->closeCursor();
        return;
    }
    d->closeCursor();
    if (Transaction *t = d->transaction())
        disconnect(t, &Transaction::aboutToEnd, this, &Query::close);
    d->isOpen = false;
    d->rows.clear();
    d->rows.squeeze();
    d->baseRow = 0;
    d->fetched = 0;
    d->cur = -1;
    d->bof = d->eof = true;
    d->allFetched = true;
    emit closed();
}

bool Query::isOpen() const { return d->isOpen; }

void Query::execSql()
{
    close();
    d->requireStatement();
    Transaction *t = d->transaction();
    if (!t)
        throw DbError(QStringLiteral("Consulta sem transação"));
    d->hasExecRow = false;
    d->rowsAffected = -1;
    d->affectedPending = false;
    guarded([&] {
        Status st;
        ITransaction *tra = t->handle();
        d->prepare(st, tra);
        Private::Input in;
        d->buildInput(st, tra, in);
        unsigned char *inBuf = in.buf.empty() ? nullptr : in.buf.data();
        if (d->stmt->getFlags(&st) & IStatement::FLAG_HAS_CURSOR) {
            IResultSet *rs = d->stmt->openCursor(&st, tra, in.meta, inBuf, d->outMeta, 0);
            try {
                rs->close(&st);
            } catch (...) {
                rs->release();
                throw;
            }
        } else {
            d->stmt->execute(&st, tra, in.meta, inBuf, d->outMeta, d->outBuf.empty() ? nullptr : d->outBuf.data());
            if (d->stmtColumns > 0) {
                d->execRow = d->convertRow(st, tra);
                d->hasExecRow = true;
            }
        }
        // One round trip less per execution: the count is read on demand.
        d->affectedPending = true;
    });
}

int Query::rowsAffected() const
{
    d->settleAffected();
    return d->rowsAffected;
}

int Query::fetchMore(int count)
{
    if (!d->isOpen || d->allFetched || count <= 0)
        return 0;
    const int firstNew = d->fetched;
    int got = 0;
    guarded([&] {
        useDatabase(d->db); // fails at once on an abandoned attachment
        Status st;
        for (; got < count; ++got) {
            if (d->rs->fetchNext(&st, d->outBuf.data()) != IStatus::RESULT_OK) {
                d->allFetched = true;
                d->closeCursor(); // frees the server's cursor at once
                break;
            }
            QVector<QVariant> row = d->convertRow(st, d->rsTra);
            if (d->unidirectional) {
                d->rows.resize(1);
                d->rows[0] = std::move(row);
                d->baseRow = d->fetched;
            } else {
                d->rows.append(std::move(row));
            }
            ++d->fetched;
        }
    });
    if (got > 0)
        emit rowsFetched(firstNew, firstNew + got - 1);
    return got;
}

void Query::fetchAll()
{
    while (!d->allFetched && d->isOpen)
        fetchMore(d->unidirectional ? 1 : 256);
}

static void forwardOnlyError()
{
    throw DbError(QStringLiteral("Operação não permitida em consulta unidirecional"));
}

bool Query::first()
{
    if (!d->isOpen || d->fetched == 0) {
        d->bof = d->eof = true;
        return false;
    }
    if (d->unidirectional && d->cur != 0)
        forwardOnlyError();
    d->setCurrent(0, true, false);
    return true;
}

bool Query::prior()
{
    if (!d->isOpen || d->fetched == 0) {
        d->bof = d->eof = true;
        return false;
    }
    if (d->cur <= 0) {
        d->bof = true;
        return false;
    }
    if (d->unidirectional)
        forwardOnlyError();
    d->setCurrent(d->cur - 1, false, false);
    return true;
}

bool Query::next()
{
    if (!d->isOpen || d->fetched == 0) {
        d->bof = d->eof = true;
        return false;
    }
    if (d->cur + 1 >= d->fetched && !d->allFetched)
        fetchMore(1);
    if (d->cur + 1 < d->fetched) {
        d->setCurrent(d->cur + 1, false, false);
        return true;
    }
    d->eof = true;
    d->bof = false;
    return false;
}

bool Query::last()
{
    if (!d->isOpen)
        return false;
    fetchAll();
    if (d->fetched == 0) {
        d->bof = d->eof = true;
        return false;
    }
    d->setCurrent(d->fetched - 1, false, true);
    return true;
}

bool Query::moveTo(int row)
{
    if (!d->isOpen || row < 0)
        return false;
    if (d->unidirectional && row < d->cur)
        forwardOnlyError();
    if (d->unidirectional) {
        while (d->cur < row && !d->allFetched) {
            if (fetchMore(1) == 0)
                break;
            d->setCurrent(d->fetched - 1, false, false);
        }
        if (d->cur != row)
            return false;
    } else {
        if (row >= d->fetched && !d->allFetched)
            fetchMore(row + 1 - d->fetched);
        if (row >= d->fetched)
            return false;
        d->setCurrent(row, false, false);
    }
    d->bof = d->eof = false;
    return true;
}

bool Query::eof() const { return d->eof; }
bool Query::bof() const { return d->bof; }
bool Query::isEmpty() const { return d->fetched == 0; }
int Query::recNo() const { return d->cur + 1; }
int Query::currentRow() const { return d->cur; }
int Query::fetchedCount() const { return d->fetched; }
bool Query::allFetched() const { return d->allFetched; }

int Query::fieldCount() const { return d->cols.size(); }

int Query::fieldIndex(const QString &name) const
{
    if (d->cols.isEmpty() && !d->sql.isEmpty() && d->db && d->db->isOpen()) {
        // statement columns are known only after prepare
        try {
            Transaction *t = d->transaction();
            if (t)
                guarded([&] {
                    Status st;
                    d->prepare(st, t->handle());
                });
        } catch (const DbError &) {
        }
    }
    return d->colIndex.value(name.trimmed().toUpper(), -1);
}

QString Query::fieldName(int index) const { return index >= 0 && index < d->cols.size() ? d->cols[index].name : QString(); }
FieldType Query::fieldType(int index) const
{
    return index >= 0 && index < d->cols.size() ? d->cols[index].type : FieldType::Unknown;
}

Field Query::field(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("Campo %1 não encontrado").arg(name));
    return Field(this, i);
}

Field Query::field(int index) const
{
    if (index < 0 || index >= d->cols.size())
        throw DbError(QStringLiteral("Campo de índice %1 não encontrado").arg(index));
    return Field(this, index);
}

QVariant Query::value(int row, int column) const
{
    const int i = row - d->baseRow;
    if (i < 0 || i >= d->rows.size() || column < 0 || column >= d->rows[i].size())
        return QVariant();
    return d->rows[i][column];
}

// ------------------------------------------------------------------ Field

QString Field::name() const { return m_query ? m_query->fieldName(m_index) : QString(); }
FieldType Field::type() const { return m_query ? m_query->fieldType(m_index) : FieldType::Unknown; }

QVariant Field::value() const
{
    if (!m_query)
        return QVariant();
    const QVector<QVariant> *row = m_query->d->currentValues();
    if (!row || m_index < 0 || m_index >= row->size())
        return QVariant();
    return row->at(m_index);
}

bool Field::isNull() const { return value().isNull(); }

QString Field::asString() const
{
    const QVariant v = value();
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::QByteArray: return decodeNoneCharset(v.toByteArray());
    case QMetaType::Double: return shortestNumber(v.toDouble(), QLocale::c());
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
    }
}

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
        Decimal dec;
        qint64 x = 0;
        if (!parseDecimal(asString(), dec) || !scaledInteger(dec, 0, x))
            throw DbError(QStringLiteral("'%1' não é um valor inteiro válido").arg(asString()));
        return x;
    }
    }
}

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
    Decimal dec;
    if (!parseDecimal(asString(), dec))
        throw DbError(QStringLiteral("'%1' não é um valor numérico válido").arg(asString()));
    return doubleOf(asString());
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
    return asString().toUtf8();
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toUpper();
        return s == QLatin1String("TRUE") || s == QLatin1String("S") || s == QLatin1String("1");
    }
    return v.toBool();
}

} // namespace db
