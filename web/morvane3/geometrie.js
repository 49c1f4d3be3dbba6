// The staircase's geometry: each step of the row is a tread on a helix that climbs one
// turn per period of the scale; the tread's height is its pitch in cents, so a round of
// the row that the Stair lifts sits higher on the same helix. Points are projected to
// the canvas with a fixed camera (no WebGL: a few dozen quads).
(function () {
  function cent(leiter, d) {
    const stufen = leiter.slice(2), per = leiter[1] || 1200, n = Math.max(1, stufen.length - 1);
    const k = Math.floor(d / n), r = ((d % n) + n) % n;
    return k * per + (stufen[r] || 0);
  }

  // Treads of one round: {x, y, z, w (0..1 around), an} for each step in use.
  function treppe(s) {
    const per = s.leiter[1] || 1200, out = [];
    for (let i = 0; i < s.laenge; i++) {
      const c = cent(s.leiter, s.stufen.deg[i]);
      const winkel = 2 * Math.PI * (c / per);
      out.push({ i, x: Math.cos(winkel), z: Math.sin(winkel), y: c / per, an: !!s.stufen.on[i] });
    }
    return out;
  }

  // Perspective projection of (x, y, z) for a canvas of width b and height h.
  function projiziere(p, b, h, hoehe) {
    const kamZ = 4, neig = 0.45;
    const y = p.y - hoehe / 2;
    const zz = p.z * Math.cos(neig) - y * Math.sin(neig) + kamZ;
    const yy = p.z * Math.sin(neig) + y * Math.cos(neig);
    const f = h * 1.1 / zz;
    return { x: b / 2 + p.x * f * 1.6, y: h / 2 - yy * f, tiefe: zz };
  }

  window.VyxMorvane3Geometrie = { cent, treppe, projiziere };
})();
