#pragma once

#include <QList>
#include <QString>

namespace textprint {

// Which output turns pages into paper.
enum class Driver {
    Graphic,     // QPrinter through the system's print manager
    Epson,       // ESC/P control bytes sent raw to the queue
    Rima,        // recognised by name; printed through the graphic driver
    HpPcl,       // recognised by name; printed through the graphic driver
    ReceiptRoll, // recognised by name; printed through the graphic driver
};

// What the print dialog answers. Page numbers are 1-based.
struct PrintOptions {
    enum class PageSet { All, Odd, Even };
    enum class Kind { Automatic, Graphic, Epson }; // printer kind chosen in the dialog

    QString printerName;      // system queue; empty = none chosen
    Kind kind = Kind::Automatic;
    bool preview = true;
    int copies = 1;
    int fromPage = 0;         // 0 = from the first page
    int toPage = 0;           // 0 = to the last page
    bool collate = true;      // 1 2 3, 1 2 3  (off: 1 1, 2 2, 3 3)
    bool reverse = false;     // last page first
    PageSet pageSet = PageSet::All;
    QString outputFile;       // non-empty: write to this file instead of the queue
};

// The pages to print, in print order, as 0-based indices, copies included:
// the range (clamped to the job), then odd/even by page number, then
// reversed when asked, then the copies, collated or page by page.
QList<int> pageOrder(int pageCount, const PrintOptions &options);

// The driver the printer's name asks for: the first word of the table found
// in the name (in upper case) decides; none found = graphic.
Driver driverForPrinterName(const QString &printerName);

// The driver that actually prints: the dialog's kind when forced, else the
// name's; kinds without a driver of their own print through the graphic one.
Driver effectiveDriver(const PrintOptions &options);

QString driverName(Driver driver);

} // namespace textprint
