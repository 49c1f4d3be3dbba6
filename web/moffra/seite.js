// The drum machine's page: its host rows in the engine's groups (the room, coupling and
// life, then each track's sound knobs, blend, level and pan), a row with the track, its
// sound, undo, redo, the example and the sample browser, and the five lanes of hits in the
// picture. The page keeps its own model of the pattern and "ui" and sends all of it as
// "muster" after every change; it reloads the kernel's state at start and when "ab" moves.
import { getNativeFunction } from "/juce/index.js";

const M = window.MoffraModell, SYNTH = M.SYNTH;
const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
// Host rows: 0..2 global, then tune..snap of each track, then form, blend, level, pan.
const synthIndex = (s, k) => (k < 5 ? 3 + 5 * s + k : 28 + 4 * s);
const blendIndex = (s) => 29 + 4 * s;

const S = {
  modell: new M.Modell(), spur: 0, klaenge: [], huellen: [], pool: [], poolVersion: -1, poolStand: null,
  befehle: [], fehler: [], ab: null, sv: null, neu: () => {},
};
window.MoffraSeite = S;
let N = null, sendeZeit = null, huellenZeit = null, letzteProbe = -1e9, browser = null;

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
function setzeHost(i, v) {
  N.rufe("vyx_griff", i, 1);
  N.rufe("vyx_set", i, v);
  N.rufe("vyx_griff", i, 0);
}
// A sound from the list: its six knob values become the track's host rows, then it plays.
S.klangWaehlen = function (s, id) {
  const k = S.klaenge.find((z) => z.id === id);
  if (!k) return;
  const u = S.modell.ui.tracks[s];
  u.sound = id;
  SYNTH.forEach((n, j) => { u[n] = k[n]; setzeHost(synthIndex(s, j), k[n]); });
  S.geaendert();
  S.vorhoeren(s, null);
};
S.klangSchritt = function (s, d) {
  const n = S.klaenge.length;
  if (!n) return;
  const i = S.klaenge.findIndex((z) => z.id === S.modell.ui.tracks[s].sound);
  S.klangWaehlen(s, S.klaenge[(((i < 0 ? 0 : i + d) % n) + n) % n].id);
};
S.waehleSpur = function (s) { S.spur = klemme(s | 0, 0, 4); befehl("spur", String(S.spur)); S.neu(); };
S.zurueck = function () { if (S.modell.zurueck()) S.geaendert(); };
S.vor = function () { if (S.modell.vor()) S.geaendert(); };
S.beispiel = function () { befehl("muster", "").then(() => setTimeout(ladeZustand, 50)); };

async function ladeZustand() {
  const text = await N.rufeText("vyx_zustand");
  const f = S.modell.laden(text);
  if (f) S.fehler.push(f);
  S.neu();
  holeHuellen();
}
async function holeHuellen() {
  try { S.huellen = JSON.parse(await N.rufeText("vyx_hole", 5)).map((t) => (typeof t === "string" ? JSON.parse(t) : t)); } catch (e) { S.huellen = []; }
  S.neu();
}
// The pool list comes as a file from the resource path; a failed fetch asks the native.
async function holePool(v) {
  let liste = null;
  try { const r = await fetch("/__hole/2?v=" + v); if (r.ok) liste = await r.json(); } catch (e) { liste = null; }
  if (!Array.isArray(liste)) { try { liste = JSON.parse(await N.rufeText("vyx_hole", 2)); } catch (e) { liste = []; } }
  S.pool = window.MoffraPool.eintraege(liste);
  S.poolVersion = v;
  if (browser) browser.filtern();
}
function nachPoll(anz) {
  if (!anz) return;
  const p = anz.pool || {};
  S.poolStand = p;
  if (Number.isInteger(p.v) && p.v !== S.poolVersion) holePool(p.v);
  if (S.ab !== null && anz.ab !== S.ab) ladeZustand();
  S.ab = anz.ab;
  S.sv = anz.sv;
}

// The browser changes the track while it is open and keeps or restores it when it closes.
S.browserOeffnen = function (wurzel) {
  if (browser) return;
  const s = S.spur, u = S.modell.ui.tracks[s];
  const vorher = { sample: u.sample, kit: u.kit.slice(), blend: u.blend };
  const blendZurueck = () => { if (u.blend !== vorher.blend) { u.blend = vorher.blend; setzeHost(blendIndex(s), vorher.blend); } };
  const probe = (e, merken) => {
    if (S.modell.probeSetzen(s, { root: e.root, path: e.path }, merken)) setzeHost(blendIndex(s), 0.5);
    S.geaendert();
  };
  browser = window.MoffraBrowser.oeffne(wurzel, {
    get eintraege() { return S.pool; }, aktuell: u.sample ? u.sample.path : "",
    probieren: (e) => { probe(e, false); setTimeout(() => S.vorhoeren(s, null), 250); },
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
  });
  S.browser = browser;
};

function zeile(seite) {
  const el = (tag, klasse, text) => { const e = document.createElement(tag); if (klasse) e.className = klasse; if (text != null) e.textContent = text; return e; };
  const r = el("div", "mf-zeile-kopf");
  const knopf = (t, f, klasse) => { const b = el("button", "ms-pille " + (klasse || ""), t); b.addEventListener("click", f); r.appendChild(b); return b; };
  const spuren = [0, 1, 2, 3, 4].map((s) => knopf("T" + (s + 1), () => S.waehleSpur(s), "mf-spur"));
  knopf("\u2039", () => S.klangSchritt(S.spur, -1), "mf-klang-zurueck");
  const name = el("select", "mf-klang");
  name.addEventListener("change", () => S.klangWaehlen(S.spur, name.value));
  r.appendChild(name);
  knopf("\u203a", () => S.klangSchritt(S.spur, 1), "mf-klang-vor");
  knopf("undo", S.zurueck, "mf-undo");
  knopf("redo", S.vor, "mf-redo");
  knopf("example", S.beispiel, "mf-beispiel");
  knopf("sample", () => S.browserOeffnen(document.body), "mf-sample");
  const probe = el("span", "mf-probe");
  r.appendChild(probe);
  seite.appendChild(r);
  let gefuellt = 0;
  const vorherNeu = S.neu;
  S.neu = () => {
    vorherNeu();
    if (gefuellt !== S.klaenge.length) {
      name.textContent = "";
      let gruppe = null, ziel = name;
      S.klaenge.forEach((k) => {
        if (k.group !== gruppe) { gruppe = k.group; ziel = el("optgroup"); ziel.label = gruppe; name.appendChild(ziel); }
        const o = el("option", "", k.name); o.value = k.id; ziel.appendChild(o);
      });
      gefuellt = S.klaenge.length;
    }
    const u = S.modell.ui.tracks[S.spur];
    name.value = u.sound;
    spuren.forEach((b, s) => b.classList.toggle("an", s === S.spur));
    const pfad = u.sample ? u.sample.path : "";
    const bekannt = !pfad || S.pool.some((e) => e.path === pfad);
    probe.textContent = pfad ? (bekannt ? "" : "(missing) ") + pfad.split("/").pop() : "no sample";
  };
}

// As the engine's table groups its rows: the global knobs, each track's sound, then the
// blend of the tracks' samples and the mix.
const gruppen = [{ titel: "Global", ids: ["space", "couple", "life"] }];
const kurz = {};
for (let s = 1; s <= 5; s++) {
  gruppen.push({ titel: "Track " + s, ids: ["tune", "body", "hit", "material", "snap", "form"].map((k) => "t" + s + "_" + k) });
  ["tune", "body", "hit", "material", "snap", "form"].forEach((k) => { kurz["t" + s + "_" + k] = k.charAt(0).toUpperCase() + k.slice(1); });
  kurz["t" + s + "_blend"] = "Track " + s;
  kurz["t" + s + "_level"] = s + " Level";
  kurz["t" + s + "_pan"] = s + " Pan";
}
gruppen.push({ titel: "Sample blend", ids: [1, 2, 3, 4, 5].map((s) => "t" + s + "_blend") });
gruppen.push({ titel: "Mix", ids: [1, 2, 3, 4, 5].flatMap((s) => ["t" + s + "_level", "t" + s + "_pan"]) });
const texte = {};
for (let s = 1; s <= 5; s++) {
  texte["t" + s + "_tune"] = (v) => ((v - 0.5) * 24).toFixed(1) + " st";
  texte["t" + s + "_blend"] = (v) => Math.round(v * 100) + " %";
  texte["t" + s + "_pan"] = (v) => (Math.abs(v - 0.5) < 0.005 ? "C" : (v < 0.5 ? "L" : "R") + Math.round(Math.abs(v - 0.5) * 200));
}

const start = VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 260, gruppen, kurz, texte, zeile,
  statusText: (anz) => {
    if (!anz || !anz.pool) return "";
    const p = anz.pool;
    return p.n + " samples" + (p.busy ? "  ·  scanning " + p.done : "") + (p.cap ? "  ·  limit reached" : "") +
      ((p.missing || []).length ? "  ·  " + p.missing.length + " folders missing" : "");
  },
  nachPoll: (seite, extra) => nachPoll(extra.anz()),
});
N = start.N;
N.rufeText("vyx_hole", 1).then((t) => { try { S.klaenge = JSON.parse(t); } catch (e) { S.klaenge = []; } S.neu(); });
ladeZustand().then(() => befehl("spur", "0"));
