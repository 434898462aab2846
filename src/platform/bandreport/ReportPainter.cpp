#include "ReportPainter.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace bandreport {

namespace {

constexpr double kMmPerInch = 25.4;
// Memo text is inset from its box by 1 px at 96 dpi on each side.
constexpr double kGapX = 1 * kMmPerInch / 96;
constexpr double kGapY = 1 * kMmPerInch / 96;

QFont fontFor(const FontSpec &spec, const QPaintDevice *device, double dpi)
{
    QFont font(printFamily(spec.family));
    // Qt converts points with the device's logical resolution; aim at `dpi`.
    const int logical = device ? device->logicalDpiY() : 96;
    font.setPointSizeF(spec.pointSize * dpi / (logical > 0 ? logical : 96));
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setKerning(false);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

QPageLayout layoutFor(const PreparedReport &report)
{
    const QPageSize size(report.pageSizeMm, QPageSize::Millimeter);
    const QPageLayout::Orientation orientation = QPageLayout::Portrait;
    return QPageLayout(size, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void paintAll(const PreparedReport &report, QPainter &painter, double dpi, const std::function<bool()> &newPage)
{
    for (int i = 0; i < report.pages.size(); ++i) {
        if (i > 0 && !newPage())
            return;
        paintPage(painter, report.pages.at(i), dpi);
    }
}

} // namespace

QString printFamily(const QString &family)
{
    static const QList<QPair<QString, QString>> twins = {
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")},
    };
    for (const auto &twin : twins) {
        if (family.compare(twin.first, Qt::CaseInsensitive) == 0) {
            static QHash<QString, bool> installed;
            auto it = installed.constFind(twin.first);
            if (it == installed.cend())
                it = installed.insert(twin.first, QFontDatabase::families().contains(twin.first, Qt::CaseInsensitive));
            return it.value() ? family : twin.second;
        }
    }
    return family;
}

void paintPage(QPainter &painter, const PreparedPage &page, double dpi)
{
    const double k = dpi / kMmPerInch;
    auto px = [k](const QRectF &mm) { return QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k); };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const DrawItem &item : page.items) {
        switch (item.kind) {
        case ReportObject::Memo: {
            if (item.text.isEmpty())
                break;
            const QFont font = fontFor(item.font, painter.device(), dpi);
            painter.setFont(font);
            painter.setPen(item.color);
            const QRectF inner = px(item.rect.adjusted(kGapX, kGapY, -kGapX, 0));
            int flags = Qt::AlignTop;
            switch (item.alignment) {
            case HAlign::Left: flags |= Qt::AlignLeft; break;
            case HAlign::Center: flags |= Qt::AlignHCenter; break;
            case HAlign::Right: flags |= Qt::AlignRight; break;
            }
            // Clip to the box, but always leave room for one whole line.
            QRectF clip = px(item.rect);
            const double lineHeight = QFontMetricsF(font, painter.device()).height();
            // A box one line tall shows as much of its text as fits rather than
            // wrapping the rest out of sight.
            if (item.wordWrap && inner.height() >= 2 * lineHeight)
                flags |= Qt::TextWordWrap;
            if (clip.height() < lineHeight + kGapY * k)
                clip.setHeight(lineHeight + kGapY * k);
            painter.save();
            painter.setClipRect(clip, Qt::IntersectClip);
            QRectF textRect = inner;
            textRect.setHeight(std::max(inner.height(), lineHeight));
            painter.drawText(textRect, flags, item.text);
            painter.restore();
            break;
        }
        case ReportObject::Picture:
            painter.drawImage(px(item.rect), item.image);
            break;
        case ReportObject::Line: {
            QPen pen(item.color);
            pen.setWidthF(std::max(item.penWidthMm * k, 1.0));
            switch (item.lineStyle) {
            case LineStyle::Solid: pen.setStyle(Qt::SolidLine); break;
            case LineStyle::Dotted: pen.setStyle(Qt::DotLine); break;
            case LineStyle::Dashed: pen.setStyle(Qt::DashLine); break;
            }
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            painter.drawLine(QLineF(item.line.p1() * k, item.line.p2() * k));
            break;
        }
        }
    }
    painter.restore();
}

QImage renderPage(const PreparedReport &report, int pageIndex, double dpi)
{
    const double k = dpi / kMmPerInch;
    QImage image(QSize(qRound(report.pageSizeMm.width() * k), qRound(report.pageSizeMm.height() * k)),
                 QImage::Format_ARGB32_Premultiplied);
    const int dpm = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    if (pageIndex >= 0 && pageIndex < report.pages.size()) {
        QPainter painter(&image);
        paintPage(painter, report.pages.at(pageIndex), dpi);
    }
    return image;
}

bool exportPdf(const PreparedReport &report, const QString &path, QString *error)
{
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        if (error)
            *error = probe.errorString();
        return false;
    }
    probe.close();

    constexpr int dpi = 300;
    QPdfWriter writer(path);
    writer.setResolution(dpi);
    writer.setTitle(report.title);
    writer.setCreator(QStringLiteral("Ordalya"));
    writer.setPageLayout(layoutFor(report));
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error)
            *error = QStringLiteral("não foi possível iniciar o arquivo PDF");
        return false;
    }
    paintAll(report, painter, dpi, [&writer] { return writer.newPage(); });
    painter.end();
    return true;
}

bool printReport(const PreparedReport &report, QPrinter &printer, QString *error)
{
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(report));
    if (printer.docName().isEmpty())
        printer.setDocName(report.title);
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("não foi possível iniciar a impressão");
        return false;
    }
    const double dpi = printer.resolution();
    paintAll(report, painter, dpi, [&printer] { return printer.newPage(); });
    painter.end();
    return true;
}

} // namespace bandreport
