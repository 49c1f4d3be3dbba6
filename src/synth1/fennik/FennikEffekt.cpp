/*
 * Drives a plate model with stereo audio and blends its output with the dry signal. Setters store
 * values in atomics and mark one bit per parameter; the audio call collects those bits before each
 * stretch of at most 1024 samples, passes the changed values on and then computes the samples.
 * Drive and mix stay here as ramps, while the other sound parameters go to the plate pair. A root
 * note, when set, replaces the tune value by the nearest octave of its pitch class.
 */
#include "FennikEffekt.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include "synth1/blech/BlechModell.h"
#include "modul/PresetText.h"

namespace vyxquib
{
namespace
{
#include "FennikPresets.inc"

constexpr int paramZahl = 12;
// The order has to match the rows of fennikParameter, and each value is also the bit number in
// schmutz.
enum FennikParam { pTune, pShape, pProfile, pBloom, pDecay, pTone, pSpot, pWidth, pDrive, pMix, pVol, pEco };

const ParamInfo fennikParameter[paramZahl] = {
    {"tune", "Tune", 40, 110, 70, 2, "Hz"},
    {"shape", "Shape", 0, 1, 0, 1, "%"},
    {"profile", "Profile", 0, 1, 0, 0.5f, "%"},
    {"bloom", "Bloom", 0, 1, 0.6f, 1, "%"},
    {"decay", "Decay", 300, 60000, 8000, 5, "ms"},
    {"tone", "Tone", 0, 1, 0.7f, 1, "%"},
    {"spot", "Spot", 0, 1, 0.5f, 1, "%"},
    {"width", "Width", 0, 1, 0.6f, 1, "%"},
    {"drive", "Drive", -24, 24, 0, 1, "dB"},
    {"mix", "Mix", 0, 1, 1, 1, "%"},
    {"vol", "Volume", -36, 6, 0, 1, "dB"},
    {"eco", "Eco", 0, 1, 0, 1, ""},
};

const PresetText& presets()
{
    // Built on the first call; the constructor makes that call, so the table exists before audio
    // runs.
    static const PresetText tabelle(fennikPresetText, fennikParameter, paramZahl, paramZahl, paramZahl - 1);
    return tabelle;
}

inline double klemme(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Linear ramp of 480 steps, advanced once per sample, so that gain changes make no clicks. A new
// target during a ramp starts another 480 steps from the value reached so far.
struct Rampe
{
    double wert = 0, ziel = 0, schritt = 0;
    int32_t rest = 0;

    void setze(double z, bool sofort)
    {
        ziel = z;
        if (sofort)
        {
            wert = z;
            rest = 0;
            schritt = 0;
        }
        else
        {
            schritt = (z - wert) / 480.0;
            rest = 480;
        }
    }
    void weiter()
    {
        if (rest <= 0) return;
        wert += schritt;
        // The last step lands on the target itself, so rounding errors of the 480 additions do not
        // remain.
        if (--rest == 0) wert = ziel;
    }
};

class FennikImpl final : public FennikEffekt
{
public:
    FennikImpl()
    {
        presets();
        for (int i = 0; i < paramZahl; ++i) werte[i].store(fennikParameter[i].standard);
        // Twelve set bits, one for each parameter, make the first block apply the whole table.
        schmutz.store(0xFFFu);
        paar.setze(tor, 0);
    }

    const char* name() override { return "Vyx Fennik"; }
    int paramAnzahl() override { return paramZahl; }
    // Callers pass valid indices; a stray one still lands on a real row.
    const ParamInfo* paramInfo(int i) override { return &fennikParameter[std::clamp(i, 0, paramZahl - 1)]; }
    // The next parameter pass that finds a change sets drive and mix at once instead of ramping; a
    // pass without changes leaves the flag standing.
    void vorbereiten(int) override { sprung = true; }

    void setzeParam(int i, float v) override
    {
        if (i < 0 || i >= paramZahl) return;
        const ParamInfo& p = fennikParameter[i];
        if (!std::isfinite(v)) v = p.standard;
        v = std::clamp(v, p.min, p.max);
        // The value goes in before its bit is set, so a reader that sees the bit also finds the
        // new value.
        werte[i].exchange(v);
        schmutz.fetch_or(1u << i);
    }

    void verarbeite(float* l, float* r, int n) override
    {
        // Changes also take effect inside long buffers: 2500 samples run as 1024, 1024 and 452,
        // each after its own parameter pass.
        for (int start = 0; start < n; start += 1024)
        {
            const int stueck = std::min(1024, n - start);
            parameterAnwenden();
            blockRechnen(l + start, r + start, stueck);
        }
    }

    void leeren() override
    {
        paar.voll.leeren();
        paar.spar.leeren();
        paar.zaehlerNeu(0);
    }

    int presetAnzahl() override { return presets().zeilen(); }
    const PresetInfo* presetInfo(int row) override { return presets().info(std::clamp(row, 0, presets().zeilen() - 1)); }
    void presetLaden(int row) override
    {
        // A row out of range leaves the sound as it is, whereas presetInfo clamps to a real row.
        if (row < 0 || row >= presets().zeilen()) return;
        const PresetInfo* p = presets().info(row);
        for (int i = 0; i < p->anzahl && i < paramZahl; ++i) setzeParam(i, p->werte[i]);
    }
    int paramIndex(const char* id) override
    {
        if (!id) return -1;
        for (int i = 0; i < paramZahl; ++i)
            if (std::strcmp(id, fennikParameter[i].id) == 0) return i;
        return -1;
    }

    void setzeGrundton(int note, float cent) override
    {
        if (note < 0) taste.store(-1);
        else
        {
            // Cents are stored before the key and the tune bit comes last, so the pass that takes
            // the bit finds both. Note 69 is kept as pitch class 9.
            centVersatz.store(std::isfinite(cent) ? cent : 0.0f);
            taste.store(note % 12);
        }
        schmutz.fetch_or(1u << pTune);
    }
    double wirksameStimmung() override { return stimmung.load(); }

private:
    double gestimmt(double tuneWert) const
    {
        const int k = taste.load();
        if (k < 0) return tuneWert;
        // Pitch class 9 gives 440 Hz; the others follow in equal temperament, shifted by the
        // cents.
        const double w = 440.0 * std::pow(2.0, (k - 9) / 12.0 + centVersatz.load() / 1200.0);
        const double c = klemme(tuneWert, 40, 107);
        double best = -1, abstand = 1e300;
        // Tries the octaves of w and keeps the one closest to the tune value in log frequency. For
        // pitch class 5 (349.2 Hz) and tune 70, both 43.7 and 87.3 lie in range; 87.3 wins with
        // 0.32 octaves against 0.68. The range of 40 to 107 Hz spans more than an octave, so a
        // normal pitch finds a candidate.
        for (int j = -8; j <= 8; ++j)
        {
            const double kand = w * std::ldexp(1.0, j);
            if (kand < 40 || kand > 107) continue;
            const double d = std::fabs(std::log2(kand / c));
            if (d < abstand)
            {
                abstand = d;
                best = kand;
            }
        }
        return best > 0 ? best : w;
    }

    void senden(int i)
    {
        const double v = werte[i].load();
        switch (i)
        {
            case pTune:
            {
                const double f = gestimmt(v);
                stimmung.store(f);
                paar.setze(tune, f);
                break;
            }
            case pShape: paar.setze(shape, v); break;
            case pProfile: paar.setze(profile, v); break;
            case pBloom: paar.setze(bloom, v); break;
            case pDecay: paar.setze(decay, v); break;
            case pTone: paar.setze(tone, v); break;
            case pSpot: paar.setze(schlagPosition, klemme(v, 0, 1)); break;
            case pWidth: paar.setze(width, v); break;
            // The plate runs 7 above the displayed volume, so a setting of 0 arrives as 7.
            case pVol: paar.setze(vol, v + 7.0); break;
            default: break;
        }
    }

    void parameterAnwenden()
    {
        // Taking and clearing all bits in one step keeps a change that arrives during this pass
        // for the next one.
        const uint32_t m = schmutz.exchange(0u);
        if (m == 0) return;
        // Drive and mix lie inside this range too, but senden ignores them; they are handled
        // below.
        for (int i = 0; i <= pVol; ++i)
            if (m & (1u << i)) senden(i);
        if (m & (1u << pDrive))
        {
            const double d = klemme(werte[pDrive].load(), -24, 24);
            // The 0.5 turns the sum of both channels into their mean at 0 dB; +6 dB gives about
            // 0.998.
            antrieb.setze(0.5 * std::pow(10.0, d / 20.0), sprung);
        }
        if (m & (1u << pMix))
        {
            const double mx = werte[pMix].load();
            double tr, na;
            // The ends are set by hand because the cosine of a rounded pi / 2 is not exactly zero.
            // Between them the powers add up to one: a mix of 0.5 gives 0.707 for each path.
            if (mx <= 0) tr = 1, na = 0;
            else if (mx >= 1) tr = 0, na = 1;
            else
            {
                tr = std::cos(mx * 3.14159265358979323846 / 2);
                na = std::sin(mx * 3.14159265358979323846 / 2);
            }
            trocken.setze(tr, sprung);
            nass.setze(na, sprung);
        }
        if (m & (1u << pEco))
        {
            const bool e = werte[pEco].load() > 0.5f;
            if (e != paar.ecoAktiv)
            {
                paar.ecoAktiv = e;
                paar.aktiv().leeren();
                paar.zaehlerNeu(0);
            }
            // After an eco change the plate parameters are all sent again, whether or not their
            // own bits were set.
            for (int i : {pTune, pShape, pProfile, pBloom, pDecay, pTone, pSpot, pWidth, pVol}) senden(i);
        }
        sprung = false;
    }

    // Linear up to 0.95, then a tanh that continues with the same slope and approaches 1.0: an
    // input of 1.0 gives 0.95 + 0.05 * tanh(1) = 0.988.
    static float weichesKnie(double h)
    {
        const double l = klemme(h, -0.95, 0.95);
        // Inside the knee the tanh term is +0 (l + 0.0 keeps a -0 turning +0, as it did).
        if (h == l) return (float) (l + 0.0);
        return (float) (l + 0.05 * std::tanh((h - l) / 0.05));
    }

    void blockRechnen(float* l, float* r, int n)
    {
        BlechModell& m = paar.aktiv();
        for (int i = 0; i < n; ++i)
        {
            antrieb.weiter();
            trocken.weiter();
            nass.weiter();
            // Broken input samples count as silence.
            const double xl = std::isfinite(l[i]) ? l[i] : 0.0;
            const double xr = std::isfinite(r[i]) ? r[i] : 0.0;
            // The plate hears one driven mono sum; the dry path below keeps the two channels apart
            // and undriven.
            m.eingabe = std::tanh((xl + xr) * antrieb.wert);
            m.schritt();
            l[i] = weichesKnie(nass.wert * m.links + trocken.wert * xl);
            r[i] = weichesKnie(nass.wert * m.rechts + trocken.wert * xr);
        }
    }

    std::atomic<int32_t> taste{-1};
    std::atomic<float> centVersatz{0};
    std::atomic<double> stimmung{70.0};
    std::atomic<float> werte[paramZahl];
    // Bit i is set when parameter i waits to be applied.
    std::atomic<uint32_t> schmutz{0};
    BlechPaar paar;
    Rampe antrieb, trocken, nass;
    bool sprung = true;
};
} // namespace

std::unique_ptr<FennikEffekt> fennikErzeugen() { return std::make_unique<FennikImpl>(); }

} // namespace vyxquib
