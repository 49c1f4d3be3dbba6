// The main sequencer's own page over the real device: stage edits in the grid reach the
// script's parameters, programs and scale steps change them, the status line shows what
// the script reports, and the grid follows the stage playing.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { fehlt: grund, starte, bild, warte: pruefWarte, geraetAnfragen, bis, antwortHalten } = require('./pruefstand.js');

// Script reads go through the device's worker: on a busy machine give them time.
const warte = (bedingung, ms) => pruefWarte(bedingung, ms || 15000);

const SERVER = process.env.VYX_SEQ_SERVER;
const fehlt = grund(SERVER, 'VYX_SEQ_SERVER');
let pruefstand, basis;

const { post, skript, werte, nativ } = geraetAnfragen(() => basis);
const imSkript = async (id) => Number(await skript('wert("' + id + '")'));
const status = (p) => p.textContent('#status');

// Clicks stage cell id at height h (0 bottom, 1 top).
async function zelle(p, id, h) {
  const box = await p.locator('.zelle[data-id="' + id + '"]').boundingBox();
  await p.mouse.click(box.x + box.width / 2, box.y + box.height * (1 - (h === undefined ? 0.5 : h)));
}


async function oeffne() {
  assert.strictEqual((await post('/__geraet/vyx')).status, 200, 'the main sequencer is in this build');
  const p = await pruefstand.seite('/vyx/index.html');
  await p.setViewportSize({ width: 1280, height: 840 });   // the editor's window at 100 %
  await p.waitForFunction(() => window.__vyxBereit === true, null, { timeout: 20000 });
  // The script's first word on the page (ready, or the first program loaded).
  await p.waitForFunction(() => (document.querySelector('#status')?.textContent || '').length > 0, null, { timeout: 20000 });
  return p;
}

before(async () => {
  if (fehlt) return;
  pruefstand = await starte(SERVER, []);
  basis = pruefstand.basis;
});

after(async () => { if (pruefstand) await pruefstand.ende(); });

test('vyx page: stage edits reach the script, undo takes them back', { skip: fehlt || false }, async () => {
  const p = await oeffne();
  try {
    assert.strictEqual(await p.locator('.spur[data-spur="1"] .zelle[data-id^="t1s"]').count(), 8 * 8);
    assert.strictEqual(await p.locator('.zelle[data-id^="m1s"]').count(), 8);
    // Bars: the top of a cell is the field's maximum, the bottom its minimum.
    await bis(() => zelle(p, 't1s2_pulse', 0.97), async () => (await imSkript('t1s2_pulse')) === 8);
    await bis(() => zelle(p, 't2s4_prob', 0.02), async () => (await imSkript('t2s4_prob')) === 0);
    await bis(() => zelle(p, 't1s1_pitch', 0.99), async () => (await imSkript('t1s1_pitch')) === 36);
    assert.strictEqual((await werte()).t1s1_pitch, 36, 'the host parameter holds the edit too');
    await warte(async () => (await p.textContent('.zelle[data-id="t1s1_pitch"] .text')) === '+36');
    // The note under the bar follows the pitch: 36 degrees of the scale lie above the root.
    const ton = await p.textContent('.spur[data-spur="1"] .zelle.tonname[data-s="0"]');
    assert.match(ton, /^[A-G]#?-?\d/, 'a note name under stage 1: ' + ton);
    // A gate cell steps through its types; a skip cell switches.
    const gate = await imSkript('t1s5_gate');
    await zelle(p, 't1s5_gate');
    await warte(async () => (await imSkript('t1s5_gate')) === (gate + 1) % 4);
    await zelle(p, 't2s7_skip');
    await warte(async () => (await imSkript('t2s7_skip')) === 1);
    await warte(async () => (await p.locator('.zelle.schalter.an[data-id="t2s7_skip"]').count()) === 1);
    // The lane is bipolar: the bottom of a cell is -100.
    await zelle(p, 'm1s3', 0.01);
    await warte(async () => (await imSkript('m1s3')) === -100);
    // Track settings: the number of stages dims the ones left out.
    const laenge = await imSkript('t1_len');
    assert.notStrictEqual(laenge, 3);
    await p.click('.zq-auswahl[data-id="t1_len"]');
    await p.keyboard.type('3');
    await p.keyboard.press('Enter');
    await warte(async () => (await imSkript('t1_len')) === 3);
    await warte(async () => (await p.locator('.spur[data-spur="1"] .zelle.nummer.draussen').count()) === 5);
    // Each pointer edit is one undo step: undo takes the number of stages back.
    await p.click('#undo button[data-befehl="UNDO"]');
    await warte(async () => /^Undo: /.test(await status(p)));
    await warte(async () => (await imSkript('t1_len')) === laenge);
    await warte(async () => (await p.locator('.spur[data-spur="1"] .zelle.nummer.draussen').count()) === 8 - laenge);
    // The dice reach the script as the track's page commands.
    await p.click('.spur[data-spur="2"] button[data-befehl="ROLL RHYTHM"]');
    await warte(async () => /^Rhythm rolled \u00b7 track 2/.test(await status(p)));
    await bild(p, 'vyx-seite-stufen');
    assert.deepStrictEqual(p.fehler, []);
  } finally {
    await p.close();
  }
});

// The device reports a value once, when it changes, and counts a value the page sets as
// reported. A program loaded elsewhere changes stage 1's pitch; the poll that tells of it is
// held back until after the page's own edit of that pitch, as a busy page takes its answers
// late: the edit stays on the page, as it is in the device.
test('vyx page: a poll answered before a stage edit does not take the edit back', { skip: fehlt || false }, async () => {
  const p = await oeffne();
  const h = await antwortHalten(p, 'vyx_poll', (r) => !!(r && r.v && 't1s1_pitch' in r.v));
  try {
    await nativ('vyx_set', 't1s1_pitch', 17);
    await nativ('vyx_cmd', 'preset', 5);
    const alt = (await h.gehalten()).v.t1s1_pitch;
    await zelle(p, 't1s1_pitch', alt === 36 ? 0.5 : 0.99);
    const ziel = await warte(async () => { const w = (await werte()).t1s1_pitch; return w !== alt && w !== 17 ? w : null; });
    h.frei();
    const n = h.zahl();
    await warte(async () => h.zahl() > n + 10);
    assert.strictEqual(await p.textContent('.zelle[data-id="t1s1_pitch"] .text'), (ziel > 0 ? '+' : '') + ziel);
    assert.strictEqual((await werte()).t1s1_pitch, ziel);
    assert.deepStrictEqual(p.fehler, []);
  } finally {
    await h.ende();
    await p.close();
  }
});

// The leader channel comes back in each poll: one asked for before the user's choice of a
// channel, taken while the next one is held, must not light the channel from before it.
test('vyx page: a poll answered before the choice of a leader channel does not light the old one', { skip: fehlt || false }, async () => {
  const p = await oeffne();
  const an = () => p.evaluate(() => [...document.querySelectorAll('#kanal .zq-knopf')].map((k) => k.classList.contains('an')).indexOf(true));
  const h = await antwortHalten(p, 'vyx_poll');
  try {
    assert.strictEqual(await an(), 0);
    await h.gehalten();
    await p.click('#kanal .zq-knopf:nth-child(3)');
    await warte(async () => (await p.evaluate(() => window.__nativRufe.offen.size)) === 1);
    await h.naechste();
    await p.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
    assert.strictEqual(await an(), 2, 'the channel while the next poll is on its way');
    await h.ende();
    await warte(async () => (await an()) === 2);
    assert.deepStrictEqual(p.fehler, []);
  } finally {
    await h.ende();
    await nativ('vyx_bus', 0);
    await p.close();
  }
});

test('vyx page: a program and the scale buttons change the parameters', { skip: fehlt || false }, async () => {
  const p = await oeffne();
  try {
    const liste = await nativ('vyx_presets');
    assert.ok(liste.ergebnis, 'a program list');
    const L = JSON.parse(liste.ergebnis).L;
    assert.ok(L.length > 100, L.length + ' programs');
    // Some program other than the first, whose name no other program's name contains: the
    // chooser's search then shows it alone.
    const klein = L.map((e) => String(e[0] || '').toLowerCase());
    const ziel = klein.findIndex((n, i) => i > 3 && n.length > 3 && klein.every((m, j) => j === i || !m.includes(n)));
    assert.ok(ziel > 0, 'a program with a name of its own');
    const vorher = await werte();
    await p.click('#programm');
    await p.keyboard.type(L[ziel][0]);
    await p.keyboard.press('Enter');
    await warte(async () => (await status(p)).includes('\u201c' + L[ziel][0] + '\u201d loaded'));
    await warte(async () => (await p.textContent('#programm')).startsWith(L[ziel][0]));
    // The program's values reach the host parameters too.
    const unterschiede = async () => { const n = await werte(); return Object.keys(n).filter((id) => n[id] !== vorher[id]); };
    await warte(async () => (await unterschiede()).length > 0);
    // The grid shows the program's stages.
    await warte(async () => (await p.textContent('.zelle[data-id="t1s1_pitch"] .text'))
      === ((await werte()).t1s1_pitch > 0 ? '+' : '') + (await werte()).t1s1_pitch);
    // Next and previous scale step the scale number; the name shows it.
    const skala = (await werte()).g_skala;
    await p.click('#skala button[data-befehl="\u25b8"]');
    await warte(async () => (await werte()).g_skala === (skala + 1) % 409);
    await warte(async () => /^Next scale: /.test(await status(p)));
    const name = (await status(p)).replace(/^Next scale: /, '');
    await warte(async () => (await p.textContent('.skalenname')) === name);
    await p.click('#skala button[data-befehl="\u25c2"]');
    await warte(async () => (await werte()).g_skala === skala);
    // The search reports its matches; a hit chooses its scale.
    await p.fill('#skala .suche', 'pentatonic');
    await warte(async () => /matches for \u201cpentatonic\u201d/.test(await status(p)));
    const treffer = await p.textContent('.treffer .eintrag[data-i="1"]');
    await p.click('.treffer .eintrag[data-i="1"]');
    await warte(async () => (await p.textContent('.skalenname')) === treffer);
    // A category narrows the search here and in the script alike.
    await p.click('.zq-auswahl[data-id="kategorie"]');
    await p.keyboard.type('Equal');
    await p.keyboard.press('Enter');
    await warte(async () => /^Equal \u00b7 \d+ scales/.test(await status(p)));
    await p.fill('#skala .suche', 'a');
    await warte(async () => /matches for \u201ca\u201d in Equal/.test(await status(p)));
    const gezaehlt = Number((await status(p)).match(/^(\d+)/)[1]);
    assert.strictEqual(await p.locator('.treffer .eintrag').count(), Math.min(40, gezaehlt), 'the page lists the script\'s hits');
    await p.fill('#skala .suche', '');
    // Root and octave are choosers over their values.
    await p.click('.zq-auswahl[data-id="g_root"]');
    await p.keyboard.type('F#');
    await p.keyboard.press('Enter');
    await warte(async () => (await imSkript('g_root')) === 6);
    await bild(p, 'vyx-seite-programm');
    assert.deepStrictEqual(p.fehler, []);
  } finally {
    await p.close();
  }
});

test('vyx page: the grid follows the stages playing and shows the notes', { skip: fehlt || false }, async () => {
  const p = await oeffne();
  try {
    await post('/__spiele/an');
    const gesehen = new Set();
    await warte(async () => {
      const i = await p.evaluate(() => document.querySelector('.spur[data-spur="1"] .zelle.nummer.jetzt')?.dataset.s);
      if (i !== undefined) gesehen.add(i);
      return gesehen.size >= 2;
    }, 20000);
    await warte(async () => /PLAYING/.test(await p.textContent('#lauf')));
    await warte(async () => /\u266a [A-G]/.test(await p.textContent('.note[data-spur="1"]')));
    await bild(p, 'vyx-seite');
    await post('/__spiele/aus');
    await warte(async () => /STOPPED/.test(await p.textContent('#lauf')));
    assert.deepStrictEqual(p.fehler, []);
  } finally {
    await post('/__spiele/aus');
    await p.close();
  }
});

test('vyx page: track settings, locks, the scale sequence and own programs reach the script', { skip: fehlt || false }, async () => {
  const p = await oeffne();
  const waehle = async (id, text) => { await p.click('.zq-auswahl[data-id="' + id + '"]'); await p.keyboard.type(text); await p.keyboard.press('Enter'); };
  try {
    // The accumulator bar is bipolar; slide is a switch like skip.
    await bis(() => zelle(p, 't1s3_acc', 0.99), async () => (await imSkript('t1s3_acc')) === 12);
    await zelle(p, 't1s3_slide');
    await warte(async () => (await imSkript('t1s3_slide')) === 1);
    // A track's settings open over the grid: a knob, a chooser and a lock.
    await p.click('.spur[data-spur="1"] button[data-befehl="SETUP"]');
    const tafel = p.locator('.tafel[data-tafel="spur1"]');
    await warte(async () => tafel.isVisible());
    const knauf = await p.locator('.knauf[data-id="t1_swing"] canvas').boundingBox();
    await p.mouse.move(knauf.x + knauf.width / 2, knauf.y + knauf.height / 2);
    await p.mouse.wheel(0, -2000);
    await warte(async () => (await imSkript('t1_swing')) === 78);
    await warte(async () => (await p.textContent('.knauf[data-id="t1_swing"] .zahl')) === '78');
    await waehle('t1_aord', 'CLAMP');
    await warte(async () => (await imSkript('t1_aord')) === 3);
    await p.click('.tafel[data-tafel="spur1"] button[data-id="g_lock_t1n"]');
    await warte(async () => /^Lock Track 1 Notes closed/.test(await status(p)));
    await p.click('.spur[data-spur="1"] button[data-befehl="ROLL PATTERN"]');
    await warte(async () => /^Roll pattern: track 1 Notes locked/.test(await status(p)));
    await p.click('.tafel[data-tafel="spur1"] button[data-befehl="SHIFT \u25b8"]');
    await warte(async () => /^Sequence shifted right/.test(await status(p)));
    // The scale sequence: on, the bars of a step, the current scale appended.
    await p.click('#skala button[data-befehl="SEQUENCE"]');
    await warte(async () => p.locator('.tafel[data-tafel="folge"]').isVisible());
    assert.ok(!(await tafel.isVisible()), 'one panel open at a time');
    await p.click('.tafel[data-tafel="folge"] button[data-id="f_an"]');
    await warte(async () => (await imSkript('f_an')) === 1);
    await waehle('f2_takte', '7');
    await warte(async () => (await imSkript('f2_takte')) === 7);
    await p.click('.tafel[data-tafel="folge"] button[data-befehl="+ CURRENT SCALE"]');
    await warte(async () => /^Step \d+ appended: /.test(await status(p)));
    // An own program under a typed name is saved and selected.
    await p.click('#undo button[data-befehl="SETUP"]');
    await p.fill('.tafel[data-tafel="global"] input[data-feld="pname"]', 'Page Riff');
    await p.click('.tafel[data-tafel="global"] button[data-befehl="SAVE NEW"]');
    await warte(async () => (await status(p)).startsWith('Preset \u201cPage Riff\u201d newly saved (1 own)'));
    await warte(async () => (await p.textContent('#programm')).startsWith('Page Riff'));
    // A second save under the same name overwrites it.
    await p.click('.tafel[data-tafel="global"] button[data-befehl="SAVE"]');
    await warte(async () => (await status(p)).startsWith('Preset \u201cPage Riff\u201d overwritten'));
    await bild(p, 'vyx-seite-tafeln');
    assert.deepStrictEqual(p.fehler, []);
  } finally {
    await p.close();
  }
});

// The rows read in the words the workstation reads them in (the same table as E2eZandrupInfo's),
// at the device's first values; a stage's gate after two clicks (HOLD, REST, SINGLE).
const WORTE = { g_uebergang: 'NONE', g_bend: '48 st', g_kanal: 'MPE', g_tuning: 'BEND', t1_gtype: 'OFF',
  t1_order: 'Linear', m1_dest: 'Off', m1_trk: 'BOTH', t1s4_gate: 'SINGLE' };
test('vyx page: choice rows show their words, scales their names', { skip: fehlt || false }, async () => {
  const p = await oeffne();
  try {
    await bis(() => zelle(p, 't1s4_gate'), async () => (await imSkript('t1s4_gate')) === 0);
    await bis(() => zelle(p, 't1s4_gate'), async () => (await imSkript('t1s4_gate')) === 1);
    await warte(async () => (await p.textContent('.zelle[data-id="t1s4_gate"] .text')) === 'SINGLE');
    const gezeigt = await p.evaluate((ids) => Object.fromEntries(ids.map((id) => {
      const e = document.querySelector('.zq-auswahl[data-id="' + id + '"]') || document.querySelector('.zelle[data-id="' + id + '"] .text');
      return [id, e ? e.textContent.replace(' \u25be', '').trim() : null];
    })), Object.keys(WORTE));
    assert.deepStrictEqual(gezeigt, WORTE);
    // The scale sequence's chooser lists the scales as users read them, without "Archiv/".
    await p.click('#skala button[data-befehl="SEQUENCE"]');
    await warte(async () => p.locator('.tafel[data-tafel="folge"]').isVisible());
    await p.click('.zq-auswahl[data-id="f1_skala"]');
    const namen = await p.locator('.zq-liste .eintrag').allTextContents();
    assert.strictEqual(namen.length, 409);
    assert.deepStrictEqual(namen.filter((n) => n.startsWith('Archiv/')), []);
    assert.strictEqual(namen[64], 'Ancient Greek Archytas Diatonic');
    await p.keyboard.press('Escape');
    assert.deepStrictEqual(p.fehler, []);
  } finally {
    await p.close();
  }
});

test('vyx page: the plain-browser stand-in answers from the generated tables', { skip: fehlt || false }, async () => {
  const p = await oeffne();
  try {
    const r = await p.evaluate(async () => {
      const N = window.VyxBuehne.verbinde(null, window.VYX_NACHBAU);
      const init = await N.rufe('vyx_init');
      await N.rufe('vyx_set', 't1_len', 3);
      await new Promise((ok) => setTimeout(ok, 300));
      const poll = await N.rufe('vyx_poll');
      return { nativ: N.nativ, params: init.params.length, programme: init.presets.L.length, erster: init.presets.L[0][0],
               len: poll.v.t1_len, pos: poll.ui.some((m) => m[2] === 'pos'), kat: window.VYX_SEQ_DATEN.kat.length,
               katVon: window.VYX_SEQ_DATEN.katVon.length };
    });
    assert.deepStrictEqual(r, { nativ: false, params: 276, programme: 337, erster: (JSON.parse((await nativ('vyx_presets')).ergebnis).L[0][0]),
                                len: 3, pos: true, kat: 11, katVon: 409 });
  } finally {
    await p.close();
  }
});
