// The scanned synth's picture: the chain of the voice the engine shows, its 64 masses as
// they move (a ring or a string fixed at both ends), pulled there by hand: a press takes
// the pull live (and records it while Record is on), letting go pins it or lets it spring
// back as the pin mode says; the gesture's pull as it plays back; the two pendulums, the
// chain's energy and the envelope; and the recorded gesture over its loop with the play head.
(function () {
  const W = 1232, H = 198, Y0 = 26, YH = 140, CX = 40, CB = 620, PX = 690, PB = 150, GX = 870, GB = 300;
  const LH = 46, BH = 24, BB = 92;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const zahlVon = (v, d) => (isFinite(+v) ? +v : d);
  // Displacements and pull targets share one scale, the pull's range filling the box; its
  // square root lets a ringing chain's small motion show beside a full pull.
  const ZUG = 1.5, s = (v) => { const u = klemme(zahlVon(v, 0) / ZUG, -1, 1); return Math.sign(u) * Math.sqrt(Math.abs(u)); };
  const zurueck = (u) => Math.sign(u) * u * u * ZUG;
  const KNOEPFE = [
    { name: "rec", text: "REC" }, { name: "clear", text: "CLEAR" }, { name: "unpin", text: "UNPIN" },
  ].map((k, i) => Object.assign(k, { x: GX + i * (BB + 12), y: Y0 + YH - BH, b: BB, h: BH }));

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => zahlVon(E.param(id), d);
    const mitte = Y0 + YH / 2, h2 = YH / 2 - 6;
    const ring = { cx: CX + CB / 2, cy: mitte, rx: CB * 0.2, ry: YH * 0.3 };
    let zug = false, istRing = true;

    // A point of the chain: position 0..1 along it, displacement in the engine's units.
    function ort(pos, v) {
      if (!istRing) return [CX + CB * klemme(pos, 0, 1), mitte - s(v) * h2];
      const a = 2 * Math.PI * pos - Math.PI / 2, r = 1 + 0.5 * s(v);
      return [ring.cx + ring.rx * r * Math.cos(a), ring.cy + ring.ry * r * Math.sin(a)];
    }
    function zugAus(x, y) {
      if (!istRing) return { pullpos: klemme((x - CX) / CB, 0, 1), pullamt: zurueck(klemme(-(y - mitte) / h2, -1, 1)) };
      const dx = (x - ring.cx) / ring.rx, dy = (y - ring.cy) / ring.ry;
      const a = Math.atan2(dy, dx) + Math.PI / 2, r = Math.hypot(dx, dy);
      return { pullpos: (((a / (2 * Math.PI)) % 1) + 1) % 1, pullamt: zurueck(klemme((r - 1) / 0.5, -1, 1)) };
    }
    function ziehe(x, y) {
      const z = zugAus(x, y);
      api.paramSet("pullpos", z.pullpos);
      api.paramSet("pullamt", z.pullamt);
    }
    // Letting go must set the pull's last state before the page ends the drag's gestures,
    // which it does on the picture's pointer-up: this listener runs ahead of it.
    function losgelassen() {
      if (!zug) return;
      zug = false;
      api.paramSet("pullon", zahl("pinmodus", 0) > 0.5 ? 0 : 1);
    }
    window.addEventListener("pointerup", losgelassen, true);
    window.addEventListener("pointercancel", losgelassen, true);

    const titel = (c, F, x, text, neben) => T.titel(c, F, x, Y0 - 6, text, neben);
    function marke(c, farbe, p, gefuellt) {
      c.strokeStyle = farbe; c.fillStyle = farbe; c.lineWidth = 2;
      c.beginPath(); c.arc(p[0], p[1], 6, 0, 2 * Math.PI);
      if (gefuellt) c.fill(); else c.stroke();
      c.lineWidth = 1;
    }

    function kette(c, F, a) {
      // The form follows the chosen path: the engine's own flag reads 0 until a voice has ticked,
      // and a press must land where the chain is drawn.
      istRing = zahl("path", 0) < 0.5;
      c.fillStyle = F.gedaempft; c.fillRect(CX, Y0, CB, YH);
      const x = a && Array.isArray(a.x) && a.x.length === 64 ? a.x : new Array(64).fill(0);
      const n = x.length, pos = (k) => (istRing ? k / n : (k + 1) / (n + 1));
      // the chain at rest
      c.strokeStyle = F.linie; c.beginPath();
      for (let k = 0; k <= 64; k++) { const p = ort(k / 64, 0); if (k) c.lineTo(p[0], p[1]); else c.moveTo(p[0], p[1]); }
      c.stroke();
      // springs, then masses
      const punkte = x.map((v, k) => ort(pos(k), v));
      if (!istRing) { punkte.unshift(ort(0, 0)); punkte.push(ort(1, 0)); }
      c.strokeStyle = F.cyan; c.lineWidth = 1.5; c.beginPath();
      punkte.forEach((p, k) => { if (k) c.lineTo(p[0], p[1]); else c.moveTo(p[0], p[1]); });
      if (istRing) c.closePath();
      c.stroke(); c.lineWidth = 1;
      c.fillStyle = F.text;
      x.forEach((v, k) => { const p = ort(pos(k), v); c.fillRect(p[0] - 2, p[1] - 2, 4, 4); });
      if (!istRing) { c.fillStyle = F.leise; [0, 1].forEach((u) => { const p = ort(u, 0); c.fillRect(p[0] - 3, p[1] - 8, 6, 16); }); }
      // the gesture's pull as it plays back, then the hand's pull
      const g = a && Array.isArray(a.g) ? a.g : [0, 0, 0, 0];
      if (zahlVon(g[1], 0) > 0.001) {
        c.globalAlpha = klemme(0.3 + g[1], 0, 1);
        marke(c, F.lime, ort(zahlVon(g[2], 0), g[3]), true);
        c.globalAlpha = 1;
      }
      const pull = zahl("pullon", 0);
      if (pull > 0.5) {
        const p = ort(zahl("pullpos", 0.5), zahl("pullamt", 0)), r = ort(zahl("pullpos", 0.5), 0);
        c.strokeStyle = F.pink; c.setLineDash([3, 3]); c.beginPath(); c.moveTo(r[0], r[1]); c.lineTo(p[0], p[1]); c.stroke(); c.setLineDash([]);
        marke(c, F.pink, p, pull > 1.5);
      }
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "left"; c.textBaseline = "top";
      c.fillText(zug ? "PULLING" + (zahl("grec", 0) > 0.5 ? " · RECORDING" : "") : "PRESS AND DRAG TO PULL THE CHAIN", CX, Y0 + YH + 6);
      c.textAlign = "right";
      c.fillText(pull > 1.5 ? "LIVE PULL" : pull > 0.5 ? "PINNED · " + (zahl("pinmodus", 0) > 0.5 ? "SPRING" : "HOLD") : "NO PULL", CX + CB, Y0 + YH + 6);
      titel(c, F, CX, istRing ? "RING" : "STRING", E.wertText("speed") + "  ·  FLOW " + E.wertText("flow") + "  ·  DAMP " + E.wertText("damp") +
        (a ? "  ·  " + (a.h | 0) + " SUBSTEPS" : ""));
    }

    function pendel(c, F, a) {
      c.fillStyle = F.gedaempft; c.fillRect(PX, Y0, PB, YH);
      const menge = zahl("pmenge", 0), p = a && Array.isArray(a.pend) ? a.pend : [0, 0];
      c.globalAlpha = menge > 0 ? 1 : 0.35;
      [0, 1].forEach((i) => {
        const x0 = PX + PB * (i ? 0.72 : 0.28), y0 = Y0 + 10, l = 62, w = klemme(zahlVon(p[i], 0), -1, 1) * 0.9;
        const x1 = x0 + l * Math.sin(w), y1 = y0 + l * Math.cos(w);
        c.strokeStyle = F.leise; c.beginPath(); c.moveTo(x0, y0); c.lineTo(x1, y1); c.stroke();
        c.fillStyle = i ? F.cyan : F.pink; c.beginPath(); c.arc(x1, y1, 6, 0, 2 * Math.PI); c.fill();
      });
      c.globalAlpha = 1;
      // energy with and without the keep gain, and the envelope
      const balken = [[a ? a.e : 0, F.lime, "E"], [a ? a.er : 0, F.cyan, "RAW"], [a ? a.env : 0, F.pink, "ENV"]];
      balken.forEach(([v, farbe, t], i) => {
        const y = Y0 + 92 + i * 15, b = (PB - 44) * klemme(zahlVon(v, 0), 0, 1);
        c.fillStyle = F.linie; c.fillRect(PX + 36, y, PB - 44, 8);
        c.fillStyle = farbe; c.fillRect(PX + 36, y, b, 8);
        c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "left"; c.textBaseline = "top";
        c.fillText(t, PX + 4, y - 1);
      });
      const kl = a ? a.kl | 0 : 0;
      for (let i = 0; i < 8; i++) { c.fillStyle = i < kl ? F.lime : F.linie; c.fillRect(PX + i * 16, Y0 + YH + 8, 12, 8); }
      titel(c, F, PX, "PENDULUM", menge > 0 ? "TO " + E.wertText("pziel").toUpperCase() : "OFF");
    }

    function geste(c, F, a) {
      const an = a && Array.isArray(a.gan) ? a.gan : [], orte = a && Array.isArray(a.gort) ? a.gort : [], ziele = a && Array.isArray(a.gziel) ? a.gziel : [];
      const yOrt = Y0, yZiel = Y0 + LH + 6, b = GB / 32;
      c.fillStyle = F.gedaempft; c.fillRect(GX, yOrt, GB, LH); c.fillRect(GX, yZiel, GB, LH);
      c.strokeStyle = F.linie; c.beginPath(); c.moveTo(GX, yZiel + LH / 2); c.lineTo(GX + GB, yZiel + LH / 2); c.stroke();
      for (let i = 0; i < 32; i++) {
        if (!(an[i] > 0.5)) continue;
        const x = GX + i * b;
        c.fillStyle = F.pink; c.fillRect(x + 1, yOrt + (LH - 6) * (1 - klemme(zahlVon(orte[i], 0), 0, 1)), b - 2, 6);
        const z = s(ziele[i]) * (LH / 2 - 2);
        c.fillStyle = F.cyan; c.fillRect(x + 1, yZiel + LH / 2 - Math.max(z, 0), b - 2, Math.abs(z) || 1);
      }
      const kopf = a && Array.isArray(a.g) ? klemme(zahlVon(a.g[0], 0), 0, 1) : 0;
      c.strokeStyle = F.lime; c.lineWidth = 2; c.beginPath(); c.moveTo(GX + kopf * GB, yOrt); c.lineTo(GX + kopf * GB, yZiel + LH); c.stroke(); c.lineWidth = 1;
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "right"; c.textBaseline = "middle";
      c.fillText("WHERE", GX - 4, yOrt + LH / 2); c.fillText("PULL", GX - 4, yZiel + LH / 2);
      const rec = zahl("grec", 0) > 0.5, pull = zahl("pullon", 0);
      KNOEPFE.forEach((k) => T.knopf(c, F, k, k.name === "rec" && rec ? "REC ●" : k.text, {
        rand: k.name === "rec" ? F.rot : F.text, fuellung: k.name === "rec" && rec ? F.rot : F.grund,
        aus: (k.name === "unpin" && pull < 0.5) || (k.name === "clear" && !an.some((v) => v > 0.5)),
      }));
      const stufen = an.filter((v) => v > 0.5).length;
      titel(c, F, GX, "GESTURE", E.wertText("glen").toUpperCase() + " LOOP  ·  " + (stufen ? stufen + " OF 32 GROUPS" : "EMPTY") + "  ·  " + E.wertText("gamt"));
    }

    return {
      W, H,
      zeichneLive(c, RT) {
        const F = E.farben(), a = E.anz();
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        kette(c, F, a);
        pendel(c, F, a);
        geste(c, F, a);
        T.pegel(c, F, W - 22, Y0, YH, RT.pegel || 0);
      },
      maus(art, x, y) {
        if (art === "down") {
          const k = KNOEPFE.find((q) => T.trifft(q, x, y));
          if (k) {
            if (k.name === "rec") api.paramSet("grec", zahl("grec", 0) > 0.5 ? 0 : 1);
            else if (k.name === "clear") api.paramSet("gclear", (Math.round(zahl("gclear", 0)) + 1) % 1000000);
            else api.paramSet("pullon", 0);
            return false;
          }
          if (x < CX || x > CX + CB || y < Y0 || y > Y0 + YH) return false;
          zug = true;
          // Where and how far first: the engine records the live pull from its first tick.
          ziehe(x, y);
          api.paramSet("pullon", 2);
        } else if (art === "move" && zug) ziehe(x, y);
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
      ende() {
        window.removeEventListener("pointerup", losgelassen, true);
        window.removeEventListener("pointercancel", losgelassen, true);
      },
    };
  }
  window.MXG.register("rivolt", { skripte: ["/gemeinsam/bildteile.js"], anlegen });
})();
