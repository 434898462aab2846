// The real map page in Qt WebEngine (offscreen): what was asked through the
// C++ API, queued calls included, is what the page shows.
#include "platform/map/MapView.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

#include <cmath>

using namespace maps;

namespace {

// Loading a browser page may take long on a busy machine; this is a wait, not a measure.
constexpr int LoadWait = 180000;

QJsonObject pageState(MapView &view)
{
    QString json;
    bool done = false;
    view.runScript(QStringLiteral("ordalya.state()"), [&](const QVariant &v) {
        json = v.toString();
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, LoadWait))
        return {};
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// The page's markers and line against the record.
void compareWithRecord(const QJsonObject &st, const MapRecord &rec)
{
    const QJsonArray markers = st[QStringLiteral("markers")].toArray();
    QCOMPARE(markers.size(), rec.markers.size());
    QCOMPARE(st[QStringLiteral("markerIconsInPage")].toInt(), int(rec.markers.size()));
    for (int i = 0; i < markers.size(); ++i) {
        const QJsonObject m = markers[i].toObject();
        const MapMarker &r = rec.markers[i];
        QCOMPARE(m[QStringLiteral("lat")].toDouble(), r.position.lat);
        QCOMPARE(m[QStringLiteral("lng")].toDouble(), r.position.lng);
        QCOMPARE(m[QStringLiteral("title")].toString(), r.title);
        QVERIFY(m[QStringLiteral("inPage")].toBool());
        QCOMPARE(m[QStringLiteral("colored")].toBool(), r.type == MarkerType::Colored);
        if (r.type == MarkerType::Colored)
            QCOMPARE(m[QStringLiteral("fill")].toString(), r.primaryColor.name().toUpper());
        else
            QVERIFY(m[QStringLiteral("fill")].isNull()); // the standard pin
    }

    const QJsonObject line = st[QStringLiteral("line")].toObject();
    const QJsonArray points = line[QStringLiteral("points")].toArray();
    QCOMPARE(points.size(), rec.line.points.size());
    for (int i = 0; i < points.size(); ++i) {
        QCOMPARE(points[i][0].toDouble(), rec.line.points[i].lat);
        QCOMPARE(points[i][1].toDouble(), rec.line.points[i].lng);
    }
    QCOMPARE(line[QStringLiteral("color")].toString(), rec.line.style.strokeColor.name().toUpper());
    QCOMPARE(line[QStringLiteral("weight")].toInt(), rec.line.style.strokeWeight);
    QCOMPARE(line[QStringLiteral("opacity")].toDouble(), rec.line.style.strokeOpacity);

    const QJsonValue arrow = st[QStringLiteral("arrow")];
    QCOMPARE(!arrow.isNull(), rec.line.hasArrow());
    if (rec.line.hasArrow()) {
        const QJsonObject a = arrow.toObject();
        QCOMPARE(a[QStringLiteral("lat")].toDouble(), rec.line.points.last().lat);
        QCOMPARE(a[QStringLiteral("lng")].toDouble(), rec.line.points.last().lng);
        QCOMPARE(a[QStringLiteral("stroke")].toString(), rec.line.style.arrow.strokeColor.name().toUpper());
        QCOMPARE(a[QStringLiteral("fill")].toString(), rec.line.style.arrow.fillColor.name().toUpper());
        QVERIFY(a[QStringLiteral("inPage")].toBool());
    }
}

bool contains(const QJsonObject &st, const LatLng &p)
{
    const QJsonArray b = st[QStringLiteral("bounds")].toArray();
    return b.size() == 4 && p.lat >= b[0].toDouble() && p.lng >= b[1].toDouble()
        && p.lat <= b[2].toDouble() && p.lng <= b[3].toDouble();
}

} // namespace

class TstMapPage : public QObject {
    Q_OBJECT
private slots:
    void queuedAndLaterCallsReachThePage();
    void fitsWithoutTiles();
    void reloadRedrawsFromTheRecord();
    void tileSourceFromSettings();
    void threeMapsLoadTogether();
    void fitWhileHiddenHoldsWhenShown();
    void longPathInOneBatch();
};

void TstMapPage::queuedAndLaterCallsReachThePage()
{
    MapView view(MapView::Mode::Browser);
    QVERIFY(!view.isHeadless());
    view.resize(800, 600);
    view.show();
    int firstLoads = 0;
    connect(&view, &MapView::afterPageLoaded, this, [&](bool first) {
        if (first && ++firstLoads == 1) {
            view.build();
            view.setZoom(1);
        }
    });
    QSignalSpy complete(&view, &MapView::downloadComplete);

    // Before the page exists: all of this is queued.
    view.addMarker(-23.55, -46.63, QStringLiteral("Estabelecimendo do Produtor"));
    view.setMarkerType(0, MarkerType::Colored);
    view.setMarkerColor(0, QColor(255, 255, 0));
    view.addMarker(-23.60, -46.70, QStringLiteral("Aço & \"Leite\" <São> d'Oeste"));
    view.addLinePoint(-23.50, -46.60);
    view.addLinePoint(-23.52, -46.65);
    view.centerOnMarker(1);
    QVERIFY(!view.isPageReady());

    view.activate();
    QTRY_VERIFY_WITH_TIMEOUT(complete.size() == 1, LoadWait);
    QVERIFY(view.isPageReady());
    QCOMPARE(firstLoads, 1);

    // After the load: run at once.
    view.addMarker(0.0, -46.0, QStringLiteral("Local da Coleta"));
    view.setMarkerType(2, MarkerType::Colored);
    view.setMarkerColor(2, QColor(0, 0, 255));
    view.addLinePoint(-23.58, -46.61);

    QJsonObject st = pageState(view);
    QVERIFY(!st.isEmpty());
    QVERIFY(st[QStringLiteral("built")].toBool());
    QCOMPARE(st[QStringLiteral("zoom")].toInt(), 1);
    QCOMPARE(st[QStringLiteral("background")].toString(), QStringLiteral("rgb(239, 240, 238)"));
    QCOMPARE(st[QStringLiteral("tileLayers")].toInt(), 0); // no tile source configured
    compareWithRecord(st, view.record());
    QVERIFY(st[QStringLiteral("arrow")].toObject()[QStringLiteral("angle")].isDouble());

    // A colour change on a coloured pin, and a pin back to standard.
    view.setMarkerColor(0, QColor(0, 128, 0));
    view.setMarkerType(2, MarkerType::Standard);
    view.clearLinePoints();
    view.addLinePoint(-23.5, -46.6);
    compareWithRecord(pageState(view), view.record());

    // Clearing empties the page too.
    view.clearMarkers();
    view.clearLinePoints();
    st = pageState(view);
    compareWithRecord(st, view.record());
    QCOMPARE(st[QStringLiteral("markerIconsInPage")].toInt(), 0);

    // The snapshot is the view's size; its pixels depend on the platform's compositing.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mapa.jpg"));
    QVERIFY(view.saveJpeg(path));
    QImage image;
    QVERIFY(image.load(path, "JPG"));
    QCOMPARE(image.size(), view.size());
}

void TstMapPage::fitsWithoutTiles()
{
    MapView view(MapView::Mode::Browser);
    view.resize(600, 400);
    view.show();
    connect(&view, &MapView::afterPageLoaded, this, [&](bool first) {
        if (first) {
            view.build();
            view.setZoom(1);
        }
    });
    QSignalSpy complete(&view, &MapView::downloadComplete);
    view.activate();
    QTRY_VERIFY_WITH_TIMEOUT(complete.size() == 1, LoadWait);

    // One marker: the fit goes to the closest level, a real number.
    view.addMarker(-21.0, -47.0, QStringLiteral("só um"));
    QVERIFY(view.fitToMarkers());
    QJsonObject st = pageState(view);
    QCOMPARE(st[QStringLiteral("zoom")].toInt(), view.settings().maxZoom);
    QVERIFY(contains(st, {-21.0, -47.0}));

    // A line across a state: every point in view, centred on its box.
    const QList<LatLng> pts{{-20.0, -50.0}, {-22.5, -44.0}, {-21.0, -48.0}};
    for (const LatLng &p : pts)
        view.addLinePoint(p.lat, p.lng);
    QVERIFY(view.fitToLine());
    st = pageState(view);
    for (const LatLng &p : pts)
        QVERIFY(contains(st, p));
    QVERIFY(st[QStringLiteral("zoom")].toInt() < view.settings().maxZoom);

    view.setZoom(9);
    QVERIFY(view.centerOnLine());
    st = pageState(view);
    QCOMPARE(st[QStringLiteral("zoom")].toInt(), 9);
    const QJsonArray c = st[QStringLiteral("center")].toArray();
    QVERIFY(qAbs(c[0].toDouble() - view.record().center->lat) < 0.01);
    QVERIFY(qAbs(c[1].toDouble() - view.record().center->lng) < 0.01);

    // Nothing to fit: the view stays.
    view.clearLinePoints();
    QVERIFY(!view.fitToLine());
    const QJsonObject after = pageState(view);
    QCOMPARE(after[QStringLiteral("zoom")].toInt(), 9);
}

void TstMapPage::reloadRedrawsFromTheRecord()
{
    MapView view(MapView::Mode::Browser);
    view.resize(600, 400);
    view.show();
    QList<bool> loads;
    connect(&view, &MapView::afterPageLoaded, this, [&](bool first) {
        loads << first;
        if (first) {
            view.build();
            view.setZoom(1);
        }
    });
    QSignalSpy complete(&view, &MapView::downloadComplete);
    view.activate();
    QTRY_VERIFY_WITH_TIMEOUT(complete.size() == 1, LoadWait);

    view.addMarker(-10, -40, QStringLiteral("a"));
    view.addMarker(-11, -41, QStringLiteral("b"));
    view.setMarkerType(1, MarkerType::Colored);
    view.setMarkerColor(1, QColor(255, 0, 0));
    view.addLinePoint(-10, -40);
    view.addLinePoint(-11, -41);
    view.setZoom(6);

    view.webView()->reload();
    QTRY_VERIFY_WITH_TIMEOUT(complete.size() == 2, LoadWait);
    QCOMPARE(loads, (QList<bool>{true, false}));
    const QJsonObject st = pageState(view);
    QVERIFY(st[QStringLiteral("built")].toBool());
    QCOMPARE(st[QStringLiteral("zoom")].toInt(), 6);
    compareWithRecord(st, view.record());
}

void TstMapPage::tileSourceFromSettings()
{
    MapView view(MapView::Mode::Browser);
    view.resize(600, 400);
    view.show();
    MapSettings s;
    // An address that never answers here: the background shows, the drawing still works.
    s.imageryUrl = QStringLiteral("https://tiles.invalid/sat/{z}/{x}/{y}.jpg?key={key}");
    s.labelsUrl = QStringLiteral("https://tiles.invalid/lbl/{z}/{x}/{y}.png?key={key}&hl={lang}");
    s.accessKey = QStringLiteral("AIzaSyA-0123456789abcdefghijklmnopqrstu");
    s.attribution = QStringLiteral("Imagens de teste");
    view.setSettings(s);
    connect(&view, &MapView::afterPageLoaded, this, [&](bool first) {
        if (first) {
            view.build();
            view.setZoom(1);
        }
    });
    QSignalSpy complete(&view, &MapView::downloadComplete);
    view.activate();
    QTRY_VERIFY_WITH_TIMEOUT(complete.size() == 1, LoadWait);
    view.addMarker(-21, -47, QStringLiteral("m"));
    view.addLinePoint(-21, -47);
    view.addLinePoint(-22, -48);

    QJsonObject st = pageState(view);
    QCOMPARE(st[QStringLiteral("tileLayers")].toInt(), 2);
    QCOMPARE(st[QStringLiteral("lang")].toString(), QStringLiteral("pt-BR"));
    QCOMPARE(st[QStringLiteral("zoomInTitle")].toString(), QStringLiteral("Aproximar"));
    QCOMPARE(st[QStringLiteral("background")].toString(), QStringLiteral("rgb(239, 240, 238)"));
    const QJsonArray urls = st[QStringLiteral("tileUrls")].toArray();
    QVERIFY(!urls.isEmpty());
    bool imagery = false, labels = false;
    for (const QJsonValue &u : urls) {
        const QString url = u.toString();
        QVERIFY2(url.contains(QStringLiteral("key=") + s.accessKey), qPrintable(url));
        imagery = imagery || url.startsWith(QStringLiteral("https://tiles.invalid/sat/1/"));
        labels = labels || (url.startsWith(QStringLiteral("https://tiles.invalid/lbl/1/")) && url.endsWith(QStringLiteral("&hl=pt-BR")));
    }
    QVERIFY(imagery && labels);
    compareWithRecord(st, view.record());

    // New settings on a built map take effect at once.
    MapSettings none;
    none.background = QColor(255, 255, 255);
    view.setSettings(none);
    st = pageState(view);
    QCOMPARE(st[QStringLiteral("tileLayers")].toInt(), 0);
    QCOMPARE(st[QStringLiteral("background")].toString(), QStringLiteral("rgb(255, 255, 255)"));
    compareWithRecord(st, view.record());
}

void TstMapPage::threeMapsLoadTogether()
{
    MapView a(MapView::Mode::Browser), b(MapView::Mode::Browser), c(MapView::Mode::Browser);
    QList<MapView *> maps{&a, &b, &c};
    QList<QSignalSpy *> spies;
    for (MapView *m : maps) {
        m->resize(400, 300);
        if (m != &c) // a map on a page not in front is not shown, and still loads
            m->show();
        m->addMarker(1, 2, QStringLiteral("m"));
        spies << new QSignalSpy(m, &MapView::downloadComplete);
        m->activate();
    }
    for (QSignalSpy *s : spies)
        QTRY_VERIFY_WITH_TIMEOUT(s->size() == 1, LoadWait);
    for (MapView *m : maps)
        QCOMPARE(pageState(*m)[QStringLiteral("markers")].toArray().size(), 1);
    qDeleteAll(spies);
}

void TstMapPage::fitWhileHiddenHoldsWhenShown()
{
    // As on a page that is not in front: loaded, built and fitted before it is ever shown.
    MapView view(MapView::Mode::Browser);
    connect(&view, &MapView::afterPageLoaded, this, [&](bool first) {
        if (first) {
            view.build();
            view.setZoom(1);
        }
    });
    QSignalSpy complete(&view, &MapView::downloadComplete);
    view.activate();
    QTRY_VERIFY_WITH_TIMEOUT(complete.size() == 1, LoadWait);
    const QList<LatLng> pts{{-20.0, -50.0}, {-20.5, -49.0}, {-21.0, -49.5}};
    for (const LatLng &p : pts)
        view.addLinePoint(p.lat, p.lng);
    QVERIFY(view.fitToLine());

    view.resize(640, 480);
    view.show();
    QVERIFY(QTest::qWaitFor([&] {
        const QJsonArray size = pageState(view)[QStringLiteral("size")].toArray();
        // The page takes its new size when its resize event has run.
        return size.size() == 2 && size[0].toInt() == 640 && size[1].toInt() == 480;
    }, LoadWait));
    const QJsonObject st = pageState(view);
    for (const LatLng &p : pts)
        QVERIFY2(contains(st, p), QJsonDocument(st).toJson().constData());
    QVERIFY(st[QStringLiteral("zoom")].toInt() > 5); // fitted to the line, not the world
}

void TstMapPage::longPathInOneBatch()
{
    MapView view(MapView::Mode::Browser);
    view.resize(640, 480);
    view.show();
    connect(&view, &MapView::afterPageLoaded, this, [&](bool first) {
        if (first)
            view.build();
    });
    QSignalSpy complete(&view, &MapView::downloadComplete);
    view.activate();
    QTRY_VERIFY_WITH_TIMEOUT(complete.size() == 1, LoadWait);

    // A day of positions every 4 seconds, after two points sent one by one.
    view.addLinePoint(-18.0, -46.0);
    view.addLinePoint(-18.001, -46.001);
    QList<LatLng> day;
    for (int i = 0; i < 20000; ++i)
        day.append({-18.9 + (i % 2000) * 0.0001 + (i / 2000) * 0.002, -46.0 - ((i / 7) % 500) * 0.0002});
    view.addLinePoints(day);
    // A position that is not a number is left out of the page, not the batch.
    view.addLinePoints({{std::nan(""), 1}, {-19.0, -47.0}});
    QVERIFY(view.fitToLine());

    const QJsonObject st = pageState(view);
    const QJsonArray points = st[QStringLiteral("line")].toObject()[QStringLiteral("points")].toArray();
    QCOMPARE(points.size(), 20003);
    QCOMPARE(view.record().line.points.size(), 20004);
    QCOMPARE(points[1][0].toDouble(), -18.001);
    QCOMPARE(points[2][0].toDouble(), day.first().lat);
    QCOMPARE(points[20001][1].toDouble(), day.last().lng);
    QCOMPARE(points[20002][0].toDouble(), -19.0);
    const QJsonObject arrow = st[QStringLiteral("arrow")].toObject();
    QCOMPARE(arrow[QStringLiteral("lat")].toDouble(), -19.0);
    QVERIFY(contains(st, day.at(10000)));
}

QTEST_MAIN(TstMapPage)
#include "tst_mappage.moc"
