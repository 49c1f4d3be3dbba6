// The drum circle's sample browser, drawn over the right part of its picture while the script
// holds it open: the target side, the folder, its listing (folders first) and the buttons for
// the parent folder, the folder and file dialogs, stopping a preview, loading and closing. A
// click on a folder opens it, on a file listens to it (played here from the kernel's decoded
// copy), a double click loads it.
(function () {
  const ZEILE = 20, ZEILEN = 14, OBEN = 64;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  // A browser name: "n" + the name URL-encoded.
  function name(t) {
    t = String(t == null ? "" : t);
    if (t[0] !== "n") return "";
    try { return decodeURIComponent(t.slice(1)); } catch (e) { return t.slice(1); }
  }

  // The preview: the script opens a file and starts ("int" 1) or stops ("int" 0) it; the page
  // fetches the opened file decoded from the kernel, plays it and tells the script when it ends
  // by itself. window.__cyrrelVorhoer shows what plays.
  function vorhoerer(befehl, hinweis) {
    const N = () => window.__cyrrelN;
    const stand = { spielt: false, frames: 0, kanaele: 0, rate: 0, fehler: "" };
    window.__cyrrelVorhoer = stand;
    let mono = 0, quelle = null, runde = 0, ctx = null;
    function stopp() {
      runde++;
      if (quelle) { const q = quelle; quelle = null; q.onended = null; try { q.stop(); } catch (e) { /* never started */ } }
      stand.spielt = false;
    }
    function puffer(a) {
      const bin = atob(a.pcm), c = a.kanaele, n = Math.max(1, a.frames);
      const b = ctx.createBuffer(c, n, a.rate);
      for (let k = 0; k < c; k++) {
        const d = b.getChannelData(k);
        for (let i = 0, j = 2 * k; i < a.frames; i++, j += 2 * c) {
          const v = bin.charCodeAt(j) | (bin.charCodeAt(j + 1) << 8);
          d[i] = (v >= 32768 ? v - 65536 : v) / 32768;
        }
      }
      return b;
    }
    async function start() {
      stopp();
      const meine = runde;
      let a = null;
      try {
        await N().rufe("vyx_extra", "cyrrelVorhoer", mono ? "1" : "0");
        const t = await N().rufe("vyx_hole", 5);
        a = typeof t === "string" ? JSON.parse(t || "null") : t;
      } catch (e) { a = null; }
      if (meine !== runde) return;   // stopped or replaced meanwhile
      if (!a || !a.ok || !(a.frames > 0)) {
        stand.fehler = (a && a.fehler) || "Preview failed";
        hinweis(stand.fehler);
        befehl("u_bend");
        return;
      }
      befehl("u_bch", a.quelle);
      try {
        ctx = ctx || new (window.AudioContext || window.webkitAudioContext)();
        const q = ctx.createBufferSource();
        q.buffer = puffer(a);
        q.connect(ctx.destination);
        q.onended = () => { if (quelle !== q) return; quelle = null; stand.spielt = false; befehl("u_bend"); };
        quelle = q;
        q.start();
        if (ctx.state === "suspended") ctx.resume().catch(() => {});
        Object.assign(stand, { spielt: true, frames: a.frames, kanaele: a.kanaele, rate: a.rate, fehler: "" });
      } catch (e) {
        quelle = null;
        stand.fehler = "Preview failed: " + e;
        befehl("u_bend");
      }
    }
    // A "vorhoer" or "vormono" message of the script.
    function nachricht(m) {
      if (m[0] === "vormono") mono = +m[2] ? 1 : 0;
      else if (m[1] === "open") stopp();
      else if (m[1] === "int") { if (+m[2]) start(); else stopp(); }
    }
    return { nachricht, stand };
  }

  // x0: the panel's left edge in a picture of w x h; befehl(fn, ...args): a script command.
  function starte(x0, w, h, befehl) {
    // "neu" gathers a listing that arrives in parts.
    const br = { offen: false, ziel: "", ordner: "", liste: [], neu: null, wahl: -1, hinweis: "", spielt: "", oben: 0 };
    const unten = () => Math.max(0, br.liste.length - ZEILEN);

    const vorhoer = vorhoerer(befehl, (t) => { br.hinweis = t; });
    // A ["browser", word, ...] message of the script, or one of its preview ("vorhoer", "vormono").
    function nachricht(m) {
      if (m[0] === "vorhoer" || m[0] === "vormono") { vorhoer.nachricht(m); return; }
      const wort = m[1];
      if (wort === "ziel") br.ziel = String(m[2] || "").replace(/_/g, " ");
      else if (wort === "ordner") br.ordner = name(m[2]);
      else if (wort === "lstart") br.neu = [];
      else if (wort === "lteil" && br.neu) { for (let i = 2; i + 1 < m.length; i += 2) br.neu.push({ n: name(m[i]), d: +m[i + 1] ? 1 : 0 }); }
      else if (wort === "lende" && br.neu) { br.liste = br.neu; br.neu = null; br.oben = 0; }
      else if (wort === "wahl") { br.wahl = Math.round(+m[2]); if (br.wahl >= 0) br.oben = klemme(br.wahl - 3, 0, unten()); }
      else if (wort === "hinweis") br.hinweis = String(m[2] || "").replace(/_/g, " ");
      else if (wort === "spielt") br.spielt = +m[2] ? name(m[3]) : "";
    }
    // The script's requests to show and hide the browser.
    function anfrage(a) {
      if (a[0] === "bopen") br.offen = true;
      else if (a[0] === "bclose") br.offen = false;
    }

    const zeileBox = (i) => ({ x: x0, y: OBEN + (i - br.oben) * ZEILE, w: w - x0 - 8, h: ZEILE });
    // knopf and schrift: the picture's button and text helpers; info: the status line's text.
    function zeichne(c, F, knopf, schrift, info) {
      c.fillStyle = F.grund; c.fillRect(x0 - 8, 0, w - x0 + 8, h);
      c.strokeStyle = F.linie; c.strokeRect(x0 - 7.5, 0.5, w - x0 + 7, h - 1);
      schrift(c, F.text, 13, "BROWSER  \u00b7  " + (br.ziel || "sample").toUpperCase(), x0, 14);
      schrift(c, F.leise, 11, br.ordner, x0 + 330, 14);
      const e = br.liste[br.wahl], datei = e && !e.d;
      knopf(c, F, "BR UP", x0, 28, 64, 22, () => befehl("u_bup"), { aus: !br.ordner || br.ordner === "/", text: "UP" });
      knopf(c, F, "BR FOLDER", x0 + 70, 28, 84, 22, () => befehl("u_bfold"), { text: "FOLDER" });
      knopf(c, F, "BR OTHER", x0 + 160, 28, 104, 22, () => befehl("u_bfinder"), { text: "OTHER FILE" });
      knopf(c, F, "BR STOP", x0 + 270, 28, 64, 22, () => befehl("u_bstop"), { aus: !br.spielt, text: "STOP" });
      knopf(c, F, "BR LOAD", x0 + 340, 28, 64, 22, () => befehl("u_bpick", br.wahl), { aus: !datei, text: "LOAD" });
      knopf(c, F, "BR CLOSE", w - 8 - 70, 28, 70, 22, () => befehl("u_bclose"), { text: "CLOSE" });
      for (let i = br.oben; i < Math.min(br.liste.length, br.oben + ZEILEN); i++) {
        const z = zeileBox(i), q = br.liste[i];
        if (i === br.wahl) { c.fillStyle = F.linie; c.fillRect(z.x, z.y, z.w, z.h - 2); }
        schrift(c, q.d ? F.cyan : F.text, 11, (q.d ? "\u25b8 " : "   ") + q.n, z.x + 6, z.y + z.h / 2);
      }
      if (br.liste.length > ZEILEN) {
        const hb = (h - 100) * ZEILEN / br.liste.length, y = OBEN + (h - 100 - hb) * br.oben / Math.max(1, unten());
        c.fillStyle = F.linie; c.fillRect(w - 14, y, 4, hb);
      }
      if (!br.liste.length) schrift(c, F.leise, 11, "no samples here", x0 + 6, OBEN + 10);
      schrift(c, F.leise, 11, br.spielt ? "LISTENING: " + br.spielt : br.hinweis || info, x0, h - 14);
    }

    function eintragBei(x, y) {
      if (x < x0 || y < OBEN) return -1;
      const i = br.oben + Math.floor((y - OBEN) / ZEILE);
      return i < br.liste.length && i < br.oben + ZEILEN ? i : -1;
    }
    // A pointer event over the open panel; knopf: the button under it, if any.
    function maus(art, x, y, ev, knopf) {
      if (art === "wheel") { br.oben = klemme(br.oben + Math.sign(ev ? ev.deltaY : 0) * 3, 0, unten()); return; }
      const i = eintragBei(x, y), q = br.liste[i];
      if (art === "down") {
        if (knopf) { if (!knopf.aus) knopf.bei(); }
        else if (q && q.d) befehl("u_bgo", i);
        else if (q) { br.wahl = i; befehl("u_bprev", i); }
      } else if (art === "dbl" && q && !q.d) befehl("u_bpick", i);
    }

    return {
      stand: br, nachricht, anfrage, zeichne, maus,
      offen: () => br.offen,
      // Whether the shown panel covers the picture at x.
      deckt: (x) => br.offen && x >= x0 - 8,
      zeile: (i) => { const z = zeileBox(i); return { x: z.x + 40, y: z.y + z.h / 2 }; },
    };
  }

  window.CyrrelBrowser = { starte };
})();
