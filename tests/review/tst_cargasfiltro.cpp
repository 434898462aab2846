// Finding a load: period and route narrow the load list (bound parameters,
// the plain statement when they are empty), a load number jumps to that
// load, and a locked load shows its holder.
#include "common/TestDb.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/map/MapView.h"
#include "platform/ui/GridActions.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"
#include "review/CargasPage.h"
#include "platform/ui/DataGrid.h"
#include "review/LockMarker.h"
#include "review/ReviewLogic.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

using ui::MessageBox;

namespace {
// Number of loads the fill block inserts, numbered 1 to Loads. The expected lists are rebuilt from
// it, so the newest load (3000) and the count of unconfirmed loads (2700) both follow from this
// value.
constexpr int Loads = 3000;
// Load I: date 2026-01-01 + (I mod 30) days, route (I mod 3) + 1, confirmed when I is a multiple of 10.
QDate dataDa(int i) { return QDate(2026, 1, 1).addDays(i % 30); }
// Mirrors MOD(:I, 3) + 1 in the fill block. For example, 2998 mod 3 = 1, so load 2998 is on route
// 2, and 2997 mod 3 = 0, so load 2997 is on route 1.
int rotaDa(int i) { return i % 3 + 1; }
// Mirrors CAR_TRANSMITIDO = 'S' for multiples of 10. Every load is inserted as finished, so under
// NaoConfirmados only these loads drop out, e.g. 3000, 2990 and 2980.
bool confirmada(int i) { return i % 10 == 0; }
} // namespace

// One database, filled once in initTestCase, is shared by all tests. Each test builds a fresh
// AppContext and CargasPage over it in init and drops them in cleanup.
class TstCargasFiltro : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void plainStatementWithoutExtras_data();
    void plainStatementWithoutExtras();
    void extrasAreBoundConditions();
    void filterRowNarrowsTheList_data();
    void filterRowNarrowsTheList();
    void invalidInputIsTold_data();
    void invalidInputIsTold();
    void rememberedRouteShowsItsDescription();
    void tabOrderFollowsTheRow();
    void jumpToLoad_data();
    void jumpToLoad();
    void farJumpKeepsTheWholeListWithinReach();
    void jumpOutsideTheList();
    void enterInTheSearchBoxJumps();
    void lockedLoadShowsItsHolder();

private:
    // Finds a page button by object name. It returns null when no such button exists, and callers
    // that click the result assume the name is there.
    QPushButton *btn(const char *name) const { return m_page->findChild<QPushButton *>(QString::fromLatin1(name)); }
    void refresh(int option);
    QList<int> listed();

    // Holds the database file and the config file for the whole run; both are removed when the
    // fixture is destroyed.
    QTemporaryDir m_dir;
    QString m_path;
    // The test's own connection, separate from the one the context opens for the page. It is used
    // to fill the loads and to reset the lock flags.
    std::unique_ptr<db::Database> m_db;
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<CargasPage> m_page;
};

void TstCargasFiltro::initTestCase()
{
    // Brazilian locale, so date boxes mask and parse as dd/MM/yyyy and numbers use a decimal
    // comma; every typed date and every expected message below depends on it.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Message boxes are recorded instead of shown, so tests read MessageBox::shownTexts() and can
    // set the next answer in advance.
    MessageBox::setTestMode(true);
    maps::MapView::setHeadless(true);
    m_path = testdb::createCollections(m_dir.path());
    m_db = testdb::openDatabase(m_path);
    db::Query fill(m_db.get());
    fill.setParamCheck(false);
    // One server-side block inserts the three routes and loads 1 to Loads; each load's date, route
    // and confirmed flag follow the same rules as dataDa, rotaDa and confirmada, so the expected
    // lists below can be rebuilt in C++.
    fill.setSql(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
        "INSERT INTO ROTAS (ROT_CODIGO, ROT_DESCRICAO) VALUES (1, 'Linha Norte'); "
        "INSERT INTO ROTAS (ROT_CODIGO, ROT_DESCRICAO) VALUES (2, 'Linha Sul'); "
        "INSERT INTO ROTAS (ROT_CODIGO, ROT_DESCRICAO) VALUES (3, 'Linha Serra'); "
        "WHILE (I <= %1) DO BEGIN "
        "INSERT INTO CARGAS (CAR_CODIGO, CAR_DATA, CAR_ROTA, CAR_FINALIZADO, CAR_TRANSMITIDO, CAR_TOTALCARGA) "
        "VALUES (:I, DATEADD(MOD(:I, 30) DAY TO DATE '2026-01-01'), MOD(:I, 3) + 1, 'S', IIF(MOD(:I, 10) = 0, 'S', 'N'), 1000); "
        "I = I + 1; END END")
                    .arg(Loads));
    fill.execSql();
    // The fill is committed so the page's own connection, opened in init, sees the rows; the
    // retaining commit keeps this connection's transaction usable for later testdb::exec calls.
    m_db->defaultTransaction()->commitRetaining();
}

void TstCargasFiltro::init()
{
    MessageBox::clearShown();
    m_ctx = std::make_unique<AppContext>();
    // Settings that the page saves go to a file inside the temporary directory.
    m_ctx->setConfigPath(m_dir.filePath(QStringLiteral("Config_Ordalya.ini")));
    m_ctx->DBColetas()->setDatabaseName(m_path);
    m_ctx->DBColetas()->open();
    m_page = std::make_unique<CargasPage>(*m_ctx);
    m_page->resize(1366, 700);
    m_page->show();
    // Waits until the window is exposed, so geometry, clicks and tooltip events reach laid-out
    // widgets.
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

void TstCargasFiltro::cleanup()
{
    // The page is destroyed before the context, because CargasPage was built over a reference to
    // *m_ctx.
    m_page.reset();
    m_ctx.reset();
    // Clears the lock flag that lockedLoadShowsItsHolder sets on load 2999. The loads are not
    // rebuilt per test, so without this later tests would see a locked load.
    testdb::exec(*m_db, "UPDATE CARGAS SET CAR_ALGUEMMECHENDO = 'N'");
}

void TstCargasFiltro::refresh(int option)
{
    // Checks the listing option in the page's button group by id, then presses Atualizar so the
    // list is read again with that option.
    m_page->listarCargas()->button(option)->setChecked(true);
    btn("BtnAtualizar")->click();
}

QList<int> TstCargasFiltro::listed()
{
    // Fetches all remaining rows first, so the result covers the whole list and not only the rows
    // the grid has read so far. Load numbers come back in list order, newest first.
    db::Query *q = m_page->QCargas();
    q->fetchAll();
    QList<int> out;
    for (int i = 0; i < q->fetchedCount(); ++i)
        out << q->value(i, q->fieldIndex(QStringLiteral("CAR_CODIGO"))).toInt();
    return out;
}

void TstCargasFiltro::plainStatementWithoutExtras_data()
{
    QTest::addColumn<int>("option");
    // One row for each of the five listing options, ids 0 to 4.
    for (int i = 0; i < 5; ++i)
        QTest::addRow("option %d", i) << i;
}

void TstCargasFiltro::plainStatementWithoutExtras()
{
    QFETCH(int, option);
    // An empty FiltroExtra must produce exactly the statement of the one-argument overload, with
    // no period or route lines.
    QCOMPARE(review::cargasSql(option, review::FiltroExtra{}), review::cargasSql(option));
    refresh(option);
    // The page keeps the statement lines joined by newlines, so the refresh must have run exactly
    // the plain statement.
    QCOMPARE(m_page->QCargas()->sql(), review::cargasSql(option).join(QLatin1Char('\n')));
}

void TstCargasFiltro::extrasAreBoundConditions()
{
    review::FiltroExtra f;
    f.dataInicial = QDate(2026, 1, 5);
    f.dataFinal = QDate(2026, 1, 9);
    f.rota = 2;
    // Both dates and a route give three bound conditions: WHERE for the first and AND for the
    // rest, all before the descending order.
    QCOMPARE(review::cargasSql(review::Todos, f),
             (QStringList{"SELECT * FROM CARGAS", "WHERE CAR_DATA >= :DATA_INICIAL", "AND CAR_DATA <= :DATA_FINAL",
                          "AND CAR_ROTA = :ROTA", "ORDER BY CAR_CODIGO DESC"}));
    // A null start date drops its condition. With SoFinalizados the two status lines come first,
    // so the end-date condition becomes an AND line rather than the WHERE.
    f.dataInicial = QDate();
    QCOMPARE(review::cargasSql(review::SoFinalizados, f),
             (QStringList{"SELECT * FROM CARGAS", "WHERE CAR_FINALIZADO = 'S' ", "AND CAR_TRANSMITIDO = 'N' ",
                          "AND CAR_DATA <= :DATA_FINAL", "AND CAR_ROTA = :ROTA", "ORDER BY CAR_CODIGO DESC"}));
}

void TstCargasFiltro::filterRowNarrowsTheList_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("de");
    QTest::addColumn<QString>("ate");
    QTest::addColumn<int>("rota"); // 0 = "Todas"

    QTest::newRow("period only") << int(review::Todos) << "05/01/2026" << "09/01/2026" << 0;
    QTest::newRow("open end") << int(review::Todos) << "25/01/2026" << "" << 0;
    QTest::newRow("open start") << int(review::Todos) << "" << "02/01/2026" << 0;
    QTest::newRow("route only") << int(review::Todos) << "" << "" << 2;
    QTest::newRow("route, period and status") << int(review::NaoConfirmados) << "05/01/2026" << "20/01/2026" << 3;
    QTest::newRow("one day") << int(review::Todos) << "05/01/2026" << "05/01/2026" << 0;
}

void TstCargasFiltro::filterRowNarrowsTheList()
{
    QFETCH(int, option);
    QFETCH(QString, de);
    QFETCH(QString, ate);
    QFETCH(int, rota);
    auto *edtDe = m_page->findChild<ui::DateEdit *>(QStringLiteral("EdtDataInicialCarga"));
    auto *edtAte = m_page->findChild<ui::DateEdit *>(QStringLiteral("EdtDataFinalCarga"));
    auto *cmb = m_page->findChild<QComboBox *>(QStringLiteral("CmbRotaCarga"));
    QVERIFY(edtDe && edtAte && cmb);
    // An empty column stands for a blank mask, meaning no bound on that side of the period.
    edtDe->setMaskedText(de.isEmpty() ? QStringLiteral("  /  /    ") : de);
    edtAte->setMaskedText(ate.isEmpty() ? QStringLiteral("  /  /    ") : ate);
    cmb->showPopup(); // reads the routes
    cmb->hidePopup();
    // Four items: the "Todas" entry plus the three routes, each shown as "code - description".
    // Item 2 is route 2.
    QCOMPARE(cmb->count(), 4);
    QCOMPARE(cmb->itemText(2), QStringLiteral("2 - Linha Sul"));
    // "Todas" carries a null QVariant as its data, so findData(QVariant()) selects it; a route is
    // found by its code.
    cmb->setCurrentIndex(cmb->findData(rota == 0 ? QVariant() : QVariant(rota)));

    refresh(option);

    // Empty texts parse to invalid dates, and the loop below then skips that bound, just as an
    // open start or end does.
    const QDate d1 = QDate::fromString(de, QStringLiteral("dd/MM/yyyy"));
    const QDate d2 = QDate::fromString(ate, QStringLiteral("dd/MM/yyyy"));
    QList<int> expected;
    // Rebuilds the expected list newest first from the fill rules. For example, "route only" keeps
    // 2998, 2995, 2992 and so on, every load with i mod 3 = 1.
    for (int i = Loads; i >= 1; --i) {
        if (option == review::NaoConfirmados && confirmada(i))
            continue;
        if ((d1.isValid() && dataDa(i) < d1) || (d2.isValid() && dataDa(i) > d2) || (rota && rotaDa(i) != rota))
            continue;
        expected << i;
    }
    QCOMPARE(listed(), expected);
    QVERIFY(MessageBox::shown().isEmpty());
    // Values go as parameters, never into the text.
    const QString sql = m_page->QCargas()->sql();
    // Neither the year nor the route codes 2 and 3 may appear as literal text in the statement.
    QVERIFY2(!sql.contains(QStringLiteral("2026")) && !sql.contains(QStringLiteral("= 2")) && !sql.contains(QStringLiteral("= 3")),
             qPrintable(sql));
}

// What the filter row cannot use is told, and the list stays as it was.
void TstCargasFiltro::invalidInputIsTold_data()
{
    QTest::addColumn<QString>("de");
    QTest::addColumn<QString>("ate");
    QTest::addColumn<QString>("carga"); // "Carga Nro", with "Ir"
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // Each row gives the one expected message and the object name of the widget that must hold
    // focus afterwards.
    QTest::newRow("reversed period") << "09/01/2026" << "05/01/2026" << QString()
                                     << "A data final do período (05/01/2026) é anterior à data inicial (09/01/2026)."
                                     << "EdtDataFinalCarga";
    QTest::newRow("31/02") << "31/02/2026" << "03/01/2026" << QString()
                           << "A data inicial do período (31/02/2026) não é uma data válida." << "EdtDataInicialCarga";
    QTest::newRow("half typed end") << "" << "12/01/20" << QString() << "A data final do período (12/01/20) não é uma data válida."
                                    << "EdtDataFinalCarga";
    QTest::newRow("load 0") << "" << "" << "0" << "Número de carga inválido: 0.\rDigite um número maior que zero."
                            << "EdtBuscaCarga";
    QTest::newRow("no load number") << "" << "" << "" << "Digite o número da carga." << "EdtBuscaCarga";
}

void TstCargasFiltro::invalidInputIsTold()
{
    QFETCH(QString, de);
    QFETCH(QString, ate);
    QFETCH(QString, carga);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    // The window must be active, or QApplication::focusWidget() cannot show where focus went.
    m_page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    refresh(review::Todos);
    // Moves to the second row, load Loads - 1, so the check below can show that the current load
    // did not move.
    btn("BtnProximo")->click();
    // Statement text before the bad input. Comparing it afterwards shows the list was not read
    // again.
    const QString sql = m_page->QCargas()->sql();
    auto *edtDe = m_page->findChild<ui::DateEdit *>(QStringLiteral("EdtDataInicialCarga"));
    auto *edtAte = m_page->findChild<ui::DateEdit *>(QStringLiteral("EdtDataFinalCarga"));
    auto *busca = m_page->findChild<QLineEdit *>(QStringLiteral("EdtBuscaCarga"));
    edtDe->setMaskedText(de.isEmpty() ? QStringLiteral("  /  /    ") : de);
    edtAte->setMaskedText(ate.isEmpty() ? QStringLiteral("  /  /    ") : ate);
    // Rows with a load number, or with focus expected in the search box, go through the search
    // box. The date rows press Atualizar instead.
    if (!carga.isNull() || focus == QLatin1String("EdtBuscaCarga")) {
        busca->setFocus();
        QTest::keyClicks(busca, carga);
        // An empty box is submitted with the button and typed text with Return, so both ways of
        // asking must give the same message.
        if (carga.isEmpty())
            btn("BtnBuscaCarga")->click();
        else
            QTest::keyClick(busca, Qt::Key_Return); // Enter tells it as the button does
    } else {
        btn("BtnAtualizar")->click();
    }
    QCOMPARE(MessageBox::shownTexts(), QStringList{message});
    // Focus goes to the widget holding the unusable value; for the reversed period that is the end
    // date.
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    // The list as it was: not read again, the same load current.
    QCOMPARE(m_page->QCargas()->sql(), sql);
    // Still Loads - 1, the load that BtnProximo moved to before the bad input.
    QCOMPARE(m_page->currentLoad(), Loads - 1);
    // The start box keeps what was typed. Only a row whose start was empty may show a blank mask
    // here.
    QVERIFY(edtDe->maskedText() != QStringLiteral("  /  /    ") || de.isEmpty()); // nothing typed was blanked
}

// The route left in the filter comes back before the database is open: the
// first reading of the list gives it its description.
void TstCargasFiltro::rememberedRouteShowsItsDescription()
{
    review::FiltroExtra f;
    f.rota = 2;
    // The route is set before any list read, so the combo has not yet loaded the route names.
    m_page->setFiltroExtra(f);
    auto *cmb = m_page->findChild<QComboBox *>(QStringLiteral("CmbRotaCarga"));
    refresh(review::Todos);
    // The first refresh fills the combo, and the remembered route then shows with its description.
    QCOMPARE(cmb->currentText(), QStringLiteral("2 - Linha Sul"));
    QCOMPARE(m_page->filtroExtra().rota, std::optional<int>(2));
    QCOMPARE(m_page->currentLoad(), 2998); // the newest load of route 2
}

// Tab goes along the filter row as it reads: "Limpar" right after "Rota".
void TstCargasFiltro::tabOrderFollowsTheRow()
{
    QStringList chain;
    QWidget *w = m_page->findChild<QWidget *>(QStringLiteral("EdtDataInicialCarga"));
    // Walks the focus chain from the start-date box and records six stops, starting after each
    // recorded one.
    for (int i = 0; i < 6; ++i, w = w->nextInFocusChain()) {
        // Widgets without Tab focus are skipped, so only the stops a Tab press can reach are
        // counted.
        while (!(w->focusPolicy() & Qt::TabFocus))
            w = w->nextInFocusChain();
        chain << w->objectName();
    }
    QCOMPARE(chain, (QStringList{"EdtDataInicialCarga", "EdtDataFinalCarga", "CmbRotaCarga", "BtnLimparFiltroCarga",
                                 "EdtBuscaCarga", "BtnBuscaCarga"}));
}

void TstCargasFiltro::jumpToLoad_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("rota");
    QTest::addColumn<int>("carga");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("first"); // first load of the list afterwards
    // With no filter the list is newest first, so load Loads - 137 sits on row 137 and the list
    // still starts at Loads.
    QTest::newRow("down an unfiltered list") << int(review::Todos) << 0 << Loads - 137 << 137 << Loads;
    // Jumping to the newest load lands on row 0, where Primeiro must be disabled.
    QTest::newRow("first row") << int(review::Todos) << 0 << Loads << 0 << Loads;
    // Route 2 without the confirmed loads: 2998, 2995, 2992, 2989, 2986, 2983, (2980 confirmed), 2977 ...
    QTest::newRow("route and status") << int(review::NaoConfirmados) << 2 << 2977 << 6 << 2998;
    // Far past the rows read so far: the list opens at that load, with a page
    // of the loads above it read as well (the rest comes on the way up).
    QTest::newRow("far down") << int(review::Todos) << 0 << 7 << 100 << 107;
}

void TstCargasFiltro::jumpToLoad()
{
    QFETCH(int, option);
    QFETCH(int, rota);
    QFETCH(int, carga);
    QFETCH(int, row);
    QFETCH(int, first);
    review::FiltroExtra f;
    // A route of 0 leaves FiltroExtra empty, so the list gets no route condition.
    if (rota)
        f.rota = rota;
    m_page->setFiltroExtra(f);
    refresh(option);
    auto *busca = m_page->findChild<QLineEdit *>(QStringLiteral("EdtBuscaCarga"));
    busca->setText(QString::number(carga));
    btn("BtnBuscaCarga")->click();
    // Any message means the jump failed or asked a question; on failure its text is printed.
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::lastText()));
    QCOMPARE(m_page->currentLoad(), carga);
    // The query row and the grid row must agree, so the grid's selection shows the load that was
    // jumped to.
    QCOMPARE(m_page->QCargas()->currentRow(), row);
    QCOMPARE(m_page->GridPedidos()->currentIndex().row(), row);
    QCOMPARE(btn("BtnPrimeiro")->isEnabled(), row != 0);
    const QList<int> lista = listed();
    // For "far down" the list starts at 107, 100 loads above load 7, which is why load 7 sits on
    // row 100.
    QCOMPARE(lista.first(), first);
    for (int c : lista) // the filters still hold
        QVERIFY(rota == 0 || (rotaDa(c) == rota && !confirmada(c)));
    // "Primeiro" goes to the newest load of the list, however far down the jump went.
    const int newest = rota ? 2998 : Loads;
    btn("BtnPrimeiro")->click();
    QCOMPARE(m_page->currentLoad(), newest);
    QCOMPARE(m_page->QCargas()->currentRow(), 0);
    QVERIFY(!btn("BtnPrimeiro")->isEnabled());
    // A refresh after the jump lists from the newest load again, not from where the jump opened
    // the list.
    btn("BtnAtualizar")->click();
    QCOMPARE(listed().first(), newest);
}

void TstCargasFiltro::farJumpKeepsTheWholeListWithinReach()
{
    // Unconfirmed loads only: every multiple of 10 is left out, leaving 2700 loads.
    refresh(review::NaoConfirmados);
    auto *busca = m_page->findChild<QLineEdit *>(QStringLiteral("EdtBuscaCarga"));
    // Jumps with the search button, then checks that no message appeared, the current load is the
    // requested one, and the grid row matches the query row.
    auto jump = [&](int carga) {
        busca->setText(QString::number(carga));
        btn("BtnBuscaCarga")->click();
        QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::lastText()));
        QCOMPARE(m_page->currentLoad(), carga);
        QCOMPARE(m_page->GridPedidos()->currentIndex().row(), m_page->QCargas()->currentRow());
    };
    // 1005 lies far down a list of 2700 rows, well past the first rows a refresh reads.
    jump(1005);
    // Going up walks into the newer loads (1010 is confirmed).
    QVERIFY(btn("BtnAnterior")->isEnabled());
    btn("BtnAnterior")->click();
    QCOMPARE(m_page->currentLoad(), 1006);
    // Scrolling the grid to its top brings the next loads above.
    const int before = m_page->QCargas()->fetchedCount();
    m_page->GridPedidos()->verticalScrollBar()->setValue(0);
    QVERIFY(m_page->QCargas()->fetchedCount() > before);
    QCOMPARE(m_page->currentLoad(), 1006);
    QCOMPARE(m_page->GridPedidos()->currentIndex().row(), m_page->QCargas()->currentRow());
    // A load inside the filter, newer than every row read: no question.
    jump(2998);
    // A second far jump, toward the oldest end, after the list was reopened at 2998.
    jump(13);
    // "Último" reaches the oldest load without reading the whole list.
    btn("BtnUltimo")->click();
    QCOMPARE(m_page->currentLoad(), 1);
    // Fewer than 1000 rows read, out of 2700, shows that Último did not fetch the whole list.
    QVERIFY(m_page->QCargas()->fetchedCount() < 1000);
    QVERIFY(!btn("BtnProximo")->isEnabled());
    btn("BtnAnterior")->click();
    QCOMPARE(m_page->currentLoad(), 2);
    btn("BtnPrimeiro")->click();
    QCOMPARE(m_page->currentLoad(), 2999); // 3000 is confirmed
    QVERIFY(!btn("BtnPrimeiro")->isEnabled());
    // The whole filtered list is there, newest first, each load once.
    QList<int> expected;
    // All loads that are not multiples of 10, newest first. Gaps or duplicates left by the
    // separate reads would make the compare fail.
    for (int i = Loads; i >= 1; --i)
        if (i % 10 != 0)
            expected << i;
    QCOMPARE(listed(), expected);
}

void TstCargasFiltro::jumpOutsideTheList()
{
    review::FiltroExtra f;
    // Route 1 with unconfirmed status keeps loads with i mod 3 = 0 that are not multiples of 10;
    // the newest is 2997, since 3000 is confirmed.
    f.rota = 1;
    m_page->setFiltroExtra(f);
    refresh(review::NaoConfirmados);
    auto *busca = m_page->findChild<QLineEdit *>(QStringLiteral("EdtBuscaCarga"));

    // A load that does not exist.
    busca->setText(QStringLiteral("9999"));
    btn("BtnBuscaCarga")->click();
    QCOMPARE(MessageBox::shownTexts(), QStringList{"Carga 9999 não encontrada."});
    // A missing load leaves the current load at the top of the list, 2997.
    QCOMPARE(m_page->currentLoad(), 2997);

    // A confirmed load, outside the list: "No" leaves the list as it was.
    MessageBox::clearShown();
    MessageBox::setNextAnswer(MessageBox::No);
    // 150 is on route 1 (150 mod 3 = 0) but is a multiple of 10, so it is confirmed and not in the
    // list.
    busca->setText(QStringLiteral("150"));
    btn("BtnBuscaCarga")->click();
    QCOMPARE(MessageBox::shownTexts(),
             QStringList{"A carga 150 não está na lista com os filtros atuais.\rListar todas as cargas e ir até ela?"});
    // The answer No keeps both the current load and the status option unchanged.
    QCOMPARE(m_page->currentLoad(), 2997);
    QCOMPARE(m_page->listarCargas()->checkedId(), int(review::NaoConfirmados));

    // "Yes" lists every load and goes to it.
    btn("BtnBuscaCarga")->click();
    QCOMPARE(m_page->listarCargas()->checkedId(), int(review::Todos));
    // Accepting clears the period and route as well, not only the status option.
    QVERIFY(m_page->filtroExtra().vazio());
    QCOMPARE(m_page->currentLoad(), 150);
    QCOMPARE(m_page->GridPedidos()->currentIndex().row(), m_page->QCargas()->currentRow());
    btn("BtnPrimeiro")->click();
    // With no filter left, Primeiro reaches the newest of all loads.
    QCOMPARE(m_page->currentLoad(), Loads);
}

void TstCargasFiltro::enterInTheSearchBoxJumps()
{
    refresh(review::Todos);
    auto *busca = m_page->findChild<QLineEdit *>(QStringLiteral("EdtBuscaCarga"));
    busca->setFocus();
    // Focus is set first, so the keys and the Return go to the search box.
    QTest::keyClicks(busca, QStringLiteral("42"));
    QTest::keyClick(busca, Qt::Key_Return);
    QCOMPARE(m_page->currentLoad(), 42);
    // Leaving the box again without typing does not jump back.
    btn("BtnPrimeiro")->click();
    // Entering and then leaving the box while it still reads 42 must not start another jump; the
    // current load stays at Loads, set by Primeiro.
    busca->setFocus();
    btn("BtnAtualizar")->setFocus();
    QCOMPARE(m_page->currentLoad(), Loads);
}

void TstCargasFiltro::lockedLoadShowsItsHolder()
{
    // Marks load 2999 as held, giving a user, a computer and a since-time.
    testdb::exec(*m_db,
                 "UPDATE CARGAS SET CAR_ALGUEMMECHENDO = 'S', CAR_USUARIOMECHENDO = 'ANA', CAR_COMPUTADORMECHENDO = 'BALCAO1', "
                 "CAR_DATAHORAMECHENDO = TIMESTAMP '2026-03-14 08:15:00' WHERE CAR_CODIGO = 2999");
    refresh(review::Todos);
    review::DataGrid *grid = m_page->GridPedidos();
    auto *model = grid->listModel();
    // The holder is read from the grid model's row, not from the query.
    const review::DetentorBloqueio d = review::detentorDaLinha(*model, 1);
    QVERIFY(d.bloqueada);
    // The tip is a heading line followed by the user, the computer and the since-time, each on its
    // own line, with the time in the Brazilian date format.
    QCOMPARE(review::dicaBloqueio(d),
             QStringLiteral("Carga bloqueada para confirmação\nUsuário: ANA\nComputador: BALCAO1\nDesde: 14/03/2026 08:15:00"));
    // Row 0 holds load 3000, which was never marked.
    QVERIFY(!review::detentorDaLinha(*model, 0).bloqueada);

    // The tooltip of the load number's cell.
    const QRect cell = grid->visualRect(model->index(1, 0));
    // A tooltip event at the cell's centre, in both viewport and global coordinates, makes the
    // grid produce its tip without real mouse hovering.
    QHelpEvent tip(QEvent::ToolTip, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(grid->viewport(), &tip);
    QCOMPARE(QToolTip::text(), review::dicaBloqueio(d));

    // "Liberar Carga" heads the grid's context menu and sits among the buttons.
    QVERIFY(btn("BtnLiberarCarga"));
    QCOMPARE(btn("BtnLiberarCarga")->text(), QStringLiteral("Liberar Carga"));
    // The menu is created without a parent, so the unique_ptr owns it and deletes it.
    std::unique_ptr<QMenu> menu(ui::GridActions::of(grid)->createMenu(nullptr));
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Liberar Carga"));
    int clicks = 0;
    // Counts the button's clicks, to show that triggering the menu action goes through the same
    // button.
    connect(btn("BtnLiberarCarga"), &QPushButton::clicked, this, [&] { ++clicks; });
    menu->actions().first()->trigger();
    QCOMPARE(clicks, 1);
}

QTEST_MAIN(TstCargasFiltro)
#include "tst_cargasfiltro.moc"
