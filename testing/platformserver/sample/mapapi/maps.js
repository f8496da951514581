// Stand-in of the web map API for tests and the demo: Map, Pixel, Polyline,
// Marker and InfoWindow with the options the client's map pages use. Every
// constructor's options and every drawing step are recorded in
// window.__mapCalls; the map is drawn plainly (a grid, an SVG line, marker
// boxes) so a person sees the track and the markers.
(function () {
  'use strict';
  var calls = window.__mapCalls = window.__mapCalls || [];

  function describe(value, depth) {
    depth = depth || 0;
    if (typeof value === 'function')
      return '<function>';
    if (value instanceof Pixel)
      return [value.x, value.y];
    if (value instanceof Map)
      return '<Map>';
    if (typeof HTMLElement !== 'undefined' && value instanceof HTMLElement)
      return '<element>';
    if (Array.isArray(value))
      return depth > 4 ? '<array>' : value.map(function (v) { return describe(v, depth + 1); });
    if (value && typeof value === 'object') {
      if (depth > 4)
        return '<object>';
      var out = {};
      Object.keys(value).forEach(function (k) { out[k] = describe(value[k], depth + 1); });
      return out;
    }
    return value;
  }

  function record(type, fields) {
    var entry = { type: type };
    Object.keys(fields || {}).forEach(function (k) { entry[k] = describe(fields[k]); });
    calls.push(entry);
    return entry;
  }

  function toLngLat(p) {
    if (!p)
      return null;
    if (Array.isArray(p))
      return { lng: Number(p[0]), lat: Number(p[1]) };
    if (typeof p.lng !== 'undefined')
      return { lng: Number(p.lng), lat: Number(p.lat) };
    return null;
  }

  var style = document.createElement('style');
  style.textContent =
    '.amap-stub-layer{position:absolute;left:0;top:0;right:0;bottom:0;overflow:hidden;' +
    'background-color:#eef3e8;background-image:linear-gradient(#dde5d5 1px,transparent 1px),' +
    'linear-gradient(90deg,#dde5d5 1px,transparent 1px);background-size:40px 40px}' +
    '.amap-stub-marker{position:absolute}' +
    '.amap-stub-pin{width:14px;height:14px;border-radius:7px;background:#e33;border:2px solid #fff}' +
    '.marker-route{width:34px;height:42px;border-radius:17px 17px 17px 0;opacity:.85}' +
    '.marker-marker-bus-from{background:#2a2}.marker-marker-bus-to{background:#d22}' +
    '.amap-stub-info{position:absolute;background:#fff;border:1px solid #999;padding:4px 8px;' +
    'font:12px sans-serif;white-space:nowrap;transform:translate(-50%,-100%)}' +
    '.amap-stub-info .title{font-weight:bold}';
  (document.head || document.documentElement).appendChild(style);

  function Pixel(x, y) {
    this.x = x;
    this.y = y;
  }

  function Bounds(sw, ne) {
    this.southWest = sw;
    this.northEast = ne;
  }
  Bounds.prototype.contains = function (p) {
    var q = toLngLat(p);
    return !!q && q.lng >= this.southWest.lng && q.lng <= this.northEast.lng &&
           q.lat >= this.southWest.lat && q.lat <= this.northEast.lat;
  };

  function Map(container, options) {
    options = options || {};
    var element = typeof container === 'string' ? document.getElementById(container) : container;
    record('Map', { container: typeof container === 'string' ? container : '<element>',
                    options: options });
    // A new map in the same container replaces the old drawing.
    if (element.__amapStub)
      element.__amapStub.destroy();
    element.__amapStub = this;
    if (getComputedStyle(element).position === 'static')
      element.style.position = 'relative';
    this.container = element;
    this.layer = document.createElement('div');
    this.layer.className = 'amap-stub-layer';
    this.svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    this.svg.setAttribute('width', '100%');
    this.svg.setAttribute('height', '100%');
    this.svg.style.position = 'absolute';
    this.layer.appendChild(this.svg);
    element.appendChild(this.layer);
    this.center = toLngLat(options.center) || { lng: 120.15, lat: 30.28 };
    this.zoom = options.zoom || 10;
    this.overlays = [];
  }
  Map.prototype.degreesPerPixel = function () {
    return 360 / (256 * Math.pow(2, this.zoom));
  };
  Map.prototype.size = function () {
    return { w: this.layer.clientWidth || 600, h: this.layer.clientHeight || 400 };
  };
  Map.prototype.project = function (p) {
    var q = toLngLat(p), s = this.size(), d = this.degreesPerPixel();
    return { x: s.w / 2 + (q.lng - this.center.lng) / d, y: s.h / 2 - (q.lat - this.center.lat) / d };
  };
  Map.prototype.getBounds = function () {
    var s = this.size(), d = this.degreesPerPixel();
    return new Bounds({ lng: this.center.lng - s.w / 2 * d, lat: this.center.lat - s.h / 2 * d },
                      { lng: this.center.lng + s.w / 2 * d, lat: this.center.lat + s.h / 2 * d });
  };
  Map.prototype.getCenter = function () { return this.center; };
  Map.prototype.setCenter = function (p) {
    this.center = toLngLat(p);
    record('setCenter', { center: [this.center.lng, this.center.lat] });
    this.redraw();
  };
  Map.prototype.getZoom = function () { return this.zoom; };
  Map.prototype.setZoom = function (z) { this.zoom = z; this.redraw(); };
  Map.prototype.add = function (overlay) { overlay.setMap(this); };
  Map.prototype.attach = function (overlay) {
    if (this.overlays.indexOf(overlay) < 0)
      this.overlays.push(overlay);
    this.redraw();
  };
  Map.prototype.detach = function (overlay) {
    var i = this.overlays.indexOf(overlay);
    if (i >= 0)
      this.overlays.splice(i, 1);
    overlay.undraw();
  };
  Map.prototype.setFitView = function (overlays) {
    var list = (overlays || this.overlays).filter(function (o) { return o.points; });
    var pts = [];
    list.forEach(function (o) { pts = pts.concat(o.points()); });
    record('setFitView', { count: list.length });
    if (!pts.length)
      return;
    var minLng = Infinity, maxLng = -Infinity, minLat = Infinity, maxLat = -Infinity;
    pts.forEach(function (p) {
      minLng = Math.min(minLng, p.lng); maxLng = Math.max(maxLng, p.lng);
      minLat = Math.min(minLat, p.lat); maxLat = Math.max(maxLat, p.lat);
    });
    this.center = { lng: (minLng + maxLng) / 2, lat: (minLat + maxLat) / 2 };
    var s = this.size();
    var span = Math.max((maxLng - minLng) / (s.w * 0.8), (maxLat - minLat) / (s.h * 0.8), 1e-6);
    this.zoom = Math.min(18, Math.floor(Math.log(360 / (256 * span)) / Math.LN2));
    this.redraw();
  };
  Map.prototype.redraw = function () {
    var self = this;
    this.overlays.forEach(function (o) { o.draw(self); });
  };
  Map.prototype.clearMap = function () {
    this.overlays.slice().forEach(function (o) { o.setMap(null); });
  };
  Map.prototype.destroy = function () {
    this.overlays = [];
    if (this.layer.parentNode)
      this.layer.parentNode.removeChild(this.layer);
  };

  // Base of everything drawn on a map.
  function Overlay() {}
  Overlay.prototype.setMap = function (map) {
    if (this.map)
      this.map.detach(this);
    this.map = map || null;
    if (this.map)
      this.map.attach(this);
  };
  Overlay.prototype.getMap = function () { return this.map; };
  Overlay.prototype.undraw = function () {};

  function Polyline(options) {
    this.options = options || {};
    record('Polyline', { options: this.options });
    this.path = (this.options.path || []).map(toLngLat);
    if (this.options.map)
      this.setMap(this.options.map);
  }
  Polyline.prototype = Object.create(Overlay.prototype);
  Polyline.prototype.constructor = Polyline;
  Polyline.prototype.getPath = function () { return this.path; };
  Polyline.prototype.points = function () { return this.path; };
  Polyline.prototype.draw = function (map) {
    if (!this.node) {
      this.node = document.createElementNS('http://www.w3.org/2000/svg', 'polyline');
      this.node.setAttribute('fill', 'none');
      this.node.setAttribute('stroke', this.options.strokeColor || '#3366FF');
      this.node.setAttribute('stroke-width', String(this.options.strokeWeight || 3));
    }
    map.svg.appendChild(this.node);
    this.node.setAttribute('points', this.path.map(function (p) {
      var q = map.project(p);
      return q.x + ',' + q.y;
    }).join(' '));
  };
  Polyline.prototype.undraw = function () {
    if (this.node && this.node.parentNode)
      this.node.parentNode.removeChild(this.node);
  };

  function Marker(options) {
    this.options = options || {};
    if (this.constructor === Marker)
      record('Marker', { options: this.options });
    this.position = toLngLat(this.options.position);
    this.offset = this.options.offset || new Pixel(-7, -7);
    this.element = document.createElement('div');
    this.element.className = 'amap-stub-marker';
    this.setContent(this.options.content);
    if (this.options.map)
      this.setMap(this.options.map);
  }
  Marker.prototype = Object.create(Overlay.prototype);
  Marker.prototype.constructor = Marker;
  Marker.prototype.setContent = function (content) {
    // Content is the page's own markup, as the provider takes it.
    this.element.innerHTML = content || '<div class="amap-stub-pin"></div>';
  };
  Marker.prototype.getPosition = function () { return this.position; };
  Marker.prototype.setPosition = function (p) {
    this.position = toLngLat(p);
    if (this.map)
      this.draw(this.map);
  };
  Marker.prototype.points = function () { return this.position ? [this.position] : []; };
  Marker.prototype.setTop = function (top) {
    this.element.style.zIndex = top ? '100' : '';
  };
  Marker.prototype.on = function (name, handler) {
    var dom = { click: 'click', mouseover: 'mouseenter', mouseout: 'mouseleave' }[name] || name;
    var self = this;
    this.element.addEventListener(dom, function (e) { handler({ type: name, target: self }); });
  };
  Marker.prototype.draw = function (map) {
    if (!this.position)
      return;
    var q = map.project(this.position);
    this.element.style.left = (q.x + this.offset.x) + 'px';
    this.element.style.top = (q.y + this.offset.y) + 'px';
    if (this.element.parentNode !== map.layer)
      map.layer.appendChild(this.element);
  };
  Marker.prototype.undraw = function () {
    if (this.element.parentNode)
      this.element.parentNode.removeChild(this.element);
  };

  function InfoWindow(options) {
    this.options = options || {};
    if (this.constructor === InfoWindow)
      record('InfoWindow', { options: this.options });
    this.element = document.createElement('div');
    this.element.className = 'amap-stub-info';
    this.setContent(this.options.content || '');
  }
  InfoWindow.prototype.setContent = function (content) {
    // The provider's info window takes HTML.
    this.element.innerHTML = content;
  };
  InfoWindow.prototype.open = function (map, position) {
    this.map = map;
    var q = map.project(position);
    var offset = this.options.offset || new Pixel(0, 0);
    this.element.style.left = (q.x + offset.x) + 'px';
    this.element.style.top = (q.y + offset.y) + 'px';
    map.layer.appendChild(this.element);
    record('openInfoWindow', { text: this.element.textContent });
  };
  InfoWindow.prototype.close = function () {
    if (this.element.parentNode)
      this.element.parentNode.removeChild(this.element);
  };

  window.AMap = {
    version: '1.4',
    Map: Map,
    Pixel: Pixel,
    Bounds: Bounds,
    Polyline: Polyline,
    Marker: Marker,
    InfoWindow: InfoWindow,
    __stub: { record: record, describe: describe, toLngLat: toLngLat }
  };
})();
