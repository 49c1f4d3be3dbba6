// The engine's 108 parameters and the mapping from them to the job settings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include "Yorvald.h"

namespace yorvald
{
namespace
{
// Builds the rows in three ranges: 0 to 34 from the fixed list, 35 to 43 from a short list, and 44
// to 107 by counting. The generated texts live in ids and labels of the same object and so last as
// long as the rows. snprintf cuts ids after 11 characters and labels after 15.
struct Tabelle
{
    vyxquib::ParamInfo zeilen[parameterZahl];
    char ids[parameterZahl][12] = {};
    char labels[parameterZahl][16] = {};

    Tabelle()
    {
        // Each row gives id, label, lowest, highest and default value, then a step field and the
        // unit. The position is the index used through the constants in p, so an inserted or moved
        // row needs those constants changed too.
        static const vyxquib::ParamInfo fest[35] = {
            { "mode", "Mode", 0, 1, 0, 1, "" },
            { "width", "Width", 5, 200, 30, 1, "" },
            { "thresh", "Thresh", -60, -10, -40, 1, "dB" },
            { "group", "Group", 0.02f, 0.5f, 0.05f, 1, "" },
            { "order", "Order", 0, 2, 0, 1, "" },
            { "unfold", "Unfold", -8, 8, 0, 1, "" },
            { "scatter", "Scatter", 0, 4, 0, 1, "" },
            { "copies", "Copies", 0, 3, 0, 1, "" },
            { "spacing", "Spacing", 0.01f, 2, 0.25f, 1, "s" },
            { "poly", "Poly", 0, 1, 0, 1, "" },
            { "rest", "Rest", 0, 1, 0, 1, "" },
            { "follow", "Follow", 0, 1, 1, 1, "" },
            { "pitchmode", "PitchMode", 0, 2, 0, 1, "" },
            { "bars", "Bars", 0, 6, 0, 1, "" },
            { "autopitch", "AutoPitch", 0, 1, 1, 1, "" },
            { "sourcenote", "SourceNote", 0, 127, 60, 1, "" },
            { "scalemodel", "ScaleModel", 0, 1, 1, 1, "" },
            { "scaleamount", "ScaleAmount", 0, 1, 1, 1, "" },
            { "attack", "AttackKeep", 0, 1, 0, 1, "" },
            { "noise", "NoiseKeep", 0, 1, 1, 1, "" },
            { "grid", "Grid", 0, 7, 0, 1, "" },
            { "quantize", "Quantize", 0, 1, 0, 1, "" },
            { "swing", "Swing", -0.49f, 0.49f, 0, 1, "" },
            { "timeamount", "TimeAmount", 0, 1, 1, 1, "" },
            { "protectbass", "ProtectBass", 0, 500, 0, 1, "Hz" },
            { "crossfade", "Crossfade", 5, 2000, 40, 1, "ms" },
            { "padsync", "PadSync", 0, 1, 1, 1, "" },
            { "levelmatch", "LevelMatch", 0, 1, 1, 1, "" },
            { "randomscope", "RandomScope", 0, 2, 0, 1, "" },
            { "renderengine", "RenderEngine", 0, 1, 0, 1, "" },
            { "phasescale", "PhaseScale", 0, 2, 1, 1, "" },
            { "mix", "Mix", 0, 1, 1, 1, "" },
            { "spread", "Spread", -1, 1, 0.3f, 1, "" },
            { "echo", "Echo", 0, 3, 0, 1, "" },
            { "tune", "Tune", 0, 1, 0, 1, "" },
        };
        for (int i = 0; i < 35; ++i) zeilen[i] = fest[i];
        struct Rest { const char* id; const char* label; float lo, hi, std; };
        const Rest rest[9] = { { "seed", "Seed", 0, 1000000, 1 },         { "solo0", "Solo 0-15", 0, 65535, 0 },
                               { "solo1", "Solo 16-31", 0, 65535, 0 },    { "audition", "Audition", 0, 1, 0 },
                               { "c_on", "Tessick", 0, 1, 0 },            { "c_root", "Tesk Root", 0, 127, 60 },
                               { "c_period", "Tesk Period", 1, 4800, 1200 }, { "c_n", "Tesk Steps", 0, 32, 0 },
                               { "c_bar", "Tesk Bar", 1, 16, 4 } };
        // Index 44 becomes c_c0 and 75 becomes c_c31; 76 becomes sh0 and 107 becomes sh31. Both of
        // these ranges keep the default 0.
        for (int i = 35; i < parameterZahl; ++i)
        {
            float lo, hi, std = 0;
            if (i < 44)
            {
                const auto& r = rest[i - 35];
                std::snprintf(ids[i], sizeof ids[i], "%s", r.id);
                std::snprintf(labels[i], sizeof labels[i], "%s", r.label);
                lo = r.lo, hi = r.hi, std = r.std;
            }
            else if (i < 76)
            {
                std::snprintf(ids[i], sizeof ids[i], "c_c%d", i - 44);
                std::snprintf(labels[i], sizeof labels[i], "Tesk Cent %d", i - 44);
                lo = 0, hi = 4800;
            }
            else
            {
                std::snprintf(ids[i], sizeof ids[i], "sh%d", i - 76);
                std::snprintf(labels[i], sizeof labels[i], "Shift %d", i - 76);
                lo = -16, hi = 16;
            }
            zeilen[i] = { ids[i], labels[i], lo, hi, std, 1, "" };
        }
    }
};

long runden(double x) { return (long) std::round(x); }   // halves away from zero

// Grid steps in beats, with 0 for no grid. The last three entries divide a beat into 3, 6 and 12.
constexpr double rasterSchlaege[8] = { 0, 1, 0.5, 0.25, 0.125, 1.0 / 3, 1.0 / 6, 1.0 / 12 };
// Target lengths in bars; entry 0 switches the length fitting off.
constexpr double taktTabelle[7] = { 0, 0.25, 0.5, 1, 2, 4, 8 };
} // namespace

// The table is built on the first call, which the language makes safe across threads, and the
// reference stays valid until the program ends. An index outside the table gives row 0, so a
// caller gets no sign of a wrong index.
const vyxquib::ParamInfo& parameterZeile(int i)
{
    static const Tabelle t;
    return t.zeilen[i < 0 || i >= parameterZahl ? 0 : i];
}

// These indices are left out of the snapshot, so a change to one of them cannot make a job look
// new. auftragBauen must therefore not read any of them.
bool nurWiedergabe(int i)
{
    return i == p::mode || i == p::crossfade || i == p::padsync || i == p::randomscope || i == p::mix || i == p::audition;
}

// Depends only on its arguments, so equal values and tempo give equal settings. w needs all
// parameterZahl entries, and bpm must be above zero because three values are divided by it.
SpektralAuftrag auftragBauen(const float* w, double bpm)
{
    SpektralAuftrag a;
    // The clamps keep the rounded values inside the two tables they index.
    const int raster = (int) std::clamp(runden(w[p::grid]), 0L, 7L);
    const int takte = (int) std::clamp(runden(w[p::bars]), 0L, 6L);
    // Scale and bar length are followed independently, but both need follow. Either one turns
    // tonAn on.
    const bool leiter = w[p::follow] >= 0.5f && w[p::c_on] >= 0.5f;
    const bool takt = w[p::follow] >= 0.5f && taktTabelle[takte] > 0;
    const long e = runden(w[p::echo]);
    a.breiteHz = w[p::width];
    a.schwelleDb = w[p::thresh];
    a.gruppeSek = w[p::group];
    a.reihenfolge = (int) runden(w[p::order]);
    a.entfaltenSek = w[p::unfold];
    a.streuungSek = w[p::scatter];
    // A non-zero echo replaces both copies and spacing: echo 3 at 120 bpm gives 3 copies, 0.5 s
    // apart.
    a.kopien = e != 0 ? (double) e : (double) runden(w[p::copies]);
    a.abstandSek = e != 0 ? 60.0 / bpm : (double) w[p::spacing];
    a.poly = w[p::poly];
    a.rest = w[p::rest];
    for (int k = 0; k < 32; ++k)
        if (w[p::sh0 + k] != 0.0f) a.gruppenVerschiebung[k] = w[p::sh0 + k];
    // The 32 solo flags are split into two halves because a float holds whole numbers exactly only
    // up to 24 bits. solo0 = 5 selects groups 0 and 2, solo1 = 1 selects group 16.
    const int s0 = (int) w[p::solo0], s1 = (int) w[p::solo1];
    for (int k = 0; k < 16; ++k)
    {
        if (s0 & (1 << k)) a.solo.push_back(k);
        if (s1 & (1 << k)) a.solo.push_back(k + 16);
    }
    a.zeitAnteil = w[p::timeamount];
    a.tiefenSchutzHz = w[p::protectbass];
    // Beats to seconds: grid 2 at 120 bpm is 0.5 * 60 / 120 = 0.25 s.
    a.rasterSek = rasterSchlaege[raster] * 60.0 / bpm;
    a.quantisieren = w[p::quantize];
    a.swing = w[p::swing];
    a.spreizung = w[p::spread];
    // Converting a negative float to an unsigned type is undefined, so such seeds become 0 first.
    a.saat = w[p::seed] <= 0.0f ? 0 : (uint64_t) w[p::seed];
    a.renderArt = (int) runden(w[p::renderengine]);
    a.phasenSkala = w[p::phasescale];
    a.attackBehalten = w[p::attack];
    a.pegelAngleichen = w[p::levelmatch] >= 0.5f;
    a.tonAn = leiter || takt;
    // While the scale is followed, a tune above 0 overrides pitchmode and forces mode 2. Without
    // the scale the mode is 0, even if the bar length has turned tonAn on.
    a.tonModus = leiter ? (w[p::tune] > 0.0f ? 2 : (int) runden(w[p::pitchmode])) : 0;
    a.autoTon = w[p::autopitch] >= 0.5f;
    a.quellNote = w[p::sourcenote];
    a.einzelTeiltoene = w[p::scalemodel] >= 0.5f;
    // scaleamount counts only when pitchmode is 2. With scaleamount 0.8 and tune 0.3, pitchmode 2
    // gives 0.8 and the others give 0.3.
    a.skalaAnteil = runden(w[p::pitchmode]) == 2 ? std::max(w[p::scaleamount], w[p::tune]) : (double) w[p::tune];
    a.rauschBehalten = w[p::noise];
    a.attackGewicht = w[p::attack];
    const int n = (int) w[p::c_n];
    a.stufenCent.clear();
    // The limit of 32 keeps the read inside c_c0 to c_c31; the next index would already be a group
    // shift.
    for (int k = 0; k < n && k < 32; ++k) a.stufenCent.push_back(w[p::c_c0 + k]);
    a.zielGrundton = w[p::c_root];
    // An empty scale is replaced by root and octave, so the job gets a usable step list. The
    // leader's root is kept when the scale is followed, otherwise it is 60.
    if (n <= 0)
    {
        a.stufenCent = { 0, 1200 };
        a.periodeCent = 1200;
        if (!leiter) a.zielGrundton = 60;
    }
    else
        a.periodeCent = w[p::c_period];
    // Beats per bar times bars times seconds per beat: 4 beats, bars 4 (2 bars) and 120 bpm give 4
    // s. 0 means no target length.
    a.zielDauerSek = takt ? w[p::c_bar] * taktTabelle[takte] * 60.0 / bpm : 0.0;
    return a;
}

} // namespace yorvald
