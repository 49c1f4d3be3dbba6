// pellis's view: the loop as a roll of the re-harmonised notes (moved notes marked, the
// recorded ones faint behind them), the chords under it, the loop position, the Rec,
// Delete and New Seed commands, the device's status and the link state.
(function () {
  const { kit } = window.VyxAnsicht;
  window.VyxAnsicht.melde("pellis", (wurzel, geraet) => {
    const kopf = kit.zeile(wurzel, "kopf");
    const rolle = kit.zeile(wurzel, "rolle");
    const leinwand = kit.el("canvas");
    // As wide as the page's view in its pixels, a fixed 180 high: the controls keep the rest.
    leinwand.width = 1232;
    leinwand.height = 180;
    rolle.appendChild(leinwand);
    const akkorde = kit.zeile(wurzel, "akkorde");
    let rec = 0, len = 0, bar = 768, noten = [], roh = [], akk = [], ph = -1, status = "", zustand = 0;
    const knoepfe = kit.knoepfe(wurzel, [["REC", () => geraet.befehl("rec", rec ? 0 : 1)],
      ["DELETE", () => geraet.befehl("loeschen")], ["NEW SEED", () => geraet.befehl("neu")]]);
    const folge = kit.zeile(wurzel, "folge");
    const ctx = leinwand.getContext("2d");

    function gruppen(a, n) {
      const out = [];
      for (let i = 0; i + n <= a.length; i += n) out.push(a.slice(i, i + n));
      return out;
    }

    function zeichnen() {
      const b = leinwand.width, h = leinwand.height, farbe = getComputedStyle(leinwand).color || "#fff";
      ctx.clearRect(0, 0, b, h);
      const alle = noten.concat(roh);
      if (!len || !alle.length) { leerZeichnen(b, h, farbe); return; }
      let tief = 127, hoch = 0;
      for (const n of alle) { tief = Math.min(tief, n[2]); hoch = Math.max(hoch, n[2]); }
      tief -= 2; hoch += 2;
      const y = (p) => h - (p - tief + 1) / (hoch - tief + 1) * h, dy = h / (hoch - tief + 1);
      ctx.strokeStyle = farbe;
      ctx.globalAlpha = 0.25;
      for (let t = 0; t < len; t += bar) { ctx.beginPath(); ctx.moveTo(t / len * b, 0); ctx.lineTo(t / len * b, h); ctx.stroke(); }
      ctx.fillStyle = farbe;
      for (const n of roh) ctx.fillRect(n[0] / len * b, y(n[2]), Math.max(1, n[1] / len * b), dy);
      ctx.globalAlpha = 1;
      for (const n of noten) {
        ctx.fillStyle = n[4] ? "#ff5fa2" : farbe;
        ctx.fillRect(n[0] / len * b, y(n[2]), Math.max(1, n[1] / len * b), Math.max(2, dy - 1));
      }
      if (ph >= 0) {
        ctx.fillStyle = "#c6ff3d";
        ctx.fillRect(ph / len * b, 0, 2, h);
      }
      leinwand.dataset.noten = String(noten.length);
    }

    // Without a loop the roll shows the state: in Direct mode the chord last played large with
    // the key under it (from the status "Direct · <key> [· Tessick] [· <chord>]").
    function leerZeichnen(b, h, farbe) {
      const teile = String(status || "").split(" \u00b7 ");
      const direkt = teile[0] === "Direct";
      const akkord = direkt && teile.length > 2 && teile[teile.length - 1] !== "Tessick" ? teile[teile.length - 1] : "";
      ctx.fillStyle = farbe;
      ctx.textAlign = "center";
      ctx.textBaseline = "middle";
      if (direkt) {
        ctx.font = "700 11px 'Space Grotesk', sans-serif";
        ctx.globalAlpha = 0.6;
        ctx.fillText("DIRECT \u00b7 EACH CHORD RE-VOICED AS IT IS PLAYED", b / 2, 18);
        ctx.globalAlpha = 1;
        ctx.font = "400 44px 'Anton', Impact, sans-serif";
        ctx.fillText(akkord || "\u2013", b / 2, h / 2 + 2);
        ctx.font = "400 13px 'Special Elite', monospace";
        ctx.fillText(akkord ? "KEY " + teile[1] : "PLAY A CHORD \u00b7 KEY " + teile[1], b / 2, h - 22);
      } else {
        ctx.font = "400 13px 'Special Elite', monospace";
        ctx.globalAlpha = 0.6;
        ctx.fillText(status || "", b / 2, h / 2);
        ctx.globalAlpha = 1;
      }
    }

    function zeigen() {
      kopf.textContent = "PELLIS \u00b7 " + (status || "");
      knoepfe.querySelector('[data-befehl="REC"]').classList.toggle("an", !!rec);
      // Each chord's name stands under its place in the roll.
      akkorde.replaceChildren(...(len ? akk : []).map(([s, name]) => {
        const e = kit.el("span", "akkord", String(name).replace(/_/g, " "));
        e.dataset.s = String(s);
        e.style.left = (Math.max(0, Math.min(1, Number(s) / len)) * 100).toFixed(2) + "%";
        return e;
      }));
      zeichnen();
    }

    return {
      bild(b) {
        if (Array.isArray(b.len)) { len = Number(b.len[0]) || 0; bar = Number(b.len[1]) || 768; }
        if (Array.isArray(b.noten)) noten = gruppen(b.noten, 5);
        if (Array.isArray(b.roh)) roh = gruppen(b.roh, 4);
        if (Array.isArray(b.akk)) akk = gruppen(b.akk, 2);
        if (Array.isArray(b.ph)) ph = Number(b.ph[0]);
        if (b.rec !== undefined) rec = Number(Array.isArray(b.rec) ? b.rec[0] : b.rec);
        if (typeof b.status === "string") status = b.status;
        if (Array.isArray(b.stand)) zustand = Number(b.stand[0]);
        if (Array.isArray(b.folg)) folge.textContent = String(b.folg[1]).replace(/_/g, " ");
        wurzel.dataset.zustand = String(zustand);
        zeigen();
      },
      sync: false,
    };
  });
})();
