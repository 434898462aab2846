#pragma once

#include "PreparedReport.h"

#include <QImage>

class QPainter;
class QPrinter;

namespace bandreport {

// The family a memo font prints with: Arial, Courier New and Times New Roman
// become their Liberation metric twins where they are not installed.
QString printFamily(const QString &family);

// Height in millimetres a memo of the given width needs to show the whole of
// its text wrapped at words, its inner gaps included.
double memoTextHeight(const QString &text, const FontSpec &font, double widthMm);

// Paints one page with the painter's origin at the paper's top-left corner, at
// `dpi` device pixels per inch.
void paintPage(QPainter &painter, const PreparedPage &page, double dpi);

// The page as a white image at the given resolution.
QImage renderPage(const PreparedReport &report, int pageIndex, double dpi);

// Writes every page to a PDF file through a temporary file in the same folder,
// renamed over `path` at the end. Returns false (with a reason) when the file
// cannot be written; an existing file is then left untouched.
bool exportPdf(const PreparedReport &report, const QString &path, QString *error = nullptr);

// The 0-based pages the printer's range asks for (all, from-to, the current
// one), in the printer's page order.
QList<int> pagesToPrint(const QPrinter &printer, int pageCount, int currentPage = -1);

// How many copies the program paints itself: all of them when the output is
// a file (nothing downstream makes copies of a file, even where the print
// engine says it can), one when a printer queue makes them.
int copiesToPaint(const QPrinter &printer);

// Prints the pages of the printer's range, with its copies and collation, on
// the printer as it is set up (paper size and full-page mode are set here).
// False, with a reason, when the printer or its output file refuses the job.
bool printReport(const PreparedReport &report, QPrinter &printer, QString *error = nullptr, int currentPage = -1);

// While it lives, a printer that writes a file (print to file, PDF printer)
// writes a temporary file in the same folder instead; commit() renames it over
// the file asked for, and without a commit it is removed: a failed job leaves
// an existing file as it was. A printer without a file is left alone.
class PrinterFileGuard {
public:
    explicit PrinterFileGuard(QPrinter &printer);
    ~PrinterFileGuard();
    PrinterFileGuard(const PrinterFileGuard &) = delete;
    PrinterFileGuard &operator=(const PrinterFileGuard &) = delete;

    bool ok() const { return m_error.isEmpty(); }   // false: the folder takes no file
    QString error() const { return m_error; }
    bool commit();

private:
    QPrinter &m_printer;
    QString m_target;
    QString m_temp;
    QString m_error;
};

} // namespace bandreport
