// shorrin's own page against its real natives (vyx-shorrin-server, a Zandrup host with
// shorrin alone): schema and state keys in order, controls built from the schema, the page
// commands its buttons and fields send, the reload, the connector's plain text replies, and
// under Xvfb the plug-in's editor showing the page. Drops through the window system are in
// shorrin-abwurf.test.js.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { fehlt: grund, starte, bild, warte: pruefWarte, angekommen, schwarzerFleck, flaechenFehler, wavDatei } = require('./pruefstand.js');

const warte = (bedingung, ms) => pruefWarte(bedingung, ms || 15000);
const SERVER = process.env.VYX_SHORRIN_SERVER;
const fehlt = grund(SERVER, 'VYX_SHORRIN_SERVER');
let pruefstand, basis;

async function hole(pfad) { return (await fetch(basis + pfad)).json(); }
async function post(pfad, body) { return (await fetch(basis + pfad, { method: 'POST', body: body || '' })).json(); }
async function nativ(name, args) {
  const r = await fetch(basis + '/__nativ/' + name, { method: 'POST', body: JSON.stringify(args || []) });
  return (await r.json()).ergebnis;
}
const json = async (name, args) => JSON.parse(await nativ(name, args));
// The texts the status line shows from now on: a message stands for a few seconds only, which
// on a loaded machine can pass between a command's answer and the test's next look.
async function meldungen(p) {
  await p.evaluate(() => {
    const s = document.getElementById('status');
    window.__meldungen = [];
    new MutationObserver(() => window.__meldungen.push(s.textContent)).observe(s, { childList: true, characterData: true, subtree: true });
  });
  return async (passt) => warte(async () => (await p.evaluate(() => window.__meldungen)).some(passt));
}
async function bereit(p) { await p.waitForFunction(() => window.__shorrinBereit === true, null, { timeout: 60000 }); }
async function ohneStartkarte(p) {
  const k = p.locator('.vyx-start .zq-knopf', { hasText: 'Start empty' });
  if (await k.count()) await k.click();
  await warte(async () => (await p.locator('.vyx-start').count()) === 0);
}

before(async () => {
  if (fehlt) return;
  pruefstand = await starte(SERVER, []);
  basis = pruefstand.basis;
});
after(async () => { if (pruefstand) await pruefstand.ende(); });

test('shorrin natives: schema and page state keys in their order', { skip: fehlt || false }, async () => {
  const init = await json('vyx_init');
  assert.deepStrictEqual(Object.keys(init), ['presetCategories', 'params', 'fieldTools', 'presets', 'focus', 'page', 'size', 'reduced', 'expert']);
  assert.strictEqual(init.params.length, 868);
  assert.deepStrictEqual(Object.keys(init.params[0]), ['id', 'name', 'group', 'unit', 'min', 'max', 'step', 'initial', 'log', 'choices']);
  assert.strictEqual(init.presets.length, 106);
  const st = await json('vyx_poll');
  assert.deepStrictEqual(Object.keys(st), ['revision', 'focus', 'page', 'size', 'reduced', 'expert', 'w', 'preset', 'bpm', 'beat',
    'playing', 'bus', 'referenceHz', 'anz']);
  assert.deepStrictEqual(Object.keys(st.anz), ['segment', 'worlds', 'events', 'levels', 'hold', 'media', 'folder', 'sample', 'rate',
    'loop', 'parents', 'locks', 'mix', 'amount', 'seed', 'latch', 'sampleMatch']);
  const w = st.anz.worlds[0];
  assert.deepStrictEqual(Object.keys(w).slice(0, 14), ['mode', 'seed', 'voices', 'clock', 'tick', 'tool', 'lineHandle', 'selected',
    'collector', 'active', 'ccx', 'ccy', 'bindings', 'scope']);
  assert.deepStrictEqual(Object.keys(w).slice(-10), ['scaleSteps', 'root', 'period', 'p', 'anchors', 'edges', 'graph', 'values', 'tract', 'applied']);
  assert.ok(st.w.every(Number.isFinite));
  // The sound engine page brings the focused layer's source picture after its scope.
  await nativ('vyx_extra', ['page', 0, 1]);
  const klang = await json('vyx_poll');
  assert.deepStrictEqual(Object.keys(klang.anz.worlds[0]).slice(13, 15), ['scope', 'shape']);
  assert.deepStrictEqual(Object.keys(klang.anz.worlds[0].shape), ['left', 'right', 'modes']);
  assert.strictEqual(klang.anz.worlds[0].shape.left.length, 384);
  assert.ok(klang.anz.worlds[0].shape.left.every(Number.isFinite));
  assert.ok(!('shape' in klang.anz.worlds[1]), 'only the focused layer');
  await nativ('vyx_extra', ['page', 0, 0]);
  // Every command of the page's table answers; names are case-sensitive.
  assert.strictEqual(await nativ('vyx_extra', ['Focus', 1, 0]), false);
  assert.strictEqual(await nativ('vyx_extra', ['focus', 1, 0]), 1);
  assert.strictEqual((await hole('/__stand')).fokus, 1);
  await nativ('vyx_extra', ['focus', 0, 0]);
  assert.strictEqual(await nativ('vyx_extra', ['learned', 0, 0]), -1);
  assert.strictEqual(await nativ('vyx_extra', ['tool']), null, 'fewer than three arguments reply nothing');
  for (const [ein, aus] of [[90, 100], [126, 150], [20, 75], [100, 100]]) assert.strictEqual(await nativ('vyx_size', [ein]), aus);
});

test('shorrin page: built from the schema, a knob drag is one gesture, a preset chosen, a reload rebuilds', { skip: fehlt || false, timeout: 120000 }, async () => {
  const init = await json('vyx_init');
  const p = await pruefstand.seite('/shorrin/index.html');
  await bereit(p);
  await ohneStartkarte(p);
  assert.deepStrictEqual(await p.locator('#reiter .zq-knopf').allTextContents(), ['Motion', 'Sound Engine', 'Mixer']);
  // A drag on the motion rate knob: one gesture, the value reaches the processor.
  const id = 'a.motion.force';
  const i = init.params.findIndex((q) => q.id === id);
  const vorher = (await hole('/__stand')).werte[i];
  const ab = (await hole('/__stand')).protokoll.length;
  const box = await p.locator('.zq-regler[data-id="' + id + '"]').boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height / 3;
  await p.mouse.move(x, y);
  await p.mouse.down();
  for (let k = 1; k <= 6; k++) await p.mouse.move(x, y - k * 8);
  await p.mouse.up();
  await warte(async () => (await hole('/__stand')).werte[i] > vorher);
  await warte(async () => (await hole('/__stand')).protokoll.slice(ab).filter((z) => z.endsWith(' ' + i)).length === 2);
  assert.deepStrictEqual((await hole('/__stand')).protokoll.slice(ab).filter((z) => z.endsWith(' ' + i)), ['begin ' + i, 'end ' + i]);
  // The preset list groups by category and plays the choice.
  await p.locator('#presetName').click();
  const gruppen = await p.locator('.zq-liste .gruppe').allTextContents();
  assert.deepStrictEqual(gruppen, init.presetCategories.filter((k, n, a) => k !== a[n - 1]));
  await p.locator('.zq-liste .eintrag', { hasText: new RegExp('^' + init.presets[17].replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '$') }).first().click();
  await warte(async () => (await hole('/__stand')).programm === 17);
  await warte(async () => (await p.textContent('#presetName')) === init.presets[17]);
  // "More" shows the Modulation tab; choosing it reaches the processor.
  await p.locator('#mehrKnopf').click();
  await p.locator('#reiter .zq-knopf', { hasText: 'Modulation' }).click();
  await warte(async () => (await hole('/__stand')).seite === 2);
  await p.locator('#reiter .zq-knopf', { hasText: 'Sound Engine' }).click();
  await warte(async () => (await hole('/__stand')).seite === 1);
  await bild(p, 'shorrin-klang');
  await p.reload();
  await bereit(p);
  assert.strictEqual(await p.textContent('#presetName'), init.presets[17]);
  await warte(async () => (await p.locator('#reiter .zq-knopf.an').textContent()) === 'Sound Engine');
  assert.deepStrictEqual(await p.evaluate(() => window.__fehler), []);
  assert.deepStrictEqual(p.fehler, []);
  await nativ('vyx_extra', ['page', 0, 0]);
  await p.close();
});

test('shorrin page: a poll answered after the user\'s own change of view does not undo it', { skip: fehlt || false, timeout: 120000 }, async () => {
  await nativ('vyx_extra', ['expert', 0, 0]);
  const p = await pruefstand.seite('/shorrin/index.html');
  await bereit(p);
  await ohneStartkarte(p);
  // A preset starts a new revision of the page state; the first poll that answers with it is
  // held back until after the click on "More", as a busy page takes its answers late.
  let neu = null, gehalten = false, freigeben;
  const frei = new Promise((ok) => { freigeben = ok; });
  await p.route('**/__nativ/vyx_poll', async (route) => {
    const antwort = await route.fetch().catch(() => null);
    if (antwort && !gehalten && neu !== null && JSON.parse((await antwort.json()).ergebnis).revision === neu) { gehalten = true; await frei; }
    if (antwort) await route.fulfill({ response: antwort }).catch(() => { /* the page has closed */ });
  });
  await nativ('vyx_preset', [3]);
  neu = (await json('vyx_poll')).revision;
  await warte(async () => gehalten);
  await p.locator('#mehrKnopf').click();
  await warte(async () => (await json('vyx_poll')).expert === true);
  freigeben();
  const ab = await p.evaluate(() => window.__shorrinPolls);
  await warte(async () => (await p.evaluate(() => window.__shorrinPolls)) > ab + 2);
  assert.strictEqual(await p.locator('#reiter .zq-knopf', { hasText: 'Modulation' }).count(), 1, 'expert mode stays on');
  assert.ok(await p.evaluate(() => document.getElementById('mehrKnopf').classList.contains('an')));
  assert.deepStrictEqual(p.fehler, []);
  await p.unrouteAll({ behavior: 'ignoreErrors' });
  await nativ('vyx_extra', ['expert', 0, 0]);
  await p.close();
});

// The page's own frame for the shared check: its surface, its controls and their texts.
const TEILE = {
  seite: '#flaeche',
  teile: '#kopf > .zq-knopf, #schichtLeiste > .zq-knopf, .gruppe > .titel, .zelle > .zq-regler, .zelle > .name, .zelle > .wert, .zelle > .zq-auswahl',
  texte: '.zelle .name, .zelle .wert, .gruppe > .titel, .zelle .zq-auswahl, .zq-knopf',
};
test('shorrin page: no knob name, value or choice covered or cut off, on every tab and engine at every zoom step', { skip: fehlt || false, timeout: 240000 }, async () => {
  const init = await json('vyx_init');
  const typ = init.params.findIndex((q) => q.id === 'a.source.type');
  await nativ('vyx_preset', [0]);
  await nativ('vyx_extra', ['page', 0, 0]);
  const p = await pruefstand.seite('/shorrin/index.html');
  await bereit(p);
  await ohneStartkarte(p);
  // Expert mode shows every control and the Modulation tab.
  const experte = async () => p.evaluate(() => document.getElementById('mehrKnopf').classList.contains('an'));
  const warExperte = await experte();
  if (!warExperte) await p.locator('#mehrKnopf').click();
  await warte(async () => (await p.locator('#reiter .zq-knopf', { hasText: 'Modulation' }).count()) === 1);
  const fehler = [];
  const pruefe = async (wo) => { for (const f of await flaechenFehler(p, { teile: TEILE })) fehler.push(wo + ': ' + f); };
  const reiter = async (name) => {
    await p.locator('#reiter .zq-knopf', { hasText: name }).click();
    await warte(async () => (await p.locator('#reiter .zq-knopf.an').textContent()) === name);
  };
  // A tab without fields shows its main controls in the centre, each whole without scrolling
  // (the Mod Matrix's sixteen routes among them).
  const mitte = async (wo) => {
    for (const f of await p.evaluate(() => {
      const ort = document.getElementById('felder'), k = ort.getBoundingClientRect();
      const zellen = [...ort.querySelectorAll('.zelle')];
      if (!zellen.length) return ['the centre holds no controls'];
      return zellen.filter((z) => { const r = z.getBoundingClientRect(); return r.top < k.top - 0.5 || r.bottom > k.bottom + 0.5; })
        .map((z) => z.dataset.id + ' only shows when scrolled to');
    })) fehler.push(wo + ': ' + f);
  };
  for (const name of ['Motion', 'Modulation', 'Mixer']) {
    await reiter(name);
    await pruefe(name);
    if (name !== 'Motion') {
      await mitte(name);
      await bild(p, 'shorrin-' + name.toLowerCase());
    }
  }
  await reiter('Sound Engine');
  for (const [t, art] of [[0, 'tone'], [1, 'model'], [2, 'recoil'], [3, 'mouth'], [4, 'sample']]) {
    await nativ('vyx_set', [typ, t]);
    await warte(async () => (await p.locator('.zelle[data-id^="a.source.' + art + '."]').count()) > 0);
    await pruefe('Sound Engine, source ' + t);
  }
  if (fehler.length) await bild(p, 'shorrin-ordnung');
  await nativ('vyx_set', [typ, 0]);
  if (!warExperte) await p.locator('#mehrKnopf').click();
  await nativ('vyx_extra', ['page', 0, 0]);
  assert.deepStrictEqual(fehler, []);
  assert.deepStrictEqual(await p.evaluate(() => window.__fehler), []);
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

test('shorrin page: fields, layers, Hold and the loop send their commands', { skip: fehlt || false, timeout: 120000 }, async () => {
  await nativ('vyx_preset', [0]);
  await nativ('vyx_extra', ['page', 0, 0]);
  // Chaos: Move drags the world's points themselves (in Gravity it moves the poles).
  const init = await json('vyx_init');
  await nativ('vyx_set', [init.params.findIndex((q) => q.id === 'a.motion.mode'), 1]);
  await nativ('vyx_extra', ['command', 0, 1]);
  const p = await pruefstand.seite('/shorrin/index.html');
  await bereit(p);
  await ohneStartkarte(p);
  // Layer B takes the focus.
  await p.locator('#schichtB').click();
  await warte(async () => (await hole('/__stand')).fokus === 1);
  await p.locator('#schichtA').click();
  await warte(async () => (await hole('/__stand')).fokus === 0);
  // A drag on the field with the Move tool picks the nearest object and moves it.
  await p.locator('.werkzeuge .zq-knopf', { hasText: /^Move$/ }).click();
  await warte(async () => (await json('vyx_poll')).anz.worlds[0].tool === 0);
  await post('/__spiel/20');
  const welt = (await json('vyx_poll')).anz.worlds[0];
  // The page picks the nearest object from the world it polled last: wait until that is this one.
  await warte(async () => JSON.stringify(await p.evaluate(() => (window.shorrin.S.worlds || [])[0]?.p)) === JSON.stringify(welt.p));
  const feld = await p.locator('canvas.feld').first().boundingBox();
  // An object inside the field and away from the trigger line's handles (a press there drags the line).
  const seg = (await json('vyx_poll')).anz.segment;
  const griffe = [[seg[0], seg[1]], [seg[2], seg[3]], [(seg[0] + seg[2]) / 2, (seg[1] + seg[3]) / 2]];
  const n = welt.p.findIndex((q) => q[0] > 0.15 && q[0] < 0.75 && q[1] > 0.15 && q[1] < 0.85
    && griffe.every((g) => Math.hypot(g[0] - q[0], g[1] - q[1]) > 0.12)
    && welt.p.every((r, k) => k === welt.p.indexOf(q) || Math.hypot(r[0] - q[0], r[1] - q[1]) > 0.03));
  assert.ok(n >= 0, 'an object inside the field');
  const [ox, oy] = welt.p[n];
  await p.mouse.move(feld.x + ox * feld.width, feld.y + oy * feld.height);
  await p.mouse.down();
  for (let k = 1; k <= 8; k++) await p.mouse.move(feld.x + (ox + (0.1 * k) / 8) * feld.width, feld.y + oy * feld.height);
  await p.mouse.up();
  // The drag's moves reach the server on requests of their own; the blocks after them move the object.
  await angekommen(p, 15000);
  assert.strictEqual((await json('vyx_poll')).anz.worlds[0].selected, n);
  await post('/__spiel/4');
  const nach = (await json('vyx_poll')).anz.worlds[0].p[n];
  assert.ok(nach[0] > ox + 0.05, 'the moved object follows the drag: ' + ox + ' -> ' + nach[0]);
  // The page's command reaches the server on its own request, which may come after the test's
  // next blocks: blocks go on while the test waits, as a host's do.
  const spielendBis = (bedingung) => warte(async () => { await post('/__spiel/2'); return bedingung(await json('vyx_poll')); });
  // Hold latches the engine; the button shows it.
  await p.locator('#holdKnopf').click();
  await spielendBis((s) => s.anz.latch === true);
  await warte(async () => p.evaluate(() => document.getElementById('holdKnopf').classList.contains('an')));
  await p.locator('#holdKnopf').click();
  await spielendBis((s) => s.anz.latch === false);
  // The loop button records.
  await p.locator('#loopKnopf').click();
  await spielendBis((s) => s.anz.loop[2] === true);
  await warte(async () => (await p.textContent('#loopKnopf')) === '\u25cf Rec');
  await p.locator('#loopKnopf').click();
  await spielendBis((s) => s.anz.loop[2] === false);
  await bild(p, 'shorrin-bewegung');
  assert.deepStrictEqual(await p.evaluate(() => window.__fehler), []);
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

test('shorrin page: the sampler clears, loads the file the dialog chose and matches', { skip: fehlt || false, timeout: 120000 }, async () => {
  const init = await json('vyx_init');
  const typ = init.params.findIndex((q) => q.id === 'a.source.type');
  await nativ('vyx_set', [typ, 4]);
  await nativ('vyx_extra', ['page', 0, 1]);
  await nativ('vyx_extra', ['factorySet', 0, 0]);
  const p = await pruefstand.seite('/shorrin/index.html');
  await bereit(p);
  await warte(async () => (await hole('/__stand')).medien[0].startsWith('factory:'));
  await p.locator('.medien .zq-knopf', { hasText: 'Clear' }).first().click();
  await warte(async () => (await hole('/__stand')).medien[0] === '');
  // A file the dialog chose loads into the layer's slot.
  const ordner = fs.mkdtempSync(path.join(os.tmpdir(), 'shorrin-seite-'));
  const wav = path.join(ordner, 'ton.wav');
  fs.writeFileSync(wav, wavDatei());
  await post('/__dialog', wav);
  const gezeigt = await meldungen(p);
  await p.locator('.medien .zq-knopf', { hasText: 'Load\u2026' }).first().click();
  await warte(async () => (await hole('/__stand')).medien[0] === wav);
  await gezeigt((t) => t === 'File selected');
  // Match names the sample it found, or says that none was found.
  await p.locator('#matchKnopf').click();
  await gezeigt((t) => /^(Matched \u00b7 .+|No matching sample found in library index)$/.test(t));
  await bild(p, 'shorrin-sampler');
  assert.deepStrictEqual(await p.evaluate(() => window.__fehler), []);
  assert.deepStrictEqual(p.fehler, []);
  await post('/__dialog', '');
  await nativ('vyx_set', [typ, 0]);
  await p.close();
  fs.rmSync(ordner, { recursive: true, force: true });
});

// The page connector: a native's plain text reply (a sample's file name) is not JSON and
// comes back as written, characters beyond ASCII included; JSON replies are parsed.
test('page connector: plain text replies come back as the text they are', async () => {
  const quelle = fs.readFileSync(path.join(__dirname, '../../web/gemeinsam/buehne.js'), 'utf8');
  const antworten = { vyx_extra: 'Caf\\u00e9 Pad.wav', vyx_poll: '{"a":[1,2]}', vyx_size: 125 };
  const fenster = { __JUCE__: { backend: {}, initialisationData: { __juce__functions: ['vyx_extra'] } }, devicePixelRatio: 1 };
  new Function('window', 'document', quelle)(fenster, {});
  const N = fenster.VyxBuehne.verbinde((name) => () => Promise.resolve(antworten[name]), {});
  assert.strictEqual(await N.rufe('vyx_extra', 'matchSample', 0, 1), 'Caf\u00e9 Pad.wav');
  assert.deepStrictEqual(await N.rufe('vyx_poll'), { a: [1, 2] });
  assert.strictEqual(await N.rufe('vyx_size', 125), 125);
});

// The plug-in's own editor opens shorrin's page under Xvfb and paints every pixel.
const RENDER = process.env.VYX_RENDER, BUNDLE = process.env.VYX_ZANDRUP_BUNDLE;
const ohneFenster = fehlt || (!RENDER || !BUNDLE || !fs.existsSync(BUNDLE) ? 'VYX_RENDER or VYX_ZANDRUP_BUNDLE missing' : '')
  || (fs.existsSync('/usr/bin/xvfb-run') ? '' : 'xvfb-run is not installed');
test('shorrin: the plug-in editor shows its own page', { skip: ohneFenster || false, timeout: 160000 }, async () => {
  await nativ('vyx_start', ['zu']);
  const zustand = await hole('/__zustandsdatei');
  const aus = path.join(process.env.VYX_SEITEN_ARTEFAKTE || path.join(__dirname, 'artifacts'), 'editor-shorrin.png');
  fs.mkdirSync(path.dirname(aus), { recursive: true });
  fs.rmSync(aus, { force: true });
  // Pictured once the page is in view. On a loaded machine the browser takes half a minute
  // and more before the page first calls in, so the longest wait is all this case's time: a
  // picture the tool takes at that wait shows only the ground the editor keeps meanwhile.
  const r = spawnSync('/usr/bin/xvfb-run', ['-a', '-s', '-screen 0 1920x1200x24', RENDER, BUNDLE, '--load-state', zustand,
    '--editor', '140', '--when-shown', '1', '--screenshot', aus], { encoding: 'utf8', timeout: 150000 });
  assert.ok(fs.existsSync(aus) && fs.statSync(aus).size > 10000, 'a picture of the editor was saved: ' + (r.stderr || '').slice(-2000));
  assert.match(r.stderr || '', /the page came into view after/, 'the picture was taken once the page was in view');
  const fleck = schwarzerFleck(aus);
  assert.ok(fleck.w * fleck.h < 200, 'an unpainted block in the editor: ' + JSON.stringify(fleck));
  // The page's surface reaches every edge of its editor: no strip of the bare ground beside
  // it, nor the ground the editor paints until the page has started.
  const grund = schwarzerFleck(aus, [0x12, 0x0c, 0x07]);
  assert.ok(grund.w * grund.h < 2000, 'the bare ground shows in the editor: ' + JSON.stringify(grund));
});
