#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace ui {

// Message boxes of the program: standard QMessageBox underneath (so assistive
// tools read them), window title "Ordalya" unless one is given.
// In test mode nothing is shown: every box is recorded and questions take
// the next queued answer (Yes when the queue is empty).
class MessageBox {
public:
    enum Answer { Ok, Yes, No };
    enum Kind { Information, Warning, Error, Question };

    struct Shown {
        Kind kind;
        QString title;
        QString text;
    };

    static void information(QWidget *parent, const QString &text, const QString &title = QString());
    static void warning(QWidget *parent, const QString &text, const QString &title = QString());
    static void error(QWidget *parent, const QString &text, const QString &title = QString());
    static Answer question(QWidget *parent, const QString &text, const QString &title = QString());
    // An error with a choice: the button yesText answers Yes, noText No.
    // In test mode an empty answer queue answers No.
    static Answer errorChoice(QWidget *parent, const QString &text, const QString &yesText, const QString &noText,
                              const QString &title = QString());

    // Testing.
    static void setTestMode(bool on);
    static bool testMode();
    static void setNextAnswer(Answer answer);
    static QList<Shown> shown();
    static QStringList shownTexts();
    static QString lastText();     // empty when none was shown
    static void clearShown();

    static QString defaultTitle();
};

} // namespace ui
