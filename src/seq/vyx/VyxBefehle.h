#pragma once
// The functions of vyx.js its page may call: presets, editing and dice, value packages,
// scale choice, the scale sequence, preview, locks and the MTS tuning tables.
#include "script/SeitenBefehle.h"

namespace vyxvst
{

inline constexpr SeitenBefehle vyxSeitenBefehle{"vyx", R"(
preset pwahl pvor pzurueck pgruppe pname pneu pspeichern ploeschen browseroeffnen browser
rueckgaengig wieder maus resetall swuerfeln mwuerfeln nwuerfeln rwuerfeln
folge_schieben folge_umkehren spur_kopieren stage_kopieren schloss qsgesehen qsfrage
suche text kategorie wahl svor szurueck szuletzt divwahl vwahl bset
fdrop fplus wahlfolge froot ftakte entf fverschieb zurueck hoer waehle mts mtsplay
)"};

} // namespace vyxvst
