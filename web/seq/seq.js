// The sequencer device page: one knob per device parameter, grouped, with programs,
// the leader channel and the zoom steps. The device's own view (ansicht.js) draws into
// #ansicht.
import { getNativeFunction } from "/juce/index.js";

const N = window.VyxBuehne.verbinde(getNativeFunction, window.VYX_NACHBAU || {});
const B = window.ZQ7;
const TAKT = window.__seqTakt || 50;
const eigene = {};          // id -> time of our own last set
const regler = {};          // id -> { r, p }
let stand = null, pollLaeuft = false, auswahl = null, busKnoepfe = [], zoomKnoepfe = [];

function norm(p, v) { return p.max > p.min ? (v - p.min) / (p.max - p.min) : 0; }
function roh(p, n) {
  let v = p.min + n * (p.max - p.min);
  v = Math.max(p.min, Math.min(p.max, v));
  return p.typ === 1 ? Math.round(v) : v;
}

function zeigeStufen() {
  const bericht = window.__vyxStufen || (stand && stand.stufen);
  zoomKnoepfe.forEach((k, i) => {
    const st = bericht && bericht.stufen ? bericht.stufen[i] : null;
    k.el.textContent = (st ? st.l : k.n) + "%";
    k.el.classList.toggle("aus", !!st && !st.ok);
    k.setze(st ? st.an : k.n === stand.groesse);
  });
}
window.vyxStufenNeu = zeigeStufen;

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
  busKnoepfe.forEach((k, i) => k.setze(i === s.bus));
  const st = document.getElementById("status");
  st.classList.toggle("fehler", !!s.fehler);
  st.textContent = s.fehler || ((s.lauf ? "PLAYING " : "STOPPED ") + s.bpm + " BPM" + (s.busLebt ? " / TESSICK" : ""));
}

async function poll() {
  if (pollLaeuft) return;
  pollLaeuft = true;
  try {
    const s = await N.rufe("vyx_poll");
    if (!s || !s.v) return;
    const jetzt = performance.now();
    Object.keys(s.v).forEach((id) => {
      const e = regler[id];
      if (!e || e.r.beruehrt() || jetzt - (eigene[id] || -1e9) < 300) return;
      e.r.setze(norm(e.p, s.v[id]));
    });
    (s.ui || []).forEach((m) => { if (Array.isArray(m) && m[0] === "bild") window.VyxAnsicht.bild(m, s.mik, s.folg); });
    zeigeLauf(s);
  } finally { pollLaeuft = false; }
}

async function los() {
  stand = await N.rufe("vyx_init");
  if (!stand || !stand.params) return;
  document.getElementById("titel").textContent = window.vyxHellText ? window.vyxHellText(stand.modul) : stand.modul;
  const kanal = document.getElementById("kanal");
  busKnoepfe = ["A", "B", "C", "D"].map((t, i) => {
    const k = B.knopf({ text: t, klein: true, quadrat: true, bei: () => N.rufe("vyx_bus", i).then(() => busKnoepfe.forEach((b, j) => b.setze(j === i))) });
    kanal.appendChild(k.el);
    return k;
  });
  const zoom = document.getElementById("zoom");
  zoomKnoepfe = [75, 100, 125, 150].map((n) => {
    const k = B.knopf({ text: n + "%", klein: true, bei: () => { stand.groesse = n; N.rufe("vyx_size", n).then(zeigeStufen); } });
    k.n = n;
    zoom.appendChild(k.el);
    return k;
  });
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
  zeigeStufen();
  zeigeLauf(stand);
  setInterval(poll, TAKT);
  window.__seqBereit = true;
}
los();
