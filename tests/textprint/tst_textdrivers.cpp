// Output side of the text printing layer: which pages in which order, which
// driver for which printer, the Epson byte stream, files and PDF.
#include "platform/textprint/EpsonDriver.h"
#include "platform/textprint/JobOutput.h"
#include "platform/textprint/PageRenderer.h"
#include "platform/textprint/PrintOptions.h"
#include "platform/textprint/TextDocument.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace textprint;
using PageSet = PrintOptions::PageSet;

// Lets QFETCH carry the two enum types through the test data.
Q_DECLARE_METATYPE(textprint::Driver)
Q_DECLARE_METATYPE(textprint::PrintOptions::PageSet)

class TstTextDrivers : public QObject {
    Q_OBJECT
private slots:
    void pageOrder_data();
    void pageOrder();
    void driverFromPrinterName_data();
    void driverFromPrinterName();
    void kindChosenInDialogWins();
    void epsonTwoPageJob();
    void epsonCopiesRepeatPages();
    void transliteration_data();
    void transliteration();
    void epsonJobToFile();
    void missingQueueIsReportedNotSucceeded();
    void noPagesLeftIsReported();
    void graphicPdfReadableAsText();
    void pagePlacedInsideMargins();

private:
    static TextDocument twoPageJob();
};

// Extracts a PDF's text with pdftotext, keeping the layout. It returns an empty string on failure
// or when the run takes over 60 seconds. pdftotext ends each page with a form feed, which the
// tests count as sheets.
static QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TextDocument TstTextDrivers::twoPageJob()
{
    TextDocument doc;
    doc.put(1, 1, "Carga nº 12");
    doc.put(3, 5, "AÇÃO   ");
    doc.newPage();
    doc.put(2, 1, "fim");
    return doc;
}

void TstTextDrivers::pageOrder_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<PageSet>("set");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<QList<int>>("expected"); // 1-based page numbers

    using L = QList<int>;
    // A from or to of 0 leaves that end of the range unbounded.
    QTest::newRow("all") << 3 << 0 << 0 << PageSet::All << false << 1 << true << L{1, 2, 3};
    QTest::newRow("range") << 5 << 2 << 4 << PageSet::All << false << 1 << true << L{2, 3, 4};
    // The range is clamped to the pages the document has: 2 to 9 of 3 pages gives 2 and 3.
    QTest::newRow("range past the end is clamped") << 3 << 2 << 9 << PageSet::All << false << 1 << true << L{2, 3};
    // A range that starts past the last page yields no pages.
    QTest::newRow("range after the end prints nothing") << 3 << 5 << 9 << PageSet::All << false << 1 << true << L{};
    QTest::newRow("from only") << 4 << 3 << 0 << PageSet::All << false << 1 << true << L{3, 4};
    QTest::newRow("odd") << 5 << 0 << 0 << PageSet::Odd << false << 1 << true << L{1, 3, 5};
    QTest::newRow("even") << 5 << 0 << 0 << PageSet::Even << false << 1 << true << L{2, 4};
    QTest::newRow("even of one page") << 1 << 0 << 0 << PageSet::Even << false << 1 << true << L{};
    // Odd and even test the page number itself: of pages 2 to 5, only 3 and 5 are odd.
    QTest::newRow("odd counts page numbers, not range positions")
        << 6 << 2 << 5 << PageSet::Odd << false << 1 << true << L{3, 5};
    QTest::newRow("reverse") << 3 << 0 << 0 << PageSet::All << true << 1 << true << L{3, 2, 1};
    QTest::newRow("reverse even") << 6 << 0 << 0 << PageSet::Even << true << 1 << true << L{6, 4, 2};
    // Collated copies repeat the whole sequence; uncollated copies repeat each page in place.
    QTest::newRow("copies collated") << 3 << 0 << 0 << PageSet::All << false << 2 << true << L{1, 2, 3, 1, 2, 3};
    QTest::newRow("copies not collated") << 3 << 0 << 0 << PageSet::All << false << 2 << false << L{1, 1, 2, 2, 3, 3};
    // The even pages of 2 to 6 are 2, 4 and 6. Reversing gives 6, 4, 2, and each page is repeated
    // three times because the copies are uncollated.
    QTest::newRow("everything at once")
        << 6 << 2 << 6 << PageSet::Even << true << 3 << false << L{6, 6, 6, 4, 4, 4, 2, 2, 2};
    QTest::newRow("reverse collated copies") << 2 << 0 << 0 << PageSet::All << true << 2 << true << L{2, 1, 2, 1};
    // A copy count of 0 is treated as 1.
    QTest::newRow("zero copies prints once") << 2 << 0 << 0 << PageSet::All << false << 0 << true << L{1, 2};
}

void TstTextDrivers::pageOrder()
{
    QFETCH(int, pages);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(PageSet, set);
    QFETCH(bool, reverse);
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(QList<int>, expected);

    PrintOptions o;
    o.fromPage = from;
    o.toPage = to;
    o.pageSet = set;
    o.reverse = reverse;
    o.copies = copies;
    o.collate = collate;
    // pageOrder returns 0-based page indices in print order.
    QList<int> got = textprint::pageOrder(pages, o);
    for (int &p : got)
        ++p; // compare as page numbers
    QCOMPARE(got, expected);
}

void TstTextDrivers::driverFromPrinterName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Driver>("kind");
    QTest::addColumn<Driver>("printsWith");

    // These names, in any case and with or without the brand, pick the Epson driver.
    QTest::newRow("epson") << "EPSON LX-300+" << Driver::Epson << Driver::Epson;
    QTest::newRow("lower case cups queue") << "epson_fx-2170" << Driver::Epson << Driver::Epson;
    QTest::newRow("model without brand") << "LX-810 Balanca" << Driver::Epson << Driver::Epson;
    QTest::newRow("generico") << "Generico Somente Texto" << Driver::Epson << Driver::Epson;
    QTest::newRow("okidata") << "OKIDATA ML320" << Driver::Epson << Driver::Epson;
    QTest::newRow("lq-2170") << "Escritorio LQ-2170" << Driver::Epson << Driver::Epson;
    // Words naming a graphic printer win over an Epson brand or model in the same name.
    QTest::newRow("epson stylus is an inkjet") << "EPSON Stylus C92" << Driver::Graphic << Driver::Graphic;
    QTest::newRow("graphic words come first: usb") << "EPSON LX-300 USB" << Driver::Graphic << Driver::Graphic;
    QTest::newRow("hp") << "HP LaserJet 1020" << Driver::Graphic << Driver::Graphic;
    QTest::newRow("deskjet") << "Deskjet_2050" << Driver::Graphic << Driver::Graphic;
    QTest::newRow("grafico") << "Grafico Expedicao" << Driver::Graphic << Driver::Graphic;
    QTest::newRow("zebra epl") << "Zebra EPL2" << Driver::Graphic << Driver::Graphic;
    // Rima, PCL and receipt-roll names are recognised as such, but effectiveDriver prints them all
    // through the graphic driver.
    QTest::newRow("rima prints graphically") << "RIMA XT-180" << Driver::Rima << Driver::Graphic;
    QTest::newRow("emilia") << "Emilia PR" << Driver::Rima << Driver::Graphic;
    QTest::newRow("pcl prints graphically") << "Kyocera PCL6" << Driver::HpPcl << Driver::Graphic;
    QTest::newRow("receipt roll prints graphically") << "BEMATECH MP-4200" << Driver::ReceiptRoll << Driver::Graphic;
    QTest::newRow("daruma") << "Daruma DR700" << Driver::ReceiptRoll << Driver::Graphic;
    QTest::newRow("unknown name") << "Brother MFC" << Driver::Graphic << Driver::Graphic;
    // An empty printer name falls back to graphic.
    QTest::newRow("no printer") << "" << Driver::Graphic << Driver::Graphic;
}

void TstTextDrivers::driverFromPrinterName()
{
    QFETCH(QString, name);
    QFETCH(Driver, kind);
    QFETCH(Driver, printsWith);
    // driverForPrinterName gives the kind guessed from the name; effectiveDriver gives the driver
    // actually used.
    QCOMPARE(driverForPrinterName(name), kind);
    PrintOptions o;
    o.printerName = name;
    QCOMPARE(effectiveDriver(o), printsWith);
}

void TstTextDrivers::kindChosenInDialogWins()
{
    // A kind set in the options overrides what the printer name suggests, in either direction.
    PrintOptions o;
    o.printerName = "HP LaserJet";
    o.kind = PrintOptions::Kind::Epson;
    QCOMPARE(effectiveDriver(o), Driver::Epson);
    o.printerName = "EPSON LX-300";
    o.kind = PrintOptions::Kind::Graphic;
    QCOMPARE(effectiveDriver(o), Driver::Graphic);
}

void TstTextDrivers::epsonTwoPageJob()
{
    const TextDocument doc = twoPageJob();
    // Page indices 0 and 1, each printed once.
    const QByteArray got = epson::render(doc, {0, 1});
    // Lines end in CR LF, and each page ends with a form feed right after its last used line. The
    // empty first line of page 2 still gives a CR LF.
    const QByteArray expected =
        QByteArray("\x1b@")            // initialise
        + "\x1b" "2"                   // 1/6 inch line spacing
        + "\x1b" "C" "\x42"            // page length 66 lines
        + "\x1bM\x1b\x0f"              // 20 characters per inch
        + "Carga no 12\r\n"
        + "\r\n"
        + "    ACAO\r\n"               // transliterated, trailing spaces dropped
        + "\x0c"                       // form feed ends page 1
        + "\r\n"
        + "fim\r\n"
        + "\x0c"                       // and page 2
        + QByteArray("\x1bP\x12\x14\x1b" "5\x1b" "F\x1b-0"); // reset
    QCOMPARE(got, expected);
    QCOMPARE(got.count('\x0c'), 2);
    // ASCII only from the text itself
    for (char c : got.mid(11, got.size() - 11 - 11))
        QVERIFY2(c == '\r' || c == '\n' || c == '\x0c' || (c >= 0x20 && c < 0x7f), "non-ASCII byte in the text");

    // The control sequences of the model, byte for byte.
    QCOMPARE(epson::initialise(), QByteArray("\x1b\x40"));
    // The setup and reset sequences are both 11 bytes long, so the slice checked above holds only
    // the page text.
    QCOMPARE(epson::lineSpacing8(), QByteArray("\x1b\x30"));
    QCOMPARE(epson::lineSpacing6(), QByteArray("\x1b\x32"));
    QCOMPARE(epson::formFeed(), QByteArray("\x0c"));
    QCOMPARE(epson::pageLength66(), QByteArray("\x1b\x43\x42"));
    QCOMPARE(epson::bold(), QByteArray("\x1b\x45"));
    QCOMPARE(epson::italic(), QByteArray("\x1b\x34"));
    QCOMPARE(epson::underline(), QByteArray("\x1b\x2d\x31"));
    QCOMPARE(epson::expanded(), QByteArray("\x1b\x0e"));
    QCOMPARE(epson::pitch10(), QByteArray("\x12\x1b\x50"));
    QCOMPARE(epson::pitch12(), QByteArray("\x12\x1b\x4d"));
    QCOMPARE(epson::pitch17(), QByteArray("\x1b\x50\x1b\x0f"));
    QCOMPARE(epson::pitch20(), QByteArray("\x1b\x4d\x1b\x0f"));
    QCOMPARE(epson::reset(), QByteArray("\x1b\x50\x12\x14\x1b\x35\x1b\x46\x1b\x2d\x30"));
}

void TstTextDrivers::epsonCopiesRepeatPages()
{
    const TextDocument doc = twoPageJob();
    PrintOptions o;
    o.copies = 2;
    o.collate = false;
    o.reverse = true;
    // Two reversed, uncollated copies give pages 2, 2, 1, 1, so there are four form feeds.
    const QByteArray got = epson::render(doc, textprint::pageOrder(doc.pageCount(), o));
    QCOMPARE(got.count('\x0c'), 4);
    const int fim1 = got.indexOf("fim");
    const int fim2 = got.indexOf("fim", fim1 + 1);
    const int carga = got.indexOf("Carga");
    QVERIFY(fim1 > 0 && fim2 > fim1 && carga > fim2); // 2 2 1 1
    QCOMPARE(got.count("Carga no 12"), 2);
}

void TstTextDrivers::transliteration_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("portuguese") << "ÁÀÂÃÄÉÊÍÓÔÕÚÜÇ áàâãäéêíóôõúüç" << QByteArray("AAAAAEEIOOOUUC aaaaaeeiooouuc");
    QTest::newRow("ordinals") << "nº 1ª 30°C" << QByteArray("no 1a 30oC");
    QTest::newRow("plain ascii unchanged") << "| Volume |Temperatura - 1.234,57" << QByteArray("| Volume |Temperatura - 1.234,57");
    // Each character becomes exactly one byte, and characters with no ASCII form become a question
    // mark.
    QTest::newRow("one byte per character") << "ß…–“x”" << QByteArray("s.-\"x\"");
    QTest::newRow("no script letter") << "Ωж中" << QByteArray("???");
    // ESC and form feed inside the text become spaces, so they cannot act as printer commands.
    QTest::newRow("control bytes never pass") << QString("a") + QChar(27) + "E" + QChar(12) << QByteArray("a E ");
}

void TstTextDrivers::transliteration()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(epson::transliterate(text), bytes);
    // The output has one byte per UTF-16 unit of input, so byte positions match the text's cells.
    QCOMPARE(epson::transliterate(text).size(), text.size());
}

void TstTextDrivers::epsonJobToFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("job.prn");
    PrintOptions o;
    // The Epson name selects the raw driver. With outputFile set, the bytes go to that file
    // instead of a queue.
    o.printerName = "EPSON LX-300";
    o.preview = false;
    o.outputFile = path;
    QString error;
    QVERIFY2(printJob(twoPageJob(), o, "Carga nº 12", &error), qPrintable(error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file holds exactly what render gives for every page in order, one copy.
    QCOMPARE(f.readAll(), epson::render(twoPageJob(), {0, 1}));

    // A folder that does not exist is a failure, with the reason.
    o.outputFile = dir.filePath("missing/job.prn");
    // The error names the file path that could not be written.
    QVERIFY(!printJob(twoPageJob(), o, "x", &error));
    QVERIFY(error.contains("missing/job.prn"));
}

void TstTextDrivers::missingQueueIsReportedNotSucceeded()
{
    PrintOptions o;
    // A queue the scheduler does not know makes the job fail, and the error quotes the queue name.
    o.printerName = "EPSON LX-300 fila inexistente 7f3a";
    o.preview = false;
    QString error;
    QVERIFY(!printJob(twoPageJob(), o, "t", &error));
    QVERIFY(error.contains("fila inexistente"));

    // The graphic driver fails the same way and gives some reason.
    o.printerName = "HP fila inexistente 7f3a"; // graphic driver
    error.clear();
    QVERIFY(!printJob(twoPageJob(), o, "t", &error));
    QVERIFY(!error.isEmpty());

    // With no printer name and no output file, the job fails too.
    o.printerName.clear();
    QVERIFY(!printJob(twoPageJob(), o, "t", &error));
    QVERIFY(!error.isEmpty());
}

void TstTextDrivers::noPagesLeftIsReported()
{
    QTemporaryDir dir;
    PrintOptions o;
    o.kind = PrintOptions::Kind::Epson;
    o.outputFile = dir.filePath("none.prn");
    // Pages 5 to 6 of a two-page job leave nothing to print. The job fails with a reason and the
    // file is never created.
    o.fromPage = 5;
    o.toPage = 6;
    QString error;
    QVERIFY(!printJob(twoPageJob(), o, "t", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(o.outputFile));
}

void TstTextDrivers::graphicPdfReadableAsText()
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext is not installed");
    QTemporaryDir dir;
    TextDocument doc;
    doc.put(1, 50, "Resumo do Carregamento de Leite nº 12");
    // A rule 149 characters wide across the page, starting at column 1.
    doc.put(10, 1, "|" + QString(147, '-') + "|");
    doc.put(63, 70, "Assinatura Responsável Labotarório");
    doc.newPage();
    doc.put(1, 1, "|1234 - PRODUTOR SEGUNDA PÁGINA");
    doc.put(66, 140, "Página 2");

    // Through the graphic driver (QPrinter, PDF output), reversed, two copies.
    PrintOptions o;
    // An empty printer name with the graphic kind and a .pdf output file produces a PDF file.
    o.printerName = QString();
    o.kind = PrintOptions::Kind::Graphic;
    o.outputFile = dir.filePath("job.pdf");
    o.copies = 2;
    o.reverse = true;
    QString error;
    QVERIFY2(printJob(doc, o, "Carga nº 12", &error), qPrintable(error));
    const QString text = pdfText(o.outputFile);
    QVERIFY2(text.contains("Resumo do Carregamento de Leite nº 12"), qPrintable(text.left(2000)));
    QVERIFY(text.contains("Assinatura Responsável Labotarório"));
    QVERIFY(text.contains("PRODUTOR SEGUNDA PÁGINA"));
    // Two pages times two copies make four sheets.
    QCOMPARE(text.count('\f'), 4); // 4 sheets
    // Reversed, so page 2's text comes out before page 1's.
    QVERIFY(text.indexOf("SEGUNDA") < text.indexOf("Resumo")); // reversed

    // The export of the preview (every page once).
    const QString pdf = dir.filePath("export.pdf");
    // writePdf takes the page indices directly, without copies or reversing.
    QVERIFY2(render::writePdf(pdf, "Carga nº 12", doc, {0, 1}, &error), qPrintable(error));
    const QString exported = pdfText(pdf);
    QVERIFY(exported.contains("Resumo do Carregamento de Leite nº 12"));
    QVERIFY(exported.contains("Página 2"));
    QCOMPARE(exported.count('\f'), 2);
    QVERIFY(exported.indexOf("Resumo") < exported.indexOf("SEGUNDA"));
}

void TstTextDrivers::pagePlacedInsideMargins()
{
    // 300 dpi: the 7.5 x 11 in grid on A4 minus 10 mm margins is scaled down
    // to the printable height and keeps its proportion.
    const double dpi = 300;
    // 190 by 277 mm printable at 300 dpi is about 2244 by 3272 pixels.
    const QRectF a4Printable(0, 0, (210 - 20) / 25.4 * dpi, (297 - 20) / 25.4 * dpi);
    // The natural grid, 7.5 by 11 inches, is 2250 by 3300 pixels, which is larger both ways, so it
    // is shrunk. Height is the tighter fit (3272/3300, about 0.991, against 2244/2250, about
    // 0.997), giving roughly 2231 by 3272.
    const QRectF r = render::placeOnPaper(a4Printable, dpi);
    QVERIFY(a4Printable.contains(r));
    // At least one side fills the printable area to within a pixel.
    QVERIFY(qAbs(r.height() - a4Printable.height()) < 1 || qAbs(r.width() - a4Printable.width()) < 1);
    QVERIFY(qAbs(r.width() / r.height() - 7.5 / 11.0) < 1e-6);
    // Larger paper: natural size, never enlarged.
    const QRectF big(0, 0, 20 * dpi, 20 * dpi);
    // Paper of 6000 by 6000 pixels gets the grid at its natural 2250 by 3300.
    QCOMPARE(render::placeOnPaper(big, dpi).size(), QSizeF(7.5 * dpi, 11 * dpi));
}

QTEST_MAIN(TstTextDrivers)
#include "tst_textdrivers.moc"
