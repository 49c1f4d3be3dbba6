// The leader page: the song's sections over the bars, the ring of the selected section's
// scale and chord, the scale override, the loop, the bus channel and the four harmony
// generators. The processor owns every value; the page keeps a mirror, polls it every
// 100 ms and writes each change back at once.
import { getNativeFunction } from "/juce/index.js";

const B = window.ZQ7;
const H = window.HARM;
const N = window.VyxBuehne.verbinde(getNativeFunction, window.TESSICK_NACHBAU || {});
const NOTEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
const BREITE = 1280, HOEHE = 800;
const LANE = { x: 28, y: 60, w: 1224, h: 218, band: 16, griff: 9 };
const GEN_SCHLUESSEL = ["ppq", "bpm", "lauf", "vpt", "akt", "kanal", "root", "skala", "a4", "akk", "midi", "okt", "ovr",
  "ovrW", "loop", "loopStart", "loopEnd", "mts", "mtsReg", "bus", "leben", "busHinweis", "mos_on", "mos_gen", "mos_bend", "mos_size",
  "mos_mode", "mos_period", "mos_glide", "dia_on", "dia_limit", "dia_axis", "dia_row", "dia_col", "dia_span",
  "dia_voicing", "dia_bars", "tn", "tnp", "stagger", "stagger_ord", "stagger_bass", "stagger_harm", "stagger_mel",
  "stagger_rhy", "stagger_tex", "stagger_fx", "plan", "gen"];

// ---- page state ---------------------------------------------------------------------

const Z = {
  ppq: 0, bpm: 120, lauf: false, vpt: 4, akt: -1, kanal: 0, root: 0, skala: 0, a4: 440, okt: 0, akk: 1, midi: 0,
  mts: 0, mtsReg: 0, busHinweis: "", gen: 0, groesse: 100, loop: 0, loopStart: 1, loopEnd: 4, ovr: 0, ovrW: 0,
  mos_on: 0, mos_gen: 701.96, mos_bend: 0, mos_size: 7, mos_mode: 0, mos_period: 1200, mos_glide: 150,
  dia_on: 0, dia_limit: 3, dia_axis: 0, dia_row: 0, dia_col: 0, dia_span: 0, dia_voicing: 0, dia_bars: 0,
  tn: 0, tnp: null, stagger: 0, stagger_ord: 0, stagger_bass: 0, stagger_harm: 0.2, stagger_mel: 0.4,
  stagger_rhy: 0.6, stagger_tex: 0.8, stagger_fx: 1, plan: [0, 0, 0, 0, 0, 0, 0], leben: [false, false, false, false],
};
let SK = [];           // the 409 scales {name, n, p, c}
let SEK = [];          // sections {t, r, s, d, a, noten, n}
let sel = -1;          // selected section, -1: the global harmony
const NAMEN = {};      // page-only section names by start bar {n, r, s}
let EIGENE = [];       // own songs [{n, a: [[rootName, bars, scale, root, degree, type]]}]
const QUELLE = (window.TESSICK_VORLAGEN || []).map((s) => ({ g: s.g, n: s.n, c: s.c, a: s.a }));
let geladen = null;    // {eigen, n} of the loaded song
let vorLaden = null;   // the list before the last load
let letzteSchreibung = -1e9, pollLaeuft = false, laneZug = null;
let schreibungen = 0;  // lists the page has sent: an answer asked for before the last one is stale
let pollZeit = performance.now();
let spreizung = 4;     // the chain's spread while switched off

const ist12 = (k) => k && k.p === 1200 && k.c.every((c) => ((c % 100) + 100) % 100 < 0.01);
const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
const skala = (i) => SK[klemme(i | 0, 0, SK.length - 1)] || { name: "", n: 7, p: 1200, c: [0, 200, 400, 500, 700, 900, 1100] };
const jetzt = () => performance.now();

// Reply of a text native: the bridge parses JSON; the imitation hands back the text itself.
function alsWert(r) {
  if (typeof r !== "string") return r;
  try { return JSON.parse(r); } catch (e) { return r; }
}

// ---- harmony helpers ----------------------------------------------------------------

function wirksameSkala(s) { return Z.ovrW > 0 ? Z.ovrW - 1 : s; }
function harmonie(i) {
  if (i < 0 || !SEK[i]) return { t: 1, r: Z.root, s: Z.skala, d: 0, a: 0, global: true };
  const a = SEK[i], s = wirksameSkala(a.s), n = skala(s).n;
  return { t: a.t, r: a.r, s, d: a.d % n, a: a.a, global: false };
}
function stufenCent(k, g) {
  const n = k.n, q = Math.floor(g / n), r = ((g % n) + n) % n;
  return k.c[r] + q * k.p;
}
function akkordStufen(h) {
  if (!h.a) return [];
  return (h.a === 1 ? [0, 2, 4] : [0, 2, 4, 6]).map((v) => h.d + v);
}
const MUSTER = { "0,4,7": "", "0,3,7": "m", "0,3,6": "dim", "0,4,8": "aug", "0,4,7,11": "maj7", "0,4,7,10": "7",
  "0,3,7,10": "m7", "0,3,6,10": "m7b5", "0,3,6,9": "dim7", "0,3,7,11": "m(maj7)", "0,4,8,10": "aug7", "0,4,8,11": "maj7#5" };
function akkordName(h) {
  if (!h.a) return "";
  const k = skala(h.s);
  if (ist12(k)) {
    const st = akkordStufen(h), c0 = stufenCent(k, st[0]);
    const muster = st.map((g) => Math.round((stufenCent(k, g) - c0) / 100)).join(",");
    if (MUSTER[muster] !== undefined) return NOTEN[(h.r + Math.round(c0 / 100)) % 12] + MUSTER[muster];
  }
  return "Step " + (h.d + 1) + (h.a === 1 ? " triad" : " 7th");
}
function abschnittBei(pos) {
  let e = -1;
  for (let i = 0; i < SEK.length; i++) if ((SEK[i].t - 1) * Z.vpt <= pos + 1e-9) e = i;
  return e;
}
function name(i) {
  const a = SEK[i], m = a && NAMEN[a.t];
  return m && m.r === a.r && m.s === a.s ? m.n : "";
}

// ---- natives --------------------------------------------------------------------------

// When the page last wrote each key: a poll sent before that write brings the old value.
const geschrieben = {};
function spiegel(schluessel, wert) { Z[schluessel] = wert; geschrieben[schluessel] = jetzt(); }
function setze(schluessel, wert) {
  if (schluessel in Z) spiegel(schluessel, wert);
  N.rufe("tesk_set", schluessel, wert);
  neu();
}
function listeUebernehmen(antwort, nachTakt) {
  const r = alsWert(antwort);
  if (!r || !Array.isArray(r.sek)) return;
  SEK = r.sek.map((a) => Object.assign({}, a));
  Z.gen = r.gen;
  if (nachTakt != null) {
    const i = SEK.findIndex((a) => a.t === nachTakt);
    sel = i >= 0 ? i : Math.min(sel, SEK.length - 1);
  } else sel = Math.min(sel, SEK.length - 1);
  neu();
}
// Sends the whole list; the selection stays on the bar it had.
// A reply is taken only while no later list was sent: an older list would take back the
// page's own edit, and the next edit, made on that mirror, would store the loss.
function sendeListe(nachTakt) {
  letzteSchreibung = jetzt();
  const nummer = ++schreibungen;
  const zeilen = SEK.map((a) => [a.t, a.r, a.s, a.d, a.a]);
  return N.rufe("tesk_sections", zeilen).then((r) => {
    letzteSchreibung = jetzt();
    if (nummer === schreibungen) listeUebernehmen(r, nachTakt);
  });
}
let pollSeit = 0;
function poll() {
  // A reply lost on the way must not stop the polling for good.
  if (pollLaeuft && jetzt() - pollSeit < 2000) return;
  pollLaeuft = true;
  pollSeit = jetzt();
  const gesendet = pollSeit;
  N.rufe("tesk_poll").then((r) => {
    pollLaeuft = false;
    const z = alsWert(r);
    if (!z || typeof z !== "object") return;
    // "gen" stays the generation of the list the page holds: a change seen while the page
    // writes its own list is fetched by a later poll.
    GEN_SCHLUESSEL.forEach((k) => { if (k in z && k !== "gen" && !(geschrieben[k] >= gesendet)) Z[k] = z[k]; });
    pollZeit = jetzt();
    if (z.gen !== Z.gen && !laneZug && jetzt() - letzteSchreibung > 250) {
      const takt = SEK[sel] ? SEK[sel].t : null, nummer = schreibungen;
      N.rufe("tesk_get").then((g) => { if (nummer === schreibungen) listeUebernehmen(g, takt); });
    }
    neu();
  }, () => { pollLaeuft = false; });
}

// ---- section edits --------------------------------------------------------------------

function neuerAbschnitt(b) {
  b = klemme(Math.round(b), 1, 9999);
  const da = SEK.findIndex((a) => a.t === b);
  if (da >= 0) { sel = da; neu(); return; }
  if (SEK.length >= 64) return;
  const e = abschnittBei((b - 1) * Z.vpt);
  let neuer;
  if (e >= 0) {
    const q = SEK[e], n = skala(q.s).n;
    neuer = { t: b, r: q.r, s: q.s, d: (q.d + 3) % n, a: q.a };
  } else neuer = { t: b, r: Z.root, s: Z.skala, d: 0, a: 1 };
  SEK.push(neuer);
  SEK.sort((x, y) => x.t - y.t);
  sel = SEK.indexOf(neuer);
  sendeListe(b);
}
function plusAbschnitt() {
  const letzte = SEK.length ? SEK[SEK.length - 1].t + 4 : 1;
  neuerAbschnitt(Math.max(letzte, aktuellerTakt()));
}
function loescheAbschnitt() {
  if (sel < 0 || !SEK[sel]) return;
  SEK.splice(sel, 1);
  sel = Math.min(sel, SEK.length - 1);
  sendeListe(SEK[sel] ? SEK[sel].t : null);
}
function verschiebe(i, b) {
  b = klemme(Math.round(b), 1, 9999);
  if (!SEK[i] || SEK[i].t === b || SEK.some((a, j) => j !== i && a.t === b)) return false;
  const a = SEK[i], m = NAMEN[a.t];
  if (m) { delete NAMEN[a.t]; NAMEN[b] = m; }
  a.t = b;
  SEK.sort((x, y) => x.t - y.t);
  sel = SEK.indexOf(a);
  sendeListe(b);
  return true;
}
function aendere(feld, wert) {
  if (sel < 0 || !SEK[sel]) {
    if (feld === "r") setze("root", wert);
    else if (feld === "s") setze("skala", wert);
    return;
  }
  const a = SEK[sel];
  a[feld] = wert;
  if (feld === "s") a.d = Math.min(a.d, skala(wert).n - 1);
  sendeListe(a.t);
}
function skalaWaehlen(i) {
  if (Z.ovr > 0) setze("ovr", i + 1);
  else aendere("s", i);
}

// ---- songs ----------------------------------------------------------------------------

function alleSongs() {
  return EIGENE.map((s) => ({ g: "My songs", n: s.n, a: s.a, eigen: true })).concat(QUELLE);
}
function songAbschnitte(song) {
  let t = 1;
  return song.a.map((z) => {
    const a = song.eigen ? { t, r: z[3] | 0, s: z[2] | 0, d: z[4] | 0, a: z[5] | 0 } : { t, r: z[3] | 0, s: z[2] | 0, d: 0, a: 1, n: z[0] };
    t += Math.max(1, z[1] | 0);
    return a;
  });
}
function gleich(x, y) {
  return x.length === y.length && x.every((a, i) => a.t === y[i].t && a.r === y[i].r && a.s === y[i].s && a.d === y[i].d && a.a === y[i].a);
}
function namenSetzen(liste) {
  liste.forEach((a) => { if (a.n) NAMEN[a.t] = { n: a.n, r: a.r, s: a.s }; });
}
function erkenne() {
  if (!SEK.length) return;
  for (const song of alleSongs()) {
    const liste = songAbschnitte(song);
    if (gleich(liste, SEK)) { geladen = { eigen: !!song.eigen, n: song.n }; namenSetzen(liste); return; }
  }
}
function ladeSong(song) {
  if (!song) return;
  vorLaden = SEK.map((a) => Object.assign({}, a));
  const liste = songAbschnitte(song).slice(0, 64);
  namenSetzen(liste);
  SEK = liste;
  sel = SEK.length ? 0 : -1;
  geladen = { eigen: !!song.eigen, n: song.n };
  sendeListe(SEK.length ? SEK[0].t : null);
}
function bibliothekSenden() { N.rufe("tesk_songs", JSON.stringify(EIGENE)); }
// The library as the plug-in holds it now: a project loaded while the page was open may have
// brought other songs, which an edit of the page's older copy would drop.
async function bibliothekHolen() {
  const b = alsWert(await N.rufe("tesk_songs"));
  EIGENE = Array.isArray(b) ? b.filter((s) => s && typeof s.n === "string" && Array.isArray(s.a)) : [];
}
async function speichereSong() {
  const feld = el.songName, n = feld.value.trim().slice(0, 40);
  if (!n || !SEK.length) {
    feld.classList.add("blitz");
    setTimeout(() => feld.classList.remove("blitz"), 600);
    return;
  }
  await bibliothekHolen();
  const a = SEK.map((q, i) => [NOTEN[q.r], (SEK[i + 1] ? SEK[i + 1].t - q.t : 4), q.s, q.r, q.d, q.a]);
  EIGENE = EIGENE.filter((s) => s.n !== n);
  EIGENE.unshift({ n, a });
  geladen = { eigen: true, n };
  bibliothekSenden();
  neu();
}
async function loescheSong() {
  if (!geladen || !geladen.eigen) return;
  await bibliothekHolen();
  EIGENE = EIGENE.filter((s) => s.n !== geladen.n);
  geladen = null;
  bibliothekSenden();
  neu();
}
function rueckgaengig() {
  if (!vorLaden) return;
  SEK = vorLaden;
  vorLaden = null;
  geladen = null;
  sel = SEK.length ? 0 : -1;
  sendeListe(SEK[0] ? SEK[0].t : null);
}

// ---- transport ------------------------------------------------------------------------

function position() {
  let p = Z.ppq;
  if (Z.lauf) p += (jetzt() - pollZeit) / 1000 * Z.bpm / 60;
  if (Z.loop) {
    const start = (Z.loopStart - 1) * Z.vpt, laenge = (Math.max(Z.loopEnd, Z.loopStart) - Z.loopStart + 1) * Z.vpt;
    if (laenge > 0 && p >= start + laenge) p = start + ((p - start) % laenge);
  }
  return p;
}
function aktuellerTakt() { return Math.floor(position() / Math.max(1e-9, Z.vpt)) + 1; }

// ---- building -------------------------------------------------------------------------

const el = {};
const flaeche = document.getElementById("flaeche");
B.skaliere(flaeche, BREITE, HOEHE);
function setzeAn(e, x, y) { e.classList.add("tk"); e.style.left = x + "px"; e.style.top = y + "px"; flaeche.appendChild(e); return e; }
function knopf(text, bei, id, farbe) { const k = B.knopf({ text, bei, klein: true, farbe }); if (id) k.el.id = id; return k; }

// Head line.
const titel = setzeAn(B.el("div", "tk-titel"), 28, 10);
titel.innerHTML = "<b>quib</b> tessick";
// One row from the title to the right edge: the zoom steps close it, so a wider control
// moves them along instead of lying under them.
const KOPF_X = 186;
const kopf = setzeAn(B.el("div", "tk-zeile tk-kopf"), KOPF_X, 8);
kopf.style.width = (BREITE - 28 - KOPF_X) + "px";
const kanalKnoepfe = ["A", "B", "C", "D"].map((t, i) => {
  const k = knopf(t, () => setze("kanal", i));
  k.el.dataset.kanal = i;
  k.punkt = B.el("span", "tk-punkt");
  k.el.appendChild(k.punkt);
  kopf.appendChild(k.el);
  return k;
});
function zahlRegler(o) {
  const r = B.regler({
    name: o.name, id: o.schluessel, groesse: o.groesse || 40, wert: 0, standard: (o.standard - o.min) / (o.max - o.min),
    anzeige: (w) => o.zeige(wert(w)),
    bei: (w) => { if (o.bei) o.bei(wert(w)); else setze(o.schluessel, wert(w)); },
    weg: o.weg || 300,
  });
  function wert(w) { const v = o.min + w * (o.max - o.min); return +(Math.round(v / o.schritt) * o.schritt).toFixed(4); }
  r.aus = function (v) { if (!r.beruehrt()) r.setze((v - o.min) / (o.max - o.min)); };
  return r;
}
const a4 = zahlRegler({ name: "A4", groesse: 28, schluessel: "a4", min: 415, max: 466, schritt: 0.1, standard: 440, zeige: (v) => v.toFixed(1) + " Hz" });
kopf.appendChild(a4.el);
const oktave = B.gruppe({ optionen: ["-3", "-2", "-1", "0", "+1", "+2", "+3"], klein: true, wert: 3, bei: (i) => setze("okt", i - 3) });
oktave.el.title = "Octave";
oktave.el.classList.add("tk-eng");
kopf.appendChild(oktave.el);
const akk = knopf("Chords to MIDI", () => setze("akk", Z.akk ? 0 : 1), "akk");
const mts = knopf("Tuning master", () => { spiegel("mts", Z.mts ? 0 : 1); N.rufe("tesk_mts", Z.mts); neu(); }, "mts");
const loopKnopf = knopf("Loop", () => setze("loop", Z.loop ? 0 : 1), "loop");
const midi = B.auswahl({ optionen: Array.from({ length: 16 }, (_, i) => "MIDI ch " + (i + 1)), wert: 0, bei: (i) => setze("midi", i) });
midi.el.id = "midi";
[akk.el, mts.el, loopKnopf.el, midi.el].forEach((e) => kopf.appendChild(e));
const mtsLicht = B.el("span", "tk-punkt");
mts.el.appendChild(mtsLicht);
const groessen = B.el("div", "tk-zeile tk-eng tk-zoom");
kopf.appendChild(groessen);
const groessenKnoepfe = [75, 100, 125, 150].map((g) => {
  const k = knopf(g + "%", () => { Z.groesse = g; N.rufe("tesk_size", g); neu(); });
  k.el.dataset.groesse = g;
  groessen.appendChild(k.el);
  return k;
});
window.vyxStufenNeu = () => neu();
// Why the leader publishes nothing: another leader holds its channel. It stands under the
// head line from the octave buttons on, clear of the A4 knob's label.
el.busHinweis = setzeAn(B.el("div", "tk-klein tk-hinweis", ""), KOPF_X, 46);
el.busHinweis.id = "bushinweis";

// Lane.
const lane = setzeAn(B.el("canvas"), LANE.x, LANE.y);
lane.id = "lane";
const dpr = window.devicePixelRatio || 1;
lane.width = LANE.w * dpr; lane.height = LANE.h * dpr;
lane.style.width = LANE.w + "px"; lane.style.height = LANE.h + "px";
lane.style.touchAction = "none";
const zeiger = setzeAn(B.el("div"), LANE.x, LANE.y);
zeiger.id = "kopfzeiger";
zeiger.style.height = LANE.h + "px";
const ansicht = { start: 0, takte: 0, eigen: false }; // first visible bar (0-based) and bars shown

function sichtTakte() {
  if (ansicht.eigen) return ansicht.takte;
  const letzte = SEK.length ? SEK[SEK.length - 1].t : 1;
  return Math.max(16, Math.ceil((letzte + 7) / 4) * 4);
}
function taktX(b) { return ((b - 1) - ansicht.start) / sichtTakte() * LANE.w; }
function xTakt(x) { return x / LANE.w * sichtTakte() + ansicht.start + 1; }
function lanePunkt(ev) {
  const r = lane.getBoundingClientRect();
  return { x: (ev.clientX - r.left) / r.width * LANE.w, y: (ev.clientY - r.top) / r.height * LANE.h };
}
function abschnittUnter(x) {
  const b = xTakt(x);
  let e = -1;
  for (let i = 0; i < SEK.length; i++) if (SEK[i].t <= b) e = i;
  return e;
}
function abschnittEnde(i) { return SEK[i + 1] ? SEK[i + 1].t : Math.max(SEK[i].t + 4, ansicht.start + sichtTakte() + 1); }

let laneSchluessel = "";
function zeichneLane() {
  const vorschau = laneZug && laneZug.art === "schieben" ? laneZug : null;
  const loopAnzeige = laneZug && laneZug.loop ? laneZug.loop : { s: Z.loopStart, e: Math.max(Z.loopStart, Z.loopEnd) };
  const schluessel = JSON.stringify([SEK, sel, ansicht.start, sichtTakte(), Z.loop, loopAnzeige, vorschau && vorschau.takt, Z.ovrW, SK.length]);
  if (schluessel === laneSchluessel) return;
  laneSchluessel = schluessel;
  const c = lane.getContext("2d");
  c.setTransform(dpr, 0, 0, dpr, 0, 0);
  c.clearRect(0, 0, LANE.w, LANE.h);
  const n = sichtTakte(), breite = LANE.w / n;
  // bars
  for (let k = 0; k <= n; k++) {
    const b = ansicht.start + k + 1, x = k * breite;
    c.fillStyle = (b - 1) % 4 === 0 ? B.farben.linie : B.farben.gedaempft;
    c.fillRect(x, LANE.band, 1, LANE.h - LANE.band);
    if ((b - 1) % 4 === 0 || breite > 30) {
      c.fillStyle = B.farben.leise;
      c.font = B.font("grotesk", 9, 700);
      c.fillText(String(b), x + 3, LANE.h - 4);
    }
  }
  // loop band
  c.fillStyle = B.farben.gedaempft;
  c.fillRect(0, 0, LANE.w, LANE.band);
  const lx0 = taktX(loopAnzeige.s), lx1 = taktX(loopAnzeige.e + 1);
  c.fillStyle = Z.loop ? B.farben.lime : B.farben.linie;
  c.globalAlpha = Z.loop ? 0.55 : 0.8;
  c.fillRect(lx0, 2, lx1 - lx0, LANE.band - 4);
  c.globalAlpha = 1;
  c.fillStyle = B.farben.creme;
  c.fillRect(lx0, 0, LANE.griff / 3, LANE.band);
  c.fillRect(lx1 - LANE.griff / 3, 0, LANE.griff / 3, LANE.band);
  // sections
  SEK.forEach((a, i) => {
    const t = vorschau && vorschau.i === i ? vorschau.takt : a.t;
    const x0 = taktX(t), x1 = taktX(vorschau && vorschau.i === i ? t + (abschnittEnde(i) - a.t) : abschnittEnde(i));
    const h = harmonie(i), k = skala(h.s), y0 = LANE.band + 4, hoehe = LANE.h - LANE.band - 20;
    c.fillStyle = H.rgba(a.r, i === sel ? 0.5 : 0.25);
    c.fillRect(x0 + 1, y0, Math.max(2, x1 - x0 - 2), hoehe);
    if (i === sel) { c.strokeStyle = B.farben.creme; c.lineWidth = 2; c.strokeRect(x0 + 1, y0, Math.max(2, x1 - x0 - 2), hoehe); }
    // degree marker
    const dy = y0 + hoehe - (h.d + 0.5) / k.n * hoehe;
    c.fillStyle = B.farben.pink;
    c.fillRect(x0 + 4, dy - 2, Math.max(4, x1 - x0 - 10), 4);
    c.save();
    c.beginPath(); c.rect(x0, y0, Math.max(0, x1 - x0 - 2), hoehe); c.clip();
    c.fillStyle = B.farben.creme;
    c.font = B.font("grotesk", 12, 700);
    c.fillText((name(i) ? name(i) + "  " : "") + NOTEN[a.r] + " " + k.name, x0 + 6, y0 + 14);
    c.font = B.font("grotesk", 11, 500);
    c.fillText(akkordName(h) || "no chord", x0 + 6, y0 + 30);
    c.restore();
  });
}

// Lane gestures: the band edits the loop, the sections move or take degrees.
lane.addEventListener("pointerdown", (ev) => {
  lane.setPointerCapture(ev.pointerId);
  const p = lanePunkt(ev);
  if (p.y < LANE.band) {
    const s = Z.loopStart, e = Math.max(Z.loopStart, Z.loopEnd), x0 = taktX(s), x1 = taktX(e + 1);
    const b = Math.floor(xTakt(p.x));
    let art = "neu";
    if (Math.abs(p.x - x0) <= LANE.griff / 2 + 1) art = "links";
    else if (Math.abs(p.x - x1) <= LANE.griff / 2 + 1) art = "rechts";
    else if (p.x > x0 && p.x < x1) art = "koerper";
    laneZug = { art: "band", band: art, b0: b, loop: { s, e: art === "neu" ? b : e }, s0: s, e0: e };
    if (art === "neu") laneZug.loop = { s: klemme(b, 1, 999), e: klemme(b, 1, 999) };
  } else {
    const i = abschnittUnter(p.x);
    if (i >= 0) sel = i;
    laneZug = { art: "offen", i, x0: p.x, y0: p.y };
  }
  neu();
});
lane.addEventListener("pointermove", (ev) => {
  if (!laneZug) return;
  const p = lanePunkt(ev);
  if (laneZug.art === "band") {
    const b = klemme(Math.floor(xTakt(p.x)), 1, 999), d = b - laneZug.b0, z = laneZug;
    if (z.band === "links") z.loop = { s: klemme(Math.min(b, z.e0), 1, 999), e: z.e0 };
    else if (z.band === "rechts") z.loop = { s: z.s0, e: klemme(Math.max(b, z.s0), 1, 999) };
    else if (z.band === "koerper") { const dd = klemme(d, 1 - z.s0, 999 - z.e0); z.loop = { s: z.s0 + dd, e: z.e0 + dd }; }
    else z.loop = { s: Math.min(z.b0, b), e: Math.max(z.b0, b) };
  } else if (laneZug.art === "offen") {
    const dx = p.x - laneZug.x0, dy = p.y - laneZug.y0;
    if (Math.hypot(dx, dy) > 6 && laneZug.i >= 0) laneZug.art = Math.abs(dx) >= Math.abs(dy) ? "schieben" : "malen";
  }
  if (laneZug.art === "schieben") {
    const a = SEK[laneZug.i];
    laneZug.takt = klemme(Math.round(a.t + (p.x - laneZug.x0) / LANE.w * sichtTakte()), 1, 9999);
  } else if (laneZug.art === "malen") {
    const i = abschnittUnter(p.x);
    if (i >= 0) {
      const k = skala(SEK[i].s), y0 = LANE.band + 4, hoehe = LANE.h - LANE.band - 20;
      const d = klemme(Math.floor((1 - (p.y - y0) / hoehe) * k.n), 0, k.n - 1);
      if (SEK[i].d !== d) { SEK[i].d = d; sel = i; sendeListe(SEK[i].t); }
    }
  }
  neu();
});
function laneLos() {
  const z = laneZug;
  laneZug = null;
  if (!z) return;
  if (z.art === "band") {
    spiegel("loopStart", z.loop.s); spiegel("loopEnd", z.loop.e); spiegel("loop", 1);
    N.rufe("tesk_set", "loopRange", z.loop.s * 10000 + z.loop.e);
  } else if (z.art === "schieben" && z.takt != null) verschiebe(z.i, z.takt);
  neu();
}
lane.addEventListener("pointerup", laneLos);
lane.addEventListener("pointercancel", laneLos);
lane.addEventListener("dblclick", (ev) => {
  const p = lanePunkt(ev);
  if (p.y >= LANE.band) neuerAbschnitt(Math.floor(xTakt(p.x)));
});
lane.addEventListener("wheel", (ev) => {
  ev.preventDefault();
  const p = lanePunkt(ev), n = sichtTakte();
  if (ev.shiftKey || Math.abs(ev.deltaX) > Math.abs(ev.deltaY)) {
    ansicht.eigen = true; ansicht.takte = n;
    ansicht.start = Math.max(0, Math.round(ansicht.start + (ev.deltaX || ev.deltaY) / 40));
  } else {
    const unter = xTakt(p.x) - 1, neuN = klemme(Math.round(n * (ev.deltaY > 0 ? 1.25 : 0.8)), 4, 512);
    ansicht.eigen = true; ansicht.takte = neuN;
    ansicht.start = Math.max(0, Math.round(unter - (p.x / LANE.w) * neuN));
  }
  neu();
}, { passive: false });
// Scales dropped on the lane.
lane.addEventListener("dragover", (ev) => ev.preventDefault());
lane.addEventListener("drop", (ev) => {
  ev.preventDefault();
  const s = parseInt(ev.dataTransfer.getData("text/plain"), 10);
  if (!(s >= 0)) return;
  const p = lanePunkt(ev), i = abschnittUnter(p.x), b = Math.floor(xTakt(p.x));
  if (i < 0) { setze("skala", s); return; }
  const a = SEK[i], mitte = (a.t + abschnittEnde(i)) / 2;
  sel = i;
  if (b <= a.t || xTakt(p.x) < mitte) aendere("s", s);
  else if (SEK.length < 64 && !SEK.some((q) => q.t === b)) {
    const neuer = { t: b, r: a.r, s, d: 0, a: a.a };
    SEK.push(neuer); SEK.sort((x, y) => x.t - y.t); sel = SEK.indexOf(neuer); sendeListe(b);
  }
});

// Section bar.
const leiste = setzeAn(B.el("div", "tk-zeile"), LANE.x, LANE.y + LANE.h + 10);
[knopf("+ Section", plusAbschnitt, "plus"), knopf("Delete", loescheAbschnitt, "loeschen"),
  knopf("\u25c0 Bar", () => { if (SEK[sel]) verschiebe(sel, SEK[sel].t - 1); }, "frueher"),
  knopf("Bar \u25b6", () => { if (SEK[sel]) verschiebe(sel, SEK[sel].t + 1); }, "spaeter")].forEach((k) => leiste.appendChild(k.el));
el.jetzt = B.el("div", null, "");
el.jetzt.id = "jetzt";
el.jetzt.addEventListener("click", () => { const e = abschnittBei(position()); if (e >= 0) { sel = e; neu(); } });
leiste.appendChild(el.jetzt);
const ovrKnopf = knopf("Scale override", () => {
  if (Z.ovr > 0) setze("ovr", 0);
  else setze("ovr", (SEK[sel] ? SEK[sel].s : Z.skala) + 1);
}, "ovr");
leiste.appendChild(ovrKnopf.el);
el.naechster = B.el("span", null, "");
el.naechster.id = "naechster";
leiste.appendChild(el.naechster);

const songs = setzeAn(B.el("div", "tk-zeile"), 766, LANE.y + LANE.h + 10);
const songWahl = knopf("Songs \u25be", () => {
  B.liste({ anker: songWahl.el, eintraege: alleSongs().map((s, i) => ({ i, text: s.n, nebentext: s.c || "", gruppe: s.g })),
    bei: (i) => ladeSong(alleSongs()[i]) });
}, "songs");
el.songName = B.el("input", "tk-name");
el.songName.id = "songname";
el.songName.placeholder = "Song name";
el.songName.maxLength = 40;
[songWahl.el, el.songName, knopf("Save song", speichereSong, "speichern").el, knopf("Delete my song", loescheSong, "songweg").el,
  knopf("Undo load", rueckgaengig, "rueckgaengig").el].forEach((e) => songs.appendChild(e));

// Ring.
const NS = "http://www.w3.org/2000/svg";
const ring = setzeAn(B.sv("svg", { width: 400, height: 400, viewBox: "0 0 400 400" }), 28, 330);
ring.id = "ring";
const RM = 200;
const ringInhalt = B.sv("g");
ring.appendChild(ringInhalt);
const wurzeln = NOTEN.map((t, i) => {
  const w = -Math.PI / 2 + i * Math.PI / 6, x = RM + Math.cos(w) * 178, y = RM + Math.sin(w) * 178;
  const g = B.sv("g", { class: "wurzel" });
  g.dataset.wurzel = i;
  const k = B.sv("circle", { cx: x, cy: y, r: 16, fill: H.hex(i), "fill-opacity": 0.25, stroke: H.hex(i) });
  const tx = B.sv("text", { x, y: y + 4, "text-anchor": "middle" });
  tx.textContent = t;
  g.appendChild(k); g.appendChild(tx);
  g.addEventListener("click", () => aendere("r", i));
  ring.appendChild(g);
  return k;
});
const ringMitte = setzeAn(B.el("div", "tk-zeile"), 28 + 110, 330 + 184);
const ringVor = knopf("\u25c0", () => skalaWaehlen((harmonie(sel).s + SK.length - 1) % SK.length), "skalaVor");
el.ringName = B.el("div", null, "");
el.ringName.id = "ringname";
el.ringName.style.cssText = "width:120px;text-align:center;cursor:pointer;font:700 11px 'Space Grotesk',sans-serif;overflow:hidden;white-space:nowrap;text-overflow:ellipsis";
el.ringName.addEventListener("click", () => B.liste({ anker: el.ringName, eintraege: SK.map((k, i) => ({ i, text: k.name })), bei: skalaWaehlen }));
const ringNach = knopf("\u25b6", () => skalaWaehlen((harmonie(sel).s + 1) % SK.length), "skalaNach");
[ringVor.el, el.ringName, ringNach.el].forEach((e) => ringMitte.appendChild(e));
const akkordArten = setzeAn(B.el("div", "tk-zeile"), 28 + 112, 330 + 218);
const akkordKnoepfe = ["None", "Triad", "7th"].map((t, i) => {
  const k = knopf(t, () => { if (sel >= 0) aendere("a", i); });
  k.el.dataset.akkord = i;
  akkordArten.appendChild(k.el);
  return k;
});
el.stufeHinweis = setzeAn(B.el("div", "tk-klein", ""), 28, 740);

let ringSchluessel = "";
function zeichneRing() {
  const h = harmonie(sel), k = skala(h.s);
  const schluessel = JSON.stringify([h, k.name, SK.length]);
  if (schluessel === ringSchluessel) return;
  ringSchluessel = schluessel;
  ringInhalt.textContent = "";
  const punkte = [];
  const akk = akkordStufen(h).map((g) => ((g % k.n) + k.n) % k.n);
  k.c.forEach((c, i) => {
    const w = -Math.PI / 2 + ((c % k.p) + k.p) % k.p / k.p * Math.PI * 2, x = RM + Math.cos(w) * 120, y = RM + Math.sin(w) * 120;
    punkte[i] = [x, y];
    const imAkkord = akk.indexOf(i) >= 0, istStufe = i === h.d;
    const p = B.sv("circle", { class: "stufe", cx: x, cy: y, r: istStufe ? 11 : (imAkkord ? 8 : 5),
      fill: imAkkord ? B.farben.pink : B.farben.creme, stroke: istStufe ? B.farben.lime : "none", "stroke-width": 3 });
    p.dataset.stufe = i;
    const titel = B.sv("title");
    titel.textContent = "Step " + (i + 1) + " \u00b7 " + (+c.toFixed(1)) + " cents";
    p.appendChild(titel);
    p.addEventListener("click", () => { if (sel >= 0) aendere("d", i); });
    p.addEventListener("pointerenter", () => { el.stufeHinweis.textContent = titel.textContent; });
    ringInhalt.appendChild(p);
  });
  if (akk.length > 1) {
    const linie = B.sv("polygon", { points: akk.map((i) => punkte[i].join(",")).join(" "), fill: "none", stroke: B.farben.pink, "stroke-width": 2 });
    ringInhalt.insertBefore(linie, ringInhalt.firstChild);
  }
  wurzeln.forEach((w, i) => w.setAttribute("fill-opacity", i === h.r ? 0.9 : 0.25));
  el.ringName.textContent = k.name;
  el.ringName.title = k.name;
  akkordKnoepfe.forEach((b, i) => { b.setze(!h.global && h.a === i); b.el.disabled = h.global; });
}

// Generator panels.
const TABS = ["Scales", "MOS", "Diamond", "Tonnetz", "Chain"];
const tabs = setzeAn(B.el("div", "tk-zeile tk-tabs"), 460, 334);
const panels = {};
let offenerTab = "Scales";
const tabKnoepfe = TABS.map((t) => {
  const k = knopf(t, () => { offenerTab = t; neu(); });
  k.el.dataset.tab = t;
  tabs.appendChild(k.el);
  const p = B.el("div", "tk-panel");
  p.id = "panel-" + t.toLowerCase();
  flaeche.appendChild(p);
  panels[t] = p;
  return k;
});

// Scales: a searchable list; a scale can be dragged onto the lane.
const such = B.el("input", "tk-such");
such.placeholder = "Search scales";
const skalenListe = B.el("div", "tk-skalen");
panels.Scales.appendChild(such);
panels.Scales.appendChild(skalenListe);
function baueSkalenListe() {
  skalenListe.textContent = "";
  const f = such.value.toLowerCase();
  SK.forEach((k, i) => {
    if (f && k.name.toLowerCase().indexOf(f) < 0) return;
    const z = B.el("div", "tk-skala", k.name + " \u00b7 " + k.n);
    z.dataset.skala = i;
    z.draggable = true;
    z.addEventListener("dragstart", (ev) => ev.dataTransfer.setData("text/plain", String(i)));
    z.addEventListener("click", () => skalaWaehlen(i));
    skalenListe.appendChild(z);
  });
}
such.addEventListener("input", baueSkalenListe);

function schalter(panel, schluessel, text) {
  const k = knopf(text, () => setze(schluessel, Z[schluessel] ? 0 : 1), schluessel);
  panel.appendChild(k.el);
  return k;
}
function zeile(panel) { const z = B.el("div", "tk-zeile"); z.style.margin = "10px 0"; panel.appendChild(z); return z; }
function beschriftet(z, text, e) { z.appendChild(B.el("span", "tk-klein", text)); z.appendChild(e); }
function bild(panel, w, h) {
  const cv = B.el("canvas", "tk-bild");
  cv.width = w * dpr; cv.height = h * dpr; cv.style.width = w + "px"; cv.style.height = h + "px";
  panel.appendChild(cv);
  const c = cv.getContext("2d");
  return { cv, c, w, h, leer() { c.setTransform(dpr, 0, 0, dpr, 0, 0); c.clearRect(0, 0, w, h); } };
}

// MOS.
const mosAn = schalter(panels.MOS, "mos_on", "MOS on");
const mosZeile = zeile(panels.MOS);
const mosRegler = [
  { name: "Generator", schluessel: "mos_gen", min: 100, max: 1100, schritt: 0.01, standard: 701.96, zeige: (v) => v.toFixed(2) + " c", weg: 2000 },
  { name: "Bend", schluessel: "mos_bend", min: -25, max: 25, schritt: 0.1, standard: 0, zeige: (v) => v.toFixed(1) + " c" },
  { name: "Size", schluessel: "mos_size", min: 2, max: 72, schritt: 1, standard: 7, zeige: (v) => v + " steps" },
  { name: "Mode", schluessel: "mos_mode", min: 0, max: 71, schritt: 1, standard: 0, zeige: (v) => "mode " + v },
  { name: "Period", schluessel: "mos_period", min: 600, max: 2400, schritt: 0.01, standard: 1200, zeige: (v) => v.toFixed(1) + " c", weg: 1000 },
  { name: "Glide", schluessel: "mos_glide", min: 0, max: 2000, schritt: 10, standard: 150, zeige: (v) => v + " ms" },
].map((o) => { const r = zahlRegler(o); r.o = o; mosZeile.appendChild(r.el); return r; });
const mosBild = bild(panels.MOS, 780, 220);
function mosGroessen(g, p) {
  const fuer = (gen, n) => {
    const lage = [];
    for (let k = 0; k < n; k++) lage.push(((k * gen) % p + p) % p);
    lage.sort((a, b) => a - b);
    const schritte = new Set();
    for (let k = 0; k < n; k++) schritte.add(Math.round(((k + 1 < n ? lage[k + 1] : p) - lage[k]) * 1000));
    return schritte.size;
  };
  return (n) => [g, g + 0.004, g - 0.004].every((x) => fuer(x, n) <= 2);
}
function mosSkala() {
  const g = Z.mos_gen + Z.mos_bend, p = Z.mos_period, gueltig = mosGroessen(g, p);
  let n = Z.mos_size | 0;
  for (let d = 0; d < 72; d++) {
    if (n - d >= 2 && gueltig(n - d)) { n -= d; break; }
    if (n + d <= 72 && gueltig(n + d)) { n += d; break; }
  }
  const lage = [];
  for (let k = 0; k < n; k++) lage.push(((k * g) % p + p) % p);
  lage.sort((a, b) => a - b);
  return { n, p, lage };
}
let mosSchluessel = "";
function zeichneMos() {
  const s = JSON.stringify([Z.mos_on, Z.mos_gen, Z.mos_bend, Z.mos_size, Z.mos_mode, Z.mos_period]);
  if (s === mosSchluessel) return;
  mosSchluessel = s;
  const m = mosSkala(), c = mosBild.c;
  mosBild.leer();
  c.fillStyle = B.farben.leise;
  c.font = B.font("grotesk", 12, 700);
  c.fillText(m.n + " steps in " + m.p.toFixed(1) + " cents" + (Z.mos_on ? "" : " (off)"), 12, 20);
  c.strokeStyle = B.farben.linie;
  c.beginPath(); c.moveTo(20, 120); c.lineTo(760, 120); c.stroke();
  m.lage.forEach((x, i) => {
    const px = 20 + x / m.p * 740;
    c.fillStyle = i === ((Z.mos_mode % m.n) + m.n) % m.n ? B.farben.lime : (Z.mos_on ? B.farben.pink : B.farben.leise);
    c.fillRect(px - 2, 90, 4, 60);
  });
}

// Diamond.
const diaAn = schalter(panels.Diamond, "dia_on", "Diamond on");
const diaZeile = zeile(panels.Diamond), diaZeile2 = zeile(panels.Diamond);
const diaGruppen = {
  dia_limit: B.gruppe({ optionen: ["5", "7", "9", "11"], klein: true, wert: 3, bei: (i) => setze("dia_limit", i) }),
  dia_axis: B.gruppe({ optionen: ["Otonal", "Utonal"], klein: true, bei: (i) => setze("dia_axis", i) }),
  dia_span: B.gruppe({ optionen: ["Cross", "Chord", "Full"], klein: true, bei: (i) => setze("dia_span", i) }),
  dia_voicing: B.gruppe({ optionen: ["Focus", "Rooted", "Close"], klein: true, bei: (i) => setze("dia_voicing", i) }),
  dia_bars: B.gruppe({ optionen: ["Song", "1", "2", "4", "8"], klein: true, bei: (i) => setze("dia_bars", i) }),
};
Object.keys(diaGruppen).forEach((k) => { diaGruppen[k].el.dataset.id = k; });
beschriftet(diaZeile, "Limit", diaGruppen.dia_limit.el);
beschriftet(diaZeile, "Axis", diaGruppen.dia_axis.el);
beschriftet(diaZeile, "Span", diaGruppen.dia_span.el);
beschriftet(diaZeile2, "Voicing", diaGruppen.dia_voicing.el);
beschriftet(diaZeile2, "Bars", diaGruppen.dia_bars.el);
const diaBild = bild(panels.Diamond, 300, 300);
diaBild.cv.addEventListener("click", (ev) => {
  const r = diaBild.cv.getBoundingClientRect(), n = [3, 4, 5, 6][Z.dia_limit | 0] || 6;
  const x = Math.floor((ev.clientX - r.left) / r.width * n), y = Math.floor((ev.clientY - r.top) / r.height * n);
  setze("dia_col", klemme(x, 0, 5)); setze("dia_row", klemme(y, 0, 5));
});
let diaSchluessel = "";
function zeichneDiamant() {
  const s = JSON.stringify([Z.dia_on, Z.dia_limit, Z.dia_axis, Z.dia_row, Z.dia_col, Z.dia_span]);
  if (s === diaSchluessel) return;
  diaSchluessel = s;
  const ungerade = [1, 3, 5, 7, 9, 11].slice(0, [3, 4, 5, 6][Z.dia_limit | 0] || 6), n = ungerade.length, c = diaBild.c, z = 300 / n;
  diaBild.leer();
  for (let r = 0; r < n; r++) for (let q = 0; q < n; q++) {
    const an = r === Z.dia_row && q === Z.dia_col;
    const imSpan = Z.dia_span === 2 || (Z.dia_span === 0 && (r === Z.dia_row || q === Z.dia_col)) || (Z.dia_span === 1 && (Z.dia_axis ? q === Z.dia_col : r === Z.dia_row));
    c.fillStyle = an ? B.farben.lime : (imSpan ? B.farben.pink : B.farben.gedaempft);
    c.globalAlpha = Z.dia_on ? 1 : 0.5;
    c.fillRect(q * z + 2, r * z + 2, z - 4, z - 4);
    c.globalAlpha = 1;
    c.fillStyle = an || imSpan ? B.farben.tinte : B.farben.creme;
    c.font = B.font("grotesk", 12, 700);
    const zaehler = Z.dia_axis ? ungerade[r] : ungerade[q], nenner = Z.dia_axis ? ungerade[q] : ungerade[r];
    c.fillText(zaehler + "/" + nenner, q * z + 8, r * z + 20);
  }
}

// Tonnetz.
const tnAn = schalter(panels.Tonnetz, "tn", "Tonnetz on");
const tnZeile = zeile(panels.Tonnetz), tnZeile2 = zeile(panels.Tonnetz);
// The walk's settings and word come back in its plan: a poll asked for before one of them
// is written brings the plan from before it.
function tnSetze(schluessel, wert) { geschrieben.tnp = jetzt(); N.rufe("tesk_set", schluessel, wert); }
["P", "L", "R", "N", "S", "H", "."].forEach((b) => {
  const k = knopf(b, () => tnSetze("tn_op", b.charCodeAt(0)));
  k.el.dataset.tn = b;
  tnZeile.appendChild(k.el);
});
tnZeile.appendChild(knopf("Back", () => tnSetze("tn_op", 8), "tnZurueck").el);
tnZeile.appendChild(knopf("Clear", () => tnSetze("tn_op", 0), "tnLeer").el);
el.tnWort = B.el("span", "tk-klein", "");
el.tnWort.id = "tnwort";
tnZeile.appendChild(el.tnWort);
const TAKTE = [1, 2, 4, 8];
const tnTakte = B.gruppe({ optionen: TAKTE.map(String), klein: true, bei: (i) => tnSetze("tn_takte", TAKTE[i]) });
tnTakte.el.dataset.id = "tn_takte";
const tnMoll = B.gruppe({ optionen: ["Maj", "Min"], klein: true, bei: (i) => tnSetze("tn_moll", i) });
tnMoll.el.dataset.id = "tn_moll";
beschriftet(tnZeile2, "Bars", tnTakte.el);
beschriftet(tnZeile2, "Start chord", tnMoll.el);
const tnRegler = [
  { name: "Start", schluessel: "tn_start", min: 1, max: 64, schritt: 1, standard: 1, zeige: (v) => "bar " + v },
  { name: "Degree", schluessel: "tn_grad", min: 0, max: 71, schritt: 1, standard: 0, zeige: (v) => "degree " + v },
  { name: "Repeat", schluessel: "tn_wdh", min: 1, max: 8, schritt: 1, standard: 1, zeige: (v) => v + "x" },
].map((o) => {
  // The degree counts in the scale the plan walks in.
  o.bei = (v) => tnSetze(o.schluessel, o.schluessel === "tn_grad" && Z.tnp ? Math.min(v, Math.max(0, Z.tnp.n - 1)) : v);
  const r = zahlRegler(o); r.o = o; tnZeile2.appendChild(r.el); return r;
});
const tnBild = bild(panels.Tonnetz, 780, 250);
el.tnHinweis = B.el("div", "tk-klein", "");
el.tnHinweis.id = "tnhinweis";
panels.Tonnetz.appendChild(el.tnHinweis);
function tonnetzWeg(ops, moll) {
  let q = 0, t = 0, m = !!moll;
  const weg = [[q, t, m]];
  const ein = (op) => {
    if (op === "P") m = !m;
    else if (op === "R") { if (m) { q += 1; t -= 1; } else { q -= 1; t += 1; } m = !m; }
    else if (op === "L") { if (m) t -= 1; else t += 1; m = !m; }
  };
  const FOLGE = { N: "PLR", S: "RPL", H: "LPL" };
  for (const op of ops || "") { (FOLGE[op] || op).split("").forEach(ein); weg.push([q, t, m]); }
  return weg;
}
let tnSchluessel = "";
function zeichneTonnetz() {
  const p = Z.tnp;
  const s = JSON.stringify(p);
  if (s === tnSchluessel) return;
  tnSchluessel = s;
  tnBild.leer();
  if (!p) return;
  el.tnWort.textContent = p.wort ? "Word: " + p.wort : "Word: -";
  if (p.takte) tnTakte.setze(Math.max(0, TAKTE.indexOf(p.takte)));
  tnMoll.setze(p.moll ? 1 : 0);
  tnRegler.forEach((r) => { const v = { tn_start: p.start, tn_grad: p.grad, tn_wdh: p.wdh }[r.o.schluessel]; if (v != null) r.aus(v); });
  el.tnHinweis.textContent = p.ok ? "" : "This scale carries no Tonnetz (its thirds and fifths do not map onto its steps).";
  if (!p.ok) return;
  const c = tnBild.c, quinte = p.sM + p.sm, dx = 54, dy = 40, ox = 390, oy = 125;
  const xy = (q, t) => [ox + q * dx + t * dx / 2, oy - t * dy];
  for (let t = -2; t <= 2; t++) for (let q = -6; q <= 6; q++) {
    const [x, y] = xy(q, t);
    if (x < 10 || x > 770) continue;
    c.fillStyle = B.farben.gedaempft;
    c.beginPath(); c.arc(x, y, 12, 0, Math.PI * 2); c.fill();
    c.fillStyle = B.farben.creme;
    c.font = B.font("grotesk", 10, 700);
    c.textAlign = "center";
    c.fillText(String((((p.grad + q * quinte + t * p.sM) % p.n) + p.n) % p.n), x, y + 3);
  }
  const weg = tonnetzWeg(p.ops, p.moll);
  c.strokeStyle = B.farben.pink; c.lineWidth = 2;
  weg.forEach(([q, t, m], i) => {
    const ecken = m ? [[q, t], [q + 1, t - 1], [q + 1, t]] : [[q, t], [q + 1, t], [q, t + 1]];
    c.globalAlpha = i === 0 ? 1 : 0.35 + 0.65 * (i / weg.length);
    c.beginPath();
    ecken.forEach(([a, b], k) => { const [x, y] = xy(a, b); if (k) c.lineTo(x, y); else c.moveTo(x, y); });
    c.closePath(); c.stroke();
  });
  c.globalAlpha = 1;
  c.textAlign = "left";
}

// Chain.
const ketteAn = knopf("Chain on", () => {
  if (Z.stagger > 0) { spreizung = Z.stagger; setze("stagger", 0); } else setze("stagger", spreizung || 4);
}, "kette");
panels.Chain.appendChild(ketteAn.el);
const ketteZeile = zeile(panels.Chain), ketteZeile2 = zeile(panels.Chain);
const spreizRegler = zahlRegler({ name: "Spread", schluessel: "stagger", min: 0, max: 16, schritt: 0.25, standard: 4, zeige: (v) => v + " beats" });
ketteZeile.appendChild(spreizRegler.el);
const ordnung = B.gruppe({ optionen: ["Bass first", "Melody first", "Chain up", "Chain down", "Free"], klein: true, bei: (i) => setze("stagger_ord", i) });
ordnung.el.dataset.id = "stagger_ord";
ketteZeile.appendChild(ordnung.el);
const EBENEN = [["Bass", "stagger_bass"], ["Harmony", "stagger_harm"], ["Melody", "stagger_mel"], ["Rhythm", "stagger_rhy"],
  ["Texture", "stagger_tex"], ["FX", "stagger_fx"]];
const gewichte = EBENEN.map(([n, k]) => {
  const r = zahlRegler({ name: n, schluessel: k, min: 0, max: 1, schritt: 0.01, standard: 0, zeige: (v) => v.toFixed(2) });
  ketteZeile2.appendChild(r.el);
  return r;
});
const ketteBild = bild(panels.Chain, 780, 150);
let ketteSchluessel = "";
function zeichneKette() {
  const s = JSON.stringify(Z.plan);
  if (s === ketteSchluessel) return;
  ketteSchluessel = s;
  const c = ketteBild.c, plan = Z.plan || [];
  ketteBild.leer();
  const groesste = Math.max(1, ...plan.slice(1));
  EBENEN.forEach(([n], i) => {
    const y = 10 + i * 22;
    c.fillStyle = B.farben.leise;
    c.font = B.font("grotesk", 10, 700);
    c.fillText(n, 10, y + 12);
    c.fillStyle = plan[0] ? B.farben.cyan : B.farben.gedaempft;
    c.fillRect(90, y, (plan[i + 1] || 0) / groesste * 600, 14);
    c.fillStyle = B.farben.creme;
    c.fillText(((plan[i + 1] || 0) / 4) + " beats", 700, y + 12);
  });
}

// ---- drawing --------------------------------------------------------------------------

let neuGeplant = false;
function neu() {
  if (neuGeplant) return;
  neuGeplant = true;
  requestAnimationFrame(() => { neuGeplant = false; zeichne(); });
}
function zeichne() {
  kanalKnoepfe.forEach((k, i) => { k.setze(Z.kanal === i); k.punkt.classList.toggle("an", !!(Z.leben && Z.leben[i])); });
  el.busHinweis.textContent = Z.busHinweis || "";
  if (Z.busHinweis) el.busHinweis.style.left = (KOPF_X + oktave.el.offsetLeft) + "px";
  a4.aus(Z.a4);
  oktave.setze((Z.okt | 0) + 3);
  akk.setze(!!Z.akk);
  mts.setze(!!Z.mts);
  mtsLicht.classList.toggle("an", !!Z.mtsReg);
  mts.el.title = Z.mtsReg ? "Registered as tuning master" : "Not registered as tuning master";
  loopKnopf.setze(!!Z.loop);
  midi.setze(Z.midi | 0);
  const bericht = window.__vyxStufen;
  groessenKnoepfe.forEach((k, i) => {
    const st = bericht && bericht.stufen ? bericht.stufen[i] : null;
    k.el.textContent = (st ? st.l : [75, 100, 125, 150][i]) + "%";
    k.setze(st ? st.an : [75, 100, 125, 150][i] === Z.groesse);
    k.el.disabled = st ? !st.ok : false;
  });
  ovrKnopf.setze(Z.ovr > 0);
  el.naechster.textContent = Z.ovr !== Z.ovrW ? "at next bar" : "";
  tabKnoepfe.forEach((k, i) => { k.setze(TABS[i] === offenerTab); panels[TABS[i]].classList.toggle("an", TABS[i] === offenerTab); });
  mosAn.setze(!!Z.mos_on);
  mosRegler.forEach((r) => r.aus(Z[r.o.schluessel]));
  diaAn.setze(!!Z.dia_on);
  Object.keys(diaGruppen).forEach((k) => diaGruppen[k].setze(Z[k] | 0));
  tnAn.setze(!!Z.tn);
  ketteAn.setze(Z.stagger > 0);
  spreizRegler.aus(Z.stagger);
  ordnung.setze(Z.stagger_ord | 0);
  gewichte.forEach((r, i) => { r.aus(Z[EBENEN[i][1]]); r.el.classList.toggle("tk-aus", (Z.stagger_ord | 0) !== 4); });
  zeichneLane();
  zeichneRing();
  if (offenerTab === "MOS") zeichneMos();
  if (offenerTab === "Diamond") zeichneDiamant();
  if (offenerTab === "Tonnetz") zeichneTonnetz();
  if (offenerTab === "Chain") zeichneKette();
  window.__tessick = { Z, SEK, sel, geladen, eigene: EIGENE, namen: SEK.map((a, i) => name(i)), sicht: { start: ansicht.start, takte: sichtTakte() } };
}

// The playhead moves on its own, without redrawing the lane.
function kopfBewegen() {
  const p = position(), n = sichtTakte(), b = p / Math.max(1e-9, Z.vpt);
  if (Z.lauf && ansicht.eigen && (b < ansicht.start || b > ansicht.start + n)) { ansicht.start = Math.max(0, Math.floor(b) - 1); neu(); }
  const x = (b - ansicht.start) / n * LANE.w;
  zeiger.style.display = x >= 0 && x <= LANE.w ? "block" : "none";
  zeiger.style.left = (LANE.x + x) + "px";
  const e = abschnittBei(p);
  const h = harmonie(e), k = skala(h.s);
  const takt = Math.floor(p / Math.max(1e-9, Z.vpt)) + 1 - (e >= 0 ? SEK[e].t - 1 : 0);
  el.jetzt.textContent = "Now: " + (e >= 0 ? (name(e) || "Section " + (e + 1)) : "Global") + " \u00b7 " + NOTEN[h.r] + " " + k.name
    + (akkordName(h) ? " \u00b7 " + akkordName(h) : "") + " \u00b7 bar " + takt;
}

document.addEventListener("keydown", (ev) => {
  if (ev.target && (ev.target.tagName === "INPUT" || ev.target.classList.contains("zq-regler"))) return;
  if (ev.key === "Delete" || ev.key === "Backspace") { loescheAbschnitt(); ev.preventDefault(); }
  else if (ev.key === "ArrowLeft" || ev.key === "ArrowUp") { sel = Math.max(-1, sel - 1); neu(); ev.preventDefault(); }
  else if (ev.key === "ArrowRight" || ev.key === "ArrowDown") { sel = Math.min(SEK.length - 1, sel + 1); neu(); ev.preventDefault(); }
});

// ---- start ----------------------------------------------------------------------------

async function start() {
  const init = alsWert(await N.rufe("tesk_init"));
  if (!init || !Array.isArray(init.skalen)) throw new Error("tesk_init gave no state");
  SK = init.skalen;
  GEN_SCHLUESSEL.forEach((k) => { if (k in init) Z[k] = init[k]; });
  Z.groesse = init.groesse || 100;
  SEK = (init.sek || []).map((a) => Object.assign({}, a));
  sel = SEK.length ? klemme(Math.max(0, Z.akt), 0, SEK.length - 1) : -1;
  if (Z.stagger > 0) spreizung = Z.stagger;
  await bibliothekHolen();
  erkenne();
  baueSkalenListe();
  zeichne();
  setInterval(poll, 100);
  setInterval(kopfBewegen, 33);
  window.__vyxSeiteBereit = true;
}
start().catch((e) => { window.__fehler.push("start: " + String(e)); });
