// morvane's (TRIVORN's) view: the 32 steps as bars of their degree (a click sets it) over
// a row of on switches, the walkers' positions as they play, the preset in use with the
// preset buttons, the scale in use, and the staircase in three dimensions (/morvane3).
(function () {
  const { kit } = window.VyxAnsicht;
  const NAMEN = ["ALPHA", "BETA", "GAMMA"];

  function dreiLaden(fertig) {
    if (window.VyxMorvane3) { fertig(); return; }
    const g = document.createElement("script");
    g.src = "/morvane3/geometrie.js";
    g.onload = () => {
      const a = document.createElement("script");
      a.src = "/morvane3/ansicht.js";
      a.onload = fertig;
      document.head.appendChild(a);
    };
    document.head.appendChild(g);
  }

  window.VyxAnsicht.melde("morvane", (wurzel, geraet) => {
    const kopf = kit.zeile(wurzel, "kopf");
    let stufen = null, par = [], namen = [], preset = -1, laenge = 16, wege = [-1, -1, -1], info = "", skala = "";
    let leiter = [48, 1200, 0, 200, 400, 500, 700, 900, 1100, 1200], drei = null;
    const saeulen = kit.saeulen(wurzel, 32, (i, h) => {
      const d = Math.round(h * 48) - 24;
      if (!stufen || stufen.deg[i] === d) return;
      stufen.deg[i] = d;
      zeigen();
      geraet.befehl("u_step", i, "deg", d);
    });
    const tore = kit.zeile(wurzel, "tore");
    const schalter = [];
    for (let i = 0; i < 32; i++) {
      const t = kit.el("button", "tor");
      t.dataset.i = String(i);
      t.addEventListener("click", () => {
        if (!stufen) return;
        stufen.on[i] = stufen.on[i] ? 0 : 1;
        zeigen();
        geraet.befehl("u_step", i, "on", stufen.on[i]);
      });
      tore.appendChild(t);
      schalter.push(t);
    }
    // The walkers, the preset buttons and the scale beside a staircase of fixed height, so
    // the device's controls below keep the rest of the page.
    const unten = kit.zeile(wurzel, "unten");
    const links = unten.appendChild(kit.el("div", "links"));
    const weg = kit.zeile(links, "wege");
    kit.knoepfe(links, [["PRESET <", () => geraet.befehl("u_preset", preset <= 0 ? namen.length - 1 : preset - 1)],
      ["PRESET >", () => geraet.befehl("u_preset", preset < 0 || preset + 1 >= namen.length ? 0 : preset + 1)]]);
    const folge = kit.zeile(links, "folge");
    const raum = kit.zeile(unten, "drei");
    const leinwand = kit.el("canvas");
    leinwand.width = 480;
    leinwand.height = 200;
    raum.appendChild(leinwand);
    dreiLaden(() => { drei = window.VyxMorvane3.baue(leinwand); zeigen(); });

    function text(t) { return String(t || "").replace(/_/g, " "); }

    function zeigen() {
      const pk = par.length ? par : null;
      if (pk) laenge = pk[9];
      for (let i = 0; i < 32; i++) {
        const d = stufen ? stufen.deg[i] : 0;
        saeulen.setze(i, stufen ? (d + 24) / 48 : null, { aus: i >= laenge, jetzt: wege.includes(i), an: !!(stufen && stufen.on[i]) });
        schalter[i].classList.toggle("an", !!(stufen && stufen.on[i]));
        schalter[i].classList.toggle("jetzt", wege.includes(i));
      }
      kopf.textContent = "TRIVORN \u00b7 " + (preset >= 0 && namen[preset] ? namen[preset].toUpperCase() : "OWN STEPS") +
        (info && !/^(Tuned|Own scale|Preset|Ready)/.test(info) ? " \u00b7 " + info : "");
      weg.textContent = NAMEN.map((n, w) => n + " " + (wege[w] >= 0 ? wege[w] + 1 : "-")).join(" \u00b7 ");
      folge.textContent = skala;
      if (drei && stufen) drei.zeige({ stufen, leiter, laenge, stair: pk ? pk[0] : 1, wege });
    }

    return {
      bild(b) {
        if (typeof b.stufen === "string") {
          try { stufen = JSON.parse(decodeURIComponent(b.stufen)); } catch (e) { /* keeps the last steps */ }
        }
        if (Array.isArray(b.par)) par = b.par;
        if (Array.isArray(b.leiter)) leiter = b.leiter;
        if (typeof b.pst === "string") namen = b.pst.split("_|_").map(text);
        if (b.prea !== undefined) preset = Number(b.prea);
        if (b.info !== undefined) {
          info = text(b.info);
          if (/^(Tuned|Own scale)/.test(info)) skala = info;
        }
        if (Array.isArray(b.wt)) for (const t of b.wt) wege[t[0]] = t[1];
        zeigen();
      },
      sync: false,
    };
  });
})();
