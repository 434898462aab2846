/*
 * Shows a PreparedReport one page at a time as a rendered image inside a scroll area. Its toolbar
 * offers printing, PDF export, e-mail, zoom and page navigation. The shared state is the page
 * index m_page, the zoom factor m_zoom and the fit mode m_fit. setCurrentPage, setZoom and setFit
 * change them and end in refresh, which re-renders the page at screen DPI times zoom and brings
 * every control in line with blocked signals. While a fit mode is on, each resize recomputes the
 * zoom from the viewport.
 */
#include "PreviewDialog.h"

#include "ReportPainter.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MailPdf.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>
#include <QResizeEvent>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace bandreport {

namespace {

// Zoom steps in percent; the combo stores each one as a factor (0.25 to 4.0) in its item data.
const QList<int> kZoomSteps = {25, 50, 75, 100, 125, 150, 200, 300, 400};

// The factor as a rounded percent: 1.254 gives "125%".
QString zoomText(double zoom) { return QString::number(qRound(zoom * 100)) + QLatin1Char('%'); }

QToolButton *toolButton(QWidget *parent, const QString &name, const QString &text, const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

std::unique_ptr<QPrinter> defaultPrinter()
{
    // Without any queue the dialog still offers printing to a PDF file.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return std::make_unique<QPrinter>(QPrinter::HighResolution);
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

} // namespace

PreviewDialog::PreviewDialog(const PreparedReport &report, QWidget *parent)
    : QDialog(parent), m_report(report)
{
    setObjectName(QStringLiteral("FrmVisualizacao"));
    setWindowTitle(report.title.isEmpty() ? QStringLiteral("Visualização")
                                          : QStringLiteral("Visualização - ") + report.title);
    setModal(true);
    QHBoxLayout *bar = buildToolBar();

    m_pageView = new QLabel;
    m_pageView->setObjectName(QStringLiteral("PagePreview"));
    m_pageView->setAlignment(Qt::AlignCenter);
    // Ten pixels each side, matched by the 20 pixels refresh adds to the label's size.
    m_pageView->setMargin(10); // the dark background frames the paper
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ScrPaginas"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setWidget(m_pageView);
    // Not resizable, so the label keeps the size refresh gives it and the area scrolls over it.
    m_scroll->setWidgetResizable(false);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LblStatus"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_status);
    resize(900, 700);

    // The shortcuts click the navigation buttons. Since QAbstractButton::click does nothing on a
    // disabled button, keys at the first or last page do nothing either.
    connectZoomAndPages();
    connect(new QShortcut(QKeySequence(Qt::Key_PageDown), this), &QShortcut::activated, m_next, &QToolButton::click);
    connect(new QShortcut(QKeySequence(Qt::Key_PageUp), this), &QShortcut::activated, m_prior, &QToolButton::click);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Home), this), &QShortcut::activated, m_first, &QToolButton::click);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_End), this), &QShortcut::activated, m_last, &QToolButton::click);
    // Draws the first view and sets every control from the starting state.
    refresh();
}

// Printing and files, zoom, pages, and "Fechar" at the far end; created in
// the order Tab goes through them.
QHBoxLayout *PreviewDialog::buildToolBar()
{
    auto *bar = new QHBoxLayout;
    auto *printButton = toolButton(this, QStringLiteral("BtnImprimir"), QStringLiteral("Imprimir"),
                                   QStringLiteral("Imprimir (impressora, cópias, páginas)"));
    auto *pdfButton = toolButton(this, QStringLiteral("BtnExportarPdf"), QStringLiteral("Exportar PDF"),
                                 QStringLiteral("Exportar para PDF"));
    auto *mailButton = toolButton(this, QStringLiteral("BtnEmail"), QStringLiteral("E-mail"),
                                  QStringLiteral("Enviar por e-mail (PDF)"));
    m_fitWidth = toolButton(this, QStringLiteral("BtnAjustarLargura"), QStringLiteral("Ajustar à largura"),
                            QStringLiteral("Ajustar à largura da janela"));
    m_fitPage = toolButton(this, QStringLiteral("BtnPaginaInteira"), QStringLiteral("Página inteira"),
                           QStringLiteral("Mostrar a página inteira"));
    m_fitWidth->setCheckable(true);
    m_fitPage->setCheckable(true);
    m_zoomOut = toolButton(this, QStringLiteral("BtnZoomMenos"), QStringLiteral("-"), QStringLiteral("Diminuir zoom"));
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("CmbZoom"));
    m_zoomBox->setEditable(true);
    m_zoomBox->setInsertPolicy(QComboBox::NoInsert);
    for (int step : kZoomSteps)
        m_zoomBox->addItem(QString::number(step) + QLatin1Char('%'), step / 100.0);
    m_zoomIn = toolButton(this, QStringLiteral("BtnZoomMais"), QStringLiteral("+"), QStringLiteral("Aumentar zoom"));
    m_first = toolButton(this, QStringLiteral("BtnPrimeiraPagina"), QStringLiteral("|<"), QStringLiteral("Primeira página"));
    m_prior = toolButton(this, QStringLiteral("BtnPaginaAnterior"), QStringLiteral("<"), QStringLiteral("Página anterior"));
    m_pageEdit = new QSpinBox(this);
    m_pageEdit->setObjectName(QStringLiteral("EdtPagina"));
    // At least 1, so a report without pages still gives the spin box a valid range.
    m_pageEdit->setRange(1, std::max(1, m_report.pageCount()));
    // valueChanged fires only on Enter or when focus leaves, not on each typed digit.
    m_pageEdit->setKeyboardTracking(false);
    m_pageCount = new QLabel(this);
    m_pageCount->setObjectName(QStringLiteral("LblTotalPaginas"));
    m_next = toolButton(this, QStringLiteral("BtnProximaPagina"), QStringLiteral(">"), QStringLiteral("Próxima página"));
    m_last = toolButton(this, QStringLiteral("BtnUltimaPagina"), QStringLiteral(">|"), QStringLiteral("Última página"));
    auto *closeButton = new QPushButton(QStringLiteral("Fechar"), this);
    closeButton->setObjectName(QStringLiteral("BtnFechar"));
    // Keeps Enter in the page or zoom box from pressing Fechar.
    closeButton->setAutoDefault(false);

    bar->addWidget(printButton);
    bar->addWidget(pdfButton);
    bar->addWidget(mailButton);
    bar->addSpacing(12);
    bar->addWidget(m_zoomOut);
    bar->addWidget(m_zoomBox);
    bar->addWidget(m_zoomIn);
    bar->addWidget(m_fitWidth);
    bar->addWidget(m_fitPage);
    bar->addSpacing(12);
    bar->addWidget(m_first);
    bar->addWidget(m_prior);
    bar->addWidget(m_pageEdit);
    bar->addWidget(m_pageCount);
    bar->addWidget(m_next);
    bar->addWidget(m_last);
    bar->addStretch(1);
    bar->addWidget(closeButton);

    connect(printButton, &QToolButton::clicked, this, [this] { print(); });
    connect(pdfButton, &QToolButton::clicked, this, &PreviewDialog::exportPdfClicked);
    connect(mailButton, &QToolButton::clicked, this, [this] { sendByEmail(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    return bar;
}

void PreviewDialog::connectZoomAndPages()
{
    // The fit buttons are checkable, and clicked carries the new checked state. Unchecking goes
    // back to Fit::None and keeps the zoom that was fitted.
    connect(m_fitWidth, &QToolButton::clicked, this, [this](bool on) { setFit(on ? Fit::Width : Fit::None); });
    connect(m_fitPage, &QToolButton::clicked, this, [this](bool on) { setFit(on ? Fit::WholePage : Fit::None); });
    connect(m_zoomOut, &QToolButton::clicked, this, [this] { zoomStep(-1); });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { zoomStep(+1); });
    // activated comes only from the user's choice, and the chosen item's data is the factor.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) {
        setZoom(m_zoomBox->itemData(index).toDouble());
    });
    connect(m_zoomBox->lineEdit(), &QLineEdit::editingFinished, this, &PreviewDialog::zoomTextEntered);
    connect(m_first, &QToolButton::clicked, this, [this] { setCurrentPage(0); });
    connect(m_prior, &QToolButton::clicked, this, [this] { setCurrentPage(m_page - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { setCurrentPage(m_page + 1); });
    connect(m_last, &QToolButton::clicked, this, [this] { setCurrentPage(pageCount() - 1); });
    // The spin box counts from 1, pages from 0.
    connect(m_pageEdit, &QSpinBox::valueChanged, this, [this](int value) { setCurrentPage(value - 1); });
}

// The next zoom step below (-1) or above (+1) the zoom shown.
void PreviewDialog::zoomStep(int direction)
{
    // Going down takes the largest step below the zoom, or the smallest step when none is below.
    // Going up takes the first step above, and nothing happens at the top. The 1e-9 keeps 100 %
    // from counting as below itself. From 1.1 the steps are 100 % down and 125 % up.
    if (direction < 0) {
        double next = kZoomSteps.first() / 100.0;
        for (int step : kZoomSteps)
            if (step / 100.0 < m_zoom - 1e-9)
                next = step / 100.0;
        setZoom(next);
        return;
    }
    for (int step : kZoomSteps) {
        if (step / 100.0 > m_zoom + 1e-9) {
            setZoom(step / 100.0);
            return;
        }
    }
}

PreviewDialog::~PreviewDialog() = default;

void PreviewDialog::setCurrentPage(int index)
{
    // Clamped to the pages there are; with none, index 0. The same page is redrawn only while
    // nothing has been drawn yet.
    index = std::clamp(index, 0, std::max(0, pageCount() - 1));
    if (index == m_page && m_pageView->pixmap().isNull() == false)
        return;
    m_page = index;
    refresh();
}

void PreviewDialog::setZoom(double zoom)
{
    // Choosing a zoom leaves any fit mode.
    m_fit = Fit::None;
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    refresh();
}

void PreviewDialog::setFit(Fit fit)
{
    m_fit = fit;
    // The fitted zoom is computed before refresh draws with it.
    if (fit != Fit::None)
        m_zoom = fittedZoom();
    refresh();
}

double PreviewDialog::fittedZoom() const
{
    // The page at 100 % against the room the scroll area leaves, the frame of
    // the paper (the label's margins) and a scroll bar taken out.
    const double dpi = std::max(1, logicalDpiX());
    // Millimetres to pixels at 100 %: 210 mm at 96 dpi is about 793.7 px.
    const double pageWidth = m_report.pageSizeMm.width() / 25.4 * dpi;
    const double pageHeight = m_report.pageSizeMm.height() / 25.4 * dpi;
    const QSize room = m_scroll->viewport()->size();
    // Both label margins plus 2 pixels.
    const int frame = 2 * m_pageView->margin() + 2;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    double zoom = 1.0;
    if (m_fit == Fit::Width) {
        // The width fit leaves room for the vertical scroll bar a taller page brings. At 880 px of
        // room, 22 of frame and a 16 px bar, 842 / 793.7 gives about 1.06.
        zoom = (room.width() - frame - bar) / pageWidth;
    } else if (m_fit == Fit::WholePage) {
        zoom = std::min((room.width() - frame) / pageWidth, (room.height() - frame) / pageHeight);
    }
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

void PreviewDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (m_fit != Fit::None) {
        const double zoom = fittedZoom();
        // Redrawn only when the fitted zoom really changed, not on every resize event.
        if (std::abs(zoom - m_zoom) > 1e-4) {
            m_zoom = zoom;
            refresh();
        }
    }
}

void PreviewDialog::zoomTextEntered()
{
    QString text = m_zoomBox->currentText();
    text.remove(QLatin1Char('%'));
    bool ok = false;
    // "150 %" becomes "150", so 1.5. Text that does not read as a positive number is replaced by
    // the current zoom through refresh.
    const double percent = text.trimmed().toDouble(&ok);
    if (ok && percent > 0)
        setZoom(percent / 100.0);
    else
        refresh();
}

void PreviewDialog::refresh()
{
    // Logical DPI times zoom, so 100 % shows the paper at its real size on screen.
    const double dpi = std::max(1, logicalDpiX()) * m_zoom;
    const QImage image = renderPage(m_report, m_page, dpi);
    m_pageView->setPixmap(QPixmap::fromImage(image));
    m_pageView->resize(image.size() + QSize(20, 20));

    // Blocked so that setValue does not come back through valueChanged into setCurrentPage.
    const QSignalBlocker blockPage(m_pageEdit);
    m_pageEdit->setValue(m_page + 1);
    m_pageCount->setText(QStringLiteral("de %1").arg(pageCount()));
    m_first->setEnabled(m_page > 0);
    m_prior->setEnabled(m_page > 0);
    // With no pages, 0 < -1 is false, so every navigation button is disabled.
    m_next->setEnabled(m_page < pageCount() - 1);
    m_last->setEnabled(m_page < pageCount() - 1);
    m_zoomOut->setEnabled(m_zoom > kMinZoom + 1e-9);
    m_zoomIn->setEnabled(m_zoom < kMaxZoom - 1e-9);
    m_fitWidth->setChecked(m_fit == Fit::Width);
    m_fitPage->setChecked(m_fit == Fit::WholePage);

    const QSignalBlocker blockZoom(m_zoomBox);
    // Only a zoom equal to a step's factor selects an item. The edit text is then always set to
    // the actual percent, so a fitted zoom such as 106% shows too.
    const int index = m_zoomBox->findData(m_zoom);
    if (index >= 0)
        m_zoomBox->setCurrentIndex(index);
    m_zoomBox->setEditText(zoomText(m_zoom));
}

bool PreviewDialog::exportPdf(const QString &path)
{
    QString error;
    // Qualified to reach the free function, not this member of the same name.
    if (!bandreport::exportPdf(m_report, path, &error)) {
        ui::MessageBox::error(this, QStringLiteral("Não foi possível gravar o arquivo \"%1\".\r%2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    return true;
}

void PreviewDialog::exportPdfClicked()
{
    // '/' in the title is replaced because it would split the suggested file name into folders.
    QString suggested = m_report.title.isEmpty() ? QStringLiteral("relatorio") : m_report.title;
    suggested.replace(QLatin1Char('/'), QLatin1Char('-'));
    suggested += QLatin1String(".pdf");
    const QString path = ui::askFileName(
        this, {QStringLiteral("Exportar PDF"), {QStringLiteral("Arquivo PDF (*.pdf)")}, suggested, QStringLiteral("pdf")});
    // An empty path means the file dialog was cancelled.
    if (!path.isEmpty())
        exportPdf(path);
}

bool PreviewDialog::print()
{
    std::unique_ptr<QPrinter> printer = defaultPrinter();
    // The report title names the job only when the printer has no document name yet.
    if (printer->docName().isEmpty())
        printer->setDocName(m_report.title);
    QPrintDialog dialog(printer.get(), this);
    dialog.setObjectName(QStringLiteral("DlgImprimir"));
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    // Page range 1 to the page count, at least 1, all pages chosen at first.
    dialog.setMinMax(1, std::max(1, pageCount()));
    dialog.setFromTo(1, std::max(1, pageCount()));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
                      | QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintCurrentPage
                      | QAbstractPrintDialog::PrintShowPageSize);
    if (ui::Modal::exec(&dialog) != QDialog::Accepted)
        return false;
    return print(*printer);
}

bool PreviewDialog::print(QPrinter &printer)
{
    QString error;
    // The printer carries the settings chosen in the dialog; the current page index goes along
    // with it.
    if (!printReport(m_report, printer, &error, m_page)) {
        ui::MessageBox::error(this, QStringLiteral("Não foi possível imprimir o relatório.\r%1").arg(error));
        return false;
    }
    // A printer with an output file name printed to that file; otherwise the job went to the named
    // printer.
    m_status->setText(printer.outputFileName().isEmpty()
                          ? QStringLiteral("Enviado à impressora %1.").arg(printer.printerName())
                          : QStringLiteral("Impresso em %1.").arg(QDir::toNativeSeparators(printer.outputFileName())));
    return true;
}

bool PreviewDialog::sendByEmail()
{
    QString salvo;
    // The callback writes the PDF through exportPdf, which shows its own error box. An empty
    // result means the mail program was not reached, and salvo then may name where the PDF was
    // saved.
    const QString path = ui::sendPdfByEmail(this, m_report.title, [this](const QString &pdf) { return exportPdf(pdf); },
                                            &salvo);
    if (path.isEmpty()) {
        if (!salvo.isEmpty())
            m_status->setText(QStringLiteral("O programa de e-mail não abriu; o PDF foi salvo em %1.").arg(QDir::toNativeSeparators(salvo)));
        return false;
    }
    m_status->setText(QStringLiteral("Enviado ao programa de e-mail: %1.").arg(QDir::toNativeSeparators(path)));
    return true;
}


} // namespace bandreport
