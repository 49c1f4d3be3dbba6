// The circle sequencer's picture: the disc with its four zones, whose poles sit on the rim
// (pole 1 at the top, then counter-clockwise), the rate rings of the radius, the steps of the
// scale in use around the rim (an angle picks its step from the top on), and every point at
// its angle and radius, sized by its velocity, flashing when it plays; where A and B are stored,
// their points are marked faintly. A press on empty disc adds a point, a drag moves it, a press
// selects it, a double click deletes it and the wheel over it sets its velocity (with Shift
// its decay); a Shift press gathers points into a group, which a drag moves as one and whose
// points the pattern row sets together. The selected point's row steps its pattern's kind, steps, hits, rotation, swing,
// octave and chord (a click or the wheel; Shift steps back), and a click on a step of its
// pattern turns that step on or off. With a map tool chosen a drag paints that map (Shift or
// the right button lowers it) and the wheel sets the brush. Each pole's row steps its kind,
// chooses its target among the next instrument's parameters (or wheels its controller number)
// and drags its output range, where the wheel sets a parameter pole's stroke and a Shift
// drag its start value (drawn as a tick on the bar); on the disc a pole's drag sets the top of its range and a double click steps its kind. The
// morph rail moves between A and B; the buttons store A and B, export, import, search the
// instrument again and freeze the points.
(function () {
  const W = 1232, H = 418, CX = 230, CY = 210, R = 168, POL_R = 17, X = 500;
  const RINGE = [0.25, 0.5, 1, 2, 4, 8];
  const ARTEN = ["OFF", "PARAM", "CC", "BEND"];
  const KNOEPFE = [["A", "u_ab", "a"], ["B", "u_ab", "b"], ["EXPORT", "u_export"], ["IMPORT", "u_import"], ["RESCAN", "u_rescan"], ["FREEZE", "u_freeze"]];
  const WERKZEUGE = ["POINTS", "VEL", "GATE", "CHANCE"];
  const TAU = Math.PI * 2;
  const NOTEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const innen = (q, x, y) => x >= q.x && x <= q.x + q.w && y >= q.y && y <= q.y + q.h;
  const knopfLage = (i) => ({ x: X + i * 112, y: H - 52, w: 100, h: 28 });
  const polWinkel = (k) => Math.PI / 2 + k * Math.PI / 2;
  const polLage = (k) => ({ x: CX + Math.cos(polWinkel(k)) * (R + 22), y: CY - Math.sin(polWinkel(k)) * (R + 22) });
  // A pole's row at the side: its kind, its target and its output range.
  const polZeile = (k) => {
    const y = 58 + k * 24;
    return { art: { x: X + 60, y, w: 64, h: 18 }, ziel: { x: X + 130, y, w: 172, h: 18 }, band: { x: X + 312, y, w: 300, h: 18 } };
  };
  const werkzeugLage = (i) => ({ x: X + i * 84, y: 236, w: 78, h: 22 });
  const LEEREN = { x: X + 4 * 84, y: 236, w: 78, h: 22 }, PINSEL = { x: X + 5 * 84, y: 236, w: 110, h: 22 };
  // The selected point's pattern: its kind, steps, hits, rotation and swing, octave and chord.
  const MUSTER = [
    { key: "alg", text: (p) => ({ 2: "BOUNCE", 6: "RATCHET" })[p.alg] || "EUCLID", werte: [0, 2, 6] },
    { key: "en", text: (p) => "STEPS " + p.en, lo: 1, hi: () => 16, d: 1 },
    { key: "ek", text: (p) => "HITS " + p.ek, lo: 1, hi: (p) => p.en, d: 1 },
    { key: "er", text: (p) => "ROT " + p.er, lo: 0, hi: (p) => p.en - 1, d: 1 },
    { key: "swg", text: (p) => "SWING " + Math.round(p.swg * 100) + "%", lo: 0, hi: () => 1, d: 0.1 },
    { key: "oct", text: (p) => "OCT " + (p.oct > 0 ? "+" : "") + (p.oct || 0), lo: -2, hi: () => 2, d: 1 },
    { key: "chord", text: (p) => ["1 NOTE", "3 NOTES", "5 NOTES"][p.chord || 0], lo: 0, hi: () => 2, d: 1 },
  ];
  const musterLage = (i) => ({ x: X + i * 86, y: 178, w: 80, h: 18 });
  const zelleLage = (i, n) => { const b = Math.min(36, 700 / Math.max(1, n)); return { x: X + i * b, y: 200, w: b - 3, h: 14 }; };
  const SCHIENE = { x: X + 30, y: 292, w: 580, h: 16 };
  const ZIELBOX = { x: X + 6, y: 12, w: 712, h: H - 84 };

  const entpackt = (t) => { try { return JSON.parse(decodeURIComponent(String(t))); } catch (e) { return null; } };
  const kod = (t) => encodeURIComponent(t).replace(/'/g, "%27");
  // The script's lists: "_|_" between entries, blanks as "_".
  const namenListe = (t) => String(t == null ? "" : t).split("_|_").map((s) => s.replace(/_/g, " "));
  const tasteName = (t) => NOTEN[((t % 12) + 12) % 12] + (Math.floor(t / 12) - 1);
  const ECHO_MS = 400;

  function anlegen(api) {
    const E = api.extra, K = window.VandrilKarten;
    const N = () => window.__vandrilN;
    let punkte = [], sel = 0, info = "", ziele = null, pole = [], pv = [0, 0, 0, 0], fehlt = [0, 0, 0, 0];
    let ab = [0, 0, "-"], abLagen = { a: [], b: [] }, folg = "", laeuft = false, frz = 0, modus = 0, blitz = {}, dyn = {}, zieh = null;
    let karten = [0, 1, 2].map(() => new Float32Array(4096)), kartenBild = [null, null, null], pinsel = 0.25, werkzeug = 0;
    let morph = +api.paramGet("o_morph") || 0, offen = {}, leiter = null, gruppe = [];
    // The script's preset names and the one it loaded last, its tail echoes, whether it hears the editor.
    let presetNamen = [], geladen = -1, echos = [], echoZahl = 0, letztesEcho = null, edstat = 0, edstatBekannt = false, edstatGehoert = false;
    const wahl = window.VandrilZielwahl.zielwahl(ZIELBOX);

    function nachricht(m) {
      if (!Array.isArray(m) || m[0] !== "mini") return;
      const w = m[1];
      if (w === "pts") { sel = +m[2] || 0; const l = entpackt(m[3]); if (Array.isArray(l)) { punkte = l; dyn = {}; offeneFelder(); } }
      else if (w === "sel") sel = +m[2] || 0;
      else if (w === "info") info = String(m[2] == null ? "" : m[2]).replace(/_/g, " ");
      else if (w === "fl") blitz[m[2]] = performance.now();
      else if (w === "lauf") laeuft = !!+m[2];
      else if (w === "pole") { const l = entpackt(m[2]); if (Array.isArray(l)) pole = l; }
      else if (w === "pv") pv = m.slice(2, 6).map(Number);
      else if (w === "pmiss") fehlt = m.slice(2, 6).map(Number);
      else if (w === "ziele") ziele = entpackt(m[2]);
      else if (w === "ab") { ab = [+m[2], +m[3], String(m[4])]; const l = entpackt(m[5]); if (l && typeof l === "object") abLagen = { a: l.a || [], b: l.b || [] }; }
      else if (w === "folg") folg = +m[2] ? String(m[3] || "").replace(/_/g, " ") : "";
      else if (w === "karte" && karten[+m[2]]) { karten[+m[2]] = K.ausRle(entpackt(m[3])); kartenBild[+m[2]] = null; }
      else if (w === "glob") { if (isFinite(+m[5])) pinsel = +m[5]; }
      else if (w === "frz") frz = +m[2] ? 1 : 0;
      else if (w === "leiter") leiter = { grund: +m[2] || 0, per: +m[3] || 1200, weite: +m[4] || 1, stufen: m.slice(5).map(Number) };
      else if (w === "modus") modus = +m[2] ? 1 : 0;
      else if (w === "pst") presetNamen = namenListe(m[2]);
      else if (w === "prea") geladen = isFinite(+m[2]) ? +m[2] : -1;
      else if (w === "edstat") { edstat = +m[2] ? 1 : 0; edstatBekannt = true; if (edstat) edstatGehoert = true; }
      else if (w === "ec" && isFinite(+m[2])) {
        letztesEcho = { taste: +m[2], vel: +m[3] || 0, t: performance.now() };
        echos.push(letztesEcho); if (echos.length > 8) echos.shift(); echoZahl++;
      }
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
    const aufScheibe = (x, y) => Math.hypot(x - CX, y - CY) <= R;
    function punktBei(x, y) {
      let best = null, d = 16;
      punkte.forEach((p) => { const q = lage(p), e = Math.hypot(q.x - x, q.y - y); if (e <= d) { d = e; best = p; } });
      return best;
    }
    function polBei(x, y) {
      for (let k = 0; k < 4; k++) { const q = polLage(k); if (Math.hypot(q.x - x, q.y - y) <= POL_R + 3) return k; }
      return -1;
    }
    const knopfBei = (x, y) => KNOEPFE.findIndex((b, i) => innen(knopfLage(i), x, y));
    function polName(q) {
      if (!q) return "";
      if (q.art === 1) return q.on || "choose a target\u2026";
      if (q.art === 2) return "CC " + q.cc;
      if (q.art === 3) return "PITCH BEND";
      return "-";
    }
    const polSetzen = (k, key, v) => befehl("u_pole", k, key, v);
    const presetName = () => (geladen >= 0 && presetNamen[geladen] ? presetNamen[geladen] : "");
    const nameListe = () => (ziele && Array.isArray(ziele.a) ? ziele.a.map(String) : []);

    function zeichneKarte(c, F) {
      const k = werkzeug - 1;
      if (k < 0) return;
      if (!kartenBild[k]) kartenBild[k] = K.bild(karten[k], R, F.lime, F.pink);
      c.drawImage(kartenBild[k], CX - R, CY - R);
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
      zeichneKarte(c, F);
      // rate rings: hits per beat at r = ln(h / 0.25) / ln 32
      c.setLineDash([3, 4]); c.textAlign = "left";
      RINGE.forEach((h) => {
        const r = Math.log(h / 0.25) / Math.log(32);
        if (r <= 0) return;
        c.strokeStyle = F.linie; c.beginPath(); c.arc(CX, CY, r * R, 0, TAU); c.stroke();
        c.fillStyle = F.leise; c.fillText(h + "/b", CX + r * R * 0.72 + 3, CY + r * R * 0.7);
      });
      c.setLineDash([]);
      zeichneStufen(c, F);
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
      // where A and B hold their points
      [["a", F.cyan], ["b", F.pink]].forEach(([s, f]) => {
        c.strokeStyle = f; c.globalAlpha = 0.6;
        (abLagen[s] || []).forEach((l) => {
          const x = CX + Math.cos(+l[0]) * R * +l[1], y = CY - Math.sin(+l[0]) * R * +l[1];
          c.strokeRect(x - 3.5, y - 3.5, 7, 7);
        });
        c.globalAlpha = 1;
      });
      // points with their phase running round them
      punkte.forEach((p) => {
        const q = lage(p), vel = klemme(+p.vel || 0.5, 0.05, 1), alter = jetzt - (blitz[p.id] || -1e9);
        const glanz = alter < 160 ? 1 - alter / 160 : 0, r = 5 + 9 * vel, d = dyn[p.id];
        c.beginPath(); c.arc(q.x, q.y, r + glanz * 6, 0, TAU);
        c.fillStyle = glanz > 0 ? F.pink : F.lime; c.globalAlpha = 0.35 + 0.65 * Math.max(glanz, 0.5); c.fill(); c.globalAlpha = 1;
        if (p.id === sel) { c.strokeStyle = F.text; c.lineWidth = 2; c.stroke(); c.lineWidth = 1; }
        if (gruppe.includes(p.id)) { c.setLineDash([2, 2]); c.strokeStyle = F.cyan; c.beginPath(); c.arc(q.x, q.y, r + 6, 0, TAU); c.stroke(); c.setLineDash([]); }
        if (d && isFinite(d.ph)) { c.beginPath(); c.arc(q.x, q.y, r + 3, -Math.PI / 2, -Math.PI / 2 + d.ph * TAU); c.strokeStyle = F.cyan; c.stroke(); }
      });
      zeichneEchos(c, F, jetzt);
      if (werkzeug > 0 && zieh && zieh.malt) {
        c.strokeStyle = F.text; c.setLineDash([2, 3]);
        c.beginPath(); c.arc(zieh.x, zieh.y, K.pinselPixel(pinsel, R), 0, TAU); c.stroke(); c.setLineDash([]);
      }
      zeichneSeite(c, F, farbe);
      wahl.zeichne(c, F, farbe[Math.max(0, wahl.pol())]);
    }

    // The tail echoes as rings from the centre, sized by their velocity and fading, the latest named.
    function zeichneEchos(c, F, jetzt) {
      echos = echos.filter((e) => jetzt - e.t < ECHO_MS);
      echos.forEach((e, i) => {
        const a = 1 - (jetzt - e.t) / ECHO_MS;
        c.beginPath(); c.arc(CX, CY, 10 + 30 * klemme(e.vel / 127, 0, 1) * (2 - a), 0, TAU);
        c.strokeStyle = F.cyan; c.globalAlpha = a; c.lineWidth = 2; c.stroke(); c.lineWidth = 1; c.globalAlpha = 1;
        if (i === echos.length - 1) { c.fillStyle = F.cyan; c.textAlign = "center"; c.fillText("ECHO " + tasteName(e.taste), CX, CY); c.textAlign = "left"; }
      });
    }

    // The scale steps around the rim: from the top on, counter-clockwise, a point's angle picks
    // its step among the steps of its range (the root's steps drawn longer).
    function zeichneStufen(c, F) {
      const L = leiter;
      // The list closes with the period itself, which is the next period's first step.
      if (!L || L.stufen.length < 2) return;
      const n = L.stufen.length - 1, total = n * L.weite, namen = total <= 36;
      c.strokeStyle = F.leise; c.fillStyle = F.leise; c.textAlign = "center";
      for (let s = 0; s < total; s++) {
        const a = Math.PI / 2 + s / total * TAU, lang = s % n === 0 ? 12 : 6;
        c.beginPath(); c.moveTo(CX + Math.cos(a) * R, CY - Math.sin(a) * R);
        c.lineTo(CX + Math.cos(a) * (R - lang), CY - Math.sin(a) * (R - lang)); c.stroke();
        if (!namen) continue;
        const m = Math.PI / 2 + (s + 0.5) / total * TAU, cent = Math.floor(s / n) * L.per + L.stufen[s % n];
        c.fillText(NOTEN[((Math.round(L.grund + cent / 100) % 12) + 12) % 12], CX + Math.cos(m) * (R - 14), CY - Math.sin(m) * (R - 14));
      }
      c.textAlign = "left";
    }
    function skalaText() {
      const L = leiter;
      if (!L) return "";
      const wo = folg ? "Leader scale " + folg.replace("|", " on ") : "Own scale on " + NOTEN[((Math.round(L.grund) % 12) + 12) % 12];
      return wo + "  \u00b7  " + Math.max(0, L.stufen.length - 1) + " steps in " + Math.round(L.per) + " cents  \u00b7  range " + L.weite;
    }

    function kasten(c, F, q, text, an) {
      c.fillStyle = an ? F.linie : F.gedaempft; c.fillRect(q.x, q.y, q.w, q.h);
      c.strokeStyle = F.linie; c.strokeRect(q.x + 0.5, q.y + 0.5, q.w - 1, q.h - 1);
      c.fillStyle = F.text; c.textAlign = "center"; c.fillText(text, q.x + q.w / 2, q.y + q.h / 2);
      c.textAlign = "left";
    }

    // The side: counts, the poles' rows, the selected point, the maps, the morph rail, the buttons.
    function zeichneSeite(c, F, farbe) {
      c.textAlign = "left"; c.fillStyle = F.text; c.font = "400 13px 'Special Elite', monospace";
      c.fillText(punkte.length + (punkte.length === 1 ? " POINT" : " POINTS") + (laeuft ? "  \u00b7  PLAYING" : "") + (frz ? "  \u00b7  FROZEN" : "") +
        (presetName() ? "  \u00b7  " + presetName() : ""), X, 14);
      // Whether the script counts this editor as open (it resends everything when it hears it
      // again): nothing while the script has not told, a quiet word until it first hears the
      // page, and a warning only when it stopped hearing a page it had heard.
      if (edstatBekannt) {
        const [farbe, wort] = edstat ? [F.lime, "EDITOR LINKED"] : edstatGehoert ? [F.pink, "EDITOR NOT HEARD"] : [F.leise, "LINKING EDITOR\u2026"];
        c.textAlign = "right"; c.fillStyle = farbe; c.font = "400 11px 'Special Elite', monospace";
        c.fillText(wort, W - 8, 14); c.textAlign = "left";
      }
      c.fillStyle = F.leise; c.font = "400 11px 'Special Elite', monospace";
      c.fillText((ziele && ziele.s ? ziele.s : "") + "  \u00b7  " + (modus ? "continuous" : "by hits"), X, 36);
      for (let k = 0; k < 4; k++) {
        const p = pole[k], z = polZeile(k), ym = z.art.y + 9, an = p && p.art > 0;
        c.fillStyle = farbe[k]; c.fillText("POLE " + (k + 1), X, ym);
        kasten(c, F, z.art, p ? ARTEN[p.art] || "" : "", an);
        c.fillStyle = p && p.art === 1 ? F.gedaempft : F.grund; c.fillRect(z.ziel.x, z.ziel.y, z.ziel.w, z.ziel.h);
        c.fillStyle = an ? F.text : F.leise;
        // A parameter pole left without a target is not missing one.
        let t = polName(p) + (fehlt[k] && !(p && p.art === 1 && !p.on) ? " (missing)" : "");
        while (t.length > 3 && c.measureText(t).width > z.ziel.w - 8) t = t.slice(0, -2);
        c.fillText(t, z.ziel.x + 4, ym);
        const b = z.band;
        c.fillStyle = F.gedaempft; c.fillRect(b.x, b.y + 3, b.w, b.h - 6);
        if (an) {
          c.fillStyle = F.linie; c.fillRect(b.x + p.lo * b.w, b.y + 3, (p.hi - p.lo) * b.w, b.h - 6);
          c.fillStyle = F.leise; c.fillRect(b.x + p.lo * b.w - 1, b.y, 2, b.h); c.fillRect(b.x + p.hi * b.w - 1, b.y, 2, b.h);
          c.fillStyle = farbe[k]; c.fillRect(b.x + klemme(+pv[k] || 0, 0, 1) * b.w - 1, b.y + 1, 3, b.h - 2);
          if (p.art === 1 && p.basis >= 0) {
            const bx = b.x + klemme(p.basis, 0, 1) * b.w;
            c.fillStyle = F.text; c.beginPath(); c.moveTo(bx, b.y + b.h - 5); c.lineTo(bx - 4, b.y + b.h + 1); c.lineTo(bx + 4, b.y + b.h + 1); c.closePath(); c.fill();
          }
          c.fillStyle = F.leise;
          c.fillText(Math.round(klemme(+pv[k] || 0, 0, 1) * 100) + "%" + (p.art === 1 ? "  stroke " + Math.round(p.rg * 100) + "%" : ""), b.x + b.w + 8, ym);
        }
      }
      const s = punkte.find((p) => p.id === sel);
      if (s) {
        c.fillStyle = F.text; c.font = "400 13px 'Special Elite', monospace";
        c.fillText("POINT " + s.id + "  \u00b7  " + (0.25 * Math.pow(32, +s.r)).toFixed(2) + " hits/beat  \u00b7  vel " + (+s.vel).toFixed(2) +
          "  \u00b7  decay " + (+s.dec || 1).toFixed(2), X, 166);
        c.font = "400 11px 'Special Elite', monospace";
        MUSTER.forEach((f, i) => kasten(c, F, musterLage(i), f.text(s), false));
        const m = String(s.pm || "");
        for (let i = 0; i < m.length; i++) { const q = zelleLage(i, m.length); c.fillStyle = m[i] === "x" ? F.lime : F.gedaempft; c.fillRect(q.x, q.y, q.w, q.h); }
      }
      c.fillStyle = F.leise;
      c.fillText(info, X, 224);
      WERKZEUGE.forEach((t, i) => kasten(c, F, werkzeugLage(i), t, i === werkzeug));
      kasten(c, F, LEEREN, "CLEAR", false);
      kasten(c, F, PINSEL, "BRUSH " + pinsel.toFixed(2), false);
      // the morph rail between A and B
      const v = klemme(morph / 100, 0, 1), S = SCHIENE, mx = S.x + v * S.w, beide = ab[0] && ab[1];
      c.fillStyle = F.leise;
      c.fillText("MORPH " + Math.round(morph) + "%  \u00b7  " + (ab[0] ? "A stored" : "A empty") + ", " + (ab[1] ? "B stored" : "B empty") +
        (ab[2] !== "-" ? "  \u00b7  at " + ab[2] : ""), X, 276);
      c.fillText(skalaText(), X, 332);
      c.fillStyle = ab[0] ? F.cyan : F.leise; c.fillText("A", X + 12, S.y + S.h / 2);
      c.fillStyle = ab[1] ? F.pink : F.leise; c.fillText("B", S.x + S.w + 10, S.y + S.h / 2);
      c.fillStyle = F.gedaempft; c.fillRect(S.x, S.y + 5, S.w, S.h - 10);
      c.fillStyle = beide ? F.lime : F.linie; c.fillRect(S.x, S.y + 5, v * S.w, S.h - 10);
      c.beginPath(); c.arc(mx, S.y + S.h / 2, 8, 0, TAU); c.fillStyle = beide ? F.text : F.leise; c.fill();
      KNOEPFE.forEach((k, i) => kasten(c, F, knopfLage(i), k[0], (i === 0 && ab[0]) || (i === 1 && ab[1]) || (i === 5 && frz)));
      c.textAlign = "left"; c.fillStyle = F.leise;
      c.fillText(werkzeug > 0
        ? "disc: drag paints " + WERKZEUGE[werkzeug] + ", Shift or right button lowers  \u00b7  wheel: brush"
        : "disc: press adds, drag moves, double click deletes, wheel sets vel (Shift: decay)  \u00b7  pole: drag sets its top, double click its kind", X, H - 12);
    }

    function malen(x, y, weniger) {
      const u = K.nachKarte(x, y, CX, CY, R);
      befehl("u_paint", werkzeug - 1, u.ux.toFixed(4), u.uy.toFixed(4), weniger ? "-0.25" : "0.25", pinsel.toFixed(3));
      zieh.px = x; zieh.py = y;
    }
    const pinselStufe = (d) => { pinsel = klemme(Math.round((pinsel + (d > 0 ? 0.05 : -0.05)) * 100) / 100, 0.05, 0.6); befehl("u_brush", pinsel.toFixed(2)); };

    // One field of the selected point, shown at once and sent to the script. Until the script
    // shows that value (or a second has passed) a list it sent before keeps the page's value,
    // so quick steps build on each other.
    function feld(p, key, v) { p[key] = v; merke(p, key, v); befehl("u_set", p.id, key, v); }
    function merke(p, key, v) { offen[p.id + " " + key] = { id: p.id, key, v, t: performance.now() }; }
    function offeneFelder() {
      const jetzt = performance.now();
      Object.keys(offen).forEach((k) => {
        const o = offen[k], p = punkte.find((q) => q.id === o.id);
        if (!p || p[o.key] === o.v || jetzt - o.t > 1000) delete offen[k];
        else p[o.key] = o.v;
      });
    }
    // A step of the selected point's field; with a group, every point of it takes that value.
    function musterStufe(p, i, d) {
      const f = MUSTER[i];
      let v;
      if (f.werte) { const j = f.werte.indexOf(p.alg); v = f.werte[(Math.max(0, j) + (d > 0 ? 1 : f.werte.length - 1)) % f.werte.length]; }
      else v = klemme(Math.round(((+p[f.key] || 0) + (d > 0 ? f.d : -f.d)) * 100) / 100, f.lo, f.hi(p));
      const alle = gruppenPunkte();
      if (alle.length < 2) { if (v !== p[f.key]) feld(p, f.key, v); return; }
      alle.forEach((q) => { q[f.key] = v; merke(q, f.key, v); });
      befehl("u_setm", f.key, v, ...alle.map((q) => q.id));
    }
    const gruppenPunkte = () => punkte.filter((q) => gruppe.includes(q.id));
    function druckMuster(x, y, ev) {
      const p = punkte.find((q) => q.id === sel);
      if (!p) return false;
      const i = MUSTER.findIndex((f, j) => innen(musterLage(j), x, y));
      if (i >= 0) { musterStufe(p, i, ev && (ev.shiftKey || ev.button === 2) ? -1 : 1); return true; }
      // A bounce pattern has no mask; the mask is read from the pattern's rotation on.
      const m = String(p.pm || ""), n = m.length, er = +p.er || 0;
      for (let i = 0; i < n && p.alg !== 2; i++)
        if (innen(zelleLage(i, n), x, y)) {
          p.pm = m.slice(0, i) + (m[i] === "x" ? "." : "x") + m.slice(i + 1);
          merke(p, "pm", p.pm);
          feld(p, "mk", Array.from({ length: n }, (_, j) => p.pm[(j + er) % n]).join(""));
          return true;
        }
      return false;
    }

    function druckSeite(x, y, ev) {
      if (druckMuster(x, y, ev)) return true;
      for (let k = 0; k < 4; k++) {
        const z = polZeile(k), p = pole[k];
        if (!p) continue;
        if (innen(z.art, x, y)) { polSetzen(k, "art", (p.art + 1) % 4); return true; }
        if (innen(z.ziel, x, y)) {
          if (p.art === 1) wahl.oeffne(k, nameListe(), p.on, ziele && ziele.s);
          return true;
        }
        // Shift on a parameter pole's bar sets the value its target starts from.
        if (innen(z.band, x, y) && p.art === 1 && ev && ev.shiftKey) { zieh = { basis: k }; basisZiehen(x); return true; }
        if (innen(z.band, x, y) && p.art > 0) {
          const v = klemme((x - z.band.x) / z.band.w, 0, 1), obere = Math.abs(v - p.hi) <= Math.abs(v - p.lo);
          zieh = { band: k, key: obere ? "hi" : "lo" };
          bandZiehen(x);
          return true;
        }
      }
      const w = WERKZEUGE.findIndex((t, i) => innen(werkzeugLage(i), x, y));
      if (w >= 0) { werkzeug = w; return true; }
      if (innen(LEEREN, x, y)) { if (werkzeug > 0) befehl("u_clear", werkzeug - 1); return true; }
      if (innen(PINSEL, x, y)) { pinselStufe(ev && (ev.shiftKey || ev.button === 2) ? -1 : 1); return true; }
      if (x >= SCHIENE.x - 10 && x <= SCHIENE.x + SCHIENE.w + 10 && y >= SCHIENE.y - 4 && y <= SCHIENE.y + SCHIENE.h + 4) {
        zieh = { morph: true };
        return "wert";
      }
      const b = knopfBei(x, y);
      if (b >= 0) {
        if (KNOEPFE[b][1] === "u_freeze") befehl("u_freeze", frz ? 0 : 1);
        else befehl(...KNOEPFE[b].slice(1));
        return true;
      }
      return false;
    }
    function bandZiehen(x) {
      const q = pole[zieh.band], z = polZeile(zieh.band).band;
      if (!q) return;
      let v = klemme((x - z.x) / z.w, 0, 1);
      v = zieh.key === "hi" ? Math.max(v, q.lo) : Math.min(v, q.hi);
      if (Math.abs(v - q[zieh.key]) >= 0.001) { q[zieh.key] = v; polSetzen(zieh.band, zieh.key, v.toFixed(3)); }
    }
    function basisZiehen(x) {
      const q = pole[zieh.basis], z = polZeile(zieh.basis).band, v = klemme((x - z.x) / z.w, 0, 1);
      if (q && Math.abs(v - q.basis) >= 0.001) { q.basis = v; polSetzen(zieh.basis, "basis", v.toFixed(3)); }
    }
    const morphZiehen = (x) => { const v = Math.round(klemme((x - SCHIENE.x) / SCHIENE.w, 0, 1) * 100); const anders = v !== morph; morph = v; return anders; };

    function maus(art, x, y, ev) {
      if (art === "wheel") {
        const d = ev ? -(ev.deltaY || ev.deltaX || 0) : 0;
        if (!d) return false;
        if (wahl.offen()) { wahl.rad(-d); return false; }
        const p = aufScheibe(x, y) ? punktBei(x, y) : null;
        if (werkzeug > 0 && aufScheibe(x, y)) { pinselStufe(d); return false; }
        if (p) { befehl("u_wheel", p.id, ev.shiftKey ? 0 : Math.sign(d), ev.shiftKey ? Math.sign(d) : 0); return false; }
        for (let k = 0; k < 4; k++) {
          const q = pole[k], z = polZeile(k);
          if (q && q.art === 2 && innen(z.ziel, x, y)) { polSetzen(k, "cc", klemme(q.cc + Math.sign(d), 0, 127)); return false; }
          // A parameter pole's stroke, the share of the parameter's range its modulation spans.
          if (q && q.art === 1 && innen({ x: z.band.x, y: z.band.y, w: z.band.w + 110, h: z.band.h }, x, y)) {
            q.rg = klemme(Math.round((q.rg + Math.sign(d) * 0.05) * 100) / 100, 0, 1);
            polSetzen(k, "rg", q.rg.toFixed(2));
            return false;
          }
        }
        if (innen(PINSEL, x, y)) pinselStufe(d);
        const s = punkte.find((q) => q.id === sel), i = MUSTER.findIndex((f, j) => innen(musterLage(j), x, y));
        if (s && i >= 0) musterStufe(s, i, d);
        return false;
      }
      if (art === "down") {
        if (wahl.offen()) {
          const k = wahl.pol(), r = wahl.druck(x, y);
          if (r && r.keiner) polSetzen(k, "ziel", "-");
          else if (r && r.name) polSetzen(k, "ziel", kod(r.name));
          if (r) return false;
        }
        const k = polBei(x, y);
        if (k >= 0 && pole[k]) { zieh = { pol: k, y0: y, hi: +pole[k].hi }; return false; }
        const s = druckSeite(x, y, ev);
        if (s === "wert") return morphZiehen(x);
        if (s) return false;
        if (werkzeug > 0) {
          if (!aufScheibe(x, y)) return false;
          zieh = { malt: true, weniger: !!(ev && (ev.shiftKey || ev.button === 2)), x, y };
          malen(x, y, zieh.weniger);
          return false;
        }
        const p = punktBei(x, y);
        // The dragged point holds its place under the pointer while its phase runs on.
        if (p && ev && ev.shiftKey) {
          // Shift adds a point to the group (with the one selected) or takes it out.
          if (!gruppe.length && sel && sel !== p.id && punkte.some((q) => q.id === sel)) gruppe.push(sel);
          gruppe = gruppe.includes(p.id) ? gruppe.filter((id) => id !== p.id) : gruppe.concat([p.id]);
          sel = p.id; befehl("u_sel", p.id);
          return false;
        }
        if (p && gruppe.includes(p.id) && gruppe.length > 1) {
          // The group moves as one: each point turned and pushed out by the pointer's change.
          const start = {};
          gruppenPunkte().forEach((q) => { start[q.id] = [+q.th, +q.r]; });
          zieh = { gruppe: start, th0: winkel(x, y), r0: radius(x, y) };
          sel = p.id; befehl("u_sel", p.id); befehl("u_halt", ...Object.keys(start));
          return false;
        }
        gruppe = [];
        if (p) { zieh = { id: p.id }; sel = p.id; befehl("u_sel", p.id); befehl("u_halt", p.id); return false; }
        if (aufScheibe(x, y)) befehl("u_add", winkel(x, y).toFixed(4), radius(x, y).toFixed(4));
        return false;
      }
      if (art === "move" && zieh) {
        if (zieh.morph) return morphZiehen(x);
        if (zieh.band != null) { bandZiehen(x); return false; }
        if (zieh.basis != null) { basisZiehen(x); return false; }
        if (zieh.malt) {
          zieh.x = x; zieh.y = y;
          if (Math.hypot(x - zieh.px, y - zieh.py) >= Math.max(4, K.pinselPixel(pinsel, R) * 0.4)) malen(x, y, zieh.weniger);
          return false;
        }
        if (zieh.pol != null) {
          const q = pole[zieh.pol], hi = klemme(zieh.hi + (zieh.y0 - y) / 150, 0, 1);
          if (q && Math.abs(hi - q.hi) >= 0.001) { q.hi = hi; polSetzen(zieh.pol, "hi", hi.toFixed(3)); }
          return false;
        }
        if (zieh.gruppe) {
          const dth = winkel(x, y) - zieh.th0, dr = radius(x, y) - zieh.r0, worte = [];
          gruppenPunkte().forEach((q) => {
            const a = zieh.gruppe[q.id];
            if (!a) return;
            q.th = ((a[0] + dth) % TAU + TAU) % TAU; q.r = klemme(a[1] + dr, 0, 1); delete dyn[q.id];
            worte.push(q.id, q.th.toFixed(4), q.r.toFixed(4));
          });
          if (worte.length) befehl("u_movem", ...worte);
          return false;
        }
        const p = punkte.find((q) => q.id === zieh.id);
        if (p) { p.th = winkel(x, y); p.r = radius(x, y); delete dyn[p.id]; befehl("u_move", p.id, p.th.toFixed(4), p.r.toFixed(4)); }
        return false;
      }
      if (art === "dbl") {
        if (wahl.offen() || werkzeug > 0) return false;
        const k = polBei(x, y);
        if (k >= 0 && pole[k]) { polSetzen(k, "art", (pole[k].art + 1) % 4); return false; }
        const p = punktBei(x, y);
        if (p) befehl("u_del", p.id);
        return false;
      }
      if (art === "up" || art === "leave") { if (zieh && (zieh.id != null || zieh.gruppe)) befehl("u_halt"); zieh = null; }
      return false;
    }

    // What the picture holds and where, for the page tests.
    window.VandrilBild = {
      punkte: () => punkte, pole: () => pole, fehlt: () => fehlt, info: () => info, ab: () => ab, abLagen: () => abLagen, ziele: () => ziele,
      karte: (k) => Array.from(karten[k]), musterLage, zelleLage, sel: () => sel, gruppe: () => gruppe, pinsel: () => pinsel, frz: () => frz, morph: () => morph, werkzeug: () => werkzeug,
      punktLage: (id) => { const p = punkte.find((q) => q.id === id); return p ? lage(p) : null; },
      polLage, polZeile, knopfLage, werkzeugLage, leeren: LEEREN, pinselKnopf: PINSEL, schiene: SCHIENE,
      zielwahlOffen: () => wahl.offen(), zielEintrag: (name) => wahl.eintrag(name), zielKeiner: () => wahl.keiner(),
      presetNamen: () => presetNamen, geladen: () => geladen, presetName: () => presetName(), echos: () => ({ zahl: echoZahl, letztes: letztesEcho }), edstat: () => edstat,
      mitte: () => ({ x: CX, y: CY, r: R }), leiter: () => leiter, skalaText: () => skalaText(),
    };

    return {
      W, H,
      zeichneLive(c) { zeichne(c); },
      maus,
      werte: () => ({ o_morph: morph }),
      neuLesen() { if (!(zieh && zieh.morph)) morph = +api.paramGet("o_morph") || 0; },
      ende() { bruecke.ende(); },
    };
  }
  window.MXG.register("vandril", { skripte: ["/gemeinsam/generatorbruecke.js", "/vandril/karten.js", "/vandril/zielwahl.js"], anlegen });
})();
