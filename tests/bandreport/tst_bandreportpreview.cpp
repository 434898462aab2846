#include "ReportFixture.h"

#include "platform/bandreport/PreviewDialog.h"
#include "platform/bandreport/Report.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace bandreport;

namespace {

template <class T>
T *control(QDialog *dialog, const char *name)
{
    T *w = dialog->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qFatal("control %s not found", name);
    return w;
}

void click(QDialog *dialog, const char *name) { QTest::mouseClick(control<QAbstractButton>(dialog, name), Qt::LeftButton); }

} // namespace

class TestBandReportPreview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        ui::MessageBox::setTestMode(true);
    }
    void init()
    {
        ui::MessageBox::clearShown();
        m_rows.setRows(fixture::routes(59 + 60 + 11)); // three pages
        m_company.setRows({fixture::company()});
    }
    void cleanup()
    {
        ui::Modal::setHandler({});
        PreviewDialog::setSaveFileNameHook({});
        PreviewDialog::setPrinterHook({});
    }

    void opensModallyAtFullSizeAndNavigates();
    void exportsThroughTheButton();
    void printsOnTheDefaultPrinterOrSaysThereIsNone();
    void failedPreparationOpensNoWindow();

private:
    MemoryDataSource m_rows;
    MemoryDataSource m_company;
};

void TestBandReportPreview::opensModallyAtFullSizeAndNavigates()
{
    Report report;
    fixture::buildRouteReport(report, &m_rows, &m_company);

    int calls = 0;
    ui::Modal::setHandler([&](QDialog *dialog) {
        ++calls;
        auto *preview = qobject_cast<PreviewDialog *>(dialog);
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
            QCOMPARE(view->pixmap().width(), qRound(210 / 25.4 * dpi));
            const QImage first = view->pixmap().toImage();

            click(dialog, "BtnProximaPagina");
            QCOMPARE(preview->currentPage(), 1);
            QCOMPARE(control<QSpinBox>(dialog, "EdtPagina")->value(), 2);
            QVERIFY(view->pixmap().toImage() != first);
            click(dialog, "BtnUltimaPagina");
            QCOMPARE(preview->currentPage(), 2);
            QVERIFY(!control<QToolButton>(dialog, "BtnProximaPagina")->isEnabled());
            click(dialog, "BtnPaginaAnterior");
            QCOMPARE(preview->currentPage(), 1);
            click(dialog, "BtnPrimeiraPagina");
            QCOMPARE(preview->currentPage(), 0);
            QCOMPARE(view->pixmap().toImage(), first);
            control<QSpinBox>(dialog, "EdtPagina")->setValue(3);
            QCOMPARE(preview->currentPage(), 2);

            click(dialog, "BtnZoomMais");
            QCOMPARE(preview->zoom(), 1.25);
            QCOMPARE(view->pixmap().width(), qRound(210 / 25.4 * dpi * 1.25));
            click(dialog, "BtnZoomMenos");
            click(dialog, "BtnZoomMenos");
            QCOMPARE(preview->zoom(), 0.75);
            QCOMPARE(control<QComboBox>(dialog, "CmbZoom")->currentText(), QStringLiteral("75%"));
            auto *zoomBox = control<QComboBox>(dialog, "CmbZoom");
            zoomBox->setEditText(QStringLiteral("60%"));
            emit zoomBox->lineEdit()->editingFinished();
            QCOMPARE(preview->zoom(), 0.6);
            QCOMPARE(preview->currentPage(), 2); // zoom keeps the page
        }();
        return int(QDialog::Rejected);
    });
    QCOMPARE(report.showReport(), int(QDialog::Rejected));
    QCOMPARE(calls, 1);

    // A second run discards the first run's pages.
    m_rows.setRows(fixture::routes(2));
    ui::Modal::setHandler([&](QDialog *dialog) {
        ++calls;
        [&] { QCOMPARE(qobject_cast<PreviewDialog *>(dialog)->pageCount(), 1); }();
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
    PreviewDialog::setSaveFileNameHook([&](QWidget *, const QString &name) {
        suggested = name;
        return dir.filePath(QStringLiteral("visitas")); // the extension is added
    });
    click(&dialog, "BtnExportarPdf");
    QCOMPARE(suggested, QStringLiteral("Relação de Visitas.pdf"));
    const QString text = fixture::runTool(QStringLiteral("pdftotext"), {dir.filePath(QStringLiteral("visitas.pdf")), QStringLiteral("-")});
    QString missing;
    QVERIFY2(fixture::inOrder(text, {QStringLiteral("Página 1 de 3"), QStringLiteral("Rota 1"), QStringLiteral("Página 2 de 3"),
                                     QStringLiteral("Rota 60"), QStringLiteral("Página 3 de 3"), QStringLiteral("Rota 130")},
                             &missing),
             qPrintable(missing + QLatin1Char('\n') + text));
    QVERIFY(ui::MessageBox::shown().isEmpty());

    // Cancelled dialog: nothing written, nothing said.
    PreviewDialog::setSaveFileNameHook([](QWidget *, const QString &) { return QString(); });
    click(&dialog, "BtnExportarPdf");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    QVERIFY(ui::MessageBox::shown().isEmpty());

    // A path that cannot be written is reported, not passed over.
    QVERIFY(!dialog.exportPdf(dir.filePath(QStringLiteral("nao/existe.pdf"))));
    QCOMPARE(ui::MessageBox::shown().size(), 1);
    QCOMPARE(ui::MessageBox::shown().at(0).kind, ui::MessageBox::Error);
    QVERIFY(ui::MessageBox::lastText().startsWith(QStringLiteral("Não foi possível gravar o arquivo")));
}

void TestBandReportPreview::printsOnTheDefaultPrinterOrSaysThereIsNone()
{
    Report report;
    fixture::buildRouteReport(report, &m_rows, &m_company);
    PreviewDialog dialog(report.prepare());

    PreviewDialog::setPrinterHook([] { return std::unique_ptr<QPrinter>(); });
    click(&dialog, "BtnImprimir");
    QCOMPARE(ui::MessageBox::lastText(), QStringLiteral("Nenhuma impressora padrão está instalada."));

    // A printer that writes a file stands for the default printer.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("impresso.pdf"));
    PreviewDialog::setPrinterHook([&] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        return printer;
    });
    ui::MessageBox::clearShown();
    click(&dialog, "BtnImprimir");
    QVERIFY(ui::MessageBox::shown().isEmpty());
    QVERIFY(QFileInfo(path).size() > 0);
    const QString info = fixture::runTool(QStringLiteral("pdfinfo"), {path});
    if (!info.isNull()) {
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))), qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("(A4)")), qPrintable(info));
    }
    const QString text = fixture::runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!text.isNull())
        QVERIFY2(fixture::inOrder(text, {QStringLiteral("Página 1 de 3"), QStringLiteral("Página 3 de 3"), QStringLiteral("Rota 130")}), qPrintable(text));
}

void TestBandReportPreview::failedPreparationOpensNoWindow()
{
    Report report;
    fixture::buildRouteReport(report, &m_rows, &m_company);
    report.setVariable(QStringLiteral("periodo"), QStringLiteral("Período: sem aspas"));
    bool opened = false;
    ui::Modal::setHandler([&](QDialog *) {
        opened = true;
        return 0;
    });
    QVERIFY_THROWS_EXCEPTION(ReportError, report.showReport());
    QVERIFY(!opened);
}

QTEST_MAIN(TestBandReportPreview)
#include "tst_bandreportpreview.moc"
