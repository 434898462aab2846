#include "bandreport/ReportFixture.h"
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

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace volumecoletado;
using ui::MessageBox;

Q_DECLARE_METATYPE(QList<double>)

// "Volume coletado por dia": its statement over a small fixture whose sums are
// known, the button on the page "Relatórios", and the chart window's files.
class TstVolumeColetado : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sumsOfTheCollectedRows_data();
    void sumsOfTheCollectedRows();
    void periodBoxesAreChecked_data();
    void periodBoxesAreChecked();
    void buttonOpensTheChart();
    void chartSavedAsPngAndPdf();
    void chartPrintedThroughTheDialog();

private:
    template <typename T> T *find(const char *name)
    {
        T *w = m_page->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("control %s not found", name);
        return w;
    }
    VolumeDiario fixtureData() { return leVolumeDiario(m_ctx->DBColetas(), QDate(2024, 5, 6), QDate(2024, 5, 8), 0); }

    QTemporaryDir m_dir;
    QString m_coletasPath;
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<RelatoriosPage> m_page;
};

void TstVolumeColetado::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    MessageBox::setTestMode(true);
    m_coletasPath = testdb::createCollections(m_dir.path());
    auto db = testdb::openDatabase(m_coletasPath);
    testdb::insertRow(*db, QStringLiteral("ROTAS"), {{"ROT_CODIGO", 1}, {"ROT_DESCRICAO", QStringLiteral("Linha Lagoa Formosa")}});
    testdb::insertRow(*db, QStringLiteral("ROTAS"), {{"ROT_CODIGO", 2}, {"ROT_DESCRICAO", QStringLiteral("Linha Córrego Fundo")}});
    auto load = [&](int code, int route, int day) {
        testdb::insertRow(*db, QStringLiteral("CARGAS"),
                          {{"CAR_CODIGO", code}, {"CAR_ROTA", route}, {"CAR_DATA", QDate(2024, 5, day)},
                           {"CAR_FINALIZADO", QStringLiteral("S")}, {"CAR_TRANSMITIDO", QStringLiteral("N")}});
    };
    auto collection = [&](int load, int seq, const QVariant &qty, const char *collected, const char *cancelled = "N") {
        testdb::insertRow(*db, QStringLiteral("COLETAS"),
                          {{"CAR_CODIGO", load}, {"COL_SEQU", seq}, {"COL_QTDE", qty},
                           {"COL_COLETOU", QString::fromLatin1(collected)}, {"COL_CANCELADA", QString::fromLatin1(cancelled)}});
    };
    load(10, 1, 6);
    collection(10, 1, 600.5, "1");
    collection(10, 2, 634, "1", "S");   // a collected row, cancelled afterwards on the device
    collection(10, 3, 50, "0");         // visited without collecting: not counted
    load(11, 1, 8);
    collection(11, 1, 300, "1");
    load(12, 2, 6);
    collection(12, 1, 200, "1");
    collection(12, 2, QVariant(), "1"); // no quantity
    load(13, 9, 7);                     // a route without a ROTAS row
    collection(13, 1, 75.25, "1");
    load(14, 1, 5);                     // before the period
    collection(14, 1, 999, "1");
    load(15, 2, 9);                     // after the period
    collection(15, 1, 888, "1");
    load(16, 2, 7);
    collection(16, 1, 400, "0");
}

void TstVolumeColetado::init()
{
    MessageBox::clearShown();
    m_ctx = std::make_unique<AppContext>();
    m_ctx->DBColetas()->setDatabaseName(m_coletasPath);
    m_ctx->DBColetas()->open();
    m_page = std::make_unique<RelatoriosPage>(*m_ctx);
    m_page->resize(1366, 700);
}

void TstVolumeColetado::cleanup()
{
    ui::Modal::setHandler({});
    FrmVolumeColetado::setSaveFileNameHook({});
    FrmVolumeColetado::setPrinterHook({});
    m_page.reset();
    m_ctx.reset();
}

void TstVolumeColetado::sumsOfTheCollectedRows_data()
{
    QTest::addColumn<int>("rota");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QList<double>>>("series");
    QTest::addColumn<QList<double>>("total");

    QTest::newRow("all routes") << 0
                                << QStringList{QStringLiteral("1 - Linha Lagoa Formosa"), QStringLiteral("2 - Linha Córrego Fundo"),
                                               QStringLiteral("Rota 9")}
                                << QList<QList<double>>{{1234.5, 0, 300}, {200, 0, 0}, {0, 75.25, 0}}
                                << QList<double>{1434.5, 75.25, 300};
    QTest::newRow("route 2") << 2 << QStringList{QStringLiteral("2 - Linha Córrego Fundo")}
                             << QList<QList<double>>{{200, 0, 0}} << QList<double>{200, 0, 0};
    QTest::newRow("a route without loads") << 5 << QStringList{} << QList<QList<double>>{} << QList<double>{0, 0, 0};
}

void TstVolumeColetado::sumsOfTheCollectedRows()
{
    QFETCH(int, rota);
    QFETCH(QStringList, names);
    QFETCH(QList<QList<double>>, series);
    QFETCH(QList<double>, total);

    const VolumeDiario dados = leVolumeDiario(m_ctx->DBColetas(), QDate(2024, 5, 6), QDate(2024, 5, 8), rota);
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

    const QString empty = QStringLiteral("  /  /    ");
    QTest::newRow("both empty") << empty << empty << "Necessário informar Data Inicial.\rNecessário informar Data Final.";
    QTest::newRow("end before start") << "08/05/2024" << "07/05/2024" << "Data Inicial deve ser menor que Data Final.";
    QTest::newRow("same day") << "08/05/2024" << "08/05/2024" << "";
    QTest::newRow("not a date") << "31/02/2024" << "08/05/2024" << "'31/02/2024' não é uma data válida.";
}

void TstVolumeColetado::periodBoxesAreChecked()
{
    QFETCH(QString, inicial);
    QFETCH(QString, final_);
    QFETCH(QString, message);
    QCOMPARE(valida(inicial, final_), message);

    // Through the page: a refusal opens no window.
    find<ui::DateEdit>("EdtVolumeDataInicial")->setText(inicial);
    find<ui::DateEdit>("EdtVolumeDataFinal")->setText(final_);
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
    auto *group = find<QWidget>("GrpVolumeColetado");
    QCOMPARE(group->property("title").toString(), QStringLiteral("Volume coletado por dia"));
    find<ui::NumberEdit>("EdtVolumeRota")->setText(QString());
    find<ui::DateEdit>("EdtVolumeDataInicial")->setDate(QDate(2024, 5, 6));
    find<ui::DateEdit>("EdtVolumeDataFinal")->setDate(QDate(2024, 5, 8));

    QStringList legend;
    QString period, total;
    QList<QPointF> totalPoints;
    QString name, title;
    ui::Modal::setHandler([&](QDialog *dialog) {
        auto *frm = qobject_cast<FrmVolumeColetado *>(dialog);
        if (!frm)
            qFatal("the chart window did not open");
        name = frm->objectName();
        title = frm->windowTitle();
        for (QAbstractSeries *s : frm->chart()->series()) {
            legend.append(s->name());
            if (s->name() == QLatin1String("Total"))
                totalPoints = static_cast<QLineSeries *>(s)->points();
        }
        period = frm->findChild<QLabel *>(QStringLiteral("LblPeriodo"))->text();
        total = frm->findChild<QLabel *>(QStringLiteral("LblTotal"))->text();
        return int(QDialog::Rejected);
    });
    find<QPushButton>("BtnVolumeGerar")->click();
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::lastText()));
    QCOMPARE(name, QStringLiteral("FrmVolumeColetado"));
    QCOMPARE(title, QStringLiteral("Volume coletado por dia"));
    QCOMPARE(legend, (QStringList{QStringLiteral("1 - Linha Lagoa Formosa"), QStringLiteral("2 - Linha Córrego Fundo"),
                                  QStringLiteral("Rota 9"), QStringLiteral("Total")}));
    QCOMPARE(totalPoints.size(), 3);
    QCOMPARE(totalPoints.at(0).y(), 1434.5);
    QCOMPARE(totalPoints.at(1).x() - totalPoints.at(0).x(), 86400000.0);
    QCOMPARE(period, QStringLiteral("Período: 06/05/2024 até 08/05/2024"));
    QCOMPARE(total, QStringLiteral("Total no período: 1.810 L"));

    // One route: its line only, and the route in the period line.
    find<ui::NumberEdit>("EdtVolumeRota")->setText(QStringLiteral("1"));
    legend.clear();
    find<QPushButton>("BtnVolumeGerar")->click();
    QCOMPARE(legend, QStringList{QStringLiteral("1 - Linha Lagoa Formosa")});
    QCOMPARE(period, QStringLiteral("Período: 06/05/2024 até 08/05/2024 - Rota: 1"));
    QCOMPARE(total, QStringLiteral("Total no período: 1.535 L"));
}

void TstVolumeColetado::chartSavedAsPngAndPdf()
{
    FrmVolumeColetado frm(fixtureData(), periodo(QStringLiteral("06/05/2024"), QStringLiteral("08/05/2024"), 0));
    frm.resize(1000, 640);
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("volume.png"));
    QString suggested;
    FrmVolumeColetado::setSaveFileNameHook([&](QWidget *, const QString &name, const QString &) {
        suggested = name;
        return dir.filePath(QStringLiteral("volume")); // the extension is added
    });
    QTest::mouseClick(frm.findChild<QPushButton *>(QStringLiteral("BtnSalvarPng")), Qt::LeftButton);
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::lastText()));
    QCOMPARE(suggested, QStringLiteral("Volume coletado por dia.png"));

    QImage image(png);
    QVERIFY(!image.isNull());
    auto *view = frm.findChild<QChartView *>(QStringLiteral("GrfVolume"));
    QCOMPARE(image.size(), view->viewport()->size() * view->devicePixelRatioF());
    QVERIFY(image.width() > 600 && image.height() > 300);
    // Not blank: ink over a good part of it, and the lines' own colours.
    int dark = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (qGray(p) < 160)
                ++dark;
            const int spread = std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)});
            if (spread > 80)
                colours.insert(p & 0xF0F0F0);
        }
    }
    QVERIFY2(dark > 1500, qPrintable(QString::number(dark)));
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
    FrmVolumeColetado::setPrinterHook([&] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        return printer;
    });
    int dialogs = 0;
    ui::Modal::setHandler([&](QDialog *d) {
        dialogs += qobject_cast<QPrintDialog *>(d) ? 1 : 100;
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(frm.findChild<QPushButton *>(QStringLiteral("BtnImprimir")), Qt::LeftButton);
    QCOMPARE(dialogs, 1);
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::lastText()));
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
    if (!lock.ok())
        QSKIP("this user can write into any folder");
    QTest::mouseClick(frm.findChild<QPushButton *>(QStringLiteral("BtnImprimir")), Qt::LeftButton);
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY(MessageBox::lastText().startsWith(QStringLiteral("Não foi possível imprimir o gráfico.")));
    lock.release();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

QTEST_MAIN(TstVolumeColetado)
#include "tst_volumecoletado.moc"
