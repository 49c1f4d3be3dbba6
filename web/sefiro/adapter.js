// The synth's picture: the five oscillators as lanes, each drawing its wave at its octave
// (the fifth above as a second trace, the level as its height, muted voices grey), the
// sub and noise levels beside them, and the amp and mod envelopes on a compressed time
// axis with their loops and a marker running along the amp envelope while notes sound.
(function () {
  const W = 1232, H = 148, OX = 20, OX1 = 640, OY0 = 8, OY1 = 140, MX = 668, EX = 760, EX1 = 1212;
  const NAMEN = ["SQR", "SAW", "SHK", "TRI", "SIN"];

  // One period of each wave, phase 0..1 -> -1..1 (the shark is a quarter sine, rising).
  function welle(art, w) {
    w -= Math.floor(w);
    switch (art) {
      case 0: return w < 0.5 ? 1 : -1;
      case 1: return 2 * w - 1;
      case 2: return 2 * Math.sin(Math.PI * w / 2) - 1;
      case 3: return 1 - 4 * Math.abs(w - 0.5);
      default: return Math.sin(2 * Math.PI * w);
    }
  }
  // Segment widths grow with the logarithm of their time, so 1 ms and one hour both fit.
  const breite = (ms) => Math.log(1 + Math.max(0, ms) / 4);
  const zeit = (ms) => (ms < 1000 ? (ms < 10 ? ms.toFixed(1) : Math.round(ms)) + " ms" : ms < 60000 ? (ms / 1000).toFixed(1) + " s" : (ms / 60000).toFixed(1) + " min");

  function anlegen(api) {
    const E = api.extra;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    let klingtSeit = -1;

    function oszillatoren(c, F, t, pegel) {
      const h = (OY1 - OY0) / 5, breiteLane = OX1 - OX - 70;
      for (let k = 0; k < 5; k++) {
        const an = zahl("v" + (k + 1) + "on", 1) >= 0.5, lev = zahl("v" + (k + 1) + "lev", 1);
        const okt = Math.round(zahl("v" + (k + 1) + "oct", 0)) + Math.round(zahl("octave", 0));
        const art = Math.max(0, Math.min(4, Math.round(zahl("v" + (k + 1) + "wave", 1))));
        const quinte = zahl("v" + (k + 1) + "fifth", 0) >= 0.5;
        const y = OY0 + k * h + h / 2, a = (h / 2 - 3) * Math.max(0, Math.min(1, lev));
        const farbe = [F.pink, F.cyan, F.lime, F.pink, F.cyan][k];
        c.fillStyle = an ? F.text : F.leise; c.textAlign = "left"; c.textBaseline = "middle";
        c.font = "700 10px 'Space Grotesk', sans-serif";
        c.fillText((k + 1) + " " + NAMEN[art], OX, y - 5);
        c.font = "400 9px 'Special Elite', monospace";
        c.fillText((okt > 0 ? "+" : "") + okt + " OCT" + (quinte ? " +5" : ""), OX, y + 7);
        const x0 = OX + 70;
        c.strokeStyle = F.linie; c.lineWidth = 1;
        c.beginPath(); c.moveTo(x0, y); c.lineTo(x0 + breiteLane, y); c.stroke();
        // Two periods at octave 0, doubling per octave up; the phase runs while it sounds.
        const perioden = 2 * Math.pow(2, Math.max(-3, Math.min(4, okt)));
        const lauf = t * (0.15 + 0.85 * Math.min(1, pegel * 4)) * (k + 2) * 0.07;
        const zeichne = (faktor, ton, breiteStrich) => {
          c.strokeStyle = ton; c.lineWidth = breiteStrich; c.beginPath();
          for (let x = 0; x <= breiteLane; x += 2) {
            const v = welle(art, x / breiteLane * perioden * faktor + lauf * faktor);
            if (x === 0) c.moveTo(x0 + x, y - a * v); else c.lineTo(x0 + x, y - a * v);
          }
          c.stroke();
        };
        if (quinte) { c.globalAlpha = an ? 0.45 : 0.2; zeichne(1.5, F.leise, 1); }
        c.globalAlpha = an ? 0.55 + 0.45 * Math.min(1, pegel * 3) : 0.3;
        zeichne(1, an ? farbe : F.leise, 2);
        c.globalAlpha = 1; c.lineWidth = 1;
      }
    }

    // Oscillator, sub and noise levels as columns.
    function mischung(c, F) {
      [["OSC", zahl("osclev", 0.5), F.pink], ["SUB", zahl("sublev", 0), F.cyan], ["NSE", zahl("pnoise", 0), F.lime]].forEach(([name, v, farbe], n) => {
        const x = MX + n * 28, hoch = (OY1 - 18 - OY0) * Math.max(0, Math.min(1, v));
        c.fillStyle = F.gedaempft; c.fillRect(x, OY0, 16, OY1 - 18 - OY0);
        c.fillStyle = farbe; c.fillRect(x, OY1 - 18 - hoch, 16, hoch);
        c.fillStyle = F.leise; c.font = "700 9px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "top";
        c.fillText(name, x + 8, OY1 - 12);
      });
    }

    // One envelope in its band: attack, decay, a held stretch at sustain, release.
    function huelle(c, F, praefix, y0, y1, farbe, titel, marke) {
      const att = zahl(praefix + "att", 5), dec = zahl(praefix + "dec", 300), sus = zahl(praefix + "sus", 0.8), rel = zahl(praefix + "rel", 300);
      const schleife = zahl(praefix + "loop", 0) >= 0.5;
      const halten = 0.9, summe = breite(att) + breite(dec) + halten + breite(rel);
      const sx = (EX1 - EX - 4) / Math.max(1e-6, summe);
      const xa = EX + breite(att) * sx, xd = xa + breite(dec) * sx, xs = xd + halten * sx, xr = xs + breite(rel) * sx;
      const yv = (v) => y1 - (y1 - y0) * Math.max(0, Math.min(1, v));
      c.strokeStyle = F.linie; c.lineWidth = 1; c.strokeRect(EX, y0, EX1 - EX, y1 - y0);
      c.fillStyle = farbe; c.globalAlpha = 0.18;
      c.beginPath(); c.moveTo(EX, y1); c.lineTo(xa, yv(1)); c.lineTo(xd, yv(sus)); c.lineTo(xs, yv(sus)); c.lineTo(xr, y1); c.closePath(); c.fill();
      c.globalAlpha = 1; c.strokeStyle = farbe; c.lineWidth = 2;
      c.beginPath(); c.moveTo(EX, y1); c.lineTo(xa, yv(1)); c.lineTo(xd, yv(sus)); c.lineTo(xs, yv(sus)); c.lineTo(xr, y1); c.stroke();
      c.lineWidth = 1;
      if (schleife) {
        c.setLineDash([3, 3]); c.strokeStyle = F.text;
        c.beginPath(); c.moveTo(xd, yv(sus) - 4); c.quadraticCurveTo((EX + xd) / 2, y0 - 2, EX + 2, y1 - 4); c.stroke();
        c.setLineDash([]);
      }
      c.fillStyle = F.text; c.font = "700 9px 'Space Grotesk', sans-serif"; c.textAlign = "right"; c.textBaseline = "top";
      c.fillText(titel + (schleife ? " LOOP" : ""), EX1 - 4, y0 + 3);
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "left";
      c.fillText("A " + zeit(att) + "  D " + zeit(dec) + "  S " + Math.round(sus * 100) + " %  R " + zeit(rel), EX + 4, y0 + 3);
      if (marke != null) {
        // Where the envelope stands after marke ms: attack, decay (looping if asked), sustain.
        let x, v;
        if (marke < att) { x = EX + (xa - EX) * breite(marke) / Math.max(1e-6, breite(att)); v = marke / Math.max(1e-6, att); }
        else {
          let m = marke - att;
          if (schleife && m >= dec) m = m % Math.max(1e-6, att + dec);
          if (schleife && m < 0) m = 0;
          if (m < dec) { x = xa + (xd - xa) * breite(m) / Math.max(1e-6, breite(dec)); v = 1 + (sus - 1) * m / Math.max(1e-6, dec); }
          else { x = xd + (xs - xd) * Math.min(1, (m - dec) / 2000); v = sus; }
        }
        c.fillStyle = F.text; c.beginPath(); c.arc(x, yv(v), 4, 0, 2 * Math.PI); c.fill();
      }
    }

    return {
      W, H,
      zeichneLive(c, RT, t) {
        const F = E.farben(), pegel = RT.pegel || 0;
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        if (pegel > 1e-4) { if (klingtSeit < 0) klingtSeit = t; } else klingtSeit = -1;
        oszillatoren(c, F, t, pegel);
        mischung(c, F);
        const mitte = (OY0 + OY1) / 2;
        huelle(c, F, "a", OY0, mitte - 4, F.pink, "AMP", klingtSeit >= 0 ? (t - klingtSeit) * 1000 : null);
        huelle(c, F, "m", mitte + 4, OY1, F.cyan, "MOD", klingtSeit >= 0 ? (t - klingtSeit) * 1000 : null);
        // output level
        c.fillStyle = F.gedaempft; c.fillRect(W - 14, OY0, 8, OY1 - OY0);
        const lh = (OY1 - OY0) * Math.min(1, pegel);
        c.fillStyle = F.lime; c.fillRect(W - 14, OY1 - lh, 8, lh);
      },
      maus: () => false,
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("sefiro", { skripte: [], anlegen });
})();
