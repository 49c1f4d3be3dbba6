// colvane's picture: the lattice of 24 partials as bars (gain in dB, drawn and set by a
// vertical drag; a click on a bar's foot pins or frees the partial), each with its sounding
// level and its magnet deviation in cents; beside it the latch: level against the trip and
// release thresholds, the smoothed state, and the six cascade pings.
(function () {
  const W = 1232, H = 298, LX = 60, LB = 900, LY = 26, LH = 200, FY = 236, FH = 18, SX = 1010, SB = 190;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const spalte = LB / 24;
  const yVonDb = (db) => LY + LH * (1 - (klemme(db, -18, 12) + 18) / 30);
  const dbVonY = (y) => Math.round((30 * (1 - (y - LY) / LH) - 18) * 10) / 10;

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    let zug = null;
    // The pins the page has switched: shown and switched on from until a status asked for
    // after the last switch comes, since one asked for before shows the pins without it.
    let pins = {};
    const gepinnt = (a, k) => { if (E.frisch("lat_pin")) pins = {}; return k in pins ? pins[k] : (a.uPin || [])[k] === 1; };
    // Gains the page has set, likewise shown until a status asked for after the last one.
    let gains = {};
    const gain = (a, k) => { if (E.frisch("lat_gain")) gains = {}; return k in gains ? gains[k] : +a.uDb[k] || 0; };
    const setzeGain = (k, db) => { gains[k] = db; E.befehl("lat_gain", k + " " + db); };
    const stand = () => {
      const a = E.anz();
      return a && Array.isArray(a.uDb) && a.uDb.length === 24 ? a : null;
    };
    const teilVon = (x) => Math.floor((x - LX) / spalte);

    function zeichne(c, F, a) {
      c.fillStyle = F.gedaempft; c.fillRect(LX, LY, LB, LH); c.fillRect(SX, LY, SB, LH);
      c.strokeStyle = F.linie; c.lineWidth = 1;
      [-12, -6, 0, 6].forEach((db) => {
        const y = yVonDb(db);
        c.beginPath(); c.moveTo(LX, y); c.lineTo(LX + LB, y); c.stroke();
        c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "right"; c.textBaseline = "middle";
        c.fillText(db + " dB", LX - 6, y);
      });
      if (!a) return;
      for (let k = 0; k < 24; k++) {
        const x = LX + k * spalte, db = zug && zug.k === k ? zug.db : gain(a, k);
        const y0 = yVonDb(0), y = yVonDb(db);
        c.fillStyle = db <= -17.5 ? F.leise : F.cyan; c.globalAlpha = 0.8;
        c.fillRect(x + 3, Math.min(y, y0), spalte - 6, Math.max(2, Math.abs(y - y0)));
        c.globalAlpha = 1;
        const amp = klemme(+(a.amp || [])[k] || 0, 0, 1);
        c.fillStyle = F.lime; c.fillRect(x + spalte / 2 - 2, LY + LH - amp * LH, 4, amp * LH);
        const dc = klemme(+(a.dc || [])[k] || 0, -240, 240);
        c.fillStyle = F.pink; c.fillRect(x + 4, LY + LH / 2 - dc / 240 * (LH / 2) - 1, spalte - 8, 2);
        T.knopf(c, F, { x: x + 2, y: FY, b: spalte - 4, h: FH }, String(k + 1), gepinnt(a, k) ? { rand: F.pink } : {});
      }
      // the latch: level, thresholds, smoothed state, pings
      const yV = (v) => LY + LH * (1 - klemme(v, 0, 1.2) / 1.2);
      c.strokeStyle = F.pink; c.beginPath(); c.moveTo(SX, yV(+a.trip || 0)); c.lineTo(SX + SB, yV(+a.trip || 0)); c.stroke();
      c.strokeStyle = F.linie; c.beginPath(); c.moveTo(SX, yV(+a.ret || 0)); c.lineTo(SX + SB, yV(+a.ret || 0)); c.stroke();
      c.fillStyle = a.latched ? F.pink : F.cyan; c.fillRect(SX + 20, yV(+a.loopX || 0), 40, LY + LH - yV(+a.loopX || 0));
      c.fillStyle = F.lime; c.fillRect(SX + 70, yV(+a.loopY || 0), 20, LY + LH - yV(+a.loopY || 0));
      (a.ping || []).forEach((p, g) => {
        c.globalAlpha = klemme(+p || 0, 0, 1) * 0.9 + 0.1; c.fillStyle = F.lime;
        c.beginPath(); c.arc(SX + 112 + (g % 3) * 26, LY + 40 + Math.floor(g / 3) * 28, 9, 0, 2 * Math.PI); c.fill();
      });
      c.globalAlpha = 1;
      T.titel(c, F, LX, LY - 8, "COLVANE", (a.scLabel || "") + (a.note >= 0 ? "  \u00b7  " + (+a.f0 || 0).toFixed(1) + " HZ" : "") +
        (a.fitState === 2 ? "  \u00b7  FIT " + (a.fitLabel || "") : ""));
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
        const k = teilVon(x);
        if (art === "down") {
          if (k < 0 || k > 23) return false;
          if (y >= FY && y <= FY + FH) {
            const an = !gepinnt(a, k);
            pins[k] = an;
            E.befehl("lat_pin", k + " " + (an ? 1 : 0));
            return false;
          }
          if (y >= LY && y <= LY + LH) zug = { k, db: dbVonY(y) };
        } else if (art === "move" && zug) {
          zug.db = klemme(dbVonY(y), -18, 12);
        } else if (art === "up" && zug) {
          setzeGain(zug.k, zug.db);
          zug = null;
        } else if (art === "dbl" && k >= 0 && k <= 23) {
          setzeGain(k, 0);
          zug = null;
        } else if (art === "leave") zug = null;
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("colvane", { skripte: ["/gemeinsam/bildteile.js"], anlegen });
})();
