<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<meta name="viewport" content="initial-scale=1.0, user-scalable=no, width=device-width">
<title>校车轨迹</title>
<style>
html, body, #container { width: 100%; height: 100%; margin: 0; padding: 0; }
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
  var link = document.createElement('link');
  link.rel = 'stylesheet';
  link.href = s.apiBase + '/css/main1119.css';
  head.appendChild(link);
  [s.apiBase + '/maps?v=1.4.3&key=' + encodeURIComponent(s.key),
   s.apiBase + '/js/addToolbar.js'].forEach(function (src) {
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
<div id="container"></div>
<script>
var map = null;
var infoWindow = null;

window.addEventListener('load', function () {
  if (!window.AMap)
    return;
  map = new AMap.Map('container', { resizeEnable: true, zoom: 11 });
  infoWindow = new AMap.InfoWindow({ offset: new AMap.Pixel(0, -30) });
});

// A [longitude, latitude] pair of finite numbers, or null.
function readPair(value) {
  if (!Array.isArray(value) || value.length !== 2)
    return null;
  for (var i = 0; i < 2; ++i)
    if (typeof value[i] !== 'number' || !isFinite(value[i]))
      return null;
  return value;
}

// The arguments are JSON texts from the server: parsed, never run.
function parseJson(text) {
  if (typeof text !== 'string')
    return null;
  try {
    return JSON.parse(text);
  } catch (e) {
    return null;
  }
}

function showTrip(center, points, start, end) {
  if (!window.AMap)
    return false;
  var c = readPair(parseJson(center));
  var s = readPair(parseJson(start));
  var e = readPair(parseJson(end));
  var path = parseJson(points);
  if (!c || !s || !e || !Array.isArray(path))
    return false;
  for (var i = 0; i < path.length; ++i)
    if (!readPair(path[i]))
      return false;

  map = new AMap.Map('container', { resizeEnable: true, center: c, zoom: 14, zooms: [11, 16] });
  var line = new AMap.Polyline({
    path: path,
    strokeColor: '#3366FF',
    strokeOpacity: 3,
    strokeWeight: 3,
    strokeStyle: 'solid',
    strokeDasharray: [10, 5]
  });
  line.setMap(map);
  var from = new AMap.Marker({
    position: s,
    offset: new AMap.Pixel(-17, -42),
    content: '<div class="marker-route marker-marker-bus-from"></div>'
  });
  from.setMap(map);
  var to = new AMap.Marker({
    position: e,
    offset: new AMap.Pixel(-17, -42),
    content: '<div class="marker-route marker-marker-bus-to"></div>'
  });
  to.setMap(map);
  return true;
}
</script>
</body>
</html>
