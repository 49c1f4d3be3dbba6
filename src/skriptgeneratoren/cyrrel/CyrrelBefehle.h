#pragma once
// The functions of cyrrel.js its page may call through "cyrrelBefehl": editing, sounds and
// files, the sample sides and browser, the listener switches, editor life, and bus words the
// page passes on. Not on it: what only the kernel, the engine or the shim calls (u_sample,
// u_sdone, u_ssr, u_exportpfad, u_importpfad), so a page loads a sample only by a browser
// entry, the host's dialog or a drop.
#include "script/SeitenBefehle.h"

namespace vyxvst
{

inline constexpr SeitenBefehle cyrrelSeitenBefehle{"cyrrel", R"(
u_add u_move u_movem u_del u_sel u_freeze u_halt u_wheel u_set u_setm u_arcm u_clk
u_paint u_clear u_spin u_fein u_brush u_glob u_preset u_ab
u_klang u_kopier u_einfueg u_zone u_ksave u_krecall
u_export u_import u_kexport u_kimport
u_sclear u_strim u_sopen u_spfad
u_bgo u_bup u_bhome u_bprev u_bch u_bend u_bstop u_bpick u_bclose u_bfinder u_bfold u_bdir
u_hoerer fronwy editoroffen editorlebt
)"};

} // namespace vyxvst
