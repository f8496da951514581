<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="initial-scale=1.0, user-scalable=no, width=device-width">
<title>校车定位</title>
<style>
html, body { width: 100%; height: 100%; margin: 0; padding: 0;
             font-family: "microsoft yahei", sans-serif; }
#outer-box { height: 100%; padding-right: 180px; box-sizing: border-box; }
#container { height: 100%; width: 100%; }
#panel { position: absolute; top: 0; bottom: 0; right: 0; width: 180px; overflow: auto;
         border-left: 1px solid #eaeaea; background: #fff; }
#myList { list-style: none; margin: 0; padding: 0; }
.poibox { padding: 6px 8px; border-bottom: 1px solid #eaeaea; cursor: pointer; }
.poibox.selected { background: #f0f6ff; }
.poi-title { margin: 0; font-size: 14px; }
.poi-addr { margin: 2px 0 0; font-size: 12px; color: #666; }
.clear { clear: both; }
</style>
<script>
// The client hands in the map API's address and the service key as the
// document is created (window.vkMapSettings); without them the page stays
// blank. Elements added here keep their order and hold back the load event.
(function () {
  var s = window.vkMapSettings;
  if (!s || !s.apiBase || !s.key)
    return;
  var head = document.head;
  // The marker list example's folder of the UI library.
  var link = document.createElement('link');
  link.rel = 'stylesheet';
  link.href = s.apiBase + '/ui/examples/MarkerList/index.css';
  head.appendChild(link);
  [s.apiBase + '/maps?v=1.4.14&key=' + encodeURIComponent(s.key),
   s.apiBase + '/ui/main.js?v=1.0.11'].forEach(function (src) {
    var script = document.createElement('script');
    script.async = false;
    script.onerror = function () {
      console.error('map page: cannot load ' + src);
    };
    script.src = src;
    head.appendChild(script);
  });
})();
</script>
</head>
<body>
<div id="outer-box">
  <div id="container" tabindex="0"></div>
  <div id="panel" class="scrollbar1">
    <ul id="myList"></ul>
  </div>
</div>
<script>
var map = null;
var markerList = null;

// Server texts go into the info window as text: its title and body are HTML.
function escapeHtml(text) {
  return String(text === undefined || text === null ? '' : text)
    .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

function markerLabel(index) {
  return String.fromCharCode('A'.charCodeAt(0) + index);
}

// The template inserts its values as escaped text.
var listTemplate =
  '<div class="poi-info-right">' +
  '<h3 class="poi-title"><%- label %>. <%- data.name %></h3>' +
  '<div class="poi-info"><p class="poi-addr"><%- data.address %></p></div>' +
  '</div>' +
  '<div class="clear"></div>';

function focusMarker(marker) {
  marker.setTop(true);
  if (!map.getBounds().contains(marker.getPosition()))
    map.setCenter(marker.getPosition());
}

function scrollIntoPanel(element) {
  var panel = document.getElementById('panel');
  var top = element.offsetTop - element.parentNode.offsetTop;
  var visible = top >= panel.scrollTop &&
                top + element.offsetHeight <= panel.scrollTop + panel.clientHeight;
  if (!visible)
    panel.scrollTop = top;
}

function flash(element) {
  element.classList.add('flash', 'animated');
  element.addEventListener('animationend', function done() {
    element.classList.remove('flash', 'animated');
    element.removeEventListener('animationend', done);
  });
}

window.addEventListener('load', function () {
  if (!window.AMap || !window.AMapUI)
    return;
  map = new AMap.Map('container', { zoom: 9 });
  AMapUI.loadUI(['misc/MarkerList', 'overlay/SimpleMarker', 'overlay/SimpleInfoWindow'],
                function (MarkerList, SimpleMarker, SimpleInfoWindow) {
    markerList = new MarkerList({
      map: map,
      listContainer: 'myList',
      getPosition: function (item) {
        return [item.longitude, item.latitude];
      },
      getDataId: function (item, index) {
        return item.id;
      },
      getInfoWindow: function (data, context, recycledInfoWindow) {
        var title = escapeHtml(data.name);
        var body = escapeHtml(data.address);
        if (recycledInfoWindow) {
          recycledInfoWindow.setInfoTitle(title);
          recycledInfoWindow.setInfoBody(body);
          return recycledInfoWindow;
        }
        return new SimpleInfoWindow({
          infoTitle: title,
          infoBody: body,
          offset: new AMap.Pixel(0, -37)
        });
      },
      getMarker: function (data, context, recycledMarker) {
        var label = markerLabel(context.index);
        if (recycledMarker) {
          recycledMarker.setIconLabel(label);
          // It may still show the earlier rendering's selection or hover.
          recycledMarker.setIconStyle('red');
          return recycledMarker;
        }
        return new SimpleMarker({
          containerClassNames: 'my-marker',
          iconStyle: 'red',
          iconLabel: label
        });
      },
      getListElement: function (data, context, recycledListElement) {
        var label = markerLabel(context.index);
        var innerHTML = MarkerList.utils.template(listTemplate, { data: data, label: label });
        if (recycledListElement) {
          recycledListElement.innerHTML = innerHTML;
          return recycledListElement;
        }
        return '<li class="poibox">' + innerHTML + '</li>';
      },
      listElementEvents: ['click', 'mouseenter', 'mouseleave'],
      markerEvents: ['click', 'mouseover', 'mouseout'],
      selectedClassNames: 'selected',
      autoSetFitView: true
    });
    window.markerList = markerList;

    markerList.on('selectedChanged', function (event, info) {
      if (info.selected) {
        info.selected.marker.setIconStyle('purple');
        if (info.selected.listElement && (!info.sourceEventInfo ||
            info.sourceEventInfo.type !== 'listElementClick')) {
          scrollIntoPanel(info.selected.listElement);
          flash(info.selected.listElement);
        }
      }
      if (info.unSelected && info.unSelected.marker)
        info.unSelected.marker.setIconStyle('red');
    });
    markerList.on('listElementMouseenter markerMouseover', function (event, record) {
      if (record && record.marker) {
        focusMarker(record.marker);
        if (!markerList.isSelectedDataIndex(record.index))
          record.marker.setIconStyle('green');
      }
    });
    markerList.on('listElementMouseleave markerMouseout', function (event, record) {
      if (record && record.marker && !markerList.isSelectedDataIndex(record.index))
        record.marker.setIconStyle('red');
    });
  });
});

function InitData(data) {
  markerList.render(data);
  markerList.selectByDataIndex(0);
}
</script>
</body>
</html>
