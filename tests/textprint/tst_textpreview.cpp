// The preview window, built offscreen and driven by its controls.
#include "common/FileDialogAnswer.h"
#include "platform/textprint/EpsonDriver.h"
#include "platform/textprint/TextPreview.h"
#include "platform/ui/MailPdf.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace textprint;

// Test fixture for TextPreview. Every slot builds its own preview, most of them from threePages().
// The slots drive it only through named child controls and public accessors, so the object names
// checked in controlsAreNamed are the ones the other slots depend on.
class TstTextPreview : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void controlsAreNamed();
    void fitsTheWindowWidth();
    void zoomLeavesAndReturnsToFit();
    void navigatesPages();
    void searchGoesToTheMatchPage();
    void savesAndLoadsTextWithFormFeeds();
    void savesPdf();
    void sendsPdfByEmail();
    void printsWithTheChosenOptions();
    void drawsPaperStripesAndText();

private:
    static TextDocument threePages();
    // Finds a tool button by object name, checks that it exists and is enabled, then clicks it. If
    // a QVERIFY2 here fails, it returns from this helper only; the failure is still recorded for
    // the running test.
    void click(QWidget *w, const char *name)
    {
        auto *b = w->findChild<QToolButton *>(QLatin1String(name));
        QVERIFY2(b, name);
        QVERIFY2(b->isEnabled(), name);
        b->click();
    }
};

TextDocument TstTextPreview::threePages()
{
    TextDocument doc;
    doc.put(1, 50, "Resumo do Carregamento de Leite nº 3");
    doc.put(20, 1, "|101 - JOSÉ DA SILVA");
    doc.newPage();
    doc.put(1, 50, "Resumo do Carregamento de Leite nº 3");
    doc.put(30, 1, "|102 - MARIA APARECIDA");
    doc.newPage();
    doc.put(1, 50, "Resumo do Carregamento de Leite nº 3");
    doc.put(40, 90, "Motivo:PRODUTOR AUSENTE");
    doc.put(65, 132, "Página 3 de 3");
    return doc;
}

// Test mode records message boxes instead of showing them. Clearing the record for each test lets
// every slot check shown() and lastText() starting from an empty list.
void TstTextPreview::init()
{
    ui::MessageBox::setTestMode(true);
    ui::MessageBox::clearShown();
}

// Drops any Modal answer a slot installed, so a rejecting handler in one test does not cancel
// dialogs in the next.
void TstTextPreview::cleanup() { ui::Modal::setHandler({}); }

void TstTextPreview::controlsAreNamed()
{
    TextPreview w(threePages(), PrintOptions(), "Carga nº 3");
    QCOMPARE(w.objectName(), QString("TextPreview"));
    // These object names are what the other tests look up with findChild, so renaming a control
    // breaks them.
    for (const char *name : {"BtnPrimeira", "BtnAnterior", "BtnProxima", "BtnUltima", "BtnZoomMenos", "BtnZoomMais",
                             "BtnAjustarLargura", "BtnConfigurar", "BtnImprimir", "BtnSalvar", "BtnCarregar", "BtnPdf",
                             "BtnEmail", "BtnPesquisar", "BtnFechar"})
        QVERIFY2(w.findChild<QToolButton *>(QLatin1String(name)), name);
    QVERIFY(w.findChild<QSpinBox *>("EdtPagina"));
    QVERIFY(w.findChild<QLabel *>("LblPaginas"));
    QVERIFY(w.findChild<QLineEdit *>("EdtPesquisa"));
    QVERIFY(w.findChild<QScrollArea *>("PageScroll"));
    QVERIFY(w.findChild<TextPageView *>("PageView"));
    QVERIFY(w.findChild<QLabel *>("LblStatus"));
}

void TstTextPreview::fitsTheWindowWidth()
{
    TextPreview w(threePages(), PrintOptions(), "t");
    w.resize(900, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *scroll = w.findChild<QScrollArea *>("PageScroll");
    auto *view = w.findChild<TextPageView *>("PageView");
    QVERIFY(w.isFitWidth());
    // The page may fall short of the viewport by at most one scroll bar extent plus 2 px. It must
    // never be wider than the viewport, so no horizontal bar appears.
    const int slack = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
    QVERIFY2(view->width() <= scroll->viewport()->width(), "page wider than the window");
    QVERIFY2(view->width() >= scroll->viewport()->width() - slack, "page does not fill the width");
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());

    const double before = w.pixelsPerInch();
    w.resize(1400, 700);
    // QTRY_VERIFY waits because the refit only happens once the resize is processed. Widening from
    // 900 to 1400 px, about 1.56 times, must raise the scale by more than 1.4 times.
    QTRY_VERIFY(view->width() >= scroll->viewport()->width() - slack);
    QVERIFY(w.pixelsPerInch() > before * 1.4);
    QVERIFY(view->width() <= scroll->viewport()->width());
}

void TstTextPreview::zoomLeavesAndReturnsToFit()
{
    TextPreview w(threePages(), PrintOptions(), "t");
    w.resize(900, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Captures the scale fitted to 900 px; the zoom steps below are checked against it.
    const double fit = w.pixelsPerInch();
    click(&w, "BtnZoomMais");
    QVERIFY(!w.isFitWidth());
    // One zoom-in step multiplies the scale by 1.25 and leaves fit-width mode.
    QVERIFY(qAbs(w.pixelsPerInch() - fit * 1.25) < 0.01);
    w.resize(1200, 700); // no longer follows the window
    QCoreApplication::processEvents();
    QVERIFY(qAbs(w.pixelsPerInch() - fit * 1.25) < 0.01);
    click(&w, "BtnZoomMenos");
    click(&w, "BtnZoomMenos");
    // Two steps down after one step up end below the fitted scale.
    QVERIFY(w.pixelsPerInch() < fit);
    click(&w, "BtnAjustarLargura");
    QVERIFY(w.isFitWidth());
    QVERIFY(w.pixelsPerInch() > fit); // fitted to the wider window
}

void TstTextPreview::navigatesPages()
{
    TextPreview w(threePages(), PrintOptions(), "t");
    w.show();
    auto *page = w.findChild<QSpinBox *>("EdtPagina");
    auto *view = w.findChild<TextPageView *>("PageView");
    // currentPage() counts from 1, while the view's page() counts from 0, so preview page 2 is
    // view page 1. The back buttons are disabled on the first page and the forward buttons on the
    // last.
    QCOMPARE(w.currentPage(), 1);
    QCOMPARE(w.findChild<QLabel *>("LblPaginas")->text(), QString("de 3"));
    QVERIFY(!w.findChild<QToolButton *>("BtnAnterior")->isEnabled());
    QVERIFY(!w.findChild<QToolButton *>("BtnPrimeira")->isEnabled());
    click(&w, "BtnProxima");
    QCOMPARE(w.currentPage(), 2);
    QCOMPARE(page->value(), 2);
    QCOMPARE(view->page(), 1);
    click(&w, "BtnUltima");
    QCOMPARE(w.currentPage(), 3);
    QVERIFY(!w.findChild<QToolButton *>("BtnProxima")->isEnabled());
    QVERIFY(!w.findChild<QToolButton *>("BtnUltima")->isEnabled());
    click(&w, "BtnAnterior");
    QCOMPARE(w.currentPage(), 2);
    click(&w, "BtnPrimeira");
    QCOMPARE(w.currentPage(), 1);
    // Setting the spin box by itself changes the page, as a user typing a number would.
    page->setValue(3);
    QCOMPARE(w.currentPage(), 3);
    QCOMPARE(view->page(), 2);
    w.goToPage(99); // clamped
    QCOMPARE(w.currentPage(), 3);
}

void TstTextPreview::searchGoesToTheMatchPage()
{
    TextPreview w(threePages(), PrintOptions(), "t");
    w.resize(900, 700);
    w.show();
    auto *edit = w.findChild<QLineEdit *>("EdtPesquisa");

    edit->setText("produtor ausente");
    click(&w, "BtnPesquisar");
    QCOMPARE(w.currentPage(), 3);
    QCOMPARE(w.lastMatch().line, 40);
    QCOMPARE(w.lastMatch().column, 97);
    QVERIFY(ui::MessageBox::shown().isEmpty());

    // "resumo" is on every page: from page 3 the next ones wrap to page 1, 2
    edit->setText("RESUMO");
    // The first press for the new text still lands on page 3 itself; only the later presses wrap.
    click(&w, "BtnPesquisar");
    QCOMPARE(w.currentPage(), 3);
    click(&w, "BtnPesquisar");
    QCOMPARE(w.currentPage(), 1);
    click(&w, "BtnPesquisar");
    QCOMPARE(w.currentPage(), 2);

    // accented text as typed
    edit->setText("josé");
    click(&w, "BtnPesquisar");
    QCOMPARE(w.currentPage(), 1);
    QCOMPARE(w.lastMatch().line, 20);

    // Text that appears nowhere shows the not-found box and leaves the current page unchanged.
    edit->setText("inexistente");
    click(&w, "BtnPesquisar");
    QCOMPARE(ui::MessageBox::lastText(), QString("Texto não encontrado."));
    QCOMPARE(w.currentPage(), 1);
}

void TstTextPreview::savesAndLoadsTextWithFormFeeds()
{
    QTemporaryDir dir;
    TextPreview w(threePages(), PrintOptions(), "Carga nº 3");
    const QString path = dir.filePath("carga.txt");
    // Primes the next file dialog to answer with this path, so saving runs without any user input.
    testui::answerFileDialogs(path);
    click(&w, "BtnSalvar");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Form feeds separate the pages rather than ending them, so three pages give two.
    QCOMPARE(text.count('\f'), 2);
    const QStringList pages = text.split('\f');
    QVERIFY(pages[0].contains("|101 - JOSÉ DA SILVA"));
    QVERIFY(pages[1].contains("|102 - MARIA APARECIDA"));
    // Column 132 means 131 leading spaces. The file ends right after the newline of the last
    // page's last text line.
    QVERIFY(pages[2].endsWith(QString(131, ' ') + "Página 3 de 3\n"));
    QCOMPARE(pages[0].split('\n').at(19), QString("|101 - JOSÉ DA SILVA"));

    // loading it back shows the same pages
    TextPreview other(TextDocument(), PrintOptions(), "vazio");
    // An empty document still shows one page.
    QCOMPARE(other.pageCount(), 1);
    testui::answerFileDialogs(path);
    click(&other, "BtnCarregar");
    QCOMPARE(other.pageCount(), 3);
    // Loading splits the file at its form feeds back into the same page contents that threePages()
    // built.
    QCOMPARE(other.document().pages(), threePages().pages());

    // a file dialog that is cancelled writes nothing
    ui::Modal::setHandler([](QDialog *) { return int(QDialog::Rejected); });
    // The file is removed first so the check below cannot see the one written earlier.
    QFile::remove(path);
    click(&w, "BtnSalvar");
    QVERIFY(!QFile::exists(path));
}

void TstTextPreview::savesPdf()
{
    QTemporaryDir dir;
    TextPreview w(threePages(), PrintOptions(), "Carga nº 3");
    const QString path = dir.filePath("carga.pdf");
    testui::answerFileDialogs(path);
    click(&w, "BtnPdf");
    // The size is checked before the possible skip, so the PDF is still written and checked on
    // machines without pdftotext.
    QVERIFY(QFileInfo(path).size() > 0);
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext is not installed");
    QProcess p;
    // -layout keeps the column positions, and "-" sends the text to standard output.
    p.start("pdftotext", {"-layout", path, "-"});
    QVERIFY(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(text.count("Resumo do Carregamento de Leite nº 3"), 3);
    QVERIFY(text.contains("|101 - JOSÉ DA SILVA"));
    QVERIFY(text.contains("Motivo:PRODUTOR AUSENTE"));
    // pdftotext ends every page with a form feed, so three pages give three here, unlike the two
    // in the saved text file.
    QCOMPARE(text.count('\f'), 3);
}

// The e-mail button hands the e-mail program a PDF of the whole job, named
// and titled after the job; when no program starts, the user is told where
// the file is.
void TstTextPreview::sendsPdfByEmail()
{
    QString anexo, assunto;
    bool inicia = true;
    // The installed mail handler records the attachment path and subject, and returns inicia to
    // say whether the e-mail program started.
    ui::setMailHandler([&](const QString &path, const QString &subject) {
        anexo = path;
        assunto = subject;
        return inicia;
    });
    TextPreview w(threePages(), PrintOptions(), "Carga nº 3");
    // Deletes any PDF left under the job name in the temporary folder, so the checks read the file
    // written by this click.
    QFile::remove(QDir(QDir::tempPath()).filePath("Ordalya/Carga nº 3.pdf"));
    click(&w, "BtnEmail");
    QCOMPARE(assunto, QString("Carga nº 3"));
    QCOMPARE(QFileInfo(anexo).fileName(), QString("Carga nº 3.pdf"));
    QFile f(anexo);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(5) == "%PDF-");
    QVERIFY2(ui::MessageBox::shown().isEmpty(), qPrintable(ui::MessageBox::lastText()));

    // When the program does not start, exactly one box is shown, and it names the PDF path in
    // native separators.
    inicia = false;
    click(&w, "BtnEmail");
    ui::setMailHandler({});
    QCOMPARE(ui::MessageBox::shown().size(), 1);
    QVERIFY2(ui::MessageBox::lastText().contains(QDir::toNativeSeparators(anexo)), qPrintable(ui::MessageBox::lastText()));
    QFile::remove(anexo);
}

void TstTextPreview::printsWithTheChosenOptions()
{
    QTemporaryDir dir;
    PrintOptions o;
    o.kind = PrintOptions::Kind::Epson;
    // Epson output to a file with pages 2 to 3 chosen beforehand. Printing uses these options
    // directly, without asking anything.
    o.outputFile = dir.filePath("preview.prn");
    o.fromPage = 2;
    o.toPage = 3;
    TextPreview w(threePages(), o, "t");
    ui::Modal::setHandler([](QDialog *) { return int(QDialog::Rejected); }); // must not be asked
    click(&w, "BtnImprimir");
    QVERIFY(ui::MessageBox::shown().isEmpty());
    QFile f(o.outputFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file must equal the Epson rendering of pages 2 and 3, passed as 0-based indices {1, 2}.
    QCOMPARE(f.readAll(), epson::render(w.document(), {1, 2}));

    // No printer and no file: the print dialog is asked first; cancelling prints nothing.
    TextPreview bare(threePages(), PrintOptions(), "t");
    int asked = 0;
    // Rejects only the print dialog and accepts anything else. asked == 1 shows that the print
    // dialog was the only one opened, and that rejecting it makes print() return false.
    ui::Modal::setHandler([&](QDialog *d) {
        ++asked;
        return d->objectName() == "TextPrintDialog" ? int(QDialog::Rejected) : int(QDialog::Accepted);
    });
    QVERIFY(!bare.print());
    QCOMPARE(asked, 1);
}

void TstTextPreview::drawsPaperStripesAndText()
{
    TextDocument doc;
    doc.put(2, 1, QString(150, 'M')); // line 2: a full line of dark glyphs
    TextPreview w(doc, PrintOptions(), "t");
    w.resize(1000, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *view = w.findChild<TextPageView *>("PageView");
    const QImage img = view->grab().toImage();

    // Samples the pixel at the centre of a cell; cellRect takes a 1-based line and column, like
    // put().
    auto colourAt = [&](int line, int column) {
        const QRectF c = view->cellRect(line, column);
        return img.pixelColor(c.center().toPoint());
    };
    // blank cells: white on lines 1-3, stripe colour on lines 4-6
    QCOMPARE(colourAt(1, 75), QColor(Qt::white));
    const QColor stripe = colourAt(5, 75);
    QVERIFY(stripe != QColor(Qt::white));
    QVERIFY(stripe.green() > stripe.red()); // a light green band
    QCOMPARE(colourAt(8, 75), QColor(Qt::white));
    // black text on line 2: some dark pixels inside the cell row, at both ends
    auto darkIn = [&](const QRectF &r) {
        for (int y = int(r.top()); y < int(r.bottom()); ++y)
            for (int x = int(r.left()); x < int(r.right()); ++x)
                if (qGray(img.pixel(x, y)) < 80)
                    return true;
        return false;
    };
    QVERIFY(darkIn(view->cellRect(2, 1)));
    // A dark pixel in column 150 shows that the whole 150-column line fits and is drawn.
    QVERIFY(darkIn(view->cellRect(2, 150)));
    QVERIFY(!darkIn(view->cellRect(4, 1)));
    // the side strip left of the text is not printed on
    const QRectF first = view->cellRect(2, 1);
    // A band 0.1 inch wide, starting 0.2 inch left of column 1 and measured at the current scale,
    // must contain no dark pixels.
    QVERIFY(!darkIn(QRectF(first.left() - w.pixelsPerInch() * 0.2, first.top(), w.pixelsPerInch() * 0.1, first.height())));
}

QTEST_MAIN(TstTextPreview)
#include "tst_textpreview.moc"
