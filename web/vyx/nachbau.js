// Stand-in natives for a plain browser: the parameter rows and program names generated from
// the device's tables, values kept here, a transport at 120 bpm moving the tracks' stages
// by their step and length, and the page commands answered with a status line.
(function () {
  const D = window.VYX_SEQ_DATEN;
  if (!D) return;
  const werte = {}, geaendert = new Set();
  D.params.forEach((p) => { werte[p.id] = p.v; });
  let programm = -1, meldungen = [["status", "set", "Plain browser: the page runs without its device"]];
  const t0 = performance.now();
  const stufe = (t, sechzehntel) => {
    const len = Math.max(1, Math.round(werte["t" + t + "_len"])), div = Math.max(1, Math.round(werte["t" + t + "_div"]));
    const off = Math.round(werte["t" + t + "_off"]) - 1;
    return (Math.floor(sechzehntel / div) % len + off) % 8;
  };
  let zuletzt = [-1, -1];
  const lauf = () => ({ lauf: true, bpm: 120, bus: 0, busLebt: false });
  const presets = () => ({ L: D.programme.map((n) => [n, 1]), g: [], w: programm, n: D.programme[programm] || "", u: [0, 0] });
  window.VYX_NACHBAU = {
    vyx_init: () => Object.assign({ params: D.params.map((p) => ({ id: p.id, min: p.min, max: p.max, typ: p.typ === 1 ? 1 : 0, v: werte[p.id] })),
                                    presets: presets(), groesse: 100, stufen: null, modul: "VYX", version: "1.0.0" }, lauf()),
    vyx_poll: () => {
      const v = {};
      geaendert.forEach((id) => { v[id] = werte[id]; });
      geaendert.clear();
      const sechzehntel = Math.floor((performance.now() - t0) / 125);
      [1, 2].forEach((t, i) => {
        const s = stufe(t, sechzehntel);
        if (s !== zuletzt[i]) { zuletzt[i] = s; meldungen.push(["bild", "rt", "pos", t, s + 1, 1]); }
      });
      meldungen.push(["bild", "rt", "beat", Math.floor(sechzehntel / 4) % 4]);
      const ui = meldungen;
      meldungen = [];
      return Object.assign({ v, ui }, lauf());
    },
    vyx_presets: presets,
    vyx_set: (id, wert) => { if (id in werte) { werte[id] = Number(wert); geaendert.add(id); } return 1; },
    vyx_cmd: (name, ...a) => {
      if (name === "preset") {
        programm = Math.max(-1, Math.min(D.programme.length - 1, Math.round(Number(a[0]))));
        meldungen.push(["status", "set", "Preset \u201c" + (D.programme[programm] || "") + "\u201d chosen (no device: values stay)"]);
      } else if (name !== "maus" && name !== "pname") {
        meldungen.push(["status", "set", "\u201c" + name + "\u201d needs the device"]);
      }
      return 1;
    },
    vyx_bus: () => 1, vyx_size: () => 1, vyx_log: () => 1,
  };
})();
