// The strum sequencer's page: its rows as input, rhythm, stroke, tone and output; a tool row
// with audition, clear and the leader channel; and the picture of the fretboard with the
// chord and the 16-step lane of gestures (drawn there).
import { getNativeFunction } from "/juce/index.js";

function werkzeuge(seite, extra) {
  const B = window.ZQ7, el = B.el;
  const zeile = el("div", "ms-gruppe flaeche pk-werkzeuge");
  zeile.style.cssText = "display:flex;flex-wrap:wrap;gap:6px;align-items:center;padding:6px 10px";
  let hoeren = false;
  const hoer = B.knopf({ text: "Audition", titel: "Play the pattern without the transport", klein: true,
    bei: () => { hoeren = !hoeren; hoer.setze(hoeren); extra.befehl("audition", hoeren ? "1" : "0"); } });
  hoer.el.classList.add("pk-hoeren");
  const leeren = B.knopf({ text: "Clear", titel: "One down-stroke on the first step, the rest ringing", klein: true,
    bei: () => extra.befehl("clear") });
  leeren.el.classList.add("pk-leeren");
  const bus = B.gruppe({ optionen: ["A", "B", "C", "D"], klein: true, wert: 0, bei: (n) => extra.befehl("plekka_bus", String(n)) });
  bus.el.title = "Leader channel read for sections and chain delay";
  bus.el.classList.add("pk-bus");
  const text = el("span", "pk-text", "");
  [hoer.el, leeren.el, el("span", "", "Leader"), bus.el, text].forEach((e) => zeile.appendChild(e));
  seite.appendChild(zeile);
  window.VyxPlekka = {
    nachPoll: (a) => {
      if (!a) return;
      // A status asked for before the page's own switch shows Audition from before it.
      if (!!a.aud !== hoeren && extra.frisch("audition")) { hoeren = !!a.aud; hoer.setze(hoeren); }
      // The channel the kernel reads, as a loaded state or another editor left it.
      if (Number.isInteger(a.bus) && a.bus !== bus.wert() && extra.frisch("plekka_bus")) bus.setze(a.bus);
      const t = (a.link || "") + (a.tesk ? "  ·  leader " + (a.busRoot || "-") + (a.busOct ? " oct " + a.busOct : "")
        + (a.teskSecN > 0 ? "  ·  section " + (a.teskSec + 1) + "/" + a.teskSecN : "") : "");
      if (text.textContent !== t) text.textContent = t;
    },
  };
}

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 230,
  gruppen: [
    { titel: "Input", ids: ["mode", "voicing", "prog", "capo"] },
    { titel: "Rhythm", ids: ["rate", "steps", "swing"] },
    { titel: "Stroke", ids: ["plekka", "pos", "tight", "snap", "human", "vel"] },
    { titel: "Tone", ids: ["body", "drive"] },
    { titel: "Output", ids: ["out", "mute"] },
  ],
  kurz: { mode: "Input", plekka: "Speed", pos: "Pick pos", tight: "Tight", snap: "Snap", human: "Human", body: "Tone", out: "Target" },
  zeile: werkzeuge,
  nachPoll: (seite, extra) => { if (window.VyxPlekka) window.VyxPlekka.nachPoll(extra.anz()); },
  statusText: (anz) => {
    if (!anz) return "";
    return (anz.chord || "-") + "  ·  step " + (anz.step >= 0 ? anz.step + 1 : "-") + "  ·  bar " + ((anz.bar | 0) + 1);
  },
});
