// Stand-in natives for a plain browser (no plug-in): the same names and reply shapes over
// an in-memory leader with a demo song; the song library lives in local storage under
// "tesk_songs". In the plug-in this file is loaded and not used.
(function () {
  var D = window.MXG_TESSICK_DATEN || { namen: [], c: [] };
  var skalen = D.namen.map(function (n, i) {
    var c = D.c[i] || [0, 1200];
    return { name: n, n: c.length - 1, p: c[c.length - 1], c: c.slice(0, c.length - 1) };
  });
  // Demo (designed): a four-bar-per-chord song in C with a Dorian turn.
  var sek = [[1, 0, 0, 0, 1], [5, 0, 0, 5, 1], [9, 0, 0, 3, 2], [13, 2, 7, 0, 1]];
  var Z = {
    ppq: 0, bpm: 120, lauf: true, vpt: 4, akt: 0, kanal: 0, root: 0, skala: 0, a4: 440, akk: 1, midi: 0, okt: 0,
    ovr: 0, ovrW: 0, loop: 0, loopStart: 1, loopEnd: 4, mts: 0, mtsReg: 0, bus: 0, leben: [true, false, false, false], busHinweis: '',
    mos_on: 0, mos_gen: 701.96, mos_bend: 0, mos_size: 7, mos_mode: 0, mos_period: 1200, mos_glide: 150,
    dia_on: 0, dia_limit: 3, dia_axis: 0, dia_row: 0, dia_col: 0, dia_span: 0, dia_voicing: 0, dia_bars: 0, tn: 0,
    tnp: { ok: true, sM: 4, sm: 3, n: 12, start: 1, takte: 1, wdh: 1, grad: 0, moll: 0, wort: '', ops: '' },
    stagger: 0, stagger_ord: 0, stagger_bass: 0, stagger_harm: 0.2, stagger_mel: 0.4, stagger_rhy: 0.6,
    stagger_tex: 0.8, stagger_fx: 1, plan: [0, 0, 0, 0, 0, 0, 0], gen: 1,
  };
  var groesse = 100, start = Date.now();
  function noten(z) {
    var k = skalen[z[2]] || { n: 7, p: 1200, c: [0, 200, 400, 500, 700, 900, 1100] };
    if (!z[4]) return [];
    return (z[4] === 1 ? [0, 2, 4] : [0, 2, 4, 6]).map(function (v) {
      var g = z[3] + v, cent = k.c[g % k.n] + k.p * Math.floor(g / k.n);
      return z[1] + 60 + Math.round(cent / 100);
    });
  }
  function liste() { return sek.map(function (z) { return { t: z[0], r: z[1], s: z[2], d: z[3], a: z[4], noten: noten(z) }; }); }
  function stand() {
    var s = (Date.now() - start) / 1000;
    Z.ppq = (s * Z.bpm / 60) % 64;
    Z.ovrW = Z.ovr;
    return JSON.stringify(Z);
  }
  function klemme(v, a, b) { return Math.max(a, Math.min(b, v)); }
  function ops(wort) { return wort.replace(/[^PLRNSH.]/g, '').slice(0, 31); }
  window.TESSICK_NACHBAU = {
    tesk_init: function () {
      var o = JSON.parse(stand());
      o.skalen = skalen; o.sek = liste(); o.groesse = groesse; o.version = '1.0.0';
      return JSON.stringify(o);
    },
    tesk_poll: stand,
    tesk_get: function () { return JSON.stringify({ gen: Z.gen, sek: liste() }); },
    tesk_sections: function (zeilen) {
      if (Array.isArray(zeilen)) {
        sek = zeilen.filter(function (z) { return Array.isArray(z) && z.length >= 5; }).slice(0, 64).map(function (z) {
          return [klemme(z[0] | 0, 1, 9999), klemme(z[1] | 0, 0, 11), klemme(z[2] | 0, 0, 408), klemme(z[3] | 0, 0, 71), klemme(z[4] | 0, 0, 2)];
        }).sort(function (a, b) { return a[0] - b[0]; });
        Z.gen++;
      }
      return JSON.stringify({ gen: Z.gen, sek: liste() });
    },
    tesk_set: function (k, v) {
      if (k === 'loopRange') {
        var r = Math.round(v); Z.loopStart = klemme(Math.floor(r / 10000), 1, 999);
        Z.loopEnd = klemme(r % 10000, Z.loopStart, 999); Z.loop = 1;
      } else if (k === 'tn_op') {
        var w = Z.tnp.wort;
        if (v === 0) w = ''; else if (v === 8) w = w.replace(/[ ,]+$/, '').slice(0, -1).replace(/ +$/, '');
        else if ('PLRNSH.'.indexOf(String.fromCharCode(v).toUpperCase()) >= 0) w = (w ? w + ' ' : '') + String.fromCharCode(v).toUpperCase();
        Z.tnp.wort = w; Z.tnp.ops = ops(w); Z.gen++;
      } else if (k.indexOf('tn_') === 0) {
        var f = { tn_start: 'start', tn_takte: 'takte', tn_wdh: 'wdh', tn_grad: 'grad', tn_moll: 'moll' }[k];
        if (f) { Z.tnp[f] = Math.round(v); Z.gen++; }
      } else if (k in Z) Z[k] = v;
      return 1;
    },
    tesk_mts: function (v) { Z.mts = v ? 1 : 0; return 1; },
    tesk_size: function (v) { groesse = [75, 100, 125, 150].indexOf(v) >= 0 ? v : 100; return 1; },
    tesk_songs: function (t) {
      try { if (typeof t === 'string') window.localStorage.setItem('tesk_songs', t); } catch (e) { /* no storage here */ }
      try { return window.localStorage.getItem('tesk_songs') || '[]'; } catch (e) { return '[]'; }
    },
    tesk_transport: function () { return 0; },
    tesk_log: function () { return 1; },
    vyx_look: function () { return 'dark'; },
  };
})();
