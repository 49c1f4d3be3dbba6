// Vector signs of the family's devices, drawn into a canvas context at (x, y, size).
(function () {
  function strich(c, f) { c.save(); c.lineWidth = 2; c.lineCap = 'round'; c.lineJoin = 'round'; f(); c.restore(); }
  window.VyxZeichen = {
    midi: function (c, x, y, d, farbe) {
      c.save(); c.fillStyle = farbe;
      for (var i = 0; i < 3; i++) c.fillRect(x + d * 0.36 * i, y + d * (0.9 - [0.35, 0.65, 0.95][i]), d * 0.2, d * [0.35, 0.65, 0.95][i]);
      c.restore();
    },
    sound: function (c, x, y, d, farbe) {
      strich(c, function () {
        c.strokeStyle = farbe; c.beginPath();
        for (var j = 0; j <= 24; j++) { var px = x + d * j / 24, py = y + d / 2 - Math.sin(2 * Math.PI * j / 24) * 0.32 * d; if (j) c.lineTo(px, py); else c.moveTo(px, py); }
        c.stroke();
      });
    },
    fx: function (c, x, y, d, farbe) {
      strich(c, function () {
        c.strokeStyle = farbe; c.beginPath(); c.arc(x + d / 2, y + d / 2, d * 0.4, 0, Math.PI * 2); c.stroke();
        c.beginPath(); c.moveTo(x + d / 2, y + d / 2); c.lineTo(x + d * 0.77, y + d * 0.23); c.stroke();
      });
    },
  };
})();
