// The singing voice's page: its rows as the engine groups them (the glottal source, the
// tract, vibrato, timing, output and the singing control), the lyric row whose text goes
// to the kernel as the "text" command with the syllable jumps and the panic, and the
// picture of the formants on the vowel chart, their spectrum and the articulation.
import { getNativeFunction } from "/juce/index.js";

const PHASEN = ["rest", "onset", "vowel", "coda", "release"];
const bytes = (t) => new TextEncoder().encode(t).length;

function lyrikZeile(wurzel, E) {
  const B = window.ZQ7, el = B.el;
  const zeile = el("div", "pv-zeile flaeche");
  const label = el("div", "ms-label", "Lyrics");
  label.dataset.text = "Lyrics";
  const feld = el("input", "pv-text");
  feld.type = "text";
  feld.spellcheck = false;
  feld.placeholder = "do re mi fa so la ti do";
  feld.title = "Words, hyphenated syl-la-bles, sung syllables or /phonetic/ tokens; one syllable per note";
  const zahl = el("div", "pv-bytes", "");
  const zaehle = () => { zahl.textContent = bytes(feld.value) + " bytes"; };
  let gesendet = null, getippt = false;
  const singe = () => {
    if (feld.value === gesendet) return;
    gesendet = feld.value;
    E.befehl("text", feld.value);
  };
  feld.addEventListener("input", () => { getippt = true; zaehle(); });
  // Enter and leaving the field both send; an unchanged text is not sent again.
  feld.addEventListener("change", singe);
  feld.addEventListener("keydown", (ev) => { if (ev.key === "Enter") singe(); });
  // The next note sings the syllable after (or before) the one it would have sung; the
  // kernel wraps, so before the first comes the last. The voice takes a jump with a later
  // block: the next one steps on from the syllable asked for.
  const wunsch = window.VyxWunsch.neu();
  const gezeigt = () => { const a = E.anz(); return a && Number.isInteger(a.naechste) ? a.naechste : 0; };
  const springeZu = (ziel) => { wunsch.gefragt(ziel, gezeigt()); E.befehl("springe", String(ziel)); };
  const springe = (d) => springeZu(wunsch.von(gezeigt()) + d);
  const knoepfe = [
    B.knopf({ text: "SING", klein: true, farbe: "pink", titel: "Send the lyrics", bei: singe }),
    B.knopf({ text: "\u2039", klein: true, quadrat: true, titel: "Next note sings the syllable before", bei: () => springe(-1) }),
    B.knopf({ text: "\u203a", klein: true, quadrat: true, titel: "Next note sings the syllable after", bei: () => springe(1) }),
    B.knopf({ text: "FROM THE TOP", klein: true, titel: "Next note sings the first syllable", bei: () => springeZu(0) }),
    B.knopf({ text: "PANIC", klein: true, farbe: "rot", titel: "Release every voice", bei: () => E.befehl("panik", "") }),
  ];
  knoepfe[0].el.classList.add("pv-singe");
  knoepfe[1].el.classList.add("pv-zurueck");
  knoepfe[2].el.classList.add("pv-vor");
  knoepfe[3].el.classList.add("pv-anfang");
  knoepfe[4].el.classList.add("pv-panik");
  zeile.appendChild(label);
  zeile.appendChild(feld);
  zeile.appendChild(zahl);
  knoepfe.forEach((k) => zeile.appendChild(k.el));
  wurzel.appendChild(zeile);
  zaehle();
  // The lyrics the kernel holds (from the state or an earlier page), read as the text they
  // are even where they look like JSON; empty sings the default. What the user typed in the
  // meantime stays: the answer was asked for before it, and the typed lyrics went after it.
  seite.N.rufeText("vyx_zustand").then((r) => {
    if (document.activeElement === feld || getippt) return;
    feld.value = gesendet = r;
    zaehle();
  }, () => {});
}

const seite = VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 190,
  gruppen: [
    { titel: "Source", ids: ["era", "voicing", "breath", "tilt", "oq", "jitter", "shimmer"] },
    { titel: "Tract", ids: ["size"] },
    { titel: "Vibrato", ids: ["vibrate", "vibdepth", "vibdelay"] },
    { titel: "Timing", ids: ["glide", "speed", "release"] },
    { titel: "Output", ids: ["ens", "gain"] },
    { titel: "Singing", ids: ["voices", "octave", "follow", "restart", "tuning"] },
  ],
  kurz: {
    size: "Size", oq: "Open Q", vibrate: "Rate", vibdepth: "Depth", vibdelay: "Delay", ens: "Ensemble",
  },
  ganz: { voices: true, octave: true },
  // The lyric bytes and their length are the lyric row's; no knob shows them.
  ohne: (id) => /^tx[0-9]*$/.test(id) || id === "txn",
  zeile: lyrikZeile,
  statusText: (anz) => {
    if (!anz || !Array.isArray(anz.formanten)) return "";
    const f = anz.formanten.map((v) => Math.round(+v || 0));
    const s = anz.silbe >= 0 ? "syllable " + (anz.silbe + 1) : "silent";
    return s + "  ·  next " + ((anz.naechste | 0) + 1) + "  ·  " + (anz.gehalten | 0) + " held  ·  " +
      (PHASEN[anz.phase] || "rest") + "  ·  F1 " + f[0] + "  F2 " + f[1] + "  F3 " + f[2] + " Hz";
  },
});
