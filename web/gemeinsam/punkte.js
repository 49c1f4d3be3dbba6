// The dot rule: operable dots are pink with a glow, display dots are small and quiet.
(function () {
  function hell() { return document.documentElement.classList.contains('hell'); }
  var P = {
    bedienbar: function (c, x, y, o) {
      o = o || {};
      c.save();
      c.fillStyle = o.farbe || 'rgb(255,20,147)';
      c.shadowColor = 'rgba(255,20,147,0.55)';
      c.shadowBlur = 8;
      c.beginPath(); c.arc(x, y, o.r || 6, 0, Math.PI * 2); c.fill();
      c.restore();
    },
    anzeige: function (c, x, y, o) {
      o = o || {};
      c.save();
      c.fillStyle = o.farbe || (hell() ? 'rgb(43,43,46)' : '#8a8578');
      c.beginPath(); c.arc(x, y, o.r || 2.5, 0, Math.PI * 2); c.fill();
      c.restore();
    },
    punkt: function (c, x, y, bedienbar, o) { return bedienbar ? P.bedienbar(c, x, y, o) : P.anzeige(c, x, y, o); },
    treffRadius: function () { return 10; },
  };
  window.VyxPunkte = P;
})();
