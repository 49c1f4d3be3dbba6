// The drum circle's picture: the disc with its four sound zones (Kick at the top, Clap on
// the left, Snare at the bottom, HiHat on the right), the rate rings of the radius, and
// every point at its angle and radius, sized by its velocity, flashing when it hits. A press
// on empty disc adds a point there, a drag moves a point, a press selects it and a double
// click deletes it. The script's page messages and file dialogs go through the generator bridge.
(function () {
  const W = 1232, H = 398, CX = 300, CY = 199, R = 180;
  const ZONEN = ["KICK", "CLAP", "SNARE", "HIHAT"];
  const RINGE = [0.25, 0.5, 1, 2, 4, 8];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const TAU = Math.PI * 2;

  function anlegen(api) {
    const E = api.extra;
    const N = () => window.__cyrrelN;
    let punkte = [], sel = 0, info = "", blitz = {}, laeuft = false, zieh = null, dyn = {};

    const kaputt = (t) => { try { return JSON.parse(decodeURIComponent(String(t))); } catch (e) { return null; } };
    function nachricht(m) {
      if (!Array.isArray(m)) return;
      if (m[0] === "status" && m[1] === "set") { info = String(m[2] || ""); window.__cyrrelStatus = info; return; }
      if (m[0] !== "mini") return;
      const w = m[1];
      if (w === "pts") { sel = +m[2] || 0; const l = kaputt(m[3]); if (Array.isArray(l)) punkte = l; }
      else if (w === "sel") sel = +m[2] || 0;
      else if (w === "fl") blitz[m[2]] = performance.now();
      else if (w === "lauf") laeuft = !!+m[2];
      else if (w === "dyn") { dyn = {}; for (let i = 2; i + 4 < m.length + 1; i += 5) dyn[m[i]] = { th: +m[i + 1], r: +m[i + 2] }; }
    }
    const bruecke = window.VyxGeneratorBruecke.starte(N, nachricht), befehl = bruecke.befehl;
    // The point ids the picture shows, for the page tests.
    window.__cyrrelPunkte = () => punkte.map((p) => p.id);

    const lage = (p) => {
      const d = dyn[p.id], th = d ? d.th : +p.th, r = d && isFinite(d.r) ? d.r : +p.r;
      return { x: CX + Math.cos(th) * R * r, y: CY - Math.sin(th) * R * r };
    };
    const winkel = (x, y) => { let t = Math.atan2(CY - y, x - CX); if (t < 0) t += TAU; return t; };
    const radius = (x, y) => klemme(Math.hypot(x - CX, y - CY) / R, 0, 1);
    function treffer(x, y) {
      let best = null, d = 16;
      punkte.forEach((p) => { const q = lage(p), e = Math.hypot(q.x - x, q.y - y); if (e <= d) { d = e; best = p; } });
      return best;
    }

    function zeichne(c) {
      const F = E.farben(), jetzt = performance.now();
      c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
      // zones: each quarter centred on its anchor
      const farbe = [F.pink, F.lime, F.cyan, F.text];
      for (let k = 0; k < 4; k++) {
        const mitte = Math.PI / 2 + k * Math.PI / 2;
        c.beginPath(); c.moveTo(CX, CY);
        c.arc(CX, CY, R, -(mitte + Math.PI / 4), -(mitte - Math.PI / 4));
        c.closePath();
        c.fillStyle = F.gedaempft; c.fill();
        c.strokeStyle = F.linie; c.stroke();
        c.fillStyle = farbe[k]; c.font = "400 12px 'Special Elite', monospace"; c.textAlign = "center"; c.textBaseline = "middle";
        c.fillText(ZONEN[k], CX + Math.cos(mitte) * (R + 16), CY - Math.sin(mitte) * (R + 14));
      }
      // rate rings: hits per beat at r = ln(h / 0.25) / ln 32
      c.strokeStyle = F.linie; c.setLineDash([3, 4]);
      RINGE.forEach((h) => {
        const r = Math.log(h / 0.25) / Math.log(32);
        if (r <= 0) return;
        c.beginPath(); c.arc(CX, CY, r * R, 0, TAU); c.stroke();
        c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "left";
        c.fillText(h + "/b", CX + r * R * 0.72 + 3, CY + r * R * 0.7);
      });
      c.setLineDash([]);
      // points
      punkte.forEach((p) => {
        const q = lage(p), vel = klemme(+p.vel || 0.5, 0.05, 1), alter = jetzt - (blitz[p.id] || -1e9);
        const glanz = alter < 160 ? 1 - alter / 160 : 0, r = 5 + 9 * vel;
        c.beginPath(); c.arc(q.x, q.y, r + glanz * 6, 0, TAU);
        c.fillStyle = glanz > 0 ? F.pink : (p.alt >= 0.5 ? F.cyan : F.lime); c.globalAlpha = 0.35 + 0.65 * Math.max(glanz, 0.5); c.fill();
        c.globalAlpha = 1;
        if (p.id === sel) { c.strokeStyle = F.text; c.lineWidth = 2; c.stroke(); c.lineWidth = 1; }
        if (p.clk) { c.fillStyle = F.text; c.fillRect(q.x - 2, q.y - r - 6, 4, 4); }
      });
      // the selected point's pattern
      const s = punkte.find((p) => p.id === sel);
      c.textAlign = "left"; c.textBaseline = "top"; c.fillStyle = F.text; c.font = "400 13px 'Special Elite', monospace";
      c.fillText(punkte.length + (punkte.length === 1 ? " POINT" : " POINTS") + (laeuft ? "  ·  PLAYING" : ""), 560, 24);
      if (s) {
        const hpb = 0.25 * Math.pow(32, +s.r);
        c.fillText("POINT " + s.id + "  ·  " + hpb.toFixed(2) + " hits/beat  ·  vel " + (+s.vel).toFixed(2), 560, 50);
        const m = String(s.pm || ""), b = Math.min(36, 600 / Math.max(1, m.length));
        for (let i = 0; i < m.length; i++) {
          c.fillStyle = m[i] === "x" ? F.lime : F.gedaempft;
          c.fillRect(560 + i * b, 80, b - 3, 24);
        }
      }
      c.fillStyle = F.leise; c.font = "400 11px 'Special Elite', monospace";
      c.fillText(info, 560, 124);
      c.fillText("press the disc: add  ·  drag: move  ·  double click: delete", 560, H - 30);
    }

    return {
      W, H,
      zeichneLive(c) { zeichne(c); },
      maus(art, x, y) {
        if (art === "down") {
          const p = treffer(x, y);
          if (p) { zieh = p.id; sel = p.id; befehl("u_sel", p.id); return false; }
          if (Math.hypot(x - CX, y - CY) <= R) befehl("u_add", winkel(x, y).toFixed(4), radius(x, y).toFixed(4));
          return false;
        }
        if (art === "move" && zieh) {
          const p = punkte.find((q) => q.id === zieh);
          if (p) { p.th = winkel(x, y); p.r = radius(x, y); delete dyn[p.id]; befehl("u_move", zieh, p.th.toFixed(4), p.r.toFixed(4)); }
          return false;
        }
        if (art === "dbl") { const p = treffer(x, y); if (p) befehl("u_del", p.id); return false; }
        if (art === "up" || art === "leave") zieh = null;
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
      ende() { bruecke.ende(); },
    };
  }
  window.MXG.register("cyrrel", { skripte: ["/gemeinsam/generatorbruecke.js"], anlegen });
})();
