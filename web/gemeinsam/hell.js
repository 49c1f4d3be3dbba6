// Light/dark theme over the native "vyx_look": a click on the word mark switches, the
// choice is written to the shared theme file and re-read once a second.
(function () {
  var buehnen = [], N = null, eigeneWahl = 0, hellZone = null;
  var AUSNAHMEN = /^(MIDI|MPE|MTS-ESP|MTS|ESP|LFO\d*|[A-G](#|b)?-?\d?)$/;
  window.__vyxHell = false;

  function anwenden(hell) {
    window.__vyxHell = hell;
    document.documentElement.classList.toggle('hell', hell);
    document.querySelectorAll('.bx').forEach(function (e) { e.classList.toggle('hell', hell); });
    buehnen.forEach(function (b) { b.neu(); });
    if (window.vyxHellGeaendert) window.vyxHellGeaendert(hell);
  }
  function setze(hell) {
    eigeneWahl = Date.now();
    anwenden(hell);
    if (N) N.rufe('vyx_look', hell ? 'light' : 'dark');
  }
  window.vyxHellText = function (t) {
    if (!window.__vyxHell) return t;
    return String(t).split(/(\s+)/).map(function (w) { return AUSNAHMEN.test(w) ? w : w.toLowerCase(); }).join('');
  };
  window.vyxHellAnbinden = function (buehne) {
    buehnen.push(buehne);
    // The word mark sits at the page margin of the header.
    hellZone = hellZone || { x0: 0, y0: 0, x1: 24 + 220, y1: 42 };
  };
  window.vyxHellZone = function (z) { hellZone = z; };
  window.vyxHellUeber = function (x, y) {
    var z = hellZone;
    return !!z && x >= z.x0 && x < z.x1 && y >= z.y0 && y < z.y1;
  };
  window.vyxHellDruck = function (x, y) {
    if (!window.vyxHellUeber(x, y)) return false;
    setze(!window.__vyxHell);
    return true;
  };
  window.vyxHellSeite = function (neu, wurzel) {
    var t = (wurzel || document).querySelector('.titel, h1');
    if (t) {
      t.style.cursor = 'pointer';
      t.title = 'click: light / dark';
      t.addEventListener('click', function () { setze(!window.__vyxHell); if (neu) neu(); });
    }
  };
  window.vyxHellNativ = function (verbinder) {
    N = verbinder;
    if (!N.nativ) {
      var m = /[?&]look=(light|dark)/.exec(location.search);
      if (m) anwenden(m[1] === 'light');
      return;
    }
    function frage() {
      var gefragt = Date.now();
      N.rufe('vyx_look').then(function (w) {
        // An answer to a question asked before our own switch must not switch back.
        if (gefragt < eigeneWahl + 1500 || Date.now() < eigeneWahl + 1500) return;
        var hell = w === 'light';
        if (hell !== window.__vyxHell) anwenden(hell);
      }, function () {});
    }
    frage();
    setInterval(frage, 1000);
  };
})();
