// The 16-step line of the pattern pages: values -12..12 painted by dragging in the upper
// band, rests toggled in the lower row (the first column touched decides whether a stroke
// sets or clears them; a cleared rest gets its value back), each change sent whole as one
// command; the line polled from the status is taken only while the user is not painting,
// not just after a send and not from a status asked for before the last send (o.frisch()),
// so a poll on its way cannot undo a stroke.
(function () {
  const REST = 99, RUHE_MS = 500;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));

  // o: {x, b (width), y, h (value band), ry, rh (rest row), linie (start values), senden(linie),
  // frisch() (the status was asked for after the last send)}.
  function neu(o) {
    let linie = o.linie.slice(), lv = -1, gesendet = -1e9, zug = null, letzte = -1, restSetzen = false;
    const merk = linie.slice(), sb = o.b / 16;
    const spalte = (x) => klemme(Math.floor((x - o.x) / sb), 0, 15);

    function uebernehmen(a) {
      if (zug || performance.now() - gesendet < RUHE_MS || (o.frisch && !o.frisch())) return;
      if (!a || !Array.isArray(a.line) || a.line.length !== 16 || !a.line.every((v) => Number.isInteger(v))) return;
      if (a.lv === lv && a.line.every((v, i) => v === linie[i])) return;
      a.line.forEach((v, i) => { if (v !== REST && linie[i] === REST) merk[i] = v; });
      linie = a.line.slice();
      lv = a.lv;
    }
    // Painting or rests over the columns from the last one touched; true when one changed.
    function male(x, y) {
      const k = spalte(x), von = letzte < 0 ? k : letzte;
      let anders = false;
      for (let j = Math.min(von, k); j <= Math.max(von, k); j++) {
        let w;
        if (zug === "rest") {
          if ((linie[j] === REST) === restSetzen) continue;
          if (restSetzen) { merk[j] = linie[j]; w = REST; } else w = merk[j] === REST ? 0 : merk[j];
        } else {
          w = klemme(Math.round(12 - 24 * (y - o.y) / o.h), -12, 12);
          if (linie[j] === REST) continue;
        }
        if (linie[j] !== w) { linie[j] = w; anders = true; }
      }
      letzte = k;
      return anders;
    }
    function senden() { gesendet = performance.now(); o.senden(linie.slice()); }

    // The columns; steps: those in use (the rest dimmed); farbe(k): a column's bar colour.
    function zeichne(c, F, steps, farbe) {
      const null0 = o.y + o.h / 2;
      c.fillStyle = F.gedaempft; c.fillRect(o.x, o.y, o.b, o.h); c.fillRect(o.x, o.ry, o.b, o.rh);
      c.strokeStyle = F.linie; c.beginPath(); c.moveTo(o.x, null0); c.lineTo(o.x + o.b, null0); c.stroke();
      for (let k = 0; k < 16; k++) {
        const x = o.x + k * sb, v = linie[k];
        c.globalAlpha = k < steps ? 1 : 0.3;
        if (v === REST) {
          c.fillStyle = F.rot; c.fillRect(x + 3, o.ry + 3, sb - 6, o.rh - 6);
        } else {
          const y = null0 - klemme(v, -12, 12) * o.h / 24;
          c.fillStyle = farbe ? farbe(k) : F.cyan;
          c.fillRect(x + 4, Math.min(y, null0) - 1, sb - 8, Math.abs(null0 - y) + 2);
          c.fillStyle = F.text; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "middle";
          c.fillText((v > 0 ? "+" : "") + v, x + sb / 2, o.ry + o.rh / 2);
        }
        c.globalAlpha = 1;
        c.strokeStyle = F.grund; c.strokeRect(x, o.y, sb, o.h);
      }
    }

    return {
      uebernehmen, zeichne,
      linie: () => linie,
      spalteX: (k) => o.x + (k + 0.5) * sb,
      // A press: true when it falls on the line (and is then taken).
      druck(x, y) {
        if (x < o.x || x > o.x + o.b) return false;
        if (y >= o.y && y <= o.y + o.h) zug = "wert";
        else if (y >= o.ry && y <= o.ry + o.rh) { zug = "rest"; restSetzen = linie[spalte(x)] !== REST; }
        else return false;
        letzte = -1;
        if (male(x, y)) senden();
        return true;
      },
      zug(x, y) { if (zug && male(x, y)) senden(); return !!zug; },
      los() { if (zug) gesendet = performance.now(); zug = null; letzte = -1; },
    };
  }
  window.VyxLinienFeld = { neu, REST };
})();
