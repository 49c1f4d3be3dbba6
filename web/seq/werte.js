// How the sequencer page shows the devices' parameter values: per device and parameter id
// the words of a choice (one per step from the minimum up) or the unit of a number, as
// each device's script names them. Rows named here by no device fall back to the rules
// at the end: a root or key of twelve steps reads as note names, a row of two steps as
// Off and On, a row of 0 to 100 in percent; every other row shows its number.
(function () {
  const TON = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
  const PROZENT = { einheit: "%" };
  // MIDI keys 0..127 by name, middle C (60) as "C4".
  const TASTEN = Array.from({ length: 128 }, (_, k) => TON[k % 12] + (Math.floor(k / 12) - 1));
  const KURZSKALEN = ["MINOR", "MAJOR", "DORIAN", "MINOR PENT", "MAJOR PENT", "CHROMATIC"];

  const GERAETE = {
    clambor: {
      scale: ["DORIAN", "MINOR", "PENTATONIC", "WHOLETONE", "CHROMATIC"],
      corner0: ["RISE", "MIRROR", "PORTAL", "PASS"],
      corner1: ["RISE", "MIRROR", "PORTAL", "PASS"],
      corner2: ["RISE", "MIRROR", "PORTAL", "PASS"],
      gate: PROZENT,
      transpose: { einheit: "st" },
      v0_role: ["FULL", "BASS", "ORNAMENT"], v1_role: ["FULL", "BASS", "ORNAMENT"], v2_role: ["FULL", "BASS", "ORNAMENT"],
      v0_div: ["OFF", "2", "4", "8", "12", "16", "24", "32", "64"],
      v1_div: ["OFF", "2", "4", "8", "12", "16", "24", "32", "64"],
      v2_div: ["OFF", "2", "4", "8", "12", "16", "24", "32", "64"],
    },
    marvish: {
      voicing: ["CLOSE", "OPEN", "DROP", "QUARTAL", "SHELL", "CLUSTER", "NINTH", "THIRTEEN", "ELEVEN", "SIX NINE",
        "SUS", "SUS 13", "ROOTLESS", "STACK", "TENTHS", "ADD NINE", "SIXTH", "SMOOTH"],
      lift: ["OFF", "+1", "+2", "+3", "+5"],
      hands: ["BOTH", "LEFT", "RIGHT"],
      scale: ["MAJOR", "DORIAN", "MIXOLYDIAN", "MINOR", "BLUES", "MAJOR PENTATONIC", "MINOR PENTATONIC", "LYDIAN"],
    },
    somnil: {
      color: ["WHOLE-TONE", "PENTATONIC", "OCTATONIC", "ACOUSTIC", "LYDIAN", "DORIAN", "AEOLIAN", "MIXOLYDIAN"],
      rate: ["1/4", "1/8", "1/16", "1/8T", "1/16T"],
      planing: ["OFF", "4THS", "5THS", "TRIADS", "7THS", "9THS"],
      cycle: ["5 STEPS", "7 STEPS", "9 STEPS"],
      arp: ["CHORD", "UP", "WAVE", "MOONLIGHT"],
      notes: ["2", "3", "4", "6"],
    },
    mervok: {
      form: ["TWELVE BAR", "QUICK FOUR", "GOSPEL EIGHT", "MINOR BLUES", "DESCEND", "VAMP", "ONE CHORD", "EIGHT BAR",
        "GOSPEL TURN", "MINOR EIGHT", "SIXTEEN BAR", "SLOW TWELVE"],
      left: ["BOOGIE", "WALK", "PUMP", "FIFTHS", "GOSPEL", "STRIDE", "HABANERA", "PEDAL", "WALK UP", "SLOW DRAG"],
      right: ["STAB", "CRUSH", "TREMOLO", "BLOCK", "AMEN", "COMP", "ROLL", "RUN", "SIXTHS", "RIFF"],
      feel: ["12/8", "SHUFFLE"],
      length: PROZENT,
      lsemi: { einheit: "st" },
      rsemi: { einheit: "st" },
    },
    dabbit: {
      meter: ["4+4+4+4", "3+3+2", "2+2+3", "3+2", "3+3+4+3+3", "5+5+6", "3+2+2+3+2", "2+2+2+3", "4+4+4+3",
        "3+3+3+3+2+2", "7+7", "2+3+2+3+2+3"],
      rate: ["1/8", "1/16", "1/8T", "1/16T", "1/32"],
      mode: ["OCTATONIC H-W", "OCTATONIC W-H", "WHOLE TONE", "LIMITED 3", "LIMITED 4", "LIMITED 6", "AEOLIAN", "CHROMATIC"],
    },
    kettrin: { scale: KURZSKALEN },
    vurmik: { scale: KURZSKALEN },
    morvane: {
      n_skala: ["Major", "Minor", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Locrian", "Harmonic minor", "Melodic minor",
        "Major pentatonic", "Minor pentatonic", "Blues", "Whole tone", "Chromatic", "Hungarian minor", "Double harmonic",
        "Phrygian dominant", "Octatonic W-H", "Octatonic H-W", "Hirajoshi", "In-Sen", "Augmented", "Prometheus", "Diminished 7th"],
      n_root: TASTEN,
    },
    // 0 takes the key of the recorded take, 1 to 12 set it.
    pellis: { root: ["TAKE"].concat(TON) },
    quellin: { v_grundton: TON },
    zintra: { skala: ["Major", "Minor", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Harmonic minor", "Major pentatonic",
      "Minor pentatonic", "Blues", "Chromatic"] },
  };

  // p: a parameter row of "vyx_init" ({id, min, max, typ}); device: the device's key.
  // Returns {auswahl, einheit} for the page's controls.
  function wie(geraet, p) {
    const eigen = (GERAETE[geraet] || {})[p.id];
    if (Array.isArray(eigen)) return { auswahl: eigen, einheit: "" };
    if (eigen) return { auswahl: null, einheit: eigen.einheit || "" };
    const ganz = p.typ === 1;
    if (ganz && (p.id === "root" || p.id === "key") && p.min === 0 && p.max === 11) return { auswahl: TON, einheit: "" };
    if (ganz && p.max - p.min === 1) return { auswahl: ["Off", "On"], einheit: "" };
    if (p.min === 0 && p.max === 100) return { auswahl: null, einheit: "%" };
    return { auswahl: null, einheit: "" };
  }

  window.VyxSeqWerte = { wie };
})();
