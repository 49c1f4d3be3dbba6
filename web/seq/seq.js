// The sequencer device page: one knob per device parameter, grouped, with programs,
// the leader channel and the zoom steps. The device's own view (ansicht.js) draws into
// #ansicht.
import { getNativeFunction } from "/juce/index.js";

const N = window.VyxBuehne.verbinde(getNativeFunction, window.VYX_NACHBAU || {});
const B = window.ZQ7;
const TAKT = window.__seqTakt || 50;
const eigene = {};          // id -> time of our own last set
const spaet = {};           // id -> the device's latest value not yet taken (see neu)
const regler = {};          // id -> { r, p }
let stand = null, auswahl = null, kanal = null;

function norm(p, v) { return p.max > p.min ? (v - p.min) / (p.max - p.min) : 0; }
function roh(p, n) {
  let v = p.min + n * (p.max - p.min);
  v = Math.max(p.min, Math.min(p.max, v));
  return p.typ === 1 ? Math.round(v) : v;
}

function zeigeProgramme(pr) {
  if (!pr || !pr.L) return;
  const neu = B.auswahl({
    optionen: pr.L.map((e) => e[0] || "-"), wert: pr.w,
    bei: (i) => N.rufe("vyx_cmd", "preset", i).then(() => N.rufe("vyx_presets")).then(zeigeProgramme),
  });
  if (auswahl) auswahl.el.replaceWith(neu.el); else document.getElementById("programme").appendChild(neu.el);
  auswahl = neu;
}

function zeigeLauf(s) {
  if (kanal) kanal.setze(s.bus);
  const st = document.getElementById("status");
  st.classList.toggle("fehler", !!s.fehler);
  st.textContent = s.fehler || ((s.lauf ? "PLAYING " : "STOPPED ") + s.bpm + " BPM" + (s.busLebt ? " / TESSICK" : ""));
}

// A poll reply brings only the values that changed: one that comes while the control is
// held or was just set here waits in spaet and is taken on a later reply, not dropped.
function neu(s) {
  const jetzt = performance.now();
  Object.assign(spaet, s.v);
  Object.keys(spaet).forEach((id) => {
    const e = regler[id];
    if (e && (e.r.beruehrt() || jetzt - (eigene[id] || -1e9) < 300)) return;
    if (e) e.r.setze(norm(e.p, spaet[id]));
    delete spaet[id];
  });
  (s.ui || []).forEach((m) => { if (Array.isArray(m) && m[0] === "bild") window.VyxAnsicht.bild(m, s.mik, s.folg); });
  zeigeLauf(s);
}

async function los() {
  stand = await N.rufe("vyx_init");
  if (!stand || !stand.params) return;
  document.getElementById("titel").textContent = window.vyxHellText ? window.vyxHellText(stand.modul) : stand.modul;
  kanal = window.VyxSeqKopf.kanal(N, document.getElementById("kanal"));
  window.VyxSeqKopf.zoom(N, document.getElementById("zoom"), stand);
  zeigeProgramme(stand.presets);
  const gruppen = {};
  const wurzel = document.getElementById("gruppen");
  stand.params.forEach((p, i) => {
    const g = p.grp || "MAIN";
    if (!gruppen[g]) {
      const box = B.el("div", "gruppe");
      box.appendChild(B.el("h2", null, g));
      gruppen[g] = box.appendChild(B.el("div", "regler"));
      wurzel.appendChild(box);
    }
    const r = B.regler({
      id: p.id, name: (p.name || p.id).slice(0, 12), wert: norm(p, p.v), farbe: B.spurFarben[i % 4], groesse: 48,
      anzeige: (n) => String(roh(p, n)),
      bei: (n) => { eigene[p.id] = performance.now(); N.rufe("vyx_set", p.id, roh(p, n)); },
    });
    regler[p.id] = { r, p };
    gruppen[g].appendChild(r.el);
  });
  window.VyxAnsicht.starte(stand.modul, document.getElementById("ansicht"), {
    befehl: (name, ...a) => N.rufe("vyx_cmd", name, ...a.map(String)),
    setze: (id, v) => {
      const e = regler[id];
      if (!e) return;
      eigene[id] = performance.now();
      e.r.setze(norm(e.p, v));
      N.rufe("vyx_set", id, v);
    },
  });
  if (window.vyxHellSeite) window.vyxHellSeite(null, document);
  zeigeLauf(stand);
  window.VyxSeqKopf.poll(N, TAKT, neu);
  window.__seqBereit = true;
}
los();
