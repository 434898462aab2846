// The statement and its life: SQL text, prepare, execution without a result
// set, columns and calculated fields. Binding, the fetch buffer, blobs and
// value conversions live in the other Query*.cpp files.
#include "QueryInternal.h"

#include <QRegularExpression>

using namespace Firebird;

namespace db {

using namespace internal;

void Query::Private::parse()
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
void Query::Private::settleAffected()
{
    if (!affectedPending)
        return;
    affectedPending = false;
    if (!stmt || !db || db->attachment() != preparedOn || abandoned(db))
        return;
    try {
        Status st;
        rowsAffected = int(stmt->getAffectedRecords(&st));
    } catch (const FbException &) {
        rowsAffected = -1;
    }
}

void Query::Private::freeStatement()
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
    messageLength = 0;
    hasExecRow = false;
}

void Query::Private::closeCursor()
{
    if (!rs)
        return;
    if (abandoned(db)) { // no word to a dead attachment
        rs = nullptr;
        return;
    }
    try {
        Status st;
        rs->close(&st);
        rs = nullptr;
    } catch (const FbException &e) {
        noteLoss(db, e);
    }
    releaseQuietly(rs);
}

void Query::Private::rebuildColumns()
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

void Query::Private::prepare(Status &st, ITransaction *tra)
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
    messageLength = outMeta->getMessageLength(&st);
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

void Query::Private::requireStatement() const
{
    if (!db)
        throw DbError(QStringLiteral("Consulta sem banco de dados"));
    if (!db->isOpen())
        throw DbError(QStringLiteral("Banco de dados não conectado"));
    if (sql.trimmed().isEmpty())
        throw DbError(QStringLiteral("Comando SQL vazio"));
}

Transaction *Query::Private::requireTransaction() const
{
    Transaction *t = transaction();
    if (!t)
        throw DbError(QStringLiteral("Consulta sem transação"));
    return t;
}

ITransaction *Query::Private::begin(Status &st, Transaction *t, Input &in)
{
    ITransaction *tra = t->handle();
    prepare(st, tra);
    buildInput(st, tra, in);
    hasExecRow = false;
    blobs.clear();
    rowsAffected = -1;
    affectedPending = false;
    return tra;
}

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
}

void Query::setSql(const QStringList &lines) { setSql(lines.join(QLatin1Char('\n'))); }
QString Query::sql() const { return d->sql; }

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
    if (!d->calcTarget)
        throw DbError(QStringLiteral("Campo calculado %1 só pode ser definido no cálculo da linha").arg(name));
    // the calculated fields are few: a plain scan spares a lookup key per row
    for (int i = 0; i < d->calcDefs.size(); ++i)
        if (d->calcDefs[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            d->calcTarget[i] = value;
            return;
        }
    throw DbError(QStringLiteral("Campo calculado %1 não encontrado").arg(name));
}

void Query::execSql()
{
    close();
    d->run([&](Status &st, ITransaction *tra, Private::Input &in) {
        if (d->stmt->getFlags(&st) & IStatement::FLAG_HAS_CURSOR) {
            IResultSet *rs = d->stmt->openCursor(&st, tra, in.meta, in.data(), d->outMeta, 0);
            try {
                rs->close(&st);
            } catch (...) {
                rs->release();
                throw;
            }
        } else {
            d->execMsg.assign(d->messageLength, 0);
            d->stmt->execute(&st, tra, in.meta, in.data(), d->outMeta, d->execMsg.empty() ? nullptr : d->execMsg.data());
            if (d->stmtColumns > 0) {
                d->execCalc = QVector<QVariant>(d->calcDefs.size());
                d->runCalc(d->execMsg.data(), d->execCalc.data(), -1);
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

int Query::fieldCount() const { return d->cols.size(); }

int Query::fieldIndex(const QString &name) const
{
    if (d->cols.isEmpty() && !d->sql.isEmpty() && d->db && d->db->isOpen()) {
        // statement columns are known only after prepare
        try {
            if (Transaction *t = d->transaction())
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

} // namespace db
