// The stochastic synth's picture: the morph pad with its four vertices (each a glyph of
// its chaos, tone, motion, space and point count), the pad point to drag and the orbit
// it circles on; the blend of the vertices at that point beside the macros in effect;
// and the anchor wave: 24 anchors (amplitude up, duration as width), the first "points"
// of them joined into the period the walk starts from, each dragged up/down for its
// amplitude and sideways for its duration.
(function () {
  const W = 1232, H = 208, PX = 50, PY = 14, PS = 178, BX = 290, AX = 500, AX1 = 1190, AY0 = 14, AY1 = 178;
  // Vertex defaults of the kernel; the page state may replace them.
  const ECKEN = [[0.08, 0.72, 0.15, 0.25, 0.2], [0.95, 0.66, 0.4, 0.3, 0.9], [0.5, 0.5, 0.95, 0.15, 0.45], [0.6, 0.63, 0.5, 1.0, 0.6]];
  const NAMEN = ["CHAOS", "TONE", "MOTION", "SPACE", "POINTS"];
  const MAKROS = ["chaos", "tone", "motion", "space"];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));

  function anlegen(api) {
    const E = api.extra;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    const lokal = {};            // values being dragged, by id
    let zug = null;              // {art: "pad"} or {art: "anker", k, x, y, a, d}
    const wert = (id, d) => (lokal[id] != null ? lokal[id] : zahl(id, d));
    const ecken = () => window.__stoquinEcken || ECKEN;
    const padX = (x) => PX + PS * klemme(x / 100, 0, 1);
    const padY = (y) => PY + PS * (1 - klemme(y / 100, 0, 1));
    const spalte = (k) => AX + (AX1 - AX) * (k + 0.5) / 24;
    const ampY = (a) => (AY0 + AY1) / 2 - (AY1 - AY0) / 2 * klemme(a, -1, 1);

    function glyphe(c, F, x, y, w, farbe) {
      for (let k = 0; k < 5; k++) {
        const h = 26 * klemme(w[k], 0, 1);
        c.fillStyle = F.gedaempft; c.fillRect(x + k * 7, y - 26, 5, 26);
        c.fillStyle = k === 4 ? F.text : farbe; c.fillRect(x + k * 7, y - h, 5, h);
      }
    }

    function pad(c, F, t) {
      c.strokeStyle = F.linie; c.lineWidth = 1; c.strokeRect(PX, PY, PS, PS);
      for (let i = 1; i < 4; i++) {
        c.beginPath(); c.moveTo(PX + PS * i / 4, PY); c.lineTo(PX + PS * i / 4, PY + PS); c.stroke();
        c.beginPath(); c.moveTo(PX, PY + PS * i / 4); c.lineTo(PX + PS, PY + PS * i / 4); c.stroke();
      }
      const E4 = ecken(), x = wert("xyx", 50), y = wert("xyy", 50), u = x / 100, v = y / 100;
      const gewicht = [(1 - u) * (1 - v), u * (1 - v), (1 - u) * v, u * v];
      // vertex 0 at X 0 / Y 0 (bottom left), 1 bottom right, 2 top left, 3 top right
      [[0, 0], [1, 0], [0, 1], [1, 1]].forEach(([ex, ey], e) => {
        const gx = ex ? PX + PS + 6 : PX - 6 - 34, gy = ey ? PY + 30 : PY + PS;
        c.globalAlpha = 0.35 + 0.65 * gewicht[e];
        glyphe(c, F, gx, gy, E4[e], [F.pink, F.cyan, F.lime, F.pink][e]);
        c.globalAlpha = 1;
        c.fillStyle = F.leise; c.font = "700 9px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "top";
        c.fillText(String(e + 1), gx + 17, gy + 2);
      });
      // the orbit the kernel drives the point on
      if (zahl("orbit", 0) >= 0.5) {
        c.strokeStyle = F.cyan; c.setLineDash([4, 4]);
        c.beginPath(); c.arc(PX + PS / 2, PY + PS / 2, PS * 0.35, 0, 2 * Math.PI); c.stroke(); c.setLineDash([]);
      }
      const px = padX(x), py = padY(y), puls = 1 + 0.25 * Math.sin(t * 6);
      c.strokeStyle = F.text; c.lineWidth = 1;
      c.beginPath(); c.moveTo(px, PY); c.lineTo(px, PY + PS); c.moveTo(PX, py); c.lineTo(PX + PS, py); c.globalAlpha = 0.3; c.stroke(); c.globalAlpha = 1;
      c.fillStyle = F.pink; c.beginPath(); c.arc(px, py, 7 * puls, 0, 2 * Math.PI); c.fill();
      c.strokeStyle = F.text; c.lineWidth = 2; c.stroke(); c.lineWidth = 1;
      return gewicht;
    }

    // The vertices blended at the point, beside the macros the kernel set from them.
    function mischung(c, F, gewicht) {
      const E4 = ecken();
      c.font = "700 9px 'Space Grotesk', sans-serif"; c.textBaseline = "middle";
      for (let k = 0; k < 5; k++) {
        const b = gewicht.reduce((s, g, e) => s + g * E4[e][k], 0), y = PY + 12 + k * 34;
        c.fillStyle = F.leise; c.textAlign = "left"; c.fillText(NAMEN[k], BX, y - 9);
        c.fillStyle = F.gedaempft; c.fillRect(BX, y, 180, 8);
        c.fillStyle = F.cyan; c.fillRect(BX, y, 180 * klemme(b, 0, 1), 8);
        const ist = k < 4 ? zahl(MAKROS[k], 50) / 100 : (zahl("points", 12) - 3) / 21;
        c.fillStyle = F.text; c.fillRect(BX + 180 * klemme(ist, 0, 1) - 1, y - 3, 3, 14);
      }
    }

    function wellen(c, F, t, pegel) {
      const n = Math.round(klemme(zahl("points", 12), 3, 24)), mitte = ampY(0);
      c.strokeStyle = F.linie; c.strokeRect(AX, AY0, AX1 - AX, AY1 - AY0);
      c.beginPath(); c.moveTo(AX, mitte); c.lineTo(AX1, mitte); c.stroke();
      const a = [], d = [];
      for (let k = 0; k < 24; k++) { a.push(wert("ga" + k, 0)); d.push(wert("gd" + k, 0.5)); }
      // handles: amplitude stem and duration bar under it; unused anchors faded
      for (let k = 0; k < 24; k++) {
        const x = spalte(k), benutzt = k < n;
        c.globalAlpha = benutzt ? 1 : 0.3;
        c.strokeStyle = benutzt ? F.pink : F.leise; c.lineWidth = 2;
        c.beginPath(); c.moveTo(x, mitte); c.lineTo(x, ampY(a[k])); c.stroke(); c.lineWidth = 1;
        c.fillStyle = benutzt ? F.pink : F.leise; c.beginPath(); c.arc(x, ampY(a[k]), 4, 0, 2 * Math.PI); c.fill();
        c.fillStyle = F.lime; c.fillRect(x - 12 * d[k], AY1 + 6, 24 * d[k] + 1, 4);
        c.globalAlpha = 1;
      }
      // one period through the first n anchors, each lasting in proportion to its duration
      const laenge = d.slice(0, n).reduce((s, v) => s + 0.1 + v, 0);
      c.strokeStyle = F.cyan; c.lineWidth = 2; c.beginPath();
      let s = 0;
      for (let k = 0; k <= n; k++) {
        const x = AX + (AX1 - AX) * s / laenge, y = ampY(a[k % n]);
        if (k === 0) c.moveTo(x, y); else c.lineTo(x, y);
        if (k < n) s += 0.1 + d[k];
      }
      c.stroke(); c.lineWidth = 1;
      // a marker running through the period while notes sound
      if (pegel > 1e-4) {
        const x = AX + (AX1 - AX) * ((t * 0.5) % 1);
        c.strokeStyle = F.lime; c.globalAlpha = 0.4 + 0.6 * Math.min(1, pegel * 3);
        c.beginPath(); c.moveTo(x, AY0); c.lineTo(x, AY1); c.stroke(); c.globalAlpha = 1;
      }
      c.fillStyle = F.leise; c.font = "700 9px 'Space Grotesk', sans-serif"; c.textAlign = "left"; c.textBaseline = "top";
      c.fillText(n + " OF 24 ANCHORS", AX, AY1 + 14);
    }

    return {
      W, H,
      zeichneLive(c, RT, t) {
        const F = E.farben(), pegel = RT.pegel || 0;
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        const gewicht = pad(c, F, t);
        mischung(c, F, gewicht);
        wellen(c, F, t, pegel);
        c.fillStyle = F.gedaempft; c.fillRect(W - 22, AY0, 8, AY1 - AY0);
        const lh = (AY1 - AY0) * Math.min(1, pegel);
        c.fillStyle = F.lime; c.fillRect(W - 22, AY1 - lh, 8, lh);
      },
      // Each changed row goes to the host at once: several rows change in one movement.
      maus(art, px, py) {
        const x = px, y = py;
        if (art === "down") {
          if (x >= PX - 8 && x <= PX + PS + 8 && y >= PY - 8 && y <= PY + PS + 8) zug = { art: "pad" };
          else if (x >= AX && x <= AX1 && y >= AY0 - 8 && y <= AY1 + 14) {
            const k = klemme(Math.floor((x - AX) / (AX1 - AX) * 24), 0, 23);
            zug = { art: "anker", k, x, y, a: wert("ga" + k, 0), d: wert("gd" + k, 0.5) };
          } else return false;
        } else if (art === "up" || art === "leave") {
          if (!zug) return false;
          zug = null;
          Object.keys(lokal).forEach((id) => delete lokal[id]);
          return false;
        } else if (art !== "move" || !zug) return false;
        const neu = zug.art === "pad"
          ? { xyx: klemme((x - PX) / PS * 100, 0, 100), xyy: klemme((1 - (y - PY) / PS) * 100, 0, 100) }
          : { ["ga" + zug.k]: klemme(zug.a - (y - zug.y) / ((AY1 - AY0) / 2), -1, 1), ["gd" + zug.k]: klemme(zug.d + (x - zug.x) / 60, 0, 1) };
        Object.keys(neu).forEach((id) => { if (neu[id] !== lokal[id]) { lokal[id] = neu[id]; api.paramSet(id, neu[id]); } });
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("stoquin", { skripte: [], anlegen });
})();
