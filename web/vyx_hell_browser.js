// Light theme of the pages that run the devices' own drawings: the colour pairs that
// the light theme swaps, read by the theme layer (/gemeinsam/hell.js).
(function () {
  window.VYX_HELL = {
    grund: '#efe6d2', karte: '#f7f0e0', modul: '#f3ead7', creme: '#2b2b2e', leise: '#6d6558',
    linie: '#cfc3ab', tinte: '#f7f0e0', punktAnzeige: 'rgb(43,43,46)',
  };
})();
