// The page "Cargas" over real databases: filters, navigation, calculated
// columns, the collection map's markers and the producer location update.
#include "common/TestDb.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/map/MapView.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"
#include "review/CargasPage.h"
#include "platform/ui/DataGrid.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using ui::MessageBox;

// Two databases, collections and ERP, are created once; before each test their tables are emptied,
// and each test adds its own rows and then opens a page with openPage.
class TstCargasPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void filtersListNewestFirst_data();
    void filtersListNewestFirst();
    void navigationEnableStates_data();
    void navigationEnableStates();
    void currentLoadFollowsGridAndReopensCollections();
    void loadColumnsAndInformationBoxes();
    void routeDescriptionsAreReadAgainAtEachRefresh();
    void failingLookupIsShownOnceAndStopsReading();
    void collectionCalculatedColumns_data();
    void collectionCalculatedColumns();
    void collectionNavigation();
    void mapIsBuiltOnceAndReportsReady();
    void markers_data();
    void markers();
    void markersWaitUntilTheMapCanShowThem();
    void firstVisitToDetailsShowsTheMarkers();
    void producerLocationUpdate_data();
    void producerLocationUpdate();
    void producerWithoutErpRowIsNotReportedAsUpdated();

private:
    void addLoad(int codigo, const QVariantMap &extra = {});
    void addCollection(int carga, int sequ, const QVariantMap &extra = {});
    void openPage();
    QPushButton *btn(const char *name) const { return m_page->findChild<QPushButton *>(QString::fromLatin1(name)); }
    // Text of an information box, found by object name; it assumes the box exists.
    QString box(const char *name) const { return m_page->findChild<QLineEdit *>(QString::fromLatin1(name))->text(); }
    void click(const char *name) { btn(name)->click(); }
    void refresh(int option = 0);
    QList<int> listedLoads();
    QString navState(const char *first, const char *prior, const char *next, const char *last) const;
    QStringList gridTitles(QTableView *grid) const;
    QString cell(QTableView *grid, int row, const QString &title) const;

    QTemporaryDir m_dir;
    // Paths the context opens in openPage. failingLookupIsShownOnceAndStopsReading points
    // m_coletasPath at another file and sets it back afterwards.
    QString m_coletasPath, m_erpPath;
    std::unique_ptr<db::Database> m_coletas, m_erp; // the test's own attachments
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<CargasPage> m_page;
};

void TstCargasPage::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    MessageBox::setTestMode(true);
    maps::MapView::setHeadless(true);
    // Both database files live in this directory, so the run stops here if it could not be
    // created.
    QVERIFY(m_dir.isValid());
    m_coletasPath = testdb::createCollections(m_dir.path());
    m_erpPath = testdb::createErp(m_dir.path());
    m_coletas = testdb::openDatabase(m_coletasPath);
    m_erp = testdb::openDatabase(m_erpPath);
    // Names longer than the list's calculated columns hold.
    testdb::exec(*m_coletas, "ALTER TABLE PRODUTORES ALTER CLI_RAZAO TYPE VARCHAR(100)");
    testdb::exec(*m_coletas, "ALTER TABLE ROTAS ALTER ROT_DESCRICAO TYPE VARCHAR(100)");
    testdb::exec(*m_coletas, "ALTER TABLE MOTIVO_NAOCOLETA ALTER MOT_DESCRICAO TYPE VARCHAR(100)");
}

void TstCargasPage::init()
{
    // Every test starts from empty tables in both databases; the column widenings made in
    // initTestCase remain.
    for (const char *t : {"COLETAS", "CARGAS", "ROTAS", "PRODUTORES", "MOTIVO_NAOCOLETA"})
        testdb::exec(*m_coletas, QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    testdb::exec(*m_erp, QStringLiteral("DELETE FROM PRODUTORES"));
    MessageBox::clearShown();
    m_ctx = std::make_unique<AppContext>();
    m_ctx->setConfigPath(m_dir.filePath(QStringLiteral("Config_Ordalya.ini")));
}

void TstCargasPage::cleanup()
{
    m_page.reset();
    m_ctx.reset();
}

void TstCargasPage::addLoad(int codigo, const QVariantMap &extra)
{
    // Defaults for a load: route 1, finished, not confirmed, no collections, all on one date. Keys
    // in extra override these or add columns.
    QVariantMap v{{"CAR_CODIGO", codigo},
                  {"CAR_DATA", QDate(2026, 3, 14)},
                  {"CAR_ROTA", 1},
                  {"CAR_FINALIZADO", "S"},
                  {"CAR_TRANSMITIDO", "N"},
                  {"CAR_NUMEROCOLETAS", 0}};
    // insert replaces a default that has the same key, so a null QVariant in extra writes NULL to
    // that column.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        v.insert(it.key(), it.value());
    testdb::insertRow(*m_coletas, QStringLiteral("CARGAS"), v);
}

void TstCargasPage::addCollection(int carga, int sequ, const QVariantMap &extra)
{
    // Defaults for a collection: producer 100, collected ("1"), alizarol "N", and every coordinate
    // zero, which means no position for the map.
    QVariantMap v{{"CAR_CODIGO", carga}, {"COL_SEQU", sequ}, {"COL_PRODUTOR", 100}, {"COL_QTDE", 250.0},
                  {"COL_COLETOU", "1"},  {"COL_TESTEACIDEZ", "N"}, {"COL_LATITUDE", 0.0},  {"COL_LONGITUDE", 0.0},
                  {"PRO_LATITUDE", 0.0}, {"PRO_LONGITUDE", 0.0}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        v.insert(it.key(), it.value());
    testdb::insertRow(*m_coletas, QStringLiteral("COLETAS"), v);
}

void TstCargasPage::openPage()
{
    // Both connections are pointed at the test files and opened before the page is built, because
    // the page reads through the context.
    m_ctx->DBColetas()->setDatabaseName(m_coletasPath);
    m_ctx->DBColetas()->open();
    m_ctx->DBQuorvel()->setDatabaseName(m_erpPath);
    m_ctx->DBQuorvel()->open();
    m_page = std::make_unique<CargasPage>(*m_ctx);
    m_page->resize(1366, 700);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

void TstCargasPage::refresh(int option)
{
    // Clicks the option's radio button by its numbered object name, then presses Atualizar.
    m_page->findChild<QRadioButton *>(QStringLiteral("sRadioGroup1_%1").arg(option))->click();
    click("BtnAtualizar");
}

QList<int> TstCargasPage::listedLoads()
{
    db::Query *q = m_page->QCargas();
    // Fetches every remaining row first, so the list is complete rather than limited to the rows
    // read so far.
    q->fetchAll();
    QList<int> out;
    const int col = q->fieldIndex(QStringLiteral("CAR_CODIGO"));
    for (int r = 0; r < q->fetchedCount(); ++r)
        out << q->value(r, col).toInt();
    return out;
}

// "1" for enabled, "0" for disabled, in the order given.
QString TstCargasPage::navState(const char *first, const char *prior, const char *next, const char *last) const
{
    // Builds one character per button in the given order; for example, "1100" means the first two
    // buttons are enabled and the last two are not.
    QString s;
    for (const char *n : {first, prior, next, last})
        s += btn(n)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

QStringList TstCargasPage::gridTitles(QTableView *grid) const
{
    QStringList out;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        out << grid->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

QString TstCargasPage::cell(QTableView *grid, int row, const QString &title) const
{
    // The column is found by its header title, so a moved column still matches. A missing title
    // returns a marker text that fails any compare.
    const int c = gridTitles(grid).indexOf(title);
    if (c < 0)
        return QStringLiteral("<no column %1>").arg(title);
    return grid->model()->index(row, c).data().toString();
}

// ----------------------------------------------------------------- tests

void TstCargasPage::filtersListNewestFirst_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QList<int>>("loads");
    // 1 open, 2 finished, 3 confirmed, 4 open but confirmed, 5 lower-case flags, 6 empty flags, 7 null flags
    QTest::newRow("Não Confirmados") << 0 << QList<int>{2, 1};
    // CAR_FINALIZADO = "N" exactly: loads 1 and 4, whatever their confirmed flag.
    QTest::newRow("Não Finalizados") << 1 << QList<int>{4, 1};
    // Finished "S" and not confirmed "N", both exact, leaves only load 2; load 5's lower-case
    // flags do not match.
    QTest::newRow("Só Finalizados") << 2 << QList<int>{2};
    // CAR_TRANSMITIDO = "S" exactly: loads 3 and 4.
    QTest::newRow("Só Confirmados") << 3 << QList<int>{4, 3};
    QTest::newRow("Todos") << 4 << QList<int>{7, 6, 5, 4, 3, 2, 1};
}

void TstCargasPage::filtersListNewestFirst()
{
    QFETCH(int, option);
    QFETCH(QList<int>, loads);
    addLoad(1, {{"CAR_FINALIZADO", "N"}, {"CAR_TRANSMITIDO", "N"}});
    addLoad(2, {{"CAR_FINALIZADO", "S"}, {"CAR_TRANSMITIDO", "N"}});
    addLoad(3, {{"CAR_FINALIZADO", "S"}, {"CAR_TRANSMITIDO", "S"}});
    addLoad(4, {{"CAR_FINALIZADO", "N"}, {"CAR_TRANSMITIDO", "S"}});
    addLoad(5, {{"CAR_FINALIZADO", "s"}, {"CAR_TRANSMITIDO", "n"}});
    addLoad(6, {{"CAR_FINALIZADO", ""}, {"CAR_TRANSMITIDO", ""}});
    addLoad(7, {{"CAR_FINALIZADO", QVariant()}, {"CAR_TRANSMITIDO", QVariant()}});
    openPage();

    // The page starts on "Detalhes da Carga" and "Detalhamento da Coleta" to
    // show that the refresh brings the list pages to the front.
    m_page->sPageControl1()->setCurrentIndex(1);
    m_page->sPageControl3()->setCurrentIndex(1);
    QCOMPARE(m_page->listarCargas()->checkedId(), 0); // the default option
    // the focus starts elsewhere, in an active window, so the refresh must move it
    m_page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    // Focus starts on Atualizar, so the check after the refresh shows it moved to the grid.
    btn("BtnAtualizar")->setFocus();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(btn("BtnAtualizar")));
    refresh(option);

    QCOMPARE(listedLoads(), loads);
    // recNo counts from 1, so the first row gives 1.
    QCOMPARE(m_page->QCargas()->recNo(), 1);
    QCOMPARE(m_page->currentLoad(), loads.first());
    QCOMPARE(m_page->sPageControl1()->tabText(m_page->sPageControl1()->currentIndex()), QStringLiteral("Cargas"));
    QCOMPARE(m_page->sPageControl3()->tabText(m_page->sPageControl3()->currentIndex()), QStringLiteral("Lista de Coletas"));
    QCOMPARE(m_page->GridPedidos()->currentIndex().row(), 0);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_page->GridPedidos()));
    // the option stays chosen for the next refresh
    click("BtnAtualizar");
    QCOMPARE(listedLoads(), loads);
}

void TstCargasPage::navigationEnableStates_data()
{
    QTest::addColumn<int>("loads");
    QTest::addColumn<QStringList>("steps");   // button pressed before each expectation ("" = after the refresh)
    QTest::addColumn<QStringList>("states");  // Primeiro Anterior Próximo Último
    QTest::addColumn<QList<int>>("current");  // current load after each step (0 = none)

    // On an empty list Primeiro and Anterior stay enabled and Próximo and Último stay off, and no
    // press changes the current load from 0.
    QTest::newRow("empty") << 0 << QStringList{"", "BtnProximo", "BtnUltimo", "BtnPrimeiro"}
                           << QStringList{"1100", "1100", "1100", "1100"} << QList<int>{0, 0, 0, 0};
    // on one row, once at the end nothing is left to press until the next refresh
    QTest::newRow("one row") << 1 << QStringList{"", "BtnProximo", "BtnPrimeiro", "BtnAtualizar", "BtnUltimo"}
                             << QStringList{"0011", "0000", "0000", "0011", "0000"} << QList<int>{1, 1, 1, 1, 1};
    // Loads 3, 2, 1. The second Próximo arrives on the last row but still shows "1111"; only a
    // third Próximo, pressed past the end, shows "1100". Último sets the end state at once.
    QTest::newRow("many rows")
        << 3 << QStringList{"", "BtnProximo", "BtnProximo", "BtnProximo", "BtnAnterior", "BtnUltimo", "BtnPrimeiro", "BtnAnterior"}
        << QStringList{"0011", "1111", "1111", "1100", "1111", "1100", "0011", "0011"} << QList<int>{3, 2, 1, 1, 2, 1, 3, 3};
}

void TstCargasPage::navigationEnableStates()
{
    QFETCH(int, loads);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, states);
    QFETCH(QList<int>, current);
    for (int i = 1; i <= loads; ++i)
        addLoad(i);
    openPage();
    // Before the first reading there is no current load either.
    QCOMPARE(navState("BtnConfirmarPedido", "BtnImprimirPedido", "BtnCancelarPedido", "sBitBtn6"), QStringLiteral("0000"));
    refresh();
    for (int i = 0; i < steps.size(); ++i) {
        // An empty step checks the state right after the refresh, with no press.
        if (!steps[i].isEmpty())
            btn(steps[i].toLatin1().constData())->click();
        QCOMPARE(navState("BtnPrimeiro", "BtnAnterior", "BtnProximo", "BtnUltimo"), states[i]);
        QCOMPARE(m_page->currentLoad(), current[i]);
        // The buttons that act on the current load need one.
        const QString acoes = current[i] ? QStringLiteral("1111") : QStringLiteral("0000");
        QCOMPARE(navState("BtnConfirmarPedido", "BtnImprimirPedido", "BtnCancelarPedido", "sBitBtn6"), acoes);
        QCOMPARE(btn("BtnLiberarCarga")->isEnabled(), current[i] != 0);
        if (current[i])
            QCOMPARE(m_page->GridPedidos()->currentIndex().row(), m_page->QCargas()->currentRow());
    }
    QVERIFY(MessageBox::shown().isEmpty());
    // An empty list opens the collection list for load 0.
    QCOMPARE(m_page->QColetas()->isOpen(), true);
    // The collections query is opened with the last current load as its parameter, 0 for the empty
    // list.
    QCOMPARE(m_page->QColetas()->param(QStringLiteral("CAR_CODIGO")).toInt(), current.last());
}

void TstCargasPage::currentLoadFollowsGridAndReopensCollections()
{
    addLoad(10);
    addLoad(20);
    addLoad(30);
    addCollection(20, 2); // stored out of order: the list comes by sequence
    addCollection(20, 1);
    addCollection(30, 1);
    openPage();
    refresh();
    // The newest load, 30, is current after the refresh, and its single collection is the one
    // listed.
    QCOMPARE(m_page->QColetas()->param(QStringLiteral("CAR_CODIGO")).toInt(), 30);
    m_page->QColetas()->fetchAll();
    QCOMPARE(m_page->QColetas()->fetchedCount(), 1);

    // Clicking the last row makes it current without counting as the end.
    review::DataGrid *grid = m_page->GridPedidos();
    // Clicks the centre of the first cell of row 2, which is load 10, the oldest.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(2, 0)).center());
    QCOMPARE(m_page->currentLoad(), 10);
    // Arriving on the last row by a click keeps all four buttons on; Próximo from there sets the
    // end state "1100".
    QCOMPARE(navState("BtnPrimeiro", "BtnAnterior", "BtnProximo", "BtnUltimo"), QStringLiteral("1111"));
    click("BtnProximo");
    QCOMPARE(navState("BtnPrimeiro", "BtnAnterior", "BtnProximo", "BtnUltimo"), QStringLiteral("1100"));

    // a click after "Último" leaves the end of the list
    grid->setCurrentIndex(grid->model()->index(1, 0));
    QCOMPARE(m_page->currentLoad(), 20);
    QCOMPARE(navState("BtnPrimeiro", "BtnAnterior", "BtnProximo", "BtnUltimo"), QStringLiteral("1111"));
    // Changing the current load re-opens the collections with the new load, 20.
    QCOMPARE(m_page->QColetas()->param(QStringLiteral("CAR_CODIGO")).toInt(), 20);
    m_page->QColetas()->fetchAll();
    QCOMPARE(m_page->QColetas()->fetchedCount(), 2);
    // The first collection by sequence is current: the box shows 1, and the query's second row
    // holds sequence 2, though it was stored first.
    QCOMPARE(m_page->QColetas()->recNo(), 1);
    QCOMPARE(box("DB_COL_SEQU"), QStringLiteral("1"));
    QCOMPARE(m_page->QColetas()->value(1, m_page->QColetas()->fieldIndex(QStringLiteral("COL_SEQU"))).toInt(), 2);
    QCOMPARE(box("DB_CAR_CODIGO"), QStringLiteral("20"));
}

void TstCargasPage::loadColumnsAndInformationBoxes()
{
    testdb::insertRow(*m_coletas, "ROTAS", {{"ROT_CODIGO", 7}, {"ROT_DESCRICAO", "Linha Serra Azul"}});
    addLoad(1, {{"CAR_ROTA", QVariant()}});                       // no route at all
    addLoad(2, {{"CAR_ROTA", 99}});                               // a route without a row
    // Load 3 fills every shown column, and as the newest load it is row 0.
    addLoad(3, {{"CAR_ROTA", 7},
                {"CAR_TOTALCARGA", 1234.56},
                {"CAR_NUMEROCOLETAS", 12},
                {"CAR_DISTANCIAPERCORRIDA", 12345.6},
                {"CAR_DATAHORAINICIO", QDateTime(QDate(2026, 3, 14), QTime(5, 30, 15))},
                {"CAR_DATAHORAFIM", QDateTime(QDate(2026, 3, 14), QTime(11, 2, 3))},
                {"CAR_DATAHORATRANSMISSAO", QDateTime(QDate(2026, 3, 15), QTime(0, 0))},
                {"CAR_OBSERVACAO", QByteArray("leite frio")}});
    openPage();
    refresh();

    review::DataGrid *grid = m_page->GridPedidos();
    QCOMPARE(gridTitles(grid),
             (QStringList{"Carga Nro", "Data", "Cod. Rota", "Rota", "Total da Carga", "Número de Coletas", "Data/Hora Início",
                          "Data/Hora Fim", "Aparelho", "Finalizado?", "Transmitido?", "Usuário", "Data/Hora Transmissão",
                          "CAR_FILIAL", "CAR_OBSERVACAO", "CAR_FRETEIRO", "CAR_USUARIOCONFIRMACAO", "CAR_DATAHORACONFIRMACAO",
                          "CAR_USUARIOMECHENDO", "CAR_COMPUTADORMECHENDO", "CAR_DATAHORAMECHENDO", "CAR_KMINICIAL", "CAR_KMFINAL",
                          "CAR_ALCOOL", "Distância Percorrida"}));
    // Row 0 is load 3 with route 7. Rows 1 and 2, loads 2 and 1, have a route without a row and a
    // null route, and both show blank.
    QCOMPARE(cell(grid, 0, "Rota"), QStringLiteral("Linha Serra Azul"));
    QCOMPARE(cell(grid, 1, "Rota"), QString());
    QCOMPARE(cell(grid, 2, "Rota"), QString());
    // The grid shows the total with the locale's decimal comma and two places.
    QCOMPARE(cell(grid, 0, "Total da Carga"), QStringLiteral("1234,56"));
    QCOMPARE(cell(grid, 0, "Data"), QStringLiteral("14/03/2026"));
    // The memo column shows a placeholder instead of its text.
    QCOMPARE(cell(grid, 0, "CAR_OBSERVACAO"), QStringLiteral("(BLOB)"));
    QVERIFY(MessageBox::shown().isEmpty()); // the null route made no failing lookup
    // No title is cut, whatever the screen's font ("Número de Coletas" was).
    for (QTableView *g : {static_cast<QTableView *>(grid), static_cast<QTableView *>(m_page->sDBGrid2())}) {
        const QHeaderView *h = g->horizontalHeader();
        for (int c = 0; c < h->count(); ++c) {
            const QString title = g->model()->headerData(c, Qt::Horizontal).toString();
            // Each section must be at least its size hint, the width its title needs.
            QVERIFY2(h->sectionSize(c) >= h->sectionSizeHint(c), qPrintable(title));
        }
    }

    QCOMPARE(box("DB_CAR_CODIGO"), QStringLiteral("3"));
    QCOMPARE(m_page->findChild<ui::DateEdit *>("DB_CAR_DATA")->text(), QStringLiteral("14/03/2026"));
    QCOMPARE(box("DB_CAR_DATAHORAINICIO"), QStringLiteral("14/03/2026 05:30:15"));
    QCOMPARE(box("DB_CAR_DATAHORAFIM"), QStringLiteral("14/03/2026 11:02:03"));
    // a time of midnight is shown as well, in the box as in the grid
    QCOMPARE(box("DB_CAR_DATAHORATRANSMISSAO"), QStringLiteral("15/03/2026 00:00:00"));
    QCOMPARE(cell(grid, 0, "Data/Hora Transmissão"), QStringLiteral("15/03/2026 00:00:00"));
    // The total box rounds to whole units: 1234.56 shows as 1235.
    QCOMPARE(box("DB_CAR_TOTALCARGA"), QStringLiteral("1235"));
    QCOMPARE(box("DB_CAR_NUMEROCOLETAS"), QStringLiteral("12"));
    QCOMPARE(box("DB_CAR_FINALIZADO"), QStringLiteral("S"));
    QCOMPARE(box("DB_CAR_ROTA"), QStringLiteral("7"));
    QCOMPARE(box("DB_ROT_DESCRICAO"), QStringLiteral("Linha Serra Azul"));
    // The distance box uses dot thousands separators and two decimals: 12345.6 shows as 12.345,60.
    QCOMPARE(box("DB_CAR_DISTANCIAPERCORRIDA"), QStringLiteral("12.345,60"));

    click("BtnUltimo"); // load 1: no route, no date
    // The date is set to NULL in the database after the page has read the row, so the blank date
    // shows only after the next refresh.
    testdb::exec(*m_coletas, "UPDATE CARGAS SET CAR_DATA = NULL WHERE CAR_CODIGO = 1");
    // Load 1 has no route and no distance, so these boxes are empty.
    QCOMPARE(box("DB_CAR_ROTA"), QString());
    QCOMPARE(box("DB_ROT_DESCRICAO"), QString());
    QCOMPARE(box("DB_CAR_DISTANCIAPERCORRIDA"), QString());
    refresh();
    click("BtnUltimo");
    // A null date shows as the blank mask.
    QCOMPARE(m_page->findChild<ui::DateEdit *>("DB_CAR_DATA")->maskedText(), QStringLiteral("  /  /    "));
}

void TstCargasPage::routeDescriptionsAreReadAgainAtEachRefresh()
{
    testdb::insertRow(*m_coletas, "ROTAS", {{"ROT_CODIGO", 1}, {"ROT_DESCRICAO", "Rota Velha"}});
    for (int i = 1; i <= 3; ++i)
        addLoad(i);
    openPage();
    refresh();
    // Row 2 is load 1; all three loads use route 1.
    QCOMPARE(cell(m_page->GridPedidos(), 2, "Rota"), QStringLiteral("Rota Velha"));
    // Changed behind the page; the next refresh must read the description again instead of reusing
    // the earlier one.
    testdb::exec(*m_coletas, "UPDATE ROTAS SET ROT_DESCRICAO = 'Rota Nova' WHERE ROT_CODIGO = 1");
    refresh();
    for (int r = 0; r < 3; ++r)
        QCOMPARE(cell(m_page->GridPedidos(), r, "Rota"), QStringLiteral("Rota Nova"));

    // a description longer than the column is cut to its 60 characters
    const QString longa = QStringLiteral("Linha ").append(QString(64, QLatin1Char('x')));
    testdb::exec(*m_coletas, "UPDATE ROTAS SET ROT_DESCRICAO = :D WHERE ROT_CODIGO = 1", {{"D", longa}});
    refresh();
    QCOMPARE(cell(m_page->GridPedidos(), 0, "Rota"), longa.left(60));
    QCOMPARE(box("DB_ROT_DESCRICAO"), longa.left(60));
}

void TstCargasPage::failingLookupIsShownOnceAndStopsReading()
{
    // A database of its own without the table ROTAS.
    QTemporaryDir dir;
    const QString path = testdb::createCollections(dir.path());
    {
        // This connection lives only inside the block, so it is closed before the page opens the
        // file.
        auto other = testdb::openDatabase(path);
        testdb::exec(*other, "DROP TABLE ROTAS");
        // Load 1 has route 5 and load 2 has none. Newest first, load 2 comes first and needs no
        // lookup.
        testdb::insertRow(*other, "CARGAS", {{"CAR_CODIGO", 1}, {"CAR_ROTA", 5}, {"CAR_TRANSMITIDO", "N"}});
        testdb::insertRow(*other, "CARGAS", {{"CAR_CODIGO", 2}, {"CAR_ROTA", QVariant()}, {"CAR_TRANSMITIDO", "N"}});
    }
    // openPage reads m_coletasPath, so this points the page at the database without ROTAS.
    m_coletasPath = path;
    openPage();
    // the newest load has no route: the list opens; the grid's next rows fail
    refresh();
    QVERIFY(m_page->QCargas()->isOpen());
    // QTRY waits because the error comes when the grid reads the next rows; exactly one message is
    // expected.
    QTRY_COMPARE(MessageBox::shown().size(), 1);
    QVERIFY(MessageBox::lastText().contains(QStringLiteral("ROTAS")));
    // A few turns of the event loop give any repeated read the chance to report again, and the
    // count must still be 1.
    for (int i = 0; i < 5; ++i)
        QTest::qWait(10);
    QCOMPARE(MessageBox::shown().size(), 1);
    // Reading stopped after the good row, so the grid holds only load 2.
    QCOMPARE(m_page->GridPedidos()->model()->rowCount(), 1);

    // "Todos" with the failing row first: the refresh itself fails, the list stays closed
    MessageBox::clearShown();
    // Renumbering load 1 to 3 puts the row with route 5 first in the newest-first list.
    testdb::exec(*m_page->QCargas()->database(), "UPDATE CARGAS SET CAR_CODIGO = 3 WHERE CAR_CODIGO = 1");
    refresh(4);
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().kind, MessageBox::Error);
    QVERIFY(!m_page->QCargas()->isOpen());
    QCOMPARE(m_page->GridPedidos()->model()->rowCount(), 0);
    QCOMPARE(m_page->currentLoad(), 0);
    // The page and context let go of this database before dir is removed at the end of this
    // function.
    m_page.reset();
    m_ctx.reset();
    // Points later tests back at a file in m_dir.
    m_coletasPath = m_dir.filePath(QStringLiteral("coletas.fdb"));
}

void TstCargasPage::collectionCalculatedColumns_data()
{
    QTest::addColumn<QVariantMap>("row");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("teste");
    QTest::addColumn<QString>("coletou");
    QTest::addColumn<QString>("motivo");
    const QVariant null;
    // Alizarol "S" shows Positivo. A reason stored on a collected row shows nothing.
    QTest::newRow("collected, alizarol S") << QVariantMap{{"COL_TESTEACIDEZ", "S"}, {"COL_MOTIVONAOCOLETA", 3}}
                                           << "Sítio Boa Vista" << "Positivo" << "Sim" << "";
    // Only an upper-case "S" counts as positive; lower case, empty and null all show Negativo.
    QTest::newRow("lower-case s") << QVariantMap{{"COL_TESTEACIDEZ", "s"}} << "Sítio Boa Vista" << "Negativo" << "Sim" << "";
    QTest::newRow("empty alizarol") << QVariantMap{{"COL_TESTEACIDEZ", ""}} << "Sítio Boa Vista" << "Negativo" << "Sim" << "";
    QTest::newRow("null alizarol") << QVariantMap{{"COL_TESTEACIDEZ", null}} << "Sítio Boa Vista" << "Negativo" << "Sim" << "";
    // A producer without a row, or a null producer, gives a blank name and no error message.
    QTest::newRow("producer without a row") << QVariantMap{{"COL_PRODUTOR", 555}} << "" << "Negativo" << "Sim" << "";
    QTest::newRow("producer null") << QVariantMap{{"COL_PRODUTOR", null}} << "" << "Negativo" << "Sim" << "";
    // Coletou "0" shows Não and the reason's description.
    QTest::newRow("not collected, reason 3") << QVariantMap{{"COL_COLETOU", "0"}, {"COL_MOTIVONAOCOLETA", 3}}
                                             << "Sítio Boa Vista" << "Negativo" << "Não" << "Tanque vazio";
    QTest::newRow("not collected, null reason") << QVariantMap{{"COL_COLETOU", "0"}, {"COL_MOTIVONAOCOLETA", null}}
                                                << "Sítio Boa Vista" << "Negativo" << "Não" << "";
    // Producer 200 and reason 9 have 70-character names; the columns keep 60 and 50 characters.
    QTest::newRow("names longer than their columns") << QVariantMap{{"COL_PRODUTOR", 200}, {"COL_COLETOU", "0"}, {"COL_MOTIVONAOCOLETA", 9}}
                                                     << QString(60, QLatin1Char('P')) << "Negativo" << "Não" << QString(50, QLatin1Char('M'));
    QTest::newRow("not collected, reason without a row") << QVariantMap{{"COL_COLETOU", "0"}, {"COL_MOTIVONAOCOLETA", 8}}
                                                         << "Sítio Boa Vista" << "Negativo" << "Não" << "";
}

void TstCargasPage::collectionCalculatedColumns()
{
    QFETCH(QVariantMap, row);
    QFETCH(QString, nome);
    QFETCH(QString, teste);
    QFETCH(QString, coletou);
    QFETCH(QString, motivo);
    testdb::insertRow(*m_coletas, "PRODUTORES", {{"PRO_CLIFOR", 100}, {"CLI_RAZAO", "Sítio Boa Vista"}});
    testdb::insertRow(*m_coletas, "MOTIVO_NAOCOLETA", {{"MOT_ID", 3}, {"MOT_DESCRICAO", "Tanque vazio"}});
    testdb::insertRow(*m_coletas, "PRODUTORES", {{"PRO_CLIFOR", 200}, {"CLI_RAZAO", QString(70, QLatin1Char('P'))}});
    testdb::insertRow(*m_coletas, "MOTIVO_NAOCOLETA", {{"MOT_ID", 9}, {"MOT_DESCRICAO", QString(70, QLatin1Char('M'))}});
    addLoad(1);
    addCollection(1, 1, row);
    openPage();
    refresh();

    db::Query *q = m_page->QColetas();
    // The refresh opened the collections of the only load.
    QCOMPARE(q->fetchedCount(), 1);
    QCOMPARE(q->field("PRO_NOME").asString(), nome);
    QCOMPARE(q->field("TESTEACIDEZ").asString(), teste);
    QCOMPARE(q->field("Coletou").asString(), coletou);
    QCOMPARE(q->field("Motivo").asString(), motivo);
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::lastText()));

    review::DataGrid *grid = m_page->sDBGrid2();
    QCOMPARE(gridTitles(grid),
             (QStringList{"Coleta Nro", "Cod Produtor", "Nome do Produtor", "Quantidade", "Data e Hora", "Cancelada",
                          "Data/Hora Transmissão", "Tanque", "Temperatura", "Alizarol", "Nro Amostra", "Coletou", "Motivo",
                          "Usuário", "ID da Amostra", "Resultado Alizarol"}));
    QCOMPARE(cell(grid, 0, "Nome do Produtor"), nome);
    QCOMPARE(cell(grid, 0, "Motivo"), motivo);
    QCOMPARE(box("DB_PRO_NOME"), nome);
    QCOMPARE(box("DB_TESTEACIDEZ"), teste);
}

void TstCargasPage::collectionNavigation()
{
    addLoad(1);
    for (int s = 1; s <= 3; ++s)
        addCollection(1, s, {{"COL_QTDE", 100.4 * s}, {"COL_TEMPERATURA", 3.6}, {"COL_TANQUE", s}});
    addLoad(2);
    openPage();
    refresh();
    // load 2 has no collections
    QCOMPARE(navState("BtnColetaPrimeiro", "BtnColetaAnterior", "BtnColetaProximo", "BtnColetaUltimo"), QStringLiteral("1100"));
    // Moves to load 1, which has three collections.
    click("BtnProximo");
    const QStringList steps{"", "BtnColetaProximo", "BtnColetaProximo", "BtnColetaProximo", "BtnColetaPrimeiro", "BtnColetaUltimo"};
    // As with the loads, arriving on sequence 3 keeps "1111"; only the next Próximo sets the end,
    // "1100".
    const QStringList states{"0011", "1111", "1111", "1100", "0011", "1100"};
    const QList<int> sequ{1, 2, 3, 3, 1, 3};
    for (int i = 0; i < steps.size(); ++i) {
        if (!steps[i].isEmpty())
            click(steps[i].toLatin1().constData());
        QCOMPARE(navState("BtnColetaPrimeiro", "BtnColetaAnterior", "BtnColetaProximo", "BtnColetaUltimo"), states[i]);
        QCOMPARE(box("DB_COL_SEQU"), QString::number(sequ[i]));
        // The grid row is the sequence minus one, since the collections come ordered by sequence.
        QCOMPARE(m_page->sDBGrid2()->currentIndex().row(), sequ[i] - 1);
    }
    // The boxes show whole numbers: 301.2 shows as 301 and 3.6 as 4.
    QCOMPARE(box("DB_COL_QTDE"), QStringLiteral("301"));
    QCOMPARE(box("DB_COL_TEMPERATURA"), QStringLiteral("4"));
    QCOMPARE(box("DB_COL_TANQUE"), QStringLiteral("3"));
}

void TstCargasPage::mapIsBuiltOnceAndReportsReady()
{
    openPage();
    maps::MapView *map = m_page->GMMap1();
    QCOMPARE(map->objectName(), QStringLiteral("GMMap1"));
    // The map is inactive until activateMap is called.
    QVERIFY(!map->isActive());
    m_page->activateMap();
    QVERIFY(map->isActive());
    // The map counts as ready only after it reports that it loaded.
    QVERIFY(!m_ctx->mapReady(AppContext::CollectionMap));
    map->simulateLoaded();
    QVERIFY(m_ctx->mapReady(AppContext::CollectionMap));
    // Built once, with zoom 1.
    QCOMPARE(map->record().buildCount, 1);
    QCOMPARE(map->record().zoom, std::optional<int>(1));
    // A second load report after the zoom changes to 5 does not rebuild the map; the recorded zoom
    // follows the map's own value.
    map->setZoom(5);
    map->simulateLoaded();
    QCOMPARE(map->record().buildCount, 1);
    QCOMPARE(map->record().zoom, std::optional<int>(5));
    m_page->activateMap(); // an active map is left as it is
    // Two page loads, one for each simulateLoaded call; the second activateMap added none.
    QCOMPARE(map->record().pageLoads, 2);
}

void TstCargasPage::markers_data()
{
    QTest::addColumn<QList<double>>("coords"); // PRO_LATITUDE, PRO_LONGITUDE, COL_LATITUDE, COL_LONGITUDE
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<QColor>>("colors");
    const QString pro = QStringLiteral("Estabelecimendo do Produtor");
    const QString col = QStringLiteral("Local da Coleta");
    const QColor yellow(255, 255, 0), blue(0, 0, 255);
    // A zero pair means no position, so only the producer's yellow marker is drawn.
    QTest::newRow("producer only") << QList<double>{-21.5, -47.2, 0, 0} << QStringList{pro} << QList<QColor>{yellow};
    QTest::newRow("collection only") << QList<double>{0, 0, -21.6, -47.3} << QStringList{col} << QList<QColor>{blue};
    QTest::newRow("both") << QList<double>{-21.5, -47.2, -21.6, -47.3} << QStringList{pro, col} << QList<QColor>{yellow, blue};
    // All four coordinates are zero: no markers, and the fit check below is skipped.
    QTest::newRow("neither") << QList<double>{0, 0, 0, 0} << QStringList{} << QList<QColor>{};
    // Only a pair with both values zero counts as missing; a zero latitude with a non-zero
    // longitude still draws.
    QTest::newRow("zero latitude, non-zero longitude") << QList<double>{0, -47.2, 0, -47.3} << QStringList{pro, col}
                                                       << QList<QColor>{yellow, blue};
}

void TstCargasPage::markers()
{
    QFETCH(QList<double>, coords);
    QFETCH(QStringList, titles);
    QFETCH(QList<QColor>, colors);
    addLoad(1);
    // Collection 1 also has positions, so the test shows that only the current collection's
    // markers are drawn after moving to collection 2.
    addCollection(1, 1, {{"PRO_LATITUDE", 10.0}, {"PRO_LONGITUDE", 20.0}, {"COL_LATITUDE", 11.0}, {"COL_LONGITUDE", 21.0}});
    addCollection(1, 2, {{"PRO_LATITUDE", coords[0]}, {"PRO_LONGITUDE", coords[1]}, {"COL_LATITUDE", coords[2]}, {"COL_LONGITUDE", coords[3]}});
    openPage();
    m_page->activateMap();
    // The map is ready before the list is read.
    m_page->GMMap1()->simulateLoaded();
    refresh();
    // "Detalhes da Carga" is brought to the front, so the markers may be drawn.
    m_page->sPageControl1()->setCurrentIndex(1);
    click("BtnColetaProximo");

    const maps::MapRecord &rec = m_page->GMMap1()->record();
    QCOMPARE(rec.markers.size(), titles.size());
    for (int i = 0; i < titles.size(); ++i) {
        const maps::MapMarker &m = rec.markers[i];
        // Markers are numbered from 0, with the producer first when present.
        QCOMPARE(m.number, i);
        QCOMPARE(m.title, titles[i]);
        QCOMPARE(m.type, maps::MarkerType::Colored);
        QCOMPARE(m.primaryColor, colors[i]);
        const bool producer = titles[i] == QStringLiteral("Estabelecimendo do Produtor");
        QCOMPARE(m.position, (maps::LatLng{producer ? coords[0] : coords[2], producer ? coords[1] : coords[3]}));
    }
    if (!titles.isEmpty()) {
        // With markers, the map is fitted to their bounds.
        QCOMPARE(rec.lastFit, maps::FitTarget::Markers);
        QCOMPARE(rec.lastFitBounds, rec.markerBounds());
    }
}

// The markers are drawn while the map is ready and "Detalhes da Carga" is in
// front; a change made otherwise waits for that, so the map never shows
// another collection's markers. Nothing is redrawn when nothing changed.
void TstCargasPage::markersWaitUntilTheMapCanShowThem()
{
    addLoad(1);
    addCollection(1, 1, {{"COL_LATITUDE", 1.0}, {"COL_LONGITUDE", 2.0}});
    addCollection(1, 2, {{"PRO_LATITUDE", 3.0}, {"PRO_LONGITUDE", 4.0}});
    addCollection(1, 3, {{"COL_LATITUDE", 5.0}, {"COL_LONGITUDE", 6.0}});
    openPage();
    maps::MapView *map = m_page->GMMap1();
    const maps::MapRecord &rec = map->record();
    refresh();
    m_page->sPageControl1()->setCurrentIndex(1);
    click("BtnColetaProximo"); // map not ready yet
    QVERIFY(rec.markers.isEmpty());

    m_page->activateMap();
    // Collection 2 has only a producer position, so one marker at 3, 4 is drawn.
    map->simulateLoaded(); // ready: the current collection, the second
    QCOMPARE(rec.markers.size(), 1);
    QCOMPARE(rec.markers[0].position, (maps::LatLng{3.0, 4.0}));
    // The marker is replaced, not added: one marker, at collection 1's position.
    click("BtnColetaAnterior");
    QCOMPARE(rec.markers.size(), 1);
    QCOMPARE(rec.markers[0].position, (maps::LatLng{1.0, 2.0}));

    m_page->sPageControl1()->setCurrentIndex(0);
    click("BtnColetaUltimo"); // "Cargas" in front: drawn when "Detalhes da Carga" comes back
    QCOMPARE(rec.markers[0].position, (maps::LatLng{1.0, 2.0}));
    m_page->sPageControl1()->setCurrentIndex(1);
    QCOMPARE(rec.markers.size(), 1);
    QCOMPARE(rec.markers[0].position, (maps::LatLng{5.0, 6.0}));

    // Back and forth without a change: the map stays as the operator left it.
    map->clearMarkers();
    m_page->sPageControl1()->setCurrentIndex(0);
    m_page->sPageControl1()->setCurrentIndex(1);
    QVERIFY(rec.markers.isEmpty());
    // A new start-up clears the ready flag; the map's next announcement
    // draws what changed meanwhile.
    m_ctx->setMapReady(AppContext::CollectionMap, false);
    click("BtnColetaPrimeiro");
    // Not ready, so the change to collection 1 draws nothing yet.
    QVERIFY(rec.markers.isEmpty());
    m_page->activateMap();
    // QTRY waits for the map's announcement to reach the page and draw the change that is waiting.
    QTRY_COMPARE(rec.markers.size(), 1);
    QCOMPARE(rec.markers[0].position, (maps::LatLng{1.0, 2.0}));
    QVERIFY(MessageBox::shown().isEmpty());
}

// As an operator meets it: the map is ready behind the list, the list is
// read, then "Detalhes da Carga" is opened for the first time.
void TstCargasPage::firstVisitToDetailsShowsTheMarkers()
{
    addLoad(1);
    addLoad(2);
    addCollection(2, 1, {{"PRO_LATITUDE", -21.5}, {"PRO_LONGITUDE", -47.2}, {"COL_LATITUDE", -21.6}, {"COL_LONGITUDE", -47.3}});
    openPage();
    m_page->activateMap();
    m_page->GMMap1()->simulateLoaded();
    refresh();
    const maps::MapRecord &rec = m_page->GMMap1()->record();
    // The map is ready but "Cargas" is in front, so nothing is drawn yet.
    QVERIFY(rec.markers.isEmpty());
    m_page->sPageControl1()->setCurrentIndex(1);
    // Opening the details draws both markers of load 2's only collection and fits the map to them.
    QCOMPARE(rec.markers.size(), 2);
    QCOMPARE(rec.markers[0].title, QStringLiteral("Estabelecimendo do Produtor"));
    QCOMPARE(rec.markers[1].title, QStringLiteral("Local da Coleta"));
    QCOMPARE(rec.lastFit, maps::FitTarget::Markers);
}

void TstCargasPage::producerLocationUpdate_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lng");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QStringList>("messages");
    const QString question = QStringLiteral("Confirma alterar a localização do produtor?");
    QTest::newRow("accepted") << -21.25 << -47.75 << int(MessageBox::Yes) << true
                              << QStringList{question, QStringLiteral("Atualizado com Sucesso!")};
    QTest::newRow("declined") << -21.25 << -47.75 << int(MessageBox::No) << false << QStringList{question};
    // A zero latitude with a non-zero longitude is still a position, and it is written as given.
    QTest::newRow("zero latitude counts as a position") << 0.0 << -47.75 << int(MessageBox::Yes) << true
                                                        << QStringList{question, QStringLiteral("Atualizado com Sucesso!")};
    // With both values zero, the operator is told at once: no question is asked and nothing is
    // written.
    QTest::newRow("no GPS position") << 0.0 << 0.0 << int(MessageBox::Yes) << false
                                     << QStringList{QStringLiteral("A coleta não tem localização do GPS (latitude e longitude iguais a zero).\r"
                                                                   "A localização do produtor não foi alterada.")};
}

void TstCargasPage::producerLocationUpdate()
{
    QFETCH(double, lat);
    QFETCH(double, lng);
    QFETCH(int, answer);
    QFETCH(bool, written);
    QFETCH(QStringList, messages);
    // ERP rows for producers 100 and 101; only the current collection's producer may change.
    testdb::insertRow(*m_erp, "PRODUTORES", {{"PRO_CLIFOR", 100}, {"PRO_NOME", "Sítio"}, {"PRO_LATITUDE", -20.0}, {"PRO_LONGITUDE", -48.0}});
    testdb::insertRow(*m_erp, "PRODUTORES", {{"PRO_CLIFOR", 101}, {"PRO_NOME", "Outro"}, {"PRO_LATITUDE", -19.0}, {"PRO_LONGITUDE", -49.0}});
    addLoad(1);
    addCollection(1, 1, {{"COL_PRODUTOR", 101}, {"COL_LATITUDE", 5.0}, {"COL_LONGITUDE", 5.0}});
    addCollection(1, 2, {{"COL_PRODUTOR", 100}, {"COL_LATITUDE", lat}, {"COL_LONGITUDE", lng}});
    openPage();
    refresh();
    m_page->sPageControl1()->setCurrentIndex(1);
    // Collection 2, with producer 100, becomes current.
    click("BtnColetaProximo");

    MessageBox::setNextAnswer(MessageBox::Answer(answer));
    // Sends the current collection's GPS position to the producer in the ERP database, after the
    // preset answer to the question.
    click("sBitBtn5");
    QCOMPARE(MessageBox::shownTexts(), messages);
    // The title is checked whenever the question was asked; the message that appears alone for "no
    // GPS position" skips the check.
    if (messages.size() > 1 || messages.first().startsWith(QStringLiteral("Confirma")))
        QCOMPARE(MessageBox::shown().first().title, QStringLiteral("Atualização da Localização"));

    // What another workstation reads: committed rows only.
    auto other = testdb::openDatabase(m_erpPath);
    // Reads through a fresh connection, which sees only committed rows.
    auto pos = [&](int produtor) {
        return qMakePair(testdb::scalar(*other, "SELECT PRO_LATITUDE FROM PRODUTORES WHERE PRO_CLIFOR = :P", {{"P", produtor}}).toDouble(),
                         testdb::scalar(*other, "SELECT PRO_LONGITUDE FROM PRODUTORES WHERE PRO_CLIFOR = :P", {{"P", produtor}}).toDouble());
    };
    // Written rows carry the collection's position; otherwise the original -20, -48 remains.
    QCOMPARE(pos(100), written ? qMakePair(lat, lng) : qMakePair(-20.0, -48.0));
    // The other producer's row is never touched.
    QCOMPARE(pos(101), qMakePair(-19.0, -49.0));
    QVERIFY(m_ctx->TRQuorvel()->inTransaction() || !written); // kept open after the commit
    // the collection rows stay as they were
    QCOMPARE(testdb::scalar(*m_coletas, "SELECT PRO_LATITUDE FROM COLETAS WHERE COL_SEQU = 2").toDouble(), 0.0);
}

void TstCargasPage::producerWithoutErpRowIsNotReportedAsUpdated()
{
    addLoad(1);
    // Producer 404 has no row in the ERP database.
    addCollection(1, 1, {{"COL_PRODUTOR", 404}, {"COL_LATITUDE", 1.5}, {"COL_LONGITUDE", 2.5}});
    openPage();
    refresh();
    click("sBitBtn5");
    // Two messages: one must name producer 404, and neither may report success.
    QCOMPARE(MessageBox::shownTexts().size(), 2);
    QVERIFY(!MessageBox::shownTexts().contains(QStringLiteral("Atualizado com Sucesso!")));
    QVERIFY(MessageBox::lastText().contains(QStringLiteral("404")));
}

QTEST_MAIN(TstCargasPage)
#include "tst_cargaspage.moc"
