// shorrin's plug-in editor in its own window under Xvfb (vyx-shorrin-server --fenster), with
// files and folders dropped on it through the window system by a drag source speaking XDND
// (vyx-xdnd-quelle), as a file manager drops them: a folder goes to the focused layer's
// folder bar and is scanned, an audio file becomes its sample, and a drop meant for the
// innermost window under the point reaches the editor rather than the page's own browser
// window, in the editor's own window and in a host (vyx-render holding Zandrup's bundle).
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { warte, wavDatei } = require('./pruefstand.js');

const SERVER = process.env.VYX_SHORRIN_SERVER, QUELLE = process.env.VYX_XDND_QUELLE;
const fehlt = !SERVER || !QUELLE ? 'VYX_SHORRIN_SERVER or VYX_XDND_QUELLE is not set'
  : !fs.existsSync('/usr/bin/xvfb-run') ? 'xvfb-run is not installed' : '';
// A loaded machine's browser takes many seconds to start and to answer.
const LANG = 120000;
let dienst, basis, arbeit, fenster;

async function hole(pfad) { return (await fetch(basis + pfad)).json(); }
async function nativ(name, args) {
  const r = await fetch(basis + '/__nativ/' + name, { method: 'POST', body: JSON.stringify(args || []) });
  return (await r.json()).ergebnis;
}
const ordnerStand = async () => JSON.parse(await nativ('vyx_poll')).anz.folder;

// Drops the paths at the middle of the page, on the editor's top-level window or (innerste)
// on the innermost window there that takes drops itself; the source's JSON answer.
function abwerfen(pfade, innerste) {
  const [x, y, w, h] = fenster.browser;
  const r = spawnSync(QUELLE, [String(fenster.fenster), String(x + (w >> 1)), String(y + (h >> 1))]
    .concat(innerste ? ['--innerste'] : [], pfade), {
    encoding: 'utf8', timeout: LANG,
    env: Object.assign({}, process.env, { DISPLAY: fenster.display, XAUTHORITY: fenster.xauthority }),
  });
  assert.strictEqual(r.status, 0, 'the drag source ran: ' + r.stdout + r.stderr);
  return JSON.parse(r.stdout.trim().split('\n').pop());
}

before(async () => {
  if (fehlt) return;
  arbeit = fs.mkdtempSync(path.join(os.tmpdir(), 'shorrin-abwurf-'));
  dienst = spawn('/usr/bin/xvfb-run', ['-a', '-s', '-screen 0 1920x1200x24', SERVER, '--fenster', arbeit],
    { stdio: ['ignore', 'pipe', 'inherit'], detached: true });
  const port = await new Promise((ok, nein) => {
    let text = '';
    dienst.stdout.on('data', (d) => { text += d; const m = /PORT (\d+)/.exec(text); if (m) ok(m[1]); });
    dienst.on('exit', (c) => nein(new Error('server ended ' + c)));
  });
  basis = 'http://127.0.0.1:' + port;
  // The page has started once its window is in view; only then does a drop land on it.
  await warte(async () => (fenster = await hole('/__fenster')).gestartet, LANG);
  assert.ok(fenster.fenster > 0 && fenster.browser[2] > 0 && fenster.browser[3] > 0, JSON.stringify(fenster));
});

after(async () => {
  if (!dienst) return;
  const ende = new Promise((ok) => dienst.on('exit', ok));
  try { await fetch(basis + '/__ende', { method: 'POST' }); } catch (e) { /* killed below */ }
  const frist = setTimeout(() => { try { process.kill(-dienst.pid, 'SIGKILL'); } catch (e) { /* gone */ } }, 30000);
  await ende;
  clearTimeout(frist);
  fs.rmSync(arbeit, { recursive: true, force: true });
});

test('shorrin editor: a folder dropped on its window is scanned into the focused layer\'s folder bar', { skip: fehlt || false, timeout: 300000 }, async () => {
  const ordner = path.join(arbeit, 'Drum Loops');
  fs.mkdirSync(ordner);
  fs.writeFileSync(path.join(ordner, 'eins.wav'), wavDatei());
  fs.writeFileSync(path.join(ordner, 'zwei.wav'), wavDatei(2400));
  const notiz = path.join(arbeit, 'notiz.txt');
  fs.writeFileSync(notiz, 'not a sample');
  assert.strictEqual(await nativ('vyx_extra', ['focus', 1, 0]), 1);
  // A text file first: the first usable path counts, the folder.
  const antwort = abwerfen([notiz, ordner]);
  assert.strictEqual(antwort.oben, true, JSON.stringify(antwort));
  assert.deepStrictEqual([antwort.angenommen, antwort.abgeholt, antwort.erfolg], [true, true, true], JSON.stringify(antwort));
  await warte(async () => { const f = await ordnerStand(); return f[1].dir === ordner && f[1].n === 2 && !f[1].sucht; }, LANG);
  assert.strictEqual((await ordnerStand())[0].dir, '', 'the other layer keeps its folder bar');
});

test('shorrin editor: an audio file dropped on its window becomes the focused layer\'s sample', { skip: fehlt || false, timeout: 300000 }, async () => {
  const erste = path.join(arbeit, 'Kick \u00e9 1.wav'), zweite = path.join(arbeit, 'zweite.wav');
  fs.writeFileSync(erste, wavDatei());
  fs.writeFileSync(zweite, wavDatei());
  assert.strictEqual(await nativ('vyx_extra', ['focus', 0, 0]), 1);
  const vorher = (await hole('/__stand')).medien;
  const antwort = abwerfen([erste, zweite]);
  assert.deepStrictEqual([antwort.angenommen, antwort.erfolg], [true, true], JSON.stringify(antwort));
  await warte(async () => (await hole('/__stand')).medien[0] === erste, LANG);
  // Slots by layer: sample, video; layer B's sample stays as it was.
  assert.deepStrictEqual((await hole('/__stand')).medien.slice(1), vorher.slice(1), 'only the first of two files, only on the focused layer');
});

// A drag source may hand the drop to the innermost window under the point that takes
// drops itself rather than to the top-level one. The browser's own window inside the
// editor must not be that window: the page has no use for files and would swallow them.
test('shorrin editor: a drop meant for the innermost window there still reaches the editor, not the page', { skip: fehlt || false, timeout: 300000 }, async () => {
  const datei = path.join(arbeit, 'innen.wav');
  fs.writeFileSync(datei, wavDatei());
  assert.strictEqual(await nativ('vyx_extra', ['focus', 1, 0]), 1);
  const antwort = abwerfen([datei], true);
  assert.notStrictEqual(antwort.unter, String(fenster.fenster), 'the page\'s own window is shown there: ' + JSON.stringify(antwort));
  assert.strictEqual(antwort.ziel, String(fenster.fenster), 'the editor\'s own window takes the drop: ' + JSON.stringify(antwort));
  await warte(async () => (await hole('/__stand')).medien[2] === datei, LANG);
});

// The same plug-in in a host, as a workstation shows it: vyx-render holds Zandrup's bundle
// with shorrin in its chain, whose editor is a window inside the host's. A drop handed to
// the innermost window taking drops there reaches shorrin, not its page, and stays in the
// state the host saves. (A drop on the host's own top-level window is the host's to pass on.)
const RENDER = process.env.VYX_RENDER, BUNDLE = process.env.VYX_ZANDRUP_BUNDLE;
const ohneHost = fehlt || (!RENDER || !BUNDLE || !fs.existsSync(BUNDLE) ? 'VYX_RENDER or VYX_ZANDRUP_BUNDLE missing' : '');
test('shorrin in a host: a drop on the plug-in\'s window inside the host\'s reaches shorrin and its saved state', { skip: ohneHost || false, timeout: 400000 }, async () => {
  const datei = path.join(arbeit, 'im host.wav');
  fs.writeFileSync(datei, wavDatei());
  await nativ('vyx_extra', ['focus', 0, 0]);
  await nativ('vyx_extra', ['clearSample', 0, 0]);
  await nativ('vyx_start', ['zu']);
  await warte(async () => (await hole('/__stand')).medien[0] === '', LANG);
  const zustand = await hole('/__zustandsdatei'), gesichert = path.join(arbeit, 'host-danach.state');
  // The shell reports the display the host's window is on, then becomes the host.
  const host = spawn('/usr/bin/xvfb-run', ['-a', '-s', '-screen 0 1920x1200x24', '/bin/sh', '-c',
    'echo "ANZEIGE $DISPLAY $XAUTHORITY"; exec "$0" "$@"', RENDER, BUNDLE, '--load-state', zustand, '--editor', '300',
    '--until-input-ends', '--save-state', gesichert], { stdio: ['pipe', 'pipe', 'pipe'], detached: true });
  let meldungen = '';
  host.stderr.on('data', (t) => { meldungen = (meldungen + t).slice(-4000); });
  const beendet = new Promise((ok) => host.on('exit', (code) => ok(code)));
  try {
    const [display, xauthority] = await new Promise((ok, nein) => {
      let text = '';
      host.stdout.on('data', (t) => { text += t; const m = /ANZEIGE (\S+) (\S+)/.exec(text); if (m) ok([m[1], m[2]]); });
      host.on('exit', (c) => nein(new Error('vyx-render ended ' + c + ': ' + meldungen)));
    });
    const quelle = (args) => {
      const r = spawnSync(QUELLE, ['wurzel', '720', '700'].concat(args), {
        encoding: 'utf8', timeout: LANG, env: Object.assign({}, process.env, { DISPLAY: display, XAUTHORITY: xauthority }),
      });
      assert.strictEqual(r.status, 0, 'the drag source ran: ' + r.stdout + r.stderr);
      return JSON.parse(r.stdout.trim().split('\n').pop());
    };
    // Once the page is in view there, its own window is under the point, and the window
    // that takes drops is another: the plug-in's.
    // While the host's windows are still being made, a probe can fail: that is "not yet".
    const getrennt = () => { try { const a = quelle(['--innerste', '--pruefen']); return a.ziel !== '0' && a.unter !== a.ziel; } catch (e) { return false; } };
    await warte(async () => getrennt(), LANG)
      .catch(() => assert.fail('the page never came into view apart from the window taking drops: '
        + JSON.stringify(quelle(['--innerste', '--pruefen'])) + ' ' + meldungen));
    const antwort = quelle(['--innerste', datei]);
    assert.strictEqual(antwort.oben, false, 'the plug-in\'s window, inside the host\'s: ' + JSON.stringify(antwort));
    assert.deepStrictEqual([antwort.abgeholt, antwort.erfolg], [true, true], JSON.stringify(antwort));
  } finally {
    host.stdin.end();
  }
  const frist = setTimeout(() => { try { process.kill(-host.pid, 'SIGKILL'); } catch (e) { /* gone */ } }, LANG);
  const code = await beendet;
  clearTimeout(frist);
  assert.strictEqual(code, 0, 'vyx-render ended well: ' + meldungen);
  const danach = await (await fetch(basis + '/__zustand', { method: 'POST', body: gesichert })).json();
  assert.ok(danach, 'the host saved a state shorrin reads');
  assert.strictEqual(danach.medien[0], datei, 'the focused layer took the dropped sample');
});
