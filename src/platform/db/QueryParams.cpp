// Named parameters and binding: ":NAME" rewritten to "?", the values kept by
// name, and the input message built from them at each execution.
#include "QueryInternal.h"

using namespace Firebird;

namespace db {

using namespace internal;

// A parameter name must start with a letter or underscore, so ":1" or "::" is copied as written;
// after the first character, digits and "$" are also allowed.
static bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
static bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Builds the text sent to the server by replacing each ":NAME" or ':"Name"' outside literals and
// comments with "?". positions gets one upper-case key per "?", in order, and firstNames gets each
// key once, spelt as first written. For example, "A = :id OR B = :Id AND C = :x" becomes "A = ? OR
// B = ? AND C = ?", with positions ID, ID, X and firstNames "id", "x".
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
            // An unterminated literal runs to the end of the text, so qMin keeps the copy inside
            // it.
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
            // The literal ends only at its closing character followed by a quote, and both are
            // copied. Any opener other than the four brackets closes on itself.
            while (j + 1 < n && !(sql[j] == close && sql[j + 1] == QLatin1Char('\'')))
                ++j;
            copyUntil(qMin(n, j + 2));
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            // The newline itself is copied by the plain-character branch on the next pass.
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
                    // An unterminated quoted name is not a parameter: the rest of the text is
                    // copied unchanged.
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
            // Keys are upper-case, so ":id" and ":ID" are the same parameter and both bind to one
            // value.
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
namespace internal {

// Turns a name as a caller writes it into a binding key. For example, " :name " becomes "NAME".
QString paramKey(const QString &name)
{
    QString k = name.trimmed();
    if (k.startsWith(QLatin1Char(':')))
        k.remove(0, 1);
    return k.toUpper();
}

} // namespace internal

// Lists the names with no value, as first written and in order of first appearance. This is the
// upper-case list from the binding mapped back to the statement's own spelling.
QStringList Query::Private::unboundNames()
{
    QStringList out;
    const QStringList missing = binding.unbound(statement.positions());
    for (const QString &name : statement.names())
        if (missing.contains(name.toUpper()))
            out.append(name);
    return out;
}

// A name the statement does not have is a mistake (a misspelt name would
// otherwise leave the real one null): refused at once, naming what is left.
void Query::setParam(const QString &name, const QVariant &value)
{
    const QString key = paramKey(name);
    // With parameter checking off, or for DDL, the statement has no names, so every name is
    // refused here.
    if (!d->statement.hasName(key)) {
        const QStringList missing = d->unboundNames();
        QString text = QStringLiteral("O comando não tem o parâmetro %1.").arg(name.trimmed());
        if (!missing.isEmpty())
            text += QStringLiteral(" Parâmetros sem valor: %1.").arg(missing.join(QStringLiteral(", ")));
        throw DbError(text);
    }
    d->binding.set(key, value);
}

void Query::setParamNull(const QString &name) { setParam(name, QVariant()); }
QVariant Query::param(const QString &name) const { return d->binding.value(paramKey(name)); }
QStringList Query::paramNames() const { return d->statement.names(); }
void Query::clearParams() { d->binding.clear(); }

void Query::setParamCheck(bool on)
{
    // Returns early when nothing changes, so the prepared statement and the open result are kept.
    if (on == d->statement.paramCheck())
        return;
    close();
    d->result.hasExecRow = false; // the last run's output row belongs to the old text
    // Changing the rule frees the prepared statement and reparses the text. Columns are rebuilt
    // and the bound values are trimmed to the positions of the new text.
    d->statement.setParamCheck(d->db, on);
    d->rebuildColumns();
    d->binding.keepOnly(d->statement.positions());
}

bool Query::paramCheck() const { return d->statement.paramCheck(); }

} // namespace db
