/*
 * Builds a QFileDialog from a FileQuestion, runs it through Modal::exec and returns the chosen
 * path. When a save has a suffix, the suffix is added to the path if missing. The filter the
 * operator picked is written back through the question's pointer.
 */
#include "FileDialog.h"

#include "Modal.h"

#include <QFileDialog>

namespace ui {

QString askFileName(QWidget *parent, const FileQuestion &q)
{
    QFileDialog dialog(parent, q.caption);
    dialog.setObjectName(QStringLiteral("DlgArquivo"));
    // Qt's own dialog is used while Modal has a handler, since a test can find and answer that
    // widget by its object name; otherwise the desktop's dialog is used.
    dialog.setOption(QFileDialog::DontUseNativeDialog, Modal::hasHandler());
    dialog.setAcceptMode(q.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(q.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(q.filters + QStringList{QStringLiteral("Todos os arquivos (*)")});
    if (!q.suffix.isEmpty())
        dialog.setDefaultSuffix(q.suffix);
    if (q.selectedFilter && !q.selectedFilter->isEmpty())
        dialog.selectNameFilter(*q.selectedFilter);
    if (!q.suggested.isEmpty())
        dialog.selectFile(q.suggested);
    // A cancel, or an accept with nothing selected, gives the empty path and leaves
    // *selectedFilter as it was.
    if (Modal::exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    if (q.selectedFilter)
        *q.selectedFilter = dialog.selectedNameFilter();
    // With suffix "pdf", "rel.v2" becomes "rel.v2.pdf" and "REL.PDF" is kept, because the ending
    // is compared without case; an open never gets the suffix.
    QString path = dialog.selectedFiles().constFirst();
    // The default suffix is the dialog's own business; a test's answer or a
    // name typed with a dot gets it here.
    if (!q.suffix.isEmpty() && q.save && !path.endsWith(QLatin1Char('.') + q.suffix, Qt::CaseInsensitive))
        path += QLatin1Char('.') + q.suffix;
    return path;
}

} // namespace ui
