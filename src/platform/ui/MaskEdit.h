#pragma once

#include <QDate>
#include <QLineEdit>

class QToolButton;

namespace ui {

// Converts an edit mask of the classic form "!99/99/9999;1; " into a Qt input
// mask ("00/00/0000; "): '9' optional digit, '0' required digit, 'L'/'l'
// letter, 'A'/'a' letter or digit, 'C'/'c' any character, '>' '<' case.
QString toQtInputMask(const QString &classicMask);

// A line edit with an edit mask whose text keeps the blanks of the mask:
// an empty date box reads "  /  /    ", an empty time box "  :  ".
class MaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MaskEdit(QWidget *parent = nullptr);
    explicit MaskEdit(const QString &classicMask, QWidget *parent = nullptr);

    void setClassicMask(const QString &classicMask);
    QString maskedText() const;        // the text as shown, blanks included
    void setMaskedText(const QString &text);
    bool isBlank() const;              // nothing typed in any position
};

// Times typed as HH:MM (or HH:MM:SS): hours 00-23, minutes and seconds 00-59.
// The text is read as the box shows it, blanks as ' ' or '_'.
enum class TimeProblem { None, Empty, Partial, Impossible };
TimeProblem checkTime(const QString &text);
// Completes an hour typed with one digit: "7 :30" and " 7:30" give "07:30".
QString normalizeTime(const QString &text);

// A time box: a masked edit such as "!90:00;1;_" whose hour typed with one
// digit is completed with a leading zero when ':' is typed or the box is
// left, so "7:30" typed key by key reads "07:30".
class TimeEdit : public MaskEdit {
    Q_OBJECT
public:
    explicit TimeEdit(const QString &classicMask, QWidget *parent = nullptr);

    // The refusal message for a partly typed or impossible time, naming the
    // box by its caption; empty for a valid time and for the empty box.
    QString check() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void complete();
};

// A date box: a masked edit "!99/99/9999;1; " with a calendar pop-up.
class DateEdit : public MaskEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);

    QDate date() const;                // invalid when the text is not a date
    void setDate(const QDate &date);   // invalid date empties the box
    QToolButton *calendarButton() const { return m_button; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void popup();
    QToolButton *m_button;
};

} // namespace ui
