// Stand-in natives for a plain browser: the generated programs; the kernel reports no
// status of its own, so the picture draws from the parameters and the level alone.
window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN);
