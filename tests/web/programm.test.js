// Choosing a factory program on the generic host page of a real module in a Zandrup
// host: the chooser in the head line reaches the slot's processor, and the host then
// sounds like the program rendered directly (level and band spectrum of a held chord).
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { fehlt: grund, starte, bild, warte } = require('./pruefstand.js');

const SERVER = process.env.VYX_KLANG_SERVER;
const fehlt = grund(SERVER, 'VYX_KLANG_SERVER');
let pruefstand, basis;

async function hole(pfad) { return (await fetch(basis + pfad)).json(); }

// Largest band difference in dB and the level ratio (always >= 1) of two renders.
function abstand(a, b) {
  const baender = Math.max(...a.baender.map((v, i) => Math.abs(v - b.baender[i])));
  const pegel = Math.max(a.rms, b.rms) / Math.max(1e-12, Math.min(a.rms, b.rms));
  return { baender, pegel };
}

before(async () => {
  if (fehlt) return;
  pruefstand = await starte(SERVER, []);
  basis = pruefstand.basis;
});

after(async () => { if (pruefstand) await pruefstand.ende(); });

test('generic host page: the program chooser makes the module play that program', { skip: fehlt || false }, async () => {
  const N = 3;
  const r = await fetch(basis + '/__modul/sefiro', { method: 'POST' });
  assert.strictEqual(r.status, 200, 'sefiro is in this build');
  const direkt0 = await hole('/__klang/0');
  const direktN = await hole('/__klang/' + N);
  assert.ok(direkt0.endlich && direktN.endlich);
  assert.ok(direktN.rms > 1e-4, 'program ' + N + ' sounds: ' + direktN.rms);
  const unterschied = abstand(direkt0, direktN);
  assert.ok(unterschied.baender > 6 || unterschied.pegel > 1.5,
    'programs 0 and ' + N + ' must sound apart for this test to mean anything: ' + JSON.stringify(unterschied));

  const p = await pruefstand.seite('/host.html');
  const wahl = p.locator('.ms-programm');
  await wahl.waitFor({ timeout: 10000 });
  const init = await (await fetch(basis + '/__nativ/vyx_init', { method: 'POST', body: '[]' })).json();
  const namen = JSON.parse(init.ergebnis).presets;
  assert.ok(namen.length > N);
  assert.strictEqual((await wahl.textContent()).replace(' \u25be', ''), namen[0]);

  await wahl.click();
  // The list groups the programs under their categories: the entry is found by its name.
  await p.locator('.zq-liste .eintrag', { hasText: new RegExp('^' + namen[N].replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '$') }).first().click();
  await warte(async () => (await hole('/__stand')).programm === N);
  await warte(async () => (await wahl.textContent()).replace(' \u25be', '') === namen[N]);
  await bild(p, 'host-programm');
  assert.deepStrictEqual(p.fehler, []);
  await p.close();

  // The saved state sounds the same as the page's host: values and program index travel.
  for (const [was, pfad] of [['state copy', '/__klang/zustand'], ['page host', '/__klang']]) {
    const k = await hole(pfad);
    assert.ok(k.endlich, was);
    const zuN = abstand(k, direktN), zu0 = abstand(k, direkt0);
    assert.ok(zuN.baender < 0.5 && zuN.pegel < 1.02, was + ' sounds like program ' + N + ': ' + JSON.stringify(zuN));
    assert.ok(zu0.baender > 6 || zu0.pegel > 1.5, was + ' no longer sounds like program 0: ' + JSON.stringify(zu0));
  }
});
