#pragma once

#include "platform/map/MapRecord.h"
#include "platform/map/MapSettings.h"

#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>

class QWebEngineView;

namespace maps {

class MapPage;

// A map in a widget: a local Leaflet page in a web view, driven from C++.
//
// Life of a map: activate() starts loading the page (from the event loop, so
// that the window first paints what it has: the first page starts the web
// engine, the dearest part of the program's start); when it has loaded the
// view emits afterPageLoaded(first) and then downloadComplete(). The caller
// builds the map (build(), usually followed by setZoom(1)) once. Every drawing
// call may come at any time: calls made before the page is ready are queued
// and run in order once it is; markers and the line may be set before the map
// is built, and view changes asked before the build are applied by it.
//
// record() tells what the view was asked to draw, at once, whether or not a
// browser is there. In headless mode (setHeadless(true) before construction,
// for tests) no web view is created at all: the record works as usual and
// simulateLoaded() stands for the page's load.
class MapView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Default, Browser, Headless };

    // Mode::Default follows setHeadless().
    explicit MapView(QWidget *parent = nullptr) : MapView(Mode::Default, parent) {}
    explicit MapView(Mode mode, QWidget *parent = nullptr);
    ~MapView() override;

    // Views created afterwards with Mode::Default have no web engine.
    static void setHeadless(bool headless);
    static bool headlessDefault();
    // In headless mode, makes activate() simulate the page's load from the
    // event loop, as a browser would.
    static void setHeadlessAutoLoad(bool autoLoad);

    bool isHeadless() const { return m_view == nullptr; }
    QWebEngineView *webView() const { return m_view; }
    const MapRecord &record() const { return m_record; }

    MapSettings settings() const { return m_settings; }
    // Takes effect at the build; on a built map, at once.
    void setSettings(const MapSettings &settings);

    // Starts loading the page. On an active map whose page has loaded it only
    // announces downloadComplete() again (from the event loop), so a ready flag
    // cleared since is set again without reloading the page.
    void activate();
    // A page's activation of its map: the settings of the configuration
    // file's section [Mapa], read while the map is not yet active, then activate().
    void activate(const ini::IniFile &config);
    bool isActive() const { return m_record.active; }
    // Whether the page has loaded and runs calls at once rather than queueing them.
    bool isPageReady() const { return m_pageReady; }

    // Creates the map in the loaded page with the settings (zoom level 1,
    // centred on 0,0 until told otherwise).
    void build();
    // What a page does when its map's page has loaded: build() at zoom level 1,
    // once (a later load keeps the map as it is).
    void buildOnce();
    void setZoom(int level);

    // Markers, numbered 0, 1, … in the order added.
    void clearMarkers();
    int addMarker(double lat, double lng, const QString &title);
    // The setters return false, and change nothing, for a number not in the set.
    bool setMarkerType(int number, MarkerType type);
    bool setMarkerColor(int number, const QColor &color);
    bool centerOnMarker(int number);
    // Fits the view to all markers; nothing (false) when there are none.
    bool fitToMarkers();

    // The line: its points in the order added, one arrow at its end.
    void setLineStyle(const LineStyle &style);
    void clearLinePoints();
    void addLinePoint(double lat, double lng);
    // Appends the points in one call to the page (a long path too: one
    // JavaScript call with a JSON array, one redraw).
    void addLinePoints(const QList<LatLng> &points);
    // Centre of the points' bounding box; nothing (false) without points.
    bool centerOnLine();
    // Fits the view to the points' bounding box; nothing (false) without points.
    bool fitToLine();

    // Writes the view as currently shown to a JPEG file, replacing any file
    // there; false when the file could not be written.
    bool saveJpeg(const QString &path);

    // Runs a script on the page (queued like every call until the page is
    // ready); the callback gets its result. Without a browser the callback
    // gets an invalid QVariant at once.
    void runScript(const QString &script, std::function<void(const QVariant &)> callback = {});

    // Headless mode: behaves as the end of a page load. Also usable with a
    // browser, where it only emits the signals.
    void simulateLoaded();

signals:
    // The page has loaded; first is true for the first load of this view.
    void afterPageLoaded(bool first);
    // The browser completed the page's download; emitted after afterPageLoaded.
    void downloadComplete();

private:
    void makePage();
    void send(const QString &script);
    void onLoadStarted();
    void onLoadFinished(bool ok);
    void pageLoaded();
    QString settingsJson() const;
    QString restoreScript() const;
    bool validMarker(int number) const { return number >= 0 && number < m_record.markers.size(); }

    struct Pending {
        QString script;
        std::function<void(const QVariant &)> callback;
        bool drawing = false; // a drawing call, also kept in the record
    };

    QWebEngineView *m_view = nullptr;
    MapPage *m_page = nullptr;
    MapSettings m_settings;
    MapRecord m_record;
    QList<Pending> m_pending;
    bool m_pageReady = false;
};

} // namespace maps
