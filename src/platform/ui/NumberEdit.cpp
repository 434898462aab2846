#include "NumberEdit.h"
#include "EntryRules.h"
#include "platform/NumberText.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpressionValidator>
#include <cmath>

namespace ui {

namespace {
QLocale ptBR() { return QLocale(QLocale::Portuguese, QLocale::Brazil); }

bool isDigitPlace(QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('#'); }

// Adds one unit in the last place of a string of decimal digits.
QString increment(QString digits)
{
    int i = int(digits.size()) - 1;
    for (; i >= 0; --i) {
        if (digits[i] == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
    }
    return QLatin1Char('1') + digits;
}

// The text a box shows while it is being edited: plain digits and a comma.
QString editingText(double value, int decimals)
{
    QString s = QString::number(value, 'f', decimals);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QStringLiteral("-0"))
        s = QStringLiteral("0");
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

double roundTo(double value, int decimals)
{
    return QString::number(value, 'f', decimals).toDouble();
}
} // namespace

QString formatNumber(double value, const QString &displayFormat)
{
    const QLocale loc = ptBR();
    const QStringList sections = displayFormat.split(QLatin1Char(';'));
    QString f = sections.value(0);
    bool negative = value < 0;
    if (value == 0 && sections.size() >= 3 && !sections[2].isEmpty()) {
        f = sections[2];
    } else if (negative && sections.size() >= 2 && !sections[1].isEmpty()) {
        f = sections[1]; // carries its own sign
        value = -value;
        negative = false;
    }
    int first = -1, last = -1;
    for (int i = 0; i < f.size(); ++i)
        if (isDigitPlace(f[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0)
        return shortestNumber(value, loc);

    const QString prefix = f.left(first);
    const QString suffix = f.mid(last + 1);
    const QString pat = f.mid(first, last - first + 1);
    const int dot = pat.indexOf(QLatin1Char('.'));
    QString intPat = dot < 0 ? pat : pat.left(dot);
    const QString decPat = dot < 0 ? QString() : pat.mid(dot + 1);
    int decimals = 0, minDecimals = 0;
    for (QChar c : decPat) {
        if (isDigitPlace(c))
            ++decimals;
        if (c == QLatin1Char('0'))
            minDecimals = decimals;
    }
    const bool thousands = intPat.contains(QLatin1Char(','));
    intPat.remove(QLatin1Char(','));
    int minInt = 0;
    for (QChar c : intPat)
        if (c == QLatin1Char('0'))
            ++minInt;

    // A single literal standing after every third digit place from the right
    // ("### ### ##0") is a group separator: it goes on for longer numbers.
    QChar literalGroup;
    if (!thousands) {
        bool regular = true;
        int places = 0;
        for (int i = int(intPat.size()) - 1; i >= 0 && regular; --i) {
            const QChar c = intPat[i];
            if (isDigitPlace(c)) {
                ++places;
            } else if (places == 0 || places % 3 != 0 || (!literalGroup.isNull() && c != literalGroup)
                       || (i > 0 && !isDigitPlace(intPat[i - 1]))) {
                regular = false;
            } else {
                literalGroup = c;
            }
        }
        if (!regular)
            literalGroup = QChar();
    }

    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(std::fabs(value) * scale) / scale;
    const QString plain = QString::number(rounded, 'f', decimals);
    QString intDigits = plain.section(QLatin1Char('.'), 0, 0);
    QString frac = decimals > 0 ? plain.section(QLatin1Char('.'), 1, 1) : QString();
    while (frac.size() > minDecimals && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    while (intDigits.startsWith(QLatin1Char('0')))
        intDigits.remove(0, 1);
    while (intDigits.size() < minInt)
        intDigits.prepend(QLatin1Char('0'));

    QString out;
    int di = int(intDigits.size()) - 1;
    int placed = 0;
    for (int i = int(intPat.size()) - 1; i >= 0; --i) {
        const QChar c = intPat[i];
        if (isDigitPlace(c)) {
            if (di >= 0) {
                if (thousands && placed > 0 && placed % 3 == 0)
                    out.prepend(loc.groupSeparator());
                out.prepend(intDigits[di--]);
                ++placed;
            }
        } else if (di >= 0) {
            out.prepend(c); // a literal shows only with digits on its left
        }
    }
    while (di >= 0) {
        if (placed > 0 && placed % 3 == 0) {
            if (thousands)
                out.prepend(loc.groupSeparator());
            else if (!literalGroup.isNull())
                out.prepend(literalGroup);
        }
        out.prepend(intDigits[di--]);
        ++placed;
    }
    QString result = prefix + out;
    if (!frac.isEmpty())
        result += loc.decimalPoint() + frac;
    result += suffix;
    if (negative && rounded != 0)
        result.prepend(QLatin1Char('-'));
    return result;
}

NumberReading readNumber(const QString &text, int decimals, double minimum, double maximum)
{
    NumberReading r;
    QString t = text.trimmed();
    if (t.isEmpty())
        return r;
    r.empty = false;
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
    if (frac.contains(QLatin1Char('.'))) {
        r.problem = NumberReading::Point;
        return r;
    }
    if (whole.isEmpty() && frac.isEmpty()) {
        r.problem = NumberReading::NotANumber;
        return r;
    }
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
    if (comma >= 0 && decimals == 0) {
        r.problem = NumberReading::Fraction;
        return r;
    }
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    // Round half away from zero on the typed digits, so the value is what
    // the box then shows.
    if (frac.size() > decimals) {
        const bool up = frac[decimals].unicode() >= '5';
        frac = frac.left(decimals);
        if (up) {
            const QString all = increment(whole + frac);
            whole = all.left(all.size() - frac.size());
            frac = all.right(frac.size());
        }
    }
    bool ok = false;
    double v = (frac.isEmpty() ? whole : whole + QLatin1Char('.') + frac).toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        r.problem = NumberReading::OutOfRange;
        return r;
    }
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
    connect(this, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!m_showing)
            read(t);
    });
}

void NumberEdit::read(const QString &text)
{
    NumberReading r = readNumber(text, m_decimals, m_min, m_max);
    if (m_digitsOnly && !r.empty) {
        for (QChar c : text.trimmed())
            if (!(c.unicode() >= '0' && c.unicode() <= '9'))
                r.problem = NumberReading::NotDigits;
    }
    m_problem = r.problem;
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
        const QString fmt = m_decimals > 0 ? QStringLiteral("#,##0.") + QString(m_decimals, QLatin1Char('#'))
                                           : QStringLiteral("#,##0");
        return QStringLiteral("O valor \"%2\" em \"%1\" está fora dos limites: informe um número de %3 a %4.")
            .arg(caption, typed, formatNumber(m_min, fmt), formatNumber(m_max, fmt));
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
    showText(m_empty ? QString() : formatNumber(m_value, m_format));
}

} // namespace ui
