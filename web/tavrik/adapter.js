// The struck plate's picture: the plate as its grid (16 x 16, or 11 x 11 in eco), thinner
// toward the rim as "profile" grows and stretched as "shape" grows (both drawn, not
// measured), the two pickups where the engine reads them for the width, and the line of
// strike points from centre to edge with the keys that strike there for the spot. Beside
// it the keyboard map of strike positions and the ring-out of decay and mute. The
// pickups drag the width, the edge key on the map drags the spot.
(function () {
  const W = 1232, H = 208, PX = 40, PY = 14, PS = 180, KX = 470, KX1 = 860, KY0 = 24, KY1 = 170, RX = 920, RX1 = 1190;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  // As the engine: the strike position a key gives (0 centre .. 1 edge) and the strike point.
  const position = (taste, spot) => klemme((taste - 24) / (klemme(spot, 0, 1) * 72 + 24), 0, 1);
  const schlagPunkt = (p, n) => [(0.4 * p + 0.5) * (n + 1) + 0.35, (0.3 * p + 0.5) * (n + 1) + 0.2];
  const abnehmer = (w, n) => [[(0.37 - 0.22 * w) * (n + 1), (0.44 - 0.14 * w) * (n + 1)], [(0.37 + 0.22 * w) * (n + 1), (0.44 + 0.14 * w) * (n + 1)]];
  const tasteX = (k) => KX + (KX1 - KX) * (k - 24) / 84;

  function anlegen(api) {
    const E = api.extra;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    const lokal = {};
    let zug = null;
    const wert = (id, d) => (lokal[id] != null ? lokal[id] : zahl(id, d));
    // Plate rectangle on the canvas and grid units -> pixels.
    function platte() {
      const n = zahl("eco", 0) >= 0.5 ? 11 : 16, s = klemme(zahl("shape", 0), 0, 1);
      const w = PS * (1 + 0.5 * s), h = PS * (1 - 0.2 * s);
      const x0 = PX, y0 = PY + (PS - h) / 2;
      return { n, x0, y0, w, h, px: (gx) => x0 + w * gx / (n + 1), py: (gy) => y0 + h * gy / (n + 1) };
    }

    function zeichnePlatte(c, F, t, pegel) {
      const P = platte(), n = P.n, pr = klemme(zahl("profile", 0), 0, 1);
      const g = c.createRadialGradient(P.x0 + P.w / 2, P.y0 + P.h / 2, 4, P.x0 + P.w / 2, P.y0 + P.h / 2, Math.max(P.w, P.h) * 0.7);
      g.addColorStop(0, F.gedaempft); g.addColorStop(1, pr > 0 ? F.grund : F.gedaempft);
      c.fillStyle = g; c.fillRect(P.x0, P.y0, P.w, P.h);
      c.strokeStyle = F.linie; c.lineWidth = 1;
      for (let k = 1; k <= n; k++) {
        c.globalAlpha = 0.5;
        c.beginPath(); c.moveTo(P.px(k), P.y0); c.lineTo(P.px(k), P.y0 + P.h); c.stroke();
        c.beginPath(); c.moveTo(P.x0, P.py(k)); c.lineTo(P.x0 + P.w, P.py(k)); c.stroke();
      }
      c.globalAlpha = 1; c.strokeStyle = F.text; c.lineWidth = 2; c.strokeRect(P.x0, P.y0, P.w, P.h); c.lineWidth = 1;
      // rings spreading from the centre strike point while the plate sounds
      if (pegel > 1e-4) {
        const [sx, sy] = schlagPunkt(0.5, n);
        c.save(); c.beginPath(); c.rect(P.x0, P.y0, P.w, P.h); c.clip();
        for (let r = 0; r < 3; r++) {
          const phase = ((t * 0.8 + r / 3) % 1);
          c.strokeStyle = F.cyan; c.globalAlpha = (1 - phase) * Math.min(1, pegel * 3);
          c.beginPath(); c.arc(P.px(sx), P.py(sy), 6 + phase * PS * 0.45, 0, 2 * Math.PI); c.stroke();
        }
        c.globalAlpha = 1; c.restore();
      }
      // strike line from centre (position 0) to edge (position 1), with keys marked on it
      const a = schlagPunkt(0, n), b = schlagPunkt(1, n);
      c.strokeStyle = F.pink; c.lineWidth = 2;
      c.beginPath(); c.moveTo(P.px(a[0]), P.py(a[1])); c.lineTo(P.px(b[0]), P.py(b[1])); c.stroke(); c.lineWidth = 1;
      const spot = wert("spot", 0.5), vary = klemme(zahl("vary", 0), 0, 1);
      c.font = "700 9px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "bottom";
      [36, 48, 60, 72, 84].forEach((k) => {
        const q = schlagPunkt(position(k, spot), n), x = P.px(q[0]), y = P.py(q[1]);
        if (vary > 0) { c.fillStyle = F.pink; c.globalAlpha = 0.2; c.beginPath(); c.arc(x, y, 3 + vary * 0.08 * P.w * 0.4, 0, 2 * Math.PI); c.fill(); c.globalAlpha = 1; }
        c.fillStyle = F.pink; c.beginPath(); c.arc(x, y, 3, 0, 2 * Math.PI); c.fill();
      });
      // pickups
      abnehmer(wert("width", 0.6), n).forEach(([gx, gy], s) => {
        const x = P.px(klemme(gx, 1, n)), y = P.py(klemme(gy, 1, n));
        c.fillStyle = F.lime; c.beginPath(); c.arc(x, y, 7, 0, 2 * Math.PI); c.fill();
        c.strokeStyle = F.text; c.lineWidth = 2; c.stroke(); c.lineWidth = 1;
        c.fillStyle = F.text; c.textBaseline = "middle"; c.fillText(s ? "R" : "L", x, y - 15);
      });
      c.fillStyle = F.leise; c.textAlign = "left"; c.textBaseline = "top";
      c.fillText(n + " x " + n + "  ·  " + E.wertText("tune"), PX, PY + PS + 2);
    }

    // Strike position (up) over the keys; the key where it reaches the edge is the spot handle.
    function zeichneTasten(c, F) {
      const spot = wert("spot", 0.5), y = (p) => KY1 - (KY1 - KY0) * p;
      c.strokeStyle = F.linie; c.strokeRect(KX, KY0, KX1 - KX, KY1 - KY0);
      for (let k = 24; k <= 108; k += 12) {
        c.beginPath(); c.moveTo(tasteX(k), KY1); c.lineTo(tasteX(k), KY1 + 5); c.stroke();
        c.fillStyle = F.leise; c.font = "700 9px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "top";
        c.fillText("C" + (k / 12 - 1), tasteX(k), KY1 + 7);
      }
      c.strokeStyle = F.pink; c.lineWidth = 2; c.beginPath();
      for (let k = 24; k <= 108; k++) { const x = tasteX(k), yy = y(position(k, spot)); if (k === 24) c.moveTo(x, yy); else c.lineTo(x, yy); }
      c.stroke(); c.lineWidth = 1;
      const rand = 48 + 72 * spot, hx = tasteX(rand);
      c.fillStyle = F.pink; c.beginPath(); c.arc(hx, KY0, 6, 0, 2 * Math.PI); c.fill();
      c.strokeStyle = F.text; c.stroke();
      c.fillStyle = F.leise; c.textAlign = "left"; c.textBaseline = "bottom";
      c.fillText("EDGE", KX + 4, KY0 - 2); c.fillText("CENTRE", KX + 4, KY1 - 2);
      c.textAlign = "right"; c.fillText("SPOT " + E.wertText("spot"), KX1, KY0 - 2);
    }

    // Ring-out: level over time for the decay; mute shortens what sounds after release.
    function zeichneNachklang(c, F, pegel) {
      const decay = zahl("decay", 8000) / 1000, mute = klemme(zahl("mute", 0), 0, 1), spanne = 20;
      c.strokeStyle = F.linie; c.strokeRect(RX, KY0, RX1 - RX, KY1 - KY0);
      const kurve = (tau, farbe) => {
        c.strokeStyle = farbe; c.lineWidth = 2; c.beginPath();
        for (let i = 0; i <= 100; i++) {
          const s = spanne * i / 100, v = Math.exp(-6.9 * s / Math.max(0.05, tau));
          const x = RX + (RX1 - RX) * i / 100, y = KY1 - (KY1 - KY0) * v;
          if (i) c.lineTo(x, y); else c.moveTo(x, y);
        }
        c.stroke(); c.lineWidth = 1;
      };
      kurve(decay, F.cyan);
      if (mute > 0) kurve(decay * (1 - 0.95 * mute), F.rot);
      c.fillStyle = F.leise; c.font = "700 9px 'Space Grotesk', sans-serif"; c.textAlign = "left"; c.textBaseline = "bottom";
      c.fillText("DECAY " + E.wertText("decay") + (mute > 0 ? "  ·  MUTE " + E.wertText("mute") : ""), RX, KY0 - 2);
      c.textBaseline = "top"; c.fillText("0 S", RX, KY1 + 7); c.textAlign = "right"; c.fillText(spanne + " S", RX1, KY1 + 7);
      c.fillStyle = F.gedaempft; c.fillRect(W - 22, KY0, 8, KY1 - KY0);
      const lh = (KY1 - KY0) * Math.min(1, pegel);
      c.fillStyle = F.lime; c.fillRect(W - 22, KY1 - lh, 8, lh);
    }

    function setze(id, v) { if (v !== lokal[id]) { lokal[id] = v; api.paramSet(id, v); } }

    return {
      W, H,
      zeichneLive(c, RT, t) {
        const F = E.farben(), pegel = RT.pegel || 0;
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        zeichnePlatte(c, F, t, pegel);
        zeichneTasten(c, F);
        zeichneNachklang(c, F, pegel);
      },
      maus(art, x, y) {
        if (art === "down") {
          const P = platte(), n = P.n;
          const nah = abnehmer(wert("width", 0.6), n).findIndex(([gx, gy]) => Math.hypot(P.px(klemme(gx, 1, n)) - x, P.py(klemme(gy, 1, n)) - y) < 14);
          if (nah >= 0) zug = { art: "abnehmer", s: nah };
          else if (x >= KX - 8 && x <= KX1 + 8 && y >= KY0 - 12 && y <= KY1 + 8) zug = { art: "spot" };
          else return false;
        } else if (art === "up" || art === "leave") {
          if (!zug) return false;
          zug = null;
          Object.keys(lokal).forEach((id) => delete lokal[id]);
          return false;
        } else if (art !== "move" || !zug) return false;
        if (zug.art === "abnehmer") {
          const P = platte(), gx = (x - P.x0) / P.w;   // plate fraction across
          setze("width", klemme(zug.s ? (gx - 0.37) / 0.22 : (0.37 - gx) / 0.22, 0, 1));
        } else {
          const taste = 24 + 84 * (x - KX) / (KX1 - KX);
          setze("spot", klemme((taste - 48) / 72, 0, 1));
        }
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("tavrik", { skripte: [], anlegen });
})();
