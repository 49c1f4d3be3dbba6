// Harmony colours: one per pitch class on the circle of fifths, and scale masks.
(function () {
  var HEX = ['#6AC9DC', '#DCB66A', '#7D6ADC', '#90DC6A', '#DC6AC9', '#6ADCB6', '#DC7D6A', '#6A90DC',
             '#C9DC6A', '#B66ADC', '#6ADC7D', '#DC6A90'];
  var NAMEN = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
  function pc12(pc) { pc = Math.round(+pc || 0) % 12; return pc < 0 ? pc + 12 : pc; }
  function rgb(pc) { var h = HEX[pc12(pc)]; return [parseInt(h.substr(1, 2), 16), parseInt(h.substr(3, 2), 16), parseInt(h.substr(5, 2), 16)]; }
  var H = {
    grau: '#5a5a5a', matt: '#ACACAC',
    pc12: pc12,
    hex: function (pc) { return HEX[pc12(pc)]; },
    rgb: rgb,
    rgba: function (pc, a) { var c = rgb(pc); return 'rgba(' + c[0] + ',' + c[1] + ',' + c[2] + ',' + a + ')'; },
    name: function (pc) { return NAMEN[pc12(pc)]; },
    absMaske: function (m, g) {
      var aus = 0; g = pc12(g);
      for (var i = 0; i < 12; i++) if (m & (1 << i)) aus |= 1 << ((i + g) % 12);
      return aus;
    },
    centsMaske: function (cents) {
      var m = 0;
      (cents || []).forEach(function (c) { m |= 1 << pc12(Math.round(c / 100)); });
      return m;
    },
    // Badge about 78 x 22: root name, a ring of 12 dots for the mask, the follow light.
    plakette: function (c, x, y, w, h, d) {
      d = d || {};
      var bekannt = d.grundton != null && d.grundton >= 0;
      c.save();
      c.font = '700 13px "Space Grotesk", sans-serif';
      c.textBaseline = 'middle';
      c.globalAlpha = bekannt ? (d.folgt ? 1 : 0.75) : 1;
      c.fillStyle = bekannt ? H.hex(d.grundton) : H.grau;
      c.fillText(bekannt ? H.name(d.grundton) : '-', x, y + h / 2);
      c.globalAlpha = 1;
      var cx = x + w - 34, cy = y + h / 2, r = Math.min(h / 2 - 2, 9);
      var maske = d.maske || 0, punkte = [];
      for (var i = 0; i < 12; i++) {
        var a = -Math.PI / 2 + i * Math.PI / 6;
        var px = cx + Math.cos(a) * r, py = cy + Math.sin(a) * r;
        c.fillStyle = (maske & (1 << i)) ? H.hex(i) : H.grau;
        c.beginPath(); c.arc(px, py, 1.4, 0, Math.PI * 2); c.fill();
        if (maske & (1 << i)) punkte.push([px, py]);
      }
      if (punkte.length > 2) {
        c.strokeStyle = bekannt ? H.hex(d.grundton) : H.matt;
        c.lineWidth = 1;
        c.beginPath();
        for (var j = 0; j < punkte.length; j++) {
          var p0 = punkte[j], p1 = punkte[(j + 1) % punkte.length];
          var mx = (p0[0] + p1[0]) / 2, my = (p0[1] + p1[1]) / 2;
          if (j === 0) c.moveTo(mx, my); else c.quadraticCurveTo(p0[0], p0[1], mx, my);
        }
        c.quadraticCurveTo(punkte[0][0], punkte[0][1], (punkte[0][0] + punkte[1][0]) / 2, (punkte[0][1] + punkte[1][1]) / 2);
        c.stroke();
      }
      var lx = x + w - 8, puls = d.puls || 0;
      if (d.folgt && bekannt) {
        c.fillStyle = H.hex(d.grundton);
        c.beginPath(); c.arc(lx, cy, 3, 0, Math.PI * 2); c.fill();
        c.strokeStyle = H.rgba(d.grundton, puls);
        c.beginPath(); c.arc(lx, cy, 3 + 4 * (1 - puls), 0, Math.PI * 2); c.stroke();
      } else {
        c.strokeStyle = H.grau;
        c.beginPath(); c.arc(lx, cy, 3, 0, Math.PI * 2); c.stroke();
      }
      c.restore();
    },
  };
  window.HARM = H;
})();
