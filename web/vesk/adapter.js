// The drone instrument's picture: the four swarms as their five oscillators on one
// frequency line (octave shift applied; a muted oscillator hollow, one that follows drift
// and the mod source ringed; a press on an oscillator mutes or opens it), the buzzes and
// tones with their levels, and the mod matrix: every source in use joined to what it
// bends, the six slots and the swarms' own pitch sources, thicker for more depth.
(function () {
  const W = 1232, H = 198, Y0 = 26, SX = 40, SB = 420, QX = 500, QB = 250, MX = 790, MB = 390, ZEILE = 34;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const FMIN = 8, FMAX = 4800;
  const REIHEN = [1, 2, 3, 4];

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    const masken = {};
    const lies = () => REIHEN.forEach((n) => { masken["s" + n + "mu"] = Math.round(zahl("s" + n + "mu", 0)) & 31; });
    lies();
    const fx = (f) => SX + SB * klemme(Math.log(f / FMIN) / Math.log(FMAX / FMIN), 0, 1);
    const zeileY = (n) => Y0 + 8 + (n - 1) * ZEILE;
    // Where oscillator k of swarm n sits.
    const ort = (n, k) => [fx(zahl("s" + n + "t" + (k + 1), 100) * Math.pow(2, Math.round(zahl("s" + n + "oct", 0)))), zeileY(n) + 10];
    const farbeVon = (F, n) => [F.pink, F.lime, F.cyan, F.rot][n - 1];

    const titel = (c, F, x, text, neben) => T.titel(c, F, x, Y0 - 6, text, neben);

    function schwaerme(c, F) {
      c.fillStyle = F.gedaempft; c.fillRect(SX, Y0, SB, 4 * ZEILE + 8);
      c.strokeStyle = F.linie;
      [16, 64, 250, 1000, 4000].forEach((f) => { c.beginPath(); c.moveTo(fx(f), Y0); c.lineTo(fx(f), Y0 + 4 * ZEILE + 8); c.stroke(); });
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "center"; c.textBaseline = "top";
      [[16, "16"], [64, "64"], [250, "250"], [1000, "1K"], [4000, "4K HZ"]].forEach(([f, t]) => c.fillText(t, fx(f), Y0 + 4 * ZEILE + 12));
      REIHEN.forEach((n) => {
        const y = zeileY(n) + 10, farbe = farbeVon(F, n), pegel = klemme(zahl("s" + n + "lev", 0), 0, 1);
        const mu = masken["s" + n + "mu"], mo = Math.round(zahl("s" + n + "mo", 31)) & 31;
        c.strokeStyle = F.linie; c.beginPath(); c.moveTo(SX, y); c.lineTo(SX + SB, y); c.stroke();
        c.fillStyle = farbe; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "left"; c.textBaseline = "middle";
        c.fillText(String(n), SX - 14, y);
        for (let k = 0; k < 5; k++) {
          const [x] = ort(n, k), stumm = (mu >> k) & 1;
          c.globalAlpha = 0.35 + 0.65 * pegel;
          c.beginPath(); c.arc(x, y, 5.5, 0, 2 * Math.PI);
          if (stumm) { c.strokeStyle = farbe; c.lineWidth = 1.5; c.stroke(); } else { c.fillStyle = farbe; c.fill(); }
          if ((mo >> k) & 1) { c.strokeStyle = F.text; c.lineWidth = 1; c.beginPath(); c.arc(x, y, 8.5, 0, 2 * Math.PI); c.stroke(); }
          c.globalAlpha = 1; c.lineWidth = 1;
        }
        // hold lamp and pan, right of the line
        c.fillStyle = zahl("s" + n + "hold", 0) >= 0.5 ? F.lime : F.linie; c.fillRect(SX + SB + 6, y - 4, 8, 8);
      });
      titel(c, F, SX, "SWARMS", "DRIFT " + E.wertText("drift") + "  ·  ATTACK " + E.wertText("sattk") + "  ·  PRESS A DOT TO MUTE IT");
    }

    // Buzzes and tones: one strip each with its level and what sets its pitch.
    function quellen(c, F) {
      const zeilen = [
        ["BUZZ 1", "b1lev", E.wertText("b1wave") + "  " + E.wertText("b1pit"), "b1hold"],
        ["BUZZ 2", "b2lev", E.wertText("b2wave") + "  " + E.wertText("b2pit"), "b2hold"],
        ["TONE 1", "t1lev", E.wertText("t1wave") + "  OCT " + E.wertText("t1oct"), "t1hold"],
        ["TONE 2", "t2lev", E.wertText("t2wave") + "  OCT " + E.wertText("t2oct"), "t2hold"],
      ];
      zeilen.forEach(([name, lev, neben, hold], i) => {
        const y = Y0 + 8 + i * ZEILE, v = klemme(zahl(lev, 0), 0, 1);
        c.fillStyle = F.gedaempft; c.fillRect(QX, y, QB, ZEILE - 8);
        c.fillStyle = i < 2 ? F.cyan : F.pink; c.globalAlpha = 0.75; c.fillRect(QX, y + ZEILE - 12, QB * v, 4); c.globalAlpha = 1;
        c.fillStyle = F.text; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "left"; c.textBaseline = "top";
        c.fillText(name, QX + 6, y + 4);
        c.fillStyle = F.leise; c.font = "400 10px 'Special Elite', monospace";
        c.fillText(neben.toUpperCase(), QX + 62, y + 4);
        c.fillStyle = zahl(hold, 0) >= 0.5 ? F.lime : F.linie; c.fillRect(QX + QB - 14, y + 4, 8, 8);
      });
      titel(c, F, QX, "SOURCES", "PLAY " + E.wertText("kmode").toUpperCase() + "  ·  " + E.wertText("tkey").toUpperCase());
    }

    // The routes in use: slot k (m<k>src -> m<k>dst by m<k>amt) and swarm n's pitch source (s<n>ms by s<n>ma).
    function matrix(c, F) {
      const quellenNamen = (E.info("m1src") || {}).auswahl || [], zielNamen = (E.info("m1dst") || {}).auswahl || [];
      const wege = [];
      for (let k = 1; k <= 6; k++) {
        const q = Math.round(zahl("m" + k + "src", 0)), a = zahl("m" + k + "amt", 0);
        if (q > 0 && a !== 0) wege.push([quellenNamen[q] || String(q), zielNamen[Math.round(zahl("m" + k + "dst", 0))] || "", a]);
      }
      REIHEN.forEach((n) => {
        const q = Math.round(zahl("s" + n + "ms", 0)), a = zahl("s" + n + "ma", 0);
        if (q > 0 && a !== 0) wege.push([quellenNamen[q] || String(q), "Swarm " + n + " Pitch", a]);
      });
      const links = [...new Set(wege.map((w) => w[0]))], rechts = [...new Set(wege.map((w) => w[1]))];
      const hoehe = 4 * ZEILE, yL = (i) => Y0 + 12 + i * Math.min(18, hoehe / Math.max(1, links.length)),
        yR = (i) => Y0 + 12 + i * Math.min(18, hoehe / Math.max(1, rechts.length));
      c.fillStyle = F.gedaempft; c.fillRect(MX, Y0, MB, hoehe + 8);
      c.font = "400 10px 'Special Elite', monospace"; c.textBaseline = "middle";
      wege.forEach(([q, z, a]) => {
        const y1 = yL(links.indexOf(q)), y2 = yR(rechts.indexOf(z));
        c.strokeStyle = a > 0 ? F.pink : F.cyan; c.lineWidth = 1 + 3 * Math.min(1, Math.abs(a)); c.globalAlpha = 0.8;
        c.beginPath(); c.moveTo(MX + 118, y1); c.bezierCurveTo(MX + 190, y1, MX + 200, y2, MX + 266, y2); c.stroke();
      });
      c.globalAlpha = 1; c.lineWidth = 1;
      c.fillStyle = F.text; c.textAlign = "right";
      links.forEach((q, i) => c.fillText(q.toUpperCase(), MX + 112, yL(i)));
      c.textAlign = "left";
      rechts.forEach((z, i) => c.fillText(z.toUpperCase(), MX + 272, yR(i)));
      if (!wege.length) { c.fillStyle = F.leise; c.textAlign = "center"; c.fillText("NO ROUTES", MX + MB / 2, Y0 + hoehe / 2); }
      titel(c, F, MX, "MATRIX", wege.length + (wege.length === 1 ? " ROUTE" : " ROUTES") + "  ·  FX " +
        E.wertText("fxl").toUpperCase() + " | " + E.wertText("fxr").toUpperCase());
    }

    // The nearest oscillator within reach: neighbours in a swarm often sit a few pixels apart.
    function treffer(x, y) {
      let best = null, weit = 8;
      for (const n of REIHEN) for (let k = 0; k < 5; k++) {
        const [ox, oy] = ort(n, k), d = Math.hypot(x - ox, y - oy);
        if (d <= weit) { weit = d; best = [n, k]; }
      }
      return best;
    }

    return {
      W, H,
      zeichneLive(c, RT) {
        const F = E.farben();
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        schwaerme(c, F);
        quellen(c, F);
        matrix(c, F);
        T.pegel(c, F, W - 22, Y0, 4 * ZEILE + 8, RT.pegel || 0);
      },
      maus(art, x, y) {
        if (art !== "down") return false;
        const t = treffer(x, y);
        if (!t) return false;
        masken["s" + t[0] + "mu"] ^= 1 << t[1];
        return true;
      },
      werte: () => Object.assign({}, masken),
      neuLesen: lies,
    };
  }
  window.MXG.register("vesk", { skripte: ["/gemeinsam/bildteile.js"], anlegen });
})();
