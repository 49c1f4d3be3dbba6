// In-place radix-2 complex FFT in double precision: forward, unscaled, kernel
// exp(-i 2 pi k t / n). Tables are made once per length and kept with the engine.
'use strict';

const plaene = new Map();

function plan(n) {
    let p = plaene.get(n);
    if (p) return p;
    const bits = Math.round(Math.log2(n));
    const rev = new Uint32Array(n);
    for (let i = 0; i < n; i++) {
        let r = 0;
        for (let b = 0; b < bits; b++) if (i & (1 << b)) r |= 1 << (bits - 1 - b);
        rev[i] = r >>> 0;
    }
    const cos = new Float64Array(n >> 1), sin = new Float64Array(n >> 1);
    for (let i = 0; i < n >> 1; i++) {
        cos[i] = Math.cos(2 * Math.PI * i / n);
        sin[i] = -Math.sin(2 * Math.PI * i / n);
    }
    p = { rev, cos, sin };
    plaene.set(n, p);
    return p;
}

function fft(re, im) {
    const n = re.length;
    if (n <= 1) return;
    const { rev, cos, sin } = plan(n);
    for (let i = 0; i < n; i++) {
        const j = rev[i];
        if (j > i) {
            let t = re[i]; re[i] = re[j]; re[j] = t;
            t = im[i]; im[i] = im[j]; im[j] = t;
        }
    }
    for (let len = 2; len <= n; len <<= 1) {
        const half = len >> 1, step = n / len;
        for (let i = 0; i < n; i += len) {
            for (let k = 0; k < half; k++) {
                const w = k * step, wr = cos[w], wi = sin[w];
                const a = i + k, b = a + half;
                const tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr; im[b] = im[a] - ti;
                re[a] += tr; im[a] += ti;
            }
        }
    }
}

module.exports = { fft };
