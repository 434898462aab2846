/*
 * Tests TempoRealPage, a real-time positions map, against a temporary database. Its
 * ULTIMA_LOCALIZACAO procedure returns, in ORDEM order, the rows a test inserts into
 * POSICOES_TESTE. Rows are written and cleared through a separate connection, m_check, while the
 * page reads through the AppContext each test builds afresh. The map runs headless, and its
 * record() holds the markers, colours, fits and builds the page requested. Tests drive the page
 * directly with pageChanged() for entering or leaving, simulateLoaded() or activateMap() for map
 * readiness, and Timer1Timer() for each refresh tick, then check the timer and the map.
 */
#include "common/TestDb.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/map/MapView.h"
#include "platform/ui/MessageBox.h"
#include "tracking/TempoRealPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using ui::MessageBox;

namespace {

// The real-time source answers from a table the test fills, in its order.
const char *kTestSource = R"(
CREATE TABLE POSICOES_TESTE (
  ORDEM INTEGER, NOME VARCHAR(50), DATA_HORA TIMESTAMP, LATITUDE DOUBLE PRECISION,
  LONGITUDE DOUBLE PRECISION, DISPOSITIVO VARCHAR(30), EMCARGA CHAR(1), DIFERENCA DOUBLE PRECISION);
SET TERM ^ ;
CREATE OR ALTER PROCEDURE ULTIMA_LOCALIZACAO (PAR1 VARCHAR(30))
RETURNS (NOME VARCHAR(50), DATA_HORA TIMESTAMP, LATITUDE DOUBLE PRECISION, LONGITUDE DOUBLE PRECISION,
         DISPOSITIVO VARCHAR(30), EMCARGA CHAR(1), DIFERENCA DOUBLE PRECISION)
AS
BEGIN
  FOR SELECT NOME, DATA_HORA, LATITUDE, LONGITUDE, DISPOSITIVO, EMCARGA, DIFERENCA
        FROM POSICOES_TESTE WHERE :PAR1 = 'A' ORDER BY ORDEM
      INTO :NOME, :DATA_HORA, :LATITUDE, :LONGITUDE, :DISPOSITIVO, :EMCARGA, :DIFERENCA
  DO SUSPEND;
END^
SET TERM ; ^
)";

// The fixed timestamp for every row. With the pt-BR locale set in initTestCase, marker titles show
// it as day/month/year followed by hours, minutes and seconds.
const QDateTime kWhen(QDate(2024, 5, 6), QTime(7, 8, 9));

} // namespace

// Each test gets a new AppContext and TempoRealPage over the same database file, which is created
// once per run. m_check stays attached for the whole run.
class TstTempoReal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void panelAtStart();
    void mapBuiltOnFirstLoadWhateverTheFlag();
    void refreshColoursAndSkipsZeroZero();
    void emptyResultRemovesMarkersKeepsView();
    void intervalAcrossPagesCheckBoxAndReadyFlag();
    void failedRefreshReleasesBusyMark();

private:
    // Inserts one POSICOES_TESTE row. order sets the ORDEM the procedure sorts by, so markers come
    // back in insertion order. Coordinates, EMCARGA and DIFERENCA are QVariant so tests can pass
    // null.
    void position(int order, const QVariant &lat, const QVariant &lng, const QVariant &emCarga, const QVariant &dif,
                  const QString &name = QStringLiteral("VEICULO"));
    template <typename T> T *find(const char *name) { return m_page->findChild<T *>(QString::fromLatin1(name)); }
    // The page's map and refresh timer, reached through the page's own accessors.
    maps::MapView *map() { return m_page->GMMap3(); }
    QTimer *timer() { return m_page->Timer1(); }

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<db::Database> m_check;
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<TempoRealPage> m_page;
};

void TstTempoReal::initTestCase()
{
    // Brazilian Portuguese locale, so the dates in marker titles use the day-first format the
    // tests compare against.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    maps::MapView::setHeadless(true);
    m_path = testdb::createCollections(m_dir.path());
    testdb::runIsql(m_path, QString::fromUtf8(kTestSource)); // before any attachment of this process
    // The test's own connection, used to fill and clear the positions table.
    m_check = testdb::openDatabase(m_path);
}

void TstTempoReal::init()
{
    MessageBox::setTestMode(true);
    MessageBox::clearShown();
    // Empties the table so every test starts with no positions.
    testdb::exec(*m_check, QStringLiteral("DELETE FROM POSICOES_TESTE"));
    m_ctx = std::make_unique<AppContext>();
    m_ctx->setConfigPath(m_dir.filePath(QStringLiteral("Config_Ordalya.ini")));
    m_ctx->DBColetas()->setDatabaseName(m_path);
    m_ctx->DBColetas()->open();
    m_page = std::make_unique<TempoRealPage>(*m_ctx);
    m_page->resize(1200, 600);
}

void TstTempoReal::cleanup()
{
    // The page was built on *m_ctx, so it is destroyed before the context.
    m_page.reset();
    m_ctx.reset();
    MessageBox::setTestMode(false);
}

void TstTempoReal::position(int order, const QVariant &lat, const QVariant &lng, const QVariant &emCarga,
                            const QVariant &dif, const QString &name)
{
    testdb::insertRow(*m_check, "POSICOES_TESTE", {{"ORDEM", order}, {"NOME", name}, {"DATA_HORA", kWhen}, {"LATITUDE", lat},
                                                   {"LONGITUDE", lng}, {"DISPOSITIVO", "X"}, {"EMCARGA", emCarga},
                                                   {"DIFERENCA", dif}});
}

// Before the page is entered: automatic refresh is ticked, the Listar group is disabled with its
// first option chosen, the four legends carry their colours, and the timer is stopped at 5000 ms.
void TstTempoReal::panelAtStart()
{
    QVERIFY(find<QCheckBox>("sCheckBox1")->isChecked());
    QCOMPARE(find<QCheckBox>("sCheckBox1")->text(), QStringLiteral("Atualizar Automaticamente"));
    auto *listar = find<QGroupBox>("sRadioGroup2");
    QCOMPARE(listar->title(), QStringLiteral("Listar"));
    QVERIFY(!listar->isEnabled());
    QVERIFY(find<QRadioButton>("sRadioGroup2_0")->isChecked());
    const QStringList legends{"Em carga - Comunicação a menos de 10 minutos.", "Em carga - Comunicação a mais de 10 minutos.",
                              "Sem carga - Comunicação a menos de 10 minutos.", "Sem carga - Comunicação a mais de 10 minutos."};
    const char *names[] = {"sLabel25", "sLabel26", "sLabel27", "sLabel28"};
    const char *colours[] = {"#008000", "#0000ff", "#ffff00", "#ff0000"};
    for (int i = 0; i < 4; ++i) {
        auto *l = find<QLabel>(names[i]);
        QCOMPARE(l->text(), legends[i]);
        QVERIFY(l->styleSheet().contains(QLatin1String(colours[i])));
    }
    QVERIFY(!timer()->isActive());
    QCOMPARE(timer()->interval(), 5000);
}

void TstTempoReal::mapBuiltOnFirstLoadWhateverTheFlag()
{
    QVERIFY(!m_ctx->mapReady(AppContext::RealTimeMap));
    // The page builds the map on its first load even when the signal's flag is false, and does so
    // at zoom 1.
    emit map()->afterPageLoaded(false);
    QCOMPARE(map()->record().buildCount, 1);
    QCOMPARE(map()->record().zoom, std::optional<int>(1));
    // A later completed load does not rebuild the map, and it sets the ready flag.
    map()->simulateLoaded();
    QCOMPARE(map()->record().buildCount, 1);
    QVERIFY(m_ctx->mapReady(AppContext::RealTimeMap));
}

void TstTempoReal::refreshColoursAndSkipsZeroZero()
{
    // colour is the expected marker colour, where nullopt means a standard, uncoloured marker;
    // marker false means the row draws no marker at all.
    struct Row {
        QVariant lat, lng, carga, dif;
        std::optional<QColor> colour; // nullopt = no marker expected ... see below
        bool marker;
    };
    // The colour rule the rows show: EMCARGA "S" with DIFERENCA up to 30 is green and above 30 is
    // blue; "N" up to 30 is yellow and above 30 is red. A null DIFERENCA counts as within 30, and
    // EMCARGA "s", empty or null gives a standard marker.
    const QColor green(0, 0x80, 0), blue(0, 0, 0xFF), yellow(0xFF, 0xFF, 0), red(0xFF, 0, 0);
    // A row with both coordinates at 0 is skipped without shifting the later rows, while a single
    // coordinate at 0 still gives a marker.
    const QList<Row> rows{
        {-18.1, -46.1, "S", 0.0, green, true},
        {-18.2, -46.2, "S", 30.0, green, true},
        {0.0, 0.0, "N", 99.0, std::nullopt, false}, // skipped, colours not shifted
        {-18.3, -46.3, "S", 30.5, blue, true},
        {-18.4, -46.4, "N", 30.0, yellow, true},
        {-18.5, -46.5, "N", 30.5, red, true},
        {0.0, -46.6, "s", 0.0, std::nullopt, true},   // one coordinate at 0: a marker
        {-18.7, 0.0, "", 0.0, std::nullopt, true},
        {-18.8, -46.8, QVariant(), QVariant(), std::nullopt, true},
        {-18.9, -46.9, "N", QVariant(), yellow, true},
        {-19.0, -47.0, "S", 10.5, green, true},
    };
    for (int i = 0; i < rows.size(); ++i)
        position(i, rows[i].lat, rows[i].lng, rows[i].carga, rows[i].dif, QStringLiteral("V%1").arg(i));

    // The map is ready and the page entered, then one tick runs. A successful refresh raises the
    // interval from 5000 to 30000 ms and clears busy().
    map()->simulateLoaded();
    m_page->pageChanged(true);
    m_page->Timer1Timer();
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::lastText()));
    QCOMPARE(timer()->interval(), 30000);
    QVERIFY(!m_page->busy());

    const maps::MapRecord &r = map()->record();
    // m walks the recorded markers in row order and advances only for rows that should have one.
    int m = 0;
    for (int i = 0; i < rows.size(); ++i) {
        if (!rows[i].marker)
            continue;
        QVERIFY2(m < r.markers.size(), qPrintable(QString::number(i)));
        const maps::MapMarker &marker = r.markers[m++];
        QCOMPARE(marker.position, (maps::LatLng{rows[i].lat.toDouble(), rows[i].lng.toDouble()}));
        QCOMPARE(marker.title, QStringLiteral("V%1 - 06/05/2024 07:08:09").arg(i));
        if (rows[i].colour) {
            QCOMPARE(marker.type, maps::MarkerType::Colored);
            QCOMPARE(marker.primaryColor, *rows[i].colour);
        } else {
            QCOMPARE(marker.type, maps::MarkerType::Standard);
        }
    }
    QCOMPARE(r.markers.size(), m);
    // After a refresh the view is fitted to the markers' bounds.
    QCOMPARE(r.lastFit, maps::FitTarget::Markers);
    QCOMPARE(r.lastFitBounds, r.markerBounds());
}

void TstTempoReal::emptyResultRemovesMarkersKeepsView()
{
    position(0, -18.1, -46.1, "S", 0.0);
    position(1, -19.1, -47.1, "N", 50.0);
    map()->simulateLoaded();
    m_page->pageChanged(true);
    m_page->Timer1Timer();
    QCOMPARE(map()->record().markers.size(), 2);
    const auto bounds = map()->record().lastFitBounds;
    // With the table emptied, the next refresh removes every marker but does not refit, so the
    // view keeps the old bounds.
    testdb::exec(*m_check, QStringLiteral("DELETE FROM POSICOES_TESTE"));
    m_page->Timer1Timer();
    QVERIFY(map()->record().markers.isEmpty());
    QCOMPARE(map()->record().lastFitBounds, bounds);
    // Leaving the page keeps what was drawn.
    position(0, -18.1, -46.1, "S", 0.0);
    m_page->Timer1Timer();
    // Calling pageChanged(false) after a refresh keeps the one marker already drawn.
    m_page->pageChanged(false);
    QCOMPARE(map()->record().markers.size(), 1);
}

void TstTempoReal::intervalAcrossPagesCheckBoxAndReadyFlag()
{
    position(0, -18.1, -46.1, "S", 0.0);
    int refreshes = 0;
    // Each refresh is counted through the opened signal of the page's query.
    connect(m_page->QTempoReal(), &db::Query::opened, this, [&] { ++refreshes; });
    auto *autoBox = find<QCheckBox>("sCheckBox1");

    struct Step {
        const char *what;
        std::function<void()> act;
        bool active;
        int interval;
        int refreshes;
    };
    // Entering the page starts the timer without changing its interval, and leaving stops it but
    // keeps the interval. A tick refreshes only when the map is ready and automatic refresh is
    // ticked. A refresh sets 30000 ms, and a tick that skips sets 5000 ms. activateMap() on an
    // already loaded map sets the ready flag again once events are processed.
    const QList<Step> steps{
        {"enter the page: timer on, interval untouched", [&] { m_page->pageChanged(true); }, true, 5000, 0},
        {"tick before the map is ready", [&] { m_page->Timer1Timer(); }, true, 5000, 0},
        {"map activated, its page completes", [&] { m_page->activateMap(); map()->simulateLoaded(); }, true, 5000, 0},
        {"tick refreshes", [&] { m_page->Timer1Timer(); }, true, 30000, 1},
        {"tick refreshes again", [&] { m_page->Timer1Timer(); }, true, 30000, 2},
        {"leave the page: timer off, interval kept", [&] { m_page->pageChanged(false); }, false, 30000, 2},
        {"back on the page: the 30 s interval resumes", [&] { m_page->pageChanged(true); }, true, 30000, 2},
        {"tick refreshes", [&] { m_page->Timer1Timer(); }, true, 30000, 3},
        {"leave and come back after a refresh", [&] { m_page->pageChanged(false); m_page->pageChanged(true); }, true, 30000, 3},
        {"untick automatic refreshing", [&] { autoBox->setChecked(false); }, true, 30000, 3},
        {"tick without automatic refreshing", [&] { m_page->Timer1Timer(); }, true, 5000, 3},
        {"another one", [&] { m_page->Timer1Timer(); }, true, 5000, 3},
        {"tick it again", [&] { autoBox->setChecked(true); }, true, 5000, 3},
        {"next tick refreshes", [&] { m_page->Timer1Timer(); }, true, 30000, 4},
        {"map ready flag cleared by a new start-up", [&] { m_ctx->setMapReady(AppContext::RealTimeMap, false); }, true, 30000, 4},
        {"tick without the ready flag", [&] { m_page->Timer1Timer(); }, true, 5000, 4},
        // The start-up activates the loaded map again: it tells it is ready.
        {"start-up activates the map again", [&] { m_page->activateMap(); QCoreApplication::processEvents(); }, true, 5000, 4},
        {"the ready map refreshes again", [&] { m_page->Timer1Timer(); }, true, 30000, 5},
    };
    // Each step runs, then the timer's active state, its interval and the refresh count are
    // checked against the row, which is named by its text on failure.
    for (const Step &s : steps) {
        s.act();
        QVERIFY2(timer()->isActive() == s.active, s.what);
        QVERIFY2(timer()->interval() == s.interval, s.what);
        QVERIFY2(refreshes == s.refreshes, s.what);
    }
    QVERIFY(MessageBox::shown().isEmpty());
}

void TstTempoReal::failedRefreshReleasesBusyMark()
{
    position(0, -18.1, -46.1, "S", 0.0);
    map()->simulateLoaded();
    m_page->pageChanged(true);
    m_page->Timer1Timer();
    QCOMPARE(map()->record().markers.size(), 1);

    m_ctx->DBColetas()->close(); // the database is unreachable
    m_page->Timer1Timer();
    // The first failure shows one Error box, clears busy(), keeps the earlier markers and leaves
    // the interval at 30000 ms.
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().kind, MessageBox::Error);
    QVERIFY(!m_page->busy());
    QCOMPARE(map()->record().markers.size(), 1); // the previous refresh stays
    QCOMPARE(timer()->interval(), 30000);
    // The same outage: the status line says so, no further box.
    m_page->Timer1Timer();
    m_page->Timer1Timer();
    QCOMPARE(MessageBox::shown().size(), 1);
    // failing() stays set while the outage lasts, and the status line repeats the box's text.
    QVERIFY(m_page->failing());
    QVERIFY(!m_page->statusLine()->isHidden());
    QVERIFY(m_page->statusLine()->text().contains(MessageBox::shown().first().text));

    // Back by itself at the next tick once the database answers.
    m_ctx->DBColetas()->open();
    position(1, -19.1, -47.1, "N", 40.0);
    // The first good tick refreshes both rows, clears failing() and hides the status line, all
    // without another box.
    m_page->Timer1Timer();
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(map()->record().markers.size(), 2);
    QVERIFY(!m_page->failing());
    QVERIFY(m_page->statusLine()->isHidden());

    // A new outage brings one new message.
    m_ctx->DBColetas()->close();
    // Two failing ticks in the new outage add exactly one box.
    m_page->Timer1Timer();
    m_page->Timer1Timer();
    QCOMPARE(MessageBox::shown().size(), 2);
    m_ctx->DBColetas()->open();
}

QTEST_MAIN(TstTempoReal)
#include "tst_temporeal.moc"
