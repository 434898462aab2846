// The map page driven by MapView (C++). Everything the C++ side calls lives on
// window.ordalya. Layers exist from the start so that markers and the line can
// be set before the map itself is built; view changes asked before the build
// are replayed, in order, when it happens.
(function () {
  'use strict';

  L.Icon.Default.imagePath = 'leaflet/images/';

  var map = null;
  var settings = null;
  var tileLayers = [];
  var pendingView = [];
  var markers = [];                    // index = marker number; null when it could not be drawn
  var markerLayer = L.layerGroup();
  var lineStyle = {
    color: '#FF0000', opacity: 1.0, weight: 2,
    arrow: { closed: true, color: '#008000', fillColor: '#008000', weight: 3,
             fillOpacity: 1.0, strokeOpacity: 1.0, repeat: 0 }
  };
  var line = L.polyline([], { color: lineStyle.color, opacity: lineStyle.opacity,
                              weight: lineStyle.weight, interactive: false });
  var arrow = null;
  var arrowAngle = null;
  var lastFit = null;                  // bounds of the last fit, until another view change
  var refitWhenSized = false;

  function escapeAttr(s) {
    return String(s).replace(/&/g, '&amp;').replace(/"/g, '&quot;')
                    .replace(/</g, '&lt;').replace(/>/g, '&gt;');
  }

  function pinIcon(color) {
    var svg = '<svg xmlns="http://www.w3.org/2000/svg" width="25" height="41" viewBox="0 0 25 41">' +
      '<path d="M12.5 0.5C5.9 0.5 0.5 5.9 0.5 12.5c0 9.2 12 27.8 12 27.8s12-18.6 12-27.8C24.5 5.9 19.1 0.5 12.5 0.5z" ' +
      'fill="' + escapeAttr(color) + '" stroke="#333333" stroke-width="1"/>' +
      '<circle cx="12.5" cy="12.5" r="4.5" fill="#FFFFFF" fill-opacity="0.7"/></svg>';
    return L.divIcon({ className: 'ordalya-pin', html: svg, iconSize: [25, 41],
                       iconAnchor: [12, 41], popupAnchor: [1, -34], tooltipAnchor: [16, -28] });
  }

  function arrowIcon(angle, st) {
    // A closed triangle whose tip sits on the last point of the line.
    var svg = '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" ' +
      'style="transform: rotate(' + angle + 'deg); transform-origin: 12px 12px; overflow: visible">' +
      '<polygon points="12,12 2,6 2,18" fill="' + escapeAttr(st.fillColor) + '" fill-opacity="' + st.fillOpacity +
      '" stroke="' + escapeAttr(st.color) + '" stroke-opacity="' + st.strokeOpacity + '" stroke-width="' + st.weight +
      '" stroke-linejoin="round"/></svg>';
    return L.divIcon({ className: 'ordalya-arrow', html: svg, iconSize: [24, 24], iconAnchor: [12, 12] });
  }

  // Direction of the last segment in projected (screen) space; the projection
  // is conformal, so the angle holds at every zoom level.
  function lastSegmentAngle(pts) {
    if (pts.length < 2) return null;
    var end = pts[pts.length - 1];
    var pe = L.CRS.EPSG3857.latLngToPoint(end, 0);
    for (var i = pts.length - 2; i >= 0; --i) {
      var pp = L.CRS.EPSG3857.latLngToPoint(pts[i], 0);
      if (pp.x !== pe.x || pp.y !== pe.y)
        return Math.atan2(pe.y - pp.y, pe.x - pp.x) * 180 / Math.PI;
    }
    return null;
  }

  function refreshArrow() {
    var pts = line.getLatLngs();
    arrowAngle = lastSegmentAngle(pts);
    if (arrow) { arrow.remove(); arrow = null; }
    if (arrowAngle === null) return;
    arrow = L.marker(pts[pts.length - 1], { icon: arrowIcon(arrowAngle, lineStyle.arrow),
                                            interactive: false, keyboard: false });
    if (map) arrow.addTo(map);
  }

  function markerBounds() {
    var ll = [];
    markers.forEach(function (m) { if (m) ll.push(m.leaflet.getLatLng()); });
    return ll.length ? L.latLngBounds(ll) : null;
  }

  function lineBounds() {
    var pts = line.getLatLngs();
    return pts.length ? L.latLngBounds(pts) : null;
  }

  // A view too small to fit into (a page not in front has no real size yet).
  function tooSmall(size) { return size.x < 64 || size.y < 64; }

  function fit(bounds) {
    lastFit = bounds;
    var size = map.getSize();
    refitWhenSized = tooSmall(size);
    var pad = refitWhenSized ? 0 : 20;
    // A single position gives empty bounds: show it at the closest level.
    map.fitBounds(bounds, { padding: [pad, pad], maxZoom: map.getMaxZoom(), animate: false });
  }

  function view(op) {
    if (map) op(); else pendingView.push(op);
  }

  function moveView(op) {
    view(function () { lastFit = null; refitWhenSized = false; op(); });
  }

  function applySettings(s) {
    settings = s;
    var bg = s.background || '#EFF0EE';
    document.body.style.background = bg;
    document.getElementById('map').style.background = bg;
    document.documentElement.lang = s.language || 'pt-BR';
    tileLayers.forEach(function (t) { t.remove(); });
    tileLayers = [];
    var opts = { maxZoom: s.maxZoom, key: s.accessKey || '', lang: s.language || 'pt-BR' };
    if (s.imageryUrl)
      tileLayers.push(L.tileLayer(s.imageryUrl, L.extend({ attribution: s.attribution || '' }, opts)));
    if (s.labelsUrl)
      tileLayers.push(L.tileLayer(s.labelsUrl, L.extend({ pane: 'labels' }, opts)));
    tileLayers.forEach(function (t) { t.addTo(map); });
  }

  window.ordalya = {
    build: function (s) {
      if (!map) {
        var pt = !s.language || s.language.indexOf('pt') === 0;
        map = L.map('map', { center: [0, 0], zoom: 1, minZoom: 0, maxZoom: s.maxZoom,
                             zoomControl: false, worldCopyJump: true });
        L.control.zoom({ zoomInTitle: pt ? 'Aproximar' : 'Zoom in',
                         zoomOutTitle: pt ? 'Afastar' : 'Zoom out' }).addTo(map);
        map.attributionControl.setPrefix('Leaflet');
        // Labels over the imagery, under the line and the markers.
        map.createPane('labels').style.zIndex = 350;
        map.getPane('labels').style.pointerEvents = 'none';
        // A fit made while the view had no real size is made again when it gets one.
        map.on('resize', function (e) {
          if (refitWhenSized && lastFit && !tooSmall(e.newSize)) fit(lastFit);
        });
        markerLayer.addTo(map);
        line.addTo(map);
        if (arrow) arrow.addTo(map);
      }
      applySettings(s);
      var ops = pendingView; pendingView = [];
      ops.forEach(function (op) { op(); });
    },
    applySettings: function (s) { if (map) applySettings(s); else settings = s; },
    setZoom: function (z) { moveView(function () { map.setZoom(z, { animate: false }); }); },
    clearMarkers: function () { markerLayer.clearLayers(); markers = []; },
    addMarker: function (lat, lng, title) {
      var entry = null;
      try {
        var m = L.marker([lat, lng], { title: title, alt: title });
        m.addTo(markerLayer);
        entry = { leaflet: m, colored: false, color: '#FF0000', title: title };
      } catch (e) {
        console.error('marcador inválido: ' + e);
      }
      markers.push(entry);
    },
    setMarkerColored: function (i, colored) {
      var m = markers[i]; if (!m) return;
      m.colored = colored;
      m.leaflet.setIcon(colored ? pinIcon(m.color) : new L.Icon.Default());
    },
    setMarkerColor: function (i, color) {
      var m = markers[i]; if (!m) return;
      m.color = color;
      if (m.colored) m.leaflet.setIcon(pinIcon(color));
    },
    centerOnMarker: function (i) {
      var m = markers[i]; if (!m) return;
      var p = m.leaflet.getLatLng();
      moveView(function () { map.panTo(p, { animate: false }); });
    },
    panTo: function (lat, lng) {
      moveView(function () { map.panTo([lat, lng], { animate: false }); });
    },
    fitMarkers: function () {
      var b = markerBounds(); if (!b) return;
      view(function () { fit(b); });
    },
    setLineStyle: function (st) {
      lineStyle = st;
      line.setStyle({ color: st.color, opacity: st.opacity, weight: st.weight });
      refreshArrow();
    },
    clearLine: function () { line.setLatLngs([]); refreshArrow(); },
    // One redraw for the whole batch (addLatLng redraws the line at every
    // point); a position that is not a number is left out, not the batch.
    addLinePoints: function (pts) {
      var add = [];
      pts.forEach(function (p) {
        if (isFinite(p[0]) && isFinite(p[1])) add.push(L.latLng(p[0], p[1]));
        else console.error('ponto inválido: ' + p);
      });
      line.setLatLngs(line.getLatLngs().concat(add));
      refreshArrow();
    },
    centerOnLine: function () {
      var b = lineBounds(); if (!b) return;
      var c = b.getCenter();
      moveView(function () { map.panTo(c, { animate: false }); });
    },
    fitLine: function () {
      var b = lineBounds(); if (!b) return;
      view(function () { fit(b); });
    },
    // What the page shows, for diagnostics and tests.
    state: function () {
      var icons = document.querySelectorAll('.leaflet-marker-pane .leaflet-marker-icon:not(.ordalya-arrow)');
      var st = {
        built: !!map,
        zoom: map ? map.getZoom() : null,
        size: map ? [map.getSize().x, map.getSize().y] : null,
        center: map ? [map.getCenter().lat, map.getCenter().lng] : null,
        background: getComputedStyle(document.getElementById('map')).backgroundColor,
        tileLayers: tileLayers.length,
        tileUrls: Array.prototype.map.call(document.querySelectorAll('img.leaflet-tile'),
                                           function (t) { return t.getAttribute('src'); }),
        lang: document.documentElement.lang,
        zoomInTitle: (document.querySelector('.leaflet-control-zoom-in') || {}).title || null,
        markerIconsInPage: icons.length,
        markers: markers.map(function (m) {
          if (!m) return null;
          var el = m.leaflet.getElement();
          var path = el ? el.querySelector('path') : null;
          return { lat: m.leaflet.getLatLng().lat, lng: m.leaflet.getLatLng().lng,
                   title: el ? el.title : m.title, colored: m.colored,
                   fill: path ? path.getAttribute('fill') : null, inPage: !!el };
        }),
        line: { points: line.getLatLngs().map(function (p) { return [p.lat, p.lng]; }),
                color: line.options.color, weight: line.options.weight, opacity: line.options.opacity,
                inPage: !!(map && map.hasLayer(line)) },
        arrow: null
      };
      if (arrow) {
        var a = arrow.getElement();
        var poly = a ? a.querySelector('polygon') : null;
        st.arrow = { lat: arrow.getLatLng().lat, lng: arrow.getLatLng().lng, angle: arrowAngle,
                     stroke: poly ? poly.getAttribute('stroke') : null,
                     fill: poly ? poly.getAttribute('fill') : null, inPage: !!a };
      }
      if (map) {
        var b = map.getBounds();
        st.bounds = [b.getSouth(), b.getWest(), b.getNorth(), b.getEast()];
      }
      return JSON.stringify(st);
    }
  };
})();
