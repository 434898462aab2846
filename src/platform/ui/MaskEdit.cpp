/*
 * Turns classic edit masks into Qt input masks and builds masked boxes on them: TimeEdit adds time
 * checks and one-digit hour completion, and DateEdit adds a calendar pop-up. Time text passes
 * through blanksAsSpaces, normalizeTime and checkTime, so the blanks '_' and ' ' read alike.
 * TimeEdit completes the hour before its base class sees ':' or the loss of focus.
 */
#include "MaskEdit.h"
#include "EntryRules.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace ui {

// The mask's third ';' part gives the blank (an underscore when absent), and the second part is
// ignored. Classic '9' is optional and '0' required, the reverse of Qt, so the two swap:
// "!90:00;1;_" gives "09:99;_".
QString toQtInputMask(const QString &classicMask)
{
    QStringList parts = classicMask.split(QLatin1Char(';'));
    QString mask = parts.value(0);
    const QString blank = parts.size() >= 3 && !parts[2].isEmpty() ? parts[2].left(1) : QStringLiteral("_");
    if (mask.startsWith(QLatin1Char('!')))
        mask.remove(0, 1);
    // Qt mask codes: a literal one of these must be escaped or Qt reads it as a code, so a literal
    // 'H' becomes "\H".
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
        // An escaped classic character stays literal and is escaped again only if Qt would read it
        // as a code; a lone backslash at the very end is dropped.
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
    // With a mask, displayText() keeps the blanks in their positions.
    return inputMask().isEmpty() ? text() : displayText();
}

void MaskEdit::setMaskedText(const QString &text)
{
    setText(text);
}

bool MaskEdit::isBlank() const
{
    // Only ASCII letters and digits count as typed; separators and blanks are stripped.
    return text().remove(QRegularExpression(QStringLiteral("[^0-9A-Za-z]"))).isEmpty();
}

namespace {
QString blanksAsSpaces(QString text)
{
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return text;
}
} // namespace

// A valid time needs two or more ':' parts of exactly two digits each, and any digit at all makes
// an invalid text Partial rather than Empty. "  :  " is Empty, "7 :30" and "0730" are Partial, and
// "24:00" and "07:60" are Impossible.
TimeProblem checkTime(const QString &text)
{
    const QString t = blanksAsSpaces(text);
    const QStringList parts = t.split(QLatin1Char(':'));
    bool anyDigit = false, allDigits = parts.size() >= 2;
    for (const QString &p : parts) {
        for (QChar c : p) {
            if (c.isDigit())
                anyDigit = true;
            else
                allDigits = false;
        }
        if (p.size() != 2)
            allDigits = false;
    }
    if (!anyDigit)
        return TimeProblem::Empty;
    if (!allDigits)
        return TimeProblem::Partial;
    if (parts[0].toInt() > 23)
        return TimeProblem::Impossible;
    for (int i = 1; i < parts.size(); ++i)
        if (parts[i].toInt() > 59)
            return TimeProblem::Impossible;
    return TimeProblem::None;
}

// Acts only when ':' is the third character and exactly one hour position holds a digit: "7_:30"
// gives "07:30", while "  :30" comes back unchanged.
QString normalizeTime(const QString &text)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon != 2)
        return text;
    const QString hour = blanksAsSpaces(text.left(2));
    QString digit;
    if (hour[0].isDigit() && hour[1] == QLatin1Char(' '))
        digit = hour[0];
    else if (hour[0] == QLatin1Char(' ') && hour[1].isDigit())
        digit = hour[1];
    if (digit.isEmpty())
        return text;
    return QLatin1Char('0') + digit + text.mid(2);
}

TimeEdit::TimeEdit(const QString &classicMask, QWidget *parent) : MaskEdit(classicMask, parent) {}

QString TimeEdit::check() const
{
    // Completing first lets "7 :30" pass as 07:30 before the box is left; an empty box is not
    // refused here.
    const QString shown = blanksAsSpaces(maskedText());
    switch (checkTime(normalizeTime(shown))) {
    case TimeProblem::None:
    case TimeProblem::Empty:
        return QString();
    case TimeProblem::Partial:
        return QStringLiteral("Hora incompleta em \"%1\": \"%2\". Informe a hora no formato HH:MM, como em 07:30.")
            .arg(entryCaption(this), shown);
    case TimeProblem::Impossible:
        return QStringLiteral("Hora inválida em \"%1\": \"%2\". As horas vão de 00 a 23 e os minutos de 00 a 59.")
            .arg(entryCaption(this), shown);
    }
    return QString();
}

void TimeEdit::complete()
{
    const QString shown = displayText();
    const QString done = normalizeTime(shown);
    if (done != shown) {
        // setText moves the cursor to the end; completion adds no character, so the old position
        // stays valid.
        const int pos = cursorPosition();
        setText(done);
        setCursorPosition(pos);
    }
}

void TimeEdit::keyPressEvent(QKeyEvent *event)
{
    // A ':' typed in the hour part completes the hour and jumps past the colon, and the key is
    // consumed so the mask never sees it: "7" then ':' leaves "07:__" with the cursor on the
    // minutes.
    if (event->text() == QLatin1String(":") && cursorPosition() <= 2) {
        complete();
        setCursorPosition(3);
        event->accept();
        return;
    }
    MaskEdit::keyPressEvent(event);
}

void TimeEdit::focusOutEvent(QFocusEvent *event)
{
    complete();
    MaskEdit::focusOutEvent(event);
}

DateEdit::DateEdit(QWidget *parent) : MaskEdit(QStringLiteral("!99/99/9999;1; "), parent)
{
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("calendarButton"));
    m_button->setText(QStringLiteral("▾"));
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setToolTip(QStringLiteral("Calendário"));
    // The 20-pixel right margin keeps text from running under the button; resizeEvent uses the
    // same width.
    setTextMargins(0, 0, 20, 0);
    connect(m_button, &QToolButton::clicked, this, &DateEdit::popup);
}

QDate DateEdit::date() const
{
    // Trimmed so the mask's blanks do not spoil the parse; a partial or impossible date gives an
    // invalid QDate.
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
    // A pop-up that deletes itself on close, so each button click builds a fresh calendar.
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
    // Keyboard activation and a click both write the date, close (and so delete) the pop-up, and
    // return focus to the box.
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
