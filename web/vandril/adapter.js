// The circle sequencer's picture: the disc with its four zones, whose poles sit on the rim
// (pole 1 at the top, then counter-clockwise), the rate rings of the radius, and every point at
// its angle and radius, sized by its velocity, flashing when it plays. Each pole shows what it
// drives and its value; dragging a pole up or down sets the top of its output range and a
// double click steps it through off, parameter, controller and bend. A press on empty disc
// adds a point, a drag moves it, a press selects it and a double click deletes it. The row of
// buttons stores A and B, exports, imports and searches the instrument again.
(function () {
  const W = 1232, H = 418, CX = 230, CY = 210, R = 168, POL_R = 17;
  const RINGE = [0.25, 0.5, 1, 2, 4, 8];
  const ARTEN = ["OFF", "PARAM", "CC", "BEND"];
  const KNOEPFE = [["A", "u_ab", "a"], ["B", "u_ab", "b"], ["EXPORT", "u_export"], ["IMPORT", "u_import"], ["RESCAN", "u_rescan"]];
  const TAU = Math.PI * 2;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const knopfLage = (i) => ({ x: 500 + i * 112, y: H - 52, w: 100, h: 28 });
  const polWinkel = (k) => Math.PI / 2 + k * Math.PI / 2;
  const polLage = (k) => ({ x: CX + Math.cos(polWinkel(k)) * (R + 22), y: CY - Math.sin(polWinkel(k)) * (R + 22) });

  const entpackt = (t) => { try { return JSON.parse(decodeURIComponent(String(t))); } catch (e) { return null; } };

  function anlegen(api) {
    const E = api.extra;
    const N = () => window.__vandrilN;
    let punkte = [], sel = 0, info = "", ziele = null, pole = [], pv = [0, 0, 0, 0], fehlt = [0, 0, 0, 0];
    let ab = [0, 0, "-"], folg = "", laeuft = false, blitz = {}, dyn = {}, zieh = null;

    function nachricht(m) {
      if (!Array.isArray(m) || m[0] !== "mini") return;
      const w = m[1];
      if (w === "pts") { sel = +m[2] || 0; const l = entpackt(m[3]); if (Array.isArray(l)) { punkte = l; dyn = {}; } }
      else if (w === "sel") sel = +m[2] || 0;
      else if (w === "info") info = String(m[2] == null ? "" : m[2]).replace(/_/g, " ");
      else if (w === "fl") blitz[m[2]] = performance.now();
      else if (w === "lauf") laeuft = !!+m[2];
      else if (w === "pole") { const l = entpackt(m[2]); if (Array.isArray(l)) pole = l; }
      else if (w === "pv") pv = m.slice(2, 6).map(Number);
      else if (w === "pmiss") fehlt = m.slice(2, 6).map(Number);
      else if (w === "ziele") ziele = entpackt(m[2]);
      else if (w === "ab") ab = [+m[2], +m[3], String(m[4])];
      else if (w === "folg") folg = +m[2] ? String(m[3] || "").replace(/_/g, " ") : "";
      else if (w === "dyn") { dyn = {}; for (let i = 2; i + 2 < m.length; i += 5) dyn[m[i]] = { th: +m[i + 1], r: +m[i + 2], ph: +m[i + 3] }; }
      window.__vandrilStatus = [info, ziele && ziele.s, folg].filter(Boolean).join("  \u00b7  ");
    }
    const bruecke = window.VyxGeneratorBruecke.starte(N, nachricht), befehl = bruecke.befehl;

    const lage = (p) => {
      const d = dyn[p.id], th = d ? d.th : +p.th, r = d && isFinite(d.r) ? d.r : +p.r;
      return { x: CX + Math.cos(th) * R * r, y: CY - Math.sin(th) * R * r };
    };
    const winkel = (x, y) => { const t = Math.atan2(CY - y, x - CX); return t < 0 ? t + TAU : t; };
    const radius = (x, y) => klemme(Math.hypot(x - CX, y - CY) / R, 0, 1);
    function punktBei(x, y) {
      let best = null, d = 16;
      punkte.forEach((p) => { const q = lage(p), e = Math.hypot(q.x - x, q.y - y); if (e <= d) { d = e; best = p; } });
      return best;
    }
    function polBei(x, y) {
      for (let k = 0; k < 4; k++) { const q = polLage(k); if (Math.hypot(q.x - x, q.y - y) <= POL_R + 3) return k; }
      return -1;
    }
    const knopfBei = (x, y) => KNOEPFE.findIndex((b, i) => { const q = knopfLage(i); return x >= q.x && x <= q.x + q.w && y >= q.y && y <= q.y + q.h; });
    function polName(q) {
      if (!q) return "";
      if (q.art === 1) return q.on || "-";
      if (q.art === 2) return "CC " + q.cc;
      return ARTEN[q.art] || "";
    }

    function zeichne(c) {
      const F = E.farben(), jetzt = performance.now();
      const farbe = [F.pink, F.lime, F.cyan, F.text];
      c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
      c.font = "400 11px 'Special Elite', monospace"; c.textBaseline = "middle";
      // zones: a quarter around each pole
      for (let k = 0; k < 4; k++) {
        const m = polWinkel(k);
        c.beginPath(); c.moveTo(CX, CY);
        c.arc(CX, CY, R, -(m + Math.PI / 4), -(m - Math.PI / 4));
        c.closePath();
        c.fillStyle = F.gedaempft; c.fill(); c.strokeStyle = F.linie; c.stroke();
      }
      // rate rings: hits per beat at r = ln(h / 0.25) / ln 32
      c.setLineDash([3, 4]); c.textAlign = "left";
      RINGE.forEach((h) => {
        const r = Math.log(h / 0.25) / Math.log(32);
        if (r <= 0) return;
        c.strokeStyle = F.linie; c.beginPath(); c.arc(CX, CY, r * R, 0, TAU); c.stroke();
        c.fillStyle = F.leise; c.fillText(h + "/b", CX + r * R * 0.72 + 3, CY + r * R * 0.7);
      });
      c.setLineDash([]);
      // poles on the rim: the disc fills with the value, the arc shows the output range
      for (let k = 0; k < 4; k++) {
        const q = polLage(k), p = pole[k], an = p && p.art > 0, v = klemme(+pv[k] || 0, 0, 1);
        c.beginPath(); c.arc(q.x, q.y, POL_R, 0, TAU); c.fillStyle = F.grund; c.fill();
        c.strokeStyle = an ? farbe[k] : F.linie; c.lineWidth = 1; c.stroke();
        if (an) {
          c.beginPath(); c.moveTo(q.x, q.y); c.arc(q.x, q.y, POL_R - 3, -Math.PI / 2, -Math.PI / 2 + v * TAU); c.closePath();
          c.fillStyle = farbe[k]; c.globalAlpha = fehlt[k] ? 0.3 : 0.8; c.fill(); c.globalAlpha = 1;
          c.beginPath(); c.arc(q.x, q.y, POL_R + 4, -Math.PI / 2 + p.lo * TAU, -Math.PI / 2 + p.hi * TAU);
          c.strokeStyle = farbe[k]; c.lineWidth = 3; c.stroke(); c.lineWidth = 1;
        }
        c.fillStyle = an ? F.text : F.leise; c.textAlign = "center";
        c.fillText(String(k + 1), q.x, q.y);
      }
      // points with their phase running round them
      punkte.forEach((p) => {
        const q = lage(p), vel = klemme(+p.vel || 0.5, 0.05, 1), alter = jetzt - (blitz[p.id] || -1e9);
        const glanz = alter < 160 ? 1 - alter / 160 : 0, r = 5 + 9 * vel, d = dyn[p.id];
        c.beginPath(); c.arc(q.x, q.y, r + glanz * 6, 0, TAU);
        c.fillStyle = glanz > 0 ? F.pink : F.lime; c.globalAlpha = 0.35 + 0.65 * Math.max(glanz, 0.5); c.fill(); c.globalAlpha = 1;
        if (p.id === sel) { c.strokeStyle = F.text; c.lineWidth = 2; c.stroke(); c.lineWidth = 1; }
        if (d && isFinite(d.ph)) { c.beginPath(); c.arc(q.x, q.y, r + 3, -Math.PI / 2, -Math.PI / 2 + d.ph * TAU); c.strokeStyle = F.cyan; c.stroke(); }
      });
      // the side: counts, the poles' targets, the selected point's pattern, the status
      const X = 500;
      c.textAlign = "left"; c.fillStyle = F.text; c.font = "400 13px 'Special Elite', monospace";
      c.fillText(punkte.length + (punkte.length === 1 ? " POINT" : " POINTS") + (laeuft ? "  \u00b7  PLAYING" : ""), X, 22);
      c.fillStyle = F.leise; c.font = "400 11px 'Special Elite', monospace";
      c.fillText(ziele && ziele.s ? ziele.s : "", X, 44);
      for (let k = 0; k < 4; k++) {
        const p = pole[k], y = 72 + k * 24;
        c.fillStyle = farbe[k]; c.fillText("POLE " + (k + 1), X, y);
        c.fillStyle = p && p.art > 0 ? F.text : F.leise;
        c.fillText(polName(p) + (fehlt[k] ? " (missing)" : ""), X + 70, y);
        c.fillStyle = F.gedaempft; c.fillRect(X + 300, y - 6, 300, 12);
        if (p && p.art > 0) {
          c.fillStyle = F.linie; c.fillRect(X + 300 + p.lo * 300, y - 6, (p.hi - p.lo) * 300, 12);
          c.fillStyle = farbe[k]; c.fillRect(X + 300 + klemme(+pv[k] || 0, 0, 1) * 300 - 1, y - 8, 3, 16);
        }
      }
      const s = punkte.find((p) => p.id === sel);
      if (s) {
        c.fillStyle = F.text; c.font = "400 13px 'Special Elite', monospace";
        c.fillText("POINT " + s.id + "  \u00b7  " + (0.25 * Math.pow(32, +s.r)).toFixed(2) + " hits/beat  \u00b7  vel " + (+s.vel).toFixed(2), X, 186);
        const m = String(s.pm || ""), b = Math.min(36, 700 / Math.max(1, m.length));
        for (let i = 0; i < m.length; i++) { c.fillStyle = m[i] === "x" ? F.lime : F.gedaempft; c.fillRect(X + i * b, 204, b - 3, 22); }
      }
      c.fillStyle = F.leise; c.font = "400 11px 'Special Elite', monospace";
      c.fillText(info, X, 250);
      c.fillText("A/B: " + (ab[0] ? "A stored" : "A empty") + ", " + (ab[1] ? "B stored" : "B empty") + (ab[2] !== "-" ? "  \u00b7  at " + ab[2] : ""), X, 272);
      KNOEPFE.forEach((k, i) => {
        const q = knopfLage(i), an = (i === 0 && ab[0]) || (i === 1 && ab[1]);
        c.fillStyle = an ? F.linie : F.gedaempft; c.fillRect(q.x, q.y, q.w, q.h);
        c.strokeStyle = F.linie; c.strokeRect(q.x + 0.5, q.y + 0.5, q.w - 1, q.h - 1);
        c.fillStyle = F.text; c.textAlign = "center"; c.fillText(k[0], q.x + q.w / 2, q.y + q.h / 2);
      });
      c.textAlign = "left"; c.fillStyle = F.leise;
      c.fillText("disc: press adds, drag moves, double click deletes  \u00b7  pole: drag sets its top, double click its kind", X, H - 12);
    }

    function maus(art, x, y) {
      if (art === "down") {
        const k = polBei(x, y);
        if (k >= 0 && pole[k]) { zieh = { pol: k, y0: y, hi: +pole[k].hi }; return false; }
        const b = knopfBei(x, y);
        if (b >= 0) { befehl(...KNOEPFE[b].slice(1)); return false; }
        const p = punktBei(x, y);
        if (p) { zieh = { id: p.id }; sel = p.id; befehl("u_sel", p.id); return false; }
        if (Math.hypot(x - CX, y - CY) <= R) befehl("u_add", winkel(x, y).toFixed(4), radius(x, y).toFixed(4));
        return false;
      }
      if (art === "move" && zieh && zieh.pol != null) {
        const q = pole[zieh.pol], hi = klemme(zieh.hi + (zieh.y0 - y) / 150, 0, 1);
        if (q && Math.abs(hi - q.hi) >= 0.001) { q.hi = hi; befehl("u_pole", zieh.pol, "hi", hi.toFixed(3)); }
        return false;
      }
      if (art === "move" && zieh) {
        const p = punkte.find((q) => q.id === zieh.id);
        if (p) { p.th = winkel(x, y); p.r = radius(x, y); delete dyn[p.id]; befehl("u_move", p.id, p.th.toFixed(4), p.r.toFixed(4)); }
        return false;
      }
      if (art === "dbl") {
        const k = polBei(x, y);
        if (k >= 0 && pole[k]) { befehl("u_pole", k, "art", (pole[k].art + 1) % 4); return false; }
        const p = punktBei(x, y);
        if (p) befehl("u_del", p.id);
        return false;
      }
      if (art === "up" || art === "leave") zieh = null;
      return false;
    }

    // What the picture holds and where, for the page tests.
    window.VandrilBild = {
      punkte: () => punkte, pole: () => pole, info: () => info, ab: () => ab,
      punktLage: (id) => { const p = punkte.find((q) => q.id === id); return p ? lage(p) : null; },
      polLage, knopfLage, mitte: () => ({ x: CX, y: CY, r: R }),
    };

    return {
      W, H,
      zeichneLive(c) { zeichne(c); },
      maus,
      werte: () => ({}),
      neuLesen() {},
      ende() { bruecke.ende(); },
    };
  }
  window.MXG.register("vandril", { skripte: ["/gemeinsam/generatorbruecke.js"], anlegen });
})();
