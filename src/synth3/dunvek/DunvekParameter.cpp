// The engine's 85 parameter rows: 40 voice rows, six LFOs of seven rows, three switches.
#include "DunvekInstrument.h"

namespace vyxquib
{
namespace
{
// A choice row's value is an index into its list, and nullptr ends the list. The row's maximum
// must therefore be the entry count less one: three noise modes, range 0 to 2.
const char* const rauschArten[] = {"LP", "BP", "HP", nullptr};
const char* const ausAn[] = {"off", "on", nullptr};
const char* const steilheiten[] = {"12 dB", "24 dB", nullptr};
// Twenty entries for the range 0 to 19; the default 5 is "1/4". The order is not by length: 16 to
// 128 bars sit at the end as 16 to 19. Inserting an entry in the middle would shift the meaning of
// the indices after it, in the factory sounds too.
const char* const teilungen[] = {"8 bars", "4 bars", "2 bars", "1 bar", "1/2", "1/4", "1/8", "1/16", "1/32", "1/2T",
                                 "1/4T", "1/8T", "1/16T", "1/2.", "1/4.", "1/8.", "16 bars", "32 bars", "64 bars",
                                 "128 bars", nullptr};
// Seven shapes, matching the maximum 6 in the LFO macro.
const char* const wellen[] = {"Sine", "Triangle", "Saw", "Square", "S&H", "Smooth Random", "Drift", nullptr};
// Twelve targets, 0 to 11. The last argument of each LFO() line below indexes this list: LFO 1
// starts on 1, Cutoff, and LFO 6 on 11, Output.
const char* const ziele[] = {"Pitch", "Cutoff", "Resonance", "FM Amount", "FM Freq", "Shape", "Drive", "Console",
                             "Noise Level", "Noise Filter", "Sub", "Output", nullptr};
const char* const neustarts[] = {"Free", "Note", nullptr};

// Makes one row from a flat argument list. In the rows below, art is 3 for off/on switches and 2
// for the other choice lists, while rows without a list use 0 or 1. prozent is set on the rows
// whose unit is "%", which the voice keeps as 0..1.
constexpr DunvekParamInfo z(int i, const char* id, const char* label, float mn, float mx, float st, const char* unit,
                            float skew, int art, bool prozent, const char* const* werte = nullptr)
{
    // The unit comes before the skew in the arguments but after it in the result, so the two must
    // not be lined up by position.
    return {{id, label, mn, mx, st, skew, unit}, i, prozent, art, werte};
}

// Seven consecutive rows from b on, in the order the voice expects after dLfo1. The row is 40 + 7
// * (n - 1) + offset: the depth of LFO 4, offset 4, is 40 + 21 + 4 = 65. The number n is also
// pasted into ids and labels, so it must be a plain literal.
#define LFO(n, b, ziel)                                                                                               \
    z(b, "l" #n "_rate", "LFO " #n " Rate", 0.002f, 40, 1, "Hz", 3, 1, false),                                       \
        z(b + 1, "l" #n "_sync", "LFO " #n " Sync", 0, 1, 0, "", 1, 3, false, ausAn),                                 \
        z(b + 2, "l" #n "_div", "LFO " #n " Division", 0, 19, 5, "", 1, 2, false, teilungen),                         \
        z(b + 3, "l" #n "_form", "LFO " #n " Wave", 0, 6, 0, "", 1, 2, false, wellen),                                \
        z(b + 4, "l" #n "_depth", "LFO " #n " Depth", -100, 100, 0, "%", 1, 0, true),                                 \
        z(b + 5, "l" #n "_tgt", "LFO " #n " Target", 0, 11, ziel, "", 1, 2, false, ziele),                            \
        z(b + 6, "l" #n "_rtg", "LFO " #n " Retrigger", 0, 1, 0, "", 1, 2, false, neustarts)
} // namespace

// Each row's first argument must equal its place in the array and its number in DunvekP. The LFO
// blocks fill 40 to 81, which is why the later switches and the width start at 82. The ids are
// written into the script's sound bank, so renaming one changes the key the script sees. A
// forgotten row at the end would not fail to compile: the array would be filled up with zeroed
// entries.
const DunvekParamInfo dunvekParameter[DunvekInstrument::parameterZahl] = {
    z(0, "y_pitch", "Pitch", -24, 24, 0, "st", 1, 0, false),
    z(1, "y_keytrk", "Key Track", 0, 100, 100, "%", 1, 0, true),
    z(2, "y_bend", "Pitch Env", -24, 48, 0, "st", 1, 0, false),
    z(3, "y_bendt", "Pitch Env Time", 1, 1000, 40, "ms", 3, 1, false),
    z(4, "y_decay", "Amp Decay", 5, 5000, 600, "ms", 3, 1, false),
    z(5, "y_sustain", "Amp Sustain", 0, 100, 70, "%", 1, 0, true),
    z(6, "y_release", "Amp Release", 5, 5000, 80, "ms", 3, 1, false),
    z(7, "y_glide", "Glide", 0, 1000, 0, "ms", 2, 1, false),
    z(8, "y_shape", "Shape", 0, 100, 0, "%", 1, 0, true),
    z(9, "y_body", "Body", 0, 100, 80, "%", 1, 0, true),
    z(10, "y_sub", "Sub", 0, 100, 0, "%", 1, 0, true),
    z(11, "y_fmfreq", "FM Ratio", 0.25f, 16, 2, "", 2, 1, false),
    z(12, "y_fmamt", "FM Amount", 0, 100, 0, "%", 1, 0, true),
    z(13, "y_fmfb", "FM Feedback", 0, 100, 0, "%", 1, 0, true),
    z(14, "y_fmatk", "FM Attack", 0, 1000, 1, "ms", 3, 1, false),
    z(15, "y_fmdec", "FM Decay", 5, 5000, 200, "ms", 3, 1, false),
    z(16, "y_nlvl", "Noise Level", 0, 100, 0, "%", 1, 0, true),
    z(17, "y_natk", "Noise Attack", 0, 1000, 1, "ms", 3, 1, false),
    z(18, "y_ndec", "Noise Decay", 5, 5000, 60, "ms", 3, 1, false),
    z(19, "y_nfilt", "Noise Filter", 20, 20000, 3000, "Hz", 3, 1, false),
    z(20, "y_nreso", "Noise Resonance", 0, 100, 20, "%", 1, 0, true),
    z(21, "y_nmode", "Noise Mode", 0, 2, 1, "", 1, 2, false, rauschArten),
    z(22, "y_clvl", "Click Level", 0, 100, 0, "%", 1, 0, true),
    z(23, "y_cllen", "Click Length", 0.1f, 20, 2, "ms", 2, 1, false),
    z(24, "y_cut", "Cutoff", 20, 20000, 12000, "Hz", 3, 1, false),
    z(25, "y_res", "Resonance", 0, 100, 0, "%", 1, 0, true),
    z(26, "y_fenv", "Filter Env", -100, 100, 0, "%", 1, 0, true),
    z(27, "y_fdec", "Filter Decay", 5, 5000, 300, "ms", 3, 1, false),
    z(28, "y_drive", "Drive", 0, 100, 0, "%", 1, 0, true),
    z(29, "y_console", "Console", 0, 100, 0, "%", 1, 0, true),
    z(30, "y_out", "Output", -60, 6, 0, "dB", 1, 1, false),
    z(31, "yv_bend", "Velocity > Pitch Env", -100, 100, 0, "%", 1, 0, true),
    z(32, "yv_decay", "Velocity > Decay", -100, 100, 0, "%", 1, 0, true),
    z(33, "yv_shape", "Velocity > Shape", -100, 100, 0, "%", 1, 0, true),
    z(34, "yv_cut", "Velocity > Cutoff", -100, 100, 0, "%", 1, 0, true),
    z(35, "yv_fmamt", "Velocity > FM Amount", -100, 100, 0, "%", 1, 0, true),
    z(36, "yv_nlvl", "Velocity > Noise", -100, 100, 0, "%", 1, 0, true),
    z(37, "yv_clvl", "Velocity > Click", -100, 100, 0, "%", 1, 0, true),
    z(38, "yv_drive", "Velocity > Drive", -100, 100, 0, "%", 1, 0, true),
    z(39, "yv_out", "Velocity > Output", -100, 100, 50, "%", 1, 0, true),
    LFO(1, 40, 1), LFO(2, 47, 0), LFO(3, 54, 3), LFO(4, 61, 5), LFO(5, 68, 6), LFO(6, 75, 11),
    z(82, "y_fmkeytrk", "FM Key Track", 0, 1, 1, "", 1, 3, false, ausAn),
    z(83, "y_slope", "Filter Slope", 0, 1, 0, "", 1, 2, false, steilheiten),
    z(84, "y_width", "Stereo Width", 0, 100, 0, "%", 1, 0, true),
};

#undef LFO

} // namespace vyxquib
