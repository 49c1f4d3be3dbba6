// The drum machine page's own copy of the pattern and the track settings ("ui"): loading
// a model text with the reader's error texts, writing it back, tapping and deleting hits,
// and undo over the pattern and each track's sample and kit (knobs are not undone).
(function () {
  const SPUREN = 5, MAX_EREIGNISSE = 2048, UNDO_TIEFE = 1000;
  const KLAENGE = ["fremd_gummi_kick", "fremd_glas_snare", "fremd_tonaler_hat", "fremd_fallende_membran", "clap"];
  // tune, body, hit, material, snap, form of each track's default sound
  const KNOEPFE = [[0.38, 0.6, 0.7, 0.75, 0.5, 0.7], [0.45, 0.4, 0.7, 0.85, 0.8, 0.35], [0.8, 0.2, 0.65, 0.55, 0.5, 1],
    [0.4, 0.45, 0.6, 0.3, 0.3, 1], [0.45, 0.45, 0.65, 0.5, 0.5, 0]];
  const SYNTH = ["tune", "body", "hit", "material", "snap", "form"];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const zahl = (v) => typeof v === "number" && isFinite(v);
  const kopie = (o) => JSON.parse(JSON.stringify(o));
  const zufallSaat = () => (Math.random() * 4294967296) >>> 0;

  function neuesMuster() {
    return { globalLen: 4, nextId: 1, tracks: Array.from({ length: SPUREN }, () => ({ loopLen: 4, events: [] })) };
  }
  function neueSpurUi(i) {
    const u = { sound: KLAENGE[i] };
    SYNTH.forEach((k, j) => { u[k] = KNOEPFE[i][j]; });
    Object.assign(u, { blend: 0, stune: 0.5, sdecay: 1, level: 0.5, pan: 0.5, lock: false, perHit: false, mute: false, solo: false,
      choke: false, type: "", sample: null, kit: [], ordner: "" });
    return u;
  }
  const neueUi = () => ({ bpm: 120, tracks: Array.from({ length: SPUREN }, (_, i) => neueSpurUi(i)) });

  function bezug(b) {
    return b && typeof b === "object" && typeof b.path === "string" ? { root: typeof b.root === "string" ? b.root : "", path: b.path } : null;
  }
  // The "ui" member by member: known numbers clamped, flags as booleans, references checked.
  function uiLesen(roh) {
    const ui = neueUi();
    if (!roh || typeof roh !== "object") return ui;
    if (zahl(roh.bpm)) ui.bpm = klemme(roh.bpm, 20, 400);
    (Array.isArray(roh.tracks) ? roh.tracks : []).slice(0, SPUREN).forEach((r, i) => {
      if (!r || typeof r !== "object") return;
      const u = ui.tracks[i];
      if (typeof r.sound === "string") u.sound = r.sound;
      SYNTH.concat(["blend", "stune", "sdecay", "level", "pan"]).forEach((k) => { if (zahl(r[k])) u[k] = klemme(r[k], 0, 1); });
      ["lock", "perHit", "mute", "solo", "choke"].forEach((k) => { if (typeof r[k] === "boolean") u[k] = r[k]; });
      if (typeof r.type === "string") u.type = r.type;
      u.sample = bezug(r.sample);
      u.kit = (Array.isArray(r.kit) ? r.kit : []).map(bezug).filter(Boolean).slice(0, 12);
      if (typeof r.ordner === "string") u.ordner = r.ordner.slice(0, 200);
    });
    // "folders" stays the kernel's: a stale copy sent back would undo a folder change.
    return ui;
  }

  function sortiere(ev) { ev.sort((a, b) => a.t - b.t || a.id - b.id); }

  // Per-hit values: [range low, high, the value that counts as unset, integer].
  const WERTE = { tn: [-24, 24, 0], bd: [-1, 1, 0], ht: [-1, 1, 0], mt: [-1, 1, 0], sn: [-1, 1, 0], fm: [-1, 1, 0], dc: [-1, 1, 0],
    pn: [-1, 1, 0], bl: [-1, 1, 0], sp: [-1, 1, 0], ch: [0, 1, 1], ra: [1, 8, 1, true], rt: [8, 250, 70], rd: [0, 0.9, 0.25],
    fl: [0, 60, 0], jt: [0, 30, 0], sk: [-1, 63, -1, true], sw: [0, 1, 0], lk: [0, 1, 0] };
  // The twelve wobble amounts: tune in semitones up to 12, the others up to 1.
  const WOBBEL = ["tn", "bd", "ht", "mt", "sn", "fm", "dc", "pn", "bl", "sp", "vel", "place"];
  // Cleans per-hit values: non-numbers dropped, values clamped (integers rounded), the seed
  // unsigned, unset values and an all-zero wobble left out; null when nothing is left.
  function reinige(x) {
    if (!x || typeof x !== "object") return null;
    const o = {};
    Object.keys(WERTE).forEach((k) => {
      const [a, b, leer, ganz] = WERTE[k];
      if (!zahl(x[k])) return;
      let v = klemme(x[k], a, b);
      if (ganz) v = Math.round(v);
      if (v !== leer) o[k] = v;
    });
    if (zahl(x.ws)) { const w = Math.floor(klemme(x.ws, 0, 4294967295)) >>> 0; if (w) o.ws = w; }
    if (Array.isArray(x.wb)) {
      const wb = WOBBEL.map((_, i) => (zahl(x.wb[i]) ? klemme(x.wb[i], 0, i ? 1 : 12) : 0));
      if (wb.some((v) => v > 0)) o.wb = wb;
    }
    return Object.keys(o).length ? o : null;
  }
  function werteSetzen(e, x) { const r = reinige(x); if (r) e.x = r; else delete e.x; }

  // A model text -> {muster, ui} or {fehler: text}.
  function lese(text) {
    let j;
    try { j = JSON.parse(text); } catch (e) { return { fehler: "JSON: " + e.message }; }
    if (!j || j.format !== "vyx-moffra-seq") return { fehler: "format fehlt oder falsch" };
    if (j.version !== 1) return { fehler: "Version " + j.version + " unbekannt" };
    if (!Array.isArray(j.tracks) || j.tracks.length < 5 || j.tracks.length > 8) return { fehler: "5 Spuren erwartet" };
    let G = j.globalLen == null ? 0 : j.globalLen;
    if (!zahl(G) || G < 0) return { fehler: "globalLen ungueltig" };
    if (G !== 0) G = klemme(G, 0.25, 4096);
    const m = { globalLen: G, nextId: zahl(j.nextId) ? Math.max(1, Math.floor(j.nextId)) : 1, tracks: [] };
    let hoechste = 0;
    const gesehen = new Set();
    for (let s = 0; s < SPUREN; s++) {
      const r = j.tracks[s] || {}, n = s + 1;
      const L = r.loopLen;
      if (!zahl(L) || L < 1 / 64 || L > 256) return { fehler: "Spur " + n + ": loopLen ungueltig" };
      if (!Array.isArray(r.events) || r.events.length > MAX_EREIGNISSE) return { fehler: "Spur " + n + ": events ungueltig" };
      const ev = [];
      for (let k = 0; k < r.events.length; k++) {
        const e = r.events[k] || {};
        if (!zahl(e.t) || e.t < 0 || !zahl(e.vel) || e.vel < 0 || e.vel > 1 || (e.place != null && (!zahl(e.place) || e.place < 0 || e.place > 1)))
          return { fehler: "Spur " + n + ": Ereignis " + k + " ungueltig" };
        const f = { id: zahl(e.id) ? Math.floor(e.id) : 0, t: e.t, vel: e.vel, place: zahl(e.place) ? e.place : 0.5,
          seed: zahl(e.seed) ? e.seed >>> 0 : zufallSaat() };
        werteSetzen(f, e.x);
        ev.push(f);
      }
      ev.forEach((e) => { if (e.id > 0 && !gesehen.has(e.id)) { gesehen.add(e.id); hoechste = Math.max(hoechste, e.id); } else e.doppelt = true; });
      m.tracks.push({ loopLen: L, events: ev });
    }
    // Ids that are 0 or repeated get new ones behind the highest.
    let frei = Math.max(hoechste + 1, m.nextId);
    m.tracks.forEach((t) => { t.events.forEach((e) => { if (e.doppelt) { delete e.doppelt; e.id = frei++; } }); sortiere(t.events); });
    m.nextId = frei;
    return { muster: m, ui: uiLesen(j.ui) };
  }

  // The model text the kernel reads: the pattern's members, then "ui".
  function schreibe(muster, ui) {
    return JSON.stringify({ format: "vyx-moffra-seq", version: 1, globalLen: muster.globalLen, nextId: muster.nextId,
      tracks: muster.tracks.map((t) => ({ loopLen: t.loopLen, events: t.events.map((e) => {
        const o = { id: e.id, t: e.t, vel: e.vel, place: e.place, seed: e.seed };
        if (e.x) o.x = e.x;
        return o;
      }) })), ui });
  }

  class Modell {
    constructor() { this.muster = neuesMuster(); this.ui = neueUi(); this.undo = []; this.redo = []; }
    // Loads a model text; a text that fails leaves the model as it was. Clears undo and redo.
    laden(text) {
      const r = lese(text);
      if (r.fehler) return r.fehler;
      this.muster = r.muster; this.ui = r.ui; this.undo = []; this.redo = [];
      return "";
    }
    text() { return schreibe(this.muster, this.ui); }
    schnappschuss() {
      return { muster: kopie(this.muster), proben: this.ui.tracks.map((u) => ({ sample: kopie(u.sample), kit: kopie(u.kit) })) };
    }
    anwenden(s) {
      this.muster = kopie(s.muster);
      s.proben.forEach((p, i) => { this.ui.tracks[i].sample = kopie(p.sample); this.ui.tracks[i].kit = kopie(p.kit); });
    }
    // Before an edit: the state it changes goes onto the undo stack.
    merke() {
      this.undo.push(this.schnappschuss());
      if (this.undo.length > UNDO_TIEFE) this.undo.shift();
      this.redo = [];
    }
    zurueck() { if (!this.undo.length) return false; this.redo.push(this.schnappschuss()); this.anwenden(this.undo.pop()); return true; }
    vor() { if (!this.redo.length) return false; this.undo.push(this.schnappschuss()); this.anwenden(this.redo.pop()); return true; }
    // A tap: one new hit at beat t of track s (within its loop), vel 0.8, place 0.5, a new seed.
    tippe(s, t) {
      const spur = this.muster.tracks[s];
      if (!spur || spur.events.length >= MAX_EREIGNISSE) return null;
      this.merke();
      const e = { id: this.muster.nextId++, t: klemme(t, 0, spur.loopLen), vel: 0.8, place: 0.5, seed: zufallSaat() };
      spur.events.push(e);
      sortiere(spur.events);
      return e;
    }
    loesche(s, id) {
      const spur = this.muster.tracks[s], k = spur ? spur.events.findIndex((e) => e.id === id) : -1;
      if (k < 0) return false;
      this.merke();
      spur.events.splice(k, 1);
      return true;
    }
    // Doubles track s's loop: the hits before its end are copied behind it with new ids and
    // seeds; refused past 256 beats or 2048 hits.
    verdoppeln(s) {
      const spur = this.muster.tracks[s], L = spur.loopLen;
      const innen = spur.events.filter((e) => e.t < L);
      if (2 * L > 256 || spur.events.length + innen.length > MAX_EREIGNISSE) return false;
      this.merke();
      innen.forEach((e) => {
        const k = kopie(e);
        k.id = this.muster.nextId++; k.t = e.t + L; k.seed = zufallSaat();
        spur.events.push(k);
      });
      spur.loopLen = 2 * L;
      sortiere(spur.events);
      return true;
    }
    // Halves track s's loop, dropping the hits beyond the new end; refused below 1/64 beat.
    halbieren(s) {
      const spur = this.muster.tracks[s], L = spur.loopLen / 2;
      if (L < 1 / 64) return false;
      this.merke();
      spur.loopLen = L;
      spur.events = spur.events.filter((e) => e.t < L);
      return true;
    }
    leeren(s) {
      const spur = this.muster.tracks[s];
      if (!spur.events.length) return false;
      this.merke();
      spur.events = [];
      return true;
    }
    // The global length: doubled (from free to 4), halved (not below 1/4) or free (0).
    globalSetzen(art) {
      const G = this.muster.globalLen;
      const neu = art === "x2" ? (G > 0 ? Math.min(4096, 2 * G) : 4) : art === "halb" ? (G > 0 ? Math.max(0.25, G / 2) : 0) : 0;
      if (neu === G) return false;
      this.merke();
      this.muster.globalLen = neu;
      return true;
    }
    // Removes the hits with these ids from track s as one step.
    entferne(s, ids) {
      const spur = this.muster.tracks[s], weg = new Set(ids);
      const rest = spur.events.filter((e) => !weg.has(e.id));
      if (rest.length === spur.events.length) return false;
      this.merke();
      spur.events = rest;
      return true;
    }
    // A sample for track s (and its one-entry kit) as one undo step; blend rises to 0.5 from 0.
    // b may be a list: the first becomes the sample, all of them (up to 12) the kit.
    probeSetzen(s, b, merken) {
      const u = this.ui.tracks[s], liste = (Array.isArray(b) ? b : b ? [b] : []).slice(0, 12).map((z) => ({ root: z.root, path: z.path }));
      if (merken) this.merke();
      b = liste[0] || null;
      u.sample = b ? { root: b.root, path: b.path } : null;
      u.kit = liste;
      const hob = !!b && !(u.blend > 0);
      if (hob) u.blend = 0.5;
      return hob;
    }
  }

  window.MoffraModell = { Modell, lese, schreibe, neuesMuster, neueUi, neueSpurUi, reinige, werteSetzen, sortiere, zufallSaat,
    SYNTH, KNOEPFE, WERTE, WOBBEL };
})();
