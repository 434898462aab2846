// "Volume coletado por dia" at a large dairy's volume after a year (100,000
// loads, 2,000,000 collections: LargeFixture.h), over the loopback server.
//
//   bench_volume [--base DIR] [--repeats N] [--antigo] [--mapa] [--janelas]
//
// (a) The chart's read for the whole year (the program's statement, read and
//     grouped as the window gets it) against a plain scan summing COLETAS, in
//     the same run, alternating; also the scan with the ERP export's filter
//     (what the chart has to read at least) and the read for one route over one
//     month. Target: the chart's read within 2x the plain scan.
//     --antigo also times the statement the chart had before (every collection
//     joined to its load, then grouped) once.
// (b) The reads that run in the background, driven through the real page
//     "Relatórios" and the trajectory panel offscreen: how long each takes to
//     its window, the longest the event loop went without running (a 5 ms
//     timer) and how long "Cancelar" takes to give control back while the read
//     is inside a long server statement. --mapa draws the trajectory in a real
//     map page and also times the page's own work on the 20,000 positions.
//     --janelas measures (b) alone.
//
// --base DIR keeps the fixture in DIR/coletas.fdb: built there when missing
// (about 2 minutes), measured as it is when present.
#include "GapMonitor.h"
#include "LargeFixture.h"

#include "admin/AdminPanels.h"
#include "common/TestDb.h"
#include "common/WaitDialog.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Job.h"
#include "platform/db/Query.h"
#include "platform/map/MapView.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"
#include "platform/ui/NumberEdit.h"
#include "reports/RelatoriosPage.h"
#include "reports/VolumeColetado.h"
#include "tracking/TrajetoPanel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using bench::GapMonitor;
using bench::ms;

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

double scalar(db::Database &base, const QString &sql)
{
    db::Transaction tr(&base, db::TransactionOptions{true, true, true, true});
    db::Query q(&base, &tr);
    q.setSql(sql);
    q.open();
    return q.field(0).asDouble();
}

const QString PlainScan = QStringLiteral("SELECT SUM(COL_QTDE) FROM COLETAS");
const QString FilteredScan = QStringLiteral(
    "SELECT SUM(COL_QTDE) FROM COLETAS WHERE COL_CANCELADA = 'N' AND COL_TESTEACIDEZ = 'N' AND COL_COLETOU <> 0");
// The chart's statement before: every collection row joined to its load, then grouped.
const QString Former = QStringLiteral(
    "SELECT COUNT(*) FROM (SELECT A.CAR_DATA, A.CAR_ROTA, B.ROT_DESCRICAO, SUM(C.COL_QTDE) AS LITROS FROM CARGAS A "
    "INNER JOIN COLETAS C ON A.CAR_CODIGO = C.CAR_CODIGO LEFT OUTER JOIN ROTAS B ON A.CAR_ROTA = B.ROT_CODIGO "
    "WHERE A.CAR_DATA BETWEEN '%1' AND '%2' AND C.COL_COLETOU = 1 GROUP BY A.CAR_DATA, A.CAR_ROTA, B.ROT_DESCRICAO)");

// ---- (a) ---------------------------------------------------------------------

void readFigures(const QString &server, const benchfixture::Volume &v, int repeats, bool former)
{
    db::Database base;
    base.setDatabaseName(server);
    base.open();
    const QDate first = v.firstDay, last = benchfixture::lastDay(v);

    // Warm the server's and the system's caches, and check what is read.
    const double all = scalar(base, PlainScan);
    const double kept = scalar(base, FilteredScan);
    const volumecoletado::VolumeDiario year = volumecoletado::leVolumeDiario(&base, first, last, 0);
    std::printf("fixture: %d loads, %d collections; all litres %.0f (expected %.0f), kept %.0f (expected %.0f), "
                "chart total %.0f\n",
                v.loads, v.loads * v.collectionsPerLoad, all, benchfixture::allLitres(v), kept,
                benchfixture::keptLitres(v), year.soma());
    if (std::abs(year.soma() - benchfixture::keptLitres(v)) > 0.5 || std::abs(kept - year.soma()) > 0.5)
        std::printf("  CHECK FAILED: the chart's total is not the kept litres\n");

    QList<double> scan, filtered, chart, month;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        scalar(base, PlainScan);
        scan << ms(t);
        t.restart();
        const volumecoletado::VolumeDiario d = volumecoletado::leVolumeDiario(&base, first, last, 0);
        chart << ms(t);
        if (d.dias.size() != v.days)
            qFatal("the chart read %d days", int(d.dias.size()));
        t.restart();
        scalar(base, FilteredScan);
        filtered << ms(t);
        t.restart();
        volumecoletado::leVolumeDiario(&base, first, first.addDays(30), 7);
        month << ms(t);
    }
    const double s = median(scan), c = median(chart), f = median(filtered);
    std::printf("\n(a) reads over the loopback server, medians of %d (min)\n", repeats);
    std::printf("  plain scan summing COLETAS                 %8.1f ms (%8.1f)\n", s, *std::min_element(scan.begin(), scan.end()));
    std::printf("  the same scan with the export's filter     %8.1f ms (%8.1f)  = %.2f x plain\n", f,
                *std::min_element(filtered.begin(), filtered.end()), f / s);
    std::printf("  chart's read, all routes, %d days         %8.1f ms (%8.1f)  = %.2f x plain (target <= 2), %.2f x filtered\n",
                v.days, c, *std::min_element(chart.begin(), chart.end()), c / s, c / f);
    std::printf("  chart's read, route 7, 31 days             %8.1f ms (%8.1f)\n", median(month),
                *std::min_element(month.begin(), month.end()));
    if (former) {
        QElapsedTimer t;
        t.start();
        scalar(base, Former.arg(first.toString(Qt::ISODate), last.toString(Qt::ISODate)));
        std::printf("  former statement (join every row), once    %8.1f ms  = %.2f x plain\n", ms(t), ms(t) / s);
    }
    std::printf("target %s\n", c <= 2 * s ? "met" : "NOT met");
}

// ---- (b) ---------------------------------------------------------------------

struct Action {
    QString name;
    std::function<void()> prepare; // set the boxes
    QPushButton *button = nullptr;
    std::function<QString()> result; // what came out, to check it worked
};

void stallFigures(const QString &server, const benchfixture::Volume &v, bool realMap)
{
    AppContext ctx;
    QTemporaryDir iniDir;
    ctx.setConfigPath(iniDir.filePath(QStringLiteral("Config_Ordalya.ini")));
    ctx.DBColetas()->setDatabaseName(server);
    ctx.DBColetas()->open();
    ctx.setIntegrationMode(false);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *page = new RelatoriosPage(ctx, &window);
    auto *devices = new DispositivosPanel(ctx, nullptr, &window);
    if (!realMap)
        maps::MapView::setHeadless(true);
    auto *trajeto = new TrajetoPanel(ctx, &window);
    layout->addWidget(page);
    layout->addWidget(devices);
    layout->addWidget(trajeto, 1);
    trajeto->devicesQuery = [devices] { return devices->QDispositivos(); };
    devices->onRefreshed = [trajeto] { trajeto->resetPeriod(); };
    window.resize(1366, 768);
    window.show();
    devices->BtnAtualizarComputadoresClick();
    trajeto->activateMap();
    if (!realMap)
        trajeto->GMMap2()->simulateLoaded();
    QElapsedTimer wait;
    wait.start();
    while (!ctx.mapReady(AppContext::TrajectoryMap) && wait.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    QString opened;
    ui::Modal::setHandler([&](QDialog *dialog) {
        opened = dialog->objectName();
        return 0;
    });
    auto date = [page](const char *name, const QDate &d) { page->findChild<ui::DateEdit *>(QString::fromLatin1(name))->setDate(d); };
    const QDate first = v.firstDay, last = benchfixture::lastDay(v);
    const QList<Action> actions{
        {QStringLiteral("Km percorrida, a year"),
         [&] {
             date("sDateEdit2", first);
             date("sDateEdit3", last);
         },
         page->findChild<QPushButton *>(QStringLiteral("sBitBtn7")), [&] { return opened; }},
        {QStringLiteral("Cargas do Período, route 7, a month"),
         [&] {
             page->findChild<ui::NumberEdit *>(QStringLiteral("sCalcEdit1"))->setValue(7);
             date("sDateEdit5", first);
             date("sDateEdit6", first.addDays(30));
         },
         page->findChild<QPushButton *>(QStringLiteral("sBitBtn8")), [&] { return opened; }},
        {QStringLiteral("Cargas do Período, route 7, a year"),
         [&] {
             date("sDateEdit5", first);
             date("sDateEdit6", last);
         },
         page->findChild<QPushButton *>(QStringLiteral("sBitBtn8")), [&] { return opened; }},
        {QStringLiteral("Volume coletado por dia, a year"),
         [&] {
             page->findChild<ui::NumberEdit *>(QStringLiteral("EdtVolumeRota"))->setText(QString());
             date("EdtVolumeDataInicial", first);
             date("EdtVolumeDataFinal", last);
         },
         page->findChild<QPushButton *>(QStringLiteral("BtnVolumeGerar")), [&] { return opened; }},
        {QStringLiteral("Visualizar Trajeto, %1 positions").arg(v.positions),
         [&] {
             const QDate day = benchfixture::trackedDay(v);
             trajeto->findChild<ui::DateEdit *>(QStringLiteral("sDateEdit1"))->setDate(day);
             trajeto->findChild<ui::DateEdit *>(QStringLiteral("sDateEdit4"))->setDate(day);
         },
         trajeto->findChild<QPushButton *>(QStringLiteral("sBitBtn1")),
         [&] { return QStringLiteral("%1 points").arg(trajeto->GMMap2()->record().line.points.size()); }},
    };

    GapMonitor gaps;
    std::printf("\n(b) through the windows, offscreen (%s map): to the window, longest event-loop gap, cancel\n",
                realMap ? "real" : "headless");
    for (const Action &a : actions) {
        a.prepare();
        opened.clear();
        ui::MessageBox::clearShown();
        QElapsedTimer t;
        gaps.start();
        t.start();
        a.button->click();
        const double total = ms(t);
        const double gap = gaps.stop();
        const QString result = a.result();
        if (!ui::MessageBox::shown().isEmpty())
            std::printf("  %s: message %s\n", qPrintable(a.name), qPrintable(ui::MessageBox::lastText()));

        // Cancelled while the read is inside a long statement on the server.
        testui::holdJobsInLongStatement();
        QElapsedTimer pressed;
        testui::whenWaitDialogShows([&](QDialog *d) {
            pressed.start();
            d->findChild<QPushButton *>(QStringLiteral("BtnCancelarAguarde"))->click();
        });
        opened.clear();
        a.button->click();
        const double cancel = pressed.isValid() ? ms(pressed) : -1;
        db::JobControl::setAttachHook({});
        std::printf("  %-40s %8.1f ms  gap %6.1f ms  cancel %6.1f ms  (%s)%s\n", qPrintable(a.name), total, gap, cancel,
                    qPrintable(result), opened.isEmpty() ? "" : "  CANCEL OPENED A WINDOW");
        QElapsedTimer settle;
        settle.start();
        while (db::Job::running() > 0 && settle.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    if (realMap) {
        // The page's own work, in its renderer process: from the call until a
        // script queued after it answers.
        maps::MapView *map = trajeto->GMMap2();
        auto pageDone = [map](const QElapsedTimer &since) {
            bool answered = false;
            map->runScript(QStringLiteral("1"), [&](const QVariant &) { answered = true; });
            while (!answered && since.elapsed() < 60000)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            return ms(since);
        };
        QElapsedTimer t;
        t.start();
        actions.last().button->click(); // drawn again: the cancel above left the line cleared
        const double click = ms(t);
        const double drawing = pageDone(t);
        const QList<maps::LatLng> points = map->record().line.points;
        map->clearLinePoints();
        t.restart();
        map->addLinePoints(points);
        const double call = ms(t);
        const double line = pageDone(t);
        std::printf("  map page: the whole drawing (%lld points, %lld markers) done by the page %.1f ms after the click"
                    " (the click itself %.1f ms);\n            the line alone: %.1f ms on the window's thread,"
                    " done by the page after %.1f ms\n",
                    static_cast<long long>(points.size()), static_cast<long long>(map->record().markers.size()), drawing,
                    click, call, line);
    }
    ui::Modal::setHandler({});
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    ui::MessageBox::setTestMode(true);

    QString baseDir;
    int repeats = 5;
    bool former = false, realMap = false, onlyWindows = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--base") && i + 1 < args.size())
            baseDir = args[++i];
        else if (args[i] == QLatin1String("--repeats") && i + 1 < args.size())
            repeats = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--antigo"))
            former = true;
        else if (args[i] == QLatin1String("--mapa"))
            realMap = true;
        else if (args[i] == QLatin1String("--janelas"))
            onlyWindows = true;
    }

    const benchfixture::Volume v;
    QTemporaryDir temporary;
    const QString dir = baseDir.isEmpty() ? temporary.path() : baseDir;
    const QString path = benchfixture::kept(dir, v, "bench_volume");
    const QString server = benchfixture::onServer(path);
    std::printf("bench_volume on %s\n", qPrintable(server));
    if (!onlyWindows)
        readFigures(server, v, repeats, former);
    stallFigures(server, v, realMap);
    return 0;
}
