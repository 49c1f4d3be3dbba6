// Stand-in natives for a plain browser: the module has no programs; its status shows two
// stored snapshot slots and no recalls.
window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, () => ({ mask: 5, recall: 0 }));
