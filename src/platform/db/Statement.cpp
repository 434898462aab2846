// The statement: its text, its named parameters, and the prepared statement
// with its metadata.
#include "Statement.h"

#include <QRegularExpression>

#include <ibase.h>

using namespace Firebird;

namespace db::internal {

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

void Statement::setSql(Database *db, const QString &sql)
{
    free(db);
    m_sql = sql;
    m_parsed = false;
}

void Statement::setParamCheck(Database *db, bool on)
{
    free(db);
    m_paramCheck = on;
    m_parsed = false;
}

void Statement::parse()
{
    if (m_parsed)
        return;
    m_positions.clear();
    m_names.clear();
    // DDL takes no parameters, and PSQL bodies use ":VAR" for their own variables
    static const QRegularExpression ddl(QStringLiteral("^(\\s|--[^\\n]*\\n|/\\*.*?\\*/)*(CREATE|ALTER|RECREATE|DECLARE|DROP|COMMENT)\\b"),
                                        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // With checking off, or for DDL, the text is sent exactly as written and positions and names
    // stay empty.
    if (!m_paramCheck || ddl.match(m_sql).hasMatch())
        m_text = m_sql;
    else
        m_text = convertNamedParams(m_sql, &m_positions, &m_names);
    m_parsed = true;
}

bool Statement::hasName(const QString &key)
{
    return positions().contains(key);
}

namespace {

QVector<Column> columnsOf(Status &st, IMessageMetadata *meta)
{
    QVector<Column> cols;
    const unsigned n = meta->getCount(&st);
    for (unsigned i = 0; i < n; ++i) {
        Column c;
        const char *alias = meta->getAlias(&st, i);
        c.name = QString::fromUtf8(alias && *alias ? alias : meta->getField(&st, i));
        // The lowest bit of the type only flags a nullable column. Clearing it lets the switch
        // statements match the plain SQL_* values.
        c.sqlType = meta->getType(&st, i) & ~1u;
        c.subType = meta->getSubType(&st, i);
        c.scale = meta->getScale(&st, i);
        // Only the low byte is kept: it holds the character set id, and the upper byte holds the
        // collation.
        c.charset = meta->getCharSet(&st, i) & 0xFF;
        c.length = meta->getLength(&st, i);
        c.offset = meta->getOffset(&st, i);
        c.nullOffset = meta->getNullOffset(&st, i);
        c.type = fieldTypeOf(c.sqlType, c.subType, c.scale);
        cols.append(c);
    }
    return cols;
}

} // namespace

void Statement::prepare(Database *db, Status &st, ITransaction *tra)
{
    parse();
    IAttachment *att = db->attachment();
    // A statement already prepared on the current attachment is reused. After a reconnect, the
    // attachment differs and it is prepared again.
    if (m_stmt && m_preparedOn == att)
        return;
    // Freeing first also settles a pending affected-row count while the old statement still
    // exists.
    free(db);
    const QByteArray text = m_text.toUtf8();
    FbRef<IStatement> stmt(att->prepare(&st, tra, unsigned(text.size()), text.constData(), SQL_DIALECT_V6,
                                        IStatement::PREPARE_PREFETCH_METADATA));
    FbRef<IMessageMetadata> in(stmt->getInputMetadata(&st));
    FbRef<IMessageMetadata> out(stmt->getOutputMetadata(&st));
    const unsigned length = out->getMessageLength(&st);
    QVector<Column> cols = columnsOf(st, out.get());
    // Everything read: only now is the statement prepared.
    m_stmt = std::move(stmt);
    m_in = std::move(in);
    m_out = std::move(out);
    m_messageLength = length;
    m_columns = std::move(cols);
    m_preparedOn = att;
    // The generation lets Query compare colsOf and see that its column list was built for an
    // earlier preparation.
    ++m_generation;
}

void Statement::free(Database *db)
{
    // The count has to be asked for before the statement goes away; afterwards there is nothing
    // left to ask.
    settleAffected(db);
    m_in.reset();
    m_out.reset();
    // The server is only asked to free the statement on the attachment it was prepared on.
    // Otherwise only the local reference is dropped.
    if (m_stmt && db && db->attachment() == m_preparedOn) {
        try {
            Status st;
            m_stmt->free(&st); // gives the statement back on success
            // After a successful free, the handle is disowned instead of being released through
            // the reference.
            m_stmt.disown();
        } catch (const FbException &e) {
            // A failure is passed to noteLoss and not thrown, so free keeps its promise never to
            // throw.
            noteLoss(db, e);
        }
    }
    m_stmt.reset();
    m_preparedOn = nullptr;
    m_columns.clear();
    m_messageLength = 0;
}

bool Statement::hasCursor(Status &st) const
{
    return m_stmt->getFlags(&st) & IStatement::FLAG_HAS_CURSOR;
}

void Statement::executed()
{
    m_rowsAffected = -1;
    m_affectedPending = true;
}

void Statement::forgetAffected()
{
    m_rowsAffected = -1;
    m_affectedPending = false;
}

int Statement::rowsAffected(Database *db)
{
    settleAffected(db);
    return m_rowsAffected;
}

void Statement::settleAffected(Database *db)
{
    if (!m_affectedPending)
        return;
    // The flag is cleared before asking, so a failed or skipped request is never repeated and the
    // count stays -1.
    m_affectedPending = false;
    if (!m_stmt || !db || db->attachment() != m_preparedOn || abandoned(db))
        return;
    try {
        Status st;
        m_rowsAffected = int(m_stmt->getAffectedRecords(&st));
    } catch (const FbException &) {
        // If the server cannot give a count, it reads as -1, the same as unknown.
        m_rowsAffected = -1;
    }
}

} // namespace db::internal
