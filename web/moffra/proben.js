// Which samples a track draws from: its type (set, else its sample's class, else its
// sound's kind), its folder, dice over the pool, "Shuffle all" over the unlocked tracks
// and stepping through a folder. Pure functions over the pool mirror and the page model.
(function () {
  const ARTEN = ["kick", "snare", "clap", "hat", "ohat", "cym", "tom", "perc", "shaker"];
  const schluessel = (e) => e.root + "\u0000" + e.path;
  const zufall = (n) => Math.floor(Math.random() * n);

  // The track's type word: "type", else its sample's pool class, else the sound's kind.
  function spurArt(u, pool, klaenge) {
    if (ARTEN.indexOf(u.type) >= 0) return u.type;
    if (u.sample) {
      const e = pool.find((z) => z.path === u.sample.path && z.root === u.sample.root);
      if (e && ARTEN.indexOf(e.klasse) >= 0) return e.klasse;
    }
    const k = (klaenge || []).find((z) => z.id === u.sound);
    if (k && Number.isInteger(k.ct) && ARTEN[k.ct]) return ARTEN[k.ct];
    const id = String(u.sound || "");
    for (const a of ["kick", "snare", "clap", "ohat", "hat", "cym", "tom", "shaker"]) if (id.indexOf(a) >= 0) return a;
    return "perc";
  }
  // The samples of the track's folder, sorted by name then path; none without a folder.
  function ordnerListe(u, pool) {
    if (!u.ordner) return [];
    return pool.filter((e) => e.root === u.ordner).sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
  }
  // What stepping and Random run over: the folder, else the pool of the track's type.
  function schrittListe(u, pool, klaenge) {
    const o = ordnerListe(u, pool);
    if (o.length) return o;
    const art = spurArt(u, pool, klaenge);
    return pool.filter((e) => e.klasse === art);
  }
  // n samples drawn from liste, none twice while there are others, avoiding the current one.
  function ziehe(liste, n, aktuell, belegt) {
    const frei = liste.filter((e) => (!aktuell || e.path !== aktuell.path || e.root !== aktuell.root) && !(belegt && belegt.has(schluessel(e))));
    const quelle = frei.length ? frei : liste.filter((e) => !aktuell || e.path !== aktuell.path || e.root !== aktuell.root);
    const aus = [], rest = quelle.slice();
    for (let i = 0; i < n && (rest.length || quelle.length); i++) {
      const von = rest.length ? rest : quelle;
      const k = zufall(von.length);
      aus.push(von[k]);
      if (von === rest) rest.splice(k, 1);
    }
    return aus;
  }
  // Dice: one sample of the track type (six with "each"); empty when the pool has none.
  function wuerfeln(u, pool, klaenge) {
    const art = spurArt(u, pool, klaenge);
    return ziehe(pool.filter((e) => e.klasse === art), u.perHit ? 6 : 1, u.sample);
  }
  // Shuffle all: per unlocked track in random order, [track, samples] from its folder or the
  // pool of its type (else "unknown"), no sample used twice while there are alternatives.
  function alleMischen(tracks, pool, klaenge) {
    const belegt = new Set(), aus = [];
    const reihe = tracks.map((_, s) => s).sort(() => Math.random() - 0.5);
    reihe.forEach((s) => {
      const u = tracks[s];
      if (u.lock) return;
      let liste = ordnerListe(u, pool);
      if (!liste.length) liste = pool.filter((e) => e.klasse === spurArt(u, pool, klaenge));
      if (!liste.length) liste = pool.filter((e) => e.klasse === "unknown");
      const z = ziehe(liste, u.perHit ? 6 : 1, u.sample, belegt);
      if (!z.length) return;
      z.forEach((e) => belegt.add(schluessel(e)));
      aus.push([s, z]);
    });
    return aus;
  }
  window.MoffraProben = { ARTEN, spurArt, ordnerListe, schrittListe, ziehe, wuerfeln, alleMischen };
})();
