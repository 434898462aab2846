#pragma once

// Answers the program's file dialogs ("DlgArquivo", opened through
// ui::Modal) from a test.

#include "platform/ui/Modal.h"

#include <QFileDialog>
#include <QFileInfo>

namespace testui {

// Answers every file dialog with `path` (empty: cancels it); `suggested`,
// when given, receives the file name the dialog offered.
inline void answerFileDialogs(const QString &path, QString *suggested = nullptr)
{
    ui::Modal::setHandler([path, suggested](QDialog *d) {
        auto *fd = qobject_cast<QFileDialog *>(d);
        if (!fd || fd->objectName() != QLatin1String("DlgArquivo"))
            return int(QDialog::Rejected);
        if (suggested)
            *suggested = fd->selectedFiles().isEmpty() ? QString() : QFileInfo(fd->selectedFiles().constFirst()).fileName();
        if (path.isEmpty())
            return int(QDialog::Rejected);
        fd->selectFile(path);
        return int(QDialog::Accepted);
    });
}

} // namespace testui
