/*
 * Implements the text-job preview. TextPageView paints one page of a TextDocument as
 * continuous-form paper at a chosen pixels-per-inch, and TextPreview wraps it in a scroll area
 * with a toolbar for navigation, zoom, search, printing and file operations. The dialog keeps its
 * own TextDocument and hands the view a pointer to it, so loading a file replaces that object and
 * re-points the view. The view holds the page as a 0-based index while the dialog speaks 1-based
 * pages, and updatePage resyncs the spin box, the buttons and the search highlight after every
 * move. Fit-to-width is the default and is recomputed on each viewport resize until a manual zoom
 * turns it off.
 */
#include "TextPreview.h"

#include "JobOutput.h"
#include "PageRenderer.h"
#include "PrintDialog.h"

#include "platform/ui/FileDialog.h"
#include "platform/ui/MailPdf.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStyle>
#include <QtMath>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStringDecoder>
#include <QToolButton>
#include <QVBoxLayout>

namespace textprint {

// ---------------------------------------------------------------- page view

namespace {
constexpr int ViewGap = 8;           // pixels of desk around the paper
// Bounds enforced by setPixelsPerInch, so fit-to-width on a very narrow or very wide window is
// clamped too.
constexpr double MinPpi = 20;
constexpr double MaxPpi = 400;
constexpr int StripeLines = 3;       // zebra band height, in lines
const QColor DeskColour(128, 128, 128);
const QColor StripeColour(226, 240, 226);
const QColor StripEdgeColour(170, 170, 170);
} // namespace

double TextPageView::paperWidthInches()
{
    // The strips and gutters add 2 * (0.5 + 0.25) = 1.5 inches to the text width.
    return 2 * (StripInches + GutterInches) + render::PageWidthInches;
}

double TextPageView::paperHeightInches() { return render::PageHeightInches; }

TextPageView::TextPageView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PageView"));
    // paintEvent fills the whole widget rect itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TextPageView::setDocument(const TextDocument *document)
{
    m_document = document;
    // A new document resets the view to its first page, since the old page index may not exist in
    // it.
    m_page = 0;
    update();
}

void TextPageView::setPage(int pageIndex)
{
    m_page = pageIndex;
    update();
}

void TextPageView::setPixelsPerInch(double ppi)
{
    m_ppi = qBound(MinPpi, ppi, MaxPpi);
    // The fixed size follows the zoom; the scroll area does not resize its widget, so this size
    // sets the scroll range.
    setFixedSize(sizeHint());
    update();
}

void TextPageView::setHighlight(int line, int column, int length)
{
    m_hlLine = line;
    m_hlColumn = column;
    m_hlLength = length;
    update();
}

QSize TextPageView::sizeHint() const
{
    // Each dimension is inches times ppi, rounded up so the paper is never clipped, plus ViewGap
    // on both sides.
    return QSize(qCeil(paperWidthInches() * m_ppi) + 2 * ViewGap, qCeil(paperHeightInches() * m_ppi) + 2 * ViewGap);
}

QRectF TextPageView::paperRect() const
{
    return QRectF(ViewGap, ViewGap, paperWidthInches() * m_ppi, paperHeightInches() * m_ppi);
}

QRectF TextPageView::textRect() const
{
    const QRectF paper = paperRect();
    // The text area starts after one strip and one gutter and has the page's text size, so a
    // gutter separates the text from each strip.
    return QRectF(paper.left() + (StripInches + GutterInches) * m_ppi, paper.top(),
                  render::PageWidthInches * m_ppi, render::PageHeightInches * m_ppi);
}

QRectF TextPageView::cellRect(int line, int column) const
{
    const QRectF text = textRect();
    // Each cell is a fixed fraction of the text area, so cell geometry scales with the zoom; line
    // and column are 1-based.
    const double w = text.width() / TextDocument::Columns;
    const double h = text.height() / TextDocument::Lines;
    return QRectF(text.left() + (column - 1) * w, text.top() + (line - 1) * h, w, h);
}

void TextPageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), DeskColour);
    const QRectF paper = paperRect();
    p.fillRect(paper, Qt::white);

    // Zebra stripes across the printable width, every other band of three lines.
    const QRectF text = textRect();
    const double lineH = text.height() / TextDocument::Lines;
    // The stripes span the paper between the side strips, gutters included.
    const QRectF bandArea(paper.left() + StripInches * m_ppi, paper.top(),
                          paper.width() - 2 * StripInches * m_ppi, paper.height());
    for (int band = 0; band * StripeLines < TextDocument::Lines; ++band) {
        if (band % 2 == 1)
            p.fillRect(QRectF(bandArea.left(), paper.top() + band * StripeLines * lineH, bandArea.width(),
                              StripeLines * lineH),
                       StripeColour);
    }

    // Side strips: perforation line and feed holes every half inch.
    p.setRenderHint(QPainter::Antialiasing);
    QPen perforation(StripEdgeColour, 1, Qt::DashLine);
    p.setPen(perforation);
    const double leftEdge = paper.left() + StripInches * m_ppi;
    const double rightEdge = paper.right() - StripInches * m_ppi;
    p.drawLine(QPointF(leftEdge, paper.top()), QPointF(leftEdge, paper.bottom()));
    p.drawLine(QPointF(rightEdge, paper.top()), QPointF(rightEdge, paper.bottom()));
    p.setPen(QPen(StripEdgeColour, 1));
    p.setBrush(DeskColour.lighter(150));
    const double hole = 0.16 * m_ppi;
    // Holes start a quarter inch from the top, repeat every half inch, and are centred in each
    // strip.
    for (double y = 0.25; y < paperHeightInches(); y += 0.5) {
        const double cy = paper.top() + y * m_ppi;
        p.drawEllipse(QPointF(paper.left() + StripInches * m_ppi / 2, cy), hole / 2, hole / 2);
        p.drawEllipse(QPointF(paper.right() - StripInches * m_ppi / 2, cy), hole / 2, hole / 2);
    }
    p.setBrush(Qt::NoBrush);

    // The paper is drawn even with no document; only the text and the highlight need one.
    if (m_document) {
        render::Highlight hl{m_hlLine, m_hlColumn, m_hlLength};
        render::drawPage(p, *m_document, m_page, text, hl);
    }
    p.setPen(QPen(Qt::darkGray, 1));
    // The border is drawn last so that it sits on top of the stripes and the text.
    p.drawRect(paper);
}

// ------------------------------------------------------------------ preview

namespace {
QToolButton *toolButton(const QString &text, const char *name, const QString &tip = QString())
{
    auto *b = new QToolButton;
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(tip.isEmpty() ? text : tip);
    b->setAutoRaise(true);
    // Toolbar buttons take no keyboard focus, so clicking one leaves focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
} // namespace

TextPreview::TextPreview(const TextDocument &document, const PrintOptions &options, const QString &title,
                         QWidget *parent)
    : QDialog(parent)
    , m_document(document)
    , m_options(options)
    , m_title(title)
{
    setObjectName(QStringLiteral("TextPreview"));
    setWindowTitle(title.isEmpty() ? QStringLiteral("Visualização") : QStringLiteral("Visualização - ") + title);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(buildToolBar());
    m_view = new TextPageView;
    // The view points at m_document, the dialog's member, not at the constructor's argument.
    m_view->setDocument(&m_document);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("PageScroll"));
    m_scroll->setWidget(m_view);
    // Not resizable: the view keeps the size set by setPixelsPerInch and the scroll area scrolls
    // it.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // The filter catches viewport resizes so that fit-to-width follows the window.
    m_scroll->viewport()->installEventFilter(this);
    layout->addWidget(m_scroll, 1);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("LblStatus"));
    layout->addWidget(m_status);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        // 90% of the available screen area, never below 640 x 480.
        resize(qMax(640, avail.width() * 9 / 10), qMax(480, avail.height() * 9 / 10));
    } else {
        resize(1000, 750);
    }
    updatePage();
    applyFit();
}

// Pages, zoom, printing and files, search, and "Fechar" at the far end.
QHBoxLayout *TextPreview::buildToolBar()
{
    auto *bar = new QHBoxLayout;
    bar->setSpacing(2);
    // Each button is connected to a member-function pointer or a lambda; the slots take no
    // arguments, so clicked's checked flag is not passed on.
    auto add = [&](const QString &text, const char *name, const QString &tip, auto slot) {
        QToolButton *b = toolButton(text, name, tip);
        bar->addWidget(b);
        connect(b, &QToolButton::clicked, this, slot);
        return b;
    };
    m_first = add(QStringLiteral("|<"), "BtnPrimeira", QStringLiteral("Primeira página"), [this] { goToPage(1); });
    m_prior = add(QStringLiteral("<"), "BtnAnterior", QStringLiteral("Página anterior"),
                  [this] { goToPage(currentPage() - 1); });
    m_pageBox = new QSpinBox;
    m_pageBox->setObjectName(QStringLiteral("EdtPagina"));
    m_pageBox->setMinimum(1);
    bar->addWidget(m_pageBox);
    // The spin box drives goToPage; updatePage blocks its signals while writing the value back, so
    // the two do not call each other in a loop.
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) { goToPage(v); });
    m_pageCount = new QLabel;
    m_pageCount->setObjectName(QStringLiteral("LblPaginas"));
    bar->addWidget(m_pageCount);
    m_next = add(QStringLiteral(">"), "BtnProxima", QStringLiteral("Próxima página"),
                 [this] { goToPage(currentPage() + 1); });
    m_last = add(QStringLiteral(">|"), "BtnUltima", QStringLiteral("Última página"), [this] { goToPage(pageCount()); });
    bar->addSpacing(12);
    add(QStringLiteral("-"), "BtnZoomMenos", QStringLiteral("Reduzir"), &TextPreview::zoomOut);
    add(QStringLiteral("+"), "BtnZoomMais", QStringLiteral("Ampliar"), &TextPreview::zoomIn);
    add(QStringLiteral("Largura"), "BtnAjustarLargura", QStringLiteral("Ajustar à largura"), &TextPreview::fitWidth);
    bar->addSpacing(12);
    add(QStringLiteral("Configurar"), "BtnConfigurar", QStringLiteral("Configurar impressão"), [this] { printSetup(); });
    add(QStringLiteral("Imprimir"), "BtnImprimir", QString(), [this] { print(); });
    add(QStringLiteral("Salvar"), "BtnSalvar", QStringLiteral("Salvar como texto"), &TextPreview::onSaveText);
    add(QStringLiteral("Carregar"), "BtnCarregar", QStringLiteral("Carregar relatório salvo"), &TextPreview::onLoad);
    add(QStringLiteral("PDF"), "BtnPdf", QStringLiteral("Salvar como PDF"), &TextPreview::onSavePdf);
    add(QStringLiteral("E-mail"), "BtnEmail", QStringLiteral("Enviar por e-mail (PDF)"), [this] { sendByEmail(); });
    bar->addSpacing(12);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("EdtPesquisa"));
    m_search->setPlaceholderText(QStringLiteral("Pesquisar"));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(220);
    bar->addWidget(m_search);
    connect(m_search, &QLineEdit::returnPressed, this, &TextPreview::onSearch);
    add(QStringLiteral("Pesquisar"), "BtnPesquisar", QString(), &TextPreview::onSearch);
    bar->addStretch(1);
    // Closing goes through accept, so exec returns Accepted.
    add(QStringLiteral("Fechar"), "BtnFechar", QString(), &TextPreview::accept);
    return bar;
}

int TextPreview::currentPage() const { return m_view->page() + 1; }

void TextPreview::goToPage(int page)
{
    // Clamping makes the previous and next actions do nothing at either end; the document always
    // has a page, so the range is at least 1..1.
    page = qBound(1, page, pageCount());
    if (page != currentPage()) {
        m_view->setPage(page - 1);
        // The view scrolls back to the top only when the page actually changes.
        m_scroll->verticalScrollBar()->setValue(0);
    }
    updatePage();
}

void TextPreview::updatePage()
{
    const int page = currentPage();
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setMaximum(pageCount());
    m_pageBox->setValue(page);
    m_pageCount->setText(QStringLiteral("de %1").arg(pageCount()));
    m_first->setEnabled(page > 1);
    m_prior->setEnabled(page > 1);
    m_next->setEnabled(page < pageCount());
    m_last->setEnabled(page < pageCount());
    // The highlight shows only when the last match lies on the page being viewed, and it spans as
    // many cells as the searched text has characters.
    if (m_match.isValid() && m_match.page == page - 1)
        m_view->setHighlight(m_match.line, m_match.column, int(m_matchText.size()));
    else
        m_view->setHighlight(0, 0, 0);
}

double TextPreview::pixelsPerInch() const { return m_view->pixelsPerInch(); }

void TextPreview::applyFit()
{
    if (!m_fitWidth)
        return;
    // Leave room for a vertical scroll bar so fitting does not make a horizontal one.
    int width = m_scroll->viewport()->width();
    // With the vertical bar hidden, the viewport is wider than it will be once the fitted page
    // needs that bar, so the bar's width is deducted in advance.
    if (!m_scroll->verticalScrollBar()->isVisible())
        width -= m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Both ViewGaps are taken off before dividing by the paper's width in inches; the view then
    // clamps the result to 20..400.
    const double ppi = (width - 2 * ViewGap) / TextPageView::paperWidthInches();
    m_view->setPixelsPerInch(ppi);
}

void TextPreview::setZoom(double ppi)
{
    // Any manual zoom leaves fit mode, so later resizes keep the chosen ppi.
    m_fitWidth = false;
    m_view->setPixelsPerInch(ppi);
}

void TextPreview::fitWidth()
{
    m_fitWidth = true;
    applyFit();
}

// Each step is a factor of 1.25: 96 ppi goes to 120 on zoom in, and back to 96 on zoom out.
void TextPreview::zoomIn() { setZoom(pixelsPerInch() * 1.25); }
void TextPreview::zoomOut() { setZoom(pixelsPerInch() / 1.25); }

bool TextPreview::eventFilter(QObject *watched, QEvent *event)
{
    // The base result is returned, so the viewport still handles its own resize.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        applyFit();
    return QDialog::eventFilter(watched, event);
}

void TextPreview::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+PageDown and Ctrl+PageUp turn pages, and the platform's Find shortcut focuses the
    // search box.
    if (event->key() == Qt::Key_PageDown && event->modifiers() & Qt::ControlModifier)
        goToPage(currentPage() + 1);
    else if (event->key() == Qt::Key_PageUp && event->modifiers() & Qt::ControlModifier)
        goToPage(currentPage() - 1);
    else if (event->matches(QKeySequence::Find))
        m_search->setFocus();
    else
        QDialog::keyPressEvent(event);
}

bool TextPreview::findNext(const QString &text)
{
    // A new search text forgets the old match, so the search restarts from the current page
    // instead of after a match of some other text.
    if (text != m_matchText)
        m_match = {};
    m_matchText = text;
    // Start from the current page when there is no match on it yet.
    TextDocument::Position after = m_match;
    if (!after.isValid() && currentPage() > 1)
        after = {currentPage() - 2, TextDocument::Lines, TextDocument::Columns};
    const TextDocument::Position found = m_document.find(text, after);
    // m_match is replaced even on a miss, so the next search again starts from the current page.
    m_match = found;
    if (!found.isValid()) {
        updatePage();
        return false;
    }
    goToPage(found.page + 1);
    updatePage();
    // The cell is located after the page change, at the current zoom, and ensureVisible brings its
    // centre into view with 50 x 100 pixel margins.
    const QRectF cell = m_view->cellRect(found.line, found.column);
    m_scroll->ensureVisible(int(cell.center().x()), int(cell.center().y()), 50, 100);
    return true;
}

void TextPreview::onSearch()
{
    const QString text = m_search->text();
    // An empty search box does nothing and leaves the status line as it is.
    if (text.isEmpty())
        return;
    if (findNext(text)) {
        m_status->setText(QStringLiteral("Encontrado na página %1, linha %2.").arg(m_match.page + 1).arg(m_match.line));
    } else {
        m_status->setText(QString());
        ui::MessageBox::information(this, QStringLiteral("Texto não encontrado."));
    }
}

bool TextPreview::saveText(const QString &path, QString *error) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile file(path);
    const QByteArray data = m_document.toPlainText().toUtf8();
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool TextPreview::savePdf(const QString &path, QString *error) const
{
    QList<int> all;
    // Every page in order, regardless of the print options' range, copies or parity.
    for (int i = 0; i < m_document.pageCount(); ++i)
        all.append(i);
    return render::writePdf(path, m_title, m_document, all, error);
}

bool TextPreview::loadText(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray data = file.readAll();
    // A stateless decoder over the whole buffer lets hasError report any invalid UTF-8 in the
    // file.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(data);
    if (utf8.hasError()) // a text saved by another program: Windows-1252
        text = QStringDecoder("windows-1252")(data);
    // The document is replaced and the view re-pointed; the old match may refer to pages that no
    // longer exist, so it is cleared.
    m_document = TextDocument::fromPlainText(text);
    m_match = {};
    m_view->setDocument(&m_document);
    goToPage(1);
    updatePage();
    return true;
}

bool TextPreview::printSetup()
{
    PrintDialog dialog(this);
    dialog.setPreviewChoiceVisible(false);
    dialog.setOptions(m_options);
    if (ui::Modal::exec(&dialog) != QDialog::Accepted)
        return false;
    // The dialog hides the preview choice, so the preview flag is carried over from the current
    // options rather than taken from the dialog.
    const bool preview = m_options.preview;
    m_options = dialog.options();
    m_options.preview = preview;
    return true;
}

bool TextPreview::print()
{
    // With neither a printer nor an output file, the setup dialog is shown first, and cancelling
    // it cancels printing.
    if (m_options.printerName.isEmpty() && m_options.outputFile.isEmpty() && !printSetup())
        return false;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_status->setText(QStringLiteral("Imprimindo..."));
    // repaint draws the status text immediately, before the synchronous printJob call runs.
    m_status->repaint();
    const bool ok = printJob(m_document, m_options, m_title, &error);
    // The cursor is restored before any message box is shown.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        m_status->setText(QString());
        ui::MessageBox::error(this, error);
        return false;
    }
    m_status->setText(QStringLiteral("Enviado para impressão."));
    return true;
}

QString TextPreview::askFileName(bool save, const QString &caption, const QString &filter, const QString &suffix)
{
    QString name;
    if (save && !m_title.isEmpty()) {
        name = m_title;
        // Characters that Windows forbids in file names become underscores; e.g. a title "A/B"
        // suggests "A_B.pdf".
        name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
        name += QLatin1Char('.') + suffix;
    }
    // When loading, or when there is no title, no file name is suggested.
    return ui::askFileName(this, {caption, {filter}, name, suffix, save});
}

void TextPreview::onSaveText()
{
    saveAs(QStringLiteral("Salvar como texto"), QStringLiteral("Texto (*.txt)"), QStringLiteral("txt"), &TextPreview::saveText);
}

void TextPreview::onSavePdf()
{
    saveAs(QStringLiteral("Salvar como PDF"), QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"), &TextPreview::savePdf);
}

void TextPreview::saveAs(const QString &caption, const QString &filter, const QString &suffix, Writer write)
{
    const QString path = askFileName(true, caption, filter, suffix);
    if (path.isEmpty())
        return;
    QString error;
    // Writer points at a const member, so saveText and savePdf share this prompt-and-report path.
    if ((this->*write)(path, &error))
        m_status->setText(QStringLiteral("Salvo em %1.").arg(path));
    else
        ui::MessageBox::error(this, error);
}

bool TextPreview::sendByEmail()
{
    // The callback writes the PDF to the path the e-mail helper supplies and shows its own error
    // message; an empty returned path means nothing was sent.
    const QString path = ui::sendPdfByEmail(this, m_title,
                                            [this](const QString &pdf) {
                                                QString error;
                                                if (savePdf(pdf, &error))
                                                    return true;
                                                ui::MessageBox::error(this, error);
                                                return false;
                                            });
    if (path.isEmpty())
        return false;
    // The path is shown with the platform's native separators.
    m_status->setText(QStringLiteral("Enviado ao programa de e-mail: %1.").arg(QDir::toNativeSeparators(path)));
    return true;
}

void TextPreview::onLoad()
{
    const QString path = askFileName(false, QStringLiteral("Carregar relatório"), QStringLiteral("Texto (*.txt)"),
                                     QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    QString error;
    // On failure the dialog keeps the document it had before.
    if (!loadText(path, &error))
        ui::MessageBox::error(this, error);
}

} // namespace textprint
