// The plate effect's picture: the plate with its pickups (gemeinsam/blechplatte.js) and the
// point where the input drives it for the spot; beside it the input's drive curve (the
// input gain into the plate's soft limit) and the dry/wet split of the mix. The pickups
// drag the width, the drive point drags the spot along its line.
(function () {
  const W = 1232, H = 208, PX = 40, PY = 14, PS = 180, DX = 520, DX1 = 760, Y0 = 24, Y1 = 170, MX = 860, MX1 = 1190;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));

  function anlegen(api) {
    const E = api.extra, BP = window.VyxBlechPlatte;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    const lokal = {};
    let zug = null;
    const wert = (id, d) => (lokal[id] != null ? lokal[id] : zahl(id, d));
    const platte = () => BP.platte(E, PX, PY, PS);

    // Plate input against a centred input (both -1..1): tanh of the input times the drive gain.
    function zeichneAntrieb(c, F, pegel) {
      const g = Math.pow(10, zahl("drive", 0) / 20), mx = (DX + DX1) / 2, my = (Y0 + Y1) / 2, hw = (DX1 - DX) / 2, hh = (Y1 - Y0) / 2;
      c.strokeStyle = F.linie; c.strokeRect(DX, Y0, DX1 - DX, Y1 - Y0);
      c.beginPath(); c.moveTo(DX, my); c.lineTo(DX1, my); c.moveTo(mx, Y0); c.lineTo(mx, Y1); c.stroke();
      c.strokeStyle = F.cyan; c.lineWidth = 2; c.beginPath();
      for (let i = 0; i <= 100; i++) {
        const x = -1 + i / 50, y = Math.tanh(x * g);
        if (i) c.lineTo(mx + hw * x, my - hh * y); else c.moveTo(mx + hw * x, my - hh * y);
      }
      c.stroke(); c.lineWidth = 1;
      // where the current input level sits on the curve
      const a = klemme(pegel, 0, 1);
      c.fillStyle = F.lime; c.beginPath(); c.arc(mx + hw * a, my - hh * Math.tanh(a * g), 5, 0, 2 * Math.PI); c.fill();
      c.fillStyle = F.leise; c.font = "700 9px 'Space Grotesk', sans-serif"; c.textAlign = "left"; c.textBaseline = "bottom";
      c.fillText("DRIVE " + E.wertText("drive"), DX, Y0 - 2);
      c.textBaseline = "top"; c.fillText("INPUT", DX, Y1 + 6);
    }

    function zeichneMix(c, F, pegel) {
      const mix = klemme(zahl("mix", 1), 0, 1), h = 22, y = (Y0 + Y1) / 2 - h / 2;
      c.fillStyle = F.gedaempft; c.fillRect(MX, y, MX1 - MX, h);
      c.fillStyle = F.pink; c.fillRect(MX + (MX1 - MX) * (1 - mix), y, (MX1 - MX) * mix, h);
      c.fillStyle = F.leise; c.font = "700 9px 'Space Grotesk', sans-serif"; c.textBaseline = "bottom";
      c.textAlign = "left"; c.fillText("DRY " + Math.round((1 - mix) * 100) + " %", MX, y - 4);
      c.textAlign = "right"; c.fillText("PLATE " + Math.round(mix * 100) + " %", MX1, y - 4);
      c.textAlign = "left"; c.textBaseline = "top"; c.fillText("OUT " + E.wertText("vol"), MX, y + h + 6);
      c.fillStyle = F.gedaempft; c.fillRect(W - 22, Y0, 8, Y1 - Y0);
      const lh = (Y1 - Y0) * Math.min(1, pegel);
      c.fillStyle = F.lime; c.fillRect(W - 22, Y1 - lh, 8, lh);
    }

    function setze(id, v) { if (v !== lokal[id]) { lokal[id] = v; api.paramSet(id, v); } }

    return {
      W, H,
      zeichneLive(c, RT, t) {
        const F = E.farben(), pegel = RT.pegel || 0, spot = wert("spot", 0.5);
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        BP.zeichne(c, F, platte(), E, { width: wert("width", 0.6), punkte: [spot], gross: true, streuung: 0, quelle: spot, pegel, t });
        zeichneAntrieb(c, F, pegel);
        zeichneMix(c, F, pegel);
      },
      maus(art, x, y) {
        if (art === "down") {
          const P = platte(), s = BP.greifeAbnehmer(P, wert("width", 0.6), x, y);
          const q = BP.punkt(wert("spot", 0.5), P.n);
          // the drive point, drawn over the pickups, is taken first where they overlap
          if (Math.hypot(P.px(q[0]) - x, P.py(q[1]) - y) < 8) zug = { art: "spot" };
          else if (s >= 0) zug = { art: "abnehmer", s };
          else return false;
        } else if (art === "up" || art === "leave") {
          if (!zug) return false;
          zug = null;
          Object.keys(lokal).forEach((id) => delete lokal[id]);
          return false;
        } else if (art !== "move" || !zug) return false;
        if (zug.art === "abnehmer") setze("width", BP.breiteBei(platte(), zug.s, x));
        else setze("spot", BP.positionBei(platte(), x, y));
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("fennik", { skripte: ["/gemeinsam/blechplatte.js"], anlegen });
})();
