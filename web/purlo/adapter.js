// The vocal instrument's picture. Above: the vowel field, a path through the stickers
// U O A E I with the current vowel, the LFO's range as a tape along it, a dot for each key
// that sounds and, at its foot, the tones of set A by note and length. Below: the curves of
// the tab the page shows (envelope, filter and volume; the two scatter fields; the LFO
// shape; the syllable pulses), each with points to drag.
(function () {
  const W = 758, H = 730;
  const VOKALE = ["U", "O", "A", "E", "I"];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const FELD = { x: 12, y: 10, b: 734, h: 286 };
  const BAND = { x: 24, y: 252, b: 710, h: 38 };
  const KURVEN = { x: 12, y: 300, b: 734, h: 420 };
  // Path position s (0..4) to a point: an arch from U to I.
  const punkt = (s) => [70 + 560 * s / 4, 196 - 92 * Math.sin(Math.PI * s / 4)];
  const PFAD = Array.from({ length: 201 }, (_, k) => punkt(4 * k / 200));
  const STICKER = VOKALE.map((t, i) => { const [x, y] = punkt(i); return { x: x - 14, y: y - 12, b: 28, h: 24, v: i + 1, t }; });
  const EGAL = { x: 668, y: 184, b: 48, h: 24, v: 0, t: "ANY" };
  // The Sound tab: envelope lanes (attack, decay, a fixed hold, release), the filter's field
  // and the volume fader with its meter.
  const HUELLE = { x: 24, y: 366, b: 420, h: 346 }, SPUR = 0.28 * HUELLE.b, HALT = 0.16 * HUELLE.b;
  const FILTER = { x: 464, y: 366, b: 214, h: 346 };
  const PEGEL = { x: 700, y: 366, b: 40, h: 328 };
  const STREU = [{ x: 24, y: 366, b: 350, h: 346, ids: ["scatter", "sloppy"], t: "SINGER SCATTER \u00d7 SLOPPY" },
                 { x: 384, y: 366, b: 350, h: 346, ids: ["span", "jump"], t: "PAN SCATTER \u00d7 JUMP" }];
  const LFO = { x: 24, y: 366, b: 710, h: 346 };
  const SPRACHE = { x: 24, y: 366, b: 710, h: 346 };
  const SYNC_SCHLAEGE = [0.125, 0.25, 0.5, 1, 2, 4, 8, 16];

  // Parameter rows from the page data: range, skew, default, whole or not.
  const zeilen = {};
  ((window.VYX_DATEN || {}).params || []).forEach((p) => { zeilen[p.id] = p; });
  const zeile = (id) => zeilen[id] || { min: 0, max: 1, exp: 1, start: 0 };
  const zuT = (id, v) => { const p = zeile(id), s = p.max - p.min; return s > 0 ? Math.pow(klemme((v - p.min) / s, 0, 1), 1 / (p.exp > 0 ? p.exp : 1)) : 0; };
  // The value a position t (0..1) stands for, rounded as a control sends it.
  const ausT = (id, t) => {
    const p = zeile(id), v = p.min + (p.max - p.min) * Math.pow(klemme(t, 0, 1), p.exp > 0 ? p.exp : 1);
    return p.ganz || p.auswahl ? Math.round(v) : Math.round(v * 100) / 100;
  };
  const naechste = (x, y) => {
    let best = 0, d = Infinity;
    PFAD.forEach(([px, py], k) => { const e = (px - x) ** 2 + (py - y) ** 2; if (e < d) { d = e; best = k; } });
    return 4 * best / 200;
  };
  // Seeded dots of the scatter fields: the same seed gives the same cloud.
  function zufall(saat) {
    let a = saat >>> 0;
    return () => { a = (a + 0x6d2b79f5) >>> 0; let t = a; t = Math.imul(t ^ (t >>> 15), t | 1); t ^= t + Math.imul(t ^ (t >>> 7), t | 61); return ((t ^ (t >>> 14)) >>> 0) / 4294967296; };
  }

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    let geaendert = {}, zug = null;
    const wert = (id) => { if (geaendert[id] !== undefined) return geaendert[id]; const v = +E.param(id); return isFinite(v) ? v : zeile(id).start; };
    const setze = (id, v) => { geaendert[id] = v; };
    const tab = () => (E.tab ? E.tab() : 0);
    const farbeVokal = (F, v) => [F.leise, F.cyan, F.lime, F.pink, F.text, F.rot][klemme(v | 0, 0, 5)];
    const schrift = (c, px, grotesk) => { c.font = grotesk ? "700 " + px + "px 'Space Grotesk', sans-serif" : "400 " + px + "px 'Special Elite', monospace"; };
    const text = (id) => (E.wertText ? E.wertText(id) : String(wert(id)));

    // The LFO's range on the path: its centre and the two ends of the tape.
    function band() {
      const v = wert("vowel"), c = v < 0.5 ? 2 : v - 1, d = wert("ldepth") / 100;
      return { c, a0: klemme(c - 2 * d, 0, 4), a1: klemme(c + 2 * d, 0, 4), d };
    }

    function vokalFeld(c, F, a) {
      const v = wert("vowel"), r = band();
      c.fillStyle = F.gedaempft; c.fillRect(FELD.x, FELD.y, FELD.b, FELD.h);
      T.titel(c, F, FELD.x + 12, FELD.y + 20, "VOWEL", v < 0.5 ? "ANY VOWEL" : "VOWEL " + v.toFixed(2) + "  \u00b7  LFO \u00b1" + Math.round(r.d * 200) + " %");
      c.strokeStyle = F.linie; c.lineWidth = 12; c.lineCap = "round"; c.beginPath();
      PFAD.forEach(([x, y], k) => (k ? c.lineTo(x, y) : c.moveTo(x, y)));
      c.stroke();
      if (r.d > 0) {
        c.strokeStyle = F.cyan; c.globalAlpha = 0.55; c.beginPath();
        for (let k = 0; k <= 80; k++) { const [x, y] = punkt(r.a0 + (r.a1 - r.a0) * k / 80); if (k) c.lineTo(x, y); else c.moveTo(x, y); }
        c.stroke(); c.globalAlpha = 1;
        [r.a0, r.a1].forEach((s) => { const [x, y] = punkt(s); window.VyxPunkte.punkt(c, x, y, true, { r: 5, farbe: F.cyan }); });
      }
      c.lineWidth = 1; c.lineCap = "butt";
      STICKER.concat([EGAL]).forEach((k) => T.knopf(c, F, k, k.t, { px: 11, fuellung: (k.v === 0 ? v < 0.5 : Math.abs(v - k.v) < 0.005) ? F.linie : F.gedaempft }));
      if (v >= 0.5) { const [x, y] = punkt(klemme(v - 1, 0, 4)); window.VyxPunkte.punkt(c, x, y, true, { r: 7 }); }
      // The keys that sound, each off the path by its singer.
      const tasten = a && Array.isArray(a.tasten) ? a.tasten : [], toene = a && Array.isArray(a.band) ? a.band : [];
      const n = a && a.vokal >= 1 ? (tasten.length ? Math.min(14, tasten.length) : Math.min(14, a.gehalten | 0)) : 0;
      for (let k = 0; k < n; k++) {
        const e = tasten[k] ? toene[tasten[k][1]] : null, g = e ? e[4] | 0 : k;
        const s = klemme(a.vokal - 1 + (((37 * g) % 7) - 3) * 0.045, 0, 4), [x, y] = punkt(s);
        const [x2, y2] = punkt(klemme(s + 0.01, 0, 4)), [x1, y1] = punkt(klemme(s - 0.01, 0, 4));
        const winkel = Math.atan2(y2 - y1, x2 - x1), d = 22 + 7 * (g % 3), seite = (g + k) % 2 ? 1 : -1;
        c.save(); c.fillStyle = F.lime; c.shadowColor = F.lime; c.shadowBlur = 8; c.beginPath();
        c.arc(x - Math.sin(winkel) * d * seite, y + Math.cos(winkel) * d * seite, 4, 0, 2 * Math.PI); c.fill(); c.restore();
      }
      toeneZeichnen(c, F, a);
    }

    // The tones of set A: notes 24..96 across, length upward against the set's longest.
    function toeneZeichnen(c, F, a) {
      const toene = a && Array.isArray(a.band) ? a.band : [], si = (a && a.si) || {};
      T.titel(c, F, BAND.x, BAND.y - 4, "SET A", si.da ? si.toene + " TONES  \u00b7  " + si.tasten + " KEYS  \u00b7  " + (+si.sek || 0).toFixed(1) + " S" : "NOT LOADED");
      c.fillStyle = F.grund; c.fillRect(BAND.x, BAND.y, BAND.b, BAND.h);
      if (!toene.length) {
        c.fillStyle = F.leise; schrift(c, 11); c.textAlign = "center"; c.textBaseline = "middle";
        c.fillText(a && a.werk === 0 ? "no voices loaded" : "no tones in this set", BAND.x + BAND.b / 2, BAND.y + BAND.h / 2);
        return;
      }
      const gehalten = {}, laengste = toene.reduce((m, e) => Math.max(m, e[2] | 0), 1);
      (a.tasten || []).forEach((t) => { gehalten[t[1]] = true; });
      toene.forEach((e, i) => {
        const x = BAND.x + (BAND.b - 2) * klemme((e[0] - 24) / 72, 0, 1), h = (BAND.h - 4) * klemme(e[2] / laengste, 0.08, 1);
        c.fillStyle = gehalten[i] ? F.text : farbeVokal(F, e[3]);
        c.fillRect(x, BAND.y + BAND.h - h, 2, h);
      });
    }

    function rahmen(c, F, f, titel, neben) {
      c.fillStyle = F.grund; c.fillRect(f.x, f.y, f.b, f.h);
      c.strokeStyle = F.linie; c.strokeRect(f.x + 0.5, f.y + 0.5, f.b - 1, f.h - 1);
      T.titel(c, F, f.x, f.y - 6, titel, neben);
    }
    const griffPunkt = (c, x, y, aktiv) => window.VyxPunkte.punkt(c, x, y, true, { r: aktiv ? 8 : 6 });

    // Envelope points: attack at the top, decay down to the sustain level, the end of the
    // hold at that level, release at the foot.
    function huellePunkte() {
      const f = HUELLE, yS = f.y + 8 + (f.h - 16) * (1 - wert("sustain") / 100);
      const xA = f.x + SPUR * zuT("attack", wert("attack")), xD = xA + SPUR * zuT("decay", wert("decay")), xS = xD + HALT;
      return { A: [xA, f.y + 8], D: [xD, yS], S: [xS, yS], R: [xS + SPUR * zuT("release", wert("release")), f.y + f.h - 8] };
    }
    // The filter's curve in dB over the field's height (-36 .. +24), its peak at the cutoff
    // is the resonance gain q: the point sits on that peak.
    const filterQ = (reso) => 0.6 + 7 * reso / 100;
    const filterY = (db) => FILTER.y + FILTER.h - 8 - (FILTER.h - 16) * (klemme(db, -36, 24) + 36) / 60;
    const filterPunkt = () => [FILTER.x + FILTER.b * zuT("cutoff", wert("cutoff")), filterY(20 * Math.log10(filterQ(wert("reso"))))];
    const pegelY = () => PEGEL.y + PEGEL.h * (1 - zuT("vol", wert("vol")));

    function klang(c, F, RT) {
      const p = huellePunkte(), f = HUELLE;
      rahmen(c, F, f, "ENVELOPE", "A " + text("attack") + "  D " + text("decay") + "  S " + text("sustain") + "  R " + text("release"));
      const boden = f.y + f.h - 8;
      c.strokeStyle = F.pink; c.lineWidth = 2; c.beginPath();
      c.moveTo(f.x, boden); c.lineTo(p.A[0], p.A[1]);
      for (let k = 1; k <= 24; k++) { const q = k / 24, e = Math.exp(-4 * q); c.lineTo(p.A[0] + (p.D[0] - p.A[0]) * q, p.D[1] + (p.A[1] - p.D[1]) * (e - Math.exp(-4)) / (1 - Math.exp(-4))); }
      c.lineTo(p.S[0], p.S[1]);
      for (let k = 1; k <= 24; k++) { const q = k / 24, e = Math.exp(-4 * q); c.lineTo(p.S[0] + (p.R[0] - p.S[0]) * q, boden + (p.S[1] - boden) * (e - Math.exp(-4)) / (1 - Math.exp(-4))); }
      c.stroke(); c.lineWidth = 1;
      ["A", "D", "S", "R"].forEach((k) => griffPunkt(c, p[k][0], p[k][1], zug && zug.art === k));

      // The filter's response with its type, the point at cutoff and resonance.
      const g = FILTER, [fx, fy] = filterPunkt(), art = Math.round(wert("ftype"));
      rahmen(c, F, g, "FILTER", ["LP", "BP", "HP"][klemme(art, 0, 2)] + "  " + text("cutoff") + "  Q " + text("reso"));
      const fc = wert("cutoff"), q = filterQ(wert("reso"));
      c.strokeStyle = F.cyan; c.lineWidth = 2; c.beginPath();
      for (let k = 0; k <= 120; k++) {
        const fr = ausT("cutoff", k / 120) || 20, r = fr / fc, nenner = Math.sqrt((1 - r * r) ** 2 + (r / q) ** 2);
        const m = art === 1 ? r / nenner : art === 2 ? (r * r) / nenner : 1 / nenner;
        const y = filterY(20 * Math.log10(Math.max(1e-6, m)));
        if (k) c.lineTo(g.x + g.b * k / 120, y); else c.moveTo(g.x, y);
      }
      c.stroke(); c.lineWidth = 1;
      griffPunkt(c, fx, fy, zug && zug.art === "filter");

      // Volume fader and the 24 segments of the output level.
      const h = PEGEL;
      T.titel(c, F, h.x, h.y - 6, "VOL", "");
      c.fillStyle = F.grund; c.fillRect(h.x, h.y, 14, h.h);
      c.fillStyle = F.linie; c.fillRect(h.x + 5, h.y, 4, h.h);
      const y = pegelY();
      c.fillStyle = F.pink; c.fillRect(h.x, y - 4, 14, 8);
      const db = 20 * Math.log10(Math.max(0.00001, RT.pegel || 0)), seg = (h.h - 23) / 24;
      for (let s = 0; s < 24; s++) {
        const an = db >= -48 + (s + 1) * 54 / 24;
        c.fillStyle = an ? (s >= 20 ? F.rot : F.lime) : F.gedaempft;
        c.fillRect(h.x + 22, h.y + h.h - (s + 1) * (seg + 1), 14, seg);
      }
      c.fillStyle = F.leise; schrift(c, 10); c.textAlign = "center"; c.textBaseline = "top";
      c.fillText(text("vol"), h.x + 20, h.y + h.h + 4);
    }

    function streuung(c, F) {
      const saat = Math.round(wert("seed"));
      STREU.forEach((f, n) => {
        const vx = wert(f.ids[0]) / 100, vy = wert(f.ids[1]) / 100;
        rahmen(c, F, f, f.t, text(f.ids[0]) + " \u00b7 " + text(f.ids[1]));
        // 40 voices: spread across by the first row, jittered upward by the second.
        const z = zufall(saat * 2 + n + 1);
        c.fillStyle = n ? F.cyan : F.lime;
        for (let k = 0; k < 40; k++) {
          const u = z() - 0.5, w = z() - 0.5;
          const x = f.x + f.b / 2 + u * (0.06 + 0.9 * vx) * f.b, y = f.y + f.h / 2 + w * (0.06 + 0.9 * vy) * f.h;
          c.beginPath(); c.arc(x, y, 2.5, 0, 2 * Math.PI); c.fill();
        }
        griffPunkt(c, f.x + f.b * vx, f.y + f.h * (1 - vy), zug && zug.art === "streu" + n);
      });
    }

    // The LFO rate the curve shows: free in Hz, or synced cycles of a bar at 120 bpm.
    function lfoZyklen() {
      const s = Math.round(wert("lsync"));
      return s >= 1 && s <= 8 ? klemme(4 / SYNC_SCHLAEGE[s - 1], 0.25, 32) : klemme(2 * wert("lrate"), 0.1, 40);
    }
    const lfoPunkt = () => [LFO.x + LFO.b * zuT("lrate", wert("lrate")), LFO.y + LFO.h / 2 - (LFO.h / 2 - 10) * wert("ldepth") / 100];
    function lfoForm(form, x) {
      const p = x - Math.floor(x), n = Math.floor(x), z = (k) => zufall(k * 7 + 3)() * 2 - 1;
      if (form === 0) return Math.sin(2 * Math.PI * p);
      if (form === 1) return p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4;
      if (form === 2) return 2 * p - 1;
      if (form === 3) return z(n);
      return z(n) + (z(n + 1) - z(n)) * (0.5 - 0.5 * Math.cos(Math.PI * p));
    }
    function lfo(c, F) {
      const f = LFO, synchron = Math.round(wert("lsync")) > 0, d = wert("ldepth") / 100, zyklen = lfoZyklen(), form = Math.round(wert("lshape"));
      rahmen(c, F, f, "VOWEL LFO", (synchron ? "SYNC " + text("lsync") : text("lrate")) + "  \u00b7  DEPTH " + text("ldepth") + "  \u00b7  2 S");
      const mitte = f.y + f.h / 2, hub = (f.h / 2 - 10) * d;
      c.strokeStyle = F.linie; c.beginPath(); c.moveTo(f.x, mitte); c.lineTo(f.x + f.b, mitte); c.stroke();
      c.strokeStyle = F.cyan; c.lineWidth = 2; c.beginPath();
      for (let k = 0; k <= 600; k++) { const y = mitte - hub * lfoForm(form, zyklen * k / 600); if (k) c.lineTo(f.x + f.b * k / 600, y); else c.moveTo(f.x, y); }
      c.stroke(); c.lineWidth = 1;
      const [px, py] = lfoPunkt();
      // While synced the rate follows the host: the point keeps its place across.
      c.globalAlpha = synchron ? 0.6 : 1;
      griffPunkt(c, px, py, zug && zug.art === "lfo");
      c.globalAlpha = 1;
    }

    const sprachPunkte = () => {
      const f = SPRACHE;
      return { rate: [f.x + f.b * zuT("sprate", wert("sprate")), f.y + f.h - 8 - (f.h - 16) * wert("spmix") / 100],
               decay: [f.x + f.b * zuT("spdecay", wert("spdecay")), f.y + f.h - 24] };
    };
    function sprache(c, F) {
      const f = SPRACHE, p = sprachPunkte(), mix = wert("spmix") / 100, zerfall = Math.max(10, wert("spdecay")) / 1000;
      const s = Math.round(wert("spsync")), proSek = s >= 1 && s <= 6 ? 2 / SYNC_SCHLAEGE[s - 1] : s === 7 ? 2 : wert("sprate");
      rahmen(c, F, f, "SYLLABLES", (s ? "SYNC " + text("spsync") : text("sprate")) + "  \u00b7  MIX " + text("spmix") + "  \u00b7  DECAY " + text("spdecay") + "  \u00b7  2 S");
      const boden = f.y + f.h - 8, hoehe = (f.h - 16) * mix;
      c.strokeStyle = F.lime; c.lineWidth = 2; c.beginPath(); c.moveTo(f.x, boden);
      const abstand = proSek > 0 ? 1 / proSek : Infinity;
      for (let k = 0; k <= 700; k++) {
        const t = 2 * k / 700, seit = abstand < Infinity ? t % abstand : t;
        const y = boden - hoehe * Math.min(1, seit / 0.004) * Math.pow(10, -3 * seit / zerfall);
        c.lineTo(f.x + f.b * k / 700, y);
      }
      c.stroke(); c.lineWidth = 1;
      c.globalAlpha = s ? 0.6 : 1;
      griffPunkt(c, p.rate[0], p.rate[1], zug && zug.art === "rate");
      c.globalAlpha = 1;
      griffPunkt(c, p.decay[0], p.decay[1], zug && zug.art === "decay");
      c.fillStyle = F.leise; schrift(c, 10); c.textAlign = "center"; c.textBaseline = "bottom";
      c.fillText("DECAY", klemme(p.decay[0], f.x + 20, f.x + f.b - 20), p.decay[1] - 10);
    }

    const in_ = (f, x, y, rand) => x >= f.x - (rand || 0) && x <= f.x + f.b + (rand || 0) && y >= f.y - (rand || 0) && y <= f.y + f.h + (rand || 0);
    const nah = (p, x, y, r) => (p[0] - x) ** 2 + (p[1] - y) ** 2 <= (r || 14) ** 2;

    // What a press at (x, y) takes hold of, on the field and on the shown tab.
    function greife(x, y) {
      if (in_(FELD, x, y)) {
        const k = STICKER.concat([EGAL]).find((q) => T.trifft(q, x, y));
        if (k) return { art: "sticker", v: k.v };
        const r = band();
        if (r.d > 0) for (const s of [r.a0, r.a1]) if (nah(punkt(s), x, y, 10)) return { art: "band" };
        return y < BAND.y - 14 ? { art: "vokal" } : null;
      }
      const t = tab();
      if (t === 0) {
        const p = huellePunkte();
        const k = ["A", "D", "S", "R"].filter((q) => nah(p[q], x, y)).sort((a, b) => (p[a][0] - x) ** 2 + (p[a][1] - y) ** 2 - (p[b][0] - x) ** 2 - (p[b][1] - y) ** 2)[0];
        if (k) return { art: k };
        if (in_(FILTER, x, y, 6)) return { art: "filter" };
        if (in_(PEGEL, x, y, 6)) return { art: "vol" };
      } else if (t === 1) {
        for (let n = 0; n < 2; n++) if (in_(STREU[n], x, y, 6)) return { art: "streu" + n };
      } else if (t === 2) {
        if (in_(LFO, x, y, 6)) return { art: "lfo" };
      } else if (t === 3) {
        const p = sprachPunkte();
        if (nah(p.decay, x, y)) return { art: "decay" };
        if (in_(SPRACHE, x, y, 6)) return { art: "rate" };
      }
      return null;
    }

    function ziehe(art, x, y) {
      if (art === "vokal") setze("vowel", Math.round((1 + naechste(x, y)) * 100) / 100);
      else if (art === "band") { const r = band(); setze("ldepth", Math.round(klemme(Math.abs(naechste(x, y) - r.c) / 2, 0, 1) * 10000) / 100); }
      else if (art === "A") setze("attack", ausT("attack", (x - HUELLE.x) / SPUR));
      else if (art === "D" || art === "S") {
        if (art === "D") setze("decay", ausT("decay", (x - huellePunkte().A[0]) / SPUR));
        setze("sustain", ausT("sustain", 1 - (y - HUELLE.y - 8) / (HUELLE.h - 16)));
      } else if (art === "R") setze("release", ausT("release", (x - huellePunkte().S[0]) / SPUR));
      else if (art === "filter") {
        setze("cutoff", ausT("cutoff", (x - FILTER.x) / FILTER.b));
        const db = (FILTER.y + FILTER.h - 8 - y) / (FILTER.h - 16) * 60 - 36;
        setze("reso", ausT("reso", (Math.pow(10, db / 20) - 0.6) / 7));
      } else if (art === "vol") setze("vol", ausT("vol", (PEGEL.y + PEGEL.h - y) / PEGEL.h));
      else if (art === "streu0" || art === "streu1") {
        const f = STREU[+art.slice(5)];
        setze(f.ids[0], ausT(f.ids[0], (x - f.x) / f.b));
        setze(f.ids[1], ausT(f.ids[1], 1 - (y - f.y) / f.h));
      } else if (art === "lfo") {
        if (Math.round(wert("lsync")) === 0) setze("lrate", ausT("lrate", (x - LFO.x) / LFO.b));
        setze("ldepth", ausT("ldepth", (LFO.y + LFO.h / 2 - y) / (LFO.h / 2 - 10)));
      } else if (art === "rate") {
        if (Math.round(wert("spsync")) === 0) setze("sprate", ausT("sprate", (x - SPRACHE.x) / SPRACHE.b));
        setze("spmix", ausT("spmix", (SPRACHE.y + SPRACHE.h - 8 - y) / (SPRACHE.h - 16)));
      } else if (art === "decay") setze("spdecay", ausT("spdecay", (x - SPRACHE.x) / SPRACHE.b));
    }

    // Where the points are, in the picture's own units: for the page tests.
    window.__purloBild = {
      W, H, pfad: (s) => punkt(s), sticker: (v) => { const k = STICKER.concat([EGAL]).find((q) => q.v === v); return [k.x + k.b / 2, k.y + k.h / 2]; },
      huelle: huellePunkte, filter: filterPunkt, band: () => { const r = band(); return [punkt(r.a0), punkt(r.a1)]; },
      streu: (n) => { const f = STREU[n]; return [f.x + f.b * wert(f.ids[0]) / 100, f.y + f.h * (1 - wert(f.ids[1]) / 100)]; },
      lfo: lfoPunkt, sprache: sprachPunkte, pegel: () => [PEGEL.x + 7, pegelY()],
    };

    return {
      W, H,
      zeichneLive(c, RT) {
        const F = E.farben(), a = E.anz();
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        vokalFeld(c, F, a);
        c.fillStyle = F.gedaempft; c.fillRect(KURVEN.x, KURVEN.y, KURVEN.b, KURVEN.h);
        const t = tab();
        if (t === 0) klang(c, F, RT);
        else if (t === 1) streuung(c, F);
        else if (t === 2) lfo(c, F);
        else sprache(c, F);
      },
      maus(art, x, y) {
        if (art === "dbl") {
          if (in_(FELD, x, y) && y < BAND.y - 14) { setze("vowel", 0); return true; }
          if (tab() === 0 && in_(PEGEL, x, y, 6)) { setze("vol", zeile("vol").start); return true; }
          return false;
        }
        if (art === "down") {
          zug = greife(x, y);
          if (!zug) return false;
          if (zug.art === "sticker") { setze("vowel", zug.v); zug = null; return true; }
          ziehe(zug.art, x, y);
          return true;
        }
        if (art === "move" && zug) { ziehe(zug.art, x, y); return true; }
        if (art === "up" || art === "leave") { const war = !!zug; if (art === "up") zug = null; return war && art === "up"; }
        return false;
      },
      werte: () => Object.assign({}, geaendert),
      neuLesen() { geaendert = {}; },
    };
  }
  window.MXG.register("purlo", { skripte: ["/gemeinsam/punkte.js", "/gemeinsam/bildteile.js"], anlegen });
})();
