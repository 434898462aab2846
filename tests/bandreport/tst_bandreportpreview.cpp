/*
 * Tests the band report preview dialog by driving it through its named child widgets while test
 * hooks intercept modal dialogs, message boxes and the mail hand-over. Before each test, init
 * loads 130 route rows and one company row into in-memory sources, and each test builds its report
 * from them. ui::Modal's handler answers every dialog the preview would run modally, and
 * MessageBox's test mode records messages so they can be compared. Print tests check the PDF with
 * pdftotext, either written directly or through a private CUPS scheduler that is started at most
 * once and whose result m_cupsFailure keeps. cleanup resets the handlers and the print server so
 * no test inherits another's hooks.
 */
#include "ReportFixture.h"

#include "platform/bandreport/PreviewDialog.h"
#include "platform/bandreport/Report.h"
#include "platform/ui/MailPdf.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"
#include "TestCups.h"
#include "common/FileDialogAnswer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <optional>

using namespace bandreport;

namespace {

// Finds a child by type and object name. A missing widget aborts the whole run with qFatal instead
// of returning null, so a renamed control fails loudly rather than crashing later on a null
// dereference.
template <class T>
T *control(QDialog *dialog, const char *name)
{
    T *w = dialog->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qFatal("control %s not found", name);
    return w;
}

// Sends a real left click, so the button's clicked signal runs the same path a user's click would;
// a disabled button would ignore it.
void click(QDialog *dialog, const char *name) { QTest::mouseClick(control<QAbstractButton>(dialog, name), Qt::LeftButton); }

// The n of every "Página n de 3" in a printed PDF, in order.
QStringList printedPages(const QString &pdf)
{
    // The "-" argument makes pdftotext write the extracted text to its output, which runTool
    // returns.
    const QString text = fixture::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QStringList printed;
    // The pattern takes a single digit and a total of exactly 3, so it suits only this three-page
    // report; two collated copies of pages 2 to 3 give ["2","3","2","3"].
    for (auto it = QRegularExpression(QStringLiteral("Página (\\d) de 3")).globalMatch(text); it.hasNext();)
        printed.append(it.next().captured(1));
    return printed;
}

} // namespace

// Qt Test object: each private slot runs as a test, initTestCase runs once, and init and cleanup
// run around every test.
class TestBandReportPreview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The expected texts are Brazilian Portuguese, so the default locale is fixed instead of
        // taken from the machine.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // In test mode, messages are recorded for shown() and lastText() to inspect.
        ui::MessageBox::setTestMode(true);
        // What the machine's own scheduler offers must not change the outcome.
        testcups::useServer(testcups::noServer());
    }
    void init()
    {
        ui::MessageBox::clearShown();
        // 59 + 60 + 11 = 130 rows; the export test expects "Rota 1" on page 1, "Rota 60" on page 2
        // and "Rota 130" on page 3.
        m_rows.setRows(fixture::routes(59 + 60 + 11)); // three pages
        m_company.setRows({fixture::company()});
    }
    void cleanup()
    {
        // Handlers capture test locals by reference, so leaving one installed would let the next
        // test call into a finished stack frame.
        ui::Modal::setHandler({});
        ui::setMailHandler({});
        testcups::useServer(testcups::noServer());
    }

    void opensModallyAtFullSizeAndNavigates();
    void exportsThroughTheButton();
    // Each _data slot supplies the rows that the test slot of the same name runs once per row.
    void printsThroughTheDialogWithRangeAndCopies_data();
    void printsThroughTheDialogWithRangeAndCopies();
    void aQueueMakesTheCopiesItself();
    void printFailureIsReportedAndKeepsTheExistingFile();
    void zoomFitsTheWidthOrTheWholePage();
    void sendsThePdfToTheMailProgram();
    void xdgEmailExitCodeDecides_data();
    void xdgEmailExitCodeDecides();
    void failedPreparationOpensNoWindow();

private:
    QString cannotPrint(bool scheduler);
    QString useScheduler();
    // The file the raw queue added in useScheduler writes its jobs into;
    // aQueueMakesTheCopiesItself also reads the ".copies" file next to it.
    QString queueFile() const { return m_cups.outputDir() + QStringLiteral("/fila.pdf"); }

    MemoryDataSource m_rows;
    MemoryDataSource m_company;
    testcups::Scheduler m_cups;
    // Unset until the scheduler is first needed, then empty on success or the reason for failure,
    // so the scheduler starts at most once per run and every later row reuses the verdict.
    std::optional<QString> m_cupsFailure;
};

// Why a print test cannot run here, else empty.
QString TestBandReportPreview::cannotPrint(bool scheduler)
{
    // Every print check reads pages back with pdftotext, so without it there is nothing to
    // compare.
    if (fixture::pdfTool(QStringLiteral("pdftotext")).isEmpty())
        return QStringLiteral("pdftotext (poppler-utils) is not installed");
    return scheduler ? useScheduler() : QString();
}

// Talks to a private scheduler whose default queue writes its jobs into
// queueFile(). Empty when it runs, else why it cannot.
QString TestBandReportPreview::useScheduler()
{
    // Start and queue setup happen only on the first call; later calls reuse the stored result.
    if (!m_cupsFailure) {
        m_cupsFailure = m_cups.start();
        // The queue is added only after a successful start; if adding fails, the empty success
        // value is replaced with a reason.
        if (m_cupsFailure->isEmpty() && !m_cups.addRawQueue(QStringLiteral("Laser_Escritorio"), queueFile(), true))
            m_cupsFailure = QStringLiteral("lpadmin could not add a queue");
    }
    // The server is selected again on every successful call because cleanup switches back to
    // noServer after each test.
    if (m_cupsFailure->isEmpty())
        testcups::useServer(m_cups.server());
    return *m_cupsFailure;
}

void TestBandReportPreview::opensModallyAtFullSizeAndNavigates()
{
    Report report;
    fixture::buildRouteReport(report, &m_rows, &m_company);

    int calls = 0;
    ui::Modal::setHandler([&](QDialog *dialog) {
        ++calls;
        auto *preview = qobject_cast<PreviewDialog *>(dialog);
        // QVERIFY and QCOMPARE return from their enclosing function on failure; an immediately
        // called void lambda gives them one, while the handler still returns its int result.
        [&] {
            QVERIFY(preview);
            QCOMPARE(dialog->objectName(), QStringLiteral("FrmVisualizacao"));
            QCOMPARE(preview->pageCount(), 3);
            QCOMPARE(preview->zoom(), 1.0);
            QCOMPARE(control<QComboBox>(dialog, "CmbZoom")->currentText(), QStringLiteral("100%"));
            QCOMPARE(control<QSpinBox>(dialog, "EdtPagina")->value(), 1);
            QCOMPARE(control<QLabel>(dialog, "LblTotalPaginas")->text(), QStringLiteral("de 3"));
            QVERIFY(!control<QToolButton>(dialog, "BtnPaginaAnterior")->isEnabled());

            // 100 %: the page image is the paper's size at the screen's resolution.
            auto *view = control<QLabel>(dialog, "PagePreview");
            const double dpi = dialog->logicalDpiX();
            // Paper width in inches times screen dpi: 210 mm / 25.4 × 96 dpi = 793.7, so 794
            // pixels at 100%.
            QCOMPARE(view->pixmap().width(), qRound(210 / 25.4 * dpi));
            const QImage first = view->pixmap().toImage();

            click(dialog, "BtnProximaPagina");
            QCOMPARE(preview->currentPage(), 1);
            QCOMPARE(control<QSpinBox>(dialog, "EdtPagina")->value(), 2);
            // Moving to the second page must render a different image, not just update the
            // counter.
            QVERIFY(view->pixmap().toImage() != first);
            click(dialog, "BtnUltimaPagina");
            QCOMPARE(preview->currentPage(), 2);
            QVERIFY(!control<QToolButton>(dialog, "BtnProximaPagina")->isEnabled());
            click(dialog, "BtnPaginaAnterior");
            QCOMPARE(preview->currentPage(), 1);
            click(dialog, "BtnPrimeiraPagina");
            QCOMPARE(preview->currentPage(), 0);
            QCOMPARE(view->pixmap().toImage(), first);
            // The spin box counts from 1 and currentPage from 0, so value 3 selects index 2.
            control<QSpinBox>(dialog, "EdtPagina")->setValue(3);
            QCOMPARE(preview->currentPage(), 2);

            // The zoom buttons move in steps of 0.25: 1.0 → 1.25, then two steps down reach 0.75;
            // at 96 dpi, 1.25 gives qRound(992.1) = 992 pixels.
            click(dialog, "BtnZoomMais");
            QCOMPARE(preview->zoom(), 1.25);
            QCOMPARE(view->pixmap().width(), qRound(210 / 25.4 * dpi * 1.25));
            click(dialog, "BtnZoomMenos");
            click(dialog, "BtnZoomMenos");
            QCOMPARE(preview->zoom(), 0.75);
            QCOMPARE(control<QComboBox>(dialog, "CmbZoom")->currentText(), QStringLiteral("75%"));
            auto *zoomBox = control<QComboBox>(dialog, "CmbZoom");
            zoomBox->setEditText(QStringLiteral("60%"));
            // Emitting the signal stands in for the user confirming the typed text; "60%" becomes
            // 0.6.
            emit zoomBox->lineEdit()->editingFinished();
            QCOMPARE(preview->zoom(), 0.6);
            QCOMPARE(preview->currentPage(), 2); // zoom keeps the page
        }();
        // This value becomes showReport's result, which the caller compares.
        return int(QDialog::Rejected);
    });
    QCOMPARE(report.showReport(), int(QDialog::Rejected));
    QCOMPARE(calls, 1);

    // A second run discards the first run's pages.
    m_rows.setRows(fixture::routes(2));
    ui::Modal::setHandler([&](QDialog *dialog) {
        ++calls;
        [&] { QCOMPARE(qobject_cast<PreviewDialog *>(dialog)->pageCount(), 1); }();
        // 0 is QDialog::Rejected.
        return 0;
    });
    report.showReport();
    QCOMPARE(calls, 2);
}

void TestBandReportPreview::exportsThroughTheButton()
{
    if (fixture::pdfTool(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    Report report;
    fixture::buildRouteReport(report, &m_rows, &m_company);
    PreviewDialog dialog(report.prepare());

    QString suggested;
    // The next file dialog is answered with a path without extension, and the proposed name is
    // stored in suggested; the export appends ".pdf", so the file read below is visitas.pdf.
    testui::answerFileDialogs(dir.filePath(QStringLiteral("visitas")), &suggested); // the extension is added
    click(&dialog, "BtnExportarPdf");
    QCOMPARE(suggested, QStringLiteral("Relação de Visitas.pdf"));
    const QString text = fixture::runTool(QStringLiteral("pdftotext"), {dir.filePath(QStringLiteral("visitas.pdf")), QStringLiteral("-")});
    QString missing;
    // inOrder checks that the strings occur in this order; on failure, missing and the whole text
    // are printed.
    QVERIFY2(fixture::inOrder(text, {QStringLiteral("Página 1 de 3"), QStringLiteral("Rota 1"), QStringLiteral("Página 2 de 3"),
                                     QStringLiteral("Rota 60"), QStringLiteral("Página 3 de 3"), QStringLiteral("Rota 130")},
                             &missing),
             qPrintable(missing + QLatin1Char('\n') + text));
    QVERIFY(ui::MessageBox::shown().isEmpty());

    // Cancelled dialog: nothing written, nothing said.
    testui::answerFileDialogs(QString());
    click(&dialog, "BtnExportarPdf");
    // Still only visitas.pdf from the first export.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    QVERIFY(ui::MessageBox::shown().isEmpty());

    // A path that cannot be written is reported, not passed over.
    QVERIFY(!dialog.exportPdf(dir.filePath(QStringLiteral("nao/existe.pdf"))));
    QCOMPARE(ui::MessageBox::shown().size(), 1);
    QCOMPARE(ui::MessageBox::shown().at(0).kind, ui::MessageBox::Error);
    QVERIFY(ui::MessageBox::lastText().startsWith(QStringLiteral("Não foi possível gravar o arquivo")));
}

void TestBandReportPreview::printsThroughTheDialogWithRangeAndCopies_data()
{
    // range holds a QPrinter::PrintRange as int and is cast back when applied.
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<QStringList>("pages");   // "Página n de 3" in printed order
    QTest::addColumn<bool>("scheduler");      // a CUPS queue is the default printer

    // Each case runs twice: once writing the PDF directly, and once with the native format of the
    // scheduler's queue.
    for (const bool scheduler : {false, true}) {
        const char *const with = scheduler ? ", file through a CUPS queue's engine" : "";
        QTest::addRow("all pages%s", with) << int(QPrinter::AllPages) << 0 << 0 << 1 << true
                                           << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}
                                           << scheduler;
        QTest::addRow("pages 2 to 3, two collated copies%s", with)
            << int(QPrinter::PageRange) << 2 << 3 << 2 << true
            << QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("3")} << scheduler;
        // Uncollated copies keep each page's copies together: 1, 1, 2, 2.
        QTest::addRow("pages 1 to 2, two copies uncollated%s", with)
            << int(QPrinter::PageRange) << 1 << 2 << 2 << false
            << QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2")} << scheduler;
        // The test sets the current page to index 1 before printing, so only "2" comes out.
        QTest::addRow("current page (the second)%s", with) << int(QPrinter::CurrentPage) << 0 << 0 << 1 << true
                                                           << QStringList{QStringLiteral("2")} << scheduler;
    }
}

void TestBandReportPreview::printsThroughTheDialogWithRangeAndCopies()
{
    QFETCH(int, range);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(QStringList, pages);
    QFETCH(bool, scheduler);
    // Rows that need the scheduler are skipped with its reason when it cannot run.
    if (const QString why = cannotPrint(scheduler); !why.isEmpty())
        QSKIP(qPrintable(why));

    Report report;
    fixture::buildRouteReport(report, &m_rows, &m_company);
    PreviewDialog dialog(report.prepare());
    // Index 1 is the page a CurrentPage print must produce.
    dialog.setCurrentPage(1);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("impresso.pdf"));
    bool engineMakesCopies = false;
    QString shownTitle;
    int shownMin = 0, shownMax = 0;
    // Stands in for the user: every modal dialog the print button opens must be the print dialog.
    ui::Modal::setHandler([&](QDialog *d) {
        auto *print = qobject_cast<QPrintDialog *>(d);
        if (!print)
            qFatal("the print dialog did not open");
        shownTitle = print->windowTitle();
        shownMin = print->minPage();
        shownMax = print->maxPage();
        // What the user picks in the dialog lands on its printer. A PDF file
        // stands for the chosen printer; with a CUPS queue, through the
        // queue's engine, which says it makes copies, yet writes the file as
        // painted.
        QPrinter *printer = print->printer();
        printer->setOutputFileName(path);
        if (scheduler)
            printer->setOutputFormat(QPrinter::NativeFormat);
        // Read after the output format is set: a PDF-format printer reports false, and the queue's
        // native engine true, which is what the check against scheduler below expects.
        engineMakesCopies = printer->supportsMultipleCopies();
        printer->setPrintRange(QPrinter::PrintRange(range));
        // From and to apply only to a page range; the other rows leave them unset.
        if (range == QPrinter::PageRange)
            printer->setFromTo(from, to);
        printer->setCopyCount(copies);
        printer->setCollateCopies(collate);
        return int(QDialog::Accepted);
    });
    click(&dialog, "BtnImprimir");
    QVERIFY2(ui::MessageBox::shown().isEmpty(), qPrintable(ui::MessageBox::lastText()));
    QCOMPARE(shownTitle, QStringLiteral("Imprimir"));
    // The dialog offers pages 1 through the report's page count.
    QCOMPARE(shownMin, 1);
    QCOMPARE(shownMax, 3);
    QCOMPARE(engineMakesCopies, scheduler);

    QCOMPARE(printedPages(path), pages);
    // Hidden files are included, so a leftover temporary file would break the single-entry list.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("impresso.pdf")});
    // Written through a temporary file, yet with the permissions of a file written in place.
    {
        // A file created in place in the same folder shows the permissions the current umask
        // gives, which the printed file must match.
        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QCOMPARE(QFile::permissions(path), QFile::permissions(plain.fileName()));
        plain.remove();
    }

    // Cancelled: nothing printed, nothing said.
    QFile::remove(path);
    ui::Modal::setHandler([](QDialog *) { return int(QDialog::Rejected); });
    click(&dialog, "BtnImprimir");
    QVERIFY(!QFile::exists(path));
    QVERIFY(ui::MessageBox::shown().isEmpty());
}

void TestBandReportPreview::aQueueMakesTheCopiesItself()
{
    if (const QString why = cannotPrint(true); !why.isEmpty())
        QSKIP(qPrintable(why));

    Report report;
    fixture::buildRouteReport(report, &m_rows, &m_company);
    PreviewDialog dialog(report.prepare());
    // The scheduler's default queue is the printer the dialog starts from.
    ui::Modal::setHandler([](QDialog *d) {
        QPrinter *printer = qobject_cast<QPrintDialog *>(d)->printer();
        printer->setPrintRange(QPrinter::PageRange);
        printer->setFromTo(2, 3);
        printer->setCopyCount(2);
        return int(QDialog::Accepted);
    });
    click(&dialog, "BtnImprimir");
    QVERIFY2(ui::MessageBox::shown().isEmpty(), qPrintable(ui::MessageBox::lastText()));

    // The queue gets the pages once and the number of copies to make.
    QVERIFY(testcups::waitForFile(queueFile()).startsWith("%PDF"));
    // Pages 2 and 3 appear once rather than twice; the copy count travels separately in the
    // ".copies" file.
    QCOMPARE(printedPages(queueFile()), (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
    QFile copies(queueFile() + QStringLiteral(".copies"));
    QVERIFY(copies.open(QIODevice::ReadOnly));
    QCOMPARE(copies.readAll().trimmed(), QByteArray("2"));
    QCOMPARE(control<QLabel>(&dialog, "LblStatus")->text(), QStringLiteral("Enviado à impressora Laser_Escritorio."));
}

void TestBandReportPreview::printFailureIsReportedAndKeepsTheExistingFile()
{
    Report report;
    fixture::buildRouteReport(report, &m_rows, &m_company);
    PreviewDialog dialog(report.prepare());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("impresso.pdf"));
    // Content from an earlier print that a failed print must leave intact.
    const QByteArray before("%PDF-1.4 printed yesterday\n");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    ui::Modal::setHandler([&](QDialog *d) {
        qobject_cast<QPrintDialog *>(d)->printer()->setOutputFileName(path);
        return int(QDialog::Accepted);
    });
    // The folder is locked rather than the file. The checks below require that printing and
    // exporting both fail and that the old content survives.
    fixture::ReadOnlyFolder lock(dir.path());
    if (!lock.ok())
        QSKIP("this user can write into any folder");

    // Clears any message from before the lock, so exactly one error is counted.
    ui::MessageBox::clearShown();
    click(&dialog, "BtnImprimir");
    QCOMPARE(ui::MessageBox::shown().size(), 1);
    QCOMPARE(ui::MessageBox::shown().at(0).kind, ui::MessageBox::Error);
    QVERIFY2(ui::MessageBox::lastText().startsWith(QStringLiteral("Não foi possível imprimir o relatório.")),
             qPrintable(ui::MessageBox::lastText()));

    // The same through "Exportar PDF".
    testui::answerFileDialogs(path);
    ui::MessageBox::clearShown();
    click(&dialog, "BtnExportarPdf");
    QCOMPARE(ui::MessageBox::shown().size(), 1);
    QVERIFY(ui::MessageBox::lastText().startsWith(QStringLiteral("Não foi possível gravar o arquivo")));

    // Unlocked so the file can be read and the temporary folder removed.
    lock.release();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // One file only: a failed write leaves no temporary file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestBandReportPreview::zoomFitsTheWidthOrTheWholePage()
{
    Report report;
    fixture::buildRouteReport(report, &m_rows, &m_company);
    PreviewDialog dialog(report.prepare());
    // A fixed size and a shown window give the scroll area a real viewport to fit into.
    dialog.resize(1000, 700);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *view = control<QLabel>(&dialog, "PagePreview");
    auto *scroll = control<QScrollArea>(&dialog, "ScrPaginas");

    click(&dialog, "BtnAjustarLargura");
    QCOMPARE(dialog.fit(), PreviewDialog::Fit::Width);
    QVERIFY(control<QToolButton>(&dialog, "BtnAjustarLargura")->isChecked());
    const int room = scroll->viewport()->width();
    // Fitting the width allows up to 40 pixels of slack under the viewport width, and must leave
    // nothing to scroll sideways.
    QVERIFY2(view->width() <= room && view->width() > room - 40,
             qPrintable(QStringLiteral("%1 in %2").arg(view->width()).arg(room)));
    QVERIFY(scroll->horizontalScrollBar()->maximum() == 0);

    // The fit follows the window.
    const double before = dialog.zoom();
    dialog.resize(1300, 700);
    // QTRY_VERIFY processes events while polling, since the refit happens only after the resize is
    // handled.
    QTRY_VERIFY(dialog.zoom() > before);
    QVERIFY(view->width() <= scroll->viewport()->width());

    click(&dialog, "BtnPaginaInteira");
    QCOMPARE(dialog.fit(), PreviewDialog::Fit::WholePage);
    QVERIFY(!control<QToolButton>(&dialog, "BtnAjustarLargura")->isChecked());
    QVERIFY(view->height() <= scroll->viewport()->height());
    QVERIFY(view->height() > scroll->viewport()->height() - 40);
    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    // The combo shows the fitted zoom rounded to a whole percent, e.g. 0.834 shows "83%".
    QCOMPARE(control<QComboBox>(&dialog, "CmbZoom")->currentText(), QStringLiteral("%1%").arg(qRound(dialog.zoom() * 100)));

    // A chosen zoom ends the fit.
    click(&dialog, "BtnZoomMais");
    QCOMPARE(dialog.fit(), PreviewDialog::Fit::None);
    QVERIFY(!control<QToolButton>(&dialog, "BtnPaginaInteira")->isChecked());
}

void TestBandReportPreview::sendsThePdfToTheMailProgram()
{
    Report report;
    fixture::buildRouteReport(report, &m_rows, &m_company);
    PreviewDialog dialog(report.prepare());

    QString attached, subject;
    // Replaces the real mail program; returning true means the PDF was handed over.
    ui::setMailHandler([&](const QString &path, const QString &s) {
        attached = path;
        subject = s;
        return true;
    });
    click(&dialog, "BtnEmail");
    QVERIFY2(ui::MessageBox::shown().isEmpty(), qPrintable(ui::MessageBox::lastText()));
    QCOMPARE(subject, QStringLiteral("Relação de Visitas"));
    QCOMPARE(QFileInfo(attached).fileName(), QStringLiteral("Relação de Visitas.pdf"));
    QFile file(attached);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.read(5) == "%PDF-");
    const QString info = fixture::runTool(QStringLiteral("pdfinfo"), {attached});
    // The page count is checked only when runTool returns non-null output from pdfinfo.
    if (!info.isNull())
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))), qPrintable(info));
    QVERIFY(control<QLabel>(&dialog, "LblStatus")->text().contains(QStringLiteral("Enviado ao programa de e-mail")));

    // No e-mail program: the user learns where the file is.
    ui::setMailHandler([](const QString &, const QString &) { return false; });
    click(&dialog, "BtnEmail");
    QCOMPARE(ui::MessageBox::shown().size(), 1);
    // "\r" separates the lines of the message text.
    QCOMPARE(ui::MessageBox::lastText(), QStringLiteral("Não foi possível abrir o programa de e-mail.\rO relatório foi salvo em %1.")
                                             .arg(QDir::toNativeSeparators(attached)));
    // Closed before removing, so the file is not still held open by this test.
    file.close();
    QFile::remove(attached);
}

// The real hand-over: xdg-email on the PATH (a stub here), its exit code
// deciding between "sent" and a failure that says where the PDF is.
void TestBandReportPreview::xdgEmailExitCodeDecides_data()
{
    QTest::addColumn<QString>("script"); // empty = no xdg-email on the PATH
    QTest::addColumn<QString>("reason"); // empty = handed over
    QTest::newRow("no mail program (exit 3)")
        << "exit 3" << "O xdg-email terminou com o código 3: nenhum programa de e-mail foi encontrado.";
    QTest::newRow("action failed (exit 4)") << "exit 4" << "O xdg-email terminou com o código 4: o programa de e-mail falhou.";
    QTest::newRow("no xdg-email") << QString() << "O programa xdg-email não foi encontrado (pacote xdg-utils).";
    QTest::newRow("handed over") << "printf '%s\\n' \"$@\" > \"${0%/*}/args\"; exit 0" << QString();
}

void TestBandReportPreview::xdgEmailExitCodeDecides()
{
    QFETCH(QString, script);
    QFETCH(QString, reason);
    QTemporaryDir bin;
    // With no script, bin stays empty, so nothing named xdg-email can be found.
    if (!script.isEmpty()) {
        QFile stub(bin.filePath(QStringLiteral("xdg-email")));
        QVERIFY(stub.open(QIODevice::WriteOnly));
        stub.write(QStringLiteral("#!/bin/sh\n%1\n").arg(script).toUtf8());
        stub.close();
        // The stub must be executable for its "#!/bin/sh" line to run it.
        stub.setPermissions(stub.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // PATH is replaced entirely by bin, so only the stub can be found.
    qputenv("PATH", bin.path().toLocal8Bit());
    ui::setMailProgramWait(-1); // until it ends, however slow the machine
    // Restores PATH and the 8000 wait even when a check returns early.
    auto restore = qScopeGuard([&] {
        qputenv("PATH", path);
        ui::setMailProgramWait(8000);
    });

    Report report;
    fixture::buildRouteReport(report, &m_rows, &m_company);
    PreviewDialog dialog(report.prepare());
    click(&dialog, "BtnEmail");
    // The PDF is saved under the system temp folder in "Ordalya", named after the report title.
    const QString pdf = QDir::toNativeSeparators(QDir(QDir::tempPath()).filePath(QStringLiteral("Ordalya/Relação de Visitas.pdf")));
    QVERIFY(QFile::exists(pdf));
    const QString status = control<QLabel>(&dialog, "LblStatus")->text();
    if (reason.isEmpty()) {
        QVERIFY2(ui::MessageBox::shown().isEmpty(), qPrintable(ui::MessageBox::lastText()));
        QCOMPARE(status, QStringLiteral("Enviado ao programa de e-mail: %1.").arg(pdf));
        QFile args(bin.filePath(QStringLiteral("args")));
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The stub received the subject and the attachment in this order.
        QCOMPARE(QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{"--subject", "Relação de Visitas", "--attach", pdf}));
    } else {
        QCOMPARE(ui::MessageBox::shown().size(), 1);
        QCOMPARE(ui::MessageBox::shown().first().kind, ui::MessageBox::Error);
        QCOMPARE(ui::MessageBox::lastText(),
                 QStringLiteral("Não foi possível abrir o programa de e-mail.\r%1\rO relatório foi salvo em %2.").arg(reason, pdf));
        QCOMPARE(status, QStringLiteral("O programa de e-mail não abriu; o PDF foi salvo em %1.").arg(pdf));
    }
    QFile::remove(pdf);
}

void TestBandReportPreview::failedPreparationOpensNoWindow()
{
    Report report;
    fixture::buildRouteReport(report, &m_rows, &m_company);
    // The checks below expect this variable value to make preparing the report throw ReportError.
    report.setVariable(QStringLiteral("periodo"), QStringLiteral("Período: sem aspas"));
    bool opened = false;
    ui::Modal::setHandler([&](QDialog *) {
        opened = true;
        return 0;
    });
    // The exception must escape before any dialog reaches the Modal handler.
    QVERIFY_THROWS_EXCEPTION(ReportError, report.showReport());
    QVERIFY(!opened);
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestBandReportPreview)
#include "tst_bandreportpreview.moc"
