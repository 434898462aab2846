/*
 * Paints text pages as a fixed character grid, so the screen or sheet matches the text-mode
 * layout. drawPage lays out one page in a target rectangle, using a cell size derived from the
 * font's own advance. placeOnPaper sizes that rectangle to the device's paint area. paintJob walks
 * the page order over any paged device; printPages and writePdf only configure a QPrinter or
 * QPdfWriter before handing it to paintJob.
 */
#include "PageRenderer.h"

#include "TextDocument.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace textprint::render {

namespace {
// Metrics are measured at this large size to limit rounding; the painter's scale then brings the
// grid to the target width.
constexpr double BaseFontPixels = 100.0; // drawn at this size, then scaled to the cell
}

QFont textFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("Courier"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::TypeWriter, QFont::PreferOutline);
    font.setFixedPitch(true);
    // Kerning off and fixed pitch keep every glyph advance equal to the 'M' advance, so characters
    // inside one drawn run still land on their own cells.
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPixelSize(int(BaseFontPixels));
    return font;
}

void drawPage(QPainter &painter, const TextDocument &document, int pageIndex, const QRectF &target,
              const Highlight &highlight)
{
    const QFont font = textFont();
    const QFontMetricsF fm(font, painter.device());
    // A zero advance means there are no usable metrics; the page is left blank rather than
    // dividing by zero in the scale.
    const double advance = fm.horizontalAdvance(QLatin1Char('M'));
    if (advance <= 0)
        return;
    // Scale the font's own advance to the cell width; the line pitch keeps the
    // 20 cpi / 6 lpi proportion of the paper.
    const double cellW = advance;
    // cellH / cellW equals the height of one line over the width of one column in inches, so the
    // grid keeps the paper's proportion whatever font was found.
    const double cellH = advance * (PageHeightInches / TextDocument::Lines) / (PageWidthInches / TextDocument::Columns);
    const double scale = target.width() / (TextDocument::Columns * cellW);

    painter.save();
    painter.translate(target.topLeft());
    painter.scale(scale, scale);
    painter.setFont(font);

    // Line and column are 1-based like document lines; a zero length or a line outside the page
    // draws no mark.
    if (highlight.length > 0 && highlight.line >= 1 && highlight.line <= TextDocument::Lines) {
        const QRectF mark((highlight.column - 1) * cellW, (highlight.line - 1) * cellH,
                          highlight.length * cellW, cellH);
        painter.fillRect(mark, QColor(255, 230, 0));
    }

    painter.setPen(Qt::black);
    // Centres the font's ascent plus descent inside the taller cell, then places the baseline one
    // ascent below that top.
    const double baseline = (cellH - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
    for (int l = 1; l <= TextDocument::Lines; ++l) {
        QString text = document.line(pageIndex, l);
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        if (text.isEmpty())
            continue;
        // Leading spaces as an offset: each run of text starts at its own cell.
        int start = 0;
        // Example "AB  C D": the first run is "AB" at cell 0 and the double space ends it. Spaces
        // are skipped to index 4, and "C D" is drawn from cell 4 as one run, because a single
        // space does not split it.
        while (start < text.size()) {
            while (start < text.size() && text.at(start) == QLatin1Char(' '))
                ++start;
            int end = start;
            // A run ends at two spaces or more, so words keep together for
            // text extraction while columns stay exactly on their cells.
            while (end < text.size() && !(text.at(end) == QLatin1Char(' ')
                                          && (end + 1 >= text.size() || text.at(end + 1) == QLatin1Char(' '))))
                ++end;
            if (end > start)
                painter.drawText(QPointF(start * cellW, (l - 1) * cellH + baseline), text.mid(start, end - start));
            start = end;
        }
    }
    painter.restore();
}

QRectF placeOnPaper(const QRectF &paintRect, double dotsPerInch)
{
    const double w = PageWidthInches * dotsPerInch;
    const double h = PageHeightInches * dotsPerInch;
    // The scale is capped at 1, so a smaller paint area shrinks the grid and a larger one leaves
    // it at true size. At 600 dpi on A4 with 10 mm margins, the grid is 4500 x 6600 dots and the
    // paint area about 4488 x 6543, giving a scale of about 0.991 and a drawn grid of about 4461 x
    // 6543.
    const double scale = qMin(1.0, qMin(paintRect.width() / w, paintRect.height() / h));
    return QRectF(paintRect.topLeft(), QSizeF(w * scale, h * scale));
}

namespace {
bool paintJob(QPagedPaintDevice &device, double dpi, const TextDocument &document, const QList<int> &order,
              QString *error)
{
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("Não foi possível iniciar a impressão.");
        return false;
    }
    // Asking for the paint rect at the device's own resolution gives it in the painter's units.
    const QRectF paint = device.pageLayout().paintRectPixels(int(dpi));
    // The painter's origin is already the top-left of the paint rect.
    const QRectF target = placeOnPaper(QRectF(QPointF(0, 0), paint.size()), dpi);
    bool first = true;
    for (int page : order) {
        if (!first && !device.newPage()) {
            if (error)
                *error = QStringLiteral("Não foi possível iniciar uma nova página.");
            painter.end();
            return false;
        }
        first = false;
        drawPage(painter, document, page, target);
    }
    if (!painter.end()) {
        if (error)
            *error = QStringLiteral("Não foi possível concluir a impressão.");
        return false;
    }
    return true;
}
} // namespace

bool printPages(QPrinter &printer, const TextDocument &document, const QList<int> &order, QString *error)
{
    // With full page off, the margins set next define the paint rect that paintJob places the grid
    // in.
    printer.setFullPage(false);
    printer.setPageMargins(QMarginsF(MarginMillimetres, MarginMillimetres, MarginMillimetres, MarginMillimetres),
                           QPageLayout::Millimeter);
    printer.setCopyCount(1); // copies are already in `order`
    return paintJob(printer, printer.resolution(), document, order, error);
}

bool writePdf(const QString &path, const QString &title, const TextDocument &document,
              const QList<int> &order, QString *error)
{
    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Ordalya"));
    writer.setResolution(600);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(MarginMillimetres, MarginMillimetres, MarginMillimetres,
                                               MarginMillimetres),
                                     QPageLayout::Millimeter));
    return paintJob(writer, writer.resolution(), document, order, error);
}

} // namespace textprint::render
