#pragma once

#include "PreparedReport.h"

#include <QImage>

class QPainter;
class QPrinter;

namespace bandreport {

// The family a memo font prints with: Arial, Courier New and Times New Roman
// become their Liberation metric twins where they are not installed.
QString printFamily(const QString &family);

// Paints one page with the painter's origin at the paper's top-left corner, at
// `dpi` device pixels per inch.
void paintPage(QPainter &painter, const PreparedPage &page, double dpi);

// The page as a white image at the given resolution.
QImage renderPage(const PreparedReport &report, int pageIndex, double dpi);

// Writes every page to a PDF file. Returns false (with a reason) when the file
// cannot be written.
bool exportPdf(const PreparedReport &report, const QString &path, QString *error = nullptr);

// Prints every page on the printer as it is set up (paper size and full-page
// mode are set here).
bool printReport(const PreparedReport &report, QPrinter &printer, QString *error = nullptr);

} // namespace bandreport
