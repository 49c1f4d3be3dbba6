// The strings' picture: six strings from nut to bridge (the sounding voices bright, the
// rest grey), each swinging in the first modes its strike point excites, stretched by the
// stiffness and fading with the decay while notes sound; the strike point (pink) and the
// pickup (cyan) stand across them and are dragged along them. Beside them the body drawn
// as itself (a string's box, a membrane, a plate with its nodal lines, a bell), tinted
// from wood to metal by the material, and its decay curve.
(function () {
  const W = 1232, H = 168, SX0 = 28, SX1 = 760, SY0 = 18, SY1 = 142, BX = 800, BX1 = 1000, KX = 1030, KX1 = 1200;
  const KOERPER = ["STRING", "MEMBRANE", "PLATE", "BELL"];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));

  // Colour between two hex colours, t 0..1.
  function mische(a, b, t) {
    const h = (s) => [1, 3, 5].map((k) => parseInt(s.slice(k, k + 2), 16));
    if (!/^#[0-9a-f]{6}$/i.test(a) || !/^#[0-9a-f]{6}$/i.test(b)) return a;
    const x = h(a), y = h(b);
    return "rgb(" + x.map((v, k) => Math.round(v + (y[k] - v) * t)).join(",") + ")";
  }

  function anlegen(api) {
    const E = api.extra;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    let klingtSeit = -1, zug = null, lokal = {};
    const xVon = (v) => SX0 + (SX1 - SX0) * klemme(v, 0, 1);
    const stringY = (k) => SY0 + (k + 0.5) * (SY1 - SY0) / 6;

    function saiten(c, F, t, pegel, alter) {
      const stimmen = Math.round(klemme(zahl("voices", 4), 1, 6)), pos = zahl("pos", 0.3), pick = zahl("pick", 0.5);
      const steif = zahl("stiff", 0.2), dauer = Math.max(50, zahl("decay", 1500)), hart = zahl("hard", 0.5);
      // Nut and bridge.
      c.fillStyle = F.linie; c.fillRect(SX0 - 6, SY0, 4, SY1 - SY0); c.fillRect(SX1 + 2, SY0, 4, SY1 - SY0);
      const huelle = alter == null ? 0 : Math.exp(-alter / dauer * 3) * Math.min(1, pegel * 6 + 0.2);
      const moden = 2 + Math.round(hart * 6);
      for (let k = 0; k < 6; k++) {
        const an = k < stimmen, y = stringY(k), a = an ? huelle * ((SY1 - SY0) / 12 - 3) : 0;
        c.strokeStyle = an ? F.text : F.leise; c.globalAlpha = an ? 1 : 0.4; c.lineWidth = 1 + (5 - k) * 0.3;
        c.beginPath();
        for (let x = 0; x <= SX1 - SX0; x += 3) {
          const u = x / (SX1 - SX0);
          let v = 0;
          // Mode n is excited as sin(n·pi·strike) and, stiffened, rises a little above n.
          for (let n = 1; n <= moden; n++) {
            const f = n * Math.sqrt(1 + steif * 0.05 * n * n);
            v += Math.sin(n * Math.PI * pos) * Math.sin(n * Math.PI * u) * Math.cos(2 * Math.PI * f * t * (0.7 + 0.1 * k)) / n;
          }
          if (x === 0) c.moveTo(SX0 + x, y - a * v); else c.lineTo(SX0 + x, y - a * v);
        }
        c.stroke();
      }
      c.globalAlpha = 1; c.lineWidth = 1;
      // Strike point and pickup across all strings, with a handle each to drag.
      [["STRIKE", pos, F.pink, SY0 - 2], ["PICKUP", pick, F.cyan, SY1 + 2]].forEach(([name, v, farbe, yh]) => {
        const x = xVon(v);
        c.strokeStyle = farbe; c.lineWidth = 2; c.globalAlpha = 0.7;
        c.beginPath(); c.moveTo(x, SY0); c.lineTo(x, SY1); c.stroke();
        c.globalAlpha = 1; c.fillStyle = farbe;
        c.beginPath(); c.arc(x, yh, 5, 0, 2 * Math.PI); c.fill();
        c.font = "700 9px 'Space Grotesk', sans-serif"; c.textBaseline = yh < SY0 ? "bottom" : "top";
        c.textAlign = x > SX1 - 60 ? "right" : "left";
        c.fillText(name + " " + Math.round(v * 100) + " %", x + (x > SX1 - 60 ? -8 : 8), yh < SY0 ? yh + 4 : yh - 4);
      });
      c.lineWidth = 1;
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "left"; c.textBaseline = "top";
      c.fillText(E.wertText("exc").toUpperCase() + "  ·  HARD " + Math.round(hart * 100) + " %  ·  " + stimmen + " OF 6 VOICES", SX0, SY1 + 12);
    }

    function koerper(c, F, t, pegel) {
      const art = Math.round(klemme(zahl("body", 0), 0, 3)), mat = klemme(zahl("material", 0.6), 0, 1);
      const farbe = mische(F.pink, F.cyan, mat), mx = (BX + BX1) / 2, my = (SY0 + SY1) / 2, r = (SY1 - SY0) / 2 - 4;
      const beben = 1 + 0.03 * Math.min(1, pegel * 4) * Math.sin(t * 40);
      c.strokeStyle = farbe; c.fillStyle = farbe; c.lineWidth = 2;
      c.save(); c.translate(mx, my); c.scale(beben, beben);
      c.globalAlpha = 0.18; c.beginPath();
      if (art === 0) {
        // A string's box: a waisted outline with its sound hole.
        c.ellipse(-r * 0.45, 0, r * 0.62, r * 0.8, 0, 0, 2 * Math.PI);
        c.ellipse(r * 0.45, 0, r * 0.5, r * 0.62, 0, 0, 2 * Math.PI);
      } else if (art === 1) c.arc(0, 0, r, 0, 2 * Math.PI);
      else if (art === 2) c.rect(-r * 1.2, -r * 0.8, r * 2.4, r * 1.6);
      else {
        c.moveTo(-r * 0.25, -r); c.quadraticCurveTo(-r * 0.35, r * 0.2, -r, r * 0.8);
        c.lineTo(r, r * 0.8); c.quadraticCurveTo(r * 0.35, r * 0.2, r * 0.25, -r); c.closePath();
      }
      c.fill(); c.globalAlpha = 1; c.stroke();
      c.lineWidth = 1;
      if (art === 0) { c.beginPath(); c.arc(-r * 0.15, 0, r * 0.22, 0, 2 * Math.PI); c.stroke(); }
      else if (art === 1) {
        // Nodal circles and diameters of the membrane's first modes.
        c.setLineDash([3, 3]);
        c.beginPath(); c.arc(0, 0, r * 0.44, 0, 2 * Math.PI); c.stroke();
        c.beginPath(); c.moveTo(-r, 0); c.lineTo(r, 0); c.moveTo(0, -r); c.lineTo(0, r); c.stroke();
        c.setLineDash([]);
      } else if (art === 2) {
        c.setLineDash([3, 3]); c.beginPath();
        for (let k = 1; k < 3; k++) { const x = -r * 1.2 + k * r * 0.8, y = -r * 0.8 + k * r * 0.53; c.moveTo(x, -r * 0.8); c.lineTo(x, r * 0.8); c.moveTo(-r * 1.2, y); c.lineTo(r * 1.2, y); }
        c.stroke(); c.setLineDash([]);
      } else { c.beginPath(); c.arc(0, r * 0.8, r * 0.12, 0, Math.PI); c.stroke(); }
      c.restore();
      c.fillStyle = F.text; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "top";
      c.fillText(KOERPER[art], mx, SY1 + 6);
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace";
      c.fillText(mat < 0.34 ? "WOOD" : mat < 0.67 ? "ALLOY" : "METAL", mx, SY1 + 18);
    }

    // Decay curve on a time axis of 12 s, with the tone's brightness as the fill.
    function abklingen(c, F, alter) {
      const dauer = Math.max(50, zahl("decay", 1500)), ton = klemme(zahl("tone", 0.6), 0, 1);
      const y0 = SY0 + 10, y1 = SY1 - 10, xs = (ms) => KX + (KX1 - KX) * Math.min(1, ms / 12000);
      c.strokeStyle = F.linie; c.strokeRect(KX, y0, KX1 - KX, y1 - y0);
      c.fillStyle = mische(F.gedaempft, F.lime, 0.3 + 0.7 * ton); c.globalAlpha = 0.5;
      c.beginPath(); c.moveTo(KX, y1);
      for (let x = 0; x <= KX1 - KX; x += 2) c.lineTo(KX + x, y1 - (y1 - y0) * Math.exp(-(x / (KX1 - KX) * 12000) / dauer * 6.9));
      c.lineTo(KX1, y1); c.closePath(); c.fill(); c.globalAlpha = 1;
      c.strokeStyle = F.lime; c.lineWidth = 2; c.beginPath();
      for (let x = 0; x <= KX1 - KX; x += 2) {
        const y = y1 - (y1 - y0) * Math.exp(-(x / (KX1 - KX) * 12000) / dauer * 6.9);
        if (x === 0) c.moveTo(KX + x, y); else c.lineTo(KX + x, y);
      }
      c.stroke(); c.lineWidth = 1;
      if (alter != null && alter < 12000) {
        const x = xs(alter);
        c.fillStyle = F.text; c.beginPath(); c.arc(x, y1 - (y1 - y0) * Math.exp(-alter / dauer * 6.9), 4, 0, 2 * Math.PI); c.fill();
      }
      c.fillStyle = F.text; c.font = "700 9px 'Space Grotesk', sans-serif"; c.textAlign = "right"; c.textBaseline = "top";
      c.fillText("DECAY " + E.wertText("decay").toUpperCase(), KX1 - 4, y0 + 3);
      c.fillStyle = F.leise; c.textAlign = "left"; c.textBaseline = "top";
      c.fillText("0", KX, y1 + 3); c.textAlign = "right"; c.fillText("12 S", KX1, y1 + 3);
    }

    return {
      W, H,
      zeichneLive(c, RT, t) {
        const F = E.farben(), pegel = RT.pegel || 0;
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        if (pegel > 1e-4) { if (klingtSeit < 0) klingtSeit = t; } else klingtSeit = -1;
        const alter = klingtSeit >= 0 ? (t - klingtSeit) * 1000 : null;
        saiten(c, F, t, pegel, alter);
        koerper(c, F, t, pegel);
        abklingen(c, F, alter);
        c.fillStyle = F.gedaempft; c.fillRect(W - 16, SY0, 8, SY1 - SY0);
        const lh = (SY1 - SY0) * Math.min(1, pegel);
        c.fillStyle = F.lime; c.fillRect(W - 16, SY1 - lh, 8, lh);
      },
      // The strike point and the pickup are dragged along the strings.
      maus(art, x, y) {
        if (art === "down") {
          if (x < SX0 - 12 || x > SX1 + 12 || y < SY0 - 14 || y > SY1 + 14) return false;
          const dp = Math.abs(x - xVon(zahl("pos", 0.3))), dk = Math.abs(x - xVon(zahl("pick", 0.5)));
          // Near both: the upper half takes the strike point, the lower half the pickup.
          zug = Math.abs(dp - dk) < 6 ? (y < (SY0 + SY1) / 2 ? "pos" : "pick") : dp < dk ? "pos" : "pick";
        } else if (art === "up" || art === "leave") { zug = null; lokal = {}; return false; }
        else if (art !== "move" || !zug) return false;
        const v = klemme((x - SX0) / (SX1 - SX0), 0, 1);
        if (lokal[zug] !== v) { lokal[zug] = v; api.paramSet(zug, v); }
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("bruntar", { skripte: [], anlegen });
})();
