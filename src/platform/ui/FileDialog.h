#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace ui {

// A question for a file name, asked through a QFileDialog named "DlgArquivo"
// that opens through ui::Modal::exec, so a test answers it like any other
// dialog (Qt's own dialog while a test handler is set, the desktop's
// otherwise).
struct FileQuestion {
    QString caption;
    QStringList filters;   // "Arquivo PDF (*.pdf)"; "Todos os arquivos (*)" follows
    QString suggested;     // a file name or path to start from
    QString suffix;        // added to a name typed without it ("pdf")
    bool save = true;      // false: an existing file to open
    // In: the filter shown first (empty: the first of filters); out: the
    // filter the operator chose. Null when the caller has no use for it.
    QString *selectedFilter = nullptr;
};

// The path chosen, with the suffix added when it was left out; empty when
// cancelled.
QString askFileName(QWidget *parent, const FileQuestion &question);

} // namespace ui
