// The drum machine's page: a head row with the track, its sound, undo, redo, fit and the
// example; the five track rows and lanes in the picture; the tabs (Synth, Sample, Mix,
// Global, Hit, Play, Random, Manage) over the host rows in the engine's groups and the
// page's own values. The page keeps its own model of the pattern and "ui" and sends all of
// it as "muster" after every change; it reloads the kernel's state at start and when "ab" moves.
import { getNativeFunction } from "/juce/index.js";

const M = window.MoffraModell, P = window.MoffraProben, SYNTH = M.SYNTH;
const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
// Host rows of a track: tune..snap at 3 + 5s, then form, blend, level, pan at 28 + 4s.
const HOST = SYNTH.concat(["blend", "level", "pan"]);
const hostIndex = (s, k) => (k < 5 ? 3 + 5 * s + k : 28 + 4 * s + (k - 5));
const BLEND = HOST.indexOf("blend");
const MENGE = "vyxmoffra.rndamount";

const S = {
  modell: new M.Modell(), spur: 0, klaenge: [], huellen: [], wellen: [], pool: [], poolVersion: -1, poolStand: null,
  befehle: [], fehler: [], ab: null, sv: null, auswahl: new Set(), reiter: "Synth", neu: () => {},
};
window.MoffraSeite = S;
let N = null, E = null, sendeZeit = null, huellenZeit = null, letzteProbe = -1e9, browser = null, reiter = null;
let poolHolt = false, poolZeit = -1e9, warteOrdner = null, probeNach = null, zwischenablage = null;
// When the page itself last set a host row: a poll from before must not take it back.
const selbstGesetzt = {};

function befehl(name, wert) {
  S.befehle.push([name, wert]);
  return N.rufe("vyx_extra", name, wert).catch((e) => S.fehler.push(String(e)));
}
// Every model change: the whole model 60 ms after the last one, the envelopes 150 ms later.
S.geaendert = function () {
  S.neu();
  clearTimeout(sendeZeit);
  sendeZeit = setTimeout(() => {
    befehl("muster", S.modell.text());
    clearTimeout(huellenZeit);
    huellenZeit = setTimeout(holeHuellen, 150);
  }, 60);
};
// At most one audition every 160 ms; a hit carries its seed, place and values.
S.vorhoeren = function (s, e) {
  const jetzt = performance.now();
  if (jetzt - letzteProbe < 160) return;
  letzteProbe = jetzt;
  if (e) befehl("preview", s + ":" + e.vel + "|" + JSON.stringify({ seed: e.seed, place: e.place, x: e.x || {} }));
  else befehl("preview", s + ":0.9");
};
// Host row k (of HOST) of track s, set through the frame: its knob shows the value at once,
// and a poll asked for before the set does not take it back.
function setzeHost(s, k, v) {
  selbstGesetzt[hostIndex(s, k)] = performance.now();
  E.setze("t" + (s + 1) + "_" + HOST[k], v);
}
function blendHeben(s, gehoben) { if (gehoben) setzeHost(s, BLEND, 0.5); }

// A sound from the list: its six knob values become the track's host rows, then it plays.
S.klangWaehlen = function (s, id) {
  const k = S.klaenge.find((z) => z.id === id);
  if (!k) return;
  const u = S.modell.ui.tracks[s];
  u.sound = id;
  SYNTH.forEach((n, j) => { u[n] = k[n]; setzeHost(s, j, k[n]); });
  S.geaendert();
  S.vorhoeren(s, null);
};
S.klangSchritt = function (s, d) {
  const n = S.klaenge.length;
  if (!n) return;
  const i = S.klaenge.findIndex((z) => z.id === S.modell.ui.tracks[s].sound);
  S.klangWaehlen(s, S.klaenge[(((i < 0 ? 0 : i + d) % n) + n) % n].id);
};
// The searchable list of the sounds by group, at the given screen point or element.
S.klangListe = function (s, anker) {
  window.ZQ7.liste({ anker, eintraege: S.klaenge.map((k, i) => ({ i, text: k.name, gruppe: k.group })),
    bei: (i) => S.klangWaehlen(s, S.klaenge[i].id) });
};
S.waehleSpur = function (s) { S.spur = klemme(s | 0, 0, 4); befehl("spur", String(S.spur)); S.neu(); };
S.waehleHits = function (keys) { S.auswahl = new Set(keys); S.neu(); };
S.ausgewaehlt = function () {
  const aus = [];
  S.modell.muster.tracks.forEach((t, s) => t.events.forEach((e) => { if (S.auswahl.has(s + ":" + e.id)) aus.push({ s, e }); }));
  return aus;
};
S.reiterWaehlen = function (r) { S.reiter = r; S.neu(); };
S.zurueck = function () { if (S.modell.zurueck()) S.geaendert(); };
S.vor = function () { if (S.modell.vor()) S.geaendert(); };
S.beispiel = function () { befehl("muster", "").then(() => setTimeout(ladeZustand, 50)); };
S.fit = function () { if (window.MoffraBild) window.MoffraBild.passe(S.modell.muster); S.neu(); };

// A new sample on track s plays 250 ms later, and once more when it finished loading.
S.probeGewaehlt = function (s) {
  clearTimeout(probeNach && probeNach.zeit);
  const sv = S.sv;
  probeNach = { s, sv, bis: performance.now() + 2500, zeit: setTimeout(() => { S.vorhoeren(s, null); }, 250) };
};
function probeAuf(s, liste, merken) {
  blendHeben(s, S.modell.probeSetzen(s, liste, merken));
  S.geaendert();
  S.probeGewaehlt(s);
}
S.wuerfeln = function (s) {
  const z = P.wuerfeln(S.modell.ui.tracks[s], S.pool, S.klaenge);
  if (z.length) probeAuf(s, z, true);
};
S.alleMischen = function () {
  const plan = P.alleMischen(S.modell.ui.tracks, S.pool, S.klaenge);
  if (!plan.length) return;
  S.modell.merke();
  plan.forEach(([s, z]) => blendHeben(s, S.modell.probeSetzen(s, z, false)));
  S.geaendert();
  S.probeGewaehlt(S.spur);
};
// A row's own controls in the picture.
S.zeilenKnopf = function (s, name, ev) {
  const u = S.modell.ui.tracks[s], m = S.modell;
  if (s !== S.spur) S.waehleSpur(s);
  if (name === "klang") {
    const x = ev ? ev.clientX : 20, y = ev ? ev.clientY : 20;
    S.klangListe(s, { getBoundingClientRect: () => ({ left: x, bottom: y }) });
  } else if (name === "perHit") {
    u.perHit = !u.perHit;
    if (u.perHit && u.sample && u.kit.length < 2) {
      const z = P.wuerfeln(u, S.pool, S.klaenge);
      if (z.length) { probeAuf(s, z, true); return; }
    }
    S.geaendert();
  } else if (["mute", "solo", "lock", "choke"].indexOf(name) >= 0) { u[name] = !u[name]; S.geaendert(); }
  else if (name === "dice") S.wuerfeln(s);
  else if ((name === "x2" && m.verdoppeln(s)) || (name === "halb" && m.halbieren(s)) || (name === "clr" && m.leeren(s))) {
    S.auswahl = new Set([...S.auswahl].filter((k) => !k.startsWith(s + ":") || m.muster.tracks[s].events.some((e) => s + ":" + e.id === k)));
    S.geaendert();
  }
};
S.globalSetzen = function (art) { if (S.modell.globalSetzen(art)) S.geaendert(); };

// The folder bar: the track's folder (else the pool of its type), stepped or drawn at random.
S.ordnerStand = function () {
  const u = S.modell.ui.tracks[S.spur], liste = P.schrittListe(u, S.pool, S.klaenge);
  const i = u.sample ? liste.findIndex((e) => e.path === u.sample.path && e.root === u.sample.root) : -1;
  return { n: liste.length, pos: i + 1, name: u.sample ? u.sample.path.split("/").pop() : "", dir: u.ordner || "",
    sucht: !!warteOrdner };
};
function ordnerNimm(f) {
  const s = S.spur, u = S.modell.ui.tracks[s], liste = P.schrittListe(u, S.pool, S.klaenge);
  if (!liste.length) return;
  // A file the user steps to wins over the first file still awaited for this track.
  if (warteOrdner && warteOrdner.s === s) warteOrdner = null;
  const i = u.sample ? liste.findIndex((e) => e.path === u.sample.path && e.root === u.sample.root) : -1;
  probeAuf(s, liste[f(i, liste.length)], true);
}
S.ordnerSchritt = function (d) { ordnerNimm((i, n) => (i < 0 ? (d > 0 ? 0 : n - 1) : (((i + d) % n) + n) % n)); };
S.ordnerZufall = function () {
  ordnerNimm((i, n) => { if (n < 2) return 0; let k = Math.floor(Math.random() * (n - 1)); if (k >= i && i >= 0) k++; return k; });
};
// After a folder is chosen for a track the kernel lists it; its first file goes on the track.
S.ordnerGewaehlt = function (s, pfad) {
  if (!pfad) return;
  warteOrdner = { s, ab: S.ab, bis: performance.now() + 120000, neu: false };
  befehl("spur_ordner", s + "|" + pfad);
};
function ordnerWarten() {
  const w = warteOrdner, p = S.poolStand || {};
  if (!w) return;
  if (performance.now() > w.bis) { warteOrdner = null; return; }
  if (S.ab !== w.ab) w.neu = true;
  const u = S.modell.ui.tracks[w.s];
  if (!w.neu || !u.ordner || p.busy || p.v !== S.poolVersion) return;
  const liste = P.ordnerListe(u, S.pool);
  if (!liste.length) return;
  warteOrdner = null;
  probeAuf(w.s, liste[0], true);
}
S.poolOrdnerWaehlen = function () {
  return N.rufe("vyx_datei", "cyrrel_dir").then((p) => { if (p) befehl("moffra_ordner", String(p)); return p; }, () => "");
};
S.poolOrdnerWeg = function (marke) { befehl("moffra_ordner_weg", marke); };
S.rescan = function () { befehl("moffra_rescan", ""); };

// Per-hit values of the selected hits; the knob's start pushed the undo step.
S.hitWerteSetzen = function (key, v) {
  const alle = S.ausgewaehlt();
  if (!alle.length) return;
  alle.forEach(({ e }) => {
    if (key === "vel" || key === "place") e[key] = klemme(v, 0, 1);
    else M.werteSetzen(e, Object.assign({}, e.x, { [key]: v }));
  });
  S.geaendert();
};
S.wobbelSetzen = function (i, v) {
  const alle = S.ausgewaehlt();
  alle.forEach(({ e }) => {
    const wb = e.x && e.x.wb ? e.x.wb.slice() : M.WOBBEL.map(() => 0);
    wb[i] = v;
    M.werteSetzen(e, Object.assign({}, e.x, { wb }));
  });
  if (alle.length) S.geaendert();
};
S.menge = function (x) {
  if (x != null) { try { localStorage.setItem(MENGE, String(klemme(x, 0, 1))); } catch (e) { /* no storage */ } return x; }
  let v = NaN;
  try { v = parseFloat(localStorage.getItem(MENGE)); } catch (e) { v = NaN; }
  return isFinite(v) ? klemme(v, 0, 1) : 0.5;
};
// The Random tab's buttons over the selected hits, one undo step each.
const KLANG_WERTE = ["bd", "ht", "mt", "sn", "fm", "dc", "pn", "bl", "sp"];
S.zufallsOp = function (op) {
  const alle = S.ausgewaehlt(), A = S.menge(), r = (a) => (Math.random() * 2 - 1) * a;
  if (!alle.length) return;
  S.modell.merke();
  alle.forEach(({ e }) => {
    const x = Object.assign({}, e.x);
    if (op === "randomize") { KLANG_WERTE.forEach((k) => { x[k] = r(A); }); x.tn = r(12 * A); }
    else if (op === "mutate") { KLANG_WERTE.forEach((k) => { x[k] = (x[k] || 0) + r(0.4 * A); }); x.tn = (x.tn || 0) + r(4 * A); }
    else if (op === "humanize") e.vel = klemme(e.vel + r(0.2 * A), 0, 1);
    else if (op === "rndSample") x.sk = Math.floor(Math.random() * 7) - 1;
    else if (op === "wobble") x.wb = M.WOBBEL.map((_, i) => (i ? A : 12 * A));
    else if (op === "wobAus") delete x.wb;
    else if (op === "kitMischen") x.sw = x.sw ? 0 : 1;
    else if (op === "saatSperre") x.lk = x.lk ? 0 : 1;
    else if (op === "neueSaat") x.ws = M.zufallSaat() || 1;
    M.werteSetzen(e, x);
  });
  S.geaendert();
};
S.auswahlLoeschen = function () {
  const alle = S.ausgewaehlt();
  if (!alle.length) return;
  S.modell.merke();
  const weg = new Set(alle.map(({ e }) => e));
  S.modell.muster.tracks.forEach((t) => { t.events = t.events.filter((e) => !weg.has(e)); });
  S.auswahl = new Set();
  S.geaendert();
};
// Manage: reset the track's sound, copy and paste it, audition, select all or nothing.
S.verwalten = function (op) {
  const s = S.spur, u = S.modell.ui.tracks[s];
  const klangSetzen = (quelle) => {
    HOST.forEach((k, j) => { u[k] = quelle[k]; setzeHost(s, j, quelle[k]); });
    ["sound", "stune", "sdecay", "type"].forEach((k) => { u[k] = quelle[k]; });
    S.geaendert();
  };
  if (op === "zuruecksetzen") klangSetzen(M.neueSpurUi(s));
  else if (op === "klangKopieren") zwischenablage = JSON.parse(JSON.stringify(u));
  else if (op === "klangEinfuegen") { if (zwischenablage) klangSetzen(zwischenablage); }
  else if (op === "probe") { S.vorhoeren(s, null); }
  else if (op === "spurWaehlen") S.waehleHits(S.modell.muster.tracks[s].events.filter((e) => e.t < S.modell.muster.tracks[s].loopLen).map((e) => s + ":" + e.id));
  else if (op === "keineWahl") S.waehleHits([]);
};

async function ladeZustand() {
  const text = await N.rufeText("vyx_zustand");
  const f = S.modell.laden(text);
  if (f) S.fehler.push(f);
  else S.auswahl = new Set();
  S.neu();
  holeHuellen();
}
// The synth envelopes and the sample waveforms of the five tracks.
async function holeHuellen() {
  const lies = async (art) => {
    try { return JSON.parse(await N.rufeText("vyx_hole", art)).map((t) => (typeof t === "string" ? JSON.parse(t) : t)); } catch (e) { return []; }
  };
  S.huellen = await lies(5);
  S.wellen = await lies(4);
  S.neu();
}
// The pool list comes as a file from the resource path; a failed fetch asks the native.
async function holePool(v) {
  poolHolt = true;
  poolZeit = performance.now();
  let liste = null;
  try { const r = await fetch("/__hole/2?v=" + v); if (r.ok) liste = await r.json(); } catch (e) { liste = null; }
  if (!Array.isArray(liste)) { try { liste = JSON.parse(await N.rufeText("vyx_hole", 2)); } catch (e) { liste = []; } }
  S.pool = window.MoffraPool.eintraege(liste);
  S.poolVersion = v;
  poolHolt = false;
  if (browser) browser.filtern();
  S.neu();
}
// Host rows changed elsewhere (automation, the frame's knobs) carry over into the model.
function hostAbgleich() {
  let anders = false;
  const jetzt = performance.now();
  S.modell.ui.tracks.forEach((u, s) => HOST.forEach((k, j) => {
    const i = hostIndex(s, j), v = E.param("t" + (s + 1) + "_" + k);
    if (typeof v !== "number" || Math.abs(v - u[k]) <= 1e-4 || jetzt - (selbstGesetzt[i] || -1e9) < 600) return;
    u[k] = v;
    anders = true;
  }));
  if (anders) S.geaendert();
}
function nachPoll(anz) {
  hostAbgleich();
  const tr = E.transport();
  if (tr && tr.bpm >= 20 && tr.bpm <= 400) S.modell.ui.bpm = tr.bpm;
  if (!anz) return;
  const p = anz.pool || {};
  S.poolStand = p;
  // During a scan the list is fetched at most every 700 ms; at once when it ends.
  if (Number.isInteger(p.v) && p.v !== S.poolVersion && !poolHolt && (!p.busy || performance.now() - poolZeit >= 700)) holePool(p.v);
  if (S.ab !== null && anz.ab !== S.ab) ladeZustand();
  S.ab = anz.ab;
  if (anz.sv !== S.sv) {
    if (S.sv !== null) holeHuellen();
    if (probeNach && performance.now() < probeNach.bis && anz.sv !== probeNach.sv) { S.vorhoeren(probeNach.s, null); probeNach = null; }
  }
  S.sv = anz.sv;
  ordnerWarten();
  if (reiter) reiter.zeige();
}

// The browser changes the track while it is open and keeps or restores it when it closes.
S.browserOeffnen = function (wurzel) {
  if (browser) return;
  const s = S.spur, u = S.modell.ui.tracks[s];
  const vorher = { sample: u.sample, kit: u.kit.slice(), blend: u.blend };
  const blendZurueck = () => { if (u.blend !== vorher.blend) { u.blend = vorher.blend; setzeHost(s, BLEND, vorher.blend); } };
  const probe = (e, merken) => { blendHeben(s, S.modell.probeSetzen(s, { root: e.root, path: e.path }, merken)); S.geaendert(); };
  browser = window.MoffraBrowser.oeffne(wurzel, {
    get eintraege() { return S.pool; }, aktuell: u.sample ? u.sample.path : "",
    get ordner() { return (S.poolStand && S.poolStand.folders) || []; },
    probieren: (e) => { probe(e, false); S.probeGewaehlt(s); },
    behalten: (e) => {
      // One undo step from the state the browser opened on.
      u.sample = vorher.sample; u.kit = vorher.kit;
      probe(e, true);
      browser = null;
    },
    abbrechen: () => {
      if (u.sample !== vorher.sample || u.kit.length !== vorher.kit.length) { u.sample = vorher.sample; u.kit = vorher.kit; S.geaendert(); }
      blendZurueck();
      browser = null;
    },
    keine: () => { S.modell.merke(); u.sample = null; u.kit = []; S.geaendert(); browser = null; },
    ordnerHinzu: () => S.poolOrdnerWaehlen(),
    rescan: () => S.rescan(),
  });
  S.browser = browser;
};

function zeile(seite, extra) {
  E = extra;
  const B = window.ZQ7;
  const el = (tag, klasse, text) => { const e = document.createElement(tag); if (klasse) e.className = klasse; if (text != null) e.textContent = text; return e; };
  const r = el("div", "mf-zeile-kopf");
  const knopf = (t, f, klasse) => { const b = el("button", "ms-pille " + (klasse || ""), t); b.addEventListener("click", f); r.appendChild(b); return b; };
  const spuren = [0, 1, 2, 3, 4].map((s) => knopf("T" + (s + 1), () => S.waehleSpur(s), "mf-spur"));
  knopf("\u2039", () => S.klangSchritt(S.spur, -1), "mf-klang-zurueck");
  const name = knopf("", () => S.klangListe(S.spur, name), "mf-klang");
  knopf("\u203a", () => S.klangSchritt(S.spur, 1), "mf-klang-vor");
  knopf("undo", S.zurueck, "mf-undo");
  knopf("redo", S.vor, "mf-redo");
  knopf("fit", S.fit, "mf-fit");
  knopf("example", S.beispiel, "mf-beispiel");
  const probe = el("span", "mf-probe");
  r.appendChild(probe);
  seite.appendChild(r);
  reiter = window.MoffraReiter.bau(S, B, N, r);
  // The frame adds its host cards right after this row; they join the tabs then.
  queueMicrotask(() => { reiter.einordnen(); S.neu(); });
  S.neu = () => {
    const u = S.modell.ui.tracks[S.spur];
    const k = S.klaenge.find((z) => z.id === u.sound);
    name.textContent = k ? k.name : u.sound;
    spuren.forEach((b, s) => b.classList.toggle("an", s === S.spur));
    const pfad = u.sample ? u.sample.path : "";
    const bekannt = !pfad || S.pool.some((e) => e.path === pfad && e.root === u.sample.root);
    probe.textContent = pfad ? (bekannt ? "" : "(missing) ") + pfad.split("/").pop() : "no sample";
    reiter.zeige();
  };
}

// As the engine's table groups its rows: the global knobs, then per track its sound, the
// blend of its sample and its mix; the tabs show the selected track's cards.
const gruppen = [{ titel: "Global", ids: ["space", "couple", "life"] }];
const kurz = {};
const texte = {};
const pegelDb = (v) => {
  v = klemme(v, 0, 1);
  if (v <= 0.001) return "-inf dB";
  const g = Math.abs(v - 0.5) < 1e-6 ? 1 : v < 0.5 ? (2 * v) * (2 * v) : 1 + 2 * (v - 0.5);
  return (20 * Math.log10(g)).toFixed(1) + " dB";
};
for (let s = 1; s <= 5; s++) {
  const t = "t" + s + "_";
  gruppen.push({ titel: "Track " + s + " sound", ids: SYNTH.map((k) => t + k) });
  gruppen.push({ titel: "Track " + s + " blend", ids: [t + "blend"] });
  gruppen.push({ titel: "Track " + s + " mix", ids: [t + "level", t + "pan"] });
  HOST.forEach((k) => { kurz[t + k] = k.charAt(0).toUpperCase() + k.slice(1); });
  texte[t + "tune"] = (v) => ((v - 0.5) * 24).toFixed(1) + " st";
  texte[t + "blend"] = (v) => Math.round(v * 100) + " %";
  texte[t + "level"] = pegelDb;
  texte[t + "pan"] = (v) => (Math.abs(v - 0.5) < 0.005 ? "C" : (v < 0.5 ? "L" : "R") + Math.round(Math.abs(v - 0.5) * 200));
}

const start = VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 292, gruppen, kurz, texte, zeile,
  statusText: (anz) => {
    if (!anz || !anz.pool) return "";
    const p = anz.pool;
    return p.n + " samples" + (p.busy ? "  \u00b7  scanning " + p.done : "") + (p.ana ? " (analysing)" : "") + (p.cap ? "  \u00b7  limit reached" : "") +
      ((p.missing || []).length ? "  \u00b7  " + p.missing.length + " folders missing" : "") + (anz.pathMsg ? "  \u00b7  " + anz.pathMsg : "");
  },
  nachPoll: (seite, extra) => { E = extra; nachPoll(extra.anz()); },
});
N = start.N;
document.addEventListener("keydown", (ev) => {
  if (ev.target && /INPUT|TEXTAREA/.test(ev.target.tagName)) return;
  if (browser) return;
  if (ev.key === "Delete" || ev.key === "Backspace") { S.auswahlLoeschen(); ev.preventDefault(); }
});
N.rufeText("vyx_hole", 1).then((t) => { try { S.klaenge = JSON.parse(t); } catch (e) { S.klaenge = []; } S.neu(); });
ladeZustand().then(() => {
  befehl("spur", "0");
  S.fit();
  // A new instance offers to load samples first.
  S.startKarte = window.VyxStart.bau({ N, titel: "Load samples", leer: "Start empty", eintraege: [
    { text: "Choose folder", art: "pink", bei: () => N.rufe("vyx_datei", "cyrrel_dir").then((p) => { if (p) S.ordnerGewaehlt(S.spur, String(p)); return p; }) },
    { text: "Load example", bei: () => { S.beispiel(); return 1; } },
  ] });
});
