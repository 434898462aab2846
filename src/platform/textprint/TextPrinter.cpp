/*
 * Collects a text-mode print job in a TextDocument between open() and close(), then either shows
 * it in a preview window or sends it to printJob under a progress dialog. The m_open flag gates
 * imp, newPage and close, and a cancelled setup() clears the job and that flag. In build-only
 * mode, setup() and close() skip every dialog and all output. Both setters keep the copy count in
 * 1..999.
 */
#include "TextPrinter.h"

#include "JobOutput.h"
#include "PrintDialog.h"
#include "TextPreview.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"

#include <QApplication>
#include <QDebug>
#include <QProgressDialog>

namespace textprint {

TextPrinter::TextPrinter() = default;
TextPrinter::~TextPrinter() = default;

// Clamped: 0 becomes 1 and 1500 becomes 999.
void TextPrinter::setCopies(int copies) { m_options.copies = qBound(1, copies, 999); }
int TextPrinter::copies() const { return m_options.copies; }
void TextPrinter::setTitle(const QString &title) { m_title = title; }

void TextPrinter::setOptions(const PrintOptions &options)
{
    m_options = options;
    // The same clamp as setCopies, so options built elsewhere cannot bring a count outside 1..999.
    m_options.copies = qBound(1, m_options.copies, 999);
}

void TextPrinter::open()
{
    // Only here are the last job's pages discarded, so they stay readable after close() until the
    // next open().
    m_document.clear();
    m_error.clear();
    m_open = true;
}

bool TextPrinter::setup(QWidget *parent)
{
    // Build-only mode keeps the options as already set.
    if (m_buildOnly)
        return true;
    PrintDialog dialog(parent);
    dialog.setOptions(m_options);
    if (ui::Modal::exec(&dialog) != QDialog::Accepted) {
        // Abandon the job: nothing of it is printed or shown.
        m_document.clear();
        // With m_open false, later imp and newPage warn and return, and close() fails with "no
        // open job".
        m_open = false;
        return false;
    }
    // The dialog's answer replaces every option, copies and preview included.
    m_options = dialog.options();
    return true;
}

void TextPrinter::imp(int line, int column, const QString &text)
{
    // Calls before open(), after close() or after a cancelled setup() are dropped with only a
    // warning.
    if (!m_open) {
        qWarning("TextPrinter::imp: no open job");
        return;
    }
    m_document.put(line, column, text);
}

void TextPrinter::newPage()
{
    if (!m_open) {
        qWarning("TextPrinter::newPage: no open job");
        return;
    }
    m_document.newPage();
}

bool TextPrinter::close(QWidget *parent)
{
    if (!m_open) {
        m_error = QStringLiteral("Nenhum trabalho de impressão aberto.");
        return false;
    }
    // The job ends before any output, so a failed print still closes it and a second close()
    // reports no open job.
    m_open = false;
    if (m_buildOnly)
        return true;

    // The preview path answers true whatever the user then does in the preview.
    if (m_options.preview) {
        TextPreview preview(m_document, m_options, m_title, parent);
        ui::Modal::exec(&preview);
        return true;
    }

    // A 0..0 range gives a busy indicator, and the empty cancel text leaves the dialog without a
    // cancel button.
    QProgressDialog progress(QStringLiteral("Imprimindo %1...").arg(m_title), QString(), 0, 0, parent);
    progress.setObjectName(QStringLiteral("DlgImprimindo"));
    progress.setWindowTitle(QStringLiteral("Imprimindo"));
    progress.setMinimumDuration(0);
    progress.setWindowModality(Qt::WindowModal);
    // Painted only when no test handler drives modals and message boxes are not in test mode.
    // processEvents without user input paints it before printJob blocks this thread.
    if (!ui::Modal::hasHandler() && !ui::MessageBox::testMode()) {
        progress.show();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    const bool ok = printJob(m_document, m_options, m_title, &m_error);
    progress.close();
    // The message box shows the reason; m_error keeps it for errorString().
    if (!ok)
        ui::MessageBox::error(parent, m_error);
    return ok;
}

} // namespace textprint
