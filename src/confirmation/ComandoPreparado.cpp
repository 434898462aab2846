/*
 * Runs one Firebird statement many times with values bound by name. The constructor records the
 * name behind each "?" position. set stores a value at every position with that name. executar and
 * valor each call prepare (a no-op once the statement exists) and then fill, which encodes the
 * stored values into an input buffer laid out by the server's metadata, before executing or
 * opening a cursor. The statement, its two metadata objects and both buffers live as long as the
 * object. Firebird exceptions raised inside protegido come out as db::DbError.
 */
#include "ComandoPreparado.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QDate>
#include <QDateTime>
#include <cmath>
#include <cstring>

#include <firebird/Interface.h>

using namespace Firebird;

namespace {

// Each Firebird call made with a Status throws FbException on error, and the status object is
// disposed when the wrapper goes out of scope.
class Status : public ThrowStatusWrapper {
public:
    Status() : ThrowStatusWrapper(db::master()->getStatus()) {}
    ~Status() { dispose(); }
};

IUtil *util() { return db::master()->getUtilInterface(); }

// Builds the db::DbError from the formatted status text and from the primary error code, which is
// read only when the status vector starts with isc_arg_gds and is 0 otherwise; a blank text gets a
// generic message.
db::DbError erro(const FbException &e)
{
    IStatus *s = e.getStatus();
    char buf[4096];
    util()->formatStatus(buf, sizeof buf, s);
    const ISC_STATUS *v = s->getErrors();
    const int gds = v[0] == 1 /* isc_arg_gds */ ? int(v[1]) : 0;
    QString text = db::decodeNoneCharset(QByteArray(buf)).trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Erro desconhecido do banco de dados");
    return db::DbError(text, 0, gds);
}

// Returns whatever f returns and converts only FbException; every other exception passes through
// unchanged.
template <typename F>
auto protegido(F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const FbException &e) {
        throw erro(e);
    }
}

// Writes through memcpy so that offsets into the byte buffer need no alignment for T.
template <typename T>
void put(unsigned char *p, T v) { std::memcpy(p, &v, sizeof v); }

[[noreturn]] void tipoNaoSuportado(unsigned type)
{
    throw db::DbError(QStringLiteral("Tipo de parâmetro não suportado (%1)").arg(type));
}

} // namespace

// m_values gets one slot per "?" position, so a parameter never passed to set stays a null
// QVariant and is sent as NULL.
ComandoPreparado::ComandoPreparado(db::Database *database, db::Transaction *transaction, const QString &sql)
    : m_db(database), m_tr(transaction), m_sql(sql)
{
    QStringList first;
    db::convertNamedParams(sql, &m_positions, &first);
    m_values.resize(size_t(m_positions.size()));
}

// If free reports an error, which the throwing status turns into an exception, the statement
// interface is released instead.
ComandoPreparado::~ComandoPreparado()
{
    if (m_in)
        m_in->release();
    if (m_out)
        m_out->release();
    if (m_stmt) {
        try {
            Status st;
            m_stmt->free(&st);
        } catch (...) {
            m_stmt->release();
        }
    }
}

// The name is trimmed, upper-cased and stripped of one leading colon, so " :car_codigo" matches
// CAR_CODIGO. Every position with that name receives the value; an unknown name changes nothing.
void ComandoPreparado::set(const QString &name, const QVariant &value)
{
    QString key = name.trimmed().toUpper();
    if (key.startsWith(QLatin1Char(':')))
        key.remove(0, 1);
    for (int i = 0; i < m_positions.size(); ++i)
        if (m_positions[i] == key)
            m_values[size_t(i)] = value;
}

// Runs once: later calls return at once and reuse the statement, its metadata and buffers that are
// sized to the message lengths and zero-filled.
void ComandoPreparado::prepare()
{
    if (m_stmt)
        return;
    if (!m_db || !m_db->isOpen())
        throw db::DbError(QStringLiteral("Banco de dados não conectado"));
    QStringList names;
    const QByteArray text = db::convertNamedParams(m_sql, &names).toUtf8();
    protegido([&] {
        Status st;
        m_stmt = m_db->attachment()->prepare(&st, m_tr->handle(), 0, text.constData(), 3,
                                             IStatement::PREPARE_PREFETCH_METADATA);
        m_in = m_stmt->getInputMetadata(&st);
        m_out = m_stmt->getOutputMetadata(&st);
        m_inBuf.assign(m_in->getMessageLength(&st), 0);
        m_outBuf.assign(m_out->getMessageLength(&st), 0);
    });
}

// Values are encoded into the statement's own input message, so the server
// does no conversion and the buffer layout never changes between executions.
void ComandoPreparado::fill()
{
    Status st;
    const unsigned n = m_in->getCount(&st);
    for (unsigned i = 0; i < n; ++i) {
        const QVariant &v = i < m_values.size() ? m_values[i] : QVariant();
        unsigned char *p = m_inBuf.data() + m_in->getOffset(&st, i);
        short *nul = reinterpret_cast<short *>(m_inBuf.data() + m_in->getNullOffset(&st, i));
        // An empty string means NULL except in CHAR and VARCHAR columns: "" sent to an INTEGER
        // parameter becomes NULL, but sent to a VARCHAR it stays an empty string.
        const bool vazio = v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()
                                          && (m_in->getType(&st, i) & ~1u) != SQL_TEXT
                                          && (m_in->getType(&st, i) & ~1u) != SQL_VARYING);
        if (vazio) {
            *nul = -1;
            continue;
        }
        *nul = 0;
        // The low bit of a Firebird type only marks the column as nullable, so it is masked off to
        // get the base type.
        const unsigned type = m_in->getType(&st, i) & ~1u;
        const int scale = m_in->getScale(&st, i);
        switch (type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            // Scaled integers hold value times 10^-scale: 12.345 into NUMERIC(15,2) (scale -2)
            // gives 1234.5, and llround makes that 1235.
            const double x = v.toDouble() * std::pow(10.0, -scale);
            const qint64 r = qint64(std::llround(x));
            if (type == SQL_SHORT) {
                if (r < -32768 || r > 32767)
                    throw db::DbError(QStringLiteral("arithmetic exception, numeric overflow, or string truncation"));
                put<short>(p, short(r));
            } else if (type == SQL_LONG) {
                if (r < INT32_MIN || r > INT32_MAX)
                    throw db::DbError(QStringLiteral("arithmetic exception, numeric overflow, or string truncation"));
                put<ISC_LONG>(p, ISC_LONG(r));
            } else {
                put<ISC_INT64>(p, ISC_INT64(r));
            }
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: put<double>(p, v.toDouble()); break;
        case SQL_FLOAT: put<float>(p, float(v.toDouble())); break;
        case SQL_TYPE_DATE: {
            const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
            put<ISC_DATE>(p, util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day())));
            break;
        }
        case SQL_TIMESTAMP: {
            // A date with no time is sent as midnight.
            const QDateTime dt = v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
            ISC_TIMESTAMP ts;
            ts.timestamp_date = util()->encodeDate(unsigned(dt.date().year()), unsigned(dt.date().month()),
                                                   unsigned(dt.date().day()));
            // Firebird times count ten-thousandths of a second, so 250 ms becomes 2500.
            ts.timestamp_time = util()->encodeTime(unsigned(dt.time().hour()), unsigned(dt.time().minute()),
                                                   unsigned(dt.time().second()), unsigned(dt.time().msec()) * 10);
            put<ISC_TIMESTAMP>(p, ts);
            break;
        }
        case SQL_TEXT:
        case SQL_VARYING: {
            // Charset 0 (NONE) gets the program's NONE encoding and every other charset gets
            // UTF-8; the length check below counts bytes, not characters.
            const unsigned charset = m_in->getCharSet(&st, i) & 0xFF;
            const QString s = v.toString();
            const QByteArray bytes = charset == 0 ? db::encodeNoneCharset(s) : s.toUtf8();
            const unsigned len = m_in->getLength(&st, i);
            if (unsigned(bytes.size()) > len)
                throw db::DbError(QStringLiteral("arithmetic exception, numeric overflow, or string truncation\n"
                                                 "string right truncation"));
            // VARCHAR takes a two-byte length followed by the bytes; CHAR is padded with spaces to
            // its full length.
            if (type == SQL_VARYING) {
                put<unsigned short>(p, (unsigned short)bytes.size());
                std::memcpy(p + 2, bytes.constData(), size_t(bytes.size()));
            } else {
                std::memset(p, ' ', len);
                std::memcpy(p, bytes.constData(), size_t(bytes.size()));
            }
            break;
        }
        default: tipoNaoSuportado(type);
        }
    }
}

// No output message is passed, so the execution returns no row.
void ComandoPreparado::executar()
{
    prepare();
    fill();
    protegido([&] {
        Status st;
        m_stmt->execute(&st, m_tr->handle(), m_in, m_inBuf.data(), nullptr, nullptr);
    });
}

// Returns the first column of the first row as an integer, or 0 when that column is NULL. It
// throws when no row comes back or the column is not an integer type. The cursor is released if
// anything in between throws.
qint64 ComandoPreparado::valor()
{
    prepare();
    fill();
    return protegido([&]() -> qint64 {
        Status st;
        IResultSet *rs = m_stmt->openCursor(&st, m_tr->handle(), m_in, m_inBuf.data(), m_out, 0);
        qint64 result = 0;
        try {
            if (rs->fetchNext(&st, m_outBuf.data()) != IStatus::RESULT_OK)
                throw db::DbError(QStringLiteral("Nenhum valor retornado"));
            const unsigned char *p = m_outBuf.data() + m_out->getOffset(&st, 0);
            if (*reinterpret_cast<const short *>(m_outBuf.data() + m_out->getNullOffset(&st, 0)) == 0) {
                switch (m_out->getType(&st, 0) & ~1u) {
                case SQL_SHORT: { short x; std::memcpy(&x, p, sizeof x); result = x; break; }
                case SQL_LONG: { ISC_LONG x; std::memcpy(&x, p, sizeof x); result = x; break; }
                case SQL_INT64: { ISC_INT64 x; std::memcpy(&x, p, sizeof x); result = x; break; }
                // The unmasked type, including the nullable bit, goes into the message.
                default: tipoNaoSuportado(m_out->getType(&st, 0));
                }
            }
            rs->close(&st);
        } catch (...) {
            rs->release();
            throw;
        }
        return result;
    });
}
