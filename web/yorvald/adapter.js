// yorvald's picture: the result's component groups as discs over time
// (left to right, the result's length) and frequency (bottom to top, 20 Hz to 20 kHz,
// logarithmic), each as large as its weight; the source's envelope below; the loop's
// playhead. A click on a disc solos its group (again: unsolos it), a sideways drag moves
// the group in time (its Shift row), a double click puts it back; "ALL" ends every solo.
(function () {
  const W = 1232, H = 268, TX = 60, TB = 1140, TY = 22, TH = 178, EY = 214, EH = 40;
  const LN_LO = Math.log(20), LN_HI = Math.log(20000);
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const ALLE = { x: TX + TB - 64, y: 0, b: 64, h: 18 };

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    let zug = null;

    function stand() {
      const a = E.anz();
      return a && Array.isArray(a.g) && Array.isArray(a.te) ? a : null;
    }
    const dauer = (a) => Math.max(0.05, +a.md || +a.dn || 1);
    const xVon = (a, sek) => TX + klemme(sek / dauer(a), 0, 1) * TB;
    const yVon = (ln) => TY + TH * (1 - klemme((ln - LN_LO) / (LN_HI - LN_LO), 0, 1));
    const radius = (a, w) => {
      const groesste = Math.max(1e-9, ...a.g.map((r) => +r[2] || 0));
      return 4 + 18 * Math.sqrt(klemme((+w || 0) / groesste, 0, 1));
    };
    const soloBits = () => [zahl("solo0", 0) | 0, zahl("solo1", 0) | 0];
    const istSolo = (id) => { const [a, b] = soloBits(); return id < 16 ? (a >> id) & 1 : (b >> (id - 16)) & 1; };
    const einSolo = () => soloBits().some((v) => v);
    function soloUmschalten(id) {
      if (id < 0 || id > 31) return;
      const feld = id < 16 ? "solo0" : "solo1", bit = 1 << (id % 16);
      api.paramSet(feld, (zahl(feld, 0) | 0) ^ bit);
    }
    function getroffen(a, x, y) {
      let best = null, abstand = 1e9;
      a.g.forEach((r) => {
        const d = Math.hypot(x - xVon(a, +r[3]), y - yVon(+r[1]));
        if (d <= radius(a, r[2]) + 3 && d < abstand) { abstand = d; best = r; }
      });
      return best;
    }

    function zeichne(c, F, a) {
      c.fillStyle = F.gedaempft; c.fillRect(TX, TY, TB, TH); c.fillRect(TX, EY, TB, EH);
      c.strokeStyle = F.linie; c.lineWidth = 1;
      [100, 1000, 10000].forEach((hz) => {
        const y = yVon(Math.log(hz));
        c.beginPath(); c.moveTo(TX, y); c.lineTo(TX + TB, y); c.stroke();
        c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "right"; c.textBaseline = "middle";
        c.fillText(hz >= 1000 ? hz / 1000 + " kHz" : hz + " Hz", TX - 6, y);
      });
      if (!a) return;
      // The source's envelope, 64 points over the strip.
      c.fillStyle = F.linie; c.beginPath(); c.moveTo(TX, EY + EH);
      a.te.forEach((v, i) => c.lineTo(TX + (i + 0.5) / 64 * TB, EY + EH - klemme(+v || 0, 0, 1) * (EH - 2)));
      c.lineTo(TX + TB, EY + EH); c.closePath(); c.fill();
      const solo = einSolo();
      a.g.forEach((r) => {
        const id = r[0] | 0, x = xVon(a, +r[3]) + (zug && zug.id === id ? zug.dx : 0), y = yVon(+r[1]);
        const an = !solo || istSolo(id);
        c.globalAlpha = an ? 0.85 : 0.25;
        c.fillStyle = [F.cyan, F.lime, F.pink][id % 3];
        c.beginPath(); c.arc(x, y, radius(a, r[2]), 0, 2 * Math.PI); c.fill();
        c.globalAlpha = 1;
        if (istSolo(id)) { c.strokeStyle = F.text; c.lineWidth = 2; c.stroke(); c.lineWidth = 1; }
        if (zahl("sh" + id, 0)) { c.strokeStyle = F.pink; c.setLineDash([3, 3]); c.stroke(); c.setLineDash([]); }
        c.fillStyle = F.grund; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "middle";
        c.fillText(String(id), x, y);
      });
      if (a.sp) {
        const x = TX + klemme(+a.fr || 0, 0, 1) * TB;
        c.strokeStyle = F.lime; c.lineWidth = 2; c.beginPath(); c.moveTo(x, TY); c.lineTo(x, EY + EH); c.stroke(); c.lineWidth = 1;
      }
      T.titel(c, F, TX, TY - 6, "YORVALD", a.g.length + " GROUPS  \u00b7  " + dauer(a).toFixed(2) + " S" +
        (a.st === 1 ? "  \u00b7  ANALYSING" : ""));
      if (solo) T.knopf(c, F, ALLE, "ALL", { rand: F.pink });
    }

    return {
      W, H,
      zeichneLive(c) {
        const F = E.farben(), a = stand();
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        zeichne(c, F, a);
      },
      maus(art, x, y) {
        const a = stand();
        if (!a) return false;
        if (art === "down") {
          if (einSolo() && T.trifft(ALLE, x, y)) { api.paramSet("solo0", 0); api.paramSet("solo1", 0); return false; }
          const r = getroffen(a, x, y);
          zug = r ? { id: r[0] | 0, x0: x, dx: 0, sh0: zahl("sh" + (r[0] | 0), 0), bewegt: false } : null;
        } else if (art === "dbl") {
          const r = getroffen(a, x, y);
          if (r && zahl("sh" + (r[0] | 0), 0)) api.paramSet("sh" + (r[0] | 0), 0);
          zug = null;
        } else if (art === "move" && zug) {
          zug.dx = x - zug.x0;
          if (Math.abs(zug.dx) > 3) zug.bewegt = true;
          if (zug.bewegt) {
            const sh = Math.round(klemme(zug.sh0 + zug.dx / TB * dauer(a), -16, 16) * 100) / 100;
            if (sh !== zahl("sh" + zug.id, 0)) api.paramSet("sh" + zug.id, sh);
          }
        } else if (art === "up" || art === "leave") {
          if (zug && !zug.bewegt && art === "up") soloUmschalten(zug.id);
          zug = null;
        }
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("yorvald", { skripte: ["/gemeinsam/bildteile.js"], anlegen });
})();
