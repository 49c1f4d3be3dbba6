// The three-dimensional view of morvane's staircase: treads on a helix, lit where a walker
// stands, drawn back to front. baue(canvas) returns { zeige(zustand) }.
(function () {
  const G = window.VyxMorvane3Geometrie;
  const FARBEN = ["#c6ff3d", "#ff5fa2", "#5fd4ff"];

  function baue(leinwand) {
    const ctx = leinwand.getContext("2d");
    let gezeichnet = 0;
    function zeige(s) {
      const b = leinwand.width, h = leinwand.height;
      const farbe = getComputedStyle(leinwand).color || "#fff";
      ctx.clearRect(0, 0, b, h);
      const stufen = G.treppe(s);
      const runden = 3, schritt = (s.stair || 0) / Math.max(1, (s.leiter.length - 3));
      let hoehe = 0;
      for (const t of stufen) hoehe = Math.max(hoehe, t.y);
      hoehe += Math.abs(schritt) * (runden - 1) + 0.2;
      const flaechen = [];
      for (let r = 0; r < runden; r++) {
        for (const t of stufen) {
          const y = t.y + schritt * r;
          const ecken = [[-0.12, 0], [0.12, 0], [0.12, 0.06], [-0.12, 0.06]].map(([da, dy]) => {
            const wi = Math.atan2(t.z, t.x) + da;
            return G.projiziere({ x: Math.cos(wi), y: y + dy, z: Math.sin(wi) }, b, h, hoehe);
          });
          const tiefe = ecken.reduce((m, e) => m + e.tiefe, 0) / 4;
          flaechen.push({ ecken, tiefe, an: t.an, runde: r, i: t.i });
        }
      }
      flaechen.sort((a, c) => c.tiefe - a.tiefe);
      for (const f of flaechen) {
        ctx.beginPath();
        f.ecken.forEach((e, k) => (k ? ctx.lineTo(e.x, e.y) : ctx.moveTo(e.x, e.y)));
        ctx.closePath();
        const w = s.wege.indexOf(f.i);
        ctx.globalAlpha = f.runde === 0 ? 1 : 0.45;
        ctx.fillStyle = w >= 0 && f.runde === 0 ? FARBEN[w] : (f.an ? farbe : "transparent");
        ctx.fill();
        ctx.strokeStyle = farbe;
        ctx.stroke();
      }
      ctx.globalAlpha = 1;
      gezeichnet++;
      leinwand.dataset.gezeichnet = String(gezeichnet);
    }
    return { zeige };
  }

  window.VyxMorvane3 = { baue };
})();
