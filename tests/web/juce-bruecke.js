// Stands in for the plug-in's browser bridge in the page tests: the framework's page
// library posts each native call here, and the call goes to the test server, which
// runs the real natives; the reply comes back as the framework's completion event.
(function () {
  var NAMEN = ['vyx_init', 'vyx_poll', 'vyx_set', 'vyx_griff', 'vyx_preset', 'vyx_log', 'vyx_snap', 'vyx_extra',
    'vyx_start', 'vyx_datei', 'vyx_drop', 'vyx_hole', 'vyx_bseq_hole', 'vyx_bseq', 'vyx_zustand', 'vyx_size',
    'vyx_scope', 'vyx_look', 'vyx_presets', 'vyx_cmd', 'vyx_bus',
    'tesk_init', 'tesk_poll', 'tesk_get', 'tesk_set', 'tesk_sections', 'tesk_mts', 'tesk_size', 'tesk_songs',
    'tesk_transport', 'tesk_log'];
  // The calls sent and not yet answered, by number: a command an input sent goes on its own
  // request, which can reach the server after a test's next request of its own.
  var offen = new Set(), gesendet = 0;
  window.__nativRufe = { offen: offen, gesendet: function () { return gesendet; } };
  window.__JUCE__ = {
    initialisationData: { __juce__platform: ['linux'], __juce__functions: NAMEN, __juce__registeredGlobalEventIds: [], __juce__sliders: [], __juce__toggles: [], __juce__comboBoxes: [] },
    postMessage: function (text) {
      var m = JSON.parse(text);
      if (m.eventId !== '__juce__invoke') return;
      var p = m.payload, nr = ++gesendet;
      offen.add(nr);
      fetch('/__nativ/' + p.name, { method: 'POST', body: JSON.stringify(p.params) })
        .then(function (r) { return r.json(); })
        .then(function (j) {
          offen.delete(nr);
          window.__JUCE__.backend.emitByBackend('__juce__complete', JSON.stringify({ promiseId: p.resultId, result: j.ergebnis }));
        }, function (e) { offen.delete(nr); throw e; });
    },
  };
})();
