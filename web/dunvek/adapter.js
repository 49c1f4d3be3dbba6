// The figure instrument's picture: the 32 steps as the figure holds them (degree as a
// bar, octave, slide, accent, gate as the bar's width), the pitches the script places them
// on and the roots it found, the step now playing, the figure tools, the pattern chooser
// and the user library of sounds and patterns.
(function () {
  const W = 1232, H = 258, Y0 = 26, GX = 40, GB = 760, GH = 128, RY = Y0 + GH + 6, RH = 16;
  const TX = 830, LX = 1010;
  const STUFEN = ["REST", "ROOT", "2", "3", "4", "5", "6", "7", "OCT", "O+5", "\u2191", "\u2193", "L"];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const KNOEPFE = [
    { fn: "folge_schieben", arg: "-1", text: "\u2039 MOVE" }, { fn: "folge_schieben", arg: "1", text: "MOVE \u203a" },
    { fn: "folge_umkehren", text: "REVERSE" }, { fn: "nwuerfeln", text: "DICE NOTES" }, { fn: "rwuerfeln", text: "DICE RHYTHM" },
    { fn: "rueckgaengig", text: "UNDO" }, { fn: "wieder", text: "REDO" }, { fn: "tasten", text: "KEYS" },
    { fn: "neuwurf", text: "REROLL" }, { fn: "klangwurf", text: "RANDOM SOUND" }, { fn: "panik", text: "PANIC" },
  ].map((k, i) => Object.assign(k, { x: TX + (i % 2) * 96, y: Y0 + Math.floor(i / 2) * 26, b: 90, h: 20 }));
  const PATTERN = { zurueck: { x: TX, y: Y0 + 6 * 26 + 6, b: 26, h: 20 }, vor: { x: TX + 160, y: Y0 + 6 * 26 + 6, b: 26, h: 20 } };
  const SPEICHERN = [{ ordner: "sounds", text: "SAVE SOUND", x: LX, y: Y0, b: 90, h: 20 }, { ordner: "patterns", text: "SAVE PATTERN", x: LX + 96, y: Y0, b: 96, h: 20 }];

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    let geaendert = {}, zug = -1, muster = 0, eintraege = [];
    const laenge = () => klemme(Math.round(zahl("len", 8)), 1, 32);
    const spalte = () => GB / laenge();
    const schritt = (i, f, d) => { const id = "s" + (i + 1) + "_" + f; return geaendert[id] !== undefined ? geaendert[id] : zahl(id, d); };
    const setze = (i, f, v) => { geaendert["s" + (i + 1) + "_" + f] = v; };

    function gitter(c, F, a) {
      const n = laenge(), b = spalte(), kopf = a && Array.isArray(a.kopf) ? a.kopf[0] : -1, sel = a && a.sel >= 0 ? a.sel : -1;
      const figur = a && Array.isArray(a.figur) ? a.figur.slice(1) : [], wurzel = a && Array.isArray(a.wurzel) ? a.wurzel.slice(1) : [];
      T.titel(c, F, GX, Y0 - 6, "FIGURE", n + " STEPS  ·  GRID " + E.wertText("div") + "  ·  ROOT " + E.wertText("root_note") + "  ·  " + E.wertText("scale_mode").toUpperCase());
      c.fillStyle = F.gedaempft; c.fillRect(GX, Y0, GB, GH);
      for (let i = 0; i < n; i++) {
        const x = GX + i * b, st = Math.round(schritt(i, "stufe", 1)), gate = klemme(schritt(i, "gate", 80), 10, 100) / 100;
        const akz = Math.round(schritt(i, "akz", 1)), okt = Math.round(schritt(i, "okt", 0)), slide = Math.round(schritt(i, "slide", 0));
        if (i === kopf) { c.fillStyle = F.linie; c.fillRect(x, Y0, b, GH); }
        if (st > 0) {
          const h = (GH - 18) * st / 12;
          c.fillStyle = akz === 2 ? F.pink : akz === 0 ? F.leise : F.cyan;
          c.fillRect(x + 2, Y0 + GH - h, Math.max(3, (b - 4) * gate), h);
          if (slide) { c.strokeStyle = F.lime; c.lineWidth = 2; c.beginPath(); c.moveTo(x - b / 2, Y0 + GH - h); c.lineTo(x + 2, Y0 + GH - h); c.stroke(); c.lineWidth = 1; }
        }
        if (i === sel) { c.strokeStyle = F.text; c.strokeRect(x + 1, Y0 + 1, b - 2, GH - 2); }
        c.fillStyle = F.text; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "center"; c.textBaseline = "top";
        c.fillText(STUFEN[klemme(st, 0, 12)], x + b / 2, Y0 + 3);
        // Rows below: octave, slide, accent.
        const zeilen = [okt > 0 ? "+1" : okt < 0 ? "-1" : "0", slide ? "SL" : "\u00b7", ["G", "N", "A"][klemme(akz, 0, 2)]];
        zeilen.forEach((t, r) => {
          c.fillStyle = F.gedaempft; c.fillRect(x + 1, RY + r * (RH + 2), b - 2, RH);
          c.fillStyle = F.leise; c.textBaseline = "middle"; c.fillText(t, x + b / 2, RY + r * (RH + 2) + RH / 2 + 1);
        });
        // The pitch the script places the step on, on a scale from 24 to 72.
        const p = +figur[i], w = +wurzel[i];
        if (isFinite(w) && w >= 0) { c.fillStyle = F.leise; c.fillRect(x + b / 2 - 4, Y0 + GH - (GH - 18) * klemme((w - 24) / 48, 0, 1), 8, 2); }
        if (isFinite(p) && p >= 0) window.VyxPunkte.punkt(c, x + b / 2, Y0 + GH - (GH - 18) * klemme((p - 24) / 48, 0, 1), false, { r: 4, farbe: F.text });
      }
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "right"; c.textBaseline = "middle";
      ["OCT", "SLIDE", "ACC"].forEach((t, r) => c.fillText(t, GX - 4, RY + r * (RH + 2) + RH / 2 + 1));
    }

    function werkzeuge(c, F, a) {
      T.titel(c, F, TX, Y0 - 6, "TOOLS", a && a.keys ? ["", "KEYS: STEP", "KEYS: ROOT"][a.keys | 0] : "");
      const u = a && Array.isArray(a.undo) ? a.undo : [0, 0];
      KNOEPFE.forEach((k) => {
        const text = k.fn === "rueckgaengig" ? "UNDO \u00b7 " + (u[0] | 0) : k.fn === "wieder" ? "REDO \u00b7 " + (u[1] | 0) : k.text;
        T.knopf(c, F, k, text, { aus: (k.fn === "rueckgaengig" && !u[0]) || (k.fn === "wieder" && !u[1]), rand: k.fn.endsWith("wuerfeln") ? F.pink : F.text });
      });
      T.knopf(c, F, PATTERN.zurueck, "\u2039");
      T.knopf(c, F, PATTERN.vor, "\u203a");
      c.fillStyle = F.text; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "middle";
      c.fillText("PATTERN " + (muster + 1), TX + 93, PATTERN.zurueck.y + 11);
    }

    function bibliothek(c, F, a) {
      const u = (a && a.user) || {};
      T.titel(c, F, LX, Y0 - 6, "LIBRARY", u.status ? "!" : "");
      SPEICHERN.forEach((k) => T.knopf(c, F, k, k.text));
      eintraege = [];
      const liste = [].concat((u.sounds || []).map((t) => ["sounds", t]), (u.patterns || []).map((t) => ["patterns", t]));
      liste.slice(0, 8).forEach(([ordner, text], i) => {
        let e = null;
        try { e = JSON.parse(text); } catch (err) { e = null; }
        if (!e) return;
        const k = { x: LX, y: Y0 + 28 + i * 20, b: 192, h: 18, ordner, e };
        eintraege.push(k);
        T.knopf(c, F, k, (ordner === "sounds" ? "\u266a " : "\u25a6 ") + String(e.n || "?").slice(0, 24), { px: 9 });
      });
      if (!liste.length) { c.fillStyle = F.leise; c.font = "400 10px 'Special Elite', monospace"; c.textAlign = "left"; c.textBaseline = "top"; c.fillText("NO OWN SOUNDS OR PATTERNS YET", LX, Y0 + 30); }
    }

    // The values of the entry as the page saves them: a sound's engine and weight values, a
    // pattern's figure values and sound.
    function speichern(ordner) {
      const ids = (window.VYX_DATEN.params || []).map((p) => p.id).filter((id) =>
        ordner === "sounds" ? /^(y_|yv_|l\d_|wt_)/.test(id) && id !== "y_fpost" : /^(s\d+_|y_|yv_|l\d_)/.test(id) ||
          ["len", "div", "swing", "fence_lo", "fence_hi", "wippe", "wippe_neu", "human", "vel_ghost", "vel_norm", "vel_akz", "root_note", "root_quelle", "scale_mode", "learn_neu"].includes(id));
      const w = {};
      ids.forEach((id) => { const v = +E.param(id); if (isFinite(v)) w[id] = v; });
      const name = (ordner === "sounds" ? "Sound " : "Pattern ") + new Date().toISOString().slice(0, 19).replace("T", " ");
      // ASCII only: the library keeps plain files.
      const text = JSON.stringify({ n: name, w }).replace(/[\u0080-\uffff]/g, (z) => "\\u" + z.charCodeAt(0).toString(16).padStart(4, "0"));
      E.befehl("usave", ordner + "\t" + name + "\t" + text);
    }

    function treffer(x, y) {
      if (x < GX || x >= GX + GB) return null;
      const i = Math.floor((x - GX) / spalte());
      if (i >= laenge()) return null;
      if (y >= Y0 && y < Y0 + GH) return { i, zeile: -1 };
      for (let r = 0; r < 3; r++) if (y >= RY + r * (RH + 2) && y < RY + r * (RH + 2) + RH) return { i, zeile: r };
      return null;
    }
    const stufeBei = (y) => klemme(Math.round((Y0 + GH - y) / (GH - 18) * 12), 0, 12);

    return {
      W, H,
      zeichneLive(c, RT) {
        const F = E.farben(), a = E.anz();
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        gitter(c, F, a);
        werkzeuge(c, F, a);
        bibliothek(c, F, a);
        T.pegel(c, F, W - 22, Y0, GH, RT.pegel || 0);
      },
      maus(art, x, y, ev) {
        if (art === "down") {
          const k = KNOEPFE.find((q) => T.trifft(q, x, y));
          if (k) { E.befehl("fn", k.fn + (k.arg ? " " + k.arg : "")); return false; }
          if (T.trifft(PATTERN.zurueck, x, y) || T.trifft(PATTERN.vor, x, y)) {
            muster = klemme(muster + (T.trifft(PATTERN.vor, x, y) ? 1 : -1), 0, 134);
            E.befehl("pwahl", String(muster));
            return false;
          }
          const s = SPEICHERN.find((q) => T.trifft(q, x, y));
          if (s) { speichern(s.ordner); return false; }
          const e = eintraege.find((q) => T.trifft(q, x, y));
          if (e) { geaendert = Object.assign({}, e.e.w || {}); return true; }
          const t = treffer(x, y);
          if (!t) return false;
          geaendert = {};
          if (t.zeile < 0) {
            zug = t.i;
            setze(t.i, "stufe", stufeBei(y));
            E.befehl("fn", "waehle " + t.i);
          } else if (t.zeile === 0) setze(t.i, "okt", ((Math.round(schritt(t.i, "okt", 0)) + 2) % 3) - 1);
          else if (t.zeile === 1) setze(t.i, "slide", Math.round(schritt(t.i, "slide", 0)) ? 0 : 1);
          else setze(t.i, "akz", (Math.round(schritt(t.i, "akz", 1)) + 1) % 3);
          return true;
        }
        if (art === "move" && zug >= 0) { setze(zug, "stufe", stufeBei(y)); return true; }
        if (art === "up" || art === "leave") { zug = -1; return false; }
        if (art === "wheel") {
          const t = treffer(x, y);
          if (!t) return false;
          geaendert = {};
          setze(t.i, "gate", klemme(Math.round(schritt(t.i, "gate", 80)) + (ev && ev.deltaY > 0 ? -5 : 5), 10, 100));
          return true;
        }
        return false;
      },
      werte: () => Object.assign({}, geaendert),
      neuLesen() { geaendert = {}; },
    };
  }
  window.MXG.register("dunvek", { skripte: ["/gemeinsam/punkte.js", "/gemeinsam/bildteile.js"], anlegen });
})();
