#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace ui {

namespace detail {
// Turns typed letters into capitals before the edit sees them, so each one
// is an ordinary insertion and the edit's undo history keeps it.
class UpperCaseKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const QString upper = key->text().toUpper();
        if (upper == key->text())
            return false;
        QKeyEvent capital(QEvent::KeyPress, key->key(), key->modifiers(), upper, key->isAutoRepeat(),
                          ushort(key->count()));
        QCoreApplication::sendEvent(watched, &capital);
        key->setAccepted(capital.isAccepted());
        return true;
    }
};
} // namespace detail

// Makes an edit turn whatever it holds into upper case, as it is typed or set.
// Typing keeps the undo history; text set or pasted in lower case is
// replaced whole.
inline void makeUpperCase(QLineEdit *edit)
{
    edit->installEventFilter(new detail::UpperCaseKeys(edit));
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        const int pos = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(qMin(pos, int(upper.size())));
    });
}

} // namespace ui
