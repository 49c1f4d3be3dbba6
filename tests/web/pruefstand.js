// What the page tests share: a loopback test server and headless Chromium with the
// browser bridge, pages with their script errors, screenshots and polling for a state.
'use strict';
const { spawn } = require('node:child_process');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ARTEFAKTE = process.env.VYX_SEITEN_ARTEFAKTE || path.join(__dirname, 'artifacts');
const CHROMIUM = '/usr/bin/chromium';
let playwright = null;
try { playwright = require('playwright-core'); } catch (e) { /* reported by fehlt() */ }
const bruecke = fs.readFileSync(path.join(__dirname, 'juce-bruecke.js'), 'utf8');
const leinwandProtokoll = fs.readFileSync(path.join(__dirname, 'leinwand-protokoll.js'), 'utf8');

// Every page test follows a leader bus of its own process, which the servers and hosts it
// starts inherit, as the C++ test programs do: on the user's bus a leader that another test
// beside it started reaches the devices a page test drives. A test that names a bus keeps it.
if (!process.env.VYX_LEITERBUS_NAME) {
  const bus = '/vyxtest_seiten_' + process.pid;
  process.env.VYX_LEITERBUS_NAME = bus;
  process.on('exit', () => {
    for (const n of [bus, bus + '_schreiber']) fs.rmSync('/dev/shm' + n, { force: true });
  });
}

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
  // vorLaden(p), when given, runs before the page loads (to route its first calls).
  stand.seite = async (adresse, vorLaden) => {
    const p = await stand.browser.newPage();
    await p.setViewportSize({ width: 1200, height: 760 });
    const fehler = [];
    p.on('pageerror', (e) => fehler.push(String(e)));
    await p.addInitScript(bruecke);
    await p.addInitScript(leinwandProtokoll);
    if (vorLaden) await vorLaden(p);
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

// Waits until the server has answered every native call the page sent so far: the commands
// of the input just given have then reached it, ahead of the test's next request.
async function angekommen(p, ms) {
  const bis = await p.evaluate(() => window.__nativRufe.gesendet());
  await warte(async () => p.evaluate((bis) => ![...window.__nativRufe.offen].some((n) => n <= bis), bis), ms);
}

// Holds back the answers to page p's calls of the polled native name, as a busy page takes
// its answers late: the first answer the server gave for which wann(reply) holds (the
// reply parsed as JSON where it is JSON text) stays on its way until frei(). The pages poll
// again only once an answer has come, so what the test does meanwhile reaches the server
// after that answer was made. naechste() then holds the next answer of any kind as well;
// gehalten() resolves with the reply held; zahl() counts the answers that reached the page.
// ende() lets everything through again.
async function antwortHalten(p, name, wann = () => true) {
  let pruefe = wann, warten = [], gehaltenOk = null, zahl = 0;
  let gehalten = new Promise((ok) => { gehaltenOk = ok; });
  const muster = '**/__nativ/' + name, unterwegs = new Set();
  const weiter = (route) => {
    const f = durch(route).finally(() => unterwegs.delete(f));
    unterwegs.add(f);
    return f;
  };
  const durch = async (route) => {
    const antwort = await route.fetch().catch(() => null);
    if (!antwort) return route.abort().catch(() => { /* the page has closed */ });
    if (pruefe) {
      let inhalt = null;
      try {
        inhalt = (await antwort.json()).ergebnis;
        if (typeof inhalt === 'string') inhalt = JSON.parse(inhalt);
      } catch (e) { /* a plain text reply */ }
      if (pruefe(inhalt)) {
        pruefe = null;
        const ok = gehaltenOk;
        await new Promise((los) => { warten.push(los); ok(inhalt); });
      }
    }
    await route.fulfill({ response: antwort }).then(() => { zahl++; }, () => { /* the page has closed */ });
  };
  await p.route(muster, weiter);
  const alleFrei = () => { warten.splice(0).forEach((los) => los()); };
  return {
    gehalten: () => gehalten,
    zahl: () => zahl,
    frei: alleFrei,
    naechste() {
      gehalten = new Promise((ok) => { gehaltenOk = ok; });
      pruefe = () => true;
      alleFrei();
      return gehalten;
    },
    async ende() {
      pruefe = null;
      alleFrei();
      await Promise.all([...unterwegs]);
      await p.unroute(muster, weiter).catch(() => { /* the page has closed */ });
    },
  };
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

// What covers or cuts off what on a page built by the shared frame (texts, one a fault):
// two controls whose boxes overlap, a label, value or button whose text does not fit its
// box or is cut by a clipping parent. Checked at each zoom step's window size, since text
// sizes do not scale exactly with the page.
// Waits until the page has taken a new window size: Chromium sends "resize" with a later
// frame, and on a loaded machine a box read before it still has the old scale.
async function gesetzt(p, w, h) {
  await p.waitForFunction(([w, h]) => window.innerWidth === w && window.innerHeight === h, [w, h], { timeout: 20000 });
  await p.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
}

// seitenZoom: the page does not scale itself; its editor sets the document's zoom to the
// window's share of 1280 page pixels, as the sequencer pages' editor does.
const ZOOMFENSTER = [[960, 600], [1280, 800], [1600, 1000], [1920, 1200]];
// A page with a frame of its own names it in teile: {seite, teile, texte}, the selectors of
// its surface, its controls' boxes and its texts.
const FRAME_TEILE = {
  seite: '.ms-seite',
  teile: '.ms-kopf .titel, .ms-programme, .ms-zoom, .seq-kanal, .ms-gruppentitel, ' +
    '.ms-zelle > .zq-regler, .ms-zelle > .ms-label, .ms-zelle > .ms-wert, .ms-zelle > .zq-gruppe, .ms-zelle > .zq-auswahl',
  texte: '.ms-label, .ms-wert, .ms-gruppentitel, .ms-name, .ms-pille, .zq-knopf, .zq-auswahl',
};
async function flaechenFehler(p, { seitenZoom = false, teile = FRAME_TEILE } = {}) {
  const fehler = [];
  const vorher = p.viewportSize();
  for (const [w, h] of ZOOMFENSTER) {
    await p.setViewportSize({ width: w, height: h });
    await gesetzt(p, w, h);
    if (seitenZoom) await p.evaluate((z) => { document.documentElement.style.zoom = z; }, (w / 1280).toFixed(3));
    const hier = await p.evaluate((T) => {
      const aus = [];
      const seite = document.querySelector(T.seite);
      if (!seite) return ['no page frame'];
      const s = parseFloat(seite.dataset.massstab) || parseFloat(document.documentElement.style.zoom) || 1;
      const sichtbar = (e) => { const r = e.getBoundingClientRect(); return r.width > 0 && r.height > 0 && getComputedStyle(e).visibility !== 'hidden'; };
      const name = (e) => (e.closest('[data-id]') ? e.closest('[data-id]').dataset.id + ' ' : '') + e.className + ' "' + (e.textContent || '').trim().slice(0, 24) + '"';
      // The part of a box that shows: what a scrolling or clipping parent hides of it
      // covers nothing (null when nothing shows).
      const gezeigt = (e) => {
        const r = e.getBoundingClientRect();
        let l = r.left, o = r.top, re = r.right, u = r.bottom;
        for (let q = e.parentElement; q && q !== document.body; q = q.parentElement) {
          const st = getComputedStyle(q);
          if (!/auto|scroll|hidden|clip/.test(st.overflowX + st.overflowY)) continue;
          const k = q.getBoundingClientRect();
          l = Math.max(l, k.left); o = Math.max(o, k.top); re = Math.min(re, k.right); u = Math.min(u, k.bottom);
        }
        return re - l > 0 && u - o > 0 ? { left: l, top: o, right: re, bottom: u } : null;
      };
      // The controls outside the picture, each with the part of its box that shows.
      const teile = [...seite.querySelectorAll(T.teile)]
        .filter((e) => !e.closest('.ms-bild') && sichtbar(e) && gezeigt(e));
      const kasten = teile.map(gezeigt);
      const tol = 0.5;
      for (let i = 0; i < teile.length; i++) {
        for (let j = i + 1; j < teile.length; j++) {
          const a = kasten[i], b = kasten[j];
          const x = Math.min(a.right, b.right) - Math.max(a.left, b.left), y = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
          if (x > tol && y > tol) aus.push('overlap: ' + name(teile[i]) + ' / ' + name(teile[j]) + ' by ' + x.toFixed(1) + ' x ' + y.toFixed(1));
        }
      }
      // Two labels side by side on one line read as one when less than a word's gap
      // (7 page pixels) lies between their texts.
      const labels = [...seite.querySelectorAll('.ms-label')].filter((e) => !e.closest('.ms-bild') && sichtbar(e) && gezeigt(e) && (e.textContent || '').trim())
        .map((e) => { const r = document.createRange(); r.selectNodeContents(e); return { e, t: r.getBoundingClientRect() }; });
      for (let i = 0; i < labels.length; i++) {
        for (let j = i + 1; j < labels.length; j++) {
          const a = labels[i].t, b = labels[j].t;
          if (Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) < 0.5 * Math.min(a.height, b.height)) continue;
          const luecke = Math.max(a.left, b.left) - Math.min(a.right, b.right);
          if (luecke < 7 * s) aus.push('labels run together: ' + name(labels[i].e) + ' / ' + name(labels[j].e) + ' ' + (luecke / s).toFixed(1) + ' px apart');
        }
      }
      // Every text against its own box and against each parent that clips (a scrolling
      // area is not counted: what it hides can be scrolled to).
      const texte = [...seite.querySelectorAll(T.texte)]
        .filter((e) => !e.closest('.ms-bild') && sichtbar(e) && (e.textContent || '').trim());
      for (const e of texte) {
        const r = document.createRange();
        r.selectNodeContents(e);
        const t = r.getBoundingClientRect();
        const rahmen = [e];
        for (let q = e.parentElement; q && q !== document.body; q = q.parentElement) {
          const st = getComputedStyle(q);
          if (/auto|scroll/.test(st.overflowX + st.overflowY)) break;
          if (/hidden|clip/.test(st.overflowX + st.overflowY)) rahmen.push(q);
        }
        for (const q of rahmen) {
          const k = q.getBoundingClientRect(), st = getComputedStyle(q);
          // The text's own box counts without its border.
          const rand = q === e ? { l: parseFloat(st.borderLeftWidth) * s, r: parseFloat(st.borderRightWidth) * s, o: parseFloat(st.borderTopWidth) * s, u: parseFloat(st.borderBottomWidth) * s }
            : { l: 0, r: 0, o: 0, u: 0 };
          const ueber = Math.max(k.left + rand.l - t.left, t.right - (k.right - rand.r), k.top + rand.o - t.top, t.bottom - (k.bottom - rand.u));
          if (ueber > 1) { aus.push('clipped by ' + (q === e ? 'its box' : q.className) + ': ' + name(e) + ' by ' + ueber.toFixed(1)); break; }
        }
        if (e.scrollWidth > e.clientWidth + 1 && /hidden|clip/.test(getComputedStyle(e).overflowX)) aus.push('cut: ' + name(e));
      }
      return aus;
    }, teile);
    for (const f of hier) fehler.push(w + 'x' + h + ' ' + f);
  }
  if (seitenZoom) await p.evaluate(() => { document.documentElement.style.zoom = ''; });
  if (vorher) { await p.setViewportSize(vorher); await gesetzt(p, vorher.width, vorher.height); }
  return fehler;
}

// What a page's canvases draw over each other (texts, one a fault), from the last frame
// leinwand-protokoll.js recorded: two texts whose boxes overlap or come closer than a page
// pixel, two outlined boxes (drawn buttons) that overlap by more than a pixel without one
// holding the other (boxes in the canvas's pixels), and any drawing in the bands leer names.
async function bildFehler(p, leer = []) {
  return p.evaluate((leer) => {
    const aus = [];
    // Bands of the page's picture (its first canvas, in its drawing's pixels: x0, y0, x1, y1)
    // that only its ground may fill: a curve of a chart that runs past its edges shows there.
    const bildCv = document.querySelector('.ms-bild canvas');
    for (const [x0, y0, x1, y1] of leer) {
      if (!bildCv) { aus.push('no picture for its empty bands'); break; }
      const m = bildCv.getContext('2d').getTransform(), d = bildCv.getContext('2d').getImageData(Math.round(x0 * m.a), Math.round(y0 * m.d),
        Math.round((x1 - x0) * m.a), Math.round((y1 - y0) * m.d)).data;
      let fremd = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] !== d[0] || d[i + 1] !== d[1] || d[i + 2] !== d[2]) fremd++;
      if (fremd) aus.push('picture: ' + fremd + ' pixels drawn in the empty band ' + [x0, y0, x1, y1].join(','));
    }
    for (const [n, cv] of [...document.querySelectorAll('canvas')].entries()) {
      const pr = cv.__prot;
      if (!pr || !cv.getBoundingClientRect().width) continue;
      const px = cv.width / cv.getBoundingClientRect().width * (parseFloat(document.documentElement.style.zoom) || 1);
      const wo = 'canvas ' + n + (cv.closest('[data-ansicht]') ? ' of ' + cv.closest('[data-ansicht]').dataset.ansicht : '');
      const texte = pr.texte.filter((t) => t.k && t.k.r > t.k.l && t.k.u > t.k.o);
      for (let i = 0; i < texte.length; i++) {
        for (let j = i + 1; j < texte.length; j++) {
          const a = texte[i].k, b = texte[j].k;
          if (a.l === b.l && a.o === b.o && texte[i].text === texte[j].text) continue;
          const x = Math.min(a.r, b.r) - Math.max(a.l, b.l), y = Math.min(a.u, b.u) - Math.max(a.o, b.o);
          if (x > 0 && y > -1 * px) aus.push(wo + ': texts touch: "' + texte[i].text + '" / "' + texte[j].text + '"');
        }
      }
      // Outlined boxes (drawn buttons) that overlap without one holding the other.
      const rahmen = pr.rahmen.filter((k) => k && k.r > k.l && k.u > k.o);
      const haelt = (a, b) => a.l <= b.l + 0.5 && a.o <= b.o + 0.5 && a.r >= b.r - 0.5 && a.u >= b.u - 0.5;
      const ort = (k) => [k.l, k.o, k.r, k.u].map((v) => Math.round(v / px)).join(',');
      for (let i = 0; i < rahmen.length; i++) {
        for (let j = i + 1; j < rahmen.length; j++) {
          const a = rahmen[i], b = rahmen[j];
          const x = Math.min(a.r, b.r) - Math.max(a.l, b.l), y = Math.min(a.u, b.u) - Math.max(a.o, b.o);
          if (x > px && y > px && !haelt(a, b) && !haelt(b, a)) aus.push(wo + ': boxes overlap: ' + ort(a) + ' / ' + ort(b));
        }
      }
    }
    return [...new Set(aus)];
  }, leer);
}

// Parameters without a control a person can reach (texts, one a fault): for each id the
// control that carries it as data-id must show at least half its box inside the window once
// it is scrolled into view, through every scrolling or clipping parent.
async function erreichbarFehler(p, ids) {
  return p.evaluate((ids) => {
    const aus = [];
    for (const id of ids) {
      const e = document.querySelector('.ms-zelle[data-id="' + CSS.escape(id) + '"]');
      if (!e) { aus.push('no control: ' + id); continue; }
      e.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const r = e.getBoundingClientRect();
      let l = Math.max(r.left, 0), o = Math.max(r.top, 0), re = Math.min(r.right, window.innerWidth), u = Math.min(r.bottom, window.innerHeight);
      for (let q = e.parentElement; q && q !== document.body; q = q.parentElement) {
        const st = getComputedStyle(q);
        if (!/auto|scroll|hidden|clip/.test(st.overflowX + st.overflowY)) continue;
        const k = q.getBoundingClientRect();
        l = Math.max(l, k.left); o = Math.max(o, k.top); re = Math.min(re, k.right); u = Math.min(u, k.bottom);
      }
      const flaeche = Math.max(0, re - l) * Math.max(0, u - o);
      if (!(r.width > 0 && r.height > 0) || flaeche < 0.5 * r.width * r.height) aus.push('out of reach: ' + id);
    }
    // Back to the top, as the page opened.
    for (const q of document.querySelectorAll('*')) if (q.scrollTop) q.scrollTop = 0;
    return aus;
  }, ids);
}

// Choice controls that do not show a label (texts, one a fault): a button row with no
// chosen button or an empty one, a menu without a word, and a row a person knows as a
// choice drawn as a knob with a bare whole number: a root, key or scale, or a mute or
// follow switch of two steps.
const WAHLZEILEN = /^(root|root note|key|scale)$/i, SCHALTER = /^(mute|follow|follow tessick)$/i;
async function wahlFehler(p) {
  return p.evaluate((muster) => {
    const aus = [];
    const name = (z) => z.dataset.id + ' "' + (z.querySelector('.ms-label')?.textContent || '').trim() + '"';
    for (const z of document.querySelectorAll('.ms-zelle')) {
      if (z.closest('.ms-bild')) continue;
      const label = z.querySelector('.ms-label')?.dataset.text || '';
      const gruppe = z.querySelector('.zq-gruppe'), menue = z.querySelector('.zq-auswahl');
      if (gruppe) {
        const an = [...gruppe.querySelectorAll('.zq-knopf.an')];
        if (an.length !== 1) aus.push('no chosen button: ' + name(z));
        if ([...gruppe.querySelectorAll('.zq-knopf')].some((k) => !k.textContent.trim())) aus.push('a button without a word: ' + name(z));
      } else if (menue) {
        if (!menue.textContent.replace('\u25be', '').trim()) aus.push('a menu without a word: ' + name(z));
      } else {
        // A value with its unit (a root offset in semitones) or a fraction is a number by its nature.
        const wert = (z.querySelector('.ms-wert')?.textContent || '').trim();
        const wahl = new RegExp(muster[0], 'i').test(label.trim()) || (new RegExp(muster[1], 'i').test(label.trim()) && z.dataset.stufen === '2');
        if (wahl && /^-?[0-9]+$/.test(wert)) aus.push('a choice shown as a number: ' + name(z) + ' ' + wert);
      }
    }
    return aus;
  }, [WAHLZEILEN.source, SCHALTER.source]);
}

// The largest block of pixels of exactly one colour in an 8-bit RGB(A) PNG, as {x, y, w, h}
// of the longest run in a row and the number of rows it repeats in. Pure black by default:
// a window area nothing painted (every page and editor paints its own dark colours, never
// #000); a page's flat ground colour finds where its textured surface does not reach.
function schwarzerFleck(datei, farbe = [0, 0, 0]) {
  const zlib = require('node:zlib');
  const d = fs.readFileSync(datei);
  let o = 8, breite = 0, hoehe = 0, art = 0;
  const teile = [];
  while (o < d.length) {
    const n = d.readUInt32BE(o), typ = d.toString('latin1', o + 4, o + 8);
    if (typ === 'IHDR') { breite = d.readUInt32BE(o + 8); hoehe = d.readUInt32BE(o + 12); art = d[o + 17]; }
    if (typ === 'IDAT') teile.push(d.subarray(o + 8, o + 8 + n));
    o += 12 + n;
  }
  const bpp = art === 6 ? 4 : 3, zeile = breite * bpp, roh = zlib.inflateSync(Buffer.concat(teile));
  let vorige = Buffer.alloc(zeile), best = { x: 0, y: 0, w: 0, h: 0 }, lauf = null;
  for (let y = 0; y < hoehe; y++) {
    const f = roh[y * (zeile + 1)], z = Buffer.from(roh.subarray(y * (zeile + 1) + 1, (y + 1) * (zeile + 1)));
    for (let i = 0; i < zeile; i++) {
      const a = i >= bpp ? z[i - bpp] : 0, b = vorige[i], c = i >= bpp ? vorige[i - bpp] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      z[i] = (z[i] + [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][f]) & 255;
    }
    let x0 = 0, bester = { x: 0, w: 0 };
    for (let x = 0; x <= breite; x++) {
      const schwarz = x < breite && z[x * bpp] === farbe[0] && z[x * bpp + 1] === farbe[1] && z[x * bpp + 2] === farbe[2];
      if (!schwarz) { if (x - x0 > bester.w) bester = { x: x0, w: x - x0 }; x0 = x + 1; }
    }
    lauf = bester.w >= 8 && lauf && lauf.x === bester.x && lauf.w === bester.w ? { ...lauf, h: lauf.h + 1 } : { x: bester.x, y, w: bester.w, h: 1 };
    if (lauf.w * lauf.h > best.w * best.h) best = lauf;
    vorige = z;
  }
  return best;
}

// The picture's width and height, read from its PNG header.
function bildMasse(datei) {
  const d = fs.readFileSync(datei);
  return { breite: d.readUInt32BE(16), hoehe: d.readUInt32BE(20) };
}

// One vyx-render under one Xvfb pictures editors one after another, a request line each
// (a fresh instance from its state file, the editor's zoom stored in it): the display, the
// bundle and the editor's browser engine start once instead of once a picture. A picture is
// taken as soon as the page has come into view and painted for a moment; the fixed time is
// only the longest wait. A screen wider than the editor: the pointer rests at its middle,
// and over a page it would raise a tooltip, a black box in an X server without a compositor.
// A request without an answer ends the whole group (an editor's browser child can leave it
// spinning when it closes) and the next request starts a new one, so one hang fails only its
// own picture. display: where this caller's search for a free display number starts (callers
// racing for one number leave an xvfb-run waiting for a server that never came up).
function editorFenster({ render, bundle, display, env }) {
  let dienst = null;
  const beenden = (d) => {
    if (d.ende) return;
    try { process.kill(-d.kind.pid, 'SIGKILL'); } catch (e) { /* already gone */ }
  };
  const starteDienst = () => {
    const kind = spawn('/usr/bin/xvfb-run', ['-a', '-n', String(display), '-s', '-screen 0 3200x2000x24', render, bundle,
      '--editor', '40', '--when-shown', '1', '--editor-requests', '-'],
    { stdio: ['pipe', 'pipe', 'pipe'], detached: true, env: Object.assign({}, process.env, env || {}) });
    const d = { kind, offen: new Map(), ende: false, meldungen: '' };
    let zeilen = '';
    kind.stdout.setEncoding('utf8');
    kind.stdout.on('data', (t) => {
      zeilen += t;
      for (let n; (n = zeilen.indexOf('\n')) >= 0; zeilen = zeilen.slice(n + 1)) {
        const z = zeilen.slice(0, n);
        for (const [bild, warten] of d.offen) {
          if (z === 'done ' + bild) warten.ok();
          else if (z.startsWith('failed ' + bild + ': ')) warten.nein(new Error(z));
          else continue;
          d.offen.delete(bild);
          break;
        }
      }
    });
    kind.stderr.setEncoding('utf8');
    kind.stderr.on('data', (t) => { d.meldungen = (d.meldungen + t).slice(-4000); });
    kind.stdin.on('error', () => { /* reported by the exit below */ });
    d.beendet = new Promise((ok) => kind.on('exit', (code, sig) => {
      d.ende = true;
      for (const w of d.offen.values()) w.nein(new Error('vyx-render ended (code ' + code + ', signal ' + sig + '): ' + d.meldungen));
      d.offen.clear();
      ok();
    }));
    return d;
  };
  return {
    bild(zustand, aus) {
      if (!dienst || dienst.ende) dienst = starteDienst();
      const d = dienst;
      fs.rmSync(aus, { force: true });
      fs.mkdirSync(path.dirname(aus), { recursive: true });
      return new Promise((ok, nein) => {
        const frist = setTimeout(() => {
          nein(new Error('no answer for ' + aus + ' within 120 s'));
          d.offen.delete(aus);
          beenden(d);
        }, 120000);
        d.offen.set(aus, { ok: () => { clearTimeout(frist); ok(); }, nein: (e) => { clearTimeout(frist); nein(e); } });
        d.kind.stdin.write(zustand + '\t' + aus + '\n');
      });
    },
    async ende() {
      const d = dienst;
      if (!d || d.ende) return;
      d.kind.stdin.end();
      const zeit = setTimeout(() => beenden(d), 30000);
      await d.beendet;
      clearTimeout(zeit);
    },
  };
}

// An editor picture a person would accept: saved, as wide as its zoom makes the window,
// and every pixel painted (no block of pure black).
function editorBildPruefen(aus, breite) {
  assert.ok(fs.existsSync(aus) && fs.statSync(aus).size > 10000, 'a picture of the editor was saved: ' + aus);
  assert.strictEqual(bildMasse(aus).breite, breite, path.basename(aus) + ': the window is as wide as its zoom makes it');
  const fleck = schwarzerFleck(aus);
  assert.ok(fleck.w * fleck.h < 200, path.basename(aus) + ': an unpainted block in the editor: ' + JSON.stringify(fleck));
}

// Where the pictures are kept for a person to look at.
const artefakt = (name) => path.join(ARTEFAKTE, name);

// A mono 16-bit WAV file of n samples of a sine at 48 kHz, for pages and editors to load.
function wavDatei(n = 4800) {
  const b = Buffer.alloc(44 + 2 * n);
  b.write('RIFF', 0); b.writeUInt32LE(36 + 2 * n, 4); b.write('WAVEfmt ', 8); b.writeUInt32LE(16, 16); b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22); b.writeUInt32LE(48000, 24); b.writeUInt32LE(96000, 28); b.writeUInt16LE(2, 32); b.writeUInt16LE(16, 34);
  b.write('data', 36); b.writeUInt32LE(2 * n, 40);
  for (let i = 0; i < n; i++) b.writeInt16LE(Math.round(8000 * Math.sin(i * 0.05)), 44 + 2 * i);
  return b;
}

module.exports = { wavDatei, fehlt, starte, bild, warte, angekommen, antwortHalten, geraetAnfragen, bis, flaechenFehler, wahlFehler, erreichbarFehler, bildFehler, schwarzerFleck, bildMasse,
  editorFenster, editorBildPruefen, artefakt };
