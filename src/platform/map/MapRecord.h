#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace maps {

struct LatLng {
    double lat = 0;
    double lng = 0;
    bool operator==(const LatLng &) const = default;
};

// South-west and north-east corners.
struct LatLngBounds {
    double south = 0, west = 0, north = 0, east = 0;
    LatLng center() const { return {(south + north) / 2, (west + east) / 2}; }
    bool operator==(const LatLngBounds &) const = default;
};

enum class MarkerType {
    Standard, // the service's standard pin
    Colored,  // a pin filled with the marker's primary colour
};

// A marker as placed: number is its position in the marker set (0, 1, … in
// the order added) and is how callers address it; title is its hover text.
// The pin shows no number or text of its own.
struct MapMarker {
    int number = 0;
    LatLng position;
    QString title;
    MarkerType type = MarkerType::Standard;
    QColor primaryColor = QColor(0xFF, 0x00, 0x00); // used once the type is Colored
    bool operator==(const MapMarker &) const = default;
};

// The direction symbol of the line: one forward closed arrow at the line's
// end (a repeat distance of 0 draws it once).
struct ArrowStyle {
    bool forwardClosed = true;
    QColor strokeColor = QColor(0x00, 0x80, 0x00);
    QColor fillColor = QColor(0x00, 0x80, 0x00);
    int strokeWeight = 3;
    double strokeOpacity = 1.0;
    double fillOpacity = 1.0;
    int repeatPixels = 0;
    bool operator==(const ArrowStyle &) const = default;
};

struct LineStyle {
    QColor strokeColor = QColor(0xFF, 0x00, 0x00);
    double strokeOpacity = 1.0;
    int strokeWeight = 2;
    ArrowStyle arrow;
    bool operator==(const LineStyle &) const = default;
};

// The map's one line, its points in the order added.
struct MapLine {
    QList<LatLng> points;
    LineStyle style;

    // The arrow needs a direction: two points that differ.
    bool hasArrow() const
    {
        for (qsizetype i = 0; i + 1 < points.size(); ++i)
            if (!(points[i] == points.last()))
                return true;
        return false;
    }
    std::optional<LatLngBounds> bounds() const;
};

enum class FitTarget { None, Markers, Line };

// What a MapView has been asked to draw, kept on the C++ side so that callers
// can be tested without a browser. It changes at the call, whether or not the
// page has loaded yet (the page catches up when it has).
struct MapRecord {
    bool active = false;        // activate() was called: the page is (being) loaded
    bool built = false;         // build() ran at least once
    int buildCount = 0;
    int pageLoads = 0;          // page-loaded notifications so far
    std::optional<int> zoom;    // the last zoom level asked for with setZoom()
    std::optional<LatLng> center; // the last centre asked for (centre or fit)
    FitTarget lastFit = FitTarget::None;
    std::optional<LatLngBounds> lastFitBounds;
    QList<MapMarker> markers;
    MapLine line;
    int linePointCalls = 0;     // calls that sent line points to the page
    QString lastSnapshotPath;   // the last file saveJpeg() wrote successfully

    std::optional<LatLngBounds> markerBounds() const;
};

} // namespace maps
