/*
 * Provides the main sequencer's parameter table and its program names, each built on first use and
 * then kept for the life of the process. The parameters come from short pattern lists that bauen
 * expands per track, stage and scale step; the program names are read from the embedded JSON. The
 * order in which bauen appends the rows is the index that vyxParameter takes and the order in
 * which the profile lists them, so a row added in the middle moves all later ones.
 */
#include "VyxParameter.h"

#include <algorithm>

#include <juce_core/juce_core.h>

#include "modul/JsonTiefe.h"
#include "script/EingebetteteSkripte.h"

namespace vyxvst
{
namespace
{
// One pattern stands for as many rows as its placeholders are expanded to; range, initial value
// and ganzzahlig are the same in all of them.
struct Muster
{
    const char* id;     // '#' stands for the track, '$' for the stage or step
    const char* name;   // the same placeholders
    double min, max, init;
    int ganzzahlig;
};

// These have no placeholders and give one row each, indices 0 to 25.
constexpr Muster global[] = {
    {"g_uebergang", "Transition", 0, 5, 0, 2},          {"g_mitton", "Preset Sets Scale", 0, 1, 1, 2},
    {"g_lock_ton", "Lock Key", 0, 1, 0, 2},             {"g_lock_folge", "Lock Scale Seq", 0, 1, 0, 2},
    {"g_erststart", "First Start Done", 0, 1, 0, 2},    {"g_qsseen", "Quick Start Seen", 0, 1, 0, 2},
    {"g_einsp", "Step Input", 0, 1, 0, 2},              {"g_keytr", "Key Transpose", 0, 1, 0, 2},
    {"g_open_t2", "Open Track 2", 0, 1, 0, 2},          {"g_open_mod", "Open Mod Lane", 0, 1, 0, 2},
    {"g_open_seq", "Open Scale Sequence", 0, 1, 0, 2},  {"g_open_setup", "Open Setup", 0, 1, 0, 2},
    {"g_level", "Level Full", 0, 1, 0, 2},              {"g_level_set", "Level Chosen", 0, 1, 0, 2},
    {"g_lock_t1n", "Lock T1 Notes", 0, 1, 0, 2},        {"g_lock_t1r", "Lock T1 Rhythm", 0, 1, 0, 2},
    {"g_lock_t1s", "Lock T1 Setup", 0, 1, 0, 2},        {"g_lock_t2n", "Lock T2 Notes", 0, 1, 0, 2},
    {"g_lock_t2r", "Lock T2 Rhythm", 0, 1, 0, 2},       {"g_lock_t2s", "Lock T2 Setup", 0, 1, 0, 2},
    {"g_lock_mod", "Lock Mod", 0, 1, 0, 2},             {"schloss_verbund", "Lock Link", 0, 1, 1, 2},
    {"g_bend", "Bend Range", 0, 3, 2, 2},               {"g_hoeren", "Audition", 0, 1, 1, 2},
    {"g_kanal", "Channels", 0, 1, 0, 2},                {"g_tuning", "Tuning", 0, 1, 0, 2},
};

// First part of a track's block; the stage rows come between it and spurEnde.
constexpr Muster spurKopf[] = {
    {"t#_mute", "Track # Mute", 0, 1, 0, 2},
    {"t#_wd", "Track # Dice Density", 0, 100, 70, 1},
    {"t#_ww", "Track # Dice Range", 1, 24, 7, 1},
    {"t#_vzuf", "Track # Velocity Random", 0, 1, 0, 2},
    {"t#_vmin", "Track # Velocity Min", 1, 127, 60, 1},
    {"t#_vmax", "Track # Velocity Max", 1, 127, 110, 1},
};

// Expanded for eight stages on each of two tracks, which makes 128 rows out of eight patterns.
constexpr Muster stufe[] = {
    {"t#s$_pitch", "Track # Stage $ Pitch", -36, 36, 0, 1},
    {"t#s$_pulse", "Track # Stage $ Puls Count", 1, 8, 1, 1},
    {"t#s$_gate", "Track # Stage $ Gate Type", 0, 3, 3, 2},
    {"t#s$_ratch", "Track # Stage $ Ratchets", 1, 8, 1, 1},
    {"t#s$_prob", "Track # Stage $ Probability", 0, 100, 100, 1},
    {"t#s$_acc", "Track # Stage $ Accumulate", -12, 12, 0, 1},
    {"t#s$_slide", "Track # Stage $ Slide", 0, 1, 0, 2},
    {"t#s$_skip", "Track # Stage $ Skip", 0, 1, 0, 2},
};

// Last part of a track's block. With 6 rows from spurKopf, 64 stage rows and these 31, a track
// takes 101 rows, so t1_mute has index 26 and t2_mute index 127.
constexpr Muster spurEnde[] = {
    {"t#_order", "Track # Order", 0, 19, 0, 2},           {"t#_dir", "Track # Direction", 0, 1, 0, 2},
    {"t#_div", "Track # Div", 1, 64, 1, 1},               {"t#_len", "Spur # Stages", 1, 8, 8, 1},
    {"t#_off", "Track # Offset", 1, 8, 1, 1},             {"t#_pulses", "Track # Pulses", 0, 64, 0, 1},
    {"t#_pcount", "Track # Puls Override", 0, 8, 0, 1},   {"t#_gate", "Track # Gate %", 1, 100, 75, 1},
    {"t#_gtype", "Track # Gate Override", 0, 6, 0, 2},    {"t#_swing", "Track # Swing", 50, 78, 50, 1},
    {"t#_rest", "Track # Rest Pitch", 0, 1, 0, 2},        {"t#_pdiv", "Track # Puls Div", 1, 8, 1, 1},
    {"t#_rmode", "Track # Ratchet Mode", 0, 2, 0, 2},     {"t#_stretch", "Track # Gate Stretch", 0, 1, 0, 2},
    {"t#_okt", "Track # Oktave", -4, 4, 0, 1},            {"t#_transp", "Track # Transpose", -60, 60, 0, 1},
    {"t#_vel", "Track # Velocity", 1, 127, 100, 1},       {"t#_ptrig", "Track # Prob Trigger", 0, 1, 0, 2},
    {"t#_slide", "Track # Slide Amt", 0, 100, 30, 1},     {"t#_stype", "Track # Slide Type", 0, 2, 0, 2},
    {"t#_atrig", "Track # Acc Trigger", 0, 2, 0, 2},      {"t#_amode", "Track # Acc Mode", 0, 1, 0, 2},
    {"t#_apol", "Track # Acc Polarity", 0, 1, 0, 2},      {"t#_alimp", "Track # Acc Limit +", 1, 28, 7, 1},
    {"t#_alimn", "Track # Acc Limit \xE2\x88\x92", 1, 28, 7, 1},
    {"t#_aord", "Track # Acc Order", 0, 3, 0, 2},         {"t#_areset", "Track # Acc Reset", 0, 1, 0, 2},
    {"t#_loopy", "Track # Loopy", 0, 1, 0, 2},            {"t#_lvon", "Track # Loopy von", 1, 8, 1, 1},
    {"t#_lbis", "Track # Loopy bis", 1, 8, 4, 1},         {"t#_lpulses", "Track # Loopy Pulses", 0, 64, 0, 1},
};

// The ids carry a fixed 1 and no placeholder, as there is a single lane; its eight stage values
// are added separately in bauen.
constexpr Muster lane[] = {
    {"m1_dest", "Lane 1 Ziel", 0, 28, 0, 2},   {"m1_trk", "Lane 1 Track", 0, 2, 2, 2},
    {"m1_len", "Modspur 1 Stages", 1, 8, 8, 1}, {"m1_div", "Lane 1 Div", 1, 64, 1, 1},
    {"m1_order", "Lane 1 Order", 0, 19, 0, 2}, {"m1_ramp", "Lane 1 Ramp", 0, 1, 0, 2},
};

// Link role starts at 2 (every new main sequencer links as role 2), so the host's first
// parameter push and the motor's start agree instead of the push undoing the start.
constexpr Muster skala[] = {
    {"g_root", "Root", 0, 11, 0, 2},           {"g_okt", "Base Octave", 0, 8, 2, 1},
    {"g_skala", "Scale No", 0, 408, 0, 0},     {"g_fremd", "Familiar-Strange", 0, 100, 100, 1},
    {"f_an", "Scale Seq On", 0, 1, 0, 2},      {"f_len", "Scale Seq Steps", 1, 8, 4, 1},
    {"g_sync", "Link Role", 0, 3, 2, 2},       {"g_akkordfolgen", "Follow Chord", 0, 1, 1, 2},
    {"g_folgen", "Follow Tessick", 0, 1, 1, 2},
};

// Here '$' is the step of the scale sequence. The scale range 0 to 408 is the same as that of
// g_skala and matches the 409 scales counted by the category sizes in VyxDaten.cpp.
constexpr Muster folge[] = {
    {"f$_skala", "Scale Seq Step $ Scale", 0, 408, 0, 0},
    {"f$_root", "Scale Seq Step $ Root", 0, 11, 0, 2},
    {"f$_takte", "Scale Seq Step $ Bars", 1, 16, 4, 1},
};

std::string ersetze(std::string t, char zeichen, int wert)
{
    // Replaces every occurrence, searching from the start again each time. This ends because the
    // digits put in never contain a placeholder.
    for (size_t i = t.find(zeichen); i != std::string::npos; i = t.find(zeichen))
        t.replace(i, 1, std::to_string(wert));
    return t;
}

// Fills both placeholders in id and name: "t#s$_pitch" with spur 2 and s 5 becomes "t2s5_pitch",
// named "Track 2 Stage 5 Pitch". Callers pass 0 for a placeholder the pattern does not have.
void anhaengen(std::vector<VyxParameterZeile>& z, const Muster& m, int spur, int s)
{
    z.push_back({ersetze(ersetze(m.id, '#', spur), '$', s), ersetze(ersetze(m.name, '#', spur), '$', s), m.min, m.max,
                 m.init, m.ganzzahlig});
}

// Appends 26 global rows, 202 for the two tracks, 14 for the lane, 9 for scale and link, 24 for
// the scale sequence and the device octave, 276 in all. vyxParameterAnzahl has to agree with this
// sum, because vyxParameter limits its index by the constant and not by the table's size.
std::vector<VyxParameterZeile> bauen()
{
    std::vector<VyxParameterZeile> z;
    z.reserve(vyxParameterAnzahl);
    for (const auto& m : global)
        anhaengen(z, m, 0, 0);
    for (int t = 1; t <= 2; ++t)
    {
        for (const auto& m : spurKopf)
            anhaengen(z, m, t, 0);
        // The stage is the outer loop, so the eight values of one stage lie next to each other:
        // t1s1_pitch is at 32 and t1s2_pitch at 40.
        for (int s = 1; s <= 8; ++s)
            for (const auto& m : stufe)
                anhaengen(z, m, t, s);
        for (const auto& m : spurEnde)
            anhaengen(z, m, t, 0);
    }
    for (const auto& m : lane)
        anhaengen(z, m, 0, 0);
    for (int s = 1; s <= 8; ++s)
        z.push_back({"m1s" + std::to_string(s), "Lane 1 Stage " + std::to_string(s), -100, 100, 0, 1});
    for (const auto& m : skala)
        anhaengen(z, m, 0, 0);
    for (int n = 1; n <= 8; ++n)
        for (const auto& m : folge)
            anhaengen(z, m, 0, n);
    // This row is last, at index 275, and its id is the one that VyxDaten.cpp leaves out of the
    // std preset.
    z.push_back({"vyx_device_octave", "Device Octave", -3, 3, 0, 1});
    return z;
}

std::vector<std::string> namenLesen()
{
    // The list has its full length from the start, so a program the data does not name keeps an
    // empty text and the indices stay valid.
    std::vector<std::string> namen(vyxProgrammAnzahl);
    const std::string_view text = eingebettetesSkript("/vyx/vyx_daten.json");
    // Text that is nested too deep or does not parse gives a void value; the lookups below then
    // find no array and all names stay empty.
    const juce::var daten = vyxquib::json::tiefeErlaubt(text)
                                ? juce::JSON::parse(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())))
                                : juce::var();
    // Takes the smaller of the two counts, so surplus presets are ignored and a short array is not
    // read past its end.
    if (const auto* werk = daten["presets"]["werk"].getArray())
        for (int i = 0; i < std::min(vyxProgrammAnzahl, werk->size()); ++i)
            namen[static_cast<size_t>(i)] = (*werk)[i]["n"].toString().toStdString();
    return namen;
}
} // namespace

const std::vector<VyxParameterZeile>& vyxParameterTabelle()
{
    static const std::vector<VyxParameterZeile> tabelle = bauen();
    return tabelle;
}

const VyxParameterZeile& vyxParameter(int index)
{
    // An index outside the table gives the nearest end, so -1 returns the first row, g_uebergang.
    return vyxParameterTabelle()[static_cast<size_t>(std::clamp(index, 0, vyxParameterAnzahl - 1))];
}

const std::vector<std::string>& vyxProgrammNamen()
{
    static const std::vector<std::string> namen = namenLesen();
    return namen;
}

std::string vyxProgrammName(int nummer)
{
    // Unlike vyxParameter this does not clamp: a number out of range gives an empty name and not
    // that of a neighbouring program.
    if (nummer < 0 || nummer >= vyxProgrammAnzahl)
        return {};
    return vyxProgrammNamen()[static_cast<size_t>(nummer)];
}

} // namespace vyxvst
