// The cell-table instrument's picture: the table shown (A or B, levels or frequency ratios)
// as 32 rows of cells over its frames, with the play position; each cell's mask gain at
// the left, set by a drag there; and the chosen cell's column as a curve, drawn by hand.
// A drag on the curve is one gesture: an undo point at its start, then one line a movement.
(function () {
  const W = 1232, H = 262, Y0 = 30, RH = 6, YH = 32 * RH, MX = 8, MB = 32, HX = 52, HB = 660, CX = 748, CB = 440;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const S = (window.VyxScrivane = window.VyxScrivane || { tabelle: 0, art: 0, zelle: 0 });
  // Byte of a frequency ratio: 1..255 over ten octaves from 1/16 to 64.
  const verhaeltnisVon = (b) => (b <= 0 ? 0 : Math.pow(2, ((b - 1) * 10) / 254 - 4));
  const byteVon = (art, v) => (art ? (v < 0.0005 ? 0 : Math.round(1 + Math.log2(Math.max(v, 0.0625) * 16) * 25.4)) : Math.round(v * 255));

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    // The last full image; a short answer ("gleich") keeps it.
    let bildStand = null, rev = -1, zug = null, maskeZug = false;

    function uebernehmen(a) {
      if (!a || !Array.isArray(a.d) || a.rev === rev) return;
      const nc = a.nc | 0;
      if (nc < 2 || a.d.length !== 32) return;
      const zeilen = a.d.map((z) => {
        const b = new Uint8Array(nc);
        for (let j = 0; j < nc; j++) b[j] = parseInt(String(z).substr(2 * j, 2), 16) || 0;
        return b;
      });
      bildStand = { k: a.k | 0, art: a.art | 0, nfr: Math.max(1, a.nfr | 0), fms: +a.fms || 0, nc, maske: (a.mask || []).map(Number), zeilen };
      rev = a.rev;
      S.nfr = bildStand.nfr;
    }

    const spalteX = (x0, b, j, nc) => x0 + (b * j) / Math.max(1, nc - 1);
    const zeileY = (q) => Y0 + (31 - q) * RH;

    function tafel(c, F, a) {
      c.fillStyle = F.gedaempft; c.fillRect(HX, Y0, HB, YH);
      if (!bildStand) return;
      const { nc, zeilen, art } = bildStand, b = HB / nc;
      for (let q = 0; q < 32; q++)
        for (let j = 0; j < nc; j++) {
          const v = zeilen[q][j];
          if (!v) continue;
          c.fillStyle = art ? "hsl(" + (250 - v) + ",80%,55%)" : F.lime;
          c.globalAlpha = art ? 0.9 : Math.sqrt(v / 255);
          c.fillRect(HX + j * b, zeileY(q), Math.ceil(b), RH - 1);
        }
      c.globalAlpha = 1;
      c.strokeStyle = F.pink; c.lineWidth = 1;
      c.strokeRect(HX - 0.5, zeileY(S.zelle) - 0.5, HB + 1, RH);
      kopf(c, F, a, HX, HB);
      T.titel(c, F, HX, Y0 - 6, "TABLE " + (bildStand.k ? "B" : "A"),
        (art ? "RATIOS" : "LEVELS") + "  \u00b7  " + bildStand.nfr + " FRAMES OF " + bildStand.fms.toFixed(2) + " MS");
    }

    function kopf(c, F, a, x0, b) {
      if (!a || !(a.nv > 0) || !bildStand) return;
      const x = x0 + (b * klemme(+a.pos || 0, 0, bildStand.nfr - 1)) / Math.max(1, bildStand.nfr - 1);
      c.strokeStyle = F.text; c.globalAlpha = 0.8;
      c.beginPath(); c.moveTo(x, Y0); c.lineTo(x, Y0 + YH); c.stroke();
      c.globalAlpha = 1;
    }

    function maske(c, F) {
      for (let q = 0; q < 32; q++) {
        const g = bildStand ? klemme((bildStand.maske[q] || 0) / 100, 0, 1) : 1;
        c.fillStyle = F.linie; c.fillRect(MX, zeileY(q), MB, RH - 1);
        c.fillStyle = q % 2 ? F.cyan : F.text; c.fillRect(MX, zeileY(q), MB * g, RH - 1);
      }
      T.titel(c, F, MX, Y0 - 6, "MASK", "");
    }

    function kurve(c, F, a) {
      c.fillStyle = F.gedaempft; c.fillRect(CX, Y0, CB, YH);
      c.strokeStyle = F.linie;
      for (let i = 1; i < 4; i++) { const y = Y0 + (YH * i) / 4; c.beginPath(); c.moveTo(CX, y); c.lineTo(CX + CB, y); c.stroke(); }
      if (!bildStand) return;
      const { nc, zeilen, art } = bildStand, z = zeilen[S.zelle];
      c.strokeStyle = art ? F.cyan : F.lime; c.lineWidth = 2; c.beginPath();
      for (let j = 0; j < nc; j++) {
        const x = spalteX(CX, CB, j, nc), y = Y0 + YH * (1 - z[j] / 255);
        if (j) c.lineTo(x, y); else c.moveTo(x, y);
      }
      c.stroke(); c.lineWidth = 1;
      kopf(c, F, a, CX, CB);
      const wert = (b) => (art ? verhaeltnisVon(b).toFixed(2) + "\u00d7" : (b / 255).toFixed(2));
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "right"; c.textBaseline = "middle";
      c.fillText(wert(255), CX - 4, Y0 + 4); c.fillText(wert(art ? 1 : 0), CX - 4, Y0 + YH - 4);
      T.titel(c, F, CX, Y0 - 6, "CELL " + (S.zelle + 1), "DRAW ITS " + (art ? "RATIO" : "LEVEL") + " OVER THE FRAMES");
    }

    function unten(c, F, a) {
      c.fillStyle = F.leise; c.font = "400 10px 'Special Elite', monospace"; c.textAlign = "left"; c.textBaseline = "top";
      const teile = [(a ? a.nv | 0 : 0) + " SOUNDING"];
      if (a && a.busy) teile.push("ANALYSING");
      if (a && a.st) teile.push(String(a.st).toUpperCase());
      if (a && a.od && a.od.nm) teile.push("FOLDER " + String(a.od.dir || "").toUpperCase() + ": " + String(a.od.nm).toUpperCase());
      c.fillText(teile.join("  \u00b7  "), HX, Y0 + YH + 14);
    }

    // A point of the curve as frame and value of the plane shown.
    function punkt(x, y) {
      const nfr = bildStand ? bildStand.nfr : 1, u = klemme((y - Y0) / YH, 0, 1);
      const f = Math.round(klemme((x - CX) / CB, 0, 1) * (nfr - 1));
      const b = Math.round((1 - u) * 255);
      return { f, v: S.art ? verhaeltnisVon(Math.max(1, b)) : b / 255, b };
    }
    // The drawn segment shows at once; the next full answer replaces it.
    function zeigen(p0, p1) {
      if (!bildStand) return;
      const { nc, nfr, zeilen } = bildStand, z = zeilen[S.zelle];
      for (let j = 0; j < nc; j++) {
        const f = nfr > 1 ? Math.round((j * (nfr - 1)) / (nc - 1)) : 0, lo = Math.min(p0.f, p1.f), hi = Math.max(p0.f, p1.f);
        if (f < lo || f > hi) continue;
        const t = hi > lo ? (f - p0.f) / (p1.f - p0.f) : 1;
        z[j] = klemme(Math.round(p0.b + (p1.b - p0.b) * t), 0, 255);
      }
    }
    function linie(p0, p1) {
      S.cmd(1, S.tabelle, S.art, S.zelle, p0.f, p1.f, +p0.v.toFixed(5), +p1.v.toFixed(5));
      zeigen(p0, p1);
    }
    function maskeSetzen(x, y) {
      const q = klemme(31 - Math.floor((y - Y0) / RH), 0, 31), g = klemme((x - MX) / MB, 0, 1);
      S.cmd(2, q, +g.toFixed(3));
      if (bildStand) bildStand.maske[q] = Math.round(g * 100);
    }

    return {
      W, H,
      zeichneLive(c, RT) {
        const F = E.farben(), a = E.anz();
        uebernehmen(a);
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        maske(c, F);
        tafel(c, F, a);
        kurve(c, F, a);
        unten(c, F, a);
        T.pegel(c, F, W - 22, Y0, YH, RT.pegel || 0);
      },
      maus(art, x, y) {
        if (art === "down") {
          if (y < Y0 || y > Y0 + YH) return false;
          if (x >= MX && x <= MX + MB + 4) { maskeZug = true; maskeSetzen(x, y); return false; }
          if (x >= HX && x <= HX + HB) { S.zelle = klemme(31 - Math.floor((y - Y0) / RH), 0, 31); return false; }
          if (x >= CX && x <= CX + CB && bildStand) {
            S.cmd(5);
            zug = punkt(x, y);
            linie(zug, zug);
          }
          return false;
        }
        if (art === "move") {
          if (maskeZug) maskeSetzen(x, y);
          else if (zug) { const p = punkt(x, y); linie(zug, p); zug = p; }
          return false;
        }
        if (art === "up" || art === "leave") { zug = null; maskeZug = false; }
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("scrivane", { skripte: ["/gemeinsam/bildteile.js"], anlegen });
})();
