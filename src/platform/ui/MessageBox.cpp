/*
 * Shows the program's message boxes through one function, show(), which records each box in
 * file-level state whether or not test mode is on. In test mode it shows nothing and answers from
 * a queue filled by setNextAnswer; otherwise it builds a modal QMessageBox. setTestMode and
 * clearShown reset the queue and the record together.
 */
#include "MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QQueue>

namespace ui {

namespace {
bool g_testMode = false;
QQueue<MessageBox::Answer> g_answers;
QList<MessageBox::Shown> g_shown;

// A "\r" in a message is a line break.
QString lines(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// A box is a choice when yesText is given; a Question without it gets Sim/Não buttons. In test
// mode a choice takes the next queued answer or No, and a Question takes the next or Yes. Other
// kinds give Ok without touching the queue, so queued answers line up only with questions and
// choices.
MessageBox::Answer show(MessageBox::Kind kind, QWidget *parent, const QString &text, const QString &title,
                        const QString &yesText = QString(), const QString &noText = QString())
{
    const QString caption = title.isEmpty() ? MessageBox::defaultTitle() : title;
    g_shown.append({kind, caption, text});
    const bool choice = !yesText.isEmpty();
    if (g_testMode) {
        if (choice)
            return g_answers.isEmpty() ? MessageBox::No : g_answers.dequeue();
        if (kind != MessageBox::Question)
            return MessageBox::Ok;
        return g_answers.isEmpty() ? MessageBox::Yes : g_answers.dequeue();
    }
    // Without a parent, the active window, if any, owns the box.
    if (!parent)
        parent = QApplication::activeWindow();
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowTitle(caption);
    box.setText(lines(text));
    switch (kind) {
    case MessageBox::Information: box.setIcon(QMessageBox::Information); break;
    case MessageBox::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageBox::Error: box.setIcon(QMessageBox::Critical); break;
    case MessageBox::Question: box.setIcon(QMessageBox::Question); break;
    }
    if (kind == MessageBox::Question || choice) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(choice ? yesText : QStringLiteral("Sim"));
        box.button(QMessageBox::No)->setText(choice ? noText : QStringLiteral("Não"));
        box.button(QMessageBox::Yes)->setObjectName(QStringLiteral("MessageBoxYes"));
        box.setDefaultButton(QMessageBox::Yes);
        // Any ending other than the Yes button answers No.
        return box.exec() == QMessageBox::Yes ? MessageBox::Yes : MessageBox::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageBox::Ok;
}
} // namespace

void MessageBox::information(QWidget *parent, const QString &text, const QString &title) { show(Information, parent, text, title); }
void MessageBox::warning(QWidget *parent, const QString &text, const QString &title) { show(Warning, parent, text, title); }
void MessageBox::error(QWidget *parent, const QString &text, const QString &title) { show(Error, parent, text, title); }
MessageBox::Answer MessageBox::question(QWidget *parent, const QString &text, const QString &title) { return show(Question, parent, text, title); }
MessageBox::Answer MessageBox::errorChoice(QWidget *parent, const QString &text, const QString &yesText,
                                           const QString &noText, const QString &title)
{
    return show(Error, parent, text, title, yesText, noText);
}

// Switching either way also empties the answer queue and the record.
void MessageBox::setTestMode(bool on) { g_testMode = on; g_answers.clear(); g_shown.clear(); }
bool MessageBox::testMode() { return g_testMode; }
void MessageBox::setNextAnswer(Answer answer) { g_answers.enqueue(answer); }
QList<MessageBox::Shown> MessageBox::shown() { return g_shown; }
QStringList MessageBox::shownTexts()
{
    QStringList out;
    for (const Shown &s : g_shown)
        out << s.text;
    return out;
}
QString MessageBox::lastText() { return g_shown.isEmpty() ? QString() : g_shown.last().text; }
// This also drops the queued answers, not just the record.
void MessageBox::clearShown() { g_shown.clear(); g_answers.clear(); }
QString MessageBox::defaultTitle() { return QStringLiteral("Ordalya"); }

} // namespace ui
