// Design tokens of the family's pages: the same palette as the painted host editor.
(function () {
  var F = {
    grund: '#120c07', karte: '#1c140e', modul: '#181009', creme: '#f8eace', leise: '#b1a291',
    linie: '#362c24', gedaempft: '#241e1a', pink: '#ff21b6', lime: '#a1f400', cyan: '#00dffd',
    rot: '#ff001d', tinte: '#060606', klebeband: 'rgba(254,228,132,.75)', fleck: '#231a12',
    bg: '#120c07', fg: '#f8eace',
  };
  window.VYX_FARBEN = F;
  window.VYX_SPUREN = [F.pink, F.lime, F.cyan, F.rot];
  window.VYX_MASSE = { editorRand: 24, kopfY: 21, pille: 16, pillenAbstand: 2 };
  window.VYX_SCHRIFT = {
    titel: '"Anton", Impact, sans-serif',
    marker: '"Permanent Marker", cursive',
    schreib: '"Special Elite", "Courier New", monospace',
    grotesk: '"Space Grotesk", "Helvetica Neue", Arial, sans-serif',
  };
  window.vyxDesignCss = function (wurzel) {
    var s = (wurzel || document.documentElement).style;
    Object.keys(F).forEach(function (k) { s.setProperty('--vyx-' + k, F[k]); });
    s.setProperty('--vyx-font', window.VYX_SCHRIFT.grotesk);
  };
})();
