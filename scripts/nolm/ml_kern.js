// The key model: a posterior over the 24 keys of an audio file from the harmonic part of a
// constant-Q transform, summarised into twelve-step profiles and a few descriptors and scored
// by an ensemble of five small networks, once per transposition. Bases and weights come from
// "tonart_cqt.bin" and "tonart_modell.bin", read once per engine.
'use strict';

const fs = require("fs");
const path = require("path");
const { readAudio, resampleHQ, gcd } = require("./vyx_audio.js");
const { fft } = require("./vyx_fft.js");
const { rint, median } = require("./analyse_kern.js");

const ML_SR = 22050, BPO = 36, NOKT = 7, NB = 252, MAXSEK = 60, GROSSDATEI = 419430400;
const KATS = ["bass", "keys", "loop", "oneshot", "pad", "vocal"];
const HARM = [1, 2, 3, 4, 5, 6, 7].map((h) => ({ d: Math.round(36 * Math.log2(h)), w: Math.pow(0.84, h - 1) }));
const FLT_MIN = 1.1754943508222875e-38;

function woerter(t) { return new Set(t.split(" ")); }
const WORTE = {
    drum: woerter("kick kicks snare snares hat hats hihat hihats perc percussion drum drums clap claps tom toms cymbal shaker rim break breaks beat beats groove"),
    bass: woerter("bass sub 808 reese bassline bassloop"),
    vocal: woerter("vox vocal vocals voice acapella choir vocoder singer"),
    pad: woerter("pad pads atmo atmos atmosphere atmospheres drone ambient texture textures strings string"),
    keys: woerter("keys piano rhodes organ wurli wurlitzer epiano ep clav pluck plucks marimba bell bells chord chords stab stabs arp arps guitar gtr"),
    oneshot: woerter("oneshot oneshots shot shots"),
    loop: woerter("loop loops melody melodic riff lick phrase music musicloop"),
};

// ---- data files ------------------------------------------------------------------------------
let geladen = null;

function binLesen(p) {
    const name = path.basename(p);
    const b = fs.readFileSync(p);
    if (b.length < 4) throw new Error(name + ": zu kurz");
    const L = b.readUInt32LE(0);
    if (4 + L > b.length || (b.length - 4 - L) % 4 !== 0) throw new Error(name + ": falsche Laenge");
    let kopf;
    try { kopf = JSON.parse(b.toString("latin1", 4, 4 + L)); } catch (e) { throw new Error(name + ": Kopf unlesbar"); }
    // A copy: the floats start at an odd offset.
    const werte = new Float32Array(b.buffer.slice(b.byteOffset + 4 + L, b.byteOffset + b.length));
    return { kopf, werte, name };
}

function zahlen(v) { return Array.isArray(v) && v.every((x) => typeof x === "number" && Number.isFinite(x)); }

// The non-zero entries of one octave's basis, row by row.
function basisLesen(werte, von, rows, cols) {
    const zeilen = [];
    for (let r = 0; r < rows; r++) {
        const j = [], re = [], im = [];
        for (let c = 0; c < cols; c++) {
            const a = werte[von + r * cols + c], b = werte[von + rows * cols + r * cols + c];
            if (a !== 0 || b !== 0) { j.push(c); re.push(a); im.push(b); }
        }
        zeilen.push({ j: Int32Array.from(j), re: Float64Array.from(re), im: Float64Array.from(im) });
    }
    return zeilen;
}

function cqtLesen(p) {
    const { kopf, werte, name } = binLesen(p);
    const okt = kopf && kopf.oct;
    if (!Array.isArray(okt) || okt.length !== NOKT || !zahlen(kopf.lengths) || kopf.lengths.length !== NB)
        throw new Error(name + ": falscher Kopf");
    let von = 0;
    const oktaven = okt.map((o) => {
        if (!o || o.rows !== BPO || o.n_fft !== 1024 || o.cols !== 513 || !(o.hop >= 1)) throw new Error(name + ": falscher Kopf");
        const z = { hop: o.hop, zeilen: null, von };
        von += 2 * o.rows * o.cols;
        return z;
    });
    if (von !== werte.length) throw new Error(name + ": falsche Laenge");
    for (const o of oktaven) o.zeilen = basisLesen(werte, o.von, BPO, 513);
    return { oktaven, lengths: Float64Array.from(kopf.lengths) };
}

// One layer as the non-zero weights of each row (the designed nets are mostly empty).
function schicht(werte, von, zeilen, spalten) {
    const aus = [];
    for (let r = 0; r < zeilen; r++) {
        const j = [], w = [];
        for (let c = 0; c < spalten; c++) {
            const v = werte[von + r * spalten + c];
            if (v !== 0) { j.push(c); w.push(v); }
        }
        aus.push({ j: Int32Array.from(j), w: Float64Array.from(w) });
    }
    return aus;
}

function modellLesen(p) {
    const { kopf, werte, name } = binLesen(p);
    const IN = kopf && kopf.in, H = kopf && kopf.hid, N = kopf && kopf.netze;
    if (!kopf || !Array.isArray(kopf.baender) || kopf.baender.length * 24 + 11 !== IN || !(H >= 1) || !(N >= 1))
        throw new Error(name + ": falscher Kopf");
    const proNetz = H * IN + H + H * H + H + 2 * H + 2 + 24 + 2;
    if (werte.length !== N * proNetz) throw new Error(name + ": falsche Laenge");
    for (let i = 0; i < werte.length; i++) if (!Number.isFinite(werte[i])) throw new Error(name + ": Zahl unlesbar");
    const netze = [];
    for (let n = 0; n < N; n++) {
        let o = n * proNetz;
        const teil = (k) => { const a = werte.subarray(o, o + k); o += k; return Float64Array.from(a); };
        const w0 = schicht(werte, o, H, IN); o += H * IN;
        const b0 = teil(H);
        const w3 = schicht(werte, o, H, H); o += H * H;
        const b3 = teil(H);
        const w5 = schicht(werte, o, 2, H); o += 2 * H;
        const b5 = teil(2), bias = teil(24), mbias = teil(2);
        netze.push({ w0, b0, w3, b3, w5, b5, bias, mbias });
    }
    return { baender: kopf.baender.map(String), netze, IN, H };
}

// Reads both data files from dir; later calls give the first result.
function laden(dir) {
    if (geladen) return geladen;
    const G = cqtLesen(path.join(dir, "tonart_cqt.bin"));
    const M = modellLesen(path.join(dir, "tonart_modell.bin"));
    geladen = { oktaven: G.oktaven, lengths: G.lengths, baender: M.baender, netze: M.netze, IN: M.IN, H: M.H };
    return geladen;
}

function daten() {
    if (!geladen) throw new Error("Tonartmodell nicht geladen");
    return geladen;
}

// ---- type from the path ----------------------------------------------------------------------
function tokens(t) {
    return t.replace(/([a-z])([A-Z])/g, "$1 $2").split(/[\s_\-.()[\]{},+~&]+/).filter((w) => w.length > 0)
        .map((w) => w.toLowerCase());
}

function mlTyp(pfad) {
    const teile = String(pfad).split("/");
    const name = teile[teile.length - 1];
    const punkt = name.lastIndexOf(".");
    const dat = punkt > 0 ? name.slice(0, punkt) : name;
    const eltern = teile.slice(Math.max(0, teile.length - 5), teile.length - 1).filter((t) => t.length > 0);
    const td = tokens(dat), te = tokens(eltern.join(" "));
    const low = [dat, ...eltern].join(" ").toLowerCase();
    const hat = (liste, art) => liste.some((w) => WORTE[art].has(w));
    const ARTEN = ["vocal", "bass", "pad", "keys"];

    if (hat(td, "drum") && !hat(td, "keys") && !hat(td, "bass") && !hat(td, "pad")) return "drum";
    for (const a of ARTEN) if (hat(td, a)) return a;
    const shot = hat(td, "oneshot") || low.includes("one shot") || low.includes("oneshot");
    const loop = hat(td, "loop") || low.includes("loop");
    if (loop && !shot) return "loop";
    if (shot && !loop) return "oneshot";
    for (const a of ARTEN) if (hat(te, a)) return a;
    if (loop && shot) return undefined;
    if (hat(te, "drum")) return "drum";
    return undefined;
}

// ---- constant-Q transform and harmonic part ------------------------------------------------
function cqt(y, G) {
    G = G || daten();
    const re = new Float64Array(1024), im = new Float64Array(1024);
    const xr = new Float64Array(513), xi = new Float64Array(513), yr = new Float64Array(513), yi = new Float64Array(513);
    const C = [];
    for (let r = 0; r < NB; r++) C.push(null);
    let sig = y, T = Infinity;
    const R = [];
    for (let i = 0; i < NOKT; i++) {
        const o = G.oktaven[i], hop = o.hop, nf = Math.floor(sig.length / hop) + 1;
        const zeilen = o.zeilen.map(() => new Float64Array(nf));
        // Two real frames share one complex transform; their spectra are split apart below.
        for (let t = 0; t < nf; t += 2) {
            const zwei = t + 1 < nf;
            for (let k = 0; k < 1024; k++) {
                const q = t * hop - 512 + k, q2 = q + hop;
                re[k] = q >= 0 && q < sig.length ? sig[q] : 0;
                im[k] = zwei && q2 >= 0 && q2 < sig.length ? sig[q2] : 0;
            }
            fft(re, im);
            for (let k = 0; k <= 512; k++) {
                const m = (1024 - k) & 1023;
                xr[k] = (re[k] + re[m]) / 2; xi[k] = (im[k] - im[m]) / 2;
                yr[k] = (im[k] + im[m]) / 2; yi[k] = -(re[k] - re[m]) / 2;
            }
            for (const [u, vr, vi] of zwei ? [[t, xr, xi], [t + 1, yr, yi]] : [[t, xr, xi]]) {
                for (let r = 0; r < BPO; r++) {
                    const z = o.zeilen[r];
                    let sr = 0, si = 0;
                    for (let e = 0; e < z.j.length; e++) {
                        const j = z.j[e], br = z.re[e], bi = z.im[e];
                        sr += br * vr[j] - bi * vi[j];
                        si += br * vi[j] + bi * vr[j];
                    }
                    zeilen[r][u] = Math.sqrt(sr * sr + si * si);
                }
            }
        }
        R.push(zeilen);
        if (nf < T) T = nf;
        if (i < NOKT - 1) {
            const d = resampleHQ(sig, 1, 2);
            for (let k = 0; k < d.length; k++) d[k] *= Math.SQRT2;
            sig = d;
        }
    }
    for (let i = 0; i < NOKT; i++) {
        const basis = NB - BPO * (i + 1);
        for (let r = 0; r < BPO; r++) {
            const skal = 1 / Math.sqrt(G.lengths[basis + r]);
            const z = new Float64Array(T);
            for (let t = 0; t < T; t++) z[t] = R[i][r][t] * skal;
            C[basis + r] = z;
        }
    }
    return { C, T };
}

// Index i of n with the edges mirrored (-1 reads 0, n reads n - 1).
function spiegel(i, n) {
    if (i < 0) i = -i - 1;
    if (i >= n) i = 2 * n - 1 - i;
    return Math.min(Math.max(i, 0), n - 1);
}

function hpssHarm(C, T) {
    const F = C.length;
    const fz = new Float64Array(9), fs31 = new Float64Array(31);
    const H = [];
    for (let r = 0; r < F; r++) H.push(new Float64Array(T));
    for (let t = 0; t < T; t++) {
        for (let r = 0; r < F; r++) {
            for (let k = 0; k < 9; k++) fz[k] = C[r][spiegel(t + k - 4, T)];
            fz.sort();
            for (let k = 0; k < 31; k++) fs31[k] = C[spiegel(r + k - 15, F)][t];
            fs31.sort();
            const x = fz[4], p = fs31[15], z = Math.max(x, p);
            let maske = 0.5;
            if (z >= FLT_MIN) {
                const a = (x / z) * (x / z), b = (p / z) * (p / z);
                maske = a / (a + b);
            }
            H[r][t] = C[r][t] * maske;
        }
    }
    return H;
}

// ---- pitch classes of the fundamental ---------------------------------------------------------
function f0Hist(y) {
    const mid = Math.floor(y.length / 2);
    let x = y.slice(Math.max(0, mid - 330750), Math.min(y.length, mid + 330750));
    if (x.length < 2560) { const p = new Float64Array(2560); p.set(x); x = p; }
    let pk = 0;
    for (let i = 0; i < x.length; i++) pk = Math.max(pk, Math.abs(x[i]));
    if (!(pk > 1e-6)) return null;
    const len = x.length, z = new Float64Array(len + 2048);
    for (let i = 0; i < len; i++) z[1024 + i] = x[i] / pk;

    const FR = 2048, N = 4096, LMIN = 20, LMAX = 441;
    const frames = 1 + Math.floor(len / 512);
    const f0 = new Float64Array(frames), rms = new Float64Array(frames);
    const re = new Float64Array(N), im = new Float64Array(N);
    const acfA = new Float64Array(LMAX + 1), acfB = new Float64Array(LMAX + 1);
    const d = new Float64Array(LMAX + 1), yin = new Float64Array(LMAX + 1);

    const frameF0 = (start, acf) => {
        let quad = 0;
        for (let i = 0; i < FR; i++) quad += z[start + i] * z[start + i];
        // d[k] counts the squares of the frame's first k samples from k = 2 on.
        let vorn = 0, kum = 0;
        for (let k = 1; k <= LMAX; k++) {
            vorn += z[start + k - 1] * z[start + k - 1];
            d[k] = 2 * (acf[0] - acf[k]) - (k >= 2 ? vorn : 0);
            kum += d[k];
            yin[k] = d[k] / (kum / k + FLT_MIN);
        }
        // The first trough below 0.1, else the global minimum.
        let lag = -1;
        for (let k = LMIN; k <= LMAX && lag < 0; k++) {
            if (!(yin[k] < 0.1)) continue;
            const trog = k === LMIN ? yin[k] < yin[k + 1]
                : k === LMAX ? yin[k] < yin[k - 1]
                : yin[k] < yin[k - 1] && yin[k] <= yin[k + 1];
            if (trog) lag = k;
        }
        if (lag < 0) {
            lag = LMIN;
            for (let k = LMIN + 1; k <= LMAX; k++) if (yin[k] < yin[lag]) lag = k;
        }
        let shift = 0;
        if (lag > LMIN && lag < LMAX) {
            const a = yin[lag + 1] + yin[lag - 1] - 2 * yin[lag], b = (yin[lag + 1] - yin[lag - 1]) / 2;
            shift = Math.abs(b) >= Math.abs(a) ? 0 : -b / a;
        }
        return { f0: ML_SR / (lag + shift), rms: Math.sqrt(quad / FR) };
    };

    // Two frames share one transform each way: the power spectra are real and even, so the
    // second transform gives both autocorrelations, one in each part.
    for (let t = 0; t < frames; t += 2) {
        const zwei = t + 1 < frames;
        re.fill(0); im.fill(0);
        for (let i = 0; i < FR; i++) {
            re[i] = z[t * 512 + i];
            if (zwei) im[i] = z[(t + 1) * 512 + i];
        }
        fft(re, im);
        for (let k = 0; k <= N / 2; k++) {
            const m = (N - k) % N;
            const ar = (re[k] + re[m]) / 2, ai = (im[k] - im[m]) / 2;
            const br = (im[k] + im[m]) / 2, bi = -(re[k] - re[m]) / 2;
            const pa = ar * ar + ai * ai, pb = br * br + bi * bi;
            re[k] = pa; im[k] = pb;
            if (m !== k) { re[m] = pa; im[m] = pb; }
        }
        fft(re, im);
        for (let k = 0; k <= LMAX; k++) { acfA[k] = re[k] / N; acfB[k] = im[k] / N; }
        let e = frameF0(t * 512, acfA);
        f0[t] = e.f0; rms[t] = e.rms;
        if (zwei) { e = frameF0((t + 1) * 512, acfB); f0[t + 1] = e.f0; rms[t + 1] = e.rms; }
    }

    let rmax = 0;
    for (let t = 0; t < frames; t++) rmax = Math.max(rmax, rms[t]);
    const brauchbar = new Uint8Array(frames), midi = new Float64Array(frames);
    const abw = [];
    for (let t = 0; t < frames; t++) {
        midi[t] = 69 + 12 * Math.log2(f0[t] / 440);
        if (f0[t] > 52 && f0[t] < 1090 && rms[t] > 0.05 * rmax) {
            brauchbar[t] = 1;
            abw.push(midi[t] - rint(midi[t]));
        }
    }
    if (abw.length < 3) return null;
    const stimmung = median(abw);
    const pc = new Int32Array(frames);
    for (let t = 0; t < frames; t++) pc[t] = ((rint(midi[t] - stimmung) % 12) + 12) % 12;
    const gew = new Float64Array(frames);
    for (let t = 0; t < frames; t++) {
        const stabil = t > 0 && t < frames - 1 && pc[t - 1] === pc[t] && pc[t + 1] === pc[t];
        gew[t] = Math.sqrt(rms[t]) * brauchbar[t] * (stabil ? 1 : 0.3);
    }
    const hist = (von, bis) => {
        const h = new Float64Array(12);
        let s = 0;
        for (let t = von; t < bis; t++) { h[pc[t]] += gew[t]; s += gew[t]; }
        if (s > 0) for (let k = 0; k < 12; k++) h[k] /= s;
        return h;
    };
    const q = Math.max(1, Math.floor(frames / 4));
    return { f0: hist(0, frames), f0_anf: hist(0, q), f0_end: hist(frames - q, frames), f0_frac: abw.length / frames };
}

// ---- features ----------------------------------------------------------------------------------
function merkmale(pfad) {
    const big = fs.statSync(pfad).size > GROSSDATEI;
    const a = readAudio(pfad, { maxSec: big ? 60 : 0 });
    let x = a.mono; const n = x.length;
    if (n > MAXSEK * a.sr) {
        const lang = Math.floor(MAXSEK * a.sr), start = Math.floor((x.length - lang) / 2);
        x = x.subarray(start, start + lang);
    }
    const dauer = big ? a.total / a.sr : n / a.sr;
    // A damaged sample would spread through the resampler and the transforms: it counts as 0.
    for (let i = 0; i < x.length; i++) if (!Number.isFinite(x[i])) x[i] = 0;
    let y = x;
    if (a.sr !== ML_SR) {
        if (!Number.isInteger(a.sr) || a.sr <= 0) throw new Error("Rate unbrauchbar");
        const g = gcd(ML_SR, a.sr);
        y = resampleHQ(y, ML_SR / g, a.sr / g);
    }
    if (y.length < 4096) { const p = new Float64Array(4096); p.set(y); y = p; }
    let pk = 0;
    for (let i = 0; i < y.length; i++) pk = Math.max(pk, Math.abs(y[i]));
    if (!(pk > 1e-6)) return undefined;
    const yn = new Float64Array(y.length);
    for (let i = 0; i < y.length; i++) yn[i] = y[i] / pk;

    const { C, T } = cqt(yn);
    const H = T >= 9 ? hpssHarm(C, T) : C;

    const e = new Float64Array(T);
    let emax = 0;
    for (let t = 0; t < T; t++) {
        let s = 0;
        for (let r = 0; r < NB; r++) s += H[r][t] * H[r][t];
        e[t] = Math.sqrt(s) + 1e-9;
        emax = Math.max(emax, e[t]);
    }
    let lo = -1, hi = -1;
    for (let t = 0; t < T; t++) if (e[t] > 0.01 * emax) { if (lo < 0) lo = t; hi = t + 1; }
    if (lo < 0) return undefined;

    const S = [];
    for (let r = 0; r < NB; r++) {
        const z = new Float64Array(T);
        for (const { d, w } of HARM) {
            if (r + d >= NB) continue;
            const q = H[r + d];
            for (let t = 0; t < T; t++) z[t] += w * Math.sqrt(q[t]);
        }
        S.push(z);
    }

    let f0m = null;
    try { f0m = f0Hist(y); } catch (err) { f0m = null; }

    const nf = hi - lo;
    const falten = (M, von, bis) => {
        const aus = new Float64Array(nf * 36);
        for (let r = von; r <= bis; r++) {
            const c = r % 36, z = M[r];
            for (let t = 0; t < nf; t++) aus[t * 36 + c] += z[lo + t];
        }
        return aus;
    };
    return {
        f0m, dauer, n: nf,
        raw: falten(C, 0, NB - 1), sal: falten(S, 0, 179), salb: falten(S, 0, 107), salm: falten(S, 72, 179),
        e: e.slice(lo, hi),
    };
}

// ---- descriptors ------------------------------------------------------------------------------
const DUR = [0, 4, 7], MOLL = [0, 3, 7], DREI = [1.0, 0.8, 0.9];
const SCHABLONEN = (() => {
    const aus = [];
    for (const stufen of [DUR, MOLL]) {
        for (let k = 0; k < 12; k++) {
            const s = new Float64Array(12);
            for (let i = 0; i < 3; i++) s[(k + stufen[i]) % 12] = DREI[i];
            let n = 0;
            for (let j = 0; j < 12; j++) n += s[j] * s[j];
            n = Math.sqrt(n);
            for (let j = 0; j < 12; j++) s[j] /= n;
            aus.push(s);
        }
    }
    return aus;
})();

function deskriptoren(m) {
    const n = m.n;
    const summe = [0, 0, 0];
    for (let t = 0; t < n; t++) for (let c = 0; c < 36; c++) summe[c % 3] += m.raw[t * 36 + c];
    let o = 0;
    for (let q = 1; q < 3; q++) if (summe[q] > summe[o]) o = q;

    const w = new Float64Array(n);
    for (let t = 0; t < n; t++) w[t] = Math.sqrt(m.e[t]);
    const q4 = Math.max(1, Math.floor(n / 4));
    const wa = new Float64Array(n), we = new Float64Array(n);
    for (let t = 0; t < n; t++) {
        wa[t] = (t < q4 ? w[t] : 0) + 1e-12;
        we[t] = (t >= n - q4 ? w[t] : 0) + 1e-12;
    }

    const fold12 = (A) => {
        const aus = [];
        for (let t = 0; t < n; t++) {
            const v = new Float64Array(12);
            for (let k = 0; k < 12; k++) {
                const c = (o + 3 * k) % 36;
                v[k] = 0.5 * A[t * 36 + (c + 35) % 36] + A[t * 36 + c] + 0.5 * A[t * 36 + (c + 1) % 36];
            }
            if (o === 2) {
                const r = new Float64Array(12);
                for (let k = 0; k < 12; k++) r[k] = v[(k + 11) % 12];
                aus.push(r);
            } else aus.push(v);
        }
        return aus;
    };
    const S = fold12(m.sal), B = fold12(m.salb), Mi = fold12(m.salm);

    const agg = (A, gw) => {
        const s = new Float64Array(12);
        for (let t = 0; t < n; t++) {
            let z = 0;
            for (let k = 0; k < 12; k++) z += A[t][k];
            for (let k = 0; k < 12; k++) s[k] += A[t][k] / (z + 1e-12) * gw[t];
        }
        let tot = 0;
        for (let k = 0; k < 12; k++) tot += s[k];
        for (let k = 0; k < 12; k++) s[k] /= tot + 1e-12;
        return s;
    };
    const b = {
        sal: agg(S, w), salb: agg(B, w), salm: agg(Mi, w), sal_anf: agg(S, wa), sal_end: agg(S, we),
        bass_anf: agg(B, wa), bass_end: agg(B, we),
    };

    const wurzel = new Float64Array(12);
    const staerkste = new Int32Array(n), wert = new Float64Array(n);
    let vmax = 0;
    for (let t = 0; t < n; t++) {
        let k = 0;
        for (let j = 1; j < 12; j++) if (B[t][j] > B[t][k]) k = j;
        staerkste[t] = k; wert[t] = B[t][k];
        vmax = Math.max(vmax, wert[t]);
    }
    for (let t = 0; t < n; t++) wurzel[staerkste[t]] += w[t] * wert[t] / (vmax + 1e-12);
    let ws = 0;
    for (let k = 0; k < 12; k++) ws += wurzel[k];
    for (let k = 0; k < 12; k++) wurzel[k] /= ws + 1e-12;
    b.wurzel = wurzel;

    const P = [];
    for (let t = 0; t < n; t++) {
        const X = new Float64Array(12);
        let nn = 0;
        for (let k = 0; k < 12; k++) { X[k] = Mi[t][k] + 0.5 * B[t][k]; nn += X[k] * X[k]; }
        nn = Math.sqrt(nn) + 1e-12;
        const s = new Float64Array(24);
        let smax = -Infinity;
        for (let i = 0; i < 24; i++) {
            let d = 0;
            for (let k = 0; k < 12; k++) d += X[k] / nn * SCHABLONEN[i][k];
            s[i] = 8 * d;
            smax = Math.max(smax, s[i]);
        }
        let z = 0;
        for (let i = 0; i < 24; i++) { s[i] = Math.exp(s[i] - smax); z += s[i]; }
        for (let i = 0; i < 24; i++) s[i] /= z;
        P.push(s);
    }
    for (const [name, gw] of [["", w], ["_anf", wa], ["_end", we]]) {
        const a = new Float64Array(24);
        for (let t = 0; t < n; t++) for (let i = 0; i < 24; i++) a[i] += gw[t] * P[t][i];
        let sd = 0, sm = 0;
        for (let i = 0; i < 12; i++) { sd += a[i]; sm += a[12 + i]; }
        const dur = new Float64Array(12), moll = new Float64Array(12);
        for (let i = 0; i < 12; i++) {
            dur[i] = a[i] / (sd + 1e-12) * sd / (sd + sm + 1e-12);
            moll[i] = a[12 + i] / (sm + 1e-12) * sm / (sd + sm + 1e-12);
        }
        b["akk_dur" + name] = dur;
        b["akk_moll" + name] = moll;
    }

    const f = m.f0m;
    b.f0 = f ? f.f0 : new Float64Array(12);
    b.f0_anf = f ? f.f0_anf : new Float64Array(12);
    b.f0_end = f ? f.f0_end : new Float64Array(12);

    let smax = 0, smittel = 0, lnm = 0;
    for (let k = 0; k < 12; k++) {
        smax = Math.max(smax, b.sal[k]);
        smittel += b.sal[k] / 12;
        lnm += Math.log(b.sal[k] + 1e-9) / 12;
    }
    let wechsel = 0, vorige = -1;
    for (let t = 0; t < n; t++) {
        let k = 0;
        for (let j = 1; j < 12; j++) if (S[t][j] > S[t][k]) k = j;
        if (t > 0 && k !== vorige) wechsel++;
        vorige = k;
    }
    const z = [
        Math.log(smax / (smittel + 1e-12) + 1e-9),
        Math.log(m.dauer + 0.1) / 3,
        Math.exp(lnm) / smittel,
        n > 1 ? wechsel / (n - 1) : 0,
        f ? f.f0_frac : 0,
    ];
    return { baender: b, z };
}

// ---- networks ---------------------------------------------------------------------------------
function schichtRechnen(W, b, x, relu) {
    const aus = new Float64Array(W.length);
    for (let r = 0; r < W.length; r++) {
        const { j, w } = W[r];
        let s = b[r];
        for (let e = 0; e < j.length; e++) s += w[e] * x[j[e]];
        aus[r] = relu && s < 0 ? 0 : s;
    }
    return aus;
}

function posteriorAusDesk(d, typ) {
    const G = daten();
    const z = d.z.slice();
    for (const k of KATS) z.push(typ === k ? 1 : 0);
    const nb = G.baender.length;
    const eingaben = [];
    for (let k = 0; k < 12; k++) {
        const x = new Float64Array(G.IN);
        for (let i = 0; i < nb; i++) {
            const band = d.baender[G.baender[i]];
            if (!band) throw new Error("Profil fehlt: " + G.baender[i]);
            for (let j = 0; j < 12; j++) {
                const v = band[(j + k) % 12];
                x[12 * i + j] = v;
                x[12 * nb + 12 * i + j] = Math.sqrt(v + 1e-6);
            }
        }
        for (let i = 0; i < z.length && 24 * nb + i < G.IN; i++) x[24 * nb + i] = z[i];
        for (let i = 0; i < G.IN; i++) if (!Number.isFinite(x[i])) throw new Error("Merkmal nicht endlich");
        eingaben.push(x);
    }
    const p = new Float64Array(24);
    for (const netz of G.netze) {
        const l = new Float64Array(24);
        for (let k = 0; k < 12; k++) {
            const h1 = schichtRechnen(netz.w0, netz.b0, eingaben[k], true);
            const h2 = schichtRechnen(netz.w3, netz.b3, h1, true);
            const aus = schichtRechnen(netz.w5, netz.b5, h2, false);
            l[k] = aus[0] + netz.mbias[0] + netz.bias[k];
            l[12 + k] = aus[1] + netz.mbias[1] + netz.bias[12 + k];
        }
        let lmax = -Infinity;
        for (let i = 0; i < 24; i++) lmax = Math.max(lmax, l[i]);
        let s = 0;
        for (let i = 0; i < 24; i++) { l[i] = Math.exp(l[i] - lmax); s += l[i]; }
        for (let i = 0; i < 24; i++) p[i] += l[i] / s / G.netze.length;
    }
    for (let i = 0; i < 24; i++) if (!Number.isFinite(p[i])) throw new Error("Posterior nicht endlich");
    return Array.from(p);
}

// The 24 key probabilities of the file, or nothing when it is silent or has no loud part.
function posterior(pfad, typ) {
    const m = merkmale(pfad);
    if (!m) return undefined;
    return posteriorAusDesk(deskriptoren(m), typ);
}

const ml = { posterior, typ: mlTyp };

module.exports = {
    laden, mlTyp, typ: mlTyp, posterior, merkmale, deskriptoren, posteriorAusDesk, cqt, hpssHarm, f0Hist, ml,
    ML_SR, BPO, NOKT, NB, MAXSEK, GROSSDATEI, KATS, HARM,
};
