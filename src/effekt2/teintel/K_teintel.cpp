/*
 * Connects the host's kernel interface to the resonator engine held in dsp. Scale and follow
 * settings pass through folge, which applies them to the engine, while transport goes to it
 * directly. In the other direction the engine's status, scale and lanes are written out as one
 * JSON text for display. Lane edits arrive as named text commands and reach the engine only after
 * all sixteen steps have been parsed.
 */
#include "K_teintel.h"
#include <cstdlib>
#include "modul/JsonText.h"

namespace vyxvst
{

K_teintel::K_teintel() : KernEffektT<teintel::TeintelEffekt>(std::make_unique<teintel::TeintelEffekt>()) {}

void K_teintel::setzeFolgeGrundton(bool folgen, int grundton) { folge.folgeGrundton(*dsp, folgen, grundton); }

void K_teintel::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz)
{
    folge.skala(*dsp, grundtonNote, stufenCent, stufenZahl, periodeCent, a4Hz);
}

void K_teintel::transport(bool laeuft, double bpm, double ppq, double viertelProTakt)
{
    dsp->setzeTransportGenau(laeuft, bpm, ppq, viertelProTakt);
}

// Must be kept in step with the Param enum: an index not listed here is reported as continuous.
bool K_teintel::istGanzzahlig(int i)
{
    using namespace teintel;
    switch (i)
    {
    case pSource: case pNotes: case pColor: case pOctave: case pSpread: case pEngine: case pPartials:
    case pRate: case pArp: case pArpoffset: case pVoxLane: case pBassLane: case pLaneRate: case pLaneLength: case pBassOct:
        return true;
    default:
        return false;
    }
}

std::string K_teintel::anzeigeJson()
{
    using vyxquib::json::fest;
    using vyxquib::json::ganz;
    float v[40] = {};
    const int n = dsp->status(v, 40);
    auto liste = [&](std::string& t, int von, int bis, int stellen) {
        // Stops at the number of values the engine delivered, so a shorter status gives a shorter
        // list and not invented zeros.
        for (int i = von; i < std::min(bis, n); ++i)
        {
            if (i > von) t += ',';
            // A negative digit count selects whole-number output.
            if (stellen < 0) ganz(t, (long long) v[i]);
            else fest(t, v[i], stellen);
        }
    };
    auto wert = [&](int i, float sonst) { return i < n ? v[i] : sonst; };
    std::string t;
    t.reserve(1200);
    t += "{\"hz\":[";
    liste(t, 0, 8, 2);
    t += "],\"g\":[";
    liste(t, 8, 16, 3);
    t += "],\"st\":[";
    liste(t, 16, 24, -1);
    t += "],\"tr\":"; fest(t, wert(24, 0.0f), 3);
    t += ",\"wob\":"; fest(t, wert(25, 0.0f), 3);
    t += ",\"n\":"; ganz(t, (long long) wert(26, 0.0f));
    t += ",\"eng\":"; ganz(t, (long long) wert(27, 0.0f));
    t += ",\"snap\":"; fest(t, wert(28, 0.0f), 3);
    float stufen[128];
    float f0 = 0.0f, periode = 1200.0f;
    // The active scale is fetched as a copy of up to 128 steps, together with its root frequency
    // and period.
    const int z = dsp->skalaKopie(stufen, 128, &f0, &periode);
    t += ",\"sc\":[";
    for (int i = 0; i < z; ++i)
    {
        if (i > 0) t += ',';
        fest(t, stufen[i], 2);
    }
    t += "],\"f0\":"; fest(t, f0, 3);
    t += ",\"per\":"; fest(t, periode, 2);
    t += ",\"pos\":"; ganz(t, (long long) wert(29, -1.0f));
    t += ",\"bhz\":"; fest(t, wert(30, 0.0f), 2);
    t += ",\"lver\":"; ganz(t, dsp->spurVersion());
    int spur[16];
    for (int s = 0; s < 2; ++s)
    {
        t += s == 0 ? ",\"lv\":[" : ",\"lb\":[";
        dsp->spurLesen(s, spur);
        for (int i = 0; i < 16; ++i)
        {
            if (i > 0) t += ',';
            ganz(t, spur[i]);
        }
        t += ']';
    }
    t += '}';
    return t;
}

// Accepts sixteen numbers for lane "vox" or "bass"; other names are ignored. Text after the
// sixteenth number is not looked at.
void K_teintel::extra(const std::string& name, const std::string& wert)
{
    int spur;
    if (name == "vox") spur = 0;
    else if (name == "bass") spur = 1;
    else return;
    int stufen[16];
    const char* c = wert.c_str();
    for (int i = 0; i < 16; ++i)
    {
        char* ende = nullptr;
        const long x = std::strtol(c, &ende, 10);
        // No number was found, so the command is dropped whole and the lane keeps its old steps.
        if (ende == c) return;
        // Bounds the long before it is narrowed to int; the empty-step mark -99 passes unchanged.
        stufen[i] = (int) std::clamp(x, -1000L, 1000L);
        c = ende;
        if (*c == ',') ++c;
    }
    dsp->setzeSpur(spur, stufen);
}

} // namespace vyxvst
