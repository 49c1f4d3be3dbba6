#include "K_rivolt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "modul/JsonText.h"
#include "modul/SkalaForm.h"

namespace vyxvst
{

K_rivolt::K_rivolt() : KernInstrumentT(vyxquib::rivoltErzeugen()) {}

void K_rivolt::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz)
{
    // The engine takes its period from the last step; the leader sends the steps below the
    // period and the period apart, so it is appended here.
    float stufen[74];
    const int n = vyxquib::skalaMitPeriode(stufenCent, stufenZahl, periodeCent, stufen, 74);
    dsp->setzeSkala(grundtonNote, stufen, n, periodeCent, a4Hz);
}

std::string K_rivolt::anzeigeJson()
{
    namespace json = vyxquib::json;
    int32_t bits[vyxquib::rivolt::anzeigeZahl] = {};
    const int n = dsp->anzeigeWerte(bits, vyxquib::rivolt::anzeigeZahl);
    auto wert = [&](int i) {
        float v = 0;
        if (i < n) std::memcpy(&v, &bits[i], 4);
        return v;
    };
    // Counts arrive as floats; anything that is not one reads as 0.
    auto anzahl = [&](int i) { const float v = wert(i); return std::isfinite(v) ? (long long) std::clamp(v, 0.0f, 1e6f) : 0LL; };
    std::string s = "{";
    auto name = [&](const char* schluessel) {
        if (s.size() > 1) s += ',';
        s += '"';
        s += schluessel;
        s += "\":";
    };
    auto ganzzahl = [&](const char* k, long long v) { name(k); json::ganz(s, v); };
    auto zahl = [&](const char* k, int i) { name(k); json::fest(s, wert(i), 4); };
    auto reihe = [&](const char* k, int von, int laenge, int stellen) {
        name(k);
        s += '[';
        for (int i = 0; i < laenge; ++i)
        {
            if (i) s += ',';
            json::fest(s, wert(von + i), stellen);
        }
        s += ']';
    };
    ganzzahl("v", dsp->aktiveStimmen());
    ganzzahl("kl", anzahl(66));
    ganzzahl("stoss", anzahl(129));
    ganzzahl("ring", wert(65) > 0.5f ? 1 : 0);
    ganzzahl("h", anzahl(67));
    zahl("env", 64);
    zahl("e", 85);
    zahl("er", 86);
    reihe("x", 0, 64, 4);
    reihe("pend", 90, 2, 4);
    // play head 0..1 over the loop, pull strength, position and target
    reihe("g", 92, 4, 4);
    reihe("gan", 136, 32, 0);
    reihe("gort", 168, 32, 3);
    reihe("gziel", 200, 32, 3);
    s += '}';
    return s;
}

std::unique_ptr<Kern> rivoltKernErzeugen() { return std::make_unique<K_rivolt>(); }

} // namespace vyxvst
