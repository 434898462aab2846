/*
 * End-to-end tests of the trajectory panel. A collections database is created and filled once, and
 * then each test builds a new context, a devices panel and a TrajetoPanel on a host widget, wiring
 * them together as the main window does. Tests press "sBitBtn1" and read what was drawn from the
 * headless MapView's record: line points, markers, fits and build and page-load counts. MessageBox
 * in test mode records its texts instead of showing them. Tests that add rows remove them with
 * scope guards, so later tests still see the fixture as fillFixture left it.
 */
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
#include "tracking/TrajetoPanel.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using ui::MessageBox;

namespace {
// Expected whenever the panel is pressed while the trajectory map is not ready.
const QString kAguarde = QStringLiteral("Aguarde inicialização do Servidor.");
// Expected when the devices list has no current row.
const QString kSemDispositivo = QStringLiteral("Não foi selecionado dispositivo");

// Fixture times fall on the current date, so they lie inside the default period of today 00:00:00
// to 23:59:59.
QDateTime today(int h, int m, int s) { return QDateTime(QDate::currentDate(), QTime(h, m, s)); }
// The date-time format the marker titles are expected to use.
QString shown(const QDateTime &t) { return t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")); }
}

class TstTrajeto : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mapBuiltOnceAndReadyOnDownload();
    void devicesRefreshResetsPeriod();
    void drawsPathAndCollectionsOfThePeriod();
    void deviceWithoutPointsStillMarksCollections();
    void notReadyChangesNothing();
    void noDeviceClearsLineAndCaptionKeepsMarkers();
    void invalidPeriodNamesTheBox_data();
    void invalidPeriodNamesTheBox();
    void periodIsReadDayFirst();
    void gravarMapaWritesJpegInHome();
    void longPathGoesToTheMapInOneCall();
    void cancelGivesControlBack();

private:
    void open(const QString &database);
    // Looks up a widget by object name among the host's children.
    template <typename T> T *find(const char *name) { return m_host->findChild<T *>(QString::fromLatin1(name)); }
    maps::MapView *map() { return m_trajeto->GMMap2(); }
    // Clicks the draw button itself, so the button's connection is also exercised.
    void press() { find<QPushButton>("sBitBtn1")->click(); }

    // Holds the database and the config file for the whole run, across all tests.
    QTemporaryDir m_dir;
    QString m_path;
    // A second connection, independent of the panel's, used to add and delete rows.
    std::unique_ptr<db::Database> m_check;
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<QWidget> m_host;
    // Both panels are children of m_host and are destroyed with it.
    DispositivosPanel *m_dispositivos = nullptr;
    TrajetoPanel *m_trajeto = nullptr;
};

// Devices, points and collections every drawing here starts from.
void fillFixture(db::Database &d)
{
    // Devices: AAA connected first, so it is the first row of the list.
    testdb::insertRow(d, "DISPOSITIVOS", {{"DIS_ID", "AAA"}, {"DIS_DATAHORACONEXAO", today(0, 0, 0).addDays(-2)},
                                          {"DIS_LIBERADO", "S"}, {"DIS_NOMEAMIGAVEL", "CAMINHAO A"}, {"DIS_NROTANQUES", 1}});
    // BBB connected a day after AAA, so it is the second row; tests select row 1 to reach it.
    testdb::insertRow(d, "DISPOSITIVOS", {{"DIS_ID", "BBB"}, {"DIS_DATAHORACONEXAO", today(0, 0, 0).addDays(-1)},
                                          {"DIS_LIBERADO", "S"}, {"DIS_NOMEAMIGAVEL", "CAMINHAO B"}, {"DIS_NROTANQUES", 1}});
    // Inserts one tracking position for a device.
    auto point = [&](const char *dev, const QDateTime &t, double lat, double lng) {
        testdb::insertRow(d, "RASTREAMENTO", {{"RAS_DISPOSITIVO", dev}, {"RAS_DATAHORA", t}, {"RAS_LATITUDE", lat}, {"RAS_LONGITUDE", lng}});
    };
    // Inserted out of order: the line follows the time.
    point("AAA", today(12, 0, 0), -18.3, -46.3);
    point("AAA", today(0, 0, 0), -18.1, -46.1);         // start bound
    point("AAA", today(23, 59, 59), -18.4, -46.4);      // end bound
    // A point at 0,0 is not filtered out.
    point("AAA", today(10, 0, 0), 0, 0);                // drawn like any point
    point("AAA", today(23, 59, 59).addDays(-1), -1, -1); // before the period
    point("AAA", today(0, 0, 0).addDays(1), -2, -2);     // after it
    point("BBB", today(11, 0, 0), -30, -50);             // another device
    // Producer 10 supplies the name in the titles; producer 99 has no row, so its name is missing.
    testdb::insertRow(d, "PRODUTORES", {{"PRO_CLIFOR", 10}, {"CLI_RAZAO", "FAZENDA BOA VISTA"}});
    testdb::insertRow(d, "CARGAS", {{"CAR_CODIGO", 1}, {"CAR_ID_APARELHO", "AAA"}});
    testdb::insertRow(d, "CARGAS", {{"CAR_CODIGO", 2}, {"CAR_ID_APARELHO", "BBB"}});
    // Load 3 belongs to CCC, which is in DISPOSITIVOS only while
    // deviceWithoutPointsStillMarksCollections runs.
    testdb::insertRow(d, "CARGAS", {{"CAR_CODIGO", 3}, {"CAR_ID_APARELHO", "CCC"}});
    // PRO_LATITUDE and PRO_LONGITUDE are always 5,5, so a marker drawn at the producer's place is
    // easy to tell from one at the collection's place.
    auto coleta = [&](int carga, int seq, int produtor, const QDateTime &t, double lat, double lng) {
        testdb::insertRow(d, "COLETAS", {{"CAR_CODIGO", carga}, {"COL_SEQU", seq}, {"COL_PRODUTOR", produtor}, {"COL_DATAHORA", t},
                                         {"COL_LATITUDE", lat}, {"COL_LONGITUDE", lng}, {"PRO_LATITUDE", 5.0}, {"PRO_LONGITUDE", 5.0}});
    };
    // Inserted before sequence 1: the markers are expected in time order, 09:00 first and then
    // 11:00.
    coleta(1, 2, 99, today(11, 0, 0), -18.25, -46.25); // producer missing
    coleta(1, 1, 10, today(9, 0, 0), -18.2, -46.2);
    coleta(1, 3, 10, today(9, 0, 0).addDays(-1), -9, -9); // before the period
    coleta(2, 1, 10, today(10, 0, 0), -31, -51);          // another device's load
    coleta(3, 1, 10, today(8, 0, 0), -20, -48);           // device without points
}

// MapView is made headless before any panel exists; the database and its rows are shared by every
// test.
void TstTrajeto::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    maps::MapView::setHeadless(true);
    m_path = testdb::createCollections(m_dir.path());
    m_check = testdb::openDatabase(m_path);
    fillFixture(*m_check);
}

// Each test starts from new panels against the same database.
void TstTrajeto::init()
{
    open(m_path);
}

// The host, and with it the panels, goes first because the panels were given the context by
// reference.
void TstTrajeto::open(const QString &database)
{
    m_host.reset();
    m_ctx.reset();
    MessageBox::setTestMode(true);
    // Clearing the record means shown() counts only the messages of this test.
    MessageBox::clearShown();
    m_ctx = std::make_unique<AppContext>();
    m_ctx->setConfigPath(m_dir.filePath(QStringLiteral("Config_Ordalya.ini")));
    m_ctx->DBColetas()->setDatabaseName(database);
    m_ctx->DBColetas()->open();
    m_host = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_host.get());
    m_dispositivos = new DispositivosPanel(*m_ctx, nullptr, m_host.get());
    m_trajeto = new TrajetoPanel(*m_ctx, m_host.get());
    layout->addWidget(m_dispositivos);
    layout->addWidget(m_trajeto, 1);
    // As the main window wires them.
    m_dispositivos->onRefreshed = [this] { m_trajeto->resetPeriod(); };
    m_trajeto->devicesQuery = [this] { return m_dispositivos->QDispositivos(); };
    m_host->resize(1000, 600);
    // Loads the devices list, so its first row is current before any press.
    m_dispositivos->BtnAtualizarComputadoresClick();
    // Activating the map and simulating the page load leaves the trajectory map ready at the start
    // of each test.
    m_trajeto->activateMap();
    map()->simulateLoaded();
}

// Same teardown order as in open().
void TstTrajeto::cleanup()
{
    m_host.reset();
    m_ctx.reset();
    MessageBox::setTestMode(false);
}

void TstTrajeto::mapBuiltOnceAndReadyOnDownload()
{
    QVERIFY(m_ctx->mapReady(AppContext::TrajectoryMap));
    QCOMPARE(map()->record().buildCount, 1);
    QCOMPARE(map()->record().zoom, std::optional<int>(1));
    // Clearing the flag stands for a new start-up sequence, so a press must only ask the user to
    // wait.
    m_ctx->setMapReady(AppContext::TrajectoryMap, false); // a new start-up sequence
    QCOMPARE(MessageBox::shown().size(), 0);
    m_trajeto->sBitBtn1Click();
    QCOMPARE(MessageBox::shownTexts(), QStringList{kAguarde});
    // Re-activating must set the map ready again without reloading the page or rebuilding the map.
    m_trajeto->activateMap(); // its step that activates the maps, the page already loaded
    QTRY_VERIFY(m_ctx->mapReady(AppContext::TrajectoryMap));
    QCOMPARE(map()->record().pageLoads, 1); // not reloaded
    QCOMPARE(map()->record().buildCount, 1);
    MessageBox::clearShown();
    m_trajeto->sBitBtn1Click();
    QVERIFY(!MessageBox::shownTexts().contains(kAguarde));
    // The line is red and 2 pixels wide; its arrow is green, 3 pixels wide, with a repeat of 0.
    const maps::LineStyle style = map()->record().line.style;
    QCOMPARE(style.strokeColor, QColor(0xFF, 0, 0));
    QCOMPARE(style.strokeWeight, 2);
    QCOMPARE(style.arrow.strokeColor, QColor(0, 0x80, 0));
    QCOMPARE(style.arrow.strokeWeight, 3);
    QCOMPARE(style.arrow.repeatPixels, 0);
}

// Moves the period and the selection away from their defaults; the refresh button must bring back
// both, through the onRefreshed hook.
void TstTrajeto::devicesRefreshResetsPeriod()
{
    find<ui::MaskEdit>("sDateEdit1")->setText(QStringLiteral("01/01/2001"));
    find<ui::MaskEdit>("sMaskEdit1")->setText(QStringLiteral("10:00:00"));
    find<ui::MaskEdit>("sDateEdit4")->setText(QStringLiteral("02/01/2001"));
    find<ui::MaskEdit>("sMaskEdit2")->setText(QStringLiteral("11:00:00"));
    find<QTableView>("GridComputadorLiberados")->setCurrentIndex(m_dispositivos->grid()->model()->index(1, 0));
    find<QPushButton>("BtnAtualizarComputadores")->click();
    const QString d = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    QCOMPARE(find<ui::MaskEdit>("sDateEdit1")->maskedText(), d);
    QCOMPARE(find<ui::MaskEdit>("sMaskEdit1")->maskedText(), QStringLiteral("00:00:00"));
    QCOMPARE(find<ui::MaskEdit>("sDateEdit4")->maskedText(), d);
    QCOMPARE(find<ui::MaskEdit>("sMaskEdit2")->maskedText(), QStringLiteral("23:59:59"));
    QCOMPARE(m_dispositivos->grid()->currentIndex().row(), 0); // back on the first device
}

// Uses device AAA and the default period of today.
void TstTrajeto::drawsPathAndCollectionsOfThePeriod()
{
    press();
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::lastText()));
    QCOMPARE(find<QLabel>("sLabel24")->text(), QStringLiteral("CAMINHAO A"));
    const maps::MapRecord &r = map()->record();
    // Points come in time order, not insertion order. Both bounds are included, while the day
    // before, the day after and device BBB are left out.
    QCOMPARE(r.line.points, (QList<maps::LatLng>{{-18.1, -46.1}, {0, 0}, {-18.3, -46.3}, {-18.4, -46.4}}));
    QVERIFY(r.line.hasArrow());
    QCOMPARE(r.lastFit, maps::FitTarget::Line); // the map is not moved for the markers
    // The two collections of load 1 today; load 1's collection of the day before and BBB's load 2
    // are not shown.
    QCOMPARE(r.markers.size(), 2);
    QCOMPARE(r.markers[0].title, QStringLiteral("FAZENDA BOA VISTA - ") + shown(today(9, 0, 0)));
    QCOMPARE(r.markers[0].position, (maps::LatLng{-18.2, -46.2})); // where it was collected
    // The collection whose producer has no row gets a title with an empty name.
    QCOMPARE(r.markers[1].title, QStringLiteral(" - ") + shown(today(11, 0, 0)));
    for (const maps::MapMarker &m : r.markers) {
        QCOMPARE(m.type, maps::MarkerType::Colored);
        // Every marker drawn here is of the coloured type, in green.
        QCOMPARE(m.primaryColor, QColor(0, 0x80, 0));
    }
    // A second drawing replaces the first.
    press();
    QCOMPARE(map()->record().line.points.size(), 4);
    QCOMPARE(map()->record().markers.size(), 2);
}

// Shows that collections are marked even when the device sent no positions in the period.
void TstTrajeto::deviceWithoutPointsStillMarksCollections()
{
    testdb::insertRow(*m_check, "DISPOSITIVOS", {{"DIS_ID", "CCC"}, {"DIS_DATAHORACONEXAO", today(0, 0, 0).addDays(-3)},
                                                  {"DIS_NOMEAMIGAVEL", "CAMINHAO C"}});
    // A connection three days ago comes before AAA's.
    m_dispositivos->BtnAtualizarComputadoresClick(); // CCC is now the first row
    press();
    // Removed at once, so later tests' device lists are as fillFixture left them.
    testdb::exec(*m_check, QStringLiteral("DELETE FROM DISPOSITIVOS WHERE DIS_ID = 'CCC'"));
    const maps::MapRecord &r = map()->record();
    QCOMPARE(find<QLabel>("sLabel24")->text(), QStringLiteral("CAMINHAO C"));
    QVERIFY(r.line.points.isEmpty());
    // With no points the map is not fitted, yet load 3's collection is still marked at its
    // collected place.
    QCOMPARE(r.lastFit, maps::FitTarget::None); // not moved
    QCOMPARE(r.markers.size(), 1);
    QCOMPARE(r.markers[0].position, (maps::LatLng{-20, -48}));
}

// A press while the map is not ready must show only the wait message, even with another device
// selected.
void TstTrajeto::notReadyChangesNothing()
{
    press();
    const maps::MapRecord before = map()->record();
    m_ctx->setMapReady(AppContext::TrajectoryMap, false);
    find<QTableView>("GridComputadorLiberados")->setCurrentIndex(m_dispositivos->grid()->model()->index(1, 0));
    press();
    QCOMPARE(MessageBox::shownTexts(), QStringList{kAguarde});
    QCOMPARE(find<QLabel>("sLabel24")->text(), QStringLiteral("CAMINHAO A"));
    QCOMPARE(map()->record().line.points, before.line.points);
    QCOMPARE(map()->record().markers, before.markers);
}

void TstTrajeto::noDeviceClearsLineAndCaptionKeepsMarkers()
{
    press();
    QCOMPARE(map()->record().markers.size(), 2);
    // An empty devices list: no current device.
    m_ctx->DBColetas()->close();
    m_ctx->DBColetas()->open();
    QVERIFY(!m_dispositivos->QDispositivos()->isOpen());
    press();
    QCOMPARE(MessageBox::shownTexts(), QStringList{kSemDispositivo});
    // The caption and the line are cleared, but the markers from the first press stay.
    QCOMPARE(find<QLabel>("sLabel24")->text(), QString());
    QVERIFY(map()->record().line.points.isEmpty());
    QCOMPARE(map()->record().markers.size(), 2);
}

// Each row breaks one box, and the message must name that box.
void TstTrajeto::invalidPeriodNamesTheBox_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("start date blank") << "sDateEdit1" << "" << "Data Inicial inválida";
    QTest::newRow("start time blank") << "sMaskEdit1" << "" << "Hora Inicial inválida";
    QTest::newRow("end date impossible") << "sDateEdit4" << "30/02/2024" << "Data Final inválida";
    QTest::newRow("end time impossible") << "sMaskEdit2" << "25:00:00" << "Hora Final inválida";
}

void TstTrajeto::invalidPeriodNamesTheBox()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // An empty text leaves the masked box blank.
    m_host->findChild<ui::MaskEdit *>(box)->setText(text);
    press();
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY2(MessageBox::lastText().startsWith(message), qPrintable(MessageBox::lastText()));
    QVERIFY(map()->record().line.points.isEmpty());
}

void TstTrajeto::periodIsReadDayFirst()
{
    // 5 March and 3 May: only a day-first reading of "05/03/2024" keeps them apart.
    const QDateTime march(QDate(2024, 3, 5), QTime(10, 0, 0)), may(QDate(2024, 5, 3), QTime(10, 0, 0));
    testdb::insertRow(*m_check, "RASTREAMENTO", {{"RAS_DISPOSITIVO", "AAA"}, {"RAS_DATAHORA", march}, {"RAS_LATITUDE", -5.0}, {"RAS_LONGITUDE", -3.0}});
    testdb::insertRow(*m_check, "RASTREAMENTO", {{"RAS_DISPOSITIVO", "AAA"}, {"RAS_DATAHORA", may}, {"RAS_LATITUDE", -3.0}, {"RAS_LONGITUDE", -5.0}});
    testdb::insertRow(*m_check, "COLETAS", {{"CAR_CODIGO", 1}, {"COL_SEQU", 50}, {"COL_PRODUTOR", 10}, {"COL_DATAHORA", march},
                                            {"COL_LATITUDE", -5.5}, {"COL_LONGITUDE", -3.5}});
    testdb::insertRow(*m_check, "COLETAS", {{"CAR_CODIGO", 1}, {"COL_SEQU", 51}, {"COL_PRODUTOR", 10}, {"COL_DATAHORA", may},
                                            {"COL_LATITUDE", -3.5}, {"COL_LONGITUDE", -5.5}});
    // Runs on any exit, a failed QCOMPARE included, so the shared fixture is restored.
    auto cleanupRows = qScopeGuard([this] {
        testdb::exec(*m_check, QStringLiteral("DELETE FROM RASTREAMENTO WHERE RAS_DATAHORA < '2025-01-01'"));
        // Fixture collections use sequences 1 to 3, so only the two rows added here match.
        testdb::exec(*m_check, QStringLiteral("DELETE FROM COLETAS WHERE COL_SEQU >= 50"));
    });
    // Only the dates are set; the times keep 00:00:00 and 23:59:59, so the period is all of 5
    // March, and a month-first reading would give 3 May instead.
    find<ui::MaskEdit>("sDateEdit1")->setText(QStringLiteral("05/03/2024"));
    find<ui::MaskEdit>("sDateEdit4")->setText(QStringLiteral("05/03/2024"));
    press();
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::lastText()));
    // Only the March position and the March collection are drawn.
    QCOMPARE(map()->record().line.points, (QList<maps::LatLng>{{-5.0, -3.0}}));
    QCOMPARE(map()->record().markers.size(), 1);
    QCOMPARE(map()->record().markers[0].position, (maps::LatLng{-5.5, -3.5}));
    QCOMPARE(map()->record().markers[0].title, QStringLiteral("FAZENDA BOA VISTA - 05/03/2024 10:00:00"));
}

void TstTrajeto::gravarMapaWritesJpegInHome()
{
    QTemporaryDir home;
    // HOME points to a temporary folder, so the image is written there; it is set back right after
    // the click, before any check can return early.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    const QString path = home.filePath(QStringLiteral("mapa.jpg"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // The host is shown so there is something on screen to save.
    m_host->show();
    m_ctx->setMapReady(AppContext::TrajectoryMap, false); // not looked at
    find<QPushButton>("sBitBtn2")->click();
    qputenv("HOME", oldHome);
    QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Arquivo salvo em ") + path});
    QImage image;
    QVERIFY(image.load(path, "JPG"));
    QVERIFY(!image.isNull());
}

void TstTrajeto::longPathGoesToTheMapInOneCall()
{
    // 20,000 positions of the day, one a second from 01:00:00, between the
    // fixture's first and second points.
    db::Query fill(m_check.get());
    // Keeps ":I", a variable inside the block, from being taken as a client parameter.
    fill.setParamCheck(false);
    fill.setSql(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 20000) DO BEGIN "
                               "INSERT INTO RASTREAMENTO (RAS_DISPOSITIVO, RAS_DATAHORA, RAS_LATITUDE, RAS_LONGITUDE) "
                               "VALUES ('AAA', DATEADD(:I SECOND TO CAST('%1 01:00:00' AS TIMESTAMP)), -17 - :I * 0.0001, -45); "
                               "I = I + 1; END END")
                    .arg(QDate::currentDate().toString(Qt::ISODate)));
    fill.execSql();
    // Commits, so the panel's own connection can read the new rows.
    m_check->defaultTransaction()->commitRetaining();
    auto cleanupRows = qScopeGuard([this] {
        // Longitude -45 is used only by the generated rows.
        testdb::exec(*m_check, QStringLiteral("DELETE FROM RASTREAMENTO WHERE RAS_LONGITUDE = -45"));
    });

    const int callsBefore = map()->record().linePointCalls;
    press();
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::lastText()));
    const maps::MapRecord &r = map()->record();
    QCOMPARE(r.linePointCalls, callsBefore + 1); // one call to the page for the whole path
    // 20,000 generated positions plus the 4 fixture points of the period.
    QCOMPARE(r.line.points.size(), 20004);
    QCOMPARE(r.line.points.first(), (maps::LatLng{-18.1, -46.1}));
    QCOMPARE(r.line.points.at(1), (maps::LatLng{-17, -45}));
    // I = 19999 falls at 06:33:19 with latitude -17 - 19999 × 0.0001 = -18.9999, still before the
    // 10:00:00 point at 0,0.
    QCOMPARE(r.line.points.at(20000), (maps::LatLng{-18.9999, -45}));
    QCOMPARE(r.line.points.last(), (maps::LatLng{-18.4, -46.4}));
    QCOMPARE(r.lastFit, maps::FitTarget::Line);
    QCOMPARE(r.markers.size(), 2);
}

void TstTrajeto::cancelGivesControlBack()
{
    // Skipped unless a database server is reachable.
    if (!testdb::serverAvailable())
        QSKIP("no Firebird server on loopback (ORDALYA_TEST_SERVER)");
    QTemporaryDir dir;
    // A new database on the server, filled with the same fixture, which the panels then open.
    const QString server = testdb::serverConnectionString(testdb::createCollections(dir.path()));
    fillFixture(*testdb::openDatabase(server));
    open(server);
    press();
    const maps::MapRecord drawn = map()->record();
    QCOMPARE(drawn.markers.size(), 2);
    // A separate connection, used to count statements that other connections still have running.
    auto observer = testdb::openDatabase(server);

    // The read is inside a long statement on the server when "Cancelar" is pressed.
    auto inStatement = std::make_shared<std::atomic<bool>>(false);
    // Holds the panel's read inside a long server statement and sets the flag once it is there.
    testui::holdJobsInLongStatement(inStatement);
    // Clears the attach hook on any exit, so later presses are not held.
    auto resetHook = qScopeGuard([] { db::JobControl::setAttachHook({}); });
    // "Cancelar" is clicked as soon as the wait dialog appears.
    testui::cancelWhenWaitDialogShows();
    const int callsBefore = drawn.linePointCalls;
    press();
    // Shows the cancel came while the statement was running.
    QVERIFY(inStatement->load());
    // Control is back without a message; nothing was drawn (the line and the
    // caption were cleared before the read, the markers are those of before).
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QVERIFY(!testui::waitDialog());
    // No line was sent to the page during the cancelled press.
    QCOMPARE(map()->record().linePointCalls, callsBefore);
    QVERIFY(map()->record().line.points.isEmpty());
    QCOMPARE(map()->record().markers, drawn.markers);
    QCOMPARE(find<QLabel>("sLabel24")->text(), QString());
    // Waits up to 30 s each for the server statement and the client jobs to end, so the cancel
    // stopped the work and not just the dialog.
    QTRY_COMPARE_WITH_TIMEOUT(testui::runningStatementsOfOthers(*observer), 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(db::Job::running(), 0, 30000);

    // The next press draws.
    db::JobControl::setAttachHook({});
    press();
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QCOMPARE(map()->record().line.points, drawn.line.points);
    QCOMPARE(find<QLabel>("sLabel24")->text(), QStringLiteral("CAMINHAO A"));
    // Torn down here, while the temporary folder holding the database still exists.
    m_host.reset();
    m_ctx.reset();
}

QTEST_MAIN(TstTrajeto)
#include "tst_trajeto.moc"
