// Device view editor (1040 x 660): the strip above the section list of the poll state.
window.TESSICK_UI_EDITOR = function (c, z, sek) {
  c.fillStyle = '#120c07'; c.fillRect(0, 0, 1040, 660);
  if (window.TESSICK_STRIP) window.TESSICK_STRIP(c, z, (window.MXG_TESSICK_DATEN || {}).namen);
  c.fillStyle = '#b1a291'; c.font = '500 12px "Space Grotesk", sans-serif';
  (sek || []).forEach(function (a, i) { c.fillText('Bar ' + a.t + ': root ' + a.r + ', scale ' + a.s + ', degree ' + a.d, 16, 200 + i * 18); });
};
