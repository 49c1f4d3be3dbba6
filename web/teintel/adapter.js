// The harmonic resonator's picture: on the left the voices on a pitch axis over the lines of
// the scale's steps (the root lines brighter), each voice's dot as bright as its gain with its
// step, the bass lane's voice and the transient level; on the right the two 16-step lanes
// (vox transposes the chord set, bass plays the sine bass) over steps -7..14, the playing step
// outlined. Pressing or dragging in a lane draws its steps (one "vox" or "bass" command of 16
// values per change), a double click empties a step, and "CLEAR" empties the lane.
(function () {
  const W = 1232, H = 328, VX = 40, VB = 380, VY = 24, VH = 280, LX = 470, LB = 742, LH = 128, RUHE_MS = 400;
  const LY = [24, 176], TIEF = -7, HOCH = 14, LEER = -99, F_LO = 30, F_HI = 3000;
  const NAMEN = ["vox", "bass"], TITEL = ["VOX LANE", "BASS LANE"], MODI = ["RESO", "COMB", "VOCODE", "SNAP"];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const LOESCHEN = [0, 1].map((s) => ({ x: LX + LB - 60, y: LY[s] - 20, b: 60, h: 16 }));

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    const spuren = [Array(16).fill(LEER), Array(16).fill(LEER)];
    let gesendet = -1e9, zug = null;

    const yVonHz = (f) => VY + VH * (1 - Math.log(f / F_LO) / Math.log(F_HI / F_LO));
    const zeile = (s, y) => klemme(Math.round(HOCH - (y - LY[s]) / LH * (HOCH - TIEF)), TIEF, HOCH);
    const yVonStufe = (s, v) => LY[s] + (HOCH - v) / (HOCH - TIEF) * LH;
    const spalte = (x) => klemme(Math.floor((x - LX) / (LB / 16)), 0, 15);
    const spurBei = (x, y) => (x < LX || x > LX + LB ? -1 : LY.findIndex((t) => y >= t - 4 && y <= t + LH + 4));
    function stand() {
      const a = E.anz();
      return a && Array.isArray(a.hz) && Array.isArray(a.lv) && a.lv.length === 16 && Array.isArray(a.lb) && a.lb.length === 16 ? a : null;
    }
    function uebernehmen(a) {
      // A status asked for before the last send shows the lane without it.
      if (zug || performance.now() - gesendet < RUHE_MS || !a || !E.frisch(...NAMEN)) return;
      [a.lv, a.lb].forEach((l, s) => l.forEach((v, i) => { if (Number.isInteger(v)) spuren[s][i] = v; }));
    }
    function senden(s) {
      gesendet = performance.now();
      E.befehl(NAMEN[s], spuren[s].join(","));
    }

    function stimmen(c, F, a) {
      c.fillStyle = F.gedaempft; c.fillRect(VX, VY, VB, VH);
      const sc = Array.isArray(a && a.sc) ? a.sc : [], f0 = a && a.f0 > 0 ? a.f0 : 261.626, per = a && a.per > 1 ? a.per : 1200;
      // The scale's lines over the axis, every period's root brighter.
      for (let k = -8; k <= 8; k++)
        sc.forEach((ct, j) => {
          const f = f0 * Math.pow(2, (ct + k * per) / 1200);
          if (f < F_LO || f > F_HI) return;
          const y = yVonHz(f);
          c.strokeStyle = j === 0 ? F.leise : F.linie; c.lineWidth = j === 0 ? 2 : 1;
          c.beginPath(); c.moveTo(VX, y); c.lineTo(VX + VB - 40, y); c.stroke();
        });
      c.lineWidth = 1;
      c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "right"; c.textBaseline = "middle"; c.fillStyle = F.leise;
      [50, 100, 200, 500, 1000, 2000].forEach((f) => c.fillText(String(f), VX - 4, yVonHz(f)));
      if (!a) return;
      const n = Math.max(1, a.n || 1), b = (VB - 60) / 8;
      for (let i = 0; i < 8; i++) {
        const x = VX + 10 + (i + 0.5) * b;
        c.fillStyle = i < n ? F.leise : F.linie; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "top";
        c.fillText(i < n ? (a.st[i] >= 0 ? String(a.st[i] + 1) : a.st[i] === -2 ? "~" : "") : "", x, VY + VH + 4);
        if (!(a.hz[i] > 0)) continue;
        const y = yVonHz(klemme(a.hz[i], F_LO, F_HI)), g = klemme(+a.g[i] || 0, 0, 1);
        c.globalAlpha = 0.25 + 0.75 * g;
        c.fillStyle = F.cyan; c.beginPath(); c.arc(x, y, 4 + 6 * g, 0, 2 * Math.PI); c.fill();
        c.globalAlpha = 1;
      }
      if (a.bhz > 0) {
        const y = yVonHz(klemme(a.bhz, F_LO, F_HI));
        c.strokeStyle = F.pink; c.lineWidth = 3; c.beginPath(); c.moveTo(VX + 6, y); c.lineTo(VX + VB - 50, y); c.stroke(); c.lineWidth = 1;
      }
      T.pegel(c, F, VX + VB - 22, VY + 8, VH - 16, a.tr);
      T.titel(c, F, VX, VY - 6, MODI[a.eng] || "TEINTEL", n + " VOICES  ·  " + sc.length + " STEPS" + (a.eng === 3 ? "  ·  SNAP " + Math.round(a.snap) + " %" : ""));
    }

    function spur(c, F, a, s) {
      const y0 = LY[s], b = LB / 16, l = spuren[s];
      const an = zahl(s === 0 ? "vox_lane" : "bass_lane", 0) >= 0.5, laenge = Math.round(klemme(zahl("lane_length", 8), 1, 16));
      c.fillStyle = F.gedaempft; c.fillRect(LX, y0, LB, LH);
      const null0 = yVonStufe(s, 0);
      c.strokeStyle = F.leise; c.beginPath(); c.moveTo(LX, null0); c.lineTo(LX + LB, null0); c.stroke();
      for (let i = 0; i < 16; i++) {
        const x = LX + i * b;
        c.globalAlpha = i < laenge ? 1 : 0.35;
        if (l[i] !== LEER) {
          const y = yVonStufe(s, l[i]);
          c.fillStyle = s === 0 ? F.cyan : F.pink;
          c.fillRect(x + 3, Math.min(y, null0), b - 6, Math.max(3, Math.abs(null0 - y)));
          c.fillStyle = F.text; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "bottom";
          c.fillText(String(l[i]), x + b / 2, Math.min(y, null0) - 1);
        } else {
          c.fillStyle = F.linie; c.fillRect(x + b / 2 - 6, null0 - 1, 12, 2);
        }
        c.globalAlpha = 1;
        if (a && a.pos === i && an) { c.strokeStyle = F.lime; c.lineWidth = 3; c.strokeRect(x + 1, y0 + 1, b - 2, LH - 2); c.lineWidth = 1; }
      }
      T.titel(c, F, LX, y0 - 6, TITEL[s], an ? (s === 0 ? "TRANSPOSES THE CHORD" : "PLAYS THE BASS") : "OFF");
      if (l.some((v) => v !== LEER)) T.knopf(c, F, LOESCHEN[s], "CLEAR", { rand: s === 0 ? F.cyan : F.pink });
    }

    return {
      W, H,
      zeichneLive(c) {
        const F = E.farben(), a = stand();
        uebernehmen(a);
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        stimmen(c, F, a);
        spur(c, F, a, 0);
        spur(c, F, a, 1);
      },
      maus(art, x, y) {
        if (art === "up" || art === "leave") {
          if (zug) gesendet = performance.now();
          zug = null;
          return false;
        }
        if (art === "down") {
          const k = LOESCHEN.findIndex((q, s) => spuren[s].some((v) => v !== LEER) && T.trifft(q, x, y));
          if (k >= 0) { spuren[k].fill(LEER); senden(k); return false; }
          const s = spurBei(x, y);
          if (s < 0) return false;
          zug = { s };
        } else if (art === "dbl") {
          const s = spurBei(x, y);
          if (s >= 0) { spuren[s][spalte(x)] = LEER; senden(s); }
          zug = null;
          return false;
        } else if (art !== "move" || !zug) return false;
        const i = spalte(x), v = zeile(zug.s, y);
        if (spuren[zug.s][i] !== v) { spuren[zug.s][i] = v; senden(zug.s); }
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("teintel", { skripte: ["/gemeinsam/bildteile.js"], anlegen });
})();
