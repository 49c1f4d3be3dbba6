// The figure instrument's page: the figure's own settings and the filter the figure is
// heard through first, then its key and fence, dynamics, the accumulator, link and locks,
// the rest of the sound as the engine groups it (oscillator, envelopes, FM, noise and
// click, drive and output, velocity, six LFOs) and the weight stage. The 32 steps are
// edited in the picture.
import { getNativeFunction } from "/juce/index.js";

const lfo = (n) => ["rate", "sync", "div", "form", "depth", "tgt", "rtg"].map((s) => "l" + n + "_" + s);

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 260,
  gruppen: [
    { titel: "Figure", ids: ["pat_an", "len", "div", "swing", "human", "g_sustain"] },
    { titel: "Filter", ids: ["y_cut", "y_res", "y_fenv", "y_fdec", "y_slope", "y_fpost"] },
    { titel: "Key", ids: ["root_note", "root_quelle", "scale_mode", "fence_lo", "fence_hi", "wippe", "wippe_neu", "learn_neu"] },
    { titel: "Dynamics", ids: ["vel_ghost", "vel_norm", "vel_akz"] },
    { titel: "Accumulator", ids: ["g_acc", "g_acc_rng", "g_acc_mode"] },
    { titel: "Link", ids: ["g_sync", "g_folgen", "g_stumm", "g_tuning"] },
    { titel: "Locks", ids: ["lock_figur", "lock_key", "lock_time", "lock_dyn", "lock_range", "lock_seed", "lock_sound"] },
    { titel: "Oscillator", ids: ["y_pitch", "y_keytrk", "y_shape", "y_body", "y_sub", "y_glide", "y_bend", "y_bendt"] },
    { titel: "Amplitude", ids: ["y_decay", "y_sustain", "y_release"] },
    { titel: "FM", ids: ["y_fmfreq", "y_fmamt", "y_fmfb", "y_fmatk", "y_fmdec", "y_fmkeytrk"] },
    { titel: "Noise and click", ids: ["y_nlvl", "y_natk", "y_ndec", "y_nfilt", "y_nreso", "y_nmode", "y_clvl", "y_cllen"] },
    { titel: "Drive and output", ids: ["y_drive", "y_console", "y_out", "y_width"] },
    { titel: "Velocity", ids: ["yv_bend", "yv_decay", "yv_shape", "yv_cut", "yv_fmamt", "yv_nlvl", "yv_clvl", "yv_drive", "yv_out"] },
    { titel: "LFO 1", ids: lfo(1) }, { titel: "LFO 2", ids: lfo(2) }, { titel: "LFO 3", ids: lfo(3) },
    { titel: "LFO 4", ids: lfo(4) }, { titel: "LFO 5", ids: lfo(5) }, { titel: "LFO 6", ids: lfo(6) },
    { titel: "Weight", ids: ["wt_split", "wt_reese", "wt_grit", "wt_comp", "wt_punch", "wt_pump"] },
  ],
  // The steps live in the picture; the learn hover and the quick-start badge have no use here.
  ohne: (id) => /^s\d+_/.test(id) || id === "learn" || id === "qsseen",
  kurz: {
    root_quelle: "Source", scale_mode: "Scale", fence_lo: "Fence lo", fence_hi: "Fence hi", wippe: "Seesaw",
    wippe_neu: "Reroll", learn_neu: "Learned", vel_ghost: "Ghost", vel_norm: "Normal", vel_akz: "Accent",
    g_acc: "Steps", g_acc_rng: "Range", g_acc_mode: "Mode", g_sync: "Link", g_folgen: "Tessick", g_stumm: "Mute",
    g_tuning: "Tuning", g_sustain: "Sustain", pat_an: "Pattern",
  },
  statusText: (anz) => {
    if (!anz) return "";
    const u = anz.user || {}, s = (u.sounds || []).length, p = (u.patterns || []).length;
    const kopf = Array.isArray(anz.kopf) && anz.kopf[0] >= 0 ? "step " + (anz.kopf[0] + 1) : "stopped";
    return (anz.status || "") + "  ·  " + kopf + "  ·  library " + s + " sounds, " + p + " patterns" + (u.status ? "  ·  " + u.status : "");
  },
});
