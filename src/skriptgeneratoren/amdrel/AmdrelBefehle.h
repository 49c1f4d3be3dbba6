#pragma once
// The functions of amdrel.js its page may call through "ruf": presets, dice, undo, sequence
// tools, scale choice, chord tiles, preview, the scale sequence, locks, panic and editor life.
// The script's file helpers and everything else stay closed to the page.
#include "script/SeitenBefehle.h"

namespace vyxvst
{

inline constexpr SeitenBefehle amdrelSeitenBefehle{"amdrel", R"(
preset pvor pzurueck pwahl pgruppe pname pneu pspeichern ploeschen
pbrowser pbladen pvorher pbloeschen pbmenue
mwuerfeln nwuerfeln rwuerfeln avwuerfeln skwuerfel rueckgaengig wieder maus
folge_schieben folge_umkehren stage_kopieren schritt_mehr stagewahl einsp_kipp
sk szuletzt kategorie text wahl wahlfolge bset vwahl
waehle kdrop kreset loesche akkordloeschen akkordzurueck akkordallezurueck
hoer hoerlos afwahl
fplus fdrop entf fentfwahl fleeren froot ftakte fverschieb zurueck fsnap
schloss panik editoroffen qsfrage qsgesehen
)"};

} // namespace vyxvst
