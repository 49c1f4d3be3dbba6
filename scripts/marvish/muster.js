// marvish's 108 patterns in nine categories of twelve: name, sixteen cells ("." empty,
// else the letters r root, 5 fifth, 7 seventh, c chord stab, a accent, h hold),
// one-line description, category. Every cell string and description is designed
// for this device (d: designed rows, all of them), so that no two programs play alike.
var Marvish = Marvish || {};
Marvish.PATTERNS = [
    ["RAISED DOT", "ra . c . 5 . . . r . c . 5 . . .", "Braille-dot groove: 4 riff hits on root/fifth, 2 stabs, accents on 1.", "CLASSIC"], // d
    ["SIXTH SENSE", "a 7 . c 5 . . 7 c . 7 . . 7c . .", "Braille-dot groove: 5 riff hits on fifth/seventh, 3 stabs, accents on 1.", "CLASSIC"], // d
    ["TACTILE", "rca . 5 . c 5 . . rc . r . c r . .", "Braille-dot groove: 6 riff hits on root/fifth, 4 stabs, accents on 1.", "CLASSIC"], // d
    ["BLACK KEY", "a 5 c . . 7c . . ch r . c . 5 c .", "Braille-dot groove: 4 riff hits on root/fifth/seventh, 5 stabs, accents on 1, 1 held.", "CLASSIC"], // d
    ["CORNER", "ra . . 5c . . 5 . . 5 . c 5 . . .", "Braille-dot groove: 5 riff hits on root/fifth, 2 stabs, accents on 1.", "CLASSIC"], // d
    ["LATE BUS", "a r . 7 c . 7 . . 7c . 5 . . 5c .", "Braille-dot groove: 6 riff hits on root/fifth/seventh, 3 stabs, accents on 1.", "CLASSIC"], // d
    ["HAND OVER", "ra . c . 5 . c . r . c . 5 . c .", "Braille-dot groove: 4 riff hits on root/fifth, 4 stabs, accents on 1.", "CLASSIC"], // d
    ["STATIC", "a 7 . c 5 . c 7 ch c 7 . c 7 . c", "Braille-dot groove: 5 riff hits on fifth/seventh, 6 stabs, accents on 1, 1 held.", "CLASSIC"], // d
    ["PORCH", "ra . 5 . c 5 . . r . r . c r . .", "Braille-dot groove: 6 riff hits on root/fifth, 2 stabs, accents on 1.", "CLASSIC"], // d
    ["DOT DASH", "a 5 c . . 7 . c . r . . c 5 . .", "Braille-dot groove: 4 riff hits on root/fifth/seventh, 3 stabs, accents on 1.", "CLASSIC"], // d
    ["CELL BLOCK", "ra . . 5c . . 5 c . 5 . c 5 . . c", "Braille-dot groove: 5 riff hits on root/fifth, 4 stabs, accents on 1.", "CLASSIC"], // d
    ["SLOW BURN", "ca r . 7 c . 7 c ch 7 c 5 . c 5 .", "Braille-dot groove: 6 riff hits on root/fifth/seventh, 6 stabs, accents on 1, 1 held.", "CLASSIC"], // d
    ["BACKBEAT", "r7 . . . rca . . . r7 . . . rca . . .", "Backbeat feel: 4 riff hits on root/seventh, 2 stabs, accents on 5,13.", "GROOVE"], // d
    ["HALF TIME", "r 5 . . . ca 5 . r . . 5 . ca . .", "Backbeat feel: 5 riff hits on root/fifth, 2 stabs, accents on 6,14.", "GROOVE"], // d
    ["SYNCOPATOR", "r . 5 . r . 5ca . r . 5 . r . 5ca .", "Backbeat feel: 8 riff hits on root/fifth, 2 stabs, accents on 7,15.", "GROOVE"], // d
    ["PUSH AHEAD", "r . . 5 ca . 7 . r 5 . . 7ca . . 5", "Backbeat feel: 7 riff hits on root/fifth/seventh, 2 stabs, accents on 5,13.", "GROOVE"], // d
    ["GHOST TOWN", ". r5 . . 5 rca 5 . . r5 . . 5 rca 5 .", "Backbeat feel: 8 riff hits on root/fifth, 2 stabs, accents on 6,14.", "GROOVE"], // d
    ["FOUR FLOOR", ". r . . . 5 ca . . r . . . 5 ca .", "Backbeat feel: 4 riff hits on root/fifth, 2 stabs, accents on 7,15.", "GROOVE"], // d
    ["UPTOWN", "7 r . . ca r 7 . . r . 5 ca r . .", "Backbeat feel: 7 riff hits on root/fifth/seventh, 2 stabs, accents on 5,13.", "GROOVE"], // d
    ["TIGHT FIST", ". r . 5 . ca . 5 . r . 5 . ca . 5", "Backbeat feel: 6 riff hits on root/fifth, 2 stabs, accents on 6,14.", "GROOVE"], // d
    ["MOTOWN WALK", ". 5 r . 5 . rca . 5 . r 5 . . r5ca .", "Backbeat feel: 8 riff hits on root/fifth, 2 stabs, accents on 7,15.", "GROOVE"], // d
    ["PINCH", ". 5 r 5 ca . 7 . . 5 r 5 ca . 7 .", "Backbeat feel: 8 riff hits on root/fifth/seventh, 2 stabs, accents on 5,13.", "GROOVE"], // d
    ["SECOND LINE", ". . r5 . . ca r . . . r5 . . ca r .", "Backbeat feel: 4 riff hits on root/fifth, 2 stabs, accents on 6,14.", "GROOVE"], // d
    ["DEEP POCKET", "5 . r . . 5 ca . . . r 5 . . ca .", "Backbeat feel: 5 riff hits on root/fifth, 2 stabs, accents on 7,15.", "GROOVE"], // d
    ["ROOT DOWN", "ra . 5 . . 7 . . r . 5 . . 7 . .", "Bass riff: 6 riff hits on root/fifth/seventh, accents on 1.", "BASSLINE"], // d
    ["WALKING", "ra 5 . 7 . r5 . r . . 7 . r5 . rc .", "Bass riff: 8 riff hits on root/fifth/seventh, 1 stab, accents on 1.", "BASSLINE"], // d
    ["PEDAL", "r7a . r5 . r . 5 . 7 . r5 . r . 5 .", "Bass riff: 8 riff hits on root/fifth/seventh, accents on 1.", "BASSLINE"], // d
    ["DRAGGING", "r5a r5 . r . 5 . 7 r5 . r . 5 . 7 .", "Bass riff: 9 riff hits on root/fifth/seventh, accents on 1.", "BASSLINE"], // d
    ["FIFTH FALL", "ra r 5 . 7 7 . r5 . r 5 . 7 7 c r5", "Bass riff: 11 riff hits on root/fifth/seventh, 1 stab, accents on 1.", "BASSLINE"], // d
    ["SEVENTH HEAVEN", "r5a . 7 7 r5 . r r . 5 7 . r5 r5 . r", "Bass riff: 11 riff hits on root/fifth/seventh, accents on 1.", "BASSLINE"], // d
    ["HEARTBEAT", "r7a . r5 . . r . . 7 . r5 . . r . .", "Bass riff: 6 riff hits on root/fifth/seventh, accents on 1.", "BASSLINE"], // d
    ["SLIDING FIFTHS", "ra r5 . r . 5 . 7 . . r . 5 . 7c .", "Bass riff: 8 riff hits on root/fifth/seventh, 1 stab, accents on 1.", "BASSLINE"], // d
    ["STOMP", "ra . 5 . 7 . r5 . r . 5 . 7 . r5 .", "Bass riff: 8 riff hits on root/fifth/seventh, accents on 1.", "BASSLINE"], // d
    ["LOCK STEP", "r5a 5 . 7 . r5 . r 5 . 7 . r5 . r .", "Bass riff: 9 riff hits on root/fifth/seventh, accents on 1.", "BASSLINE"], // d
    ["LOW TIDE", "ra 7 r5 . r r . 5 . 7 r5 . r r c 5", "Bass riff: 11 riff hits on root/fifth/seventh, 1 stab, accents on 1.", "BASSLINE"], // d
    ["JUMP BACK", "r5a . r r 5 . 7 7 . r5 r . 5 5 . 7", "Bass riff: 11 riff hits on root/fifth/seventh, accents on 1.", "BASSLINE"], // d
    ["OFFBEAT", "r c . . . . ca . . . . c . . . .", "Chord stabs: 1 riff hit on root, 3 stabs, accents on 7.", "STABS"], // d
    ["PIANO HOUSE", "r . ca . . . ca . r . ca . . . ca .", "Chord stabs: 2 riff hits on root, 4 stabs, accents on 3,7,11,15.", "STABS"], // d
    ["SHARP ACCENTS", "r . . c . . ca . . c . . c . . c", "Chord stabs: 1 riff hit on root, 5 stabs, accents on 7.", "STABS"], // d
    ["SCRATCH", "r c . . c . ca . r c . . c . ca .", "Chord stabs: 2 riff hits on root, 6 stabs, accents on 7,15.", "STABS"], // d
    ["FOUR HOLDS", "rch c . c . c . c . . ca . c . ca .", "Chord stabs: 1 riff hit on root, 8 stabs, accents on 11,15, 1 held.", "STABS"], // d
    ["COMPING", "rc . ca . c . ca . rc . ca . c . ca .", "Chord stabs: 2 riff hits on root, 8 stabs, accents on 3,7,11,15.", "STABS"], // d
    ["STAB TRAIN", "r . . c . . . . c . . . . c . .", "Chord stabs: 1 riff hit on root, 3 stabs.", "STABS"], // d
    ["WALL", "rc . . . c . . . rc . . . c . . .", "Chord stabs: 2 riff hits on root, 4 stabs.", "STABS"], // d
    ["SKANK", "r c . . c . . c . . ca . . c . .", "Chord stabs: 1 riff hit on root, 5 stabs, accents on 11.", "STABS"], // d
    ["SPLASH", "r . ca . c . . c r . ca . c . . c", "Chord stabs: 2 riff hits on root, 6 stabs, accents on 3,11.", "STABS"], // d
    ["SWELL", "rc . . c . c . c ch c . . c . ca .", "Chord stabs: 1 riff hit on root, 8 stabs, accents on 15, 1 held.", "STABS"], // d
    ["EASY CHAIR", "rc . ca . c . ca . rc . ca . ch . ca .", "Chord stabs: 2 riff hits on root, 8 stabs, accents on 3,7,11,15, 1 held.", "STABS"], // d
    ["TRIPLET UP", "r 5 7 r 5 7 r 5 7 r 5 7 r 5 7 r", "Arpeggio: 16 riff hits on root/fifth/seventh.", "ARP"], // d
    ["BROKEN STAIRS", ". 5 . 7 . 5 . r . 5 . 7 . 5 . r", "Arpeggio: 8 riff hits on root/fifth/seventh.", "ARP"], // d
    ["SPIRAL", "7 . . r . . 5 . . 7 . . r . . 5", "Arpeggio: 6 riff hits on root/fifth/seventh.", "ARP"], // d
    ["HARP", ". 5 r 5 7 5 r 5 7 5 r 5 7 5 r 5", "Arpeggio: 15 riff hits on root/fifth/seventh.", "ARP"], // d
    ["FOUNTAIN", "5 . 7 . r . 5 . 7 . r . 5 . 7 .", "Arpeggio: 8 riff hits on root/fifth/seventh.", "ARP"], // d
    ["MUSIC BOX", ". 5 . . 7 . . 5 . . r . . 5 . .", "Arpeggio: 5 riff hits on root/fifth/seventh.", "ARP"], // d
    ["CASCADE", "r 5 7 r7 5 7 r 5 7 r 5 7 r 5 7 r", "Arpeggio: 16 riff hits on root/fifth/seventh.", "ARP"], // d
    ["DOUBLE TIME", ". 5 . r . 5 . 7 . 5 . r . 5 . 7", "Arpeggio: 8 riff hits on root/fifth/seventh.", "ARP"], // d
    ["ARP AND STAB", "7ca . . r . . 5 . . 7 . . r . . 5", "Arpeggio: 6 riff hits on root/fifth/seventh, 1 stab, accents on 1.", "ARP"], // d
    ["PING PONG", ". 5ca 7 5 r 5 7 5 r 5 7 5 r 5 7 5", "Arpeggio: 15 riff hits on root/fifth/seventh, 1 stab, accents on 2.", "ARP"], // d
    ["GLASS", "5 . 7ca . r . 5 . 7 . r . 5 . 7 .", "Arpeggio: 8 riff hits on root/fifth/seventh, 1 stab, accents on 3.", "ARP"], // d
    ["ROLLING", ". 5 . ca r . . 5 . . 7 . . 5 . .", "Arpeggio: 5 riff hits on root/fifth/seventh, 1 stab, accents on 4.", "ARP"], // d
    ["TRESILLO", "rca . c 5 c . 5c . c 5 c . 5c . c 57", "Cross rhythm: 6 riff hits on root/fifth/seventh, 8 stabs, accents on 1.", "POLYRHYTHM"], // d
    ["THREE VS FOUR", "ra c . 5 . c 5 . . 5c . . 5 c . 57", "Cross rhythm: 6 riff hits on root/fifth/seventh, 4 stabs, accents on 1.", "POLYRHYTHM"], // d
    ["FIVE FIVE SIX", "rca . . . . 5 c . . . 5 . c . . 5", "Cross rhythm: 4 riff hits on root/fifth, 3 stabs, accents on 1.", "POLYRHYTHM"], // d
    ["SEPTET", "ra c . . . c . 5 . c . . . c 5 .", "Cross rhythm: 3 riff hits on root/fifth, 4 stabs, accents on 1.", "POLYRHYTHM"], // d
    ["HEMIOLA", "rca . . 5 . . 5c . . 5 . . 5c . . 57", "Cross rhythm: 6 riff hits on root/fifth/seventh, 3 stabs, accents on 1.", "POLYRHYTHM"], // d
    ["NINE LIVES", "ra c . . . c . . . 5c . . . c . .", "Cross rhythm: 2 riff hits on root/fifth, 4 stabs, accents on 1.", "POLYRHYTHM"], // d
    ["CROSS STICK", "rca . . 5 . c 5 . . 5 c . 5 . . 57c", "Cross rhythm: 6 riff hits on root/fifth/seventh, 4 stabs, accents on 1.", "POLYRHYTHM"], // d
    ["SWAY", "ra c . 5 . . 5 . c 5 . . 5 . . 57c", "Cross rhythm: 6 riff hits on root/fifth/seventh, 3 stabs, accents on 1.", "POLYRHYTHM"], // d
    ["FIVE THREE", "rca . . c . 5 c . . c 5 . c . . 5c", "Cross rhythm: 4 riff hits on root/fifth, 6 stabs, accents on 1.", "POLYRHYTHM"], // d
    ["SON CLAVE", "ra c . 57 . c 5 . . 5c . . 5 c . 57", "Cross rhythm: 6 riff hits on root/fifth/seventh, 4 stabs, accents on 1.", "POLYRHYTHM"], // d
    ["GROWING GAP", "rca . 5 c 5 . 5c . 5 c 5 . 5c . 5 c", "Cross rhythm: 8 riff hits on root/fifth, 6 stabs, accents on 1.", "POLYRHYTHM"], // d
    ["LOOPED THREE", "ra c . 5 . . 5c . . 5 . c 5 . . 57", "Cross rhythm: 6 riff hits on root/fifth/seventh, 3 stabs, accents on 1.", "POLYRHYTHM"], // d
    ["DRONE", "rch . . . . . . . 5 . . . . . . .", "Open space: 2 riff hits on root/fifth, 1 stab, 1 held.", "SPACE"], // d
    ["SINGLE BELL", "rh . . . . . . . . 7 . . 7 . . .", "Open space: 3 riff hits on root/seventh, 1 held.", "SPACE"], // d
    ["SLOW TIDE", "rch . . . . . . . . . ch . . . . .", "Open space: 1 riff hit on root, 2 stabs, 2 held.", "SPACE"], // d
    ["DRIFTING", "rh . . . . . . . . . . 5 . . . .", "Open space: 2 riff hits on root/fifth, 1 held.", "SPACE"], // d
    ["LONG LIGHT", "rch . . . . . . . . . . . 7 . . .", "Open space: 2 riff hits on root/seventh, 1 stab, 1 held.", "SPACE"], // d
    ["MOONLIT", "rh . . . . . . . . . . . 7 ch . .", "Open space: 2 riff hits on root/seventh, 1 stab, 2 held.", "SPACE"], // d
    ["SUSPENDED", "rch . . . . . . . . . ch . . . 5 .", "Open space: 2 riff hits on root/fifth, 2 stabs, 2 held.", "SPACE"], // d
    ["THIN AIR", "rh . . . . . . . . . . ch . . . 7", "Open space: 2 riff hits on root/seventh, 1 stab, 2 held.", "SPACE"], // d
    ["DEEP SEA", "rch . . . . . . . . . . . ch . . .", "Open space: 1 riff hit on root, 2 stabs, 2 held.", "SPACE"], // d
    ["HORIZON", "rh 5 . . . . . . . . . . 7 ch . .", "Open space: 3 riff hits on root/fifth/seventh, 1 stab, 2 held.", "SPACE"], // d
    ["AFTERGLOW", "rch . 7 . . . . . . . . . . . ch .", "Open space: 2 riff hits on root/seventh, 2 stabs, 2 held.", "SPACE"], // d
    ["STILL WATER", "rh . . ch . . . . . . . . . . . ch", "Open space: 1 riff hit on root, 2 stabs, 3 held.", "SPACE"], // d
    ["CLAV BITE", "ra . 5 c r . 5a . c 7 . r . 7c . .", "Sixteenth funk: 7 riff hits on root/fifth/seventh, 3 stabs, accents on 1,7.", "FUNK"], // d
    ["THE ONE", "rca 5 . r c 5 . ra c 5 . r c 5 . r", "Sixteenth funk: 9 riff hits on root/fifth, 4 stabs, accents on 1,8.", "FUNK"], // d
    ["SIXTEEN GRIT", "r5a c r 7 . rc . 7 ca r r c 5 . rc .", "Sixteenth funk: 9 riff hits on root/fifth/seventh, 5 stabs, accents on 1,9.", "FUNK"], // d
    ["PUSHED NINE", "rca r . 5 r . 7c 5 . ra . 5c r . 7 5", "Sixteenth funk: 11 riff hits on root/fifth/seventh, 3 stabs, accents on 1,10.", "FUNK"], // d
    ["RUBBER BAND", "ra 7 5 c r 7 . rc r . 5a rc . 7 5 c", "Sixteenth funk: 11 riff hits on root/fifth/seventh, 4 stabs, accents on 1,11.", "FUNK"], // d
    ["CHICKEN PICK", "ra 5 . rc . 5 c r . c r a 7c . r c", "Sixteenth funk: 8 riff hits on root/fifth/seventh, 5 stabs, accents on 1,12.", "FUNK"], // d
    ["BREAK NECK", "r5a . r . 5c . r . 5 c r . 5a . rc .", "Sixteenth funk: 8 riff hits on root/fifth, 3 stabs, accents on 1,13.", "FUNK"], // d
    ["STUTTER STEP", "ra rc . 5 r c 7 . r c 7 5 . rca . 5", "Sixteenth funk: 10 riff hits on root/fifth/seventh, 4 stabs, accents on 1,14.", "FUNK"], // d
    ["SIDE EYE", "ra 7 c r r . 5c . r 7c . r rc . 5a c", "Sixteenth funk: 10 riff hits on root/fifth/seventh, 5 stabs, accents on 1,15.", "FUNK"], // d
    ["FAT THUMB", "ra 5c r r . 5 r c 7 5 . r 7c . r ra", "Sixteenth funk: 12 riff hits on root/fifth/seventh, 3 stabs, accents on 1,16.", "FUNK"], // d
    ["HORN PUNCH", "ra . r c 5 . r c 5 . . 7c . r . 7c", "Sixteenth funk: 8 riff hits on root/fifth/seventh, 4 stabs, accents on 1.", "FUNK"], // d
    ["TURNAROUND", "rca ra . 5 c r . 5c . r c 5 . rc . 5", "Sixteenth funk: 9 riff hits on root/fifth, 5 stabs, accents on 1,2.", "FUNK"], // d
    ["VELVET", "rcah . . . 5 . . . rch . . . . . . .", "Held gospel chords: 3 riff hits on root/fifth, 2 stabs, accents on 1, 2 held.", "GOSPEL"], // d
    ["SUNDAY BEST", "rcah . . . . 5 . . 5 . . . . 5 . .", "Held gospel chords: 4 riff hits on root/fifth, 1 stab, accents on 1, 1 held.", "GOSPEL"], // d
    ["SLOW JAM", "rcah . . . . . 5 . 7ch . . 5 . . . .", "Held gospel chords: 4 riff hits on root/fifth/seventh, 2 stabs, accents on 1, 2 held.", "GOSPEL"], // d
    ["TENDER CALL", "rcah . . . 5 . . . r . . . 5 . . .", "Held gospel chords: 4 riff hits on root/fifth, 1 stab, accents on 1, 1 held.", "GOSPEL"], // d
    ["AMEN CORNER", "rcah . . . . 5 . . 5ch . . . . . . .", "Held gospel chords: 3 riff hits on root/fifth, 2 stabs, accents on 1, 2 held.", "GOSPEL"], // d
    ["WARM KEYS", "rcah . . . . . 5 . 7 . . . . . 5 .", "Held gospel chords: 4 riff hits on root/fifth/seventh, 1 stab, accents on 1, 1 held.", "GOSPEL"], // d
    ["LATE SERVICE", "rcah . . . 5 . . . rch 5 . . c . 5 .", "Held gospel chords: 5 riff hits on root/fifth, 3 stabs, accents on 1, 2 held.", "GOSPEL"], // d
    ["HEART STRING", "rcah 5 . . . 5 . . 5 5 . . c 5 . .", "Held gospel chords: 6 riff hits on root/fifth, 2 stabs, accents on 1, 1 held.", "GOSPEL"], // d
    ["GOSPEL LIFT", "rcah . . . . . 5 . 7ch . . . c . . .", "Held gospel chords: 3 riff hits on root/fifth/seventh, 3 stabs, accents on 1, 2 held.", "GOSPEL"], // d
    ["SWEET TALK", "rcah . . . 5 . . . r . . . 5c . . .", "Held gospel chords: 4 riff hits on root/fifth, 2 stabs, accents on 1, 1 held.", "GOSPEL"], // d
    ["LOW LIGHTS", "rcah . . . . 5 . . 5ch . 5 . c . . 5", "Held gospel chords: 5 riff hits on root/fifth, 3 stabs, accents on 1, 2 held.", "GOSPEL"], // d
    ["STAY AWHILE", "rcah . 5 . . . 5 . 7 . 5 . c . 5 .", "Held gospel chords: 6 riff hits on root/fifth/seventh, 2 stabs, accents on 1, 1 held.", "GOSPEL"], // d
];
