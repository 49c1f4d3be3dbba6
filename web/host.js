// The page of a module without a page of its own: the module pages' frame over the data
// the build wrote from the module's kernel (labels, units, choice words, programs with
// their categories), every parameter in one group, the module's picture when it has a
// drawing adapter, and in the head line the latest status message of its script.
import { getNativeFunction } from "/juce/index.js";

const US = "\x1f";
const N = window.VyxBuehne.verbinde(getNativeFunction, window.VYX_NACHBAU || {});

function ladeSkript(pfad) {
  return new Promise((ok, nein) => {
    const s = document.createElement("script");
    s.src = pfad;
    s.onload = ok;
    s.onerror = () => nein(new Error("not loaded: " + pfad));
    document.head.appendChild(s);
  });
}

async function gibtEs(pfad) {
  try { return (await fetch(pfad)).ok; } catch (e) { return false; }
}

// A script's page messages: a "status" message's words (after "set") are the head line's
// text; file writes and dialog requests go to the natives as the generator bridge sends them.
let statusText = "";
const textVon = (e) => e.slice(e[1] === "set" ? 2 : 1).map((w) => String(w)).join(" ");
function liste(t) {
  if (t === "" || t == null) return [];
  const l = typeof t === "string" ? JSON.parse(t) : t;
  if (!Array.isArray(l)) return [];
  const aus = [];
  l.forEach((e) => { if (Array.isArray(e) && e.length && e.every(Array.isArray)) e.forEach((x) => aus.push(x)); else aus.push(e); });
  return aus;
}
function dialog(a) {
  const kinds = { save: "cyrrel_save", open: "cyrrel_open", sopen: "cyrrel_open", bfold: "cyrrel_dir" };
  const art = a[0];
  if (!kinds[art]) return;
  N.rufe("vyx_datei", kinds[art]).then((p) => {
    if (!p) return;
    if (art === "save" || art === "open") N.rufe("vyx_extra", "cyrrelDatei", art + US + p);
    else N.rufe("vyx_extra", "cyrrelBefehl", (art === "sopen" ? "u_spfad" : "u_bdir") + US + p);
  });
}
async function meldungen() {
  try {
    liste(await N.rufe("vyx_hole", 0)).forEach((e) => {
      if (!Array.isArray(e)) return;
      if (e[0] === "__datei") N.rufe("vyx_extra", "cyrrelDatei", "write" + US + e[1] + US + e[2]);
      else if (e[0] === "status") statusText = textVon(e);
    });
    liste(await N.rufe("vyx_hole", 1)).forEach((a) => { if (Array.isArray(a)) dialog(a); });
  } catch (e) { /* not JSON this round */ }
  setTimeout(meldungen, 40);
}

async function los() {
  const stand = await N.rufe("vyx_init");
  if (!stand || !stand.id) { document.body.textContent = "NO STATE"; return; }
  // Without its data the frame still shows every row, under its id.
  await ladeSkript("/" + stand.id + "/daten.js").catch(() => {});
  const bild = await gibtEs("/" + stand.id + "/adapter.js");
  window.VyxModulSeite.starte(getNativeFunction, {
    gruppen: [],
    restTitel: "Parameters",
    ohneBild: !bild,
    statusText: (anz) => statusText || (typeof anz === "string" ? anz : ""),
  });
  meldungen();
}
los();
