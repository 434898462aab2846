// The map view's record and signals, without a web engine.
#include "platform/map/MapView.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace maps;

// Registering LatLng lets QTest data columns and QFETCH carry coordinates, as the arrow rows below
// do with QList<LatLng>.
Q_DECLARE_METATYPE(maps::LatLng)

class TstMapView : public QObject {
    Q_OBJECT
private slots:
    // Headless mode is switched on once for the whole run, so every MapView constructed below
    // without a mode argument starts with no browser.
    void initTestCase() { MapView::setHeadless(true); }
    // Runs after each test function, so the auto-load that activateOnceAndAutoLoad switches on
    // cannot reach other tests, which expect loads only from simulateLoaded.
    void cleanup() { MapView::setHeadlessAutoLoad(false); }

    void headlessCreatesNoBrowser();
    void defaultsAreTheProgramsMapSettings();
    void markersAreNumberedInOrderAndColoured();
    void markerCallsOutsideTheSetChangeNothing_data();
    void markerCallsOutsideTheSetChangeNothing();
    void centreAndFitOnMarkers();
    void lineKeepsPointsInOrder();
    void arrowNeedsADirection_data();
    void arrowNeedsADirection();
    void centreAndFitOnLine();
    void loadSignalsAndFirstFlag();
    void activateOnceAndAutoLoad();
    void saveJpegWritesTheView();
};

void TstMapView::headlessCreatesNoBrowser()
{
    // A view built with no mode follows the global headless flag set in initTestCase.
    MapView view;
    QVERIFY(view.isHeadless());
    QVERIFY(!view.webView());
    MapView explicitHeadless(MapView::Mode::Headless);
    QVERIFY(explicitHeadless.isHeadless());

    // Scripts get an answer at once rather than waiting for a page that never comes.
    bool answered = false;
    // The callback must run before runScript returns and must receive an invalid QVariant;
    // answered is true only when both hold.
    view.runScript(QStringLiteral("1"), [&](const QVariant &v) { answered = !v.isValid(); });
    QVERIFY(answered);
}

void TstMapView::defaultsAreTheProgramsMapSettings()
{
    MapView view;
    const MapSettings s = view.settings();
    QCOMPARE(s.language, QStringLiteral("pt-BR"));
    QCOMPARE(s.background, QColor(239, 240, 238));
    QVERIFY(s.imageryUrl.isEmpty() && s.labelsUrl.isEmpty());

    // The default line is opaque red at weight 2, with a closed forward arrow in green at weight 3
    // whose repeatPixels is 0.
    const LineStyle &line = view.record().line.style;
    QCOMPARE(line.strokeColor, QColor(0xFF, 0, 0));
    QCOMPARE(line.strokeOpacity, 1.0);
    QCOMPARE(line.strokeWeight, 2);
    QVERIFY(line.arrow.forwardClosed);
    QCOMPARE(line.arrow.strokeColor, QColor(0, 0x80, 0));
    QCOMPARE(line.arrow.strokeWeight, 3);
    QCOMPARE(line.arrow.fillOpacity, 1.0);
    QCOMPARE(line.arrow.strokeOpacity, 1.0);
    QCOMPARE(line.arrow.repeatPixels, 0);

    QCOMPARE(view.record().active, false);
    QCOMPARE(view.record().built, false);
    // zoom is optional and unset until setZoom is called.
    QVERIFY(!view.record().zoom);
}

void TstMapView::markersAreNumberedInOrderAndColoured()
{
    MapView view;
    // addMarker returns the new marker's number, which is its position in insertion order: 0 for
    // the first, 1 for the second.
    QCOMPARE(view.addMarker(-23.5, -46.6, QStringLiteral("Estabelecimendo do Produtor")), 0);
    QCOMPARE(view.addMarker(0.0, -46.7, QStringLiteral("Local da Coleta")), 1);
    QVERIFY(view.setMarkerType(1, MarkerType::Colored));
    QVERIFY(view.setMarkerColor(1, QColor(0, 0, 255)));

    const auto &m = view.record().markers;
    QCOMPARE(m.size(), 2);
    QCOMPARE(m[0].number, 0);
    QCOMPARE(m[0].position, (LatLng{-23.5, -46.6}));
    QCOMPARE(m[0].title, QStringLiteral("Estabelecimendo do Produtor"));
    QCOMPARE(m[0].type, MarkerType::Standard);
    QCOMPARE(m[1].number, 1);
    QCOMPARE(m[1].position, (LatLng{0.0, -46.7}));
    QCOMPARE(m[1].type, MarkerType::Colored);
    QCOMPARE(m[1].primaryColor, QColor(0, 0, 255));

    // After a clear, numbering starts again at 0.
    view.clearMarkers();
    QVERIFY(view.record().markers.isEmpty());
    // A marker added after the clear gets the Standard type again, so the earlier Colored setting
    // on number 1 does not carry over.
    QCOMPARE(view.addMarker(1, 2, QStringLiteral("x")), 0);
    QCOMPARE(view.record().markers[0].type, MarkerType::Standard);
}

void TstMapView::markerCallsOutsideTheSetChangeNothing_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("negative") << -1;
    // With two markers, 2 is the first number that does not exist.
    QTest::newRow("one past the end") << 2;
    QTest::newRow("far") << 1000;
}

void TstMapView::markerCallsOutsideTheSetChangeNothing()
{
    QFETCH(int, number);
    MapView view;
    view.addMarker(1, 1, QStringLiteral("a"));
    view.addMarker(2, 2, QStringLiteral("b"));
    const QList<MapMarker> before = view.record().markers;

    // Each call returns false, and the list still compares equal to the copy taken before, so a
    // failed call changes no marker.
    QVERIFY(!view.setMarkerType(number, MarkerType::Colored));
    QVERIFY(!view.setMarkerColor(number, Qt::green));
    QVERIFY(!view.centerOnMarker(number));
    QCOMPARE(view.record().markers, before);
    // A failed centerOnMarker also leaves the centre unset.
    QVERIFY(!view.record().center);
}

void TstMapView::centreAndFitOnMarkers()
{
    MapView view;
    // Nothing to fit: the view stays where it was.
    QVERIFY(!view.fitToMarkers());
    QCOMPARE(view.record().lastFit, FitTarget::None);
    QVERIFY(!view.record().center);

    view.addMarker(-20, -50, QStringLiteral("a"));
    view.addMarker(-22, -44, QStringLiteral("b"));
    view.addMarker(-21, -47, QStringLiteral("c"));
    // Centres on marker 1's own position, -22, -44.
    QVERIFY(view.centerOnMarker(1));
    QCOMPARE(*view.record().center, (LatLng{-22, -44}));

    QVERIFY(view.fitToMarkers());
    QCOMPARE(view.record().lastFit, FitTarget::Markers);
    // The bounds run from the lowest to the highest latitude and longitude: lat -22..-20, lng
    // -50..-44.
    QCOMPARE(*view.record().lastFitBounds, (LatLngBounds{-22, -50, -20, -44}));
    // The centre after the fit is the middle of those bounds: (-22 + -20) / 2 = -21 and (-50 +
    // -44) / 2 = -47.
    QCOMPARE(*view.record().center, (LatLng{-21, -47}));

    // Clearing the markers and fitting again leaves the last fit as it was.
    view.clearMarkers();
    // The failed fit keeps the previous lastFitBounds.
    QVERIFY(!view.fitToMarkers());
    QCOMPARE(*view.record().lastFitBounds, (LatLngBounds{-22, -50, -20, -44}));
}

void TstMapView::lineKeepsPointsInOrder()
{
    MapView view;
    view.addLinePoint(-20, -50);
    view.addLinePoint(0, 0); // a point at 0,0 is a point like any other
    view.addLinePoint(-20, -50);
    // Repeated points and the point 0,0 are both kept, in the order they were added.
    QCOMPARE(view.record().line.points, (QList<LatLng>{{-20, -50}, {0, 0}, {-20, -50}}));
    view.clearLinePoints();
    QVERIFY(view.record().line.points.isEmpty());
    QVERIFY(!view.record().line.hasArrow());

    // Markers and line are independent.
    view.addMarker(1, 1, QStringLiteral("m"));
    // A line point at the same place as a marker is kept in a separate list, and clearing one list
    // leaves the other alone.
    view.addLinePoint(1, 1);
    view.clearLinePoints();
    QCOMPARE(view.record().markers.size(), 1);
    view.addLinePoint(3, 3);
    view.clearMarkers();
    QCOMPARE(view.record().line.points.size(), 1);

    // A batch follows the points already there, in one call to the page.
    const int calls = view.record().linePointCalls;
    view.addLinePoints({{4, 4}, {5, 5}});
    // An empty batch adds no point and is not counted as a call, which is why the count rises by
    // exactly 1 for the two calls.
    view.addLinePoints({});
    QCOMPARE(view.record().line.points, (QList<LatLng>{{3, 3}, {4, 4}, {5, 5}}));
    QCOMPARE(view.record().linePointCalls, calls + 1);
}

void TstMapView::arrowNeedsADirection_data()
{
    QTest::addColumn<QList<LatLng>>("points");
    QTest::addColumn<bool>("arrow");
    QTest::newRow("none") << QList<LatLng>{} << false;
    QTest::newRow("one") << QList<LatLng>{{1, 1}} << false;
    // A point repeated with no movement gives no direction, so no arrow.
    QTest::newRow("same point twice") << QList<LatLng>{{1, 1}, {1, 1}} << false;
    QTest::newRow("two") << QList<LatLng>{{1, 1}, {2, 2}} << true;
    // A last segment that does not move still leaves an earlier segment with a direction, so the
    // arrow stays.
    QTest::newRow("ends standing still") << QList<LatLng>{{1, 1}, {2, 2}, {2, 2}} << true;
}

void TstMapView::arrowNeedsADirection()
{
    QFETCH(QList<LatLng>, points);
    QFETCH(bool, arrow);
    MapView view;
    for (const LatLng &p : points)
        view.addLinePoint(p.lat, p.lng);
    QCOMPARE(view.record().line.hasArrow(), arrow);
}

void TstMapView::centreAndFitOnLine()
{
    MapView view;
    // The zoom is set first to show that the failed centre and fit below leave it at 5.
    view.setZoom(5);
    QVERIFY(!view.centerOnLine());
    QVERIFY(!view.fitToLine());
    QVERIFY(!view.record().center);
    QCOMPARE(view.record().lastFit, FitTarget::None);
    QCOMPARE(*view.record().zoom, 5);

    view.addLinePoint(-10, -40);
    view.addLinePoint(-12, -48);
    view.addLinePoint(-11, -41);
    QVERIFY(view.centerOnLine());
    // The centre is the middle of the points' bounds: lat (-12 + -10) / 2 = -11 and lng (-48 +
    // -40) / 2 = -44. The mean longitude would be -43 instead.
    QCOMPARE(*view.record().center, (LatLng{-11, -44}));
    QVERIFY(view.fitToLine());
    QCOMPARE(view.record().lastFit, FitTarget::Line);
    QCOMPARE(*view.record().lastFitBounds, (LatLngBounds{-12, -48, -10, -40}));

    // A marker fit afterwards is the last fit.
    view.addMarker(5, 5, QStringLiteral("m"));
    view.fitToMarkers();
    // lastFit records only the most recent successful fit, so the marker fit replaces the line
    // fit.
    QCOMPARE(view.record().lastFit, FitTarget::Markers);
}

void TstMapView::loadSignalsAndFirstFlag()
{
    MapView view;
    QStringList events;
    // afterPageLoaded passes true only for the page's first load, and this handler builds the map
    // and sets the zoom only then.
    connect(&view, &MapView::afterPageLoaded, this, [&](bool first) {
        events << (first ? QStringLiteral("loaded first") : QStringLiteral("loaded"));
        // What the callers do on the first load.
        if (first) {
            view.build();
            view.setZoom(1);
        }
    });
    connect(&view, &MapView::downloadComplete, this, [&] { events << QStringLiteral("complete"); });

    view.activate();
    // In headless mode without auto-load, activate starts no load; loads come only from
    // simulateLoaded.
    QVERIFY(events.isEmpty()); // headless: loads only when told
    view.simulateLoaded();
    view.simulateLoaded();
    // Each load emits afterPageLoaded and then downloadComplete, and only the first load is
    // flagged first.
    QCOMPARE(events, (QStringList{QStringLiteral("loaded first"), QStringLiteral("complete"),
                                  QStringLiteral("loaded"), QStringLiteral("complete")}));
    QCOMPARE(view.record().pageLoads, 2);
    QVERIFY(view.record().built);
    // Two page loads but one build, because the handler builds only on the first load.
    QCOMPARE(view.record().buildCount, 1);
    QCOMPARE(*view.record().zoom, 1);
}

void TstMapView::activateOnceAndAutoLoad()
{
    // With auto-load on, activate in headless mode loads the page by itself, as a browser would.
    MapView::setHeadlessAutoLoad(true);
    MapView view;
    QSignalSpy loaded(&view, &MapView::afterPageLoaded);
    QSignalSpy complete(&view, &MapView::downloadComplete);
    view.activate();
    view.activate(); // an active map is left as it is
    QVERIFY(view.isActive());
    // No signal is emitted inside activate; both arrive later through the event loop.
    QVERIFY(loaded.isEmpty()); // as a browser: later, from the event loop
    // QTRY_COMPARE keeps running the event loop until the completion arrives.
    QTRY_COMPARE(complete.size(), 1);
    QCOMPARE(loaded.size(), 1);
    // The one load is reported as the first.
    QCOMPARE(loaded[0][0].toBool(), true);
    QCoreApplication::processEvents();
    // More event processing brings no second completion, so the repeated activate queued nothing.
    QCOMPARE(complete.size(), 1);
    // Activated again once loaded (a new start-up): readiness is announced
    // again, from the event loop, without reloading the page.
    view.activate();
    // The new announcement is not emitted inside activate itself.
    QCOMPARE(complete.size(), 1);
    QTRY_COMPARE(complete.size(), 2);
    QCOMPARE(loaded.size(), 1);
    // The page was loaded only once, and afterPageLoaded was not emitted again.
    QCOMPARE(view.record().pageLoads, 1);
}

void TstMapView::saveJpegWritesTheView()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MapView view;
    view.resize(320, 240);
    view.addMarker(1, 1, QStringLiteral("m"));

    const QString path = dir.filePath(QStringLiteral("mapa.jpg"));
    {
        // A file full of non-image bytes is written first, so loading a JPEG from the same path
        // later shows that saveJpeg overwrote it.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("not a picture");
    }
    QVERIFY(view.saveJpeg(path));
    QCOMPARE(view.record().lastSnapshotPath, path);
    QImage image;
    QVERIFY(image.load(path, "JPG")); // the old file was replaced
    // The image has the size that resize gave the widget.
    QCOMPARE(image.size(), QSize(320, 240));
    // Without a browser the view is its background colour.
    const QColor c = image.pixelColor(160, 120);
    // A tolerance of 3 per channel allows for JPEG compression. 239, 240, 238 is the default
    // background that defaultsAreTheProgramsMapSettings checks.
    QVERIFY2(qAbs(c.red() - 239) <= 3 && qAbs(c.green() - 240) <= 3 && qAbs(c.blue() - 238) <= 3,
             qPrintable(c.name()));

    // A path inside a folder that does not exist makes saveJpeg return false and leaves
    // lastSnapshotPath at the last successful save.
    QVERIFY(!view.saveJpeg(dir.filePath(QStringLiteral("no/such/folder/mapa.jpg"))));
    QCOMPARE(view.record().lastSnapshotPath, path);
}

QTEST_MAIN(TstMapView)
#include "tst_mapview.moc"
