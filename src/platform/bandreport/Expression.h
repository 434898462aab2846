#pragma once

#include <QString>
#include <QVariant>
#include <stdexcept>

namespace bandreport {

// Raised while a report is prepared: an expression that does not parse, an
// unknown name, a data source that fails.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// How a memo shows the values of its expressions: a display format as the
// grids take it (db::valueText), a number format ("#,##0.00") or a date and
// time pattern ("dd/MM/yyyy"); empty for the plain text.
struct DisplayFormat {
    QString pattern;
};

// Gives values to the names an expression uses: `name` alone (source empty)
// or `source."name"`. Returns false for an unknown name.
class ExpressionContext {
public:
    virtual ~ExpressionContext() = default;
    virtual bool resolve(const QString &source, const QString &name, QVariant &value) const = 0;
};

// Evaluates one expression: string literals in single quotes (a doubled
// quote stands for one), numbers, names (`FIELD`, `variable`, `Page#`,
// `source."FIELD"`, `source.FIELD`, `<source."FIELD">`), parentheses and `+`
// (sum of two numbers, otherwise concatenation of their texts).
// Throws ReportError.
QVariant evaluateExpression(const QString &expression, const ExpressionContext &context);

// Replaces every [expression] of a memo text by its value's text. A "[" without
// a closing "]" is kept as written. Throws ReportError.
QString expandText(const QString &text, const ExpressionContext &context,
                   const DisplayFormat &format = DisplayFormat());

// The text of a value, as a grid shows it (db::valueText): null as empty
// text; integers as digits; other numbers in their shortest form (up to 15
// significant digits) with the decimal comma and no grouping; dates
// dd/MM/yyyy, date-times dd/MM/yyyy HH:mm:ss, times HH:mm:ss.
QString displayText(const QVariant &value, const DisplayFormat &format = DisplayFormat());

// The text as a string literal of the expression language: between single
// quotes, each quote inside doubled.
QString quoteString(const QString &text);

} // namespace bandreport
