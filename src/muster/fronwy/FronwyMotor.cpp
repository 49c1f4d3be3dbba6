/*
 * Turns parameters, scale and host position into note events on five levels. For each block
 * renderEreignisse copies the atomic parameters and cut masks into a FronwyWerte, finds the steps
 * that start in the segment, asks entscheide whether and how each one sounds, lets quantisiere
 * turn its pitch step into note and bend, and queues the note in aus. entscheide is static and
 * reads nothing but its arguments, so the same inputs give the same answer in playback and on the
 * page.
 */
#include "FronwyMotor.h"

#include <algorithm>
#include <cmath>

namespace vyxmuster
{
namespace
{
using vyxquib::ParamInfo;

// Row order must follow the Param enum, because one index addresses this table and werte alike.
// The level, on and octave rows must stay consecutive, as they are reached as pLvl0 + e and so on.
constexpr ParamInfo zeilenTabelle[FronwyMotor::paramZahl] = {
    {"rate", "Rate", 0, 5, 1, 1, ""},
    {"series", "Series", 0, 3, 0, 1, ""},
    {"cell", "Cell", 1, 5, 1, 1, "st"},
    {"start", "Start", 0, 255, 0, 1, "st"},
    {"cycle", "Cycle", 0, 6, 0, 1, ""},
    {"vary", "Vary", 0, 2, 0, 1, ""},
    {"focus", "Focus", 0, 4, 1, 1, ""},
    {"spread", "Spread", 1, 6, 1.6f, 1, ""},
    {"lvl0", "Level x1", 0, 100, 100, 1, "%"},
    {"lvl1", "Level x1/2", 0, 100, 90, 1, "%"},
    {"lvl2", "Level x1/4", 0, 100, 80, 1, "%"},
    {"lvl3", "Level x1/8", 0, 100, 70, 1, "%"},
    {"lvl4", "Level x1/16", 0, 100, 60, 1, "%"},
    {"on0", "On x1", 0, 1, 1, 1, ""},
    {"on1", "On x1/2", 0, 1, 1, 1, ""},
    {"on2", "On x1/4", 0, 1, 1, 1, ""},
    {"on3", "On x1/8", 0, 1, 1, 1, ""},
    {"on4", "On x1/16", 0, 1, 1, 1, ""},
    {"oct0", "Oct x1", -3, 3, 0, 1, "oct"},
    {"oct1", "Oct x1/2", -3, 3, 0, 1, "oct"},
    {"oct2", "Oct x1/4", -3, 3, -1, 1, "oct"},
    {"oct3", "Oct x1/8", -3, 3, -1, 1, "oct"},
    {"oct4", "Oct x1/16", -3, 3, -2, 1, "oct"},
    {"range", "Range", 3, 36, 14, 1, "st"},
    {"fold", "Fold", 0, 2, 0, 1, ""},
    {"root", "Root", -12, 12, 0, 1, "st"},
    {"gate", "Gate", 5, 200, 80, 1, "%"},
    {"tilt", "Gate Tilt", -100, 100, 0, 1, "%"},
    {"accent", "Accent", 0, 100, 40, 1, "%"},
    {"swing", "Swing", 0, 66, 0, 1, "%"},
    {"rests", "Rests", 0, 90, 0, 1, "%"},
    {"seed", "Seed", 0, 999, 1, 1, ""},
    {"vel", "Velocity", 20, 127, 96, 1, ""},
    {"jitter", "Jitter", 0, 50, 0, 1, "%"},
    {"travel", "Travel", 0, 4, 0, 1, ""},
    {"tbars", "Travel Bars", 0, 5, 2, 1, ""},
    {"tshape", "Travel Shape", 0, 2, 0, 1, ""},
    {"out", "Out", 0, 1, 0, 1, ""},
};

constexpr int reiseTakte[6] = {1, 2, 4, 8, 16, 32};

int gerundet(float v) { return (int) std::lround(v); }

uint32_t mischP(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    return v;
}

uint32_t mischQ(uint32_t v)
{
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    return v;
}
} // namespace

const ParamInfo* FronwyMotor::zeilen() { return zeilenTabelle; }

const char* const* FronwyMotor::auswahl(int i)
{
    static const char* const rate[] = {"1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32", nullptr};
    static const char* const series[] = {"Bin", "Ter", "Wide", "Quat", nullptr};
    static const char* const cycle[] = {"Inf", "16", "32", "64", "128", "256", "512", nullptr};
    static const char* const vary[] = {"Off", "Flip", "Climb", nullptr};
    static const char* const an[] = {"Off", "On", nullptr};
    static const char* const fold[] = {"Mirror", "Wrap", "Clip", nullptr};
    static const char* const tbars[] = {"1", "2", "4", "8", "16", "32", nullptr};
    static const char* const tshape[] = {"Tri", "Up", "Down", nullptr};
    static const char* const out[] = {"MPE", "Single", nullptr};
    if (i >= pOn0 && i < pOn0 + 5) return an;
    switch (i)
    {
        case pRate: return rate;
        case pSeries: return series;
        case pCycle: return cycle;
        case pVary: return vary;
        case pFold: return fold;
        case pTbars: return tbars;
        case pTshape: return tshape;
        case pOut: return out;
        default: return nullptr;
    }
}

bool FronwyMotor::istGanzzahlig(int i)
{
    return (i >= 0 && i <= 5) || (i >= 13 && i <= 25) || i == 31 || i == 32 || (i >= 35 && i <= 37);
}

FronwyMotor::FronwyMotor()
{
    for (int i = 0; i < paramZahl; ++i)
        werte[i].store(zeilenTabelle[i].standard);
    for (int e = 0; e < 5; ++e)
    {
        schnitte[e].store(0);
        // -1 stands for no step played yet, as 0 is a real step.
        letzterSchritt[e].store(-1);
        treffer[e].store(0);
    }
}

void FronwyMotor::setzeParam(int i, float v)
{
    // The finite test is needed because std::clamp would let NaN through.
    if (i < 0 || i >= paramZahl || !std::isfinite(v))
        return;
    werte[i].store(std::clamp(v, zeilenTabelle[i].min, zeilenTabelle[i].max), std::memory_order_relaxed);
}

void FronwyMotor::setzeGrundskala(int g)
{
    // The second modulo keeps negative roots inside the octave: -1 gives 11, so note 71.
    const int grundton = 60 + ((g % 12) + 12) % 12;
    // Set directly only when wechsel does not take the change; a kept one reaches skala through
    // renderEreignisse.
    if (!wechsel.grundMerken(true, grundton))
        skala.grundskala(grundton);
}

void FronwyMotor::setzeSkala(int g, const float* cent, int zahl, float periodeCent, double a4Hz)
{
    if (!wechsel.skalaMerken(g, cent, zahl, periodeCent, a4Hz))
        skala.setzen(g, cent, zahl, periodeCent, a4Hz);
}

FronwyWerte FronwyMotor::schnappschuss(bool anzeige) const
{
    FronwyWerte w;
    const auto p = [this](int i) { return gerundet(param(i)); };
    w.rate = p(pRate); w.series = p(pSeries); w.cell = p(pCell); w.start = p(pStart);
    w.cycle = p(pCycle); w.vary = p(pVary);
    for (int e = 0; e < 5; ++e)
    {
        w.lvl[e] = p(pLvl0 + e);
        w.on[e] = p(pOn0 + e);
        w.oct[e] = p(pOct0 + e);
        w.cut[e] = schnitt(e) & 0xFFFFu;
    }
    w.range = p(pRange); w.fold = p(pFold); w.root = p(pRoot); w.gate = p(pGate); w.tilt = p(pTilt);
    w.accent = p(pAccent); w.swing = p(pSwing); w.rests = p(pRests); w.seed = p(pSeed); w.vel = p(pVel);
    w.jitter = p(pJitter); w.tbars = p(pTbars); w.tshape = p(pTshape); w.out = p(pOut);
    w.focus = param(pFocus); w.spread = param(pSpread); w.travel = param(pTravel);
    w.viertelProTakt = anzeige ? aus.taktAnzeige() : aus.viertelProTakt();
    return w;
}

// Feeds in both halves of the position, so steps beyond 32 bits still count. salz separates the
// draws of one step: 1 for weight, 2 for rests, 3 for jitter.
uint32_t FronwyMotor::stufenHash(uint32_t seed, uint32_t ebene, int64_t u, uint32_t salz)
{
    const auto uu = (uint64_t) u;
    const uint32_t x = seed * 0x9E3779B1u + salz * 0xC2B2AE35u + ebene * 0x85EBCA6Bu + 0x01234567u;
    const uint32_t a = mischP(x);
    const uint32_t b = mischP((uint32_t) uu + 0x7F4A7C15u);
    const uint32_t d = mischQ(a ^ b);
    const uint32_t e = mischP((uint32_t) (uu >> 32) + 0x2545F491u);
    const uint32_t f = mischQ(d ^ e);
    return f ^ (f >> 16);
}

// Weight falls linearly with the distance from the focus and reaches 0 at distance spread. Focus
// 1, spread 1.6 and default levels give x1 0.375 * 100 * 10 = 375, x1/2 900, x1/4 300 and the
// others 0.
void FronwyMotor::ebenenGewichte(const FronwyWerte& w, double t, int* gewicht, double* fokus)
{
    double f = w.focus;
    if (w.travel > 0.0)
    {
        // Needs a bar length above 0. With tbars 2 and four quarters per bar the period is 16, so
        // t = 4 has phase 0.25, where the triangle crosses 0.
        const double periode = reiseTakte[std::clamp(w.tbars, 0, 5)] * w.viertelProTakt;
        const double x = t / periode;
        const double ph = x - std::floor(x);
        double form;
        if (w.tshape == 1)
            form = 2.0 * ph - 1.0;
        else if (w.tshape == 2)
            form = 1.0 - 2.0 * ph;
        else
            form = ph < 0.5 ? 4.0 * ph - 1.0 : 3.0 - 4.0 * ph;
        f = w.travel * form + w.focus;
    }
    const double fe = std::clamp(f, 0.0, 4.0);
    if (fokus)
        *fokus = fe;
    const double sp = std::max(1.0, w.spread);
    for (int i = 0; i < 5; ++i)
        gewicht[i] = w.on[i] == 0 ? 0
                                  : (int) std::lround(std::max(0.0, 1.0 - std::fabs(i - fe) / sp) * w.lvl[i] * 10.0);
}

// For a valid step, pitch, weight and gate are filled in before the first test that can silence
// it, because anzeigeJson also shows the pitch of silent steps.
Entscheidung FronwyMotor::entscheide(const FronwyWerte& w, int e, int64_t j)
{
    Entscheidung x;
    if (j < 0 || e < 0 || e > 4)
        return x;
    const double L = (double) (1 << e) * fronwySchritt[std::clamp(w.rate, 0, 5)];
    // Swing delays odd steps by up to 0.33 of a step (66 / 200). renderEreignisse repeats this
    // formula, and the two must agree.
    double t = (double) j * L;
    if (j % 2 != 0)
        t += w.swing * L / 200.0;
    x.zeit = t;
    x.laenge = L;

    int64_t u = j + (w.start >> e);
    const int64_t c = fronwyZyklus[std::clamp(w.cycle, 0, 6)];
    int64_t z = 0;
    if (c != 0)
    {
        // Halving the length per level makes a cycle last equally long on each: 16 is 4 positions
        // on level 2, where u = 6 becomes z = 1, u = 2.
        const int64_t r = std::max<int64_t>(1, c >> e);
        z = u / r;
        u = u % r;
    }

    int64_t v = 0;
    if (u > 0)
    {
        const int basis = w.series == 0 ? 2 : (w.series == 3 ? 4 : 3);
        int ziffern[64];
        int zahl = 0;
        for (uint64_t r = (uint64_t) u; r > 0 && zahl < 64; r /= (uint64_t) basis)
            ziffern[zahl++] = (int) (r % (uint64_t) basis);
        for (int k = zahl - 1; k >= 0; --k)
        {
            // Digits are applied from the highest down, each changing the value so far. That makes
            // the series self-similar: in base 2, position 2n is the negated value of n. With cell
            // 1, u = 6 (110) runs 1, 2, -2.
            switch (ziffern[k])
            {
                case 0: v = -v; break;
                case 1: v += w.cell; break;
                case 2:
                    if (w.series == 1) v -= w.cell;
                    else if (w.series == 2) v += 2 * (int64_t) w.cell;
                    else v = w.cell - v;
                    break;
                default: v += 2 * (int64_t) w.cell; break;
            }
        }
    }
    // Without a cycle z stays 0, so vary has no effect.
    if (w.vary == 1 && z % 2 != 0)
        v = -v;
    else if (w.vary == 2)
        v += z;

    // h puts value 0 in the middle of the range; R = 14 yields root - 7 to root + 6.
    const int64_t R = std::max(3, w.range), h = R / 2, ww = v + h;
    int64_t q;
    if (w.fold == 0)
    {
        // Mirror plays the edge value twice: for R = 14, ww 13, 14, 15 give 13, 13, 12. Adding 2R
        // after the modulo brings negative values into range.
        q = ((ww % (2 * R)) + 2 * R) % (2 * R);
        if (q >= R)
            q = 2 * R - q - 1;
    }
    else if (w.fold == 1)
        q = ((ww % R) + R) % R;
    else
        q = std::clamp<int64_t>(ww, 0, R - 1);
    x.stufe = (int32_t) (w.root + q - h);

    int gewichte[5];
    ebenenGewichte(w, t, gewichte);
    x.gewicht = gewichte[e];
    // Tilt acts more strongly on slower levels: gate 80 and tilt 100 on level 4 give 2000 * 800 /
    // 1000 = 1600 per mille.
    const int g = std::clamp((e * w.tilt * 5) / 2 + 1000, 100, 3000);
    x.gate = std::clamp((g * w.gate * 10) / 1000, 50, 2000);

    if (x.gewicht == 0)
        return x;
    const auto seed = (uint32_t) w.seed;
    // Weighs the top 16 hash bits against the weight: 500 plays draws below 32768, 1000 plays
    // every draw.
    if ((stufenHash(seed, (uint32_t) e, u, 1) >> 16) * 1000u >= (uint32_t) x.gewicht * 65536u)
        return x;
    if (w.rests > 0 && (stufenHash(seed, (uint32_t) e, u, 2) >> 16) * 100u < (uint32_t) w.rests * 65536u)
        return x;
    // u is already shifted by start and reduced by the cycle; seitenBefehl must derive its bit the
    // same way.
    if ((w.cut[e] >> (u % 16)) & 1u)
        return x;

    x.spielt = true;
    const int64_t J = (int64_t) (x.gewicht / 2 + 500) * w.vel / 1000;
    int64_t H = 3;
    if (j > 0)
    {
        // Counts how often j can be halved evenly, up to 3, so steps on stronger positions get
        // more accent; step 0 counts as 3.
        H = 0;
        for (int64_t r = j; (r & 1) == 0 && H < 3; r >>= 1)
            ++H;
    }
    // The order of the integer divisions shapes the result. Weight 900, vel 96, accent 40, j = 4,
    // level 1: J = 91, H = 2, 458 * 36 / 1000 = 16, 16 * 6 / 10 = 9, K = 100.
    int64_t K = J + ((((H * 500) / 3 + e * 125) * ((w.accent * J * 10) / 1000)) / 1000 * 6) / 10;
    if (w.jitter > 0)
        K += ((int64_t) (stufenHash(seed, (uint32_t) e, u, 3) >> 16) - 32768) * w.jitter * J / 3276800;
    // The lower bound is 1 because a MIDI note-on with velocity 0 means note-off.
    x.staerke = (int32_t) std::clamp<int64_t>(K, 1, 127);
    return x;
}

void FronwyMotor::quantisiere(const FronwyWerte& w, int32_t s, int e, int* note, int* bend) const
{
    skala.ton(w.oct[std::clamp(e, 0, 4)], s, w.out == 1, note, bend);
}

int FronwyMotor::renderEreignisse(vyxvst::KernEreignis* ziel, int max, int64_t blockStart, int n)
{
    const FronwyWerte w = schnappschuss(false);
    const bool einzeln = w.out == 1;
    const bool neu = neustart.exchange(0, std::memory_order_acq_rel) != 0;
    return aus.render(ziel, max, blockStart, n, !einzeln, neu, [&](double pos, int seg, int64_t zeit, double spq)
    {
        for (int e = 0; e < 5; ++e)
        {
            if (w.on[e] == 0)
                continue;
            const double L = (double) (1 << e) * fronwySchritt[std::clamp(w.rate, 0, 5)];
            // One spare step on each side allows for swing and rounding; the sample test below
            // picks those that start in this segment.
            const int64_t von = std::max<int64_t>(0, (int64_t) std::floor(pos / L) - 1);
            const int64_t bis = (int64_t) std::floor((pos + seg / spq) / L) + 1;
            for (int64_t j = von; j <= bis; ++j)
            {
                double t = (double) j * L;
                if (j % 2 != 0)
                    t += w.swing * L / 200.0;
                const int64_t d = PulsAusgabe::aufSamples(t - pos, spq);
                if (d < 0 || d >= seg)
                    continue;
                const Entscheidung x = entscheide(w, e, j);
                if (!x.spielt || aus.voll())
                    continue;
                int note = 0, bend = 8192;
                quantisiere(w, x.stufe, e, &note, &bend);
                int64_t a = PulsAusgabe::aufSamples(t + x.gate * 0.001 * L - pos, spq);
                // Keeps the end after the start even when both round to the same sample.
                if (a <= d)
                    a = d + 1;
                // Each level has three channels, 1..3 for level 0 up to 13..15 for level 4, taken
                // in turn by step, so overlapping neighbours keep separate bends.
                aus.dazu({zeit + d, zeit + a, e, note, bend, x.staerke, einzeln ? 0 : 1 + 3 * e + (int) (j % 3)});
                treffer[e].fetch_add(1, std::memory_order_relaxed);
                letzterSchritt[e].store(j, std::memory_order_relaxed);
            }
        }
    }, wechsel, [this](const SkalaWechsel::Eintrag& e) { skala.anwenden(e); });
}

} // namespace vyxmuster
