// The figure instrument's page: the figure's own settings and the filter the figure is
// heard through first, then its key and fence, dynamics, the accumulator, link and locks,
// the rest of the sound as the engine groups it (oscillator, envelopes, FM, noise and
// click, drive and output, velocity, six LFOs) and the weight stage. The 32 steps are
// edited in the picture.
import { getNativeFunction } from "/juce/index.js";

const lfo = (n) => ["rate", "sync", "div", "form", "depth", "tgt", "rtg"].map((s) => "l" + n + "_" + s);

// The ids a closed lock keeps when an own entry loads, as the script keeps them for its presets.
const SPERREN = [
  ["lock_figur", (id) => /^s\d+_/.test(id)],
  ["lock_key", (id) => ["root_note", "root_quelle", "scale_mode"].includes(id)],
  ["lock_time", (id) => ["len", "div", "swing"].includes(id)],
  ["lock_dyn", (id) => ["vel_ghost", "vel_norm", "vel_akz", "human"].includes(id)],
  ["lock_range", (id) => ["fence_lo", "fence_hi", "wippe", "wippe_neu", "learn_neu"].includes(id)],
  ["lock_sound", (id) => /^(y_|yv_|l\d_)/.test(id)],
];
const MUSTER_IDS = ["len", "div", "swing", "fence_lo", "fence_hi", "wippe", "wippe_neu", "human", "vel_ghost", "vel_norm",
  "vel_akz", "root_note", "root_quelle", "scale_mode", "learn_neu"];
// The values an entry keeps: a sound's engine and weight values, a pattern's figure values and sound.
const gehoert = (ordner, id) => ordner === "sounds" ? /^(y_|yv_|l\d_|wt_)/.test(id) && id !== "y_fpost"
  : /^(s\d+_|y_|yv_|l\d_)/.test(id) || MUSTER_IDS.includes(id);
// ASCII only: the library keeps plain files.
const ascii = (t) => t.replace(/[\u0080-\uffff]/g, (z) => "\\u" + z.charCodeAt(0).toString(16).padStart(4, "0"));
const lies = (t) => { try { return JSON.parse(t); } catch (e) { return null; } };

// The user library below the picture: a name for the next entry, the two saves, and every
// own sound and pattern with its favourite mark and its delete. The kernel keeps the files;
// the page reads the folder again when it opens.
let bibliothekNeu = null;
function bibliothekZeile(seite, extra) {
  const B = window.ZQ7, el = B.el;
  const bereich = el("div", "ms-gruppe flaeche dv-bibliothek");
  Object.assign(bereich.style, { display: "flex", gap: "8px", alignItems: "flex-start", padding: "4px 10px 6px" });
  const links = el("div", "dv-speichern");
  Object.assign(links.style, { display: "flex", flexDirection: "column", gap: "4px", width: "230px" });
  const feld = el("input", "dv-name");
  feld.placeholder = "NAME OF THE NEW ENTRY";
  feld.maxLength = 80;
  Object.assign(feld.style, { width: "220px", background: "var(--dim)", color: "var(--fg)", border: "1px solid var(--line)", font: "inherit", padding: "2px 4px" });
  links.appendChild(feld);
  const knoepfe = el("div");
  Object.assign(knoepfe.style, { display: "flex", gap: "6px" });
  links.appendChild(knoepfe);
  const liste = el("div", "dv-liste");
  Object.assign(liste.style, { flex: "1", display: "flex", flexWrap: "wrap", gap: "4px", height: "50px", overflowY: "auto", alignContent: "flex-start" });
  bereich.appendChild(links);
  bereich.appendChild(liste);
  seite.appendChild(bereich);

  let user = { sounds: [], patterns: [], fav: "" }, gezeigt = null;
  const favoriten = () => { const f = lies(user.fav || "") || {}; return { sounds: Array.isArray(f.sounds) ? f.sounds.slice() : [], patterns: Array.isArray(f.patterns) ? f.patterns.slice() : [] }; };
  function speichern(ordner) {
    const w = {};
    (window.VYX_DATEN.params || []).map((p) => p.id).filter((id) => gehoert(ordner, id)).forEach((id) => { const v = +extra.param(id); if (isFinite(v)) w[id] = v; });
    const eigen = feld.value.trim();
    const name = eigen || (ordner === "sounds" ? "Sound " : "Pattern ") + new Date().toISOString().slice(0, 19).replace("T", " ");
    extra.befehl("usave", ordner + "\t" + name + "\t" + ascii(JSON.stringify({ n: name, w })));
    feld.value = "";
  }
  const knopf = (text, titel, bei) => { const k = B.knopf({ text, titel, klein: true, bei }); knoepfe.appendChild(k.el); return k; };
  knopf("Save sound", "Save the sound and weight under the name", () => speichern("sounds"));
  knopf("Save pattern", "Save the figure and its sound under the name", () => speichern("patterns"));
  // Loading goes the parameters' ordinary way; what a closed lock holds stays.
  function laden(e) {
    const zu = SPERREN.filter(([lock]) => +extra.param(lock) >= 0.5).map(([, trifft]) => trifft);
    Object.keys(e.w || {}).forEach((id) => {
      const v = +e.w[id];
      if (isFinite(v) && !zu.some((trifft) => trifft(id)) && extra.param(id) !== undefined) extra.setze(id, v);
    });
  }
  function zeige() {
    const schluessel = JSON.stringify(user);
    if (schluessel === gezeigt) return;
    gezeigt = schluessel;
    liste.textContent = "";
    const fav = favoriten();
    const eintraege = [].concat((user.sounds || []).map((t) => ["sounds", t]), (user.patterns || []).map((t) => ["patterns", t]))
      .map(([ordner, t]) => ({ ordner, e: lies(t) })).filter((x) => x.e && typeof x.e.n === "string");
    if (!eintraege.length) { const leer = el("span", "dv-leer", "No own sounds or patterns yet"); leer.style.opacity = "0.6"; liste.appendChild(leer); }
    eintraege.forEach(({ ordner, e }) => {
      const z = el("div", "dv-eintrag");
      z.dataset.ordner = ordner; z.dataset.name = e.n;
      Object.assign(z.style, { display: "flex", gap: "2px" });
      const an = fav[ordner].includes(e.n);
      const name = B.knopf({ text: (ordner === "sounds" ? "\u266a " : "\u25a6 ") + e.n, titel: "Load " + e.n, klein: true, bei: () => laden(e) });
      name.el.classList.add("dv-laden");
      const stern = B.knopf({ text: an ? "\u2605" : "\u2606", titel: an ? "Not a favourite any more" : "Mark as favourite", klein: true, bei: () => {
        const f = favoriten();
        f[ordner] = an ? f[ordner].filter((n) => n !== e.n) : f[ordner].concat([e.n]);
        extra.befehl("ufav", ascii(JSON.stringify(f)));
      } });
      stern.el.classList.add("dv-fav");
      stern.setze(an);
      const weg = B.knopf({ text: "\u2715", titel: "Delete " + e.n, klein: true, bei: () => extra.befehl("udel", ordner + "\t" + e.n) });
      weg.el.classList.add("dv-weg");
      [name, stern, weg].forEach((k) => z.appendChild(k.el));
      liste.appendChild(z);
    });
  }
  bibliothekNeu = (anz) => {
    const u = anz && anz.user;
    if (!u || !Array.isArray(u.sounds)) return;
    user = u;
    zeige();
  };
  zeige();
  // Files another instance wrote since: the folder is read again when the page opens.
  extra.befehl("ulist", "");
}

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
  zeile: bibliothekZeile,
  nachPoll: (seite, extra) => { if (bibliothekNeu) bibliothekNeu(extra.anz()); },
  statusText: (anz) => {
    if (!anz) return "";
    const u = anz.user || {}, s = (u.sounds || []).length, p = (u.patterns || []).length;
    const kopf = Array.isArray(anz.kopf) && anz.kopf[0] >= 0 ? "step " + (anz.kopf[0] + 1) : "stopped";
    return (anz.status || "") + "  ·  " + kopf + "  ·  library " + s + " sounds, " + p + " patterns" + (u.status ? "  ·  " + u.status : "");
  },
});
