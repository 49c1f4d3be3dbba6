// The figure instrument's picture: the 32 steps as the figure holds them (degree as a
// bar, octave, slide, accent, gate as the bar's width), the pitches the script places them
// on and the roots it found, the step now playing, the figure tools and the pattern chooser
// with the chosen pattern's name and description. The user library is the row below the picture.
(function () {
  const W = 1232, H = 258, Y0 = 26, GX = 40, GB = 760, GH = 128, RY = Y0 + GH + 6, RH = 16;
  const TX = 830, LX = 1030;
  const STUFEN = ["REST", "ROOT", "2", "3", "4", "5", "6", "7", "OCT", "O+5", "\u2191", "\u2193", "L"];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const KNOEPFE = [
    { fn: "folge_schieben", arg: "-1", text: "\u2039 MOVE" }, { fn: "folge_schieben", arg: "1", text: "MOVE \u203a" },
    { fn: "folge_umkehren", text: "REVERSE" }, { fn: "nwuerfeln", text: "DICE NOTES" }, { fn: "rwuerfeln", text: "DICE RHYTHM" },
    { fn: "rueckgaengig", text: "UNDO" }, { fn: "wieder", text: "REDO" }, { fn: "tasten", text: "KEYS" },
    { fn: "neuwurf", text: "REROLL" }, { fn: "klangwurf", text: "RANDOM SOUND" }, { fn: "panik", text: "PANIC" },
  ].map((k, i) => Object.assign(k, { x: TX + (i % 2) * 96, y: Y0 + Math.floor(i / 2) * 26, b: 90, h: 20 }));
  const PATTERN = { zurueck: { x: LX, y: Y0, b: 26, h: 20 }, vor: { x: LX + 144, y: Y0, b: 26, h: 20 } };

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    let geaendert = {}, zug = -1;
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
    }

    // The pattern the arrows asked for last: the script chooses it on its worker.
    const wunsch = window.VyxWunsch.neu();

    // The script's pattern presets: the chosen one's number, group and name, and how many there are.
    const muster = (a) => {
      const m = a && Array.isArray(a.muster) ? a.muster : [];
      return { i: Number.isInteger(m[0]) ? m[0] : -1, gruppe: String(m[1] || ""), name: String(m[2] || ""), zahl: Math.max(1, m[3] | 0) };
    };
    function musterWahl(c, F, a) {
      const m = muster(a);
      T.titel(c, F, LX, Y0 - 6, "PATTERN", m.i >= 0 ? (m.i + 1) + " / " + m.zahl : "");
      T.knopf(c, F, PATTERN.zurueck, "\u2039");
      T.knopf(c, F, PATTERN.vor, "\u203a");
      c.fillStyle = F.text; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "middle";
      const mitte = LX + 85, breit = 110;
      const kurz = (t) => { let x = t; while (x.length > 1 && c.measureText(x).width > breit) x = x.slice(0, -1); return x === t ? t : x.slice(0, -1) + "\u2026"; };
      c.fillText(kurz(m.i >= 0 ? m.name.toUpperCase() : "CHOOSE A PATTERN"), mitte, Y0 + 11);
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace";
      if (m.i >= 0) c.fillText(kurz(m.gruppe.toUpperCase()), mitte, Y0 + 30);
      beschreibung(c, F, a && typeof a.beschreibung === "string" ? a.beschreibung : "");
    }
    // The chosen pattern's description, wrapped by words under its name; a last line that
    // does not fit ends in an ellipsis.
    function beschreibung(c, F, text) {
      const breit = 170, zeilenMax = 7;
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "left"; c.textBaseline = "top";
      const zeilen = [];
      let zeile = "";
      for (const wort of text.split(/\s+/).filter(Boolean)) {
        const probe = zeile ? zeile + " " + wort : wort;
        if (zeile && c.measureText(probe).width > breit) { zeilen.push(zeile); zeile = wort; } else zeile = probe;
      }
      if (zeile) zeilen.push(zeile);
      if (zeilen.length > zeilenMax) {
        zeilen.length = zeilenMax;
        let x = zeilen[zeilenMax - 1];
        while (x.length > 1 && c.measureText(x + "\u2026").width > breit) x = x.slice(0, -1);
        zeilen[zeilenMax - 1] = x + "\u2026";
      }
      zeilen.forEach((t, i) => c.fillText(t, LX, Y0 + 46 + i * 12));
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
        musterWahl(c, F, a);
        T.pegel(c, F, W - 22, Y0, GH, RT.pegel || 0);
      },
      maus(art, x, y, ev) {
        if (art === "down") {
          const k = KNOEPFE.find((q) => T.trifft(q, x, y));
          if (k) { E.befehl("fn", k.fn + (k.arg ? " " + k.arg : "")); return false; }
          if (T.trifft(PATTERN.zurueck, x, y) || T.trifft(PATTERN.vor, x, y)) {
            const m = muster(E.anz()), von = wunsch.von(m.i);
            const vor = T.trifft(PATTERN.vor, x, y);
            const i = von < 0 ? (vor ? 0 : m.zahl - 1) : (von + (vor ? 1 : -1) + m.zahl) % m.zahl;
            wunsch.gefragt(i, m.i);
            E.befehl("pwahl", String(i));
            return false;
          }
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
  window.MXG.register("dunvek", { skripte: ["/gemeinsam/punkte.js", "/gemeinsam/bildteile.js", "/gemeinsam/wunsch.js"], anlegen });
})();
