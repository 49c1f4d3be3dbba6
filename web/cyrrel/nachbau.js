// Stand-in natives for a plain browser: the generated rows, and a drum circle that keeps
// its points (with their fine fields), layers, sample sides, user slots and A/B for the page's commands and answers
// vyx_hole with its page messages.
(function () {
  const D = window.VYX_DATEN;
  const US = "\x1f";
  const KLANG = ["Tight", "Long", "Punch", "Soft", "Bright", "Dark", "Dirty", "Clicky"];
  // A point with the fields the page shows (the fine ones at the script's defaults).
  const neuerPunkt = (id, th, r, vel, clk) => ({ id, th, r, vel, en: 1, ek: 1, er: 0, alg: 0, clk, mk: "", kn: -2, pm: "x",
    dec: 1, off: 0, pan: 0, swg: 0, pd: 0, pb: 8, vd: 0, vb: 4, cyrrel: 0, ac: th, aw: 360, rlo: 0, rhi: 1, ap: 0.5, aq: 0.5, as: 0, smu: 0,
    sbl: 0, stn: 0, ssw: 0, sst: 0, sbd: 0, sfm: 0, srt: 0, scl: 0, sct: 0, snl: 0, snt: 0, snd: 0, sml: 0, smd: 0, sdr: 0 });
  let punkte = [neuerPunkt(1, Math.PI / 2, 0.4, 0.95, 1)], naechste = 2, post = [];
  const karten = [0, 1, 2, 3].map(() => new Array(4096).fill(0)), spin = [0, 0, 0, 0], ks = [0, 0, 0, 0, 0, 0, 0, 0], ab = [0, 0];
  const seiten = [0, 1, 2, 3].map(() => ({ state: 0, name: "", s: 0, e: 1 }));
  const kod = (o) => encodeURIComponent(JSON.stringify(o)).replace(/'/g, "%27");
  const pts = () => post.push(["mini", "pts", punkte.length ? punkte[0].id : 0, kod(punkte)]);
  const lauf = (f) => { const a = []; f.forEach((v) => { if (a.length && a[a.length - 2] === v) a[a.length - 1]++; else a.push(v, 1); }); return a; };
  const karte = (l) => post.push(["mini", "karte", l, kod(lauf(karten[l]))]);
  const slot = (k) => { const s = seiten[k]; post.push(["mini", "slot", k, s.state, s.name ? "n" + encodeURIComponent(s.name) : "n-", s.state === 1 ? "pzzrmhfb8642" : "p", s.s, s.e, s.state === 1 ? 0.42 : 0]); };
  const status = (t) => post.push(["status", "set", t]);
  pts();
  post.push(["mini", "kpn", KLANG.join("_|_")], ["mini", "ks"].concat(ks), ["mini", "ab", 0, 0, "-", kod({})]);
  const basis = VyxModulSeite.nachbau(D, () => ({ bereit: 1, st: punkte.length, noten: 0 }), (name, wert) => {
    if (name !== "cyrrelBefehl") return;
    const a = wert.split(US), f = a[0], n = a.slice(1).map(Number);
    const p = punkte.find((q) => q.id === n[0]);
    if (f === "u_add" && punkte.length < 16) punkte.push(neuerPunkt(naechste++, n[0], n[1], 0.7, 0));
    else if (f === "u_move" && p) { p.th = n[1]; p.r = n[2]; }
    else if (f === "u_del") punkte = punkte.filter((q) => q.id !== n[0]);
    else if (f === "u_set" && p && a[2] in p) {
      p[a[2]] = a[2] === "mk" ? a[3] : Number(a[3]);
      p.ek = Math.min(p.ek, p.en);
      p.pm = p.mk && p.mk.length === p.en ? p.mk : "x".repeat(p.ek) + ".".repeat(p.en - p.ek);
    }
    else if (f === "u_clk" && p) p.clk = p.clk ? 0 : 1;
    // the group commands: moves and sector centres in pairs after each id, one value for the ids after it
    else if (f === "u_movem") for (let i = 0; i + 2 < n.length; i += 3) { const q = punkte.find((o) => o.id === n[i]); if (q) { q.th = n[i + 1]; q.r = n[i + 2]; } }
    else if (f === "u_arcm") for (let i = 0; i + 1 < n.length; i += 2) { const q = punkte.find((o) => o.id === n[i]); if (q) q.ac = n[i + 1]; }
    else if (f === "u_setm") punkte.filter((o) => n.slice(2).includes(o.id) && a[1] in o).forEach((o) => { o[a[1]] = Number(a[2]); });
    else if (f === "u_fein") return post.push(["mini", "fein", n[0] ? 1 : 0]);
    else if (f === "u_klang" && p) { p.kn = n[1] % KLANG.length; status("Sound preset: " + KLANG[p.kn]); }
    else if (f === "u_paint" && n[0] >= 0 && n[0] < 4) {
      const i = Math.round((n[1] + 1) / 2 * 63), j = Math.round((n[2] + 1) / 2 * 63);
      karten[n[0]][64 * j + i] = Math.max(-127, Math.min(127, karten[n[0]][64 * j + i] + Math.round(n[3] * 127)));
      return karte(n[0]);
    }
    else if (f === "u_clear" && n[0] >= 0 && n[0] < 4) { karten[n[0]].fill(0); return karte(n[0]); }
    else if (f === "u_spin" && n[0] >= 0 && n[0] < 4) { spin[n[0]] = Math.max(-6, Math.min(6, n[1])); return post.push(["mini", "spin"].concat(spin)); }
    else if (f === "u_ksave" && p) { ks[n[1] - 1] = 1; status("Sound stored in User " + n[1]); return post.push(["mini", "ks"].concat(ks)); }
    else if (f === "u_krecall" && p) return status("Sound recalled from User " + n[1]);
    else if (f === "u_ab") { ab[a[1] === "a" ? 0 : 1] = 1; return post.push(["mini", "ab", ab[0], ab[1], ab[0] && ab[1] ? "A" : "-", kod({})]); }
    else if (f === "u_sample" && n[0] >= 0 && n[0] < 4) { seiten[n[0]] = { state: 1, name: a.slice(2).join(" ").split("/").pop(), s: 0, e: 1 }; return slot(n[0]); }
    else if (f === "u_sclear" && n[0] >= 0 && n[0] < 4) { seiten[n[0]] = { state: 0, name: "", s: 0, e: 1 }; return slot(n[0]); }
    else if (f === "u_strim" && n[0] >= 0 && n[0] < 4) { seiten[n[0]].s = n[1]; seiten[n[0]].e = n[2]; return slot(n[0]); }
    else return;
    pts();
  });
  basis.vyx_hole = (art) => (art === 0 ? JSON.stringify([post.splice(0)]) : "[]");
  basis.vyx_datei = () => "/samples/kick.wav";
  window.VYX_NACHBAU = basis;
})();
