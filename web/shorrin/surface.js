// The instrument's page: builds every control from the schema, redraws from the page
// state every 53 ms, and sends page commands for everything that is not a parameter.
import { getNativeFunction } from '/juce/index.js';
import { fit, motion, sound, mini, adsrLayout, visibleGravityBody, SCHICHT_FARBE } from '/shorrin/fields.js';

const B = window.ZQ7;
const N = window.VyxBuehne.verbinde(getNativeFunction, {});
const $ = (id) => document.getElementById(id);

const SEITEN = ['Motion', 'Sound Engine', 'Modulation', 'Mixer'];
const FAMILIEN = [['Particles', 0, 5], ['Grid', 6, 11], ['Network', 12, 16], ['Growth', 17, 21]];
const WERKZEUGE = ['Move', 'Throw', 'Trigger Line', 'Brush', 'Drop', 'Move Scan Point', 'Feed', 'Pluck', 'Plant', 'Prune',
  'Rain', 'Weight', 'Seed', 'Zoom'];
const AUSLOESER = ['Line crossing', 'Side change', 'No motion trigger', 'Density threshold', 'Pole change', 'No motion trigger',
  'Zero to one', 'No motion trigger', 'No motion trigger', 'Rising edge', 'No motion trigger', 'Luminance edge',
  'Rising threshold', 'Discharge', 'Arrival', 'Zero crossing', 'State change', 'New tip', 'Germination', 'Facet group',
  'New link', 'Erosion threshold'];
const ROLLEN = [['Pad', 1], ['Single', 5], ['Voice', 4], ['Loop', 2], ['Hit', 10], ['Free', 6]];
const MAKROS = ['pull', 'bloom', 'energy', 'bright', 'space', 'shape'];
const ENGINE_GRUPPEN = ['Oscillator', 'Physical Model', 'Feedback Oscillator', 'Vocal Tract', 'Sampler'];
const EXPERTE = new Set(['motion.readout', 'motion.window', 'motion.rearm', 'emit.limit', 'amp.releaseVelocity',
  'fx.delay.hp', 'fx.delay.lp', 'fx.delay.pingpong', 'fx.reverb.predelay', 'fx.reverb.room']);

const S = {
  zeilen: [], by: {}, w: [], worlds: [], focus: 0, duet: false, morphOpen: false, envKind: 0, matchRole: 1, page: 0,
  tools: [1, 7], pick: [0, 0], lineHandle: [0, 0], route: 0, step: 0, ins: 'context', sub: 'Mod Matrix', red: false,
  program: -1, drag: new Set(), pending: new Map(), fieldActive: false, signature: '', busy: false, expert: false,
  revision: null, anz: null, bpm: 0, referenceHz: 440, bus: false, programs: [], presetCategories: [], fieldTools: [],
  size: 100, polls: 0, ansicht: 0,
};
const steuer = new Map();   // parameter index -> { setze(value) }
let statusZeit = 0;

// ---- parameters --------------------------------------------------------------------------

const id = (name, schicht) => (schicht == null ? name : (schicht ? 'b.' : 'a.') + name);
const index = (name, schicht) => { const i = S.by[id(name, schicht)]; return i == null ? -1 : i; };
function wert(name, schicht) {
  const i = index(name, schicht);
  if (i < 0) return 0;
  if (S.w[i] != null) return S.w[i];
  return S.zeilen[i] ? S.zeilen[i].initial : 0;
}

function schreibe(i, v) {
  const z = S.zeilen[i];
  if (!z || !Number.isFinite(v)) return;
  v = Math.max(z.min, Math.min(z.max, v));
  if (z.step > 0) v = z.min + Math.round((v - z.min) / z.step) * z.step;
  S.w[i] = v;
  S.pending.set(i, v);
  const fertig = () => { if (S.pending.get(i) === v) S.pending.delete(i); };
  N.rufe('vyx_set', i, v).then(fertig, fertig);
  const s = steuer.get(i);
  if (s) s.setze(v);
}
function griff(i, an) {
  if (i < 0) return;
  if (an) { if (S.drag.has(i)) return; S.drag.add(i); } else { if (!S.drag.has(i)) return; S.drag.delete(i); }
  N.rufe('vyx_griff', i, an ? 1 : 0).catch(() => {});
}

const position = (z, v) => (z.log && z.min > 0 ? Math.log(v / z.min) / Math.log(z.max / z.min) : (v - z.min) / ((z.max - z.min) || 1));
const ausPosition = (z, t) => (z.log && z.min > 0 ? z.min * Math.pow(z.max / z.min, t) : z.min + t * (z.max - z.min));

export function anzeige(z, v) {
  if (!z) return '';
  if (z.choices && z.choices.length) return z.choices[Math.round(v)] != null ? z.choices[Math.round(v)] : '';
  if (/\.repeat$/.test(z.id) && v >= 17) return 'Hold';
  const u = z.unit;
  if (u === 'Hz') return v >= 1000 ? (v / 1000).toFixed(2) + ' kHz' : v >= 100 ? Math.round(v) + ' Hz' : v.toFixed(2) + ' Hz';
  if (u === 's') return v < 1 ? Math.round(v * 1000) + ' ms' : v.toFixed(2) + ' s';
  if (z.step === 1) return Math.round(v) + (u ? ' ' + u : '');
  if (u === 'dB') return v <= -72 ? '\u2212\u221e dB' : v.toFixed(1) + ' dB';
  if (z.min === 0 && z.max === 1) return Math.round(v * 100) + ' %';
  return v.toFixed(2) + (u ? ' ' + u : '');
}

function meldung(text) {
  $('status').textContent = text;
  statusZeit = performance.now();
}

// A control for a row: a choice list for choices, else a knob with its value under it.
function regler(i, o) {
  o = o || {};
  const z = S.zeilen[i];
  const zelle = B.el('div', 'zelle');
  zelle.dataset.id = z.id;
  if (z.choices.length) {
    const a = B.auswahl({ optionen: z.choices, wert: Math.round(wert(z.id)), bei: (n) => schreibe(i, n) });
    zelle.appendChild(B.el('div', 'name', o.name || z.name));
    zelle.appendChild(a.el);
    steuer.set(i, { setze: (v) => a.setze(Math.round(v)) });
  } else {
    // The knob holds no text: its name, wrapped where it is long, and its value have lines
    // of their own below it, so neither is cut at the knob's width.
    const text = B.el('div', 'wert', anzeige(z, S.w[i]));
    const k = B.regler({ id: z.id, name: o.name || z.name, groesse: o.groesse || 46, wert: position(z, S.w[i] != null ? S.w[i] : z.initial),
      farbe: SCHICHT_FARBE[o.schicht || 0], standard: position(z, z.initial), ohneText: true,
      start: () => griff(i, true), ende: () => griff(i, false),
      bei: (t) => { schreibe(i, ausPosition(z, t)); text.textContent = anzeige(z, S.w[i]); } });
    zelle.appendChild(k.el);
    zelle.appendChild(B.el('div', 'name', o.name || z.name));
    zelle.appendChild(text);
    steuer.set(i, { setze: (v) => { if (!k.beruehrt()) k.setze(position(z, v)); text.textContent = anzeige(z, v); } });
  }
  return zelle;
}

function gruppe(titel, namen, schicht, o) {
  const g = B.el('div', 'gruppe');
  g.appendChild(B.el('div', 'titel', titel));
  const reihe = B.el('div', 'reihe');
  namen.forEach((n) => {
    const i = index(n, schicht);
    if (i >= 0 && (S.expert || !EXPERTE.has(n))) reihe.appendChild(regler(i, Object.assign({ schicht }, o)));
  });
  g.appendChild(reihe);
  return g;
}
// The rows of one group label, ids without the layer prefix.
function gruppenIds(label, schicht) {
  const pre = schicht == null ? null : (schicht ? 'b.' : 'a.');
  return S.zeilen.filter((z) => z.id && z.group === label && (pre ? z.id.startsWith(pre) : !/^[ab]\./.test(z.id)))
    .map((z) => (pre ? z.id.slice(2) : z.id));
}

// ---- commands ----------------------------------------------------------------------------

// The commands that change the page's own view. A poll sent before one answers with the view
// from before it: its new revision is left to the next poll, which holds the change.
const ANSICHT = new Set(['focus', 'page', 'expert', 'reduced']);
function extra(befehl, schicht, v) {
  if (ANSICHT.has(befehl)) S.ansicht++;
  return N.rufe('vyx_extra', befehl, schicht == null ? S.focus : schicht, v == null ? 0 : v);
}

function zeigeSeite(n) {
  if (n === 2 && !S.expert) { S.expert = true; extra('expert', 0, 1); }
  S.page = n;
  if (S.duet && n > 1) S.duet = false;
  extra('page', S.focus, n);
  aufbauen();
}
window.__reiter = { seiten: SEITEN, zeige: zeigeSeite };

function fokus(n) {
  S.focus = n;
  extra('focus', n);
  aufbauen();
}

// ---- layout ------------------------------------------------------------------------------

function modusVon(schicht) { return Math.max(0, Math.min(21, Math.round(wert('motion.mode', schicht)))); }
function werkzeugeVon(schicht) { return S.fieldTools[modusVon(schicht)] || [0]; }
function spielWerkzeug(schicht) { const t = werkzeugeVon(schicht); return t.includes(1) ? 1 : t[0]; }

function signatur() {
  const teile = [S.program, S.tools.join(), S.page, S.focus, S.duet, S.expert,
    ['fx.delay.sync', 'keyboard.mode', 'keyboard.focus', 'crossing.link'].map((n) => wert(n)).join()];
  [0, 1].forEach((l) => teile.push(['motion.mode', 'source.type', 'source.model.algorithm', 'step.count', 'source.sample.grain',
    'tune.portamento', 'motion.input', 'motion.listeners', 'lfo1.sync', 'lfo2.sync', 'motion.freeze'].map((n) => wert(n, l)).join()));
  if (S.page === 2) for (let r = 1; r <= 16; r++) teile.push(wert('route.' + r + '.from', S.focus), wert('route.' + r + '.to', S.focus));
  teile.push(S.anz ? S.anz.media.join('|') : '');
  return teile.join(';');
}

function aufbauen() {
  steuer.clear();
  S.signature = signatur();
  $('reiter').textContent = '';
  SEITEN.forEach((t, n) => {
    if (n === 2 && !S.expert) return;
    const k = B.knopf({ text: t, klein: true, bei: () => zeigeSeite(n) });
    k.setze(n === S.page);
    k.el.dataset.seite = n;
    $('reiter').appendChild(k.el);
  });
  $('mehrKnopf').classList.toggle('an', S.expert);
  $('schichtA').classList.toggle('an', S.focus === 0);
  $('schichtB').classList.toggle('an', S.focus === 1);
  $('duett').classList.toggle('an', S.duet);
  $('morphLeiste').hidden = !S.morphOpen;
  $('morphKnopf').classList.toggle('an', S.morphOpen);
  const L = S.focus;
  const links = $('links'), insp = $('inspektor');
  links.textContent = '';
  insp.textContent = '';
  const schichten = S.duet && S.page <= 1 ? [0, 1] : [L];
  const m = modusVon(L);
  $('szene').textContent = (L ? 'Layer B' : 'Layer A') + ' \u00b7 ' + (S.page === 1 ? S.zeilen[index('source.type', L)].choices[Math.round(wert('source.type', L))]
    : S.zeilen[index('motion.mode', L)].choices[m] + ' \u00b7 ' + AUSLOESER[m]);
  // Tabs without fields put their main controls in the centre, where the fields would be.
  baueFelder(S.page <= 1 ? schichten : []);
  if (S.page === 0) baueBewegung(links, insp, L);
  else if (S.page === 1) baueKlang(links, insp, L);
  else if (S.page === 2) baueModulation(links, insp, L, $('felder'));
  else baueMixer(links, insp, $('felder'));
  baueFuss();
}

function baueBewegung(links, insp, L) {
  const m = modusVon(L);
  const fam = B.el('div', 'gruppe');
  fam.appendChild(B.el('div', 'titel', 'Motion'));
  const fr = B.el('div', 'reihe knoepfe');
  FAMILIEN.forEach(([name, von, bis]) => {
    const k = B.knopf({ text: name, klein: true, bei: () => setzeModus(L, von) });
    k.setze(m >= von && m <= bis);
    fr.appendChild(k.el);
  });
  fam.appendChild(fr);
  const mr = B.el('div', 'reihe knoepfe modi');
  const f = FAMILIEN.find(([, von, bis]) => m >= von && m <= bis);
  const namen = S.zeilen[index('motion.mode', L)].choices;
  for (let n = f[1]; n <= f[2]; n++) {
    const k = B.knopf({ text: namen[n], klein: true, bei: () => setzeModus(L, n) });
    k.setze(n === m);
    k.el.dataset.modus = n;
    mr.appendChild(k.el);
  }
  fam.appendChild(mr);
  links.appendChild(fam);
  const wz = B.el('div', 'gruppe');
  wz.appendChild(B.el('div', 'titel', 'Tools'));
  const wr = B.el('div', 'reihe knoepfe werkzeuge');
  werkzeugeVon(L).forEach((t) => {
    const k = B.knopf({ text: WERKZEUGE[t], klein: true, bei: () => { S.tools[L] = t; extra('tool', L, t); aufbauen(); } });
    k.setze(S.tools[L] === t);
    k.el.dataset.werkzeug = t;
    wr.appendChild(k.el);
  });
  wz.appendChild(wr);
  links.appendChild(wz);
  const phys = ['motion.rate'];
  if (![6, 7, 10, 11].includes(m)) phys.push('motion.force');
  if ([0, 2, 3, 4, 5, 9, 15].includes(m)) phys.push('motion.damping');
  if ([2, 3, 7, 17, 18, 19, 20].includes(m)) phys.push('motion.detail');
  if ([3, 9, 11, 12, 21].includes(m)) phys.push('motion.threshold');
  phys.push('motion.rearm');
  if (m >= 6 && m <= 11) phys.push('motion.listeners', 'motion.readout', 'motion.window');
  if (m === 6) phys.push('motion.rule');
  if (m === 19) phys.push('motion.symmetry');
  if (m === 16) phys.push('motion.return');
  links.appendChild(gruppe('Field', phys.filter((n) => !(n === 'motion.rate' && wert('motion.freeze', L) >= 0.5)), L));
  links.appendChild(gruppe('Notes', ['motion.input', 'motion.freeze', 'emit.gate', 'emit.limit', 'tune.register', 'tune.octaves'], L));

  const steuerung = B.el('div', 'gruppe');
  steuerung.appendChild(B.el('div', 'titel', 'World'));
  const sr = B.el('div', 'reihe knoepfe');
  [['Reset', 1], ['Undo', 2], ['Step', 3]].forEach(([t, n]) => sr.appendChild(B.knopf({ text: t, klein: true, bei: () => extra('command', L, n) }).el));
  if (m === 4) sr.appendChild(B.knopf({ text: 'Swap poles', klein: true, bei: () => extra('poles', L) }).el);
  const seed = B.el('input', 'seed');
  seed.type = 'number';
  seed.title = 'Motion seed';
  seed.value = S.worlds[L] ? S.worlds[L].seed : '';
  seed.addEventListener('change', () => extra('seed', L, Math.max(1, Math.floor(+seed.value || 1))));
  sr.appendChild(seed);
  steuerung.appendChild(sr);
  const lr = B.el('div', 'reihe knoepfe');
  const loop = B.knopf({ text: '\u25cf Loop', klein: true, bei: () => {
    const l = S.anz && S.anz.loop;
    extra('command', L, l && (l[3] || (!l[2] && l[1] > 0)) ? 6 : 5);
  } });
  loop.el.id = 'loopKnopf';
  lr.appendChild(loop.el);
  lr.appendChild(B.knopf({ text: '\u00d7', klein: true, quadrat: true, bei: () => extra('command', L, 8) }).el);
  const bars = B.auswahl({ optionen: ['1 bar', '2 bars', '4 bars', '8 bars'], wert: 1, bei: (n) => extra('bars', L, [1, 2, 4, 8][n]) });
  lr.appendChild(bars.el);
  steuerung.appendChild(lr);
  links.appendChild(steuerung);
  baueCockpit(insp, L);
}

function baueCockpit(insp, L) {
  const g = B.el('div', 'gruppe');
  g.appendChild(B.el('div', 'titel', 'Live'));
  const r = B.el('div', 'reihe knoepfe');
  r.appendChild(B.knopf({ text: 'Play note', klein: true, bei: () => extra('playNote', L) }).el);
  const hold = B.knopf({ text: 'Hold', klein: true, bei: () => extra('hold', S.focus, S.anz && S.anz.latch ? 0 : 1) });
  hold.el.id = 'holdKnopf';
  r.appendChild(hold.el);
  g.appendChild(r);
  const info = B.el('div', 'info');
  info.id = 'cockpit';
  g.appendChild(info);
  const pegel = B.el('canvas', 'pegel');
  pegel.id = 'pegel';
  g.appendChild(pegel);
  insp.appendChild(g);
  const xy = B.el('div', 'gruppe');
  xy.appendChild(B.el('div', 'titel', 'XY controller'));
  const xr = B.el('div', 'reihe knoepfe');
  xr.appendChild(B.knopf({ text: 'Learn X', klein: true, bei: () => { extra('learn', L, 0); meldung('Move a controller for X'); } }).el);
  xr.appendChild(B.knopf({ text: 'Learn Y', klein: true, bei: () => { extra('learn', L, 1); meldung('Move a controller for Y'); } }).el);
  xy.appendChild(xr);
  const coll = B.auswahl({ optionen: ['Average', 'Peak', 'Last voice'], wert: S.worlds[L] ? S.worlds[L].collector : 0,
    bei: (n) => extra('collector', L, n) });
  xy.appendChild(B.el('div', 'name', 'Combine voices'));
  xy.appendChild(coll.el);
  insp.appendChild(xy);
}

function medienBlock(L) {
  const g = B.el('div', 'gruppe medien');
  g.appendChild(B.el('div', 'titel', 'Sample'));
  const text = B.el('div', 'info medientext');
  text.textContent = S.anz ? S.anz.media[2 * L] : '';
  g.appendChild(text);
  const r = B.el('div', 'reihe knoepfe');
  r.appendChild(B.knopf({ text: 'Load\u2026', klein: true, bei: () => datei('sample', L) }).el);
  r.appendChild(B.knopf({ text: 'Clear', klein: true, bei: () => extra('clearSample', L).then(poll) }).el);
  const fab = B.auswahl({ optionen: ['Wood', 'Water', 'Teeth'], wert: 0, bei: (n) => extra('factorySample', L, n).then(poll) });
  r.appendChild(fab.el);
  g.appendChild(r);
  if (S.anz && S.anz.sampleMatch) {
    const mr = B.el('div', 'reihe knoepfe');
    const rolle = B.auswahl({ optionen: ROLLEN.map((x) => x[0]), wert: Math.max(0, ROLLEN.findIndex((x) => x[1] === S.matchRole)),
      bei: (n) => { S.matchRole = ROLLEN[n][1]; } });
    mr.appendChild(rolle.el);
    const k = B.knopf({ text: 'Match', klein: true, bei: () => extra('matchSample', L, S.matchRole).then((r) => {
      meldung(typeof r === 'string' && r !== '' ? 'Matched \u00b7 ' + r : 'No matching sample found in library index');
      poll();
    }, () => meldung('No matching sample found in library index')) });
    k.el.id = 'matchKnopf';
    mr.appendChild(k.el);
    g.appendChild(mr);
  }
  const ordner = window.VyxOrdner.bau({ B, N, slot: L, kompakt: false, sender: (text) => extra('ordner', L, text) });
  ordner.knoepfe[0].el.style.display = 'none';
  const wahl = B.knopf({ text: 'Folder', titel: 'Choose sample folder', klein: true, bei: () => N.rufe('vyx_datei', 'folder', L).then((p) => {
    if (typeof p === 'string' && p) ordner.sende('scan', p);
  }, () => {}) });
  ordner.el.insertBefore(wahl.el, ordner.el.firstChild);
  ordner.el.id = 'ordner' + L;
  g.appendChild(ordner.el);
  ordnerLeisten[L] = ordner;
  return g;
}
const ordnerLeisten = [null, null];

function videoBlock(L) {
  const g = B.el('div', 'gruppe medien');
  g.appendChild(B.el('div', 'titel', 'Video'));
  const text = B.el('div', 'info medientext');
  text.textContent = S.anz ? S.anz.media[2 * L + 1] : '';
  g.appendChild(text);
  const r = B.el('div', 'reihe knoepfe');
  r.appendChild(B.knopf({ text: 'Load\u2026', klein: true, bei: () => datei('video', L) }).el);
  r.appendChild(B.knopf({ text: 'Clear', klein: true, bei: () => extra('clearVideo', L).then(poll) }).el);
  r.appendChild(B.knopf({ text: 'Factory clip', klein: true, bei: () => extra('factoryVideo', L).then(poll) }).el);
  g.appendChild(r);
  return g;
}

function baueKlang(links, insp, L) {
  links.appendChild(gruppe('Engine', ['source.type'], L));
  const typ = Math.round(wert('source.type', L));
  const ids = gruppenIds(ENGINE_GRUPPEN[typ] || 'Oscillator', L).filter((n) => {
    const alg = wert('source.model.algorithm', L);
    if (n === 'source.model.pick') return alg >= 3;
    if (n === 'source.model.material' || n === 'source.model.exciter') return alg < 3;
    if (n === 'source.sample.spray') return wert('source.sample.grain', L) >= 0.5;
    return true;
  });
  links.appendChild(gruppe(ENGINE_GRUPPEN[typ] || 'Engine', ids, L));
  if (typ === 0 || typ === 4) links.appendChild(gruppe('Voice filter', ['voice.filter', 'voice.cutoff', 'voice.resonance'], L));
  insp.appendChild(gruppe('Amp', ['amp.attack', 'amp.decay', 'amp.sustain', 'amp.release', 'amp.releaseVelocity', 'voice.pan'], L));
  if (typ === 4) insp.appendChild(medienBlock(L));
  if (modusVon(L) === 11) insp.appendChild(videoBlock(L));
}

function baueModulation(links, insp, L, mitte) {
  const teile = ['Mod Matrix', 'LFO 1', 'LFO 2', 'Mod Env 1', 'Mod Env 2', 'Step Modulator'];
  const g = B.gruppe({ optionen: teile, klein: true, wert: Math.max(0, teile.indexOf(S.sub)), bei: (n) => { S.sub = teile[n]; aufbauen(); } });
  links.appendChild(g.el);
  if (S.sub === 'Mod Matrix') {
    const liste = B.el('div', 'routen');
    for (let r = 1; r <= 16; r++) {
      const zeile = B.el('div', 'reihe route');
      zeile.appendChild(B.el('span', 'nr', String(r)));
      ['from', 'to', 'depth'].forEach((t) => {
        const i = index('route.' + r + '.' + t, L);
        if (i < 0) return;
        const z = zeile.appendChild(regler(i, { schicht: L, groesse: 30 }));
        z.title = S.zeilen[i].name + ' ' + r;
      });
      liste.appendChild(zeile);
    }
    mitte.appendChild(liste);
  } else {
    const label = S.sub;
    mitte.appendChild(gruppe(label, gruppenIds(label, L).filter((n) => !(/^lfo[12]\.rate$/.test(n) && wert(n.replace('rate', 'sync'), L) >= 1)), L));
  }
  insp.appendChild(gruppe('Tuning', ['tune.portamento', 'tune.glide', 'tune.mono', 'tune.bend'].filter((n) => n !== 'tune.glide' || wert('tune.portamento', L) >= 1), L));
}

function baueMixer(links, insp, mitte) {
  const schichten = mitte.appendChild(B.el('div', 'nebeneinander'));
  [0, 1].forEach((l) => schichten.appendChild(gruppe(l ? 'Layer B' : 'Layer A', gruppenIds('Layer mixer', l), l)));
  insp.appendChild(gruppe('Delay', gruppenIds('Delay').filter((n) => n !== 'fx.delay.time' || wert('fx.delay.sync') < 1)));
  insp.appendChild(gruppe('Reverb', gruppenIds('Reverb')));
  insp.appendChild(gruppe('Output', ['master.gain', 'quality.eco', 'clock.mode']));
}

// ---- fields ------------------------------------------------------------------------------

const felder = [];
function baueFelder(schichten) {
  const ort = $('felder');
  ort.textContent = '';
  felder.length = 0;
  ort.classList.toggle('tafel', schichten.length === 0);
  if (!schichten.length) {
    ort.appendChild(B.el('div', 'hinweis', S.page === 2 ? 'Routes move the sound of every voice of the layer.' : 'Both layers play into the shared delay and reverb.'));
    return;
  }
  schichten.forEach((L) => {
    const cv = B.el('canvas', 'feld');
    cv.tabIndex = 0;
    cv.dataset.schicht = L;
    ort.appendChild(cv);
    const f = { cv, L, art: S.page === 1 ? 'sound' : 'motion', zug: null };
    felder.push(f);
    feldGesten(f);
  });
}

function linie() { return S.anz ? S.anz.segment : [wert('crossing.x1'), wert('crossing.y1'), wert('crossing.x2'), wert('crossing.y2')]; }

function feldGesten(f) {
  const cv = f.cv;
  const punkt = (ev) => { const r = cv.getBoundingClientRect(); return [Math.max(0, Math.min(1, (ev.clientX - r.left) / r.width)), Math.max(0, Math.min(1, (ev.clientY - r.top) / r.height)), r]; };
  cv.addEventListener('pointerdown', (ev) => {
    if (S.focus !== f.L) { fokus(f.L); return; }
    cv.setPointerCapture(ev.pointerId);
    const [x, y, r] = punkt(ev);
    S.fieldActive = true;
    if (f.art === 'sound') { f.zug = { achsen: true }; klangAchsen(f, x, y, true); return; }
    const welt = S.worlds[f.L] || {};
    let tool = S.tools[f.L], obj = -1;
    const s = linie(), px = (a, b) => Math.hypot((a - x) * r.width, (b - y) * r.height);
    const ende = px(s[0], s[1]) < 20 ? 0 : px(s[2], s[3]) < 20 ? 1 : -1;
    const mitte = px((s[0] + s[2]) / 2, (s[1] + s[3]) / 2) < 16;
    if (ende >= 0 || mitte) {
      tool = 2;
      obj = ende;
      extra('lineBegin', f.L);
      if (ende >= 0) { S.lineHandle[f.L] = ende; extra('lineHandle', f.L, ende); }
      ['crossing.x1', 'crossing.y1', 'crossing.x2', 'crossing.y2'].forEach((n) => griff(index(n), true));
    } else {
      if (tool === 2) tool = spielWerkzeug(f.L);
      const m = welt.mode, anker = welt.anchors || [];
      // An anchor under the pointer is picked and moved itself in the modes that have poles or roots.
      const nahAnker = [0, 2, 4, 18, 20].includes(m) ? anker.findIndex((a) => px(a[0], a[1]) < 11) : -1;
      if (nahAnker >= 0) {
        obj = nahAnker;
        tool = m === 20 ? 6 : m === 18 ? 8 : 0;
      } else {
        const ankerWahl = tool === 6 || (tool === 0 && [0, 2, 4].includes(m));
        let best = 1e9;
        (ankerWahl ? anker : welt.p || []).forEach((p, n) => {
          if (!ankerWahl && m === 0 && tool === 1 && !visibleGravityBody(p)) return;
          const d = px(p[0], p[1]);
          if (d < best) { best = d; obj = n; }
        });
      }
      if (obj >= 0) { S.pick[f.L] = obj; extra('selectObject', f.L, obj); }
    }
    f.zug = { tool, obj, x, y, t: performance.now(), mitte: mitte && ende < 0, s: s.slice(), x0: x, y0: y };
    extra('gesture', f.L, [tool, 0, obj, x, y, 0, 0]);
  });
  cv.addEventListener('pointermove', (ev) => {
    const z = f.zug;
    if (!z) return;
    const [x, y] = punkt(ev);
    if (z.achsen) { klangAchsen(f, x, y, false); return; }
    const t = performance.now(), dt = Math.max(0.008, (t - z.t) / 1000);
    const vx = (x - z.x) / dt, vy = (y - z.y) / dt;
    z.x = x; z.y = y; z.t = t;
    if (z.tool === 2) linieZiehen(f, z, x, y);
    else extra('gesture', f.L, [z.tool, 1, z.obj, x, y, vx, vy]);
  });
  const los = (ev) => {
    const z = f.zug;
    if (!z) return;
    f.zug = null;
    S.fieldActive = false;
    if (z.achsen) { klangAchsenEnde(z); return; }
    const [x, y] = punkt(ev);
    const spaet = ev.type === 'pointercancel' || performance.now() - z.t > 80;
    const dt = Math.max(0.008, (performance.now() - z.t) / 1000);
    const vx = spaet ? 0 : (x - z.x) / dt, vy = spaet ? 0 : (y - z.y) / dt;
    extra('gesture', f.L, [z.tool, 2, z.obj, x, y, vx, vy]);
    if (z.tool === 2) ['crossing.x1', 'crossing.y1', 'crossing.x2', 'crossing.y2'].forEach((n) => griff(index(n), false));
  };
  cv.addEventListener('pointerup', los);
  cv.addEventListener('pointercancel', los);
  cv.addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter') { extra('playNote', f.L); ev.preventDefault(); }
  });
}

function linieZiehen(f, z, x, y) {
  const k = (v) => Math.max(0.03, Math.min(0.97, v));
  const namen = ['crossing.x1', 'crossing.y1', 'crossing.x2', 'crossing.y2'];
  if (z.mitte) {
    const dx = x - z.x0, dy = y - z.y0;
    const n = [k(z.s[0] + dx), k(z.s[1] + dy), k(z.s[2] + dx), k(z.s[3] + dy)];
    n.forEach((v, j) => schreibe(index(namen[j]), v));
    extra('gesture', f.L, [2, 1, 0, n[0], n[1], 0, 0]);
    extra('gesture', f.L, [2, 1, 1, n[2], n[3], 0, 0]);
  } else {
    schreibe(index(namen[2 * z.obj]), k(x));
    schreibe(index(namen[2 * z.obj + 1]), k(y));
    extra('gesture', f.L, [2, 1, z.obj, x, y, 0, 0]);
  }
}

const ACHSEN = [['source.tone.morph', 'source.tone.fold'], ['source.model.strike', 'source.model.damp'],
  ['source.recoil.cross12', 'source.recoil.cross21'], ['source.mouth.tongue', 'source.mouth.constriction'], ['source.sample.start', 'source.sample.end']];
function klangAchsen(f, x, y, anfang) {
  const typ = Math.round(wert('source.type', f.L));
  let [a, b] = ACHSEN[typ] || ACHSEN[0];
  if (typ === 1 && wert('source.model.algorithm', f.L) >= 3) a = 'source.model.pick';
  const ia = index(a, f.L), ib = index(b, f.L);
  if (typ === 4) {
    if (anfang) f.zug.ende = Math.abs(x - wert(b, f.L)) < Math.abs(x - wert(a, f.L));
    const i = f.zug.ende ? ib : ia;
    if (anfang) griff(i, true);
    f.zug.gegriffen = [i];
    const z = S.zeilen[i];
    schreibe(i, z.min + x * (z.max - z.min));
    return;
  }
  if (anfang) { griff(ia, true); griff(ib, true); }
  f.zug.gegriffen = [ia, ib];
  const za = S.zeilen[ia], zb = S.zeilen[ib];
  schreibe(ia, za.min + x * (za.max - za.min));
  schreibe(ib, zb.min + (1 - y) * (zb.max - zb.min));
}
function klangAchsenEnde(z) {
  (z && z.gegriffen || []).forEach((i) => griff(i, false));
}

function skala() { return parseFloat($('flaeche').dataset.massstab) || 1; }
// The 1280 x 800 surface scaled to the window as far as it fits both ways, then grown in
// layout pixels along the other way until it fills the window: the editor's 1440 x 864
// is wider than 1280 x 800, and a strip beside the surface would show the bare ground.
function flaecheFuellen(e) {
  function neu() {
    const w = window.innerWidth, h = window.innerHeight;
    let s = Math.min(w / 1280, h / 800);
    if (!(s > 0)) s = 1;
    e.style.width = Math.max(1280, Math.ceil(w / s)) + 'px';
    e.style.height = Math.max(800, Math.ceil(h / s)) + 'px';
    e.style.transformOrigin = '0 0';
    e.style.transform = 'scale(' + s + ')';
    e.dataset.massstab = s.toFixed(3);
  }
  neu();
  window.addEventListener('resize', neu);
}
function zeichneFelder() {
  felder.forEach((f) => {
    const { c, w, h } = fit(f.cv, skala());
    const welt = S.worlds[f.L];
    if (f.art === 'motion') {
      const link = Math.round(wert('crossing.link'));
      const zeigtLinie = link === 0 || link === f.L + 1 || S.tools[f.L] === 2 || true;
      motion(c, w, h, welt, { schicht: f.L, gewaehlt: S.pick[f.L], linie: zeigtLinie ? linie() : null, griff: S.lineHandle[f.L] });
    } else {
      const typ = Math.round(wert('source.type', f.L));
      const ax = ACHSEN[typ] || ACHSEN[0];
      sound(c, w, h, welt, { schicht: f.L, typ, start: typ === 4 ? wert('source.sample.start', f.L) : null, ende: wert('source.sample.end', f.L),
        achsen: typ === 4 ? null : [position(S.zeilen[index(ax[0], f.L)], wert(ax[0], f.L)), position(S.zeilen[index(ax[1], f.L)], wert(ax[1], f.L))] });
    }
  });
}

// ---- footer ------------------------------------------------------------------------------

function baueFuss() {
  const m = $('makros');
  m.textContent = '';
  MAKROS.forEach((n) => {
    const i = index('macro.' + n);
    if (i < 0) return;
    const z = S.zeilen[i];
    const mitte = n !== 'pull' && n !== 'bloom';
    const zelle = regler(i, { name: n.charAt(0).toUpperCase() + n.slice(1), groesse: 40 });
    const text = zelle.querySelector('.wert');
    const alt = steuer.get(i);
    const fmt = (v) => (mitte ? Math.round((position(z, v) - 0.5) * 200) + ' %' : Math.round(position(z, v) * 100) + ' %');
    if (text) text.textContent = fmt(wert(z.id));
    steuer.set(i, { setze: (v) => { alt.setze(v); if (text) text.textContent = fmt(v); } });
    m.appendChild(zelle);
  });
  const tabs = $('huelleReiter');
  tabs.textContent = '';
  const g = B.gruppe({ optionen: ['Amp', 'Env 1', 'Env 2'], klein: true, wert: S.envKind, bei: (n) => { S.envKind = n; zeichneHuelle(); } });
  tabs.appendChild(g.el);
  const bus = $('busKnoepfe');
  bus.textContent = '';
  const ib = index('tuning.bus');
  if (ib >= 0) S.zeilen[ib].choices.forEach((t, n) => {
    const k = B.knopf({ text: t, klein: true, quadrat: true, bei: () => schreibe(ib, n) });
    k.setze(Math.round(wert('tuning.bus')) === n);
    k.el.dataset.bus = n;
    bus.appendChild(k.el);
  });
}

function huellenNamen() {
  return S.envKind === 0 ? ['amp.attack', 'amp.decay', 'amp.sustain', 'amp.release']
    : ['attack', 'decay', 'sustain', 'release'].map((n) => 'env' + S.envKind + '.' + n);
}
function zeichneHuelle() {
  const { c, w, h } = fit($('huelleBild'), 1);
  mini.huelle(c, w, h, huellenNamen().map((n) => wert(n, S.focus)), SCHICHT_FARBE[S.focus]);
}
(function huellenGriff() {
  const cv = $('huelleBild');
  let zug = null;
  const rechne = (ev) => {
    const r = cv.getBoundingClientRect();
    const x = Math.max(0, Math.min(1, (ev.clientX - r.left - 6) / (r.width - 12))), y = Math.max(0, Math.min(1, (ev.clientY - r.top) / r.height));
    const q = (v) => Math.max(0, Math.min(1, v));
    const n = huellenNamen().map((k) => index(k, S.focus));
    if (zug === 0) schreibe(n[0], Math.max(0.001, 5 * q((x - 0.06) / 0.24) ** 2));
    else if (zug === 1) {
      const a = 0.06 + 0.24 * Math.sqrt(q(wert(huellenNamen()[0], S.focus) / 5));
      schreibe(n[1], Math.max(0.004, 5 * q((x - a - 0.08) / 0.24) ** 2));
      schreibe(n[2], q((0.86 - y) / 0.7));
    } else if (zug === 2) schreibe(n[3], Math.max(0.006, 8 * q((1 - x - 0.08) / 0.28) ** 2));
    zeichneHuelle();
  };
  cv.addEventListener('pointerdown', (ev) => {
    const r = cv.getBoundingClientRect();
    const p = adsrLayout(...huellenNamen().map((n) => wert(n, S.focus)), r.width, r.height);
    const x = ev.clientX - r.left, y = ev.clientY - r.top;
    const d = [p[1], p[2], p[3]].map((q) => Math.hypot(q[0] - x, q[1] - y));
    zug = d.indexOf(Math.min(...d));
    cv.setPointerCapture(ev.pointerId);
    const n = huellenNamen().map((k) => index(k, S.focus));
    (zug === 1 ? [n[1], n[2]] : [n[zug === 0 ? 0 : 3]]).forEach((i) => griff(i, true));
    rechne(ev);
  });
  cv.addEventListener('pointermove', (ev) => { if (zug != null) rechne(ev); });
  const los = () => { if (zug == null) return; zug = null; huellenNamen().forEach((k) => griff(index(k, S.focus), false)); };
  cv.addEventListener('pointerup', los);
  cv.addEventListener('pointercancel', los);
})();

// ---- header ------------------------------------------------------------------------------

function presetText() { return S.programs[S.program] != null ? S.programs[S.program] : '\u2013'; }
function waehlePreset(n) {
  const k = S.programs.length;
  if (!k) return Promise.resolve();
  n = ((n % k) + k) % k;
  S.program = n;
  $('presetName').textContent = presetText();
  return N.rufe('vyx_preset', n).then(poll, () => {});
}
$('presetZurueck').addEventListener('click', () => waehlePreset(S.program - 1));
$('presetVor').addEventListener('click', () => waehlePreset(S.program + 1));
$('presetName').addEventListener('click', () => B.liste({ anker: $('presetName'),
  eintraege: S.programs.map((t, i) => ({ i, text: t, gruppe: S.presetCategories[i] })), bei: (i) => waehlePreset(i) }));
$('presetWahl').addEventListener('change', () => waehlePreset(+$('presetWahl').value));
$('mehrKnopf').addEventListener('click', () => {
  S.expert = !S.expert;
  extra('expert', 0, S.expert ? 1 : 0);
  if (!S.expert && S.page === 2) { S.page = 0; extra('page', S.focus, 0); }
  aufbauen();
});
$('morphKnopf').addEventListener('click', () => { S.morphOpen = !S.morphOpen; aufbauen(); });
$('panikKnopf').addEventListener('click', () => extra('command', 0, 4));
$('schichtA').addEventListener('click', () => fokus(0));
$('schichtB').addEventListener('click', () => fokus(1));
$('duett').addEventListener('click', () => { S.duet = !S.duet; if (S.duet && S.page > 1) { S.page = 0; extra('page', S.focus, 0); } aufbauen(); });
$('patchKnopf').addEventListener('click', () => dialog('Patch', (inhalt) => {
  const r = B.el('div', 'reihe knoepfe');
  [['Open\u2026', 'open'], ['Save\u2026', 'save'], ['Save with media\u2026', 'portable']].forEach(([t, k]) => r.appendChild(B.knopf({ text: t, klein: true, bei: () => datei(k, S.focus) }).el));
  inhalt.appendChild(r);
  const t = B.el('div', 'reihe knoepfe');
  const scope = B.auswahl({ optionen: ['Entire layer', 'Motion', 'Sound engine', 'Pitch and expression', 'Mod matrix'], wert: 0 });
  t.appendChild(scope.el);
  t.appendChild(B.knopf({ text: 'A \u2192 B', klein: true, bei: () => austausch('copy', 0, scope.wert() - 1) }).el);
  t.appendChild(B.knopf({ text: 'B \u2192 A', klein: true, bei: () => austausch('copy', 1, scope.wert() - 1) }).el);
  t.appendChild(B.knopf({ text: 'Swap A / B', klein: true, bei: () => austausch('swap', 0, scope.wert() - 1) }).el);
  inhalt.appendChild(t);
  const m = B.el('div', 'reihe knoepfe');
  m.appendChild(B.knopf({ text: 'Mutate', klein: true, bei: () => nichtDa('mutate', 'Mutated unlocked parameters') }).el);
  m.appendChild(B.knopf({ text: 'Audition', klein: true, bei: () => nichtDa('audition') }).el);
  m.appendChild(B.knopf({ text: 'Keep', klein: true, bei: () => nichtDa('keep') }).el);
  inhalt.appendChild(m);
  const red = B.knopf({ text: 'Reduce motion', klein: true, bei: () => { S.red = !S.red; red.setze(S.red); extra('reduced', S.focus, S.red ? 1 : 0); } });
  red.setze(S.red);
  inhalt.appendChild(red.el);
}));
$('stimmungTitel').addEventListener('click', () => dialog('Tessick & MIDI', (inhalt) => {
  inhalt.appendChild(gruppe('Tuning', gruppenIds('Tuning')));
  const kb = gruppenIds('Keyboard').filter((n) => (n !== 'keyboard.focus' || Math.round(wert('keyboard.mode')) === 0)
    && (n !== 'keyboard.split' || Math.round(wert('keyboard.mode')) === 2));
  inhalt.appendChild(gruppe('Keyboard', kb));
  inhalt.appendChild(gruppe(S.focus ? 'Layer B tuning' : 'Layer A tuning', gruppenIds('Tuning', S.focus), S.focus));
}));
$('dialogZu').addEventListener('click', () => { $('dialog').hidden = true; aufbauen(); });

function dialog(titel, fuellen) {
  $('dialogTitel').textContent = titel;
  const inhalt = $('dialogInhalt');
  inhalt.textContent = '';
  fuellen(inhalt);
  $('dialog').hidden = false;
}

// Commands whose reply false means this build does not offer them.
function nichtDa(befehl, text) {
  return extra(befehl, S.focus, 0).then((r) => { meldung(r === false ? 'Not available in this build' : text || 'Done'); poll(); }, () => {});
}
function austausch(befehl, schicht, gruppeWert) {
  return extra(befehl, schicht, gruppeWert).then((r) => { meldung(r === false ? 'Not available in this build' : befehl === 'swap' ? 'Layers swapped' : 'Layer copied'); poll(); }, () => {});
}

$('morphX').addEventListener('click', () => extra('capture', 0, 0).then((r) => meldung(r === false ? 'Not available in this build' : 'X captured'), () => {}));
$('morphY').addEventListener('click', () => extra('capture', 0, 1).then((r) => meldung(r === false ? 'Not available in this build' : 'Y captured'), () => {}));
$('morphMix').addEventListener('pointerdown', () => extra('mixBegin', 0));
$('morphMix').addEventListener('input', () => extra('mix', 0, +$('morphMix').value / 1000));
$('wuerfel').addEventListener('click', () => {
  const a = S.anz ? S.anz.amount : 0;
  (a <= 0.02 ? extra('amount', 0, 0.14) : Promise.resolve()).then(() => nichtDa('mutate', 'Mutated unlocked parameters'));
});
$('sperreTon').addEventListener('click', () => extra('lock', 0, 2).then(poll));
$('sperreBewegung').addEventListener('click', () => extra('lock', 0, 0).then(poll));
$('morphUndo').addEventListener('click', () => nichtDa('undo'));

function datei(art, schicht) {
  return N.rufe('vyx_datei', art, schicht).then((r) => {
    if (r === true) meldung(art === 'open' ? 'Patch opened' : art === 'save' || art === 'portable' ? 'Patch saved' : 'File selected');
    else if (typeof r === 'string' && r) meldung('File selected');
    poll();
    return r;
  }, () => false);
}

function groessenKnoepfe() {
  const ort = $('groessen');
  ort.textContent = '';
  // The editor pushes {wirksam, stufen: [{n, l, ok, an}]}: step n shows as l, the one in force is "an".
  const vom = window.__vyxStufen && Array.isArray(window.__vyxStufen.stufen) ? window.__vyxStufen.stufen : null;
  const stufen = vom || [75, 100, 125, 150].map((n) => ({ n, l: n, ok: true, an: n === S.size }));
  stufen.forEach((s) => {
    const k = B.knopf({ text: s.l + '%', klein: true, bei: () => { S.ansicht++; return N.rufe('vyx_size', s.n).then((v) => { S.size = v; groessenKnoepfe(); poll(); }, () => {}); } });
    k.setze(vom ? s.an : s.n === S.size);
    if (s.ok === false) { k.el.disabled = true; k.el.title = 'Does not fit on this screen'; }
    ort.appendChild(k.el);
  });
}
window.vyxStufenNeu = groessenKnoepfe;

// ---- poll --------------------------------------------------------------------------------

function nehmen(st, ansichtGleich) {
  if (ansichtGleich && st.revision !== S.revision && !S.fieldActive && S.drag.size === 0) {
    S.revision = st.revision;
    S.focus = st.focus;
    S.page = st.page === 2 && !st.expert ? 0 : st.page;
    S.red = st.reduced;
    S.expert = st.expert;
    S.size = st.size;
    S.ins = 'context';
    groessenKnoepfe();
  }
  S.anz = st.anz;
  S.worlds = st.anz.worlds;
  S.bpm = st.bpm;
  S.referenceHz = st.referenceHz;
  S.bus = st.bus;
  S.program = st.preset;
  if (!S.fieldActive) S.worlds.forEach((w, l) => { S.tools[l] = w.tool; S.pick[l] = Math.max(0, w.selected); S.lineHandle[l] = w.lineHandle; });
  st.w.forEach((v, i) => {
    if (S.drag.has(i)) return;
    if (S.pending.has(i)) { S.w[i] = S.pending.get(i); return; }
    S.w[i] = v;
  });
}

function auffrischen() {
  $('presetName').textContent = presetText();
  if ($('presetWahl').value !== String(S.program)) $('presetWahl').value = String(S.program);
  steuer.forEach((s, i) => { if (!S.drag.has(i)) s.setze(wert(S.zeilen[i].id)); });
  const a = S.anz;
  const c = $('cockpit');
  if (c && a) {
    const w = S.worlds[S.focus];
    c.textContent = 'Voices ' + w.voices + ' \u00b7 tick ' + w.tick + ' \u00b7 ' + S.bpm.toFixed(1) + ' bpm \u00b7 A4 ' + S.referenceHz.toFixed(1) + ' Hz'
      + (S.bus ? ' \u00b7 scale from bus' : '');
    const { c: g, w: bw, h: bh } = fit($('pegel'), 1);
    mini.pegel(g, bw, bh, a.levels);
  }
  const hold = $('holdKnopf');
  if (hold && a) hold.classList.toggle('an', !!a.latch);
  const loop = $('loopKnopf');
  if (loop && a) {
    const [, n, rec, play] = a.loop;
    loop.textContent = rec ? '\u25cf Rec' : play ? '\u25b6 Loop' : n > 0 ? 'Loop (' + n + ')' : '\u25cf Loop';
  }
  if (a) {
    $('sperreTon').classList.toggle('an', !!a.locks[2]);
    $('sperreBewegung').classList.toggle('an', !!a.locks[0]);
    if (document.activeElement !== $('morphMix')) $('morphMix').value = String(Math.round(a.mix * 1000));
    [0, 1].forEach((l) => { if (ordnerLeisten[l] && ordnerLeisten[l].el.isConnected) ordnerLeisten[l].setze(a.folder[l]); });
    document.querySelectorAll('.medientext').forEach((e, k) => {
      const slot = e.parentNode.querySelector('.titel').textContent === 'Video' ? 2 * S.focus + 1 : 2 * S.focus;
      e.textContent = a.media[slot];
      void k;
    });
    const ev = $('ereignisse');
    const liste = a.events.slice().sort((x, y) => y[0] - x[0]).slice(0, 12);
    ev.textContent = liste.map((e) => (e[1] ? 'B' : 'A') + ' ' + notenName(e[3])).join('  ');
    $('stimmungText').textContent = (S.bus ? 'Following bus ' : 'Bus ') + (S.zeilen[index('tuning.bus')] ? S.zeilen[index('tuning.bus')].choices[Math.round(wert('tuning.bus'))] : '')
      + ' \u00b7 A4 ' + S.referenceHz.toFixed(1) + ' Hz';
    document.querySelectorAll('#busKnoepfe .zq-knopf').forEach((k) => k.classList.toggle('an', +k.dataset.bus === Math.round(wert('tuning.bus'))));
  }
  if (statusZeit && performance.now() - statusZeit > 3800) { $('status').textContent = ''; statusZeit = 0; }
  zeichneFelder();
  zeichneHuelle();
}
function notenName(n) { return n < 0 ? '\u2013' : ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'][n % 12] + (Math.floor(n / 12) - 1); }

function poll() {
  if (S.busy) return Promise.resolve();
  S.busy = true;
  const ansicht = S.ansicht;
  return N.rufe('vyx_poll').then((st) => {
    S.busy = false;
    if (!st || typeof st !== 'object' || !st.anz) return;
    nehmen(st, ansicht === S.ansicht);
    S.polls++;
    window.__shorrinPolls = S.polls;
    if (S.polls % 20 === 0) extra('learned', 0).then((r) => { if (typeof r === 'number' && r >= 0) meldung('XY mapped to CC ' + (r % 128)); }, () => {});
    const sig = signatur();
    if (sig !== S.signature && !S.fieldActive && S.drag.size === 0 && $('dialog').hidden) aufbauen();
    auffrischen();
  }, (e) => {
    S.busy = false;
    meldung('Editor \u00b7 ' + String(e && e.message || e));
    window.__fehler.push(String(e && e.message || e));
  });
}

// ---- start -------------------------------------------------------------------------------

async function starte() {
  const init = await N.rufe('vyx_init');
  if (!init || !Array.isArray(init.params)) { meldung('Editor \u00b7 no schema'); return; }
  S.zeilen = init.params.map((z) => Object.assign({}, z, { choices: (z.choices || []).slice() }));
  S.zeilen.forEach((z, i) => {
    if (z.id) S.by[z.id] = i;
    if (/\.to$/.test(z.id)) z.choices = z.choices.map((t) => (t === 'Filter cutoff' ? 'Voice cutoff' : t === 'Damping' ? 'Model damping' : t));
  });
  S.programs = init.presets;
  S.presetCategories = init.presetCategories;
  S.fieldTools = init.fieldTools;
  S.focus = init.focus;
  S.expert = init.expert;
  S.page = init.page === 2 && !init.expert ? 0 : init.page;
  S.size = init.size;
  S.red = init.reduced;
  const wahl = $('presetWahl');
  S.programs.forEach((t, i) => { const o = document.createElement('option'); o.value = String(i); o.textContent = t; wahl.appendChild(o); });
  [75, 100, 125, 150].forEach((l) => { const o = document.createElement('option'); o.value = String(l); o.textContent = l + '%'; $('groesseWahl').appendChild(o); });
  flaecheFuellen($('flaeche'));
  groessenKnoepfe();
  await poll();
  aufbauen();
  auffrischen();
  setInterval(poll, 53);
  window.VyxStart.bau({ N, titel: 'Load samples', leer: 'Start empty', eintraege: [
    { text: 'Load sample', art: 'pink', bei: () => datei('sample', 0) },
    { text: 'Factory set', art: 'lime', bei: () => extra('factorySet', 0, 0).then((r) => { poll(); return r; }) },
  ] });
  window.__shorrinBereit = true;
}

window.shorrin = { S, poll, anzeige, schreibe, extra, waehlePreset, zeigeSeite, fokus, natives: N };
starte().catch((e) => { window.__fehler.push(String(e && e.message || e)); meldung('Editor \u00b7 ' + String(e && e.message || e)); });
