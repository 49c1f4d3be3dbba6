/*
 * Turns a stretch of host time into the notes of up to four voices that play one line at different
 * speeds and meet at step 0. fensterErzeugen takes the geometry from zyklus, finds the steps that
 * could fall in the window, and hands them to schrittVersuchen, which applies the exact tests and
 * sends the note. Step times come from inverting position = B * tau + A * tau² in tauVon.
 * Parameters and last-note figures are relaxed atomics, and anzeigeJson reports the figures to the
 * page.
 */
#include "HunveyMotor.h"

#include <algorithm>
#include <cmath>
#include "gemeinsam/MusterHash.h"
#include "gemeinsam/ParamGrenze.h"
#include "modul/JsonText.h"

namespace vyxmuster
{
namespace
{
using vyxquib::ParamInfo;

// Row order must match the Param enum, since one index picks the row, its default and the stored
// value.
constexpr ParamInfo zeilenTabelle[HunveyMotor::paramZahl] = {
    {"voices", "Voices", 1, 4, 3, 1, ""},
    {"set", "Ratios", 0, 15, 3, 1, ""},
    {"spread", "Spread", 0, 200, 100, 1, "%"},
    {"conv", "Converge", -50, 150, 50, 1, "%"},
    {"length", "Length", 1, 16, 4, 1, "bars"},
    {"rate", "Rate", 0, 5, 1, 1, ""},
    {"curve", "Curve", -100, 100, 0, 1, "%"},
    {"side", "Window", 0, 2, 0, 1, ""},
    {"steps", "Steps", 2, 16, 8, 1, ""},
    {"off", "Offset", -12, 12, 0, 1, "deg"},
    {"vreg", "Voice Oct", -2, 2, 0, 1, "oct"},
    {"reg", "Register", -3, 3, 0, 1, "oct"},
    {"mode1", "Dir 1", 0, 3, 0, 1, ""},
    {"mode2", "Dir 2", 0, 3, 0, 1, ""},
    {"mode3", "Dir 3", 0, 3, 0, 1, ""},
    {"mode4", "Dir 4", 0, 3, 0, 1, ""},
    {"dens", "Density", 0, 100, 100, 1, "%"},
    {"gate", "Gate", 5, 200, 80, 1, "%"},
    {"vel", "Velocity", 1, 127, 90, 1, ""},
    {"vtilt", "Vel Tilt", 0, 100, 25, 1, "%"},
    {"acc", "Accent", 0, 100, 60, 1, "%"},
    {"seed", "Seed", 1, 999, 1, 1, ""},
};
constexpr int standardLinie[16] = {0, 1, 2, 4, 2, 1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr double schrittLaenge[6] = {1.0, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 6, 1.0 / 8};

const double phi = (std::sqrt(5.0) + 1.0) * 0.5, pi = 3.14159265358979323846, e = 2.71828182845904523536;
// Only the ratio to the first column counts: 2, 3, 4, 6 becomes 1, 1.5, 2, 3.
const double saetze[16][4] = {
    {1, 2, 4, 8}, {2, 3, 4, 6}, {3, 4, 6, 8}, {4, 5, 6, 8}, {5, 6, 7, 8}, {12, 15, 20, 30}, {6, 7, 8, 9},
    {8, 9, 10, 12}, {3, 5, 8, 13},
    {1, std::sqrt(2.0), 2, 2 * std::sqrt(2.0)},
    {1, phi, phi * phi, phi * phi * phi},
    {1, pi / 2, pi, 3 * pi / 2},
    {1, e / 2, e, 2 * e},
    {1, std::sqrt(3.0), 3, 3 * std::sqrt(3.0)},
    {16, 17, 18, 19}, {24, 25, 26, 27},
};

// With n = 8, -1 gives 7, where plain % would give -1.
int64_t positivMod(int64_t a, int64_t n) { return ((a % n) + n) % n; }

int ganz(float v) { return (int) std::lround(v); }

// Steps, cycles and positions beyond these are no music a host plays; the search stops
// there so no conversion to whole numbers can leave its range.
constexpr double weitesterBeat = 1.0e12;
constexpr int64_t hoechsteKandidaten = 100001;
} // namespace

const ParamInfo* HunveyMotor::zeilen() { return zeilenTabelle; }

double HunveyMotor::verhaeltnis(int s, int i)
{
    const auto& z = saetze[std::clamp(s, 0, 15)];
    return z[std::clamp(i, 0, 3)] / z[0];
}

HunveyMotor::HunveyMotor() : linieDaten(standardLinie)
{
    skala.ersteAmGrundWeglassen(true);
    for (int i = 0; i < paramZahl; ++i)
        werte[i].store(zeilenTabelle[i].standard);
    for (int i = 0; i < 4; ++i)
    {
        stimmIndex[i].store(-1);
        stimmNoten[i].store(0);
        stimmSchritt[i].store(0);
    }
}

bool HunveyMotor::istGanzzahlig(int i) const
{
    return !(i == pSpread || i == pConv || i == pCurve || i == pDens || i == pGate || i == pVtilt || i == pAcc);
}

void HunveyMotor::setzeParam(int i, float v)
{
    if (i < 0 || i >= paramZahl || !paramBegrenzen(zeilenTabelle[i], istGanzzahlig(i), v))
        return;
    werte[i].store(v, std::memory_order_relaxed);
}

void HunveyMotor::zuruecksetzen()
{
    GlebraGrund::zuruecksetzen();
    for (auto& s : stimmIndex)
        s.exchange(-1, std::memory_order_relaxed);
}

void HunveyMotor::presetAnwenden(int index)
{
    const auto& l = presets();
    if (index < 0 || index >= (int) l.size())
        return;
    // Only the line changes here; the preset's parameter values are not applied.
    linieDaten.setzen(l[(size_t) index].muster);
}

ZyklusGeometrie HunveyMotor::zyklus(double vpt) const
{
    ZyklusGeometrie g;
    g.nv = std::clamp(ganz(param(pVoices)), 1, 4);
    g.S = std::clamp(ganz(param(pLength)), 1, 16) * vpt;
    g.conv = param(pConv) / 100.0;
    g.d0 = schrittLaenge[std::clamp(ganz(param(pRate)), 0, 5)];
    g.gate = param(pGate) / 100.0;
    const int satz = std::clamp(ganz(param(pSet)), 0, 15);
    const double spread = param(pSpread) / 100.0, kurve = param(pCurve) / 100.0;
    for (int i = 0; i < 4; ++i)
    {
        // Spread scales the distance from 1: a ratio of 1.5 becomes 1 at 0 % and 2 at 200 %.
        g.r[i] = std::max(0.05, 1.0 + (verhaeltnis(satz, i) - 1.0) * spread);
        g.B[i] = g.r[i] / g.d0;
        // With three voices sv is 1, 0, -1, so the outer voices bend opposite ways and the middle
        // one keeps its tempo; a lone voice would divide by zero.
        const double sv = g.nv < 2 ? 0.0 : 1.0 - 2.0 * i / (g.nv - 1);
        g.A[i] = sv * kurve * g.B[i] / (2.0 * g.S);
    }
    return g;
}

// Solves B * tau + A * tau² = j in a form that also holds for A = 0: B = 2 and j = 3 give 6 / 4 =
// 1.5 beats.
double HunveyMotor::tauVon(double B, double A, double j) { return 2.0 * j / (B + std::sqrt(B * B + 4.0 * A * j)); }

void HunveyMotor::imSpiel(double beat)
{
    const double S = zyklus().S;
    const double q = beat / S;
    position.store(std::isfinite(q) ? (float) (q - std::floor(q)) : 0.0f, std::memory_order_relaxed);
}

void HunveyMotor::fensterErzeugen(int64_t a, int64_t b)
{
    // Four samples of margin on both sides, so rounding cannot hide a step at the edge;
    // schrittVersuchen sorts out the surplus.
    const double rand = 4.0 / probenProBeat;
    const double q0 = beatVon(a) - rand, q1 = beatVon(b) + rand;
    const auto g = zyklus();
    // These tests must precede the casts below; the negated comparison also stops a NaN length.
    if (!std::isfinite(q0) || !std::isfinite(q1) || std::fabs(q0) > weitesterBeat || std::fabs(q1) > weitesterBeat
        || !(g.S > 0.0) || g.S > weitesterBeat)
        return;
    const auto c0 = (int64_t) std::floor(q0 / g.S), c1 = (int64_t) std::floor(q1 / g.S);
    for (int64_t c = c0; c <= c1 && c < c0 + 8; ++c)
    {
        const double tc = c * g.S + g.conv * g.S;
        for (int i = 0; i < g.nv; ++i)
        {
            const double B = g.B[i], A = g.A[i];
            // Both bounds are beats relative to the convergence point, clipped to the cycle and
            // the window.
            double lo = std::max(c * g.S, q0) - tc, hi = std::min((c + 1) * g.S, q1) - tc;
            // Only the rising branch of the parabola plays.
            if (A > 0.0)
                lo = std::max(lo, -B / (2.0 * A));
            else if (A < 0.0)
                hi = std::min(hi, -B / (2.0 * A));
            if (!(lo <= hi))
                continue;
            // Position rises throughout lo..hi, so its end values bound j. With B = 2, A = 0 and
            // bounds of ±0.1 beats the candidates are -2..2, of which only 0 fits.
            const double jLo = std::floor(B * lo + A * lo * lo) - 1.0, jHi = std::ceil(B * hi + A * hi * hi) + 1.0;
            if (!(jHi - jLo < (double) hoechsteKandidaten) || std::fabs(jLo) > weitesterBeat)
                continue;
            for (auto j = (int64_t) jLo; j <= (int64_t) jHi; ++j)
                if (B * B + 4.0 * A * (double) j > 0.0 && !schrittVersuchen(g, c, i, j))
                    return;
        }
    }
}

bool HunveyMotor::schrittVersuchen(const ZyklusGeometrie& g, int64_t c, int i, int64_t j)
{
    // Without room for a note nothing later in the window can play either.
    if (budget < 4)
        return false;
    const double B = g.B[i], A = g.A[i];
    const double tau = tauVon(B, A, (double) j);
    const double t = c * g.S + g.conv * g.S + tau;
    // The end is excluded, so at a cycle boundary only the next cycle's steps sound.
    if (t < c * g.S || t >= (c + 1) * g.S)
        return true;
    const int seite = ganz(param(pSide));
    // Step 0 has tau 0 and passes either half.
    if ((seite == 1 && tau > 0.0) || (seite == 2 && tau < 0.0))
        return true;
    const int64_t an = probeVon(t);
    if (an < fensterA || an >= fensterB)
        return true;
    const int L = std::clamp(ganz(param(pSteps)), 2, 16);
    const int modus = ganz(param(pMode1 + i));
    // Mode value 2 reads the line backwards and value 1 inverts it, and 3 does both: with L = 8,
    // step 3 reads index 3 or, reversed, 5.
    const int li = (int) positivMod((modus & 2) ? -j : j, L);
    int x = linie(li);
    if (x == rest)
        return true;
    // The meeting note skips the density draw. The other draws depend on seed, cycle, voice and
    // step, not on the window, so the same spot decides alike on each pass.
    if (j != 0)
    {
        const uint64_t hm = hashMischen((uint64_t) (c * 8 + i));
        const auto m = (uint32_t) (hm ^ (hm >> 33));
        const uint64_t h = ((uint64_t) (int64_t) param(pSeed) * 0x9E3779B97F4A7C15ull) ^ ((uint64_t) m << 20)
                         ^ ((uint64_t) j * 0xD6E8FEB86659FD93ull);
        if (!(hashZehntausend(h) < param(pDens) * 100.0))
            return true;
    }
    if (modus & 1)
    {
        // Mirrors around the first value: with 1 there, 4 becomes -2. A rest there counts as 0, or
        // its 99 would act as a pitch.
        const int l0 = linie(0);
        x = 2 * (l0 == rest ? 0 : l0) - x;
    }
    const int stufe = x + ganz(param(pOff)) * i;
    const int oktave = ganz(param(pReg)) + ganz(param(pVreg)) * i;
    // Three channels per voice, 1..3 for the first and 10..12 for the fourth, so a note held past
    // the next step does not share a channel with it.
    const int kanal = 1 + 3 * i + (int) positivMod(j, 3);

    const double vel = param(pVel), acc = param(pAcc) / 100.0;
    // With velocity 90, tilt 25 and accent 60, the third voice starts at 82.5; step 0 lifts it to
    // 109.2, another line start to 89.2.
    double staerke = (1.0 - param(pVtilt) / 100.0 * 0.5 * (i / 3.0)) * vel;
    if (j == 0)
        staerke += (127.0 - staerke) * acc;
    else if (li == 0)
        staerke += (127.0 - staerke) * acc * 0.25;

    // This fallback length serves where a slowing voice turns back before reaching step j + 1.
    double dt = 1.0 / B;
    if (B * B + 4.0 * A * (double) (j + 1) > 0.0)
    {
        const double weiter = tauVon(B, A, (double) (j + 1));
        if (weiter > tau)
            dt = weiter - tau;
    }
    const int64_t aus = probeVon(std::min(8.0, dt) * g.gate + t);

    noteSenden(kanal, skala.ton(stufe, oktave), (int) std::clamp<long long>(std::llround(staerke), 1, 127), an, aus, false);
    stimmIndex[i].store(li, std::memory_order_relaxed);
    stimmNoten[i].fetch_add(1, std::memory_order_relaxed);
    stimmSchritt[i].store((int32_t) std::clamp<int64_t>(j, -99999, 99999), std::memory_order_relaxed);
    return true;
}

std::string HunveyMotor::anzeigeJson() const
{
    using namespace vyxquib;
    const auto g = zyklus(std::max(1.0, (double) taktAnzeige()));
    std::string s = "{\"lv\":";
    json::ganz(s, linienVersion());
    s += ",\"pos\":";
    json::fest(s, position.load(std::memory_order_relaxed), 5);
    s += ",\"S\":";
    json::fest(s, g.S, 3);
    s += ",\"v\":[";
    for (int i = 0; i < g.nv; ++i)
    {
        if (i) s += ',';
        s += '[';
        json::ganz(s, letzterIndex(i));
        s += ',';
        json::ganz(s, notenZahl(i));
        s += ',';
        json::ganz(s, letzterSchritt(i));
        s += ']';
    }
    s += "],\"line\":";
    linieDaten.json(s);
    skalaJson(s);
    s += ",\"vpt\":";
    json::fest(s, taktAnzeige(), 2);
    s += '}';
    return s;
}

void HunveyMotor::seitenBefehl(const std::string& name, const std::string& wert)
{
    if (name == "line")
        linieDaten.befehl(wert);
}

// Saving and loading must use the same prefix; the text holds the line but no parameters.
std::string HunveyMotor::zustandText() const { return linieDaten.text("hunvey1;"); }

bool HunveyMotor::zustandLaden(const std::string& text) { return linieDaten.laden(text, "hunvey1;"); }

} // namespace vyxmuster
