/*
 * Builds the fixed parameter table once, on first use, and hands out its rows by index. The sound
 * and performance controls come first, then the lyrics as numeric rows, with their length in the
 * last one. Position carries meaning: the preset reader takes the leading rows and the synthesis
 * numbers the first sixteen the same way, so a row inserted among them shifts what follows.
 */
#include <string>
#include "ParvexInstrument.h"

namespace vyxquib
{
namespace
{
const char* const wEra[] = {"1980", "NOW", nullptr};
const char* const wAnAus[] = {"Off", "On", nullptr};
const char* const wRestart[] = {"Off", "On Play", nullptr};
const char* const wTuning[] = {"Bend", "MTS synth", nullptr};

ParamZeile zeile(const char* id, const char* label, float mn, float mx, float std, const char* unit, int art = 0,
                 const char* const* werte = nullptr)
{
    ParamZeile p{};
    p.id = id; p.label = label; p.min = mn; p.max = mx; p.standard = std; p.skew = 1.0f;
    p.unit = unit; p.art = art; p.auswahl = werte;
    return p;
}

// Owns the generated strings, so the c_str() pointers passed to zeile stay valid as long as the
// table lives.
struct Tabelle
{
    ParamZeile z[parvexParamZahl];
    std::string ids[97], labels[97];

    Tabelle()
    {
        const ParamZeile stimme[21] = {
            zeile("era", "Era", 0, 1, 1, "", 2, wEra),
            zeile("size", "Tract Size", 0.7f, 1.4f, 1, ""),
            zeile("voicing", "Voicing", 0, 100, 100, "%"),
            zeile("breath", "Breath", 0, 60, 0, ""),
            zeile("tilt", "Tilt", 0, 20, 0, ""),
            zeile("oq", "Open Quotient", 0.3f, 0.8f, 0.5f, ""),
            zeile("vibrate", "Vibrato Rate", 0.5f, 12, 5.5f, "Hz"),
            zeile("vibdepth", "Vibrato Depth", 0, 100, 0, ""),
            zeile("vibdelay", "Vibrato Delay", 0, 2000, 300, "ms"),
            zeile("jitter", "Jitter", 0, 5, 0, "%"),
            zeile("shimmer", "Shimmer", 0, 20, 0, "%"),
            zeile("glide", "Glide", 0, 1000, 40, "ms"),
            zeile("speed", "Speed", 0.25f, 4, 1, ""),
            zeile("ens", "Ensemble", 0, 50, 0, ""),
            zeile("release", "Release", 10, 2000, 120, "ms"),
            zeile("gain", "Gain", -36, 12, 0, "dB"),
            zeile("voices", "Voices", 1, 4, 4, "", 1),
            zeile("octave", "Octave", -2, 2, 0, "", 1),
            zeile("follow", "Follow", 0, 1, 1, "", 2, wAnAus),
            zeile("restart", "Restart", 0, 1, 1, "", 2, wRestart),
            zeile("tuning", "Tuning", 0, 1, 0, "", 2, wTuning),
        };
        for (int i = 0; i < 21; ++i) z[i] = stimme[i];
        for (int n = 0; n < 96; ++n)
        {
            ids[n] = "tx" + std::to_string(n);
            labels[n] = "Lyrics Byte " + std::to_string(n);
        }
        ids[96] = "txn";
        labels[96] = "Lyrics Length";
        // 16777215 is 2^24 - 1, three bytes, which a float holds exactly; 96 such rows carry the
        // 288 bytes of parvexTextBytes. The strings must be filled before this loop takes their
        // pointers.
        for (int n = 0; n < 97; ++n)
            z[parvexTextAnfang + n] = zeile(ids[n].c_str(), labels[n].c_str(), 0, 16777215, 0, "", 1);
    }
};

const Tabelle& tabelle()
{
    static const Tabelle t;
    return t;
}
} // namespace

// No range check here: i must lie in 0..117.
const ParamZeile& parvexParam(int i) { return tabelle().z[i]; }

} // namespace vyxquib
