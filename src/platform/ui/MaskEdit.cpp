#include "MaskEdit.h"

#include <QCalendarWidget>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace ui {

QString toQtInputMask(const QString &classicMask)
{
    QStringList parts = classicMask.split(QLatin1Char(';'));
    QString mask = parts.value(0);
    const QString blank = parts.size() >= 3 && !parts[2].isEmpty() ? parts[2].left(1) : QStringLiteral("_");
    if (mask.startsWith(QLatin1Char('!')))
        mask.remove(0, 1);
    static const QString qtSpecial = QStringLiteral("AaNnXx90Dd#HhBb><!{}[]\\");
    QString out;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        switch (c.unicode()) {
        case '9': out += QLatin1Char('0'); break;
        case '0': out += QLatin1Char('9'); break;
        case '#': out += QLatin1Char('#'); break;
        case 'L': out += QLatin1Char('A'); break;
        case 'l': out += QLatin1Char('a'); break;
        case 'A': out += QLatin1Char('N'); break;
        case 'a': out += QLatin1Char('n'); break;
        case 'C': out += QLatin1Char('X'); break;
        case 'c': out += QLatin1Char('x'); break;
        case '>': out += QLatin1Char('>'); break;
        case '<': out += QLatin1Char('<'); break;
        case '\\':
            if (i + 1 < mask.size()) {
                ++i;
                if (qtSpecial.contains(mask[i]))
                    out += QLatin1Char('\\');
                out += mask[i];
            }
            break;
        default:
            if (qtSpecial.contains(c))
                out += QLatin1Char('\\');
            out += c;
        }
    }
    return out + QLatin1Char(';') + blank;
}

MaskEdit::MaskEdit(QWidget *parent) : QLineEdit(parent) {}

MaskEdit::MaskEdit(const QString &classicMask, QWidget *parent) : QLineEdit(parent)
{
    setClassicMask(classicMask);
}

void MaskEdit::setClassicMask(const QString &classicMask)
{
    setInputMask(toQtInputMask(classicMask));
}

QString MaskEdit::maskedText() const
{
    return inputMask().isEmpty() ? text() : displayText();
}

void MaskEdit::setMaskedText(const QString &text)
{
    setText(text);
}

bool MaskEdit::isBlank() const
{
    return text().remove(QRegularExpression(QStringLiteral("[^0-9A-Za-z]"))).isEmpty();
}

DateEdit::DateEdit(QWidget *parent) : MaskEdit(QStringLiteral("!99/99/9999;1; "), parent)
{
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("calendarButton"));
    m_button->setText(QStringLiteral("▾"));
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setToolTip(QStringLiteral("Calendário"));
    setTextMargins(0, 0, 20, 0);
    connect(m_button, &QToolButton::clicked, this, &DateEdit::popup);
}

QDate DateEdit::date() const
{
    return QDate::fromString(maskedText().trimmed(), QStringLiteral("dd/MM/yyyy"));
}

void DateEdit::setDate(const QDate &date)
{
    setText(date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString());
}

void DateEdit::resizeEvent(QResizeEvent *event)
{
    MaskEdit::resizeEvent(event);
    const int w = 20;
    m_button->setGeometry(width() - w - 2, 2, w, height() - 4);
}

void DateEdit::popup()
{
    auto *frame = new QWidget(this, Qt::Popup);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *cal = new QCalendarWidget(frame);
    cal->setObjectName(QStringLiteral("calendar"));
    cal->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    if (date().isValid())
        cal->setSelectedDate(date());
    layout->addWidget(cal);
    connect(cal, &QCalendarWidget::activated, this, [this, frame](const QDate &d) {
        setDate(d);
        frame->close();
        setFocus();
    });
    connect(cal, &QCalendarWidget::clicked, this, [this, frame](const QDate &d) {
        setDate(d);
        frame->close();
        setFocus();
    });
    frame->move(mapToGlobal(QPoint(0, height())));
    frame->show();
}

} // namespace ui
