// Page tests: headless Chromium loads the pages from the loopback test server, which
// serves the embedded assets and runs the real natives; the tests press and drag the
// controls and read the module's state on the native side.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { fehlt: grund, starte, bild, warte } = require('./pruefstand.js');

const SERVER = process.env.VYX_SEITEN_SERVER;
const fehlt = grund(SERVER, 'VYX_SEITEN_SERVER');
let pruefstand, basis, arbeit;

async function stand() { return (await fetch(basis + '/__stand')).json(); }
async function modul(id) { await fetch(basis + '/__modul/' + id, { method: 'POST' }); }
function seite(adresse) { return pruefstand.seite(adresse); }
// The module's state once a drag's grip is let go (and genug holds): a page sends its sets
// and the release without waiting for replies, so a state read as soon as the mouse is up
// can come before the release has arrived.
async function losgelassen(genug = () => true) {
  return warte(async () => { const s = await stand(); return s.gegriffen === 0 && s.protokoll.includes('end 1') && genug(s) ? s : null; });
}

before(async () => {
  if (fehlt) return;
  pruefstand = await starte(SERVER, [path.join(__dirname, 'seiten')]);
  basis = pruefstand.basis;
  arbeit = pruefstand.arbeit;
});

after(async () => { if (pruefstand) await pruefstand.ende(); });

test('assets are served with their types; unknown paths are not found', { skip: fehlt || false }, async () => {
  const faelle = [
    ['/', 200, 'text/html'], ['/host.html?x=1', 200, 'text/html'], ['/gemeinsam/zq7.js', 200, 'text/javascript'],
    ['/gemeinsam/zq7.css', 200, 'text/css'], ['/gemeinsam/schriften/Anton-Regular.ttf', 200, 'font/ttf'],
    ['/gemeinsam/schriften/Anton-Regular.TTF', 404, null], ['/juce/index.js', 200, 'text/javascript'],
    ['/__hole/3', 200, 'application/json'], ['/fehlt.js', 404, null],
  ];
  for (const [pfad, code, typ] of faelle) {
    const r = await fetch(basis + pfad);
    assert.strictEqual(r.status, code, pfad);
    if (typ) assert.strictEqual(r.headers.get('content-type'), typ, pfad);
  }
  const html = new Uint8Array(await (await fetch(basis + '/')).arrayBuffer());
  assert.deepStrictEqual(Array.from(html.slice(0, 3)), [0xef, 0xbb, 0xbf]);
  assert.strictEqual(await (await fetch(basis + '/__hole/3')).text(), '["art",3]');
});

// A page talks only to the provider it came from: the policy every served page carries
// keeps fetches, images, sockets and beacons to any other origin from leaving the browser,
// while the page's own files, fonts and data: images still load.
test('pages reach only their own origin: requests elsewhere are blocked', { skip: fehlt || false }, async () => {
  const http = require('node:http');
  const erreicht = [];
  const fremd = http.createServer((q, a) => { erreicht.push(q.method + ' ' + q.url); a.end('x'); });
  fremd.on('upgrade', (q, sock) => { erreicht.push('upgrade ' + q.url); sock.destroy(); });
  await new Promise((ok) => fremd.listen(0, '127.0.0.1', ok));
  const ziel = 'http://127.0.0.1:' + fremd.address().port;
  try {
    await modul('testmodul');
    const p = await seite('/');
    await p.locator('canvas.mxg-canvas').waitFor({ timeout: 10000 });
    const r = await p.evaluate(async (ziel) => {
      const verstoesse = [];
      document.addEventListener('securitypolicyviolation', (e) => verstoesse.push(e.effectiveDirective + ' ' + e.blockedURI));
      const versuch = async (f) => { try { return await f(); } catch (e) { return 'refused'; } };
      const bildLaedt = (src) => new Promise((ok) => { const b = new Image(); b.onload = () => ok('loaded'); b.onerror = () => ok('refused'); b.src = src; });
      const ergebnis = {
        fetch: await versuch(async () => (await fetch(ziel + '/holen')).status),
        bild: await bildLaedt(ziel + '/bild.png'),
        socket: await versuch(() => new Promise((ok) => {
          const w = new WebSocket(ziel.replace('http:', 'ws:') + '/socket');
          w.onopen = () => ok('open'); w.onerror = () => ok('refused');
        })),
        beacon: await versuch(() => navigator.sendBeacon(ziel + '/beacon', 'x') ? 'queued' : 'refused'),
        eigen: (await fetch('/gemeinsam/zq7.css')).status,
        schrift: (await document.fonts.load('16px "Space Grotesk"')).length,
        daten: await bildLaedt('data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw=='),
      };
      await new Promise((ok) => setTimeout(ok, 300));
      ergebnis.verstoesse = verstoesse;
      return ergebnis;
    }, ziel);
    // Whatever a page tried, nothing reached the other origin.
    await new Promise((ok) => setTimeout(ok, 300));
    assert.deepStrictEqual(erreicht, [], JSON.stringify(r));
    assert.strictEqual(r.fetch, 'refused');
    assert.strictEqual(r.bild, 'refused');
    assert.strictEqual(r.socket, 'refused');
    for (const [direktive, pfad] of [['connect-src', '/holen'], ['img-src', '/bild.png'], ['connect-src', '/socket'], ['connect-src', '/beacon']])
      assert.ok(r.verstoesse.some((v) => v.startsWith(direktive + ' ') && v.includes(pfad)), direktive + ' ' + pfad + ': ' + JSON.stringify(r.verstoesse));
    assert.strictEqual(r.eigen, 200);
    assert.ok(r.schrift > 0, 'the kit font loads');
    assert.strictEqual(r.daten, 'loaded');
    assert.deepStrictEqual(p.fehler, []);
    await p.close();
  } finally {
    fremd.close();
  }
});

test('generic host page: dragging a device knob sets the parameter natively', { skip: fehlt || false }, async () => {
  await modul('testmodul');
  const p = await seite('/');
  const cv = p.locator('canvas.mxg-canvas');
  await cv.waitFor({ timeout: 10000 });
  assert.strictEqual(await p.textContent('.ms-name'), 'testmodul');
  const box = await cv.boundingBox();
  const sc = box.width / 320;
  // The resonance knob sits at (220, 70) in device pixels.
  const x = box.x + 220 * sc, y = box.y + 70 * sc;
  await p.mouse.move(x, y);
  await p.mouse.down();
  for (let i = 1; i <= 5; i++) await p.mouse.move(x, y - i * 8 * sc);
  await p.mouse.up();
  const s = await losgelassen((s) => s.werte[1] > 0.35);
  assert.ok(s.werte[1] <= 1, JSON.stringify(s.werte));
  assert.strictEqual(s.werte[0], 1000, 'the other knob stays');
  // A change outside a grip is its own gesture.
  assert.strictEqual(s.protokoll[0], 'begin 1');
  assert.strictEqual(s.protokoll[s.protokoll.length - 1], 'end 1');
  await bild(p, 'host-seite');
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

test('kit page: a knob drag is one gesture; zoom pills and theme reach the natives', { skip: fehlt || false }, async () => {
  await modul('kit');
  const p = await seite('/kit/index.html');
  await p.waitForFunction(() => window.__kitBereit === true, null, { timeout: 10000 });
  assert.deepStrictEqual((await stand()).basis, [1280, 800]);
  const knopf = p.locator('.zq-regler[data-id="reso"]');
  const box = await knopf.boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height / 3;
  await p.mouse.move(x, y);
  await p.mouse.down();
  for (let i = 1; i <= 6; i++) await p.mouse.move(x, y - i * 10);
  await p.mouse.up();
  const s = await losgelassen();
  assert.strictEqual(s.protokoll[0], 'begin 1');
  assert.strictEqual(s.protokoll.filter((e) => e.startsWith('begin')).length, 1);
  assert.ok(s.werte[1] > 0.4, JSON.stringify(s.werte));

  // The zoom pill labelled 125% (right-aligned: 150, 125, 100, 75).
  const cv = await p.locator('#buehne > canvas').boundingBox();
  const sk = cv.width / 1280;
  await p.mouse.click(cv.x + (1280 - 24 - 40 - 2 - 20) * sk, cv.y + 21 * sk);
  await warte(async () => (await stand()).groesse === 125);

  // The word mark switches the theme and writes it through vyx_look.
  await p.mouse.click(cv.x + 40 * sk, cv.y + 21 * sk);
  await p.waitForFunction(() => document.documentElement.classList.contains('hell'));
  const look = path.join(arbeit, 'look', 'look_plugin.json');
  await warte(async () => fs.existsSync(look));
  assert.strictEqual(fs.readFileSync(look, 'utf8'), '{"version":1,"theme":"light"}\r\n');
  await bild(p, 'kit-seite-hell');
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

test('frame pieces: mgraphics stand-in, Task timing, frame pacing', { skip: fehlt || false }, async () => {
  await modul('testmodul');
  const p = await seite('/host.html');
  await p.waitForFunction(() => !!window.MXG_MGRAPHICS);
  const r = await p.evaluate(async () => {
    const cv = document.createElement('canvas');
    cv.width = cv.height = 20;
    const c = cv.getContext('2d');
    const g = window.MXG_MGRAPHICS(c, 20, 20);
    g.set_source_rgba(1, 0, 0, 1);
    g.rectangle(2, 2, 10, 10);
    g.fill();
    const nachFill = c.isPointInPath(5, 5);
    g.rectangle(2, 2, 10, 10);
    g.fill_preserve();
    const nachPreserve = c.isPointInPath(5, 5);
    g.gibt_es_nicht(1, 2);
    g.gibt_es_nicht();
    const zaehler = window.MXG_UNBEKANNT['mgraphics.gibt_es_nicht'];
    const task = new window.MXG_MAX.Task(() => { n++; });
    let n = 0;
    task.interval = 1;
    task.repeat();
    await new Promise((ok) => setTimeout(ok, 200));
    task.cancel();

    // Frame pacing with a browser that hands out no animation frames.
    const skript = await (await fetch('/__bildtakt')).text();
    window.requestAnimationFrame = () => 0;
    // Run as the page's own script, as the plug-in injects it: the pages' policy evaluates no strings.
    const tag = document.createElement('script');
    tag.textContent = skript;
    document.head.appendChild(tag);
    const aufrufe = [];
    const t0 = performance.now();
    const rueckgabe = window.requestAnimationFrame((t) => aufrufe.push([t, performance.now() - t0]));
    // A loaded machine delays the timer; wait for the callback, then a little more to see it stays single.
    for (let i = 0; i < 200 && aufrufe.length === 0; i++) await new Promise((ok) => setTimeout(ok, 10));
    await new Promise((ok) => setTimeout(ok, 100));
    return { nachFill, nachPreserve, zaehler, n, aufrufe, rueckgabe };
  });
  assert.strictEqual(r.rueckgabe, 0);
  assert.strictEqual(r.aufrufe.length, 1, 'one callback per request');
  assert.ok(r.aufrufe[0][1] >= 35, 'called by the 40 ms timer, not at once: ' + r.aufrufe[0][1]);
  assert.ok(r.aufrufe[0][0] > 0, 'with performance.now()');
  assert.strictEqual(r.nachFill, false);
  assert.strictEqual(r.nachPreserve, true);
  assert.strictEqual(r.zaehler, 2);
  assert.ok(r.n <= 26, 'Task.repeat runs at most every 8 ms: ' + r.n);
  await p.close();
});

test('sequencer page: knob, program, channel and zoom reach the device natives', { skip: fehlt || false }, async () => {
  await modul('seq');
  const p = await seite('/seq/index.html');
  await p.waitForFunction(() => window.__seqBereit === true, null, { timeout: 10000 });
  assert.strictEqual((await p.textContent('#titel')).toLowerCase(), 'kraddle');
  const knopf = p.locator('.zq-regler[data-id="swing"]');
  const box = await knopf.boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height / 3;
  await p.mouse.move(x, y);
  await p.mouse.down();
  for (let i = 1; i <= 6; i++) await p.mouse.move(x, y - i * 10);
  await p.mouse.up();
  await warte(async () => (await stand()).werte[1] > 0.4);
  await p.click('#kanal button:nth-child(3)');
  await warte(async () => (await stand()).bus === 2);
  await p.click('#zoom button:nth-child(3)');
  await warte(async () => (await stand()).groesse === 125);
  await p.click('#programme .zq-auswahl');
  await p.click('.zq-liste .eintrag:nth-child(2)');
  await warte(async () => (await stand()).befehle.includes('preset 1'));
  await bild(p, 'seq-seite');
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});

test('start card and folder bar', { skip: fehlt || false }, async () => {
  await modul('grebbin');
  const p = await seite('/start/index.html');
  await p.waitForSelector('.vyx-start', { timeout: 10000 });
  // A cancelled dialog ("" from vyx_datei) leaves the card open.
  await p.click('.vyx-start button:has-text("Load a sample")');
  await new Promise((ok) => setTimeout(ok, 300));
  assert.ok(await p.$('.vyx-start'));
  await bild(p, 'start-karte');
  await p.click('.vyx-start button:has-text("Start without samples")');
  await p.waitForSelector('.vyx-start', { state: 'detached' });
  // The card goes at once; its "zu" reaches the natives a moment later.
  const offen = async () => (await (await fetch(basis + '/__nativ/vyx_start', { method: 'POST', body: '[]' })).json()).ergebnis;
  await warte(async () => (await offen()) === 0).catch(() => assert.fail('closing the card never reported "zu"'));

  const zaehler = () => p.textContent('.vyx-ordner .zaehler');
  assert.strictEqual(await zaehler(), '0/0');
  assert.strictEqual(await p.$eval('.vyx-ordner button:nth-child(2)', (b) => b.disabled), true);
  await p.evaluate(() => window.__ordner.setze({ sucht: true }));
  assert.strictEqual(await zaehler(), '...');
  await p.evaluate(() => window.__ordner.setze({ pos: 3, n: 12, grenze: true, name: 'a.wav', dir: '/x' }));
  assert.strictEqual(await zaehler(), '3/12+');
  await p.click('.vyx-ordner button:nth-child(4)');
  await warte(async () => (await stand()).befehle.some((b) => b[0] === 'ordner' && b[1] === 'step\x1f2\x1f1'));
  assert.deepStrictEqual(p.fehler, []);
  await p.close();
});
