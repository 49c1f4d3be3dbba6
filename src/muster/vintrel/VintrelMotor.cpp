/*
 * Lays a pulse grid out as three layers: scaffold tones from the line, mid marks, and fast pulses
 * between them. renderEreignisse freezes the parameters with schnappschuss, then calls puls for
 * each pulse that starts in the segment. puls takes the division from teilung and the running tone
 * number from tonBasis, and tonhoehe turns its result into note and bend. puls depends on nothing
 * but the snapshot and the pulse number, so a jump in the song gives the same notes.
 */
#include "VintrelMotor.h"

#include <algorithm>
#include <cmath>
#include "fronwy/FronwyMotor.h"

namespace vyxmuster
{
namespace
{
using vyxquib::ParamInfo;

constexpr ParamInfo zeilenTabelle[VintrelMotor::paramZahl] = {
    {"rate", "Pulse", 0, 5, 1, 1, ""},
    {"zoom", "Zoom", 0, 4, 2, 1, ""},
    {"zmode", "Zoom Mode", 0, 1, 0, 1, ""},
    {"to", "Zoom To", 0, 4, 4, 1, ""},
    {"move", "Move", 0, 3, 0, 1, ""},
    {"mbars", "Move Bars", 0, 5, 2, 1, ""},
    {"len", "Length", 2, 16, 8, 1, "tones"},
    {"root", "Root", -12, 12, 0, 1, "st"},
    {"fig", "Figure", 0, 6, 1, 1, ""},
    {"reach", "Reach", 0, 6, 2, 1, "st"},
    {"aim", "Aim", 0, 100, 70, 1, "%"},
    {"rests", "Rests", 0, 90, 0, 1, "%"},
    {"midsplit", "Mid Split", 0, 2, 0, 1, ""},
    {"on0", "On Scaffold", 0, 1, 1, 1, ""},
    {"on1", "On Mid", 0, 1, 1, 1, ""},
    {"on2", "On Fast", 0, 1, 1, 1, ""},
    {"lvl0", "Level Scaffold", 0, 100, 100, 1, "%"},
    {"lvl1", "Level Mid", 0, 100, 80, 1, "%"},
    {"lvl2", "Level Fast", 0, 100, 70, 1, "%"},
    {"oct0", "Oct Scaffold", -3, 3, -1, 1, "oct"},
    {"oct1", "Oct Mid", -3, 3, 0, 1, "oct"},
    {"oct2", "Oct Fast", -3, 3, 0, 1, "oct"},
    {"gate0", "Gate Scaffold", 5, 200, 90, 1, "%"},
    {"gate1", "Gate Mid", 5, 200, 75, 1, "%"},
    {"gate2", "Gate Fast", 5, 200, 60, 1, "%"},
    {"accent", "Accent", 0, 100, 40, 1, "%"},
    {"seed", "Seed", 0, 999, 1, 1, ""},
    {"vel", "Velocity", 20, 127, 96, 1, ""},
    {"jitter", "Jitter", 0, 50, 0, 1, "%"},
    {"out", "Out", 0, 2, 0, 1, ""},
};

constexpr double pulsLaenge[6] = {1.0, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 6, 1.0 / 8};
constexpr int bewegTakte[6] = {1, 2, 4, 8, 16, 32};
// 1000 × log2(k + 0.5) for k = 1..15: where the smooth zoom reaches k + 1 pulses a tone.
constexpr int glattSchwellen[15] = {585, 1322, 1807, 2170, 2459, 2700, 2907, 3087,
                                    3248, 3392, 3524, 3644, 3755, 3858, 3954};
constexpr int arpeggio[4] = {0, 1, 2, 1};
constexpr int8_t standardLinie[16] = {0, 2, 4, 5, 4, 2, 3, 1, 0, 2, 4, 5, 4, 2, 3, 1};

int gerundet(float v) { return (int) std::lround(v); }

// Rounds toward minus infinity, where integer division cuts toward zero: -7 by 2 gives -4, not -3.
// Callers add half the divisor first, which makes it round to nearest on both sides of zero.
int64_t abrunden(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int64_t rest(int64_t a, int64_t b) { return ((a % b) + b) % b; }

uint32_t hash(int seed, uint32_t ebene, int64_t j, uint32_t salz)
{
    return FronwyMotor::stufenHash((uint32_t) seed, ebene, j, salz);
}

} // namespace

const ParamInfo* VintrelMotor::zeilen() { return zeilenTabelle; }

const char* const* VintrelMotor::auswahl(int i)
{
    static const char* const rate[] = {"1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32", nullptr};
    static const char* const zmode[] = {"Steps", "Smooth", nullptr};
    static const char* const move[] = {"Off", "Triangle", "Saw", "Rise", nullptr};
    static const char* const mbars[] = {"1 bar", "2 bars", "4 bars", "8 bars", "16 bars", "32 bars", nullptr};
    static const char* const fig[] = {"Walk", "Arc", "Pendulum", "Zigzag", "Arp", "Spiral", "Scatter", nullptr};
    static const char* const midsplit[] = {"1/4", "1/2", "Off", nullptr};
    static const char* const an[] = {"Off", "On", nullptr};
    static const char* const out[] = {"MPE", "Single", "Layers", nullptr};
    switch (i)
    {
        case pRate: return rate;
        case pZmode: return zmode;
        case pMove: return move;
        case pMbars: return mbars;
        case pFig: return fig;
        case pMidsplit: return midsplit;
        case pOn0: case pOn1: case pOn2: return an;
        case pOut: return out;
        default: return nullptr;
    }
}

bool VintrelMotor::istGanzzahlig(int i)
{
    switch (i)
    {
        case pZoom: case pTo: case pAim: case pRests: case pLvl0: case pLvl1: case pLvl2:
        case pGate0: case pGate1: case pGate2: case pAccent: case pJitter:
            return false;
        default:
            return i >= 0 && i < paramZahl;
    }
}

VintrelMotor::VintrelMotor()
{
    for (int i = 0; i < paramZahl; ++i)
        werte[i].exchange(zeilenTabelle[i].standard);
    for (int i = 0; i < 16; ++i)
        linienWerte[i].store(standardLinie[i]);
    for (auto& t : treffer)
        t.store(0);
    aus.gleicheNoteBeendet = true;
}

void VintrelMotor::setzeParam(int i, float v)
{
    // clamp would let NaN through, so it is turned away here.
    if (i < 0 || i >= paramZahl || !std::isfinite(v))
        return;
    werte[i].store(std::clamp(v, zeilenTabelle[i].min, zeilenTabelle[i].max), std::memory_order_relaxed);
}

void VintrelMotor::schnappschuss(VintrelWerte& w, bool anzeige) const
{
    const auto p = [this](int i) { return gerundet(param(i)); };
    w.rate = p(pRate); w.zmode = p(pZmode); w.move = p(pMove); w.mbars = p(pMbars); w.root = p(pRoot);
    w.fig = p(pFig); w.reach = p(pReach); w.aim = p(pAim); w.rests = p(pRests); w.midsplit = p(pMidsplit);
    // Zoom is held in thousandths, so 2.5 becomes 2500 and the later arithmetic stays in integers.
    w.zoom = std::llround(param(pZoom) * 1000.0);
    w.to = std::llround(param(pTo) * 1000.0);
    w.L = std::clamp(p(pLen), 2, 16);
    for (int e = 0; e < 3; ++e)
    {
        w.on[e] = p(pOn0 + e);
        w.lvl[e] = p(pLvl0 + e);
        w.oct[e] = p(pOct0 + e);
        w.gate[e] = p(pGate0 + e);
    }
    w.accent = p(pAccent); w.seed = p(pSeed); w.vel = p(pVel); w.jitter = p(pJitter); w.out = p(pOut);
    for (int i = 0; i < 16; ++i)
        w.linie[i] = linie(i);
    w.pq = pulsLaenge[std::clamp(w.rate, 0, 5)];
    w.takt = anzeige ? aus.taktAnzeige() : aus.viertelProTakt();
    w.Q = 0;
    if (w.move != 0)
    {
        // Q is the length of the move in groups of 16 pulses: 4 bars of 4 quarters at 1/8 give 16
        // / 8 = 2.
        const double q = bewegTakte[std::clamp(w.mbars, 0, 5)] * w.takt / (w.pq * 16.0);
        w.Q = (int) std::clamp<long long>(std::llround(std::min(q, 1.0e6)), 1, 512);
    }
    w.P[0] = 0;
    // P[k] is the number of tones before group k. teilung reads zoom, to, zmode, move and Q, so
    // these must be set by now. A group holds 16 / n tones rounded up, 6 for n = 3.
    for (int k = 0; k < w.Q; ++k)
        w.P[k + 1] = w.P[k] + (16 + teilung(w, k) - 1) / teilung(w, k);
}

// Zoom of group g in thousandths. d is the progress of the move, 0..1000: with Q = 8, group 6
// gives 500 for the triangle and 750 for saw and rise. From group Q on the rise stays at its
// target, while the other two start over.
int64_t VintrelMotor::zoomBei(const VintrelWerte& w, int64_t g)
{
    if (w.move == 0 || w.Q < 1)
        return w.zoom;
    const int64_t a = std::max<int64_t>(g, 0), Q = w.Q;
    int64_t d;
    if (w.move == 1)
    {
        const int64_t r = rest(a, Q) * 2000 / Q;
        d = r <= 1000 ? r : 2000 - r;
    }
    else if (w.move == 2)
        d = rest(a, Q) * 1000 / Q;
    else
        d = std::min(a, Q) * 1000 / Q;
    return w.zoom + abrunden(2 * d * (w.to - w.zoom) + 1000, 2000);
}

int VintrelMotor::teilung(const VintrelWerte& w, int64_t g)
{
    const int64_t z = std::clamp<int64_t>(zoomBei(w, g), 0, 4000);
    // Steps rounds to a whole zoom and gives powers of two: 2499 means 4 pulses a tone, 2500 means
    // 8. Smooth counts the thresholds reached and can give any number from 1 to 16.
    if (w.zmode == 0)
        return 1 << std::min<int64_t>((z + 500) / 1000, 4);
    int n = 1;
    for (int s : glattSchwellen)
        n += z >= s ? 1 : 0;
    return n;
}

// Number of tones before group g, which lets the line run on across groups of different division.
// Each whole move adds P[Q]; for the rise, the groups from Q on share the final division.
int64_t VintrelMotor::tonBasis(const VintrelWerte& w, int64_t g)
{
    if (g < 1)
        return 0;
    const auto toene = [&w](int64_t k) { const int n = teilung(w, k); return (int64_t) (16 + n - 1) / n; };
    if (w.move != 0 && w.Q >= 1)
    {
        const int64_t Q = w.Q;
        if (w.move == 3)
            return g <= Q ? w.P[g] : w.P[Q] + (g - Q) * toene(Q);
        return (g / Q) * w.P[Q] + w.P[g % Q];
    }
    return g * toene(0);
}

Puls VintrelMotor::puls(const VintrelWerte& w, int64_t j)
{
    Puls p;
    if (j < 0)
        return p;
    p.gueltig = true;
    const int64_t g = j / 16;
    const int o = (int) (j % 16);
    p.n = teilung(w, g);
    const int s = o / p.n;
    p.jn = o - s * p.n;
    // The last tone of a group is cut at the group's end: with n = 3, offset 15 starts a tone of 1
    // pulse.
    p.I = std::min(p.n, 16 - s * p.n);
    p.ti = tonBasis(w, g) + s;
    p.a = w.linie[rest(p.ti, w.L)];
    p.b = w.linie[rest(p.ti + 1, w.L)];
    const int I = p.I, jn = p.jn;

    int64_t v;
    if (jn == 0)
    {
        p.schicht = 0;
        v = p.a;
        p.laenge = I;
    }
    else
    {
        // Distance between mid marks, at least 2 pulses: 4 or 8 for n = 16. 0 turns the layer off,
        // and M is tested first so that jn % 0 is not reached.
        const int M = w.midsplit == 0 ? std::max(2, p.n >> 2) : w.midsplit == 1 ? std::max(2, p.n >> 1) : 0;
        p.schicht = M >= 1 && jn % M == 0 ? 1 : 2;
        const int64_t r = w.reach;
        int64_t f = 0;
        if (r >= 1 && I >= 2)
        {
            const bool ungerade = jn % 2 != 0;
            switch (w.fig)
            {
                // Climbs to the reach at the middle and falls back: with I = 8 and reach 2, pulse
                // 4 gives 40 / 16 = 2.
                case 1: f = abrunden(I + 4 * r * std::min(jn, I - jn), 2 * I); break;
                case 2: f = ungerade ? r : 0; break;
                case 3: f = ungerade ? r : -r; break;
                case 4: f = r * arpeggio[jn % 4]; break;
                case 5:
                {
                    const int64_t r2 = abrunden(I + 2 * r * (I - jn), 2 * I);
                    f = ungerade ? r2 : -r2;
                    break;
                }
                case 6: f = (int64_t) ((hash(w.seed, 7, j, 5) >> 16) % (uint32_t) (2 * r + 1)) - r; break;
                default: break;
            }
        }
        // Aim pulls the figure toward the next tone b, more with each pulse. From 0 to 4 with aim
        // 100, I = 4 and no figure, pulse 2 gives 2; aim 0 leaves a + f.
        v = p.a + f + abrunden(100 * (int64_t) I + 2 * (p.b - f - p.a) * w.aim * jn, 200 * (int64_t) I);
        p.laenge = p.schicht == 1 ? std::min(I - jn, M) : 1;
    }
    p.stufe = (int32_t) (std::clamp<int64_t>(v, -36, 36) + w.root);
    p.gate = std::clamp(w.gate[p.schicht] * 10, 50, 2000);

    const int e = p.schicht;
    p.klingt = w.on[e] != 0;
    // The scaffold is exempt from rests. The upper 16 hash bits are compared in integers: 25 %
    // silences values below 16384.
    if (p.klingt && e > 0 && w.rests >= 1
        && (hash(w.seed, (uint32_t) e, j, 2) >> 16) * 100u < (uint32_t) w.rests * 65536u)
        p.klingt = false;
    if (!p.klingt)
        return p;
    const int64_t basis = (int64_t) w.lvl[e] * w.vel / 100;
    const int64_t gewicht = e == 0 ? 30 : j % 4 == 0 ? 20 : j % 2 == 0 ? 8 : 0;
    // With level 100, velocity 96 and accent 40, a scaffold tone gets 96 + 11 = 107.
    int64_t V = basis + w.accent * gewicht * basis / 10000;
    // Centred on zero: jitter 50 moves the velocity by up to half of basis either way.
    if (w.jitter > 0)
        V += ((int64_t) (hash(w.seed, (uint32_t) e, j, 3) >> 16) - 32768) * w.jitter * basis / 3276800;
    p.staerke = (int32_t) std::clamp<int64_t>(V, 1, 127);
    return p;
}

void VintrelMotor::tonhoehe(const VintrelWerte& w, int32_t s, int e, int* note, int* bend) const
{
    skala.ton(w.oct[std::clamp(e, 0, 2)], s, w.out != 0, note, bend);
}

int VintrelMotor::renderEreignisse(vyxvst::KernEreignis* ziel, int max, int64_t blockStart, int n)
{
    VintrelWerte& w = renderWerte;
    schnappschuss(w, false);
    const bool mpe = w.out == 0;
    // exchange reads and clears the request in one step, so a restart is acted on once.
    const bool neu = neustart.exchange(0, std::memory_order_acq_rel) != 0;
    return aus.render(ziel, max, blockStart, n, mpe, neu, [&](double pos, int seg, int64_t zeit, double spq)
    {
        // One extra pulse on each side allows for rounding at the edges; the check of d keeps
        // those that start inside the segment.
        const int64_t von = std::max<int64_t>(0, (int64_t) std::floor(pos / w.pq) - 1);
        const int64_t bis = (int64_t) std::floor((pos + seg / spq) / w.pq) + 1;
        for (int64_t j = von; j <= bis; ++j)
        {
            const double t = (double) j * w.pq;
            const int64_t d = PulsAusgabe::aufSamples(t - pos, spq);
            if (d < 0 || d >= seg)
                continue;
            const Puls p = puls(w, j);
            if (!p.klingt || aus.voll())
                continue;
            int note = 0, bend = 8192;
            tonhoehe(w, p.stufe, p.schicht, &note, &bend);
            // Measured from the exact start, not the rounded one. If rounding leaves no length,
            // the note still gets one sample.
            int64_t a = PulsAusgabe::aufSamples(p.gate * 0.001 * p.laenge * w.pq + t - pos, spq);
            if (a <= d)
                a = d + 1;
            int kanal = 0;
            // Each layer takes turns on three channels of its own, 1..3, 4..6 and 7..9, so a note
            // running into the next stays apart from it. Fast pulse 7 gets 7 + 7 % 3 = 8.
            if (mpe)
                kanal = 1 + 3 * p.schicht + (int) (p.schicht == 0 ? rest(p.ti, 3) : (j / std::max(1, p.laenge)) % 3);
            else if (w.out == 2)
                kanal = p.schicht;
            aus.dazu({zeit + d, zeit + a, p.schicht, note, bend, p.staerke, kanal});
            treffer[p.schicht].fetch_add(1, std::memory_order_relaxed);
        }
    }, wechsel, [this](const SkalaWechsel::Eintrag& e) { skala.anwenden(e); });
}

} // namespace vyxmuster
