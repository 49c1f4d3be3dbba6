// Folder bar of one sample slot: choose a folder, step through it, pick at random.
(function () {
  var US = '\x1f';
  // bau(B, N, slot, kompakt, sender) or bau({ B, N, slot, kompakt, sender }); sender, when
  // given, replaces the page native and receives (text, command, argument).
  function bau(a, n, s, k, sender) {
    var o = a && typeof a.knopf === 'function' ? { B: a, N: n, slot: s, kompakt: k, sender: sender } : (a || {});
    var B = o.B || window.ZQ7, N = o.N, slot = o.slot || 0;
    var el = B.el('div', 'vyx-ordner');
    el.style.cssText = 'display:flex;gap:6px;align-items:center';
    function sende(cmd, arg) {
      var text = cmd + US + slot + US + (arg == null ? '' : arg);
      return o.sender ? o.sender(text, cmd, arg) : N.rufe('vyx_extra', 'ordner', text);
    }
    function wahl() {
      return N.rufe('vyx_datei', 'cyrrel_dir').then(function (p) { if (p) sende('scan', p); return p; }, function () { return ''; });
    }
    var ordner = B.knopf({ text: 'Folder', titel: 'Choose sample folder', klein: true, bei: wahl });
    var zurueck = B.knopf({ text: '\u2039', titel: 'Previous sample', klein: true, quadrat: true, bei: function () { sende('step', -1); } });
    var zaehler = B.el('span', 'zaehler', '0/0');
    var vor = B.knopf({ text: '\u203a', titel: 'Next sample', klein: true, quadrat: true, bei: function () { sende('step', 1); } });
    var zufall = B.knopf({ text: o.kompakt ? 'Rnd' : 'Random', titel: 'Random sample from folder', klein: true, bei: function () { sende('rand'); } });
    var name = B.el('span', 'name', '');
    if (o.kompakt) name.style.display = 'none';
    [ordner.el, zurueck.el, zaehler, vor.el, zufall.el, name].forEach(function (e) { el.appendChild(e); });
    function setze(s) {
      s = s || {};
      var n = s.n || 0;
      zaehler.textContent = s.sucht ? '...' : (s.pos || 0) + '/' + n + (s.grenze ? '+' : '');
      zaehler.title = s.grenze ? 'Folder limit reached: more samples exist than listed' : '';
      name.textContent = s.name || '';
      name.title = s.dir || '';
      [zurueck, vor, zufall].forEach(function (k) { k.el.disabled = n === 0; k.el.style.opacity = n === 0 ? 0.4 : 1; });
    }
    setze({});
    return { el: el, setze: setze, sende: sende, wahl: wahl, knoepfe: [ordner, zurueck, vor, zufall], zaehler: zaehler, name: name };
  }
  window.VyxOrdner = { bau: bau };
})();
