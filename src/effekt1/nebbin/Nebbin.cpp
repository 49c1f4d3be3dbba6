/*
 * Sets up the sample processor once per block from the stored parameters and the chosen scale,
 * then runs the audio through it one sample at a time. Meanwhile it watches the processor's frame
 * counter: as a frame starts it takes stock of the input energy, and just before the processor
 * reads its gain sums it replaces them. Mute and a soft ceiling act on the finished mix. A reset
 * keeps the parameters and the outside scale, but makes the next block send its scale again.
 */
#include "Nebbin.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "NebbinSkalen.h"
#include "modul/ParamZeile.h"
#include "modul/DenormalSperre.h"

namespace vyxquib
{

Nebbin::Nebbin() : block(std::make_unique<NebbinBlock>())
{
    for (int i = 0; i < NebbinParameter::anzahl; ++i) werte[i] = NebbinParameter::zeile(i).info.standard;
    block->anfangswerte();
    zuruecksetzen();
}

void Nebbin::setzeParam(int i, float v)
{
    if (i < 0 || i >= NebbinParameter::anzahl) return;
    if (!std::isfinite(v)) return;   // a NaN would otherwise reach every partial
    const auto& p = NebbinParameter::zeile(i).info;
    werte[i] = std::clamp(v, p.min, p.max);
}

int Nebbin::anzeigeWerte(int32_t* ziel, int max)
{
    if (!ziel || max <= 0) return 0;
    const int n = std::min(max, statusZahl);
    // Copied bit for bit, so the reader has to reinterpret the integers as floats, not convert
    // them.
    std::memcpy(ziel, anzeige, sizeof(float) * (size_t) n);
    return n;
}

const PresetInfo* Nebbin::presetInfo(int i)
{
    // One record per thread, overwritten by the next call on that thread. The index is not checked
    // here and must lie within 0..71.
    thread_local PresetInfo info{};
    const auto& z = NebbinPresets::zeile(i);
    info = {z.name, z.kategorie, z.beschreibung, z.werte, 11};
    return &info;
}

void Nebbin::presetLaden(int i)
{
    if (i < 0 || i >= NebbinPresets::anzahl) return;
    const auto& z = NebbinPresets::zeile(i);
    // Indices 11 to 13 (folgen, stumm, octave) keep their values when a preset is loaded.
    for (int k = 0; k < 11; ++k) setzeParam(k, z.werte[k]);
}

int Nebbin::paramIndex(const char* id)
{
    return paramSuchen(id, NebbinParameter::anzahl, [](int i) -> const ParamInfo& { return NebbinParameter::zeile(i).info; });
}

int Nebbin::paramArt(int i)
{
    return (i >= 0 && i < NebbinParameter::anzahl) ? NebbinParameter::zeile(i).art : 0;
}

int Nebbin::skalaZahl() const { return NebbinSkalen::zeilen; }
const char* Nebbin::skalaName(int index) const { return NebbinSkalen::name(index); }
int Nebbin::skalaFamilie(int index) const { return NebbinSkalen::familie(index); }
const float* Nebbin::skalaCent(int index, int* anzahl) const { return NebbinSkalen::cent(index, anzahl); }
int Nebbin::familienZahl() const { return NebbinSkalen::familien; }
const char* Nebbin::familienName(int index) const { return NebbinSkalen::familienName(index); }

void Nebbin::setzeSkala(int grundtonNote, const float* cent, int anzahl, double versatzCent)
{
    if (anzahl < 0 && cent == nullptr)
    {
        fremd.aktiv.store(false);
        return;
    }
    if (cent == nullptr || anzahl <= 0 || anzahl > 128) return;
    float kopie[128];
    int n = 0;
    for (int i = 0; i < anzahl; ++i) kopie[n++] = cent[i];
    int start = 0;
    // A leading 0 is the root, which the quantiser tests by itself: 0, 700, 1200 is stored as 700,
    // 1200. The last entry later serves as the period.
    if (n >= 2 && kopie[0] == 0.0f) start = 1;
    float vorher = 0.0f;
    for (int i = start; i < n; ++i)
    {
        // not above 0 or not strictly rising (NaN included): refused
        if (!(kopie[i] > vorher)) return;
        if (!std::isfinite(kopie[i])) return;
        vorher = kopie[i];
    }
    double v = std::isfinite(versatzCent) ? std::clamp(versatzCent, -1200.0, 1200.0) : 0.0;
    // Rounded to thousandths of a cent, so offsets that round alike pass blockAnfang's bitwise
    // comparison as the same scale.
    v = std::floor(v * 1000.0 + 0.5) / 1000.0;

    const uint32_t s = fremd.sequenz.load(std::memory_order_relaxed);
    // An odd number marks a write under way, the next even one publishes it. This works for one
    // writer at a time.
    fremd.sequenz.store(s + 1, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_release);
    fremd.anzahl = n - start;
    fremd.grundton = grundtonNote;
    fremd.versatzCent = v;
    for (int i = start; i < n; ++i) fremd.cent[i - start] = kopie[i];
    fremd.aktiv.store(true, std::memory_order_relaxed);
    fremd.sequenz.store(s + 2, std::memory_order_release);
}

void Nebbin::zuruecksetzen()
{
    block->anfangswerte();
    frisch = true;
    skalaVersion = 1;
    stummZustand = -1;
    stummAktuell = stummZiel = stummSchritt = stummRest = 0;
    frameEnergie = huelle = summeQuadrat = 0;
    seitFrameProben = stilleProben = 0;
    gesendet = AktiveSkala{};
}

void Nebbin::blockAnfang()
{
    using namespace NebbinParameter;
    auto& b = *block;
    b.frost = werte[frost];
    b.raster = werte[raster];
    b.glide = werte[glide];
    b.mix = werte[mix];
    b.nebel = werte[nebel];
    b.dichte = werte[dichte];
    b.lock = werte[lock];
    b.pegel = werte[pegel];
    b.hold = werte[hold];
    b.oktave = werte[octave];

    AktiveSkala wahl;
    bool gewaehlt = false;
    if (werte[folgen] >= 0.5f && fremd.aktiv.load(std::memory_order_relaxed))
    {
        const uint32_t s1 = fremd.sequenz.load(std::memory_order_acquire);
        if ((s1 & 1u) == 0)
        {
            wahl.anzahl = fremd.anzahl;
            wahl.grundton = fremd.grundton;
            wahl.versatzCent = fremd.versatzCent;
            const int n = std::clamp((int) wahl.anzahl, 0, 128);
            for (int i = 0; i < n; ++i) wahl.cent[i] = fremd.cent[i];
            std::atomic_thread_fence(std::memory_order_acquire);
            if (fremd.sequenz.load(std::memory_order_relaxed) == s1 && wahl.anzahl >= 1 && wahl.anzahl <= 128) gewaehlt = true;
        }
        // If the copy clashed with a write, the scale sent last stays in use, so pitches do not
        // jump to the table's scale for one block.
        if (!gewaehlt && !frisch && gesendet.anzahl >= 1)
        {
            wahl = gesendet;
            gewaehlt = true;
        }
    }
    if (!gewaehlt)
    {
        const int zeile = std::clamp((int) std::floor(werte[skala] + 0.5f), 0, NebbinSkalen::zeilen - 1);
        int n = 0;
        const float* c = NebbinSkalen::cent(zeile, &n);
        n = std::clamp(n, 0, 128);
        wahl.anzahl = n;
        wahl.grundton = (int) std::floor(werte[grundton] + 0.5f) + 60;
        wahl.versatzCent = 0;
        for (int i = 0; i < n; ++i) wahl.cent[i] = c[i];
    }

    bool anders = frisch || wahl.anzahl != gesendet.anzahl || wahl.grundton != gesendet.grundton
                  || std::memcmp(&wahl.versatzCent, &gesendet.versatzCent, sizeof(double)) != 0;
    if (!anders)
        anders = std::memcmp(wahl.cent, gesendet.cent, sizeof(float) * (size_t) std::clamp((int) wahl.anzahl, 0, 128)) != 0;
    if (anders)
    {
        const int n = std::clamp((int) wahl.anzahl, 0, 128);
        b.skalaAnzahl = n;
        b.skalaPeriode = n > 0 ? wahl.cent[n - 1] : 0.0;
        for (int i = 0; i < 128; ++i) b.skalaStufen[i] = i < n ? wahl.cent[i] : 0.0f;
        // A new version makes the partials' stamps stale, so the next frame quantises them again.
        skalaVersion += 1;
        b.skalaVersion = skalaVersion;
        // Cents above note 60: root 62 with an offset of 25 gives 2 * 100 + 25 = 225.
        b.grundVersatz = std::clamp((wahl.grundton - 60) * 100.0 + wahl.versatzCent, -12000.0, 12000.0);
        gesendet = wahl;
    }

    const int m = werte[stumm] >= 0.5f ? 1 : 0;
    if (frisch)
    {
        stummZustand = m;
        stummAktuell = stummZiel = m;
        stummRest = 0;
    }
    else if (m != stummZustand)
    {
        stummZustand = m;
        stummZiel = m;
        stummRest = 960;
        // Starts from the present level, so a switch flipped halfway turns round there. The ramp
        // lasts 960 samples, 20 ms at 48 kHz.
        stummSchritt = (m - stummAktuell) / 960.0;
    }
    frisch = false;
}

void Nebbin::lautheitsSchritt()
{
    auto& b = *block;
    double d = 1;
    // After 14400 silent samples, partials that are not frozen fade faster, increasingly so over
    // the next 24000. With u = 1 and z = 0 a frame multiplies them by exp(-1024 / 16800), about
    // 0.941.
    if (!(b.frameFrost > 0.5) && stilleProben > 14400)
    {
        const double u = std::clamp((stilleProben - 14400) / 24000.0, 0.0, 1.0);
        const double z = std::clamp(b.kontrolle[6], 0.0, 1.0);
        d = std::exp(-1024.0 * u / ((0.35 * z + 0.35) * 48000.0));
        for (auto& t : b.ton)
            if (t.aktiv > 0.5) t.gehalten *= d;
    }
    // Energy falls with the square of the amplitude factors. While frozen it stands still, taking
    // a start value from the partials if it is empty.
    if (!(b.frameFrost > 0.5))
        huelle = std::max(frameEnergie, huelle * b.frameDecay * b.frameDecay * d * d);
    else if (huelle <= 1e-24 && b.summeB > 0)
        huelle = std::min(0.25, b.summeB);
    const double q = std::sqrt(std::max(0.25, b.summeA / std::max(b.summeB, 1e-30)));
    double G1 = 0, G2 = 0;
    for (const auto& t : b.ton)
    {
        if (!(t.aktiv > 0.5)) continue;
        // gewichtet dates from before the decay above, so d is applied here too.
        const double v = d * t.gewichtet * t.dichteGain;
        G1 += v;
        G2 += v * v;
    }
    if (G2 > 1e-24)
    {
        // An effective partial count: four equal ones give (4v)^2 / (4v^2) = 4, which makes the
        // divisor below 1.08.
        const double m = std::clamp(G1 * G1 / G2, 1.0, 64.0);
        const double o = std::min(std::pow(0.65 / std::max(0.01, std::pow(10.0, b.pegel / 20.0)), 2.0), huelle);
        const double gain = std::min(std::sqrt(std::max(0.0, o) / G2) / ((std::sqrt(m) - 1) * 0.08 + 1), 1.0 / q);
        // The processor's next step computes 1 / sqrt(summeA / summeB), so this pair makes it
        // return gain: 0.5 stores 0.25, the ratio is 4 and the result 0.5.
        b.summeA = 1;
        b.summeB = std::max(1e-24, gain * gain);
    }
}

void Nebbin::verarbeite(float* links, float* rechts, int n)
{
    if (!links || !rechts || n <= 0) return;
    DenormalSperre sperre;
    blockAnfang();
    auto& b = *block;
    for (int i = 0; i < n; ++i)
    {
        float l = links[i], r = rechts[i];
        // a non-finite sample would poison the analysis ring and every partial for good
        if (!std::isfinite(l)) l = 0.0f;
        if (!std::isfinite(r)) r = 0.0f;
        const double mono = (l + (double) r) * 0.5;
        summeQuadrat += mono * mono;
        ++seitFrameProben;
        if (std::abs(mono) > 3e-6) stilleProben = 0;
        else stilleProben = std::min(stilleProben + 1, 10000000);

        const double vorher = b.frameStufe;
        b.schritt(l, r);
        const double nachher = b.frameStufe;
        if (vorher < 0.5 && nachher > 0.5)
        {
            const int c = (int) std::clamp(b.framePeaks, 0.0, 64.0);
            double S = 0;
            for (int k = 0; k < c; ++k) S += b.spitzen[k].amplitude * b.spitzen[k].amplitude;
            // Twice the mean square is a sine's squared amplitude, which makes it comparable with
            // the summed squares of the peaks.
            const double I = seitFrameProben > 0 ? 2.0 * summeQuadrat / seitFrameProben : 0.0;
            frameEnergie = c < 1 ? 0.0 : std::max(I, S);
            summeQuadrat = 0;
            seitFrameProben = 0;
        }
        // The counter passes from 292 to 293 after the last density step and before the gain step;
        // the sums are complete and still unread just then.
        if (vorher < 292.5 && nachher > 292.5) lautheitsSchritt();

        if (stummRest > 0)
        {
            stummAktuell += stummSchritt;
            stummRest -= 1;
            if (stummRest <= 0) stummAktuell = stummZiel;
        }
        double ol = l * (1.0 - stummAktuell), orr = r * (1.0 - stummAktuell);
        const double p = std::max(std::abs(ol), std::abs(orr));
        if (p > 0.6)
        {
            // One factor for both channels keeps the stereo balance. Peaks level off towards 0.86:
            // p = 1 becomes about 0.837.
            const double k = (0.6 + 0.26 * std::tanh((p - 0.6) / 0.26)) / p;
            ol *= k;
            orr *= k;
        }
        links[i] = (float) ol;
        rechts[i] = (float) orr;
    }
    std::memcpy(anzeige, b.status, sizeof anzeige);
}

} // namespace vyxquib
