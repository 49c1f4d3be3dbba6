// The scaffold-melody device's picture: 96 pulses around the playhead, time to the right
// and scale step upward, the scaffold tones joined by a dashed line, every sounding pulse
// a bar as long as its gate (tall for the scaffold, thinner for the middle and fast
// layers, fainter when softer), rests as grey squares, a line at every group of 16. On the
// left the layer switches, on the right the zoom ladder (x1 at the top to x16 at the foot)
// with the current zoom's arrow and the frame of "Zoom To"; dragging on it sets the zoom.
// Below, the 16 slots of the line: dragging a slot sets it to -12..12 (a "scaf" command),
// slots at or beyond Length dimmed, the sounding tone's slot lit; ROLL and CLEAR.
(function () {
  const W = 1232, H = 438, EX = 96, EY = 24, EB = 1008, EH = 300, SPALTEN = 96;
  const LX = 1124, LB = 96, LY = 24, LH = 300, SX = 96, SY = 352, SB = 880, SH = 76, RUHE_MS = 400;
  const SPROSSEN = ["x1", "x2", "x4", "x8", "x16"], LAGEN = ["Scaffold", "Mid", "Fast"], HOCH = [14, 9, 5];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const SCHALTER = LAGEN.map((t, e) => ({ x: 8, y: EY + 40 + e * 56, b: 76, h: 32 }));
  const ROLL = { x: 1000, y: SY + 2, b: 90, h: 28 }, LEEREN = { x: 1000, y: SY + 42, b: 90, h: 28 };
  const sprosseY = (z) => LY + 20 + klemme(z, 0, 4) * (LH - 40) / 4;
  const slotB = SB / 16;

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    let zug = null, gesendet = -1e9;
    const linie = Array(16).fill(0);

    function stand() {
      const a = E.anz();
      return a && Array.isArray(a.ev) && Array.isArray(a.line) && a.line.length === 16 && a.pq > 0 && Number.isInteger(a.g0) ? a : null;
    }
    function uebernehmen(a) {
      // A status asked for before the last slot sent shows the line without it.
      if (!a || (zug && zug.art === "slot") || performance.now() - gesendet < RUHE_MS || !E.frisch("scaf")) return;
      a.line.forEach((v, i) => { if (Number.isInteger(v)) linie[i] = v; });
    }

    function fenster(c, F, a) {
      c.fillStyle = F.gedaempft; c.fillRect(EX, EY, EB, EH);
      if (!a) return;
      const sb = EB / SPALTEN, ev = a.ev.filter((e) => Array.isArray(e) && e.length === 6);
      let lo = Infinity, hi = -Infinity;
      ev.forEach((e) => { lo = Math.min(lo, e[2]); hi = Math.max(hi, e[2]); });
      if (!isFinite(lo)) { lo = 0; hi = 8; }
      if (hi - lo < 8) { const m = (hi + lo) / 2; lo = m - 4; hi = m + 4; }
      const x = (l) => EX + (l - a.g0) * sb, y = (s) => EY + EH - 14 - (s - lo) / (hi - lo) * (EH - 28);
      // the group boundaries
      c.strokeStyle = F.linie;
      for (let l = a.g0; l <= a.g0 + SPALTEN; l++) {
        if (l < 0 || l % 16) continue;
        c.beginPath(); c.moveTo(x(l), EY); c.lineTo(x(l), EY + EH); c.stroke();
      }
      // the scaffold line
      c.strokeStyle = F.pink; c.setLineDash([5, 4]); c.beginPath();
      ev.filter((e) => e[1] === 0).forEach((e, k) => { if (k) c.lineTo(x(e[0]), y(e[2])); else c.moveTo(x(e[0]), y(e[2])); });
      c.stroke(); c.setLineDash([]);
      const kopf = a.pos / a.pq;
      ev.forEach((e) => {
        const [l, lage, stufe, staerke, laenge, gate] = e, x0 = x(l), y0 = y(stufe);
        if (!staerke) {
          c.fillStyle = F.leise; c.globalAlpha = 0.6; c.fillRect(x0, y0 - 2, 4, 4); c.globalAlpha = 1;
          return;
        }
        const b = klemme(laenge * sb * gate / 1000, 3, 140), h = HOCH[lage] || 5;
        c.globalAlpha = 0.3 + 0.7 * klemme(staerke / 127, 0, 1);
        c.fillStyle = [F.pink, F.lime, F.cyan][lage] || F.text;
        c.fillRect(x0, y0 - h / 2, b, h);
        c.globalAlpha = 1;
        if (a.play && l <= kopf && kopf < l + laenge * gate / 1000) { c.strokeStyle = F.text; c.strokeRect(x0 - 1, y0 - h / 2 - 1, b + 2, h + 2); }
      });
      const xk = EX + (kopf - a.g0) * sb;
      if (xk >= EX && xk <= EX + EB) {
        c.strokeStyle = F.lime; c.lineWidth = 2; c.beginPath(); c.moveTo(xk, EY); c.lineTo(xk, EY + EH); c.stroke(); c.lineWidth = 1;
      }
    }

    function leiter(c, F, a) {
      c.fillStyle = F.gedaempft; c.fillRect(LX, LY, LB, LH);
      c.font = "700 11px 'Space Grotesk', sans-serif"; c.textAlign = "left"; c.textBaseline = "middle";
      SPROSSEN.forEach((t, k) => {
        const y = sprosseY(k);
        c.strokeStyle = F.linie; c.beginPath(); c.moveTo(LX + 10, y); c.lineTo(LX + LB - 10, y); c.stroke();
        c.fillStyle = F.text; c.fillText(t, LX + 54, y - 8);
      });
      const yt = sprosseY(zahl("to", 4));
      c.strokeStyle = F.cyan; c.strokeRect(LX + 6, yt - 9, LB - 12, 18);
      const yz = sprosseY(a ? +a.z : zahl("zoom", 2));
      c.fillStyle = F.pink; c.beginPath(); c.moveTo(LX + 8, yz - 7); c.lineTo(LX + 24, yz); c.lineTo(LX + 8, yz + 7); c.closePath(); c.fill();
      c.fillStyle = F.leise; c.font = "400 10px 'Special Elite', monospace"; c.textAlign = "center"; c.textBaseline = "bottom";
      c.fillText("ZOOM " + zahl("zoom", 2).toFixed(2), LX + LB / 2, LY - 2);
    }

    function schalter(c, F) {
      LAGEN.forEach((t, e) => {
        const an = zahl("on" + e, 1) >= 0.5;
        T.knopf(c, F, SCHALTER[e], t, { fuellung: an ? [F.pink, F.lime, F.cyan][e] : F.gedaempft, aus: !an });
      });
    }

    function slots(c, F, a) {
      const L = a ? a.L : Math.round(zahl("len", 8)), mitte = SY + SH / 2;
      c.fillStyle = F.gedaempft; c.fillRect(SX, SY, SB, SH);
      c.strokeStyle = F.linie; c.beginPath(); c.moveTo(SX, mitte); c.lineTo(SX + SB, mitte); c.stroke();
      for (let i = 0; i < 16; i++) {
        const x = SX + i * slotB, v = linie[i], h = klemme(v, -12, 12) / 12 * (SH / 2 - 4);
        c.globalAlpha = i < L ? 1 : 0.3;
        c.fillStyle = a && i === a.ti ? F.lime : F.pink;
        c.fillRect(x + 6, Math.min(mitte, mitte - h), slotB - 12, Math.max(2, Math.abs(h)));
        c.fillStyle = F.text; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "top";
        c.fillText(String(v), x + slotB / 2, SY + SH + 1);
        c.globalAlpha = 1;
      }
      T.knopf(c, F, ROLL, "ROLL", { rand: F.pink });
      T.knopf(c, F, LEEREN, "CLEAR", { rand: F.rot });
    }

    function slotWert(y) { return klemme(Math.round((SY + SH / 2 - y) / (SH / 2 - 4) * 12), -12, 12); }
    function slotSetzen(x, y) {
      const i = klemme(Math.floor((x - SX) / slotB), 0, 15), v = slotWert(y);
      if (linie[i] === v) return;
      linie[i] = v; gesendet = performance.now();
      E.befehl("scaf", i + "," + v);
    }
    const zoomVon = (y) => Math.round(klemme((y - LY - 20) / ((LH - 40) / 4), 0, 4) * 100) / 100;

    return {
      W, H,
      zeichneLive(c) {
        const F = E.farben(), a = stand();
        uebernehmen(a);
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        T.titel(c, F, EX, EY - 6, "VINTREL", a ? (a.play ? "BEAT " + (+a.pos).toFixed(2) : "STOPPED") + "  ·  " + a.n + " PULSES A TONE  ·  ZOOM " +
          (+a.z).toFixed(2) + "  ·  " + E.wertText("fig").toUpperCase() : "");
        fenster(c, F, a);
        leiter(c, F, a);
        schalter(c, F);
        T.titel(c, F, SX, SY - 4, "SCAFFOLD", "DRAG A SLOT  ·  LENGTH " + (a ? a.L : Math.round(zahl("len", 8))));
        slots(c, F, a);
      },
      maus(art, x, y) {
        if (art === "down") {
          for (let e = 0; e < 3; e++)
            if (T.trifft(SCHALTER[e], x, y)) { api.paramSet("on" + e, zahl("on" + e, 1) >= 0.5 ? 0 : 1); return false; }
          if (T.trifft(ROLL, x, y)) { gesendet = -1e9; E.befehl("roll", String(Math.floor(Math.random() * 1000))); return false; }
          if (T.trifft(LEEREN, x, y)) { gesendet = -1e9; E.befehl("scaf_clear", ""); return false; }
          if (x >= LX && x <= LX + LB && y >= LY && y <= LY + LH) { zug = { art: "zoom" }; api.paramSet("zoom", zoomVon(y)); return false; }
          if (x >= SX && x <= SX + SB && y >= SY && y <= SY + SH) { zug = { art: "slot" }; slotSetzen(x, y); }
          return false;
        }
        if (art === "up" || art === "leave") { zug = null; return false; }
        if (art !== "move" || !zug) return false;
        if (zug.art === "zoom") { const z = zoomVon(y); if (Math.abs(z - zahl("zoom", 2)) > 0.005) api.paramSet("zoom", z); }
        else slotSetzen(x, y);
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("vintrel", { skripte: ["/gemeinsam/punkte.js", "/gemeinsam/bildteile.js"], anlegen });
})();
