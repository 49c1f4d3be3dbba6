// The modules' own pages against the real natives of a Zandrup host (vyx-klang-server):
// a knob drag is one gesture that reaches the engine, the program chooser plays the
// program its generated data names, the status moves while a chord plays, and a reload
// rebuilds the page from vyx_init. Under Xvfb the plug-in's editor opens the page itself.
'use strict';
const { test: knotenTest, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { fehlt: grund, starte, bild, warte: pruefWarte, flaechenFehler, editorFenster, editorBildPruefen, artefakt, schwarzerFleck, antwortHalten } = require('./pruefstand.js');

// Page parts run side by side with the rest of the suite: give each wait time on a loaded machine.
const warte = (bedingung, ms) => pruefWarte(bedingung, ms || 15000);

// CTest runs this file in parts at once (VYX_SEITEN_TEIL "k/n"): a part registers only the
// tests of its modules, told by the first word of the test's name.
const [teilK, teilN] = (process.env.VYX_SEITEN_TEIL || '0/1').split('/').map(Number);
const meinTeil = (name) => [...name.split(/[ :]/)[0]].reduce((h, c) => h + c.charCodeAt(0), 0) % teilN === teilK;
const test = (name, ...rest) => (meinTeil(name) ? knotenTest(name, ...rest) : undefined);

const SERVER = process.env.VYX_KLANG_SERVER;
// dunvek keeps a user library: the servers of this file write it to a folder of their own.
process.env.VYXDUNVEK_USER_WURZEL = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'vyx-dunvek-'));
// purlo sings the build's generated factory sets and imports into user slots of its own.
if (process.env.VYX_RENDER) process.env.VYXPURLO_WERKSATZ = path.join(path.dirname(path.dirname(process.env.VYX_RENDER)), 'purlo', 'werksatz');
process.env.VYXPURLO_USER_WURZEL = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'vyx-purlo-'));
const fehlt = grund(SERVER, 'VYX_KLANG_SERVER');
let pruefstand, basis;

// Per page: a continuous knob to drag, a program to choose (null: the module has none) and what its status shows.
// bewegt: the status itself changes under a held chord (ossiv's counters move on accents only).
// bildFest: the picture may stand still under a held chord (ossiv's dots follow the level only
// until it saturates them; the rest moves with the accent counters).
// still: the module plays only while a transport runs, which the test host has not: the
// chord sounds nothing, and neither level nor picture moves.
// spielt: a note device, hosted before that instrument; the chord plays on a transport at
// 120 bpm. The device's own output stays silent, so its level is not waited for.
// verborgen: rows the kernel keeps from the host (the host reports their start values), heard in the render only.
const SEITEN = [
  { id: 'striva', knopf: 'reso', programm: 5, bewegt: true, status: (a) => a && Array.isArray(a.env) && a.env.length === 10 },
  { id: 'lorrow', knopf: 'decay', programm: 2, status: null },
  { id: 'ossiv', knopf: 'damp', programm: 3, bildFest: true, status: (a) => a && Array.isArray(a.cur) && a.cur.length === 4 },
  { id: 'nebbin', knopf: 'frost', programm: 4, bewegt: true, status: (a) => a && Array.isArray(a.l) && a.l.length === 256 },
  { id: 'quadrev', knopf: 'cutoff', programm: 13, status: null, verborgen: (id) => /^tb[0-9]+$/.test(id) },
  { id: 'sefiro', knopf: 'cutoff', programm: 3, status: null },
  { id: 'stoquin', knopf: 'keytrk', programm: 2, status: null },
  { id: 'tavrik', knopf: 'tone', programm: 4, status: null },
  { id: 'fennik', knopf: 'tone', programm: 3, status: null },
  { id: 'bruntar', knopf: 'tone', programm: 12, status: null },
  { id: 'mulvo', knopf: 'csg_p0', programm: null, status: (a) => a && Number.isInteger(a.mask) && Number.isInteger(a.recall) },
  { id: 'glimmet', knopf: 'cutoff', programm: 7, status: (a) => a && Number.isInteger(a.kv) && Array.isArray(a.form) && a.form.length === 128 &&
    Array.isArray(a.k) && a.k.length === 2 && a.k.every((r) => r.length === 16) },
  { id: 'rivolt', knopf: 'tone', programm: 19, bewegt: true,
    status: (a) => a && Array.isArray(a.x) && a.x.length === 64 && a.x.every(Number.isFinite) && Array.isArray(a.gan) && a.gan.length === 32 &&
      Array.isArray(a.g) && a.g.length === 4 && Number.isInteger(a.v) && Number.isInteger(a.h) },
  { id: 'harlune', knopf: 'cutoff', programm: 9, bewegt: true, verborgen: (id) => /^tb[0-9]+$/.test(id),
    status: (a) => a && Array.isArray(a.a) && a.a.length === 64 && a.a.every(Number.isFinite) && a.a.some((v) => v > 0) &&
      Array.isArray(a.soft) && a.soft.length === 64 && Array.isArray(a.form) && a.form.length === 128 && a.akt > 0 && a.f0 > 0 &&
      Number.isInteger(a.rs) && a.a4 === 440 },
  { id: 'quessa', knopf: 'cutoff', programm: 8, status: (a) => a && Number.isInteger(a.v) && Number.isInteger(a.sc) && Number.isFinite(a.sw) },
  { id: 'caddrow', knopf: 'cutoff', programm: 5, still: true,
    status: (a) => a && Array.isArray(a.mask) && a.mask.length === 16 && a.pos === -1 && Number.isInteger(a.undo) && a.per > 0 },
  { id: 'glebra', knopf: 'gap', programm: 21, spielt: 'sefiro', bewegt: true,
    status: (a) => a && Array.isArray(a.line) && a.line.length === 16 && Number.isInteger(a.lv) && a.D > 0 && a.ph >= 0 && a.vpt === 4 },
  // Its programs are the script's patterns, loaded on its worker: a render at once does not play them yet
  // (the focused test below chooses one). Its status is the script's, read by the picture.
  { id: 'vandril', knopf: 'n_gate', programm: null, spielt: 'sefiro', status: null },
  { id: 'fronwy', knopf: 'gate', programm: 11, spielt: 'sefiro', bewegt: true,
    status: (a) => a && a.play === 1 && Array.isArray(a.s) && a.s.length === 5 && a.s.every((r, e) => r.length === 64 >> e) &&
      Array.isArray(a.cut) && a.cut.length === 5 && a.bq > 0 },
  { id: 'kraddle', knopf: 'morph', programm: 7, spielt: 'sefiro', bewegt: true,
    status: (a) => a && a.n > 0 && Array.isArray(a.t) && a.t.length === a.n && a.run === 1 && Array.isArray(a.m) && a.m.length === 3 &&
      Array.isArray(a.sc) && a.sc.length === a.n },
  { id: 'tollup', knopf: 'gate', programm: 9, spielt: 'sefiro', bewegt: true,
    status: (a) => a && Array.isArray(a.line) && a.line.length === 16 && a.pos >= 0 && Array.isArray(a.var) && a.var.length === 8 &&
      a.col.length === 8 && Number.isInteger(a.undo) && a.vpt === 4 },
  { id: 'tesselk', knopf: 'length', programm: 12, spielt: 'sefiro', bewegt: true,
    status: (a) => a && a.n > 0 && Array.isArray(a.sets) && a.sets.length === a.nv && a.pos >= 0 && Array.isArray(a.hit) && a.hit.length === 9 },
  { id: 'copelle', knopf: 'gate', programm: 25, spielt: 'sefiro', bewegt: true,
    status: (a) => a && a.play === 1 && a.n > 0 && Array.isArray(a.s) && a.s.length === a.n && a.l.length === a.n && a.c.length === a.n &&
      a.ptr > 0 && Array.isArray(a.j) },
  { id: 'parvex', knopf: 'tilt', programm: 15, verborgen: (id) => /^tx[0-9]+$/.test(id),
    status: (a) => a && Array.isArray(a.formanten) && a.formanten.length === 3 && a.formanten.every(Number.isFinite) &&
      Number.isFinite(a.pegel) && [a.phase, a.silbe, a.naechste, a.gehalten].every(Number.isInteger) && a.silbe >= 0 },
  { id: 'vesk', knopf: 's1sag', programm: 3, status: null },
  { id: 'snarrow', knopf: 'gate', programm: 10, spielt: 'sefiro', bewegt: true,
    status: (a) => a && a.n > 0 && Array.isArray(a.hist) && a.hist.length > 0 && Number.isInteger(a.reg) && a.r >= 2.5 &&
      a.lock === 0 && Array.isArray(a.cap) && a.vpt === 4 },
  { id: 'harpik', knopf: 'damp', programm: 26, spielt: 'sefiro', bewegt: true,
    status: (a) => a && Array.isArray(a.u) && a.u.length === a.N && a.u.every(Number.isFinite) && Array.isArray(a.d) &&
      a.d.length === a.nv && a.ph >= 0 && a.e >= 0 && a.e <= 1 },
  { id: 'hunvey', knopf: 'spread', programm: 53, spielt: 'sefiro', bewegt: true,
    status: (a) => a && Array.isArray(a.line) && a.line.length === 16 && Number.isInteger(a.lv) && a.pos >= 0 && a.S > 0 &&
      Array.isArray(a.v) && a.v.length >= 1 && a.v.every((v) => v.length === 3) },
  { id: 'vintrel', knopf: 'aim', programm: 18, spielt: 'sefiro', bewegt: true,
    status: (a) => a && a.play === 1 && Array.isArray(a.line) && a.line.length === 16 && Array.isArray(a.ev) && a.ev.length === 96 &&
      a.ev.every((e) => e.length === 6) && a.n >= 1 && a.pq > 0 && Array.isArray(a.hit) && a.hit.length === 3 },
  { id: 'moffra', knopf: 't1_body', programm: null, startKarte: true,
    status: (a) => a && a.pool && Number.isInteger(a.pool.n) && Array.isArray(a.pool.counts) && a.pool.counts.length === 11 &&
      Number.isInteger(a.sv) && Number.isInteger(a.ab) },
  { id: 'teintel', knopf: 'decay', programm: 9, bewegt: true,
    status: (a) => a && Array.isArray(a.hz) && a.hz.length === 8 && a.hz.some((f) => f > 0) && a.g.length === 8 && a.st.length === 8 &&
      a.n >= 1 && Array.isArray(a.sc) && a.sc.length > 0 && a.f0 > 0 && a.lv.length === 16 && a.lb.length === 16 && Number.isInteger(a.lver) },
  { id: 'lucenth', knopf: 'tilt', programm: 5, bewegt: true,
    status: (a) => a && Array.isArray(a.sp) && a.sp.length === 96 && [1024, 2048, 4096].includes(a.n) && Number.isInteger(a.kv) &&
      Array.isArray(a.k) && a.k.length === 5 && a.k.every((c) => c.length === 64) },
  // Its lanes run on the transport, which the test host has not: position and picture stand still.
  { id: 'bondray', knopf: 'feedback', programm: 6, bildFest: true,
    status: (a) => a && a.pos === 0 && a.f0 === 0 && Number.isInteger(a.kv) && Array.isArray(a.k) && a.k.length === 12 &&
      a.k.every((c, i) => c.length === (i >= 5 && i <= 7 ? 8 : 64)) },
  { id: 'colvane', knopf: 'color', programm: 36, bewegt: true,
    status: (a) => a && Array.isArray(a.uDb) && a.uDb.length === 24 && Array.isArray(a.uPin) && a.uPin.length === 24 &&
      Array.isArray(a.amp) && a.amp.length === 24 && Array.isArray(a.dc) && a.dc.length === 24 && Array.isArray(a.ping) &&
      a.ping.length === 6 && Number.isInteger(a.fitState) && Number.isInteger(a.fbScale) && typeof a.scLabel === 'string' },
  // It plays nothing before a sample is loaded: the chord sounds nothing and the picture stands.
  { id: 'yorvald', knopf: 'width', programm: null, still: true,
    status: (a) => a && a.st === 0 && a.leer === 1 && Array.isArray(a.g) && Array.isArray(a.te) && a.te.length === 64 && a.ersatz === 0 },
  // Its stages run on its own clock with the transport and it plays nothing before it has samples.
  { id: 'grebbin', knopf: 'g_decay', programm: 15, still: true, startKarte: true, verborgen: (id) => id === 'g_gleiten' || id === 'g_nolm',
    status: (a) => a && Array.isArray(a.a) && a.a.length === 4 && a.a.every((z) => Array.isArray(z.pe) && z.pe.length === a.N) &&
      Array.isArray(a.sl) && a.sl.length === 20 && a.sc && Array.isArray(a.sc.pool) },
  { id: 'scrivane', knopf: 'tilt', programm: 36, bewegt: true, verborgen: (id) => /^(cmd|ca[0-6]|cseq|tuning)$/.test(id),
    status: (a) => a && Number.isInteger(a.rev) && a.nv > 0 && Number.isFinite(a.pos) && typeof a.st === 'string' && Number.isInteger(a.stn) },
  { id: 'pyrrel', knopf: 'halo', programm: 45, bewegt: true,
    status: (a) => a && Number.isFinite(a.f0) && Array.isArray(a.spec) && a.spec.length === 64 && a.ceps.length === 32 &&
      a.stem.length === 64 && a.lissL.length === 32 && Number.isInteger(a.loadState) && typeof a.scLabel === 'string' },
  // Its figure plays only while a transport runs; host notes go to the figure's keyboard modes.
  { id: 'dunvek', knopf: 'y_cut', programm: 3, still: true,
    status: (a) => a && Array.isArray(a.figur) && a.figur[0] === 8 && a.user && Array.isArray(a.user.sounds) && Array.isArray(a.user.patterns) },
  // It plays only while a transport runs; its programs are the script's patterns.
  { id: 'cyrrel', knopf: 'o_motion', programm: null, still: true, status: (a) => a && a.bereit === 1 && Number.isInteger(a.st) },
  // Its factory sets load on a thread of their own: a fresh host rendered at once is still silent,
  // so its programs are chosen in the focused test below. Under a held chord its status stands.
  { id: 'purlo', knopf: 'size', programm: null, startKarte: 'Factory voices',
    // A note that starts before its set has loaded stays silent, so the chord waits for the set.
    vorKlang: (a) => a && a.werk === 1,
    status: (a) => a && Array.isArray(a.geladen) && a.geladen.length === 9 && a.werk === 1 && a.stimmen > 0 && a.si && a.si.da === 1 &&
      Array.isArray(a.band) && a.band.length > 0 && a.imp && a.imp.aktiv === 0 },
  { id: 'plekka', knopf: 'pos', programm: 6, spielt: 'sefiro', bewegt: true,
    status: (a) => a && Array.isArray(a.pat) && a.pat.length === 16 && Array.isArray(a.frets) && a.frets.length === 6 &&
      Array.isArray(a.amp) && a.amp.length === 6 && typeof a.chord === 'string' && Number.isInteger(a.step) },
];
const genau = (t) => new RegExp('^' + t.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '$');

const modulPfad = (S) => '/__modul/' + S.id + (S.spielt ? '/' + S.spielt : '');
async function hole(pfad) { return (await fetch(basis + pfad)).json(); }
async function post(pfad) { return fetch(basis + pfad, { method: 'POST' }); }
async function nativ(name, args) {
  const r = await fetch(basis + '/__nativ/' + name, { method: 'POST', body: JSON.stringify(args || []) });
  return (await r.json()).ergebnis;
}
async function daten(id) {
  const text = await (await fetch(basis + '/' + id + '/daten.js')).text();
  const fenster = {};
  new Function('window', text)(fenster);
  return fenster.VYX_DATEN;
}
function abstand(a, b) {
  const baender = Math.max(...a.baender.map((v, i) => Math.abs(v - b.baender[i])));
  const pegel = Math.max(a.rms, b.rms) / Math.max(1e-12, Math.min(a.rms, b.rms));
  return { baender, pegel };
}
async function bereit(p) { await p.waitForFunction(() => window.__vyxSeiteBereit === true, null, { timeout: 60000 }); }
const bildDaten = (p) => p.evaluate(() => document.querySelector('canvas.mxg-canvas').toDataURL());

before(async () => {
  if (fehlt) return;
  pruefstand = await starte(SERVER, []);
  basis = pruefstand.basis;
});

after(async () => { if (pruefstand) await pruefstand.ende(); });

const zeiten = {};

for (const S of SEITEN) {
  test(S.id + ' page: drag, program, status and reload over the real module', { skip: fehlt || false }, async () => {
    assert.strictEqual((await post(modulPfad(S))).status, 200, S.id + ' is in this build');
    const D = await daten(S.id);
    const init = JSON.parse(await nativ('vyx_init'));
    // The generated data is the kernel's: same parameters, same programs in the same order.
    assert.deepStrictEqual(D.params.map((p) => p.id), init.params.map((p) => p.id));
    assert.deepStrictEqual(D.programme.map((p) => p.name), init.presets);
    // The editor opens this page: the description names it and the table holds it.
    assert.strictEqual(await hole('/__seite/' + S.id), '/' + S.id + '/index.html');

    const p = await pruefstand.seite('/' + S.id + '/index.html');
    await bereit(p);
    zeiten[S.id] = await p.evaluate(() => window.__vyxErstesBild);
    assert.strictEqual(await p.textContent('.ms-name'), init.name);
    // A new instance of a sample-playing module asks first; its dismiss button closes the card.
    if (S.startKarte) await p.locator('.vyx-start .zq-knopf', { hasText: S.startKarte === true ? 'Start empty' : S.startKarte }).click({ timeout: 20000 });
    // The picture's scripts load after the page is ready; a picture with several takes longer.
    await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
    assert.ok(await p.locator('canvas.mxg-canvas').count() === 1, 'the picture is drawn');
    // That no control covers another at any zoom step is checked for every page in ordnung.test.js.

    // A drag: one gesture, the engine value moves and the page reads it back.
    const i = init.params.findIndex((q) => q.id === S.knopf);
    const vorher = (await hole('/__stand')).werte[i];
    const knopf = p.locator('.zq-regler[data-id="' + S.knopf + '"]');
    const box = await knopf.boundingBox();
    const x = box.x + box.width / 2, y = box.y + box.height / 3;
    await p.mouse.move(x, y);
    await p.mouse.down();
    for (let k = 1; k <= 6; k++) await p.mouse.move(x, y + (vorher > (D.params[i].min + D.params[i].max) / 2 ? k : -k) * 8);
    await p.mouse.up();
    const nach = await warte(async () => { const s = await hole('/__stand'); return s.werte[i] !== vorher ? s : null; })
      .catch(async () => assert.fail('the drag did not reach the engine: ' + JSON.stringify(await p.evaluate(([x, y, id]) => {
        const e = document.elementFromPoint(x, y), r = document.querySelector('.zq-regler[data-id="' + id + '"]').getBoundingClientRect();
        return { unter: e ? e.className : null, knopf: [r.x, r.y, r.width, r.height], fenster: [innerWidth, innerHeight] };
      }, [x, y, S.knopf])) + ' at ' + x + ',' + y));
    const griffe = nach.protokoll.filter((z) => z.endsWith(' ' + i));
    await warte(async () => (await hole('/__stand')).protokoll.filter((z) => z.endsWith(' ' + i)).length === 2);
    assert.deepStrictEqual((await hole('/__stand')).protokoll.filter((z) => z.endsWith(' ' + i)), ['begin ' + i, 'end ' + i],
      'one gesture for the drag: ' + JSON.stringify(griffe));
    const poll = JSON.parse(await nativ('vyx_poll'));
    assert.strictEqual(poll.w[i], (await hole('/__stand')).werte[i], 'the natives read the engine value back');
    await warte(async () => (await p.textContent('.ms-zelle[data-id="' + S.knopf + '"] .ms-wert')).trim() !== '');

    // The program chooser: names and categories from the generated data, the choice plays it.
    const wahl = p.locator('.ms-programm');
    if (S.programm != null) {
      await wahl.click();
      await p.locator('.zq-liste .eintrag', { hasText: genau(D.programme[S.programm].name) }).first().click();
      const s = await warte(async () => { const s = await hole('/__stand'); return s.programm === S.programm ? s : null; });
      D.programme[S.programm].werte.forEach((v, j) => {
        if (v == null || (S.verborgen && S.verborgen(D.params[j].id))) return;
        const tol = 1e-4 * Math.max(1, Math.abs(v));
        assert.ok(Math.abs(s.werte[j] - v) <= tol, D.params[j].id + ': ' + s.werte[j] + ' is the program value ' + v);
      });
      await warte(async () => (await wahl.textContent()).replace(' \u25be', '') === D.programme[S.programm].name, 15000);
      const direkt = await hole('/__klang/' + S.programm);
      const seite = await hole('/__klang');
      const d = abstand(seite, direkt);
      assert.ok(seite.endlich && d.baender < 0.5 && d.pegel < 1.02, 'the page host sounds like the program: ' + JSON.stringify(d));
    }

    // While a chord plays the status and the picture move.
    if (S.vorKlang) await warte(async () => S.vorKlang(await p.evaluate(() => window.__vyxAnz)), 60000);
    await post('/__spiele/an');
    try {
      if (!S.still && !S.spielt) await warte(async () => (await p.evaluate(() => window.__vyxPegel)) > 1e-4, 8000);
      const polls = await p.evaluate(() => window.__vyxPolls);
      if (S.status) {
        const a1 = await warte(async () => { const a = await p.evaluate(() => window.__vyxAnz); return S.status(a) ? JSON.stringify(a) : null; }, 8000);
        if (S.bewegt) await warte(async () => JSON.stringify(await p.evaluate(() => window.__vyxAnz)) !== a1, 8000);
      }
      await warte(async () => (await p.evaluate(() => window.__vyxPolls)) > polls + 5);
      const b1 = await bildDaten(p);
      if (!S.still && !S.bildFest) await warte(async () => (await bildDaten(p)) !== b1, 15000);
      await bild(p, 'seite-' + S.id);
    } finally {
      await post('/__spiele/aus');
    }

    // A reload rebuilds everything from vyx_init: the chosen program and the dragged value.
    const jetzt = await hole('/__stand');
    await p.reload();
    await bereit(p);
    if (S.programm != null) assert.strictEqual((await wahl.textContent()).replace(' \u25be', ''), D.programme[S.programm].name);
    const wert = await p.evaluate((id) => window.__vyxWert && window.__vyxWert(id), S.knopf);
    assert.ok(Math.abs(wert - jetzt.werte[i]) <= 1e-5 * Math.max(1, Math.abs(wert)), 'reloaded ' + wert + ' = ' + jetzt.werte[i]);
    assert.deepStrictEqual(p.fehler, []);
    await p.close();
  });
}

// A poll answered before the page's choice of a program names the program from before it:
// the chooser keeps the page's choice, and the next step of the arrows goes on from there.
// The frame stands from the generated data before the module's first answer comes, and a
// knob can be dragged then: that answer, asked for before the drag, must not put the value
// from before it back on the knob (held here until the drag has reached the module, with
// the first poll after it held too).
test('tavrik page: a knob dragged before the module\'s first answer keeps its value', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/tavrik')).status, 200);
  const init = JSON.parse(await nativ('vyx_init'));
  const i = init.params.findIndex((q) => q.id === 'tone');
  let anfang = null, poll = null;
  const p = await pruefstand.seite('/tavrik/index.html', async (q) => { anfang = await antwortHalten(q, 'vyx_init'); });
  try {
    await anfang.gehalten();
    const vorher = (await hole('/__stand')).werte[i];
    const box = await p.locator('.zq-regler[data-id="tone"]').boundingBox();
    const x = box.x + box.width / 2, y = box.y + box.height / 3;
    await p.mouse.move(x, y);
    await p.mouse.down();
    for (let k = 1; k <= 6; k++) await p.mouse.move(x, y + (vorher > (init.params[i].min + init.params[i].max) / 2 ? k : -k) * 8);
    await p.mouse.up();
    await warte(async () => (await p.evaluate(() => window.__nativRufe.offen.size)) === 1);
    const gezogen = (await hole('/__stand')).werte[i];
    assert.notStrictEqual(gezogen, vorher, 'the drag reached the module');
    poll = await antwortHalten(p, 'vyx_poll');
    await anfang.ende();
    await bereit(p);
    await poll.gehalten();
    assert.ok(Math.abs((await p.evaluate(() => window.__vyxWert('tone'))) - gezogen) < 1e-6, 'the knob keeps the drag');
    assert.deepStrictEqual(p.fehler, []);
  } finally {
    if (poll) await poll.ende();
    if (anfang) await anfang.ende();
    await p.close();
  }
});

test('tavrik page: the program arrows step on from the page\'s own choice while a poll is on its way', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/tavrik')).status, 200);
  const namen = JSON.parse(await nativ('vyx_init')).presets;
  const p = await pruefstand.seite('/tavrik/index.html');
  const h = await antwortHalten(p, 'vyx_poll');
  try {
    await bereit(p);
    const start = (await hole('/__stand')).programm;
    assert.ok(start + 2 < namen.length);
    await h.gehalten();
    await p.click('.ms-programme button[title="Next program"]');
    await warte(async () => (await hole('/__stand')).programm === start + 1);
    const polls = await p.evaluate(() => window.__vyxPolls);
    await h.naechste();
    await warte(async () => (await p.evaluate(() => window.__vyxPolls)) > polls);
    assert.strictEqual((await p.textContent('.ms-programm')).replace(' \u25be', ''), namen[start + 1]);
    await p.click('.ms-programme button[title="Next program"]');
    // Every call of the click answered: only the held poll is still on its way.
    await warte(async () => (await p.evaluate(() => window.__nativRufe.offen.size)) === 1);
    assert.strictEqual((await hole('/__stand')).programm, start + 2);
    await h.ende();
    await warte(async () => (await p.textContent('.ms-programm')).replace(' \u25be', '') === namen[start + 2]);
    assert.deepStrictEqual(p.fehler, []);
  } finally {
    await h.ende();
    await p.close();
  }
});

// Pictures that send a whole line or curve with each change and take it back from the
// status once the user has let it be: a poll answered before the first stroke, held past
// that quiet time and then taken, must not undo the stroke, or the second stroke, drawn on
// what the page shows, sends the curve without it. H: the picture's height; eins and zwei:
// the strokes' points in the picture (or how the status a page opened on places them);
// gemalt(a): both strokes are in the status a, whose key feld holds them.
const linienPunkt = (o, k, v) => [o.x + (k + 0.5) * o.b / 16, o.y + (12 - v) * o.h / 24];
const STRICHE = [
  { id: 'bondray', feld: 'k', H: 428, eins: [2, 3, 4, 5, 6].map((i) => [110 + (i + 0.5) * 720 / 64, 22 + 34 * 0.5]),
    zwei: [40, 41, 42, 43, 44].map((i) => [110 + (i + 0.5) * 720 / 64, 22 + 34 * 0.2]),
    gemalt: (a) => [2, 3, 4, 5, 6].every((i) => Math.abs(a.k[0][i] - 0.5) < 0.05) && [40, 41, 42, 43, 44].every((i) => Math.abs(a.k[0][i] - 0.8) < 0.05) },
  { id: 'lucenth', feld: 'k', H: 328, vorher: [[56 + 2 * 112 + 50, 20]],
    eins: [10, 12, 14, 16].map((i) => [56 + 1040 * i / 63, 40 + 250 * 0.2]), zwei: [40, 42, 44, 46].map((i) => [56 + 1040 * i / 63, 40 + 250 * 0.7]),
    gemalt: (a) => [10, 12, 14, 16].every((i) => Math.abs(a.k[2][i] - 0.8) < 0.03) && [40, 42, 44, 46].every((i) => Math.abs(a.k[2][i] - 0.3) < 0.03) },
  { id: 'teintel', feld: 'lv', H: 328, eins: [0, 1].map((k) => [470 + (k + 0.5) * 742 / 16, 24 + (14 - 2) / 21 * 128]),
    zwei: [[470 + 8.5 * 742 / 16, 24 + (14 + 3) / 21 * 128]],
    gemalt: (a) => a.lv[0] === 2 && a.lv[1] === 2 && a.lv[8] === -3 },
  { id: 'tollup', feld: 'line', spielt: 'sefiro', H: 358, eins: [linienPunkt({ x: 36, b: 1160, y: 30, h: 120 }, 0, 7)],
    zwei: [linienPunkt({ x: 36, b: 1160, y: 30, h: 120 }, 5, -5)], gemalt: (a) => a.line[0] === 7 && a.line[5] === -5 },
  { id: 'hunvey', feld: 'line', spielt: 'sefiro', H: 348, eins: [linienPunkt({ x: 36, b: 1160, y: 236, h: 54 }, 2, 9)],
    zwei: [linienPunkt({ x: 36, b: 1160, y: 236, h: 54 }, 10, -6)], gemalt: (a) => a.line[2] === 9 && a.line[10] === -6 },
  { id: 'glebra', feld: 'line', spielt: 'sefiro', H: 348, eins: [linienPunkt({ x: 36, b: 1160, y: 222, h: 64 }, 1, 8)],
    zwei: [linienPunkt({ x: 36, b: 1160, y: 222, h: 64 }, 9, -4)], gemalt: (a) => a.line[1] === 8 && a.line[9] === -4 },
  // The teeth and the water line lie where the status puts them: a tooth is sculpted away from the water.
  { id: 'kraddle', feld: 'sc', spielt: 'sefiro', H: 288, eins: (a) => kraddleZug(a, 1, -7, 7), zwei: (a) => kraddleZug(a, 2, 4.2, 6),
    gemalt: (a) => a.sc[1] === 20 && a.sc[2] === -10 },
  // A slot is sent alone when it changes: the second stroke sets slot 3 back to its old 5.
  { id: 'vintrel', feld: 'line', spielt: 'sefiro', H: 438, eins: Array.from({ length: 6 }, (_, j) => [96 + 3.5 * 55, 390 - 9 * j]),
    zwei: [[96 + 3.5 * 55, 390 - 5 * 34 / 12]], gemalt: (a) => a.line[3] === 5 },
];
function kraddleZug(a, k, dy, n) {
  const hoehe = (t) => 20 + 210 * (1 - t / 1000);
  const t = a.t.slice().sort((x, y) => y - x), w = 1 + Math.round(0.6 * (a.n - 1));
  const y0 = (hoehe(t[w - 1]) + hoehe(w < a.n ? t[w] : 0)) / 2 > 125 ? 40 : 210;
  return Array.from({ length: n }, (_, j) => [60 + (k + 0.5) * 1140 / a.n, y0 + dy * j]);
}
for (const S of STRICHE) {
  test(S.id + ' page: a poll answered before a stroke does not take it back', { skip: fehlt || false }, async () => {
    assert.strictEqual((await post('/__modul/' + S.id + (S.spielt ? '/' + S.spielt : ''))).status, 200);
    const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
    const p = await pruefstand.seite('/' + S.id + '/index.html');
    let h = null;
    try {
      await bereit(p);
      await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
      if (S.vorher) await imBild(p, 1232, S.H, S.vorher);
      const vorher = await status();
      const weg = (w) => (typeof w === 'function' ? w(vorher) : w);
      h = await antwortHalten(p, 'vyx_poll');
      await h.gehalten();
      await imBild(p, 1232, S.H, weg(S.eins));
      await warte(async () => JSON.stringify(await status()) !== JSON.stringify(vorher));
      // Past the time the picture leaves the status alone after its own last send.
      await p.waitForTimeout(700);
      const polls = await p.evaluate(() => window.__vyxPolls);
      await h.naechste();
      await warte(async () => (await p.evaluate(() => window.__vyxPolls)) > polls);
      // A few frames of the picture, which takes the status as it draws.
      await p.evaluate(() => new Promise((ok) => { let n = 0; const f = () => (++n > 5 ? ok() : requestAnimationFrame(f)); requestAnimationFrame(f); }));
      await imBild(p, 1232, S.H, weg(S.zwei));
      // Every call of the stroke answered: only the held poll is still on its way.
      await warte(async () => (await p.evaluate(() => window.__nativRufe.offen.size)) === 1);
      await h.ende();
      const a = await status();
      assert.ok(S.gemalt(a), 'both strokes: ' + JSON.stringify(a[S.feld]));
      assert.deepStrictEqual(p.fehler, []);
    } finally {
      if (h) await h.ende();
      await p.close();
    }
  });
}

// Choices of the tool rows that the kernel keeps and the status reports back: a poll
// answered before the user's choice, taken while the next one is held, must not show the
// choice from before it. waehle(p) makes the choice, gezeigt(p) reads what the row shows.
const WAHLEN = [
  { id: 'pyrrel', waehle: (p) => p.locator('.py-werkzeuge .zq-knopf', { hasText: /^DORIAN$/ }).click(),
    gezeigt: (p) => p.locator('.py-werkzeuge .zq-gruppe .zq-knopf.an').textContent(), erwartet: 'DORIAN' },
  // The menu is left, as after a click elsewhere: while it has the focus the row keeps the user's choice anyway.
  { id: 'colvane', waehle: async (p) => { await p.selectOption('.cv-skala', '4'); await p.locator('.cv-skala').evaluate((e) => e.blur()); },
    gezeigt: (p) => p.evaluate(() => document.querySelector('.cv-skala').value), erwartet: '4' },
  { id: 'grebbin', startKarte: 'Start empty',
    waehle: async (p) => { await p.click('.gb-art'); await p.locator('.zq-liste .eintrag', { hasText: /^Pad$/ }).click(); },
    gezeigt: async (p) => (await p.textContent('.gb-art')).replace(' \u25be', ''), erwartet: 'Pad' },
  { id: 'plekka', spielt: 'sefiro', waehle: (p) => p.click('.pk-hoeren'),
    gezeigt: (p) => p.evaluate(() => document.querySelector('.pk-hoeren').classList.contains('an')), erwartet: true },
  { id: 'plekka', spielt: 'sefiro', waehle: (p) => p.locator('.pk-bus .zq-knopf', { hasText: /^D$/ }).click(),
    gezeigt: (p) => p.locator('.pk-bus .zq-knopf.an').textContent(), erwartet: 'D' },
];
for (const S of WAHLEN) {
  test(S.id + ' page: a poll answered before a choice in the tool row does not show the old one', { skip: fehlt || false }, async () => {
    assert.strictEqual((await post('/__modul/' + S.id + (S.spielt ? '/' + S.spielt : ''))).status, 200);
    const p = await pruefstand.seite('/' + S.id + '/index.html');
    let h = null;
    try {
      await bereit(p);
      if (S.startKarte) await p.locator('.vyx-start .zq-knopf', { hasText: S.startKarte }).click({ timeout: 20000 });
      assert.notStrictEqual(await S.gezeigt(p), S.erwartet);
      h = await antwortHalten(p, 'vyx_poll');
      await h.gehalten();
      await S.waehle(p);
      // Every call of the choice answered: only the held poll is still on its way.
      await warte(async () => (await p.evaluate(() => window.__nativRufe.offen.size)) === 1);
      const polls = await p.evaluate(() => window.__vyxPolls);
      await h.naechste();
      await warte(async () => (await p.evaluate(() => window.__vyxPolls)) > polls);
      assert.strictEqual(await S.gezeigt(p), S.erwartet, 'the row while the next poll is on its way');
      await h.ende();
      const n = await p.evaluate(() => window.__vyxPolls);
      await warte(async () => (await p.evaluate(() => window.__vyxPolls)) > n + 3);
      assert.strictEqual(await S.gezeigt(p), S.erwartet, 'the row once the kernel has answered');
      assert.deepStrictEqual(p.fehler, []);
    } finally {
      if (h) await h.ende();
      await p.close();
    }
  });
}

// Clicks in a picture that step on from what the status shows: the next gesture of a
// step, a partial pinned or freed, the next pattern. A poll answered before the first click,
// taken before the second, must not make the second step from the state before the first.
// H: the picture's height; punkt: the click in the picture; wert(a): the stepped value in
// the status a; erwartet(w0): that value after two clicks from w0; laeuft: the host plays.
const SCHRITTE = [
  { id: 'plekka', spielt: 'sefiro', H: 230, punkt: [600 + 3 * 38 + 18, 30 + 22], wert: (a) => a.pat[3][0], erwartet: (w) => (w + 2) % 15 },
  { id: 'colvane', H: 298, punkt: [60 + 5.5 * 37.5, 245], wert: (a) => a.uPin[5], erwartet: (w) => w },
  // The kernel chooses the pattern on its script's worker, a little after the command.
  { id: 'dunvek', H: 258, punkt: [1030 + 144 + 13, 36], wert: (a) => a.muster[0], erwartet: (w) => w + 2, spaeter: true },
  // An empty slot stores, a full one recalls; the engine takes the command while it renders.
  { id: 'mulvo', H: 168, punkt: [956, 53], wert: (a) => [a.mask & 4, a.recall], erwartet: (w) => [4, w[1] + 1], spaeter: true, laeuft: true },
];
for (const S of SCHRITTE) {
  test(S.id + ' page: a poll answered before a click in the picture does not make the next click step from before it', { skip: fehlt || false }, async () => {
    assert.strictEqual((await post('/__modul/' + S.id + (S.spielt ? '/' + S.spielt : ''))).status, 200);
    const wert = async () => JSON.stringify(S.wert(JSON.parse(await nativ('vyx_poll')).anz));
    const p = await pruefstand.seite('/' + S.id + '/index.html');
    let h = null;
    try {
      await bereit(p);
      await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
      if (S.laeuft) await post('/__spiele/an');
      const w0 = await warte(async () => { const w = await wert(); return /^[-\d,[\]]+$/.test(w) ? w : null; });
      h = await antwortHalten(p, 'vyx_poll');
      await h.gehalten();
      await imBild(p, 1232, S.H, [S.punkt]);
      await warte(async () => (await p.evaluate(() => window.__nativRufe.offen.size)) === 1);
      const w1 = await warte(async () => { const w = await wert(); return w !== w0 ? w : null; });
      const polls = await p.evaluate(() => window.__vyxPolls);
      await h.naechste();
      await warte(async () => (await p.evaluate(() => window.__vyxPolls)) > polls);
      await p.evaluate(() => new Promise((ok) => { let n = 0; const f = () => (++n > 5 ? ok() : requestAnimationFrame(f)); requestAnimationFrame(f); }));
      await imBild(p, 1232, S.H, [S.punkt]);
      await warte(async () => (await p.evaluate(() => window.__nativRufe.offen.size)) === 1);
      if (S.spaeter) await warte(async () => (await wert()) !== w1, 5000).catch(() => { /* the assertion says it */ });
      assert.strictEqual(await wert(), JSON.stringify(S.erwartet(JSON.parse(w0))), 'two clicks from ' + w0);
      await h.ende();
      assert.deepStrictEqual(p.fehler, []);
    } finally {
      if (h) await h.ende();
      if (S.laeuft) await post('/__spiele/aus');
      await p.close();
    }
  });
}

// colvane: a gain dragged on a partial's bar stays drawn at its height while a poll answered
// before the drag is on its way, and the kernel keeps it. Partial 5's bar lies at x 247.5 to
// 285, its 0 dB line at y 106; +9 dB is at y 46.
test('colvane page: a bar dragged to a gain keeps it while an older poll arrives', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/colvane')).status, 200);
  const p = await pruefstand.seite('/colvane/index.html');
  let h = null;
  try {
    await bereit(p);
    await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
    await warte(async () => { const a = await p.evaluate(() => window.__vyxAnz); return a && Array.isArray(a.uDb) && a.uDb[5] === 0; });
    // Whether the bar fills the point halfway between 0 and +9 dB (the ground there is dark).
    const gefuellt = () => p.evaluate(() => {
      const cv = document.querySelector('canvas.mxg-canvas'), c = cv.getContext('2d'), m = c.getTransform();
      const d = c.getImageData(Math.round(254 * m.a), Math.round(76 * m.d), 1, 1).data;
      return d[1] > 120 && d[2] > 120;
    });
    const frames = () => p.evaluate(() => new Promise((ok) => { let n = 0; const f = () => (++n > 5 ? ok() : requestAnimationFrame(f)); requestAnimationFrame(f); }));
    assert.strictEqual(await gefuellt(), false, 'the bar at 0 dB');
    h = await antwortHalten(p, 'vyx_poll');
    await h.gehalten();
    await imBild(p, 1232, 298, [[256, 106], [256, 76], [256, 46]]);
    await warte(async () => (await p.evaluate(() => window.__nativRufe.offen.size)) === 1);
    await warte(async () => JSON.parse(await nativ('vyx_poll')).anz.uDb[5] === 9);
    const polls = await p.evaluate(() => window.__vyxPolls);
    await h.naechste();
    await warte(async () => (await p.evaluate(() => window.__vyxPolls)) > polls);
    await frames();
    assert.strictEqual(await gefuellt(), true, 'the bar while the next poll is on its way');
    await h.ende();
    const n = await p.evaluate(() => window.__vyxPolls);
    await warte(async () => (await p.evaluate(() => window.__vyxPolls)) > n + 3);
    await frames();
    assert.strictEqual(await gefuellt(), true, 'the bar once the kernel has answered');
    assert.deepStrictEqual(p.fehler, []);
  } finally {
    if (h) await h.ende();
    await p.close();
  }
});

test('nebbin page: non-ASCII scale names and program categories are shown as written', { skip: fehlt || false }, async () => {
  await post('/__modul/nebbin');
  const D = await daten('nebbin');
  const skala = D.params.findIndex((q) => q.id === 'skala');
  const folgen = D.params.findIndex((q) => q.id === 'folgen');
  const zeile = D.params[skala].auswahl.findIndex((t) => /[^\x00-\x7f]/.test(t));
  assert.ok(zeile >= 0, 'the library has a non-ASCII name');
  const name = D.params[skala].auswahl[zeile];
  await nativ('vyx_set', [folgen, 0]);
  await nativ('vyx_set', [skala, zeile]);
  const p = await pruefstand.seite('/nebbin/index.html');
  await bereit(p);
  await warte(async () => (await p.textContent('.ms-zelle[data-id="skala"] .zq-auswahl')).replace(' \u25be', '') === name);
  await warte(async () => (await p.textContent('.ms-status')).includes(name));
  await p.locator('.ms-programm').click();
  const gruppen = await p.locator('.zq-liste .gruppe').allTextContents();
  const erwartet = D.programme.map((q) => q.kategorie).filter((k, n, a) => k && k !== a[n - 1]);
  assert.ok(erwartet.length > 1, 'the programs have categories');
  assert.deepStrictEqual(gruppen, erwartet);
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// stoquin's picture is a control: dragging the pad point moves Morph X and Y, dragging an
// anchor moves its amplitude and duration, each drag one gesture per row it changes.
test('stoquin page: the pad point and an anchor are dragged in the picture', { skip: fehlt || false }, async () => {
  await post('/__modul/stoquin');
  const init = JSON.parse(await nativ('vyx_init'));
  const i = (id) => init.params.findIndex((q) => q.id === id);
  const p = await pruefstand.seite('/stoquin/index.html');
  await bereit(p);
  const box = await p.locator('canvas.mxg-canvas').boundingBox();
  const bei = (x, y) => [box.x + x * box.width / 1232, box.y + y * box.height / 208];
  async function ziehe(von, nach) {
    await p.mouse.move(...bei(...von));
    await p.mouse.down();
    for (let k = 1; k <= 8; k++) await p.mouse.move(...bei(von[0] + (nach[0] - von[0]) * k / 8, von[1] + (nach[1] - von[1]) * k / 8));
    await p.mouse.up();
  }
  const griffe = async (id) => (await hole('/__stand')).protokoll.filter((z) => z.endsWith(' ' + i(id)));

  // Pad centre (50 / 50) to three quarters right and up.
  await ziehe([139, 103], [183.5, 58.5]);
  const s = await warte(async () => { const s = await hole('/__stand'); return Math.abs(s.werte[i('xyy')] - 75) < 3 ? s : null; });
  assert.ok(Math.abs(s.werte[i('xyx')] - 75) < 3, 'Morph X ' + s.werte[i('xyx')]);
  await warte(async () => (await griffe('xyy')).length === 2);
  for (const id of ['xyx', 'xyy']) assert.deepStrictEqual(await griffe(id), ['begin ' + i(id), 'end ' + i(id)], id);

  // The first anchor: up by a quarter of the wave's height and to the right.
  const vorher = (await hole('/__stand')).werte;
  await ziehe([514, 96], [544, 55]);
  const n = await warte(async () => { const s = await hole('/__stand'); return s.werte[i('gd0')] !== vorher[i('gd0')] ? s : null; });
  assert.ok(n.werte[i('ga0')] > vorher[i('ga0')] + 0.3, 'anchor amplitude ' + vorher[i('ga0')] + ' -> ' + n.werte[i('ga0')]);
  assert.ok(n.werte[i('gd0')] > vorher[i('gd0')] + 0.3, 'anchor duration ' + vorher[i('gd0')] + ' -> ' + n.werte[i('gd0')]);
  await warte(async () => (await griffe('gd0')).length === 2);
  for (const id of ['ga0', 'gd0']) assert.deepStrictEqual(await griffe(id), ['begin ' + i(id), 'end ' + i(id)], id);
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// Pictures that are controls: a press or drag at (x, y) of the picture's own coordinates.
async function imBild(p, breite, hoehe, weg) {
  const box = await p.locator('canvas.mxg-canvas').boundingBox();
  const bei = ([x, y]) => [box.x + x * box.width / breite, box.y + y * box.height / hoehe];
  await p.mouse.move(...bei(weg[0]));
  await p.mouse.down();
  for (let k = 1; k < weg.length; k++) await p.mouse.move(...bei(weg[k]));
  await p.mouse.up();
}

// bruntar: the strike point is dragged along the strings, one gesture.
test('bruntar page: the strike point is dragged along the strings', { skip: fehlt || false }, async () => {
  await post('/__modul/bruntar');
  const init = JSON.parse(await nativ('vyx_init'));
  const i = init.params.findIndex((q) => q.id === 'pos');
  const p = await pruefstand.seite('/bruntar/index.html');
  await bereit(p);
  const vorher = await hole('/__stand'), von = vorher.werte[i], nach = von < 0.5 ? von + 0.4 : von - 0.4;
  const griffe = async () => (await hole('/__stand')).protokoll.slice(vorher.protokoll.length).filter((z) => z.endsWith(' ' + i));
  // The strings run from x 28 to 760.
  await imBild(p, 1232, 168, Array.from({ length: 9 }, (_, k) => [28 + 732 * (von + (nach - von) * k / 8), 80]));
  await warte(async () => Math.abs((await hole('/__stand')).werte[i] - nach) < 0.02);
  await warte(async () => (await griffe()).length === 2);
  assert.deepStrictEqual(await griffe(), ['begin ' + i, 'end ' + i]);
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// mulvo: a click on an empty snapshot slot stores into it (the status mask gains its bit), a
// second click recalls it (the recall count grows), and a cell of the mode bank gives its
// channel that filter row.
test('mulvo page: snapshot slots store and recall, the mode bank takes a row', { skip: fehlt || false }, async () => {
  await post('/__modul/mulvo');
  const init = JSON.parse(await nativ('vyx_init'));
  const p = await pruefstand.seite('/mulvo/index.html');
  await bereit(p);
  const anz = () => p.evaluate(() => window.__vyxAnz);
  const vorher = await warte(async () => { const a = await anz(); return a && Number.isInteger(a.mask) ? a : null; });
  assert.strictEqual(vorher.mask & 4, 0, 'slot 3 starts empty');
  // The engine takes commands while it renders.
  await post('/__spiele/an');
  try {
    // Slot 3 is the third cell of the upper row (x 938..975, y 27..79).
    await imBild(p, 1232, 168, [[956, 53]]);
    await warte(async () => ((await anz()).mask & 4) === 4, 8000);
    await imBild(p, 1232, 168, [[956, 53]]);
    await warte(async () => (await anz()).recall > vorher.recall, 8000);
    assert.strictEqual((await anz()).mask, vorher.mask | 4, 'a recall keeps the slots');
  } finally {
    await post('/__spiele/aus');
  }
  // Channel 2, row 5 (rows 34.2 wide from x 116, channels 17 high from y 10).
  const ch2 = init.params.findIndex((q) => q.id === 'csg_p9');
  await imBild(p, 1232, 168, [[116 + 4.5 * 34.2, 10 + 1.5 * 17]]);
  await warte(async () => (await hole('/__stand')).werte[ch2] === 5);
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// tavrik and fennik: the pickups drag the width; tavrik's edge key drags the spot, fennik's
// drive point is dragged along its line. Each drag is one gesture. On a square 16 x 16
// plate at x 40, y 14, 180 wide, the right pickup sits at 40 + 180 (0.37 + 0.22 width) and
// fennik's drive point of spot p at 40 + 180 ((0.4 p + 0.5) 17 + 0.35) / 17, 14 + 180 ((0.3 p + 0.5) 17 + 0.2) / 17;
// tavrik's edge key (48 + 72 spot) sits on the key map at 470 + 390 (key - 24) / 84, y 24.
for (const [id, zweiter] of [
  ['tavrik', { id: 'spot', von: 0.2, nach: 0.75, weg: (v) => [470 + 390 * (24 + 72 * v) / 84, 24] }],
  ['fennik', { id: 'spot', von: 0.2, nach: 0.8, weg: (v) => [40 + 180 * ((0.4 * v + 0.5) * 17 + 0.35) / 17, 14 + 180 * ((0.3 * v + 0.5) * 17 + 0.2) / 17] }],
]) {
  test(id + ' page: the pickups and the ' + (id === 'tavrik' ? 'edge key' : 'drive point') + ' are dragged in the picture', { skip: fehlt || false }, async () => {
    await post('/__modul/' + id);
    const init = JSON.parse(await nativ('vyx_init'));
    const i = (q) => init.params.findIndex((r) => r.id === q);
    for (const [q, v] of [['shape', 0], ['eco', 0], ['width', 0.2], [zweiter.id, zweiter.von]]) await nativ('vyx_set', [i(q), v]);
    const p = await pruefstand.seite('/' + id + '/index.html');
    await bereit(p);
    const griffe = async (q) => (await hole('/__stand')).protokoll.filter((z) => z.endsWith(' ' + i(q)));
    const ziehe = async (q, weg, ziel) => {
      const vorher = (await griffe(q)).length;   // the sets above are steps of their own
      await imBild(p, 1232, 208, Array.from({ length: 9 }, (_, k) => weg(0.2 + (ziel - 0.2) * k / 8)));
      await warte(async () => Math.abs((await hole('/__stand')).werte[i(q)] - ziel) < 0.02)
        .catch(async () => assert.fail(q + ' is ' + (await hole('/__stand')).werte[i(q)] + ', not ' + ziel));
      await warte(async () => (await griffe(q)).length === vorher + 2);
      assert.deepStrictEqual((await griffe(q)).slice(vorher), ['begin ' + i(q), 'end ' + i(q)], q);
    };
    await ziehe('width', (w) => [40 + 180 * (0.37 + 0.22 * w), 14 + 180 * (0.44 + 0.14 * w)], 0.8);
    await ziehe(zweiter.id, zweiter.weg, zweiter.nach);
    assert.deepStrictEqual(p.fehler, []);
    await p.close();
  });
}

async function waehleProgramm(p, name) {
  await p.locator('.ms-programm').click();
  await p.locator('.zq-liste .eintrag', { hasText: genau(name) }).first().click();
}

// glimmet: a stroke across outline A paints its points, which reach the engine as one
// "kurve" command per change (the status's outline and its version follow); the button
// under outline B (x 570..680, y 176..194) restores both default outlines. Outline A spans
// x 40..340, y 30..168.
test('glimmet page: an outline is painted in the picture and the defaults come back', { skip: fehlt || false }, async () => {
  await post('/__modul/glimmet');
  const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
  const vorher = await status();
  const p = await pruefstand.seite('/glimmet/index.html');
  await bereit(p);
  const punkt = (i, v) => [40 + (i + 0.5) * 300 / 16, 30 + 138 * (1 - v)];
  await imBild(p, 1232, 208, Array.from({ length: 16 }, (_, i) => punkt(i, 0.9 - 0.7 * i / 15)));
  const a = await warte(async () => { const a = await status(); return Math.abs(a.k[0][15] - 0.2) < 0.03 ? a : null; })
    .catch(async () => assert.fail('outline A is ' + JSON.stringify((await status()).k[0])));
  assert.ok(a.kv > vorher.kv, 'the outline version moved: ' + vorher.kv + ' -> ' + a.kv);
  a.k[0].forEach((v, i) => assert.ok(Math.abs(v - (0.9 - 0.7 * i / 15)) < 0.03, 'point ' + i + ': ' + v));
  assert.deepStrictEqual(a.k[1], vorher.k[1], 'outline B is untouched');
  // The state text carries the painted outline.
  const text = await nativ('vyx_zustand');
  assert.ok(text.startsWith('glimmet1;') && Math.abs(parseFloat(text.slice(9)) - 0.9) < 0.03, text);
  await imBild(p, 1232, 208, [[380 + 300 - 55, 185]]);
  const b = await warte(async () => { const b = await status(); return b.kv > a.kv ? b : null; });
  assert.deepStrictEqual(b.k, vorher.k, 'both default outlines');
  // The same command straight through the natives: a bad text changes nothing.
  for (const falsch of ['2:0,0,0', '0:1,2', '0:' + Array(16).fill('x').join(',')]) await nativ('vyx_extra', ['kurve', falsch]);
  await nativ('vyx_extra', ['kurve', '1:' + Array(16).fill('0.25').join(',')]);
  const c = await warte(async () => { const c = await status(); return c.kv > b.kv ? c : null; });
  assert.strictEqual(c.kv, b.kv + 1, 'only the good command counted');
  assert.deepStrictEqual(c.k[1], Array(16).fill(0.25));
  // A program brings its own outlines: "Tessera" steps from 1 to 0.2 after point 3 and from 1 to 0.3 after point 7.
  await waehleProgramm(p, 'Tessera');
  const d = await warte(async () => { const d = await status(); return d.kv > c.kv ? d : null; });
  assert.deepStrictEqual(d.k, [0, 1].map((k) => Array.from({ length: 16 }, (_, i) => (i < 4 + 4 * k ? 1 : [0.2, 0.3][k]))));
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// caddrow: steps are painted in the picture's mask (one "mask" command, no undo step), the
// dice make a new mask or a new note order, undo takes each back, the default
// mask returns. The mask spans x 40..744 (16 steps of 44), y 26..146; the four buttons
// (dice pattern, dice notes, undo, default) sit at x 780..904, 32 apart from y 26.
test('caddrow page: the step mask is painted, diced, undone and set back in the picture', { skip: fehlt || false }, async () => {
  await post('/__modul/caddrow');
  const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
  const gleich = (m) => async () => { const a = await status(); return JSON.stringify(a.mask) === JSON.stringify(m) ? a : null; };
  const vorgabe = [1, 0.5, 0.5, 0.5, 0.8, 0.5, 0.5, 0.5, 1, 0.5, 0.5, 0.5, 0.8, 0.5, 0.5, 0.5];
  const vorher = await status();
  assert.deepStrictEqual(vorher.mask, vorgabe);
  const p = await pruefstand.seite('/caddrow/index.html');
  await bereit(p);
  const schritt = (k, v) => [40 + (k + 0.5) * 44, 26 + 120 * (1 - v)];
  const knopf = async (n) => imBild(p, 1232, 178, [[842, 39 + 32 * n]]);

  // Step 2 becomes a rest, step 3 an accent.
  await imBild(p, 1232, 178, [schritt(1, 0.05)]);
  await imBild(p, 1232, 178, [schritt(2, 0.95)]);
  const gemalt = vorgabe.map((v, k) => (k === 1 ? 0 : k === 2 ? 1 : v));
  const a = await warte(gleich(gemalt)).catch(async () => assert.fail('mask ' + JSON.stringify((await status()).mask)));
  assert.strictEqual(a.undo, 0, 'painting is no undo step');

  await knopf(0);
  const b = await warte(async () => { const b = await status(); return b.undo === 1 ? b : null; });
  const pausen = b.mask.filter((v) => v < 0.2).length;
  assert.ok(pausen >= 4 && pausen <= 6 && b.mask[0] >= 0.8, 'a diced mask: ' + JSON.stringify(b.mask));
  await knopf(2);
  assert.strictEqual((await warte(gleich(gemalt))).undo, 0, 'undo brings the painted mask back');

  // Dice notes is an undo step too; the note order and seed it picks come back to the host
  // as parameter echoes on the message thread, which this server does not run.
  await knopf(1);
  await warte(async () => (await status()).undo === 1);
  await knopf(2);
  // The mask stands through the note dice, so only the undo count shows that the undo arrived.
  const e = await warte(async () => { const e = await status(); return e.undo === 0 ? e : null; })
    .catch(async () => assert.fail('undo count ' + (await status()).undo));
  assert.deepStrictEqual(e.mask, gemalt, 'undoing the note dice keeps the painted mask');

  await knopf(3);
  assert.strictEqual((await warte(gleich(vorgabe))).undo, 1, 'the default mask can be undone');

  // Straight through the natives: texts that are not sixteen numbers change nothing.
  const mv = (await status()).mv;
  for (const falsch of ['1,2,3', Array(16).fill('nan').join(','), '', Array(16).fill('0,5').join(';')]) await nativ('vyx_extra', ['mask', falsch]);
  await nativ('vyx_extra', ['mask', Array(16).fill('2').join(',')]);
  const c = await warte(gleich(Array(16).fill(1)));
  assert.strictEqual(c.mv, mv + 1, 'only the good command counted');
  // A program brings its own mask: "Offbeat Stab" plays the eight off-beat sixteenths as accents.
  await waehleProgramm(p, 'Offbeat Stab');
  await warte(gleich(Array.from({ length: 16 }, (_, k) => k % 2)));
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// dunvek: the page's tools reach the figure functions the kernel allows and no others, the
// play log and the user library answer through the real natives, and a step set in the
// picture reaches its parameter.
test('dunvek page: figure tools, play log and user library over the real natives', { skip: fehlt || false }, async () => {
  await post('/__modul/dunvek');
  const init = JSON.parse(await nativ('vyx_init'));
  const index = (id) => init.params.findIndex((q) => q.id === id);
  const wert = async (id) => JSON.parse(await nativ('vyx_poll')).w[index(id)];
  const anz = async () => JSON.parse(await nativ('vyx_poll')).anz;
  const p = await pruefstand.seite('/dunvek/index.html');
  await bereit(p);
  // The host runs blocks (a held chord goes to the figure's keys, which play nothing), so
  // parameters reach the kernel and the script's time moves.
  await post('/__spiele/an');
  try {
    await warte(async () => { const a = await anz(); return a && Array.isArray(a.figur) && a.user && Array.isArray(a.user.sounds); });
    // Move the figure right: the rest in step 2 moves to step 3, and one undo step is counted.
    await nativ('vyx_set', [index('s2_stufe'), 0]);
    // The script has the rest once its figure shows it (the set travels with the next block).
    await warte(async () => (await anz()).figur[2] === -1);
    await nativ('vyx_extra', ['fn', 'folge_schieben 1']);
    await warte(async () => (await anz()).status === 'Figure moved one step to the right.');
    // (The host takes the script's writes on its message loop, which this server does not run: the figure shows them.)
    await warte(async () => { const f = (await anz()).figur; return f[3] === -1 && f[2] !== -1; });
    await warte(async () => { const a = await anz(); return Array.isArray(a.undo) && a.undo[0] === 1; });
    // A script function off the list changes nothing.
    await nativ('vyx_extra', ['fn', 'pwahl 5']);
    await nativ('vyx_extra', ['fn', 'folge_umkehren']);
    await warte(async () => { const a = await anz(); return a.undo[0] === 2 && a.status === 'Figure reversed.'; });
    // The play log: on, empty without a transport, as a JSON array.
    await nativ('vyx_extra', ['log', '1']);
    assert.strictEqual(await nativ('vyx_hole', [1]), '[]');
    // The user library: save, list, delete.
    const eintrag = JSON.stringify({ n: 'Page Sound', w: { y_cut: 500 } });
    await nativ('vyx_extra', ['usave', 'sounds\tPage Sound\t' + eintrag]);
    await warte(async () => (await anz()).user.sounds.includes(eintrag));
    assert.ok(fs.existsSync(path.join(process.env.VYXDUNVEK_USER_WURZEL, 'sounds', 'Page Sound.json')));
    await p.waitForFunction(() => document.querySelector('.ms-status').textContent.includes('library 1 sounds'), null, { timeout: 15000 });
    await nativ('vyx_extra', ['udel', 'sounds\tPage Sound']);
    await warte(async () => (await anz()).user.sounds.length === 0);
    // A step's degree set in the picture: a press near the top of step 1 makes it the learned approach.
    const box = await p.locator('canvas.mxg-canvas').boundingBox();
    const fx = box.width / 1232, fy = box.height / 258;
    await p.mouse.click(box.x + (40 + 10) * fx, box.y + (26 + 4) * fy);
    await warte(async () => (await wert('s1_stufe')) === 12);
  } finally {
    await post('/__spiele/aus');
  }
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// dunvek's user library on its page: the row below the picture reads the folder again when
// the page opens, saves under the name typed, shows every entry (not only the first eight),
// marks favourites, deletes, and loads an entry past the parameters a closed lock holds; the
// pattern chooser in the picture shows the chosen pattern's name.
test('dunvek page: the user library row and the pattern chooser over the real natives', { skip: fehlt || false }, async () => {
  await post('/__modul/dunvek');
  const wurzel = process.env.VYXDUNVEK_USER_WURZEL;
  const init = JSON.parse(await nativ('vyx_init'));
  const index = (id) => init.params.findIndex((q) => q.id === id);
  const wert = async (id) => JSON.parse(await nativ('vyx_poll')).w[index(id)];
  const anz = async () => JSON.parse(await nativ('vyx_poll')).anz;
  // Another instance wrote a sound after this kernel read the folder.
  await warte(async () => { const a = await anz(); return a && a.user && Array.isArray(a.user.sounds); });
  fs.mkdirSync(path.join(wurzel, 'sounds'), { recursive: true });
  fs.writeFileSync(path.join(wurzel, 'sounds', 'From Elsewhere.json'), JSON.stringify({ n: 'From Elsewhere', w: { y_cut: 500, wt_split: 200 } }));
  const p = await pruefstand.seite('/dunvek/index.html');
  await bereit(p);
  const eintrag = (name) => p.locator('.dv-eintrag[data-name="' + name + '"]');
  // The page loads an entry past the locks it shows: a lock set here, beside the page, counts
  // for a load once the page's own poll brought it, which on a loaded machine can come after
  // the host reads it.
  const seiteHoert = (id, v) => warte(async () => (await p.evaluate((i) => window.__vyxWert(i), id)) === v);
  await eintrag('From Elsewhere').waitFor({ timeout: 15000 });
  // Saved under the name typed.
  await p.fill('.dv-name', 'Deep One');
  await p.getByRole('button', { name: 'Save sound' }).click();
  await eintrag('Deep One').waitFor({ timeout: 15000 });
  assert.ok(fs.existsSync(path.join(wurzel, 'sounds', 'Deep One.json')));
  assert.strictEqual(JSON.parse(fs.readFileSync(path.join(wurzel, 'sounds', 'Deep One.json'), 'utf8')).n, 'Deep One');
  // Twelve patterns more: every entry is there, the last one too.
  for (let i = 1; i <= 12; i++)
    await nativ('vyx_extra', ['usave', 'patterns\tLine ' + String(i).padStart(2, '0') + '\t' + JSON.stringify({ n: 'Line ' + String(i).padStart(2, '0'), w: { len: 4 } })]);
  await eintrag('Line 12').waitFor({ timeout: 15000 });
  assert.strictEqual(await p.locator('.dv-eintrag').count(), 14);
  await eintrag('Line 12').scrollIntoViewIfNeeded();
  assert.ok(await eintrag('Line 12').locator('.dv-laden').isVisible());
  // A favourite mark goes into favorites.json and shows on the entry.
  await eintrag('Deep One').locator('.dv-fav').click();
  await warte(async () => { try { return JSON.parse(fs.readFileSync(path.join(wurzel, 'favorites.json'), 'utf8')).sounds.includes('Deep One'); } catch (e) { return false; } });
  await warte(async () => (await eintrag('Deep One').locator('.dv-fav').textContent()) === '\u2605');
  // With the sound's lock closed an entry leaves the sound alone and sets the weight.
  await nativ('vyx_set', [index('y_cut'), 3000]);
  await nativ('vyx_set', [index('lock_sound'), 1]);
  await seiteHoert('lock_sound', 1);
  await eintrag('From Elsewhere').locator('.dv-laden').click();
  await warte(async () => (await wert('wt_split')) === 200);
  assert.strictEqual(await wert('y_cut'), 3000);
  await nativ('vyx_set', [index('lock_sound'), 0]);
  await seiteHoert('lock_sound', 0);
  await eintrag('From Elsewhere').locator('.dv-laden').click();
  await warte(async () => (await wert('y_cut')) === 500);
  // Deleted: the file and its row are gone.
  await eintrag('From Elsewhere').locator('.dv-weg').click();
  await eintrag('From Elsewhere').waitFor({ state: 'detached', timeout: 15000 });
  assert.ok(!fs.existsSync(path.join(wurzel, 'sounds', 'From Elsewhere.json')));
  // The pattern chooser: the next pattern is the first, by its name.
  const box = await p.locator('canvas.mxg-canvas').boundingBox();
  const fx = box.width / 1232, fy = box.height / 258;
  await p.mouse.click(box.x + (1030 + 144 + 13) * fx, box.y + (26 + 10) * fy);
  await warte(async () => JSON.stringify((await anz()).muster) === JSON.stringify([0, 'Basics', 'Root 8ths', 135]));
  // Its description comes with it for the chooser to show.
  assert.strictEqual((await anz()).beschreibung, 'Eighths on the root with the first one accented: the plain start to build a figure from.');
  await p.mouse.click(box.x + (1030 + 13) * fx, box.y + (26 + 10) * fy);
  await warte(async () => (await anz()).muster[0] === 134);
  fs.mkdirSync(path.dirname(artefakt('dunvek-bibliothek.png')), { recursive: true });
  await p.screenshot({ path: artefakt('dunvek-bibliothek.png') });
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// quessa: the engine's beat clock runs without a transport, so under a held chord the
// swell dips on every beat and the scrub stutters on its grid; a freeze holds the slice.
// The status line and the picture say so.
test('quessa page: the swell and the scrub\'s decisions reach the page while it plays', { skip: fehlt || false }, async () => {
  await post('/__modul/quessa');
  const init = JSON.parse(await nativ('vyx_init'));
  const setze = async (id, v) => nativ('vyx_set', [init.params.findIndex((q) => q.id === id), v]);
  for (const [id, v] of [['swell', 100], ['swell_rate', 0], ['swell_shape', 0], ['scrub', 100], ['scrub_size', 0],
    ['scrub_chance', 100], ['scrub_reverse', 0], ['scrub_stutter', 100]]) await setze(id, v);
  const p = await pruefstand.seite('/quessa/index.html');
  await bereit(p);
  const anz = () => p.evaluate(() => window.__vyxAnz);
  await post('/__spiele/an');
  try {
    await warte(async () => (await anz()).sc === 3, 8000);
    await warte(async () => (await p.textContent('.ms-status')).includes('tape stutter'));
    await warte(async () => (await anz()).sw < 0.5, 8000);
    await warte(async () => (await anz()).sw > 0.8, 8000);
    await setze('scrub_freeze', 1);
    await warte(async () => (await anz()).sc === 7, 8000);
    await warte(async () => (await p.textContent('.ms-status')).includes('frozen'));
    await setze('scrub', 0);
    await warte(async () => (await p.textContent('.ms-status')).includes('tape off'));
  } finally {
    await post('/__spiele/aus');
  }
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// parvex: the lyric row shows the lyrics the kernel holds, sends what is typed as one
// "text" command (the state text follows), and its buttons jump the next note's syllable
// and release every voice while a chord plays; a reload shows the lyrics again.
// The row takes the lyrics the kernel holds once, when the page opens: an answer asked for
// before the user typed into the row, and come after the typed lyrics were sent, must not
// put the old lyrics back over them.
test('parvex page: lyrics typed before the kernel\'s lyrics came keep their place in the row', { skip: fehlt || false }, async () => {
  await post('/__modul/parvex');
  await nativ('vyx_extra', ['text', 'la la la la']);
  let h = null;
  const p = await pruefstand.seite('/parvex/index.html', async (q) => { h = await antwortHalten(q, 'vyx_zustand'); });
  try {
    assert.strictEqual(await h.gehalten(), 'la la la la');
    const feld = p.locator('.pv-text');
    await feld.fill('do re mi');
    await feld.press('Tab');
    await warte(async () => (await nativ('vyx_zustand')) === 'do re mi');
    await h.ende();
    await bereit(p);
    const polls = await p.evaluate(() => window.__vyxPolls);
    await warte(async () => h.zahl() === 1 && (await p.evaluate(() => window.__vyxPolls)) > polls + 3);
    assert.strictEqual(await feld.inputValue(), 'do re mi');
    assert.strictEqual(await nativ('vyx_zustand'), 'do re mi');
    assert.deepStrictEqual(p.fehler, []);
  } finally {
    if (h) await h.ende();
    await p.close();
  }
});

// The arrows of the lyric row jump from the next syllable the status shows, and the voice
// takes a jump with a later block: a poll answered before the first click, taken before the
// second, must not make the second jump from the syllable before the first.
test('parvex page: the syllable arrows step on from the jump asked for while a poll is on its way', { skip: fehlt || false }, async () => {
  await post('/__modul/parvex');
  await nativ('vyx_extra', ['text', 'do re mi fa so la']);
  const naechste = async () => JSON.parse(await nativ('vyx_poll')).anz.naechste;
  const p = await pruefstand.seite('/parvex/index.html');
  let h = null;
  await post('/__spiele/an');
  try {
    await bereit(p);
    // The chord sings one syllable and holds it.
    const n0 = await warte(async () => { const a = JSON.parse(await nativ('vyx_poll')).anz; return a.silbe >= 0 && a.gehalten > 0 ? [a.naechste] : null; }, 8000)
      .then((n) => n[0]);
    await warte(async () => (await p.evaluate(() => window.__vyxAnz && window.__vyxAnz.naechste)) === n0);
    h = await antwortHalten(p, 'vyx_poll');
    await h.gehalten();
    await p.click('.pv-vor');
    await warte(async () => (await naechste()) === (n0 + 1) % 6, 8000);
    const polls = await p.evaluate(() => window.__vyxPolls);
    await h.naechste();
    await warte(async () => (await p.evaluate(() => window.__vyxPolls)) > polls);
    await p.click('.pv-vor');
    await warte(async () => (await p.evaluate(() => window.__nativRufe.offen.size)) === 1);
    await warte(async () => (await naechste()) !== (n0 + 1) % 6, 3000).catch(() => { /* the assertion says it */ });
    assert.strictEqual(await naechste(), (n0 + 2) % 6, 'two steps on from ' + n0);
    await h.ende();
    assert.deepStrictEqual(p.fehler, []);
  } finally {
    if (h) await h.ende();
    await post('/__spiele/aus');
    await p.close();
  }
});

test('parvex page: lyrics typed in the row are sung, jumped through and kept', { skip: fehlt || false }, async () => {
  await post('/__modul/parvex');
  const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
  await nativ('vyx_extra', ['text', 'la la la la']);
  const p = await pruefstand.seite('/parvex/index.html');
  await bereit(p);
  const feld = p.locator('.pv-text');
  await warte(async () => (await feld.inputValue()) === 'la la la la');
  // Typed lyrics reach the kernel once, on Enter; the byte count is the UTF-8 length.
  const lyrik = 'do re mi fa so';
  await feld.fill(lyrik);
  await feld.press('Enter');
  await warte(async () => (await nativ('vyx_zustand')) === lyrik);
  assert.strictEqual((await p.textContent('.pv-bytes')).trim(), '14 bytes');
  await feld.fill('sing s\u00fc\u00df');
  assert.strictEqual((await p.textContent('.pv-bytes')).trim(), '10 bytes');
  await feld.fill(lyrik);
  await feld.press('Enter');
  // Typed lyrics come back as typed after a reload, also where they read as JSON or leave ASCII.
  for (const t of ['s\u00fc\u00df und sch\u00f6n', '123', '[1, 2]', 'null', '"do" re']) {
    await feld.fill(t);
    await feld.press('Enter');
    await warte(async () => (await nativ('vyx_zustand')) !== lyrik);
    await p.reload();
    await bereit(p);
    await warte(async () => (await p.locator('.pv-text').inputValue()) === t)
      .catch(async () => assert.fail(JSON.stringify(t) + ' came back as ' + JSON.stringify(await p.locator('.pv-text').inputValue())));
    await feld.fill(lyrik);
    await feld.press('Enter');
    await warte(async () => (await nativ('vyx_zustand')) === lyrik);
  }
  await post('/__spiele/an');
  try {
    // Five sung syllables: the chord sings one, the next note sings the one after it.
    const a = await warte(async () => { const a = await status(); return a.silbe >= 0 && a.gehalten > 0 ? a : null; }, 8000);
    assert.strictEqual(a.naechste, (a.silbe + 1) % 5, JSON.stringify(a));
    await warte(async () => (await p.textContent('.ms-status')).includes('syllable ' + (a.silbe + 1)));
    // Before the first syllable comes the last.
    for (const [knopf, ziel] of [['.pv-vor', (a.naechste + 1) % 5], ['.pv-zurueck', a.naechste], ['.pv-anfang', 0], ['.pv-zurueck', 4]]) {
      await p.click(knopf);
      await warte(async () => (await status()).naechste === ziel, 8000)
        .catch(async () => assert.fail(knopf + ': next is ' + (await status()).naechste + ', not ' + ziel));
      // The arrows step from what the page last heard.
      await warte(async () => (await p.evaluate(() => window.__vyxAnz.naechste)) === ziel);
    }
    await p.click('.pv-panik');
    await warte(async () => { const b = await status(); return b.gehalten === 0 && b.phase === 0; }, 8000);
  } finally {
    await post('/__spiele/aus');
  }
  assert.strictEqual(await nativ('vyx_zustand'), lyrik, 'the jumps and the panic keep the lyrics');
  await p.reload();
  await bereit(p);
  await warte(async () => (await p.locator('.pv-text').inputValue()) === lyrik);
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// vesk: a press on an oscillator of a swarm mutes it (its bit in the swarm's mute mask, one
// gesture), a second press opens it again. Swarm 1's line runs at y 44 from x 40, 420 wide
// over 8 .. 4800 Hz on a log scale.
test('vesk page: an oscillator of a swarm is muted and opened in the picture', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/vesk')).status, 200, 'a module kept out of the chooser still loads');
  const init = JSON.parse(await nativ('vyx_init'));
  const i = (id) => init.params.findIndex((q) => q.id === id);
  const wert = (id) => init.params[i(id)].wert;
  const p = await pruefstand.seite('/vesk/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const vorher = await hole('/__stand'), mu = vorher.werte[i('s1mu')];
  const f = wert('s1t3') * Math.pow(2, Math.round(wert('s1oct')));
  const punkt = [40 + 420 * Math.log(f / 8) / Math.log(600), 44];
  const griffe = async () => (await hole('/__stand')).protokoll.slice(vorher.protokoll.length).filter((z) => z.endsWith(' ' + i('s1mu')));
  await imBild(p, 1232, 198, [punkt]);
  await warte(async () => (await hole('/__stand')).werte[i('s1mu')] === (mu ^ 4))
    .catch(async () => assert.fail('mute mask ' + (await hole('/__stand')).werte[i('s1mu')]));
  await warte(async () => (await griffe()).length === 2);
  assert.deepStrictEqual(await griffe(), ['begin ' + i('s1mu'), 'end ' + i('s1mu')]);
  await imBild(p, 1232, 198, [punkt]);
  await warte(async () => (await hole('/__stand')).werte[i('s1mu')] === mu);
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// rivolt: a press on the ring takes the pull live, letting go pins it where it was (pin
// mode Hold), one gesture per row; with Record on the held pull fills the gesture's groups
// while the chord plays, and the picture's buttons stop recording, clear and unpin.
// The ring is drawn around (350, 96) with radii 124 and 42; at 4/3 of them the pull is
// (2/3)^2 of its full 1.5.
test('rivolt page: the chain is pulled and pinned, the pull recorded, cleared and unpinned', { skip: fehlt || false }, async () => {
  await post('/__modul/rivolt');
  const init = JSON.parse(await nativ('vyx_init'));
  const i = (id) => init.params.findIndex((q) => q.id === id);
  const wert = async (id) => (await hole('/__stand')).werte[i(id)];
  await nativ('vyx_set', [i('grec'), 1]);
  const p = await pruefstand.seite('/rivolt/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const box = await p.locator('canvas.mxg-canvas').boundingBox();
  const bei = ([x, y]) => [box.x + x * box.width / 1232, box.y + y * box.height / 198];
  const amRing = (u) => [350 + 124 * 4 / 3 * Math.sin(2 * Math.PI * u), 96 - 42 * 4 / 3 * Math.cos(2 * Math.PI * u)];
  const anz = () => p.evaluate(() => window.__vyxAnz);
  const vorher = (await hole('/__stand')).protokoll.length;
  await post('/__spiele/an');
  try {
    await p.mouse.move(...bei(amRing(0)));
    await p.mouse.down();
    await warte(async () => (await wert('pullon')) === 2);
    for (let k = 1; k <= 8; k++) await p.mouse.move(...bei(amRing(0.25 * k / 8)));
    await warte(async () => (await p.textContent('.ms-status')).includes('recording'));
    // The live pull is written into the loop as it passes.
    await warte(async () => ((await anz()).gan || []).filter((v) => v > 0.5).length >= 4, 8000);
    await p.mouse.up();
    await warte(async () => (await wert('pullon')) === 1);
    assert.ok(Math.abs((await wert('pullpos')) - 0.25) < 0.02, 'pull position ' + (await wert('pullpos')));
    assert.ok(Math.abs((await wert('pullamt')) - 2 / 3) < 0.03, 'pull amount ' + (await wert('pullamt')));
    const griffe = (await hole('/__stand')).protokoll.slice(vorher);
    for (const id of ['pullon', 'pullpos', 'pullamt'])
      assert.deepStrictEqual(griffe.filter((z) => z.endsWith(' ' + i(id))), ['begin ' + i(id), 'end ' + i(id)], id);
    const a = await anz();
    a.gan.forEach((v, b) => { if (v > 0.5) assert.ok(Math.abs(a.gziel[b] - 2 / 3) < 0.03, 'group ' + b + ' pulls to ' + a.gziel[b]); });

    const knopf = async (n) => { await p.mouse.move(...bei([916 + 104 * n, 154])); await p.mouse.down(); await p.mouse.up(); };
    await knopf(0);
    await warte(async () => (await wert('grec')) === 0);
    const gclear = await wert('gclear');
    await knopf(1);
    await warte(async () => (await wert('gclear')) !== gclear);
    await warte(async () => (await anz()).gan.every((v) => v === 0), 8000);
    await warte(async () => (await p.textContent('.ms-status')).includes('no gesture'));
    await knopf(2);
    await warte(async () => (await wert('pullon')) === 0);
  } finally {
    await post('/__spiele/aus');
  }
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// scrivane: the picture shows the table; a drag on the cell curve draws the chosen cell's
// column (an undo point at the start), a drag on the mask bars sets a cell's gain, the
// tool row's Undo takes the stroke back, and a WAV dropped on the page is analysed into
// the table. Picture 1232 x 262: 32 rows of 6 from y 30, cell 0 at the bottom; mask bars
// at x 8..40, the table at x 52..712, the chosen cell's curve at x 748..1188.
test('scrivane page: the cell curve and mask are drawn, undone, and a dropped sample analysed', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/scrivane')).status, 200);
  // The kernel answers an unchanged image in short; asking again for the view brings the full form.
  const status = async () => { await nativ('vyx_extra', ['sicht', '1 0 0']); return JSON.parse(await nativ('vyx_poll')).anz; };
  const p = await pruefstand.seite('/scrivane/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  // A fresh factory sound: program 0 ("Glass", 240 frames of 15 ms).
  await nativ('vyx_preset', [0]);
  const a0 = await warte(async () => { const a = await status(); return a && Array.isArray(a.d) && a.nfr === 240 ? a : null; });
  assert.strictEqual(a0.fms, 15);
  // The test's own polls may have taken the full image from the page: the page asks for the
  // view again until it holds the new sound's table, as a drag on the curve needs it.
  await warte(() => p.evaluate(() => { const S = window.VyxScrivane; if (S.nfr === 240) return true; S.sicht(); return false; }));
  const bildweg = (weg) => imBild(p, 1232, 262, weg);
  const zustand = async () => String(await nativ('vyx_zustand'));
  assert.strictEqual(await zustand(), '', 'an unchanged factory sound saves no table');

  // A stroke along the top of the curve: cell 0's level goes to 1 over the frames passed.
  await bildweg([[760, 31], [900, 31], [1000, 31]]);
  await warte(async () => (await zustand()).startsWith('VYXSC1 0 240 15 -1\n'))
    .catch(async () => assert.fail('state ' + (await zustand()).slice(0, 60)));
  assert.match(await zustand(), /\nR 0( [0-9a-f]{8})+\n/, 'the drawn column is saved');
  const nachStrich = await warte(async () => { const a = await status(); return a && a.d ? a : null; });
  assert.ok(nachStrich.d[0].includes('ff'), 'the image shows the drawn levels');

  // Cell 3's mask bar dragged to about a quarter.
  await bildweg([[30, 30 + 28 * 6 + 3], [16, 30 + 28 * 6 + 3]]);
  await warte(async () => { const a = await status(); return a && a.mask && a.mask[3] < 40 && a.mask[3] > 10; });
  await warte(async () => { const a = await status(); return a && a.mask && a.mask[0] === 100; });

  // Undo: the stroke's single undo point brings the column and the mask back (mask edits take none).
  await p.locator('.sc-werkzeuge .zq-knopf', { hasText: 'Undo' }).click();
  await warte(async () => !/\nR 0 /.test(await zustand()));

  // A WAV dropped on the page goes out as vyx_drop (name and Base64); the test server has no
  // drop folder, so the test stands in for the editor: it writes the file and hands it on
  // host-side as "sample" (through the server's dialog, which applies it as the editor does).
  // The same path sent by the page itself is refused first. A file that is no audio is not sent.
  const abgelegt = [];
  await p.route('**/__nativ/vyx_drop', async (route) => {
    const [name, b64] = JSON.parse(route.request().postData());
    const ziel = path.join(require('node:os').tmpdir(), 'vyx_scrivane_seite_' + process.pid + '_' + name);
    fs.writeFileSync(ziel, Buffer.from(b64, 'base64'));
    abgelegt.push(name);
    await nativ('vyx_extra', ['sample', ziel]);
    await warte(async () => { const a = await status(); return a && a.pathMsg === 'path not chosen in a file dialog'; });
    await fetch(basis + '/__dialog', { method: 'POST', body: ziel });
    await nativ('vyx_datei', ['sample']);
    await fetch(basis + '/__dialog', { method: 'POST', body: '' });
    await route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ergebnis: ziel }) });
  });
  await p.evaluate(() => {
    const dt = new DataTransfer();
    dt.items.add(new File(['no audio'], 'notiz.txt', { type: 'text/plain' }));
    document.querySelector('.ms-seite').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  });
  await p.evaluate(() => {
    const n = 24000, puffer = new ArrayBuffer(44 + 2 * n), v = new DataView(puffer);
    const text = (o, t) => [...t].forEach((c, i) => v.setUint8(o + i, c.charCodeAt(0)));
    text(0, 'RIFF'); v.setUint32(4, 36 + 2 * n, true); text(8, 'WAVEfmt '); v.setUint32(16, 16, true);
    v.setUint16(20, 1, true); v.setUint16(22, 1, true); v.setUint32(24, 48000, true); v.setUint32(28, 96000, true);
    v.setUint16(32, 2, true); v.setUint16(34, 16, true); text(36, 'data'); v.setUint32(40, 2 * n, true);
    for (let i = 0; i < n; i++) v.setInt16(44 + 2 * i, Math.round(9000 * (Math.sin(2 * Math.PI * 220 * i / 48000) + 0.5 * Math.sin(2 * Math.PI * 440 * i / 48000))), true);
    const dt = new DataTransfer();
    dt.items.add(new File([puffer], 'ton.wav', { type: 'audio/wav' }));
    document.querySelector('.ms-seite').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  });
  const fertig = await warte(async () => { const a = await status(); return a && /^Analysed: 0\.5 s, root 220\.\d Hz$/.test(a.st) ? a : null; }, 30000)
    .catch(async () => assert.fail('status ' + JSON.stringify(await status())));
  assert.strictEqual(fertig.busy, 0);
  assert.deepStrictEqual(abgelegt, ['ton.wav']);
  await warte(async () => (await zustand()).startsWith('VYXSC1 0 50 10 -1\n'));
  await warte(async () => (await p.textContent('.ms-status')).includes('Analysed: 0.5 s'));
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// yorvald: the tool row's "Built-in" loads the drone and its job's groups come; a click on a
// group's disc solos that group, a sideways drag shifts it in time (its Shift row), and
// "ALL" ends the solo. Picture 1232 x 268: time over x 60..1200 (the
// result's length), ln frequency from 20 Hz at y 200 to 20 kHz at y 22; "ALL" at x 1136..1200, y 0..18.
test('yorvald page: the groups of the built-in drone are soloed and shifted in the picture', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/yorvald')).status, 200);
  const init = JSON.parse(await nativ('vyx_init'));
  const i = (id) => init.params.findIndex((q) => q.id === id);
  const wert = async (id) => (await hole('/__stand')).werte[i(id)];
  const p = await pruefstand.seite('/yorvald/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  await warte(async () => (await p.textContent('.ms-status')).startsWith('No sample loaded - '));
  await p.locator('.yv-werkzeuge .zq-knopf', { hasText: 'Built-in' }).click();
  const a = await warte(async () => { const a = JSON.parse(await nativ('vyx_poll')).anz; return a && a.st === 2 && a.g.length > 0 ? a : null; }, 120000);
  assert.strictEqual(a.bett, 1);
  assert.strictEqual(a.leer, 0);
  assert.ok(Math.abs(a.qs - 6) < 0.01, 'six seconds of the built-in drone');
  await warte(async () => (await p.textContent('.ms-status')).includes('built-in drone'));
  const g = a.g[0], id = g[0];
  const lo = Math.log(20), hi = Math.log(20000);
  const x = 60 + Math.min(1, Math.max(0, g[3] / a.md)) * 1140, y = 22 + 178 * (1 - Math.min(1, Math.max(0, (g[1] - lo) / (hi - lo))));
  const bit = () => (id < 16 ? wert('solo0').then((v) => (v >> id) & 1) : wert('solo1').then((v) => (v >> (id - 16)) & 1));
  await imBild(p, 1232, 268, [[x, y]]);
  await warte(async () => (await bit()) === 1);
  await imBild(p, 1232, 268, [[x, y], [x + 40, y], [x + 114, y]]);
  const sh = await warte(async () => { const v = await wert('sh' + id); return Math.abs(v - 0.1 * a.md) < 0.05 * a.md ? v : null; });
  assert.ok(sh > 0, 'the group moved later');
  assert.strictEqual(await bit(), 1, 'a drag does not toggle the solo');
  await imBild(p, 1232, 268, [[1168, 9]]);
  await warte(async () => (await wert('solo0')) === 0 && (await wert('solo1')) === 0);
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// glebra: the line is painted in the picture's upper band and rests toggled in the lower
// one (a cleared rest gets its value back), each change one "line" command; the switches
// set when the figure comes; the handles drag the arrival (snapped to 1, 2, 4, 8 bars),
// the gap (a fixed phrase turns to Auto) and the build; the big button brings an arrival
// on demand while the transport runs. Picture 1232 x 348: beat q of the eight 4/4 bars at
// x 36 + 36.25 q; line columns 72.5 wide from x 36, values -12..12 over y 222..286, rests
// at y 290..310; switches on y 330: "Glebra in" 1, 2, 4, 8 at x 192 + 50 n, "Every"
// Off, 4, 8, 16 at x 522 + 50 n, the button at x 1106.
test('glebra page: the line, the switches and the figure\'s handles in the picture', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/glebra/sefiro')).status, 200);
  const init = JSON.parse(await nativ('vyx_init'));
  const i = (id) => init.params.findIndex((q) => q.id === id);
  const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
  const wert = async (id) => (await hole('/__stand')).werte[i(id)];
  const p = await pruefstand.seite('/glebra/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const bildweg = (weg) => imBild(p, 1232, 348, weg);
  const spalte = (k, v) => [36 + (k + 0.5) * 72.5, 222 + (12 - v) * 64 / 24];
  const rest = (k) => [36 + (k + 0.5) * 72.5, 300];
  const xq = (q) => 36 + q * 36.25;
  const linie = (l) => async () => { const a = await status(); return JSON.stringify(a.line) === JSON.stringify(l) ? a : null; };
  const griffe = async (id, ab) => (await hole('/__stand')).protokoll.slice(ab).filter((z) => z.endsWith(' ' + i(id)));
  // The handles sit where the page's own last status puts them, which comes a poll after
  // the engine's: a drag waits until the page has the figure it is aimed at.
  const seiteZeigt = (pruefe) => warte(async () => pruefe((await p.evaluate(() => window.__vyxAnz)) || {}));
  const vorher = await status();
  assert.deepStrictEqual(vorher.line, [0, 2, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]);

  // Column 1 up to +7, then one stroke paints columns 2..4 at -5.
  await bildweg([spalte(0, 7)]);
  await bildweg([spalte(1, -5), spalte(2, -5), spalte(3, -5)]);
  const gemalt = [7, -5, -5, -5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0];
  const a = await warte(linie(gemalt)).catch(async () => assert.fail('line ' + JSON.stringify((await status()).line)));
  assert.ok(a.lv > vorher.lv, 'the line version moved');
  // A stroke over the rest row sets rests, a press on a rest gives the column its value back.
  await bildweg([rest(1), rest(2)]);
  await warte(linie([7, 99, 99, -5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]));
  await bildweg([rest(2)]);
  await warte(linie([7, 99, -5, -5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]));
  assert.ok((await nativ('vyx_zustand')).startsWith('glebra1;7,99,-5,-5,'), 'the state text carries the line');

  // Parameter values reach the engine (and its status) in the render, so the host plays from here.
  await post('/__spiele/an');
  try {
    // The switches: one gesture each.
    let ab = (await hole('/__stand')).protokoll.length;
    await bildweg([[192 + 50, 330]]);
    await warte(async () => (await wert('glebra')) === 2);
    await bildweg([[522, 330]]);
    await warte(async () => (await wert('every')) === 0);
    await warte(async () => (await griffe('every', ab)).length === 2);
    assert.deepStrictEqual(await griffe('glebra', ab), ['begin ' + i('glebra'), 'end ' + i('glebra')]);
    await warte(async () => (await status()).D === 8).catch(async () => assert.fail(JSON.stringify(await status())));
    await seiteZeigt((a) => Number(a.D) === 8);

    // The arrival handle from two bars (beat 8) to four (beat 16).
    ab = (await hole('/__stand')).protokoll.length;
    await bildweg(Array.from({ length: 9 }, (_, k) => [xq(8 + k), 196]));
    await warte(async () => (await wert('glebra')) === 4);
    await warte(async () => (await griffe('glebra', ab)).length === 2);
    await warte(async () => (await status()).D === 16);

    // A phrase of one beat leaves gaps of 6.5; the gap handle at the second block's start
    // (beat 7.5) dragged to beat 6.4 turns the phrase to Auto with a gap of 100 %.
    await nativ('vyx_set', [i('phrase'), 3]);
    const c = await warte(async () => { const c = await status(); return c.p === 1 ? c : null; });
    assert.strictEqual(c.g, 6.5);
    await seiteZeigt((a) => Number(a.p) === 1 && Number(a.g) === 6.5);
    ab = (await hole('/__stand')).protokoll.length;
    await bildweg(Array.from({ length: 6 }, (_, k) => [xq(7.5 - 1.1 * k / 5), 184]));
    // A pixel of the pointer is about 4 % of gap here.
    await warte(async () => Math.abs((await wert('gap')) - 100) < 3)
      .catch(async () => assert.fail('gap ' + (await wert('gap'))));
    assert.strictEqual(await wert('phrase'), 0);
    const f = (await wert('gap')) / 100, pa = 16 / (3 + 2 * f);
    const d = await warte(async () => { const d = await status(); return Math.abs(d.p - pa) < 0.01 ? d : null; });
    assert.ok(Math.abs(d.g - f * pa) < 0.01, 'gap ' + d.g);
    await warte(async () => (await griffe('gap', ab)).length === 2);
    assert.deepStrictEqual(await griffe('phrase', ab), ['begin ' + i('phrase'), 'end ' + i('phrase')]);

    // The first block's arc: at build 40 % its top is at y 97.6, raised to y 89.2 it is 80 %
    // (a pixel is about 5 %).
    assert.strictEqual(await wert('build'), 40);
    await seiteZeigt((a) => Math.abs(Number(a.p) - pa) < 0.01);
    await bildweg(Array.from({ length: 5 }, (_, k) => [xq(pa / 2), 97.6 - 8.4 * k / 4]));
    await warte(async () => Math.abs((await wert('build')) - 80) < 3).catch(async () => assert.fail('build ' + (await wert('build'))));

    // The arrival on demand.
    await warte(async () => (await status()).ph >= 0, 8000);
    await bildweg([[1106, 330]]);
    const e = await warte(async () => { const e = await status(); return e.man === 1 ? e : null; }, 8000);
    assert.ok(e.left > 0 && e.left <= 20, 'the arrival is ahead: ' + e.left);
    await warte(async () => (await p.textContent('.ms-status')).includes('on demand'));
  } finally {
    await post('/__spiele/aus');
  }

  // Straight through the natives: texts that are not sixteen whole numbers change nothing.
  const lv = (await status()).lv;
  for (const falsch of ['1,2,3', Array(16).fill('x').join(','), '', Array(15).fill('1').join(',')]) await nativ('vyx_extra', ['line', falsch]);
  await nativ('vyx_extra', ['line', Array(16).fill('3').join(',')]);
  const g = await warte(linie(Array(16).fill(3)));
  assert.strictEqual(g.lv, lv + 1, 'only the good command counted');
  await p.reload();
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  // A program brings its own line.
  await waehleProgramm(p, init.presets[21]);
  await warte(async () => (await status()).lv > g.lv);
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// fronwy: the lane labels switch the levels, the bar of a lane sets its loudness, the strip
// at the right the spread and a drag on the lanes the focus, each one gesture; a double
// click on a step cuts its series position (its bit in the level's cut mask) and the
// button that then appears clears every cut. Picture 1232 x 338: lane e spans y 28 + 60 e
// to 88 + 60 e, its label x 8..84 (y +16..+44), its bar x 1056..1156; the spread strip at
// x 1176..1200 (6 at the top, 1 at the foot); the 64 fastest steps fill x 96..1036 with 16
// before the position. Without a transport the position is beat 0.
test('fronwy page: levels, spread and focus are set and steps cut in the picture', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/fronwy/sefiro')).status, 200);
  const init = JSON.parse(await nativ('vyx_init'));
  const i = (id) => init.params.findIndex((q) => q.id === id);
  const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
  const wert = async (id) => (await hole('/__stand')).werte[i(id)];
  const p = await pruefstand.seite('/fronwy/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const bildweg = (weg) => imBild(p, 1232, 338, weg);
  const griffe = async (id, ab) => (await hole('/__stand')).protokoll.slice(ab).filter((z) => z.endsWith(' ' + i(id)));
  let ab = (await hole('/__stand')).protokoll.length;

  await bildweg([[46, 28 + 120 + 30]]);
  await warte(async () => (await wert('on2')) === 0);
  await bildweg([[46, 28 + 120 + 30]]);
  await warte(async () => (await wert('on2')) === 1);
  await warte(async () => (await griffe('on2', ab)).length === 4);
  assert.deepStrictEqual(await griffe('on2', ab), ['begin', 'end', 'begin', 'end'].map((z) => z + ' ' + i('on2')));

  await bildweg([[1056 + 80, 28 + 60 + 30], [1056 + 50, 28 + 60 + 30], [1056 + 30, 28 + 60 + 30]]);
  await warte(async () => (await wert('lvl1')) === 30).catch(async () => assert.fail('lvl1 ' + (await wert('lvl1'))));
  await bildweg([[1188, 28 + 300 * 0.6], [1188, 28 + 300 * 0.5], [1188, 28 + 300 * 0.4]]);
  await warte(async () => Math.abs((await wert('spread')) - 4) < 0.02).catch(async () => assert.fail('spread ' + (await wert('spread'))));
  ab = (await hole('/__stand')).protokoll.length;
  await bildweg(Array.from({ length: 7 }, (_, k) => [500, 100 + 23 * k]));
  await warte(async () => Math.abs((await wert('focus')) - 3) < 0.02).catch(async () => assert.fail('focus ' + (await wert('focus'))));
  await warte(async () => (await griffe('focus', ab)).length === 2);
  assert.deepStrictEqual(await griffe('focus', ab), ['begin ' + i('focus'), 'end ' + i('focus')]);

  // Step 2 of level x1/4 (beat 4 at 1/8 steps) sits at x 96 + 24 * 14.6875.
  const vorher = await status();
  assert.strictEqual(vorher.bq, 0.5);
  assert.deepStrictEqual(vorher.cut, [0, 0, 0, 0, 0]);
  const box = await p.locator('canvas.mxg-canvas').boundingBox();
  await p.mouse.dblclick(box.x + (96 + 24 * 14.6875) * box.width / 1232, box.y + (28 + 120 + 30) * box.height / 338);
  await warte(async () => JSON.stringify((await status()).cut) === '[0,0,4,0,0]')
    .catch(async () => assert.fail('cuts ' + JSON.stringify((await status()).cut)));
  assert.strictEqual(Math.abs((await wert('focus')) - 3) < 0.02, true, 'a double click leaves the focus');
  assert.strictEqual(await nativ('vyx_zustand'), 'fronwy1;0000,0000,0004,0000,0000');
  await warte(async () => (await p.textContent('.ms-status')).includes('1 cut'));
  await bildweg([[1106, 12]]);
  await warte(async () => JSON.stringify((await status()).cut) === '[0,0,0,0,0]');

  // Straight through the natives: a level or step out of range changes nothing.
  for (const falsch of ['5,0', '0,-1', 'x', '']) await nativ('vyx_extra', ['cut', falsch]);
  await nativ('vyx_extra', ['cut', '0,3']);
  await warte(async () => JSON.stringify((await status()).cut) === '[8,0,0,0,0]');
  // A program clears the cuts.
  await waehleProgramm(p, init.presets[3]);
  await warte(async () => JSON.stringify((await status()).cut) === '[0,0,0,0,0]');
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// kraddle: a tooth dragged up sculpts its pulse (one "sculpt" command of 32 values, the
// state text follows), a double click flattens it and "FLAT" flattens every tooth; the
// water line dragged to the foot lets every pulse sound (Level 100, one gesture). Picture
// 1232 x 288: n teeth across x 60..1200, heights 0..1000 over y 230..20 (a sculpt step
// per 2.1 px; at the foot even a tooth of weight 0 sounds), "FLAT" at x 1100..1200, y 0..18.
test('kraddle page: teeth are sculpted and flattened, the water level dragged in the picture', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/kraddle/sefiro')).status, 200);
  const init = JSON.parse(await nativ('vyx_init'));
  const i = (id) => init.params.findIndex((q) => q.id === id);
  const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
  const p = await pruefstand.seite('/kraddle/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const bildweg = (weg) => imBild(p, 1232, 288, weg);
  const a = await status();
  assert.ok(a.n >= 4 && a.sc.every((v) => v === 0), JSON.stringify(a));
  const zahn = (k) => 60 + (k + 0.5) * 1140 / a.n;
  const hoehe = (t) => 20 + 210 * (1 - t / 1000);
  const s = a.t.slice().sort((x, y) => y - x), k = 1 + Math.round(0.6 * (a.n - 1));
  const wasser = (hoehe(s[k - 1]) + hoehe(k < a.n ? s[k] : 0)) / 2;
  const y0 = wasser > 125 ? 40 : 210;
  const skulptur = (w) => async () => { const b = await status(); return JSON.stringify(b.sc) === JSON.stringify(w) ? b : null; };
  const flach = Array(a.n).fill(0);

  await bildweg(Array.from({ length: 7 }, (_, j) => [zahn(1), y0 - 7 * j]));
  const gezogen = flach.map((v, j) => (j === 1 ? 20 : 0));
  await warte(skulptur(gezogen)).catch(async () => assert.fail('sculpt ' + JSON.stringify((await status()).sc)));
  assert.ok((await nativ('vyx_zustand')).startsWith('kraddle1;0,20,0,'), 'the state text carries the sculpt');
  const box = await p.locator('canvas.mxg-canvas').boundingBox();
  await p.mouse.dblclick(box.x + zahn(1) * box.width / 1232, box.y + y0 * box.height / 288);
  await warte(skulptur(flach));
  await bildweg(Array.from({ length: 6 }, (_, j) => [zahn(2), y0 + 4.2 * j]));
  await warte(skulptur(flach.map((v, j) => (j === 2 ? -10 : 0))));
  await bildweg([[1150, 9]]);
  await warte(skulptur(flach));

  const ab = (await hole('/__stand')).protokoll.length;
  await bildweg(Array.from({ length: 6 }, (_, j) => [zahn(0) + 30, wasser + (234 - wasser) * j / 5]));
  await warte(async () => (await hole('/__stand')).werte[i('level')] === 100)
    .catch(async () => assert.fail('level ' + (await hole('/__stand')).werte[i('level')]));
  await warte(async () => (await hole('/__stand')).protokoll.slice(ab).length === 2);
  assert.deepStrictEqual((await hole('/__stand')).protokoll.slice(ab), ['begin ' + i('level'), 'end ' + i('level')]);

  // Straight through the natives: fewer than 32 numbers change nothing, values are held to -100..100.
  for (const falsch of ['1,2,3', Array(31).fill('5').join(','), '']) await nativ('vyx_extra', ['sculpt', falsch]);
  await nativ('vyx_extra', ['sculpt', Array(32).fill('150').join(',')]);
  await warte(skulptur(Array(a.n).fill(100)));
  // A program flattens the relief.
  await waehleProgramm(p, init.presets[7]);
  await warte(skulptur(Array((await status()).n).fill(0)));
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// tollup: the motif is painted in the upper band (a drum slot when the kind is Drums) and
// rests toggled in the lane below it, each change one "line" command; the rail sets
// Variation, Dice stacks the seed it replaces and Undo brings it back. Picture 1232 x 358:
// motif columns 72.5 wide from x 36, values -12..12 over y 30..150 (drum slot s centred at
// y 138 - 24 s), rests at y 154..174; the rail on y 214 from x 36 (0 %) to 936 (100 %);
// Dice at x 986..1082 and Undo at x 1096..1192, both y 202..226.
test('tollup page: the motif painted, rests toggled, the rail, Dice and Undo in the picture', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/tollup/sefiro')).status, 200);
  const init = JSON.parse(await nativ('vyx_init'));
  const i = (id) => init.params.findIndex((q) => q.id === id);
  const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
  const wert = async (id) => (await hole('/__stand')).werte[i(id)];
  const p = await pruefstand.seite('/tollup/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const bildweg = (weg) => imBild(p, 1232, 358, weg);
  const spalte = (k, v) => [36 + (k + 0.5) * 72.5, 30 + (12 - v) * 5];
  const rest = (k) => [36 + (k + 0.5) * 72.5, 164];
  const linie = (l) => async () => { const a = await status(); return JSON.stringify(a.line) === JSON.stringify(l) ? a : null; };
  const vorher = await status();
  // Stopped, the theme of cycle 0: every step from itself, blocks of two.
  assert.deepStrictEqual([vorher.pos, vorher.cyc, vorher.thema, vorher.undo], [-1, 0, true, 0]);
  assert.deepStrictEqual(vorher.var, [0, 1, 2, 3, 4, 5, 6, 7]);
  assert.deepStrictEqual(vorher.col, [0, 0, 1, 1, 2, 2, 3, 3]);

  await bildweg([spalte(0, 7)]);
  await bildweg([spalte(1, -5), spalte(2, -5), spalte(3, -5)]);
  const a = await warte(linie([7, -5, -5, -5, 5, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0]))
    .catch(async () => assert.fail('line ' + JSON.stringify((await status()).line)));
  assert.ok(a.lv > vorher.lv, 'the line version moved');
  await bildweg([rest(1), rest(2)]);
  await warte(linie([7, 99, 99, -5, 5, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0]));
  await bildweg([rest(2)]);
  await warte(linie([7, 99, -5, -5, 5, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0]));
  assert.ok((await nativ('vyx_zustand')).startsWith('tollup1;7,99,-5,-5,5,'), 'the state text carries the line');

  // As drums the height chooses one of five slots.
  await nativ('vyx_set', [i('kind'), 1]);
  await warte(async () => (await p.evaluate(() => window.__vyxWert('kind'))) === 1);
  await bildweg([[36 + 4.5 * 72.5, 138 - 24 * 3]]);
  await warte(linie([7, 99, -5, -5, 3, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0]));

  const griffe = async (id, ab) => (await hole('/__stand')).protokoll.slice(ab).filter((z) => z.endsWith(' ' + i(id)));
  const ab = (await hole('/__stand')).protokoll.length;
  await bildweg(Array.from({ length: 7 }, (_, k) => [36 + 9 * (50 + 5 * k), 214]));
  await warte(async () => Math.abs((await wert('dist')) - 80) < 0.2).catch(async () => assert.fail('dist ' + (await wert('dist'))));
  await warte(async () => (await griffe('dist', ab)).length === 2);
  assert.deepStrictEqual(await griffe('dist', ab), ['begin ' + i('dist'), 'end ' + i('dist')]);

  // Dice and Undo set the seed through the host parameter, which reaches it in the render.
  await post('/__spiele/an');
  try {
    const seed = await wert('seed');
    await bildweg([[1034, 214]]);
    await warte(async () => (await status()).undo === 1 && (await wert('seed')) !== seed)
      .catch(async () => assert.fail('dice: ' + JSON.stringify(await status())));
    await warte(async () => (await p.textContent('.ms-status')).includes('seeds to undo: 1'));
    await bildweg([[1144, 214]]);
    await warte(async () => (await status()).undo === 0 && (await wert('seed')) === seed)
      .catch(async () => assert.fail('undo: seed ' + seed + ', ' + JSON.stringify(await status())));

    // A program brings its own line and empties the seed list.
    await bildweg([[1034, 214]]);
    await warte(async () => (await status()).undo === 1);
    await waehleProgramm(p, init.presets.find((n) => n.endsWith(' · Basic Break')));
    await warte(linie([0, 2, 1, 2, 0, 2, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0]));
    await warte(async () => (await status()).undo === 0);
  } finally {
    await post('/__spiele/aus');
  }
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// tesselk: with "Block Unison" every voice plays pulses 0, 1, 6 and 7 of twelve, so eight
// are gaps. Each thread's Pull button, Lift slider and register row, a tap on the thread
// (lift 0 <-> 100), a vertical drag on it (register, one per 11 px) and a drag to the right
// (pull) set that voice's rows; Gaps and Pulses step by a vertical drag of 14 px and reset
// on a double click. Picture 1232 x 378: thread v centred at y 43 + 34 v over x 40..890,
// Pull at x 906..962, Lift x 972..1092, register -2..+2 at x 1106 + 24 (r + 2), 22 wide;
// the numbers on y 330..364, Gaps from x 40, Pulses from x 480.
test('tesselk page: pull, lift and register on the threads, and the coverage numbers', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/tesselk/sefiro')).status, 200);
  const init = JSON.parse(await nativ('vyx_init'));
  const D = await daten('tesselk');
  const i = (id) => init.params.findIndex((q) => q.id === id);
  const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
  const wert = async (id) => (await hole('/__stand')).werte[i(id)];
  const ist = (id, v) => warte(async () => (await wert(id)) === v).catch(async () => assert.fail(id + ' ' + (await wert(id)) + ', not ' + v));
  const p = await pruefstand.seite('/tesselk/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const bildweg = (weg) => imBild(p, 1232, 378, weg);
  const faden = (v) => 43 + 34 * v;
  assert.strictEqual(D.tilings.length, 100);
  assert.strictEqual(D.params[i('tiling')].auswahl[5], D.tilings[5].name);

  await waehleProgramm(p, 'Block Unison');
  await warte(async () => JSON.stringify((await status()).sets) === JSON.stringify([[0, 1, 6, 7], [0, 1, 6, 7], [0, 1, 6, 7]]))
    .catch(async () => assert.fail(JSON.stringify(await status())));
  await warte(async () => (await p.textContent('.ms-status')).includes('gaps 8'))
    .catch(async () => assert.fail((await p.textContent('.ms-status')) + ' ' + JSON.stringify(await status())));
  // Parameter values reach the engine (and its status) in the render, so the host plays from here.
  await post('/__spiele/an');
  try {

    const ab = (await hole('/__stand')).protokoll.length;
    await bildweg([[934, faden(0)]]);
    await ist('pull1', 1);
    // The release reaches the host after the value: wait for it as well.
    const griffe = async () => (await hole('/__stand')).protokoll.slice(ab).filter((z) => z.endsWith(' ' + i('pull1')));
    await warte(async () => (await griffe()).length === 2);
    assert.deepStrictEqual(await griffe(), ['begin ' + i('pull1'), 'end ' + i('pull1')]);
    await warte(async () => ((await status()).act & 1) === 0);
    await bildweg([[934, faden(0)]]);
    await ist('pull1', 0);
    await bildweg(Array.from({ length: 6 }, (_, k) => [972 + 12 * k, faden(1)]));
    await ist('lift2', 50);
    await bildweg([[1106 + 24 * 3 + 11, faden(2)]]);
    await ist('reg3', 1);
    await bildweg([[300, faden(0)]]);
    await ist('lift1', 100);
    await bildweg(Array.from({ length: 7 }, (_, k) => [300, faden(1) - 4 * k]));
    await ist('reg2', 2);
    await bildweg(Array.from({ length: 6 }, (_, k) => [200 + 8 * k, faden(2)]));
    await ist('pull3', 1);

    const box = await p.locator('canvas.mxg-canvas').boundingBox();
    const doppel = (x, y) => p.mouse.dblclick(box.x + x * box.width / 1232, box.y + y * box.height / 378);
    await doppel(60, 345);
    await ist('pull3', 0);
    // Gaps up pulls the last voice still playing.
    await bildweg(Array.from({ length: 5 }, (_, k) => [60, 345 - 4 * k]));
    await ist('pull3', 1);
    // Pulses up: the next longer cycle, three voices again where there is one.
    await bildweg(Array.from({ length: 5 }, (_, k) => [500, 345 - 4 * k]));
    const t = await warte(async () => { const t = await wert('tiling'); return t !== 5 ? t : null; });
    const laenger = D.tilings.filter((z) => z.n > 12).reduce((m, z) => Math.min(m, z.n), 1e9);
    assert.strictEqual(D.tilings[t].n, laenger, D.tilings[t].name);
    if (D.tilings.some((z) => z.n === laenger && z.nv === 3)) assert.strictEqual(D.tilings[t].nv, 3);
    await warte(async () => (await status()).n === laenger);
    await doppel(500, 345);
    await ist('tiling', 5);
  } finally {
    await post('/__spiele/aus');
  }
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// copelle: the strip at the right sets Jump (one gesture); a double click on the band and
// "CLEAR" empty the memory (with learning off, so the test chord is not learned back); a
// program's phrase fills it again. Picture 1232 x 318: the band on y 118..214 over x
// 30..1166, the strip at x 1190..1212 from y 304 (0 %) to 24 (100 %), "CLEAR" at x
// 1066..1166, y 2..20.
test('copelle page: the jump strip, and the memory cleared from the picture', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/copelle/sefiro')).status, 200);
  const init = JSON.parse(await nativ('vyx_init'));
  const i = (id) => init.params.findIndex((q) => q.id === id);
  const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
  const wert = async (id) => (await hole('/__stand')).werte[i(id)];
  const p = await pruefstand.seite('/copelle/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const bildweg = (weg) => imBild(p, 1232, 318, weg);
  const y = (j) => 304 - j / 100 * 280;

  const ab = (await hole('/__stand')).protokoll.length;
  await bildweg(Array.from({ length: 6 }, (_, k) => [1200, y(25 + 10 * k)]));
  await warte(async () => Math.abs((await wert('jump')) - 75) < 0.5).catch(async () => assert.fail('jump ' + (await wert('jump'))));
  await warte(async () => (await hole('/__stand')).protokoll.slice(ab).length === 2);
  assert.deepStrictEqual((await hole('/__stand')).protokoll.slice(ab), ['begin ' + i('jump'), 'end ' + i('jump')]);

  await nativ('vyx_set', [i('learn'), 0]);
  await post('/__spiele/an');
  try {
    await warte(async () => { const a = await status(); return a.n > 0 && a.learn === 0; }, 8000);
    const box = await p.locator('canvas.mxg-canvas').boundingBox();
    await p.mouse.dblclick(box.x + 400 * box.width / 1232, box.y + 166 * box.height / 318);
    await warte(async () => (await status()).n === 0, 8000).catch(async () => assert.fail('n ' + (await status()).n));
    assert.strictEqual(await nativ('vyx_zustand'), 'copelle1;000;');
    await warte(async () => (await p.textContent('.ms-status')).includes('memory empty'));
    await waehleProgramm(p, init.presets[25]);
    await warte(async () => (await status()).n > 0, 8000);
    await nativ('vyx_set', [i('learn'), 0]);
    await warte(async () => (await status()).learn === 0);
    await bildweg([[1116, 11]]);
    await warte(async () => (await status()).n === 0, 8000);
  } finally {
    await post('/__spiele/aus');
  }
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// vandril: a press on empty disc adds a point and a drag moves it (both reach the script's
// point list and its saved state), a double click deletes it; pole 1 dragged down sets the top
// of its range to one half and a double click steps it from parameter to controller; a program
// chosen in the chooser is loaded by the script. Picture
// 1232 x 418: the disc centred at (230, 210), radius 168; pole k on the rim, 190 px out.
test('vandril page: points added, moved and deleted, a pole\'s range and kind set on the disc', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/vandril/sefiro')).status, 200);
  const p = await pruefstand.seite('/vandril/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const bildweg = (weg) => imBild(p, 1232, 418, weg);
  const punkte = () => p.evaluate(() => window.VandrilBild.punkte());
  const pole = () => p.evaluate(() => window.VandrilBild.pole());
  await warte(async () => (await pole()).length === 4 && (await punkte()).length > 0);
  // a spot on the disc at least 40 px from every point
  const frei = async (r) => {
    const l = await punkte();
    for (let k = 0; k < 24; k++) {
      const th = k * Math.PI / 12, x = 230 + Math.cos(th) * 168 * r, y = 210 - Math.sin(th) * 168 * r;
      if (l.every((q) => Math.hypot(230 + Math.cos(q.th) * 168 * q.r - x, 210 - Math.sin(q.th) * 168 * q.r - y) > 40)) return { th, x, y };
    }
    assert.fail('no free spot');
  };
  const ids = (await punkte()).map((q) => q.id);
  const a = await frei(0.5);
  await bildweg([[a.x, a.y]]);
  const neu = await warte(async () => (await punkte()).find((q) => !ids.includes(q.id)))
    .catch(async () => assert.fail('no new point: ' + JSON.stringify(await punkte())));
  assert.ok(Math.abs(neu.th - a.th) < 0.02 && Math.abs(neu.r - 0.5) < 0.02, 'added where pressed: ' + JSON.stringify(neu));

  const b = await frei(0.85);
  await bildweg([[a.x, a.y], [(a.x + b.x) / 2, (a.y + b.y) / 2], [b.x, b.y]]);
  const dort = (q) => q && Math.abs(q.th - b.th) < 0.02 && Math.abs(q.r - 0.85) < 0.02;
  await warte(async () => dort((await punkte()).find((q) => q.id === neu.id)));
  const gespeichert = async () => {
    const z = await nativ('vyx_zustand');
    try { return JSON.parse(decodeURIComponent(JSON.parse(z).join(''))).pts.find((q) => q.id === neu.id); } catch (e) { return null; }
  };
  await warte(async () => dort(await gespeichert())).catch(async () => assert.fail('state ' + (await nativ('vyx_zustand')).slice(0, 200)));

  const box = await p.locator('canvas.mxg-canvas').boundingBox();
  const klick2 = (x, y) => p.mouse.dblclick(box.x + x * box.width / 1232, box.y + y * box.height / 418);
  await klick2(b.x, b.y);
  await warte(async () => !(await punkte()).some((q) => q.id === neu.id));

  // sefiro after it is recognised: pole 1 starts on its default target, a parameter
  await warte(async () => { const q = (await pole())[0]; return q.art === 1 && q.on !== ''; })
    .catch(async () => assert.fail('pole 1 on a default target: ' + JSON.stringify((await pole())[0])));
  await bildweg([[230, 20], [230, 48], [230, 78], [230, 95]]);
  await warte(async () => Math.abs((await pole())[0].hi - 0.5) < 0.01).catch(async () => assert.fail('pole ' + JSON.stringify((await pole())[0])));
  await klick2(230, 20);
  await warte(async () => (await pole())[0].art === 2);
  assert.ok((await pole())[0].u === 1, 'the pole is the user\'s now');

  // A program chosen on the page is loaded by the script, which says so.
  const init = JSON.parse(await nativ('vyx_init'));
  await waehleProgramm(p, init.presets[23]);
  await warte(async () => (await p.evaluate(() => window.VandrilBild.info())) === 'Preset: ' + init.presets[23]);
  await warte(async () => (await punkte()).length === 3);   // three points, Euclid 3 of 8
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// vandril's side controls: a fresh page over the real script with the picture's own
// coordinates (1232 x 418), and what the picture last heard from the script.
async function vandrilOeffnen() {
  // A vandril page an earlier test left open would take this one's messages.
  for (const q of pruefstand.browser.pages()) if (q.url().includes('/vandril/')) await q.close();
  assert.strictEqual((await post('/__modul/vandril/sefiro')).status, 200);
  const p = await pruefstand.seite('/vandril/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  // VandrilBild's reading f (with its arguments) or its box f
  const B = (f, ...a) => p.evaluate(([f, a]) => { const v = window.VandrilBild[f]; return typeof v === 'function' ? v(...a) : v; }, [f, a]);
  // The script looks for the instrument after it only once it is ready, and when it finds one
  // it gives the poles nobody edited their default targets: a test starts after that, so a pole
  // it reads keeps its kind until the test's own click changes it.
  await warte(async () => (await B('pole')).length === 4 && (await B('punkte')).length > 0 && ((await B('ziele')) || {}).st === 'known')
    .catch(async () => assert.fail('the instrument after it: ' + JSON.stringify(((await B('ziele')) || {}).s)));
  const box = await p.locator('canvas.mxg-canvas').boundingBox();
  const bei = (x, y) => [box.x + x * box.width / 1232, box.y + y * box.height / 418];
  const klick = async (q) => p.mouse.click(...bei(q.x + q.w / 2, q.y + q.h / 2));
  const weg = (w) => imBild(p, 1232, 418, w);
  const lage = (th, r) => [230 + Math.cos(th) * 168 * r, 210 - Math.sin(th) * 168 * r];
  return { p, B, bei, klick, weg, lage };
}
// Each test closes its page, even when it fails.
async function mitVandril(f) {
  const s = await vandrilOeffnen();
  try {
    await f(s);
    assert.deepStrictEqual(s.p.fehler, []);
  } finally { await s.p.close(); }
}
const vandrilZustand = async () => {
  try { return JSON.parse(decodeURIComponent(JSON.parse(await nativ('vyx_zustand')).join(''))); } catch (e) { return null; }
};

// The velocity map: with VEL chosen a stroke across the disc raises the map where the points
// there read it (and it is saved), a stroke with Shift lowers it where it passes, the wheel widens the
// brush the script keeps (a reload hears it back) and CLEAR empties the map.
test('vandril page: a map painted, lowered and cleared on the disc, the brush set by the wheel', { skip: fehlt || false }, async () => {
  await mitVandril(async ({ p, B, bei, klick, weg, lage }) => {
    const wert = (th, r) => p.evaluate(([th, r]) => window.VandrilKarten.wert(window.VandrilBild.karte(0), th, r), [th, r]);
    await klick(await B('werkzeugLage', 1));
    assert.strictEqual(await B('werkzeug'), 1);
    const th = 3.6, zug = [0.3, 0.4, 0.5, 0.6].map((r) => lage(th, r));
    await weg(zug);
    await warte(async () => (await wert(th, 0.45)) > 0.3).catch(async () => assert.fail('map at the stroke ' + (await wert(th, 0.45))));
    assert.strictEqual(await wert(th + Math.PI, 0.45), 0, 'the other side stays as it was');
    await warte(async () => { const z = await vandrilZustand(); return z && Array.isArray(z.maps.vel); });
    // lowered along the inner half of the stroke only
    const innen = await wert(th, 0.3);
    await mitTaste(p, 'Shift', () => weg(zug.slice(0, 2)));
    await warte(async () => (await wert(th, 0.3)) < innen - 0.3).catch(async () => assert.fail('lowered ' + innen + ' -> ' + (await wert(th, 0.3))));
    assert.ok((await wert(th, 0.6)) > 0.3, 'the outer end stays raised');

    const pinsel = await B('pinsel');
    await p.mouse.move(...bei(230, 210));
    await p.mouse.wheel(0, -100);
    await warte(async () => Math.abs((await B('pinsel')) - (pinsel + 0.05)) < 1e-6);
    await p.reload();
    await bereit(p);
    await warte(async () => (await p.evaluate(() => !!window.VandrilBild)) && Math.abs((await B('pinsel')) - (pinsel + 0.05)) < 1e-6)
      .catch(async () => assert.fail('the script keeps brush ' + (await B('pinsel'))));
    await warte(async () => (await B('karte', 0)).some((v) => v !== 0));
    await klick(await B('werkzeugLage', 1));
    await klick(await B('leeren'));
    await warte(async () => (await B('karte', 0)).every((v) => v === 0));
    await warte(async () => { const z = await vandrilZustand(); return z && !z.maps.vel; });
  });
});

// A pole's row: its kind box steps off, parameter, controller and bend; the target box opens
// the list of the next instrument's parameters as the script found them, and the name chosen
// there becomes the pole's target; the ends of its range are dragged on its bar, where the
// wheel sets its stroke; the wheel over a controller pole's box changes its controller number.
test('vandril page: a pole\'s kind stepped, its target chosen from the next instrument, its range and controller set', { skip: fehlt || false }, async () => {
  await mitVandril(async ({ p, B, bei, klick, weg }) => {
    const zeile = await B('polZeile', 1), pol = async () => (await B('pole'))[1];
    // Through all four kinds, whatever it starts as, to a parameter pole.
    const gesehen = new Set([(await pol()).art]);
    for (let k = 0; k < 8 && !(gesehen.size === 4 && (await pol()).art === 1); k++) {
      const art = ((await pol()).art + 1) % 4;
      await klick(zeile.art);
      await warte(async () => (await pol()).art === art).catch(async () => assert.fail('kind ' + art + ': ' + JSON.stringify(await pol())));
      gesehen.add(art);
    }
    assert.strictEqual((await pol()).art, 1);
    const namen = (await B('ziele')).a;
    assert.ok(namen.length > 10, 'the instrument after it has its parameters listed: ' + namen.length);
    await klick(zeile.ziel);
    assert.ok(await B('zielwahlOffen'), 'the target box opens the chooser');
    const name = namen[namen.length - 1];
    await klick(await B('zielEintrag', name));
    await warte(async () => (await pol()).on === name).catch(async () => assert.fail('target ' + JSON.stringify(await pol())));
    assert.ok(!(await B('zielwahlOffen')));
    await warte(async () => (await B('fehlt'))[1] === 0).catch(async () => assert.fail('the target is found: ' + JSON.stringify(await B('fehlt'))));
    assert.strictEqual((await pol()).u, 1, 'the pole is the user\'s');

    const b = zeile.band, y = b.y + b.h / 2;
    await weg([[b.x + b.w, y], [b.x + 0.85 * b.w, y], [b.x + 0.7 * b.w, y]]);
    await warte(async () => Math.abs((await pol()).hi - 0.7) < 0.01).catch(async () => assert.fail('top ' + JSON.stringify(await pol())));
    await weg([[b.x + 1, y], [b.x + 0.1 * b.w, y], [b.x + 0.2 * b.w, y]]);
    await warte(async () => Math.abs((await pol()).lo - 0.2) < 0.01).catch(async () => assert.fail('bottom ' + JSON.stringify(await pol())));
    assert.ok(Math.abs((await pol()).hi - 0.7) < 0.01, 'the top stays');
    // the wheel over the bar sets the parameter pole's stroke
    const rg = (await pol()).rg;
    await p.mouse.move(...bei(b.x + b.w / 2, y));
    await p.mouse.wheel(0, 100);
    await warte(async () => Math.abs((await pol()).rg - (rg - 0.05)) < 1e-6).catch(async () => assert.fail('stroke ' + JSON.stringify(await pol())));

    // pole 3 made a controller, whose number the wheel over its box steps
    const z2 = await B('polZeile', 2), pol3 = async () => (await B('pole'))[2];
    for (let k = 0; k < 4 && (await pol3()).art !== 2; k++) {
      const vorher = (await pol3()).art;
      await klick(z2.art);
      await warte(async () => (await pol3()).art === (vorher + 1) % 4);
    }
    const cc = (await pol3()).cc;
    await p.mouse.move(...bei(z2.ziel.x + 20, z2.ziel.y + 9));
    await p.mouse.wheel(0, -100);
    await warte(async () => (await pol3()).cc === cc + 1);
    await warte(async () => { const z = await vandrilZustand(); return z && z.pole[1].on === name && z.pole[2].cc === cc + 1; });
  });
});

// The wheel over a point scales its velocity by 1.06 a step up and, with Shift, its decay by 1.08.
test('vandril page: the wheel over a point sets its velocity, with Shift its decay', { skip: fehlt || false }, async () => {
  await mitVandril(async ({ p, B, bei }) => {
    const leise = (await B('punkte')).reduce((a, q) => (q.vel < a.vel ? q : a));
    assert.ok(leise.vel < 0.9, 'a point with room to grow: ' + leise.vel);
    const punkt = async () => (await B('punkte')).find((q) => q.id === leise.id);
    const q = await B('punktLage', leise.id);
    await p.mouse.move(...bei(q.x, q.y));
    await p.mouse.wheel(0, -100);
    await warte(async () => Math.abs((await punkt()).vel - leise.vel * 1.06) < 1e-3).catch(async () => assert.fail('vel ' + JSON.stringify(await punkt())));
    assert.ok(Math.abs((await punkt()).dec - leise.dec) < 1e-9, 'the decay stays');
    await mitTaste(p, 'Shift', () => p.mouse.wheel(0, -100));
    await warte(async () => Math.abs((await punkt()).dec - leise.dec * 1.08) < 1e-3).catch(async () => assert.fail('dec ' + JSON.stringify(await punkt())));
    await p.mouse.wheel(0, 100);
    await warte(async () => Math.abs((await punkt()).vel - leise.vel * 1.06 * 0.94) < 1e-3);
    await warte(async () => { const z = await vandrilZustand(); return z && Math.abs(z.pts.find((x) => x.id === leise.id).dec - leise.dec * 1.08) < 1e-3; });
  });
});

// The selected point's row: the wheel over STEPS takes it to 8, two clicks on HITS to 3 (Euclid
// x..x..x.), one on ROT turns it by a step; a click on the first step sets it, the kind steps to
// Bounce and the octave up, and the point's pattern is saved so.
test('vandril page: the selected point\'s pattern stepped in its row and a step set by a click', { skip: fehlt || false }, async () => {
  await mitVandril(async ({ p, B, bei, klick }) => {
    const id = (await B('punkte')).find((q) => q.en === 1 && q.alg === 0).id;
    const punkt = async () => (await B('punkte')).find((q) => q.id === id);
    const q = await B('punktLage', id);
    await p.mouse.click(...bei(q.x, q.y));
    await warte(async () => (await B('sel')) === id);
    const stufe = async (i) => klick(await B('musterLage', i));
    const schritte = await B('musterLage', 1);
    await p.mouse.move(...bei(schritte.x + 20, schritte.y + 9));
    for (let k = 0; k < 7; k++) await p.mouse.wheel(0, -100);
    await warte(async () => (await punkt()).en === 8).catch(async () => assert.fail('steps ' + JSON.stringify(await punkt())));
    await stufe(2);
    await stufe(2);
    await warte(async () => (await punkt()).pm === 'x..x..x.').catch(async () => assert.fail('hits ' + JSON.stringify(await punkt())));
    await stufe(3);
    await warte(async () => (await punkt()).pm === '.x..x..x');
    await klick(await B('zelleLage', 0, 8));
    await warte(async () => (await punkt()).pm === 'xx..x..x').catch(async () => assert.fail('step ' + JSON.stringify(await punkt())));
    await stufe(0);
    await stufe(5);
    await warte(async () => (await punkt()).alg === 2 && (await punkt()).oct === 1);
    await warte(async () => {
      const z = await vandrilZustand(), s = z && z.pts.find((x) => x.id === id);
      return s && s.en === 8 && s.ek === 3 && s.er === 1 && s.alg === 2 && s.oct === 1;
    });
  });
});

// A group: a point selected and a second pressed with Shift; a drag of the first turns both by
// the same 0.3 rad about the centre (one command for both), and a step of the pattern row sets
// both points' steps.
test('vandril page: two points gathered with Shift are dragged and stepped as one group', { skip: fehlt || false }, async () => {
  await mitVandril(async ({ p, B, bei, klick, weg, lage }) => {
    const [a, b] = (await B('punkte')).slice(0, 2);
    const hin = async (id) => { const q = await B('punktLage', id); return [q.x, q.y]; };
    await p.mouse.click(...bei(...(await hin(a.id))));
    await warte(async () => (await B('sel')) === a.id);
    await mitTaste(p, 'Shift', async () => p.mouse.click(...bei(...(await hin(b.id)))));
    await warte(async () => (await B('gruppe')).length === 2);
    const zug = [0, 0.1, 0.2, 0.3].map((d) => lage(a.th + d, a.r));
    await weg(zug);
    const gedreht = (q, v) => Math.abs(((q.th - v.th - 0.3) % (2 * Math.PI) + 3 * Math.PI) % (2 * Math.PI) - Math.PI) < 0.02 && Math.abs(q.r - v.r) < 0.02;
    await warte(async () => { const l = await B('punkte'); return gedreht(l.find((q) => q.id === a.id), a) && gedreht(l.find((q) => q.id === b.id), b); })
      .catch(async () => assert.fail('turned ' + JSON.stringify((await B('punkte')).slice(0, 2).map((q) => [q.th, q.r])) + ' from ' + JSON.stringify([[a.th, a.r], [b.th, b.r]])));
    assert.strictEqual((await B('gruppe')).length, 2, 'the group stays');
    await klick(await B('musterLage', 1));
    await warte(async () => { const l = await B('punkte'); return [a, b].every((v) => l.find((q) => q.id === v.id).en === a.en + 1); });
  });
});

// The scale around the rim: the script's own Major over a range of 2 draws 14 steps from C at
// the top (its list of 8 closes with the period); the Scale row set to the major pentatonic
// (row 9) leaves 5 steps a period.
test('vandril page: the steps of the scale in use drawn around the rim', { skip: fehlt || false }, async () => {
  await mitVandril(async ({ B }) => {
    await warte(async () => { const l = await B('leiter'); return l && l.stufen.length === 8 && l.weite === 2; })
      .catch(async () => assert.fail('scale ' + JSON.stringify(await B('leiter'))));
    assert.match(await B('skalaText'), /^Own scale on C .* 7 steps in 1200 cents .* range 2$/);
    // Host parameters reach the kernel with the audio blocks.
    await post('/__spiele/an');
    try {
      await nativ('vyx_set', [9, 9]);
      await warte(async () => (await B('leiter')).stufen.length === 6).catch(async () => assert.fail('scale ' + JSON.stringify(await B('leiter'))));
    } finally { await post('/__spiele/aus'); }
    assert.match(await B('skalaText'), / 5 steps in 1200 cents /);
  });
});

// A and B: the constellation stored as A, a point moved, the new one stored as B; the morph
// rail dragged halfway sets Morph to 50 (a host parameter) and the script puts the point
// halfway between its places in A and B; at the right end it stands where B has it. FREEZE
// freezes the points and lets them go.
test('vandril page: A and B stored and the morph rail dragged between them, the points frozen', { skip: fehlt || false }, async () => {
  await mitVandril(async ({ p, B, klick, weg, lage }) => {
    await klick(await B('knopfLage', 0));
    await warte(async () => (await B('ab'))[0] === 1);
    const q = (await B('punkte'))[0], ziel = q.r <= 0.6 ? q.r + 0.3 : q.r - 0.3;
    await weg([lage(q.th, q.r), lage(q.th, (q.r + ziel) / 2), lage(q.th, ziel)]);
    await warte(async () => Math.abs((await B('punkte')).find((x) => x.id === q.id).r - ziel) < 0.01);
    await klick(await B('knopfLage', 1));
    await warte(async () => (await B('ab'))[1] === 1 && (await B('abLagen')).b.length > 0);
    const S = await B('schiene'), y = S.y + S.h / 2;
    const morph = async () => (await hole('/__stand')).werte[22];
    // Host parameters reach the kernel with the audio blocks: the host plays from here on.
    await post('/__spiele/an');
    await weg([[S.x, y], [S.x + S.w / 4, y], [S.x + S.w / 2, y]]);
    await warte(async () => (await morph()) === 50).catch(async () => assert.fail('morph ' + (await morph())));
    await warte(async () => (await B('info')) === 'Morph 50%').catch(async () => assert.fail('status ' + (await B('info'))));
    const mitte = (q.r + ziel) / 2;
    await warte(async () => Math.abs((await B('punkte')).find((x) => x.id === q.id).r - mitte) < 0.01)
      .catch(async () => assert.fail('halfway ' + JSON.stringify((await B('punkte')).find((x) => x.id === q.id))));
    await weg([[S.x + S.w / 2, y], [S.x + S.w, y]]);
    await warte(async () => (await morph()) === 100 && (await B('info')) === 'Morph at B');
    await warte(async () => Math.abs((await B('punkte')).find((x) => x.id === q.id).r - ziel) < 0.01);
    assert.strictEqual(await B('morph'), 100, 'the rail shows where Morph is');
    // FREEZE beside them: the script says it froze the points, and let them go.
    await klick(await B('knopfLage', 5));
    await warte(async () => (await B('frz')) === 1);
    await klick(await B('knopfLage', 5));
    await warte(async () => (await B('frz')) === 0);
    await post('/__spiele/aus');
  });
});

// Pattern files through the kernel's dialogs. The test host's file dialog answers with the path
// the test sets, and the host tells the kernel as the editor does. EXPORT to a name
// without extension writes "<name>.json"; a point deleted; IMPORT of that file brings it back.
test('vandril page: the pattern exported and imported through the kernel\'s dialogs', { skip: fehlt || false }, async () => {
  await mitVandril(async ({ p, B, bei, klick }) => {
    const ordner = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'vandril-muster-'));
    const dialog = (pfad) => fetch(basis + '/__dialog', { method: 'POST', body: pfad });
    try {
      const n = (await B('punkte')).length;
      await dialog(path.join(ordner, 'kreis'));
      await klick(await B('knopfLage', 2));
      const datei = path.join(ordner, 'kreis.json');
      await warte(async () => fs.existsSync(datei)).catch(async () => assert.fail('no file; status ' + (await B('info'))));
      const inhalt = JSON.parse(fs.readFileSync(datei, 'utf8'));
      assert.strictEqual(inhalt.format, 'vyx-vandril-pattern');
      assert.strictEqual(inhalt.pattern.pts.length, n);
      await warte(async () => (await B('info')) === 'Exported ' + n + ' points to kreis.json');

      const q = await B('punktLage', (await B('punkte'))[0].id);
      await p.mouse.dblclick(...bei(q.x, q.y));
      await warte(async () => (await B('punkte')).length === n - 1);
      await dialog(datei);
      await klick(await B('knopfLage', 3));
      await warte(async () => (await B('punkte')).length === n && (await B('info')) === 'Imported ' + n + ' points from kreis.json')
        .catch(async () => assert.fail('import: ' + (await B('info'))));
    } finally { fs.rmSync(ordner, { recursive: true, force: true }); }
  });
});

// A Shift drag on a parameter pole's bar sets the value its target starts from (the range
// stays); the target chooser's NONE leaves the parameter pole without a target, also in the
// saved state (it does not fall back to the instrument's default target).
test('vandril page: a pole\'s target chosen as none and its start value dragged with Shift', { skip: fehlt || false }, async () => {
  await mitVandril(async ({ p, B, klick, weg }) => {
    const zeile = await B('polZeile', 1), pol = async () => (await B('pole'))[1];
    for (let k = 0; k < 4 && (await pol()).art !== 1; k++) {
      const art = ((await pol()).art + 1) % 4;
      await klick(zeile.art);
      await warte(async () => (await pol()).art === art);
    }
    const namen = (await B('ziele')).a, name = namen[namen.length - 1];
    await klick(zeile.ziel);
    await klick(await B('zielEintrag', name));
    await warte(async () => (await pol()).on === name && (await B('fehlt'))[1] === 0)
      .catch(async () => assert.fail('target ' + JSON.stringify(await pol())));

    const b = zeile.band, y = b.y + b.h / 2, vorher = await pol();
    await mitTaste(p, 'Shift', () => weg([[b.x + 0.5 * b.w, y], [b.x + 0.4 * b.w, y], [b.x + 0.3 * b.w, y]]));
    await warte(async () => Math.abs((await pol()).basis - 0.3) < 0.01).catch(async () => assert.fail('start value ' + JSON.stringify(await pol())));
    const nachher = await pol();
    assert.ok(nachher.lo === vorher.lo && nachher.hi === vorher.hi, 'the range stays: ' + JSON.stringify(nachher));
    await warte(async () => { const z = await vandrilZustand(); return z && Math.abs(z.pole[1].basis - 0.3) < 0.01; });

    await klick(zeile.ziel);
    await klick(await B('zielKeiner'));
    await warte(async () => { const q = await pol(); return q.art === 1 && q.on === ''; })
      .catch(async () => assert.fail('none ' + JSON.stringify(await pol())));
    assert.ok(!(await B('zielwahlOffen')));
    await warte(async () => { const z = await vandrilZustand(); return z && z.pole[1].art === 1 && z.pole[1].on === ''; });
  });
});

// What the script says of itself: the preset names it holds and the one it loaded (named in
// the picture), that it hears this editor, and the tail echoes of a preset with a tail while
// it plays.
test('vandril page: the loaded preset named, the editor heard, tail echoes shown', { skip: fehlt || false }, async () => {
  await mitVandril(async ({ p, B }) => {
    const init = JSON.parse(await nativ('vyx_init'));
    await warte(async () => (await B('presetNamen')).length === init.presets.length && (await B('edstat')) === 1)
      .catch(async () => assert.fail('names ' + (await B('presetNamen')).length + ', editor ' + (await B('edstat'))));
    assert.deepStrictEqual(await B('presetNamen'), init.presets);
    await waehleProgramm(p, init.presets[58]);
    await warte(async () => (await B('geladen')) === 58 && (await B('presetName')) === init.presets[58]);
    await post('/__spiele/an');
    try {
      // The preset's tail length reaches the host through the parameter echo, which this test
      // host (no message loop) does not apply: set it as the echo would.
      await nativ('vyx_set', [init.params.findIndex((q) => q.id === 'n_tail'), 8]);
      const e = await warte(async () => { const e = await B('echos'); return e.zahl > 0 ? e : null; }, 20000)
        .catch(async () => assert.fail('no tail echo: ' + JSON.stringify(await B('echos'))));
      assert.ok(e.letztes.taste >= 0 && e.letztes.taste <= 127 && e.letztes.vel >= 1 && e.letztes.vel <= 127, JSON.stringify(e));
      await bild(p, 'seite-vandril-echo');
    } finally { await post('/__spiele/aus'); }
  });
});

// amdrel has no page of its own: the generic page shows the latest status text of its script
// in the head line, here a save of its own presets and then one refused because another copy
// changed the preset file since it was read (the page names no module). Starting the test
// host prepares it, which rebuilds the script: a call that meets the old script is not
// heard, so the first save is asked again until its status comes.
test('amdrel generic page: a refused save of the own presets shown in the status line', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/amdrel/sefiro')).status, 200);
  assert.strictEqual(await hole('/__seite/amdrel'), '');
  const p = await pruefstand.seite('/host.html');
  try {
    const status = () => p.evaluate(() => document.querySelector('.ms-status').textContent);
    await bereit(p);
    assert.strictEqual(await p.textContent('.ms-name'), 'Amdrel');
    // The generic page is the module pages' frame (its rows fit: ordnung.test.js), and its choices read as words:
    // a list row as the name the data gives its value (the same words the workstation reads), a switch as a word.
    const D = await daten('amdrel');
    const zahlWahl = D.params.filter((q) => q.auswahl || (q.ganz && q.max - q.min === 1 && !q.einheit)).map((q) => q.id);
    assert.ok(zahlWahl.length > 0, 'amdrel has choice rows');
    const LISTEN = { g_uebergang: 'off', g_bend: '48 st', a_teiler: '1/16', a_ordnung: 'Forward', g_sync: 'lead', s1_gate: 'Hold',
      a_schwart: 'Chance', g_leiterwahl: 'Chord', a_polytempo: '1', a_akvon: 'Stages', a_faechr: 'up', m1_dest: 'off' };
    const gezeigt = await p.evaluate((ids) => Object.fromEntries(ids.map((id) => {
      const z = document.querySelector('.ms-zelle[data-id="' + id + '"]');
      const e = z && (z.querySelector('.zq-auswahl') || z.querySelector('.zq-knopf.an') || z.querySelector('.ms-wert'));
      return [id, e ? e.textContent.replace(' \u25be', '').trim() : null];
    })), zahlWahl.concat(Object.keys(LISTEN)));
    for (const id of zahlWahl) {
      const t = gezeigt[id], worte = D.params.find((q) => q.id === id).auswahl;
      if (worte) assert.ok(worte.includes(t), id + ' shows one of its words: ' + t);
      else assert.ok(t && !/^-?\d+$/.test(t), id + ' shows a word, not a number: ' + t);
    }
    assert.deepStrictEqual(Object.fromEntries(Object.keys(LISTEN).map((id) => [id, gezeigt[id]])), LISTEN);
    const ruf = (...w) => nativ('vyx_extra', ['ruf', w.join('\x1f')]);
    // The engine hands its page messages over as the host's blocks run.
    await post('/__spiele/an');
    let gefragt = 0;
    await warte(async () => {
      if ((await status()) === 'Own presets saved') return true;
      if (Date.now() - gefragt > 3000) { gefragt = Date.now(); await ruf('pneu'); }
      return false;
    }, 30000).catch(async () => assert.fail('status ' + (await status())));
    // Another copy writes the file meanwhile: a host-side call, as no page may call the script's file helpers.
    const wirt = await fetch(basis + '/__skriptruf', { method: 'POST', body: JSON.stringify(['dateiSchreiben', 'VYX Amdrel-Presets.json', '{"eigene":[]}']) });
    assert.strictEqual(wirt.status, 200);
    await ruf('pneu');
    await warte(async () => /^Own presets not saved: another copy changed the preset file/.test(await status()))
      .catch(async () => assert.fail('status ' + (await status())));
    await bild(p, 'seite-amdrel-generisch');
    assert.deepStrictEqual(p.fehler, []);
  } finally { await post('/__spiele/aus'); await p.close(); }
});

// vintrel: a slot of the line dragged to the top sets it to 12 (a "scaf" command the state
// text carries), CLEAR empties the line, ROLL writes a walk from 0, the "Mid" switch turns
// the middle layer off and a drag down the ladder sets the zoom to 4. Picture 1232 x 438:
// slots of 55 px from x 96 over y 352..428 (centre 390), ROLL at 1000..1090 x 354..382,
// CLEAR at 1000..1090 x 394..422, "Mid" at 8..84 x 120..152, the ladder x 1124..1220 with
// x1 at y 44 and x16 at y 304.
test('vintrel page: line slots dragged, cleared and rolled, a layer switched and the zoom laddered', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/vintrel/sefiro')).status, 200);
  const init = JSON.parse(await nativ('vyx_init'));
  const i = (id) => init.params.findIndex((q) => q.id === id);
  const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
  const p = await pruefstand.seite('/vintrel/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const bildweg = (weg) => imBild(p, 1232, 438, weg);
  const linie = (soll) => async () => { const a = await status(); return a && soll(a.line) ? a : null; };
  assert.deepStrictEqual((await status()).line, [0, 2, 4, 5, 4, 2, 3, 1, 0, 2, 4, 5, 4, 2, 3, 1]);

  await bildweg(Array.from({ length: 6 }, (_, j) => [96 + 3.5 * 55, 390 - 9 * j]));
  await warte(linie((l) => l[3] === 12)).catch(async () => assert.fail('line ' + JSON.stringify((await status()).line)));
  assert.ok((await nativ('vyx_zustand')).startsWith('vintrel1;0,2,4,12,4,'), 'the state text carries the slot');
  await bildweg([[1045, 408]]);
  await warte(linie((l) => l.every((v) => v === 0)));
  await bildweg([[1045, 368]]);
  const gerollt = await warte(linie((l) => l[0] === 0 && l.some((v) => v !== 0)));
  assert.ok(gerollt.line.every((v) => v >= -7 && v <= 7), JSON.stringify(gerollt.line));

  await bildweg([[46, 136]]);
  await warte(async () => (await hole('/__stand')).werte[i('on1')] === 0);
  await bildweg(Array.from({ length: 6 }, (_, j) => [1170, 100 + 44 * j]));
  await warte(async () => (await hole('/__stand')).werte[i('zoom')] === 4)
    .catch(async () => assert.fail('zoom ' + (await hole('/__stand')).werte[i('zoom')]));
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// teintel: strokes over the vox and bass lanes draw their steps (one "vox" or "bass"
// command of 16 values per change), a double click empties a step, CLEAR a whole lane.
test('teintel page: the vox and bass lanes are drawn, emptied and cleared in the picture', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/teintel')).status, 200);
  const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
  const p = await pruefstand.seite('/teintel/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const bildweg = (weg) => imBild(p, 1232, 328, weg);
  const punkt = (s, k, v) => [470 + (k + 0.5) * 742 / 16, [24, 176][s] + (14 - v) / 21 * 128];
  const spur = (name, l) => async () => { const a = await status(); return JSON.stringify(a[name]) === JSON.stringify(l) ? a : null; };
  const leer = (n) => Array(n).fill(-99);
  const vorher = await status();
  assert.deepStrictEqual(vorher.lv, leer(16));

  await bildweg([punkt(0, 0, 2), punkt(0, 1, 2), punkt(0, 2, 2)]);
  await bildweg([punkt(0, 3, -3)]);
  const a = await warte(spur('lv', [2, 2, 2, -3, ...leer(12)])).catch(async () => assert.fail('vox ' + JSON.stringify((await status()).lv)));
  assert.ok(a.lver > vorher.lver, 'the lane version moved');
  await bildweg([punkt(1, 0, 0), punkt(1, 1, 5)]);
  await warte(spur('lb', [0, 5, ...leer(14)]));

  const box = await p.locator('canvas.mxg-canvas').boundingBox();
  const [x, y] = punkt(0, 1, 2);
  await p.mouse.dblclick(box.x + x * box.width / 1232, box.y + y * box.height / 328);
  await warte(spur('lv', [2, -99, 2, -3, ...leer(12)]));
  assert.ok((await nativ('vyx_zustand')).startsWith('teintel1;2,-99,2,-3,-99,'), 'the state text carries the lanes');
  await bildweg([[470 + 742 - 30, 176 - 12]]);
  await warte(spur('lb', leer(16)));
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// bondray: a stroke over the Repeat lane paints its points (one "kurve" command per change),
// a bar of the Step tap curve is dragged, a double click puts a lane back to its default and
// "DEFAULTS" all twelve curves. Picture 1232 x 428: lanes of 64 points over x 110..830, the
// Repeat lane over y 22..56; the Step curve's eight bars over x 900..1200, y 22..126.
test('bondray page: lanes and tap curves are painted and reset in the picture', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/bondray')).status, 200);
  const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
  const p = await pruefstand.seite('/bondray/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const bildweg = (weg) => imBild(p, 1232, 428, weg);
  const lane = (i, v) => [110 + (i + 0.5) * 720 / 64, 22 + 34 * (1 - v)];
  const vorher = await status();
  assert.deepStrictEqual(vorher.k[0], Array(64).fill(0));

  await bildweg(Array.from({ length: 9 }, (_, n) => lane(2 * n, 0.5)));
  const a = await warte(async () => { const a = await status(); return a.k[0].slice(0, 17).every((v) => Math.abs(v - 0.5) < 0.05) ? a : null; })
    .catch(async () => assert.fail('repeat ' + JSON.stringify((await status()).k[0])));
  assert.ok(a.k[0].slice(17).every((v) => v === 0), 'only the stroke is painted');
  assert.ok(a.kv > vorher.kv, 'the curve version moved');
  assert.ok(/^bondray2;0\.\d/.test(await nativ('vyx_zustand')), 'the state text carries the curves');

  await bildweg([[900 + 2.5 * 300 / 8, 22 + 104 * 0.5], [900 + 2.5 * 300 / 8, 22 + 104 * 0.1]]);
  await warte(async () => Math.abs((await status()).k[5][2] - 0.9) < 0.05);
  const box = await p.locator('canvas.mxg-canvas').boundingBox();
  const [x, y] = lane(30, 0.5);
  await p.mouse.dblclick(box.x + x * box.width / 1232, box.y + y * box.height / 428);
  await warte(async () => (await status()).k[0].every((v) => v === 0));
  assert.ok(Math.abs((await status()).k[5][2] - 0.9) < 0.05, 'the other curves keep their points');
  await bildweg([[1110 + 45, 402 + 9]]);
  await warte(async () => (await status()).k[5].every((v) => v === 0.5));
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// lucenth: a tab chooses the curve to paint, a stroke over the spectrum paints it, a double
// click puts it back to its default. Picture 1232 x 328: points 0..63 over x 56..1096, values
// 1..0 over y 40..290; the tabs 112 apart from x 56 on, y 10..30.
test('lucenth page: the chosen morph curve is painted over the spectrum and reset', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/lucenth')).status, 200);
  const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
  const p = await pruefstand.seite('/lucenth/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const bildweg = (weg) => imBild(p, 1232, 328, weg);
  const punkt = (i, v) => [56 + 1040 * i / 63, 40 + 250 * (1 - v)];
  const vorher = await status();
  assert.deepStrictEqual(vorher.k[2], Array(64).fill(0.5));

  await bildweg([[56 + 2 * 112 + 50, 20]]);   // DECAY
  await bildweg(Array.from({ length: 11 }, (_, n) => punkt(10 + 2 * n, 0.8)));
  const a = await warte(async () => { const a = await status(); return a.k[2].slice(10, 31).every((v) => Math.abs(v - 0.8) < 0.03) ? a : null; })
    .catch(async () => assert.fail('decay ' + JSON.stringify((await status()).k[2])));
  assert.ok(a.k[2].slice(0, 10).every((v) => v === 0.5) && a.k[0].every((v) => v === 0.35), 'only the stroke of the chosen curve');
  assert.ok(a.kv > vorher.kv, 'the curve version moved');
  const text = await nativ('vyx_zustand');
  assert.ok(text.startsWith('lucenth2;0.3500,') && Math.abs(+text.slice(9).split(',')[128 + 20] - 0.8) < 0.03, 'the state text carries the curves');

  const box = await p.locator('canvas.mxg-canvas').boundingBox();
  const [x, y] = punkt(40, 0.3);
  await p.mouse.dblclick(box.x + x * box.width / 1232, box.y + y * box.height / 328);
  await warte(async () => (await status()).k[2].every((v) => v === 0.5));
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// moffra's page over a fresh kernel: the start card closed with "Start empty", the sounds
// and the start state (the example's loop lengths) in.
async function moffraOeffnen() {
  const p = await pruefstand.seite('/moffra/index.html');
  await bereit(p);
  await p.locator('.vyx-start .zq-knopf', { hasText: 'Start empty' }).click({ timeout: 20000 });
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  await p.waitForFunction(() => window.MoffraSeite.klaenge.length === 28 && window.MoffraSeite.modell.muster.tracks[4].loopLen === 5, null, { timeout: 20000 });
  return p;
}

// moffra: a tap adds one hit and plays it without touching a host row, the kernel keeps
// the pattern across a reload, the next sound writes that track's six sound rows, the
// pool list is served with a query string, a 20000-row list filters in time, and undo
// after the browser's "use" brings the old sample and kit back in the kernel's state.
// A sound chosen for a track sets the track's host rows, which the frame's knobs show: a
// poll answered before the choice, taken while the next one is held, must not show the
// rows from before it.
test('moffra page: a poll answered before a sound is chosen does not show the track\'s old rows', { skip: fehlt || false, timeout: 120000 }, async () => {
  assert.strictEqual((await post('/__modul/moffra')).status, 200);
  const init = JSON.parse(await nativ('vyx_init'));
  const ids = ['tune', 'body', 'hit', 'material', 'snap', 'form'].map((k) => 't1_' + k);
  const werte = async () => { const w = (await hole('/__stand')).werte; return ids.map((id) => w[init.params.findIndex((q) => q.id === id)]); };
  const p = await moffraOeffnen();
  let h = null;
  try {
    const vorher = await werte();
    h = await antwortHalten(p, 'vyx_poll');
    await h.gehalten();
    await p.click('.mf-klang-vor');
    await warte(async () => (await p.evaluate(() => window.__nativRufe.offen.size)) === 1);
    const nachher = await werte();
    assert.notDeepStrictEqual(nachher, vorher, 'the next sound has other rows');
    const polls = await p.evaluate(() => window.__vyxPolls);
    await h.naechste();
    await warte(async () => (await p.evaluate(() => window.__vyxPolls)) > polls);
    const gezeigt = await p.evaluate((l) => l.map((id) => window.__vyxWert(id)), ids);
    gezeigt.forEach((v, j) => assert.ok(Math.abs(v - nachher[j]) < 1e-4, ids[j] + ' shows ' + v + ', the kernel has ' + nachher[j]));
    assert.deepStrictEqual(p.fehler, []);
  } finally {
    if (h) await h.ende();
    await p.close();
  }
});

test('moffra page: tap, reload, sound choice, sample browser and undo over the real kernel', { skip: fehlt || false, timeout: 120000 }, async () => {
  assert.strictEqual((await post('/__modul/moffra')).status, 200);
  const liste = await (await fetch(basis + '/__hole/2?v=7')).json();
  assert.ok(Array.isArray(liste), 'the pool list answers with its query string');
  assert.deepStrictEqual(await (await fetch(basis + '/__hole/1?v=3')).json(), JSON.parse(await nativ('vyx_hole', [1])));
  const p = await moffraOeffnen();
  const zustand = async () => JSON.parse(await nativ('vyx_zustand'));
  const befehle = () => p.evaluate(() => window.MoffraSeite.befehle.slice());

  // Beat 2.37 of track 2, where the picture puts it.
  const vorher = await hole('/__stand');
  await imBild(p, 1232, 292, [await p.evaluate(() => [window.MoffraBild.xVon(2.37), window.MoffraBild.mitte(1)])]);
  const z = await warte(async () => { const z = await zustand(); return z.tracks[1].events.length === 1 ? z : null; });
  assert.ok(Math.abs(z.tracks[1].events[0].t - 2.37) < 0.01, 'hit at ' + z.tracks[1].events[0].t);
  assert.strictEqual(z.tracks[1].events[0].vel, 0.8);
  await warte(async () => (await befehle()).some(([n, w]) => n === 'preview' && w.startsWith('1:0.8|')));
  const nach = await hole('/__stand');
  assert.deepStrictEqual(nach.protokoll, vorher.protokoll, 'a tap writes no host row');
  assert.deepStrictEqual(nach.werte, vorher.werte);

  // Reloaded, the page reads the same pattern back from the kernel.
  const muster = await p.evaluate(() => JSON.stringify(window.MoffraSeite.modell.muster));
  await p.reload();
  await bereit(p);
  await p.waitForFunction((m) => JSON.stringify(window.MoffraSeite.modell.muster) === m, muster, { timeout: 20000 });

  // The next sound of the selected track: its five sound rows and form, each in one gesture.
  await p.evaluate(() => window.MoffraSeite.waehleSpur(1));
  const ab = (await hole('/__stand')).protokoll.length;
  await p.click('.mf-klang-vor');
  const erwartet = [8, 9, 10, 11, 12, 32];
  await warte(async () => (await hole('/__stand')).protokoll.length - ab >= 12);
  await new Promise((ok) => setTimeout(ok, 300));
  const griffe = (await hole('/__stand')).protokoll.slice(ab);
  assert.deepStrictEqual(griffe, erwartet.flatMap((i) => ['begin ' + i, 'end ' + i]));
  const klang = await p.evaluate(() => window.MoffraSeite.modell.ui.tracks[1].sound);
  await warte(async () => (await zustand()).ui.tracks[1].sound === klang);

  // A generated pool of 20000 files: the browser's search over all of them stays within 60 ms.
  await p.evaluate(() => {
    const K = window.MoffraPool.KLASSEN;
    window.MoffraSeite.pool = window.MoffraPool.eintraege(Array.from({ length: 20000 }, (_, i) =>
      ['Lib' + (i % 7), 'ordner' + (i % 97) + '/' + K[i % 11] + '_' + i + '.wav', i % 11, 0]));
  });
  const vorBrowser = (await befehle()).length;
  await p.click('.mf-reiter-sample');
  await p.click('.mf-sample');
  await p.locator('.mf-browser').waitFor();
  await p.click('.mf-browser-fuss button:has-text("cancel")');
  await new Promise((ok) => setTimeout(ok, 200));
  assert.strictEqual((await befehle()).length, vorBrowser, 'opening and cancelling the browser writes nothing');
  await p.click('.mf-sample');
  const zeit = await p.evaluate(() => {
    const b = window.MoffraSeite.browser, z = [];
    for (const q of ['snare 12', 'lib3 ordner5', 'kick', 'zzz', '']) {
      b.suche.value = q;
      const t0 = performance.now();
      b.filtern();
      z.push(performance.now() - t0);
    }
    b.suche.value = 'snare_1233.wav';
    b.filtern();
    return { best: Math.min(...z), treffer: b.treffer().length };
  });
  assert.strictEqual(zeit.treffer, 1);
  assert.ok(zeit.best < 60, 'search over 20000 files in ' + zeit.best + ' ms');
  await p.click('.mf-zeile[data-i="0"]');
  await p.click('.mf-browser-fuss button:has-text("use")');
  const mitProbe = await warte(async () => { const z = await zustand(); return z.ui.tracks[1].sample ? z : null; });
  assert.strictEqual(mitProbe.ui.tracks[1].sample.path, 'ordner69/snare_1233.wav');
  assert.strictEqual(mitProbe.ui.tracks[1].kit.length, 1);
  await p.click('.mf-undo');
  await warte(async () => { const u = (await zustand()).ui.tracks[1]; return !u.sample && u.kit.length === 0; });
  assert.strictEqual((await zustand()).tracks[1].events.length, 1, 'undo of the sample keeps the hit');
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// A press (or a drag through several points) at picture coordinates of moffra's lanes.
const moffraBild = (p, weg, mod) => (mod ? mitTaste(p, mod, () => imBild(p, 1232, 292, weg)) : imBild(p, 1232, 292, weg));
async function mitTaste(p, taste, f) { await p.keyboard.down(taste); try { await f(); } finally { await p.keyboard.up(taste); } }
const moffraPunkt = (p, s, beat) => p.evaluate(([s, b]) => [window.MoffraBild.xVon(b), window.MoffraBild.mitte(s)], [s, beat]);
const moffraKnopf = (p, s, name) => p.evaluate(([s, n]) => window.MoffraBild.knopfMitte(s, n), [s, name]);

// moffra's track rows: the M, S, L and choke toggles reach the kernel's "ui" and write no host
// row; x2 copies the hits behind the loop with new ids and seeds, 1/2 drops what lies past
// the new end, clr empties the track; the loop handle snaps to 1/16 beat and undoes in one step.
test('moffra page: track toggles, x2, 1/2, clr and the loop handle over the real kernel', { skip: fehlt || false, timeout: 120000 }, async () => {
  assert.strictEqual((await post('/__modul/moffra')).status, 200);
  const p = await moffraOeffnen();
  const zustand = async () => JSON.parse(await nativ('vyx_zustand'));
  const vorher = await hole('/__stand');
  for (const [s, name] of [[2, 'mute'], [3, 'solo'], [0, 'lock'], [4, 'choke']]) {
    await moffraBild(p, [await moffraKnopf(p, s, name)]);
    await warte(async () => (await zustand()).ui.tracks[s][name] === true).catch(() => assert.fail(name + ' of track ' + (s + 1)));
  }
  assert.deepStrictEqual((await hole('/__stand')).protokoll, vorher.protokoll, 'toggles write no host row');
  await moffraBild(p, [await moffraKnopf(p, 2, 'mute')]);
  await warte(async () => (await zustand()).ui.tracks[2].mute === false);

  // Track 1 (a 4-beat loop): a hit at beat 1, doubled, halved, cleared.
  await moffraBild(p, [await moffraPunkt(p, 0, 1)]);
  await warte(async () => (await zustand()).tracks[0].events.length === 1);
  await moffraBild(p, [await moffraKnopf(p, 0, 'x2')]);
  const z = await warte(async () => { const z = await zustand(); return z.tracks[0].loopLen === 8 ? z : null; });
  const [a, b] = z.tracks[0].events;
  assert.ok(Math.abs(a.t - 1) < 0.01 && Math.abs(b.t - a.t - 4) < 1e-9, 'copied behind the loop: ' + JSON.stringify(z.tracks[0].events));
  assert.ok(a.id !== b.id && a.seed !== b.seed, 'the copy has its own id and seed');
  await moffraBild(p, [await moffraKnopf(p, 0, 'halb')]);
  await warte(async () => { const t = (await zustand()).tracks[0]; return t.loopLen === 4 && t.events.length === 1; });
  await moffraBild(p, [await moffraKnopf(p, 0, 'clr')]);
  await warte(async () => (await zustand()).tracks[0].events.length === 0);

  // Track 2's loop end (4 beats) dragged to beat 3.02 ends at 3, on the 1/16 grid; undo brings 4 back.
  const griff = await moffraPunkt(p, 1, 4), ziel = await moffraPunkt(p, 1, 3.02);
  await moffraBild(p, Array.from({ length: 6 }, (_, k) => [griff[0] + (ziel[0] - griff[0]) * k / 5, griff[1] + 12]));
  await warte(async () => (await zustand()).tracks[1].loopLen === 3).catch(async () => assert.fail('loop ' + (await zustand()).tracks[1].loopLen));
  await p.click('.mf-undo');
  await warte(async () => (await zustand()).tracks[1].loopLen === 4);
  assert.deepStrictEqual((await hole('/__stand')).protokoll, vorher.protokoll, 'pattern edits write no host row');
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// moffra's lanes: Ctrl+wheel zooms around the pointer and "fit" shows the longest loop again;
// Shift+drag on empty space selects with a band and Delete removes the selection; a right
// click opens the Hit tab, whose knobs and the Play and Random tabs set the selected hits'
// values (dimmed without a selection), the Random amount kept in the browser's storage.
test('moffra page: zoom, fit, band select, delete and the per-hit tabs over the real kernel', { skip: fehlt || false, timeout: 120000 }, async () => {
  assert.strictEqual((await post('/__modul/moffra')).status, 200);
  const p = await moffraOeffnen();
  const zustand = async () => JSON.parse(await nativ('vyx_zustand'));
  const ansicht = () => p.evaluate(() => Object.assign({}, window.MoffraBild.ansicht));

  const vor = await ansicht(), [x, y] = await moffraPunkt(p, 3, 2);
  const box = await p.locator('canvas.mxg-canvas').boundingBox();
  await p.mouse.move(box.x + x * box.width / 1232, box.y + y * box.height / 292);
  await mitTaste(p, 'Control', () => p.mouse.wheel(0, -300));
  const nach = await warte(async () => { const a = await ansicht(); return a.ppb > vor.ppb * 1.5 ? a : null; });
  const beat = await p.evaluate((x) => window.MoffraBild.beatVon(x), x);
  assert.ok(Math.abs(beat - 2) < 0.01 && nach.ab > 0, 'beat 2 stays under the pointer: ' + beat);
  await p.click('.mf-fit');
  assert.deepStrictEqual(await ansicht(), vor, 'fit shows the longest loop from beat 0');

  // Three hits on track 4, a band around the first two, Delete.
  for (const t of [1, 2, 3]) { await moffraBild(p, [await moffraPunkt(p, 3, t)]); await new Promise((ok) => setTimeout(ok, 170)); }
  await warte(async () => (await zustand()).tracks[3].events.length === 3);
  const [x0, y0] = await moffraPunkt(p, 3, 0.6), [x1] = await moffraPunkt(p, 3, 2.4);
  await moffraBild(p, [[x0, y0 - 20], [(x0 + x1) / 2, y0], [x1, y0 + 20]], 'Shift');
  await warte(async () => (await p.evaluate(() => window.MoffraSeite.auswahl.size)) === 2);
  await p.keyboard.press('Delete');
  await warte(async () => { const e = (await zustand()).tracks[3].events; return e.length === 1 && Math.abs(e[0].t - 3) < 0.01; });

  // Without a selection the Play tab is dimmed; a right click on the hit selects it and opens Hit.
  await p.evaluate(() => window.MoffraSeite.waehleHits([]));
  await p.click('.mf-reiter-play');
  assert.ok(await p.locator('.mf-spiel-karte').evaluate((k) => k.classList.contains('mf-aus')), 'Play is dimmed without a selection');
  const [xh, yh] = await moffraPunkt(p, 3, 3);
  await p.mouse.click(box.x + xh * box.width / 1232, box.y + yh * box.height / 292, { button: 'right' });
  await warte(async () => (await p.evaluate(() => window.MoffraSeite.reiter)) === 'Hit');
  assert.ok(await p.locator('.mf-hit-karte').isVisible());
  // Tune up by five steps of the keyboard (1 % of -24..24 each).
  await p.locator('.zq-regler[data-id="mf_w_tn"]').focus();
  for (let k = 0; k < 5; k++) await p.keyboard.press('ArrowUp');
  // Each key press is its own set: wait for the fifth, not the first that arrives.
  let tn = null;
  await warte(async () => { const e = (await zustand()).tracks[3].events[0]; tn = e.x ? e.x.tn : null; return Math.abs(tn - 2.4) < 1e-6; })
    .catch(() => assert.fail('tune offset ' + tn));
  // Play: chance down to 90 %, a flam preset.
  await p.click('.mf-reiter-play');
  assert.ok(!(await p.locator('.mf-spiel-karte').evaluate((k) => k.classList.contains('mf-aus'))));
  await p.locator('.zq-regler[data-id="mf_w_ch"]').focus();
  for (let k = 0; k < 10; k++) await p.keyboard.press('ArrowDown');
  await p.click('.mf-flam-16');
  const x2 = await warte(async () => { const e = (await zustand()).tracks[3].events[0]; return e.x && e.x.fl === 16 && e.x.ch < 1 ? e.x : null; });
  assert.ok(Math.abs(x2.ch - 0.9) < 1e-6, 'chance ' + x2.ch);
  // Random: the amount is kept in local storage; wobble sets all twelve amounts, wob off removes them.
  await p.click('.mf-reiter-random');
  await p.evaluate(() => window.MoffraSeite.menge(0.25));
  assert.strictEqual(await p.evaluate(() => localStorage.getItem('vyxmoffra.rndamount')), '0.25');
  await p.click('.mf-op-wobble');
  const wb = await warte(async () => { const e = (await zustand()).tracks[3].events[0]; return e.x && e.x.wb ? e.x.wb : null; });
  assert.deepStrictEqual(wb, [3, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25]);
  await p.click('.mf-op-wobAus');
  await warte(async () => { const e = (await zustand()).tracks[3].events[0]; return e.x && !e.x.wb && e.x.fl === 16; });
  // Undo takes back the last step only.
  await p.click('.mf-undo');
  await warte(async () => { const e = (await zustand()).tracks[3].events[0]; return e.x && e.x.wb && e.x.wb[0] === 3; });
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// moffra's start card on a new instance: "Load example" puts the example pattern (14 hits)
// into the kernel and closes the card, which a reload of the page does not show again.
test('moffra page: the start card loads the example', { skip: fehlt || false, timeout: 90000 }, async () => {
  assert.strictEqual((await post('/__modul/moffra')).status, 200);
  const p = await pruefstand.seite('/moffra/index.html');
  await bereit(p);
  const karte = p.locator('.vyx-start');
  // The card is built once the page has read the kernel's pattern.
  await karte.locator('.zq-knopf').first().waitFor({ timeout: 20000 });
  assert.deepStrictEqual(await karte.locator('.zq-knopf').allTextContents(), ['Choose folder', 'Load example', 'Start empty']);
  await karte.locator('.zq-knopf', { hasText: 'Load example' }).click({ timeout: 20000 });
  const hits = async () => JSON.parse(await nativ('vyx_zustand')).tracks.reduce((n, t) => n + t.events.length, 0);
  await warte(async () => (await hits()) === 14);
  await warte(async () => (await p.evaluate(() => window.MoffraSeite.modell.muster.tracks.reduce((n, t) => n + t.events.length, 0))) === 14);
  await warte(async () => (await karte.count()) === 0);
  assert.strictEqual(await nativ('vyx_start'), 0);
  await p.reload();
  await bereit(p);
  await new Promise((ok) => setTimeout(ok, 1500));
  assert.strictEqual(await p.locator('.vyx-start').count(), 0, 'the card stays closed');
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// A tiny 16-bit mono WAV of a decaying tone.
function kleinesWav(datei, hz) {
  const n = 2400, daten = Buffer.alloc(44 + 2 * n);
  daten.write('RIFF', 0); daten.writeUInt32LE(36 + 2 * n, 4); daten.write('WAVEfmt ', 8);
  daten.writeUInt32LE(16, 16); daten.writeUInt16LE(1, 20); daten.writeUInt16LE(1, 22); daten.writeUInt32LE(48000, 24);
  daten.writeUInt32LE(96000, 28); daten.writeUInt16LE(2, 32); daten.writeUInt16LE(16, 34); daten.write('data', 36); daten.writeUInt32LE(2 * n, 40);
  for (let i = 0; i < n; i++) daten.writeInt16LE(Math.round(20000 * Math.exp(-i / 600) * Math.sin(2 * Math.PI * hz * i / 48000)), 44 + 2 * i);
  fs.mkdirSync(path.dirname(datei), { recursive: true });
  fs.writeFileSync(datei, daten);
}

// moffra's pool from the page: a folder chosen for a track is listed by the kernel and its
// first file (by name) goes on the track; the folder bar counts and steps through it; the
// Global tab's G x2, G 1/2 and G free set the global length and its chip removes the folder;
// the browser's folder tree shows the folder and its subfolder with their counts.
test('moffra page: folder bar, folder tree, pool chips and the global length over the real kernel', { skip: fehlt || false, timeout: 150000 }, async () => {
  assert.strictEqual((await post('/__modul/moffra')).status, 200);
  const wurzel = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'moffra-ordner-'));
  const ordner = path.join(wurzel, 'Trommeln');
  try {
    kleinesWav(path.join(ordner, 'b_snare_tight.wav'), 300);
    kleinesWav(path.join(ordner, 'a_kick_deep.wav'), 60);
    kleinesWav(path.join(ordner, 'tief', 'c_hihat_closed.wav'), 900);
    const p = await moffraOeffnen();
    const zustand = async () => JSON.parse(await nativ('vyx_zustand'));
    await p.click('.mf-reiter-sample');
    // The folder the page names itself is refused; the one the host's folder dialog returned is taken.
    await p.evaluate((o) => window.MoffraSeite.ordnerGewaehlt(0, o), ordner);
    await warte(async () => (await p.textContent('.ms-status')).includes('path not chosen in a file dialog'));
    assert.deepStrictEqual((await zustand()).ui.folders, []);
    await fetch(basis + '/__dialog', { method: 'POST', body: ordner });
    await p.click('.mf-ordnerleiste button[title="Choose sample folder"]');
    const z = await warte(async () => { const z = await zustand(); return z.ui.tracks[0].sample ? z : null; }, 30000);
    assert.deepStrictEqual(z.ui.tracks[0].sample, { root: 'Trommeln', path: 'a_kick_deep.wav' }, 'the first file by name');
    assert.strictEqual(z.ui.tracks[0].ordner, 'Trommeln');
    assert.deepStrictEqual(z.ui.folders, [ordner]);
    assert.ok(z.ui.tracks[0].blend === 0.5, 'blend rose to half');
    await fetch(basis + '/__dialog', { method: 'POST', body: '' });
    await warte(async () => (await p.textContent('.mf-ordnerleiste .zaehler')) === '1/3');
    await p.click('.mf-ordnerleiste button[title="Next sample"]');
    // While the next file loads the track has no sample.
    await warte(async () => (await zustand()).ui.tracks[0].sample?.path === 'b_snare_tight.wav');
    await warte(async () => (await p.textContent('.mf-ordnerleiste .zaehler')) === '2/3');
    await p.click('.mf-undo');
    await warte(async () => (await zustand()).ui.tracks[0].sample?.path === 'a_kick_deep.wav');

    // The browser's tree: the folder with 3 files, its subfolder with 1; the subfolder filters the list.
    await p.click('.mf-sample');
    await p.locator('.mf-browser').waitFor();
    assert.deepStrictEqual(await p.locator('.mf-zweig').allTextContents(), ['all folders  3', 'Trommeln  3', 'tief  1']);
    await p.locator('.mf-zweig', { hasText: 'tief' }).click();
    await warte(async () => (await p.locator('.mf-liste .mf-zeile').count()) === 1);
    assert.match(await p.textContent('.mf-liste .mf-zeile'), /^c_hihat_closed/);
    await p.click('.mf-browser-fuss button:has-text("cancel")');

    // Global: doubling a free pattern gives 4 beats, halving 2, free 0.
    await p.click('.mf-reiter-global');
    for (const [knopf, G] of [['.mf-g-x2', 4], ['.mf-g-halb', 2], ['.mf-g-frei', 0]]) {
      await p.click(knopf);
      await warte(async () => (await zustand()).globalLen === G).catch(async () => assert.fail(knopf + ': ' + (await zustand()).globalLen));
    }
    await p.click('.mf-chip:has-text("Trommeln")');
    await warte(async () => { const a = JSON.parse(await nativ('vyx_poll')).anz; return a.pool.folders.length === 0 && a.pool.n === 0; });
    assert.deepStrictEqual(p.fehler, []);
    await p.close();
  } finally {
    fs.rmSync(wurzel, { recursive: true, force: true });
  }
});

// moffra's page model and planner in plain node: the reader's error texts for a table of
// bad texts, and when a 3-beat track's hit at 0 sounds with and without a global length.
// grebbin: silent, and saying so, until the start card fills zone A with the start set; the
// tool row shows one zone's groups and one stage at a time, a press on a stage in the picture
// shows that stage; Match answers with a message; an index folder added by the kernel shows
// as a chip that removes it. The picture is 1232 x 300; zone z's stage s box is centred at
// (79 + 25 s, 44 + 66 z).
test('grebbin page: start set, zone and stage shown, Match and the index folders over the real kernel', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/grebbin')).status, 200);
  const p = await pruefstand.seite('/grebbin/index.html');
  await bereit(p);
  // Silent until a sample is chosen, and the status says so.
  await warte(async () => (await p.textContent('.ms-status')).startsWith('No samples loaded - '));
  await p.locator('.vyx-start .zq-knopf', { hasText: 'Start set' }).click({ timeout: 20000 });
  await warte(async () => (await p.locator('.gb-datei').first().textContent()).startsWith('Start set'));
  await warte(async () => (await p.textContent('.ms-status')).includes(' playing'));
  const sichtbar = () => p.evaluate(() => [...document.querySelectorAll('.ms-gruppe')].filter((g) => g.style.display !== 'none')
    .map((g) => (g.querySelector('.ms-gruppentitel') || {}).textContent).filter(Boolean));
  await warte(async () => { const t = await sichtbar(); return t.includes('Zone A · Stage 1') && !t.includes('Zone B') && t.includes('Global'); });
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  await imBild(p, 1232, 300, [[79 + 25 * 2, 44 + 66 * 2]]);
  await warte(async () => { const t = await sichtbar(); return t.includes('Zone C · Stage 3') && t.includes('Zone C') && !t.includes('Zone A'); });
  await p.locator('.gb-suche .zq-knopf', { hasText: genau('Match') }).click();
  await warte(async () => (await p.textContent('.gb-meldung')) !== '');
  // An index folder the page names itself is refused and said so; the one the host's folder
  // dialog returned is added.
  await nativ('vyx_extra', ['scanadd', '/tmp/nirgends']);
  await warte(async () => (await p.textContent('.gb-meldung')) === 'path not chosen in a file dialog');
  assert.deepStrictEqual(JSON.parse(await nativ('vyx_poll')).anz.sc.pool, []);
  await fetch(basis + '/__dialog', { method: 'POST', body: '/tmp/nirgends' });
  await p.locator('.gb-index .zq-knopf', { hasText: 'Add folder' }).click();
  await fetch(basis + '/__dialog', { method: 'POST', body: '' });
  await p.locator('.gb-poolordner', { hasText: 'nirgends' }).click({ timeout: 15000 });
  await warte(async () => (await p.locator('.gb-poolordner').count()) === 0);
  assert.deepStrictEqual(JSON.parse(await nativ('vyx_poll')).anz.sc.pool, []);
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// plekka: a press on a step's name takes the next gesture, a drag on its bar sets the
// strength; Clear and Audition in the tool row. The picture is 1232 x 230; step i's name box
// is centred at (618 + 38 i, 52), its bar runs from y 184 (strength 1) up to y 74 (127).
test('plekka page: gestures stepped and strength dragged on the lane, clear and audition from the tool row', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/plekka/sefiro')).status, 200);
  const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
  const p = await pruefstand.seite('/plekka/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  await warte(async () => Array.isArray((await p.evaluate(() => window.__vyxAnz) || {}).pat));
  const vorher = (await status()).pat[3];
  await imBild(p, 1232, 230, [[618 + 38 * 3, 52]]);
  await warte(async () => (await status()).pat[3][0] === (vorher[0] + 1) % 15);
  await imBild(p, 1232, 230, [[618 + 38 * 5, 170], [618 + 38 * 5, 120], [618 + 38 * 5, 76]]);
  await warte(async () => (await status()).pat[5][1] >= 120);
  await p.locator('.pk-leeren').click();
  await warte(async () => { const a = await status(); return a.pat[0][0] === 1 && a.pat.slice(1).every((z) => z[0] === 0); });
  await p.locator('.pk-hoeren').click();
  await warte(async () => (await status()).aud === 1);
  await p.locator('.pk-hoeren').click();
  await warte(async () => (await status()).aud === 0);
  // The leader row shows the channel the kernel reads, also one set from outside the page
  // (a loaded state); a refused value leaves it.
  const kanalGezeigt = () => p.locator('.pk-bus .zq-knopf.an').textContent();
  assert.strictEqual(await kanalGezeigt(), 'A');
  await nativ('vyx_extra', ['plekka_bus', '2']);
  await warte(async () => (await kanalGezeigt()) === 'C');
  await nativ('vyx_extra', ['plekka_bus', 'nan']);
  assert.strictEqual((await status()).bus, 2);
  await p.locator('.pk-bus .zq-knopf', { hasText: /^B$/ }).click();
  await warte(async () => (await status()).bus === 1);
  assert.strictEqual(await kanalGezeigt(), 'B');
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

test('moffra page model: error texts of bad model texts and the hits of a window', () => {
  const fenster = {};
  for (const f of ['model.js', 'planner.js']) new Function('window', fs.readFileSync(path.join(__dirname, '../../web/moffra/' + f), 'utf8'))(fenster);
  const { lese } = fenster.MoffraModell;
  const spur = (o) => Object.assign({ loopLen: 4, events: [] }, o);
  const text = (o, spuren) => JSON.stringify(Object.assign({ format: 'vyx-moffra-seq', version: 1, globalLen: 0,
    tracks: spuren || [spur(), spur(), spur(), spur(), spur()] }, o));
  const faelle = [
    ['{"format"', /^JSON: /],
    [JSON.stringify({ format: 'other', version: 1 }), 'format fehlt oder falsch'],
    [text({ version: 2 }), 'Version 2 unbekannt'],
    [text({}, [spur(), spur(), spur(), spur()]), '5 Spuren erwartet'],
    [text({ globalLen: -1 }), 'globalLen ungueltig'],
    [text({}, [spur(), spur({ loopLen: 300 }), spur(), spur(), spur()]), 'Spur 2: loopLen ungueltig'],
    [text({}, [spur(), spur(), spur({ events: {} }), spur(), spur()]), 'Spur 3: events ungueltig'],
    [text({}, [spur(), spur(), spur(), spur({ events: [{ t: 1, vel: 0.5 }, { t: 1, vel: 1.5 }] }), spur()]), 'Spur 4: Ereignis 1 ungueltig'],
  ];
  for (const [t, fehler] of faelle) {
    const r = lese(t);
    if (fehler instanceof RegExp) assert.match(r.fehler, fehler);
    else assert.strictEqual(r.fehler, fehler, t);
  }
  // Ids that are 0 or repeated are renewed past the highest.
  const r = lese(text({ nextId: 3 }, [spur({ events: [{ id: 5, t: 1, vel: 1 }, { id: 5, t: 0, vel: 1 }, { id: 0, t: 2, vel: 1 }] }), spur(), spur(), spur(), spur()]));
  assert.deepStrictEqual(r.muster.tracks[0].events.map((e) => [e.t, e.id]), [[0, 6], [1, 5], [2, 7]]);
  const schlaege = (G) => {
    const b = [];
    fenster.MoffraPlaner.hitsInWindow({ globalLen: G, tracks: [{ loopLen: 3, events: [{ t: 0 }, { t: 3 }] }] }, 0, 9, (s, e, x) => b.push(x));
    return b;
  };
  assert.deepStrictEqual(schlaege(4), [0, 3, 4, 7, 8]);
  assert.deepStrictEqual(schlaege(0), [0, 3, 6]);
});

// moffra's page model in plain node: per-hit values cleaned as the table says (clamped,
// integers rounded, unset values and a zero wobble dropped), x2 and 1/2 refused at their
// limits, and "Shuffle all" giving no sample twice while there are others.
test('moffra page model: per-hit values, loop limits and shuffle', () => {
  const fenster = {};
  for (const f of ['model.js', 'proben.js']) new Function('window', fs.readFileSync(path.join(__dirname, '../../web/moffra/' + f), 'utf8'))(fenster);
  const { reinige, Modell } = fenster.MoffraModell;
  const faelle = [
    [{ tn: 30, bd: -2, ch: 1, ra: 3.6, sk: -1, rt: 70, fl: 'x' }, { tn: 24, bd: -1, ra: 4 }],
    [{ ws: -5, sw: 0.5, lk: 0, rd: 2 }, { sw: 0.5, rd: 0.9 }],
    [{ ws: 4294967296.7, wb: [20, 2, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0.5] }, { ws: 4294967295, wb: [12, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5] }],
    [{ wb: [0, 0, 0], ch: 1, ra: 1 }, null],
    [{ jt: 31, sp: 0.25, sk: 63.4 }, { jt: 30, sp: 0.25, sk: 63 }],
  ];
  for (const [ein, aus] of faelle) assert.deepStrictEqual(reinige(ein), aus, JSON.stringify(ein));

  const m = new Modell();
  m.muster.tracks[0] = { loopLen: 128, events: [{ id: 1, t: 1, vel: 1, place: 0.5, seed: 1 }] };
  assert.ok(m.verdoppeln(0) && m.muster.tracks[0].loopLen === 256);
  assert.ok(!m.verdoppeln(0), 'no loop beyond 256 beats');
  m.muster.tracks[1] = { loopLen: 1 / 32, events: [] };
  assert.ok(m.halbieren(1) && !m.halbieren(1), 'no loop below 1/64 beat');
  m.muster.tracks[2] = { loopLen: 1, events: Array.from({ length: 1500 }, (_, i) => ({ id: 10 + i, t: i / 1500, vel: 1, place: 0.5, seed: 1 })) };
  assert.ok(!m.verdoppeln(2), 'no more than 2048 hits');
  m.muster.globalLen = 0;
  const undo = m.undo.length;
  assert.ok(!m.globalSetzen('frei') && m.globalSetzen('x2') && m.muster.globalLen === 4 && m.undo.length === undo + 1, 'doubling free gives 4');
  assert.ok(m.globalSetzen('halb') && m.globalSetzen('halb') && m.globalSetzen('halb') && m.globalSetzen('halb') && m.muster.globalLen === 0.25);
  assert.ok(!m.globalSetzen('halb'), 'not below a quarter beat');

  // Five snare-less tracks of one type over a pool of three kicks: three different kicks, then repeats.
  const P = fenster.MoffraProben;
  const pool = [0, 1, 2].map((i) => ({ root: 'R', path: 'kick' + i + '.wav', name: 'kick' + i, klasse: 'kick' }));
  const tracks = Array.from({ length: 5 }, () => ({ type: 'kick', sample: null, kit: [], lock: false, perHit: false }));
  tracks[4].lock = true;
  const plan = P.alleMischen(tracks, pool, []);
  assert.strictEqual(plan.length, 4, 'the locked track keeps its sample');
  assert.strictEqual(new Set(plan.slice(0, 3).map(([, z]) => z[0].path)).size, 3, 'three tracks, three kicks');
  assert.ok(!plan.some(([s]) => s === 4));
  const eins = P.wuerfeln({ type: 'kick', sample: { root: 'R', path: 'kick1.wav' }, perHit: true }, pool, []);
  assert.strictEqual(eins.length, 6, 'each draws six');
  assert.ok(eins.every((e) => e.path !== 'kick1.wav'), 'dice avoids the current sample');
});

// The plug-in's own editor opens each page under Xvfb, alone in the chain, so it opens on
// the module itself: a module's own page, the generic page and the sequencer page with each
// device's view, at 100 % and at the editors' smallest zoom step. Every pixel must be painted:
// the page's window lies where the chain editor put the page, on first paint at either zoom.
const RENDER = process.env.VYX_RENDER, BUNDLE = process.env.VYX_ZANDRUP_BUNDLE;
const ohneFenster = fehlt || (!RENDER || !BUNDLE || !fs.existsSync(BUNDLE) ? 'VYX_RENDER or VYX_ZANDRUP_BUNDLE missing' : '')
  || (fs.existsSync('/usr/bin/xvfb-run') ? '' : 'xvfb-run is not installed');
// Each part starts its display search at its own number.
const fenster = editorFenster({ render: RENDER, bundle: BUNDLE, display: 120 + 10 * teilK });
after(() => fenster.ende());

// The chain editor is as wide as the module page at its zoom, at least 960 pixels.
const ZOOMSTUFEN = [[100, 1280], [75, 960]];
async function editorBilder(id, stufen = ZOOMSTUFEN, pruefen = () => {}) {
  for (const [zoom, breite] of stufen) {
    const zustand = await hole('/__kettenzustand/' + id + '/' + zoom);
    const aus = artefakt('editor-' + id + (zoom === 100 ? '' : '-' + zoom) + '.png');
    await fenster.bild(zustand, aus);
    editorBildPruefen(aus, breite);
    pruefen(aus);
  }
}
for (const S of SEITEN) {
  test(S.id + ': the plug-in editor shows its own page at 100 % and the smallest zoom', { skip: ohneFenster || false, timeout: 200000 }, () => editorBilder(S.id));
}
// Modules without a page of their own show the generic page on the same frame.
for (const id of ['amdrel', 'cyrrelnotes']) {
  test(id + ': the plug-in editor shows the generic page at 100 % and the smallest zoom', { skip: ohneFenster || false, timeout: 200000 }, () => editorBilder(id));
}
// shorrin's own editor is 1440 x 864 at 100 %; its page's surface reaches every edge, so
// neither its bare ground nor the ground painted until the page has started shows.
test('shorrin: the plug-in editor shows its own page at 100 % and the smallest zoom', { skip: ohneFenster || false, timeout: 200000 },
  () => editorBilder('shorrin', [[100, 1440], [75, 1080]], (aus) => {
    const grund = schwarzerFleck(aus, [0x12, 0x0c, 0x07]);
    assert.ok(grund.w * grund.h < 2000, path.basename(aus) + ': the bare ground shows in the editor: ' + JSON.stringify(grund));
  }));
// The main sequencer shows its own page on the same frame.
test('vyx: the plug-in editor shows its own page at 100 % and the smallest zoom', { skip: ohneFenster || false, timeout: 200000 }, () => editorBilder('vyx'));
// Every sequencer device with a view of its own shows the sequencer page with that view.
const GERAETE = fs.readdirSync(path.join(__dirname, '..', '..', 'web', 'seq', 'ansichten')).map((f) => f.replace(/\.js$/, ''));
for (const id of GERAETE) {
  test(id + ': the plug-in editor shows the sequencer page with its view at 100 % and the smallest zoom', { skip: ohneFenster || false, timeout: 200000 }, () => editorBilder(id));
}

test('open to first paint', { skip: fehlt || false }, () => {
  console.log('# open to first paint (ms): ' + JSON.stringify(zeiten));
});

// quadrev's picture sums the weights as the engine does: sequency order, the fast transform
// and the dyadic shift (the engine's staircase for weights 1/k is 4.7283, 3.3262 ... -0.701).
test('quadrev picture: the staircase of the weights is the one the engine plays', () => {
  const fenster = { MXG: { register: (id, a) => { fenster.bild = a; } } };
  new Function('window', fs.readFileSync(path.join(__dirname, '../../web/quadrev/adapter.js'), 'utf8'))(fenster);
  const { treppe } = fenster.bild;
  const eins = (k) => Array.from({ length: 64 }, (_, j) => (j === k ? 1 : 0));
  const s = treppe(Array.from({ length: 64 }, (_, k) => (k ? 1 / k : 0)), 0, 0);
  [[0, 4.7283], [1, 3.3262], [63, -0.701]].forEach(([n, v]) => assert.ok(Math.abs(s[n] - v) < 1e-3, 'step ' + n + ': ' + s[n]));
  const wechsel = (y) => y.slice(1).filter((v, n) => Math.sign(v) !== Math.sign(y[n])).length;
  for (const k of [1, 2, 5, 17, 63]) assert.strictEqual(wechsel(treppe(eins(k), 0, 0)), k, 'Walsh slot ' + k + ' changes sign k times');
  assert.deepStrictEqual(treppe(eins(1), 0, 0), Array.from({ length: 64 }, (_, n) => (n < 32 ? 1 : -1)));
  for (const k of [1, 2, 4, 8, 16, 32]) assert.strictEqual(wechsel(treppe(eins(k), 1, 0)), 2 * k - 1, 'Paley slot ' + k + ' is a square wave');
  const w = treppe(eins(3), 0, 0), z = treppe(eins(3), 0, 1);
  assert.deepStrictEqual(z, w.map((_, n) => w[n ^ 1]), 'shift 1 swaps neighbouring steps');
  const h = treppe(eins(3), 0, 63.5);
  assert.deepStrictEqual(h, w.map((_, n) => 0.5 * w[n ^ 32] + 0.5 * w[n]), 'shift 63.5 fades between gray(63) and gray(0)');
});

// snarrow: a register cell clicked twice gives Taps back (one gesture a click), the split
// is dragged at the diagram's edge, a touch in the diagram or an upright drag in the cobweb
// sets r, a click on the strip locks and unlocks the loop. Picture 1232 x 348: r 2.5..4 over
// x 26..756, x 0..1 over y 226..18, the split handle at x 764; register cells 40 wide from
// x 800, 50 apart, bit 7 first, y 26..66; the cobweb x 812..1190, y 110..226 (r = 4 x the
// height); the strip of 32 columns over x 26..1206, y 272..340.
test('snarrow page: taps, split and r set and the loop locked in the picture', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/snarrow/sefiro')).status, 200);
  const D = await daten('snarrow');
  // The bifurcation table is the engine's map: one fixed point at 2.8, a 2-cycle at 3.2, chaos at 4.
  assert.deepStrictEqual([D.bif.length, D.bif[0][0], D.bif[150][0]], [151, 2.5, 4]);
  const zeile = (r) => D.bif.find((z) => Math.abs(z[0] - r) < 1e-9).slice(1);
  assert.deepStrictEqual(zeile(2.8), [0.643]);
  assert.deepStrictEqual(zeile(3.2), [0.513, 0.799]);
  assert.ok(zeile(4).length > 100, 'chaos fills the column');
  const init = JSON.parse(await nativ('vyx_init'));
  const i = (id) => init.params.findIndex((q) => q.id === id);
  const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
  const wert = async (id) => (await hole('/__stand')).werte[i(id)];
  const griffe = async (id, ab) => (await hole('/__stand')).protokoll.slice(ab).filter((z) => z.endsWith(' ' + i(id)));
  const p = await pruefstand.seite('/snarrow/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const bildweg = (weg) => imBild(p, 1232, 348, weg);

  let ab = (await hole('/__stand')).protokoll.length;
  await bildweg([[820, 46]]);
  await warte(async () => (await wert('taps')) === 128);
  await bildweg([[970, 46]]);
  await warte(async () => (await wert('taps')) === 144);
  await bildweg([[820, 46]]);
  await warte(async () => (await wert('taps')) === 16);
  await bildweg([[970, 46]]);
  await warte(async () => (await wert('taps')) === 0);
  await warte(async () => (await griffe('taps', ab)).length === 8);

  ab = (await hole('/__stand')).protokoll.length;
  await bildweg(Array.from({ length: 6 }, (_, k) => [764, 122 + (163.6 - 122) * k / 5]));
  await warte(async () => Math.abs((await wert('thr')) - 30) <= 1).catch(async () => assert.fail('split ' + (await wert('thr'))));
  await warte(async () => (await griffe('thr', ab)).length === 2);
  assert.deepStrictEqual(await griffe('thr', ab), ['begin ' + i('thr'), 'end ' + i('thr')]);
  // r 3.5 lies two thirds along the diagram.
  await bildweg([[26 + 730 * 2 / 3, 60]]);
  await warte(async () => Math.abs((await wert('chaos')) - 3.5) < 0.003).catch(async () => assert.fail('chaos ' + (await wert('chaos'))));
  ab = (await hole('/__stand')).protokoll.length;
  await bildweg(Array.from({ length: 6 }, (_, k) => [1000, 200 - (200 - 121.6) * k / 5]));
  await warte(async () => Math.abs((await wert('chaos')) - 3.6) < 0.04).catch(async () => assert.fail('chaos ' + (await wert('chaos'))));
  await warte(async () => (await griffe('chaos', ab)).length === 2);
  assert.deepStrictEqual(await griffe('chaos', ab), ['begin ' + i('chaos'), 'end ' + i('chaos')]);

  // Lock freezes the last Loop steps while the transport runs; a second click lets go.
  await nativ('vyx_set', [i('loop'), 5]);
  await post('/__spiele/an');
  try {
    await warte(async () => (await status()).n > 8, 8000);
    await bildweg([[600, 300]]);
    // The loop index shows once a frozen step has played.
    const a = await warte(async () => { const a = await status(); return a.lock === 1 && a.idx >= 0 ? a : null; }, 8000)
      .catch(async () => assert.fail('lock: ' + JSON.stringify(await status())));
    assert.strictEqual(await wert('lock'), 1);
    assert.deepStrictEqual([a.L, a.cap.length], [5, 5]);
    assert.ok(a.idx < 5, 'the loop plays: ' + a.idx);
    await warte(async () => (await p.textContent('.ms-status')).includes('loop of 5 frozen'));
    await bildweg([[600, 300]]);
    await warte(async () => (await status()).lock === 0, 8000);
    assert.strictEqual(await wert('lock'), 0);
  } finally {
    await post('/__spiele/aus');
  }
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// The strip lays out the frozen loop from the left, repeated, and otherwise the steps
// played at the right; the rings stand at the map's settled points.
test('snarrow picture: the strip repeats the frozen loop and right-aligns the steps played', () => {
  const fenster = { MXG: { register: (id, a) => { fenster.bild = a; } } };
  new Function('window', fs.readFileSync(path.join(__dirname, '../../web/snarrow/adapter.js'), 'utf8'))(fenster);
  const { streifen, attraktor } = fenster.bild;
  const loop = streifen({ lock: 1, L: 5, cap: [3, -1, 7, 0, 12], idx: 2, hist: [] });
  assert.strictEqual(loop.length, 32);
  assert.deepStrictEqual(loop.map((s) => s.v), Array.from({ length: 32 }, (_, c) => [3, -1, 7, 0, 12][c % 5]));
  assert.deepStrictEqual(loop.filter((s) => s.start).length, 7, 'six whole loops and a seventh begun');
  assert.deepStrictEqual(loop.map((s, c) => (s.an ? c : -1)).filter((c) => c >= 0), [2, 7, 12, 17, 22, 27]);
  const frei = streifen({ lock: 0, L: 0, cap: [], idx: -1, hist: [4, -1, 9] });
  assert.deepStrictEqual(frei.map((s) => s.v), Array(29).fill(null).concat([4, -1, 9]));
  assert.deepStrictEqual(attraktor(2.8).length, 1);
  assert.deepStrictEqual(attraktor(3.5).length, 4);
});

// harpik: the strike point and the first pickup are dragged on their handles, a touch on
// the string strikes it there (at its left edge at 0.0), "HIT" strikes at the strike point,
// and the floor is set in the decay strip. Picture 1232 x 348: the ring over x 30..1190,
// the string band y 30..226, the handles on y 244, the decay strip y 266..340 (0..100 %),
// "HIT" at x 1110..1190, y 2..22.
test('harpik page: strike point, pickup and floor dragged, the string struck in the picture', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/harpik/sefiro')).status, 200);
  const init = JSON.parse(await nativ('vyx_init'));
  const i = (id) => init.params.findIndex((q) => q.id === id);
  const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
  const wert = async (id) => (await hole('/__stand')).werte[i(id)];
  const griffe = async (id, ab) => (await hole('/__stand')).protokoll.slice(ab).filter((z) => z.endsWith(' ' + i(id)));
  const p = await pruefstand.seite('/harpik/index.html');
  const befehle = [];
  p.on('request', (r) => { if (r.url().endsWith('/__nativ/vyx_extra')) befehle.push(JSON.parse(r.postData())); });
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const bildweg = (weg) => imBild(p, 1232, 348, weg);
  const x = (prozent) => 30 + 11.6 * prozent;

  let ab = (await hole('/__stand')).protokoll.length;
  await bildweg(Array.from({ length: 6 }, (_, k) => [x(30 + 4 * k), 244]));
  await warte(async () => Math.abs((await wert('pos')) - 50) < 0.15).catch(async () => assert.fail('pos ' + (await wert('pos'))));
  await warte(async () => (await griffe('pos', ab)).length === 2);
  assert.deepStrictEqual(await griffe('pos', ab), ['begin ' + i('pos'), 'end ' + i('pos')]);
  await bildweg(Array.from({ length: 6 }, (_, k) => [x(20 - 2 * k), 244]));
  await warte(async () => Math.abs((await wert('pick')) - 10) < 0.15).catch(async () => assert.fail('pick ' + (await wert('pick'))));
  ab = (await hole('/__stand')).protokoll.length;
  await bildweg(Array.from({ length: 5 }, (_, k) => [600, 330 - 1.2 * k]));
  await warte(async () => Math.abs((await wert('floor')) - 20) < 1).catch(async () => assert.fail('floor ' + (await wert('floor'))));
  await warte(async () => (await griffe('floor', ab)).length === 2);

  // With no cycle and no notes the string rests until it is struck.
  for (const [id, v] of [['every', 0], ['in', 0], ['floor', 0], ['pos', 50]]) await nativ('vyx_set', [i(id), v]);
  await warte(async () => (await p.evaluate(() => window.__vyxWert('pos'))) === 50);
  await post('/__spiele/an');
  try {
    await warte(async () => { const a = await status(); return a.ph >= 0 && a.e === 0; }, 8000)
      .catch(async () => assert.fail('resting: ' + JSON.stringify(await status())));
    await bildweg([[x(0), 128]]);
    await warte(async () => (await status()).e > 0.2, 8000).catch(async () => assert.fail('struck: ' + JSON.stringify(await status())));
    await bildweg([[1150, 12]]);
    // Four pickups, each reading its own degree.
    await nativ('vyx_set', [i('voices'), 4]);
    await warte(async () => { const a = await status(); return a.nv === 4 && a.d.length === 4; }, 8000)
      .catch(async () => assert.fail('four pickups: ' + JSON.stringify(await status())));
  } finally {
    await post('/__spiele/aus');
  }
  await warte(async () => befehle.length >= 2);
  assert.deepStrictEqual(befehle, [['harpik', '0.0,80'], ['harpik', '50.0,80']]);
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// The pickups sit a quarter of the ring apart at Spread 100, wrapped round the ring.
test('harpik picture: pickups and readings where the engine reads', () => {
  const fenster = { MXG: { register: (id, a) => { fenster.bild = a; } } };
  new Function('window', fs.readFileSync(path.join(__dirname, '../../web/harpik/adapter.js'), 'utf8'))(fenster);
  const { abnehmer, lesen } = fenster.bild;
  [0, 1, 2, 3].forEach((v) => assert.ok(Math.abs(abnehmer(20, 100, v) - [0.2, 0.45, 0.7, 0.95][v]) < 1e-12));
  assert.ok(Math.abs(abnehmer(90, 100, 1) - 0.15) < 1e-12, 'wrapped');
  assert.strictEqual(abnehmer(40, 0, 3), 0.4);
  const u = [0, 1, 0, -1];
  assert.strictEqual(lesen(u, 0.125), 0.5);
  assert.strictEqual(lesen(u, 0.875), -0.5, 'between the last cell and the first');
});

// hunvey: the convergence point is dragged on its circle and moved by a press elsewhere,
// the curve on the first voice's diamond and the spread on the last voice's square at
// the cycle end away from the meeting; the line is painted below. Picture 1232 x 348:
// cycles -0.5..1.5 over x 36..1196 (x 36 + 580 (c + 0.5)), step 0 at y 115, 91 px for
// the fastest voice's steps in half a cycle at its ratio (4:5:6:8 at 1/8: 24 steps at
// Length 4); the line's columns 72.5 wide from x 36, values -12..12 over y 236..290,
// rests at y 294..312.
test('hunvey page: converge, curve and spread dragged and the line painted in the picture', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/hunvey/sefiro')).status, 200);
  const D = await daten('hunvey');
  const phi = (Math.sqrt(5) + 1) / 2;
  assert.deepStrictEqual(D.sets.map((s) => s.n).slice(0, 3), ['1:2:4:8', '2:3:4:6', '3:4:6:8']);
  [[3, [1, 1.25, 1.5, 2]], [10, [1, phi, phi * phi, phi ** 3]], [11, [1, Math.PI / 2, Math.PI, 1.5 * Math.PI]]].forEach(([k, r]) =>
    r.forEach((v, j) => assert.ok(Math.abs(D.sets[k].r[j] - v) < 1e-6, 'set ' + k + ' voice ' + j + ': ' + D.sets[k].r[j])));
  const init = JSON.parse(await nativ('vyx_init'));
  const i = (id) => init.params.findIndex((q) => q.id === id);
  const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
  const wert = async (id) => (await hole('/__stand')).werte[i(id)];
  const griffe = async (id, ab) => (await hole('/__stand')).protokoll.slice(ab).filter((z) => z.endsWith(' ' + i(id)));
  const p = await pruefstand.seite('/hunvey/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const bildweg = (weg) => imBild(p, 1232, 348, weg);
  const xc = (c) => 36 + 580 * (c + 0.5), yj = (j) => 115 - j * 91 / 24;

  let ab = (await hole('/__stand')).protokoll.length;
  await bildweg(Array.from({ length: 6 }, (_, k) => [xc(0.5 - 0.05 * k), 115]));
  await warte(async () => Math.abs((await wert('conv')) - 25) < 0.3).catch(async () => assert.fail('conv ' + (await wert('conv'))));
  await warte(async () => (await griffe('conv', ab)).length === 2);
  assert.deepStrictEqual(await griffe('conv', ab), ['begin ' + i('conv'), 'end ' + i('conv')]);
  await bildweg([[xc(0.75), 160]]);
  await warte(async () => Math.abs((await wert('conv')) - 75) < 0.3).catch(async () => assert.fail('conv ' + (await wert('conv'))));
  await nativ('vyx_set', [i('conv'), 50]);
  await warte(async () => (await p.evaluate(() => window.__vyxWert('conv'))) === 50);

  // Meeting at mid-cycle, the far end is the cycle's end, 8 beats on: the first voice
  // (2 steps a beat) reaches step 16 there; step 18 asks for curve (18 / 2 - 8) * 32 / 64 = 50 %.
  ab = (await hole('/__stand')).protokoll.length;
  await bildweg(Array.from({ length: 6 }, (_, k) => [xc(1), yj(16 + 0.4 * k)]));
  await warte(async () => Math.abs((await wert('curve')) - 50) < 5).catch(async () => assert.fail('curve ' + (await wert('curve'))));
  await warte(async () => (await griffe('curve', ab)).length === 2);
  assert.deepStrictEqual(await griffe('curve', ab), ['begin ' + i('curve'), 'end ' + i('curve')]);
  await nativ('vyx_set', [i('curve'), 0]);
  await warte(async () => (await p.evaluate(() => window.__vyxWert('curve'))) === 0);
  // The last voice (3 steps a beat at spread 100) at step 24; step 20 is ratio 1.25, spread 50 %.
  ab = (await hole('/__stand')).protokoll.length;
  await bildweg(Array.from({ length: 6 }, (_, k) => [xc(1), yj(24 - 0.8 * k)]));
  await warte(async () => Math.abs((await wert('spread')) - 50) < 4).catch(async () => assert.fail('spread ' + (await wert('spread'))));
  await warte(async () => (await griffe('spread', ab)).length === 2);
  assert.deepStrictEqual(await griffe('spread', ab), ['begin ' + i('spread'), 'end ' + i('spread')]);

  const spalte = (k, v) => [36 + (k + 0.5) * 72.5, 236 + (12 - v) * 54 / 24];
  const rest = (k) => [36 + (k + 0.5) * 72.5, 303];
  const linie = (l) => async () => { const a = await status(); return JSON.stringify(a.line) === JSON.stringify(l) ? a : null; };
  const vorher = await status();
  assert.deepStrictEqual(vorher.line, [0, 1, 2, 4, 2, 1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0]);
  await bildweg([spalte(0, 5), spalte(1, 5)]);
  await bildweg([rest(2)]);
  const a = await warte(linie([5, 5, 99, 4, 2, 1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0]))
    .catch(async () => assert.fail('line ' + JSON.stringify((await status()).line)));
  assert.ok(a.lv > vorher.lv, 'the line version moved');
  assert.strictEqual(await nativ('vyx_zustand'), 'hunvey1;5,5,99,4,2,1,0,-1,0,0,0,0,0,0,0,0');

  // A program brings its own line, raising the version once.
  await waehleProgramm(p, init.presets[53]);
  const b = await warte(linie([0, 99, 2, 99, 4, 99, 2, 99, 0, 0, 0, 0, 0, 0, 0, 0]));
  assert.strictEqual(b.lv, a.lv + 1);
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// cyrrel: a press on empty disc adds a point there, a double click on it deletes it; the
// picture shows the points the script reports.
test('cyrrel page: points are added and deleted on the disc', { skip: fehlt || false, timeout: 120000 }, async () => {
  assert.strictEqual((await post('/__modul/cyrrel')).status, 200);
  const p = await pruefstand.seite('/cyrrel/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const punkte = () => p.evaluate(() => (window.__cyrrelPunkte ? window.__cyrrelPunkte() : []));
  await warte(async () => (await punkte()).length === 1, 30000);
  // On the right of the centre, half way out: the hi-hat zone.
  await imBild(p, 1232, 398, [[390, 199]]);
  await warte(async () => (await punkte()).length === 2, 30000);
  const neu = (await punkte())[1];
  const box = await p.locator('canvas.mxg-canvas').boundingBox();
  await p.mouse.dblclick(box.x + 390 * box.width / 1232, box.y + 199 * box.height / 398);
  await warte(async () => !(await punkte()).includes(neu), 30000);
  await bild(p, 'seite-cyrrel-punkte');
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// cyrrel's page controls, each over the real script: the picture names its buttons
// (window.CyrrelBild.knopf gives a button's centre in the picture's 1232 x 398). With an
// instrument after it ("cyrrel/sefiro") the host's renders run a transport.
async function cyrrelSeite(kennung) {
  assert.strictEqual((await post('/__modul/' + (kennung || 'cyrrel'))).status, 200);
  const p = await pruefstand.seite('/cyrrel/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const B = (fn, arg) => p.evaluate(([f, a]) => window.CyrrelBild && new Function('B', 'a', 'return (' + f + ')(B, a)')(window.CyrrelBild, a), [String(fn), arg]);
  await warte(async () => (await B((b) => b.punkte().length)) > 0 && (await B((b) => b.klangNamen().length)) === 24, 30000);
  const bildweg = (weg) => imBild(p, 1232, 398, weg);
  const klick = async (name) => {
    const k = await warte(async () => { const k = await B((b, n) => b.knopf(n), name); return k && !k.aus ? k : null; })
      .catch(() => assert.fail('no button ' + name));
    await bildweg([[k.x, k.y]]);
  };
  // The script's saved state: its parts joined (the kernel's own part follows a 0x1E).
  const zustand = async () => {
    try { return JSON.parse(decodeURIComponent(JSON.parse(String(await nativ('vyx_zustand')).split('\x1e')[0]).join(''))); } catch (e) { return null; }
  };
  // The host's file dialogs answer with this path and tell the kernel, as the editor's file service does.
  const dialogAntwort = (pfad) => fetch(basis + '/__dialog', { method: 'POST', body: pfad });
  const info = () => B((b) => b.info());
  return { p, B, bildweg, klick, zustand, dialogAntwort, info };
}
// A decaying tone of 0.2 s as a 48 kHz mono WAV file.
function schlagWav() {
  const n = 9600, d = Buffer.alloc(44 + 2 * n);
  d.write('RIFF', 0); d.writeUInt32LE(36 + 2 * n, 4); d.write('WAVEfmt ', 8); d.writeUInt32LE(16, 16); d.writeUInt16LE(1, 20);
  d.writeUInt16LE(1, 22); d.writeUInt32LE(48000, 24); d.writeUInt32LE(96000, 28); d.writeUInt16LE(2, 32); d.writeUInt16LE(16, 34);
  d.write('data', 36); d.writeUInt32LE(2 * n, 40);
  for (let i = 0; i < n; i++) d.writeInt16LE(Math.round(20000 * Math.exp(-i / 2000) * Math.sin(i * 0.02)), 44 + 2 * i);
  return d;
}
// A page left open would keep polling the next test's module and take its messages.
async function mitCyrrel(pruefung, kennung) {
  const S = await cyrrelSeite(kennung);
  try {
    await pruefung(S);
    assert.deepStrictEqual(S.p.fehler, []);
  } finally {
    await S.p.close();
  }
}

// Maps: with DECAY chosen a drag over the disc paints that layer (shown, and saved by the
// script under its name), the spin steps once and CLEAR empties the layer again.
test('cyrrel page: a map layer is painted, spun and cleared on the disc', { skip: fehlt || false, timeout: 120000 }, async () => mitCyrrel(async ({ B, bildweg, klick, zustand }) => {
  await klick('DECAY');
  await warte(async () => (await B((b) => b.lage())) === 0);
  await bildweg(Array.from({ length: 12 }, (_, k) => [360 + k * 8, 160]));
  await warte(async () => ((await B((b) => b.karte(0))) || []).some((v) => v > 0));
  assert.strictEqual(await B((b) => b.karte(1)), null, 'the other layers stay empty');
  await warte(async () => { const z = await zustand(); return z && Array.isArray(z.maps.decay); });
  await klick('SPIN+');
  await warte(async () => (await B((b) => b.spin()[0])) === 1);
  await klick('CLEAR');
  await warte(async () => (await B((b) => b.karte(0))) === null);
  await warte(async () => { const z = await zustand(); return z && !z.maps.decay && z.S.spin[0] === 1; });
}));

// Sample sides: LOAD opens the browser, whose OTHER FILE takes the file the dialog chose (the
// side shows its name, length and waveform), a file that cannot be decoded keeps the user's
// path and is marked missing, a drag of the start handle trims the side in the saved state
// and CLEAR gives the side back to the synth.
test('cyrrel page: sample sides load, trim, show a missing file and clear', { skip: fehlt || false, timeout: 120000 }, async () => mitCyrrel(async ({ B, bildweg, klick, zustand, dialogAntwort }) => {
  const ordner = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'cyrrel-seiten-'));
  const wav = path.join(ordner, 'tief schlag.wav'), fehlend = path.join(ordner, 'kaputt.wav');
  fs.writeFileSync(wav, schlagWav());
  fs.writeFileSync(fehlend, 'RIFF, but no sound in it');
  const seite = (k) => B((b, i) => b.seiten()[i], k);
  const andereDatei = async (k, pfad) => {
    await dialogAntwort(pfad);
    await klick('LOAD ' + k);
    await warte(async () => (await B((b) => b.browser().offen)) === true);
    await klick('BR OTHER');
    await warte(async () => (await B((b) => b.browser().offen)) === false);
  };

  await andereDatei(0, wav);
  const s = await warte(async () => { const s = await seite(0); return s.state === 1 ? s : null; })
    .catch(async () => assert.fail('side ' + JSON.stringify(await seite(0))));
  assert.strictEqual(s.name, 'tief schlag.wav');
  assert.strictEqual(s.peaks.length, 48);
  assert.ok(Math.abs(s.dur - 0.2) < 0.01, 'duration ' + s.dur);

  const w = await B((b) => b.welle(0));
  await bildweg([[w.x + 1, w.y + w.h / 2], [w.x + w.w * 0.2, w.y + w.h / 2], [w.x + w.w * 0.4, w.y + w.h / 2]]);
  await warte(async () => { const z = await zustand(); return z && z.smpt && Math.abs(z.smpt[0][0] - 0.4) < 0.02 && z.smpt[0][1] === 1; })
    .catch(async () => assert.fail('state ' + JSON.stringify(await zustand())));

  await andereDatei(1, fehlend);
  await warte(async () => (await seite(1)).state === 2);
  assert.strictEqual((await seite(1)).name, 'kaputt.wav');
  await warte(async () => { const z = await zustand(); return z && z.smp && z.smp[1] === fehlend; });

  await klick('CLEAR 0');
  await warte(async () => (await seite(0)).state === 0 && (await seite(0)).name === '');
  await warte(async () => { const z = await zustand(); return z && z.smp[0] === ''; });
  fs.rmSync(ordner, { recursive: true, force: true });
}));

// The sample browser: FOLDER shows the folder the dialog chose (folders first, then the audio
// files, each sorted, other files left out), a click on a folder opens it and UP goes back with
// the folder selected, a click on a file listens to it, a double click loads it into the side
// the browser was opened for and closes the browser.
test('cyrrel page: the sample browser lists a folder, steps in and out and loads a file', { skip: fehlt || false, timeout: 120000 }, async () => mitCyrrel(async ({ B, klick, dialogAntwort, info, p }) => {
  const ordner = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'cyrrel-browser-'));
  const wav = schlagWav();
  fs.mkdirSync(path.join(ordner, 'Kits'));
  fs.writeFileSync(path.join(ordner, 'Kits', 'innen.wav'), wav);
  for (const n of ['b.wav', 'A.wav', 'liesmich.txt']) fs.writeFileSync(path.join(ordner, n), wav);
  const namen = async () => (await B((b) => b.browser().liste)).map((e) => e.n + (e.d ? '/' : ''));
  const zeile = async (i) => { const z = await B((b, k) => b.zeile(k), i); return [z.x, z.y]; };
  await klick('LOAD 2');
  await warte(async () => (await B((b) => b.browser().offen)) && (await B((b) => b.browser().ziel)) === 'Snare sample');
  await dialogAntwort(ordner);
  await klick('BR FOLDER');
  await warte(async () => JSON.stringify(await namen()) === JSON.stringify(['Kits/', 'A.wav', 'b.wav']))
    .catch(async () => assert.fail('listing ' + JSON.stringify(await namen())));
  await bild(p, 'seite-cyrrel-browser');
  await imBild(p, 1232, 398, [await zeile(0)]);
  await warte(async () => JSON.stringify(await namen()) === JSON.stringify(['innen.wav']));
  await klick('BR UP');
  await warte(async () => (await B((b) => b.browser().wahl)) === 0 && (await namen()).length === 3);
  await imBild(p, 1232, 398, [await zeile(2)]);
  await warte(async () => (await info()) === 'Listening: b.wav');
  const box = await p.locator('canvas.mxg-canvas').boundingBox(), [x, y] = await zeile(2);
  await p.mouse.dblclick(box.x + x * box.width / 1232, box.y + y * box.height / 398);
  await warte(async () => (await B((b) => b.browser().offen)) === false);
  await warte(async () => { const s = await B((b) => b.seiten()[2]); return s.state === 1 && s.name === 'b.wav'; });
  fs.rmSync(ordner, { recursive: true, force: true });
}));

// The browser's preview: a click on a file plays the kernel's decoded copy of it (a stereo
// file in two channels at 24 kHz), STOP ends it, and a short file that ends by itself is
// reported to the script, which no longer shows it as listening.
test('cyrrel page: a file clicked in the browser plays until STOP or its end', { skip: fehlt || false, timeout: 120000 }, async () => mitCyrrel(async ({ B, klick, dialogAntwort, info, p }) => {
  const ordner = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'cyrrel-vorhoer-'));
  const n = 3 * 48000, lang = Buffer.alloc(44 + 4 * n);
  lang.write('RIFF', 0); lang.writeUInt32LE(36 + 4 * n, 4); lang.write('WAVEfmt ', 8); lang.writeUInt32LE(16, 16); lang.writeUInt16LE(1, 20);
  lang.writeUInt16LE(2, 22); lang.writeUInt32LE(48000, 24); lang.writeUInt32LE(192000, 28); lang.writeUInt16LE(4, 32); lang.writeUInt16LE(16, 34);
  lang.write('data', 36); lang.writeUInt32LE(4 * n, 40);
  for (let i = 0; i < n; i++) { const v = Math.round(8000 * Math.sin(i * 0.03)); lang.writeInt16LE(v, 44 + 4 * i); lang.writeInt16LE(-v, 46 + 4 * i); }
  fs.writeFileSync(path.join(ordner, 'a lang.wav'), lang);
  fs.writeFileSync(path.join(ordner, 'b kurz.wav'), schlagWav());
  const vorhoer = () => p.evaluate(() => Object.assign({}, window.__cyrrelVorhoer));
  const zeile = async (i) => { const z = await B((b, k) => b.zeile(k), i); return [z.x, z.y]; };
  await klick('LOAD 0');
  await warte(async () => (await B((b) => b.browser().offen)) === true);
  await dialogAntwort(ordner);
  await klick('BR FOLDER');
  await warte(async () => (await B((b) => b.browser().liste)).length === 2);

  await imBild(p, 1232, 398, [await zeile(0)]);
  await warte(async () => (await info()) === 'Listening: a lang.wav');
  const v = await warte(async () => { const v = await vorhoer(); return v.spielt ? v : null; })
    .catch(async () => assert.fail('preview ' + JSON.stringify(await vorhoer())));
  assert.deepStrictEqual([v.kanaele, v.rate, v.frames], [2, 24000, 72000]);
  await klick('BR STOP');
  await warte(async () => !(await vorhoer()).spielt && (await B((b) => b.browser().spielt)) === '');

  await imBild(p, 1232, 398, [await zeile(1)]);
  await warte(async () => (await info()) === 'Listening: b kurz.wav');
  await warte(async () => (await vorhoer()).frames === 4800);
  await warte(async () => !(await vorhoer()).spielt && (await B((b) => b.browser().spielt)) === '')
    .catch(async () => assert.fail('the end of the preview ' + JSON.stringify(await vorhoer())));
  fs.rmSync(ordner, { recursive: true, force: true });
}));

// The pattern row: the selected point's steps, hits and generator stepped and its clock mark
// switched, and a press on one of its steps flips that step in the point's own mask.
test('cyrrel page: the selected point\'s pattern is stepped in its row and a step flipped', { skip: fehlt || false, timeout: 120000 }, async () => mitCyrrel(async ({ B, klick, bildweg }) => {
  const punkt = () => B((b) => b.punkte().find((q) => q.id === b.sel()));
  const a = await punkt();
  await klick('STEPS+');
  await warte(async () => (await punkt()).en === a.en + 1);
  await klick('HITS+');
  await warte(async () => (await punkt()).ek === Math.min(a.ek + 1, a.en + 1));
  await klick('ALG+');
  await warte(async () => (await punkt()).alg === (a.alg + 1) % 7);
  await klick('CLK');
  await warte(async () => !!(await punkt()).clk !== !!a.clk);
  const b = await punkt(), z = await B((q) => q.schritt(0));
  const erwartet = (b.pm[0] === 'x' ? '.' : 'x') + b.pm.slice(1);
  await bildweg([[z.x, z.y]]);
  await warte(async () => { const q = await punkt(); return q.mk === erwartet && q.pm === erwartet; })
    .catch(async () => assert.fail('point ' + JSON.stringify(await punkt()) + ', wanted ' + erwartet));
}));

// The wheel over a point: a notch down lowers its velocity by 6 %, with Shift a notch up raises its decay by 8 %.
test('cyrrel page: the wheel over a point sets its velocity, with Shift its decay', { skip: fehlt || false, timeout: 120000 }, async () => mitCyrrel(async ({ B, p }) => {
  const punkt = () => B((b) => b.punkte()[0]);
  const a = await punkt();
  const box = await p.locator('canvas.mxg-canvas').boundingBox();
  await p.mouse.move(box.x + (300 + Math.cos(a.th) * 180 * a.r) * box.width / 1232, box.y + (199 - Math.sin(a.th) * 180 * a.r) * box.height / 398);
  const vel = Math.max(0.05, a.vel * 0.94);
  await p.mouse.wheel(0, 100);
  await warte(async () => Math.abs((await punkt()).vel - vel) < 0.002)
    .catch(async () => assert.fail('velocity ' + JSON.stringify(await punkt()) + ', wanted ' + vel));
  await p.keyboard.down('Shift');
  await p.mouse.wheel(0, -100);
  await p.keyboard.up('Shift');
  await warte(async () => Math.abs((await punkt()).dec - a.dec * 1.08) < 0.002);
  assert.ok(Math.abs((await punkt()).vel - vel) < 0.002, 'the velocity stays');
}));

// A/B: the constellation is stored as A, a point moved and stored as B, and the morph bar
// dragged half way: one gesture of the Morph row, the script between A and B (provisional
// edits) and its point half way between the two places.
test('cyrrel page: A and B are stored and the morph dragged between them', { skip: fehlt || false, timeout: 120000 }, async () => mitCyrrel(async ({ B, bildweg, klick, info }) => {
  const init = JSON.parse(await nativ('vyx_init'));
  const i = init.params.findIndex((q) => q.id === 'o_morph');
  const erster = () => B((b) => b.punkte()[0]);
  const a = await erster();
  await klick('STORE A');
  await warte(async () => (await B((b) => b.ab().a)) === 1);
  // the first point from where it is to a quarter turn further, at radius 0.5
  const von = [300 + Math.cos(a.th) * 180 * a.r, 199 - Math.sin(a.th) * 180 * a.r], th = (a.th + Math.PI / 2) % (2 * Math.PI);
  const nach = [300 + Math.cos(th) * 90, 199 - Math.sin(th) * 90];
  await bildweg(Array.from({ length: 9 }, (_, k) => [von[0] + (nach[0] - von[0]) * k / 8, von[1] + (nach[1] - von[1]) * k / 8]));
  await warte(async () => Math.abs((await erster()).r - 0.5) < 0.02);
  await klick('STORE B');
  await warte(async () => { const ab = await B((b) => b.ab()); return ab.a === 1 && ab.b === 1 && ab.modus === 'A'; });

  const vorher = (await hole('/__stand')).protokoll.length;
  const griffe = async () => (await hole('/__stand')).protokoll.slice(vorher).filter((z) => z.endsWith(' ' + i));
  const m = await B((b) => b.morph());
  // The kernel takes its parameters with the audio blocks.
  await post('/__spiele/an');
  try {
    await bildweg([[m.x, m.y + 9], [m.x + m.w * 0.25, m.y + 9], [m.x + m.w * 0.5, m.y + 9]]);
    await warte(async () => Math.abs((await hole('/__stand')).werte[i] - 50) < 1);
    await warte(async () => (await griffe()).length === 2);
    assert.deepStrictEqual(await griffe(), ['begin ' + i, 'end ' + i]);
    await warte(async () => (await B((b) => b.ab().modus)) === 'P' && (await info()) === 'Morph 50%')
      .catch(async () => assert.fail('A/B ' + JSON.stringify(await B((b) => b.ab())) + ', status ' + (await info())));
    await warte(async () => Math.abs((await erster()).r - (a.r + 0.5) / 2) < 0.02)
      .catch(async () => assert.fail('morphed point ' + JSON.stringify(await erster())));
  } finally {
    await post('/__spiele/aus');
  }
}));

// Sounds: the arrows step the selected point through the script's sound presets, a user slot
// stores the sound and RECALL brings it back after another preset, COPY arms PASTE.
test('cyrrel page: sound presets, user slots and copy edit the selected point', { skip: fehlt || false, timeout: 120000 }, async () => mitCyrrel(async ({ B, klick, zustand, info }) => {
  const namen = await B((b) => b.klangNamen());
  const kn = () => B((b) => { const s = b.punkte().find((q) => q.id === b.sel()); return s ? s.kn : null; });
  await klick('SOUND+');
  await warte(async () => (await kn()) === 0 && (await info()) === 'Sound preset: ' + namen[0]);
  await klick('USER3');
  await klick('STORE');
  await warte(async () => (await B((b) => b.ks()[2])) === 1 && (await info()) === 'Sound stored in User 3');
  await warte(async () => { const z = await zustand(); return z && Array.isArray(z.K) && z.K[2] && !z.K[0]; });
  await klick('SOUND+');
  await warte(async () => (await kn()) === 1);
  await klick('RECALL');
  await warte(async () => (await kn()) === 0 && (await info()) === 'Sound recalled from User 3');
  assert.strictEqual((await B((b) => b.knopf('PASTE'))).aus, true, 'nothing copied yet');
  await klick('COPY');
  await warte(async () => (await B((b) => b.kc())) === 1 && (await info()) === 'Sound copied');
  await klick('PASTE');
  await warte(async () => (await info()) === 'Sound pasted');
}));

// Files: EXPORT writes the pattern file where the save dialog pointed, IMPORT reads it back
// after a point was added, so the constellation is the exported one again; the selected
// point's sound goes out and comes in as a sound file.
test('cyrrel page: patterns and sounds are exported and imported through the dialogs', { skip: fehlt || false, timeout: 120000 }, async () => mitCyrrel(async ({ B, bildweg, klick, dialogAntwort, info }) => {
  const ordner = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'cyrrel-dateien-'));
  const muster = path.join(ordner, 'muster.json'), klang = path.join(ordner, 'klang.json');
  const vorher = (await B((b) => b.punkte())).length;
  await dialogAntwort(muster);
  await klick('EXPORT');
  const d = await warte(async () => { try { return JSON.parse(fs.readFileSync(muster, 'utf8')); } catch (e) { return null; } })
    .catch(async () => assert.fail('no pattern file; status ' + (await info())));
  assert.strictEqual(d.format, 'vyx-cyrrel-pattern');
  assert.strictEqual(d.pattern.pts.length, vorher);
  await warte(async () => (await info()) === 'Exported ' + vorher + ' points to muster.json');

  await bildweg([[300 - 90, 199 + 60]]);
  await warte(async () => (await B((b) => b.punkte().length)) === vorher + 1);
  await klick('IMPORT');
  await warte(async () => (await info()) === 'Imported ' + vorher + ' points from muster.json');
  assert.strictEqual((await B((b) => b.punkte())).length, vorher);

  await dialogAntwort(klang);
  await klick('SOUND OUT');
  const k = await warte(async () => { try { return JSON.parse(fs.readFileSync(klang, 'utf8')); } catch (e) { return null; } });
  assert.strictEqual(k.format, 'vyx-cyrrel-sound');
  await klick('SOUND IN');
  await warte(async () => (await info()) === 'Imported sound from klang.json');
  fs.rmSync(ordner, { recursive: true, force: true });
}));

// Listeners: a device that announced itself as a clock listener shows as a switch; pressing
// it holds the clock back from that device (saved by the script), pressing again lets it through.
test('cyrrel page: a clock listener is held back and let through again', { skip: fehlt || false, timeout: 120000 }, async () => mitCyrrel(async ({ B, klick, zustand }) => {
  const schluessel = 'VYX_Amdrel|Spur_2';
  await nativ('vyx_extra', ['cyrrelBefehl', ['fronwy', 'takthoerer', 4242, 'VYX_Amdrel', 'Spur_2'].join('\x1f')]);
  const zeile = () => B((b, k) => b.hoerer().find((r) => r[0] === k), schluessel);
  await warte(async () => { const r = await zeile(); return r && r[2] === 1; });
  assert.strictEqual((await zeile())[1], 'VYX Amdrel \u00b7 Track 2');
  await klick('HEAR ' + schluessel);
  await warte(async () => (await zeile())[2] === 0);
  await warte(async () => { const z = await zustand(); return z && Array.isArray(z.clkAus) && z.clkAus.includes(schluessel); });
  await klick('HEAR ' + schluessel);
  await warte(async () => (await zeile())[2] === 1);
  await warte(async () => { const z = await zustand(); return z && !z.clkAus; });
}));

// FINE opens the fine-control panel in the sample sides' place (the script keeps it open in
// its state); each field's arrow steps the selected point's field by its step, and the saved
// pattern carries the new values; FINE again brings the sides back.
test('cyrrel page: the fine panel steps the selected point\'s decay, offset, pan, swing and breathing', { skip: fehlt || false, timeout: 120000 }, async () => mitCyrrel(async ({ B, klick, zustand }) => {
  const punkt = () => B((b) => b.punkte().find((q) => q.id === b.sel()));
  await warte(async () => (await punkt()) != null);
  await klick('FINE');
  await warte(async () => (await B((b) => b.fein())) === 1);
  await warte(async () => (await B((b) => b.knopf('LOAD 0'))) === null).catch(() => assert.fail('the sides give way to the panel'));
  await warte(async () => { const z = await zustand(); return z && z.fein === 1; });
  // label, key, the value after one step up from v
  const felder = [
    ['DECAY', 'dec', (v) => Math.min(4, v * 1.1)], ['OFFSET', 'off', (v) => Math.round(v) + 1],
    ['PAN', 'pan', (v) => Math.min(1, Math.round((v + 0.1) * 10) / 10)], ['SWING', 'swg', (v) => Math.min(1, v + 0.05)],
    ['R DEPTH', 'pd', (v) => Math.min(1, v + 0.05)], ['R BARS', 'pb', (v) => Math.min(32, v + 1)],
    ['V DEPTH', 'vd', (v) => Math.min(1, v + 0.05)], ['V BARS', 'vb', (v) => Math.min(32, v + 1)],
  ];
  const erwartet = {};
  for (const [t, key, auf] of felder) {
    const v = +(await punkt())[key] || 0;
    erwartet[key] = auf(v);
    await klick(t + '+');
    await warte(async () => Math.abs((+(await punkt())[key] || 0) - erwartet[key]) < 1e-3)
      .catch(async () => assert.fail(key + ' from ' + v + ': ' + (await punkt())[key]));
  }
  const id = (await punkt()).id;
  await warte(async () => {
    const z = await zustand(), q = z && z.pts.find((r) => r.id === id);
    return q && Object.keys(erwartet).every((k) => Math.abs(+q[k] - erwartet[k]) < 1e-3);
  }).catch(async () => assert.fail('saved ' + JSON.stringify(((await zustand()) || { pts: [] }).pts.find((r) => r.id === id))));
  // a step down goes back
  await klick('PAN-');
  await warte(async () => Math.abs((+(await punkt()).pan) - Math.max(-1, Math.round((erwartet.pan - 0.1) * 10) / 10)) < 1e-3);

  await klick('FINE');
  await warte(async () => (await B((b) => b.fein())) === 0);
  await warte(async () => (await B((b) => b.knopf('LOAD 0'))) !== null);
}));

// The fine panel's motion rows: TURN, the sector's centre and width and the ring of radii step
// the selected point's fields, and each shows what the script keeps: a ring edge stepped past
// the point's radius stays at it. The saved pattern carries the sector and the ring.
test('cyrrel page: the fine panel sets the selected point\'s turn, sector and ring as the script keeps them', { skip: fehlt || false, timeout: 120000 }, async () => mitCyrrel(async ({ p, B, klick, zustand }) => {
  const punkt = () => B((b) => b.punkte().find((q) => q.id === b.sel()));
  await warte(async () => (await punkt()) != null);
  await klick('FINE');
  await warte(async () => (await B((b) => b.fein())) === 1);
  const a = await punkt(), grad = (v) => Math.round(v * 180 / Math.PI);
  assert.ok(a.aw === 360 && a.rlo === 0 && a.rhi === 1 && a.r > 0.1 && a.r < 0.9, 'a free point: ' + JSON.stringify(a));
  const turn = Math.round(a.cyrrel / 15) * 15 + 30, mitte = (Math.round(grad(a.ac) / 15) + 2) * 15 % 360;
  // button, presses, key, the value the script keeps after them, the text the panel shows
  const faelle = [
    ['TURN+', 2, 'cyrrel', turn, (turn > 0 ? '+' : '') + turn + '\u00b0'],
    ['WIDTH-', 4, 'aw', 300, '300\u00b0'],
    ['SECTOR+', 2, 'ac', mitte * Math.PI / 180, mitte + '\u00b0'],
    ['RING LO+', Math.ceil(a.r / 0.05) + 2, 'rlo', a.r, a.r.toFixed(2)],
    ['RING HI-', Math.ceil((1 - a.r) / 0.05) + 2, 'rhi', a.r, a.r.toFixed(2)],
  ];
  for (const [knopf, mal, key, soll, text] of faelle) {
    for (let k = 0; k < mal; k++) {
      // each press steps from the value the script reported for the one before
      const vor = +(await punkt())[key];
      await klick(knopf);
      await warte(async () => { const v = +(await punkt())[key]; return v !== vor || Math.abs(v - soll) < 1e-6; })
        .catch(async () => assert.fail(knopf + ' ' + (k + 1) + ': ' + (await punkt())[key]));
    }
    await warte(async () => Math.abs(+(await punkt())[key] - soll) < 1e-6)
      .catch(async () => assert.fail(key + ' ' + (await punkt())[key] + ', wanted ' + soll));
    assert.strictEqual(await B((b, k) => b.feld(k).text, key), text, key);
  }
  await bild(p, 'seite-cyrrel-fein');
  await warte(async () => {
    const z = await zustand(), q = z && z.pts.find((r) => r.id === a.id);
    return q && q.aw === 300 && Math.abs(q.ac - mitte * Math.PI / 180) < 1e-6 && q.rlo === a.r && q.rhi === a.r && q.cyrrel === turn;
  }).catch(async () => assert.fail('saved ' + JSON.stringify(((await zustand()) || { pts: [] }).pts.find((r) => r.id === a.id))));
}));

// The fine panel's generator settings and its sound page: the pattern generator's two
// settings and seed, the fifteen sound offsets and the mute bits reach the point through the
// script, which then names the point's sound as its own; the saved pattern carries them.
test('cyrrel page: the fine panel sets the generator settings, the sound offsets and the mutes', { skip: fehlt || false, timeout: 120000 }, async () => mitCyrrel(async ({ p, B, klick, zustand }) => {
  const punkt = () => B((b) => b.punkte().find((q) => q.id === b.sel()));
  await warte(async () => (await punkt()) != null);
  await klick('FINE');
  await warte(async () => (await B((b) => b.fein())) === 1);
  const a = await punkt();
  // page, button, presses, key, value after them
  const faelle = [
    [0, 'GEN A+', 1, 'ap', Math.min(1, Math.round((a.ap + 0.05) * 20) / 20)],
    [0, 'GEN B-', 2, 'aq', Math.max(0, Math.round((a.aq - 0.1) * 20) / 20)],
    [0, 'SEED+', 3, 'as', a.as + 3],
    [1, 'BODY+', 2, 'sbl', 0.1],
    [1, 'DRIVE-', 1, 'sdr', -0.05],
    [1, 'MUTE C', 1, 'smu', 2],
    [1, 'MUTE M', 1, 'smu', 10],
  ];
  for (const [blatt, knopf, mal, key, soll] of faelle) {
    if ((await B((b) => b.feinSeite())) !== blatt) await klick('FINE PAGE');
    for (let k = 0; k < mal; k++) {
      const vor = +(await punkt())[key];
      await klick(knopf);
      await warte(async () => +(await punkt())[key] !== vor)
        .catch(async () => assert.fail(knopf + ' ' + (k + 1) + ': ' + (await punkt())[key]));
    }
    await warte(async () => Math.abs(+(await punkt())[key] - soll) < 1e-6)
      .catch(async () => assert.fail(key + ' ' + (await punkt())[key] + ', wanted ' + soll));
  }
  assert.strictEqual(await B((b) => b.feld('sbl').text), '+10');
  await warte(async () => +(await punkt()).kn === -1).catch(async () => assert.fail('sound name ' + (await punkt()).kn));
  await bild(p, 'seite-cyrrel-klang');
  await warte(async () => {
    const z = await zustand(), q = z && z.pts.find((r) => r.id === a.id);
    return q && q.sbl === 0.1 && q.sdr === -0.05 && q.smu === 10 && q.as === a.as + 3;
  }).catch(async () => assert.fail('saved ' + JSON.stringify(((await zustand()) || { pts: [] }).pts.find((r) => r.id === a.id))));
}));

// A group: Shift and a press add a point to the selection, a drag of one of the group moves
// every point of it as far, a fine step gives each the same value and a sector step turns each
// centre from its own. On a running transport the pointer holding a point of the group keeps
// the group still while the other points turn on; let go, it turns again.
test('cyrrel page: points selected together move and take the fine fields as one, and stand while held', { skip: fehlt || false, timeout: 120000 }, async () => mitCyrrel(async ({ p, B, bildweg, klick }) => {
  const befehl = (...a) => nativ('vyx_extra', ['cyrrelBefehl', a.join('\x1f')]);
  const von = (id) => B((b, i) => b.punkte().find((q) => q.id === i), id);
  const bei = (q, r) => [300 + Math.cos(q.th) * 180 * (r == null ? q.r : r), 199 - Math.sin(q.th) * 180 * (r == null ? q.r : r)];
  const e = (await B((b) => b.punkte()))[0];
  await befehl('u_add', 0.3, 0.5);
  await befehl('u_add', Math.PI + 0.3, 0.5);
  await warte(async () => (await B((b) => b.punkte().length)) === 3);
  const [, a, b] = await B((q) => q.punkte());
  await bildweg([bei(a)]);
  await warte(async () => (await B((q) => q.sel())) === a.id);
  await mitTaste(p, 'Shift', () => bildweg([bei(b)]));
  await warte(async () => JSON.stringify(await B((q) => q.auswahl())) === JSON.stringify([a.id, b.id]))
    .catch(async () => assert.fail('selection ' + JSON.stringify(await B((q) => q.auswahl()))));

  // a out from 0.5 to 0.7: b goes as far, e stays
  const [x0, y0] = bei(a), [x1, y1] = bei(a, 0.7);
  await bildweg(Array.from({ length: 6 }, (_, k) => [x0 + (x1 - x0) * k / 5, y0 + (y1 - y0) * k / 5]));
  await warte(async () => Math.abs((await von(a.id)).r - 0.7) < 0.02 && Math.abs((await von(b.id)).r - 0.7) < 0.02)
    .catch(async () => assert.fail('moved ' + JSON.stringify([await von(a.id), await von(b.id)])));
  assert.ok(Math.abs((await von(b.id)).th - b.th) < 0.02 && (await von(e.id)).r === e.r, 'only the group moves outwards');

  await klick('FINE');
  await klick('SWING+');
  await warte(async () => (await von(a.id)).swg === 0.05 && (await von(b.id)).swg === 0.05);
  assert.strictEqual((await von(e.id)).swg, e.swg);
  await klick('WIDTH-');
  await warte(async () => (await von(a.id)).aw === 345 && (await von(b.id)).aw === 345);
  await klick('SECTOR+');
  // from their own centres 17 and 197 degrees, a step of 15 on the grid of 15
  await warte(async () => Math.abs((await von(a.id)).ac - Math.PI / 6) < 1e-6 && Math.abs((await von(b.id)).ac - 7 * Math.PI / 6) < 1e-6)
    .catch(async () => assert.fail('centres ' + (await von(a.id)).ac + ', ' + (await von(b.id)).ac));

  // everything turns 45 degrees every four beats, the group free again
  await befehl('u_setm', 'aw', 360, a.id, b.id);
  await befehl('u_setm', 'cyrrel', 45, e.id, a.id, b.id);
  await warte(async () => (await von(e.id)).cyrrel === 45 && (await von(a.id)).aw === 360);
  const dreh = (id) => B((q, i) => { const d = q.dyn()[i]; return d ? d.th : null; }, id);
  await post('/__spiele/an');
  try {
    const t0 = await warte(async () => dreh(e.id));
    await warte(async () => Math.abs((await dreh(e.id)) - t0) > 0.02).catch(() => assert.fail('the points do not turn'));
    const box = await p.locator('canvas.mxg-canvas').boundingBox();
    const d = await B((q, i) => q.dyn()[i], a.id), [x, y] = bei(d);
    await p.mouse.move(box.x + x * box.width / 1232, box.y + y * box.height / 398);
    await p.mouse.down();
    try {
      // The hold reaches the script and its stop the page's poll some ticks after the press,
      // later on a loaded machine: measure once the group has come to rest.
      const lage = async () => [await dreh(a.id), await dreh(b.id)];
      await warte(async () => {
        const x = await lage();
        await new Promise((ok) => setTimeout(ok, 250));
        const y = await lage();
        return Math.abs(y[0] - x[0]) < 1e-3 && Math.abs(y[1] - x[1]) < 1e-3;
      }, 10000).catch(async () => assert.fail('the held group never stands: ' + JSON.stringify(await lage())));
      const vorher = [await dreh(a.id), await dreh(b.id), await dreh(e.id)];
      await new Promise((ok) => setTimeout(ok, 1000));
      const nachher = [await dreh(a.id), await dreh(b.id), await dreh(e.id)];
      assert.ok(Math.abs(nachher[0] - vorher[0]) < 1e-3 && Math.abs(nachher[1] - vorher[1]) < 1e-3, 'the held group stands: ' + JSON.stringify([vorher, nachher]));
      assert.ok(Math.abs(nachher[2] - vorher[2]) > 0.05, 'the point outside it turns: ' + JSON.stringify([vorher, nachher]));
    } finally { await p.mouse.up(); }
    const los = await dreh(a.id);
    await warte(async () => Math.abs((await dreh(a.id)) - los) > 0.02).catch(() => assert.fail('the released point stays'));
  } finally { await post('/__spiele/aus'); }
}, 'cyrrel/sefiro'));

// More clock listeners than the row holds: it shows four at a time, its arrows page to the
// rest, and a listener on the second page is held back like any other.
test('cyrrel page: every clock listener the script reports is shown and switched', { skip: fehlt || false, timeout: 120000 }, async () => mitCyrrel(async ({ B, klick, zustand }) => {
  const schluessel = [1, 2, 3, 4, 5, 6].map((n) => 'VYX_Amdrel|Spur_' + n);
  for (let n = 1; n <= 6; n++) await nativ('vyx_extra', ['cyrrelBefehl', ['fronwy', 'takthoerer', 4300 + n, 'VYX_Amdrel', 'Spur_' + n].join('\x1f')]);
  await warte(async () => (await B((b) => b.hoerer().length)) === 6);
  const gezeigt = () => B((b, l) => l.filter((k) => b.knopf('HEAR ' + k)), schluessel);
  await warte(async () => JSON.stringify(await gezeigt()) === JSON.stringify(schluessel.slice(0, 4)))
    .catch(async () => assert.fail('shown ' + JSON.stringify(await gezeigt())));
  await klick('HEAR>');
  await warte(async () => JSON.stringify(await gezeigt()) === JSON.stringify(schluessel.slice(4)));
  assert.strictEqual((await B((b) => b.knopf('HEAR>'))).aus, true, 'the last page');
  await klick('HEAR ' + schluessel[5]);
  await warte(async () => (await B((b, k) => b.hoerer().find((r) => r[0] === k), schluessel[5]))[2] === 0);
  await warte(async () => { const z = await zustand(); return z && Array.isArray(z.clkAus) && z.clkAus.includes(schluessel[5]); });
  await klick('HEAR<');
  await warte(async () => JSON.stringify(await gezeigt()) === JSON.stringify(schluessel.slice(0, 4)));
}));

// pyrrel: a key held on the picture's keyboard plays (a press sends "note_on", the release
// "note_off"), the tool row's scale chooser sets the own scale, and a WAV dropped on the page
// arrives as a private temporary copy that is analysed into the user source and deleted.
// Picture 1232 x 300: the keyboard at y 236..292, fourteen white keys from C3 across x 10..1190.
test('pyrrel page: keys play, the scale is chosen and a dropped sample becomes the user source', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/pyrrel')).status, 200);
  const status = async () => JSON.parse(await nativ('vyx_poll')).anz;
  const p = await pruefstand.seite('/pyrrel/index.html');
  await bereit(p);
  await p.locator('canvas.mxg-canvas').first().waitFor({ timeout: 20000 });
  const box = await p.locator('canvas.mxg-canvas').boundingBox();
  const bei = (x, y) => [box.x + x * box.width / 1232, box.y + y * box.height / 300];
  // The host renders while the server plays (its chord ends on voice 0 of this mono program):
  // E3, the third white key, held near its lower edge, takes the voice; its release ends it.
  await post('/__spiele/an');
  try {
    await p.mouse.move(...bei(10 + 2.5 * 1180 / 14, 285));
    await p.mouse.down();
    await warte(async () => { const a = await status(); return a && a.vox >= 1 && a.note === 52; })
      .catch(async () => assert.fail('status ' + JSON.stringify(await status()).slice(0, 200)));
    await p.mouse.up();
    await warte(async () => { const a = await status(); return a && a.vox === 0; }, 30000);
  } finally {
    await post('/__spiele/aus');
  }

  await p.locator('.py-werkzeuge .zq-gruppe .zq-knopf', { hasText: 'MAJOR' }).first().click();
  await warte(async () => { const a = await status(); return a && a.fbScale === 5 && a.scLabel === 'C MAJOR'; });

  // The test server has no editor: the test stands in for it and writes the private copy the
  // editor would (drop folder of this user, random name, 0600), then hands it on host-side as
  // "sample" (through the server's dialog, which applies it as the editor does). The same path
  // sent by the page itself is refused first.
  const kopien = [];
  await p.route('**/__nativ/vyx_drop', async (route) => {
    const [name, b64] = JSON.parse(route.request().postData());
    const ordner = path.join(require('node:os').tmpdir(), 'vyx-drop-' + process.getuid());
    fs.mkdirSync(ordner, { recursive: true, mode: 0o700 });
    const ziel = path.join(ordner, 'drop-' + require('node:crypto').randomBytes(16).toString('hex') + '-' + path.basename(name, path.extname(name)) + path.extname(name).toLowerCase());
    fs.writeFileSync(ziel, Buffer.from(b64, 'base64'), { flag: 'wx', mode: 0o600 });
    kopien.push(ziel);
    await nativ('vyx_extra', ['sample', ziel]);
    await warte(async () => { const a = await status(); return a && a.pathMsg === 'path not chosen in a file dialog' && a.loadState === 0; });
    await fetch(basis + '/__dialog', { method: 'POST', body: ziel });
    await nativ('vyx_datei', ['sample']);
    await fetch(basis + '/__dialog', { method: 'POST', body: '' });
    await route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ergebnis: ziel }) });
  });
  await p.evaluate(() => {
    const n = 24000, puffer = new ArrayBuffer(44 + 2 * n), v = new DataView(puffer);
    const text = (o, t) => [...t].forEach((c, i) => v.setUint8(o + i, c.charCodeAt(0)));
    text(0, 'RIFF'); v.setUint32(4, 36 + 2 * n, true); text(8, 'WAVEfmt '); v.setUint32(16, 16, true);
    v.setUint16(20, 1, true); v.setUint16(22, 1, true); v.setUint32(24, 48000, true); v.setUint32(28, 96000, true);
    v.setUint16(32, 2, true); v.setUint16(34, 16, true); text(36, 'data'); v.setUint32(40, 2 * n, true);
    for (let i = 0; i < n; i++) v.setInt16(44 + 2 * i, Math.round(12000 * (2 * ((i * 110 / 48000) % 1) - 1)), true);
    const dt = new DataTransfer();
    dt.items.add(new File([puffer], 'ton.wav', { type: 'audio/wav' }));
    document.querySelector('.ms-seite').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  });
  const fertig = await warte(async () => { const a = await status(); return a && a.loadState === 2 ? a : null; }, 30000)
    .catch(async () => assert.fail('status ' + JSON.stringify(await status()).slice(0, 300)));
  assert.strictEqual(fertig.userName, 'TON');
  assert.strictEqual(fertig.userValid, 1);
  await warte(() => kopien.length === 1);
  assert.match(kopien[0], /\/drop-[0-9a-f]{32}-ton\.wav$/);
  await warte(() => !fs.existsSync(kopien[0]));
  await warte(async () => (await p.textContent('.ms-status')).includes('user: TON'));
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// purlo's picture is its control: on a fresh instance the start card loads the factory
// voices, a drag along the vowel path and a sticker set the vowel, an end of the LFO tape
// sets the depth, and the curve points of the Sound and LFO tabs move their rows, each drag
// one gesture per row it changes.
async function purloZug(p, weg) {
  const box = await p.locator('canvas.mxg-canvas').boundingBox();
  const W = await p.evaluate(() => window.__purloBild.W);
  const bei = ([x, y]) => [box.x + x * box.width / W, box.y + y * box.width / W];
  await p.mouse.move(...bei(weg[0]));
  await p.mouse.down();
  for (let k = 1; k < weg.length; k++) await p.mouse.move(...bei(weg[k]));
  await p.mouse.up();
}
// n points from a to b, for a drag that moves the pointer on the way.
const strecke = (a, b, n = 8) => Array.from({ length: n + 1 }, (_, k) => [a[0] + (b[0] - a[0]) * k / n, a[1] + (b[1] - a[1]) * k / n]);

test('purlo page: start card, vowel path, LFO tape and curve points over the real natives', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/purlo')).status, 200);
  const init = JSON.parse(await nativ('vyx_init'));
  const i = (id) => init.params.findIndex((q) => q.id === id);
  const wert = async (id) => (await hole('/__stand')).werte[i(id)];
  // The gestures of a row since the protocol had ab entries (a set through the natives is one too).
  const griffe = async (id, ab) => (await hole('/__stand')).protokoll.slice(ab).filter((z) => z.endsWith(' ' + i(id)));
  const marke = async () => (await hole('/__stand')).protokoll.length;
  const eineGeste = async (id, ab) => {
    await warte(async () => (await griffe(id, ab)).length >= 2);
    assert.deepStrictEqual(await griffe(id, ab), ['begin ' + i(id), 'end ' + i(id)], id + ': one gesture');
  };
  const p = await pruefstand.seite('/purlo/index.html');
  await bereit(p);
  const anz = () => p.evaluate(() => window.__vyxAnz);

  // A new instance has loaded nothing: the card offers the voices (no user set exists yet).
  const karte = p.locator('.vyx-start');
  await karte.waitFor({ timeout: 20000 });
  assert.strictEqual(await karte.locator('.titel').textContent(), 'Load voices');
  assert.deepStrictEqual(await karte.locator('.zq-knopf').allTextContents(), ['Factory voices', 'Import your own', 'Not now']);
  await karte.locator('.zq-knopf', { hasText: 'Factory voices' }).click();
  await karte.waitFor({ state: 'detached', timeout: 10000 });
  await warte(async () => { const a = await anz(); return a && a.werk === 1 && a.geladen.every((g) => g === 1); }, 30000);
  assert.strictEqual(JSON.parse(await nativ('vyx_start')), 0, 'the card is not offered again');
  await p.locator('canvas.mxg-canvas').waitFor({ timeout: 20000 });

  // Along the path from near U to A: the vowel is the nearest path point, 1 + s.
  const pfad = (s) => p.evaluate((s) => window.__purloBild.pfad(s), s);
  const weg = [];
  for (let k = 0; k <= 10; k++) weg.push(await pfad(0.2 + 1.8 * k / 10));
  let ab = await marke();
  await purloZug(p, weg);
  await warte(async () => Math.abs((await wert('vowel')) - 3) <= 0.02);
  await eineGeste('vowel', ab);
  // The E sticker sets 4; a double click on the field lets every vowel play.
  const e = await p.evaluate(() => window.__purloBild.sticker(4));
  await purloZug(p, [e]);
  await warte(async () => (await wert('vowel')) === 4);
  await p.locator('canvas.mxg-canvas').dblclick({ position: { x: 40, y: 40 } });
  await warte(async () => (await wert('vowel')) === 0);

  // The tape spans c +- 2 depth around the vowel (A: c = 2); its upper end dragged to s = 3 gives 50 %.
  await nativ('vyx_set', [i('vowel'), 3]);
  await nativ('vyx_set', [i('ldepth'), 25]);
  await warte(async () => { const b = await p.evaluate(() => window.__purloBild.band()); return Math.abs(b[1][0] - (await pfad(2.5))[0]) < 0.5; });
  const [, ende] = await p.evaluate(() => window.__purloBild.band());
  ab = await marke();
  await purloZug(p, strecke(ende, await pfad(3)));
  await warte(async () => Math.abs((await wert('ldepth')) - 50) <= 1.5);
  await eineGeste('ldepth', ab);

  // Sound tab: the attack point to the right, the decay point down (decay and sustain),
  // the filter point left and up (cutoff down, resonance up).
  const vorher = (await hole('/__stand')).werte;
  const h = await p.evaluate(() => window.__purloBild.huelle());
  ab = await marke();
  await purloZug(p, strecke(h.A, [h.A[0] + 60, h.A[1]]));
  await warte(async () => (await wert('attack')) > vorher[i('attack')] + 50);
  await eineGeste('attack', ab);
  const h2 = await p.evaluate(() => window.__purloBild.huelle());
  ab = await marke();
  await purloZug(p, strecke(h2.D, [h2.D[0] + 30, h2.D[1] + 100]));
  await warte(async () => (await wert('sustain')) < vorher[i('sustain')] - 20);
  assert.ok((await wert('decay')) > vorher[i('decay')], 'decay grows to the right');
  await eineGeste('sustain', ab);
  await eineGeste('decay', ab);
  const f = await p.evaluate(() => window.__purloBild.filter());
  ab = await marke();
  await purloZug(p, strecke(f, [f[0] - 80, f[1] - 120]));
  await warte(async () => (await wert('reso')) > vorher[i('reso')] + 20);
  assert.ok((await wert('cutoff')) < vorher[i('cutoff')], 'cutoff falls to the left');
  await eineGeste('cutoff', ab);
  await eineGeste('reso', ab);

  // The LFO tab shows its own controls; synced, its point moves the depth and not the rate,
  // and the rate knob is dimmed.
  assert.ok(await p.locator('.ms-zelle[data-id="envamt"]').isVisible());
  await p.locator('.pu-tabs .zq-knopf', { hasText: genau('LFO') }).click();
  await p.locator('.ms-zelle[data-id="lshape"]').waitFor({ state: 'visible' });
  assert.ok(!(await p.locator('.ms-zelle[data-id="envamt"]').isVisible()), 'the Sound controls are hidden');
  await nativ('vyx_set', [i('lsync'), 3]);
  await warte(async () => p.locator('.ms-zelle[data-id="lrate"]').evaluate((z) => z.classList.contains('pu-aus')));
  const rate = await wert('lrate'), tiefe = await wert('ldepth');
  const l = await p.evaluate(() => window.__purloBild.lfo());
  await purloZug(p, strecke(l, [l[0] + 100, l[1] - 40]));
  await warte(async () => (await wert('ldepth')) > tiefe + 10);
  assert.strictEqual(await wert('lrate'), rate, 'a synced LFO keeps its rate');
  // Every tab's controls fit without overlaps or cut texts.
  for (const t of ['Sound', 'Scatter', 'LFO', 'Speech']) {
    await p.locator('.pu-tabs .zq-knopf', { hasText: genau(t) }).click();
    assert.deepStrictEqual(await flaechenFehler(p), [], t + ': controls overlap or texts are cut off');
    await bild(p, 'seite-purlo-' + t.toLowerCase());
  }
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// An instance saved before it had any voices, opened again: the host no longer counts it as
// new, but nothing is loaded and nothing loads, so the page says so plainly and offers the
// card again; its factory voices then load and sound as on a new one.
test('purlo page: an instance saved before it had voices says so when reopened and offers the card', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/purlo')).status, 200);
  assert.strictEqual((await post('/__wieder')).status, 200);
  assert.strictEqual(JSON.parse(await nativ('vyx_start')), 0, 'the reopened instance is not new');
  const p = await pruefstand.seite('/purlo/index.html');
  await bereit(p);
  const karte = p.locator('.vyx-start');
  await karte.waitFor({ timeout: 20000 });
  await warte(async () => (await p.textContent('.ms-status')).trim() === 'No voices loaded');
  await new Promise((ok) => setTimeout(ok, 1200));
  assert.strictEqual(await karte.count(), 1, 'the card stays while nothing is loaded');
  await karte.locator('.zq-knopf', { hasText: 'Factory voices' }).click();
  await karte.waitFor({ state: 'detached', timeout: 10000 });
  await warte(async () => { const a = await p.evaluate(() => window.__vyxAnz); return a && a.leer === 0 && a.werk === 1 && a.geladen.every((g) => g === 1); }, 30000);
  await warte(async () => (await p.textContent('.ms-status')).includes(' sounding'));
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// Programs that need a factory set that is missing are marked once the factory sets have
// loaded: previous and next pass over them, and choosing one says what it needs and changes
// nothing. A host of its own reads factory sets without the World set.
test('purlo page: programs whose set is missing are marked and cannot be chosen', { skip: fehlt || false }, async () => {
  const quelle = process.env.VYXPURLO_WERKSATZ, ohne = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'purlo-werk-'));
  fs.symlinkSync(path.join(quelle, 'VYX Purlo Set.wav'), path.join(ohne, 'VYX Purlo Set.wav'));
  fs.mkdirSync(path.join(ohne, 'Presets'));
  for (const n of fs.readdirSync(path.join(quelle, 'Presets'))) if (n !== 'World') fs.symlinkSync(path.join(quelle, 'Presets', n), path.join(ohne, 'Presets', n));
  process.env.VYXPURLO_WERKSATZ = ohne;
  const stand = await starte(SERVER, []);
  process.env.VYXPURLO_WERKSATZ = quelle;
  try {
    const b = stand.basis, rufe = async (name, args) => (await (await fetch(b + '/__nativ/' + name, { method: 'POST', body: JSON.stringify(args || []) })).json()).ergebnis;
    assert.strictEqual((await fetch(b + '/__modul/purlo', { method: 'POST' })).status, 200);
    const D = await daten('purlo');
    const satz = D.params.findIndex((q) => q.id === 'satz');
    const braucht = D.programme.map((q) => Math.round(q.werte[satz]) === 9);
    assert.ok(braucht.some((x) => x) && braucht.some((x) => !x), 'some programs play the World set');
    const p = await stand.seite('/purlo/index.html');
    await bereit(p);
    await p.locator('.vyx-start .zq-knopf', { hasText: 'Not now' }).click({ timeout: 20000 });
    const texte = async () => { await p.locator('.ms-programm').click(); const t = await p.locator('.zq-liste .eintrag').allTextContents(); await p.keyboard.press('Escape'); return t; };
    // Before the factory sets load nothing is marked: choosing a program loads them.
    assert.ok((await texte()).every((t) => !t.includes('(set missing)')));
    await rufe('vyx_extra', ['werk', '']);
    await warte(async () => { const a = await p.evaluate(() => window.__vyxAnz); return a && a.werk === 1 && a.geladen[7] === 0 && a.geladen[0] === 1; }, 30000);
    await warte(async () => (await texte()).some((t) => t.endsWith('  (set missing)')));
    const t = await texte();
    // The Speech set is there, so only the World programs need a set.
    D.programme.forEach((q, n) => assert.strictEqual(t[n], q.name + (braucht[n] ? '  (set missing)' : ''), 'program ' + n));
    // Choosing a marked one from the list: the name field says why, the program stays.
    const n = braucht.indexOf(true), vorher = (await (await fetch(b + '/__stand')).json()).programm;
    await p.locator('.ms-programm').click();
    await p.locator('.zq-liste .eintrag').nth(n).click();
    assert.strictEqual((await p.textContent('.ms-programm')), 'Needs World set');
    await new Promise((ok) => setTimeout(ok, 400));
    assert.strictEqual((await (await fetch(b + '/__stand')).json()).programm, vorher, 'nothing changes');
    await warte(async () => (await p.textContent('.ms-programm')).replace(' \u25be', '') === D.programme[vorher].name, 4000);
    // Next from the program before a marked run passes over it.
    const frei = braucht.findIndex((x, k) => !x && braucht[k + 1]);
    const nach = braucht.findIndex((x, k) => k > frei && !x);
    await rufe('vyx_preset', [frei]);
    await warte(async () => (await p.textContent('.ms-programm')).replace(' \u25be', '') === D.programme[frei].name);
    await p.locator('.ms-programme .zq-knopf').last().click();
    await warte(async () => (await (await fetch(b + '/__stand')).json()).programm === nach);
    assert.deepStrictEqual(p.fehler, []);
    await p.close();
  } finally {
    await stand.ende();
    fs.rmSync(ohne, { recursive: true, force: true });
  }
});

// purlo: the set chooser picks a factory set whose tones the status then lists, and a folder
// of sung notes chosen in the host's dialog imports into user slot 1 with its progress shown;
// once it is done the page chooses that slot. The notes are sung here: Rosenberg pulses
// through the vowel's two formants and a third, three notes on "A" with pauses between.
function gesungenesWav(datei) {
  const rate = 48000, teile = [];
  const resonator = (f, b) => {
    const r = Math.exp(-Math.PI * b / rate), a1 = 2 * r * Math.cos(2 * Math.PI * f / rate), a2 = -r * r, g = 1 - r;
    let y1 = 0, y2 = 0;
    return (x) => { const y = g * x + a1 * y1 + a2 * y2; y2 = y1; y1 = y; return y; };
  };
  const pause = () => teile.push(new Float64Array(0.3 * rate));
  for (const note of [57, 60, 64]) {
    pause();
    const f0 = 440 * Math.pow(2, (note - 69) / 12), hoch = f0 > 180;
    const r1 = resonator(hoch ? 936 : 768, 70), r2 = resonator(hoch ? 1551 : 1333, 90), r3 = resonator(2700, 150);
    const n = 1.2 * rate, y = new Float64Array(n);
    let phase = 0, mittel = 0, spitze = 0;
    for (let i = 0; i < n; i++) {
      const g = phase < 0.4 ? 0.5 * (1 - Math.cos(Math.PI * phase / 0.4)) : phase < 0.56 ? Math.cos(Math.PI * (phase - 0.4) / 0.32) : 0;
      y[i] = r3(r2(r1(g)));
      mittel += y[i] / n;
      phase = (phase + f0 / rate) % 1;
    }
    for (let i = 0; i < n; i++) { y[i] -= mittel; spitze = Math.max(spitze, Math.abs(y[i])); }
    const fade = 0.01 * rate;
    for (let i = 0; i < n; i++) y[i] *= 0.5 / spitze * Math.min(1, i / fade, (n - 1 - i) / fade);
    teile.push(y);
  }
  pause();
  const gesamt = teile.reduce((s, t) => s + t.length, 0), b = Buffer.alloc(44 + 2 * gesamt);
  b.write('RIFF', 0); b.writeUInt32LE(36 + 2 * gesamt, 4); b.write('WAVEfmt ', 8); b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20); b.writeUInt16LE(1, 22); b.writeUInt32LE(rate, 24); b.writeUInt32LE(2 * rate, 28);
  b.writeUInt16LE(2, 32); b.writeUInt16LE(16, 34); b.write('data', 36); b.writeUInt32LE(2 * gesamt, 40);
  let o = 44;
  for (const t of teile) for (const v of t) { b.writeInt16LE(Math.round(Math.max(-1, Math.min(1, v)) * 32767), o); o += 2; }
  fs.mkdirSync(path.dirname(datei), { recursive: true });
  fs.writeFileSync(datei, b);
}

test('purlo page: a set is chosen and a folder chosen in the host dialog imports with its progress', { skip: fehlt || false }, async () => {
  assert.strictEqual((await post('/__modul/purlo')).status, 200);
  const init = JSON.parse(await nativ('vyx_init'));
  const satz = init.params.findIndex((q) => q.id === 'satz');
  const p = await pruefstand.seite('/purlo/index.html');
  await bereit(p);
  const anz = () => p.evaluate(() => window.__vyxAnz);
  await p.locator('.vyx-start .zq-knopf', { hasText: 'Not now' }).click({ timeout: 20000 });
  await p.locator('.pu-import .zq-knopf', { hasText: 'Factory voices' }).click();
  await warte(async () => { const a = await anz(); return a && a.werk === 1 && a.geladen[1] === 1; }, 30000);

  await p.locator('.ms-zelle[data-id="satz"] .zq-auswahl').click();
  await p.locator('.zq-liste .eintrag', { hasText: genau('Female') }).first().click();
  await warte(async () => (await hole('/__stand')).werte[satz] === 2);
  // The kernel takes parameter values as the host renders.
  await post('/__spiele/an');
  const gewaehlt = await warte(async () => { const a = await anz(); return a && a.satz === 2 && a.si.da === 1 && a.band.length > 0 ? a : null; })
    .catch(async () => assert.fail('status ' + JSON.stringify(await anz()).slice(0, 400)))
    .finally(() => post('/__spiele/aus'));
  assert.strictEqual(gewaehlt.band.length, Math.min(700, gewaehlt.si.toene), 'the status lists the tones of set A');
  assert.ok(gewaehlt.band.every((e) => e.length === 5 && e.every(Number.isInteger)));

  const wurzel = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'purlo-quelle-'));
  const ordner = path.join(wurzel, 'Chor <b>');
  try {
    gesungenesWav(path.join(ordner, 'Alt.wav'));
    // Every poll's import record, as the page saw it.
    await p.evaluate(() => {
      window.__importe = [];
      setInterval(() => {
        const i = window.__vyxAnz && window.__vyxAnz.imp;
        if (i) window.__importe.push({ aktiv: i.aktiv, anteil: i.anteil, knopf: document.querySelector('.pu-import .zq-knopf:nth-child(3)').textContent,
          text: document.querySelector('.pu-zeile').textContent, balken: document.querySelector('.pu-anteil').style.width });
      }, 20);
    });
    await fetch(basis + '/__dialog', { method: 'POST', body: ordner });
    await p.locator('.pu-import .zq-knopf', { hasText: genau('Import') }).click();
    const fertig = await warte(async () => { const a = await anz(); return a && a.imp.zaehler === 1 && a.imp.aktiv === 0 ? a : null; }, 60000)
      .catch(async () => assert.fail('import ' + JSON.stringify((await anz()).imp)));
    await fetch(basis + '/__dialog', { method: 'POST', body: '' });
    assert.strictEqual(fertig.imp.fehler, '');
    assert.strictEqual(fertig.imp.fertig, 1);
    assert.strictEqual(fertig.imp.anteil, 1);
    assert.ok(fs.existsSync(path.join(process.env.VYXPURLO_USER_WURZEL, 'User', 'VYX Purlo Set.json')), 'the set is written to user slot 1');
    // The page showed the run: a stop while it ran with the record's line, then the result.
    const gesehen = await p.evaluate(() => window.__importe);
    for (const g of gesehen.filter((g) => g.aktiv === 1)) {
      assert.strictEqual(g.knopf, 'Stop');
      assert.strictEqual(g.balken, Math.max(2, Math.round(440 * g.anteil)) + 'px');
    }
    await warte(async () => (await p.textContent('.pu-zeile')).startsWith('imported into user 1'));
    assert.strictEqual(await p.textContent('.pu-import .zq-knopf:nth-child(3)'), 'Import');
    assert.strictEqual(await p.evaluate(() => document.querySelector('.pu-anteil').style.width), '440px');
    // Done: the page chooses the filled slot, whose set then plays as set A.
    await warte(async () => (await hole('/__stand')).werte[satz] === 1);
    await post('/__spiele/an');
    await warte(async () => { const a = await anz(); return a && a.satz === 1 && a.user[0] === 1 && a.si.da === 1; }, 30000)
      .catch(async () => assert.fail('status ' + JSON.stringify(await anz()).slice(0, 400)))
      .finally(() => post('/__spiele/aus'));
    await bild(p, 'seite-purlo-import');
  } finally {
    fs.rmSync(wurzel, { recursive: true, force: true });
  }
  assert.deepStrictEqual(p.fehler, []);
  await p.close();

  // Once a user set exists, a new instance's card offers it: "My voices" loads the user sets
  // and, set A being a factory set, chooses the first user slot that holds one.
  assert.strictEqual((await post('/__modul/purlo')).status, 200);
  const q = await pruefstand.seite('/purlo/index.html');
  await bereit(q);
  const karte = q.locator('.vyx-start');
  await karte.waitFor({ timeout: 20000 });
  assert.deepStrictEqual(await karte.locator('.zq-knopf').allTextContents(), ['Factory voices', 'Import your own', 'My voices', 'Not now']);
  await karte.locator('.zq-knopf', { hasText: 'My voices' }).click();
  await karte.waitFor({ state: 'detached', timeout: 10000 });
  await warte(async () => (await hole('/__stand')).werte[satz] === 1);
  await warte(async () => { const a = await q.evaluate(() => window.__vyxAnz); return a && a.uan === 1 && a.uda === 1; });
  assert.deepStrictEqual(q.fehler, []);
  await q.close();
});
