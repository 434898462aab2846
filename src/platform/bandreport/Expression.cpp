/*
 * Evaluates expressions by recursive descent, computing while parsing. parseSum folds terms joined
 * by '+', and parseTerm reads string literals, numbers, parenthesised sums, <...> names and bare
 * or double-quoted names. Names are resolved through the ExpressionContext. A syntax error or an
 * unknown name throws ReportError. expandText finds each bracketed expression in memo text,
 * skipping brackets inside quotes, and replaces it by displayText of its value.
 */
#include "Expression.h"
#include "platform/db/ValueText.h"

namespace bandreport {

namespace {

bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isIntegral(const QVariant &v)
{
    // Booleans, strings and dates are not numeric here, so '+' concatenates their texts.
    return isNumeric(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

bool isNameChar(QChar c)
{
    // '#' counts as a name character so "Page#" reads as one name. A term starting with a digit is
    // read as a number before names are tried.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#');
}

class Parser {
public:
    Parser(const QString &text, const ExpressionContext &context) : m_text(text), m_ctx(context) {}

    QVariant parse()
    {
        QVariant v = parseSum();
        skipBlanks();
        // Anything left after the whole sum fails, such as the second name in "A B".
        if (m_pos < m_text.size())
            fail(QStringLiteral("caractere inesperado '%1'").arg(m_text.at(m_pos)));
        return v;
    }

private:
    [[noreturn]] void fail(const QString &why) const
    {
        throw ReportError(QStringLiteral("Expressão inválida [%1]: %2").arg(m_text, why));
    }

    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    bool peek(QChar c)
    {
        skipBlanks();
        return m_pos < m_text.size() && m_text.at(m_pos) == c;
    }

    QVariant parseSum()
    {
        QVariant left = parseTerm();
        while (peek(QLatin1Char('+'))) {
            ++m_pos;
            const QVariant right = parseTerm();
            if (isNumeric(left) && isNumeric(right)) {
                // Two integer values add as qint64. If either is a double or float, both add as
                // doubles: 1 + 2.5 gives 3.5.
                if (isIntegral(left) && isIntegral(right))
                    left = left.toLongLong() + right.toLongLong();
                else
                    left = left.toDouble() + right.toDouble();
            } else {
                // Otherwise the display texts are joined, null giving empty text. Folding goes
                // left to right, so 1 + 2 + 'x' gives "3x" but 'x' + 1 + 2 gives "x12".
                left = displayText(left) + displayText(right);
            }
        }
        return left;
    }

    QString quoted(QChar quote)
    {
        // m_pos is on the opening quote; a doubled quote stands for one.
        QString out;
        ++m_pos;
        while (true) {
            if (m_pos >= m_text.size())
                fail(QStringLiteral("texto sem aspas de fechamento"));
            const QChar c = m_text.at(m_pos++);
            if (c == quote) {
                // A doubled quote inside the literal adds one quote and reading goes on: 'it''s'
                // gives it's.
                if (m_pos < m_text.size() && m_text.at(m_pos) == quote) {
                    out += quote;
                    ++m_pos;
                    continue;
                }
                return out;
            }
            out += c;
        }
    }

    QString name()
    {
        skipBlanks();
        // A double-quoted name may hold any characters, spaces included.
        if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('"'))
            return quoted(QLatin1Char('"'));
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && isNameChar(m_text.at(m_pos)))
            ++m_pos;
        if (m_pos == start)
            fail(QStringLiteral("nome esperado"));
        return m_text.mid(start, m_pos - start);
    }

    QVariant lookup(const QString &source, const QString &field)
    {
        QVariant v;
        if (!m_ctx.resolve(source, field, v)) {
            // The message shows a qualified name as source."field" whichever way it was written.
            const QString full = source.isEmpty() ? field : source + QLatin1String(".\"") + field + QLatin1Char('"');
            throw ReportError(QStringLiteral("Identificador desconhecido: %1").arg(full));
        }
        return v;
    }

    QVariant qualifiedName()
    {
        const QString first = name();
        // Only one level of qualification is read; peek skips blanks, so "src . FIELD" also works.
        if (peek(QLatin1Char('.'))) {
            ++m_pos;
            const QString second = name();
            return lookup(first, second);
        }
        return lookup(QString(), first);
    }

    QVariant parseTerm()
    {
        skipBlanks();
        if (m_pos >= m_text.size())
            fail(QStringLiteral("fim inesperado"));
        const QChar c = m_text.at(m_pos);
        // A single quote starts a string value; a double quote starts a name (see name()).
        if (c == QLatin1Char('\''))
            return quoted(QLatin1Char('\''));
        if (c == QLatin1Char('(')) {
            ++m_pos;
            const QVariant v = parseSum();
            if (!peek(QLatin1Char(')')))
                fail(QStringLiteral("')' esperado"));
            ++m_pos;
            return v;
        }
        // Angle brackets wrap a qualified name and resolve just like a bare one.
        if (c == QLatin1Char('<')) {
            ++m_pos;
            const QVariant v = qualifiedName();
            if (!peek(QLatin1Char('>')))
                fail(QStringLiteral("'>' esperado"));
            ++m_pos;
            return v;
        }
        if (c.isDigit()) {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && m_text.at(m_pos).isDigit())
                ++m_pos;
            bool real = false;
            // A fraction needs a digit after the point. In "12." the point stays unread and
            // parse() then fails on it. There is no sign, so "-1" fails as an unexpected
            // character.
            if (m_pos + 1 < m_text.size() && m_text.at(m_pos) == QLatin1Char('.') && m_text.at(m_pos + 1).isDigit()) {
                real = true;
                ++m_pos;
                while (m_pos < m_text.size() && m_text.at(m_pos).isDigit())
                    ++m_pos;
            }
            const QString digits = m_text.mid(start, m_pos - start);
            if (real)
                return digits.toDouble();
            bool ok = false;
            const qlonglong n = digits.toLongLong(&ok);
            // Digit strings too long for qint64 fall back to a double.
            return ok ? QVariant(n) : QVariant(digits.toDouble());
        }
        if (c == QLatin1Char('"') || isNameChar(c))
            return qualifiedName();
        fail(QStringLiteral("caractere inesperado '%1'").arg(c));
    }

    // A reference to the caller's text: each Parser lives only inside evaluateExpression's single
    // statement.
    const QString &m_text;
    const ExpressionContext &m_ctx;
    qsizetype m_pos = 0;
};

// Position of the "]" closing the expression that starts after `open`, or -1.
qsizetype closingBracket(const QString &text, qsizetype open)
{
    QChar quote;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            // Inside quotes everything up to the matching quote is skipped, so a "]" in a string
            // literal does not close the expression.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            quote = c;
        else if (c == QLatin1Char(']'))
            return i;
    }
    return -1;
}

} // namespace

QVariant evaluateExpression(const QString &expression, const ExpressionContext &context)
{
    return Parser(expression, context).parse();
}

QString expandText(const QString &text, const ExpressionContext &context, const DisplayFormat &format)
{
    QString out;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('['), pos);
        if (open < 0) {
            out += QStringView(text).mid(pos);
            break;
        }
        const qsizetype close = closingBracket(text, open);
        // An unclosed "[" or an empty "[]" is copied with its "[", and scanning resumes right
        // after it, so "a[b" stays "a[b".
        if (close < 0 || close == open + 1) {
            out += QStringView(text).mid(pos, open + 1 - pos);
            pos = open + 1;
            continue;
        }
        out += QStringView(text).mid(pos, open - pos);
        // The inner text is evaluated on its own, and its value is shown with the memo's format.
        out += displayText(evaluateExpression(text.mid(open + 1, close - open - 1), context), format);
        pos = close + 1;
    }
    return out;
}

QString displayText(const QVariant &value, const DisplayFormat &format)
{
    return db::valueText(value, format.pattern);
}

QString quoteString(const QString &text)
{
    QString inner = text;
    // The inverse of Parser::quoted: it's becomes 'it''s'.
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

} // namespace bandreport
