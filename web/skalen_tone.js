// Scale tones: the names the pages offer and the pitch-class masks behind them.
(function () {
  var S = [
    ['Major (Ionian)', [0, 2, 4, 5, 7, 9, 11]], ['Minor natural (Aeolian)', [0, 2, 3, 5, 7, 8, 10]],
    ['Minor harmonic', [0, 2, 3, 5, 7, 8, 11]], ['Minor melodic', [0, 2, 3, 5, 7, 9, 11]],
    ['Major harmonic', [0, 2, 4, 5, 7, 8, 11]], ['Major hexatonic (no seventh)', [0, 2, 4, 5, 7, 9]],
    ['Minor hexatonic (no sixth)', [0, 2, 3, 5, 7, 10]], ['Dorian', [0, 2, 3, 5, 7, 9, 10]],
    ['Phrygian', [0, 1, 3, 5, 7, 8, 10]], ['Lydian', [0, 2, 4, 6, 7, 9, 11]],
    ['Mixolydian', [0, 2, 4, 5, 7, 9, 10]], ['Locrian', [0, 1, 3, 5, 6, 8, 10]],
    ['Major pentatonic', [0, 2, 4, 7, 9]], ['Minor pentatonic', [0, 3, 5, 7, 10]],
  ];
  window.VYX_SKALEN = S.map(function (s) {
    return { name: s[0], stufen: s[1], maske: s[1].reduce(function (m, p) { return m | (1 << p); }, 0) };
  });
})();
