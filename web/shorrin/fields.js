// Drawing of the instrument's page: the motion worlds, the sound engines and the small
// pictures. Pure functions over a canvas and the page state; hit tests share the layouts.
const FARBE = { grund: '#120c07', karte: '#1c140e', linie: '#362c24', creme: '#f8eace', leise: '#b1a291',
  pink: '#ff21b6', lime: '#a1f400', cyan: '#00dffd', rot: '#ff001d' };
export const SCHICHT_FARBE = [FARBE.pink, FARBE.cyan];

// Sizes the canvas to its on-screen size times the device pixel ratio and the page scale;
// returns the context drawing in CSS pixels of the layout.
export function fit(cv, skala) {
  const dpr = (window.devicePixelRatio || 1) * (skala || 1);
  const w = cv.clientWidth || 1, h = cv.clientHeight || 1;
  const bw = Math.max(1, Math.round(w * dpr)), bh = Math.max(1, Math.round(h * dpr));
  if (cv.width !== bw || cv.height !== bh) { cv.width = bw; cv.height = bh; }
  const c = cv.getContext('2d');
  c.setTransform(dpr, 0, 0, dpr, 0, 0);
  return { c, w, h };
}

// A gravity body is drawn (and can be thrown) once it holds some level or moves.
export function visibleGravityBody(p) {
  return !!p && (p[4] > 0.02 || Math.abs(p[2]) + Math.abs(p[3]) > 0.002 || p[10] === true);
}

function rasterBild(c, welt, w, h, farbe) {
  if (!welt.grid || !welt.width) return;
  let bytes;
  try { bytes = atob(welt.grid); } catch (e) { return; }
  const cols = welt.width, rows = Math.floor(bytes.length / cols);
  if (!rows) return;
  const cw = w / cols, ch = h / rows;
  c.fillStyle = farbe;
  for (let r = 0; r < rows; r++)
    for (let k = 0; k < cols; k++) {
      const v = bytes.charCodeAt(r * cols + k) / 255;
      if (v < 0.04) continue;
      c.globalAlpha = Math.min(0.85, v);
      c.fillRect(k * cw, r * ch, cw + 0.5, ch + 0.5);
    }
  c.globalAlpha = 1;
}

// One layer's motion world: grid, flow, edges, anchors, objects, the trigger line.
export function motion(c, w, h, welt, o) {
  o = o || {};
  const farbe = SCHICHT_FARBE[o.schicht || 0];
  c.fillStyle = FARBE.karte;
  c.fillRect(0, 0, w, h);
  c.strokeStyle = FARBE.linie;
  c.lineWidth = 1;
  for (let i = 1; i < 8; i++) {
    c.beginPath(); c.moveTo(i * w / 8, 0); c.lineTo(i * w / 8, h); c.stroke();
    c.beginPath(); c.moveTo(0, i * h / 8); c.lineTo(w, i * h / 8); c.stroke();
  }
  if (!welt) return;
  rasterBild(c, welt, w, h, farbe);
  if (Array.isArray(welt.vectors)) {
    c.strokeStyle = FARBE.leise;
    welt.vectors.forEach((v, n) => {
      const x = ((n % 14) + 0.5) * w / 14, y = (Math.floor(n / 14) + 0.5) * h / 9;
      c.beginPath(); c.moveTo(x, y); c.lineTo(x + v[0] * 14, y + v[1] * 14); c.stroke();
    });
  }
  c.strokeStyle = farbe;
  (welt.edges || []).forEach((e) => {
    c.globalAlpha = 0.25 + 0.75 * Math.max(0, Math.min(1, e[4]));
    c.beginPath(); c.moveTo(e[0] * w, e[1] * h); c.lineTo(e[2] * w, e[3] * h); c.stroke();
  });
  c.globalAlpha = 1;
  (welt.anchors || []).forEach((a, n) => {
    c.strokeStyle = FARBE.lime;
    c.lineWidth = 2;
    c.beginPath(); c.arc(a[0] * w, a[1] * h, 9, 0, 2 * Math.PI); c.stroke();
    c.fillStyle = FARBE.lime;
    c.font = '700 10px "Space Grotesk", sans-serif';
    c.fillText(String(n + 1), a[0] * w + 11, a[1] * h - 8);
  });
  c.lineWidth = 1;
  (welt.p || []).forEach((p, n) => {
    if (welt.mode === 0 && !visibleGravityBody(p)) return;
    const r = 3 + 5 * Math.max(0, Math.min(1, p[4] || p[5] || 0));
    const klingt = welt.bindings && welt.bindings[n] >= 0;
    c.fillStyle = klingt ? FARBE.creme : farbe;
    c.globalAlpha = 0.5 + 0.5 * Math.max(0, Math.min(1, p[5]));
    c.beginPath(); c.arc(p[0] * w, p[1] * h, r, 0, 2 * Math.PI); c.fill();
    if (n === o.gewaehlt) { c.globalAlpha = 1; c.strokeStyle = FARBE.creme; c.beginPath(); c.arc(p[0] * w, p[1] * h, r + 4, 0, 2 * Math.PI); c.stroke(); }
  });
  c.globalAlpha = 1;
  if (o.linie) {
    const s = o.linie;
    c.strokeStyle = FARBE.creme;
    c.setLineDash([6, 4]);
    c.lineWidth = 2;
    c.beginPath(); c.moveTo(s[0] * w, s[1] * h); c.lineTo(s[2] * w, s[3] * h); c.stroke();
    c.setLineDash([]);
    [0, 1].forEach((k) => {
      c.fillStyle = k === o.griff ? FARBE.pink : FARBE.creme;
      c.fillRect(s[2 * k] * w - 5, s[2 * k + 1] * h - 5, 10, 10);
    });
    c.lineWidth = 1;
  }
}

// The source's own picture behind the scope: its rendered curves (the feedback
// oscillator's two states against each other, the other sources' output over time) and
// the physical model's mode ratios as marks along the bottom edge.
function quellBild(c, w, h, form, farbe) {
  const l = Array.isArray(form.left) ? form.left : [], r = Array.isArray(form.right) ? form.right : [];
  const n = Math.min(l.length, r.length);
  if (n > 1) {
    let spitze = 1e-6;
    for (let i = 0; i < n; i++) spitze = Math.max(spitze, Math.abs(l[i]), Math.abs(r[i]));
    const s = 1 / spitze;
    c.save();
    c.strokeStyle = farbe;
    c.globalAlpha = 0.35;
    c.lineWidth = 1.5;
    c.beginPath();
    if (form.kreis) {
      const m = Math.min(w, h) * 0.4;
      for (let i = 0; i < n; i++) {
        const x = w / 2 + l[i] * s * m, y = h / 2 - r[i] * s * m;
        i ? c.lineTo(x, y) : c.moveTo(x, y);
      }
    } else {
      for (let i = 0; i < n; i++) {
        const x = i * w / (n - 1), y = h / 2 - (l[i] + r[i]) * 0.5 * s * h * 0.36;
        i ? c.lineTo(x, y) : c.moveTo(x, y);
      }
    }
    c.stroke();
    c.restore();
  }
  const moden = Array.isArray(form.modes) ? form.modes.filter((v) => Number.isFinite(v) && v > 0) : [];
  if (moden.length) {
    // Ratios 1..32 on a log axis, each mark as high as it is low in the series.
    const hoch = Math.log(Math.max(32, ...moden));
    c.fillStyle = FARBE.lime;
    c.font = '500 9px "Space Grotesk", sans-serif';
    c.textAlign = 'center';
    let frei = -1e9;
    moden.forEach((v, i) => {
      const x = 10 + (w - 20) * Math.log(v) / hoch, a = h * (0.22 - 0.018 * i);
      c.globalAlpha = 0.8;
      c.fillRect(x - 1, h - 14 - a, 2, a);
      c.globalAlpha = 1;
      // A ratio close to the one before keeps its mark without a number over it.
      if (x - frei >= 28) { c.fillText(v.toFixed(2), Math.max(14, x), h - 3); frei = x; }
    });
    c.textAlign = 'start';
    c.globalAlpha = 1;
  }
}

// A layer's sound engine: the source's picture, the scope of its output and, for the
// sampler, the waveform.
export function sound(c, w, h, welt, o) {
  o = o || {};
  const farbe = SCHICHT_FARBE[o.schicht || 0];
  c.fillStyle = FARBE.karte;
  c.fillRect(0, 0, w, h);
  if (!welt) return;
  if (welt.shape && typeof welt.shape === 'object') quellBild(c, w, h, Object.assign({ kreis: o.typ === 2 }, welt.shape), farbe);
  if (Array.isArray(welt.wave) && welt.wave.length) {
    c.fillStyle = FARBE.linie;
    const n = welt.wave.length;
    welt.wave.forEach((v, i) => { const a = Math.min(1, Math.abs(v)) * h * 0.45; c.fillRect(i * w / n, h / 2 - a, w / n + 0.5, 2 * a); });
    if (o.start != null) {
      c.fillStyle = FARBE.lime;
      c.fillRect(o.start * w - 1, 0, 2, h);
      c.fillRect(o.ende * w - 1, 0, 2, h);
    }
  }
  const s = welt.scope || [];
  c.strokeStyle = farbe;
  c.lineWidth = 2;
  c.beginPath();
  s.forEach((v, i) => { const x = i * w / Math.max(1, s.length - 1), y = h / 2 - Math.max(-1, Math.min(1, v)) * h * 0.42; i ? c.lineTo(x, y) : c.moveTo(x, y); });
  c.stroke();
  c.lineWidth = 1;
  if (o.achsen) {
    c.fillStyle = FARBE.creme;
    c.beginPath(); c.arc(o.achsen[0] * w, (1 - o.achsen[1]) * h, 7, 0, 2 * Math.PI); c.fill();
  }
}

// Where the envelope's points lie for (attack, decay, sustain, release) on w x h.
export function adsrLayout(a, d, s, r, w, h) {
  const m = 6, iw = w - 12;
  const aw = 0.06 + 0.24 * Math.sqrt(Math.max(0, Math.min(1, a / 5)));
  const dw = 0.08 + 0.24 * Math.sqrt(Math.max(0, Math.min(1, d / 5)));
  const rw = 0.08 + 0.28 * Math.sqrt(Math.max(0, Math.min(1, r / 8)));
  const sy = (0.86 - 0.7 * Math.max(0, Math.min(1, s))) * h;
  const x0 = m, xa = m + aw * iw, xd = m + (aw + dw) * iw;
  const xr = Math.max(xd + 12, m + (1 - rw) * iw);
  return [[x0, 0.86 * h], [xa, 0.16 * h], [xd, sy], [xr, sy], [m + iw, 0.86 * h]];
}

// Small pictures: a level bar and an envelope.
export const mini = {
  huelle(c, w, h, adsr, farbe) {
    c.clearRect(0, 0, w, h);
    const p = adsrLayout(adsr[0], adsr[1], adsr[2], adsr[3], w, h);
    c.strokeStyle = farbe || FARBE.pink;
    c.lineWidth = 2;
    c.beginPath();
    p.forEach((q, i) => (i ? c.lineTo(q[0], q[1]) : c.moveTo(q[0], q[1])));
    c.stroke();
    c.fillStyle = FARBE.creme;
    [1, 2, 3].forEach((i) => { c.beginPath(); c.arc(p[i][0], p[i][1], 4, 0, 2 * Math.PI); c.fill(); });
    c.lineWidth = 1;
  },
  pegel(c, w, h, werte) {
    c.clearRect(0, 0, w, h);
    werte.forEach((v, i) => {
      const db = 20 * Math.log10(Math.max(1e-5, v));
      const a = Math.max(0, Math.min(1, (db + 60) / 60));
      c.fillStyle = FARBE.linie;
      c.fillRect(0, i * h / werte.length + 1, w, h / werte.length - 2);
      c.fillStyle = a > 0.95 ? FARBE.rot : i === 2 ? FARBE.lime : SCHICHT_FARBE[i];
      c.fillRect(0, i * h / werte.length + 1, a * w, h / werte.length - 2);
    });
  },
};
