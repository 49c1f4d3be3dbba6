// Records the texts and outlined boxes the page's canvases draw in each frame, for the page
// tests' layout checks: each one's box in the canvas's pixels, cut to the clip in force. A frame starts
// where a canvas is cleared whole; an offscreen layer drawn onto a canvas brings its texts.
(function () {
  var P = CanvasRenderingContext2D.prototype;
  var alt = {};
  ['fillText', 'strokeRect', 'clearRect', 'beginPath', 'rect', 'clip', 'save', 'restore', 'drawImage'].forEach(function (n) { alt[n] = P[n]; });
  // The records hang on the canvas element, where the tests find them.
  function zustand(ctx) {
    var c = ctx.canvas;
    if (!c.__prot) c.__prot = { texte: [], rahmen: [], pfad: [], clip: null, stapel: [] };
    return c.__prot;
  }
  function punkt(c, x, y) { var m = c.getTransform(); return { x: m.a * x + m.c * y + m.e, y: m.b * x + m.d * y + m.f }; }
  function schnitt(a, b) {
    if (!a) return b;
    if (!b) return a;
    return { l: Math.max(a.l, b.l), o: Math.max(a.o, b.o), r: Math.min(a.r, b.r), u: Math.min(a.u, b.u) };
  }
  function kasten(punkte) {
    var k = { l: Infinity, o: Infinity, r: -Infinity, u: -Infinity };
    punkte.forEach(function (p) { k.l = Math.min(k.l, p.x); k.o = Math.min(k.o, p.y); k.r = Math.max(k.r, p.x); k.u = Math.max(k.u, p.y); });
    return k;
  }
  P.clearRect = function (x, y, b, h) {
    var a = punkt(this, x, y), e = punkt(this, x + b, y + h);
    if (a.x <= 0 && a.y <= 0 && e.x >= this.canvas.width && e.y >= this.canvas.height) { zustand(this).texte = []; zustand(this).rahmen = []; }
    return alt.clearRect.apply(this, arguments);
  };
  P.fillText = function (text, x, y) {
    var s = zustand(this), t = String(text);
    if (t.trim() && this.globalAlpha > 0) {
      var px = parseFloat((/(\d+(?:\.\d+)?)px/.exec(this.font) || [0, 10])[1]);
      var b = this.measureText(t).width;
      var x0 = this.textAlign === 'center' ? x - b / 2 : this.textAlign === 'right' || this.textAlign === 'end' ? x - b : x;
      var oben = this.textBaseline === 'top' ? y : this.textBaseline === 'middle' ? y - px / 2 : this.textBaseline === 'bottom' ? y - px : y - 0.75 * px;
      // The box of capitals and figures: the em less a little room above and below.
      s.texte.push({ text: t.slice(0, 24), k: schnitt(kasten([punkt(this, x0, oben + 0.12 * px), punkt(this, x0 + b, oben + 0.88 * px)]), s.clip) });
    }
    return alt.fillText.apply(this, arguments);
  };
  // An outlined box: a drawn button or a panel's frame.
  P.strokeRect = function (x, y, b, h) {
    if (this.globalAlpha > 0) zustand(this).rahmen.push(schnitt(kasten([punkt(this, x, y), punkt(this, x + b, y + h)]), zustand(this).clip));
    return alt.strokeRect.apply(this, arguments);
  };
  P.beginPath = function () { zustand(this).pfad = []; return alt.beginPath.apply(this, arguments); };
  P.rect = function (x, y, b, h) { zustand(this).pfad.push(punkt(this, x, y), punkt(this, x + b, y + h)); return alt.rect.apply(this, arguments); };
  P.clip = function () {
    var s = zustand(this);
    if (s.pfad.length) s.clip = schnitt(s.clip, kasten(s.pfad));
    return alt.clip.apply(this, arguments);
  };
  P.save = function () { var s = zustand(this); s.stapel.push(s.clip); return alt.save.apply(this, arguments); };
  P.restore = function () { var s = zustand(this); if (s.stapel.length) s.clip = s.stapel.pop(); return alt.restore.apply(this, arguments); };
  P.drawImage = function (quelle) {
    if (quelle && quelle.__prot && arguments.length === 3) {
      var s = zustand(this), d = punkt(this, arguments[1], arguments[2]);
      quelle.__prot.rahmen.forEach(function (k) { s.rahmen.push(k && { l: k.l + d.x, o: k.o + d.y, r: k.r + d.x, u: k.u + d.y }); });
      quelle.__prot.texte.forEach(function (t) {
        s.texte.push({ text: t.text, k: t.k && { l: t.k.l + d.x, o: t.k.o + d.y, r: t.k.r + d.x, u: t.k.u + d.y } });
      });
    }
    return alt.drawImage.apply(this, arguments);
  };
})();
