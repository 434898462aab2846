#include "NumberEdit.h"
#include "platform/NumberText.h"

#include <QDoubleValidator>
#include <QFocusEvent>
#include <QLocale>
#include <cmath>

namespace ui {

namespace {
QLocale ptBR() { return QLocale(QLocale::Portuguese, QLocale::Brazil); }
}

QString formatNumber(double value, const QString &displayFormat)
{
    const QLocale loc = ptBR();
    if (displayFormat.isEmpty()) {
        return shortestNumber(value, loc);
    }
    const int dot = displayFormat.indexOf(QLatin1Char('.'));
    const int decimals = dot < 0 ? 0 : int(displayFormat.size() - dot - 1);
    const bool grouped = displayFormat.contains(QLatin1Char(','));
    const bool hashOnly = !displayFormat.contains(QLatin1Char('0'));
    // Round half away from zero, as the classic formats do.
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    if (hashOnly && rounded == 0)
        return QString();
    QString s = loc.toString(rounded, 'f', decimals);
    if (!grouped)
        s.remove(loc.groupSeparator());
    if (s == QStringLiteral("-0") || s.startsWith(QStringLiteral("-0,")) ) {
        bool allZero = true;
        for (QChar c : s.mid(1))
            if (c.isDigit() && c != QLatin1Char('0'))
                allZero = false;
        if (allZero)
            s.remove(0, 1);
    }
    return s;
}

double parseNumber(const QString &text, bool *ok)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool good = false;
    const double v = t.toDouble(&good);
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

NumberEdit::NumberEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::textEdited, this, [this](const QString &t) {
        bool ok = false;
        m_value = parseNumber(t, &ok);
        m_empty = t.trimmed().isEmpty() || !ok;
    });
}

void NumberEdit::setDisplayFormat(const QString &format)
{
    m_format = format;
    if (!hasFocus())
        showFormatted();
}

void NumberEdit::setDecimals(int decimals) { m_decimals = decimals; }

double NumberEdit::value() const { return m_empty ? 0.0 : m_value; }
bool NumberEdit::isEmpty() const { return m_empty; }

void NumberEdit::setValue(double value)
{
    m_value = value;
    m_empty = false;
    if (hasFocus())
        setText(formatNumber(value, QString()));
    else
        showFormatted();
}

void NumberEdit::clearValue()
{
    m_value = 0;
    m_empty = true;
    clear();
}

void NumberEdit::focusInEvent(QFocusEvent *event)
{
    setText(m_empty ? QString() : formatNumber(m_value, QString()));
    QLineEdit::focusInEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        selectAll();
}

void NumberEdit::focusOutEvent(QFocusEvent *event)
{
    bool ok = false;
    const double v = parseNumber(text(), &ok);
    m_empty = text().trimmed().isEmpty() || !ok;
    m_value = m_empty ? 0.0 : v;
    if (m_decimals == 0)
        m_value = std::round(m_value);
    QLineEdit::focusOutEvent(event);
    showFormatted();
}

void NumberEdit::showFormatted()
{
    setText(m_empty ? QString() : formatNumber(m_value, m_format));
}

} // namespace ui
