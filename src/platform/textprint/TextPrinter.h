#pragma once

#include "PrintOptions.h"
#include "TextDocument.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace textprint {

// The text-mode printing component: a job of pages of 66 lines by 150
// columns, a print dialog, a preview and the printer drivers.
//
// Typical use (a report):
//
//     textprint::TextPrinter p;
//     p.setCopies(copies);                     // offered by the print dialog
//     p.setTitle(QStringLiteral("Carga nº 12"));
//     p.open();                                // empty job on page 1
//     if (!p.setup(window))                    // modal print dialog
//         return;                              // cancelled: the job is abandoned
//     p.imp(1, 50, QStringLiteral("..."));     // 1-based line and column
//     p.newPage();
//     p.imp(1, 50, QStringLiteral("..."));
//     p.close(window);                         // preview (when on) or printer
//
// Text placed on cells that already hold text replaces them; text outside the
// 66 x 150 grid is dropped. After close() the job's pages stay readable with
// pages()/document() until the next open().
//
// Without any window (report page tests): setBuildOnly(true) makes setup()
// answer true without a dialog and close() output nothing; pages() then gives
// every page as 66 lines of text (trailing spaces removed).
//
// The print dialog and the preview are shown through ui::Modal::exec, so a
// test handler can drive them (the preview is a TextPreview).
class TextPrinter {
public:
    static constexpr int Lines = TextDocument::Lines;
    static constexpr int Columns = TextDocument::Columns;

    TextPrinter();
    ~TextPrinter();

    // Number of copies offered by the print dialog (and printed when the
    // dialog is not shown, in build-only mode or with preset options).
    void setCopies(int copies);
    int copies() const;
    // The job's name in the print manager and the preview's caption.
    void setTitle(const QString &title);
    QString title() const { return m_title; }

    // Starts an empty job on page 1.
    void open();
    bool isOpen() const { return m_open; }

    // Modal print dialog: printer, kind, preview on/off (on by default),
    // copies, page range, collation, reverse order, odd/even pages.
    // True when confirmed; on cancel the job is abandoned (its pages are
    // discarded, later imp/newPage/close do nothing) and it returns false.
    bool setup(QWidget *parent = nullptr);

    // Places text on the current page at the 1-based line and column.
    void imp(int line, int column, const QString &text);
    // Ends the current page and starts the next one.
    void newPage();
    // 1-based number of the page being written.
    int currentPage() const { return m_document.currentPage(); }
    int pageCount() const { return m_document.pageCount(); }

    // Ends the job: with preview on shows the preview window (modal), from
    // which the user prints, saves or exports; with preview off sends the
    // pages to the chosen driver in the number of copies asked. Returns false
    // when the job was abandoned or could not be printed (the reason is in
    // errorString() and was shown in a message box).
    bool close(QWidget *parent = nullptr);

    // The job as text: every page as its 66 lines.
    QList<QStringList> pages(bool trimRight = true) const { return m_document.pages(trimRight); }
    const TextDocument &document() const { return m_document; }

    // Options used by close(); setup() replaces them with the dialog's answer.
    PrintOptions options() const { return m_options; }
    void setOptions(const PrintOptions &options);

    void setBuildOnly(bool on) { m_buildOnly = on; }
    bool buildOnly() const { return m_buildOnly; }

    QString errorString() const { return m_error; }

private:
    TextDocument m_document;
    PrintOptions m_options;
    QString m_title;
    QString m_error;
    bool m_open = false;
    bool m_buildOnly = false;
};

} // namespace textprint
