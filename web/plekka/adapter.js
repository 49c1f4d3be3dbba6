// The strum sequencer's picture: six strings over twelve frets with the chord's fingering
// (a muted string crossed) and each string lit by its level, the chord's name, and the lane
// of 16 steps, each a gesture over a strength bar; the playing step lit, steps past the
// Steps row dimmed. A press on a step's name takes the next gesture (Shift: the one before),
// a press or drag on its bar sets the strength.
(function () {
  const W = 1232, H = 230;
  const FX = 40, FB = 520, FY = 34, FH = 120, BUENDE = 12;
  const LX = 600, LY = 30, SB = 36, SA = 2, NAME_H = 44, BAR_H = 110;
  const KURZ = ["RING", "DN", "UP", "SDN", "GUP", "PALM", "CHCK", "STOP", "S1", "S2", "S3", "S4", "S5", "S6", "HAM"];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    let zug = -1;
    // The steps the page has sent: it shows them and steps on from them until a status asked
    // for after the last of them comes, since one asked for before shows the steps without them.
    let eigene = {};
    const box = (i) => ({ x: LX + i * (SB + SA), y: LY, b: SB, h: NAME_H + BAR_H });
    const muster = () => { const a = E.anz() || {}; return Array.isArray(a.pat) ? a.pat : []; };
    const schritt = (i) => { if (E.frisch("step")) eigene = {}; return eigene[i] || muster()[i] || [0, 100, 120]; };
    const senden = (i, s) => { eigene[i] = s; E.befehl("step", i + ":" + s[0] + ":" + s[1] + ":" + s[2]); };
    function staerkeBei(i, y) {
      const s = schritt(i).slice();
      s[1] = Math.round(klemme(1 + 126 * (LY + NAME_H + BAR_H - y) / BAR_H, 1, 127));
      senden(i, s);
    }

    function griffbrett(c, F, a) {
      c.fillStyle = F.gedaempft; c.fillRect(FX, FY, FB, FH);
      c.strokeStyle = F.linie;
      for (let b = 0; b <= BUENDE; b++) { const x = FX + FB * b / BUENDE; c.lineWidth = b === 0 ? 3 : 1; c.beginPath(); c.moveTo(x, FY); c.lineTo(x, FY + FH); c.stroke(); }
      c.lineWidth = 1;
      const frets = Array.isArray(a.frets) ? a.frets : [], amp = Array.isArray(a.amp) ? a.amp : [];
      for (let k = 0; k < 6; k++) {
        // String 1 (low E) at the bottom, as a player looks down at the neck.
        const y = FY + FH - 10 - k * (FH - 20) / 5, hell = klemme(+amp[k] || 0, 0, 1);
        c.strokeStyle = F.text; c.globalAlpha = 0.35 + 0.65 * hell; c.lineWidth = 1 + 2 * hell;
        c.beginPath(); c.moveTo(FX, y); c.lineTo(FX + FB, y); c.stroke();
        c.globalAlpha = 1; c.lineWidth = 1;
        const f = frets[k];
        if (f == null) continue;
        if (f < 0) {
          c.strokeStyle = F.leise; c.beginPath(); c.moveTo(FX - 18, y - 5); c.lineTo(FX - 8, y + 5); c.moveTo(FX - 8, y - 5); c.lineTo(FX - 18, y + 5); c.stroke();
        } else {
          const x = f === 0 ? FX - 13 : FX + FB * (Math.min(f, BUENDE) - 0.5) / BUENDE;
          c.fillStyle = f === 0 ? F.grund : F.pink; c.strokeStyle = F.pink;
          c.beginPath(); c.arc(x, y, 6, 0, 2 * Math.PI); c.fill(); c.stroke();
        }
      }
      c.fillStyle = F.text; c.font = "700 26px 'Space Grotesk', sans-serif"; c.textAlign = "left"; c.textBaseline = "top";
      c.fillText(a.chord || "-", FX, FY + FH + 16);
      c.fillStyle = F.leise; c.font = "400 10px 'Special Elite', monospace";
      c.fillText(String(a.link || "").toUpperCase(), FX + 140, FY + FH + 26);
    }

    function spur(c, F, a) {
      const n = Math.round(zahl("steps", 16)), jetzt = a.step | 0;
      for (let i = 0; i < 16; i++) {
        const k = box(i), s = schritt(i), aus = i >= n;
        c.globalAlpha = aus ? 0.35 : 1;
        c.fillStyle = i === jetzt && a.step >= 0 ? F.lime : F.gedaempft; c.fillRect(k.x, k.y, k.b, NAME_H);
        c.strokeStyle = F.linie; c.strokeRect(k.x, k.y, k.b, k.h);
        c.fillStyle = i === jetzt && a.step >= 0 ? F.grund : F.text; c.font = "700 9px 'Space Grotesk', sans-serif";
        c.textAlign = "center"; c.textBaseline = "middle";
        c.fillText(KURZ[klemme(s[0] | 0, 0, 14)], k.x + k.b / 2, k.y + NAME_H / 2);
        const h = BAR_H * klemme((s[1] | 0) / 127, 0, 1);
        c.fillStyle = s[0] === 0 ? F.leise : F.cyan; c.fillRect(k.x + 4, k.y + NAME_H + BAR_H - h, k.b - 8, h);
        c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace";
        c.fillText(String(i + 1), k.x + k.b / 2, k.y + k.h + 10);
        c.globalAlpha = 1;
      }
    }

    return {
      W, H,
      zeichneLive(c, RT) {
        const F = E.farben(), a = E.anz() || {};
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        T.titel(c, F, FX, FY - 8, "FRETBOARD", "BAR " + (((a.bar | 0) % 4) + 1) + " OF 4");
        T.titel(c, F, LX, LY - 8, "PATTERN", "NAME: NEXT GESTURE (SHIFT: BACK)  ·  BAR: STRENGTH");
        griffbrett(c, F, a);
        spur(c, F, a);
        T.pegel(c, F, W - 22, LY, NAME_H + BAR_H, RT.pegel || 0);
      },
      maus(art, x, y, ev) {
        if (art === "up" || art === "leave") { zug = -1; return false; }
        if (art === "move") {
          if (zug >= 0) staerkeBei(zug, y);
          return false;
        }
        if (art !== "down") return false;
        for (let i = 0; i < 16; i++) {
          const k = box(i);
          if (!T.trifft(k, x, y)) continue;
          if (y < k.y + NAME_H) {
            const s = schritt(i).slice();
            s[0] = ((s[0] | 0) + (ev && ev.shiftKey ? 14 : 1)) % 15;
            senden(i, s);
          } else {
            zug = i;
            staerkeBei(i, y);
          }
          return false;
        }
        return false;
      },
      werte: () => ({}),
    };
  }
  window.MXG.register("plekka", { skripte: ["/gemeinsam/bildteile.js"], anlegen });
})();
