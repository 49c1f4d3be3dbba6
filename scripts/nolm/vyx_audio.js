// The analysis scripts' audio module: a polyphase resampler with a Kaiser-windowed sinc
// filter, and the file reader, which the engine's preamble binds to its native decoder.
'use strict';

function gcd(a, b) {
    while (b !== 0) { const t = a % b; a = b; b = t; }
    return a;
}

// Modified Bessel function of order 0 by its power series.
function i0(x) {
    let s = 1, t = 1;
    for (let k = 1; k <= 59; k++) {
        const q = x / (2 * k);
        t *= q * q;
        s += t;
        if (t < 1e-17 * s) break;
    }
    return s;
}

function sinc(v) { return v === 0 ? 1 : Math.sin(Math.PI * v) / (Math.PI * v); }

function resamplePoly(x, up, down, options) {
    if (up === down) return x;
    const o = options || {};
    const mult = o.mult === undefined ? 10 : o.mult, beta = o.beta === undefined ? 5 : o.beta,
          cut = o.cut === undefined ? 1 : o.cut;
    const g = gcd(up, down);
    up /= g; down /= g;
    const laenge = x.length, aus = Math.ceil(laenge * up / down);
    const y = new Float64Array(aus);
    if (laenge === 0) return y;

    const mx = Math.max(up, down), half = mult * mx, N = 2 * half + 1;
    const h = new Float64Array(N);
    const ib = i0(beta);
    let summe = 0;
    for (let i = 0; i < N; i++) {
        const m = i - half, r = 2 * i / (N - 1) - 1;
        h[i] = sinc(m * cut / mx) * cut / mx * i0(beta * Math.sqrt(Math.max(0, 1 - r * r))) / ib * up;
        summe += h[i] / up;
    }
    for (let i = 0; i < N; i++) h[i] /= summe;

    const nPre = half % down === 0 ? down : down - (half % down);
    const L = nPre + N + 8 * down;
    const hp = new Float64Array(L);
    hp.set(h, nPre);
    const delay = Math.floor((nPre + half) / down);

    for (let oi = 0; oi < aus; oi++) {
        const yi = (oi + delay) * down;
        let s = 0;
        if (up === 1) {
            const von = Math.max(0, yi - laenge + 1), bis = Math.min(L - 1, yi);
            for (let k = von; k <= bis; k++) s += hp[k] * x[yi - k];
        } else {
            let k = Math.max(0, yi - (laenge - 1) * up);
            const bis = Math.min(L - 1, yi);
            const rest = (yi - k) % up;
            if (rest !== 0) k += rest;
            for (; k <= bis; k += up) s += hp[k] * x[(yi - k) / up];
        }
        y[oi] = s;
    }
    return y;
}

function resampleHQ(x, up, down) { return resamplePoly(x, up, down, { mult: 16, beta: 8.6, cut: 0.95 }); }

// Replaced by the engine's preamble before any analysis module receives it.
function readAudio() { throw new Error("readAudio: falscher Aufruf"); }

module.exports = { gcd, resamplePoly, resampleHQ, readAudio };
