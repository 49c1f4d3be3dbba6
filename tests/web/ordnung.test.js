// Every page in order, against the real natives: the modules' own pages and the generic
// page over a Zandrup host, the sequencer page over each script device. On none do two
// controls overlap or a label or value get cut off (at each zoom step's window size),
// every choice shows a word, never a bare number, and every parameter of a sequencer
// device has a control a person can reach.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { fehlt: grund, starte, bild, flaechenFehler, wahlFehler, erreichbarFehler, bildFehler } = require('./pruefstand.js');

const KLANG = process.env.VYX_KLANG_SERVER, SEQ = process.env.VYX_SEQ_SERVER;
const fehlt = grund(KLANG, 'VYX_KLANG_SERVER') || grund(SEQ, 'VYX_SEQ_SERVER');
// dunvek and purlo keep user libraries: in folders of this run's own.
process.env.VYXDUNVEK_USER_WURZEL = fs.mkdtempSync(path.join(os.tmpdir(), 'vyx-dunvek-'));
process.env.VYXPURLO_USER_WURZEL = fs.mkdtempSync(path.join(os.tmpdir(), 'vyx-purlo-'));

// The module pages are the folders of web/ with a page script and a drawing adapter (the
// leader's page, tested over its own processor, aside); amdrel and cyrrelnotes show the
// generic page; the sequencer page runs every device with a view.
const WEB = path.join(__dirname, '..', '..', 'web');
const eigene = fs.readdirSync(WEB).filter((d) => d !== 'tessick' && fs.existsSync(path.join(WEB, d, 'seite.js')) &&
  fs.existsSync(path.join(WEB, d, 'adapter.js')));
const geraete = fs.readdirSync(path.join(WEB, 'seq', 'ansichten')).map((f) => f.replace(/\.js$/, ''));
const SEITEN = [
  ...eigene.map((id) => ({ server: 'klang', id, pfad: '/' + id + '/index.html' })),
  ...['amdrel', 'cyrrelnotes'].map((id) => ({ server: 'klang', id, pfad: '/host.html' })),
  ...geraete.map((id) => ({ server: 'seq', id, pfad: '/seq/index.html', seitenZoom: true })),
];

// Bands of a page's picture between its charts that nothing but the ground fills (x0, y0,
// x1, y1 in the picture's pixels): hunvey's between the canon chart and the line's title,
// glimmet's title line over outline B right of its note.
const LEER = { hunvey: [[0, 208, 1232, 214]], glimmet: [[570, 2, 700, 22]] };

// Pages that open with the start card of a new sample-playing instance.
const START_KARTE = new Set(['grebbin', 'moffra']);

const stand = {};
before(async () => {
  if (fehlt) return;
  stand.klang = await starte(KLANG, []);
  stand.seq = await starte(SEQ, []);
});
after(async () => {
  for (const s of [stand.klang, stand.seq]) if (s) await s.ende();
});

for (const S of SEITEN) {
  test(S.id + (S.server === 'seq' ? ' on the sequencer page' : S.pfad === '/host.html' ? ' on the generic page' : ' page') +
       ': nothing covered or cut off, every choice in words', { skip: fehlt || false }, async () => {
    const st = stand[S.server];
    const r = await fetch(st.basis + (S.server === 'seq' ? '/__geraet/' : '/__modul/') + S.id, { method: 'POST' });
    assert.strictEqual(r.status, 200, S.id + ' is in this build');
    const p = await st.seite(S.pfad);
    try {
      if (S.server === 'seq') {
        await p.waitForFunction(() => window.__seqBereit === true, null, { timeout: 30000 });
        await p.waitForSelector('#ansicht[data-ansicht="' + S.id + '"]', { timeout: 30000 });
        // The view's rows fill from the script's first pictures.
        await p.waitForFunction(() => [...document.querySelectorAll('#ansicht .ansicht-zeile')].some((z) => z.textContent.trim()),
          null, { timeout: 30000 }).catch(() => {});
      } else {
        await p.waitForFunction(() => window.__vyxSeiteBereit === true, null, { timeout: 60000 });
        // A new instance of a sample-playing module asks first: "Start empty" closes the card.
        if (START_KARTE.has(S.id)) await p.locator('.vyx-start .zq-knopf', { hasText: 'Start empty' }).click({ timeout: 20000 });
      }
      // Every parameter of a sequencer device has a control on its page that can be reached.
      const ids = S.server === 'seq' ? Object.keys((await (await fetch(st.basis + '/__stand')).json()).werte) : [];
      const fehler = [...await flaechenFehler(p, { seitenZoom: !!S.seitenZoom }), ...await wahlFehler(p), ...await erreichbarFehler(p, ids),
        ...await bildFehler(p, LEER[S.id] || [])];
      if (fehler.length) await bild(p, 'ordnung-' + S.id);
      assert.deepStrictEqual(fehler, [], S.id + ': controls overlap, texts are cut off or choices show numbers');
      assert.deepStrictEqual(p.fehler, []);
    } finally {
      await p.close();
    }
  });
}
