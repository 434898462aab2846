// The query's life: its text, running a statement (its prepared form is
// Statement's, its values Binding's), execution without a result set,
// columns and calculated fields.
#include "QueryInternal.h"

using namespace Firebird;

namespace db {

using namespace internal;

// Closes any open cursor before freeing the statement that produced it, drops the output row kept
// by execSql(), and rebuilds the column list from what the statement now reports; the calculated
// fields stay appended after it.
void Query::Private::freeStatement()
{
    result.closeCursor(db);
    statement.free(db);
    result.hasExecRow = false;
    rebuildColumns();
}

// Statement columns come first and calculated fields after them, so stmtColumns is also the index
// of the first calculated field. colsOf records the statement generation this list was built from,
// which begin() compares after preparing.
void Query::Private::rebuildColumns()
{
    cols = statement.columns();
    stmtColumns = cols.size();
    colsOf = statement.generation();
    for (const CalcDef &c : calcDefs) {
        Column col;
        col.name = c.name;
        col.type = c.type;
        col.calc = true;
        cols.append(col);
    }
    colIndex.clear();
    // Filled from the last column to the first, so when two columns share an upper-cased name the
    // lookup returns the first of them.
    for (int i = cols.size() - 1; i >= 0; --i)
        colIndex.insert(cols[i].name.toUpper(), i);
}

// Checked in this order (database given, database open, text not blank), each failing with DbError
// before anything is sent to the server.
void Query::Private::requireStatement() const
{
    if (!db)
        throw DbError(QStringLiteral("Consulta sem banco de dados"));
    if (!db->isOpen())
        throw DbError(QStringLiteral("Banco de dados não conectado"));
    if (statement.sql().trimmed().isEmpty())
        throw DbError(QStringLiteral("Comando SQL vazio"));
}

Transaction *Query::Private::requireTransaction() const
{
    Transaction *t = transaction();
    if (!t)
        throw DbError(QStringLiteral("Consulta sem transação"));
    return t;
}

// The order matters. Unset parameters are refused before prepare, so nothing reaches the server.
// Columns are rebuilt after prepare because prepare can produce a new generation. The previous
// run's output row and remembered blobs are dropped, because they belong to the last execution.
ITransaction *Query::Private::begin(Status &st, Transaction *t, Binding::Input &in)
{
    // Caught before anything reaches the server: a parameter nobody set.
    const QStringList missing = unboundNames();
    if (!missing.isEmpty())
        throw DbError(missing.size() == 1 ? QStringLiteral("Parâmetro sem valor: %1.").arg(missing.first())
                                          : QStringLiteral("Parâmetros sem valor: %1.").arg(missing.join(QStringLiteral(", "))));
    ITransaction *tra = t->handle();
    statement.prepare(db, st, tra);
    if (colsOf != statement.generation())
        rebuildColumns();
    // Blob parameters are written through writeBlob on this same transaction, and the input
    // message carries the ids it returns.
    binding.build(st, statement.inputMetadata(), statement.positions(),
                  [&](const QByteArray &data) { return writeBlob(st, tra, data); }, in);
    result.hasExecRow = false;
    result.blobs.clear();
    statement.forgetAffected();
    return tra;
}

// On the database's aboutToClose the query closes its cursor and frees its statement, so neither
// outlives the attachment they were made on.
Query::Query(Database *db, Transaction *tr, QObject *parent) : QObject(parent), d(std::make_unique<Private>())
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
    d->freeStatement();
}

Database *Query::database() const { return d->db; }
Transaction *Query::transaction() const { return d->transaction(); }

// Setting the same transaction is a no-op; any other closes first, so a cursor opened under the
// old transaction is not kept.
void Query::setTransaction(Transaction *tr)
{
    if (tr == d->tr)
        return;
    close();
    d->tr = tr;
}

// Identical text returns early and keeps an open cursor and the last output row; any change closes
// and re-derives columns and parameter positions.
void Query::setSql(const QString &sql)
{
    if (sql == d->statement.sql())
        return;
    close();
    d->result.hasExecRow = false; // the last run's output row belongs to the old text
    d->statement.setSql(d->db, sql);
    d->rebuildColumns();
    // A value set for the text before stays only for a name this one has too.
    d->binding.keepOnly(d->statement.positions());
}

void Query::setSql(const QStringList &lines) { setSql(lines.join(QLatin1Char('\n'))); }
QString Query::sql() const { return d->statement.sql(); }

// Closes because the buffer's contents depend on the mode it was filled under.
void Query::setUnidirectional(bool on)
{
    if (on == d->unidirectional)
        return;
    close();
    d->unidirectional = on;
}

// Closes first because each buffered row's calc slots are sized from calcDefs when the result is
// reset. Names are not checked for duplicates: fieldIndex and setCalcValue both resolve to the
// first match.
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

// calcTarget is non-null only while runCalc is calling the handler. Position i in calcDefs is slot
// i of the row's calc array: with fields A and B, setCalcValue("b") writes calcTarget[1].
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

// A statement with a cursor is opened and closed at once, and its rows are discarded. Any other
// statement executes into execMsg, which field() reads afterwards when the statement has output
// columns.
void Query::execSql()
{
    close();
    d->run([&](Status &st, ITransaction *tra, Binding::Input &in) {
        IStatement *stmt = d->statement.handle();
        IMessageMetadata *out = d->statement.outputMetadata();
        if (d->statement.hasCursor(st)) {
            FbRef<IResultSet> rs(stmt->openCursor(&st, tra, in.meta.get(), in.data(), out, 0));
            rs->close(&st); // gives the result set back on success
            rs.disown();
        } else {
            ResultBuffer &r = d->result;
            // A zero message length leaves execMsg empty, and then a null output buffer is passed.
            r.execMsg.assign(d->statement.messageLength(), 0);
            stmt->execute(&st, tra, in.meta.get(), in.data(), out, r.execMsg.empty() ? nullptr : r.execMsg.data());
            if (d->stmtColumns > 0) {
                r.execCalc = QVector<QVariant>(d->calcDefs.size());
                // Key -1 marks a row that is not in the fetch buffer.
                d->runCalc(r.execMsg.data(), r.execCalc.data(), -1);
                r.hasExecRow = true;
            }
        }
        d->statement.executed();
    });
}

int Query::rowsAffected() const { return d->statement.rowsAffected(d->db); }

int Query::fieldCount() const { return d->cols.size(); }

// Known once the statement has been prepared (by open() or execSql()).
int Query::fieldIndex(const QString &name) const { return d->colIndex.value(name.trimmed().toUpper(), -1); }

// An index out of range gives an empty name rather than throwing; field(int) is the throwing form.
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
