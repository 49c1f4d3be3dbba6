// quellin's view: the harp (across: the scale's degrees, up: pressure, shift: legato), the
// four tracks with their recorded curves and play heads (a click selects a track), the
// record and edit commands, the track mutes, the loop window and the presets.
(function () {
  const { kit } = window.VyxAnsicht;
  const STIL = `
#ansicht .harfe { position: relative; height: 150px; border: 2px solid var(--fg); background: var(--card); touch-action: none; cursor: crosshair; display: flex; }
#ansicht .harfe .saite { flex: 1; border-left: 1px solid var(--muted); pointer-events: none; position: relative; }
#ansicht .harfe .saite .stufe { position: absolute; left: 0; right: 0; bottom: 6px; text-align: center; font: 700 11px "Space Grotesk", sans-serif; color: var(--muted); }
#ansicht .harfe .saite.grund .stufe { color: var(--fg); }
#ansicht .harfe .saite.klingt .stufe { color: var(--card); }
#ansicht .harfe .saite.grund { border-left: 2px solid var(--fg); }
#ansicht .harfe .saite.klingt { background: var(--lime); }
#ansicht .spuren { display: flex; flex-direction: column; gap: 4px; }
#ansicht .spur { position: relative; height: 34px; border: 2px solid var(--fg); background: var(--card); cursor: pointer; }
#ansicht .spur.gewaehlt { box-shadow: inset 4px 0 0 var(--pink); }
#ansicht .spur.stumm { opacity: .35; }
#ansicht .spur.leer { border-style: dashed; }
#ansicht .spur svg { position: absolute; inset: 0; width: 100%; height: 100%; pointer-events: none; }
#ansicht .spur .kurve { fill: none; stroke: var(--fg); stroke-width: 2; vector-effect: non-scaling-stroke; }
#ansicht .spur .kopf { position: absolute; top: 0; bottom: 0; width: 2px; background: var(--pink); display: none; pointer-events: none; }
#ansicht .spur .kopf.an { display: block; }
#ansicht .spur .nr { position: absolute; left: 6px; top: 2px; font: 700 10px "Space Grotesk", sans-serif; pointer-events: none; }
#ansicht .spur .fenster { position: absolute; top: 0; bottom: 0; background: var(--lime); opacity: .18; pointer-events: none; }
#ansicht .ansicht-zeile.rec.an { color: var(--pink); }
`;

  window.VyxAnsicht.melde("quellin", (wurzel, geraet) => {
    if (!document.getElementById("quellin-stil")) {
      const s = document.createElement("style");
      s.id = "quellin-stil";
      s.textContent = STIL;
      document.head.appendChild(s);
    }
    const kopf = kit.zeile(wurzel, "kopf");
    const folge = kit.zeile(wurzel, "folge");
    const rec = kit.zeile(wurzel, "rec");
    const harfe = wurzel.appendChild(kit.el("div", "harfe"));
    let saiten = 0, gedrueckt = false, werte = { spur: 0, rec: "", recspur: -1, fenster: "0 100" };
    let stumm = [0, 0, 0, 0], klingt = -1;

    function saitenZeigen(n) {
      if (n === saiten || !(n > 0)) return;
      saiten = n;
      harfe.replaceChildren();
      for (let i = 0; i < n; i++) {
        const s = kit.el("div", "saite");
        s.dataset.i = String(i);
        harfe.appendChild(s);
      }
      grundZeigen();
    }
    // The harp spans two periods of the scale: each string is named by its scale degree,
    // the root's strings marked.
    function grundZeigen() {
      const per = Math.max(1, saiten / 2);
      Array.from(harfe.children).forEach((s, i) => {
        s.classList.toggle("grund", i % per === 0);
        const stufe = s.firstChild || s.appendChild(kit.el("span", "stufe"));
        stufe.textContent = String((i % per) + 1);
      });
    }
    function ort(ev) {
      const r = harfe.getBoundingClientRect();
      const fx = Math.max(0, Math.min(1, (ev.clientX - r.left) / r.width));
      const fy = Math.max(0, Math.min(1, (r.bottom - ev.clientY) / r.height));
      return [fx, fy];
    }
    function spiel(art, ev) {
      const [fx, fy] = ort(ev);
      geraet.befehl("harfe", art, fx.toFixed(4), fy.toFixed(4), ev.shiftKey ? 1 : 0);
      const i = Math.min(saiten - 1, Math.floor(fx * saiten));
      klingt = art === "up" ? -1 : i;
      Array.from(harfe.children).forEach((s, k) => s.classList.toggle("klingt", k === klingt));
    }
    harfe.addEventListener("pointerdown", (ev) => {
      gedrueckt = true;
      if (harfe.setPointerCapture) try { harfe.setPointerCapture(ev.pointerId); } catch (e) { /* a synthetic pointer */ }
      spiel("down", ev);
    });
    harfe.addEventListener("pointermove", (ev) => { if (gedrueckt) spiel("drag", ev); });
    const los = (ev) => { if (!gedrueckt) return; gedrueckt = false; spiel("up", ev); };
    harfe.addEventListener("pointerup", los);
    harfe.addEventListener("pointercancel", los);

    const spurFeld = kit.zeile(wurzel, "spuren");
    const spuren = [];
    for (let i = 0; i < 4; i++) {
      const e = kit.el("div", "spur leer");
      e.dataset.i = String(i);
      const fenster = e.appendChild(kit.el("div", "fenster"));
      const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
      svg.setAttribute("viewBox", "0 0 1000 100");
      svg.setAttribute("preserveAspectRatio", "none");
      const kurve = document.createElementNS("http://www.w3.org/2000/svg", "path");
      kurve.setAttribute("class", "kurve");
      svg.appendChild(kurve);
      e.appendChild(svg);
      e.appendChild(kit.el("div", "nr", String(i + 1)));
      const kopfStrich = e.appendChild(kit.el("div", "kopf"));
      e.addEventListener("click", () => { werte.spur = i; spurenZeigen(); geraet.befehl("waehleSpur", i); });
      spurFeld.appendChild(e);
      spuren.push({ e, kurve, kopf: kopfStrich, fenster, leer: true });
    }

    kit.knoepfe(wurzel, [
      ["REC", () => geraet.befehl("aufnehmen", werte.spur)],
      ["OVERDUB", () => geraet.befehl("ueberspielen")],
      ["CLEAR", () => geraet.befehl("loeschen")],
      ["UNDO", () => geraet.befehl("rueckgaengig")],
      ["MUTE", () => { const i = werte.spur; stumm[i] = stumm[i] ? 0 : 1; geraet.setze("v_stumm" + (i + 1), stumm[i]); spurenZeigen(); }],
      ["WHOLE LOOP", () => geraet.befehl("fenster", 0, 100)],
      ["FIRST HALF", () => geraet.befehl("fenster", 0, 50)],
      ["SECOND HALF", () => geraet.befehl("fenster", 50, 100)],
    ]);
    const presetZeile = kit.zeile(wurzel, "preset");
    kit.knoepfe(wurzel, [["PREV PRESET", () => geraet.befehl("pschritt", -1)], ["NEXT PRESET", () => geraet.befehl("pschritt", 1)]]);

    // Points [beats, degree, pressure, flags] of a track as a path: pressed runs as lines.
    function kurveZeigen(s, a) {
      const len = Number(a[0]) || 0;
      s.leer = !(len > 0) || a.length < 5;
      if (s.leer) { s.kurve.setAttribute("d", ""); return; }
      let lo = Infinity, hi = -Infinity;
      for (let k = 1; k + 3 < a.length; k += 4) { lo = Math.min(lo, a[k + 1]); hi = Math.max(hi, a[k + 1]); }
      if (hi - lo < 4) { const m = (hi + lo) / 2; lo = m - 2; hi = m + 2; }
      let d = "", unten = true;
      for (let k = 1; k + 3 < a.length; k += 4) {
        const x = Math.round(a[k] / len * 1000), y = Math.round(92 - (a[k + 1] - lo) / (hi - lo) * 84);
        if (a[k + 3] & 1) { d += (unten ? "M" : "L") + x + " " + y + " "; unten = false; } else { if (!unten) d += "L" + x + " " + y + " "; unten = true; }
      }
      s.kurve.setAttribute("d", d.trim());
    }
    function spurenZeigen() {
      const [fa, fb] = String(werte.fenster).split(" ").map(Number);
      spuren.forEach((s, i) => {
        s.e.classList.toggle("leer", s.leer);
        s.e.classList.toggle("gewaehlt", i === werte.spur);
        s.e.classList.toggle("stumm", !!stumm[i]);
        const ganz = !(fb - fa >= 5);
        s.fenster.style.left = (ganz ? 0 : fa) + "%";
        s.fenster.style.width = (ganz ? 100 : fb - fa) + "%";
      });
      const aktiv = werte.rec !== "";
      rec.classList.toggle("an", aktiv);
      rec.textContent = !aktiv ? "" : (werte.rec === "wait" ? "Recording track " + (Number(werte.recspur) + 1) + " from the next bar: play the harp"
        : "Recording track " + (Number(werte.recspur) + 1));
    }
    return {
      bild(b, mik, folg, alt) {
        const p = b.p || {};
        // The track chosen and the mutes stay as the view has them when the picture is older than the edit.
        for (const k in p) if (!(alt && k === "spur")) werte[k] = p[k];
        if (p.skala !== undefined) kopf.textContent = "QUELLIN \u00b7 " + p.skala;
        if (p.folge !== undefined) folge.textContent = p.folge;
        if (p.preset !== undefined) presetZeile.textContent = p.preset ? "Preset: " + p.preset : "";
        if (p.harfe !== undefined) saitenZeigen(Number(p.harfe));
        for (const k in b.spur || {}) if (spuren[k]) kurveZeigen(spuren[k], b.spur[k]);
        const r = b.r || {};
        if (r.kopf) r.kopf.forEach((h, i) => {
          const s = spuren[i];
          if (!s) return;
          s.kopf.classList.toggle("an", h >= 0);
          if (h >= 0) s.kopf.style.left = (h * 100).toFixed(1) + "%";
        });
        if (p.stumm !== undefined && !alt) stumm = String(p.stumm).split(" ").map(Number);
        spurenZeigen();
      },
    };
  });
})();
