// Mirror of the kernel's sample pool: entries [label, relative path, class, how] indexed
// once per pool version (lower-case search text per entry), filtered by class and words.
(function () {
  const KLASSEN = ["kick", "snare", "clap", "hat", "ohat", "cym", "tom", "perc", "shaker", "unknown", "loop"];

  function eintraege(liste) {
    return (Array.isArray(liste) ? liste : []).filter((z) => Array.isArray(z) && z.length >= 2).map((z) => {
      const pfad = String(z[1]), datei = pfad.split("/").pop();
      const k = Number.isInteger(z[2]) ? z[2] : KLASSEN.indexOf(String(z[2]));
      return { root: String(z[0]), path: pfad, name: datei.replace(/\.[^.]*$/, ""), klasse: KLASSEN[k] || "unknown",
        how: z[3], such: (String(z[0]) + "/" + pfad).toLowerCase() };
    });
  }
  // Entries whose search text holds every word of q (case-insensitive) and, unless "all", of class k.
  function filter(liste, q, k) {
    const worte = String(q || "").toLowerCase().split(/\s+/).filter(Boolean);
    const alle = !k || k === "all";
    const aus = [];
    for (let i = 0; i < liste.length; i++) {
      const e = liste[i];
      if (!alle && e.klasse !== k) continue;
      let gut = true;
      for (let w = 0; w < worte.length && gut; w++) gut = e.such.indexOf(worte[w]) >= 0;
      if (gut) aus.push(e);
    }
    return aus;
  }
  window.MoffraPool = { KLASSEN, eintraege, filter };
})();
