// The main window's keyboard shortcuts and the layout it remembers for its
// user, on a window assembled like the main window (pages, the page
// "Cargas" over a real database, the configuration page's list buttons).
#include "app/Atalhos.h"
#include "app/Preferencias.h"
#include "common/TestDb.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/map/MapView.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UserSettings.h"
#include "review/CargasPage.h"
#include "platform/ui/DataGrid.h"
#include "review/Relogio.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using ui::MessageBox;

namespace {
// Builds the widget tree in the constructor and calls instalaAtalhos and lembraLayout only at the
// end, once every page, button and grid exists and has its object name. The counters show which
// button a shortcut really clicked.
struct Janela {
    QMainWindow window;
    QTabWidget *pages;
    CargasPage *cargas;
    QPushButton *dispositivos, *usuarios;
    QTableView *gradeUsuarios;
    // Raised only by the lambdas connected in the constructor, one per button click.
    int cliquesDispositivos = 0, cliquesUsuarios = 0, impressoes = 0;

    explicit Janela(AppContext &ctx)
    {
        window.setObjectName(QStringLiteral("FrmPrincipal"));
        // Every widget ends up owned by window, a by-value member, so the whole tree is destroyed
        // with the Janela.
        pages = new QTabWidget(&window);
        pages->setObjectName(QStringLiteral("sPageControl2"));
        window.setCentralWidget(pages);
        auto *p0 = new QWidget;
        p0->setObjectName(QStringLiteral("sTabSheet3"));
        auto *l0 = new QVBoxLayout(p0);
        // Holds a reference to ctx: m_ctx is reset in cleanup, after each test's Janela has gone
        // out of scope.
        cargas = new CargasPage(ctx, p0);
        l0->addWidget(cargas);
        pages->addTab(p0, QStringLiteral("Cargas"));
        auto *p1 = new QWidget;
        p1->setObjectName(QStringLiteral("sTabSheet4"));
        auto *l1 = new QVBoxLayout(p1);
        dispositivos = new QPushButton(QStringLiteral("Atualizar Lista de Dispositivos"), p1);
        dispositivos->setObjectName(QStringLiteral("BtnAtualizarComputadores"));
        usuarios = new QPushButton(QStringLiteral("Atualizar Lista de Usuários"), p1);
        usuarios->setObjectName(QStringLiteral("BtnAtualizarListaUsuarios"));
        gradeUsuarios = new QTableView(p1);
        gradeUsuarios->setObjectName(QStringLiteral("sDBGrid1"));
        // Cast to QWidget* so the braced list has one element type.
        for (QWidget *w : {static_cast<QWidget *>(dispositivos), static_cast<QWidget *>(usuarios), static_cast<QWidget *>(gradeUsuarios)})
            l1->addWidget(w);
        pages->addTab(p1, QStringLiteral("Configurações"));
        QObject::connect(dispositivos, &QPushButton::clicked, [this] { ++cliquesDispositivos; });
        QObject::connect(usuarios, &QPushButton::clicked, [this] { ++cliquesUsuarios; });
        // Counts clicks on the page's own print button, found by name inside the page, so Ctrl+P
        // is judged by whether that button fired.
        QObject::connect(cargas->findChild<QPushButton *>(QStringLiteral("BtnImprimirPedido")), &QPushButton::clicked,
                         [this] { ++impressoes; });
        // Called last, on the complete tree. The layout test expects the remembered size back even
        // though open() resizes to 1200×700 after construction.
        instalaAtalhos(&window, pages, cargas);
        lembraLayout(&window, cargas);
    }
    // Searches the whole window by object name, so it also reaches the buttons inside the load
    // page.
    QPushButton *btn(const char *name) const { return window.findChild<QPushButton *>(QString::fromLatin1(name)); }
};
} // namespace

class TstPreferencias : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void f5RefreshesTheListInFront();
    void ctrlPPrintsTheCurrentLoad();
    void ctrlFGoesToTheLoadSearch();
    void tooltipsNameTheKeys();
    void layoutIsRememberedPerUser();
    void rememberedPeriodMovesWithTheCalendar();

private:
    std::unique_ptr<Janela> open();
    void press(Janela &j, const QKeySequence &keys);

    // Holds the database and the settings files for the whole test case.
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<AppContext> m_ctx;
};

void TstPreferencias::initTestCase()
{
    // Brazilian locale for every QLocale built after this, so dates are shown as in the program.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    MessageBox::setTestMode(true);
    maps::MapView::setHeadless(true);
    // Five finalized, untransmitted loads, codes 1 to 5 on route 1; F5 must then make load 5
    // current.
    m_path = testdb::createCollections(m_dir.path());
    auto db = testdb::openDatabase(m_path);
    for (int i = 1; i <= 5; ++i)
        testdb::insertRow(*db, QStringLiteral("CARGAS"),
                          {{"CAR_CODIGO", i}, {"CAR_DATA", QDate(2026, 3, i)}, {"CAR_ROTA", 1}, {"CAR_FINALIZADO", "S"}, {"CAR_TRANSMITIDO", "N"}});
    testdb::insertRow(*db, QStringLiteral("ROTAS"), {{"ROT_CODIGO", 1}, {"ROT_DESCRICAO", "Linha Norte"}});
}

void TstPreferencias::init()
{
    // Each test starts without remembered settings, but within one test the file carries the
    // layout from one Janela to the next.
    ui::setUserSettingsFile(m_dir.filePath(QStringLiteral("usuario.ini")));
    QFile::remove(m_dir.filePath(QStringLiteral("usuario.ini")));
    MessageBox::clearShown();
    // A fresh context per test, with the collections base opened before any Janela uses it.
    m_ctx = std::make_unique<AppContext>();
    m_ctx->setConfigPath(m_dir.filePath(QStringLiteral("Config_Ordalya.ini")));
    m_ctx->DBColetas()->setDatabaseName(m_path);
    m_ctx->DBColetas()->open();
}

void TstPreferencias::cleanup() { m_ctx.reset(); }

std::unique_ptr<Janela> TstPreferencias::open()
{
    auto j = std::make_unique<Janela>(*m_ctx);
    // A known size, so a restored 1300×740 can be told apart from it.
    j->window.resize(1200, 700);
    j->window.show();
    j->window.activateWindow();
    // Shortcuts act only in an active window; a failed wait is logged and the test goes on.
    if (!QTest::qWaitForWindowActive(&j->window))
        qWarning("window not active");
    return j;
}

void TstPreferencias::press(Janela &j, const QKeySequence &keys)
{
    // Keys go to the focused widget, so shortcuts that depend on the focus (F5 on the
    // configuration page) see it; the window is the fallback.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &j.window;
    QTest::keySequence(target, keys);
}

void TstPreferencias::f5RefreshesTheListInFront()
{
    auto j = open();
    // The load list stays closed until the first refresh.
    QVERIFY(!j->cargas->QCargas()->isOpen());
    press(*j, QKeySequence(Qt::Key_F5));
    QVERIFY(j->cargas->QCargas()->isOpen());
    QCOMPARE(j->cargas->currentLoad(), 5);

    // Disabled with the working controls: F5 does nothing either.
    j->cargas->QCargas()->close();
    // Disabling the refresh button must also disable F5.
    j->btn("BtnAtualizar")->setEnabled(false);
    press(*j, QKeySequence(Qt::Key_F5));
    QVERIFY(!j->cargas->QCargas()->isOpen());

    // On "Configurações": the users list when it has the focus, else the devices.
    j->pages->setCurrentIndex(1);
    // The devices button has the focus, so F5 clicks it.
    j->dispositivos->setFocus();
    press(*j, QKeySequence(Qt::Key_F5));
    QCOMPARE(j->cliquesDispositivos, 1);
    QCOMPARE(j->cliquesUsuarios, 0);
    // With the users grid focused, F5 clicks the users button instead.
    j->gradeUsuarios->setFocus();
    press(*j, QKeySequence(Qt::Key_F5));
    QCOMPARE(j->cliquesDispositivos, 1);
    QCOMPARE(j->cliquesUsuarios, 1);
}

void TstPreferencias::ctrlPPrintsTheCurrentLoad()
{
    auto j = open();
    // No load before the list is read: nothing to print.
    press(*j, QKeySequence(Qt::CTRL | Qt::Key_P));
    QCOMPARE(j->impressoes, 0);
    j->btn("BtnAtualizar")->click();
    press(*j, QKeySequence(Qt::CTRL | Qt::Key_P));
    QCOMPARE(j->impressoes, 1);
    // A disabled print button also blocks Ctrl+P.
    j->btn("BtnImprimirPedido")->setEnabled(false);
    press(*j, QKeySequence(Qt::CTRL | Qt::Key_P));
    QCOMPARE(j->impressoes, 1);
    j->btn("BtnImprimirPedido")->setEnabled(true);
    j->pages->setCurrentIndex(1); // only from the page "Cargas"
    press(*j, QKeySequence(Qt::CTRL | Qt::Key_P));
    QCOMPARE(j->impressoes, 1);
}

void TstPreferencias::ctrlFGoesToTheLoadSearch()
{
    auto j = open();
    j->pages->setCurrentIndex(1);
    j->dispositivos->setFocus();
    // Ctrl+F works from the configuration page: page 0 comes forward and its search edit gets the
    // focus.
    press(*j, QKeySequence(Qt::CTRL | Qt::Key_F));
    QCOMPARE(j->pages->currentIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), j->window.findChild<QLineEdit *>(QStringLiteral("EdtBuscaCarga")));
}

void TstPreferencias::tooltipsNameTheKeys()
{
    auto j = open();
    auto tip = [&](const char *name) { return j->window.findChild<QWidget *>(QString::fromLatin1(name))->toolTip(); };
    // Each tooltip must include its key in parentheses.
    QVERIFY(tip("BtnAtualizar").contains(QStringLiteral("(F5)")));
    QVERIFY(tip("BtnImprimirPedido").contains(QStringLiteral("(Ctrl+P)")));
    QVERIFY(tip("EdtBuscaCarga").contains(QStringLiteral("(Ctrl+F)")));
    QVERIFY(tip("BtnAtualizarComputadores").contains(QStringLiteral("(F5)")));
    QVERIFY(tip("BtnAtualizarListaUsuarios").contains(QStringLiteral("(F5)")));
}

void TstPreferencias::layoutIsRememberedPerUser()
{
    review::FiltroExtra filtro;
    // From three days back until today, relative to review::hoje(), so the period has not ended
    // when it is saved.
    filtro.dataInicial = review::hoje().addDays(-3);
    filtro.dataFinal = review::hoje();
    filtro.rota = 1;
    QList<int> splitter;
    {
        auto j = open();
        j->window.resize(1300, 740);
        QHeaderView *h = j->cargas->GridPedidos()->horizontalHeader();
        QVERIFY(h->sectionsMovable());
        // Moves logical column 3 to the first visual place.
        h->moveSection(h->visualIndex(3), 0); // "Rota" first
        h->resizeSection(4, 222);
        // Narrower than the title on purpose; on restore, the width must be at least the section's
        // size hint.
        h->resizeSection(5, 60); // "Número de Coletas", cut
        auto *sp = j->window.findChild<QSplitter *>(QStringLiteral("sSplitter1"));
        sp->setSizes({500, 300});
        splitter = sp->sizes();
        j->cargas->setFiltroExtra(filtro);
        j->cargas->listarCargas()->button(review::Todos)->setChecked(true);
        // The Janela is destroyed at the closing brace; only the settings file reaches the next
        // open().
        j->window.close();
    }
    auto j = open();
    QCOMPARE(j->window.size(), QSize(1300, 740));
    QHeaderView *h = j->cargas->GridPedidos()->horizontalHeader();
    QCOMPARE(h->visualIndex(3), 0);
    QCOMPARE(h->sectionSize(4), 222);
    QVERIFY(h->sectionSize(5) >= h->sectionSizeHint(5)); // a kept width never cuts the title
    QCOMPARE(j->window.findChild<QSplitter *>(QStringLiteral("sSplitter1"))->sizes(), splitter);
    const review::FiltroExtra f = j->cargas->filtroExtra();
    QCOMPARE(f.dataInicial, filtro.dataInicial);
    // A period that reached today comes back with no end date, so newer loads are included.
    QVERIFY(!f.dataFinal.isValid()); // up to the newest load
    QCOMPARE(f.rota, filtro.rota);
    // The option of "Listar Cargas" starts as "Não Confirmados" all the same.
    QCOMPARE(j->cargas->listarCargas()->checkedId(), int(review::NaoConfirmados));

    // Reopening the list keeps the columns.
    j->btn("BtnAtualizar")->click();
    // Refreshing with the restored filter and columns shows no message and keeps both column
    // settings.
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(h->visualIndex(3), 0);
    QCOMPARE(h->sectionSize(4), 222);

    // A period that ended before the day it was left is a look at the past:
    // not kept (the route is).
    review::FiltroExtra passado;
    // A period that ended before review::hoje(), judged by the test's own comment above as a look
    // at the past.
    passado.dataInicial = QDate(2026, 3, 2);
    passado.dataFinal = QDate(2026, 3, 4);
    passado.rota = 1;
    j->cargas->setFiltroExtra(passado);
    j->window.close();
    j = open();
    QVERIFY(!j->cargas->filtroExtra().dataInicial.isValid());
    QVERIFY(!j->cargas->filtroExtra().dataFinal.isValid());
    // Only the route survives from a past period.
    QCOMPARE(j->cargas->filtroExtra().rota, std::optional<int>(1));
}

// The period left yesterday evening, the program started again the next
// morning: the day's new loads are listed, and F5 keeps them.
void TstPreferencias::rememberedPeriodMovesWithTheCalendar()
{
    // Read before the clock moves, so "ontem" is today now and yesterday after adiantaRelogio(1).
    const QDate ontem = review::hoje();
    auto db = testdb::openDatabase(m_path);
    auto carga = [&](int codigo, const QDate &data) {
        testdb::insertRow(*db, QStringLiteral("CARGAS"),
                          {{"CAR_CODIGO", codigo}, {"CAR_DATA", data}, {"CAR_ROTA", 1}, {"CAR_FINALIZADO", "S"}, {"CAR_TRANSMITIDO", "N"}});
    };
    // Puts the clock back and removes loads above 100 even when a check returns early, so the
    // other tests keep the five original loads.
    auto cleanupLoads = qScopeGuard([&] {
        review::adiantaRelogio(0);
        testdb::exec(*db, QStringLiteral("DELETE FROM CARGAS WHERE CAR_CODIGO > 100"));
    });
    // Loads five days back, one day back and on the current day.
    carga(101, ontem.addDays(-5));
    carga(102, ontem.addDays(-1));
    carga(103, ontem);
    {
        auto j = open();
        review::FiltroExtra f;
        // Two days back until today: 102 and 103 are fetched, 101 falls before the start, and 103,
        // the newest, is current.
        f.dataInicial = ontem.addDays(-2);
        f.dataFinal = ontem;
        j->cargas->setFiltroExtra(f);
        j->btn("BtnAtualizar")->click();
        QCOMPARE(j->cargas->currentLoad(), 103);
        QCOMPARE(j->cargas->QCargas()->fetchedCount(), 2);
        j->window.close();
    }

    // Moves the program's day one ahead, standing for the next morning.
    review::adiantaRelogio(1); // the next morning
    carga(104, ontem.addDays(1));
    auto j = open();
    const review::FiltroExtra f = j->cargas->filtroExtra();
    // The saved start keeps its distance from the day: two days back from the new day is one day
    // after the old start.
    QCOMPARE(f.dataInicial, ontem.addDays(-1)); // the same two days back, from the new day
    QVERIFY(!f.dataFinal.isValid());
    // The end-date edit shows an empty mask, since no end was restored.
    QCOMPARE(j->window.findChild<ui::DateEdit *>(QStringLiteral("EdtDataFinalCarga"))->maskedText(), QStringLiteral("  /  /    "));
    press(*j, QKeySequence(Qt::Key_F5));
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(j->cargas->currentLoad(), 104);
    // From the day after the old start, with no end: 102, 103 and the new 104, which is the newest
    // and therefore current.
    QCOMPARE(j->cargas->QCargas()->fetchedCount(), 3); // 104, 103, 102
}

QTEST_MAIN(TstPreferencias)
#include "tst_preferencias.moc"
