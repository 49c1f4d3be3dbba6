// Stand-in natives for a plain browser: one sounding note with its 24 partials, a latch that
// breathes, the lattice and pins the commands set, and a fit that succeeds at once.
(function () {
  const db = new Array(24).fill(0), pin = new Array(24).fill(0);
  let skala = 0, fit = 0, name = "";
  const vorgabe = { flat: () => {}, odd: () => { for (let k = 3; k <= 24; k++) db[k - 1] = k % 2 ? 4.5 : -11; },
    scoop: () => { for (let k = 3; k <= 18; k++) db[k - 1] = k <= 8 ? -6.5 : 3.5; },
    pin: () => [3, 4, 6, 8, 12].forEach((k) => { db[k - 1] = 3.5; pin[k - 1] = 1; }) };
  window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, (t) => ({
    loopX: +(0.5 + 0.4 * Math.sin(t)).toFixed(3), loopY: +(0.5 + 0.4 * Math.sin(t * 0.7)).toFixed(3), trip: 0.56, ret: 0.18, hit: 0.8, sc: 0,
    latched: Math.sin(t) > 0.3 ? 1 : 0, note: 48, f0: 130.81, scRoot: 0, scPeriod: 1200, fbScale: skala,
    scLabel: "C " + ["MAJOR", "MINOR", "DORIAN", "PHRYGIAN", "HIJAZ", "LYDIAN", "HARM MIN", "PELOG", "7-EDO", "BOHLEN-P"][skala],
    fitState: fit, fitLabel: name, fitMsg: "",
    dc: Array.from({ length: 24 }, (_, i) => (i < 2 ? 0 : +(12 * Math.sin(i + t)).toFixed(1))),
    amp: Array.from({ length: 24 }, (_, i) => +(0.9 / (1 + i * 0.4)).toFixed(3)),
    ping: Array.from({ length: 6 }, (_, g) => +Math.max(0, Math.sin(t * 2 - g)).toFixed(2)),
    uDb: db.slice(), uPin: pin.slice(), scCents: [0, 200, 400, 500, 700, 900, 1100],
  }), (befehl, wert) => {
    const w = String(wert).split(" ");
    if (befehl === "lat_gain" && w.length > 1) db[+w[0]] = Math.max(-18, Math.min(12, +w[1]));
    else if (befehl === "lat_pin" && w.length > 1) pin[+w[0]] = +w[1] ? 1 : 0;
    else if (befehl === "lat_preset" && vorgabe[w[0]]) { db.fill(0); pin.fill(0); vorgabe[w[0]](); }
    else if (befehl === "scale_fb") skala = Math.max(0, Math.min(9, +w[0] | 0));
    else if (befehl === "fit_sample" || befehl === "sample") { fit = 2; name = String(wert).split("/").pop().replace(/\.[^.]*$/, ""); }
  });
})();
