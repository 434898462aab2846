/*
 * Turns print-dialog options into concrete output decisions. pageOrder expands a page range, an
 * odd/even filter, reversal and copies into one flat list of 0-based page indices.
 * driverForPrinterName maps a printer's queue name onto a Driver. effectiveDriver builds on it,
 * narrowing the answer to the two drivers that print on their own unless the dialog forces a kind,
 * and driverName gives each Driver a display label.
 */
#include "PrintOptions.h"

#include <algorithm>

namespace textprint {

QList<int> pageOrder(int pageCount, const PrintOptions &o)
{
    QList<int> pages;
    if (pageCount <= 0)
        return pages;
    // fromPage is not clamped to pageCount: a start past the last page makes the loop run zero
    // times, so the result is an empty list.
    const int from = o.fromPage > 0 ? o.fromPage : 1;
    // A toPage of 0 or less, or one at or past the job's end, means the last page; e.g. pageCount
    // 5 and toPage 9 give to = 5.
    const int to = (o.toPage > 0 && o.toPage < pageCount) ? o.toPage : pageCount;
    for (int p = from; p <= to; ++p) {
        // Parity is tested on the 1-based page number, so Odd keeps pages 1, 3, 5, which are
        // indices 0, 2, 4.
        if (o.pageSet == PrintOptions::PageSet::Odd && p % 2 == 0)
            continue;
        if (o.pageSet == PrintOptions::PageSet::Even && p % 2 == 1)
            continue;
        pages.append(p - 1);
    }
    // Reversal happens before copies are laid out, so every collated copy runs last page first,
    // and uncollated output groups each page's copies starting from the last page.
    if (o.reverse)
        std::reverse(pages.begin(), pages.end());

    // A copies value of 0 or less still prints once.
    const int copies = qMax(1, o.copies);
    QList<int> out;
    out.reserve(pages.size() * copies);
    // With pages {0,1,2} and 2 copies, collated gives 0 1 2 0 1 2 and uncollated gives 0 0 1 1 2
    // 2.
    if (o.collate) {
        for (int c = 0; c < copies; ++c)
            out.append(pages);
    } else {
        for (int p : pages)
            for (int c = 0; c < copies; ++c)
                out.append(p);
    }
    return out;
}

Driver driverForPrinterName(const QString &printerName)
{
    // Read in order: graphic words come first, so "EPSON STYLUS" prints graphically.
    static const struct {
        const char *word;
        Driver driver;
    } table[] = {
        {"GRAFICO", Driver::Graphic},   {"HP", Driver::Graphic},
        {"DESKJET", Driver::Graphic},   {"LASERJET", Driver::Graphic},
        {"INKJET", Driver::Graphic},    {"STYLUS", Driver::Graphic},
        {"EPL", Driver::Graphic},       {"USB", Driver::Graphic},
        {"EPSON", Driver::Epson},       {"GENERICO", Driver::Epson},
        {"LX-300", Driver::Epson},      {"LX-810", Driver::Epson},
        {"FX-2170", Driver::Epson},     {"FX-1170", Driver::Epson},
        {"LQ-1170", Driver::Epson},     {"LQ-2170", Driver::Epson},
        {"OKIDATA", Driver::Epson},
        {"RIMA", Driver::Rima},         {"EMILIA", Driver::Rima},
        {"PCL", Driver::HpPcl},
        {"DARUMA", Driver::ReceiptRoll}, {"SIGTRON", Driver::ReceiptRoll},
        {"SWEDA", Driver::ReceiptRoll}, {"BEMATECH", Driver::ReceiptRoll},
    };
    const QString name = printerName.toUpper();
    // Matching is by substring, so a word also matches inside a longer name, and the earliest
    // table entry found wins, not the longest.
    for (const auto &[word, driver] : table) {
        if (name.contains(QLatin1String(word)))
            return driver;
    }
    // An empty name, or one holding no table word, falls back to Graphic.
    return Driver::Graphic;
}

Driver effectiveDriver(const PrintOptions &options)
{
    switch (options.kind) {
    case PrintOptions::Kind::Graphic: return Driver::Graphic;
    case PrintOptions::Kind::Epson: return Driver::Epson;
    case PrintOptions::Kind::Automatic: break;
    }
    const Driver d = driverForPrinterName(options.printerName);
    // Rima, HpPcl and ReceiptRoll names become Graphic here, so only Graphic or Epson ever leaves
    // this function.
    return d == Driver::Epson ? Driver::Epson : Driver::Graphic;
}

QString driverName(Driver driver)
{
    switch (driver) {
    case Driver::Graphic: return QStringLiteral("Gráfico");
    case Driver::Epson: return QStringLiteral("Epson");
    case Driver::Rima: return QStringLiteral("Rima");
    case Driver::HpPcl: return QStringLiteral("HP PCL");
    case Driver::ReceiptRoll: return QStringLiteral("Bobina");
    }
    // Reached only for a value outside the listed enumerators, and returns an empty string.
    return {};
}

} // namespace textprint
