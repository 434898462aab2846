/*
 * Tests the daily collected-volume report from end to end. leVolumeDiario sums the collections of
 * a period and route from the collections database, valida checks the typed period, and
 * FrmVolumeColetado draws the chart, saves it as PNG or PDF and prints it. initTestCase builds one
 * database that every test shares. init then opens a fresh AppContext and RelatoriosPage on it
 * before each test, and cleanup drops the modal handler and both objects afterwards. Dialogs are
 * caught through ui::Modal::setHandler and message boxes are only recorded, so each test reads
 * what would have been shown instead of clicking through it.
 */
#include "bandreport/ReportFixture.h"
#include "common/FileDialogAnswer.h"
#include "common/TestCups.h"
#include "common/TestDb.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"
#include "platform/ui/NumberEdit.h"
#include "reports/FrmVolumeColetado.h"
#include "reports/RelatoriosPage.h"
#include "reports/VolumeColetado.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QLegend>
#include <QLegendMarker>
#include <QtTest>

using namespace volumecoletado;
using ui::MessageBox;

// Registers QList<double> with the meta-type system so the data functions can carry it as a column
// for QFETCH.
Q_DECLARE_METATYPE(QList<double>)

// "Volume coletado por dia": its statement over a small fixture whose sums are
// known, the button on the page "Relatórios", and the chart window's files.
class TstVolumeColetado : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests and fills the shared database.
    void initTestCase();
    // Runs before every test function and every data row, so each row gets its own page.
    void init();
    void cleanup();

    // Each name_data function adds rows to the slot of the same name, and QTest runs that slot
    // once per row.
    void sumsOfTheCollectedRows_data();
    void sumsOfTheCollectedRows();
    void periodBoxesAreChecked_data();
    void periodBoxesAreChecked();
    void buttonOpensTheChart();
    void chartSavedAsPngAndPdf();
    void chartPrintedThroughTheDialog();
    void axisLabels_data();
    void axisLabels();
    void legendOfManyRoutes_data();
    void legendOfManyRoutes();
    void routeBoxesShareOneRule_data();
    void routeBoxesShareOneRule();

private:
    // Looks up a page control by type and object name. qFatal ends the whole run when the control
    // is absent, so a renamed control fails at once instead of crashing on a null pointer.
    template <typename T> T *find(const char *name)
    {
        T *w = m_page->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("control %s not found", name);
        return w;
    }
    // The fixture's period, 6 to 8 May 2024, with route 0, which the "all routes" row shows to
    // mean every route.
    VolumeDiario fixtureData() { return leVolumeDiario(m_ctx->DBColetas(), QDate(2024, 5, 6), QDate(2024, 5, 8), 0); }

    // Holds the collections database for the whole run; it is removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    QString m_coletasPath;
    std::unique_ptr<AppContext> m_ctx;
    // Built from *m_ctx in init; cleanup resets it before the context.
    std::unique_ptr<RelatoriosPage> m_page;
};

void TstVolumeColetado::initTestCase()
{
    // Dates typed as dd/MM/yyyy and the "1.176 L" thousands separator depend on the Brazilian
    // locale.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // In test mode message boxes are recorded for shown() and lastText() instead of blocking the
    // run.
    MessageBox::setTestMode(true);
    // The print dialog starts from the default queue: none, whatever the machine's scheduler offers.
    testcups::useServer(testcups::noServer());
    // Creates the collections database inside m_dir and returns its path; each init opens this
    // same file again.
    m_coletasPath = testdb::createCollections(m_dir.path());
    auto db = testdb::openDatabase(m_coletasPath);
    // Routes 1 to 3 get names; route 9, used by load 13, has no row here.
    testdb::insertRow(*db, QStringLiteral("ROTAS"), {{"ROT_CODIGO", 1}, {"ROT_DESCRICAO", QStringLiteral("Linha Lagoa Formosa")}});
    testdb::insertRow(*db, QStringLiteral("ROTAS"), {{"ROT_CODIGO", 2}, {"ROT_DESCRICAO", QStringLiteral("Linha Córrego Fundo")}});
    testdb::insertRow(*db, QStringLiteral("ROTAS"), {{"ROT_CODIGO", 3}, {"ROT_DESCRICAO", QStringLiteral("Linha Rio Preto")}});
    // A finished, not yet transmitted load of the given route on the given day of May 2024.
    auto load = [&](int code, int route, int day) {
        testdb::insertRow(*db, QStringLiteral("CARGAS"),
                          {{"CAR_CODIGO", code}, {"CAR_ROTA", route}, {"CAR_DATA", QDate(2024, 5, day)},
                           {"CAR_FINALIZADO", QStringLiteral("S")}, {"CAR_TRANSMITIDO", QStringLiteral("N")}});
    };
    // One collection of a load; by default it is not cancelled and its alizarol result is "N".
    auto collection = [&](int load, int seq, const QVariant &qty, const char *collected, const char *cancelled = "N",
                          const QVariant &alizarol = QStringLiteral("N")) {
        testdb::insertRow(*db, QStringLiteral("COLETAS"),
                          {{"CAR_CODIGO", load}, {"COL_SEQU", seq}, {"COL_QTDE", qty},
                           {"COL_COLETOU", QString::fromLatin1(collected)}, {"COL_CANCELADA", QString::fromLatin1(cancelled)},
                           {"COL_TESTEACIDEZ", alizarol}});
    };
    // Only what the ERP export takes counts: not cancelled, alizarol test
    // negative ("N"), collected.
    load(10, 1, 6);
    // The only row of load 10 that counts: route 1 on 6 May is 600.5, since the four rows below
    // are all left out.
    collection(10, 1, 600.5, "1");
    collection(10, 2, 634, "1", "S");                     // cancelled on the device
    collection(10, 3, 50, "0");                           // visited without collecting
    collection(10, 4, 120, "1", "N", QStringLiteral("S")); // alizarol positive: milk refused
    // A null test result is left out as well, as the expected 600.5 shows.
    collection(10, 5, 80, "1", "N", QVariant());          // no test result
    load(11, 1, 8);
    collection(11, 1, 300.2, "1");
    load(12, 2, 6);
    collection(12, 1, 200, "1");
    // The row without a quantity adds nothing: route 2 on 6 May stays 200.
    collection(12, 2, QVariant(), "1"); // no quantity
    // Appears in the report as "Rota 9", since no name exists for it.
    load(13, 9, 7);                     // a route without a ROTAS row
    collection(13, 1, 75.3, "1");
    load(14, 1, 5);                     // before the period
    // Dated 5 and 9 May, these two loads fall outside the 6 to 8 May period and never enter any
    // sum.
    collection(14, 1, 999, "1");
    load(15, 2, 9);                     // after the period
    collection(15, 1, 888, "1");
    load(16, 2, 7);
    // Route 2 visited but not collected on 7 May, so route 2 has 0 that day.
    collection(16, 1, 400, "0");
    // Route 3 is in the period but has nothing that counts, so it gets no series at all.
    load(17, 3, 7);                     // a route whose only collection was cancelled: no line
    collection(17, 1, 500, "1", "S");
}

void TstVolumeColetado::init()
{
    // Clears the messages recorded by the previous test so each count starts at zero.
    MessageBox::clearShown();
    m_ctx = std::make_unique<AppContext>();
    m_ctx->DBColetas()->setDatabaseName(m_coletasPath);
    m_ctx->DBColetas()->open();
    // Integration mode is off, since only the collections database exists in this test.
    m_ctx->setIntegrationMode(false); // no ERP database here
    m_page = std::make_unique<RelatoriosPage>(*m_ctx);
    m_page->resize(1366, 700);
}

void TstVolumeColetado::cleanup()
{
    // Removes the handler, whose lambda captures locals of the finished test by reference, before
    // any later dialog could call it.
    ui::Modal::setHandler({});
    // The page goes before the context it was built from.
    m_page.reset();
    m_ctx.reset();
}

void TstVolumeColetado::sumsOfTheCollectedRows_data()
{
    // Route 0 means all routes; series holds one list per route and one value per day, and total
    // holds the day sums.
    QTest::addColumn<int>("rota");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QList<double>>>("series");
    QTest::addColumn<QList<double>>("total");

    // Day totals: 6 May = 600.5 + 200 = 800.5, 7 May = 75.3 from route 9, 8 May = 300.2 from route
    // 1.
    QTest::newRow("all routes") << 0
                                << QStringList{QStringLiteral("1 - Linha Lagoa Formosa"), QStringLiteral("2 - Linha Córrego Fundo"),
                                               QStringLiteral("Rota 9")}
                                << QList<QList<double>>{{600.5, 0, 300.2}, {200, 0, 0}, {0, 75.3, 0}}
                                << QList<double>{800.5, 75.3, 300.2};
    // Route 2 alone: load 12's 200 on 6 May; load 16 was not collected and load 15 lies after the
    // period.
    QTest::newRow("route 2") << 2 << QStringList{QStringLiteral("2 - Linha Córrego Fundo")}
                             << QList<QList<double>>{{200, 0, 0}} << QList<double>{200, 0, 0};
    // No series for a route without loads, yet all three days are still listed with zero totals.
    QTest::newRow("a route without loads") << 5 << QStringList{} << QList<QList<double>>{} << QList<double>{0, 0, 0};
    // Route 3 has loads, but its only collection was cancelled, so the result matches a route
    // without loads.
    QTest::newRow("a route that kept nothing") << 3 << QStringList{} << QList<QList<double>>{} << QList<double>{0, 0, 0};
}

void TstVolumeColetado::sumsOfTheCollectedRows()
{
    QFETCH(int, rota);
    QFETCH(QStringList, names);
    QFETCH(QList<QList<double>>, series);
    QFETCH(QList<double>, total);

    // The period is inclusive at both ends: 6, 7 and 8 May.
    const VolumeDiario dados = leVolumeDiario(m_ctx->DBColetas(), QDate(2024, 5, 6), QDate(2024, 5, 8), rota);
    // Every day of the period appears in dias, whatever was collected on it.
    QCOMPARE(dados.dias, (QList<QDate>{QDate(2024, 5, 6), QDate(2024, 5, 7), QDate(2024, 5, 8)}));
    QStringList gotNames;
    QList<QList<double>> gotSeries;
    for (const Serie &s : dados.rotas) {
        gotNames.append(s.nome);
        gotSeries.append(s.litros);
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotSeries, series);
    QCOMPARE(dados.total, total);
    // soma() must equal the sum of the day totals, which is 1176.0 for all routes.
    double sum = 0;
    for (double v : total)
        sum += v;
    QCOMPARE(dados.soma(), sum);
}

void TstVolumeColetado::periodBoxesAreChecked_data()
{
    QTest::addColumn<QString>("inicial");
    QTest::addColumn<QString>("final_");
    QTest::addColumn<QString>("message");

    // The text of an empty date box with its dd/mm/yyyy mask.
    const QString empty = QStringLiteral("  /  /    ");
    // Both problems are reported in one message, joined by "\r".
    QTest::newRow("both empty") << empty << empty << "Necessário informar Data Inicial.\rNecessário informar Data Final.";
    QTest::newRow("end before start") << "08/05/2024" << "07/05/2024" << "Data Inicial deve ser menor que Data Final.";
    // The same day as start and end is accepted, so valida returns an empty string.
    QTest::newRow("same day") << "08/05/2024" << "08/05/2024" << "";
    // A well-formed mask holding an impossible date is quoted back in the refusal.
    QTest::newRow("not a date") << "31/02/2024" << "08/05/2024" << "'31/02/2024' não é uma data válida.";
}

void TstVolumeColetado::periodBoxesAreChecked()
{
    QFETCH(QString, inicial);
    QFETCH(QString, final_);
    QFETCH(QString, message);
    // valida returns the refusal text, or an empty string when the period is accepted.
    QCOMPARE(valida(inicial, final_), message);

    // Through the page: a refusal opens no window.
    find<ui::DateEdit>("EdtVolumeDataInicial")->setText(inicial);
    find<ui::DateEdit>("EdtVolumeDataFinal")->setText(final_);
    // The handler only counts dialogs and returns 0 without running them. An accepted period opens
    // exactly one window and no message; a refused one opens no window and one message.
    int opened = 0;
    ui::Modal::setHandler([&](QDialog *) {
        ++opened;
        return 0;
    });
    find<QPushButton>("BtnVolumeGerar")->click();
    QCOMPARE(opened, message.isEmpty() ? 1 : 0);
    QCOMPARE(MessageBox::shown().size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QCOMPARE(MessageBox::lastText(), message);
}

void TstVolumeColetado::buttonOpensTheChart()
{
    // The page's group box for this report, checked by its title.
    auto *group = find<QWidget>("GrpVolumeColetado");
    QCOMPARE(group->property("title").toString(), QStringLiteral("Volume coletado por dia"));
    // An empty route box selects all routes.
    find<ui::NumberEdit>("EdtVolumeRota")->setText(QString());
    find<ui::DateEdit>("EdtVolumeDataInicial")->setDate(QDate(2024, 5, 6));
    find<ui::DateEdit>("EdtVolumeDataFinal")->setDate(QDate(2024, 5, 8));

    QStringList legend;
    QString period, total;
    QList<QPointF> totalPoints;
    QString name, title;
    // Reads the chart window's series and labels at the moment it would run modally, then closes
    // it as Rejected.
    ui::Modal::setHandler([&](QDialog *dialog) {
        auto *frm = qobject_cast<FrmVolumeColetado *>(dialog);
        if (!frm)
            qFatal("the chart window did not open");
        name = frm->objectName();
        title = frm->windowTitle();
        for (QAbstractSeries *s : frm->chart()->series()) {
            legend.append(s->name());
            // The Total series is read as a line series to get its points.
            if (s->name() == QLatin1String("Total"))
                totalPoints = static_cast<QLineSeries *>(s)->points();
        }
        period = frm->findChild<QLabel *>(QStringLiteral("LblPeriodo"))->text();
        total = frm->findChild<QLabel *>(QStringLiteral("LblTotal"))->text();
        return int(QDialog::Rejected);
    });
    find<QPushButton>("BtnVolumeGerar")->click();
    // On failure, the text of the unexpected message is printed.
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::lastText()));
    QCOMPARE(name, QStringLiteral("FrmVolumeColetado"));
    QCOMPARE(title, QStringLiteral("Volume coletado por dia"));
    QCOMPARE(legend, (QStringList{QStringLiteral("1 - Linha Lagoa Formosa"), QStringLiteral("2 - Linha Córrego Fundo"),
                                  QStringLiteral("Rota 9"), QStringLiteral("Total")}));
    // One point per day, and the first point holds 6 May's total of 800.5.
    QCOMPARE(totalPoints.size(), 3);
    QCOMPARE(totalPoints.at(0).y(), 800.5);
    // x values are milliseconds, so consecutive days lie 86,400,000 apart.
    QCOMPARE(totalPoints.at(1).x() - totalPoints.at(0).x(), 86400000.0);
    QCOMPARE(period, QStringLiteral("Período: 06/05/2024 até 08/05/2024"));
    // 1176.0 is shown with the locale's group separator and no decimals.
    QCOMPARE(total, QStringLiteral("Total no período: 1.176 L"));

    // One route: its line only, and the route in the period line.
    find<ui::NumberEdit>("EdtVolumeRota")->setText(QStringLiteral("1"));
    // Only legend needs clearing; the handler overwrites period and total on the next click.
    legend.clear();
    find<QPushButton>("BtnVolumeGerar")->click();
    QCOMPARE(legend, QStringList{QStringLiteral("1 - Linha Lagoa Formosa")});
    QCOMPARE(period, QStringLiteral("Período: 06/05/2024 até 08/05/2024 - Rota: 1"));
    QCOMPARE(total, QStringLiteral("Total no período: 901 L"));
}

void TstVolumeColetado::chartSavedAsPngAndPdf()
{
    // The window is built directly from the fixture, without the page; periodo builds the header
    // text for route 0.
    FrmVolumeColetado frm(fixtureData(), periodo(QStringLiteral("06/05/2024"), QStringLiteral("08/05/2024"), 0));
    frm.resize(1000, 640);
    frm.show();
    // The window must be exposed so the chart has its real size when it is saved.
    QVERIFY(QTest::qWaitForWindowExposed(&frm));

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("volume.png"));
    QString suggested;
    // File dialogs are answered with a path without extension, and the name the dialog suggested
    // is recorded in suggested.
    testui::answerFileDialogs(dir.filePath(QStringLiteral("volume")), &suggested); // the extension is added
    QTest::mouseClick(frm.findChild<QPushButton *>(QStringLiteral("BtnSalvarPng")), Qt::LeftButton);
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::lastText()));
    QCOMPARE(suggested, QStringLiteral("Volume coletado por dia.png"));

    QImage image(png);
    QVERIFY(!image.isNull());
    auto *view = frm.findChild<QChartView *>(QStringLiteral("GrfVolume"));
    // The saved image is as wide as the chart view's viewport in device pixels.
    const QSize chart = view->viewport()->size() * view->devicePixelRatioF();
    QCOMPARE(image.width(), chart.width());
    QVERIFY(image.width() > 600 && chart.height() > 300);
    // Above the chart, as in the PDF, a line with the period on the left and
    // the total on the right.
    const int header = image.height() - chart.height();
    QVERIFY2(header >= 14 && header < 60, qPrintable(QString::number(header)));
    // Counts pixels darker than grey 128 in a rectangle, with both edges included.
    auto ink = [&](const QRect &r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qGray(image.pixel(x, y)) < 128;
        return n;
    };
    // Text in the left and right thirds of the header and none in the middle: period on the left,
    // total on the right.
    QVERIFY(ink(QRect(0, 0, image.width() / 3, header)) > 30);
    QVERIFY(ink(QRect(image.width() / 3, 0, image.width() / 3, header)) == 0);
    QVERIFY(ink(QRect(image.width() * 2 / 3, 0, image.width() / 3, header)) > 30);
    // The chart below it, not blank: ink over a good part of it, and the lines' own colours.
    int dark = 0;
    QSet<QRgb> colours;
    // Samples every second pixel in each direction below the header.
    for (int y = header; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (qGray(p) < 160)
                ++dark;
            // A gap above 80 between the strongest and weakest channel marks a coloured pixel.
            // Masking the low four bits of each channel groups near shades into one entry.
            const int spread = std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)});
            if (spread > 80)
                colours.insert(p & 0xF0F0F0);
        }
    }
    QVERIFY2(dark > 1000, qPrintable(QString::number(dark)));
    QVERIFY2(colours.size() >= 3, qPrintable(QString::number(colours.size())));

    // PDF: one landscape A4 page.
    QTest::mouseClick(frm.findChild<QPushButton *>(QStringLiteral("BtnSalvarPdf")), Qt::LeftButton);
    const QString pdf = dir.filePath(QStringLiteral("volume.pdf"));
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::lastText()));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.read(5) == "%PDF-");
    file.close();
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    // The page checks run only when pdfinfo can be started and succeeds; 841.89 x 595.276 points
    // is A4 in landscape.
    if (info.waitForFinished() && info.exitCode() == 0) {
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(out.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("841.89 x 595.276")) || out.contains(QStringLiteral("842 x 595")), qPrintable(out));
    }

    // A folder that does not exist: reported, nothing else written.
    QVERIFY(!frm.savePng(dir.filePath(QStringLiteral("nao/existe.png"))));
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY(MessageBox::lastText().startsWith(QStringLiteral("Não foi possível gravar o arquivo")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TstVolumeColetado::chartPrintedThroughTheDialog()
{
    FrmVolumeColetado frm(fixtureData(), periodo(QStringLiteral("06/05/2024"), QStringLiteral("08/05/2024"), 0));
    frm.resize(1000, 640);
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grafico.pdf"));
    int dialogs = 0;
    // Any dialog other than the print dialog adds 100, so a count of exactly 1 proves only the
    // print dialog opened.
    ui::Modal::setHandler([&](QDialog *d) {
        auto *print = qobject_cast<QPrintDialog *>(d);
        dialogs += print ? 1 : 100;
        if (!print)
            return int(QDialog::Rejected);
        // The file the operator chooses in the dialog, in landscape.
        [&] { QCOMPARE(print->printer()->pageLayout().orientation(), QPageLayout::Landscape); }();
        // Sends the print to a PDF file in dir.
        print->printer()->setOutputFileName(path);
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(frm.findChild<QPushButton *>(QStringLiteral("BtnImprimir")), Qt::LeftButton);
    QCOMPARE(dialogs, 1);
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::lastText()));
    // The page count is checked only when runTool gives a non-null result.
    const QString info = fixture::runTool(QStringLiteral("pdfinfo"), {path});
    if (!info.isNull())
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(info));
    QVERIFY(QFileInfo(path).size() > 1000);

    // A folder that takes no file: reported, the earlier file kept as it was.
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    fixture::ReadOnlyFolder lock(dir.path());
    // When the lock does not take effect, the failure path cannot be shown, so the rest is
    // skipped.
    if (!lock.ok())
        QSKIP("this user can write into any folder");
    QTest::mouseClick(frm.findChild<QPushButton *>(QStringLiteral("BtnImprimir")), Qt::LeftButton);
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY(MessageBox::lastText().startsWith(QStringLiteral("Não foi possível imprimir o gráfico.")));
    lock.release();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    // Only the earlier PDF is in the folder after the failed print.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TstVolumeColetado::axisLabels_data()
{
    QTest::addColumn<QDate>("inicial");
    QTest::addColumn<QDate>("final_");
    QTest::addColumn<QStringList>("labels");

    QTest::newRow("one day: a label under its point") << QDate(2024, 5, 6) << QDate(2024, 5, 6) << QStringList{"06/05"};
    QTest::newRow("a week") << QDate(2024, 5, 6) << QDate(2024, 5, 12)
                            << QStringList{"06/05", "07/05", "08/05", "09/05", "10/05", "11/05", "12/05"};
    // A period that crosses a year adds the two-digit year to each label.
    QTest::newRow("into another year") << QDate(2024, 12, 30) << QDate(2025, 1, 2)
                                       << QStringList{"30/12/24", "31/12/24", "01/01/25", "02/01/25"};
    QStringList year;
    // Labels every 31 days from 13 Dec 2024: days 0, 31, … 341, twelve in all. 13 Dec 2025 is day
    // 365.
    for (int i = 0; i < 366; i += 31)
        year << QDate(2024, 12, 13).addDays(i).toString(QStringLiteral("dd/MM/yy"));
    // 24 days after the last label of the step: it would run into the last day's.
    year.removeLast();
    QTest::newRow("a year: with the year, the last day in place of a label too close")
        << QDate(2024, 12, 13) << QDate(2025, 12, 13) << year + QStringList{"13/12/25"};
    // From 1 May to 7 June, labels come every 4 days. The label due on 6 June falls one day before
    // the end, so 07/06/24 replaces it.
    QTest::newRow("the last day one day after a label: in its place")
        << QDate(2024, 5, 1) << QDate(2024, 6, 7)
        << QStringList{"01/05/24", "05/05/24", "09/05/24", "13/05/24", "17/05/24", "21/05/24", "25/05/24", "29/05/24",
                       "02/06/24", "07/06/24"};
    // 120 days: a label every 10 days, the last one 9 days before the end.
    QStringList steps;
    for (int i = 0; i < 120; i += 10)
        steps << QDate(2024, 1, 1).addDays(i).toString(QStringLiteral("dd/MM/yy"));
    // Unlike the rows above, the last day here is added beside the last step label.
    QTest::newRow("the last day nearly a step after a label: beside it")
        << QDate(2024, 1, 1) << QDate(2024, 4, 29) << steps + QStringList{"29/04/24"};
}

void TstVolumeColetado::axisLabels()
{
    QFETCH(QDate, inicial);
    QFETCH(QDate, final_);
    QFETCH(QStringList, labels);
    // A single route with 100 L on the first day, grouped by agrupa over the period.
    const VolumeDiario dados = agrupa(inicial, final_, 0, {{inicial, 1, QStringLiteral("Linha"), 100}});
    FrmVolumeColetado frm(dados, periodo(inicial.toString(QStringLiteral("dd/MM/yyyy")),
                                         final_.toString(QStringLiteral("dd/MM/yyyy")), 0));
    auto *axis = qobject_cast<QCategoryAxis *>(frm.chart()->axes(Qt::Horizontal).value(0));
    QVERIFY(axis);
    QCOMPARE(axis->categoriesLabels(), labels);
    QCOMPARE(axis->labelsPosition(), QCategoryAxis::AxisLabelsPositionOnValue);
    // Each label stands at the midnight of its day, where that day's point is.
    auto *serie = static_cast<QLineSeries *>(frm.chart()->series().value(0));
    // A category's end value is its x position, so the first label sits exactly at the first
    // point.
    QCOMPARE(axis->endValue(labels.first()), serie->points().first().x());
    QVERIFY(axis->min() <= serie->points().first().x() && axis->max() >= serie->points().last().x());
    if (inicial == final_)
        QVERIFY(axis->min() < serie->points().first().x() && axis->max() > serie->points().first().x());
}

void TstVolumeColetado::legendOfManyRoutes_data()
{
    QTest::addColumn<int>("routes");
    QTest::addColumn<QStringList>("legend"); // the names the legend shows
    QTest::newRow("three routes and the total") << 3 << QStringList{"1 - Linha", "2 - Linha", "3 - Linha", "Total"};
    // Exactly MaxRotasNaLegenda routes still get one legend entry each, plus Total.
    QTest::newRow("a dozen: all of them")
        << FrmVolumeColetado::MaxRotasNaLegenda << [] {
               QStringList l;
               for (int r = 1; r <= FrmVolumeColetado::MaxRotasNaLegenda; ++r)
                   l << QStringLiteral("%1 - Linha").arg(r);
               return l << QStringLiteral("Total");
           }();
    QTest::newRow("past a dozen: the total alone") << FrmVolumeColetado::MaxRotasNaLegenda + 1 << QStringList{"Total"};
}

void TstVolumeColetado::legendOfManyRoutes()
{
    QFETCH(int, routes);
    QFETCH(QStringList, legend);
    const QDate dia(2025, 3, 10);
    QList<Linha> linhas;
    // Route r carries 100 × r litres on the first day of a seven-day period.
    for (int r = 1; r <= routes; ++r)
        linhas.append({dia, r, QStringLiteral("Linha"), 100.0 * r});
    // Any text serves as the period header here.
    FrmVolumeColetado frm(agrupa(dia, dia.addDays(6), 0, linhas), QStringLiteral("Período"));
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    QStringList shown;
    // Only markers still visible count as shown.
    for (QLegendMarker *m : frm.chart()->legend()->markers())
        if (m->isVisible())
            shown << m->label();
    QCOMPARE(shown, legend);
    QCOMPARE(frm.chart()->series().size(), routes + 1); // every route keeps its line
}

void TstVolumeColetado::routeBoxesShareOneRule_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");

    // The same refusal, with the typed text quoted, is expected for each box.
    const QString digits = QStringLiteral("O valor \"%1\" em \"Rota\" não é válido: informe apenas algarismos.");
    // Each case runs on both route boxes of the page, each with the button that reads it.
    for (const auto &[box, button] : {std::pair{"EdtVolumeRota", "BtnVolumeGerar"}, std::pair{"sCalcEdit1", "sBitBtn8"}}) {
        // A decimal with a point, one with a comma, and text: all refused with the same message.
        for (const char *text : {"2.5", "2,5", "1 OR 1=1"})
            QTest::addRow("%s %s", box, text) << box << button << text << digits.arg(QString::fromLatin1(text));
        // A plain "1" is accepted.
        QTest::addRow("%s 1", box) << box << button << "1" << QString();
    }
}

void TstVolumeColetado::routeBoxesShareOneRule()
{
    QFETCH(QString, box);
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    // Both sets of date boxes get the same valid period, so only the route text can cause a
    // refusal.
    for (const char *date : {"EdtVolumeDataInicial", "sDateEdit5"})
        find<ui::DateEdit>(date)->setDate(QDate(2024, 5, 6));
    for (const char *date : {"EdtVolumeDataFinal", "sDateEdit6"})
        find<ui::DateEdit>(date)->setDate(QDate(2024, 5, 8));
    auto *route = m_page->findChild<ui::NumberEdit *>(box);
    route->setText(text);
    QString period;
    // Records LblPeriodo's text, or the marker "preview" for a dialog without that label, so
    // period stays empty only when nothing opened.
    ui::Modal::setHandler([&](QDialog *dialog) {
        period = dialog->findChild<QLabel *>(QStringLiteral("LblPeriodo"))
                     ? dialog->findChild<QLabel *>(QStringLiteral("LblPeriodo"))->text()
                     : QStringLiteral("preview");
        return 0;
    });
    m_page->findChild<QPushButton *>(button)->click();
    if (refusal.isEmpty()) {
        QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::lastText()));
        QVERIFY(!period.isEmpty());
        // The period line is checked only for the chart window's box.
        if (box == QLatin1String("EdtVolumeRota"))
            QCOMPARE(period, QStringLiteral("Período: 06/05/2024 até 08/05/2024 - Rota: 1"));
    } else {
        // Refused, never read as route 25: nothing opens.
        QCOMPARE(MessageBox::shownTexts(), QStringList{refusal});
        QVERIFY(period.isEmpty());
    }
}

QTEST_MAIN(TstVolumeColetado)
#include "tst_volumecoletado.moc"
