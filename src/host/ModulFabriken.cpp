// Binds the catalogue's module ids to the module code linked into this plug-in.
// Compiled only into the Zandrup plug-in, so the host library stays free of modules.
