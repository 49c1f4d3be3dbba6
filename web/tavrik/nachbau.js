// Stand-in natives for a plain browser: the generated programs; the synth reports no status.
window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, null);
