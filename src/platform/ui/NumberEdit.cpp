/*
 * Reads numbers typed by Brazilian rules and keeps NumberEdit's value, problem and shown text in
 * step. Every text change not made by showText goes through read(), which runs readNumber and
 * stores the value, the problem and a tooltip from check(). Focus decides what is shown: plain
 * digits and a comma while focused, the display format after that. A refused text is never
 * replaced. Values set from code are rounded through a decimal form first.
 */
#include "NumberEdit.h"
#include "EntryRules.h"
#include "platform/Decimal.h"
#include "platform/NumberFormat.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpressionValidator>
#include <cmath>

namespace ui {

namespace {

// The box's value as decimal digits: the 15 significant digits the display
// formats keep, rounded to the box's decimals in decimal.
numbers::Decimal decimalOf(double value, int decimals)
{
    // 2.345 is stored in binary just below itself; read to 15 digits it becomes 2.34500000000000
    // and rounds to 2.35, not 2.34.
    return numbers::Decimal::fromDouble(value, 15).rounded(decimals);
}

// The text a box shows while it is being edited: plain digits and a comma.
QString editingText(double value, int decimals)
{
    return decimalOf(value, decimals).toString(QLatin1Char(','));
}

double roundTo(double value, int decimals)
{
    return decimalOf(value, decimals).toDouble();
}
} // namespace

NumberReading readNumber(const QString &text, int decimals, double minimum, double maximum)
{
    NumberReading r;
    QString t = text.trimmed();
    if (t.isEmpty())
        return r;
    r.empty = false;
    // Only one leading '-' is allowed: in "--5" the second one is a bad character.
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative)
        t.remove(0, 1);
    for (QChar c : t)
        if (!(c.unicode() >= '0' && c.unicode() <= '9') && c != QLatin1Char('.') && c != QLatin1Char(',')) {
            r.problem = NumberReading::NotANumber;
            return r;
        }
    const int comma = t.indexOf(QLatin1Char(','));
    if (comma != t.lastIndexOf(QLatin1Char(','))) {
        r.problem = NumberReading::NotANumber;
        return r;
    }
    QString whole = comma < 0 ? t : t.left(comma);
    QString frac = comma < 0 ? QString() : t.mid(comma + 1);
    // A point after the comma can never be a thousands separator, so "1,5.0" is Point.
    if (frac.contains(QLatin1Char('.'))) {
        r.problem = NumberReading::Point;
        return r;
    }
    // Texts with no digits at all, such as "-" or ",", are NotANumber.
    if (whole.isEmpty() && frac.isEmpty()) {
        r.problem = NumberReading::NotANumber;
        return r;
    }
    // Every group after the first must hold exactly three digits and the first must hold one to
    // three: "1.230" reads 1230, while "1230.5" and "12.5" are Point.
    if (whole.contains(QLatin1Char('.'))) {
        const QStringList groups = whole.split(QLatin1Char('.'));
        bool placed = !groups[0].isEmpty() && groups[0].size() <= 3;
        for (int i = 1; i < groups.size(); ++i)
            placed = placed && groups[i].size() == 3;
        if (!placed) {
            r.problem = NumberReading::Point;
            return r;
        }
        whole = groups.join(QString());
    }
    // Any comma is refused in a whole-number box, even "5," with nothing after it.
    if (comma >= 0 && decimals == 0) {
        r.problem = NumberReading::Fraction;
        return r;
    }
    // A bare fraction such as ",5" reads as 0,5.
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    // Rounded half away from zero on the typed digits, so the value is what
    // the box then shows.
    const std::optional<numbers::Decimal> typed =
        numbers::Decimal::parse(frac.isEmpty() ? whole : whole + QLatin1Char('.') + frac);
    // The value is rounded to the box's decimals, so "1.234,567" with 2 decimals gives 1234.57. A
    // failed parse or an infinite result counts as OutOfRange.
    double v = typed ? typed->rounded(decimals).toDouble() : 0;
    if (!typed || !std::isfinite(v)) {
        r.problem = NumberReading::OutOfRange;
        return r;
    }
    // Zero is never negated, so "-0" reads as 0 rather than -0.
    if (negative && v != 0)
        v = -v;
    r.value = v;
    if (v < minimum || v > maximum)
        r.problem = NumberReading::OutOfRange;
    return r;
}

NumberEdit::NumberEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    updateValidator();
    // Texts set by showText are the box's own formatting and are not read again.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!m_showing)
            read(t);
    });
}

void NumberEdit::read(const QString &text)
{
    NumberReading r = readNumber(text, m_decimals, m_min, m_max);
    // In a digits-only box, any non-digit, even a leading '-', turns an otherwise readable text
    // into NotDigits.
    if (m_digitsOnly && !r.empty) {
        for (QChar c : text.trimmed())
            if (!(c.unicode() >= '0' && c.unicode() <= '9'))
                r.problem = NumberReading::NotDigits;
    }
    m_problem = r.problem;
    // A refused text counts as empty with value 0; the tooltip carries check()'s message, which is
    // empty when the text is accepted.
    m_empty = r.empty || r.problem != NumberReading::None;
    m_value = m_empty ? 0.0 : r.value;
    setToolTip(check());
}

void NumberEdit::updateValidator()
{
    // Keys and pastes that can never make a number are not taken at all.
    const QString re = m_digitsOnly ? QStringLiteral("[0-9]*")
                       : m_min < 0  ? QStringLiteral("-?[0-9.,]*")
                                    : QStringLiteral("[0-9.,]*");
    setValidator(new QRegularExpressionValidator(QRegularExpression(re), this));
}

void NumberEdit::setDisplayFormat(const QString &format)
{
    m_format = format;
    // While the box is focused the editing text stays; the new format shows on focus loss.
    if (!hasFocus())
        showFormatted();
}

void NumberEdit::setDecimals(int decimals)
{
    m_decimals = decimals;
}

void NumberEdit::setDigitsOnly(bool on)
{
    m_digitsOnly = on;
    updateValidator();
    // The current text is read again, since the digits-only rule may change its problem.
    read(text());
}

void NumberEdit::setRange(double minimum, double maximum)
{
    m_min = minimum;
    m_max = maximum;
    updateValidator();
}

double NumberEdit::value() const { return m_empty ? 0.0 : m_value; }
bool NumberEdit::isEmpty() const { return m_empty; }

void NumberEdit::setValue(double value)
{
    // Setting a value clears any refusal and shows the value in the form that matches the focus.
    m_value = roundTo(value, m_decimals);
    m_empty = false;
    m_problem = NumberReading::None;
    setToolTip(QString());
    if (hasFocus())
        showText(editingText(m_value, m_decimals));
    else
        showFormatted();
}

void NumberEdit::clearValue()
{
    m_value = 0;
    m_empty = true;
    m_problem = NumberReading::None;
    setToolTip(QString());
    // showText keeps the empty text from being read back.
    showText(QString());
}

QString NumberEdit::check() const
{
    const QString caption = entryCaption(this);
    const QString typed = text().trimmed();
    switch (m_problem) {
    case NumberReading::None:
        return QString();
    case NumberReading::NotANumber:
        return QStringLiteral("O valor \"%2\" em \"%1\" não é um número válido.").arg(caption, typed);
    case NumberReading::Point:
        return QStringLiteral("O valor \"%2\" em \"%1\" não é um número válido: use a vírgula para os decimais; "
                              "o ponto só separa os milhares, como em 1.230,5.")
            .arg(caption, typed);
    case NumberReading::Fraction:
        return QStringLiteral("O valor \"%2\" em \"%1\" não é válido: informe um número inteiro, sem vírgula.")
            .arg(caption, typed);
    case NumberReading::NotDigits:
        return QStringLiteral("O valor \"%2\" em \"%1\" não é válido: informe apenas algarismos.").arg(caption, typed);
    case NumberReading::OutOfRange: {
        // The limits are printed with one '#' per decimal: 2 decimals give "#,##0.##", and 0
        // decimals give "#,##0".
        const QString fmt = m_decimals > 0 ? QStringLiteral("#,##0.") + QString(m_decimals, QLatin1Char('#'))
                                           : QStringLiteral("#,##0");
        return QStringLiteral("O valor \"%2\" em \"%1\" está fora dos limites: informe um número de %3 a %4.")
            .arg(caption, typed, numbers::formatFloat(m_min, fmt), numbers::formatFloat(m_max, fmt));
    }
    }
    return QString();
}

void NumberEdit::showText(const QString &text)
{
    m_showing = true;
    setText(text);
    m_showing = false;
}

void NumberEdit::focusInEvent(QFocusEvent *event)
{
    if (m_problem == NumberReading::None)
        showText(m_empty ? QString() : editingText(m_value, m_decimals));
    QLineEdit::focusInEvent(event);
    // Focus returning from a pop-up keeps the cursor where it was instead of selecting everything.
    if (event->reason() != Qt::PopupFocusReason)
        selectAll();
}

void NumberEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    showFormatted();
}

void NumberEdit::keyPressEvent(QKeyEvent *event)
{
    // The keypad's decimal key gives a point or a comma depending on the
    // keyboard; in a number box it always means the decimal comma.
    if ((event->modifiers() & Qt::KeypadModifier)
        && (event->key() == Qt::Key_Period || event->key() == Qt::Key_Comma || event->key() == Qt::Key_Delete)
        && (event->text() == QLatin1String(".") || event->text() == QLatin1String(","))) {
        // In a whole-number or read-only box the key is consumed without typing anything.
        if (m_decimals > 0 && !isReadOnly())
            insert(QStringLiteral(","));
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void NumberEdit::showFormatted()
{
    // A refused text stays as typed, so the operator sees what to correct;
    // the box's tip tells why.
    if (m_problem != NumberReading::None)
        return;
    showText(m_empty ? QString() : numbers::formatFloat(m_value, m_format));
}

} // namespace ui
