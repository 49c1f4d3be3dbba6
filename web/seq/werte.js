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
  // The leader's scale table (vyxSkalen, loaded before this file) by name, as users read
  // them: without a leading "Archiv/". Without the table the row shows its number.
  const SKALEN = typeof vyxSkalen !== "undefined" ? vyxSkalen.map((s) => String(s.name).replace(/^Archiv\//, "")) : null;
  // kettrin's and vurmik's step lengths of 192, 96, 48, 24 and 64 ticks.
  const RATEN_GITTER = ["1/4", "1/8", "1/16", "1/32", "1/8T"];
  // vurmik's Number is a place in the numbers 1 to 999 ordered by the length of their
  // Collatz sequence, ties by the smaller number: the row reads as the number itself.
  const COLLATZ_REIHE = (function () {
    const laenge = (n) => { let l = 1; while (n !== 1) { n = n % 2 === 0 ? n / 2 : 3 * n + 1; l++; } return l; };
    const zahlen = Array.from({ length: 999 }, (_, i) => i + 1);
    const l = zahlen.map(laenge);
    return zahlen.sort((a, b) => l[a - 1] - l[b - 1] || a - b);
  })();
  // kettrin's sixteen statements: a rule and its two references, shown 1-based.
  function aussagen() {
    const regeln = ["ON", "OFF", "COPY", "NOT", "XOR", "AND", "OR", "ECHO", "OPEN"];
    const schritte = Array.from({ length: 16 }, (_, i) => String(i + 1).padStart(2, "0"));
    const zeilen = {};
    for (let k = 0; k < 16; k++) {
      zeilen["s" + k + "_op"] = regeln;
      zeilen["s" + k + "_a"] = schritte;
      zeilen["s" + k + "_b"] = schritte;
    }
    return zeilen;
  }
  // morvane's three walkers, Alpha, Beta and Gamma.
  function wandler() {
    const zeilen = {};
    for (const x of ["a", "b", "g"]) {
      zeilen["w" + x + "_path"] = ["Forward", "Backward", "Pendulum", "Random", "Jumper"];
      zeilen["w" + x + "_tr"] = ["None", "Retro", "Invert", "Retro-Inv"];
      zeilen["w" + x + "_vel"] = PROZENT;
      zeilen["w" + x + "_gate"] = PROZENT;
      zeilen["w" + x + "_tp"] = { einheit: "st" };
    }
    return zeilen;
  }

  // The main sequencer's rows as its own page shows them: the global set-up, both tracks'
  // stages and settings, the modulation lane and the scale sequence.
  function hauptSequenzer() {
    const ordnungen = ["Linear", "PingPong", "Pendulum", "Odd/Even", "Jump 2", "Jump 3", "Jump 4", "Jump 5", "Hopscotch",
      "Arp3 -1", "Arp4 -2", "Arp4 -1", "Converge", "Diverge", "Growing", "Shrinking", "Pedal", "Brownian", "Shuffle", "Random"];
    const zeilen = {
      g_uebergang: ["NONE", "1 BAR", "2 BARS", "4 BARS", "8 BARS", "HARD AT BAR"],
      g_sync: ["OFF", "FOLLOW", "LEAD", "BOTH"],
      g_bend: ["12 st", "24 st", "48 st", "96 st"],
      g_kanal: ["MPE", "TRACK 1 \u00b7 2"],
      g_tuning: ["BEND", "MTS-ESP"],
      g_root: TON,
      g_skala: SKALEN,
      m1_dest: ["Off", "Pitch (degrees)", "Pitch (semitones)", "Octave", "Gate length", "Probability", "Pulses", "Ratchets",
        "Swing", "Slide", "Velocity", "Pressure", "Timbre", "Stages length", "Offset", "Root", "Mute", "Reset", "Backwards",
        "Accum. on", "Accum. step", "Transpose", "Bend cents", "Gate type", "Rest", "Stage skip", "Slide on", "Ratchet divider",
        "Extern"],
      m1_trk: ["TRACK 1", "TRACK 2", "BOTH"],
      m1_order: ordnungen,
    };
    for (const t of [1, 2]) {
      const s = "t" + t;
      Object.assign(zeilen, {
        [s + "_order"]: ordnungen,
        [s + "_gtype"]: ["OFF", "SINGLE", "SINGLE \u00b7 RESTS", "MULTI", "MULTI \u00b7 RESTS", "HOLD", "HOLD \u00b7 RESTS"],
        [s + "_rmode"]: ["SPREAD", "GROUPS", "EVEN"],
        [s + "_ptrig"]: ["PER STAGE", "PER PULSE"],
        [s + "_stype"]: ["TIME", "STEP", "ACID"],
        [s + "_atrig"]: ["STAGE", "PULSE", "GATE"],
        [s + "_amode"]: ["STAGE", "TRACK"],
        [s + "_apol"]: ["UNIPOLAR", "BIPOLAR"],
        [s + "_aord"]: ["WRAP", "REVERSE", "RANDOM", "CLAMP"],
      });
      for (let n = 1; n <= 8; n++) zeilen[s + "s" + n + "_gate"] = ["REST", "SINGLE", "MULTI", "HOLD"];
    }
    for (let n = 1; n <= 8; n++) {
      zeilen["f" + n + "_root"] = TON;
      zeilen["f" + n + "_skala"] = SKALEN;
    }
    return zeilen;
  }

  const GERAETE = {
    vyx: hauptSequenzer(),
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
    kettrin: Object.assign({ scale: KURZSKALEN, rate: RATEN_GITTER, gate: PROZENT, swing: PROZENT }, aussagen()),
    vurmik: { scale: KURZSKALEN, rate: RATEN_GITTER, gate: PROZENT, swing: PROZENT, tension: PROZENT,
      number: COLLATZ_REIHE.map(String) },
    morvane: Object.assign({
      o_dir: ["Up", "Down"],
      o_fold: ["Wrap", "Mirror"],
      o_rate: ["1/32", "1/16T", "1/16", "1/8T", "1/16.", "1/8", "1/4T", "1/8.", "1/4", "1/4.", "1/2"],
      o_restart: ["Off", "Bar", "Phrase"],
      o_mmode: ["Mix", "Rotate", "Mirror", "Swap"],
      o_gint: ["Octave", "Fifth", "Third", "Cluster"],
      o_in: ["Off", "Transpose", "Latch", "Gate", "Thru"],
      o_vel: PROZENT, o_swing: PROZENT, o_hor: PROZENT, o_morph: PROZENT, o_night: PROZENT, o_glint: PROZENT,
      o_pedal: PROZENT,
      n_skala: ["Major", "Minor", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Locrian", "Harmonic minor", "Melodic minor",
        "Major pentatonic", "Minor pentatonic", "Blues", "Whole tone", "Chromatic", "Hungarian minor", "Double harmonic",
        "Phrygian dominant", "Octatonic W-H", "Octatonic H-W", "Hirajoshi", "In-Sen", "Augmented", "Prometheus", "Diminished 7th"],
      n_root: TASTEN,
    }, wandler()),
    // 0 takes the key of the recorded take, 1 to 12 set it.
    pellis: { root: ["TAKE"].concat(TON), mode: ["AUTO", "MAJOR", "MINOR"], bars: ["1", "2", "4", "8", "16"],
      genre: ["Pellis", "Classical", "Rock", "Jazz", "Pop"] },
    quellin: {
      v_grundton: TON,
      v_spur: ["1", "2", "3", "4"],
      v_laenge: ["1 bar", "2 bars", "4 bars", "8 bars"],
      v_bend: ["12 st", "24 st", "48 st", "96 st"],
      v_dehnen: ["x0.5", "x1", "x2"],
      v_richtung: ["Forward", "Backward", "Ping-pong"],
      v_raster: ["Off", "1/4", "1/8", "1/16", "1/8T"],
      v_versatz: { einheit: "st" },
      v_skala: SKALEN,
    },
    zintra: { skala: ["Major", "Minor", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Harmonic minor", "Major pentatonic",
      "Minor pentatonic", "Blues", "Chromatic"], rate: ["1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"], gate: PROZENT,
      bias: PROZENT },
  };

  // Rows that choose one of the device's programs read as the program's names, as its
  // program list gives them; ohne is the word for a value that chooses none (mervok
  // counts its presets from 1).
  const PROGRAMMZEILEN = { clambor: { id: "preset" }, marvish: { id: "pattern" }, mervok: { id: "preset", ohne: "NONE" } };

  // p: a parameter row of "vyx_init" ({id, min, max, typ}); device: the device's key;
  // programme: the names of its programs, as the head's chooser lists them (may be absent).
  // Returns {auswahl, einheit} for the page's controls.
  function wie(geraet, p, programme) {
    const pz = PROGRAMMZEILEN[geraet];
    if (pz && pz.id === p.id && Array.isArray(programme) && programme.length)
      return { auswahl: (pz.ohne ? [pz.ohne] : []).concat(programme.map(String)), einheit: "" };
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
