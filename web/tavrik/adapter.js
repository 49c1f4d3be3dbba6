// The struck plate's picture: the plate with its pickups (gemeinsam/blechplatte.js) and the
// points where the keys C2..C6 strike it for the spot, spread by the variation. Beside
// it the keyboard map of strike positions and the ring-out of decay and mute. The
// pickups drag the width, the edge key on the map drags the spot.
(function () {
  const W = 1232, H = 208, PX = 40, PY = 14, PS = 180, KX = 470, KX1 = 860, KY0 = 24, KY1 = 170, RX = 920, RX1 = 1190;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  // As the engine: the strike position a key gives (0 centre .. 1 edge).
  const position = (taste, spot) => klemme((taste - 24) / (klemme(spot, 0, 1) * 72 + 24), 0, 1);
  const tasteX = (k) => KX + (KX1 - KX) * (k - 24) / 84;

  function anlegen(api) {
    const E = api.extra, BP = window.VyxBlechPlatte;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    const lokal = {};
    let zug = null;
    const wert = (id, d) => (lokal[id] != null ? lokal[id] : zahl(id, d));
    const platte = () => BP.platte(E, PX, PY, PS);
    function zeichnePlatte(c, F, t, pegel) {
      const spot = wert("spot", 0.5);
      BP.zeichne(c, F, platte(), E, { width: wert("width", 0.6), punkte: [36, 48, 60, 72, 84].map((k) => position(k, spot)),
        streuung: klemme(zahl("vary", 0), 0, 1) * 0.032, quelle: position(60, spot), pegel, t });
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
          const nah = BP.greifeAbnehmer(platte(), wert("width", 0.6), x, y);
          if (nah >= 0) zug = { art: "abnehmer", s: nah };
          else if (x >= KX - 8 && x <= KX1 + 8 && y >= KY0 - 12 && y <= KY1 + 8) zug = { art: "spot" };
          else return false;
        } else if (art === "up" || art === "leave") {
          if (!zug) return false;
          zug = null;
          Object.keys(lokal).forEach((id) => delete lokal[id]);
          return false;
        } else if (art !== "move" || !zug) return false;
        if (zug.art === "abnehmer") setze("width", BP.breiteBei(platte(), zug.s, x));
        else {
          const taste = 24 + 84 * (x - KX) / (KX1 - KX);
          setze("spot", klemme((taste - 48) / 72, 0, 1));
        }
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("tavrik", { skripte: ["/gemeinsam/blechplatte.js"], anlegen });
})();
