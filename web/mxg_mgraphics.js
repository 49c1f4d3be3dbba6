// A Canvas 2D stand-in for Max's mgraphics, the few Max globals the device drawing
// scripts use, and a wrapper that runs a device's own v8ui script against them.
(function () {
  var UNBEKANNT = {};
  window.MXG_UNBEKANNT = UNBEKANNT;

  function farbe(a, g, b, al) {
    if (Array.isArray(a)) { al = a[3]; b = a[2]; g = a[1]; a = a[0]; }
    function k(v) { return Math.round(Math.max(0, Math.min(1, +v || 0)) * 255); }
    return 'rgba(' + k(a) + ',' + k(g) + ',' + k(b) + ',' + (al == null ? 1 : Math.max(0, Math.min(1, +al))) + ')';
  }

  function MGRAPHICS(ctx, w, h, opt) {
    var g = { size: [w, h], relative_coords: 0, autofill: 0, autosize: 0 };
    var st = { x: 0, y: 0, schrift: 'Helvetica Neue', groesse: 10, fett: false, basis: null };
    function bind(c) { ctx = c; }
    function fontText() { return (st.fett ? '700 ' : '400 ') + st.groesse + 'px "' + st.schrift + '", "Space Grotesk", sans-serif'; }
    var ops = {
      set_source_rgba: function (r, gg, b, a) { ctx.fillStyle = ctx.strokeStyle = farbe(r, gg, b, a); },
      set_source_rgb: function (r, gg, b) { ctx.fillStyle = ctx.strokeStyle = farbe(Array.isArray(r) ? [r[0], r[1], r[2], 1] : r, gg, b, 1); },
      pattern_create_linear: function (x0, y0, x1, y1) { return muster(ctx.createLinearGradient(x0, y0, x1, y1)); },
      pattern_create_radial: function (x0, y0, r0, x1, y1, r1) { return muster(ctx.createRadialGradient(x0, y0, r0, x1, y1, r1)); },
      set_source: function (p) { if (p && p._g) ctx.fillStyle = ctx.strokeStyle = p._g; },
      new_path: function () { ctx.beginPath(); },
      new_sub_path: function () {},
      move_to: function (x, y) { ctx.moveTo(x, y); st.x = x; st.y = y; },
      line_to: function (x, y) { ctx.lineTo(x, y); st.x = x; st.y = y; },
      rel_move_to: function (dx, dy) { ops.move_to(st.x + dx, st.y + dy); },
      rel_line_to: function (dx, dy) { ops.line_to(st.x + dx, st.y + dy); },
      curve_to: function (a, b, c, d, x, y) { ctx.bezierCurveTo(a, b, c, d, x, y); st.x = x; st.y = y; },
      rel_curve_to: function (a, b, c, d, x, y) { ops.curve_to(st.x + a, st.y + b, st.x + c, st.y + d, st.x + x, st.y + y); },
      arc: function (x, y, r, a0, a1) { ctx.arc(x, y, r, a0, a1, false); st.x = x + Math.cos(a1) * r; st.y = y + Math.sin(a1) * r; },
      arc_negative: function (x, y, r, a0, a1) { ctx.arc(x, y, r, a0, a1, true); st.x = x + Math.cos(a1) * r; st.y = y + Math.sin(a1) * r; },
      rectangle: function (x, y, w2, h2) { ctx.rect(x, y, w2, h2); st.x = x; st.y = y; },
      rectangle_rounded: function (x, y, w2, h2, rx, ry) {
        var r = Math.max(0, Math.min(rx == null ? 0 : rx, ry == null ? rx : ry, w2 / 2, h2 / 2));
        ctx.moveTo(x + r, y); ctx.arcTo(x + w2, y, x + w2, y + h2, r); ctx.arcTo(x + w2, y + h2, x, y + h2, r);
        ctx.arcTo(x, y + h2, x, y, r); ctx.arcTo(x, y, x + w2, y, r); ctx.closePath(); st.x = x; st.y = y;
      },
      ellipse: function (x, y, w2, h2) { ctx.moveTo(x + w2, y + h2 / 2); ctx.ellipse(x + w2 / 2, y + h2 / 2, Math.abs(w2 / 2), Math.abs(h2 / 2), 0, 0, Math.PI * 2); },
      close_path: function () { ctx.closePath(); },
      get_current_point: function () { return [st.x, st.y]; },
      fill: function () { ctx.fill(); ctx.beginPath(); },
      stroke: function () { ctx.stroke(); ctx.beginPath(); },
      fill_preserve: function () { ctx.fill(); },
      stroke_preserve: function () { ctx.stroke(); },
      clip: function () { ctx.clip(); ctx.beginPath(); },
      clip_preserve: function () { ctx.clip(); },
      reset_clip: function () {},
      paint: function () { ctx.save(); ctx.setTransform(1, 0, 0, 1, 0, 0); ctx.fillRect(0, 0, ctx.canvas.width, ctx.canvas.height); ctx.restore(); },
      set_line_width: function (v) { ctx.lineWidth = v; },
      set_line_cap: function (v) { ctx.lineCap = v === 'round' || v === 1 ? 'round' : v === 'square' || v === 2 ? 'square' : 'butt'; },
      set_line_join: function (v) { ctx.lineJoin = v === 'round' || v === 1 ? 'round' : v === 'bevel' || v === 2 ? 'bevel' : 'miter'; },
      set_dash: function (d) { ctx.setLineDash(Array.isArray(d) ? d : Array.prototype.slice.call(arguments, 0, 2)); },
      select_font_face: function (name) {
        name = String(name || 'Helvetica Neue');
        st.fett = / Bold$/.test(name);
        st.schrift = st.fett ? name.replace(/ Bold$/, '') : name;
      },
      set_font_size: function (v) { st.groesse = +v || 10; },
      text_measure: function (t) { ctx.font = fontText(); return [ctx.measureText(String(t)).width, st.groesse]; },
      show_text: function (t) { ctx.font = fontText(); ctx.fillText(String(t), st.x, st.y); },
      text_path: function (t) { ctx.font = fontText(); ctx.fillText(String(t), st.x, st.y); },
      translate: function (x, y) { ctx.translate(x, y); },
      rotate: function (a) { ctx.rotate(a); },
      scale: function (x, y) { ctx.scale(x, y == null ? x : y); },
      save: function () { ctx.save(); },
      restore: function () { ctx.restore(); },
      identity_matrix: function () { var b = st.basis; if (b) ctx.setTransform(b); else ctx.setTransform(1, 0, 0, 1, 0, 0); },
      set_matrix: function (m) { ops.identity_matrix(); if (m) ctx.transform(m[0], m[1], m[2], m[3], m[4], m[5]); },
      image_surface_draw: function (bild, x, y, w2, h2) {
        var q = bild && (bild._canvas || (bild.surface && bild.surface._canvas));
        if (!q) return;
        if (w2 != null && h2 != null) ctx.drawImage(q, x || 0, y || 0, w2, h2); else ctx.drawImage(q, x || 0, y || 0);
      },
      init: function () {}, redraw: function () {},
    };
    function muster(grad) { return { _g: grad, add_color_stop_rgba: function (o, r, gg, b, a) { grad.addColorStop(o, farbe(r, gg, b, a)); } }; }
    Object.keys(ops).forEach(function (k) { g[k] = ops[k]; });
    g._bind = bind;
    g._basis = function (m) { st.basis = m; };
    g._ctx = function () { return ctx; };
    void opt;
    // Operations we do not provide draw nothing and are counted.
    if (typeof Proxy === 'function') {
      return new Proxy(g, { get: function (t, k) {
        if (k in t || typeof k !== 'string') return t[k];
        return function () { UNBEKANNT['mgraphics.' + k] = (UNBEKANNT['mgraphics.' + k] || 0) + 1; };
      } });
    }
    return g;
  }
  MGRAPHICS.neuesCanvas = function (w, h) {
    var c = document.createElement('canvas');
    c.width = Math.max(1, Math.ceil(w || 1)); c.height = Math.max(1, Math.ceil(h || 1));
    return c;
  };
  window.MXG_MGRAPHICS = MGRAPHICS;

  function MGraphics(w, h) {
    var cv = MGRAPHICS.neuesCanvas(w, h);
    var g = MGRAPHICS(cv.getContext('2d'), w, h);
    g._canvas = cv;
    return g;
  }
  function Image(surface) { this.surface = surface; this._canvas = surface && surface._canvas; this.size = surface ? surface.size : [0, 0]; }
  function Task(fn, kontext) {
    var t = this, id = null;
    t.interval = 500; t.running = 0;
    function lauf() { try { fn.call(kontext); } catch (e) { console.error(e); } }
    t.schedule = function (ms) { t.cancel(); id = setTimeout(function () { id = null; t.running = 0; lauf(); }, ms || 0); t.running = 1; };
    t.repeat = function () { t.cancel(); id = setInterval(lauf, Math.max(8, t.interval)); t.running = 1; };
    t.cancel = function () { if (id != null) { clearTimeout(id); clearInterval(id); id = null; } t.running = 0; };
    t.freepeer = t.cancel;
  }
  function Dict() {
    var m = {};
    this.get = function (k) { return m[k]; };
    this.set = function (k, v) { m[k] = v; };
    this.contains = function (k) { return Object.prototype.hasOwnProperty.call(m, k); };
    this.getkeys = function () { return Object.keys(m); };
    this.clear = function () { m = {}; };
  }
  function File() { this.isopen = false; this.open = function () {}; this.close = function () {}; this.readline = function () { return null; }; }
  function Folder() { this.end = true; this.count = 0; this.next = function () {}; this.close = function () {}; }
  function LiveAPI() { this.get = function () { return []; }; this.set = function () {}; this.call = function () {}; this.id = 0; }
  window.MXG_MAX = { MGraphics: MGraphics, Image: Image, Task: Task, File: File, Folder: Folder, Dict: Dict, LiveAPI: LiveAPI };

  window.MXG_QUELLE = window.MXG_QUELLE || {};
  window.MXG_V8UI = {
    bauen: function (opt) {
      var fabrik = window.MXG_QUELLE[opt.schluessel];
      if (!fabrik) throw new Error('MXG_QUELLE[' + opt.schluessel + '] fehlt');
      var W = opt.W, H = opt.H;
      var mg = MGRAPHICS(null, W, H);
      var patcher = { parentpatcher: null };
      patcher.getnamed = function (n) {
        var o = opt.objekt ? opt.objekt(n, patcher) : null;
        if (o && !o.subpatcher) o.subpatcher = function () { return patcher; };
        return o;
      };
      var jsThis = { patcher: patcher };
      var e = fabrik.call(jsThis, mg,
        function (nr) { if (opt.ausgang) opt.ausgang(nr, Array.prototype.slice.call(arguments, 1)); },
        function (t) { if (opt.post) opt.post(String(t).replace(/\n$/, '')); },
        Task, function () { return Array.prototype.slice.call(arguments); }, { rect: [0, 0, W, H] }, [0],
        function () {}, LiveAPI, Dict, MGraphics, Image, File, Folder, {}, jsThis) || jsThis;
      function ruf(name, args) { var f = e[name] || jsThis[name]; if (typeof f === 'function') return f.apply(e, args); }
      return {
        e: e, mg: mg, jsThis: jsThis, patcher: patcher,
        zeichne: function (ctx) {
          mg._bind(ctx);
          mg._basis(ctx.getTransform());
          mg.size = [W, H];
          ctx.save();
          try { ruf('paint', []); } finally { ctx.restore(); }
        },
        maus: function (art, x, y, ev) {
          var m = { clientX: x, clientY: y, shiftKey: !!(ev && ev.shiftKey), altKey: !!(ev && ev.altKey), button: 0 };
          if (art === 'down') { ruf('onpointerdown', [m]); return true; }
          if (art === 'move') { ruf('onpointermove', [m]); return true; }
          if (art === 'up') { ruf('onpointerup', [m]); return true; }
          if (art === 'leave') { ruf('onpointerleave', [m]); return true; }
          if (art === 'wheel') {
            var d = ev ? ev.deltaY : 0;
            if (!d) return false;
            ruf('onwheel', [x, y, 0, -Math.sign(d)]);
            return true;
          }
          return false;
        },
        ende: function () { ruf('notifydeleted', []); },
      };
    },
  };
})();
