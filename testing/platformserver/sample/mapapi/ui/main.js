// Stand-in of the map UI library for tests and the demo: AMapUI.loadUI with
// the MarkerList, SimpleMarker and SimpleInfoWindow modules. The marker list
// calls the page's option functions as the provider's does and hands the
// previous rendering's objects back as recycled ones; every construction,
// rendering and selection is recorded in window.__mapCalls.
(function () {
  'use strict';
  var stub = window.AMap.__stub;
  var record = stub.record;

  function escapeHtml(text) {
    return String(text === undefined || text === null ? '' : text)
      .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
  }

  function lookup(data, path) {
    return path.split('.').reduce(function (v, k) {
      return v === undefined || v === null ? undefined : v[k];
    }, data);
  }

  // "<%- path %>" inserts the value escaped, "<%= path %>" as it is.
  function template(text, data) {
    return text.replace(/<%([-=])\s*([\w.]+)\s*%>/g, function (all, kind, path) {
      var value = lookup(data, path);
      value = value === undefined || value === null ? '' : String(value);
      return kind === '-' ? escapeHtml(value) : value;
    });
  }

  function SimpleMarker(options) {
    options = options || {};
    record('SimpleMarker', { options: options });
    window.AMap.Marker.call(this, { position: options.position, offset: new window.AMap.Pixel(-12, -34) });
    this.iconStyle = options.iconStyle || 'red';
    this.iconLabel = options.iconLabel || '';
    if (options.containerClassNames)
      this.element.className += ' ' + options.containerClassNames;
    this.paint();
    if (options.map)
      this.setMap(options.map);
  }
  SimpleMarker.prototype = Object.create(window.AMap.Marker.prototype);
  SimpleMarker.prototype.constructor = SimpleMarker;
  SimpleMarker.prototype.paint = function () {
    var colours = { red: '#e33', purple: '#83c', green: '#2a2' };
    this.element.innerHTML = '';
    var pin = document.createElement('div');
    pin.className = 'amap-stub-simple-marker';
    pin.style.cssText = 'width:24px;height:34px;border-radius:12px 12px 12px 0;color:#fff;' +
      'text-align:center;font:bold 13px/26px sans-serif;background:' +
      (colours[this.iconStyle] || this.iconStyle);
    pin.textContent = this.iconLabel;
    this.element.setAttribute('data-icon-style', this.iconStyle);
    this.element.appendChild(pin);
  };
  SimpleMarker.prototype.setIconStyle = function (style) {
    this.iconStyle = style;
    record('setIconStyle', { label: this.iconLabel, style: style });
    this.paint();
  };
  SimpleMarker.prototype.getIconStyle = function () { return this.iconStyle; };
  SimpleMarker.prototype.setIconLabel = function (label) {
    this.iconLabel = label;
    record('setIconLabel', { label: label });
    this.paint();
  };
  SimpleMarker.prototype.getIconLabel = function () { return this.iconLabel; };

  function SimpleInfoWindow(options) {
    options = options || {};
    record('SimpleInfoWindow', { options: options });
    window.AMap.InfoWindow.call(this, { offset: options.offset });
    this.infoTitle = options.infoTitle || '';
    this.infoBody = options.infoBody || '';
    this.paint();
  }
  SimpleInfoWindow.prototype = Object.create(window.AMap.InfoWindow.prototype);
  SimpleInfoWindow.prototype.constructor = SimpleInfoWindow;
  SimpleInfoWindow.prototype.paint = function () {
    // Title and body are HTML, as the provider's are.
    this.setContent('<div class="title">' + this.infoTitle + '</div><div class="body">' +
                    this.infoBody + '</div>');
  };
  SimpleInfoWindow.prototype.setInfoTitle = function (title) {
    this.infoTitle = title;
    record('setInfoTitle', { title: title });
    this.paint();
  };
  SimpleInfoWindow.prototype.setInfoBody = function (body) {
    this.infoBody = body;
    record('setInfoBody', { body: body });
    this.paint();
  };

  function MarkerList(options) {
    this.options = options || {};
    record('MarkerList', { options: this.options });
    this.records = [];
    this.selected = -1;
    this.handlers = {};
    this.data = [];
  }
  MarkerList.utils = { template: template, escapeHtml: escapeHtml };
  MarkerList.prototype.listContainer = function () {
    var c = this.options.listContainer;
    return typeof c === 'string' ? document.getElementById(c) : c;
  };
  MarkerList.prototype.on = function (names, handler) {
    var self = this;
    names.split(/\s+/).forEach(function (name) {
      (self.handlers[name] = self.handlers[name] || []).push(handler);
    });
  };
  MarkerList.prototype.trigger = function (name, info) {
    (this.handlers[name] || []).forEach(function (h) { h({ type: name }, info); });
  };
  MarkerList.prototype.info = function (index) {
    var r = this.records[index];
    return r ? { index: index, id: r.id, data: this.data[index], marker: r.marker,
                 infoWindow: r.infoWindow, listElement: r.listElement } : null;
  };
  MarkerList.prototype.render = function (data) {
    var o = this.options, self = this;
    data = Array.isArray(data) ? data : [];
    record('render', { count: data.length });
    var old = this.records;
    this.records = [];
    this.data = data;
    this.selected = -1;
    var container = this.listContainer();
    data.forEach(function (item, index) {
      var previous = old[index] || {};
      var context = { index: index, id: o.getDataId ? o.getDataId(item, index) : index };
      var marker = o.getMarker(item, context, previous.marker || null);
      marker.setPosition(o.getPosition(item, context));
      marker.setMap(o.map);
      var infoWindow = o.getInfoWindow(item, context, previous.infoWindow || null);
      var element = o.getListElement(item, context, previous.listElement || null);
      if (typeof element === 'string') {
        var holder = document.createElement('template');
        holder.innerHTML = element.trim();
        element = holder.content.firstElementChild;
      }
      element.__vkIndex = index;
      marker.__vkIndex = index;
      if (!element.__vkBound) {
        element.__vkBound = true;
        element.addEventListener('click', function () {
          self.selectByDataIndex(element.__vkIndex, { type: 'listElementClick' });
        });
        element.addEventListener('mouseenter', function () {
          self.trigger('listElementMouseenter', self.info(element.__vkIndex));
        });
        element.addEventListener('mouseleave', function () {
          self.trigger('listElementMouseleave', self.info(element.__vkIndex));
        });
      }
      if (!marker.__vkBound) {
        marker.__vkBound = true;
        marker.on('click', function () {
          self.selectByDataIndex(marker.__vkIndex, { type: 'markerClick' });
        });
        marker.on('mouseover', function () { self.trigger('markerMouseover', self.info(marker.__vkIndex)); });
        marker.on('mouseout', function () { self.trigger('markerMouseout', self.info(marker.__vkIndex)); });
      }
      if (container)
        container.appendChild(element);
      self.records.push({ id: context.id, marker: marker, infoWindow: infoWindow, listElement: element });
    });
    // What the new rendering did not take back goes away.
    old.slice(data.length).forEach(function (r) {
      if (r.marker)
        r.marker.setMap(null);
      if (r.infoWindow)
        r.infoWindow.close();
      if (r.listElement && r.listElement.parentNode)
        r.listElement.parentNode.removeChild(r.listElement);
    });
    old.slice(0, data.length).forEach(function (r) {
      if (r.infoWindow)
        r.infoWindow.close();
    });
    var selectedClass = o.selectedClassNames || 'selected';
    this.records.forEach(function (r) { r.listElement.classList.remove(selectedClass); });
    if (o.autoSetFitView && o.map)
      o.map.setFitView(this.records.map(function (r) { return r.marker; }));
  };
  MarkerList.prototype.isSelectedDataIndex = function (index) {
    return index === this.selected;
  };
  MarkerList.prototype.getSelectedDataIndex = function () { return this.selected; };
  MarkerList.prototype.selectByDataIndex = function (index, sourceEventInfo) {
    var r = this.records[index];
    if (!r || index === this.selected)
      return;
    var previous = this.selected;
    var selectedClass = this.options.selectedClassNames || 'selected';
    if (previous >= 0 && this.records[previous]) {
      this.records[previous].listElement.classList.remove(selectedClass);
      this.records[previous].infoWindow.close();
    }
    this.selected = index;
    r.listElement.classList.add(selectedClass);
    record('select', { index: index, source: sourceEventInfo ? sourceEventInfo.type : 'api' });
    if (this.options.map)
      r.infoWindow.open(this.options.map, r.marker.getPosition());
    this.trigger('selectedChanged', {
      selected: this.info(index),
      unSelected: previous >= 0 ? this.info(previous) : null,
      sourceEventInfo: sourceEventInfo || { type: 'api' }
    });
  };

  var modules = {
    'misc/MarkerList': MarkerList,
    'overlay/SimpleMarker': SimpleMarker,
    'overlay/SimpleInfoWindow': SimpleInfoWindow
  };

  window.AMapUI = {
    version: '1.0',
    loadUI: function (names, callback) {
      record('loadUI', { names: names });
      // The provider loads modules over the network; they arrive later.
      setTimeout(function () {
        callback.apply(null, names.map(function (n) { return modules[n]; }));
      }, 0);
    }
  };
})();
