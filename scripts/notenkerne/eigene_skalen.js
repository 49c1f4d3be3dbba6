// The scales of their own that the drum circle's note generators (cyrrelnotes, vandril)
// offer when they do not follow a leader: steps in cents above the root, the period last;
// and the pitch-class names. Loaded before each generator's own script.
var SKALEN = [
    { name: "Major", c: [200, 400, 500, 700, 900, 1100, 1200] },
    { name: "Minor", c: [200, 300, 500, 700, 800, 1000, 1200] },
    { name: "Dorian", c: [200, 300, 500, 700, 900, 1000, 1200] },
    { name: "Phrygian", c: [100, 300, 500, 700, 800, 1000, 1200] },
    { name: "Lydian", c: [200, 400, 600, 700, 900, 1100, 1200] },
    { name: "Mixolydian", c: [200, 400, 500, 700, 900, 1000, 1200] },
    { name: "Locrian", c: [100, 300, 500, 600, 800, 1000, 1200] },
    { name: "Harmonic minor", c: [200, 300, 500, 700, 800, 1100, 1200] },
    { name: "Melodic minor", c: [200, 300, 500, 700, 900, 1100, 1200] },
    { name: "Major pentatonic", c: [200, 400, 700, 900, 1200] },
    { name: "Minor pentatonic", c: [300, 500, 700, 1000, 1200] },
    { name: "Blues", c: [300, 500, 600, 700, 1000, 1200] },
    { name: "Whole tone", c: [200, 400, 600, 800, 1000, 1200] },
    { name: "Chromatic", c: [100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200] }
];
var NOTEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
