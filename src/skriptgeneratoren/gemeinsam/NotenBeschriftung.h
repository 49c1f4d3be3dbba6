#pragma once
// Choice labels the script-hosted note generators share for their pages and host texts:
// the own scales (cyrrelnotes, vandril), the leader's scales (amdrel), and the twelve pitch
// classes (keys by name are the module kit's tastenNamen).
namespace vyxvst
{

// The own scales' 14 names, as the scale table the scripts load writes them; null when
// that table does not hold 14.
const char* const* eigeneSkalenNamen();
// "C" .. "B" for pitch classes 0..11.
const char* const* tonNamen();
// Motif lengths: "Off", then 2, 3, 4, 6, 8, 12 and 16 notes.
const char* const* motivLaengen();
// The leader's 409 scales by their shown names, in table order.
const char* const* leiterSkalenNamen();
// "Off", "On".
const char* const* ausAn();

} // namespace vyxvst
