// The word mark "VYX" as the pages draw it; the theme layer recognises it by its letters.
(function () {
  window.vyxLogo = function (c, x, y, px) {
    var F = window.VYX_FARBEN;
    c.save();
    c.font = '700 ' + (px || 18) + 'px ' + window.VYX_SCHRIFT.grotesk;
    c.textAlign = 'left';
    c.textBaseline = 'middle';
    c.fillStyle = F.pink;
    c.fillText('VYX ', x, y);
    c.restore();
  };
})();
