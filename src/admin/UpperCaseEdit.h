#pragma once

#include <QLineEdit>

namespace admin {

// Makes an edit turn whatever it holds into upper case, as it is typed or set.
inline void makeUpperCase(QLineEdit *edit)
{
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        const int pos = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(qMin(pos, int(upper.size())));
    });
}

} // namespace admin
