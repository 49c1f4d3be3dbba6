// Design kit ZQ7: the look of the module pages and its controls.
(function () {
  var F = window.VYX_FARBEN || {};
  var farben = {
    grund: '#120c07', karte: '#1c140e', modul: '#181009', creme: '#f8eace', leise: '#b1a291', linie: '#362c24',
    gedaempft: '#241e1a', pink: '#ff21b6', lime: '#a1f400', cyan: '#00dffd', rot: '#ff001d', tinte: '#060606',
    klebeband: 'rgba(254,228,132,.75)', fleck: '#231a12',
  };
  var schrift = {
    titel: '"Anton", Impact, sans-serif', marker: '"Permanent Marker", cursive',
    schreib: '"Special Elite", "Courier New", monospace', grotesk: '"Space Grotesk", "Helvetica Neue", Arial, sans-serif',
  };
  var schnitte = [['Anton', 400], ['Permanent Marker', 400], ['Special Elite', 400],
                  ['Space Grotesk', 400], ['Space Grotesk', 500], ['Space Grotesk', 700]];
  function klemme(v, a, b) { return Math.max(a, Math.min(b, v)); }

  function el(tag, klasse, text) {
    var e = document.createElement(tag);
    if (klasse) e.className = klasse;
    if (text != null) e.textContent = text;
    return e;
  }
  function sv(tag, attr) {
    var e = document.createElementNS('http://www.w3.org/2000/svg', tag);
    Object.keys(attr || {}).forEach(function (k) { e.setAttribute(k, attr[k]); });
    return e;
  }
  function skaliere(e, breite, hoehe) {
    function neu() {
      var s = Math.min(window.innerWidth / breite, window.innerHeight / hoehe);
      if (!(s > 0)) s = 1;
      e.style.transformOrigin = '0 0';
      e.style.transform = 'scale(' + s + ')';
      e.dataset.massstab = s.toFixed(3);
    }
    neu();
    window.addEventListener('resize', neu);
    return neu;
  }
  function knopf(o) {
    var b = el('button', 'zq-knopf' + (o.farbe ? ' ' + o.farbe : '') + (o.klein ? ' klein' : '') + (o.quadrat ? ' quadrat' : ''), o.text);
    if (o.titel) b.title = o.titel;
    b.addEventListener('click', function (ev) { if (o.bei) o.bei(ev); });
    return { el: b, setze: function (an) { b.classList.toggle('an', !!an); } };
  }
  function gruppe(o) {
    var g = el('div', 'zq-gruppe'), wahl = o.wert == null ? 0 : o.wert;
    var knoepfe = (o.optionen || []).map(function (t, i) {
      var k = knopf({ text: t, klein: o.klein, bei: function () { setze(i); if (o.bei) o.bei(i); } });
      g.appendChild(k.el);
      return k;
    });
    function setze(i) { wahl = i; knoepfe.forEach(function (k, j) { k.setze(j === i); }); }
    setze(wahl);
    return { el: g, setze: setze, wert: function () { return wahl; } };
  }

  // A knob: 270-degree arc with its name; the value shows only while it is touched.
  function regler(o) {
    var groesse = o.groesse || 56, w = klemme(+o.wert || 0, 0, 1), beruehrt = false;
    var e = el('div', 'zq-regler');
    e.tabIndex = 0;
    var cv = el('canvas');
    var dpr = window.devicePixelRatio || 1;
    // Wider than the knob so that its name fits below it; with ohneText the caller sets
    // name and value in lines of its own and the canvas holds the knob only.
    var breite = o.ohneText ? groesse : groesse + 28, hoehe = o.ohneText ? groesse - 6 : groesse + 18;
    cv.width = Math.round(breite * dpr); cv.height = Math.round(hoehe * dpr);
    cv.style.width = breite + 'px'; cv.style.height = hoehe + 'px';
    e.appendChild(cv);
    if (o.id) e.dataset.id = o.id;
    function zeichne() {
      var c = cv.getContext('2d');
      c.setTransform(dpr, 0, 0, dpr, 0, 0);
      c.clearRect(0, 0, breite, hoehe);
      window.VYX_REGLER.knopf(c, breite / 2, groesse / 2, groesse / 2 - 6, w, o.ohneText ? null : beruehrt && o.anzeige ? o.anzeige(w) : o.name,
                              o.farbe || farben.pink, beruehrt);
    }
    function setzeWert(v, melden) {
      v = klemme(v, 0, 1);
      if (v === w) return;
      w = v;
      zeichne();
      if (melden && o.bei) o.bei(w);
    }
    var y0 = 0, w0 = 0;
    e.addEventListener('pointerdown', function (ev) {
      e.setPointerCapture(ev.pointerId);
      beruehrt = true; y0 = ev.clientY; w0 = w;
      if (o.start) o.start();
      zeichne();
      ev.preventDefault();
    });
    e.addEventListener('pointermove', function (ev) {
      if (!beruehrt) return;
      var weg = (o.weg || 200) * (ev.shiftKey ? 5 : 1);
      setzeWert(w0 + (y0 - ev.clientY) / weg, true);
    });
    function los() { if (!beruehrt) return; beruehrt = false; if (o.ende) o.ende(); zeichne(); }
    e.addEventListener('pointerup', los);
    e.addEventListener('pointercancel', los);
    e.addEventListener('wheel', function (ev) {
      ev.preventDefault();
      if (o.start) o.start();
      setzeWert(w - ev.deltaY / 2000, true);
      if (o.ende) o.ende();
    }, { passive: false });
    e.addEventListener('keydown', function (ev) {
      var d = ev.shiftKey ? 0.1 : 0.01;
      if (ev.key === 'ArrowUp' || ev.key === 'ArrowRight') setzeWert(w + d, true);
      else if (ev.key === 'ArrowDown' || ev.key === 'ArrowLeft') setzeWert(w - d, true);
      else return;
      ev.preventDefault();
    });
    e.addEventListener('dblclick', function () { if (o.standard != null) { if (o.start) o.start(); setzeWert(o.standard, true); if (o.ende) o.ende(); } });
    zeichne();
    return { el: e, setze: function (v) { setzeWert(+v || 0, false); }, wert: function () { return w; }, beruehrt: function () { return beruehrt; },
             neu: zeichne };
  }

  var offeneListe = null;
  function liste(o) {
    if (offeneListe) offeneListe.zu();
    var box = el('div', 'zq-liste'), feld = el('input');
    feld.placeholder = 'Search';
    box.appendChild(feld);
    var inhalt = el('div');
    box.appendChild(inhalt);
    var r = o.anker ? o.anker.getBoundingClientRect() : { left: 20, bottom: 20 };
    box.style.left = r.left + 'px'; box.style.top = r.bottom + 'px';
    document.body.appendChild(box);
    var sichtbar = [];
    function bau() {
      inhalt.textContent = '';
      var f = feld.value.toLowerCase(), gruppe = null;
      sichtbar = (o.eintraege || []).filter(function (e) { return !f || (e.text + ' ' + (e.nebentext || '')).toLowerCase().indexOf(f) >= 0; });
      sichtbar.forEach(function (e) {
        if (!f && e.gruppe && e.gruppe !== gruppe) { gruppe = e.gruppe; inhalt.appendChild(el('div', 'gruppe', gruppe)); }
        var z = el('div', 'eintrag', e.text);
        z.addEventListener('click', function () { waehle(e); });
        inhalt.appendChild(z);
      });
    }
    function waehle(e) { zu(); if (o.bei) o.bei(e.i); }
    function zu() { if (box.parentNode) box.parentNode.removeChild(box); document.removeEventListener('pointerdown', aussen, true); offeneListe = null; }
    function aussen(ev) { if (!box.contains(ev.target)) zu(); }
    feld.addEventListener('input', bau);
    feld.addEventListener('keydown', function (ev) {
      if (ev.key === 'Enter' && sichtbar.length) waehle(sichtbar[0]);
      else if (ev.key === 'Escape') zu();
    });
    document.addEventListener('pointerdown', aussen, true);
    bau();
    feld.focus();
    offeneListe = { zu: zu };
    return offeneListe;
  }

  // o.ohne: the text shown while no option is chosen (wert -1); without it the choice is kept in range.
  function auswahl(o) {
    var e = el('div', 'zq-auswahl'), i = o.wert || 0, zuletzt = 0;
    function zeige() { e.textContent = (o.optionen[i] != null ? o.optionen[i] : (o.ohne || '')) + ' \u25be'; }
    function setze(n, melden) {
      n = n < 0 && o.ohne != null ? -1 : klemme(n, 0, o.optionen.length - 1);
      if (n === i) return; i = n; zeige(); if (melden && o.bei && i >= 0) o.bei(i);
    }
    e.addEventListener('click', function () {
      liste({ anker: e, eintraege: o.optionen.map(function (t, n) { return { i: n, text: t, gruppe: o.gruppen ? o.gruppen[n] : undefined }; }),
              bei: function (n) { setze(n, true); } });
    });
    if (o.blaettern) {
      var y0 = null, i0 = 0;
      e.addEventListener('pointerdown', function (ev) { y0 = ev.clientY; i0 = i; });
      e.addEventListener('pointermove', function (ev) { if (y0 != null && ev.buttons) setze(i0 + Math.round((y0 - ev.clientY) / 12), true); });
      e.addEventListener('pointerup', function () { y0 = null; });
      e.addEventListener('wheel', function (ev) {
        ev.preventDefault();
        var t = performance.now();
        if (t - zuletzt < 90) return;
        zuletzt = t;
        setze(i + (ev.deltaY < 0 ? 1 : -1), true);
      }, { passive: false });
    }
    zeige();
    // neu(): shows the current option again, after its text changed; ohne(t): the text while none is chosen.
    return { el: e, setze: function (n) { setze(n, false); }, wert: function () { return i; }, neu: zeige,
             ohne: function (t) { o.ohne = t; zeige(); } };
  }

  function sticker(o) {
    var e = el('div', 'zq-sticker', o.text);
    if (o.winkel != null) e.style.setProperty('--winkel', o.winkel + 'deg');
    return { el: e };
  }

  // Eight steps drawn as bars; a drag paints values across the steps it passes.
  function bahn(o) {
    var W = o.breite || 1224, H = o.hoehe || 72, n = o.stufen || 8, werte = (o.werte || []).slice();
    while (werte.length < n) werte.push(0);
    var cv = el('canvas', 'zq-bahn'), dpr = window.devicePixelRatio || 1;
    cv.width = W * dpr; cv.height = H * dpr; cv.style.width = W + 'px'; cv.style.height = H + 'px';
    var fenster = o.fenster || [0, n], zug = null, letzte = -1;
    function zeichne() {
      var c = cv.getContext('2d'); c.setTransform(dpr, 0, 0, dpr, 0, 0); c.clearRect(0, 0, W, H);
      var b = W / n;
      for (var i = 0; i < n; i++) {
        c.fillStyle = (i < fenster[0] || i >= fenster[1]) ? farben.gedaempft : farben.karte;
        c.fillRect(i * b + 1, 0, b - 2, H);
        c.fillStyle = o.farbe || farben.pink;
        c.globalAlpha = o.ohneWirkung && o.ohneWirkung(i) ? 0.35 : 1;
        var h = klemme(werte[i], 0, 1) * H;
        c.fillRect(i * b + 3, H - h, b - 6, h);
        c.globalAlpha = 1;
      }
    }
    function stufeBei(ev) { var r = cv.getBoundingClientRect(); return klemme(Math.floor((ev.clientX - r.left) / r.width * n), 0, n - 1); }
    function wertBei(ev) { var r = cv.getBoundingClientRect(); var v = klemme(1 - (ev.clientY - r.top) / r.height, 0, 1); return o.ganz ? Math.round(v) : v; }
    function male(ev) {
      var s = stufeBei(ev), v = zug.schalter ? zug.zustand : wertBei(ev), geaendert = [];
      var a = letzte < 0 ? s : letzte, vA = letzte < 0 ? v : werte[a];
      var von = Math.min(a, s), bis = Math.max(a, s);
      for (var i = von; i <= bis; i++) {
        var t = bis === von ? 1 : (i - a) / (s - a);
        var w = zug.schalter ? v : vA + (v - vA) * t;
        if (o.ganz) w = Math.round(w);
        if (werte[i] !== w) { werte[i] = w; geaendert.push(i); }
      }
      letzte = s;
      if (geaendert.length && o.bei) o.bei({ werte: werte.slice(), stufen: geaendert });
      zeichne();
    }
    cv.addEventListener('pointerdown', function (ev) {
      cv.setPointerCapture(ev.pointerId);
      zug = { schalter: !!o.schalter };
      if (zug.schalter) zug.zustand = werte[stufeBei(ev)] ? 0 : 1;
      letzte = -1;
      if (o.start) o.start();
      male(ev);
    });
    cv.addEventListener('pointermove', function (ev) { if (zug) male(ev); });
    function los() { if (!zug) return; zug = null; if (o.ende) o.ende(); }
    cv.addEventListener('pointerup', los);
    cv.addEventListener('pointercancel', los);
    zeichne();
    return { el: cv, setze: function (w) { werte = w.slice(); zeichne(); }, fenster: function (f) { fenster = f; zeichne(); } };
  }

  window.ZQ7 = {
    farben: farben,
    spurFarben: [farben.pink, farben.lime, farben.cyan, farben.rot],
    schrift: schrift,
    font: function (rolle, px, gewicht) { return (gewicht || 400) + ' ' + px + 'px ' + (schrift[rolle] || schrift.grotesk); },
    schriftenBereit: function () {
      if (!document.fonts || !document.fonts.load) return Promise.resolve(schnitte.map(function () { return false; }));
      return Promise.all(schnitte.map(function (s) {
        return document.fonts.load(s[1] + ' 12px "' + s[0] + '"').then(function (l) { return l.length > 0; }, function () { return false; });
      }));
    },
    skaliere: skaliere, el: el, sv: sv, knopf: knopf, gruppe: gruppe, regler: regler, auswahl: auswahl,
    sticker: sticker, liste: liste, bahn: bahn,
  };
  void F;
})();
