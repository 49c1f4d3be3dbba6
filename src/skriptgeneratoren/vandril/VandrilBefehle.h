#pragma once
// The functions of vandril.js its page may call through "cyrrelBefehl": editing, poles and
// melody, pattern files, the instrument search and editor life. What only the kernel calls
// (u_exportpfad, u_importpfad, the "__..." entries) is not on it.
#include "script/SeitenBefehle.h"

namespace vyxvst
{

inline constexpr SeitenBefehle vandrilSeitenBefehle{"vandril", R"(
u_add u_move u_movem u_del u_sel u_freeze u_halt u_wheel u_set u_setm
u_paint u_clear u_brush u_glob u_preset u_melodie u_pole u_ab
u_export u_import u_rescan editoroffen editorlebt
)"};

} // namespace vyxvst
