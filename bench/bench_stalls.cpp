// How long the window stops answering, action by action, at a large dairy's
// volume after a year (LargeFixture.h: 100,000 loads, 2,000,000 collections,
// 20,000 positions of one truck in a day), over the loopback server, through
// the real main window offscreen.
//
//   bench_stalls [--base DIR]
//
// For each action: the time until it is done, the longest gap of the
// window's event loop meanwhile (GapMonitor.h; a desktop counts 250 ms as a
// hang, the aim is 100 ms), what the operator was told, and for the actions
// that read in the background, how long "Cancelar" takes to give control back
// while the job is inside a long statement on the server. The lock actions
// run while another workstation's transaction holds the load's row.
//
// --base DIR keeps the fixture in DIR/coletas.fdb: built there when missing
// (about a minute), measured as it is when present. The collections database
// of the fixture runs without integration (no ERP, no login).
#include "GapMonitor.h"
#include "LargeFixture.h"

#include "app/UPrincipal.h"
#include "app/Windows.h"
#include "common/TestDb.h"
#include "common/WaitDialog.h"
#include "platform/db/Database.h"
#include "platform/db/Job.h"
#include "platform/db/Query.h"
#include "platform/ini/IniFile.h"
#include "data/AppContext.h"
#include "platform/map/MapView.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GridActions.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"
#include "platform/ui/NumberEdit.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <atomic>
#include <functional>
#include <thread>

using bench::GapMonitor;
using bench::ms;

namespace {

struct Figures {
    double total = 0;
    double gap = 0;
    double cancel = -1; // -1: not cancellable
    QString said;       // the last message box, or the window that opened
};

class Bench {
public:
    Bench(const QString &server, const benchfixture::Volume &v) : m_server(server), m_v(v) {}
    int run();

private:
    template <typename T>
    T *find(const char *name)
    {
        T *w = m_main->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("bench_stalls: no control %s", name);
        return w;
    }
    Figures measure(const std::function<void()> &action);
    double cancelTime(const std::function<void()> &action);
    void row(const QString &name, const Figures &f);
    void jump(int carga);
    // Another workstation: its transaction updates the load's row and keeps
    // it, nothing committed, until release() or for HoldSeconds at most (a
    // program that waits for the row without a bound then waits that long).
    void holdRow(int carga);
    void release();
    static constexpr int HoldSeconds = 15;

    QString m_server;
    benchfixture::Volume m_v;
    TFrmPrincipal *m_main = nullptr;
    QString m_opened;
    std::thread m_holder;
    std::shared_ptr<std::atomic<bool>> m_released;
    double m_worst = 0;
    double m_worstCancel = 0;
};

Figures Bench::measure(const std::function<void()> &action)
{
    Figures f;
    m_opened.clear();
    ui::MessageBox::clearShown();
    GapMonitor gaps;
    QElapsedTimer t;
    gaps.start();
    t.start();
    // From the event loop, as a click comes.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        action();
        loop.quit();
    });
    loop.exec();
    f.total = ms(t);
    f.gap = gaps.stop();
    f.said = !ui::MessageBox::shown().isEmpty() ? ui::MessageBox::lastText().replace(QLatin1Char('\r'), QLatin1Char(' '))
                                                : m_opened;
    return f;
}

// The action again, its job held inside a long statement on the server, and
// "Cancelar" pressed as soon as the wait dialog shows: the time from the
// press until the action has given control back.
double Bench::cancelTime(const std::function<void()> &action)
{
    testui::holdJobsInLongStatement();
    QElapsedTimer pressed;
    testui::whenWaitDialogShows([&](QDialog *d) {
        pressed.start();
        d->findChild<QPushButton *>(QStringLiteral("BtnCancelarAguarde"))->click();
    });
    measure(action);
    const double back = pressed.isValid() ? ms(pressed) : -1;
    db::JobControl::setAttachHook({});
    QElapsedTimer settle;
    settle.start();
    while (db::Job::running() > 0 && settle.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return back;
}

void Bench::row(const QString &name, const Figures &f)
{
    m_worst = std::max(m_worst, f.gap);
    if (f.cancel >= 0)
        m_worstCancel = std::max(m_worstCancel, f.cancel);
    const QString cancel = f.cancel >= 0 ? QStringLiteral("%1 ms").arg(f.cancel, 0, 'f', 1) : QStringLiteral("-");
    std::printf("| %-46s | %9.0f | %8.1f | %9s | %s\n", qPrintable(name), f.total, f.gap, qPrintable(cancel),
                qPrintable(f.said.left(110)));
    std::fflush(stdout);
}

void Bench::jump(int carga)
{
    find<QLineEdit>("EdtBuscaCarga")->setText(QString::number(carga));
    find<QPushButton>("BtnBuscaCarga")->click();
}

void Bench::holdRow(int carga)
{
    auto held = std::make_shared<std::atomic<bool>>(false);
    m_released = std::make_shared<std::atomic<bool>>(false);
    m_holder = std::thread([server = m_server, carga, held, released = m_released] {
        auto other = testdb::openDatabase(server);
        {
            db::Transaction tr(other.get());
            db::Query q(other.get(), &tr);
            q.setSql(QStringLiteral("UPDATE CARGAS SET CAR_TOTALCARGA = CAR_TOTALCARGA WHERE CAR_CODIGO = :C"));
            q.setParam(QStringLiteral("C"), carga);
            q.execSql();
            held->store(true);
            QElapsedTimer t;
            t.start();
            while (!released->load() && t.elapsed() < HoldSeconds * 1000)
                QThread::msleep(10);
            q.close();
            tr.rollback();
        }
        other->close();
    });
    while (!held->load())
        QThread::msleep(5);
}

void Bench::release()
{
    if (m_released)
        m_released->store(true);
    if (m_holder.joinable())
        m_holder.join();
}

int Bench::run()
{
    maps::MapView::setHeadless(true);
    ui::MessageBox::setTestMode(true);
    ui::Modal::setHandler([this](QDialog *dialog) {
        m_opened = QStringLiteral("(%1 opened)").arg(dialog->objectName());
        return 0;
    });

    QTemporaryDir iniDir;
    const QString ini = iniDir.filePath(QStringLiteral("Config_Ordalya.ini"));
    ini::IniFile(ini).writeString(QStringLiteral("BaseColetas"), QStringLiteral("Base"), m_server);
    Windows windows;
    m_main = windows.FrmPrincipal.get();
    m_main->setAutoStart(false);
    m_main->context().setConfigPath(ini);
    m_main->resize(1366, 768);
    m_main->show();

    std::printf("\n| %-46s | %9s | %8s | %9s | %s\n", "action", "done (ms)", "gap (ms)", "cancel", "what the operator read");
    std::printf("|%s|%s|%s|%s|\n", QByteArray(48, '-').constData(), QByteArray(11, '-').constData(),
                QByteArray(10, '-').constData(), QByteArray(11, '-').constData());

    row(QStringLiteral("Start-up (attach, limbo check, first screen)"), measure([&] { m_main->FormShow(); }));
    auto *tabs = find<QTabWidget>("sPageControl2");
    tabs->setCurrentIndex(0);
    row(QStringLiteral("Refresh, first screen"), measure([&] { find<QPushButton>("BtnAtualizar")->click(); }));
    row(QStringLiteral("Selecting a load (Próximo)"), measure([&] { find<QPushButton>("BtnProximo")->click(); }));
    row(QStringLiteral("\"Ir\" to load 5, far down"), measure([&] { jump(5); }));
    row(QStringLiteral("\"Primeiro\" after it"), measure([&] { find<QPushButton>("BtnPrimeiro")->click(); }));
    row(QStringLiteral("\"Último\", all loads"), measure([&] { find<QPushButton>("BtnUltimo")->click(); }));

    // The whole list to a spreadsheet, in the background.
    {
        QTemporaryDir out;
        auto *actions = ui::GridActions::of(find<ui::DataGrid>("GridPedidos"));
        const QString path = out.filePath(QStringLiteral("Cargas.xlsx"));
        Figures f = measure([&] { actions->exportTo(path); });
        f.cancel = cancelTime([&] { actions->exportTo(out.filePath(QStringLiteral("Cancelada.xlsx"))); });
        row(QStringLiteral("Export of the load list (.xlsx)"), f);
    }

    // Reports, in the background.
    tabs->setCurrentIndex(3);
    const QDate first = m_v.firstDay, last = benchfixture::lastDay(m_v);
    auto date = [this](const char *name, const QDate &d) { find<ui::DateEdit>(name)->setDate(d); };
    auto report = [&](const QString &name, const std::function<void()> &prepare, const char *button) {
        prepare();
        Figures f = measure([&] { find<QPushButton>(button)->click(); });
        f.cancel = cancelTime([&] { find<QPushButton>(button)->click(); });
        row(name, f);
    };
    report(QStringLiteral("\"Km percorrida\", a year"), [&] { date("sDateEdit2", first); date("sDateEdit3", last); },
           "sBitBtn7");
    report(QStringLiteral("\"Cargas do Período por Rota\", a route, a month"),
           [&] {
               find<ui::NumberEdit>("sCalcEdit1")->setValue(7);
               date("sDateEdit5", first);
               date("sDateEdit6", first.addDays(30));
           },
           "sBitBtn8");
    report(QStringLiteral("\"Volume coletado por dia\", a year"),
           [&] {
               find<QLineEdit>("EdtVolumeRota")->setText(QString());
               date("EdtVolumeDataInicial", first);
               date("EdtVolumeDataFinal", last);
           },
           "BtnVolumeGerar");

    // The trajectory of the tracked device over its day.
    tabs->setCurrentIndex(1);
    {
        find<maps::MapView>("GMMap2")->simulateLoaded();
        QElapsedTimer ready;
        ready.start();
        while (!m_main->context().mapReady(AppContext::TrajectoryMap) && ready.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        auto *grid = find<ui::DataGrid>("GridComputadorLiberados");
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                if (grid->model()->index(r, c).data().toString() == benchfixture::trackedDevice())
                    grid->setCurrentIndex(grid->model()->index(r, c));
        const QDate day = benchfixture::trackedDay(m_v);
        date("sDateEdit1", day);
        date("sDateEdit4", day);
        Figures f = measure([&] { find<QPushButton>("sBitBtn1")->click(); });
        f.cancel = cancelTime([&] { find<QPushButton>("sBitBtn1")->click(); });
        row(QStringLiteral("\"Visualizar Trajeto\", %1 positions").arg(m_v.positions), f);
    }

    // The lock operations on a row another workstation's transaction holds.
    tabs->setCurrentIndex(0);
    // Load 100 locked by another workstation two hours ago; 101 ready to be
    // confirmed; a new load, newest of all, that may be deleted (made anew at
    // each run: a program that waits without a bound deletes it once the
    // other workstation lets go).
    const int locked = 100, confirmable = 101, deletable = m_v.loads + 1;
    {
        auto other = testdb::openDatabase(m_server);
        testdb::exec(*other, QStringLiteral("DELETE FROM CARGAS WHERE CAR_CODIGO = :C"), {{QStringLiteral("C"), deletable}});
        testdb::insertRow(*other, QStringLiteral("CARGAS"),
                          {{"CAR_CODIGO", deletable}, {"CAR_DATA", last}, {"CAR_ROTA", 1}, {"CAR_TOTALCARGA", 0},
                           {"CAR_NUMEROCOLETAS", 0}, {"CAR_FINALIZADO", QStringLiteral("S")},
                           {"CAR_TRANSMITIDO", QStringLiteral("N")}, {"CAR_ALGUEMMECHENDO", QStringLiteral("N")}});
        testdb::exec(*other,
                     QStringLiteral("UPDATE CARGAS SET CAR_ALGUEMMECHENDO = 'S', CAR_USUARIOMECHENDO = 'OUTRO', "
                                    "CAR_COMPUTADORMECHENDO = 'PC-OUTRO', CAR_DATAHORAMECHENDO = DATEADD(-2 HOUR TO "
                                    "CURRENT_TIMESTAMP) WHERE CAR_CODIGO = :C"),
                     {{QStringLiteral("C"), locked}});
        testdb::exec(*other, QStringLiteral("UPDATE CARGAS SET CAR_ALGUEMMECHENDO = 'N', CAR_FINALIZADO = 'S', "
                                            "CAR_TRANSMITIDO = 'N' WHERE CAR_CODIGO = :C"),
                     {{QStringLiteral("C"), confirmable}});
    }
    auto held = [&](const QString &name, int carga, const char *button) {
        find<QPushButton>("BtnAtualizar")->click();
        jump(carga);
        holdRow(carga);
        row(name, measure([&] { find<QPushButton>(button)->click(); }));
        release();
    };
    held(QStringLiteral("\"Liberar Carga\", row held elsewhere"), locked, "BtnLiberarCarga");
    held(QStringLiteral("\"Confirmar Carga\", row held elsewhere"), confirmable, "BtnConfirmarPedido");
    held(QStringLiteral("\"Cancelar Carga\", row held elsewhere"), deletable, "BtnCancelarPedido");

    std::printf("\nlongest gap of all: %.1f ms (target 250 ms, aim 100 ms) %s\n", m_worst,
                m_worst <= 250 ? "met" : "NOT met");
    std::printf("longest cancel: %.1f ms (target 1000 ms) %s\n", m_worstCancel, m_worstCancel <= 1000 ? "met" : "NOT met");
    ui::Modal::setHandler({});
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));

    QString baseDir;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i)
        if (args[i] == QLatin1String("--base") && i + 1 < args.size())
            baseDir = args[++i];

    const benchfixture::Volume v;
    QTemporaryDir temporary;
    const QString dir = baseDir.isEmpty() ? temporary.path() : baseDir;
    const QString path = benchfixture::kept(dir, v, "bench_stalls");
    const QString server = benchfixture::onServer(path);
    std::printf("bench_stalls on %s: %d loads, %d collections, %d positions\n", qPrintable(server), v.loads,
                v.loads * v.collectionsPerLoad, v.positions);
    Bench bench(server, v);
    const int code = bench.run();
    db::Job::waitForAll(5000);
    return code;
}
