// The drum circle's picture: the disc with its four sound zones (Kick at the top, Clap on
// the left, Snare at the bottom, HiHat on the right), the rate rings of the radius, and
// every point at its angle and radius, sized by its velocity, flashing when it hits. A press
// on empty disc adds a point there, a drag moves a point (held still by the script while the
// pointer holds it), a press selects it, a press with shift adds it to the selected group (or
// takes it out), which then drags and takes the fine fields together, a double click
// deletes it and the wheel over it sets its velocity (with shift its decay). With a map layer
// chosen on the left the disc paints that layer instead (raise, or lower with the sign or
// shift). On the right: the selected point's pattern and sound (presets,
// copy, paste, the zone, eight user slots), A and B with the morph between them, the four
// sample sides with their trims (or, with FINE on, the point's decay, offset, pan, swing, its
// radius and velocity breathing, its turn and the sector and ring it moves in, which the disc
// outlines), pattern and sound files, and the devices that hear the clock (four at a time,
// the arrows or the wheel paging through the rest).
// A side's LOAD opens the script's sample browser (browser.js) over the right half.
// The script's page messages and file dialogs go through the generator bridge.
(function () {
  const W = 1232, H = 398, CX = 300, CY = 199, R = 180;
  const ZONEN = ["KICK", "CLAP", "SNARE", "HIHAT"];
  const SEITEN = ["Kick", "Clap", "Snare", "HiHat"];
  const LAGEN = ["DECAY", "VEL", "HALL", "PITCH"];
  const RINGE = [0.25, 0.5, 1, 2, 4, 8];
  const X0 = 520, WELLE = 48;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const TAU = Math.PI * 2;
  const entpackt = (t) => { try { return JSON.parse(decodeURIComponent(String(t))); } catch (e) { return null; } };
  // The script's lists: "_|_" between entries, blanks as "_".
  const namenListe = (t) => String(t == null ? "" : t).split("_|_").map((s) => s.replace(/_/g, " "));
  // A name sent as "n" + its encoded JSON text without the quotes ("n-": none).
  function name(t) {
    t = String(t == null ? "" : t);
    if (t === "n-" || t[0] !== "n") return "";
    try { return JSON.parse('"' + decodeURIComponent(t.slice(1)) + '"'); } catch (e) { return t.slice(1); }
  }
  const leereSeite = () => ({ state: 0, name: "", peaks: "", s: 0, e: 1, dur: 0 });
  const ALGS = ["EUCLID", "KEPLER", "BOUNCE", "GOLDEN", "CELLS", "MARKOV", "RATCHET"];
  const zelleBreite = (n) => Math.min(36, 700 / Math.max(1, n));
  const HOERER_JE = 4;
  const grad = (v) => Math.round(v * 180 / Math.PI);
  const anteil = (v, d) => klemme(Math.round((v + 0.05 * d) * 20) / 20, 0, 1);
  // The fine fields of the selected point: label, key, how a step changes it, its text, and
  // its row and column in the panel (the breathing, then the motion and its sector and ring).
  const FEIN = [
    ["DECAY", "dec", (v, d) => klemme(v * Math.pow(1.1, d), 0.25, 4), (v) => v.toFixed(2), 0, 0],
    ["OFFSET", "off", (v, d) => Math.round(v) + d, (v) => String(Math.round(v)), 0, 1],
    ["PAN", "pan", (v, d) => klemme(Math.round((v + 0.1 * d) * 10) / 10, -1, 1), (v) => (v > 0 ? "R " : v < 0 ? "L " : "") + Math.round(Math.abs(v) * 100), 0, 2],
    ["SWING", "swg", anteil, (v) => Math.round(v * 100) + "%", 0, 3],
    ["R DEPTH", "pd", anteil, (v) => Math.round(v * 100) + "%", 1, 0],
    ["R BARS", "pb", (v, d) => klemme(Math.round(v) + d, 1, 32), (v) => String(Math.round(v)), 1, 1],
    ["V DEPTH", "vd", anteil, (v) => Math.round(v * 100) + "%", 1, 2],
    ["V BARS", "vb", (v, d) => klemme(Math.round(v) + d, 1, 32), (v) => String(Math.round(v)), 1, 3],
    // degrees per four beats, the sign the direction
    ["TURN", "cyrrel", (v, d) => klemme((Math.round(v / 15) + d) * 15, -720, 720), (v) => (v > 0 ? "+" : "") + Math.round(v) + "\u00b0", 2, 0],
    ["SECTOR", "ac", (v, d) => { const t = (Math.round(grad(v) / 15) + d) * 15 * Math.PI / 180; return ((t % TAU) + TAU) % TAU; }, (v) => grad(v) + "\u00b0", 2, 1],
    ["WIDTH", "aw", (v, d) => klemme((Math.round(v / 15) + d) * 15, 15, 360), (v) => (v >= 360 ? "FREE" : Math.round(v) + "\u00b0"), 2, 2],
    ["RING LO", "rlo", anteil, (v) => v.toFixed(2), 3, 0],
    ["RING HI", "rhi", anteil, (v) => v.toFixed(2), 3, 1],
    // the pattern generator's two settings and its seed
    ["GEN A", "ap", anteil, (v) => Math.round(v * 100) + "%", 2, 3],
    ["GEN B", "aq", anteil, (v) => Math.round(v * 100) + "%", 3, 2],
    ["SEED", "as", (v, d) => klemme(Math.round(v) + d, 0, 9999), (v) => String(Math.round(v)), 3, 3],
  ].map((f) => f.concat(0));
  // The second page of the panel: the point's fifteen sound offsets against its zone's sound.
  const KLANG = [
    ["BODY", "sbl"], ["TUNE", "stn"], ["SWEEP", "ssw"], ["SWP TIME", "sst"],
    ["BODY DEC", "sbd"], ["FM", "sfm"], ["RATIO", "srt"], ["CLICK", "scl"],
    ["CLK TONE", "sct"], ["NOISE", "snl"], ["NS TONE", "snt"], ["NS DEC", "snd"],
    ["METAL", "sml"], ["MTL DEC", "smd"], ["DRIVE", "sdr"],
  ];
  const versatz = (v, d) => klemme(Math.round((v + 0.05 * d) * 20) / 20, -1, 1);
  KLANG.forEach(([t, key], i) => FEIN.push([t, key, versatz, (v) => (v > 0 ? "+" : "") + Math.round(v * 100), i >> 2, i & 3, 1]));
  // The mute bits of the point's sound parts, the last place on the sound page.
  const STUMM = [["B", 1, "body"], ["C", 2, "click"], ["N", 4, "noise"], ["M", 8, "metal"]];
  // The value a point holds for a fine field (the script reports every field; a sector and
  // ring missing from an older message are free).
  const feinWert = (s, key) => (s && isFinite(+s[key]) && s[key] !== "" ? +s[key] : key === "aw" ? 360 : key === "rhi" ? 1 : key === "ap" || key === "aq" ? 0.5 : 0);

  function anlegen(api) {
    const E = api.extra;
    const N = () => window.__cyrrelN;
    let punkte = [], sel = 0, info = "", blitz = {}, laeuft = false, dyn = {}, zieh = null;
    let karten = [null, null, null, null], spin = [0, 0, 0, 0], rot = [0, 0, 0, 0], pinsel = 0.2, frz = 0;
    let seiten = [0, 1, 2, 3].map(leereSeite), ks = [0, 0, 0, 0, 0, 0, 0, 0], kc = 0, klangNamen = [], hoerer = [];
    let ab = { a: 0, b: 0, lagen: {} };
    // What the page itself chose: the layer the disc paints (-1: points), the sign, the user slot, the morph dragged.
    let lage = -1, senken = false, slot = 1, morphZug = null, knoepfe = [];
    // The points selected with Shift beside the selected one; the script knows only the one.
    let mehr = [];
    // Which four of the clock listeners the row shows.
    let hoererSeite = 0;
    // Which page of the fine panel shows: 0 the motion and pattern, 1 the sound.
    let feinSeite = 0;
    // The fine-control panel, open as the script keeps it.
    let fein = 0;

    function nachricht(m) {
      if (!Array.isArray(m)) return;
      if (m[0] === "status" && m[1] === "set") { info = String(m[2] || ""); window.__cyrrelStatus = info; return; }
      if (m[0] === "browser") { browser.nachricht(m); return; }
      if (m[0] === "vorhoer" || m[0] === "vormono") { browser.nachricht(m); return; }
      if (m[0] !== "mini") return;
      const w = m[1];
      if (w === "pts") {
        sel = +m[2] || 0;
        const l = entpackt(m[3]);
        if (!Array.isArray(l)) return;
        // Ids are reused after a preset or import: a group outlives no change of the points.
        const ids = (q) => q.map((p) => p.id).join(",");
        if (ids(l) !== ids(punkte)) mehr = [];
        punkte = l;
      }
      else if (w === "sel") sel = +m[2] || 0;
      else if (w === "fl") blitz[m[2]] = performance.now();
      else if (w === "lauf") laeuft = !!+m[2];
      else if (w === "dyn") { dyn = {}; for (let i = 2; i + 4 < m.length + 1; i += 5) dyn[m[i]] = { th: +m[i + 1], r: +m[i + 2] }; }
      else if (w === "karte") karteLesen(+m[2], entpackt(m[3]));
      else if (w === "spin") spin = m.slice(2, 6).map((v) => +v || 0);
      else if (w === "rot") rot = m.slice(2, 6).map((v) => +v || 0);
      else if (w === "glob") { if (isFinite(+m[5])) pinsel = +m[5]; }
      else if (w === "frz") frz = +m[2] ? 1 : 0;
      else if (w === "fein") fein = +m[2] ? 1 : 0;
      else if (w === "slot") {
        const k = +m[2];
        if (k >= 0 && k < 4) seiten[k] = { state: +m[3] || 0, name: name(m[4]), peaks: String(m[5] || "").slice(1), s: +m[6] || 0, e: isFinite(+m[7]) ? +m[7] : 1, dur: +m[8] || 0 };
      }
      else if (w === "ks") ks = m.slice(2, 10).map((v) => (+v ? 1 : 0));
      else if (w === "kc") kc = +m[2] ? 1 : 0;
      else if (w === "kpn") klangNamen = namenListe(m[2]);
      else if (w === "ab") { const l = entpackt(m[5]); ab = { a: +m[2] ? 1 : 0, b: +m[3] ? 1 : 0, lagen: l && typeof l === "object" ? l : {} }; }
      else if (w === "hoerer") { const l = entpackt(m[2]); if (Array.isArray(l)) hoerer = l.filter((r) => Array.isArray(r) && r.length >= 3); }
    }
    // A layer as the script sends it: value (-127..127) and count pairs over its 64 x 64 cells.
    function karteLesen(l, lauf) {
      if (!(l >= 0 && l < 4) || !Array.isArray(lauf)) return;
      const f = new Int8Array(4096);
      let i = 0, belegt = false;
      for (let k = 0; k + 1 < lauf.length && i < 4096; k += 2) {
        const v = klemme(Math.round(+lauf[k]) || 0, -127, 127), n = +lauf[k + 1] || 0;
        for (let j = 0; j < n && i < 4096; j++) f[i++] = v;
        if (v) belegt = true;
      }
      karten[l] = belegt ? f : null;
    }
    // The script's requests it does not answer itself show and hide the sample browser.
    const bruecke = window.VyxGeneratorBruecke.starte(N, nachricht, (a) => browser.anfrage(a)), befehl = bruecke.befehl;
    const browser = window.CyrrelBrowser.starte(X0, W, H, befehl);

    const lageVon = (p) => {
      const d = dyn[p.id], th = d ? d.th : +p.th, r = d && isFinite(d.r) ? d.r : +p.r;
      return { x: CX + Math.cos(th) * R * r, y: CY - Math.sin(th) * R * r };
    };
    const winkel = (x, y) => { let t = Math.atan2(CY - y, x - CX); if (t < 0) t += TAU; return t; };
    const radius = (x, y) => klemme(Math.hypot(x - CX, y - CY) / R, 0, 1);
    function treffer(x, y) {
      let best = null, d = 16;
      punkte.forEach((p) => { const q = lageVon(p), e = Math.hypot(q.x - x, q.y - y); if (e <= d) { d = e; best = p; } });
      return best;
    }
    const gewaehlt = () => punkte.find((p) => p.id === sel);
    const punktVon = (id) => punkte.find((p) => p.id === id);
    // The points edited together: the selected one first, then the others of its group.
    const auswahl = () => (gewaehlt() ? [sel] : []).concat(mehr.filter((id) => id !== sel && punktVon(id)));
    // Shift and a press on a point adds it to the group or takes it out (the last one stays).
    function umschalten(id) {
      const a = auswahl(), l = a.includes(id) ? (a.length > 1 ? a.filter((q) => q !== id) : a) : a.concat(id);
      mehr = l.slice(1);
      if (l[0] !== sel) { sel = l[0]; befehl("u_sel", sel); }
    }
    // The morph position the frame holds, and from it the A/B mode the script edits under.
    const morphWert = () => klemme(morphZug != null ? morphZug : +E.param("o_morph") || 0, 0, 100);
    const modus = () => { const mo = morphWert(); return !(ab.a && ab.b) ? "-" : mo <= 2 ? "A" : mo >= 98 ? "B" : "P"; };
    // A disc position in a layer's own coordinates (-1..1 each way), as the script reads the map.
    function kartenPunkt(l, x, y) {
      const th = winkel(x, y) - (rot[l] || 0), d = 0.12 + 0.88 * radius(x, y);
      return [Math.cos(th) * d, Math.sin(th) * d];
    }
    function malen(x, y, tiefer) {
      const [ux, uy] = kartenPunkt(lage, x, y);
      befehl("u_paint", lage, ux.toFixed(3), uy.toFixed(3), tiefer ? -0.25 : 0.25, pinsel.toFixed(2));
    }

    const seitenBox = (k) => ({ x: X0 + k * 176, y: 190, w: 168, h: 112 });
    const welleBox = (k) => { const b = seitenBox(k); return { x: b.x + 6, y: b.y + 22, w: b.w - 12, h: 38 }; };
    const morphBox = { x: X0 + 206, y: 160, w: 320, h: 18 };

    // ---- drawing ---------------------------------------------------------------------------
    function knopf(c, F, name, x, y, w, h, bei, o) {
      o = o || {};
      knoepfe.push({ name, x, y, w, h, bei, aus: !!o.aus });
      c.fillStyle = o.an ? F.linie : F.gedaempft; c.fillRect(x, y, w, h);
      c.strokeStyle = o.an ? F.text : F.linie; c.strokeRect(x + 0.5, y + 0.5, w - 1, h - 1);
      c.fillStyle = o.aus ? F.leise : (o.farbe || F.text); c.globalAlpha = o.aus ? 0.5 : 1;
      c.textAlign = "center"; c.textBaseline = "middle"; c.font = "400 11px 'Special Elite', monospace";
      c.fillText(o.text || name, x + w / 2, y + h / 2 + 1);
      c.globalAlpha = 1;
    }
    function schrift(c, farbe, groesse, t, x, y, ausrichtung) {
      c.fillStyle = farbe; c.font = "400 " + groesse + "px 'Special Elite', monospace";
      c.textAlign = ausrichtung || "left"; c.textBaseline = "middle"; c.fillText(t, x, y);
    }

    function scheibe(c, F, jetzt) {
      const farbe = [F.pink, F.lime, F.cyan, F.text];
      for (let k = 0; k < 4; k++) {
        const mitte = Math.PI / 2 + k * Math.PI / 2;
        c.beginPath(); c.moveTo(CX, CY);
        c.arc(CX, CY, R, -(mitte + Math.PI / 4), -(mitte - Math.PI / 4));
        c.closePath();
        c.fillStyle = F.gedaempft; c.fill();
        c.strokeStyle = F.linie; c.stroke();
        schrift(c, farbe[k], 12, ZONEN[k], CX + Math.cos(mitte) * (R + 16), CY - Math.sin(mitte) * (R + 14), "center");
      }
      // the chosen layer, turned by its spin: raised cells warm, lowered cells cool
      const f = lage >= 0 ? karten[lage] : null;
      if (f) {
        const zelle = R * 2 / 0.88 / 64 + 1;
        for (let j = 0; j < 64; j++) for (let i = 0; i < 64; i++) {
          const v = f[64 * j + i];
          if (!v) continue;
          const ux = 2 * i / 63 - 1, uy = 2 * j / 63 - 1, d = Math.hypot(ux, uy);
          if (d > 1) continue;
          const r = Math.max(0, (d - 0.12) / 0.88), th = Math.atan2(uy, ux) + (rot[lage] || 0);
          c.fillStyle = v > 0 ? F.pink : F.cyan; c.globalAlpha = 0.15 + 0.6 * Math.abs(v) / 127;
          c.fillRect(CX + Math.cos(th) * R * r - zelle / 2, CY - Math.sin(th) * R * r - zelle / 2, zelle, zelle);
        }
        c.globalAlpha = 1;
      }
      // rate rings: hits per beat at r = ln(h / 0.25) / ln 32
      c.strokeStyle = F.linie; c.setLineDash([3, 4]);
      RINGE.forEach((h) => {
        const r = Math.log(h / 0.25) / Math.log(32);
        if (r <= 0) return;
        c.beginPath(); c.arc(CX, CY, r * R, 0, TAU); c.stroke();
        schrift(c, F.leise, 9, h + "/b", CX + r * R * 0.72 + 3, CY + r * R * 0.7);
      });
      c.setLineDash([]);
      // where A and B hold their points
      [["a", F.lime], ["b", F.cyan]].forEach(([s, fb]) => {
        const l = Array.isArray(ab.lagen[s]) ? ab.lagen[s] : [];
        c.strokeStyle = fb;
        l.forEach((q) => {
          if (!Array.isArray(q)) return;
          const x = CX + Math.cos(+q[0]) * R * +q[1], y = CY - Math.sin(+q[0]) * R * +q[1];
          if (isFinite(x) && isFinite(y)) { c.beginPath(); c.arc(x, y, 4, 0, TAU); c.stroke(); }
        });
      });
      // the selected point's movement room: its sector's edges and its ring of radii
      const g = gewaehlt();
      if (g) {
        const aw = feinWert(g, "aw"), ac = feinWert(g, "ac"), lo = feinWert(g, "rlo"), hi = feinWert(g, "rhi");
        c.strokeStyle = F.lime; c.setLineDash([2, 3]);
        if (aw < 360) {
          const h = aw * Math.PI / 360;
          c.beginPath(); c.moveTo(CX + Math.cos(ac - h) * R, CY - Math.sin(ac - h) * R); c.lineTo(CX, CY);
          c.lineTo(CX + Math.cos(ac + h) * R, CY - Math.sin(ac + h) * R); c.stroke();
        }
        [lo > 0 ? lo : 0, hi < 1 ? hi : 0].forEach((r) => { if (r > 0) { c.beginPath(); c.arc(CX, CY, r * R, 0, TAU); c.stroke(); } });
        c.setLineDash([]);
      }
      punkte.forEach((p) => {
        const q = lageVon(p), vel = klemme(+p.vel || 0.5, 0.05, 1), alter = jetzt - (blitz[p.id] || -1e9);
        const glanz = alter < 160 ? 1 - alter / 160 : 0, r = 5 + 9 * vel;
        c.beginPath(); c.arc(q.x, q.y, r + glanz * 6, 0, TAU);
        c.fillStyle = glanz > 0 ? F.pink : (p.alt >= 0.5 ? F.cyan : F.lime); c.globalAlpha = 0.35 + 0.65 * Math.max(glanz, 0.5); c.fill();
        c.globalAlpha = 1;
        if (p.id === sel) { c.strokeStyle = F.text; c.lineWidth = 2; c.stroke(); c.lineWidth = 1; }
        else if (mehr.includes(p.id)) { c.strokeStyle = F.text; c.setLineDash([3, 3]); c.stroke(); c.setLineDash([]); }
        if (p.clk) { c.fillStyle = F.text; c.fillRect(q.x - 2, q.y - r - 6, 4, 4); }
      });
    }

    // Left: what the disc edits, and the chosen layer's sign, spin and brush.
    function karteLeiste(c, F) {
      knopf(c, F, "POINTS", 8, 14, 84, 24, () => { lage = -1; }, { an: lage < 0 });
      LAGEN.forEach((t, l) => knopf(c, F, t, 8, 46 + l * 30, 84, 24, () => { lage = l; }, { an: lage === l, text: t + (karten[l] ? " *" : "") }));
      const aus = lage < 0, l = Math.max(0, lage);
      knopf(c, F, "SIGN", 8, 180, 84, 22, () => { senken = !senken; }, { aus, text: senken ? "LOWER" : "RAISE" });
      knopf(c, F, "CLEAR", 8, 208, 84, 22, () => befehl("u_clear", lage), { aus: aus || !karten[l] });
      schrift(c, F.leise, 10, "SPIN " + (aus ? "-" : spin[l]), 50, 244, "center");
      knopf(c, F, "SPIN-", 8, 254, 40, 22, () => befehl("u_spin", lage, spin[l] - 1), { aus: aus || spin[l] <= -6, text: "<" });
      knopf(c, F, "SPIN+", 52, 254, 40, 22, () => befehl("u_spin", lage, spin[l] + 1), { aus: aus || spin[l] >= 6, text: ">" });
      schrift(c, F.leise, 10, "BRUSH " + pinsel.toFixed(2), 50, 290, "center");
      const pinselNeu = (d) => { pinsel = klemme(Math.round((pinsel + d) * 100) / 100, 0.05, 0.6); befehl("u_brush", pinsel.toFixed(2)); };
      knopf(c, F, "BRUSH-", 8, 300, 40, 22, () => pinselNeu(-0.05), { aus: aus || pinsel <= 0.05, text: "<" });
      knopf(c, F, "BRUSH+", 52, 300, 40, 22, () => pinselNeu(0.05), { aus: aus || pinsel >= 0.6, text: ">" });
    }

    function seite(c, F) {
      const s = gewaehlt();
      schrift(c, F.text, 13, punkte.length + (punkte.length === 1 ? " POINT" : " POINTS") + (laeuft ? "  \u00b7  PLAYING" : ""), X0, 14);
      knopf(c, F, "FREEZE", X0 + 620, 4, 84, 22, () => befehl("u_freeze", frz ? 0 : 1), { an: !!frz });
      knopf(c, F, "FINE", X0 + 530, 4, 84, 22, () => befehl("u_fein", fein ? 0 : 1), { an: !!fein });
      if (s) {
        const n = auswahl().length;
        schrift(c, F.text, 12, "POINT " + s.id + (n > 1 ? " + " + (n - 1) + " MORE" : "") + "  \u00b7  " + (0.25 * Math.pow(32, +s.r)).toFixed(2) + " hits/beat  \u00b7  vel " + (+s.vel).toFixed(2), X0, 34);
        const m = String(s.pm || ""), b = zelleBreite(m.length);
        for (let i = 0; i < m.length; i++) { c.fillStyle = m[i] === "x" ? F.lime : F.gedaempft; c.fillRect(X0 + i * b, 44, b - 3, 12); }
        musterReihe(c, F, s);
      }

      // the selected point's sound
      const kn = s ? +s.kn : -2, kname = kn >= 0 ? klangNamen[kn] || "" : kn === -1 ? "custom" : "neutral";
      const n = klangNamen.length || 24, keiner = !s;
      schrift(c, F.leise, 11, "SOUND", X0, 100);
      knopf(c, F, "SOUND-", X0 + 52, 89, 24, 22, () => befehl("u_klang", sel, kn >= 0 ? (kn + n - 1) % n : n - 1), { aus: keiner, text: "<" });
      c.fillStyle = F.gedaempft; c.fillRect(X0 + 80, 89, 130, 22);
      schrift(c, keiner ? F.leise : F.text, 11, keiner ? "-" : kname, X0 + 145, 100, "center");
      knopf(c, F, "SOUND+", X0 + 214, 89, 24, 22, () => befehl("u_klang", sel, kn >= 0 ? (kn + 1) % n : 0), { aus: keiner, text: ">" });
      knopf(c, F, "COPY", X0 + 250, 89, 60, 22, () => befehl("u_kopier", sel), { aus: keiner });
      knopf(c, F, "PASTE", X0 + 316, 89, 60, 22, () => befehl("u_einfueg", sel), { aus: keiner || !kc });
      knopf(c, F, "ZONE", X0 + 382, 89, 60, 22, () => befehl("u_zone", sel), { aus: keiner });
      // user slots: choose one, then store the point's sound there or recall it
      schrift(c, F.leise, 11, "USER", X0, 131);
      for (let i = 0; i < 8; i++) {
        knopf(c, F, "USER" + (i + 1), X0 + 52 + i * 28, 120, 24, 22, () => { slot = i + 1; },
          { an: slot === i + 1, text: String(i + 1), farbe: ks[i] ? F.lime : F.leise });
      }
      knopf(c, F, "STORE", X0 + 282, 120, 76, 22, () => befehl("u_ksave", sel, slot), { aus: keiner });
      knopf(c, F, "RECALL", X0 + 364, 120, 76, 22, () => befehl("u_krecall", sel, slot), { aus: keiner || !ks[slot - 1] });

      // A and B, and the morph between them
      schrift(c, F.leise, 11, "A/B", X0, 169);
      knopf(c, F, "STORE A", X0 + 52, 158, 60, 22, () => befehl("u_ab", "a"), { an: !!ab.a, text: "A" });
      knopf(c, F, "STORE B", X0 + 118, 158, 60, 22, () => befehl("u_ab", "b"), { an: !!ab.b, text: "B" });
      const mo = morphWert(), beide = ab.a && ab.b, m = modus();
      c.fillStyle = F.gedaempft; c.fillRect(morphBox.x, morphBox.y, morphBox.w, morphBox.h);
      c.fillStyle = beide ? F.cyan : F.linie; c.fillRect(morphBox.x + mo / 100 * morphBox.w - 2, morphBox.y - 3, 5, morphBox.h + 6);
      schrift(c, F.leise, 10, "A", morphBox.x - 8, morphBox.y + 9, "center");
      schrift(c, F.leise, 10, "B", morphBox.x + morphBox.w + 8, morphBox.y + 9, "center");
      schrift(c, beide ? F.text : F.leise, 11, "MORPH " + Math.round(mo) + "%" + (m === "P" ? "  \u00b7  PROVISIONAL" : m !== "-" ? "  \u00b7  AT " + m : ""), morphBox.x + morphBox.w + 22, 169);

      // the four sample sides, or the fine fields in their place
      if (fein) feinFeld(c, F, s);
      else for (let k = 0; k < 4; k++) seitenFeld(c, F, k);

      // files
      schrift(c, F.leise, 11, "FILES", X0, 325);
      knopf(c, F, "EXPORT", X0 + 52, 314, 80, 22, () => befehl("u_export"));
      knopf(c, F, "IMPORT", X0 + 138, 314, 80, 22, () => befehl("u_import"));
      knopf(c, F, "SOUND OUT", X0 + 236, 314, 96, 22, () => befehl("u_kexport", sel), { aus: !s });
      knopf(c, F, "SOUND IN", X0 + 338, 314, 96, 22, () => befehl("u_kimport", sel), { aus: !s });

      // the devices that hear the clock, each let through or held back, four at a time
      schrift(c, F.leise, 11, "CLOCK", X0, 357);
      if (!hoerer.length) schrift(c, F.leise, 11, "no device listens", X0 + 52, 357);
      const seitenZahl = Math.ceil(hoerer.length / HOERER_JE);
      hoererSeite = klemme(hoererSeite, 0, Math.max(0, seitenZahl - 1));
      const erster = hoererSeite * HOERER_JE;
      hoerer.slice(erster, erster + HOERER_JE).forEach((r, i) => {
        const an = +r[2] !== 0;
        knopf(c, F, "HEAR " + r[0], X0 + 80 + i * 150, 346, 146, 22, () => befehl("u_hoerer", encodeURIComponent(String(r[0])), an ? 0 : 1),
          { an, text: (an ? "\u25cf " : "\u25cb ") + String(r[1]).slice(0, 18) });
      });
      if (seitenZahl > 1) {
        schrift(c, F.leise, 9, (erster + 1) + "-" + Math.min(hoerer.length, erster + HOERER_JE) + " of " + hoerer.length, X0, 372);
        knopf(c, F, "HEAR<", X0 + 52, 346, 24, 22, () => { hoererSeite--; }, { aus: hoererSeite <= 0, text: "<" });
        knopf(c, F, "HEAR>", X0 + 682, 346, 24, 22, () => { hoererSeite++; }, { aus: hoererSeite >= seitenZahl - 1, text: ">" });
      }
      schrift(c, F.leise, 11, info, X0, H - 12);
      (lage < 0 ? ["press: add", "drag: move", "double click: delete"] : ["drag: paint", "shift: lower", LAGEN[lage]])
        .forEach((t, i) => schrift(c, F.leise, 9, t, 50, 344 + i * 14, "center"));
    }

    // The selected point's pattern: generator, steps, hits, rotation and whether it sends the clock.
    function musterReihe(c, F, s) {
      const en = Math.max(1, +s.en || 1), ek = +s.ek || 1, er = +s.er || 0, alg = +s.alg || 0, y = 60;
      const setze = (key, v) => befehl("u_set", sel, key, v);
      schrift(c, F.leise, 11, "PATTERN", X0, y + 11);
      knopf(c, F, "ALG-", X0 + 64, y, 22, 22, () => setze("alg", (alg + 6) % 7), { text: "<" });
      schrift(c, F.text, 11, ALGS[alg] || "", X0 + 135, y + 11, "center");
      knopf(c, F, "ALG+", X0 + 184, y, 22, 22, () => setze("alg", (alg + 1) % 7), { text: ">" });
      [["STEPS", en, "en", en - 1, en + 1, en > 1, en < 16], ["HITS", ek, "ek", ek - 1, ek + 1, ek > 1, ek < en],
        ["ROT", er, "er", (er + en - 1) % en, (er + 1) % en, en > 1, en > 1]].forEach(([t, v, key, ab, auf, a1, a2], i) => {
        const x = X0 + 220 + i * 116;
        schrift(c, F.leise, 10, t, x, y + 11);
        knopf(c, F, t + "-", x + 40, y, 22, 22, () => setze(key, ab), { aus: !a1, text: "<" });
        schrift(c, F.text, 11, String(v), x + 74, y + 11, "center");
        knopf(c, F, t + "+", x + 86, y, 22, 22, () => setze(key, auf), { aus: !a2, text: ">" });
      });
      knopf(c, F, "CLK", X0 + 574, y, 56, 22, () => befehl("u_clk", sel), { an: !!+s.clk, text: "CLOCK" });
    }
    // The selected point's fine fields in rows of four, each stepped by its arrows and showing
    // what the script reports back (it clamps: a ring edge never passes the point's radius).
    const feinBox = (zeile, spalte) => ({ x: X0 + 52 + spalte * 164, y: 186 + zeile * 28 });
    function feinFeld(c, F, s) {
      const ids = auswahl();
      schrift(c, F.leise, 11, "FINE", X0, 197);
      if (ids.length > 1) schrift(c, F.leise, 9, ids.length + " PTS", X0, 211);
      // A group takes one value for all, but each sector centre turns by the step from its own.
      const setzen = (key, schritt, d) => {
        if (ids.length < 2) befehl("u_set", sel, key, schritt(feinWert(s, key), d));
        else if (key === "ac") befehl("u_arcm", ...ids.flatMap((id) => [id, schritt(feinWert(punktVon(id), key), d)]));
        else befehl("u_setm", key, schritt(feinWert(s, key), d), ...ids);
      };
      knopf(c, F, "FINE PAGE", X0, 230, 46, 22, () => { feinSeite ^= 1; }, { text: feinSeite ? "MOTN" : "SND" });
      FEIN.forEach(([t, key, schritt, text, zeile, spalte, blatt]) => {
        if (blatt !== feinSeite) return;
        const { x, y } = feinBox(zeile, spalte), v = feinWert(s, key);
        schrift(c, F.leise, 10, t, x, y + 11);
        knopf(c, F, t + "-", x + 58, y, 22, 22, () => setzen(key, schritt, -1), { aus: !s, text: "<" });
        schrift(c, s ? F.text : F.leise, 11, s ? text(v) : "-", x + 106, y + 11, "center");
        knopf(c, F, t + "+", x + 132, y, 22, 22, () => setzen(key, schritt, 1), { aus: !s, text: ">" });
      });
      if (feinSeite !== 1) return;
      const { x, y } = feinBox(3, 3), mu = s ? Math.round(feinWert(s, "smu")) : 0;
      schrift(c, F.leise, 10, "MUTE", x, y + 11);
      STUMM.forEach(([t, bit], i) => knopf(c, F, "MUTE " + t, x + 40 + i * 29, y, 26, 22,
        () => setzen("smu", (v) => (Math.round(v) ^ bit), 0), { aus: !s, an: !!(mu & bit), text: t }));
    }
    // A press on a step of the selected point's pattern flips it in the point's own step mask.
    function schrittBei(x, y) {
      const s = gewaehlt();
      if (!s || y < 44 || y > 56 || x < X0) return false;
      const m = String(s.pm || ""), i = Math.floor((x - X0) / zelleBreite(m.length));
      if (i < 0 || i >= m.length) return false;
      const basis = String(s.mk || "").length === m.length ? String(s.mk) : m;
      befehl("u_set", sel, "mk", basis.slice(0, i) + (basis[i] === "x" ? "." : "x") + basis.slice(i + 1));
      return true;
    }

    function seitenFeld(c, F, k) {
      const b = seitenBox(k), s = seiten[k], w = welleBox(k);
      c.strokeStyle = F.linie; c.strokeRect(b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1);
      schrift(c, F.text, 11, SEITEN[k].toUpperCase(), b.x + 6, b.y + 11);
      const mark = s.state === 2 ? ["MISSING", F.rot] : s.state === 3 ? ["LOADING", F.leise] : s.state === 1 ? [s.dur.toFixed(2) + " s", F.lime] : ["SYNTH", F.leise];
      schrift(c, mark[1], 10, mark[0], b.x + b.w - 6, b.y + 11, "right");
      c.fillStyle = F.gedaempft; c.fillRect(w.x, w.y, w.w, w.h);
      if (s.state === 1 && s.peaks) {
        const bw = w.w / WELLE;
        c.fillStyle = F.cyan;
        for (let i = 0; i < s.peaks.length && i < WELLE; i++) {
          const v = (parseInt(s.peaks[i], 36) || 0) / 35, h = Math.max(1, v * (w.h - 4));
          c.fillRect(w.x + i * bw, w.y + (w.h - h) / 2, Math.max(1, bw - 1), h);
        }
        // outside the trim is dimmed
        c.fillStyle = F.grund; c.globalAlpha = 0.6;
        c.fillRect(w.x, w.y, s.s * w.w, w.h); c.fillRect(w.x + s.e * w.w, w.y, (1 - s.e) * w.w, w.h);
        c.globalAlpha = 1; c.fillStyle = F.text;
        c.fillRect(w.x + s.s * w.w - 1, w.y, 2, w.h); c.fillRect(w.x + s.e * w.w - 1, w.y, 2, w.h);
      }
      schrift(c, s.state === 2 ? F.rot : F.leise, 10, s.name ? s.name.slice(0, 26) : "synth plays this side", b.x + 6, b.y + 72);
      knopf(c, F, "LOAD " + k, b.x + 6, b.y + 84, 74, 22, () => befehl("u_sopen", k), { text: "LOAD" });
      knopf(c, F, "CLEAR " + k, b.x + 88, b.y + 84, 74, 22, () => befehl("u_sclear", k), { aus: !s.name, text: "CLEAR" });
    }

    function zeichne(c) {
      const F = E.farben(), jetzt = performance.now();
      knoepfe = [];
      c.lineWidth = 1;
      c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
      scheibe(c, F, jetzt);
      karteLeiste(c, F);
      seite(c, F);
      if (browser.offen()) { knoepfe = knoepfe.filter((b) => b.x + b.w < X0 - 8); browser.zeichne(c, F, knopf, schrift, info); }
    }

    // ---- pointer -------------------------------------------------------------------------
    const knopfBei = (x, y) => knoepfe.find((b) => x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h);
    function trimGriff(x, y) {
      // The fine panel covers the sides.
      if (fein) return null;
      for (let k = 0; k < 4; k++) {
        const w = welleBox(k), s = seiten[k];
        if (s.state !== 1 || y < w.y || y > w.y + w.h || x < w.x - 4 || x > w.x + w.w + 4) continue;
        const u = (x - w.x) / w.w;
        return { seite: k, ende: Math.abs(u - s.e) < Math.abs(u - s.s), s: s.s, e: s.e };
      }
      return null;
    }
    const imMorph = (x, y) => x >= morphBox.x - 6 && x <= morphBox.x + morphBox.w + 6 && y >= morphBox.y - 6 && y <= morphBox.y + morphBox.h + 6;
    const morphBei = (x) => Math.round(klemme((x - morphBox.x) / morphBox.w, 0, 1) * 100);

    function maus(art, x, y, ev) {
      if (browser.deckt(x)) {
        browser.maus(art, x, y, ev, knopfBei(x, y));
        if (!zieh || art === "down" || art === "dbl" || art === "wheel") return false;
      }
      if (art === "wheel") {
        // over the listener row: its next or previous four
        if (x >= X0 && y >= 340 && y <= 372 && ev && ev.deltaY) { hoererSeite += Math.sign(ev.deltaY); return false; }
        // over a point: its velocity, with shift its decay, a notch at a time
        const p = lage < 0 ? treffer(x, y) : null, d = ev && ev.deltaY ? -Math.sign(ev.deltaY) : 0;
        if (p && d) befehl("u_wheel", p.id, ev.shiftKey ? 0 : d, ev.shiftKey ? d : 0);
        return false;
      }
      if (art === "down") {
        const b = knopfBei(x, y);
        if (b) { if (!b.aus) b.bei(); return false; }
        if (schrittBei(x, y)) return false;
        if (imMorph(x, y)) { morphZug = morphBei(x); zieh = { morph: true }; return true; }
        const t = trimGriff(x, y);
        if (t) { zieh = { trim: t }; return false; }
        const innen = Math.hypot(x - CX, y - CY) <= R;
        if (lage >= 0) {
          if (innen) { zieh = { malen: true, zuletzt: performance.now(), tiefer: senken !== !!(ev && ev.shiftKey) }; malen(x, y, zieh.tiefer); }
          return false;
        }
        const p = treffer(x, y);
        if (p && ev && ev.shiftKey) { umschalten(p.id); return false; }
        if (p) {
          // A point of the group drags the group; the points held stand still under the pointer.
          const a = auswahl();
          mehr = a.includes(p.id) ? a.filter((id) => id !== p.id) : [];
          if (sel !== p.id) { sel = p.id; befehl("u_sel", p.id); }
          const start = auswahl().map((id) => { const q = lageVon(punktVon(id)); return { id, th: winkel(q.x, q.y), r: radius(q.x, q.y) }; });
          zieh = { id: p.id, start };
          befehl("u_halt", ...start.map((q) => q.id));
          return false;
        }
        mehr = [];
        if (innen) befehl("u_add", winkel(x, y).toFixed(4), radius(x, y).toFixed(4));
        return false;
      }
      if (art === "move" && zieh) {
        if (zieh.morph) { morphZug = morphBei(x); return true; }
        if (zieh.trim) {
          const t = zieh.trim, w = welleBox(t.seite), u = klemme((x - w.x) / w.w, 0, 1), s = seiten[t.seite];
          if (t.ende) s.e = Math.max(u, 0.01); else s.s = Math.min(u, 0.99);
          return false;
        }
        if (zieh.malen) {
          // one stroke of the brush per 30 ms of dragging
          if (performance.now() - zieh.zuletzt >= 30 && Math.hypot(x - CX, y - CY) <= R) { zieh.zuletzt = performance.now(); malen(x, y, zieh.tiefer); }
          return false;
        }
        const p = punktVon(zieh.id);
        if (!p) return false;
        if (zieh.start.length < 2) {
          p.th = winkel(x, y); p.r = radius(x, y); delete dyn[p.id];
          befehl("u_move", zieh.id, p.th.toFixed(4), p.r.toFixed(4));
          return false;
        }
        // the group keeps its shape: every point turns and moves out as far as the dragged one
        const a = zieh.start[0], dth = winkel(x, y) - a.th, dr = radius(x, y) - a.r, weg = [];
        zieh.start.forEach((q) => {
          const o = punktVon(q.id);
          if (!o) return;
          o.th = ((q.th + dth) % TAU + TAU) % TAU; o.r = klemme(q.r + dr, 0, 1); delete dyn[o.id];
          weg.push(o.id, o.th.toFixed(4), o.r.toFixed(4));
        });
        befehl("u_movem", ...weg);
        return false;
      }
      if (art === "dbl") {
        if (lage >= 0 || knopfBei(x, y)) return false;
        const p = treffer(x, y);
        if (p) befehl("u_del", p.id);
        return false;
      }
      if ((art === "up" || art === "leave") && zieh) {
        const z = zieh;
        zieh = null;
        if (z.start) befehl("u_halt");
        if (z.trim) { const s = seiten[z.trim.seite]; befehl("u_strim", z.trim.seite, s.s.toFixed(3), s.e.toFixed(3)); }
        // the frame has sent the last value the drag reached: the parameter holds it now
        if (z.morph) morphZug = null;
      }
      return false;
    }

    // What the picture holds and where, for the page tests.
    window.__cyrrelPunkte = () => punkte.map((p) => p.id);
    window.CyrrelBild = {
      punkte: () => punkte, sel: () => sel, auswahl, dyn: () => dyn, info: () => info, karte: (l) => (karten[l] ? Array.from(karten[l]) : null),
      spin: () => spin, seiten: () => seiten, ks: () => ks, kc: () => kc, ab: () => Object.assign({}, ab, { modus: modus() }), hoerer: () => hoerer,
      klangNamen: () => klangNamen, lage: () => lage, fein: () => fein, feinSeite: () => feinSeite, browser: () => browser.stand,
      // a fine field's place and the text it shows for the selected point
      feld: (key) => { const f = FEIN.find((q) => q[1] === key), s = gewaehlt(); return f ? Object.assign(feinBox(f[4], f[5]), { text: s ? f[3](feinWert(s, key)) : "-" }) : null; },
      schritt: (i) => { const s = gewaehlt(), b = zelleBreite(s ? String(s.pm || "").length : 1); return { x: X0 + i * b + (b - 3) / 2, y: 50 }; },
      zeile: browser.zeile,
      knopf: (n) => { const b = knoepfe.find((q) => q.name === n); return b ? { x: b.x + b.w / 2, y: b.y + b.h / 2, aus: b.aus } : null; },
      welle: welleBox, morph: () => morphBox, mitte: () => ({ x: CX, y: CY, r: R }),
    };

    return {
      W, H,
      zeichneLive(c) { zeichne(c); },
      maus,
      werte: () => ({ o_morph: morphWert() }),
      neuLesen() {},
      ende() { bruecke.ende(); },
    };
  }
  window.MXG.register("cyrrel", { skripte: ["/gemeinsam/generatorbruecke.js", "/cyrrel/browser.js"], anlegen });
})();
