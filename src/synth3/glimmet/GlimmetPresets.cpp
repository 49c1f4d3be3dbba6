#include "GlimmetPresets.h"

#include <cmath>
#include <deque>
#include <string_view>
#include "GlimmetInstrument.h"
#include "modul/TextZahl.h"
#include "synth3/gemeinsam/TextTeile.h"

namespace glimmet
{
namespace
{
const char* const presetText =
#include "GlimmetPresets.inc"
    ;

struct Liste
{
    std::deque<std::string> namen;
    std::deque<std::vector<float>> werte;   // 25 values, then 32 outline points
    std::vector<PresetZeile> zeilen;
    std::vector<bool> entworfen;
    std::vector<int> gelistet;
    std::vector<std::string> fehler;
};

using vyxquib::teile;

std::vector<std::string_view> woerter(std::string_view s)
{
    std::vector<std::string_view> r;
    for (auto w : teile(s, ' '))
        if (!w.empty()) r.push_back(w);
    return r;
}

bool umriss(std::string_view text, float* ziel)
{
    const auto w = woerter(text);
    if (w.empty()) return false;
    std::vector<double> z;
    for (size_t i = 1; i < w.size(); ++i)
    {
        double v = 0;
        if (!vyxquib::zahlLesen(w[i], v)) return false;
        z.push_back(v);
    }
    if (w[0] == "rampe" && z.size() == 2)
        for (int k = 0; k < kurvenPunkte; ++k) ziel[k] = (float) (z[0] + (z[1] - z[0]) * k / 15.0);
    else if (w[0] == "kosinus" && z.size() == 3) kosinusUmriss(ziel, (int) z[0], (float) z[1], (float) z[2]);
    else if (w[0] == "zufall" && z.size() == 2) zufallsUmriss(ziel, (unsigned) z[0], (float) z[1]);
    else if (w[0] == "kamm" && z.size() == 2 && z[1] >= 1) kammUmriss(ziel, (float) z[0], (int) z[1]);
    else if (w[0] == "stufe" && z.size() == 2)
        for (int k = 0; k < kurvenPunkte; ++k) ziel[k] = k < (int) z[0] ? 1.0f : (float) z[1];
    else return false;
    return true;
}

Liste bauen()
{
    Liste l;
    for (auto zeile : teile(presetText, '\n'))
    {
        if (zeile.empty() || zeile.front() == '#') continue;
        const auto f = teile(zeile, '|');
        std::vector<float> w(paramZahl + 2 * kurvenPunkte);
        for (int i = 0; i < paramZahl; ++i) w[(size_t) i] = parameter[i].standard;
        bool gut = f.size() == 5 && (f[1] == "given" || f[1] == "designed") && umriss(f[2], &w[paramZahl]) &&
                   umriss(f[3], &w[paramZahl + kurvenPunkte]);
        int gelistet = 0;
        for (auto paar : woerter(gut ? f[4] : std::string_view{}))
        {
            const size_t gl = paar.find('=');
            const int p = gl == std::string_view::npos ? -1
                                                       : vyxquib::paramSuchen(std::string(paar.substr(0, gl)).c_str(), parameter, paramZahl);
            float v = 0;
            if (p < 0 || !vyxquib::zahlLesen(paar.substr(gl + 1), v) || v < parameter[p].min || v > parameter[p].max)
            {
                gut = false;
                break;
            }
            w[(size_t) p] = v;
            ++gelistet;
        }
        if (!gut)
        {
            l.fehler.emplace_back(zeile);
            continue;
        }
        l.namen.emplace_back(f[0]);
        l.werte.push_back(std::move(w));
        l.entworfen.push_back(f[1] == "designed");
        l.gelistet.push_back(gelistet);
    }
    for (size_t i = 0; i < l.namen.size(); ++i)
        l.zeilen.push_back({l.namen[i].c_str(), paramZahl, l.werte[i].data(), l.werte[i].data() + paramZahl});
    return l;
}

const Liste& liste()
{
    static const Liste l = bauen();
    return l;
}
} // namespace

void kosinusUmriss(float* ziel, int h, float tiefe, float phase)
{
    for (int k = 0; k < kurvenPunkte; ++k)
        ziel[k] = tiefe * 0.5f * std::cos(((float) k * (float) h * 0.0625f + phase) * 6.2831855f) + 0.5f;
}

void zufallsUmriss(float* ziel, unsigned saat, float streuung)
{
    uint32_t x = (uint32_t) saat * 93762557u + 87628868u;
    for (int k = 0; k < kurvenPunkte; ++k)
    {
        const float z = ((float) (x >> 8) * 1.1920929e-7f - 1.0f) * streuung * 0.5f + 0.5f;
        ziel[k] = std::fmin(1.0f, std::fmax(0.0f, z));
        x = x * 1664525u + 1013904223u;
    }
}

void kammUmriss(float* ziel, float tief, int zaehne)
{
    const int z = std::max(1, 16 / std::max(1, zaehne));
    ziel[0] = 1.0f;
    for (int k = 1; k < kurvenPunkte; ++k) ziel[k] = k % z == 0 ? 1.0f : tief;
}

int glimmetPresetZahl() { return (int) liste().zeilen.size(); }
const PresetZeile& glimmetPreset(int i) { return liste().zeilen[(size_t) i]; }
bool glimmetPresetEntworfen(int i) { return liste().entworfen[(size_t) i]; }
int glimmetPresetListe(int i) { return liste().gelistet[(size_t) i]; }
const std::vector<std::string>& glimmetPresetFehler() { return liste().fehler; }

int GlimmetInstrument::presetAnzahl() { return glimmetPresetZahl(); }

const PresetZeile* GlimmetInstrument::presetInfo(int i)
{
    const int n = glimmetPresetZahl();
    if (n == 0) return nullptr;
    return &glimmetPreset(std::clamp(i, 0, n - 1));
}

} // namespace glimmet
