// The leader page against the real leader natives (vyx-tessick-server): sections added,
// moved and deleted on the lane, the loop band as one "loopRange" per gesture, the
// override waiting for the bar line, each generator panel writing its keys, own songs
// stored and found again through "tesk_songs", a reload rebuilt from "tesk_init", and the
// zoom steps and the note of a channel led by another leader clear of every control.
// Under Xvfb the plug-in's own editor opens the page.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFile } = require('node:child_process');
const { fehlt: grund, starte, bild, warte, bildMasse, editorFenster, editorBildPruefen, artefakt, antwortHalten } = require('./pruefstand.js');

const SERVER = process.env.VYX_TESSICK_SERVER;
const fehlt = grund(SERVER, 'VYX_TESSICK_SERVER');
let pruefstand, basis;

async function stand() { return (await fetch(basis + '/__stand')).json(); }
async function nativ(name, args) {
  const r = await fetch(basis + '/__nativ/' + name, { method: 'POST', body: JSON.stringify(args || []) });
  return (await r.json()).ergebnis;
}
async function spiele(ppq) { await fetch(basis + '/__spiel/' + ppq, { method: 'POST' }); }
async function bereit(p) {
  await p.waitForFunction(() => window.__vyxSeiteBereit === true, null, { timeout: 60000 });
  // The first poll has come back.
  await p.waitForFunction(() => window.__tessick && window.__tessick.Z.gen > 0, null, { timeout: 10000 });
}
async function seite() { const p = await pruefstand.seite('/'); await bereit(p); return p; }
const T = (p) => p.evaluate(() => window.__tessick);
// Screen point of bar b (1-based, may be fractional) at the lane's height fraction h.
async function laneXY(p, b, h) {
  const box = await p.locator('#lane').boundingBox();
  const s = (await T(p)).sicht;
  return { x: box.x + ((b - 1 - s.start) / s.takte) * box.width, y: box.y + h * box.height };
}
async function ziehe(p, von, nach, schritte = 8) {
  await p.mouse.move(von.x, von.y);
  await p.mouse.down();
  for (let i = 1; i <= schritte; i++) await p.mouse.move(von.x + (nach.x - von.x) * i / schritte, von.y + (nach.y - von.y) * i / schritte);
  await p.mouse.up();
}
const zeilen = (sek) => sek.map((a) => [a.t, a.r, a.s, a.d, a.a]);

before(async () => {
  if (fehlt) return;
  process.env.VYX_LEITERBUS_NAME = '/vyxtest_tessick_' + process.pid;
  pruefstand = await starte(SERVER, []);
  basis = pruefstand.basis;
});

after(async () => { if (pruefstand) await pruefstand.ende(); });

test('leader page: sections are added, moved and deleted on the lane', { skip: fehlt || false }, async () => {
  await nativ('tesk_sections', [[]]);
  const p = await seite();
  assert.strictEqual((await T(p)).SK, undefined);
  assert.strictEqual(await p.locator('.tk-skala').count(), 409, 'the scale list comes from tesk_init');

  // A double click on an empty lane starts a section from the global harmony.
  let q = await laneXY(p, 5.5, 0.6);
  await p.mouse.dblclick(q.x, q.y);
  await warte(async () => (await stand()).sek.length === 1);
  assert.deepStrictEqual(zeilen((await stand()).sek), [[5, 0, 0, 0, 1]]);
  // The same start bar again only selects it.
  await p.mouse.dblclick(q.x, q.y);
  await new Promise((ok) => setTimeout(ok, 300));
  assert.strictEqual((await stand()).sek.length, 1);

  // "+ Section" goes four bars on and takes the degree three steps up.
  await p.click('#plus');
  await warte(async () => (await stand()).sek.length === 2);
  assert.deepStrictEqual(zeilen((await stand()).sek), [[5, 0, 0, 0, 1], [9, 0, 0, 3, 1]]);

  // A horizontal drag moves the selected section; the list is written once, on release.
  const vorher = (await stand()).rufe.tesk_sections || 0;
  await ziehe(p, await laneXY(p, 9.5, 0.5), await laneXY(p, 12.5, 0.52));
  await warte(async () => (await stand()).sek.some((a) => a.t === 12));
  assert.strictEqual((await stand()).rufe.tesk_sections - vorher, 1, 'one write for the whole drag');
  await p.click('#frueher');
  await warte(async () => (await stand()).sek.some((a) => a.t === 11));
  // A move onto another section's start is refused.
  for (let i = 0; i < 6; i++) await p.click('#frueher');
  await warte(async () => (await stand()).sek[1].t === 6);
  assert.deepStrictEqual((await stand()).sek.map((a) => a.t), [5, 6]);

  // A vertical drag paints degrees.
  await ziehe(p, await laneXY(p, 5.5, 0.85), await laneXY(p, 5.5, 0.3));
  await warte(async () => (await stand()).sek[0].d === 5);
  assert.strictEqual((await stand()).sek[1].d, 3, 'the other section keeps its degree');

  // Delete removes the selected section.
  await p.click('#loeschen');
  await warte(async () => (await stand()).sek.length === 1);

  // At 64 sections "+ Section" does nothing; the page took the list from the poll.
  await nativ('tesk_sections', [Array.from({ length: 64 }, (_, i) => [1 + i * 2, 0, 0, 0, 1])]);
  await p.waitForFunction(() => window.__tessick.SEK.length === 64);
  await p.click('#plus');
  await new Promise((ok) => setTimeout(ok, 300));
  assert.strictEqual((await stand()).sek.length, 64);
  await bild(p, 'tessick-lane');
  assert.deepStrictEqual(await p.evaluate(() => window.__fehler), []);
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

test('leader page: scales dragged onto the lane', { skip: fehlt || false }, async () => {
  await nativ('tesk_sections', [[[5, 0, 0, 2, 2]]]);
  await nativ('tesk_set', ['skala', 0]);
  const p = await seite();
  const ziehSkala = async (i, b) => {
    const q = await laneXY(p, b, 0.6);
    const box = await p.locator('#lane').boundingBox();
    await p.locator('[data-skala="' + i + '"]').dragTo(p.locator('#lane'), { targetPosition: { x: q.x - box.x, y: q.y - box.y } });
  };
  // Onto a section's first half: that section takes the scale.
  await ziehSkala(7, 6.2);
  await warte(async () => (await stand()).sek[0].s === 7);
  // Later within it: a new section at that bar with the scale, degree 0, the section's root and chord type.
  await ziehSkala(8, 12.5);
  await warte(async () => (await stand()).sek.length === 2);
  assert.deepStrictEqual(zeilen((await stand()).sek), [[5, 0, 7, 2, 2], [12, 0, 8, 0, 2]]);
  // Before the first section: the global scale.
  await ziehSkala(9, 2.5);
  await warte(async () => (await stand()).werte.tesk_scale === 9);
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

test('leader page: the loop band sends one loopRange per gesture', { skip: fehlt || false }, async () => {
  await nativ('tesk_sections', [[]]);
  const p = await seite();
  const s0 = await stand();
  // A drag in the empty band draws a new loop over bars 9..12.
  await ziehe(p, await laneXY(p, 9.5, 0.03), await laneXY(p, 12.5, 0.03));
  await warte(async () => (await stand()).werte.tesk_loop_start === 9);
  let s = await stand();
  assert.strictEqual(s.rufe.tesk_set - (s0.rufe.tesk_set || 0), 1, 'one call for the whole gesture');
  assert.strictEqual(s.werte.tesk_loop_end, 12);
  assert.strictEqual(s.werte.tesk_loop, 1);
  for (const id of ['tesk_loop_start', 'tesk_loop_end', 'tesk_loop'])
    assert.strictEqual((s.gesten[id] || 0) - (s0.gesten[id] || 0), 1, 'one gesture on ' + id);
  // The right handle dragged past the start keeps a loop of one bar (once the page's
  // mirror holds the loop: a poll sent before the write may still bring the old one).
  await p.waitForFunction(() => window.__tessick.Z.loopStart === 9 && window.__tessick.Z.loopEnd === 12);
  await new Promise((ok) => setTimeout(ok, 250));
  await p.waitForFunction(() => window.__tessick.Z.loopStart === 9 && window.__tessick.Z.loopEnd === 12);
  await ziehe(p, await laneXY(p, 13, 0.03), await laneXY(p, 4.5, 0.03));
  await warte(async () => (await stand()).werte.tesk_loop_end === 9);
  s = await stand();
  assert.strictEqual(s.werte.tesk_loop_start, 9);
  await p.waitForFunction(() => window.__tessick.Z.loopEnd === 9);
  await new Promise((ok) => setTimeout(ok, 250));
  await p.waitForFunction(() => window.__tessick.Z.loopStart === 9 && window.__tessick.Z.loopEnd === 9);
  // The body moves the loop by whole bars.
  await ziehe(p, await laneXY(p, 9.5, 0.03), await laneXY(p, 11.5, 0.03));
  await warte(async () => (await stand()).werte.tesk_loop_start === 11);
  assert.strictEqual((await stand()).werte.tesk_loop_end, 11);
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

test('leader page: an override shows "at next bar" until the bar line', { skip: fehlt || false }, async () => {
  await nativ('tesk_set', ['ovr', 0]);
  await spiele(1.0);
  await spiele(1.1);
  const p = await seite();
  await nativ('tesk_set', ['skala', 7]);
  await p.waitForFunction(() => window.__tessick.Z.skala === 7);
  await p.click('#ovr');
  await warte(async () => (await stand()).werte.tesk_scale_override === 8);
  await spiele(1.2);
  await p.waitForFunction(() => document.getElementById('naechster').textContent === 'at next bar');
  await spiele(3.99);
  await spiele(4.02);
  await p.waitForFunction(() => document.getElementById('naechster').textContent === '', null, { timeout: 5000 });
  assert.strictEqual(JSON.parse(await nativ('tesk_poll')).ovrW, 8);
  // Off again: back to the song at the next bar.
  await p.click('#ovr');
  await warte(async () => (await stand()).werte.tesk_scale_override === 0);
  await spiele(4.5);
  await p.waitForFunction(() => document.getElementById('naechster').textContent === 'at next bar');
  await spiele(7.99);
  await spiele(8.02);
  await p.waitForFunction(() => document.getElementById('naechster').textContent === '');
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

test('leader page: each generator panel writes its keys', { skip: fehlt || false }, async () => {
  const p = await seite();
  const s0 = await stand();
  const knopfHoch = async (id, mal) => {
    await p.focus('.zq-regler[data-id="' + id + '"]');
    for (let i = 0; i < mal; i++) await p.keyboard.press('ArrowUp');
  };
  // MOS.
  await p.click('[data-tab="MOS"]');
  await p.click('#mos_on');
  await knopfHoch('mos_size', 10);
  await knopfHoch('mos_bend', 10);
  await warte(async () => { const s = await stand(); return s.werte.tesk_mos_on === 1 && s.werte.tesk_mos_size > 7 && s.werte.tesk_mos_bend > 0; });
  await bild(p, 'tessick-mos');
  // Diamond.
  await p.click('[data-tab="Diamond"]');
  await p.click('#dia_on');
  await p.click('[data-id="dia_axis"] >> text=Utonal');
  await p.click('[data-id="dia_limit"] >> text=7');
  await p.click('[data-id="dia_span"] >> text=Full');
  await p.click('[data-id="dia_bars"] >> text=4');
  await warte(async () => {
    const w = (await stand()).werte;
    return w.tesk_dia_on === 1 && w.tesk_dia_axis === 1 && w.tesk_dia_limit === 1 && w.tesk_dia_span === 2 && w.tesk_dia_bars === 3;
  });
  // Tonnetz: letters build the word, Back takes one away, a refused letter changes nothing.
  await nativ('tesk_set', ['skala', 42]);
  await p.click('[data-tab="Tonnetz"]');
  await p.click('#tn');
  for (const b of ['P', 'L', 'R']) await p.click('[data-tn="' + b + '"]');
  await p.click('#tnZurueck');
  await p.click('[data-id="tn_takte"] >> text=4');
  await p.click('[data-id="tn_moll"] >> text=Min');
  await warte(async () => { const s = await stand(); return s.tn.wort === 'P L' && s.tn.takte === 4 && s.tn.moll === 1 && s.werte.tesk_tn === 1; });
  await p.waitForFunction(() => document.getElementById('tnwort').textContent === 'Word: P L');
  await bild(p, 'tessick-tonnetz');
  // Chain: on takes the remembered spread, "Free" opens the weights.
  await p.click('[data-tab="Chain"]');
  await p.click('#kette');
  await p.click('[data-id="stagger_ord"] >> text=Free');
  await knopfHoch('stagger_bass', 20);
  await warte(async () => { const w = (await stand()).werte; return w.tesk_stagger === 4 && w.tesk_stagger_ord === 4 && w.tesk_stagger_bass > 0; });
  await p.click('#kette');
  await warte(async () => (await stand()).werte.tesk_stagger === 0);
  // Head line: channel, chords, tuning master and the zoom.
  await p.click('[data-kanal="2"]');
  await p.click('#akk');
  await p.click('#mts');
  await p.click('[data-groesse="125"]');
  await warte(async () => { const s = await stand(); return s.werte.tesk_channel === 2 && s.werte.tesk_chords === 0 && s.mts === 1 && s.groesse === 125; });
  assert.ok(((await stand()).rufe.tesk_set || 0) > (s0.rufe.tesk_set || 0));
  assert.deepStrictEqual(await p.evaluate(() => window.__fehler), []);
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
  for (const [k, v] of [['kanal', 0], ['akk', 1]]) await nativ('tesk_set', [k, v]);
  await nativ('tesk_mts', [0]);
  await nativ('tesk_size', [100]);
});

test('leader page: own songs save and reload through tesk_songs', { skip: fehlt || false }, async () => {
  await nativ('tesk_songs', ['[]']);
  await nativ('tesk_sections', [[]]);
  let p = await seite();
  // Without a name nothing is stored.
  await p.click('#speichern');
  assert.strictEqual((await stand()).songs, '[]');
  // A ready-made song loads with its section names.
  await p.click('#songs');
  await p.click('.zq-liste .eintrag >> text=Four Chord Sunrise');
  await warte(async () => (await stand()).sek.length === 4);
  assert.deepStrictEqual(zeilen((await stand()).sek), [[1, 0, 0, 0, 1], [5, 7, 10, 0, 1], [9, 9, 1, 0, 1], [13, 5, 9, 0, 1]]);
  // The page's mirror is drawn once the reply to its list comes back, which may be after
  // the server already holds the list.
  await p.waitForFunction(() => window.__tessick.SEK.length === 4);
  assert.deepStrictEqual((await T(p)).namen, ['Tonic', 'Fifth', 'Sixth', 'Fourth']);
  // Saved under a name, changed, saved again: one song of that name, first in the library.
  await p.fill('#songname', 'Mein Lied');
  await p.click('#speichern');
  await warte(async () => (await stand()).songs.includes('Mein Lied'));
  let bibliothek = JSON.parse((await stand()).songs);
  assert.deepStrictEqual(bibliothek[0], { n: 'Mein Lied', a: [['C', 4, 0, 0, 0, 1], ['G', 4, 10, 7, 0, 1], ['A', 4, 1, 9, 0, 1], ['F', 4, 9, 5, 0, 1]] });
  await p.click('#plus');
  await warte(async () => (await stand()).sek.length === 5);
  await p.click('#speichern');
  await warte(async () => JSON.parse((await stand()).songs)[0].a.length === 5);
  assert.strictEqual(JSON.parse((await stand()).songs).length, 1);
  await p.close();

  // A reload finds the song in the library and recognises the list as that song.
  p = await seite();
  const t = await T(p);
  assert.strictEqual(t.eigene.length, 1);
  assert.deepStrictEqual(t.geladen, { eigen: true, n: 'Mein Lied' });
  // Undo load brings back the list before a load; delete removes the own song.
  await p.click('#songs');
  await p.click('.zq-liste .eintrag >> text=Slow Lantern');
  await warte(async () => (await stand()).sek[1].s === 8);
  await p.click('#rueckgaengig');
  await warte(async () => (await stand()).sek.length === 5);
  await p.click('#songs');
  await p.click('.zq-liste .eintrag >> text=Mein Lied');
  await p.click('#songweg');
  await warte(async () => (await stand()).songs === '[]');
  assert.deepStrictEqual(p.fehler, []);

  // A project loaded while the page is open brings its own songs: a save on the page keeps them.
  const projekt = { n: 'Aus dem Projekt', a: [['D', 4, 0, 2, 0, 1]] };
  await nativ('tesk_songs', [JSON.stringify([projekt])]);
  await p.fill('#songname', 'Mein Lied');
  await p.click('#speichern');
  await warte(async () => (await stand()).songs.includes('Mein Lied'));
  assert.deepStrictEqual(JSON.parse((await stand()).songs).map((s) => s.n), ['Mein Lied', 'Aus dem Projekt']);
  await p.close();
  await nativ('tesk_songs', ['[]']);

  // A library text that is not a JSON array gives no own songs and no error.
  for (const text of ['kein json', '{"n":1}', '[1,"x",{"n":"ohne"}]']) {
    await nativ('tesk_songs', [text]);
    p = await seite();
    assert.deepStrictEqual((await T(p)).eigene, [], text);
    assert.deepStrictEqual(await p.evaluate(() => window.__fehler), [], text);
    assert.deepStrictEqual(p.fehler, [], text);
    await p.close();
  }
  await nativ('tesk_songs', ['[]']);
});

test('leader page: a list fetched before the page\'s own edit does not take that edit back', { skip: fehlt || false }, async () => {
  await nativ('tesk_sections', [[[1, 0, 0, 0, 1]]]);
  const p = await seite();
  // The page's replies in the order they reached it, each as its text.
  await p.evaluate(() => {
    const b = window.__JUCE__.backend, f = b.emitByBackend;
    window.__antworten = [];
    b.emitByBackend = function (id, text) {
      const r = f.apply(this, arguments);
      if (id === '__juce__complete') window.__antworten.push(String(JSON.parse(text).result));
      return r;
    };
  });
  const angekommen = (teil) => p.waitForFunction((t) => window.__antworten.some((a) => a.includes(t)), teil);
  // The first fetch of the list is answered by the server at once but reaches the page only
  // when let go; later fetches wait until the end, so none brings the list back in between.
  let loslassen, alleLos, geholt;
  const frei = new Promise((ok) => { loslassen = ok; }), spaeter = new Promise((ok) => { alleLos = ok; });
  const alteListe = new Promise((ok) => { geholt = ok; });
  let erste = true;
  await p.route('**/__nativ/tesk_get', async (route) => {
    if (!erste) { await spaeter; return route.continue(); }
    erste = false;
    const antwort = await route.fetch();
    geholt(String((await antwort.json()).ergebnis));
    await frei;
    await route.fulfill({ response: antwort });
  });
  // Another writer changes the list; the page's poll sees it and fetches it.
  await nativ('tesk_sections', [[[1, 0, 0, 0, 1], [5, 0, 0, 0, 1]]]);
  assert.ok((await alteListe).includes('"t":5,"r":0,"s":0,"d":0'));
  // The page adds bar 5 itself (three steps up) and has the reply to its write ...
  await p.click('#plus');
  await angekommen('"t":5,"r":0,"s":0,"d":3');
  // ... before the older fetched list arrives; the next edit builds on the page's own list.
  loslassen();
  await angekommen('"t":5,"r":0,"s":0,"d":0');
  await p.click('#plus');
  await warte(async () => (await stand()).sek.length === 3);
  const sek = (await stand()).sek;
  assert.deepStrictEqual(zeilen(sek).slice(0, 2), [[1, 0, 0, 0, 1], [5, 0, 0, 3, 1]], 'the first edit is kept');
  assert.strictEqual(sek[2].t, 9);
  alleLos();
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

// The Tonnetz walk's bars are the leader's and come back in each poll's plan: a poll asked
// for before the user's choice, taken while the next one is held, must not show the plan
// from before it (the page asks again after 2 s when an answer stays away, so the holds are
// short).
test('leader page: a poll answered before a Tonnetz choice does not show the plan from before it', { skip: fehlt || false }, async () => {
  const p = await seite();
  let h = null;
  const takte = () => p.evaluate(() => [...document.querySelectorAll('[data-id="tn_takte"] .zq-knopf')].filter((k) => k.classList.contains('an')).map((k) => k.textContent));
  try {
    await nativ('tesk_set', ['skala', 42]);
    await p.click('[data-tab="Tonnetz"]');
    await nativ('tesk_set', ['tn_takte', 2]);
    await warte(async () => JSON.stringify(await takte()) === '["2"]');
    // Another change of the plan, which the held poll brings: the page draws the plan anew from it.
    h = await antwortHalten(p, 'tesk_poll', (z) => !!(z && z.tnp && z.tnp.grad === 3));
    await nativ('tesk_set', ['tn_grad', 3]);
    await h.gehalten();
    await p.click('[data-id="tn_takte"] >> text=8');
    await warte(async () => (await p.evaluate(() => window.__nativRufe.offen.size)) === 1);
    assert.strictEqual((await stand()).tn.takte, 8);
    const n = h.zahl();
    await h.naechste();
    await warte(async () => h.zahl() > n);
    await p.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
    assert.deepStrictEqual(await takte(), ['8'], 'the bars while the next poll is on its way');
    await h.ende();
    await warte(async () => JSON.stringify(await takte()) === '["8"]');
    assert.deepStrictEqual(p.fehler, []);
  } finally {
    if (h) await h.ende();
    await p.close();
    await nativ('tesk_set', ['tn_takte', 4]);
    await nativ('tesk_set', ['tn_grad', 0]);
  }
});

test('leader page: a reload rebuilds everything from tesk_init', { skip: fehlt || false }, async () => {
  await nativ('tesk_sections', [[[1, 2, 7, 0, 1], [5, 7, 10, 2, 2], [9, 9, 42, 1, 0]]]);
  for (const [k, v] of [['kanal', 3], ['root', 4], ['a4', 432], ['okt', -2], ['loopRange', 50008], ['mos_gen', 696.5]]) await nativ('tesk_set', [k, v]);
  const p = await seite();
  const t = await T(p);
  assert.deepStrictEqual(zeilen(t.SEK), [[1, 2, 7, 0, 1], [5, 7, 10, 2, 2], [9, 9, 42, 1, 0]]);
  assert.strictEqual(t.Z.kanal, 3);
  assert.strictEqual(t.Z.root, 4);
  assert.strictEqual(t.Z.a4, 432);
  assert.strictEqual(t.Z.okt, -2);
  assert.deepStrictEqual([t.Z.loop, t.Z.loopStart, t.Z.loopEnd], [1, 5, 8]);
  assert.strictEqual(t.Z.mos_gen, 696.5);
  assert.ok(await p.locator('[data-kanal="3"].an').count() === 1, 'channel D is lit');
  // The ring shows the selected section: D Dorian's triad on its first degree.
  assert.strictEqual(await p.textContent('#ringname'), 'Dorian');
  assert.strictEqual(await p.locator('#ring .stufe').count(), 7);
  // A change made elsewhere reaches the page through the generation.
  await nativ('tesk_sections', [[[1, 0, 0, 0, 1]]]);
  await p.waitForFunction(() => window.__tessick.SEK.length === 1);
  await bild(p, 'tessick-seite');
  assert.deepStrictEqual(await p.evaluate(() => window.__fehler), []);
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
  for (const [k, v] of [['kanal', 0], ['root', 0], ['a4', 440], ['okt', 0], ['loop', 0]]) await nativ('tesk_set', [k, v]);
});

// Boxes of the controls on the page and of the zoom step buttons, in window pixels.
async function kopfBoxen(p) {
  return p.evaluate(() => {
    const box = (e) => {
      const r = e.getBoundingClientRect();
      return { id: e.id || e.dataset.groesse || e.textContent.trim().slice(0, 20) || e.tagName + '.' + e.className, x0: r.left, y0: r.top, x1: r.right, y1: r.bottom };
    };
    const sichtbar = (b) => b.x1 - b.x0 > 0 && b.y1 - b.y0 > 0;
    const zoom = [...document.querySelectorAll('[data-groesse]')].map(box);
    const andere = [...document.querySelectorAll('button, input, .zq-auswahl, .zq-regler, canvas, svg, #jetzt, #bushinweis')]
      .filter((e) => !e.dataset.groesse).map(box).filter(sichtbar);
    return { zoom, andere, breite: window.innerWidth };
  });
}
const ueberlappen = (a, b) => Math.min(a.x1, b.x1) - Math.max(a.x0, b.x0) > 0.5 && Math.min(a.y1, b.y1) - Math.max(a.y0, b.y0) > 0.5;

test('leader page: the zoom steps and the bus note cover no control at any zoom', { skip: fehlt || false }, async () => {
  // Another leader holds channel B: the note under the head line says so.
  await nativ('tesk_set', ['kanal', 1]);
  await fetch(basis + '/__fremd/1', { method: 'POST' });
  await spiele(0);
  assert.strictEqual(JSON.parse(await nativ('tesk_poll')).busHinweis, 'channel B is led by another quib tessick');
  const p = await seite();
  await p.waitForFunction(() => document.getElementById('bushinweis').textContent === 'channel B is led by another quib tessick');
  // The window at each zoom step the editor offers, 80 % being the step down on a small display.
  for (const [prozent, breite, hoehe] of [[75, 960, 600], [80, 1024, 640], [100, 1280, 800], [125, 1600, 1000], [150, 1920, 1200]]) {
    await p.setViewportSize({ width: breite, height: hoehe });
    await p.evaluate((w) => {
      window.__vyxStufen = { wirksam: w, stufen: [75, 100, 125, 150].map((n) => ({ n, l: w === 80 && n === 100 ? 80 : n, ok: true, an: n === w || (w === 80 && n === 100) })) };
      window.vyxStufenNeu();
    }, prozent);
    await p.waitForFunction(([w, massstab]) => document.getElementById('flaeche').dataset.massstab === massstab
      && document.querySelector('[data-groesse="' + (w === 80 ? 100 : w) + '"]').textContent === w + '%', [prozent, (breite / 1280).toFixed(3)]);
    const b = await kopfBoxen(p);
    assert.strictEqual(b.zoom.length, 4);
    for (const z of b.zoom) {
      assert.ok(z.x1 <= b.breite, prozent + ' %: zoom step ' + z.id + ' lies inside the window');
      for (const a of b.andere) assert.ok(!ueberlappen(z, a), prozent + ' %: zoom step ' + z.id + ' covers ' + a.id);
    }
    const hinweis = b.andere.find((a) => a.id === 'bushinweis');
    assert.ok(hinweis, 'the note is shown');
    for (const a of b.andere) if (a !== hinweis) assert.ok(!ueberlappen(hinweis, a), prozent + ' %: the note covers ' + a.id);
    await bild(p, 'tessick-kopf-' + prozent);
  }
  // The other leader goes: the next block leads again and the note clears.
  await fetch(basis + '/__fremd/-1', { method: 'POST' });
  await spiele(0.1);
  await p.waitForFunction(() => document.getElementById('bushinweis').textContent === '');
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
  await nativ('tesk_set', ['kanal', 0]);
});

test('leader page: in a plain browser the stand-in natives run it', { skip: fehlt || false }, async () => {
  // No bridge here: the page finds no natives and takes nachbau.js's demo leader.
  const p = await pruefstand.browser.newPage();
  const fehler = [];
  p.on('pageerror', (e) => fehler.push(String(e)));
  await p.setViewportSize({ width: 1200, height: 760 });
  await p.goto(basis + '/tessick/index.html');
  await bereit(p);
  assert.strictEqual((await T(p)).SEK.length, 4, 'the demo song');
  await p.click('#plus');
  await p.waitForFunction(() => window.__tessick.SEK.length === 5);
  await p.fill('#songname', 'Entwurf');
  await p.click('#speichern');
  assert.ok((await p.evaluate(() => window.localStorage.getItem('tesk_songs'))).includes('Entwurf'));
  await p.reload();
  await bereit(p);
  assert.strictEqual((await T(p)).eigene[0].n, 'Entwurf');
  assert.deepStrictEqual(await p.evaluate(() => window.__fehler), []);
  assert.deepStrictEqual(fehler, []);
  assert.strictEqual(((await stand()).rufe.tesk_init || 0) > 0, true);
  await p.close();
});

// The plug-in's own editor opens the leader page under Xvfb, from the leader's state with the
// editor's zoom stored in it: at 100 % and at the smallest zoom step every pixel is painted.
const RENDER = process.env.VYX_RENDER, BUNDLE = process.env.VYX_TESSICK_BUNDLE;
const ohneFenster = fehlt || (!RENDER || !BUNDLE ? 'VYX_RENDER or VYX_TESSICK_BUNDLE is not set'
  : (fs.existsSync('/usr/bin/xvfb-run') ? '' : 'xvfb-run is not installed'));
const leiterBus = { VYX_LEITERBUS_NAME: '/vyxtest_tessick_fenster_' + process.pid };
const fenster = editorFenster({ render: RENDER, bundle: BUNDLE, display: 190, env: leiterBus });
after(() => fenster.ende());
test('quib tessick: the plug-in editor shows the leader page at 100 % and the smallest zoom', { skip: ohneFenster || false, timeout: 330000 }, async () => {
  for (const [zoom, breite] of [[100, 1280], [75, 960]]) {
    const zustand = await (await fetch(basis + '/__zustandsdatei/' + zoom)).json();
    const aus = artefakt('editor-tessick' + (zoom === 100 ? '' : '-' + zoom) + '.png');
    await fenster.bild(zustand, aus);
    editorBildPruefen(aus, breite);
  }
});
// 100 % needs 860 rows: on 1024 x 768 the window steps down to 80 %.
test('quib tessick: on a small display the editor steps down to the zoom that fits', { skip: ohneFenster || false, timeout: 200000 }, async () => {
  const aus = artefakt('editor-tessick-klein.png');
  fs.rmSync(aus, { force: true });
  await new Promise((ok, nein) => execFile('/usr/bin/xvfb-run', ['-a', '-n', '195', '-s', '-screen 0 1024x768x24', RENDER, BUNDLE,
    '--editor', '40', '--when-shown', '1', '--screenshot', aus], { timeout: 150000, env: Object.assign({}, process.env, leiterBus) },
  (e, so, se) => (e ? nein(new Error(se || e.message)) : ok())));
  // The pointer resting at this screen's middle may raise a tooltip over the page: only the size is read.
  assert.deepStrictEqual(bildMasse(aus), { breite: 1024, hoehe: 640 });
});
