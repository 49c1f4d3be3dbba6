// The struck-string device's picture: the ring of cells unrolled from left to right (the
// first cell again at the end), its last pictures fading behind the current one, which
// grows brighter with the energy; each pickup with its line, its ball on the string and
// the degree it reads; handles at the foot for the strike point and the first pickup; a
// touch on the string elsewhere strikes it there. Below, the energy over the last polls
// with the floor, set by pressing or dragging there; "HIT" strikes at the strike point.
(function () {
  const W = 1232, H = 348, X0 = 30, X1 = 1190, MITTE = 128, HUB = 92, SY0 = 30, SY1 = 226, GY = 244;
  const DY0 = 266, DY1 = 340, GRIFF = 14, BILDER = 5, BILD_MS = 70, VERLAUF = 600;
  const HIT = { x: X1 - 80, y: 2, b: 80, h: 20 };
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const xVon = (f) => X0 + f * (X1 - X0);
  const fVon = (x) => klemme((x - X0) / (X1 - X0), 0, 1);
  const zehntel = (v) => Math.round(v * 10) / 10;

  // Where pickup v sits on the ring, as a fraction 0..1.
  function abnehmer(pick, spread, v) {
    let f = pick / 100 + v * spread / 100 * 0.25;
    for (let k = 0; k < 8 && f >= 1; k++) f -= 1;
    return f;
  }
  // The displacement at fraction f of a ring of the cells u, read between cells as the engine reads.
  function lesen(u, f) {
    const n = u.length, x = f * n, i = Math.floor(x) % n, t = x - Math.floor(x);
    return (1 - t) * u[i] + t * u[(i + 1) % n];
  }
  // The strike command for a touch at x: position in percent with one decimal, then the strength.
  const schlag = (x, staerke) => (fVon(x) * 100).toFixed(1) + "," + Math.round(staerke);

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    let bilder = [], bildZeit = 0, verlauf = [], letzte = null, griff = null, ringe = [];

    function aufnehmen(a, jetzt) {
      if (!a || !Array.isArray(a.u) || a === letzte) return;
      letzte = a;
      verlauf.push(klemme(+a.e || 0, 0, 1));
      if (verlauf.length > VERLAUF) verlauf.shift();
      if (jetzt - bildZeit >= BILD_MS) {
        bildZeit = jetzt;
        bilder.push(a.u.slice());
        if (bilder.length > BILDER) bilder.shift();
      }
    }
    const yVon = (v) => MITTE - klemme(v, -1.15, 1.15) / 1.15 * HUB;
    function linie(c, u) {
      c.beginPath();
      for (let k = 0; k <= u.length; k++) { const x = xVon(k / u.length), y = yVon(u[k % u.length]); if (k) c.lineTo(x, y); else c.moveTo(x, y); }
    }

    function zeichneSaite(c, F, a, jetzt) {
      const e = a ? klemme(+a.e || 0, 0, 1) : 0, u = a && Array.isArray(a.u) && a.u.length ? a.u : Array(16).fill(0);
      c.fillStyle = F.gedaempft; c.fillRect(X0, SY0, X1 - X0, SY1 - SY0);
      c.strokeStyle = F.linie; c.beginPath(); c.moveTo(X0, MITTE); c.lineTo(X1, MITTE); c.stroke();
      bilder.slice(0, -1).forEach((b, k, alle) => {
        if (b.length !== u.length) return;
        c.globalAlpha = 0.12 + 0.5 * (k + 1) / (alle.length + 1); c.strokeStyle = F.leise; linie(c, b); c.stroke();
      });
      c.globalAlpha = 0.15 + 0.35 * e; c.fillStyle = F.cyan;
      linie(c, u); c.lineTo(X1, MITTE); c.lineTo(X0, MITTE); c.closePath(); c.fill();
      c.globalAlpha = 0.5 + 0.5 * e; c.strokeStyle = F.cyan; c.lineWidth = 1 + 3 * e; linie(c, u); c.stroke();
      c.lineWidth = 1; c.globalAlpha = 1;
      for (let k = 0; k < u.length; k++) window.VyxPunkte.punkt(c, xVon(k / u.length), yVon(u[k]), false, { r: 1.5 + 2.5 * e });
      const nv = klemme(Math.round(zahl("voices", 1)), 1, 4), farben = [F.pink, F.lime, F.cyan, F.rot], d = a && Array.isArray(a.d) ? a.d : [];
      for (let v = 0; v < nv; v++) {
        const f = abnehmer(zahl("pick", 20), zahl("spread", 50), v), x = xVon(f);
        c.setLineDash([4, 4]); c.strokeStyle = farben[v]; c.beginPath(); c.moveTo(x, SY0); c.lineTo(x, SY1); c.stroke(); c.setLineDash([]);
        window.VyxPunkte.punkt(c, x, yVon(lesen(u, f)), false, { r: 5, farbe: farben[v] });
        if (d[v] != null && isFinite(+d[v])) {
          const g = Math.round(+d[v]);
          c.fillStyle = farben[v]; c.font = "700 12px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "bottom";
          c.fillText((g > 0 ? "+" : "") + g, x, SY0 + 16);
        }
      }
      window.VyxPunkte.punkt(c, xVon(zahl("pos", 30) / 100), GY, true, {});
      window.VyxPunkte.punkt(c, xVon(zahl("pick", 20) / 100), GY, true, { farbe: F.lime });
      // The strike's label to the right of its handle, the pickup's to the left.
      c.fillStyle = F.leise; c.font = "400 10px 'Special Elite', monospace"; c.textBaseline = "middle"; c.textAlign = "left";
      c.fillText("STRIKE " + zahl("pos", 30).toFixed(1) + " %", xVon(zahl("pos", 30) / 100) + 10, GY);
      c.textAlign = "right";
      c.fillText("PICKUP " + zahl("pick", 20).toFixed(1) + " %", xVon(zahl("pick", 20) / 100) - 10, GY);
      ringe = ringe.filter((r) => jetzt - r.t < 500);
      ringe.forEach((r) => {
        const s = (jetzt - r.t) / 500;
        c.globalAlpha = 1 - s; c.strokeStyle = F.pink; c.lineWidth = 2;
        c.beginPath(); c.arc(r.x, r.y, 6 + 30 * s, 0, Math.PI * 2); c.stroke();
      });
      c.globalAlpha = 1; c.lineWidth = 1;
      T.titel(c, F, X0, SY0 - 6, "STRING", u.length + " CELLS  ·  ENERGY " + Math.round(e * 100) + " %" + (a && a.ph >= 0 ? "" : "  ·  STOPPED"));
      T.knopf(c, F, HIT, "HIT", { rand: F.pink, px: 11 });
    }

    function zeichneVerlauf(c, F) {
      const b = X1 - X0, boden = zahl("floor", 4) / 100, yb = DY1 - boden * (DY1 - DY0);
      c.fillStyle = F.gedaempft; c.fillRect(X0, DY0, b, DY1 - DY0);
      if (verlauf.length > 1) {
        c.fillStyle = F.lime; c.globalAlpha = 0.6; c.beginPath(); c.moveTo(X1, DY1);
        verlauf.forEach((e, k) => c.lineTo(X1 - (verlauf.length - 1 - k) * b / (VERLAUF - 1), DY1 - e * (DY1 - DY0)));
        c.lineTo(X1 - (verlauf.length - 1) * b / (VERLAUF - 1), DY1); c.closePath(); c.fill(); c.globalAlpha = 1;
      }
      c.setLineDash([5, 4]); c.strokeStyle = F.pink; c.beginPath(); c.moveTo(X0, yb); c.lineTo(X1, yb); c.stroke(); c.setLineDash([]);
      window.VyxPunkte.punkt(c, X1 - 12, yb, true, {});
      T.titel(c, F, X0, DY0 - 4, "DECAY", "FLOOR " + (boden * 100).toFixed(1) + " %  ·  PRESS OR DRAG TO SET");
    }

    const setzeBoden = (y) => { const v = zehntel(klemme((DY1 - y) / (DY1 - DY0) * 100, 0, 50)); if (v !== zahl("floor", 4)) api.paramSet("floor", v); };
    function ziehen(x, y) {
      if (griff === "pos" || griff === "pick") { const v = zehntel(fVon(x) * 100); if (v !== zahl(griff, 0)) api.paramSet(griff, v); }
      else if (griff === "boden") setzeBoden(y);
    }

    return {
      W, H,
      zeichneLive(c) {
        const F = E.farben(), a = E.anz(), jetzt = performance.now();
        aufnehmen(a, jetzt);
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        zeichneSaite(c, F, a, jetzt);
        zeichneVerlauf(c, F);
      },
      maus(art, x, y) {
        if (art === "down") {
          griff = null;
          if (T.trifft(HIT, x, y)) { E.befehl("harpik", zehntel(zahl("pos", 30)).toFixed(1) + "," + Math.round(zahl("str", 80))); return false; }
          const hp = Math.hypot(x - xVon(zahl("pos", 30) / 100), y - GY), hk = Math.hypot(x - xVon(zahl("pick", 20) / 100), y - GY);
          if (Math.min(hp, hk) <= GRIFF) griff = hp <= hk ? "pos" : "pick";
          else if (y >= DY0 && y <= DY1 && x >= X0 - 10 && x <= X1 + 10) griff = "boden";
          else if (y >= SY0 && y <= SY1 && x >= X0 - 10 && x <= X1 + 10) {
            E.befehl("harpik", schlag(x, zahl("str", 80)));
            ringe.push({ x: klemme(x, X0, X1), y, t: performance.now() });
          }
          if (griff) ziehen(x, y);
          return false;
        }
        if (art === "up" || art === "leave") { griff = null; return false; }
        if (art === "move" && griff) ziehen(x, y);
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("harpik", { skripte: ["/gemeinsam/punkte.js", "/gemeinsam/bildteile.js"], anlegen, abnehmer, lesen, schlag });
})();
