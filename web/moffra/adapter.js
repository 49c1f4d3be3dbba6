// The drum machine's picture: five lanes of hits over beats, each hit a disc as large as
// its velocity (hollow when struck off centre, ringed when it carries its own values),
// repetitions of the loop faded, the loop end dashed, the track's sound envelope drawn
// behind every hit, and the output level at the right. A tap on an empty place adds a hit
// there (no grid) and plays it, a drag moves a hit in time and velocity, a double click
// deletes it.
(function () {
  const W = 1232, H = 258, LX = 150, RX = 1180, OY = 18, SPUR_H = 46, MESSER = 1196;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const radius = (vel) => 3.5 + 9.5 * vel;

  function anlegen(api) {
    const E = api.extra, S = window.MoffraSeite;
    let zug = null;

    const laenge = () => {
      const m = S.modell.muster;
      return Math.max(m.globalLen || 0, ...m.tracks.map((t) => t.loopLen), 1);
    };
    const proBeat = () => (RX - LX) / laenge();
    const xVon = (b) => LX + b * proBeat();
    const beatVon = (x) => (x - LX) / proBeat();
    const mitte = (s) => OY + s * SPUR_H + SPUR_H / 2;
    function trefferBei(x, y) {
      const s = Math.floor((y - OY) / SPUR_H);
      if (s < 0 || s > 4) return { s: -1 };
      const t = S.modell.muster.tracks[s];
      for (const e of t.events) {
        if (e.t >= t.loopLen) continue;
        if (Math.hypot(x - xVon(e.t), y - mitte(s)) <= radius(e.vel) + 2) return { s, e };
      }
      return { s };
    }
    function huelle(c, F, s, x0, vel) {
      const h = S.huellen[s], bpm = S.modell.ui.bpm || 120;
      if (!h || !Array.isArray(h.a)) return;
      const dx = h.dt * bpm / 60 * proBeat();
      c.beginPath();
      c.moveTo(x0, mitte(s));
      h.a.forEach((a, i) => c.lineTo(Math.min(RX, x0 + i * dx), mitte(s) - a * vel * (SPUR_H / 2 - 3)));
      c.lineTo(Math.min(RX, x0 + (h.a.length - 1) * dx), mitte(s));
      c.closePath();
      c.fill();
    }
    function zeichne(c, F) {
      const m = S.modell.muster, ende = laenge();
      c.font = "700 11px 'Space Grotesk', sans-serif";
      c.textBaseline = "middle";
      c.fillStyle = F.leise; c.textAlign = "left";
      c.fillText("MOFFRA  ·  " + (m.globalLen > 0 ? "GLOBAL " + +m.globalLen.toFixed(3) + " BEATS" : "TRACKS RUN FREE") +
        "  ·  " + S.modell.ui.bpm + " BPM", LX, 8);
      const farbe = [F.pink, F.lime, F.cyan, F.text, F.rot];
      const solo = S.modell.ui.tracks.some((u) => u.solo);
      m.tracks.forEach((t, s) => {
        const u = S.modell.ui.tracks[s], y = mitte(s);
        const hoerbar = !u.mute && (!solo || u.solo);
        c.globalAlpha = hoerbar ? 1 : 0.4;
        c.fillStyle = s === S.spur ? F.linie : F.gedaempft;
        c.fillRect(LX, OY + s * SPUR_H + 2, RX - LX, SPUR_H - 4);
        c.fillStyle = s === S.spur ? F.text : F.leise; c.textAlign = "left";
        const k = S.klaenge.find((z) => z.id === u.sound);
        c.fillText((s + 1) + "  " + (k ? k.name : u.sound), 8, y);
        // the hits of the whole view, those after the loop's first pass faded
        const hits = [];
        window.MoffraPlaner.hitsInWindow({ globalLen: m.globalLen, tracks: m.tracks.map((z, i) => (i === s ? z : { loopLen: 1, events: [] })) },
          0, ende, (sp, e, b, erst) => hits.push([e, b, erst]));
        hits.forEach(([e, b, erst]) => {
          c.globalAlpha = (hoerbar ? 1 : 0.4) * (erst ? 0.35 : 0.15);
          c.fillStyle = farbe[s];
          huelle(c, F, s, xVon(b), e.vel);
        });
        hits.forEach(([e, b, erst]) => {
          const x = xVon(b), r = radius(e.vel);
          c.globalAlpha = (hoerbar ? 1 : 0.4) * (erst ? 1 : 0.35);
          c.fillStyle = farbe[s]; c.strokeStyle = farbe[s];
          c.beginPath(); c.arc(x, y, r, 0, 2 * Math.PI); c.fill();
          if (e.place > 0.5) { c.fillStyle = F.grund; c.beginPath(); c.arc(x, y, r * 0.45, 0, 2 * Math.PI); c.fill(); }
          if (e.x && Object.keys(e.x).length) { c.beginPath(); c.arc(x, y, r + 3, 0, 2 * Math.PI); c.stroke(); }
        });
        // hits at or past the loop end do not sound: dashed hollow circles
        c.globalAlpha = hoerbar ? 0.8 : 0.3;
        c.setLineDash([3, 3]);
        t.events.filter((e) => e.t >= t.loopLen).forEach((e) => {
          c.beginPath(); c.arc(xVon(Math.min(e.t, ende)), y, radius(e.vel), 0, 2 * Math.PI); c.stroke();
        });
        c.strokeStyle = F.text;
        c.beginPath(); c.moveTo(xVon(t.loopLen), OY + s * SPUR_H + 4); c.lineTo(xVon(t.loopLen), OY + (s + 1) * SPUR_H - 4); c.stroke();
        c.setLineDash([]);
        c.globalAlpha = 1;
      });
      // the output level
      const p = klemme(E.pegel(), 0, 1), hoehe = 5 * SPUR_H - 4;
      c.fillStyle = F.gedaempft; c.fillRect(MESSER, OY + 2, 16, hoehe);
      c.fillStyle = p > 0.9 ? F.rot : F.lime; c.fillRect(MESSER, OY + 2 + hoehe * (1 - p), 16, hoehe * p);
    }

    return {
      W, H,
      zeichneLive(c) {
        const F = E.farben();
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        zeichne(c, F);
      },
      maus(art, x, y, mod) {
        const M = S.modell;
        if (art === "down") {
          const t = trefferBei(x, y);
          if (t.s < 0 || x < LX || x > RX) return false;
          if (t.s !== S.spur) S.waehleSpur(t.s);
          if (t.e) { zug = { s: t.s, e: t.e, x0: x, y0: y, t0: t.e.t, v0: t.e.vel, gemerkt: false }; return false; }
          const e = M.tippe(t.s, beatVon(x));
          if (e) { S.geaendert(); S.vorhoeren(t.s, e); }
          return false;
        }
        if (art === "dbl") {
          const t = trefferBei(x, y);
          if (t.e && M.loesche(t.s, t.e.id)) S.geaendert();
          zug = null;
          return false;
        }
        if (art === "up" || art === "leave") { zug = null; return false; }
        if (art !== "move" || !zug) return false;
        const fein = mod && mod.shiftKey ? 0.1 : 1;
        const L = M.muster.tracks[zug.s].loopLen;
        const t = klemme(zug.t0 + (x - zug.x0) / proBeat() * fein, 0, L - 1e-9);
        const v = klemme(zug.v0 + (zug.y0 - y) / 50 * fein, 0, 1);
        if (t === zug.e.t && v === zug.e.vel) return false;
        // A drag is one undo step.
        if (!zug.gemerkt) { M.merke(); zug.gemerkt = true; }
        zug.e.t = t; zug.e.vel = v;
        M.muster.tracks[zug.s].events.sort((a, b) => a.t - b.t || a.id - b.id);
        S.geaendert();
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("moffra", { skripte: [], anlegen });
})();
