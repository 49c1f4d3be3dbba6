// The drum machine's picture: five track rows, each with its controls on the left (sound
// name, mute, solo, lock, each, choke, dice, x2, 1/2, clr) and a lane of hits over beats.
// Hits are discs as large as their velocity (hollow when struck off centre, ringed when they
// carry their own values, a bar under them for a chance below 1), repetitions faded, hits
// past the loop end dashed, the loop end a handle; behind every hit the track's envelope
// and, with a blend, its sample's waveform. While the transport runs, an audible track
// shows its play position and a sounding hit rings at the zeros of J0.
(function () {
  const W = 1232, H = 292, LX = 258, RX = 1180, OY = 22, RH = 52, MESSER = 1196, RAND = 14;
  const RINGE = [1, 2.295, 3.598], RING_ZEIT = 0.45;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const radius = (vel) => 3.5 + 9.5 * vel;
  // Left-hand controls of a row: [name, x, line (0 or 1), width, label].
  const KNOEPFE = [["klang", 6, 0, 98, ""], ["mute", 108, 0, 18, "M"], ["solo", 128, 0, 18, "S"], ["lock", 148, 0, 18, "L"],
    ["perHit", 168, 0, 34, "each"], ["choke", 204, 0, 44, "choke"], ["dice", 108, 1, 34, "dice"], ["x2", 146, 1, 28, "\u00d72"],
    ["halb", 178, 1, 28, "\u00bd"], ["clr", 210, 1, 38, "clr"]];
  const zeileY = (zeile) => 5 + zeile * 23;

  // View: pixels per beat and the first beat shown (RAND pixels in from the lane's left edge).
  const ansicht = { ppb: (RX - LX - 2 * RAND) / 5, ab: 0 };
  const xVon = (b) => LX + RAND + (b - ansicht.ab) * ansicht.ppb;
  const beatVon = (x) => ansicht.ab + (x - LX - RAND) / ansicht.ppb;
  const mitte = (s) => OY + s * RH + RH / 2;
  // The centre of a row's control in picture coordinates (for the page tests).
  function knopfMitte(s, name) {
    const k = KNOEPFE.find((z) => z[0] === name);
    return k ? [k[1] + k[3] / 2, OY + s * RH + zeileY(k[2]) + 9] : null;
  }
  function zoome(faktor, umX) {
    const b = beatVon(umX);
    ansicht.ppb = klemme(ansicht.ppb * faktor, 1.5, 80000);
    ansicht.ab = Math.max(0, b - (umX - LX - RAND) / ansicht.ppb);
  }
  // The longest loop (or the global length) fills the lanes.
  function passe(m) {
    const n = Math.max(m.globalLen || 0, ...m.tracks.map((t) => t.loopLen));
    ansicht.ppb = klemme((RX - LX - 2 * RAND) / (n > 0 ? n : 4), 1.5, 80000);
    ansicht.ab = 0;
  }

  function anlegen(api) {
    const E = api.extra, S = window.MoffraSeite;
    let zug = null, band = null;
    const klingt = {}, letztePos = [null, null, null, null, null];
    passe(S.modell.muster);

    function knopfBei(x, y) {
      const s = Math.floor((y - OY) / RH);
      if (s < 0 || s > 4) return null;
      const ry = y - OY - s * RH;
      const k = KNOEPFE.find((z) => x >= z[1] && x <= z[1] + z[3] && ry >= zeileY(z[2]) && ry <= zeileY(z[2]) + 18);
      return k ? { s, name: k[0] } : null;
    }
    // The primary hit under (x, y), or just the row.
    function trefferBei(x, y) {
      const s = Math.floor((y - OY) / RH);
      if (s < 0 || s > 4) return { s: -1 };
      const t = S.modell.muster.tracks[s];
      let best = null, d0 = 1e9;
      for (const e of t.events) {
        if (e.t >= t.loopLen) continue;
        const d = Math.hypot(x - xVon(e.t), y - mitte(s));
        if (d <= radius(e.vel) + 2 && d < d0) { best = e; d0 = d; }
      }
      return best ? { s, e: best } : { s };
    }
    const amGriff = (s, x) => Math.abs(x - xVon(S.modell.muster.tracks[s].loopLen)) <= 5;
    const hoerbar = (s) => { const ui = S.modell.ui.tracks, solo = ui.some((u) => u.solo); return !ui[s].mute && (!solo || ui[s].solo); };

    // A filled curve of points a (0..1, dt seconds apart) from x0, scaled by vel, cut at sek seconds.
    function kurve(c, s, x0, a, dt, vel, sek) {
      const bpm = S.modell.ui.bpm || 120, proSek = bpm / 60 * ansicht.ppb, y = mitte(s), h = (RH / 2 - 3) * vel;
      const ende = Math.min(RX, x0 + sek * proSek);
      if (ende <= LX || x0 >= RX) return;
      c.beginPath();
      c.moveTo(Math.max(LX, x0), y);
      for (let i = 0; i < a.length; i++) {
        const x = x0 + i * dt * proSek;
        if (x > ende) break;
        if (x >= LX) c.lineTo(x, y - a[i] * h);
      }
      c.lineTo(ende, y);
      c.closePath();
      c.fill();
    }
    function huelle(c, s, x0, vel) {
      const h = S.huellen[s];
      if (h && Array.isArray(h.a)) kurve(c, s, x0, h.a, h.dt || 0.01, vel, h.a.length * (h.dt || 0.01));
    }
    // The sample's waveform, stretched by its pitch and cut by its decay, as the kernel plays it.
    function welle(c, s, x0, vel) {
      const u = S.modell.ui.tracks[s], w = S.wellen[s];
      if (!(u.blend > 0) || !w || !Array.isArray(w.a)) return;
      const schritt = Math.pow(2, (u.stune - 0.5) * 4), dur = (w.dur || w.a.length * w.dt) / schritt;
      kurve(c, s, x0, w.a, (w.dt || 0.01) / schritt, vel * u.blend, u.sdecay < 1 ? Math.max(0.01, u.sdecay) * dur : dur);
    }

    // Which hits started since the last frame, from each audible track's play position.
    function klaenge(jetzt) {
      const tr = E.transport ? E.transport() : null, m = S.modell.muster;
      if (!tr || !tr.laeuft) { letztePos.fill(null); return null; }
      const beat = tr.ppq + (jetzt - tr.zeit) / 1000 * tr.bpm / 60;
      return m.tracks.map((t, s) => {
        if (!hoerbar(s)) { letztePos[s] = null; return null; }
        const p = window.MoffraPlaner.position(m, s, Math.max(0, beat)), alt = letztePos[s];
        if (alt != null) t.events.forEach((e) => {
          if (e.t >= t.loopLen) return;
          if (alt <= p ? e.t > alt && e.t <= p : e.t > alt || e.t <= p) klingt[s + ":" + e.id] = jetzt;
        });
        letztePos[s] = p;
        return p;
      });
    }

    function zeile(c, F, s, farbe, positionen, jetzt) {
      const m = S.modell.muster, t = m.tracks[s], u = S.modell.ui.tracks[s], y = mitte(s), oben = OY + s * RH;
      const an = hoerbar(s), dimm = an ? 1 : 0.4, R = window.VYX_REGLER;
      c.globalAlpha = 1;
      c.fillStyle = s === S.spur ? F.linie : F.gedaempft;
      c.fillRect(2, oben + 2, LX - 6, RH - 4);
      c.fillRect(LX, oben + 2, RX - LX, RH - 4);
      // The row's controls.
      const k = S.klaenge.find((z) => z.id === u.sound);
      KNOEPFE.forEach(([name, x, z, w, text]) => {
        const ein = typeof u[name] === "boolean" ? u[name] : false;
        const wort = name === "klang" ? (k ? k.name : u.sound) : text;
        R.pille(c, x, oben + zeileY(z), w, 18, name === "klang" ? String(wort).slice(0, 16) : wort, ein, name === "dice" && !S.pool.length ? 0.4 : 1);
      });
      c.fillStyle = s === S.spur ? F.text : F.leise;
      c.font = "700 11px 'Space Grotesk', sans-serif";
      c.textAlign = "left"; c.textBaseline = "middle";
      c.fillText("T" + (s + 1) + " " + window.MoffraProben.spurArt(u, S.pool, S.klaenge), 8, oben + zeileY(1) + 9);

      c.save();
      c.beginPath(); c.rect(LX, oben, RX - LX, RH); c.clip();
      const von = ansicht.ab, bis = beatVon(RX);
      // Dense views draw only the first pass of the loop.
      const dicht = (bis - von) / t.loopLen * t.events.length > 6000;
      const hits = [];
      const nur = { globalLen: m.globalLen, tracks: m.tracks.map((z, i) => (i === s ? z : { loopLen: 1, events: [] })) };
      if (dicht) t.events.forEach((e) => { if (e.t < t.loopLen) hits.push([e, e.t, true]); });
      else window.MoffraPlaner.hitsInWindow(nur, Math.max(0, von - 4), bis, (sp, e, b, erst) => hits.push([e, b, erst]));
      hits.forEach(([e, b, erst]) => {
        c.globalAlpha = dimm * (erst ? 0.35 : 0.15);
        c.fillStyle = farbe;
        huelle(c, s, xVon(b), e.vel);
        c.fillStyle = F.text;
        welle(c, s, xVon(b), e.vel);
      });
      hits.forEach(([e, b, erst]) => {
        const x = xVon(b), r = radius(e.vel);
        if (x < LX - 20 || x > RX + 20) return;
        c.globalAlpha = dimm * (erst ? 1 : 0.35);
        c.fillStyle = farbe; c.strokeStyle = farbe; c.lineWidth = 1;
        c.beginPath(); c.arc(x, y, r, 0, 2 * Math.PI); c.fill();
        if (e.place > 0.5) { c.fillStyle = F.grund; c.beginPath(); c.arc(x, y, r * 0.45, 0, 2 * Math.PI); c.fill(); }
        if (e.x) { c.beginPath(); c.arc(x, y, r + 3, 0, 2 * Math.PI); c.stroke(); }
        if (e.x && e.x.ch != null && e.x.ch < 1) {
          c.fillStyle = F.gedaempft; c.fillRect(x - r, y + r + 3, 2 * r, 3);
          c.fillStyle = farbe; c.fillRect(x - r, y + r + 3, 2 * r * e.x.ch, 3);
        }
        if (erst && S.auswahl.has(s + ":" + e.id)) {
          c.strokeStyle = F.text; c.lineWidth = 2;
          c.beginPath(); c.arc(x, y, r + 5, 0, 2 * Math.PI); c.stroke();
        }
      });
      // Hits at or past the loop end do not sound: dashed hollow circles.
      c.globalAlpha = an ? 0.8 : 0.3;
      c.setLineDash([3, 3]); c.lineWidth = 1; c.strokeStyle = farbe;
      t.events.filter((e) => e.t >= t.loopLen).forEach((e) => { c.beginPath(); c.arc(xVon(e.t), y, radius(e.vel), 0, 2 * Math.PI); c.stroke(); });
      // The loop end: a dashed handle with a grip at its foot.
      const xl = xVon(t.loopLen);
      c.strokeStyle = F.text;
      c.beginPath(); c.moveTo(xl, oben + 4); c.lineTo(xl, oben + RH - 4); c.stroke();
      c.setLineDash([]);
      c.fillStyle = F.text;
      c.beginPath(); c.moveTo(xl - 5, oben + RH - 3); c.lineTo(xl + 5, oben + RH - 3); c.lineTo(xl, oben + RH - 10); c.closePath(); c.fill();
      // Play position and the rings of sounding hits.
      if (positionen && positionen[s] != null) {
        c.globalAlpha = 0.9; c.strokeStyle = F.lime; c.lineWidth = 1.5;
        const xp = xVon(positionen[s]);
        c.beginPath(); c.moveTo(xp, oben + 3); c.lineTo(xp, oben + RH - 3); c.stroke();
        t.events.forEach((e) => {
          const alter = (jetzt - (klingt[s + ":" + e.id] || -1e9)) / 1000;
          if (alter < 0 || alter >= RING_ZEIT || e.t >= t.loopLen) return;
          c.globalAlpha = 1 - alter / RING_ZEIT; c.strokeStyle = farbe;
          RINGE.forEach((f) => { c.beginPath(); c.arc(xVon(e.t), y, radius(e.vel) * f, 0, 2 * Math.PI); c.stroke(); });
        });
      }
      c.restore();
    }

    function zeichne(c, F) {
      const m = S.modell.muster, jetzt = performance.now();
      c.font = "700 11px 'Space Grotesk', sans-serif";
      c.textBaseline = "middle"; c.textAlign = "left";
      c.fillStyle = F.leise;
      c.fillText("MOFFRA  \u00b7  " + (m.globalLen > 0 ? "GLOBAL " + +m.globalLen.toFixed(3) + " BEATS" : "TRACKS RUN FREE") +
        "  \u00b7  " + S.modell.ui.bpm + " BPM", 8, 10);
      // Beat ruler over the lanes, its step growing with the zoom.
      let schritt = 1;
      while (schritt * ansicht.ppb < 40) schritt *= 2;
      while (schritt * ansicht.ppb > 160 && schritt > 1 / 64) schritt /= 2;
      c.strokeStyle = F.linie; c.lineWidth = 1;
      for (let b = Math.ceil(ansicht.ab / schritt) * schritt; xVon(b) <= RX; b += schritt) {
        const x = xVon(b);
        c.beginPath(); c.moveTo(x, OY - 6); c.lineTo(x, OY + 5 * RH); c.stroke();
        c.fillText(String(+b.toFixed(3)), x + 2, OY - 9);
      }
      const farbe = [F.pink, F.lime, F.cyan, F.text, F.rot];
      const positionen = klaenge(jetzt);
      for (let s = 0; s < 5; s++) zeile(c, F, s, farbe[s], positionen, jetzt);
      if (band) {
        c.globalAlpha = 0.25; c.fillStyle = F.text;
        c.fillRect(Math.min(band.x0, band.x1), Math.min(band.y0, band.y1), Math.abs(band.x1 - band.x0), Math.abs(band.y1 - band.y0));
        c.globalAlpha = 1;
      }
      const p = klemme(E.pegel(), 0, 1), hoehe = 5 * RH - 4;
      c.fillStyle = F.gedaempft; c.fillRect(MESSER, OY + 2, 16, hoehe);
      c.fillStyle = p > 0.9 ? F.rot : F.lime; c.fillRect(MESSER, OY + 2 + hoehe * (1 - p), 16, hoehe * p);
    }

    // The selected hits of row s inside the band.
    function bandWahl() {
      const x0 = Math.min(band.x0, band.x1), x1 = Math.max(band.x0, band.x1), y0 = Math.min(band.y0, band.y1), y1 = Math.max(band.y0, band.y1);
      const neu = [];
      S.modell.muster.tracks.forEach((t, s) => {
        if (mitte(s) < y0 || mitte(s) > y1) return;
        t.events.forEach((e) => { const x = xVon(e.t); if (e.t < t.loopLen && x >= x0 && x <= x1) neu.push(s + ":" + e.id); });
      });
      S.waehleHits(neu);
    }

    function unten(x, y, ev) {
      const M = S.modell, k = knopfBei(x, y);
      if (x < LX) {
        if (k) S.zeilenKnopf(k.s, k.name, ev);
        return;
      }
      const t = trefferBei(x, y);
      if (t.s < 0 || x > RX) return;
      if (t.s !== S.spur) S.waehleSpur(t.s);
      if (ev && ev.button === 2) {
        if (t.e) { S.waehleHits([t.s + ":" + t.e.id]); S.reiterWaehlen("Hit"); }
        return;
      }
      if (amGriff(t.s, x) && !t.e) { zug = { art: "schleife", s: t.s, gemerkt: false }; return; }
      if (t.e) {
        const key = t.s + ":" + t.e.id;
        if (!S.auswahl.has(key)) S.waehleHits([key]);
        const mit = M.muster.tracks[t.s].events.filter((e) => S.auswahl.has(t.s + ":" + e.id));
        zug = { art: "hits", s: t.s, x0: x, y0: y, alt: mit.map((e) => [e, e.t, e.vel, e.place]), gemerkt: false };
        return;
      }
      if (ev && ev.shiftKey) { band = { x0: x, y0: y, x1: x, y1: y }; return; }
      const e = M.tippe(t.s, beatVon(x));
      if (e) { S.waehleHits([t.s + ":" + e.id]); S.geaendert(); S.vorhoeren(t.s, e); }
    }

    function ziehe(x, y, ev) {
      const M = S.modell, fein = ev && ev.shiftKey ? 0.1 : 1;
      if (band) { band.x1 = x; band.y1 = y; return; }
      if (!zug) return;
      const spur = M.muster.tracks[zug.s];
      if (zug.art === "schleife") {
        let L = Math.max(1 / 16, beatVon(x));
        if (!(ev && ev.shiftKey)) L = Math.max(1 / 16, Math.round(L * 16) / 16);
        L = Math.min(256, L);
        if (L === spur.loopLen) return;
        if (!zug.gemerkt) { M.merke(); zug.gemerkt = true; }
        spur.loopLen = L;
        S.geaendert();
        return;
      }
      // All selected hits of the row move together, kept inside the loop.
      let dt = (x - zug.x0) / ansicht.ppb * fein;
      const L = spur.loopLen;
      const tMin = Math.min(...zug.alt.map((z) => z[1])), tMax = Math.max(...zug.alt.map((z) => z[1]));
      dt = klemme(dt, -tMin, L - 1e-9 - tMax);
      const dv = (zug.y0 - y) / 50 * fein, platz = !!(ev && ev.altKey);
      const anders = zug.alt.some(([e, t0, v0, p0]) =>
        t0 + dt !== e.t || (platz ? klemme(p0 + dv, 0, 1) !== e.place : klemme(v0 + dv, 0, 1) !== e.vel));
      if (!anders) return;
      // A drag is one undo step.
      if (!zug.gemerkt) { M.merke(); zug.gemerkt = true; }
      zug.alt.forEach(([e, t0, v0, p0]) => {
        e.t = t0 + dt;
        if (platz) e.place = klemme(p0 + dv, 0, 1); else e.vel = klemme(v0 + dv, 0, 1);
      });
      window.MoffraModell.sortiere(spur.events);
      S.geaendert();
    }

    return {
      W, H,
      zeichneLive(c) {
        const F = E.farben();
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        zeichne(c, F);
      },
      maus(art, x, y, ev) {
        if (art === "down") unten(x, y, ev);
        else if (art === "move") ziehe(x, y, ev);
        else if (art === "up") { if (band) { bandWahl(); band = null; } zug = null; }
        else if (art === "leave") { if (!(ev && ev.buttons)) { zug = null; band = null; } }
        else if (art === "dbl") {
          const t = x >= LX ? trefferBei(x, y) : { s: -1 };
          if (t.e && S.modell.loesche(t.s, t.e.id)) { S.auswahl.delete(t.s + ":" + t.e.id); S.geaendert(); }
          zug = null;
        } else if (art === "wheel" && ev && x >= LX) {
          if (ev.ctrlKey) zoome(Math.exp(-ev.deltaY * 0.002), x);
          else if (ev.shiftKey || Math.abs(ev.deltaX) > Math.abs(ev.deltaY)) {
            const d = ev.shiftKey && !ev.deltaX ? ev.deltaY : ev.deltaX;
            ansicht.ab = Math.max(0, ansicht.ab + d / ansicht.ppb);
          }
        }
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MoffraBild = { W, H, LX, RX, OY, RH, RAND, ansicht, xVon, beatVon, mitte, knopfMitte, zoome, passe };
  window.MXG.register("moffra", { skripte: [], anlegen });
})();
