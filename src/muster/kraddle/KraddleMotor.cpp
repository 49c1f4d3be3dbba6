/*
 * Turns the host's play position into MIDI for three one-note voices, one channel apiece. Scale
 * and chord setters rebuild the pitch set vorrat at once, while transport leaves tempo and
 * position behind and has to run before the block it describes. renderEreignisse then copies the
 * parameters, walks the pulses of the block, ranks them with pulsOrdnung, compares rank with the
 * level from stimmPegel and turns scale steps into note and bend with stufeZuNote. Sounding notes
 * live on in stimmen across blocks until their end tick.
 */
#include "KraddleMotor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include "gemeinsam/BendBereich.h"

namespace vyxmuster
{
namespace
{
using vyxquib::ParamInfo;
using vyxquib::ParamZeile;

// An entry needs prime factors that psi knows, a pulse count equal to their product and at most
// 32, the width of the rank table. Weights are divided by pulse count minus one, so a metre of one
// pulse cannot work. The order matches metrumNamen.
constexpr KraddleMetrum metren[24] = {
    {"2x2x2", {2, 2, 2}, 3, 8},       {"2x2x2x2", {2, 2, 2, 2}, 4, 16}, {"3x2x2", {3, 2, 2}, 3, 12},
    {"2x3x2", {2, 3, 2}, 3, 12},      {"2x2x3", {2, 2, 3}, 3, 12},      {"3x2", {3, 2}, 2, 6},
    {"2x3", {2, 3}, 2, 6},            {"3x3", {3, 3}, 2, 9},            {"5x2", {5, 2}, 2, 10},
    {"2x5", {2, 5}, 2, 10},           {"7", {7}, 1, 7},                 {"7x2", {7, 2}, 2, 14},
    {"2x7", {2, 7}, 2, 14},           {"5", {5}, 1, 5},                 {"3x2x2x2", {3, 2, 2, 2}, 4, 24},
    {"2x2x2x3", {2, 2, 2, 3}, 4, 24}, {"5x3", {5, 3}, 2, 15},           {"3x5", {3, 5}, 2, 15},
    {"11", {11}, 1, 11},              {"13", {13}, 1, 13},              {"5x2x2", {5, 2, 2}, 3, 20},
    {"2x2x5", {2, 2, 5}, 3, 20},      {"2x2x2x2x2", {2, 2, 2, 2, 2}, 5, 32}, {"3x3x2", {3, 3, 2}, 3, 18},
};

// Indispensability of the pulses within one prime level.
constexpr int psi(int d, int f)
{
    constexpr int p2[] = {1, 0};
    constexpr int p3[] = {2, 0, 1};
    constexpr int p5[] = {4, 0, 3, 1, 2};
    constexpr int p7[] = {6, 0, 4, 2, 5, 1, 3};
    constexpr int p11[] = {10, 0, 6, 4, 9, 1, 7, 3, 8, 2, 5};
    constexpr int p13[] = {12, 0, 7, 4, 10, 1, 8, 5, 11, 2, 9, 3, 6};
    switch (d)
    {
        case 2: return p2[f];
        case 3: return p3[f];
        case 5: return p5[f];
        case 7: return p7[f];
        case 11: return p11[f];
        case 13: return p13[f];
        default: return 0;
    }
}

// Fills the rank table at compile time. A rank is a number with mixed bases: each level adds a
// digit from psi, whose place value c grows by that level's factor, so a metre's ranks are 0 to
// pulses - 1 without gaps. For 3x2 they are 5, 0, 3, 1, 4, 2.
constexpr std::array<std::array<int, 32>, 24> raengeBauen()
{
    std::array<std::array<int, 32>, 24> r{};
    for (int m = 0; m < 24; ++m)
    {
        const auto& s = metren[m];
        for (int i = 0; i < s.pulse; ++i)
        {
            int b = s.pulse, c = 1, rang = 0;
            for (int k = 0; k < s.zahl; ++k)
            {
                const int d = s.faktoren[k];
                b /= d;
                // i / b rounded up. In 3x2, pulse 3 has f = 2 at the first level (b = 2) and f = 3
                // at the second (b = 1), so rang = 1 + 3 * 0 = 1.
                const int f = (b + i - 1) / b;
                rang += c * psi(d, f % d);
                c *= d;
            }
            r[(size_t) m][(size_t) i] = rang;
        }
    }
    return r;
}
constexpr auto raenge = raengeBauen();

constexpr int ticks[6] = {960, 480, 240, 120, 320, 160};
constexpr float durCent[7] = {0, 200, 400, 500, 700, 900, 1100};

constexpr const char* metrumNamen[] = {"2x2x2", "2x2x2x2", "3x2x2", "2x3x2", "2x2x3", "3x2", "2x3", "3x3",
                                       "5x2", "2x5", "7", "7x2", "2x7", "5", "3x2x2x2", "2x2x2x3", "5x3",
                                       "3x5", "11", "13", "5x2x2", "2x2x5", "2x2x2x2x2", "3x3x2", nullptr};
constexpr const char* rateNamen[] = {"1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T", nullptr};
constexpr const char* rollenNamen[] = {"Off", "Root", "Third", "Fifth", "Chord", "Scale", nullptr};
constexpr const char* riseNamen[] = {"Off", "Up", "Down", "Tri", nullptr};

constexpr auto S = vyxquib::paramStetig;
constexpr auto G = vyxquib::paramGanz;
constexpr auto A = vyxquib::paramAuswahl;

// A row's position is its parameter number and has to follow the Param enum. werteLesen also
// reaches the voices in steps of three rows from pLowRole, and auswahl picks labels by literal row
// number.
constexpr ParamZeile zeilenTabelle[KraddleMotor::paramZahl] = {
    {{"meter", "Meter", 0, 23, 2, 1, ""}, A, metrumNamen},
    {{"meter_b", "Meter B", 0, 23, 3, 1, ""}, A, metrumNamen},
    {{"morph", "Morph", 0, 100, 0, 1, "%"}, S, nullptr},
    {{"rate", "Rate", 0, 5, 1, 1, ""}, A, rateNamen},
    {{"shift", "Shift", 0, 31, 0, 1, ""}, G, nullptr},
    {{"against", "Against", 0, 100, 0, 1, "%"}, S, nullptr},
    {{"edge", "Edge", 0, 100, 0, 1, "%"}, S, nullptr},
    {{"seed", "Seed", 1, 999, 1, 1, ""}, G, nullptr},
    {{"level", "Level", 0, 100, 60, 1, "%"}, S, nullptr},
    {{"low_role", "Low Role", 0, 5, 1, 1, ""}, A, rollenNamen},
    {{"low_trim", "Low Trim", -50, 50, 0, 1, "%"}, S, nullptr},
    {{"low_oct", "Low Octave", -3, 3, -1, 1, ""}, G, nullptr},
    {{"mid_role", "Mid Role", 0, 5, 3, 1, ""}, A, rollenNamen},
    {{"mid_trim", "Mid Trim", -50, 50, 0, 1, "%"}, S, nullptr},
    {{"mid_oct", "Mid Octave", -3, 3, 0, 1, ""}, G, nullptr},
    {{"top_role", "Top Role", 0, 5, 4, 1, ""}, A, rollenNamen},
    {{"top_trim", "Top Trim", -50, 50, 0, 1, "%"}, S, nullptr},
    {{"top_oct", "Top Octave", -3, 3, 1, 1, ""}, G, nullptr},
    {{"pass", "Passing", 0, 100, 0, 1, "%"}, S, nullptr},
    {{"swing", "Swing", 0, 60, 0, 1, "%"}, S, nullptr},
    {{"gate", "Gate", 10, 200, 80, 1, "%"}, S, nullptr},
    {{"len_rank", "Length Rank", 0, 100, 0, 1, "%"}, S, nullptr},
    {{"vel", "Velocity", 20, 127, 90, 1, ""}, G, nullptr},
    {{"vel_rank", "Velocity Rank", 0, 100, 50, 1, "%"}, S, nullptr},
    {{"rise_mode", "Rise", 0, 3, 0, 1, ""}, A, riseNamen},
    {{"rise_bars", "Rise Bars", 1, 16, 4, 1, ""}, G, nullptr},
    {{"rise_depth", "Rise Depth", 0, 100, 0, 1, "%"}, S, nullptr},
};

constexpr std::array<ParamInfo, KraddleMotor::paramZahl> infoBauen()
{
    std::array<ParamInfo, KraddleMotor::paramZahl> a{};
    for (int i = 0; i < KraddleMotor::paramZahl; ++i)
    {
        const auto& z = zeilenTabelle[i];
        a[(size_t) i] = {z.id, z.label, z.min, z.max, z.standard, 1.0f, z.unit};
    }
    return a;
}
constexpr auto infoTabelle = infoBauen();

// Division rounded towards minus infinity. abrunden(-1, 7) is -1 where plain division gives 0, so
// for positive b the remainder a - q * b stays within 0 to b - 1 and can serve as an index.
int64_t abrunden(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int64_t runden(double v) { return std::llround(v); }
} // namespace

const KraddleMetrum& kraddleMetrum(int i) { return metren[std::clamp(i, 0, 23)]; }
int kraddleRang(int m, int i) { return raenge[(size_t) std::clamp(m, 0, 23)][(size_t) std::clamp(i, 0, 31)]; }

const ParamZeile* KraddleMotor::zeilen() { return zeilenTabelle; }
const ParamInfo* KraddleMotor::infoZeilen() { return infoTabelle.data(); }

const char* const* KraddleMotor::auswahl(int i)
{
    static const auto metren = []
    {
        std::array<const char*, 25> n {};
        for (int k = 0; k < 24; ++k)
            n[(size_t) k] = kraddleMetrum(k).name;
        return n;
    }();
    static const char* const rate[] = {"1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T", nullptr};
    static const char* const rolle[] = {"Off", "Root", "Third", "Fifth", "Chord", "Scale", nullptr};
    static const char* const anstieg[] = {"Off", "Up", "Down", "Tri", nullptr};
    switch (i)
    {
        case 0: case 1: return metren.data();
        case 3: return rate;
        case 9: case 12: case 15: return rolle;
        case 24: return anstieg;
        default: return nullptr;
    }
}

bool KraddleMotor::istGanzzahlig(int i) { return zeilenTabelle[std::clamp(i, 0, paramZahl - 1)].art != S; }

KraddleMotor::KraddleMotor()
{
    for (int i = 0; i < paramZahl; ++i)
        werte[i].store(zeilenTabelle[i].standard);
    for (auto& s : skulpturWerte)
        s.store(0);
    for (int j = 0; j < 3; ++j)
    {
        letzterPuls[j].store(-1);
        treffer[j].store(0);
    }
    standardSkala();
}

void KraddleMotor::setzeParam(int i, float v)
{
    // clamp would let a NaN through, so it has to stop here.
    if (i < 0 || i >= paramZahl || !std::isfinite(v))
        return;
    v = std::clamp(v, zeilenTabelle[i].min, zeilenTabelle[i].max);
    if (istGanzzahlig(i))
        v = std::round(v);
    werte[i].store(v, std::memory_order_relaxed);
}

// Rates and positions beyond any host's are capped so every conversion to whole numbers
// stays in range.
constexpr double hoechsteRate = 4.0e6, weitesterPpq = 1.0e10;

void KraddleMotor::setzeRate(double r) { rate = r > 1000.0 && std::isfinite(r) ? std::min(r, hoechsteRate) : 48000.0; }

// A value that is not finite leaves the previous one in force. The lower limit on bpm keeps the
// samples-per-tick division in renderEreignisse away from zero.
void KraddleMotor::transport(bool l, double b, double p, double vpt)
{
    spielt = l;
    if (std::isfinite(b))
        bpm = std::clamp(b, 20.0, 400.0);
    if (std::isfinite(p))
        ppq = std::clamp(p, -weitesterPpq, weitesterPpq);
    if (std::isfinite(vpt))
        viertelProTakt.store(std::clamp(vpt, 1.0, 16.0), std::memory_order_relaxed);
}

void KraddleMotor::setzeSkala(int g, const float* c, int zahl, float periodeCent, double a4Hz)
{
    if (c == nullptr || zahl <= 0)
        return;
    stufen = std::min(zahl, 72);
    // Steps and periods beyond a million cents and roots outside the keyboard are no scale
    // a note could come from; they are held to those bounds.
    for (int i = 0; i < stufen; ++i)
        cent[i] = std::isfinite(c[i]) ? std::clamp(c[i], -1.0e6f, 1.0e6f) : 0.0f;
    // A NaN fails both comparisons and also ends at 1200. naechsteStufe divides by the period, so
    // it must stay above 0.
    periode = periodeCent > 10.0f && periodeCent < 1.0e6f ? (double) periodeCent : 1200.0;
    grundton = std::clamp(g, 0, 127);
    // Offset from 440 Hz in cents, rounded to a thousandth: 442 Hz gives 7.851.
    stimmung = (a4Hz > 100.0 && a4Hz < 1000.0 && std::fabs(a4Hz - 440.0) > 1e-6)
                   ? (double) runden(1200.0 * std::log2(a4Hz / 440.0) * 1000.0) / 1000.0
                   : 0.0;
    tonvorratBauen();
}

void KraddleMotor::standardSkala()
{
    stufen = 7;
    std::copy(durCent, durCent + 7, cent);
    periode = 1200.0;
    grundton = 60;
    stimmung = 0.0;
    akkordZahl = 0;
    stufenAkkord = 0;
    tonvorratBauen();
}

// A null or empty list drops the chord, and the pitch set falls back to steps of the scale. The
// raw notes are kept so that a later setzeSkala can map the same chord onto its own steps.
void KraddleMotor::setzeAkkord(const uint8_t* noten, int anzahl, int oktave)
{
    akkordZahl = 0;
    akkordOktave = std::clamp(oktave, -3, 3);
    if (noten != nullptr && anzahl > 0)
    {
        akkordZahl = std::min(anzahl, 8);
        for (int i = 0; i < akkordZahl; ++i)
            akkord[i] = noten[i] & 0x7F;
    }
    tonvorratBauen();
}

// The derived vorrat is copied with its sources, so standSetzen needs no rebuild. A new scale or
// chord field has to go into LeiterStand and both methods, or a change inside a block would mix
// two states.
KraddleMotor::LeiterStand KraddleMotor::standLesen() const
{
    LeiterStand s{};
    s.stufen = stufen;
    std::copy(std::begin(cent), std::end(cent), s.cent);
    s.periode = periode;
    s.stimmung = stimmung;
    s.grundton = grundton;
    std::copy(std::begin(akkord), std::end(akkord), s.akkord);
    s.akkordZahl = akkordZahl;
    s.akkordOktave = akkordOktave;
    s.stufenAkkord = stufenAkkord;
    std::copy(std::begin(vorrat), std::end(vorrat), s.vorrat);
    s.vorratZahl = vorratZahl;
    return s;
}

void KraddleMotor::standSetzen(const LeiterStand& s)
{
    stufen = s.stufen;
    std::copy(std::begin(s.cent), std::end(s.cent), cent);
    periode = s.periode;
    stimmung = s.stimmung;
    grundton = s.grundton;
    std::copy(std::begin(s.akkord), std::end(s.akkord), akkord);
    akkordZahl = s.akkordZahl;
    akkordOktave = s.akkordOktave;
    stufenAkkord = s.stufenAkkord;
    std::copy(std::begin(s.vorrat), std::end(s.vorrat), vorrat);
    vorratZahl = s.vorratZahl;
}

// With stufenAkkord set, the distance from the root is itself the step, and notes below the root
// become 0. Otherwise the two neighbouring periods are searched as well, since the nearest step
// may lie across a period border. On a tie the first found stays: in major on 60, note 66 is 100
// cents from steps 3 and 4 and yields 3.
int KraddleMotor::naechsteStufe(int note) const
{
    const int a = note - grundton;
    if (stufenAkkord)
        return std::max(0, a);
    const double c = 100.0 * a;
    const int64_t q = (int64_t) std::floor(c / periode);
    double besteAbstand = 1e300;
    int64_t beste = 0;
    for (int64_t i = q - 1; i <= q + 1; ++i)
        for (int s = 0; s < stufen; ++s)
        {
            const double d = std::fabs(cent[s] + (double) i * periode - c);
            if (d < besteAbstand - 1e-9)
            {
                besteAbstand = d;
                beste = stufen * i + s;
            }
        }
    return (int) beste;
}

// Without a chord, root, third and fifth are scaled to the number of steps: 0, 2, 4 out of 7 and
// 0, 3, 7 out of 12. setzeStufenAkkord sets its flag without a rebuild, so it has to come before
// setzeAkkord to count for that chord.
void KraddleMotor::tonvorratBauen()
{
    int v[8];
    int n = 0;
    if (akkordZahl == 0)
    {
        v[n++] = 0;
        v[n++] = (2 * stufen + 3) / 7;
        v[n++] = (4 * stufen + 3) / 7;
    }
    else
        for (int i = 0; i < akkordZahl; ++i)
            v[n++] = naechsteStufe(akkord[i]);
    std::sort(v, v + n);
    vorratZahl = (int) (std::unique(v, v + n) - v);
    std::copy(v, v + vorratZahl, vorrat);
}

int KraddleMotor::tonvorrat(int* aus) const
{
    std::copy(vorrat, vorrat + vorratZahl, aus);
    return vorratZahl;
}

// Splitting s into period and step lets it go below the root: in major on 60, s = -1 is step 6 of
// period -1, 1100 - 1200 cents, note 59. What the nearest semitone leaves over goes into the bend,
// together with the tuning offset.
void KraddleMotor::stufeZuNote(int s, int* note, int* bend) const
{
    const int n = std::max(stufen, 1);
    double e = 0.0;
    int ton = 0;
    const auto rechnen = [&]
    {
        const int64_t q = abrunden(s, n);
        e = (cent[s - q * n] + (double) q * periode) / 100.0;
        ton = grundton + (int) std::floor(e + 0.5);
    };
    rechnen();
    // Moving by whole periods keeps the scale step. The limit of 8 ends the loop when the period
    // is too small or too large to land between 12 and 115; the clamp below then holds the MIDI
    // range.
    for (int k = 0; k < 8 && ton > 115; ++k)
    {
        s -= n;
        rechnen();
    }
    for (int k = 0; k < 8 && ton < 12; ++k)
    {
        s += n;
        rechnen();
    }
    ton = std::clamp(ton, 0, 127);
    *note = ton;
    *bend = bendWert(stimmung / 100.0 + e - (ton - grundton));
}

void KraddleMotor::spielZuruecksetzen()
{
    for (auto& s : stimmen)
        s.klingt = false;
    mpeGesendet = false;
    warSpielend = false;
    erwartetGueltig = false;
    aktuellerTick.store(-1, std::memory_order_relaxed);
    laeuft.store(0, std::memory_order_relaxed);
}

void KraddleMotor::skulpturLeeren()
{
    for (auto& s : skulpturWerte)
        s.store(0, std::memory_order_relaxed);
}

// Continuous parameters are rounded too, 33.6 to 34, so the code after it can work in integers.
// One copy per block keeps its pulses consistent while the page or host changes values.
KraddleWerte KraddleMotor::werteLesen() const
{
    KraddleWerte w;
    const auto p = [this](int i) { return (int) std::lround(param(i)); };
    w.meter = p(pMeter); w.meterB = p(pMeterB); w.morph = p(pMorph); w.rate = p(pRate); w.shift = p(pShift);
    w.against = p(pAgainst); w.edge = p(pEdge); w.seed = p(pSeed); w.level = p(pLevel);
    for (int j = 0; j < 3; ++j)
    {
        w.rolle[j] = p(pLowRole + 3 * j);
        w.trim[j] = p(pLowTrim + 3 * j);
        w.oktave[j] = p(pLowOct + 3 * j);
    }
    w.pass = p(pPass); w.swing = p(pSwing); w.gate = p(pGate); w.lenRank = p(pLenRank); w.vel = p(pVel);
    w.velRank = p(pVelRank); w.riseMode = p(pRiseMode); w.riseBars = p(pRiseBars); w.riseDepth = p(pRiseDepth);
    for (int i = 0; i < 32; ++i)
        w.skulptur[i] = skulptur(i);
    return w;
}

// Works from its arguments alone, so anzeigeJson and the renderer get the same order for the same
// values. Metre B is repeated or cut to the length of metre A by i % nB.
PulsOrdnung KraddleMotor::pulsOrdnung(const KraddleWerte& w, int64_t cyc, int j)
{
    PulsOrdnung o;
    const int a = std::clamp(w.meter, 0, 23), b = std::clamp(w.meterB, 0, 23);
    const int64_t nA = metren[a].pulse, nB = metren[b].pulse;
    o.n = (int) nA;
    int64_t schluessel[32];
    for (int i = 0; i < nA; ++i)
    {
        const int64_t ra = (int64_t) raenge[(size_t) a][(size_t) i] * 65536 / (nA - 1);
        const int64_t rb = (int64_t) raenge[(size_t) b][(size_t) (i % nB)] * 65536 / (nB - 1);
        const int64_t mischung = (w.morph * rb + (100 - w.morph) * ra) / 100;
        // Against blends the weight with its mirror image: at 100 the weakest pulse becomes the
        // strongest, at 50 they meet at 32768. A sculpt value of 100 then adds the full span of
        // 65536.
        const int64_t t = ((65536 - mischung) * w.against + (100 - w.against) * mischung) / 100
                        + (int64_t) w.skulptur[i] * 65536 / 100;
        o.gewicht[i] = (int32_t) std::clamp<int64_t>(t, 0, 65536);
        // The noise is a hash of seed, pulse, cycle and voice, so a passage sounds the same when
        // played again, while cycles and voices get noise of their own. The products rely on
        // unsigned wrap-around.
        uint32_t x = ((uint32_t) w.seed * 0x9E3779B1u) ^ ((uint32_t) i * 0x3D4D51CBu + 0x6A903A5Au)
                   ^ ((uint32_t) cyc * 0x7A143595u + 0x35AE9138u) ^ ((uint32_t) j * 0x2545F491u - 0x2C4D09D0u);
        x ^= x >> 16;
        x *= 0x7FEB352Du;
        x ^= x >> 15;
        x *= 0x846CA68Bu;
        const int64_t r = (x ^ (x >> 16)) & 0xFFFFu;
        // At edge 100 the noise reaches about 26214 either way. It is added to the unclamped t, so
        // sculpting past the limits still counts for the order although gewicht stops at 0 and
        // 65536.
        o.zitter[i] = t + (r - 32768) * w.edge * 8 / 1000;
        // The added 63 - i lets the earlier pulse win on equal weight. It also makes the keys
        // distinct, so the ranks are a permutation and the test rang < k picks exactly k pulses.
        schluessel[i] = o.zitter[i] * 64 + (63 - i);
    }
    for (int i = 0; i < nA; ++i)
    {
        int r = 0;
        for (int k = 0; k < nA; ++k)
            r += schluessel[k] > schluessel[i];
        o.rang[i] = r;
    }
    return o;
}

// The rise is added to the level over a period of riseBars bars. With level 60, depth 40 and Tri
// the result is 60 at the start, 80 after a quarter and 100 halfway. The second modulo keeps g
// from going negative before position zero.
double KraddleMotor::stimmPegel(const KraddleWerte& w, int j, int64_t tick, int64_t tpt)
{
    double L = w.level + w.trim[j];
    if (w.riseMode > 0 && w.riseDepth > 0)
    {
        const int64_t P = std::max<int64_t>(1, std::max<int64_t>(1, tpt) * w.riseBars);
        const double g = (double) (((tick % P) + P) % P) / (double) P;
        if (w.riseMode == 1)
            L += w.riseDepth * g;
        else if (w.riseMode == 2)
            L += w.riseDepth * (1.0 - g);
        else
            L += w.riseDepth * (1.0 - std::fabs(2.0 * g - 1.0));
    }
    return std::clamp(L, 0.0, 100.0);
}

void KraddleMotor::anhaengen(int versatz, int art, int stimme, int status, int d1, int d2)
{
    if (ereignisZahl < 160)
        ereignisse[ereignisZahl++] = {versatz, art, stimme, status, d1, d2};
}

// Clearing klingt keeps the voice loop from sending a second note-off for the same note later in
// the block.
void KraddleMotor::stimmenAus(int versatz)
{
    for (int j = 0; j < 3; ++j)
        if (stimmen[j].klingt)
        {
            anhaengen(versatz, 0, j, 0x80 | (j + 1), stimmen[j].note, 0);
            stimmen[j].klingt = false;
        }
}

int KraddleMotor::renderEreignisse(vyxvst::KernEreignis* ziel, int max, int64_t, int n)
{
    // A change inside the block: the pulses before its sample play the scale and chord before it.
    const auto setzen = [this](const LeiterStand& s) { standSetzen(s); };
    wechsel.beginnen([this] { return standLesen(); }, setzen);
    // The waiting scale is taken over on this exit too, so a block without room or samples does
    // not hold it back.
    if (max < 1 || n < 1)
    {
        wechsel.nehmen(setzen);
        return 0;
    }
    ereignisZahl = 0;
    if (!spielt)
    {
        if (warSpielend)
            stimmenAus(0);
        warSpielend = false;
        erwartetGueltig = false;
        laeuft.store(0, std::memory_order_relaxed);
    }
    else
    {
        // Samples per tick: 48000 Hz at 120 bpm gives 48000 * 60 / (120 * 960) = 25.
        const double spt = rate * 60.0 / (bpm * 960.0);
        // A loop or locate shows as a position more than 0.05 quarters off the prediction of the
        // last block. Held notes end at once, because their end ticks belong to the old place.
        if (erwartetGueltig && std::fabs(ppq - erwarteterPpq) > 0.05)
            stimmenAus(0);
        warSpielend = true;
        laeuft.store(1, std::memory_order_relaxed);
        const KraddleWerte w = werteLesen();
        const double c = ppq * 960.0;
        erwarteterPpq = ppq + n / spt / 960.0;
        erwartetGueltig = true;
        aktuellerTick.store((int64_t) std::floor(c), std::memory_order_relaxed);

        // Registered parameter 0 sets the bend range, and its controllers must arrive in this
        // order. Kind -1 sorts them ahead of notes at the same offset.
        if (!mpeGesendet)
        {
            mpeGesendet = true;
            for (int j = 0; j < 3; ++j)
            {
                anhaengen(0, -1, j, 0xB0 | (j + 1), 101, 0);
                anhaengen(0, -1, j, 0xB0 | (j + 1), 100, 0);
                anhaengen(0, -1, j, 0xB0 | (j + 1), 6, bendHalbtoene);
            }
        }

        const int64_t h = ticks[std::clamp(w.rate, 0, 5)];
        const int64_t N = metren[std::clamp(w.meter, 0, 23)].pulse;
        const int64_t tpt = runden(viertelProTakt.load(std::memory_order_relaxed) * 960.0);
        // Swing 60 on eighths delays the odd pulses by 480 * 60 / 150 = 192 ticks.
        const int64_t sw = h * w.swing / 150;
        const int64_t cGanz = (int64_t) std::floor(c);
        // Starts early by the swing delay, or an odd pulse due before the block but swung into it
        // would be missed. The two ticks on either side cover rounding; the test on C decides.
        const int64_t erster = std::max<int64_t>(0, abrunden(cGanz - sw - 2, h));
        const int64_t letzter = abrunden((int64_t) std::floor(c + n / spt) + 2, h);

        struct PulsNote
        {
            int versatz, note, bend, staerke;
            int64_t ende;
        };
        PulsNote noten[3][24];
        int notenZahl[3] = {0, 0, 0};
        PulsOrdnung ordnung[3];
        int64_t ordnungZyklus[3];
        bool ordnungDa[3] = {false, false, false};
        int vorratJetzt[8];
        int M = std::max(1, tonvorrat(vorratJetzt));

        for (int64_t p = erster; p <= letzter; ++p)
        {
            const bool ungerade = p % 2 != 0;
            const int64_t B = p * h + (ungerade ? sw : 0);
            const int64_t C = runden(((double) B - c) * spt);
            if (C < 0 || C >= n)
                continue;
            // vorratJetzt is a copy and has to be fetched again once a waiting change takes
            // effect.
            if (wechsel.nehmenBis(C, setzen))
                M = std::max(1, tonvorrat(vorratJetzt));
            // Shift can make v negative: with 8 pulses and shift 3, pulse 0 gives cyc = -1 and i =
            // 5.
            const int64_t v = p - w.shift;
            const int64_t cyc = abrunden(v, N);
            const int i = (int) (v - cyc * N);
            for (int j = 0; j < 3; ++j)
            {
                if (w.rolle[j] == 0)
                    continue;
                if (!ordnungDa[j] || ordnungZyklus[j] != cyc)
                {
                    ordnung[j] = pulsOrdnung(w, cyc, j);
                    ordnungZyklus[j] = cyc;
                    ordnungDa[j] = true;
                }
                const double L = stimmPegel(w, j, B, tpt);
                // Number of pulses that may sound per cycle, 1 to N: level 60 with 16 pulses gives
                // 9 + 1 = 10. Level 0 still leaves the strongest pulse.
                const int64_t k = (int64_t) std::floor(L / 100.0 * (double) (N - 1) + 0.5) + 1;
                if (ordnung[j].rang[i] >= k || notenZahl[j] >= 24)
                    continue;
                int s;
                switch (w.rolle[j])
                {
                    case 1: s = vorratJetzt[0]; break;
                    case 2: s = vorratJetzt[1 % M]; break;
                    case 3: s = vorratJetzt[2 % M]; break;
                    case 4: s = vorratJetzt[i % M]; break;
                    default: s = (i % std::max(stufen, 1)) + vorratJetzt[0]; break;
                }
                s += (w.oktave[j] + akkordOktave) * stufen;
                // At pass 50, pulses with a weight below 32768 move to a neighbouring step. The
                // weight is the one without noise, so which pulses move does not change from cycle
                // to cycle.
                const int64_t g = ordnung[j].gewicht[i];
                if (g * 100 < (int64_t) w.pass * 65536)
                    s += ungerade ? 1 : -1;
                int note = 0, bend = 8192;
                stufeZuNote(s, &note, &bend);
                // The weight shifts velocity by up to 30 either way; vel 90 with velRank 50 spans
                // 75 to 105.
                const int staerke = (int) std::clamp<int64_t>((g - 32768) * w.velRank * 60 / 6553600 + w.vel, 1, 127);
                // F is a length factor in thousandths: 1000 at lenRank 0, and from 200 to 1000 by
                // weight at lenRank 100. With F = 1000 and gate 80 on eighths, R is 1000 * 80 *
                // 480 / 100000 = 384 ticks.
                const int64_t X = (int64_t) w.lenRank * (g * 800 / 65536 + 200) * 10 / 1000;
                const int64_t F = X + 10 * (100 - w.lenRank);
                const int64_t R = F * w.gate * h / 100000;
                noten[j][notenZahl[j]++] = {(int) C, note, bend, staerke, B + std::max<int64_t>(20, R)};
                letzterPuls[j].store(i, std::memory_order_relaxed);
            }
        }

        for (int j = 0; j < 3; ++j)
        {
            auto& st = stimmen[j];
            const int kanal = j + 1;
            for (int q = 0; q < notenZahl[j]; ++q)
            {
                const auto& pn = noten[j][q];
                if (st.klingt)
                {
                    // The old note ends at its own time or at the new onset, whichever comes
                    // first. An end already past is pulled to sample 0.
                    const int64_t D = runden(((double) st.endeTick - c) * spt);
                    anhaengen((int) std::clamp<int64_t>(std::min<int64_t>(D, pn.versatz), 0, n - 1), 0, j,
                              0x80 | kanal, st.note, 0);
                    st.klingt = false;
                }
                // The bend has to precede its note-on so the note starts in tune. Kinds 0, 1 and 2
                // keep note-off, bend and note-on in that order through the sort.
                anhaengen(pn.versatz, 1, j, 0xE0 | kanal, pn.bend & 0x7F, (pn.bend >> 7) & 0x7F);
                anhaengen(pn.versatz, 2, j, 0x90 | kanal, pn.note, pn.staerke);
                st = {true, pn.note, pn.ende};
                treffer[j].fetch_add(1, std::memory_order_relaxed);
            }
            if (st.klingt)
            {
                const int64_t D = runden(((double) st.endeTick - c) * spt);
                // A note ending beyond this block stays in stimmen. Its end is held in ticks, so a
                // tempo change in between leaves it on the same beat.
                if (D < n)
                {
                    anhaengen((int) std::max<int64_t>(0, D), 0, j, 0x80 | kanal, st.note, 0);
                    st.klingt = false;
                }
            }
        }
    }

    wechsel.nehmen(setzen);
    // Insertion sort keeps equal keys in the order appended.
    for (int a = 1; a < ereignisZahl; ++a)
    {
        const Ereignis e = ereignisse[a];
        int b = a - 1;
        const auto vor = [](const Ereignis& x, const Ereignis& y)
        { return x.versatz != y.versatz ? x.versatz < y.versatz : x.art != y.art ? x.art < y.art : x.stimme < y.stimme; };
        while (b >= 0 && vor(e, ereignisse[b]))
        {
            ereignisse[b + 1] = ereignisse[b];
            --b;
        }
        ereignisse[b + 1] = e;
    }
    const int m = std::min(max, ereignisZahl);
    for (int a = 0; a < m; ++a)
    {
        const auto& e = ereignisse[a];
        ziel[a] = {e.status, e.daten1, e.daten2, std::clamp(e.versatz, 0, n - 1)};
    }
    return m;
}

} // namespace vyxmuster
