/*
 * Turns a prepared report into pixels: paintPage draws one page's items in device pixels from
 * their millimetre geometry, and renderPage, exportPdf and printReport feed it an image, a PDF
 * writer or a printer. Fonts go through printFamily and fontFor, so a memo's point size keeps its
 * printed size at any device resolution. memoTextHeight measures at 300 dpi with the same insets
 * paintPage draws with. PDF and print-to-file output go to a temporary file in the target's
 * folder, which replaces the target only after every page succeeds: through QSaveFile for PDF and
 * PrinterFileGuard for printers. Failures come back as false with a reason.
 */
#include "ReportPainter.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <functional>

namespace bandreport {

namespace {

constexpr double kMmPerInch = 25.4;
// Memo text is inset from its box by 1 px at 96 dpi on each side.
constexpr double kGapX = 1 * kMmPerInch / 96;
// One 96-dpi pixel is 25.4 / 96 ≈ 0.265 mm.
constexpr double kGapY = 1 * kMmPerInch / 96;

QFont fontFor(const FontSpec &spec, const QPaintDevice *device, double dpi)
{
    QFont font(printFamily(spec.family));
    // Qt converts points with the device's logical resolution; aim at `dpi`.
    const int logical = device ? device->logicalDpiY() : 96;
    // Qt turns points into pixels as pt × logical / 72, so this size gives pt × dpi / 72 pixels.
    // For example, 9 pt at 300 dpi on a device reporting 96 logical dpi is set as 28.125 pt and
    // draws 37.5 px tall, which is 9 pt at 300 dpi.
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
    // Zero margins, because paintPage puts its origin at the paper's corner and the items already
    // include the report's margins.
    return QPageLayout(size, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Paints the given pages, calling newPage() between two of them. False as
// soon as the device refuses a page.
bool paintPages(const PreparedReport &report, const QList<int> &pages, QPainter &painter, double dpi,
                const std::function<bool()> &newPage)
{
    bool first = true;
    for (int index : pages) {
        // newPage is called only between two pages, never before the first. The list may name the
        // same page more than once when copies are painted by hand.
        if (!first && !newPage())
            return false;
        first = false;
        paintPage(painter, report.pages.at(index), dpi);
    }
    return true;
}

// The permissions a file written in place would get: those of the file it
// replaces, or read-write for all less the process's umask.
QFileDevice::Permissions newFilePermissions(const QString &target)
{
    if (QFileInfo::exists(target))
        return QFile::permissions(target);
    // umask can only be read by setting it, so it is set to 0 and restored at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QFileDevice::Permissions p;
    // With the common mask 022, 0666 & ~022 gives 0644: owner read-write, group and others read.
    const mode_t mode = 0666 & ~mask;
    if (mode & S_IRUSR) p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & S_IWUSR) p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & S_IRGRP) p |= QFileDevice::ReadGroup;
    if (mode & S_IWGRP) p |= QFileDevice::WriteGroup;
    if (mode & S_IROTH) p |= QFileDevice::ReadOther;
    if (mode & S_IWOTH) p |= QFileDevice::WriteOther;
    return p;
}

QList<int> allPages(const PreparedReport &report)
{
    QList<int> out;
    for (int i = 0; i < report.pages.size(); ++i)
        out.append(i);
    return out;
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
            // Each twin's installed state is looked up in the font database once and then kept for
            // the life of the process.
            static QHash<QString, bool> installed;
            auto it = installed.constFind(twin.first);
            if (it == installed.cend())
                it = installed.insert(twin.first, QFontDatabase::families().contains(twin.first, Qt::CaseInsensitive));
            // The family is returned as the caller spelled it when installed. For example, "arial"
            // without Arial installed becomes "Liberation Sans".
            return it.value() ? family : twin.second;
        }
    }
    return family;
}

double memoTextHeight(const QString &text, const FontSpec &spec, double widthMm)
{
    // Measured at print resolution, where the text will be laid out.
    constexpr double dpi = 300;
    // A small image that carries a 300-dpi resolution, used only as the paint device for the
    // metrics. 300 / 0.0254 rounds to 11811 dots per metre.
    static const QImage device = [] {
        QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
        const int dpm = qRound(dpi / 0.0254);
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
        return image;
    }();
    const double k = dpi / kMmPerInch;
    const QFont font = fontFor(spec, &device, dpi);
    const QFontMetricsF metrics(font, &device);
    // A little narrower than the box: screen resolutions may wrap a word sooner.
    const double width = std::max(1.0, (widthMm - 2 * kGapX) * k * 0.97);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, text);
    // Empty or short text still needs one full line. The pixel height is turned back into
    // millimetres, and the top and bottom insets are added.
    return std::max(bounds.height(), metrics.height()) / k + 2 * kGapY;
}

void paintPage(QPainter &painter, const PreparedPage &page, double dpi)
{
    const double k = dpi / kMmPerInch;
    // Converts millimetres to device pixels. At 300 dpi, k ≈ 11.811, so 10 mm becomes about 118.1
    // px.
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
            // Inset on the left, top and right only. The bottom is left free so a grown box's last
            // line is not cut.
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
            // A box shorter than one line would otherwise clip its only line. The clip is
            // stretched to one line plus the top inset.
            if (clip.height() < lineHeight + kGapY * k)
                clip.setHeight(lineHeight + kGapY * k);
            painter.save();
            painter.setClipRect(clip, Qt::IntersectClip);
            QRectF textRect = inner;
            // The text rectangle also gets at least one line, so drawText has room to place it.
            textRect.setHeight(std::max(inner.height(), lineHeight));
            painter.drawText(textRect, flags, item.text);
            painter.restore();
            break;
        }
        case ReportObject::Picture:
            // drawImage scales the image to fill the box. The image is drawn as prepared into the
            // item.
            painter.drawImage(px(item.rect), item.image);
            break;
        case ReportObject::Line: {
            QPen pen(item.color);
            // At least one device pixel wide. For example, 0.26 mm is about 3.07 px at 300 dpi,
            // but about 0.98 px at 96 dpi, so it is raised to 1.
            pen.setWidthF(std::max(item.penWidthMm * k, 1.0));
            switch (item.lineStyle) {
            case LineStyle::Solid: pen.setStyle(Qt::SolidLine); break;
            case LineStyle::Dotted: pen.setStyle(Qt::DotLine); break;
            case LineStyle::Dashed: pen.setStyle(Qt::DashLine); break;
            }
            // Flat caps end the stroke exactly at the line's end points, so rules that meet do not
            // overshoot.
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
    // For example, A4 at 96 dpi gives 210 × 3.7795 ≈ 794 by 297 × 3.7795 ≈ 1123 pixels.
    QImage image(QSize(qRound(report.pageSizeMm.width() * k), qRound(report.pageSizeMm.height() * k)),
                 QImage::Format_ARGB32_Premultiplied);
    const int dpm = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    // An index outside the report yields a blank white page instead of failing.
    if (pageIndex >= 0 && pageIndex < report.pages.size()) {
        QPainter painter(&image);
        paintPage(painter, report.pages.at(pageIndex), dpi);
    }
    return image;
}

bool exportPdf(const PreparedReport &report, const QString &path, QString *error)
{
    // A temporary file beside the target, renamed over it only once every page
    // is written: a failed export leaves an existing file as it was.
    QSaveFile file(path);
    // Without a temporary file, QSaveFile would otherwise fall back to writing the target
    // directly. Turning that off keeps an existing file intact.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    auto fail = [&](const QString &reason) {
        // cancelWriting makes any later commit discard the temporary file.
        file.cancelWriting();
        if (error)
            *error = reason;
        return false;
    };

    constexpr int dpi = 300;
    {
        QPdfWriter writer(&file);
        writer.setResolution(dpi);
        writer.setTitle(report.title);
        writer.setCreator(QStringLiteral("Ordalya"));
        writer.setPageLayout(layoutFor(report));
        QPainter painter;
        if (!painter.begin(&writer))
            return fail(QStringLiteral("não foi possível iniciar o arquivo PDF"));
        const bool pagesOk = paintPages(report, allPages(report), painter, dpi, [&writer] { return writer.newPage(); });
        const bool endOk = painter.end();
        if (!pagesOk || !endOk)
            return fail(file.error() != QFileDevice::NoError ? file.errorString()
                                                             : QStringLiteral("não foi possível gravar o arquivo PDF"));
    }
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QList<int> pagesToPrint(const QPrinter &printer, int pageCount, int currentPage)
{
    QList<int> pages;
    int from = 1;
    int to = pageCount;
    switch (printer.printRange()) {
    case QPrinter::PageRange:
        if (printer.fromPage() > 0)
            from = printer.fromPage();
        if (printer.toPage() > 0)
            to = std::min(printer.toPage(), pageCount);
        break;
    case QPrinter::CurrentPage:
        // A current page outside the report leaves the range at all pages.
        if (currentPage >= 0 && currentPage < pageCount)
            from = to = currentPage + 1;
        break;
    default:
        break;
    }
    for (int p = from; p <= to; ++p)
        pages.append(p - 1);
    // With LastPageFirst, the [1, 2] above becomes [2, 1].
    if (printer.pageOrder() == QPrinter::LastPageFirst)
        std::reverse(pages.begin(), pages.end());
    return pages;
}

int copiesToPaint(const QPrinter &printer)
{
    // With CUPS, supportsMultipleCopies() is true for a queue's engine even
    // when it writes a file instead, which then holds a single copy.
    const bool toQueue = printer.outputFileName().isEmpty() && printer.outputFormat() == QPrinter::NativeFormat;
    // When a queue can make copies, one copy is painted and the queue repeats it. Otherwise every
    // copy is painted, at least one.
    return toQueue && printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
}

bool printReport(const PreparedReport &report, QPrinter &printer, QString *error, int currentPage)
{
    const QList<int> pages = pagesToPrint(printer, report.pageCount(), currentPage);
    if (pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("nenhuma página no intervalo escolhido");
        return false;
    }
    const int copies = copiesToPaint(printer);
    QList<int> sequence;
    // Collated, 2 copies of pages [0, 1, 2] give 0 1 2 0 1 2. Uncollated, they give 0 0 1 1 2 2.
    // With one copy, both orders are the same.
    if (printer.collateCopies() || copies == 1) {
        for (int c = 0; c < copies; ++c)
            sequence += pages;
    } else {
        for (int index : pages)
            for (int c = 0; c < copies; ++c)
                sequence.append(index);
    }

    // Full-page mode puts the painter's origin at the paper's corner, which is where paintPage
    // expects it.
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(report));
    if (printer.docName().isEmpty())
        printer.setDocName(report.title);

    // Must come before painter.begin, since the printer opens its output file when painting
    // starts. Every early return below leaves the guard to remove the temporary file.
    PrinterFileGuard file(printer);
    if (!file.ok()) {
        if (error)
            *error = file.error();
        return false;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("não foi possível iniciar a impressão");
        return false;
    }
    const double dpi = printer.resolution();
    const bool pagesOk = paintPages(report, sequence, painter, dpi, [&printer] { return printer.newPage(); });
    const bool endOk = painter.end();
    if (!pagesOk || !endOk || printer.printerState() == QPrinter::Error) {
        if (error)
            *error = QStringLiteral("a impressora recusou o trabalho");
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.error();
        return false;
    }
    return true;
}

PrinterFileGuard::PrinterFileGuard(QPrinter &printer) : m_printer(printer), m_target(printer.outputFileName())
{
    if (m_target.isEmpty())
        return;
    const QFileInfo info(m_target);
    // A hidden name in the target's own folder, so the later rename stays on one file system. For
    // example, /x/report.pdf becomes /x/.report.XXXXXX.pdf, keeping the suffix.
    QTemporaryFile probe(info.absoluteDir().filePath(QLatin1Char('.') + info.completeBaseName() + QStringLiteral(".XXXXXX.")
                                                     + info.suffix()));
    // The file must outlive the QTemporaryFile object. It is closed so the printer can open it by
    // name.
    probe.setAutoRemove(false);
    if (!probe.open()) {
        m_error = QStringLiteral("não foi possível gravar o arquivo \"%1\": %2")
                      .arg(QDir::toNativeSeparators(m_target), probe.errorString());
        // On failure m_temp stays empty, so the printer keeps writing to its target, and
        // printReport stops on ok().
        return;
    }
    m_temp = probe.fileName();
    probe.close();
    m_printer.setOutputFileName(m_temp);
}

PrinterFileGuard::~PrinterFileGuard()
{
    // Only reached with a temporary file when commit was never called, since commit clears m_temp.
    if (m_temp.isEmpty())
        return;
    m_printer.setOutputFileName(m_target);
    QFile::remove(m_temp);
}

bool PrinterFileGuard::commit()
{
    if (m_temp.isEmpty())
        return m_error.isEmpty();
    m_printer.setOutputFileName(m_target);
    // The temporary file is given the mode the replaced file had, or the usual default for a new
    // file, so its own mode does not carry over.
    QFile::setPermissions(m_temp, newFilePermissions(m_target));
    // rename replaces the target in one step within the same folder, so the target is either the
    // old file or the whole new one.
    const bool renamed = ::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) == 0;
    if (!renamed) {
        m_error = QStringLiteral("não foi possível gravar o arquivo \"%1\": %2")
                      .arg(QDir::toNativeSeparators(m_target), QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(m_temp);
    }
    // Cleared on success and on failure alike, so the destructor does nothing after a commit.
    m_temp.clear();
    return renamed;
}

} // namespace bandreport
