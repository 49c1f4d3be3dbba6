/*
 * Describes what can be set on the vocoder: each row gives a parameter's id, label, range and
 * default and, for a choice, its texts. The row number identifies the parameter, since StrivaIndex
 * counts the same order and the signal path reads its values through that index. Presets look up
 * ids among the first strivaPresetWerte rows and clamp to the row's range, while their base row is
 * purely positional. A row added or moved therefore needs the same change in the enum and, within
 * those first rows, in the base row.
 */
#include "StrivaTabellen.h"

namespace vyxquib
{
namespace
{
// A label's position is the parameter's value, so 0 is the filter bank and 1 the vocoder; the null
// ends the list.
const char* const modus[] = {"Filter bank", "Vocoder", nullptr};
const char* const baender910[] = {"Buzz", "Hiss", nullptr};
const char* const ausAn[] = {"Off", "On", nullptr};
const char* const welle[] = {"Saw", "Pulse", nullptr};
const char* const quelle[] = {"Osc", "Self", nullptr};
const char* const vca[] = {"On", "EG", nullptr};
const char* const tonhoehe[] = {"Fixed", "Scale", nullptr};
const char* const skalen[] = {"Major", "Minor", "Dorian", "Pentatonic", "Minor Pent.", "Whole Tone", "Blues", "Chromatic", nullptr};
const char* const akkorde[] = {"Off", "Triad", "Seventh", nullptr};
const char* const noten[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", nullptr};

// All ten bands share this range. The signal path turns -59.5 dB and below into a gain of 0, so
// the lower end mutes the band.
constexpr StrivaParam pegel(const char* id, const char* label) { return {{id, label, -60, 0, 0, 1, "dB"}, 0, nullptr}; }
} // namespace

// In a choice row the maximum is the number of labels less one: skind runs 0 to 7 over eight scale
// names.
const StrivaParam strivaParameter[strivaParamZahl] = {
    {{"vmode", "Mode", 0, 1, 1, 1, ""}, 2, modus},
    {{"hiss", "Bands 9 & 10", 0, 1, 1, 1, ""}, 2, baender910},
    {{"pgain", "Program Gain", -24, 36, 0, 1, "dB"}, 0, nullptr},
    {{"hld", "Hold", 0, 1, 0, 1, ""}, 2, ausAn},
    pegel("lv1", "Band 1 Level"),
    pegel("lv2", "Band 2 Level"),
    pegel("lv3", "Band 3 Level"),
    pegel("lv4", "Band 4 Level"),
    pegel("lv5", "Band 5 Level"),
    pegel("lv6", "Band 6 Level"),
    pegel("lv7", "Band 7 Level"),
    pegel("lv8", "Band 8 Level"),
    pegel("lv9", "Band 9 Level"),
    pegel("lv10", "Band 10 Level"),
    {{"shft", "Spectral Shift", -36, 36, 0, 1, "st"}, 0, nullptr},
    {{"lforate", "Shift LFO Rate", 0.05f, 500, 1, 3, "Hz"}, 0, nullptr},
    {{"lfoamt", "Shift LFO Amount", 0, 36, 0, 1, "st"}, 0, nullptr},
    {{"reso", "Resonance", 0, 1, 0.25f, 1, ""}, 0, nullptr},
    {{"cwave", "Carrier Wave", 0, 1, 0, 1, ""}, 2, welle},
    {{"cpw", "Pulse Width", 0.01f, 0.5f, 0.5f, 1, ""}, 0, nullptr},
    {{"cfreq", "Carrier Pitch", 0.5f, 2000, 110, 3, "Hz"}, 0, nullptr},
    {{"cmix", "Carrier Mix", 0, 1, 0, 1, ""}, 0, nullptr},
    {{"csrc", "Carrier Source", 0, 1, 0, 1, ""}, 2, quelle},
    {{"vcam", "VCA", 0, 1, 0, 1, ""}, 2, vca},
    {{"vdec", "Decay", 1, 6000, 400, 3, "ms"}, 0, nullptr},
    {{"ptrig", "Prog Trig", 0, 1, 0, 1, ""}, 2, ausAn},
    {{"vol", "Volume", -60, 12, -9, 1, "dB"}, 0, nullptr},
    {{"resp", "Response", 2, 200, 25, 3, "ms"}, 0, nullptr},
    {{"scal", "Pitch Mode", 0, 1, 0, 1, ""}, 2, tonhoehe},
    {{"skind", "Scale", 0, 7, 0, 1, ""}, 2, skalen},
    {{"sstep", "Scale Step", -12, 12, 0, 1, ""}, 1, nullptr},
    {{"chord", "Chord", 0, 2, 0, 1, ""}, 2, akkorde},
    {{"unv", "Unvoiced", 0, 1, 0.5f, 1, ""}, 0, nullptr},
    {{"spread", "Stereo Width", 0, 1, 0.5f, 1, ""}, 0, nullptr},
    {{"drywet", "Dry/Wet", 0, 1, 1, 1, ""}, 0, nullptr},
    {{"root", "Root", 0, 11, 0, 1, ""}, 2, noten},
    {{"ext", "External Carrier", 0, 1, 0, 1, ""}, 2, ausAn},
    {{"g_folgen", "Follow Tessick", 0, 1, 1, 1, ""}, 2, ausAn},
};

} // namespace vyxquib
