// The start card of sample-playing modules: a new instance loads nothing by itself.
(function () {
  function bau(o) {
    var N = o.N, karte = null, takt = null, vorher = null, gemeldet = false;
    function zu() {
      if (!karte) return;
      karte.parentNode && karte.parentNode.removeChild(karte);
      karte = null;
      clearInterval(takt);
      window.vyxAbwurf = vorher;
      if (!gemeldet) N.rufe('vyx_start', 'zu');
      if (o.zu) o.zu();
    }
    function zeige() {
      if (karte) return;
      var B = window.ZQ7;
      karte = B.el('div', 'vyx-start');
      karte.style.cssText = 'position:fixed;inset:0;background:rgba(6,6,6,.72);display:flex;align-items:center;justify-content:center;z-index:80';
      var innen = B.el('div', 'zq-sticker');
      innen.style.padding = '24px 32px';
      innen.appendChild(B.el('div', 'titel', o.titel || 'Load samples'));
      (o.eintraege || []).forEach(function (e) {
        var k = B.knopf({ text: e.text, farbe: e.art, bei: function () {
          Promise.resolve(e.bei()).then(function (r) { if (r !== '' && r !== false && r != null) zu(); }, function () {});
        } });
        k.el.style.margin = '8px';
        innen.appendChild(k.el);
      });
      if (o.leer) innen.appendChild(B.knopf({ text: o.leer, klein: true, bei: zu }).el);
      karte.appendChild(innen);
      document.body.appendChild(karte);
      vorher = window.vyxAbwurf;
      window.vyxAbwurf = function (an) { innen.style.outline = an ? '3px solid #ff21b6' : ''; if (vorher) vorher(an); };
      takt = setInterval(function () {
        var s = parseFloat(document.body.dataset.massstab || '1');
        innen.style.transform = 'scale(' + s + ')';
        // o.halten: the page itself still wants the card (it has loaded nothing).
        if (o.halten && o.halten()) return;
        N.rufe('vyx_start').then(function (a) { if (!(a > 0)) { gemeldet = true; zu(); } }, function () { gemeldet = true; zu(); });
      }, 500);
      document.addEventListener('keydown', function esc(ev) {
        if (ev.key === 'Escape' && o.leer && karte) { document.removeEventListener('keydown', esc); zu(); }
      });
    }
    N.rufe('vyx_start').then(function (a) {
      if (a > 0 || /[?&]start=1/.test(location.search)) zeige();
    }, function () {});
    return { zeige: zeige, zu: zu, offen: function () { return !!karte; } };
  }
  window.VyxStart = { bau: bau };
})();
