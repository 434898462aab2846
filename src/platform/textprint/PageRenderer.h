#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace textprint {

class TextDocument;

// Draws the character grid of a page with a monospaced font (Courier New, or
// its metric twin Liberation Mono) and sends whole jobs to QPrinter / PDF.
namespace render {

// The grid of a page at 20 characters and 6 lines per inch: 7.5 x 11 inches.
constexpr double PageWidthInches = 150.0 / 20.0;
constexpr double PageHeightInches = 66.0 / 6.0;
constexpr double MarginMillimetres = 10.0;

QFont textFont();

// Draws the text of one page inside `target`, whose width/height ratio
// should be 7.5/11. `highlight`: cells (line, column, length) to mark.
struct Highlight {
    int line = 0;
    int column = 0;
    int length = 0;
};
void drawPage(QPainter &painter, const TextDocument &document, int pageIndex, const QRectF &target,
              const Highlight &highlight = {});

// The page grid placed on a device page: top-left of the area inside the
// 10 mm margins, scaled down (never up) to fit it.
QRectF placeOnPaper(const QRectF &paintRect, double dotsPerInch);

// Prints the pages of `order` (0-based indices, copies included), one per
// sheet, through QPrinter (its printer name / output file already set).
bool printPages(QPrinter &printer, const TextDocument &document, const QList<int> &order, QString *error);

// A4 PDF of the pages of `order`, 10 mm margins.
bool writePdf(const QString &path, const QString &title, const TextDocument &document,
              const QList<int> &order, QString *error);

} // namespace render
} // namespace textprint
