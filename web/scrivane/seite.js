// The cell-table instrument's page: its rows in the engine's order, as the playhead and its
// loop, the two tables and their blend, the cells' tuning and colour, vibrato, filter,
// amplitude, the voice and the analysis; a tool row that loads, drops and steps through
// samples and sends the table commands; and the picture of the table, where a cell is
// chosen, its column drawn and its mask gain set.
import { getNativeFunction } from "/juce/index.js";

// What the picture and the tool row share: the table and view shown, the chosen cell.
const S = (window.VyxScrivane = window.VyxScrivane || { tabelle: 0, art: 0, zelle: 0 });
let N = null, extraApi = null, ordnerLeiste = null;
const befehl = (name, wert) => (extraApi ? extraApi.befehl(name, wert) : Promise.resolve());
S.sicht = () => befehl("sicht", "1 " + S.tabelle + " " + S.art);
S.cmd = (...zahlen) => befehl("cmd", zahlen.join(" "));

function werkzeuge(seite, extra) {
  extraApi = extra;
  const B = window.ZQ7, el = B.el;
  const zeile = el("div", "ms-gruppe flaeche sc-werkzeuge");
  zeile.style.cssText = "display:flex;flex-wrap:wrap;gap:6px;align-items:center;padding:6px 10px";
  const knopf = (text, titel, bei) => { const k = B.knopf({ text, titel, klein: true, bei }); zeile.appendChild(k.el); return k; };
  knopf("Load sample", "Analyse an audio file into both tables", () =>
    N && N.rufe("vyx_datei", "sample").then((p) => p, () => ""));
  ordnerLeiste = window.VyxOrdner.bau({ B, N: { rufe: (...a) => (N ? N.rufe(...a) : Promise.resolve("")) }, slot: 0 });
  zeile.appendChild(ordnerLeiste.el);
  const tab = B.gruppe({ optionen: ["A", "B"], klein: true, wert: S.tabelle, bei: (n) => { S.tabelle = n; S.sicht(); } });
  tab.el.title = "Table shown and edited";
  zeile.appendChild(tab.el);
  const art = B.gruppe({ optionen: ["Level", "Ratio"], klein: true, wert: S.art, bei: (n) => { S.art = n; S.sicht(); } });
  art.el.title = "Plane shown and edited";
  zeile.appendChild(art.el);
  const spalte = () => [S.tabelle, S.art, S.zelle];
  const letzter = () => Math.max(0, ((extra.anz() || {}).nfr || S.nfr || 1) - 1);
  knopf("Undo", "Undo the last edit", () => S.cmd(6));
  knopf("Smooth", "Smooth the chosen cell's column", () => S.cmd(7, ...spalte(), 0, letzter()));
  knopf("Mirror", "Reverse the chosen cell's column in time", () => S.cmd(8, ...spalte(), 0, letzter()));
  knopf("Reset cell", "The chosen cell's column back to silence or its harmonic", () => S.cmd(9, ...spalte()));
  knopf("Copy to other", "Copy this table onto the other one", () => S.cmd(3, S.tabelle ? 1 : 0));
  knopf("Clear", "Clear the table shown", () => S.cmd(4, S.tabelle));
  knopf("\u2039 Shape", "Previous example shape into the table shown", () => S.cmd(11, S.tabelle, -1));
  knopf("Shape \u203a", "Next example shape into the table shown", () => S.cmd(11, S.tabelle, 1));
  const maske = B.gruppe({ optionen: ["All", "Even", "Odd"], klein: true, wert: 0,
    bei: (n) => S.cmd(2, -1, 0, [0, 2, 3][n]) });
  maske.el.title = "Cell mask: every cell, the even or the odd cells";
  zeile.appendChild(maske.el);
  const mod = el("input", "sc-mod");
  Object.assign(mod, { type: "range", min: 0, max: 1, step: 0.001, value: 0, title: "Mod wheel: blend towards table B" });
  mod.addEventListener("input", () => befehl("mod", (+mod.value).toFixed(3)));
  zeile.appendChild(mod);
  seite.appendChild(zeile);
  S.sicht();

  // An audio file dropped on the page (at most 96 MiB) goes to the kernel as a copy in its drop folder.
  seite.addEventListener("dragover", (e) => e.preventDefault());
  seite.addEventListener("drop", (e) => {
    e.preventDefault();
    const f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
    if (!f || !N || !/\.(wav|aif|aiff|flac|mp3|m4a|caf)$/i.test(f.name) || f.size > 96 * 1024 * 1024) return;
    const r = new FileReader();
    r.onload = () => N.rufe("vyx_drop", f.name, String(r.result).split(",")[1] || "");
    r.readAsDataURL(f);
  });
}

const start = VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 262,
  gruppen: [
    { titel: "Playhead", ids: ["speed", "start", "lmode", "lstart", "lend", "srate", "sdepth"] },
    { titel: "Tables", ids: ["werk", "blend", "veldual"] },
    { titel: "Cells", ids: ["harm", "beat", "tilt", "parts", "spread"] },
    { titel: "Vibrato", ids: ["vrate", "vdepth"] },
    { titel: "Filter", ids: ["cutoff", "reso"] },
    { titel: "Amplitude", ids: ["aatk", "adec", "asus", "arel", "velsens"] },
    { titel: "Voice", ids: ["glide", "gain", "octave", "kammerton"] },
    { titel: "Analysis", ids: ["amode", "ahop"] },
  ],
  kurz: {
    lmode: "Loop", lstart: "Loop start", lend: "Loop end", srate: "Scan rate", sdepth: "Scan depth", werk: "Sound",
    blend: "Blend A-B", veldual: "Vel > B", harm: "Harmonic", parts: "Cells", vrate: "Rate", vdepth: "Depth", reso: "Reso",
    velsens: "Velocity", kammerton: "A4", amode: "Mode", ahop: "Frame",
  },
  ganz: { parts: true, octave: true, werk: true },
  ohne: (id) => /^(cmd|ca[0-6]|cseq|tuning)$/.test(id),
  zeile: werkzeuge,
  nachPoll: (seite, extra) => {
    const a = extra.anz();
    if (ordnerLeiste) {
      const od = a && a.od;
      ordnerLeiste.setze(od ? { n: od.n, pos: od.pos, sucht: !!od.su, grenze: !!od.bg, name: od.nm, dir: od.dir } : {});
    }
    // A reloaded or rebuilt kernel shows no image until it is asked again.
    if (a && !("rev" in a) && extraApi) S.sicht();
  },
  statusText: (a) => {
    if (!a || !("rev" in a)) return "";
    const teile = [(a.nv | 0) + " sounding"];
    if (a.nv > 0) teile.push("frame " + (+a.pos || 0).toFixed(1) + (S.nfr ? " of " + S.nfr : ""));
    if (a.busy) teile.push("analysing");
    if (a.st) teile.push(a.st);
    if (a.pathMsg) teile.push(a.pathMsg);
    return teile.join("  \u00b7  ");
  },
});
N = start.N;
