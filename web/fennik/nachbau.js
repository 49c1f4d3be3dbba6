// Stand-in natives for a plain browser: the generated programs; the effect reports no status.
window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, null);
