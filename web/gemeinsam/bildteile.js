// Small pieces the module pictures draw alike: a button drawn on the canvas with its hit
// test, the output level as a bar, and a panel's title with its side note.
(function () {
  // k {x, y, b, h}; o.rand (outline colour), o.fuellung, o.aus (drawn faded).
  function knopf(c, F, k, text, o) {
    o = o || {};
    c.globalAlpha = o.aus ? 0.4 : 1;
    c.fillStyle = o.fuellung || F.gedaempft; c.fillRect(k.x, k.y, k.b, k.h);
    c.strokeStyle = o.rand || F.text; c.strokeRect(k.x, k.y, k.b, k.h);
    c.fillStyle = F.text; c.font = "700 " + (o.px || 10) + "px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "middle";
    c.fillText(text, k.x + k.b / 2, k.y + k.h / 2 + 1);
    c.globalAlpha = 1;
  }
  const trifft = (k, x, y) => x >= k.x && x <= k.x + k.b && y >= k.y && y <= k.y + k.h;
  // The level 0..1 rising from the foot of a bar of height h.
  function pegel(c, F, x, y, h, v) {
    c.fillStyle = F.gedaempft; c.fillRect(x, y, 8, h);
    const lh = h * Math.max(0, Math.min(1, +v || 0));
    c.fillStyle = F.lime; c.fillRect(x, y + h - lh, 8, lh);
  }
  // The title sits on the line y, its note after it in the quieter face.
  function titel(c, F, x, y, text, neben) {
    c.fillStyle = F.text; c.font = "700 11px 'Space Grotesk', sans-serif"; c.textAlign = "left"; c.textBaseline = "bottom";
    c.fillText(text, x, y);
    c.fillStyle = F.leise; c.font = "400 10px 'Special Elite', monospace";
    c.fillText(neben || "", x + c.measureText(text).width + 28, y);
  }
  window.VyxBildteile = { knopf, trifft, pegel, titel };
})();
