// The zone sampler's page: its rows grouped as the engine groups them (global, each zone,
// each zone's eight stages, the modulation lane and the locks), of which the tool row's zone
// and stage choice shows one zone and one stage at a time; the tool row also loads and
// clears zone A's five stems, fills them with the start set, steps through a sample folder,
// runs "Match" over the sample index and keeps the index's folders; the picture shows the
// four zones (drawn there).
import { getNativeFunction } from "/juce/index.js";

const S = (window.VyxGrebbin = window.VyxGrebbin || { zone: 0, stufe: 0 });
const US = "\x1f";
const ZONEN = "ABCD";
const STEMS = ["Main", "Drums", "Bass", "Vocals", "Rest"];
const ARTEN = [["bass", "Bass"], ["flaeche", "Pad"], ["loop", "Loop"], ["schlag", "Drums"], ["stimme", "Vocal"], ["einzelton", "Tone"],
  ["frei", "Any"], ["acapella", "Acapella"], ["schnipsel", "Vocal cut"], ["drumloop", "Drum loop"], ["hit", "Hit"]];
const SLOT_STAND = ["", "loading", "", "missing", "unreadable", "too large"];
const PHASEN = ["", "walking folders", "analysing", "writing the index", "finished", "stopped", "failed"];

// Groups from the rows' labels: the hidden rows (from "Glide" on) stay off the page.
const params = (window.VYX_DATEN || {}).params || [];
const ersteVerborgene = params.findIndex((p) => p.id === "g_gleiten");
const verborgen = new Set(params.slice(ersteVerborgene < 0 ? params.length : ersteVerborgene).map((p) => p.id));
function gruppenAusZeilen() {
  const g = new Map(), dazu = (titel, id) => { if (!g.has(titel)) g.set(titel, []); g.get(titel).push(id); };
  params.forEach((p) => {
    if (verborgen.has(p.id)) return;
    let m;
    if ((m = /^a([0-3])_s([1-8])_/.exec(p.id))) dazu("Zone " + ZONEN[+m[1]] + " · Stage " + m[2], p.id);
    else if ((m = /^a([0-3])_/.exec(p.id))) dazu("Zone " + ZONEN[+m[1]], p.id);
    else if (/^m_/.test(p.id)) dazu("Mod lane", p.id);
    else if (/^(schloss|sperre_)/.test(p.id)) dazu("Locks", p.id);
    else dazu("Global", p.id);
  });
  return [...g].map(([titel, ids]) => ({ titel, ids }));
}
// "Zone A Stage 3 Pitch" shows as "Pitch" inside its group.
const KUERZER = { "Master Volume": "Volume", "Keys Transpose": "Keys", "Position spread": "Pos spread", "Pitch spread": "Pitch spr.",
  "Snap to beats": "Snap", "Auto positions": "Auto pos", "Grain size": "Grain", "Probability": "Chance" };
const kurz = Object.fromEntries(params.map((p) => {
  const t = p.label.replace(/^Zone [A-D] (Stage [1-8] )?/, "");
  return [p.id, KUERZER[t] || t];
}));

// Only the chosen zone's groups and its chosen stage are shown.
function zeigeAuswahl() {
  document.querySelectorAll(".ms-gruppe").forEach((g) => {
    const t = (g.querySelector(".ms-gruppentitel") || {}).textContent || "";
    const m = /^Zone ([A-D])(?: · Stage ([1-8]))?$/.exec(t);
    if (!m) return;
    const zeigen = ZONEN.indexOf(m[1]) === S.zone && (!m[2] || +m[2] === S.stufe + 1);
    g.style.display = zeigen ? "" : "none";
  });
}

let N = null, extraApi = null;
const rufe = (...a) => (N ? N.rufe(...a) : Promise.resolve(""));
const befehl = (name, wert) => (extraApi ? extraApi.befehl(name, wert) : Promise.resolve());
S.waehle = (zone, stufe) => {
  if (zone != null) S.zone = zone;
  if (stufe != null) S.stufe = stufe;
  if (S.setzeWahl) S.setzeWahl();
  zeigeAuswahl();
};
S.befehl = befehl;

function werkzeuge(seite, extra) {
  extraApi = extra;
  const B = window.ZQ7, el = B.el;
  const reihe = (klasse) => {
    const r = el("div", "ms-gruppe flaeche " + klasse);
    r.style.cssText = "display:flex;flex-wrap:wrap;gap:6px;align-items:center;padding:6px 10px";
    seite.appendChild(r);
    return r;
  };
  const knopf = (r, text, titel, bei) => { const k = B.knopf({ text, titel, klein: true, bei }); r.appendChild(k.el); return k; };

  // Zone and stage shown, stems of zone A.
  const r1 = reihe("gb-zonen");
  const zone = B.gruppe({ optionen: ZONEN.split(""), klein: true, wert: S.zone, bei: (n) => S.waehle(n, null) });
  zone.el.title = "Zone shown";
  const stufe = B.gruppe({ optionen: ["1", "2", "3", "4", "5", "6", "7", "8"], klein: true, wert: S.stufe,
    bei: (n) => { S.waehle(null, n); befehl("stage", S.zone + ":" + n); } });
  stufe.el.title = "Stage shown and played next";
  S.setzeWahl = () => { zone.setze(S.zone); stufe.setze(S.stufe); };
  r1.appendChild(zone.el);
  r1.appendChild(stufe.el);
  knopf(r1, "Start set", "Fill zone A's stems with the start set", () => befehl("startset"));
  const stems = STEMS.map((name, n) => {
    const feld = el("span", "gb-stem");
    feld.style.cssText = "display:inline-flex;gap:3px;align-items:center";
    feld.appendChild(el("span", "gb-stemname", name));
    const laden = B.knopf({ text: "\u2026", titel: "Load a file into " + name, klein: true, quadrat: true,
      bei: () => rufe("vyx_datei", "slot" + n) });
    const leeren = B.knopf({ text: "\u00d7", titel: "Clear " + name, klein: true, quadrat: true, bei: () => befehl("slotclear" + n) });
    const datei = el("span", "gb-datei", "");
    datei.style.cssText = "max-width:120px;overflow:hidden;text-overflow:ellipsis;white-space:nowrap;opacity:.8";
    [laden.el, leeren.el, datei].forEach((e) => feld.appendChild(e));
    r1.appendChild(feld);
    return datei;
  });

  // Folder of the main sample, Match over the index, undo and panic.
  const r2 = reihe("gb-suche");
  const ordner = window.VyxOrdner.bau({ B, N: { rufe }, slot: 0 });
  r2.appendChild(ordner.el);
  const art = B.auswahl({ optionen: ARTEN.map((a) => a[1]), wert: 6, bei: (n) => befehl("kind", ARTEN[n][0]) });
  art.el.title = "Category Match looks for";
  art.el.classList.add("gb-art");
  r2.appendChild(art.el);
  knopf(r2, "Match", "Load a file from the sample index that fits the scale and tempo", () => befehl("passend"));
  const meldung = el("span", "gb-meldung", "");
  r2.appendChild(meldung);
  knopf(r2, "Undo", "Undo the last change", () => befehl("undo"));
  knopf(r2, "Panic", "Stop every voice", () => befehl("panic"));

  // The sample index: its folders, a scan and its progress.
  const r3 = reihe("gb-index");
  knopf(r3, "Add folder", "Add a folder to the sample index", () =>
    rufe("vyx_datei", "cyrrel_dir").then((p) => { if (p) befehl("scanadd", p); }, () => {}));
  knopf(r3, "Scan", "Build the sample index from its folders", () => befehl("scanstart"));
  knopf(r3, "Stop", "Stop the scan", () => befehl("scanstop"));
  const pool = el("span", "gb-pool");
  pool.style.cssText = "display:inline-flex;gap:4px;flex-wrap:wrap";
  const fortschritt = el("span", "gb-fortschritt", "");
  r3.appendChild(pool);
  r3.appendChild(fortschritt);
  let poolText = "";

  S.nachPoll = (a) => {
    if (!a) return;
    (a.sl || []).slice(0, 5).forEach((s, n) => {
      const t = s.n + (SLOT_STAND[s.s] ? " (" + SLOT_STAND[s.s] + ")" : "");
      if (stems[n].textContent !== t) { stems[n].textContent = t; stems[n].title = s.p || s.n || ""; }
    });
    const od = a.od || {};
    ordner.setze({ pos: od.pos, n: od.n, sucht: !!od.su, grenze: !!od.bg, name: od.nm, dir: od.dir });
    const sc = a.sc || {};
    const k = ARTEN.findIndex((x) => x[0] === sc.art);
    // A status asked for before the page's own choice shows the category from before it.
    if (k >= 0 && !art.el.matches(":focus") && extra.frisch("kind")) art.setze(k);
    // A path the page named that the host did not hand over is said first.
    const text = a.pathMsg || sc.pm || "";
    if (meldung.textContent !== text) meldung.textContent = text;
    const liste = JSON.stringify(sc.pool || []);
    if (liste !== poolText) {
      poolText = liste;
      pool.textContent = "";
      (sc.pool || []).forEach((p, i) => {
        const name = p.split("/").filter(Boolean).pop() || p;
        const x = B.knopf({ text: name + " \u00d7", titel: "Remove " + p + " from the index folders", klein: true,
          bei: () => befehl("scanremove", String(i)) });
        x.el.classList.add("gb-poolordner");
        pool.appendChild(x.el);
      });
    }
    let f = (sc.ix | 0) + " files indexed";
    if (sc.ph >= 1 && sc.ph <= 3) f = PHASEN[sc.ph] + ": " + (sc.f | 0) + "/" + (sc.g | 0) + " files, " + (sc.s | 0) + " s";
    else if (sc.ph >= 4) f += " \u00b7 scan " + PHASEN[sc.ph] + (sc.d ? ", " + sc.d + " failed" : "");
    if (sc.m) f += " \u00b7 " + sc.m;
    if (fortschritt.textContent !== f) fortschritt.textContent = f;
  };

  // A file or folder dropped on the page reaches the kernel through the editor's own drop.
  window.vyxAbwurf = (an) => seite.classList.toggle("abwurf", !!an);
  setTimeout(zeigeAuswahl, 0);
  // A new instance plays nothing until it is given samples: the card offers them.
  setTimeout(() => window.VyxStart.bau({ N: { rufe }, titel: "Load samples", leer: "Start empty", eintraege: [
    { text: "Choose folder", art: "pink", bei: () => ordner.wahl() },
    { text: "Load file", bei: () => rufe("vyx_datei", "slot0") },
    { text: "Start set", bei: () => { befehl("startset"); return 1; } },
  ] }), 0);
}

const start = VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 300,
  gruppen: gruppenAusZeilen(),
  kurz,
  ohne: (id) => verborgen.has(id),
  zeile: werkzeuge,
  nachPoll: (seite, extra) => { if (S.nachPoll) S.nachPoll(extra.anz()); zeigeAuswahl(); },
  statusText: (anz) => {
    if (!anz || !Array.isArray(anz.a)) return "";
    // Silent until a sample is chosen: said plainly while no slot holds one or loads one.
    if (Array.isArray(anz.sl) && !anz.sl.some((z) => z.s === 1 || z.s === 2))
      return "No samples loaded - choose some, drop them on the window, or take the start set";
    const spielt = anz.a.filter((z) => z.c >= 0).length;
    return (anz.run ? "running" : "stopped") + "  \u00b7  " + spielt + (spielt === 1 ? " zone" : " zones") + " playing  \u00b7  "
      + (anz.bpm || 0).toFixed(1) + " bpm";
  },
});
N = start.N;
