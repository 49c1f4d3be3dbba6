// The older scale browser: the scale names of daten.js as a filterable list that reports
// the chosen index. The leader page has its own list; this stays for older layouts.
window.TESSICK_SKALEN_BROWSER = function (wurzel, bei) {
  var namen = (window.MXG_TESSICK_DATEN || {}).namen || [];
  wurzel.className = 'tk-browser';
  namen.forEach(function (n, i) {
    var z = document.createElement('div');
    z.className = 'tk-browser-zeile'; z.textContent = n;
    z.addEventListener('click', function () { if (bei) bei(i); });
    wurzel.appendChild(z);
  });
};
