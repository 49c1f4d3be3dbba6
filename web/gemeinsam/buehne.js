// The canvas stage of the module pages: fixed logical surface scaled to the window,
// frames drawn only when something changed, pointer handling, the header with the
// zoom pills, and the connector to the natives.
(function () {
  var GROESSEN = [75, 100, 125, 150];
  var klarText = { vyx_datei: true, vyx_drop: true };

  function naehere(wert, ziel, dt, tau) { return wert + (ziel - wert) * (1 - Math.exp(-dt / (tau || 0.12))); }
  function treffer(liste, x, y) {
    for (var i = 0; i < (liste || []).length; i++) {
      var h = liste[i];
      if (x >= h.x0 && x < h.x1 && y >= h.y0 && y < h.y1) return h;
    }
    return null;
  }
  // The bridge carries plain texts with \uXXXX for characters beyond ASCII.
  function ausAscii(t) { return String(t).replace(/\\u([0-9a-fA-F]{4})/g, function (_, h) { return String.fromCharCode(parseInt(h, 16)); }); }

  function verbinde(getNativeFunction, nachbau) {
    // The framework's page library defines a placeholder back end in a plain browser; only
    // registered natives mean the page runs inside the plug-in.
    var J = window.__JUCE__, funktionen = J && J.initialisationData && J.initialisationData.__juce__functions;
    var nativ = !!(J && J.backend && funktionen && funktionen.length > 0) && typeof getNativeFunction === 'function';
    var griffe = {};
    function roh(name, args) {
      var f = griffe[name] || (griffe[name] = getNativeFunction(name));
      return f.apply(null, args);
    }
    var N = {
      nativ: nativ,
      rufe: function (name) {
        var args = Array.prototype.slice.call(arguments, 1);
        if (nativ) {
          return roh(name, args).then(function (r) {
            if (typeof r !== 'string') return r;
            if (klarText[name]) return ausAscii(r);
            if (r === '') return r;
            // A plain text reply (a file name) is not JSON: it comes back as the text it is.
            try { return JSON.parse(r); } catch (e) { return ausAscii(r); }
          });
        }
        var n = nachbau && nachbau[name];
        try {
          var r = n ? n.apply(null, args) : null;
          return Promise.resolve(r === undefined ? null : JSON.parse(JSON.stringify(r)));
        } catch (e) { return Promise.resolve(null); }
      },
      // The reply as the text it is, for a native whose text may look like JSON (a state
      // text the user typed); "" when there is none.
      rufeText: function (name) {
        var args = Array.prototype.slice.call(arguments, 1);
        var text = function (r) { return typeof r === 'string' ? r : r == null ? '' : String(r); };
        if (nativ) return roh(name, args).then(function (r) { return ausAscii(text(r)); });
        var n = nachbau && nachbau[name];
        try { return Promise.resolve(text(n ? n.apply(null, args) : null)); } catch (e) { return Promise.resolve(''); }
      },
    };
    if (window.vyxHellNativ) window.vyxHellNativ(N);
    return N;
  }

  function erstelle(o) {
    o = o || {};
    var B = { breite: o.breite || 1280, hoehe: o.hoehe || 800, skala: 1, dpr: window.devicePixelRatio || 1, versatzX: 0, versatzY: 0 };
    var F = window.VYX_FARBEN || {};
    var wurzel = document.getElementById('buehne');
    if (!wurzel) { wurzel = document.createElement('div'); wurzel.id = 'buehne'; document.body.appendChild(wurzel); }
    if (window.vyxDesignCss) window.vyxDesignCss();
    wurzel.style.position = 'absolute';
    var canvas = wurzel.querySelector('canvas') || wurzel.appendChild(document.createElement('canvas'));
    var ebene = wurzel.querySelector('.ebene');
    if (!ebene) { ebene = document.createElement('div'); ebene.className = 'ebene'; wurzel.appendChild(ebene); }
    ebene.style.cssText = 'position:absolute;left:0;top:0;transform-origin:0 0;pointer-events:none;width:' + B.breite + 'px;height:' + B.hoehe + 'px';
    canvas.style.display = 'block';
    canvas.style.touchAction = 'none';
    B.canvas = canvas; B.ebene = ebene; B.c = canvas.getContext('2d'); B.R = window.VYX_REGLER;
    var zeichnen = null, schmutzig = true, bewegt = false, letzte = null;

    function passe() {
      B.dpr = window.devicePixelRatio || 1;
      var s = Math.min(window.innerWidth / B.breite, window.innerHeight / B.hoehe);
      if (!(s > 0)) s = 1;
      B.skala = s;
      var cw = Math.round(B.breite * s), ch = Math.round(B.hoehe * s);
      canvas.style.width = cw + 'px'; canvas.style.height = ch + 'px';
      canvas.width = Math.round(cw * B.dpr); canvas.height = Math.round(ch * B.dpr);
      B.versatzX = Math.max(0, Math.floor((window.innerWidth - cw) / 2));
      B.versatzY = Math.max(0, Math.floor((window.innerHeight - ch) / 2));
      wurzel.style.left = B.versatzX + 'px'; wurzel.style.top = B.versatzY + 'px';
      ebene.style.transform = 'scale(' + s + ')';
      document.body.dataset.massstab = s.toFixed(3);
      schmutzig = true;
    }
    window.addEventListener('resize', passe);
    if (window.matchMedia) {
      var beobachte = function () {
        var m = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
        var einmal = function () { passe(); beobachte(); };
        if (m.addEventListener) m.addEventListener('change', einmal, { once: true });
      };
      beobachte();
    }
    passe();

    function bild(t) {
      var dt = letzte == null ? 0 : Math.min(0.1, (t - letzte) / 1000);
      letzte = t;
      if (zeichnen && (schmutzig || bewegt)) {
        schmutzig = false;
        var c = B.c;
        c.setTransform(B.skala * B.dpr, 0, 0, B.skala * B.dpr, 0, 0);
        c.fillStyle = window.__vyxHell ? ((window.VYX_HELL || {}).grund || '#efe6d2') : (F.bg || '#131416');
        c.fillRect(0, 0, B.breite, B.hoehe);
        bewegt = !!zeichnen(c, t / 1000, dt);
      }
      window.requestAnimationFrame(bild);
    }
    window.requestAnimationFrame(bild);

    B.zeichne = function (f) { zeichnen = f; schmutzig = true; };
    B.neu = function () { schmutzig = true; };
    B.punkt = function (ev) {
      var r = canvas.getBoundingClientRect();
      return { x: (ev.clientX - r.left) / B.skala, y: (ev.clientY - r.top) / B.skala };
    };
    B.zeiger = function (h) {
      var gedrueckt = false;
      function p(ev) { return B.punkt(ev); }
      canvas.addEventListener('pointerdown', function (ev) {
        canvas.setPointerCapture(ev.pointerId); gedrueckt = true; var q = p(ev);
        if (window.vyxHellDruck && window.vyxHellDruck(q.x, q.y)) { schmutzig = true; return; }
        if (h.runter) h.runter(q.x, q.y, ev); schmutzig = true;
      });
      canvas.addEventListener('pointermove', function (ev) {
        var q = p(ev);
        if (gedrueckt) { if (h.ziehen) h.ziehen(q.x, q.y, ev); }
        else {
          canvas.style.cursor = window.vyxHellUeber && window.vyxHellUeber(q.x, q.y) ? 'pointer' : '';
          if (h.schweben) h.schweben(q.x, q.y, ev);
        }
        schmutzig = true;
      });
      function hoch(ev) { if (!gedrueckt) return; gedrueckt = false; var q = p(ev); if (h.hoch) h.hoch(q.x, q.y, ev); schmutzig = true; }
      canvas.addEventListener('pointerup', hoch);
      canvas.addEventListener('pointercancel', hoch);
      canvas.addEventListener('pointerleave', function () { if (!gedrueckt && h.schweben) h.schweben(-1, -1, null); schmutzig = true; });
      canvas.addEventListener('dblclick', function (ev) { var q = p(ev); if (h.doppel) h.doppel(q.x, q.y, ev); schmutzig = true; });
      canvas.addEventListener('wheel', function (ev) {
        if (!h.rad) return;
        ev.preventDefault(); var q = p(ev); h.rad(q.x, q.y, ev); schmutzig = true;
      }, { passive: false });
      canvas.addEventListener('contextmenu', function (ev) { ev.preventDefault(); });
    };
    // The header: module name at the margin, zoom pills right-aligned 150 .. 75.
    B.kopf = function (c, k) {
      var M = window.VYX_MASSE || { editorRand: 24, kopfY: 21 };
      var bericht = window.__vyxStufen, hits = [];
      if (B.R) B.R.titel(c, M.editorRand, M.kopfY, k.name || '', 22);
      var x = B.breite - M.editorRand, w = 40, h = 16;
      for (var i = 3; i >= 0; i--) {
        var n = GROESSEN[i], st = bericht && bericht.stufen ? bericht.stufen[i] : null;
        var l = st ? st.l : n, an = st ? st.an : (n === k.groesse), ok = st ? st.ok : true;
        x -= w;
        if (B.R) B.R.pille(c, x, M.kopfY - h / 2, w, h, l + '%', an, ok ? 1 : 0.3);
        if (ok) hits.push({ x0: x, y0: M.kopfY - h / 2, x1: x + w, y1: M.kopfY + h / 2, wert: n, i: i });
        x -= 2;
      }
      return hits;
    };
    window.vyxStufenNeu = function () { schmutzig = true; };
    if (window.vyxHellAnbinden) window.vyxHellAnbinden(B);
    return B;
  }

  // A searchable list in the stage's DOM layer.
  function liste(buehne, o) {
    var eintraege = (o.eintraege || []).map(function (e) { return { i: e.i, text: e.text, nebentext: e.nebentext || '', gruppe: e.gruppe }; });
    var box = document.createElement('div');
    box.className = 'zq-liste';
    box.style.left = (o.x || 0) + 'px'; box.style.top = (o.y || 0) + 'px';
    var feld = document.createElement('input');
    feld.placeholder = 'SEARCH';
    box.appendChild(feld);
    var inhalt = document.createElement('div');
    box.appendChild(inhalt);
    buehne.ebene.appendChild(box);
    var sichtbar = [], fokus = 0;
    function bau() {
      inhalt.textContent = '';
      var f = feld.value.toLowerCase(), gruppe = null;
      sichtbar = eintraege.filter(function (e) { return !f || e.text.toLowerCase().indexOf(f) >= 0 || e.nebentext.toLowerCase().indexOf(f) >= 0; });
      fokus = Math.min(fokus, Math.max(0, sichtbar.length - 1));
      sichtbar.forEach(function (e, n) {
        if (!f && e.gruppe && e.gruppe !== gruppe) { gruppe = e.gruppe; var g = document.createElement('div'); g.className = 'gruppe'; g.textContent = gruppe; inhalt.appendChild(g); }
        var z = document.createElement('div');
        z.className = 'eintrag' + (n === fokus ? ' fokus' : '');
        z.textContent = e.text;
        z.addEventListener('click', function () { waehle(e); });
        inhalt.appendChild(z);
      });
    }
    function zu() { if (box.parentNode) box.parentNode.removeChild(box); document.removeEventListener('pointerdown', aussen, true); }
    function waehle(e) { zu(); if (o.bei) o.bei(e.i); }
    function aussen(ev) { if (!box.contains(ev.target)) zu(); }
    feld.addEventListener('input', function () { fokus = 0; bau(); });
    feld.addEventListener('keydown', function (ev) {
      if (ev.key === 'ArrowDown') { fokus = Math.min(sichtbar.length - 1, fokus + 1); bau(); }
      else if (ev.key === 'ArrowUp') { fokus = Math.max(0, fokus - 1); bau(); }
      else if (ev.key === 'Enter') { if (sichtbar[fokus]) waehle(sichtbar[fokus]); }
      else if (ev.key === 'Escape') zu();
    });
    document.addEventListener('pointerdown', aussen, true);
    bau();
    feld.focus();
    return { zu: zu };
  }

  window.VyxBuehne = { GROESSEN: GROESSEN, erstelle: erstelle, treffer: treffer, verbinde: verbinde, liste: liste, naehere: naehere };
})();
