// What the page tests share: a loopback test server and headless Chromium with the
// browser bridge, pages with their script errors, screenshots and polling for a state.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ARTEFAKTE = process.env.VYX_SEITEN_ARTEFAKTE || path.join(__dirname, 'artifacts');
const CHROMIUM = '/usr/bin/chromium';
let playwright = null;
try { playwright = require('playwright-core'); } catch (e) { /* reported by fehlt() */ }
const bruecke = fs.readFileSync(path.join(__dirname, 'juce-bruecke.js'), 'utf8');

// Why the tests cannot run here ('' when they can).
function fehlt(server, variable) {
  return !server ? variable + ' is not set'
    : !playwright ? 'playwright-core is not installed (run tests/web/setup.sh)'
    : !fs.existsSync(CHROMIUM) ? 'chromium is not installed (run tests/web/setup.sh)' : '';
}

// Starts the server (its arguments get the work folder appended) and the browser.
async function starte(server, argumente) {
  const stand = {};
  stand.arbeit = fs.mkdtempSync(path.join(os.tmpdir(), 'vyx-seiten-'));
  stand.server = spawn(server, argumente.concat([stand.arbeit]), { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((ok, nein) => {
    let text = '';
    stand.server.stdout.on('data', (d) => { text += d; const m = /PORT (\d+)/.exec(text); if (m) ok(m[1]); });
    stand.server.on('exit', (c) => nein(new Error('server ended ' + c)));
  });
  // A server that dies mid-run turns every later request into "fetch failed": say how it ended.
  stand.server.on('exit', (c, sig) => { if (!stand.endet) console.error('page server ended early: code ' + c + ', signal ' + sig); });
  stand.basis = 'http://127.0.0.1:' + port;
  // A fresh profile folder for every run.
  stand.browser = await playwright.chromium.launchPersistentContext(path.join(stand.arbeit, 'profil'), {
    executablePath: CHROMIUM,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  stand.seite = async (adresse) => {
    const p = await stand.browser.newPage();
    await p.setViewportSize({ width: 1200, height: 760 });
    const fehler = [];
    p.on('pageerror', (e) => fehler.push(String(e)));
    await p.addInitScript(bruecke);
    await p.goto(stand.basis + adresse);
    p.fehler = fehler;
    return p;
  };
  stand.ende = async () => {
    stand.endet = true;
    if (stand.browser) await stand.browser.close();
    try { await fetch(stand.basis + '/__ende', { method: 'POST' }); } catch (e) { stand.server.kill(); }
    fs.rmSync(stand.arbeit, { recursive: true, force: true });
  };
  return stand;
}

async function bild(p, name) {
  fs.mkdirSync(ARTEFAKTE, { recursive: true });
  await p.screenshot({ path: path.join(ARTEFAKTE, name + '.png') });
}

async function warte(bedingung, ms = 5000) {
  const ende = Date.now() + ms;
  for (;;) {
    const r = await bedingung();
    if (r) return r;
    if (Date.now() > ende) throw new Error('timed out');
    await new Promise((ok) => setTimeout(ok, 50));
  }
}

// Requests to a device server whose address basis() gives: a POST, the value of a script
// expression, the device's parameter values, one native call.
function geraetAnfragen(basis) {
  const post = async (pfad, body) => fetch(basis() + pfad, { method: 'POST', body: body || '' });
  return {
    post,
    skript: async (code) => (await post('/__auswerten', code)).json(),
    werte: async () => (await (await fetch(basis() + '/__stand')).json()).werte,
    nativ: async (name, ...a) => (await post('/__nativ/' + name, JSON.stringify(a))).json(),
  };
}

// Does aktion until bedingung holds: a device with a start program installs it once its
// worker is ready, which on a busy machine can come after a page's first edit and undo it.
async function bis(aktion, bedingung) {
  for (let i = 0; i < 8; i++) {
    await aktion();
    try { return await warte(bedingung, 2500); } catch (e) { /* once more */ }
  }
  throw new Error('the script never showed the edit');
}

module.exports = { fehlt, starte, bild, warte, geraetAnfragen, bis };
