// The sequencer page over real script devices: each device shows its own view from the
// pictures its script sends, the view's controls reach the script as page commands (read
// back from the script itself), the view follows the step playing, and commands outside
// the script's own reach are refused and reported in the status line.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { fehlt: grund, starte, bild, warte: pruefWarte, geraetAnfragen, bis, antwortHalten, angekommen } = require('./pruefstand.js');

// Script reads go through the device's worker: on a busy machine give them time.
const warte = (bedingung, ms) => pruefWarte(bedingung, ms || 15000);

const SERVER = process.env.VYX_SEQ_SERVER;
const fehlt = grund(SERVER, 'VYX_SEQ_SERVER');
let pruefstand, basis;

const { post, skript, werte, nativ } = geraetAnfragen(() => basis);

// Clicks column i of the view's bars at height h (0 bottom, 1 top).
async function saeule(p, i, h) {
  const box = await p.locator('.ansicht-saeulen .saeule[data-i="' + i + '"]').boundingBox();
  await p.mouse.click(box.x + box.width / 2, box.y + box.height * (1 - h));
}
const knopf = (p, text) => p.click('.ansicht-knoepfe button[data-befehl="' + text + '"]');

const lauter = (n, v) => Array(n).fill(v).join(',');

const geraete = [
  {
    id: 'dabbit',
    async pruefe(p) {
      await knopf(p, 'CLEAR');
      await warte(async () => (await skript("row.join(',')")) === lauter(16, -1));
      await warte(async () => (await p.locator('.saeule.leer').count()) === 16);
      await saeule(p, 3, 0.98);
      await warte(async () => (await skript('row[3]')) === '15');
      await knopf(p, 'UNDO');
      await warte(async () => (await skript('row[3]')) === '-1');
    },
  },
  {
    id: 'marvish',
    async pruefe(p) {
      await bis(() => knopf(p, 'CLEAR'), async () => (await skript("cells.join(',')")) === lauter(16, 0));
      // A dot switches its bit in the cell the view shows: wait until it shows the cleared cells.
      await warte(async () => (await p.locator('.zelle .punkt.an').count()) === 0);
      await p.click('.zelle[data-i="0"] .punkt[data-bit="2"]');
      await warte(async () => (await skript('cells[0]')) === '4');
      await warte(async () => (await p.locator('.zelle[data-i="0"] .punkt.an').count()) === 1);
    },
  },
  {
    id: 'somnil',
    async pruefe(p) {
      await knopf(p, 'CLEAR');
      await warte(async () => (await skript("contour.join(',')")) === lauter(48, -1));
      await saeule(p, 5, 0.55);
      await warte(async () => { const h = Number(await skript('contour[5]')); return h >= 40 && h <= 60; });
      await p.click('.tore .tor[data-i="2"]');
      await warte(async () => (await skript('gates[2]')) === '0');
      await p.click('.motive button[data-befehl="LONG ARC"]');
      await warte(async () => (await skript("contour.join(',')")) === (await skript("Plenwick.MOTIFS[0].heights.join(',')")));
    },
  },
  {
    id: 'mervok',
    async pruefe(p) {
      await knopf(p, 'CLEAR');
      await warte(async () => (await skript('Mervok.encode(masks)')) === 'MRV1' + '0'.repeat(13));
      // A click sends the step's next value from the masks the view shows: wait until it shows the cleared ones.
      await warte(async () => (await p.locator('.tore .tor.an, .tore .tor.chor').count()) === 0);
      // A right step turns to a call, then to the choir's answer; a left step on.
      await p.click('.tore.rechts .tor[data-i="3"]');
      await warte(async () => (await skript('masks.R[3]')) === '1');
      await p.click('.tore.rechts .tor[data-i="3"]');
      await warte(async () => (await skript('masks.R[3]')) === '2');
      await p.click('.tore.links .tor[data-i="0"]');
      await warte(async () => (await skript('masks.L[0]')) === '1');
      await p.click('.kacheln .kachel[data-i="1"]');
      await warte(async () => (await skript('masks.S[1]')) === '1');
      await warte(async () => (await p.locator('.kacheln .kachel.stopp').count()) === 1);
      await knopf(p, 'NEXT LEFT');
      await warte(async () => (await skript('settings.left')) === '1');
    },
  },
  {
    id: 'kettrin',
    async pruefe(p) {
      // A tile selects its statement; a rule button sets that statement's rule parameter.
      await p.click('.kacheln.regeln .kachel[data-i="3"]');
      await warte(async () => (await skript('gewaehlt')) === '3');
      await knopf(p, 'OPEN');
      await warte(async () => (await werte()).s3_op === 8);
      await warte(async () => (await skript('rules[3].op')) === '8');
      await knopf(p, 'SEAL');
      await warte(async () => (await skript('name')) === 'SEALED WORLD');
      await knopf(p, 'UNDO');
      await warte(async () => (await skript('name')) === 'CUSTOM SYSTEM');
    },
  },
  {
    id: 'vurmik',
    async pruefe(p) {
      await knopf(p, 'PRESET >');
      await warte(async () => /SLOW CLIMB/.test(await p.textContent('.ansicht-zeile.kopf')));
      assert.strictEqual(await skript('TABELLE[settings.number]'), '27');
      await knopf(p, 'MORE HITS');
      await warte(async () => (await werte()).hits === 6);
      await warte(async () => (await p.locator('.ansicht-saeulen .saeule:not(.leer)').count()) >= 6);
    },
  },
  {
    id: 'zintra',
    async pruefe(p) {
      // RISE sets the curve (0.04 + 0.88 u^2); a click draws one point; UNDO takes the stroke back.
      await knopf(p, 'RISE');
      await warte(async () => (await skript('kurve[127]')) === '235');
      await saeule(p, 10, 0.98);
      await warte(async () => Number(await skript('kurve[10]')) >= 240);
      await knopf(p, 'UNDO');
      await warte(async () => (await skript('kurve[10]')) === '12');
      // A key of the view's keyboard is heard and, with the transport standing, learned at once.
      const n = Number(await skript('verlauf.length'));
      await p.click('.tasten .tor[data-i="0"]');
      await warte(async () => Number(await skript('verlauf.length')) === n + 1);
    },
  },
  {
    id: 'quellin',
    async pruefe(p) {
      // A drag across the harp while track 1 records: the gesture becomes the track and plays.
      await post('/__spiele/an');
      try {
        await p.waitForSelector('.harfe .saite', { timeout: 20000 });
        // Each string is named by its scale degree, over two periods of the scale.
        const stufen = await p.locator('.harfe .saite .stufe').allTextContents();
        const n = stufen.length / 2;
        assert.ok(n >= 1 && Number.isInteger(n), 'strings: ' + stufen.length);
        assert.deepStrictEqual(stufen, [...Array(2 * n).keys()].map((i) => String((i % n) + 1)));
        await warte(async () => (await skript('laeuft && letzterTick !== null')) === 'true', 20000);
        await knopf(p, 'REC');
        await warte(async () => (await skript('aufnahme !== null')) === 'true', 20000);
        const box = await p.locator('.harfe').boundingBox();
        await p.mouse.move(box.x + box.width * 0.05, box.y + box.height * 0.3);
        await p.mouse.down();
        for (let i = 1; i <= 24; i++)
          await p.mouse.move(box.x + box.width * (0.05 + 0.03 * i), box.y + box.height * 0.3, { steps: 2 });
        await p.mouse.up();
        await warte(async () => (await skript('spuren[0] !== null && aufnahme === null')) === 'true', 30000);
        assert.ok(Number(await skript('spuren[0].pts.length')) >= 3, 'the drag left its points on the track');
        await warte(async () => (await p.locator('.spur[data-i="0"]:not(.leer)').count()) === 1);
        // The recorded track plays: its pass has a plan of notes, and its play head moves.
        await warte(async () => Number(await skript('plaene[0] ? plaene[0].noten.length : 0')) >= 1, 20000);
        const kopf = () => p.evaluate(() => document.querySelector('.spur[data-i="0"] .kopf.an')?.style.left || '');
        const gesehen = new Set();
        await warte(async () => { const k = await kopf(); if (k) gesehen.add(k); return gesehen.size >= 3; }, 20000);
      } finally {
        await post('/__spiele/aus');
      }
    },
  },
  {
    id: 'morvane',
    async pruefe(p) {
      // A bar sets its step's degree, a switch its step's on flag; the preset buttons load
      // presets; the staircase is drawn in three dimensions.
      await warte(async () => (await p.locator('.tore .tor.an').count()) > 0);
      await bis(() => saeule(p, 3, 0.99), async () => (await skript('S[3].deg')) === '24');
      const an = await skript('S[2].on');
      await p.click('.tore .tor[data-i="2"]');
      await warte(async () => (await skript('S[2].on')) === String(1 - Number(an)));
      await knopf(p, 'PRESET >');
      await warte(async () => (await skript('aktivPreset')) === '0');
      await warte(async () => /TRIVORN CLIMB/.test(await p.textContent('.ansicht-zeile.kopf')));
      await warte(async () => Number(await p.evaluate(() => document.querySelector('.drei canvas')?.dataset.gezeichnet || 0)) > 0);
    },
  },
  {
    id: 'pellis',
    async pruefe(p) {
      // Rec arms and disarms; a stored take is drawn as its re-harmonised notes with its
      // chords; Delete forgets it; New Seed draws another seed.
      await knopf(p, 'REC');
      await warte(async () => (await skript('zustand')) === '1');
      await warte(async () => /Armed/.test(await p.textContent('.ansicht-zeile.kopf')));
      await knopf(p, 'REC');
      await warte(async () => (await skript('zustand')) === '0');
      const take = encodeURIComponent(JSON.stringify({ v: 1, nt: [0, 180, 64, 90, 192, 180, 67, 90, 384, 180, 60, 90, 576, 180, 62, 90],
        len: 768, bar: 768, ofs: 0, bars: 1 }));
      await skript("(zustandLaden(['" + take + "']),loesen(),solAnMini(),statusNoten(),zustand)");
      await warte(async () => Number(await p.evaluate(() => document.querySelector('.rolle canvas')?.dataset.noten || 0)) === 4);
      await warte(async () => (await p.locator('.akkorde .akkord').count()) >= 1);
      // Each chord's name stands under its place in the loop: the first at the start.
      const orte = await p.locator('.akkorde .akkord').evaluateAll((a) => a.map((e) => [Number(e.dataset.s), e.style.left]));
      for (const [s, links] of orte) assert.ok(Math.abs(parseFloat(links) - s / 768 * 100) < 0.01, s + ' at ' + links);
      const seed = await skript('P.seed');
      await knopf(p, 'NEW SEED');
      await warte(async () => (await skript('P.seed')) !== seed);
      await knopf(p, 'DELETE');
      await warte(async () => (await skript('tk === null')) === 'true');
      // Without a loop, Direct mode draws the chord last played large with the key under it.
      await p.evaluate(() => {
        const fuell = CanvasRenderingContext2D.prototype.fillText;
        window.__rollenTexte = [];
        CanvasRenderingContext2D.prototype.fillText = function (t, ...rest) {
          if (this.canvas.closest('.rolle')) window.__rollenTexte.push(String(t));
          return fuell.call(this, t, ...rest);
        };
      });
      await nativ('vyx_set', 'direct', 1);
      await warte(async () => (await skript('direkt()')) === 'true');
      const taste = await skript("(akkName = 'Am7', statusNoten(), tonartText(tonart()))");
      const gezeichnet = () => p.evaluate(() => window.__rollenTexte);
      await warte(async () => { const t = await gezeichnet(); return t.includes('Am7') && t.includes('KEY ' + taste); })
        .catch(async () => assert.fail('Direct mode drew ' + JSON.stringify((await gezeichnet()).slice(-4)) + ', not Am7 and KEY ' + taste));
    },
  },
  {
    id: 'clambor',
    async pruefe(p) {
      // A node's degree is a host parameter: the view sets it as a knob would.
      await bis(() => saeule(p, 2, 0.99), async () => (await werte()).n2_degree === 14);
      const seed = Number(await skript('VALUES.seed'));
      await knopf(p, 'MUTATE');
      await warte(async () => Number(await skript('VALUES.seed')) === (seed + 7919) % 1000000);
    },
  },
];

before(async () => {
  if (fehlt) return;
  pruefstand = await starte(SERVER, []);
  basis = pruefstand.basis;
});

after(async () => { if (pruefstand) await pruefstand.ende(); });

for (const g of geraete) {
  test(g.id + ': the page shows its own view and its controls reach the script', { skip: fehlt || false }, async () => {
    assert.strictEqual((await post('/__geraet/' + g.id)).status, 200, g.id + ' is in this build');
    const p = await pruefstand.seite('/seq/index.html');
    try {
      await p.waitForFunction(() => window.__seqBereit === true, null, { timeout: 20000 });
      await p.waitForSelector('#ansicht[data-ansicht="' + g.id + '"]', { timeout: 20000 });
      // The device's first picture: its link state (Follow is on, no leader on this bus).
      await p.waitForFunction(() => /Tessick/i.test(document.querySelector('.ansicht-zeile.folge')?.textContent || ''),
        null, { timeout: 20000 });
      await g.pruefe(p);
      await bild(p, 'seq-ansicht-' + g.id);
      assert.deepStrictEqual(p.fehler, []);
    } finally {
      await p.close();
    }
  });
}

// Choice rows read as their words on the page (the workstation takes the same words): a
// row's shown text at the device's first values.
const WORTE = {
  morvane: { o_dir: 'Up', o_fold: 'Wrap', o_rate: '1/8', o_restart: 'Off', o_mmode: 'Mix', o_gint: 'Octave', o_in: 'Off',
    wa_path: 'Forward', wb_path: 'Backward', wb_tr: 'Invert' },
  quellin: { v_laenge: '2 bars', v_spur: '1', v_bend: '48 st', v_dehnen: 'x1', v_richtung: 'Forward', v_raster: 'Off',
    v_skala: 'Major (Ionian)' },
  kettrin: { rate: '1/16', s1_op: 'COPY', s1_a: '10' },
  vurmik: { rate: '1/16', number: '27' },
  zintra: { rate: '1/16' },
  pellis: { genre: 'Pellis', mode: 'AUTO', bars: '4' },
  clambor: { preset: 'TRIVORN LOOP', scale: 'DORIAN' },
  marvish: { pattern: 'RAISED DOT', voicing: 'CLOSE' },
  mervok: { preset: 'NONE', form: 'TWELVE BAR' },
};
for (const [id, worte] of Object.entries(WORTE)) {
  test(id + ': choice rows show their words', { skip: fehlt || false }, async () => {
    assert.strictEqual((await post('/__geraet/' + id)).status, 200, id + ' is in this build');
    const p = await pruefstand.seite('/seq/index.html');
    try {
      await p.waitForFunction(() => window.__seqBereit === true, null, { timeout: 20000 });
      const gezeigt = await p.evaluate((ids) => Object.fromEntries(ids.map((k) => {
        const z = document.querySelector('.ms-zelle[data-id="' + k + '"]');
        const e = z && (z.querySelector('.zq-auswahl') || z.querySelector('.zq-knopf.an') || z.querySelector('.ms-wert'));
        return [k, e ? e.textContent.replace(' \u25be', '').trim() : null];
      })), Object.keys(worte));
      assert.deepStrictEqual(gezeigt, worte);
    } finally {
      await p.close();
    }
  });
}

// The program chooser in the head line names what the device's own head line names: a state
// from no program by the device's own word for it, a chosen program by its name, an edited
// program as the device calls it then.
const waehler = (p) => p.evaluate(() => (document.querySelector('#programme .zq-auswahl')?.textContent || '').replace(' \u25be', ''));
const kopfZeile = async (p) => (await p.textContent('.ansicht-zeile.kopf')) || '';
async function gleich(p, name) {
  await warte(async () => (await waehler(p)) === name && (await kopfZeile(p)).startsWith(name + ' \u00b7'));
}

test('vurmik and kettrin: the program chooser shows what the device shows', { skip: fehlt || false }, async () => {
  for (const id of ['vurmik', 'kettrin']) {
    assert.strictEqual((await post('/__geraet/' + id)).status, 200, id + ' is in this build');
    const p = await pruefstand.seite('/seq/index.html');
    try {
      await p.waitForFunction(() => window.__seqBereit === true, null, { timeout: 20000 });
      await p.waitForSelector('#ansicht[data-ansicht="' + id + '"] .ansicht-zeile.kopf', { timeout: 20000 });
      const namen = JSON.parse((await nativ('vyx_presets')).ergebnis).L.map((e) => e[0]);
      if (id === 'vurmik') {
        // Its fresh state comes from no program.
        await gleich(p, 'CUSTOM');
        await p.click('#programme button[title="Next program"]');
        await gleich(p, namen[0]);
        await p.click('#programme button[title="Next program"]');
        await gleich(p, namen[1]);
      } else {
        // Its fresh state is its first program; a statement edited makes it its own.
        await gleich(p, namen[0]);
        const grad = Number(await skript('rules[3].degree'));
        await nativ('vyx_set', 's3_degree', grad === 5 ? 4 : 5);
        await gleich(p, 'CUSTOM SYSTEM');
        await p.click('#programme button[title="Previous program"]');
        await gleich(p, namen[namen.length - 1]);
      }
      assert.deepStrictEqual(p.fehler, []);
    } finally {
      await p.close();
    }
  }
});

// The device reports a value once, when it changes, and counts a value the page sets as
// reported. A program loaded elsewhere sets somnil's arpeggio row; the poll that tells of it
// is held back until after the page's own choice in that row, as a busy page takes its
// answers late: the choice stays on the page, as it is in the device.
test('somnil: a poll answered before a row is set does not take the row back', { skip: fehlt || false }, async () => {
  await post('/__geraet/somnil');
  const p = await pruefstand.seite('/seq/index.html');
  const h = await antwortHalten(p, 'vyx_poll', (r) => !!(r && r.v && 'arp' in r.v));
  try {
    await p.waitForFunction(() => window.__seqBereit === true, null, { timeout: 20000 });
    await warte(async () => (await skript('ready')) === 'true', 20000);
    assert.strictEqual((await werte()).arp, 0);
    // The fifth program plays the arpeggio's last kind.
    await nativ('vyx_cmd', 'preset', 5);
    assert.strictEqual((await h.gehalten()).v.arp, 3);
    const knoepfe = p.locator('.ms-zelle[data-id="arp"] .zq-knopf');
    await knoepfe.nth(1).click();
    await warte(async () => (await werte()).arp === 1);
    h.frei();
    const n = h.zahl();
    await warte(async () => h.zahl() > n + 10);
    assert.deepStrictEqual(await knoepfe.evaluateAll((l) => l.map((k) => k.classList.contains('an'))), [false, true, false, false]);
    assert.strictEqual((await werte()).arp, 1);
    assert.deepStrictEqual(p.fehler, []);
  } finally {
    await h.ende();
    await p.close();
  }
});

// A poll answered before the page's choice of a program names the program from before it;
// held back past the page's quiet time after the choice, it must not become the program
// the next step of the arrows starts from.
test('vurmik: the program arrows step on from the page\'s own choice while a poll is on its way', { skip: fehlt || false }, async () => {
  await post('/__geraet/vurmik');
  const p = await pruefstand.seite('/seq/index.html');
  let h = null;
  try {
    await p.waitForFunction(() => window.__seqBereit === true, null, { timeout: 20000 });
    await p.waitForSelector('#ansicht[data-ansicht="vurmik"] .ansicht-zeile.kopf', { timeout: 20000 });
    const namen = JSON.parse((await nativ('vyx_presets')).ergebnis).L.map((e) => e[0]);
    const programm = async () => JSON.parse((await nativ('vyx_presets')).ergebnis).w;
    await gleich(p, 'CUSTOM');
    h = await antwortHalten(p, 'vyx_poll');
    await h.gehalten();
    await p.click('#programme button[title="Next program"]');
    await warte(async () => (await programm()) === 0);
    // Past the 300 ms in which the page takes no word on the program after its own choice.
    await new Promise((ok) => setTimeout(ok, 400));
    const n = h.zahl();
    await h.naechste();
    assert.strictEqual(h.zahl(), n + 1, 'the old answer reached the page');
    await p.click('#programme button[title="Next program"]');
    // Every call of the click answered: only the held poll is still on its way.
    await warte(async () => (await p.evaluate(() => window.__nativRufe.offen.size)) === 1);
    assert.strictEqual(await programm(), 1);
    await h.ende();
    await gleich(p, namen[1]);
    assert.deepStrictEqual(p.fehler, []);
  } finally {
    if (h) await h.ende();
    await p.close();
  }
});

// What the user edits in a device's view comes back in the pictures the script sends. A
// poll asked for before an edit brings a picture from before it; taken before the next edit,
// it must not be what the next edit starts from: a switch clicked twice is back as it was,
// a cycle two steps on, a count two up, and a rule goes to the statement the user chose.
// eins, zwei: the two edits (zwei as eins when not given); wert(): what the script or the
// device holds for them; gut(w0, w): it holds what the two edits make of w0.
const ZWEIMAL = [
  { id: 'somnil', eins: (p) => p.click('.tore .tor[data-i="2"]'), wert: () => skript('gates[2]'), gut: (w0, w) => w === w0 },
  { id: 'marvish', eins: (p) => p.click('.zelle[data-i="0"] .punkt[data-bit="2"]'), wert: () => skript('cells[0]'), gut: (w0, w) => w === w0 },
  { id: 'mervok', eins: (p) => p.click('.tore.rechts .tor[data-i="3"]'), wert: () => skript('masks.R[3]'), gut: (w0, w) => +w === (+w0 + 2) % 3 },
  { id: 'vurmik', eins: (p) => knopf(p, 'MORE HITS'), wert: async () => (await werte()).hits, gut: (w0, w) => w === w0 + 2 },
  { id: 'quellin', eins: (p) => knopf(p, 'MUTE'), wert: async () => (await werte()).v_stumm1, gut: (w0, w) => w === w0 },
  { id: 'quellin', was: 'the track chosen', eins: (p) => p.click('.spur[data-i="2"]'), zwei: (p) => knopf(p, 'MUTE'),
    wert: async () => { const w = await werte(); return [w.v_spur, w.v_stumm1, w.v_stumm3]; }, gut: (w0, w) => w[2] === 1 - w0[2] && w[1] === w0[1] },
  { id: 'kettrin', vorher: async (p) => { await p.click('.kacheln.regeln .kachel[data-i="1"]'); await warte(async () => (await skript('gewaehlt')) === '1'); },
    eins: (p) => p.click('.kacheln.regeln .kachel[data-i="3"]'), zwei: (p) => knopf(p, 'OPEN'),
    wert: async () => { const w = await werte(); return [await skript('gewaehlt'), w.s3_op, w.s1_op]; },
    gut: (w0, w) => w[1] === 8 && w[2] === w0[2] },
];
const bildDrin = (r) => !!(r && Array.isArray(r.ui) && r.ui.some((m) => Array.isArray(m) && m[0] === 'bild'));
// Waits until the page has taken the answer to a poll asked for after now, on a page that
// sends only its polls meanwhile: it asks for the next poll once the one before is answered
// and taken, so the second call it sends from now on comes after such an answer.
async function gepollt(p) {
  const n = await p.evaluate(() => window.__nativRufe.gesendet());
  await warte(async () => (await p.evaluate(() => window.__nativRufe.gesendet())) >= n + 2);
}
for (const g of ZWEIMAL) {
  test(g.id + (g.was ? ' (' + g.was + ')' : '') + ': a picture from before an edit in the view is not what the next edit starts from', { skip: fehlt || false, timeout: 120000 }, async () => {
    await post('/__geraet/' + g.id);
    const p = await pruefstand.seite('/seq/index.html');
    let h = null;
    const text = async () => JSON.stringify(await g.wert());
    try {
      await p.waitForFunction(() => window.__seqBereit === true, null, { timeout: 20000 });
      await p.waitForSelector('#ansicht[data-ansicht="' + g.id + '"] .ansicht-knoepfe', { timeout: 20000 });
      await warte(async () => (await skript('typeof ready === "undefined" || ready')) === 'true', 20000);
      if (g.vorher) await g.vorher(p);
      // The first edit starts from what the view shows: the view's own request for pictures
      // reaches the script, the script has sent them (a read through its worker comes after),
      // and a poll has brought them to the view. On a busy machine the poll held below could
      // otherwise bring the view its first picture, and the edit start from none.
      await angekommen(p, 15000);
      await skript('1');
      await gepollt(p);
      // The script sends its pictures anew; the poll that brings them is held. A poll the
      // page sent before the hold was in place passes it, so the pictures are asked for only
      // once that one is answered: on a busy machine it could bring them, and the hold wait
      // for a picture that never comes.
      h = await antwortHalten(p, 'vyx_poll', bildDrin);
      await gepollt(p);
      await nativ('vyx_cmd', 'action', 'sync');
      await h.gehalten();
      const w0 = await g.wert(), t0 = JSON.stringify(w0);
      await g.eins(p);
      const t1 = await warte(async () => { const t = await text(); return t !== t0 ? t : null; });
      await h.naechste();
      // The old picture has reached the view.
      await p.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
      await (g.zwei || g.eins)(p);
      await warte(async () => (await p.evaluate(() => window.__nativRufe.offen.size)) === 1);
      await warte(async () => (await text()) !== t1, 3000).catch(() => { /* the assertion says it */ });
      const w = await g.wert();
      assert.ok(g.gut(w0, w), 'from ' + t0 + ' the two edits left ' + JSON.stringify(w));
      assert.deepStrictEqual(p.fehler, []);
    } finally {
      if (h) await h.ende();
      await p.close();
    }
  });
}

// The leader channel comes back in each poll: one asked for before the user's choice of a
// channel, taken while the next one is held, must not light the channel from before it.
const kanalAn = (p) => p.evaluate(() => [...document.querySelectorAll('#kanal .zq-knopf')].map((k) => k.classList.contains('an')).indexOf(true));
async function kanalWahl(p, poll) {
  assert.strictEqual(await kanalAn(p), 0);
  const h = await antwortHalten(p, poll);
  try {
    await h.gehalten();
    await p.click('#kanal .zq-knopf:nth-child(3)');
    await warte(async () => (await p.evaluate(() => window.__nativRufe.offen.size)) === 1);
    await h.naechste();
    await p.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
    assert.strictEqual(await kanalAn(p), 2, 'the channel while the next poll is on its way');
  } finally {
    await h.ende();
  }
  await warte(async () => (await kanalAn(p)) === 2);
  await nativ('vyx_bus', 0);
}
test('dabbit: a poll answered before the choice of a leader channel does not light the old one', { skip: fehlt || false }, async () => {
  await post('/__geraet/dabbit');
  const p = await pruefstand.seite('/seq/index.html');
  try {
    await p.waitForFunction(() => window.__seqBereit === true, null, { timeout: 20000 });
    await kanalWahl(p, 'vyx_poll');
    assert.deepStrictEqual(p.fehler, []);
  } finally {
    await p.close();
  }
});

test('dabbit: the view follows the step playing', { skip: fehlt || false }, async () => {
  await post('/__geraet/dabbit');
  const p = await pruefstand.seite('/seq/index.html');
  await p.waitForSelector('#ansicht[data-ansicht="dabbit"] .saeule', { timeout: 20000 });
  await post('/__spiele/an');
  const gesehen = new Set();
  await warte(async () => {
    const i = await p.evaluate(() => document.querySelector('.saeule.jetzt')?.dataset.i);
    if (i !== undefined) gesehen.add(i);
    return gesehen.size >= 3;
  }, 15000);
  await post('/__spiele/aus');
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

test('page commands cannot reach the runtime or the evaluators, and say so in the status line', { skip: fehlt || false }, async () => {
  await post('/__geraet/dabbit');
  const p = await pruefstand.seite('/seq/index.html');
  await p.waitForFunction(() => window.__seqBereit === true, null, { timeout: 20000 });
  await warte(async () => (await skript('ready')) === 'true', 20000);
  // "p" is a script inlet, but not one of the page's commands: it would set Mute past the page's rules.
  for (const [name, arg] of [['__setp', 'mute'], ['eval', 'row=[]'], ['p', 'mute'], ['Function', 'row=[]']])
    await nativ('vyx_cmd', name, arg, '1');
  await p.waitForFunction(() => /refused command: Function/.test(document.getElementById('status').textContent), null,
    { timeout: 10000 });
  const status = await p.textContent('#status');
  for (const name of ['__setp', 'eval', 'p', 'Function']) assert.ok(status.includes('refused command: ' + name), status);
  assert.strictEqual(await skript("row.join(',')"), '0,3,5,2,7,-1,9,4,6,10,7,12,-1,11,14,8');
  assert.strictEqual((await werte()).mute, 0);
  await p.close();
});
