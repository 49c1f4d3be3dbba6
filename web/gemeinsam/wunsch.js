// A value the page asks the kernel for by a step from the one it shows (the next pattern,
// the next syllable), where the kernel takes the command a little later (on its script's
// worker, with its next audio block): a status for a while after the command, and one asked
// for before it, still shows a value from before. The next step starts from the value asked
// for while the status shows one of those, for two seconds at most, should the kernel not
// take it; a status that shows anything else is the kernel's word.
(function () {
  const DAUER_MS = 2000;

  function neu() {
    let ziel = null;   // { wert, vorher: values from before it, bis }
    return {
      // The page asks for wert while the status shows gezeigt.
      gefragt(wert, gezeigt) {
        const vorher = ziel && performance.now() < ziel.bis ? ziel.vorher : new Set();
        vorher.add(gezeigt);
        if (ziel) vorher.add(ziel.wert);
        vorher.delete(wert);
        ziel = { wert, vorher, bis: performance.now() + DAUER_MS };
      },
      // The value the next step starts from while the status shows gezeigt.
      von(gezeigt) {
        if (ziel && (performance.now() > ziel.bis || !ziel.vorher.has(gezeigt))) ziel = null;
        return ziel ? ziel.wert : gezeigt;
      },
    };
  }

  window.VyxWunsch = { neu };
})();
