// Frame that runs a device's drawing inside a page: adapter registry, script loading,
// the render loop on a canvas, and value changes reported through paramSet.
(function () {
  var adapter = {}, geladen = {};
  var GERAETE = ['amdrel', 'bondray', 'bruntar', 'caddrow', 'colvane', 'copelle', 'cyrrel', 'cyrrelnotes',
    'dunvek', 'fennik', 'fronwy', 'glebra', 'glimmet', 'grebbin', 'harlune', 'harpik', 'hunvey', 'kraddle',
    'lorrow', 'lucenth', 'mulvo', 'nebbin', 'ossiv', 'parvex', 'plekka', 'purlo', 'tavrik', 'vandril',
    'quib_seq', 'quib_arp', 'quib_lfo', 'quib_mod'];

  function laden(pfad) {
    if (geladen[pfad]) return geladen[pfad];
    var p = new Promise(function (ok, fehler) {
      var s = document.createElement('script');
      s.src = pfad;
      s.onload = function () { ok(); };
      s.onerror = function () { delete geladen[pfad]; fehler(new Error('nicht geladen: ' + pfad)); };
      document.head.appendChild(s);
    });
    geladen[pfad] = p;
    return p;
  }
  function ladeAlle(liste) {
    return (liste || []).reduce(function (p, pfad) { return p.then(function () { return laden(pfad); }); }, Promise.resolve());
  }

  function devInst(api, opt) {
    var D = opt.DEV, S = opt.S || {}, UI = { hover: null, dragId: null, px: 0, py: 0 };
    var zuS = opt.zuS || function (id, v) { return [id, v]; }, ausS = opt.ausS || function (k, v) { return [k, v]; };
    function lies() { (opt.ids || []).forEach(function (id) { var p = zuS(id, api.paramGet(id)); S[p[0]] = p[1]; }); }
    lies();
    var zug = null;
    var inst = {
      W: opt.W, H: opt.H, view: opt.view || 'strip', S: S,
      zeichneStatisch: function (ctx, ui) { if (D.drawStatic) D.drawStatic(ctx, S, ui || UI); },
      zeichneLive: function (ctx, RT, t, ui) { if (opt.live) opt.live(RT, t, S); if (D.drawLive) D.drawLive(ctx, S, ui || UI, RT, t); },
      maus: function (art, x, y, ev) {
        var h;
        if (art === 'down') {
          h = D.hit(x, y, S);
          if (!h) return false;
          if (opt.aktion && opt.aktion(h, S, api, ev)) return true;
          if (h.kind === 'drag') { UI.dragId = h.id; zug = { x: x, y: y }; if (D.dragStart) D.dragStart(h.id, S, UI); return true; }
          if (D.step) D.step(h.id, ev && (ev.shiftKey || ev.altKey) ? -1 : 1, S);
          return true;
        }
        if (art === 'move') {
          if (zug) { D.drag(UI.dragId, x - zug.x, y - zug.y, !!(ev && ev.shiftKey), S, UI); zug.x = x; zug.y = y; return true; }
          h = D.hit(x, y, S);
          var neu = h && String(h.id).charAt(0) !== '_' ? h.id : null;
          if (neu !== UI.hover) { UI.hover = neu; return true; }
          return false;
        }
        if (art === 'up') { if (zug) { if (D.release) D.release(UI.dragId, S, UI); zug = null; UI.dragId = null; return true; } return false; }
        if (art === 'leave') { if (UI.hover != null) { UI.hover = null; return true; } return false; }
        if (art === 'dbl') { h = D.hit(x, y, S); if (h && D.reset) { D.reset(h.id, S); return true; } return false; }
        if (art === 'wheel') { h = D.hit(x, y, S); if (h && D.step) { D.step(h.id, ev && ev.deltaY < 0 ? 1 : -1, S); return true; } return false; }
        return false;
      },
      werte: function () {
        var w = {};
        Object.keys(S).forEach(function (k) { var p = ausS(k, S[k]); if (p && (opt.ids || []).indexOf(p[0]) >= 0) w[p[0]] = p[1]; });
        return w;
      },
      neuLesen: lies,
    };
    return inst;
  }

  function starte(inst, karte, api, extra, handle) {
    var cv = document.createElement('canvas');
    cv.className = 'mxg-canvas';
    cv.style.display = 'block';
    cv.style.touchAction = 'none';
    karte.appendChild(cv);
    var stat = document.createElement('canvas'), UI = { hover: null, dragId: null, px: 0, py: 0 };
    var RT = { pegel: 0, laeuft: false }, altW = 0, altH = 0, sc = 1, d = 1, alt = inst.werte(), laeuft = true;
    var t0 = performance.now(), zuletzt = 0;
    handle._dirty = true;
    function groesse() {
      d = window.devicePixelRatio || 1;
      var holder = karte.clientWidth;
      var breite = Math.max(inst.H <= 200 ? 0 : 320, holder || (window.innerWidth - 120));
      if (window.__mxgBreite) breite = window.__mxgBreite();
      var hoehe = window.__mxgHoehe ? window.__mxgHoehe() : window.innerHeight;
      sc = Math.max(0.5, Math.min(2.5, breite / inst.W, (hoehe - 160) / inst.H));
      cv.width = stat.width = Math.round(inst.W * sc * d);
      cv.height = stat.height = Math.round(inst.H * sc * d);
      cv.style.width = inst.W * sc + 'px'; cv.style.height = inst.H * sc + 'px';
      altW = inst.W; altH = inst.H; handle._dirty = true;
    }
    function nachAenderung() {
      var neu = inst.werte();
      Object.keys(neu).forEach(function (id) { if (neu[id] !== alt[id]) api.paramSet(id, neu[id]); });
      alt = neu;
      handle._dirty = true;
    }
    // The page may be scaled as a whole (CSS transform); the canvas's on-screen box carries every scale.
    function punkt(ev) {
      var r = cv.getBoundingClientRect(), fx = r.width > 0 ? inst.W / r.width : 1 / sc, fy = r.height > 0 ? inst.H / r.height : 1 / sc;
      return [(ev.clientX - r.left) * fx, (ev.clientY - r.top) * fy];
    }
    function an(art, ev) {
      try {
        var p = punkt(ev);
        UI.px = p[0]; UI.py = p[1];
        if (inst.maus(art, p[0], p[1], ev, UI)) nachAenderung();
      } catch (e) { console.error(e); }
    }
    cv.addEventListener('pointerdown', function (ev) { cv.setPointerCapture(ev.pointerId); ev.preventDefault(); an('down', ev); });
    cv.addEventListener('pointermove', function (ev) { an('move', ev); });
    cv.addEventListener('pointerup', function (ev) { an('up', ev); });
    cv.addEventListener('pointercancel', function (ev) { an('up', ev); });
    cv.addEventListener('pointerleave', function (ev) { an('leave', ev); });
    cv.addEventListener('dblclick', function (ev) { an('dbl', ev); });
    cv.addEventListener('wheel', function (ev) { ev.preventDefault(); an('wheel', ev); }, { passive: false });
    cv.addEventListener('contextmenu', function (ev) { ev.preventDefault(); });
    groesse();
    handle._neuWerte = function () { alt = inst.werte(); };
    function bild(t) {
      if (!laeuft) return;
      if (!document.contains(karte)) { laeuft = false; if (inst.ende) inst.ende(); return; }
      window.requestAnimationFrame(bild);
      if (t - zuletzt < 33) return;
      zuletzt = t;
      if (inst.W !== altW || inst.H !== altH) groesse();
      var ziel = Math.min(1, extra && extra.pegel ? +extra.pegel() || 0 : 0);
      RT.pegel += (ziel - RT.pegel) * (ziel > RT.pegel ? 0.6 : 0.12);
      RT.laeuft = !!(extra && extra.laeuft && extra.laeuft());
      var sek = (t - t0) / 1000, ctx = cv.getContext('2d');
      try {
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.clearRect(0, 0, cv.width, cv.height);
        if (inst.zeichneStatisch) {
          if (handle._dirty) {
            var s = stat.getContext('2d');
            s.setTransform(1, 0, 0, 1, 0, 0); s.clearRect(0, 0, stat.width, stat.height);
            s.setTransform(d * sc, 0, 0, d * sc, 0, 0);
            inst.zeichneStatisch(s, UI);
            handle._dirty = false;
          }
          ctx.drawImage(stat, 0, 0);
        }
        ctx.setTransform(d * sc, 0, 0, d * sc, 0, 0);
        if (inst.zeichneLive) inst.zeichneLive(ctx, RT, sek, UI);
      } catch (e) { console.error(e); }
    }
    window.requestAnimationFrame(bild);
    return { stop: function () { laeuft = false; } };
  }

  function editorOriginal(id, karte, paramGet, paramSet, extra) {
    var a = adapter[id];
    if (!a) return null;
    var halter = document.createElement('div');
    halter.className = 'mxg-halter';
    var hilfe = document.createElement('div');
    hilfe.className = 'edhilfe';
    hilfe.textContent = 'LOADING ' + String(id).toUpperCase() + ' ...';
    halter.appendChild(hilfe);
    karte.appendChild(halter);
    var inst = null, schleife = null, zu = false, offenLesen = false;
    var api = { paramGet: paramGet, paramSet: paramSet, extra: extra || {}, neuZeichnen: function () { handle._dirty = true; } };
    var handle = {
      _dirty: true,
      neuLesen: function () {
        if (!inst) { offenLesen = true; return; }
        if (inst.neuLesen) inst.neuLesen();
        if (handle._neuWerte) handle._neuWerte();
        handle._dirty = true;
      },
      schliessen: function () { zu = true; if (schleife) schleife.stop(); if (inst && inst.ende) inst.ende(); },
    };
    ladeAlle(a.skripte).then(function () {
      if (zu) return;
      inst = a.anlegen(api);
      if (hilfe.parentNode) hilfe.parentNode.removeChild(hilfe);
      if (offenLesen) { offenLesen = false; handle.neuLesen(); }
      schleife = starte(inst, halter, api, extra, handle);
    }, function (e) { hilfe.textContent = 'ORIGINAL UI NOT AVAILABLE: ' + e.message; });
    return handle;
  }

  window.MXG = {
    register: function (id, a) { adapter[id] = a; },
    bereit: function (id) { return !!adapter[id]; },
    liste: function () { return Object.keys(adapter); },
    laden: laden, ladeAlle: ladeAlle, devInst: devInst,
    geraete: GERAETE,
    // Asks for "<id>/adapter.js" of every known device; missing ones are no error.
    suche: function (extraIds) {
      GERAETE.concat(extraIds || []).forEach(function (id) { laden(id + '/adapter.js').catch(function () {}); });
    },
  };
  window.editorOriginal = editorOriginal;
})();
