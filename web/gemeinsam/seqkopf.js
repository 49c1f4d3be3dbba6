// What the sequencer device pages share around their own controls: the leader channel
// buttons A to D, the zoom buttons with the zoom steps the editor reports, and the poll of
// the device, never started while one is pending.
(function () {
  var B = window.ZQ7;

  // The page's own writes, numbered. The device reports a value once, when it changes, and
  // counts a value the page sets as reported: a reply to a poll asked for before the page's
  // write brings the value from before it, and no later reply corrects it.
  var geschrieben = 0;
  function schreibt() { return ++geschrieben; }

  // gemeldet(bus, ab): the channel a poll reply names, ab as poll() hands it on; a reply
  // asked for before the user's choice names the channel from before it.
  function kanal(N, wurzel) {
    var gewaehlt = 0;
    var knoepfe = ['A', 'B', 'C', 'D'].map(function (t, i) {
      var k = B.knopf({ text: t, klein: true, quadrat: true, bei: function () {
        gewaehlt = schreibt();
        N.rufe('vyx_bus', i).then(function () { setze(i); });
      } });
      wurzel.appendChild(k.el);
      return k;
    });
    function setze(bus) { knoepfe.forEach(function (k, j) { k.setze(j === bus); }); }
    return { setze: setze, gemeldet: function (bus, ab) { if (ab >= gewaehlt) setze(bus); } };
  }

  // stand: the "vyx_init" reply, whose "groesse" follows the button last pressed.
  function zoom(N, wurzel, stand) {
    var knoepfe = window.VyxBuehne.GROESSEN.map(function (n) {
      var k = B.knopf({ text: n + '%', klein: true, bei: function () { stand.groesse = n; N.rufe('vyx_size', n).then(zeige); } });
      k.n = n;
      wurzel.appendChild(k.el);
      return k;
    });
    function zeige() {
      var bericht = window.__vyxStufen || stand.stufen;
      knoepfe.forEach(function (k, i) {
        var st = bericht && bericht.stufen ? bericht.stufen[i] : null;
        k.el.textContent = (st ? st.l : k.n) + '%';
        k.el.classList.toggle('aus', !!st && !st.ok);
        k.setze(st ? st.an : k.n === stand.groesse);
      });
    }
    window.vyxStufenNeu = zeige;
    zeige();
    return { zeige: zeige };
  }

  // Every takt ms one "vyx_poll"; bei gets each reply that carries values, with the number
  // of the page's last write sent before the poll was asked for.
  function poll(N, takt, bei) {
    var laeuft = false;
    setInterval(function () {
      if (laeuft) return;
      laeuft = true;
      var ab = geschrieben;
      N.rufe('vyx_poll').then(function (s) { if (s && s.v) bei(s, ab); }).finally(function () { laeuft = false; });
    }, takt);
  }

  window.VyxSeqKopf = { kanal: kanal, zoom: zoom, poll: poll, schreibt: schreibt };
})();
