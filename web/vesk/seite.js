// The drone instrument's page: its rows in the order of the engine's table, as the four
// swarms, the two buzzes, the two tones and what they share, the key front end with its
// step notes, the steps, the modulation sources, the matrix, the filters and drive, the
// effect slots, the audio input and the output; and the picture of the swarms' oscillators
// (a press mutes or opens one), the buzzes and tones, and the mod matrix's routes.
import { getNativeFunction } from "/juce/index.js";

const schwarm = (n) => ["t1", "t2", "t3", "t4", "t5", "wave", "oct", "mu", "mo", "sag", "ms", "ma", "rel", "hold", "lev", "pan"]
  .map((k) => "s" + n + k);
const reihe = (vor, n, nach) => Array.from({ length: n }, (_, i) => vor + (i + 1) + (nach || ""));

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 200,
  gruppen: [
    { titel: "Swarm 1", ids: schwarm(1) },
    { titel: "Swarm 2", ids: schwarm(2) },
    { titel: "Swarm 3", ids: schwarm(3) },
    { titel: "Swarm 4", ids: schwarm(4) },
    { titel: "Swarms", ids: ["sattk", "drift"] },
    { titel: "Buzz 1", ids: ["b1rate", "b1rr", "b1pit", "b1pr", "b1fm", "b1am", "b1wave", "b1oct", "b1hold", "b1lev", "b1pan", "bnoi", "batk", "brel", "bfmd"] },
    { titel: "Buzz 2", ids: ["b2rate", "b2rr", "b2pit", "b2pr", "b2fm", "b2am", "b2wave", "b2oct", "b2hold", "b2lev", "b2pan", "b2noi", "b2atk", "b2rel", "b2fmd", "bpan"] },
    { titel: "Tone 1", ids: ["t1wave", "t1shape", "t1oct", "t1tune", "t1fm", "t1hold", "t1lev", "t1pan", "tatt", "tdec", "tsus", "trel"] },
    { titel: "Tone 2", ids: ["t2wave", "t2shape", "t2oct", "t2tune", "t2fm", "t2hold", "t2lev", "t2pan", "t2att", "t2dec", "t2sus", "t2rel"] },
    { titel: "Tones", ids: ["tsub", "tfmsrc", "tfmmode", "tsync", "txmod", "tloop", "tkey", "tsplit", "tglide", "tvel", "tkeys"] },
    { titel: "Keys", ids: ["kmode", "kkeep", "kclk", "kbpm", "kdiv", "kdir", "kvar", "kint", "krl", "krm", "ksl", "ksr", "kleg",
      "kvs", "kvd", "kvl", "kvp", "kpm", "kpr", "kpf", "kscl", "kroo"] },
    { titel: "Step notes", ids: reihe("kn", 16).concat(["kng"]) },
    { titel: "Steps", ids: reihe("sv", 5).concat(["sgate", "sstages", "srate", "srun", "strig"]) },
    { titel: "Modulation", ids: ["light", "l1rate", "l1shape", "l2rate", "l2shape", "r1clk", "r2clk", "stkx", "stky", "stkxo", "stkyo", "pulse"] },
    { titel: "Matrix", ids: [1, 2, 3, 4, 5, 6].flatMap((k) => ["m" + k + "src", "m" + k + "dst", "m" + k + "amt"]) },
    { titel: "Filters", ids: ["flf", "flr", "flm", "frf", "frr", "frm", "flink", "drgain", "drdirt"] },
    { titel: "Effects", ids: ["fxl", "fxr", "fxp1", "fxp2", "fxp3", "fxmix", "fxlev"] },
    { titel: "Input", ids: ["xlev", "xpan", "plev", "ppan", "pgain", "fatk", "frel", "pthr"] },
    { titel: "Output", ids: ["gain", "follow"] },
  ],
  // Short labels: the group title says whose row it is.
  kurz: Object.assign(
    Object.fromEntries([1, 2, 3, 4].flatMap((n) => [["t1", "Tune 1"], ["t2", "Tune 2"], ["t3", "Tune 3"], ["t4", "Tune 4"], ["t5", "Tune 5"],
      ["wave", "Wave"], ["oct", "Oct"], ["mu", "Mute"], ["mo", "Mod"], ["sag", "Sag"], ["ms", "Src"], ["ma", "Amt"], ["rel", "Rel"],
      ["hold", "Hold"], ["lev", "Level"], ["pan", "Pan"]].map(([k, t]) => ["s" + n + k, t]))),
    Object.fromEntries([1, 2].flatMap((n) => [["rate", "Rate"], ["rr", "Range"], ["pit", "Pitch"], ["pr", "P range"], ["fm", "FM"],
      ["am", "AM"], ["wave", "Wave"], ["oct", "Oct"], ["hold", "Hold"], ["lev", "Level"], ["pan", "Pan"]].map(([k, t]) => ["b" + n + k, t]))),
    Object.fromEntries([1, 2].flatMap((n) => [["wave", "Wave"], ["shape", "Shape"], ["oct", "Oct"], ["tune", "Tune"], ["fm", "FM"],
      ["hold", "Hold"], ["lev", "Level"], ["pan", "Pan"]].map(([k, t]) => ["t" + n + k, t]))),
    Object.fromEntries([1, 2, 3, 4, 5, 6].flatMap((k) => [["m" + k + "src", k + " src"], ["m" + k + "dst", k + " dest"], ["m" + k + "amt", k + " amt"]])),
    Object.fromEntries(Array.from({ length: 16 }, (_, i) => ["kn" + (i + 1), "Note " + (i + 1)])),
    Object.fromEntries(Array.from({ length: 5 }, (_, i) => ["sv" + (i + 1), "Step " + (i + 1)])),
    {
      sattk: "Attack", drift: "Drift", bnoi: "Noise", batk: "Attack", brel: "Release", bfmd: "FM depth", b2noi: "Noise", b2atk: "Attack",
      b2rel: "Release", b2fmd: "FM depth", bpan: "Spread", tatt: "Attack", tdec: "Decay", tsus: "Sustain", trel: "Release",
      t2att: "Attack", t2dec: "Decay", t2sus: "Sustain", t2rel: "Release", tsub: "Sub", tfmsrc: "FM src", tfmmode: "FM mode",
      tsync: "Sync", txmod: "X-mod", tloop: "Loop", tkey: "Key mode", tsplit: "Split", tglide: "Glide", tvel: "Velocity",
      tkeys: "To drones", kmode: "Mode", kkeep: "Latch", kclk: "Clock", kbpm: "Tempo", kdiv: "Rate", kdir: "Direction",
      kvar: "Variation", kint: "Interval", krl: "Rhy len", krm: "Rhythm", ksl: "Seq len", ksr: "Seq run", kleg: "Legato",
      kvs: "Vib speed", kvd: "Vib depth", kvl: "Vib delay", kvp: "Vib press", kpm: "Press", kpr: "Rise", kpf: "Fall",
      kscl: "Scale", kroo: "Root", kng: "Gates", sgate: "Gates", sstages: "Stages", srate: "Rate", srun: "Run", strig: "Trigger",
      l1rate: "LFO 1", l1shape: "Shape 1", l2rate: "LFO 2", l2shape: "Shape 2", r1clk: "Rnd 1 clk", r2clk: "Rnd 2 clk",
      stkx: "Stick X", stky: "Stick Y", stkxo: "X offset", stkyo: "Y offset", pulse: "Pulser", flf: "L freq", flr: "L reso",
      flm: "L mode", frf: "R freq", frr: "R reso", frm: "R mode", flink: "Link", drgain: "Drive", drdirt: "Dirt",
      fxl: "Left", fxr: "Right", fxp1: "P1", fxp2: "P2", fxp3: "P3", fxmix: "Mix", fxlev: "Level", xlev: "Ext level",
      xpan: "Balance", plev: "Pre level", ppan: "Pre pan", pgain: "Pre gain", fatk: "Fol atk", frel: "Fol rel", pthr: "Gate thr",
      follow: "Follow",
    }),
  // Whole-number rows of the table (masks, octaves, steps, notes), which the kernel does not mark.
  ganz: Object.fromEntries(("s1mu s1mo s2mu s2mo s3mu s3mo s4mu s4mo t1oct t2oct tsplit sgate kint krl krm ksl s1oct s2oct s3oct " +
    "s4oct b1oct b2oct kng " + reihe("kn", 16).join(" ")).split(" ").map((id) => [id, true])),
  statusText: (anz, E) => "FX " + E.wertText("fxl") + " | " + E.wertText("fxr") + "  ·  play " + E.wertText("kmode") + ", " +
    E.wertText("tkey") + "  ·  filters " + E.wertText("flm") + " / " + E.wertText("frm"),
});
