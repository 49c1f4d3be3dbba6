// The tiling-canon device's picture, the weave: one thread per voice of the tiling with a
// stitch on each of its pulses (taller with the voice's lift, shifted by its register), a
// pulled voice as a dashed ghost, a voice's thread flashing when it plays; pulses no
// sounding voice covers shaded red, the strip below counting the sounding voices on each
// pulse, the pulse playing framed. Right of each thread its Pull button, Lift slider and
// register row; on the thread a tap toggles the lift, a vertical drag moves the register
// (one per 11 px) and a drag to the right pulls it (to the left puts it back). Below, the
// coverage numbers: Gaps, Sounding and Pulses, each moved by a vertical drag (one step per
// 14 px) and reset by a double click.
(function () {
  const W = 1232, H = 378, TX = 40, TB = 850, TY = 26, ZH = 34, SH = 14;
  const PX = 906, LX = 972, LB = 120, RX = 1106, RW = 24;
  const ZAHL_Y = 330, ZAHLEN = [{ art: "luecken", x: TX, titel: "GAPS" }, { art: "klingen", x: TX + 220, titel: "SOUNDING" },
    { art: "pulse", x: TX + 440, titel: "PULSES" }];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));

  // Pulses covered by no sounding voice, pulses covered, and the count on each pulse. The
  // engine reports its sounding voices while it plays; stopped, the voices not pulled count.
  function deckung(a, param) {
    const zahl = Array(a.n).fill(0);
    const klingt = (v) => (a.pos >= 0 ? (a.act >>> v) & 1 : Math.round(+param("pull" + (v + 1)) || 0) !== 1);
    a.sets.forEach((s, v) => { if (klingt(v)) s.forEach((q) => { if (q >= 0 && q < a.n) zahl[q]++; }); });
    const luecken = zahl.filter((z) => z === 0).length;
    return { zahl, luecken, klingen: a.n - luecken };
  }
  window.VyxTesselk = { deckung };

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile, D = window.VYX_DATEN || {};
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    const blitz = Array(9).fill(0), alt = Array(9).fill(null);
    let zug = null;
    function stand() {
      const a = E.anz();
      return a && Number.isInteger(a.n) && a.n > 0 && Array.isArray(a.sets) && a.sets.length === a.nv ? a : null;
    }
    const farbe = (F, v) => [F.pink, F.lime, F.cyan, F.rot, "#f0a030", "#9a7cff", "#ff7a2f", F.text][v % 8];
    const zeileY = (v) => TY + v * ZH;
    const stripY = () => TY + 8 * ZH + 4;
    const gezogen = (v) => Math.round(zahl("pull" + (v + 1), 0)) === 1;

    function zeichne(c, F, a) {
      const pw = TB / a.n, d = deckung(a, E.param);
      c.fillStyle = F.gedaempft; c.fillRect(TX, TY, TB, a.nv * ZH);
      for (let q = 0; q < a.n; q++) {
        const x = TX + q * pw;
        if (d.zahl[q] === 0) { c.fillStyle = "rgba(255,60,60,0.18)"; c.fillRect(x, TY, pw, a.nv * ZH); }
        if (a.n <= 36 || q % 2 === 0) { c.strokeStyle = F.grund; c.beginPath(); c.moveTo(x, TY); c.lineTo(x, TY + a.nv * ZH); c.stroke(); }
        c.fillStyle = d.zahl[q] === 0 ? F.rot : d.zahl[q] === 1 ? F.text : F.pink;
        c.fillRect(x + 1, stripY(), Math.max(1, pw - 2), SH);
      }
      a.sets.forEach((s, v) => {
        const y = zeileY(v), mitte = y + ZH / 2, lift = klemme(zahl("lift" + (v + 1), 0), 0, 100), reg = Math.round(zahl("reg" + (v + 1), 0));
        const geist = gezogen(v);
        c.strokeStyle = farbe(F, v); c.lineWidth = 1 + 2 * blitz[v];
        c.globalAlpha = geist ? 0.45 : 1;
        if (geist) c.setLineDash([5, 5]);
        c.beginPath(); c.moveTo(TX, mitte); c.lineTo(TX + TB, mitte); c.stroke();
        c.setLineDash([]); c.lineWidth = 1;
        const h = 8 + lift / 100 * 14;
        s.forEach((q) => {
          const x = TX + q * pw;
          c.fillStyle = farbe(F, v);
          if (geist) c.strokeRect(x + 2, mitte - h / 2 - reg * 3, Math.max(2, pw - 4), h);
          else c.fillRect(x + 2, mitte - h / 2 - reg * 3, Math.max(2, pw - 4), h);
        });
        c.globalAlpha = 1;
        c.fillStyle = F.leise; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "right"; c.textBaseline = "middle";
        c.fillText(String(v + 1), TX - 8, mitte);
        // the voice's controls
        T.knopf(c, F, { x: PX, y: y + 5, b: 56, h: ZH - 10 }, "PULL", { fuellung: geist ? F.pink : F.gedaempft });
        c.fillStyle = F.gedaempft; c.fillRect(LX, mitte - 4, LB, 8);
        c.fillStyle = farbe(F, v); c.fillRect(LX, mitte - 4, LB * lift / 100, 8);
        window.VyxPunkte.punkt(c, LX + LB * lift / 100, mitte, true, { r: 5 });
        for (let r = -2; r <= 2; r++)
          T.knopf(c, F, { x: RX + (r + 2) * RW, y: y + 6, b: RW - 2, h: ZH - 12 }, (r > 0 ? "+" : "") + r,
            { fuellung: r === reg ? farbe(F, v) : F.gedaempft, px: 9 });
      });
      if (a.pos >= 0 && a.pos < a.n) { c.strokeStyle = F.lime; c.lineWidth = 2; c.strokeRect(TX + a.pos * pw, TY, pw, a.nv * ZH + SH + 6); c.lineWidth = 1; }
      const zeile = (D.tilings || [])[Math.round(zahl("tiling", 0))];
      T.titel(c, F, TX, TY - 6, "WEAVE", (zeile ? zeile.name.toUpperCase() + "  ·  " : "") + a.n + " PULSES  ·  " + a.nv + " VOICES" +
        "  ·  WEAVE " + Math.round(zahl("weave", 100)) + " %");
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "left"; c.textBaseline = "bottom";
      c.fillText("PULL", PX + 12, TY - 4); c.fillText("LIFT", LX, TY - 4); c.fillText("REGISTER", RX, TY - 4);
      const w = { luecken: d.luecken, klingen: d.klingen, pulse: a.n };
      ZAHLEN.forEach((z) => {
        c.fillStyle = F.leise; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "left"; c.textBaseline = "top";
        c.fillText(z.titel, z.x, ZAHL_Y);
        c.fillStyle = z.art === "luecken" ? (d.luecken > 0 ? F.rot : F.lime) : F.text;
        c.font = "700 28px 'Space Grotesk', sans-serif";
        c.fillText(String(w[z.art]), z.x + 80, ZAHL_Y - 6);
      });
    }

    // One step of a coverage number: +1 or -1.
    function zahlSchritt(art, richtung, start) {
      const a = stand();
      if (!a) return;
      const nv = a.nv;
      if (art === "pulse") {
        const L = D.tilings || [], jetzt = L[Math.round(zahl("tiling", 0))];
        if (!jetzt) return;
        const weiter = L.map((t, i) => ({ t, i })).filter((e) => (richtung > 0 ? e.t.n > jetzt.n : e.t.n < jetzt.n));
        if (!weiter.length) return;
        const naechstes = richtung > 0 ? Math.min(...weiter.map((e) => e.t.n)) : Math.max(...weiter.map((e) => e.t.n));
        const gleich = weiter.filter((e) => e.t.n === naechstes);
        const bestes = gleich.find((e) => e.t.nv === start.nv && e.t.art === start.art) || gleich.find((e) => e.t.nv === start.nv) ||
          gleich.find((e) => e.t.art === start.art) || gleich[0];
        api.paramSet("tiling", bestes.i);
        return;
      }
      // Gaps up (Sounding down) pulls the last voice still playing; the other way puts the first pulled one back.
      const ziehen = (art === "luecken") === (richtung > 0);
      if (ziehen) { for (let v = nv - 1; v >= 0; v--) if (!gezogen(v)) { api.paramSet("pull" + (v + 1), 1); return; } }
      else for (let v = 0; v < nv; v++) if (gezogen(v)) { api.paramSet("pull" + (v + 1), 0); return; }
    }
    function zahlUnter(x, y) {
      if (y < ZAHL_Y - 8 || y > ZAHL_Y + 34) return null;
      return ZAHLEN.find((z) => x >= z.x && x < z.x + 200) || null;
    }
    function liftSetzen(v, x) { api.paramSet("lift" + (v + 1), Math.round(klemme((x - LX) / LB * 100, 0, 100))); }

    return {
      W, H,
      zeichneLive(c) {
        const F = E.farben(), a = stand();
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        if (!a) return;
        a.hit.forEach((h, v) => { if (alt[v] !== null && h !== alt[v]) blitz[v] = 1; alt[v] = h; blitz[v] *= 0.82; });
        zeichne(c, F, a);
      },
      maus(art, x, y) {
        const a = stand();
        if (!a) return false;
        const v = Math.floor((y - TY) / ZH), aufFaden = v >= 0 && v < a.nv;
        if (art === "down") {
          const z = zahlUnter(x, y);
          if (z) { zug = { art: "zahl", z, y0: y, schritte: 0, start: (D.tilings || [])[Math.round(zahl("tiling", 0))] || {} }; return false; }
          if (!aufFaden) return false;
          if (x >= PX && x <= PX + 56) api.paramSet("pull" + (v + 1), gezogen(v) ? 0 : 1);
          else if (x >= LX - 8 && x <= LX + LB + 8) { zug = { art: "lift", v }; liftSetzen(v, x); }
          else if (x >= RX && x < RX + 5 * RW) api.paramSet("reg" + (v + 1), klemme(Math.floor((x - RX) / RW), 0, 4) - 2);
          else if (x >= TX && x <= TX + TB) zug = { art: "faden", v, x0: x, y0: y, reg0: Math.round(zahl("reg" + (v + 1), 0)), bewegt: false };
          return false;
        }
        if (art === "dbl") {
          const z = zahlUnter(x, y);
          if (z && z.art === "pulse") {
            const pr = (D.programme || [])[E.preset()], i = (D.params || []).findIndex((p) => p.id === "tiling");
            if (pr && i >= 0 && pr.werte[i] != null) api.paramSet("tiling", pr.werte[i]);
          } else if (z) for (let w = 0; w < a.nv; w++) { if (gezogen(w)) api.paramSet("pull" + (w + 1), 0); }
          else if (aufFaden && x >= LX - 8 && x <= LX + LB + 8) api.paramSet("lift" + (v + 1), 0);
          return false;
        }
        if (art === "up" || art === "leave") {
          if (zug && zug.art === "faden" && !zug.bewegt && art === "up")
            api.paramSet("lift" + (zug.v + 1), zahl("lift" + (zug.v + 1), 0) > 50 ? 0 : 100);
          zug = null;
          return false;
        }
        if (art !== "move" || !zug) return false;
        if (zug.art === "lift") liftSetzen(zug.v, x);
        else if (zug.art === "zahl") {
          const soll = Math.trunc((zug.y0 - y) / 14);
          while (zug.schritte !== soll) { const r = soll > zug.schritte ? 1 : -1; zahlSchritt(zug.z.art, r, zug.start); zug.schritte += r; }
        } else if (zug.art === "faden") {
          const dx = x - zug.x0, dy = zug.y0 - y;
          if (Math.abs(dx) > 24 && Math.abs(dx) > Math.abs(dy)) {
            zug.bewegt = true;
            if ((dx > 0) !== gezogen(zug.v)) api.paramSet("pull" + (zug.v + 1), dx > 0 ? 1 : 0);
          } else if (Math.abs(dy) >= 11) {
            zug.bewegt = true;
            const r = klemme(zug.reg0 + Math.trunc(dy / 11), -2, 2);
            if (r !== Math.round(zahl("reg" + (zug.v + 1), 0))) api.paramSet("reg" + (zug.v + 1), r);
          } else if (Math.abs(dx) > 3 || Math.abs(dy) > 3) zug.bewegt = true;
        }
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("tesselk", { skripte: ["/gemeinsam/punkte.js", "/gemeinsam/bildteile.js"], anlegen });
})();
