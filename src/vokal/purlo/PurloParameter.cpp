#include "PurloParameter.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string>

namespace vyxquib
{
namespace
{
const char* const modus[] = { "Cycle", "Random", nullptr };
const char* const filterArt[] = { "LP", "BP", "HP", nullptr };
const char* const saetze[] = { "Voices", "User", "Female", "Male", "Voices (old)", "Breathy", "Belt", "Vibrato",
                               "Textures", "World", "User 2", "User 3", "User 4", nullptr };
const char* const streuArt[] = { "Key", "Each Hit", nullptr };
const char* const wandern[] = { "Off", "Order", "Random", nullptr };
const char* const sprung[] = { "Octave", "Fifth", "Both", nullptr };
const char* const aus_an[] = { "Off", "On", nullptr };
const char* const lfoSync[] = { "Free", "1/32", "1/16", "1/8", "1/4", "1/2", "1 Bar", "2 Bars", "4 Bars", nullptr };
const char* const form[] = { "Sine", "Tri", "Saw", "S&H", "Smooth", nullptr };
const char* const neustart[] = { "Off", "Note On", "On + Off", nullptr };
const char* const quelle[] = { "Ads", "AI", "Ads+AI", "User", "Cons", nullptr };
const char* const sprachSync[] = { "Free", "1/32", "1/16", "1/8", "1/4", "1/2", "1 Bar", "Per Note", nullptr };
const char* const konsGruppe[] = { "Mix", "Hard", "Hiss", "Soft", "Breath", nullptr };

constexpr int S = paramStetig, G = paramGanz, W = paramAuswahl;

const ParamZeile zeilen[purloParamZahl] = {
    { { "attack", "Attack", 0, 5000, 0, 3, "ms" }, S, nullptr },
    { { "decay", "Decay", 10, 10000, 800, 3, "ms" }, S, nullptr },
    { { "sustain", "Sustain", 0, 100, 85, 1, "%" }, S, nullptr },
    { { "release", "Release", 10, 15000, 900, 3, "ms" }, S, nullptr },
    { { "mode", "Mode", 0, 1, 0, 1, "" }, W, modus },
    { { "ftype", "Filter Type", 0, 2, 0, 1, "" }, W, filterArt },
    { { "cutoff", "Cutoff", 20, 20000, 12000, 3, "Hz" }, S, nullptr },
    { { "reso", "Resonance", 0, 100, 10, 1, "%" }, S, nullptr },
    { { "envamt", "Env Amount", -100, 100, 0, 1, "%" }, S, nullptr },
    { { "size", "Size", 0, 100, 50, 1, "%" }, S, nullptr },
    { { "damp", "Damping", 0, 100, 40, 1, "%" }, S, nullptr },
    { { "predelay", "Predelay", 0, 250, 20, 1, "ms" }, S, nullptr },
    { { "mix", "Mix", 0, 100, 25, 1, "%" }, S, nullptr },
    { { "vol", "Volume", -36, 6, 0, 1, "dB" }, S, nullptr },
    { { "vowel", "Vowel", 0, 5, 0, 1, "" }, S, nullptr },
    { { "choir", "Choir", 1, 4, 1, 1, "" }, G, nullptr },
    { { "satz", "Sample Set", 0, 12, 0, 1, "" }, W, saetze },
    { { "scatter", "Singer Scatter", 0, 100, 0, 1, "%" }, S, nullptr },
    { { "seed", "Seed", 1, 999, 1, 1, "" }, G, nullptr },
    { { "smode", "Scatter Mode", 0, 1, 0, 1, "" }, W, streuArt },
    { { "walk", "Vowel Walk", 0, 2, 0, 1, "" }, W, wandern },
    { { "sloppy", "Sloppy", 0, 100, 0, 1, "%" }, S, nullptr },
    { { "setb", "Sample Set B", 0, 12, 0, 1, "" }, W, saetze },
    { { "blend", "Blend", 0, 100, 0, 1, "%" }, S, nullptr },
    { { "span", "Pan Scatter", 0, 100, 0, 1, "%" }, S, nullptr },
    { { "jump", "Jump", 0, 100, 0, 1, "%" }, S, nullptr },
    { { "jmode", "Jump Interval", 0, 2, 0, 1, "" }, W, sprung },
    { { "sstart", "Start Scatter", 0, 100, 0, 1, "%" }, S, nullptr },
    { { "rev", "Reverse", 0, 100, 0, 1, "%" }, S, nullptr },
    { { "drop", "Drop", 0, 100, 0, 1, "%" }, S, nullptr },
    { { "lvl", "Level Scatter", 0, 100, 0, 1, "%" }, S, nullptr },
    { { "lock", "Seed Lock", 0, 1, 1, 1, "" }, W, aus_an },
    { { "reroll", "Reroll", 0, 1, 0, 1, "" }, W, aus_an },
    { { "lrate", "LFO Rate", 0.05f, 20, 1, 3, "Hz" }, S, nullptr },
    { { "lsync", "LFO Sync", 0, 8, 0, 1, "" }, W, lfoSync },
    { { "ldepth", "LFO Depth", 0, 100, 0, 1, "%" }, S, nullptr },
    { { "lshape", "LFO Shape", 0, 4, 0, 1, "" }, W, form },
    { { "lspread", "LFO Spread", 0, 100, 0, 1, "%" }, S, nullptr },
    { { "lretrig", "LFO Retrigger", 0, 2, 0, 1, "" }, W, neustart },
    { { "lglide", "Vowel Glide", 10, 200, 50, 2, "ms" }, S, nullptr },
    { { "spsrc", "Speech Source", 0, 4, 2, 1, "" }, W, quelle },
    { { "spmix", "Speech Mix", 0, 100, 0, 1, "%" }, S, nullptr },
    { { "sprate", "Speech Rate", 0, 16, 4, 2, "Hz" }, S, nullptr },
    { { "spsync", "Speech Sync", 0, 7, 0, 1, "" }, W, sprachSync },
    { { "spfilt", "Speech Filter", 0, 1, 1, 1, "" }, W, aus_an },
    { { "spdecay", "Speech Decay", 10, 10000, 10000, 3, "ms" }, S, nullptr },
    { { "sprelease", "Speech Release", 10, 15000, 60, 3, "ms" }, S, nullptr },
    { { "spcons", "Cons Group", 0, 4, 0, 1, "" }, W, konsGruppe },
};

const char* const kategorien[7] = { "Choir and Pads", "Solo Voice", "Breathy and Air", "Speech and Rhythm",
                                    "Textures and Drones", "World", "FX" };

struct PresetZeile
{
    const char* name;
    const char* beschreibung;
    const char* werte;   // "id value, id value, ..." over the defaults
};

#include "PurloPresetTabelle.inc"

struct PresetSpeicher
{
    std::array<std::array<float, purloParamZahl>, purloPresetZahl> werte {};
    std::array<PresetInfo, purloPresetZahl> info {};

    PresetSpeicher()
    {
        for (int r = 0; r < purloPresetZahl; ++r)
        {
            auto& w = werte[(size_t) r];
            for (int i = 0; i < purloParamZahl; ++i) w[(size_t) i] = zeilen[i].standard;
            // The override list is plain "id value" pairs separated by commas.
            std::string text = presetTabelle[r].werte;
            size_t at = 0;
            while (at < text.size())
            {
                size_t ende = text.find(',', at);
                if (ende == std::string::npos) ende = text.size();
                const std::string paar = text.substr(at, ende - at);
                at = ende + 1;
                const size_t a = paar.find_first_not_of(' ');
                if (a == std::string::npos) continue;
                const size_t leer = paar.find(' ', a);
                const std::string id = paar.substr(a, leer - a);
                float v = 0.0f;
                std::from_chars(paar.data() + leer + 1, paar.data() + paar.size(), v);
                for (int i = 0; i < purloParamZahl; ++i)
                    if (id == zeilen[i].id) w[(size_t) i] = v;
            }
            w[pSeed] = (float) (r + 1);
            w[pLock] = 1.0f;
            w[pReroll] = 0.0f;
            info[(size_t) r] = { presetTabelle[r].name, kategorien[r / 10], presetTabelle[r].beschreibung, w.data(),
                                 purloParamZahl };
        }
    }
};

const PresetSpeicher& presets()
{
    static const PresetSpeicher s;
    return s;
}
} // namespace

const ParamZeile& purloParam(int i) { return zeilen[i]; }
const PresetInfo& purloPreset(int row) { return presets().info[(size_t) row]; }
const char* purloKategorie(int k) { return kategorien[k]; }

} // namespace vyxquib
