/*
 * Drives a web page that draws a map from C++. Each public drawing call first updates m_record,
 * then sends a page function call built by call() through send(). Until the page finishes loading,
 * scripts wait in m_pending. onLoadFinished runs them in order, and after a reload it first
 * replays the record with restoreScript() and drops queued drawing calls. Without a QWebEngineView
 * (headless), send() does nothing and only the record changes. simulateLoaded then stands in for
 * page loads. MapPage keeps the view on the packaged page and logs script errors.
 */
#include "platform/map/MapView.h"

#include <QDesktopServices>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cmath>

// Outside any namespace, as Qt requires; pulls the page into static builds.
static void initMapResources()
{
    Q_INIT_RESOURCE(ordalya_map_page);
}

namespace maps {

namespace {

// Process-wide default for views built with Mode::Default. It is read only in the constructor, so
// changing it leaves existing views as they are.
bool g_headless = false;
// When set, activate() on a headless view schedules simulateLoaded, so the page-loaded signals
// fire as they would for a real page.
bool g_headlessAutoLoad = false;

const QUrl &pageUrl()
{
    static const QUrl url(QStringLiteral("qrc:/ordalya/map/map.html"));
    return url;
}

QString num(double v)
{
    // JSON has no NaN or infinity; the page refuses such a position by itself.
    if (!std::isfinite(v))
        return QStringLiteral("NaN");
    // 17 significant digits let a double round-trip exactly: 0.1 becomes "0.10000000000000001".
    return QString::number(v, 'g', 17);
}

// Produces a JavaScript string literal with JSON escaping. The text is wrapped in a one-element
// array and the brackets are cut off: a"b becomes ["a\"b"] and then "a\"b" with its quotes.
QString str(const QString &s)
{
    const QByteArray json = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// [[lat,lng],...]
QString pointsJson(const QList<LatLng> &points)
{
    QString out;
    out.reserve(points.size() * 40 + 2);
    out += QLatin1Char('[');
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        out += QLatin1Char('[') + num(points[i].lat) + QLatin1Char(',') + num(points[i].lng) + QLatin1Char(']');
    }
    out += QLatin1Char(']');
    return out;
}

QString colorText(const QColor &c)
{
    // Upper-case #RRGGBB with alpha dropped: QColor(0xEF, 0xF0, 0xEE) gives "#EFF0EE".
    return c.name(QColor::HexRgb).toUpper();
}

QString call(const char *function, const QStringList &args = {})
{
    // The arguments must already be script text (num, str or JSON): call("setZoom", {"1"}) gives
    // "ordalya.setZoom(1);".
    return QStringLiteral("ordalya.%1(%2);").arg(QLatin1String(function), args.join(QLatin1Char(',')));
}

// Starts from the first point and widens the box. Points (1,2) and (3,-4) give south 1, north 3,
// west -4, east 2. One point gives a box of zero size, and no points gives nullopt.
std::optional<LatLngBounds> boundsOf(const QList<LatLng> &points)
{
    if (points.isEmpty())
        return std::nullopt;
    LatLngBounds b{points[0].lat, points[0].lng, points[0].lat, points[0].lng};
    for (const LatLng &p : points) {
        b.south = std::min(b.south, p.lat);
        b.north = std::max(b.north, p.lat);
        b.west = std::min(b.west, p.lng);
        b.east = std::max(b.east, p.lng);
    }
    return b;
}

QString lineStyleJson(const LineStyle &s)
{
    QJsonObject arrow{
        {QStringLiteral("closed"), s.arrow.forwardClosed},
        {QStringLiteral("color"), colorText(s.arrow.strokeColor)},
        {QStringLiteral("fillColor"), colorText(s.arrow.fillColor)},
        {QStringLiteral("weight"), s.arrow.strokeWeight},
        {QStringLiteral("strokeOpacity"), s.arrow.strokeOpacity},
        {QStringLiteral("fillOpacity"), s.arrow.fillOpacity},
        {QStringLiteral("repeat"), s.arrow.repeatPixels},
    };
    QJsonObject o{
        {QStringLiteral("color"), colorText(s.strokeColor)},
        {QStringLiteral("opacity"), s.strokeOpacity},
        {QStringLiteral("weight"), s.strokeWeight},
        {QStringLiteral("arrow"), arrow},
    };
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

std::optional<LatLngBounds> MapLine::bounds() const
{
    return boundsOf(points);
}

std::optional<LatLngBounds> MapRecord::markerBounds() const
{
    QList<LatLng> points;
    for (const MapMarker &m : markers)
        points << m.position;
    return boundsOf(points);
}

// Keeps the view on the map page: links (an attribution, say) open outside.
class MapPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // Subframes and qrc URLs load. Any other main-frame navigation is refused, and a clicked
        // link is handed to the desktop's browser instead.
        if (!isMainFrame || url.scheme() == QLatin1String("qrc"))
            return true;
        if (type == NavigationTypeLinkClicked)
            QDesktopServices::openUrl(url);
        return false;
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int line, const QString &source) override
    {
        // Only error-level messages are logged. send() turns a failing call into console.error, so
        // those failures show up here.
        if (level == ErrorMessageLevel)
            qWarning("map page: %s (%s:%d)", qPrintable(message), qPrintable(source), line);
    }
};

MapView::MapView(Mode mode, QWidget *parent)
    : QWidget(parent)
{
    initMapResources();
    // Mode::Headless always goes without a view, and Mode::Default follows g_headless. Code
    // elsewhere tests m_view for null to tell the two apart.
    const bool headless = mode == Mode::Headless || (mode == Mode::Default && g_headless);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!headless) {
        // The page is made by activate(): the first page of the run starts
        // the web engine, which costs more than everything else at start-up.
        m_view = new QWebEngineView(this);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        layout->addWidget(m_view);
    }
    // The widget paints the map background itself, so the area is not blank before a page exists.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_settings.background);
    setPalette(pal);
    setAutoFillBackground(true);
}

MapView::~MapView() = default;

void MapView::makePage()
{
    // Idempotent: the page is made once, lazily, on the first activation.
    if (m_page)
        return;
    m_page = new MapPage(m_view);
    m_page->setBackgroundColor(m_settings.background);
    // Lets the page loaded from qrc fetch remote tiles.
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    m_view->setPage(m_page);
    connect(m_page, &QWebEnginePage::loadStarted, this, &MapView::onLoadStarted);
    connect(m_page, &QWebEnginePage::loadFinished, this, &MapView::onLoadFinished);
    // The reload is deferred out of the signal handler. It ends in onLoadFinished with pageLoads
    // above zero, which replays the record.
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        // The page lost everything it drew; load it again and redraw from the record.
        if (m_record.active)
            QTimer::singleShot(0, m_view, [this] { m_view->reload(); });
    });
}

void MapView::setHeadless(bool headless)
{
    g_headless = headless;
}

bool MapView::headlessDefault()
{
    return g_headless;
}

void MapView::setHeadlessAutoLoad(bool autoLoad)
{
    g_headlessAutoLoad = autoLoad;
}

void MapView::setSettings(const MapSettings &settings)
{
    m_settings = settings;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, settings.background);
    setPalette(pal);
    if (m_page)
        m_page->setBackgroundColor(settings.background);
    // Before build, nothing is sent, because build() carries the current settings itself.
    if (m_record.built)
        send(call("applySettings", {settingsJson()}));
}

void MapView::activate()
{
    if (m_record.active) {
        // Whoever cleared its ready flag hears again that the page is there;
        // a page still loading will say so itself when it is done.
        if (m_pageReady || (isHeadless() && m_record.pageLoads > 0))
            QTimer::singleShot(0, this, [this] { emit downloadComplete(); });
        return;
    }
    // Set before the page exists, so calls made while it loads are queued instead of lost.
    m_record.active = true;
    if (m_view) {
        // One turn of the event loop later, so the window shows what it has first.
        QTimer::singleShot(0, this, [this] {
            makePage();
            m_view->setUrl(pageUrl());
        });
    } else if (g_headlessAutoLoad)
        QTimer::singleShot(0, this, &MapView::simulateLoaded);
}

void MapView::activate(const ini::IniFile &config)
{
    // Only the first activation reads the configuration; later calls keep whatever settings are in
    // place.
    if (!isActive())
        setSettings(mapSettingsFromIni(config));
    activate();
}

void MapView::buildOnce()
{
    // Later calls do nothing, so they keep the zoom and centre callers have set since; the first
    // also sets zoom 1.
    if (m_record.built)
        return;
    build();
    setZoom(1);
}

void MapView::build()
{
    m_record.built = true;
    // Every call is counted and re-sent. The built flag makes restoreScript include build after a
    // reload.
    ++m_record.buildCount;
    send(call("build", {settingsJson()}));
}

void MapView::setZoom(int level)
{
    m_record.zoom = level;
    send(call("setZoom", {QString::number(level)}));
}

void MapView::clearMarkers()
{
    m_record.markers.clear();
    send(call("clearMarkers"));
}

int MapView::addMarker(double lat, double lng, const QString &title)
{
    MapMarker m;
    // The number is the index before appending, so markers are 0, 1, 2, … and clearMarkers starts
    // again from 0.
    m.number = int(m_record.markers.size());
    m.position = {lat, lng};
    m.title = title;
    m_record.markers << m;
    send(call("addMarker", {num(lat), num(lng), str(title)}));
    return m.number;
}

bool MapView::setMarkerType(int number, MarkerType type)
{
    // A number rejected by validMarker changes nothing and sends nothing.
    if (!validMarker(number))
        return false;
    m_record.markers[number].type = type;
    send(call("setMarkerColored", {QString::number(number),
                                   type == MarkerType::Colored ? QStringLiteral("true") : QStringLiteral("false")}));
    return true;
}

bool MapView::setMarkerColor(int number, const QColor &color)
{
    if (!validMarker(number))
        return false;
    m_record.markers[number].primaryColor = color;
    send(call("setMarkerColor", {QString::number(number), str(colorText(color))}));
    return true;
}

bool MapView::centerOnMarker(int number)
{
    if (!validMarker(number))
        return false;
    m_record.center = m_record.markers[number].position;
    send(call("centerOnMarker", {QString::number(number)}));
    return true;
}

bool MapView::fitToMarkers()
{
    const auto bounds = m_record.markerBounds();
    if (!bounds)
        return false;
    m_record.lastFit = FitTarget::Markers;
    m_record.lastFitBounds = bounds;
    // The box's centre becomes the recorded centre, which restoreScript pans to after a reload.
    // Markers at (1,2) and (3,6) give centre (2,4).
    m_record.center = bounds->center();
    send(call("fitMarkers"));
    return true;
}

void MapView::setLineStyle(const LineStyle &style)
{
    m_record.line.style = style;
    send(call("setLineStyle", {lineStyleJson(style)}));
}

void MapView::clearLinePoints()
{
    m_record.line.points.clear();
    send(call("clearLine"));
}

void MapView::addLinePoint(double lat, double lng)
{
    addLinePoints({LatLng{lat, lng}});
}

void MapView::addLinePoints(const QList<LatLng> &points)
{
    // An empty list neither sends nor counts. Otherwise each batch is one page call and one
    // linePointCalls step, whatever its size.
    if (points.isEmpty())
        return;
    m_record.line.points += points;
    ++m_record.linePointCalls;
    send(call("addLinePoints", {pointsJson(points)}));
}

bool MapView::centerOnLine()
{
    const auto bounds = m_record.line.bounds();
    if (!bounds)
        return false;
    // Unlike fitToLine, this leaves lastFit and lastFitBounds as they were.
    m_record.center = bounds->center();
    send(call("centerOnLine"));
    return true;
}

bool MapView::fitToLine()
{
    const auto bounds = m_record.line.bounds();
    if (!bounds)
        return false;
    m_record.lastFit = FitTarget::Line;
    m_record.lastFitBounds = bounds;
    m_record.center = bounds->center();
    send(call("fitLine"));
    return true;
}

bool MapView::saveJpeg(const QString &path)
{
    const QImage image = grab().toImage();
    if (image.isNull() || !image.save(path, "JPG", 90))
        return false;
    // The path is recorded only after the image was grabbed and saved at quality 90.
    m_record.lastSnapshotPath = path;
    return true;
}

void MapView::runScript(const QString &script, std::function<void(const QVariant &)> callback)
{
    // Headless: the callback is answered at once with an invalid QVariant.
    if (!m_view) {
        if (callback)
            callback(QVariant());
        return;
    }
    if (m_pageReady) {
        if (callback)
            m_page->runJavaScript(script, callback);
        else
            m_page->runJavaScript(script);
        return;
    }
    // Queued with drawing false, so it still runs after a reload. Unlike send(), the script is not
    // wrapped in try/catch.
    m_pending.append({script, std::move(callback), false});
}

void MapView::simulateLoaded()
{
    pageLoaded();
}

void MapView::send(const QString &script)
{
    if (!m_view)
        return; // headless: the record is all there is
    // One failing call must not stop the ones after it.
    const QString guarded = QStringLiteral("try { %1 } catch (e) { console.error('ordalya: ' + e); }").arg(script);
    if (m_pageReady)
        m_page->runJavaScript(guarded);
    else
        m_pending.append({guarded, {}, true});
}

void MapView::onLoadStarted()
{
    // Scripts sent while a new page loads are queued rather than run on the page being replaced.
    m_pageReady = false;
}

void MapView::onLoadFinished(bool ok)
{
    // A failed load leaves m_pageReady false and the queue kept, and emits no load signals.
    if (!ok) {
        qWarning("map page failed to load");
        return;
    }
    m_pageReady = true;
    QList<Pending> pending;
    // Taking the list empties m_pending, so nothing in it runs twice.
    pending.swap(m_pending);
    // On the first load the queue holds all drawing and nothing is drawn yet. On later loads the
    // page starts empty, so the record is drawn first.
    if (m_record.pageLoads > 0) {
        // A new load of the page starts empty: draw the record again, and keep
        // only the queued scripts that are not drawing calls (the record has those).
        m_page->runJavaScript(restoreScript());
        pending.removeIf([](const Pending &p) { return p.drawing; });
    }
    for (const Pending &p : pending) {
        if (p.callback)
            m_page->runJavaScript(p.script, p.callback);
        else
            m_page->runJavaScript(p.script);
    }
    pageLoaded();
}

void MapView::pageLoaded()
{
    ++m_record.pageLoads;
    // afterPageLoaded gets true only for the first load, and comes before downloadComplete.
    emit afterPageLoaded(m_record.pageLoads == 1);
    emit downloadComplete();
}

QString MapView::settingsJson() const
{
    QJsonObject o{
        {QStringLiteral("imageryUrl"), m_settings.imageryUrl},
        {QStringLiteral("labelsUrl"), m_settings.labelsUrl},
        {QStringLiteral("attribution"), m_settings.attribution},
        {QStringLiteral("accessKey"), m_settings.accessKey},
        {QStringLiteral("language"), m_settings.language},
        {QStringLiteral("background"), colorText(m_settings.background)},
        {QStringLiteral("maxZoom"), m_settings.maxZoom},
    };
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString MapView::restoreScript() const
{
    QStringList s;
    s << call("clearMarkers");
    for (const MapMarker &m : m_record.markers) {
        s << call("addMarker", {num(m.position.lat), num(m.position.lng), str(m.title)});
        // The colour is sent for every marker, so a marker switched to Colored later shows the
        // colour it was given.
        s << call("setMarkerColor", {QString::number(m.number), str(colorText(m.primaryColor))});
        if (m.type == MarkerType::Colored)
            s << call("setMarkerColored", {QString::number(m.number), QStringLiteral("true")});
    }
    s << call("setLineStyle", {lineStyleJson(m_record.line.style)});
    s << call("clearLine");
    s << call("addLinePoints", {pointsJson(m_record.line.points)});
    // Markers and line are replayed before build. Zoom and the recorded centre come last, and the
    // centre is restored by panning rather than by repeating the last fit.
    if (m_record.built) {
        s << call("build", {settingsJson()});
        if (m_record.zoom)
            s << call("setZoom", {QString::number(*m_record.zoom)});
        if (m_record.center)
            s << call("panTo", {num(m_record.center->lat), num(m_record.center->lng)});
    }
    return QStringLiteral("try { %1 } catch (e) { console.error('ordalya: ' + e); }").arg(s.join(QLatin1Char('\n')));
}

} // namespace maps
