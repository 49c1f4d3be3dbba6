// Control drawing on a canvas with the design tokens: knobs, pills and labels.
(function () {
  var D = window.VYX_FARBEN || {};
  var S = window.VYX_SCHRIFT || {};
  // The light theme swaps the paper and ink colours (window.VYX_HELL) and keeps the rest.
  var F = {};
  Object.keys(D).forEach(function (k) {
    Object.defineProperty(F, k, { get: function () { var H = window.__vyxHell && window.VYX_HELL; return (H && H[k]) || D[k]; } });
  });
  var R = {
    font: function (rolle, px, gewicht) { return (gewicht || 400) + ' ' + px + 'px ' + (S[rolle] || S.grotesk); },
    // A 270-degree arc; the value arc in the track colour, the name below.
    knopf: function (c, x, y, r, wert, name, farbe, aktiv) {
      var a0 = Math.PI * 0.75, a1 = Math.PI * 2.25;
      var w = Math.max(0, Math.min(1, +wert || 0));
      c.save();
      c.lineCap = 'round';
      c.lineWidth = 4;
      c.strokeStyle = F.linie;
      c.beginPath(); c.arc(x, y, r, a0, a1); c.stroke();
      c.strokeStyle = farbe || F.pink;
      c.beginPath(); c.arc(x, y, r, a0, a0 + (a1 - a0) * w); c.stroke();
      var a = a0 + (a1 - a0) * w;
      c.lineWidth = 2.5;
      c.strokeStyle = F.creme;
      c.beginPath(); c.moveTo(x + Math.cos(a) * r * 0.35, y + Math.sin(a) * r * 0.35);
      c.lineTo(x + Math.cos(a) * r * 0.9, y + Math.sin(a) * r * 0.9); c.stroke();
      c.fillStyle = aktiv ? F.creme : F.leise;
      c.font = R.font('grotesk', 11, 700);
      c.textAlign = 'center';
      c.textBaseline = 'top';
      if (name) c.fillText(String(name).toUpperCase(), x, y + r + 8);
      c.restore();
    },
    pille: function (c, x, y, w, h, text, an, alpha) {
      c.save();
      c.globalAlpha = alpha == null ? 1 : alpha;
      c.fillStyle = an ? F.pink : F.gedaempft;
      c.strokeStyle = F.creme;
      c.lineWidth = 1;
      c.beginPath(); c.rect(x, y, w, h); c.fill(); c.stroke();
      c.fillStyle = an ? F.tinte : F.creme;
      // A long word (a sound's name) gets a smaller size, then an ellipsis, rather than
      // running past the pill's edges.
      var t = String(text), px = 10, platz = w - 6;
      c.font = R.font('grotesk', px, 700);
      while (px > 8 && c.measureText(t).width > platz) { px -= 0.5; c.font = R.font('grotesk', px, 700); }
      if (c.measureText(t).width > platz) {
        while (t.length > 1 && c.measureText(t + '\u2026').width > platz) t = t.slice(0, -1);
        t += '\u2026';
      }
      c.textAlign = 'center';
      c.textBaseline = 'middle';
      c.fillText(t, x + w / 2, y + h / 2 + 0.5);
      c.restore();
    },
    titel: function (c, x, y, text, px) {
      c.save();
      c.fillStyle = F.creme;
      c.font = R.font('titel', px || 22, 400);
      c.textBaseline = 'middle';
      c.fillText(text, x, y);
      c.restore();
    },
  };
  window.VYX_REGLER = R;
})();
