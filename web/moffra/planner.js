// When the hits of the pattern sound: every hit of a beat window, with the global length
// restarting all tracks or each track repeating freely; shared by drawing and playback.
(function () {
  // callback(spur, ereignis, beat, primaer) for each hit in [a, b).
  function hitsInWindow(m, a, b, cb) {
    a = Math.max(0, a);
    const G = m.globalLen;
    m.tracks.forEach((t, s) => {
      const L = t.loopLen;
      if (!(L > 0)) return;
      if (G > 0) {
        for (let c = Math.floor(a / G); c * G < b; c++)
          for (let k = 0; k * L < G; k++)
            t.events.forEach((e) => {
              const x = c * G + k * L + e.t;
              if (e.t < L && x < (c + 1) * G && x >= a && x < b) cb(s, e, x, c === 0 && k === 0);
            });
      } else {
        for (let k = Math.floor(a / L); k * L < b; k++)
          t.events.forEach((e) => {
            const x = k * L + e.t;
            if (e.t < L && x >= a && x < b) cb(s, e, x, k === 0);
          });
      }
    });
  }
  // Beat x as the position within track s's loop.
  function position(m, s, x) {
    const G = m.globalLen, L = m.tracks[s].loopLen;
    if (G > 0) x = x % G;
    return x % L;
  }
  window.MoffraPlaner = { hitsInWindow, position };
})();
