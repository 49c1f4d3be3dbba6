// One audio file to one 404-byte index record: levels, a pitch-class histogram and coarse
// profile from phase-refined spectral peaks, fundamental and stability, register, tuning,
// onset density and tempo, a sound class, flags and a key from the file's name and folders,
// and (through the key model when there is one) a key posterior and the key.
'use strict';

const { readAudio, resampleHQ, gcd } = require("./vyx_audio.js");
const { fft } = require("./vyx_fft.js");

const SR = 22050, MAX_SEK = 60, NFFT = 4096, SHIFT = 2, BMIN = 9, KOPF = 32, REC = 404;
const O_HIST = 0, O_GROB = 240, O_F0 = 336, O_STAB = 340, O_LAGE = 344, O_DAUER = 348, O_TEMPO = 352,
      O_PEGEL = 356, O_SPITZE = 360, O_STIMM = 364, O_DICHTE = 368, O_KLASSE = 372, O_FLAGS = 373,
      O_NKEY = 374, O_NMODE = 375, O_POST = 376, O_TON = 400, O_TMODUS = 401, O_TKONF = 402, O_TQUELLE = 403;
const F_BASS = 1, F_DRUM = 2, F_PAD = 4, F_VOX = 8, F_ONE = 16, F_LOOP = 32, F_NAMEBPM = 64, F_STUMM = 128;
const ELTERN_DRUM = 256;
const Q_NONE = 0, Q_AUDIO = 1, Q_NAME = 2;
const NAME_MARGE = 0.08, HINT_STUETZT = 1, HINT_WIDERSPRICHT = 2;
const ENDUNGEN = new Set([".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg"]);

function woerter(t) { return new Set(t.split(" ")); }
const W_DRUM = woerter("kick kicks snare snares hat hats hihat hihats hh perc percs percussion drum drums clap claps tom toms cymbal cymbals shaker shakers rim rimshot crash ride snr bd sd conga bongo tambourine cowbell break breaks breakbeat");
const W_PAD = woerter("pad pads atmo atmos atmosphere atmospheres drone drones ambient texture textures soundscape");
const W_VOX = woerter("vox vocal vocals voice voices acapella acappella choir vocoder");
const W_BASS = woerter("bass sub 808 bassline bassloop");
const NOTEN = { C: 0, D: 2, E: 4, F: 5, G: 7, A: 9, B: 11 };
const MODE_WORT = { major: 1, maj: 1, dur: 1, minor: 2, min: 2, moll: 2, m: 2 };

// ---- helpers -------------------------------------------------------------------------------
function rint(x) {
    const f = Math.floor(x), d = x - f;
    if (d > 0.5) return f + 1;
    if (d < 0.5) return f;
    return f % 2 === 0 ? f : f + 1;
}
function fmod(a, b) { return a - Math.floor(a / b) * b; }
function median(a) {
    if (!a.length) return NaN;
    const s = Array.from(a).sort((x, y) => x - y), m = s.length >> 1;
    return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}
const hannCache = new Map();
function hann(n) {
    let w = hannCache.get(n);
    if (!w) {
        w = new Float64Array(n);
        for (let i = 0; i < n; i++) w[i] = 0.5 - 0.5 * Math.cos(2 * Math.PI * i / n);
        hannCache.set(n, w);
    }
    return w;
}
const f32 = Math.fround;

// The spectra of two real signals from one complex transform of a + i b.
function twoRfft(a, b, N) {
    const re = Float64Array.from(a), im = Float64Array.from(b);
    fft(re, im);
    const h = N >> 1;
    const xr = new Float64Array(h + 1), xi = new Float64Array(h + 1), yr = new Float64Array(h + 1), yi = new Float64Array(h + 1);
    for (let k = 0; k <= h; k++) {
        const m = (N - k) % N;
        xr[k] = (re[k] + re[m]) / 2; xi[k] = (im[k] - im[m]) / 2;
        yr[k] = (im[k] + im[m]) / 2; yi[k] = -(re[k] - re[m]) / 2;
    }
    return [xr, xi, yr, yi];
}
function padFor(len, n, hop, extra) {
    const need = Math.max(n + extra, len + extra);
    const nfr = Math.max(1, Math.ceil((need - n - extra) / hop) + 1);
    return [nfr, (nfr - 1) * hop + n + extra];
}
function gepolstert(y, tot) {
    if (y.length >= tot) return y;
    const z = new Float64Array(tot);
    z.set(y);
    return z;
}
function stemOf(p) {
    const s = String(p), b = s.slice(s.lastIndexOf("/") + 1), i = b.lastIndexOf(".");
    return i > 0 ? b.slice(0, i) : b;
}

// ---- reading -------------------------------------------------------------------------------
function lese(pfad) {
    const r = readAudio(pfad, { maxSec: MAX_SEK });
    if (!(r.total > 0) || !(r.sr > 0)) throw new Error("leer");
    const dauer = r.total / r.sr;
    let y = r.mono.subarray(0, Math.min(r.frames, Math.floor(MAX_SEK * r.sr)));
    // A float file's damaged sample would poison every level and spectrum: it counts as 0.
    for (let i = 0; i < y.length; i++) if (!Number.isFinite(y[i])) y[i] = 0;
    if (r.sr !== SR) {
        const g = gcd(SR, r.sr);
        y = resampleHQ(y, SR / g, r.sr / g);
    }
    return [y, dauer];
}

// ---- names ---------------------------------------------------------------------------------
const TRENNER = /[\s_\-.()[\]{},+~]+/;
function tokens(t, kamel, klein, und) {
    let s = String(t);
    if (kamel) s = s.replace(/([a-z])([A-Z])/g, "$1 $2");
    let teile = s.split(TRENNER);
    if (und) teile = [].concat(...teile.map((x) => x.split("&")));
    teile = teile.filter((x) => x !== "");
    return klein ? teile.map((x) => x.toLowerCase()) : teile;
}
function pfadwoerter(pfad) {
    const teile = String(pfad).split("/").filter((x) => x !== "");
    const name = teile.length ? teile[teile.length - 1] : "";
    const datei = stemOf(name);
    const eltern = teile.slice(Math.max(0, teile.length - 4), teile.length - 1);
    const tf = tokens(datei, true, true), te = [].concat(...eltern.map((e) => tokens(e, true, true)));
    const hat = (liste, w) => liste.some((x) => w.has(x));
    let f = 0;
    if (hat(tf, W_DRUM)) f |= F_DRUM;
    else if (hat(te, W_DRUM)) f |= ELTERN_DRUM;
    if (hat(tf, W_PAD) || hat(te, W_PAD)) f |= F_PAD;
    if (hat(tf, W_VOX) || hat(te, W_VOX)) f |= F_VOX;
    if (hat(tf, W_BASS) || hat(te, W_BASS)) f |= F_BASS;
    const s = [datei].concat(eltern).join(" ").toLowerCase();
    if (/one(shot|[\s_-]shot)/.test(s) || tf.includes("oneshot") || tf.includes("shot") || te.includes("oneshots")) f |= F_ONE;
    if (tf.includes("loop") || tf.includes("loops") || te.includes("loop") || te.includes("loops")) f |= F_LOOP;
    const m = /(?:^|[^0-9])([0-9]{2,3})\s?bpm/i.exec(datei);
    return [f, m ? Number(m[1]) : 0];
}

const MODUS = "(maj|major|min|minor|dur|moll|m|M|Maj|Min|Major|Minor)?";
const ZUSATZ = "(?:7|9|11|13|6|5|sus2|sus4|sus|add[0-9]+|b5|b9|b13)*";
const TONART_TOKEN = new RegExp("^([A-Ga-g])(#|b|\u266f|\u266d)?" + MODUS + ZUSATZ + "$");
function wurzel(buchstabe, zeichen) {
    let r = NOTEN[buchstabe.toUpperCase()];
    if (zeichen === "#" || zeichen === "\u266f") r += 1;
    else if (zeichen === "b" || zeichen === "\u266d") r -= 1;
    return ((r % 12) + 12) % 12;
}
function tonartAusName(stem) {
    const t = tokens(stem, false, false);
    let erster = null;
    for (let i = 0; i < t.length; i++) {
        const m = TONART_TOKEN.exec(t[i]);
        if (!m) continue;
        const wort = m[3];
        if (!wort && m[1] === m[1].toLowerCase()) continue;
        const root = wurzel(m[1], m[2]);
        let modus = 0;
        if (wort === "M") modus = 1;
        else if (wort === "m") modus = 2;
        else if (wort) modus = MODE_WORT[wort.toLowerCase()] || 0;
        else if (i + 1 < t.length) modus = MODE_WORT[t[i + 1].toLowerCase()] || 0;
        if (modus) return [root, modus];
        if (erster === null) erster = [root, 0];
    }
    return erster || [255, 0];
}
const EIND_WORT = { m: 2, min: 2, minor: 2, Min: 2, Minor: 2, maj: 1, Maj: 1, major: 1, Major: 1, dur: 1, moll: 2, mol: 2 };
const EIND_FOLGE = { minor: 2, major: 1, min: 2, maj: 1, moll: 2, dur: 1 };
function tonartEindeutig(stem) {
    const t = tokens(stem, false, false, true);
    let gefunden = null;
    for (let i = 0; i < t.length; i++) {
        const m = /^([A-G])(#|b|\u266f|\u266d)?(.*)$/.exec(t[i]);
        if (!m) continue;
        let modus = 0;
        if (m[3] !== "") {
            if (!Object.prototype.hasOwnProperty.call(EIND_WORT, m[3])) continue;
            modus = EIND_WORT[m[3]];
        } else if (i + 1 < t.length && Object.prototype.hasOwnProperty.call(EIND_FOLGE, t[i + 1].toLowerCase())) {
            modus = EIND_FOLGE[t[i + 1].toLowerCase()];
        } else continue;
        const k = [wurzel(m[1], m[2]), modus];
        if (gefunden && (gefunden[0] !== k[0] || gefunden[1] !== k[1])) return undefined;
        gefunden = k;
    }
    return gefunden || undefined;
}

// ---- name hint -----------------------------------------------------------------------------
let schablonen = null;
function schablone(pc, modus) {
    const stufen = modus === 1 ? [0, 200, 400, 500, 700, 900, 1100] : [0, 200, 300, 500, 700, 800, 1000];
    const v = new Float64Array(240);
    for (const st of stufen) {
        const w = st === 0 ? 1.25 : st === 700 ? 1.12 : 1.0, ziel = st + 100 * pc;
        for (let i = 0; i < 240; i++) {
            const d = Math.abs(fmod(5 * i - ziel + 600, 1200) - 600);
            v[i] += w / 1.25 * Math.exp(-0.5 * (d / 15) * (d / 15));
        }
    }
    for (let i = 0; i < 240; i++) { const x = Math.min(v[i], 1); v[i] = x - 0.5 * (1 - x); }
    return v;
}
function hinweisBits(hist, nkey, nmode) {
    if (nkey === 255) return 0;
    let summe = 0;
    for (let i = 0; i < 240; i++) summe += hist[i];
    if (summe <= 0) return 0;
    if (!schablonen) {
        schablonen = [];
        for (let pc = 0; pc < 12; pc++) schablonen.push(schablone(pc, 1), schablone(pc, 2));
    }
    const h = new Float64Array(240);
    for (let i = 0; i < 240; i++) h[i] = hist[i] / summe;
    const wert = (s) => {
        let best = -Infinity;
        for (let v = -5; v <= 5; v++) {
            let d = 0;
            for (let i = 0; i < 240; i++) d += h[(i - v + 240) % 240] * s[i];
            best = Math.max(best, d - 0.01 * Math.abs(v));
        }
        return best;
    };
    const werte = schablonen.map(wert);
    const name = nmode ? werte[nkey * 2 + nmode - 1] : Math.max(werte[nkey * 2], werte[nkey * 2 + 1]);
    let rang = 1, best = -Infinity;
    for (const w of werte) { if (w > name + 1e-12) rang++; best = Math.max(best, w); }
    if (rang <= 3) return HINT_STUETZT;
    if (rang > 6 && best - name > NAME_MARGE) return HINT_WIDERSPRICHT;
    return 0;
}

// ---- spectral peaks ------------------------------------------------------------------------
function spektrum(y) {
    const hop = y.length < 176400 ? 1024 : 2048;
    const [nfr, tot] = padFor(y.length, NFFT, hop, SHIFT);
    const x = gepolstert(y, tot), w = hann(NFFT);
    const K0 = BMIN, K1 = Math.floor(5000 / (SR / NFFT)), B = K1 - K0 + 1, df = SR / NFFT;
    const mag = new Float32Array(nfr * B), r1 = new Float32Array(nfr * B), i1 = new Float32Array(nfr * B),
          r2 = new Float32Array(nfr * B), i2 = new Float32Array(nfr * B);
    const e = new Float64Array(nfr), fmax = new Float64Array(nfr);
    let gmax = 0, emax = 0;
    const a = new Float64Array(NFFT), b = new Float64Array(NFFT);
    for (let t = 0; t < nfr; t++) {
        const o = t * hop;
        let s = 0;
        for (let i = 0; i < NFFT; i++) { const v = x[o + i]; s += v * v; a[i] = v * w[i]; b[i] = x[o + SHIFT + i] * w[i]; }
        e[t] = s / NFFT;
        emax = Math.max(emax, e[t]);
        const [xr, xi, yr, yi] = twoRfft(a, b, NFFT);
        let fm = 0;
        for (let j = 0; j < B; j++) {
            const k = K0 + j, q = t * B + j;
            mag[q] = Math.hypot(xr[k], xi[k]);
            r1[q] = xr[k]; i1[q] = xi[k]; r2[q] = yr[k]; i2[q] = yi[k];
            fm = Math.max(fm, mag[q]);
        }
        fmax[t] = fm;
        gmax = Math.max(gmax, fm);
    }
    const aktiv = [];
    for (let t = 0; t < nfr; t++) if (e[t] > emax * Math.pow(10, -4.5)) aktiv.push(t);
    let flach = 1;
    if (aktiv.length) {
        let zaehler = 0, nenner = 0;
        for (const t of aktiv) {
            let pm = 0;
            for (let j = 0; j < B; j++) { const p = mag[t * B + j]; pm = Math.max(pm, p * p); }
            pm += 1e-30;
            let ln = 0, mittel = 0;
            for (let j = 0; j < B; j++) { const p = mag[t * B + j], pn = p * p / pm + 1e-10; ln += Math.log(pn); mittel += pn; }
            const fl = Math.exp(ln / B) / (mittel / B);
            zaehler += e[t] * fl;
            nenner += e[t];
        }
        flach = nenner > 0 ? zaehler / nenner : 1;
    }
    const peaks = [];
    if (gmax <= 0 || !aktiv.length) return { peaks, flach };
    for (const t of aktiv) {
        const kand = [];
        for (let j = 1; j < B - 1; j++) {
            const q = t * B + j, p = mag[q];
            if (p > mag[q - 1] && p >= mag[q + 1] && p >= 0.01 * fmax[t] && p >= 0.001 * gmax) kand.push(j);
        }
        kand.sort((u, v) => (mag[t * B + v] - mag[t * B + u]) || (u - v));
        const frame = [];
        for (const j of kand.slice(0, 24)) {
            const q = t * B + j;
            if (!(mag[q] > 0)) continue;
            // arg(X2 conj(X1))
            const re = r2[q] * r1[q] + i2[q] * i1[q], im = i2[q] * r1[q] - r2[q] * i1[q];
            const f = Math.atan2(im, re) * SR / (2 * Math.PI * SHIFT), k = K0 + j;
            if (f > 20 && Math.abs(f - k * df) <= df) frame.push({ f, a: f32(mag[q] / gmax) });
        }
        for (const p of frame) {
            let gedaempft = false;
            for (const u of frame) {
                if (!(u.a > p.a) || !(u.f < p.f)) continue;
                const R = p.f / u.f, m = rint(R);
                if (m >= 2 && m <= 8 && 1200 * Math.abs(Math.log2(R / m)) <= 15) { gedaempft = true; break; }
            }
            peaks.push({ f: p.f, a: p.a, w: Math.sqrt(p.a) * (gedaempft ? 0.3 : 1), t });
        }
    }
    return { peaks, flach };
}

function tonverteilung(peaks) {
    const leer = { hist: new Uint8Array(240), grob: new Float64Array(24), dev: 0, lage: 0 };
    let gesamt = 0;
    for (const p of peaks) gesamt += p.w;
    if (!peaks.length || !(gesamt > 0)) return leer;
    const prof = new Float64Array(1200);
    let sx = 0, sy = 0;
    const midi = [];
    for (const p of peaks) {
        const m = 69 + 12 * Math.log2(p.f / 440), c = 100 * m;
        prof[fmod(rint(c), 1200)] += p.w;
        const phi = 2 * Math.PI * fmod(c, 100) / 100;
        sx += p.w * Math.cos(phi); sy += p.w * Math.sin(phi);
        midi.push({ m, w: p.w, f: p.f });
    }
    const kern = new Float64Array(65);
    let ks = 0;
    for (let d = -32; d <= 32; d++) { kern[d + 32] = Math.exp(-0.5 * (d / 8) * (d / 8)); ks += kern[d + 32]; }
    const glatt = new Float64Array(1200);
    for (let i = 0; i < 1200; i++) {
        if (prof[i] === 0) continue;
        for (let d = -32; d <= 32; d++) glatt[(i + d + 1200) % 1200] += prof[i] * kern[d + 32] / ks;
    }
    const hs = new Float64Array(240), grob = new Float64Array(24);
    let summe = 0;
    for (let i = 0; i < 1200; i++) {
        hs[Math.floor(((i + 2) % 1200) / 5)] += glatt[i];
        grob[Math.floor(((i + 25) % 1200) / 50)] += glatt[i];
        summe += glatt[i];
    }
    let hm = 0;
    for (let b = 0; b < 240; b++) hm = Math.max(hm, hs[b]);
    const hist = new Uint8Array(240);
    for (let b = 0; b < 240; b++) hist[b] = Math.max(0, Math.min(255, rint(hm > 0 ? hs[b] / hm * 255 : 0)));
    for (let j = 0; j < 24; j++) grob[j] = summe > 0 ? grob[j] / summe : 0;
    const dev = Math.atan2(sy, sx) / (2 * Math.PI) * 100;
    let lage;
    const tief = midi.filter((p) => p.f < 2000);
    if (tief.length) {
        const sortiert = tief.map((p, i) => [p, i]).sort((u, v) => (u[0].m - v[0].m) || (u[1] - v[1])).map((x) => x[0]);
        let tw = 0;
        for (const p of sortiert) tw += p.w;
        let lauf = 0;
        lage = sortiert[sortiert.length - 1].m;
        for (const p of sortiert) { lauf += p.w; if (lauf >= tw / 2) { lage = p.m; break; } }
    } else lage = median(midi.map((p) => p.m));
    return { hist, grob, dev, lage };
}

// ---- fundamental ---------------------------------------------------------------------------
function yinF0(y) {
    const N = 2048, hop = 512, maxLag = 800, W = N - maxLag;
    const x = gepolstert(y, N);
    const frames = Math.floor((x.length - N) / hop) + 1;
    const en = new Float64Array(frames);
    let emax = 0;
    for (let t = 0; t < frames; t++) {
        let s = 0;
        for (let i = 0; i < N; i++) { const v = x[t * hop + i]; s += v * v; }
        en[t] = s / N;
        emax = Math.max(emax, en[t]);
    }
    if (emax <= 1e-10) return { hz: 0, anteil: 0, cents: null };
    let kand = [];
    for (let t = 0; t < frames; t++) if (en[t] >= 0.1 * emax) kand.push(t);
    if (kand.length > 16) {
        const alle = kand;
        kand = [];
        for (let i = 0; i < 15; i++) kand.push(alle[Math.trunc(i * (alle.length - 1) / 15)]);
        kand.push(alle[alle.length - 1]);
    }
    const stimmhaft = [];
    const d = new Float64Array(maxLag + 1), dn = new Float64Array(maxLag + 1);
    const tmin = Math.floor(SR / 1500);
    for (const t of kand) {
        const o = t * hop;
        let E0 = 0;
        for (let j = 0; j < W; j++) E0 += x[o + j] * x[o + j];
        let Et = E0;
        for (let tau = 0; tau <= maxLag; tau++) {
            if (tau > 0) {
                const raus = x[o + tau - 1], rein = x[o + tau + W - 1];
                Et += rein * rein - raus * raus;
            }
            let r = 0;
            for (let j = 0; j < W; j++) r += x[o + j] * x[o + j + tau];
            d[tau] = Math.max(0, E0 + Et - 2 * r);
        }
        dn[0] = 1;
        let summe = 0;
        for (let tau = 1; tau <= maxLag; tau++) { summe += d[tau]; dn[tau] = d[tau] * tau / Math.max(summe, 1e-12); }
        let tau = -1;
        for (let k = tmin; k <= 799; k++) if (dn[k] < 0.15 && dn[k] <= dn[k + 1]) { tau = k; break; }
        if (tau < 0) { tau = tmin; for (let k = tmin; k <= 799; k++) if (dn[k] < dn[tau]) tau = k; }
        let lag = tau;
        if (tau > 0 && tau < maxLag) {
            const a = dn[tau - 1], b = dn[tau], c = dn[tau + 1], nenner = a - 2 * b + c;
            if (Math.abs(nenner) > 1e-12) lag = tau + 0.5 * (a - c) / nenner;
        }
        if (dn[tau] < 0.2) stimmhaft.push(SR / lag);
    }
    const anteil = stimmhaft.length / kand.length;
    if (!stimmhaft.length) return { hz: 0, anteil, cents: null };
    let cents = stimmhaft.map((f) => 1200 * Math.log2(f / 440) + 6900);
    const m1 = median(cents);
    cents = cents.filter((c) => Math.abs(c - m1) <= 600);
    const m2 = median(cents);
    return { hz: 440 * Math.pow(2, (m2 - 6900) / 1200), anteil, cents };
}

function f0Verfeinern(peaks, hz) {
    const proFrame = new Map();
    for (const p of peaks) {
        if (!(p.a > 0) || Math.abs(1200 * Math.log2(p.f / hz)) > 40) continue;
        const alt = proFrame.get(p.t);
        if (!alt || p.a > alt.a) proFrame.set(p.t, p);
    }
    if (!proFrame.size) return [hz, null];
    let amax = 0;
    for (const p of proFrame.values()) amax = Math.max(amax, p.a);
    const abw = [];
    for (const p of proFrame.values()) if (p.a >= 0.2 * amax) abw.push(1200 * Math.log2(p.f / hz));
    const m = median(abw);
    const neu = hz * Math.pow(2, m / 1200);
    const stab = abw.length >= 3 ? 1.4826 * median(abw.map((v) => Math.abs(v - m))) : null;
    return [neu, stab];
}

// ---- onsets and tempo ----------------------------------------------------------------------
function findPeaks(x, height, distance) {
    let lage = [];
    const n = x.length;
    let i = 1;
    while (i < n - 1) {
        if (x[i] > x[i - 1]) {
            let j = i;
            while (j + 1 < n && x[j + 1] === x[i]) j++;
            if (j + 1 < n && x[j + 1] < x[i]) { lage.push((i + j) >> 1); i = j + 1; continue; }
            i = j + 1;
            continue;
        }
        i++;
    }
    lage = lage.filter((p) => x[p] >= height);
    if (distance > 1 && lage.length > 1) {
        const ordnung = lage.map((p, k) => k).sort((a, b) => (x[lage[b]] - x[lage[a]]) || (b - a));
        const behalten = new Array(lage.length).fill(true);
        for (const k of ordnung) {
            if (!behalten[k]) continue;
            for (let l = k - 1; l >= 0 && lage[k] - lage[l] < distance; l--) behalten[l] = false;
            for (let l = k + 1; l < lage.length && lage[l] - lage[k] < distance; l++) behalten[l] = false;
        }
        lage = lage.filter((p, k) => behalten[k]);
    }
    return lage;
}

function onsetsTempo(y, dauerGesamt) {
    if (y.length < 1024) return [0, 0];
    const N = 512, hop = 256;
    const [nfr, tot] = padFor(y.length, N, hop, 0);
    const x = gepolstert(y, tot), w = hann(N);
    const B0 = 2, B = 198;
    const mag = new Float64Array(nfr * B);
    let xmax = 0;
    const a = new Float64Array(N), b = new Float64Array(N);
    for (let t = 0; t < nfr; t += 2) {
        for (let i = 0; i < N; i++) {
            a[i] = x[t * hop + i] * w[i];
            b[i] = t + 1 < nfr ? x[(t + 1) * hop + i] * w[i] : 0;
        }
        const [xr, xi, yr, yi] = twoRfft(a, b, N);
        for (let j = 0; j < B; j++) {
            const k = B0 + j;
            mag[t * B + j] = Math.hypot(xr[k], xi[k]);
            xmax = Math.max(xmax, mag[t * B + j]);
            if (t + 1 < nfr) { mag[(t + 1) * B + j] = Math.hypot(yr[k], yi[k]); xmax = Math.max(xmax, mag[(t + 1) * B + j]); }
        }
    }
    const flux = new Float64Array(nfr), vorher = new Float64Array(B);
    let fmax = 0;
    for (let t = 0; t < nfr; t++) {
        let s = 0;
        for (let j = 0; j < B; j++) {
            const L = Math.log(1 + 30 * mag[t * B + j] / (xmax + 1e-12));
            s += Math.max(L - vorher[j], 0);
            vorher[j] = L;
        }
        flux[t] = s;
        fmax = Math.max(fmax, s);
    }
    if (fmax <= 0) return [0, 0];
    let mittel = 0;
    for (let t = 0; t < nfr; t++) { flux[t] /= fmax; mittel += flux[t]; }
    mittel /= nfr;
    let varianz = 0;
    for (let t = 0; t < nfr; t++) varianz += (flux[t] - mittel) * (flux[t] - mittel);
    const abw = Math.sqrt(varianz / nfr);
    const onsets = findPeaks(flux, Math.max(mittel + 0.8 * abw, 0.15), Math.floor(0.06 * SR / hop));
    const dichte = onsets.length / Math.max(y.length / SR, 0.001);
    let tempo = 0;
    if (y.length / SR >= 1.5 && onsets.length >= 3) {
        const o = new Float64Array(nfr);
        for (let t = 0; t < nfr; t++) o[t] = flux[t] - mittel;
        const fr = SR / hop;
        const ac = (lag) => { let s = 0; for (let t = 0; t + lag < nfr; t++) s += o[t] * o[t + lag]; return s; };
        const von = Math.floor(fr * 60 / 200), bis = Math.min(Math.floor(fr) + 1, nfr - 1);
        if (bis - von > 3) {
            const a0 = ac(0);
            let best = -Infinity;
            for (let lag = von; lag < bis; lag++) {
                const bpm = 60 * fr / lag;
                const lw = Math.log2(bpm / 110) / 0.8;
                const wert = ac(lag) / (a0 + 1e-12) * Math.exp(-0.5 * lw * lw);
                if (wert > best) { best = wert; tempo = bpm; }
            }
        }
        if (tempo > 0 && dauerGesamt > 1.5) {
            let naechst = null, abstand = Infinity;
            for (const schlaege of [2, 4, 8, 16, 32, 64]) {
                const cb = 60 * schlaege / dauerGesamt, d = Math.abs(Math.log2(cb / tempo));
                if (cb >= 60 && cb <= 200 && d < 0.09 && d < abstand) { abstand = d; naechst = cb; }
            }
            if (naechst !== null) tempo = naechst;
        }
    }
    return [dichte, tempo];
}

// ---- one file ------------------------------------------------------------------------------
function gehoerWerte(y) {
    let spitze = 0, q = 0;
    for (let i = 0; i < y.length; i++) { const v = Math.abs(y[i]); if (v > spitze) spitze = v; q += y[i] * y[i]; }
    const rms = Math.sqrt(q / y.length);
    return { spitze, rms, pegel: rms > 0 ? 20 * Math.log10(rms) : -120, spitzeDb: spitze > 0 ? 20 * Math.log10(spitze) : -120 };
}

function analysiereSignal(y, dauer, pfad, ml) {
    const [wfl, nameBPM] = pfadwoerter(pfad);
    const stem = stemOf(pfad);
    const [nkey, nmode] = tonartAusName(stem);
    let flags = wfl & 255;
    if (y.length < 64) throw new Error("zu kurz");
    const g = gehoerWerte(y);
    let hist = new Uint8Array(240), grob = new Float64Array(24);
    let f0 = -1, stab = 999, lage = 0, stimm = 0, dichte = 0, tempo = 0, klasse = 0, flach = 1, atonal = true;
    const stumm = g.spitze < Math.pow(10, -70 / 20);
    if (stumm) flags |= F_STUMM;
    else {
        const sp = spektrum(y);
        flach = sp.flach;
        const tv = tonverteilung(sp.peaks);
        hist = tv.hist; grob = tv.grob; stimm = tv.dev; lage = tv.lage;
        const [d, tempoAc] = onsetsTempo(y, dauer);
        dichte = d;
        const yin = yinF0(y), vo = yin.anteil;
        if (yin.cents) {
            const [hz, fstab] = f0Verfeinern(sp.peaks, yin.hz);
            f0 = 69 + 12 * Math.log2(hz / 440);
            if (fstab !== null) stab = fstab;
            else if (yin.cents.length > 2) {
                const m = median(yin.cents);
                stab = 1.4826 * median(yin.cents.map((c) => Math.abs(c - m)));
            } else stab = 999;
            if (lage <= 0) lage = f0;
        }
        let jm = 0;
        for (let b = 1; b < 240; b++) if (hist[b] > hist[jm]) jm = b;
        let zweit = 0;
        for (let b = 0; b < 240; b++) {
            const ab = Math.min(Math.abs(b - jm), 240 - Math.abs(b - jm));
            if (ab >= 16) zweit = Math.max(zweit, hist[b]);
        }
        const poly = hist[jm] > 0 && zweit >= 0.45 * hist[jm];
        atonal = flach > 0.12 || (vo < 0.1 && flach > 0.04);
        if (atonal) klasse = 0;
        else if (dauer <= 1.5) klasse = 1;
        else {
            const stabil = vo >= 0.6 && stab < 25 && !poly;
            if (stabil && dichte < 1.5) klasse = dauer <= 6 ? 1 : 3;
            else klasse = dichte < 0.6 ? 3 : 2;
        }
        if (klasse === 1 && poly) { f0 = -1; stab = 999; }
        if (flags & F_DRUM) klasse = 0;
        else if ((wfl & ELTERN_DRUM) && flach > 0.05) klasse = 0;
        else if (flags & F_VOX) klasse = 4;
        else if ((flags & F_PAD) && !atonal) klasse = 3;
        else if ((flags & F_ONE) && !atonal && dauer < 8) klasse = 1;
        else if ((flags & F_LOOP) && !atonal && dauer > 1 && (klasse === 1 || klasse === 3) && dichte >= 0.6) klasse = 2;
        if ((klasse === 0 || klasse === 2) && dauer > 1.5) tempo = tempoAc;
        if (nameBPM > 0 && (klasse === 0 || klasse === 2)) { tempo = nameBPM; flags |= F_NAMEBPM; }
    }

    const satz = new Uint8Array(REC);
    const dv = new DataView(satz.buffer);
    satz.set(hist, O_HIST);
    for (let j = 0; j < 24; j++) dv.setFloat32(O_GROB + 4 * j, grob[j], true);
    dv.setFloat32(O_F0, f0, true);
    dv.setFloat32(O_STAB, stab, true);
    dv.setFloat32(O_LAGE, lage, true);
    dv.setFloat32(O_DAUER, dauer, true);
    dv.setFloat32(O_TEMPO, tempo, true);
    dv.setFloat32(O_PEGEL, g.pegel, true);
    dv.setFloat32(O_SPITZE, g.spitzeDb, true);
    dv.setFloat32(O_STIMM, stimm, true);
    dv.setFloat32(O_DICHTE, dichte, true);
    satz[O_KLASSE] = klasse;
    satz[O_FLAGS] = flags & 255;
    satz[O_NKEY] = nkey;
    satz[O_NMODE] = nmode | (stumm ? 0 : hinweisBits(hist, nkey, nmode) << 2);
    satz[O_TON] = 255;

    const posterior = () => {
        if (!ml) return null;
        try {
            const p = ml.posterior(pfad, ml.typ(pfad));
            if (!p || p.length < 24) return null;
            for (let k = 0; k < 24; k++) satz[O_POST + k] = rint(p[k] * 255);
            return p;
        } catch (e) { return null; }
    };
    if (!stumm && klasse === 0 && !(flags & F_DRUM) && !(wfl & ELTERN_DRUM)) posterior();
    else if (!stumm && klasse !== 0) {
        const p = posterior();
        const eind = tonartEindeutig(stem);
        if (eind) {
            satz[O_TON] = eind[0]; satz[O_TMODUS] = eind[1]; satz[O_TKONF] = 255; satz[O_TQUELLE] = Q_NAME;
        } else if (p) {
            let k = 0;
            for (let i = 1; i < 24; i++) if (p[i] > p[k]) k = i;
            satz[O_TON] = k % 12; satz[O_TMODUS] = 1 + Math.floor(k / 12); satz[O_TKONF] = rint(p[k] * 255); satz[O_TQUELLE] = Q_AUDIO;
        }
    }
    return satz;
}

function analysiere(pfad, ml) {
    const [y, dauer] = lese(pfad);
    return analysiereSignal(y, dauer, pfad, ml);
}

module.exports = {
    analysiere, analysiereSignal, lese, spektrum, tonverteilung, yinF0, f0Verfeinern, onsetsTempo, findPeaks,
    pfadwoerter, tonartAusName, tonartEindeutig, hinweisBits, gehoerWerte, stemOf, rint, median,
    SR, KOPF, REC, ENDUNGEN, O_POST, O_TON, O_TMODUS, O_TKONF, O_TQUELLE,
};
