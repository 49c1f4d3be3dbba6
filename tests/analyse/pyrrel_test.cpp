// pyrrel's engine: sources and their analysis, spectral processors, programs, pitches,
// voices, the command ring, the render, the status JSON and the state text.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../bench/gemeinsam/DichteAkkorde.h"
#include "pyrrel/K_pyrrel.h"
#include "pyrrel/PyrrelMotor.h"
#include "pyrrel/PyrrelRender.h"
#include "PyrrelStatus.h"
#include "support/JsonPruefung.h"
#include "support/Messen.h"
#include "support/Noten.h"
#include "support/Rendern.h"

using namespace vyxpyrrel;

namespace
{
std::unique_ptr<PyrrelMotor> motor() { return std::make_unique<PyrrelMotor>(); }

// n samples in blocks of block.
vyxtest::Stereo rendern(PyrrelMotor& m, int n, int block = 512)
{
    vyxtest::Stereo s(n);
    for (int i = 0; i < n; i += block)
        m.rechne(s.l.data() + i, s.r.data() + i, std::min(block, n - i));
    return s;
}

// Every later run the same to the bit as the first over n samples, both channels; otherwise
// the first run and sample that differ.
::testing::AssertionResult wieDerErste(const std::vector<vyxtest::Stereo>& laeufe, int n)
{
    for (size_t k = 1; k < laeufe.size(); ++k)
        for (size_t i = 0; i < (size_t) n; ++i)
            if (laeufe[k].l[i] != laeufe[0].l[i] || laeufe[k].r[i] != laeufe[0].r[i])
                return ::testing::AssertionFailure() << "run " << k << " sample " << i << ": " << laeufe[k].l[i] << " / "
                                                     << laeufe[k].r[i] << " against " << laeufe[0].l[i] << " / " << laeufe[0].r[i];
    return ::testing::AssertionSuccess();
}

bool gleicheBits(const PyrrelQuelle& a, const PyrrelQuelle& b)
{
    return a.gueltig == b.gueltig && std::strcmp(a.name, b.name) == 0 && a.f0Hz == b.f0Hz
           && std::memcmp(a.rahmen, b.rahmen, sizeof a.rahmen) == 0 && std::memcmp(a.partialVersatz, b.partialVersatz, sizeof a.partialVersatz) == 0
           && std::memcmp(a.huelle, b.huelle, sizeof a.huelle) == 0 && std::memcmp(a.anschlag, b.anschlag, sizeof a.anschlag) == 0;
}

std::vector<float> saege(double hz, int n, float pegel = 0.6f)
{
    std::vector<float> x((size_t) n);
    for (int i = 0; i < n; ++i) x[(size_t) i] = pegel * (float) (2.0 * std::fmod(i * hz / 48000.0, 1.0) - 1.0);
    return x;
}

// The benchmarks' dense chords over sekunden (a three-note chord every eighth note at 120
// bpm, each note held for a second), each event with its sample, in the order they hand
// them over (at a sample where notes end and others start, the new ones first).
struct Zeitereignis
{
    long zeit;
    vyxquib::NotenEreignis e;
};
std::vector<Zeitereignis> dichteAkkorde(int sekunden)
{
    struct Mitschrift
    {
        long t = 0;
        std::vector<Zeitereignis> liste;
        void ereignis(const vyxquib::NotenEreignis& e, int versatz) { liste.push_back({t + versatz, e}); }
        void rechne(float*, float*, int n) { t += n; }
    } m;
    std::vector<float> l(512), r(512);
    vyxbench::dichtSpielen(m, 48000, sekunden, 512, l.data(), r.data());
    std::stable_sort(m.liste.begin(), m.liste.end(), [](const Zeitereignis& a, const Zeitereignis& b) { return a.zeit < b.zeit; });
    return m.liste;
}

// n samples of a kernel called as the host calls it: in blocks of block, each cut at the
// events, which go in at the start of their piece.
vyxtest::Stereo rendernMit(vyxvst::Kern& k, int n, int block, const std::vector<Zeitereignis>& liste)
{
    vyxtest::Stereo s(n);
    size_t naechstes = 0;
    for (int a = 0; a < n;)
    {
        while (naechstes < liste.size() && liste[naechstes].zeit <= a) k.ereignis(liste[naechstes++].e);
        int ende = std::min(n, a + block);
        if (naechstes < liste.size() && liste[naechstes].zeit < ende) ende = (int) liste[naechstes].zeit;
        k.rechne(s.l.data() + a, s.r.data() + a, ende - a);
        a = ende;
    }
    return s;
}

// A user source from a sawtooth's analysis.
PyrrelQuelle analysiert(double hz = 110.0)
{
    PyrrelQuelle q;
    const auto x = saege(hz, 48000);
    quelleAnalysieren(q, x.data(), (long) x.size(), 48000.0, "SAW");
    return q;
}

} // namespace

// ---- sources ----

TEST(PyrrelQuellen, BuiltInSourcesAreTheSameOnEveryBuildOfTheEngine)
{
    PyrrelQuelle a[eingebauteZahl], b[eingebauteZahl];
    quellenVorgaben(a);
    quellenVorgaben(b);
    const char* namen[] = {"OIL DRUM", "DJENT", "THROAT", "AMEN", "IRON", "PLASMA"};
    for (int q = 0; q < eingebauteZahl; ++q)
    {
        SCOPED_TRACE(namen[q]);
        EXPECT_TRUE(gleicheBits(a[q], b[q]));
        EXPECT_STREQ(a[q].name, namen[q]);
        EXPECT_TRUE(a[q].gueltig);
        EXPECT_FLOAT_EQ(a[q].f0Hz, 65.41f);
        for (int r = 0; r < rahmenZahl; ++r)
        {
            double e = 0;
            for (float v : a[q].rahmen[r]) e += v * v;
            EXPECT_NEAR(e, 1.0, 1e-4) << "snapshot " << r << " is not of unit energy";
        }
        for (float v : a[q].huelle)
        {
            EXPECT_GE(v, 0.2f);
            EXPECT_LE(v, 1.95f);
        }
        double energie = 0;
        for (float v : a[q].anschlag) energie += v * v;
        EXPECT_GT(energie, 1e-3) << "attack sample is silent";
        EXPECT_LT(std::abs(a[q].anschlag[1023]), 1e-4f) << "attack window does not close";
    }
    // The noise stream runs on from source to source: the two drawn attacks differ.
    EXPECT_NE(std::memcmp(a[0].anschlag, a[2].anschlag, sizeof a[0].anschlag), 0);
    // Two engines play the same built-in sources.
    auto m1 = motor(), m2 = motor();
    for (int q = 0; q < eingebauteZahl; ++q) EXPECT_TRUE(gleicheBits(m1->eingebaut(q), m2->eingebaut(q)));
}

TEST(PyrrelQuellen, AnalysisOfEdgeInputs)
{
    struct Fall
    {
        const char* name;
        std::vector<float> x;
        double rate;
        float f0;
        float huelle;        // every band, or < 0 for "not checked"
        float amplitude;     // every snapshot value, or < 0
        bool stummerAnschlag;
    };
    std::vector<float> nan(4800, std::nanf(""));
    std::vector<float> inf(4800, INFINITY);
    const Fall faelle[] = {
        {"digital silence", std::vector<float>(48000, 0.0f), 48000, 93.75f, 1.0f, 0.002f, true},
        {"fewer than 64 samples", std::vector<float>(63, 0.5f), 48000, 110.0f, 0.85f, 0.0f, true},
        {"rate at most 1000 Hz", std::vector<float>(4800, 0.5f), 1000, 110.0f, 0.85f, 0.0f, true},
        {"non-finite samples count as silence", nan, 48000, 93.75f, 1.0f, 0.002f, true},
        {"infinite samples count as silence", inf, 44100, 93.75f, 1.0f, 0.002f, true},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        PyrrelQuelle q;
        ASSERT_TRUE(quelleAnalysieren(q, f.x.data(), (long) f.x.size(), f.rate, ""));
        EXPECT_TRUE(q.gueltig);
        EXPECT_STREQ(q.name, "USER");
        EXPECT_FLOAT_EQ(q.f0Hz, f.f0);
        for (float v : q.huelle) EXPECT_FLOAT_EQ(v, f.huelle);
        for (auto& r : q.rahmen)
            for (float v : r) EXPECT_FLOAT_EQ(v, f.amplitude);
        if (f.stummerAnschlag)
        {
            for (float v : q.anschlag) EXPECT_EQ(v, 0.0f);
        }
    }
}

TEST(PyrrelQuellen, AnalysisFindsTheFundamentalOfTones)
{
    for (double hz : {110.0, 146.8, 196.0, 330.0})
    {
        SCOPED_TRACE(hz);
        const PyrrelQuelle q = analysiert(hz);
        EXPECT_NEAR(q.f0Hz, hz, 0.04 * hz);
        for (auto& r : q.rahmen)
            for (float v : r)
            {
                EXPECT_GE(v, 0.002f);
                EXPECT_LE(v, 1.0f);
            }
        // A sawtooth's second harmonic stands above its tenth.
        EXPECT_GT(q.rahmen[3][0], q.rahmen[3][8]);
    }
    // A 44.1 kHz file gives the same fundamental after resampling.
    std::vector<float> x((size_t) 44100);
    for (int i = 0; i < 44100; ++i) x[(size_t) i] = 0.6f * (float) (2.0 * std::fmod(i * 110.0 / 44100.0, 1.0) - 1.0);
    PyrrelQuelle q;
    quelleAnalysieren(q, x.data(), (long) x.size(), 44100.0, "X");
    EXPECT_NEAR(q.f0Hz, 110.0, 4.0);
}

TEST(PyrrelQuellen, ShortSamplesArePaddedAndAllSnapshotsStartAtTheOnset)
{
    const auto x = saege(220.0, 1500);
    PyrrelQuelle q;
    ASSERT_TRUE(quelleAnalysieren(q, x.data(), (long) x.size(), 48000.0, "S"));
    // The snapshot step is one sample: (r x 1) / 7 is 0 for the first seven.
    for (int r = 1; r < rahmenZahl - 1; ++r)
        for (int j = 0; j < partialZahl; ++j) EXPECT_EQ(q.rahmen[r][j], q.rahmen[0][j]);
}

TEST(PyrrelQuellen, AFlaggedAnalysisStopsAndReportsIt)
{
    const auto x = saege(110.0, 48000);
    std::atomic<bool> abbruch{true};
    PyrrelQuelle q;
    EXPECT_FALSE(quelleAnalysieren(q, x.data(), (long) x.size(), 48000.0, "S", &abbruch));
}

TEST(PyrrelQuellen, NamesAreFilteredAsTheLoaderKeepsThem)
{
    EXPECT_EQ(nameFiltern("ab c;d=efghijklmn", 10), "AB CDEFGHI");
    EXPECT_EQ(nameFiltern("\xc3\xa4\xc3\xb6\xc3\xbc", 10), "");
    EXPECT_EQ(nameFiltern("q\"u\\o\x01te", 24), "QUOTE");
}

// ---- spectral processors ----

TEST(PyrrelSpektral, ProcessorsAtUnityPassTheInputNMinusOneSamplesLate)
{
    struct Fall
    {
        bool fokusArt;
        int n;
        float mix;
    };
    const Fall faelle[] = {{true, 1024, 1.0f}, {true, 2048, 0.0f}, {true, 4096, 1.0f}, {true, 8192, 1.0f},
                           {false, 512, 0}, {false, 1024, 0}, {false, 2048, 0}};
    PyrrelFft fft;
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(std::string(f.fokusArt ? "focus " : "tame ") + std::to_string(f.n));
        PyrrelFokus fokus;
        PyrrelTame tame;
        fokus.zuruecksetzen(f.n);
        tame.zuruecksetzen(f.n);
        PyrrelAnzeige a;
        uint32_t rausch = 1;
        const int laenge = 3 * f.n + 4096;
        std::vector<float> ein((size_t) laenge), ausL((size_t) laenge), ausR((size_t) laenge);
        uint32_t z = 99;
        for (auto& v : ein) v = 0.5f * rauschen(z);
        for (int i = 0; i < laenge; ++i)
        {
            const float x = ein[(size_t) i];
            if (f.fokusArt)
                fokus.schritt(fft, x, -x, 0.0f, 0.0f, FokusWerte{f.n, f.mix, 0.0f, 110.0f, 0, 0.42f, 0.25f, 0.76f, 0, 0.5f}, rausch, 0.0,
                              a, ausL[(size_t) i], ausR[(size_t) i]);
            else
                tame.schritt(fft, x, -x, TameWerte{f.n, 0.0f, 0, false, 0.14f, 5, 26, 180, 18000}, a, ausL[(size_t) i], ausR[(size_t) i]);
        }
        double fehler = 0;
        for (int i = 2 * f.n; i < laenge; ++i)
        {
            fehler = std::max(fehler, (double) std::abs(ausL[(size_t) i] - ein[(size_t) (i - (f.n - 1))]));
            fehler = std::max(fehler, (double) std::abs(ausR[(size_t) i] + ein[(size_t) (i - (f.n - 1))]));
        }
        EXPECT_LT(fehler, 2e-4);
    }
}

TEST(PyrrelSpektral, ComplexTransformIsTheDirectSumAtEverySize)
{
    PyrrelFft fft;
    uint32_t z = 7;
    for (int n = 2; n <= PyrrelFft::komplexMax; n *= 2)
    {
        SCOPED_TRACE(n);
        std::vector<PyrrelFft::C> x((size_t) n);
        for (auto& v : x) v = {rauschen(z), rauschen(z)};
        auto y = x;
        fft.komplex(y.data(), n, false);
        double fehler = 0, groesst = 0;
        for (int k = 0; k < n; ++k)
        {
            std::complex<double> summe = 0;
            for (int m = 0; m < n; ++m)
                summe += std::complex<double>(x[(size_t) m]) * std::polar(1.0, -2.0 * M_PI * (double) ((long) k * m % n) / n);
            fehler = std::max(fehler, std::abs(summe - std::complex<double>(y[(size_t) k])));
            groesst = std::max(groesst, std::abs(summe));
        }
        EXPECT_LT(fehler, 1e-5 * groesst);
        fft.komplex(y.data(), n, true);
        for (int k = 0; k < n; ++k) EXPECT_LT(std::abs(y[(size_t) k] - x[(size_t) k]), 1e-5f) << k;
    }
}

// The real transform's magnitudes and phases against the direct sum's, and back: every
// quadrant of the bins' values, the real bins 0 and n/2 and the runs of bins that do not
// fill the transform's groups of eight.
TEST(PyrrelSpektral, RealTransformGivesTheDirectSumsMagnitudesAndPhases)
{
    PyrrelFft fft;
    uint32_t z = 11;
    for (int n = 16; n <= PyrrelFft::reellMax; n *= 2)
    {
        SCOPED_TRACE(n);
        std::vector<float> x((size_t) n), betrag((size_t) n / 2 + 1), phase((size_t) n / 2 + 1), zurueck((size_t) n);
        for (auto& v : x) v = rauschen(z);
        fft.reell(x.data(), n, betrag.data(), phase.data());
        double fehlerBetrag = 0, fehlerPhase = 0, groesst = 0;
        for (int k = 0; k <= n / 2; k += std::max(1, n / 512))
        {
            std::complex<double> summe = 0;
            for (int m = 0; m < n; ++m) summe += (double) x[(size_t) m] * std::polar(1.0, -2.0 * M_PI * (double) ((long) k * m % n) / n);
            groesst = std::max(groesst, std::abs(summe));
            fehlerBetrag = std::max(fehlerBetrag, std::abs(std::abs(summe) - betrag[(size_t) k]));
            if (std::abs(summe) > 1e-3 * std::sqrt((double) n))
                fehlerPhase = std::max(fehlerPhase, std::abs(std::remainder(std::arg(summe) - phase[(size_t) k], 2.0 * M_PI)));
        }
        EXPECT_LT(fehlerBetrag, 1e-5 * groesst);
        EXPECT_LT(fehlerPhase, 1e-3);
        fft.reellInvers(betrag.data(), phase.data(), n, zurueck.data());
        for (int m = 0; m < n; ++m) ASSERT_NEAR(zurueck[(size_t) m], x[(size_t) m], 1e-5f) << m;
    }
}

TEST(PyrrelSpektral, TameCutsAStandingResonanceAndFreezesItsProfile)
{
    PyrrelFft fft;
    PyrrelTame tame;
    tame.zuruecksetzen(1024);
    PyrrelAnzeige a;
    float l, r;
    for (int i = 0; i < 48000; ++i)
    {
        const float x = 0.5f * (float) std::sin(2 * M_PI * 1500.0 * i / 48000.0);
        tame.schritt(fft, x, x, TameWerte{1024, 1.0f, 0, true, 0.0f, 5, 26, 180, 18000}, a, l, r);
    }
    EXPECT_LT(a.tameDb, -6.0f);
    EXPECT_GE(a.tameDb, -18.5f);
    EXPECT_TRUE(tame.istGefroren());
}

// ---- parameters and programs ----

TEST(PyrrelParameter, TableAndPrograms)
{
    EXPECT_STREQ(paramZeile(-3).id, "source");
    EXPECT_STREQ(paramZeile(99).id, "mono");
    int ganz = 0;
    for (int i = 0; i < paramZahl; ++i) ganz += istGanz(i) ? 1 : 0;
    EXPECT_EQ(ganz, 12);
    EXPECT_EQ(presetFehler(), 0);
    EXPECT_STREQ(preset(70).name, "Harmonic Glass Horizon");
    int entworfen = 0;
    for (int i = 0; i < presetZahl; ++i)
    {
        const auto& z = preset(i);
        SCOPED_TRACE(z.name);
        entworfen += z.entworfen ? 1 : 0;
        EXPECT_NE(z.werte[p::source], 6.0f) << "a program selects the user source";
        EXPECT_EQ(z.werte[p::mono], i >= 44 ? 0.0f : 1.0f);
        for (int k = 0; k < paramZahl; ++k)
        {
            EXPECT_GE(z.werte[k], paramZeile(k).min);
            EXPECT_LE(z.werte[k], paramZeile(k).max);
            if (istGanz(k)) { EXPECT_EQ(z.werte[k], std::round(z.werte[k])); }
        }
    }
    EXPECT_EQ(entworfen, 61);
    // Sources by row, as the instrument names them.
    const int quellen[presetZahl] = {0, 4, 1, 1, 4, 3, 0, 1, 4, 2, 5, 5, 5, 0, 2, 0, 5, 4, 2, 4, 0, 5, 0, 3, 1, 5, 0, 2, 1, 5, 4, 5,
                                     3, 1, 2, 2, 2, 1, 5, 4, 0, 5, 0, 3, 5, 5, 5, 2, 0, 5, 4, 0, 1, 4, 3, 0, 4, 5, 2, 4, 4, 5, 2, 3};
    for (int i = 0; i < presetZahl; ++i) EXPECT_EQ(preset(i).werte[p::source], (float) quellen[i]) << preset(i).name;
    // Given rows, a few of their values.
    EXPECT_FLOAT_EQ(preset(0).werte[p::flt_cut], 8500);
    EXPECT_FLOAT_EQ(preset(9).werte[p::shift], 8);
    EXPECT_FLOAT_EQ(preset(9).werte[p::pocket], 0);
    EXPECT_FLOAT_EQ(preset(26).werte[p::flt_mode], 0);
    EXPECT_FLOAT_EQ(preset(26).werte[p::tame_amt], 0);
    EXPECT_FALSE(preset(0).entworfen || preset(9).entworfen || preset(26).entworfen);
}

TEST(PyrrelParameter, ValuesAreClampedRoundedAndNonFiniteIgnored)
{
    auto m = motor();
    struct Fall
    {
        int i;
        float ein, aus;
    } faelle[] = {{p::unison, 3.6f, 4}, {p::unison, 99, 7}, {p::flt_cut, 5, 20}, {p::volume, 40, 6}, {p::source, -2, 0},
                  {p::flt_cut, NAN, 20}, {p::volume, INFINITY, 6}};
    for (const auto& f : faelle)
    {
        m->setzeParam(f.i, f.ein);
        EXPECT_EQ(m->leseParam(f.i), f.aus) << paramZeile(f.i).id << " " << f.ein;
    }
    m->setzeParam(77, 1.0f);
    EXPECT_EQ(m->leseParam(77), 0.0f);
}

// ---- pitches, voices, commands ----

TEST(PyrrelTonhoehe, ScaleRemainderIsTheLibrarysToTheBit)
{
    const float perioden[] = {100.0f, 701.955f, 1200.0f, 1200.5f, 1901.955f, 2400.0f};
    uint32_t z = 3;
    for (const float p : perioden)
    {
        std::vector<float> d = {0.0f, -0.0f, p, -p, 1e-30f, -1e-30f, 12000.0f, -12000.0f};
        for (int k = -40; k <= 40; ++k)
        {
            const float v = (float) k * p;
            d.insert(d.end(), {v, std::nextafter(v, 1e9f), std::nextafter(v, -1e9f)});
        }
        for (int i = 0; i < 2000; ++i) d.push_back(30000.0f * rauschen(z));
        for (const float x : d)
        {
            const float soll = std::fmod(x, p), ist = fmodGenau(x, p);
            EXPECT_EQ(std::memcmp(&soll, &ist, sizeof soll), 0) << x << " mod " << p << ": " << soll << " / " << ist;
        }
    }
}

TEST(PyrrelTonhoehe, KeysThroughScales)
{
    auto m = motor();
    const float zwoelf[12] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100};
    m->setzeSkala(61, zwoelf, 12, 1200, 440);
    EXPECT_NEAR(m->notenFrequenz(69, 0), 440.0, 1e-3);
    m->befehl("scale", "12");
    EXPECT_EQ(m->skalaIndex(), 9);
    m->setzeFolgeGrundton(true, 0);   // own scale again: BOHLEN-P on C
    EXPECT_NEAR(m->notenFrequenz(60, 0), 261.63, 0.01);
    EXPECT_NEAR(m->notenFrequenz(73, 0), 261.626 * std::pow(2.0, 1902.0 / 1200.0), 0.05);
    EXPECT_NEAR(m->notenFrequenz(59, 0), 261.626 * std::pow(2.0, (1755.6 - 1902.0) / 1200.0), 0.02);
    EXPECT_NEAR(m->notenFrequenz(60.5f, 0), 440.0 * std::pow(2.0, (60.5 - 69) / 12.0), 0.01);
    EXPECT_EQ(m->notenFrequenz(200, 0), 12000.0f);
    EXPECT_EQ(m->notenFrequenz(-90, 0), 18.0f);
}

TEST(PyrrelTonhoehe, WheelAndPageBend)
{
    auto m = motor();
    vyxquib::NotenEreignis e{};
    e.typ = 4;
    e.a = 127;
    e.b = 127;
    m->ereignis(e);
    EXPECT_NEAR(m->globalBend(), 11.9985, 1e-3);
    m->befehl("pitch_bend", "30");
    rendern(*m, 64);
    EXPECT_FLOAT_EQ(m->globalBend(), 24.0f);
}

TEST(PyrrelStimmen, MonoGlidesWhileLoudAndRestartsAfterDecay)
{
    auto m = motor();
    m->setzeParam(p::sustain, 0.0f);
    m->setzeParam(p::decay, 200.0f);
    m->noteAn(48, 0.9f, 0);
    rendern(*m, 2048);
    const float pegel = m->stimme(0).pegel;
    ASSERT_GT(pegel, 0.08f);
    m->noteAn(55, 0.9f, 0);
    EXPECT_EQ(m->stimme(0).pegel, pegel) << "legato restarted the envelope";
    EXPECT_NE(m->stimme(0).freqJetzt, m->stimme(0).freqHz) << "legato did not glide";
    rendern(*m, 48000);
    ASSERT_LT(m->stimme(0).pegel, 0.08f);
    m->noteAn(60, 0.9f, 0);
    EXPECT_EQ(m->stimme(0).pegel, 0.0f);
    EXPECT_EQ(m->stimme(0).freqJetzt, m->stimme(0).freqHz);
}

TEST(PyrrelStimmen, PolyStealsTheQuietestReleasedVoiceFirst)
{
    auto m = motor();
    m->setzeParam(p::mono, 0);
    m->setzeParam(p::sustain, 1.0f);
    m->setzeParam(p::release, 3500.0f);
    for (int k = 0; k < stimmenZahl; ++k) m->noteAn(40 + k, 0.8f, 0);
    rendern(*m, 4800);
    m->noteAus(42);   // released, still loud
    m->noteAus(45);
    rendern(*m, 4800);
    // Both released voices sit below every held one (0.5 + level); the quieter goes.
    const int erwartet = m->stimme(2).pegel <= m->stimme(5).pegel ? 2 : 5;
    m->noteAn(90, 0.8f, 0);
    EXPECT_EQ(m->stimme(erwartet).taste, 90);
    m->notenDruck(90, 1.7f);
    EXPECT_EQ(m->stimme(erwartet).druck, 1.0f);
}

TEST(PyrrelBefehle, PageCommandsReachTheAudioThroughTheRing)
{
    struct Fall
    {
        const char* wert;
        int taste;
        float anschlag;
    } faelle[] = {{"64:0.01", 64, 0.05f}, {"200", 127, 0.9f}, {"abc", 0, 0.9f}, {"60:0.5", 60, 0.5f}};
    for (const auto& f : faelle)
    {
        auto m = motor();
        m->setzeParam(p::mono, 0);
        m->befehl("note_on", f.wert);
        EXPECT_FALSE(m->stimme(0).aktiv) << "a page note sounded before the audio thread took it";
        rendern(*m, 64);
        EXPECT_EQ(m->stimme(0).taste, f.taste) << f.wert;
        EXPECT_FLOAT_EQ(m->stimme(0).anschlag, f.anschlag) << f.wert;
    }
    // A 65th command before the next block is dropped.
    auto m = motor();
    m->setzeParam(p::mono, 0);
    for (int i = 0; i < 65; ++i) m->befehl("note_on", std::to_string(i % 10 + 40));
    rendern(*m, 64);
    int aktiv = 0;
    for (int i = 0; i < stimmenZahl; ++i) aktiv += m->stimme(i).aktiv ? 1 : 0;
    EXPECT_EQ(aktiv, stimmenZahl);
    // "clear_stem" reports hold off.
    int gemeldet = -1;
    m->paramMelden = [&](int i, float w) { gemeldet = w == 0.0f ? i : -2; };
    m->befehl("clear_stem", "");
    EXPECT_EQ(gemeldet, p::hold);
}

TEST(PyrrelBefehle, ScaleCommandTakesEffectAtTheNextBlockOnly)
{
    auto m = motor();
    m->setzeFolgeGrundton(true, 0);
    m->befehl("scale", "9");
    EXPECT_EQ(m->skalaIndex(), 9);
    EXPECT_NEAR(m->notenFrequenz(73, 0), 261.626 * 2.0 * std::pow(2.0, 100.0 / 1200.0), 0.1) << "the message thread changed the scale";
    rendern(*m, 64);
    EXPECT_NEAR(m->notenFrequenz(73, 0), 261.626 * std::pow(2.0, 1902.0 / 1200.0), 0.05);
    // Under the leader's scale the index waits for the own scale.
    const float zwoelf[12] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100};
    m->setzeSkala(60, zwoelf, 12, 1200, 440);
    m->befehl("scale", "0");
    rendern(*m, 64);
    EXPECT_NEAR(m->notenFrequenz(61, 0), 277.18, 0.01);
}

// ---- render ----

TEST(PyrrelRender, EveryProgramPlaysFiniteBoundedAndAudible)
{
    for (int i = 0; i < presetZahl; ++i)
    {
        auto m = motor();
        m->presetWaehlen(i);
        m->allesAus();
        m->noteAn(48, 0.9f, 0);
        if (m->leseParam(p::mono) < 0.5f)
        {
            m->noteAn(55, 0.9f, 0);
            m->noteAn(60, 0.9f, 0);
        }
        const auto s = rendern(*m, 24000);
        SCOPED_TRACE(preset(i).name);
        ASSERT_TRUE(vyxtest::endlich(s));
        EXPECT_LE(vyxtest::spitze(s), 0.855 + 1e-6);
        EXPECT_GT(vyxtest::rms(s.l, 4800), 1e-3);
    }
}

TEST(PyrrelRender, BlockLengthsDoNotChangeTheSound)
{
    std::vector<vyxtest::Stereo> laeufe;
    for (int block : {1024, 64, 37, 1000})
    {
        auto m = motor();
        m->presetWaehlen(9);
        m->allesAus();
        m->noteAn(45, 0.9f, 0);
        laeufe.push_back(rendern(*m, 24000, block));
    }
    ASSERT_TRUE(wieDerErste(laeufe, 24000));
}

// Voices render side by side in lanes; when one ends inside a block, the voices after it
// change lanes and must carry their phases and filters along, for each wave.
TEST(PyrrelRender, ChordsWhoseVoicesEndInsideABlockDoNotDependOnTheBlockLengths)
{
    for (int welle : {0, 1, 2})
    {
        std::vector<vyxtest::Stereo> laeufe;
        for (int block : {1024, 64, 37})
        {
            auto m = motor();
            m->presetWaehlen(61);
            m->setzeParam(p::osc_wave, (float) welle);
            m->setzeParam(p::release, 10.0f);
            m->allesAus();
            for (int taste : {36, 43, 48, 52, 55, 60, 64, 69}) m->noteAn(taste, 0.8f, 0);
            // Three voices let go at sample 4000 of every run, and end some 40 ms later.
            vyxtest::Stereo s(24000);
            for (auto [von, bis] : {std::pair{0, 4000}, std::pair{4000, 24000}})
            {
                if (von > 0)
                    for (int taste : {43, 55, 60}) m->noteAus(taste);
                for (int i = von; i < bis; i += block) m->rechne(s.l.data() + i, s.r.data() + i, std::min(block, bis - i));
            }
            laeufe.push_back(std::move(s));
        }
        SCOPED_TRACE(welle);
        EXPECT_GT(vyxtest::rms(laeufe[0].l, 4800), 1e-3);
        ASSERT_TRUE(wieDerErste(laeufe, 24000));
    }
}

// The partials turn many samples at once only while the pitch stands; a legato glide moves
// it every sample, so a glide taken in steps of the block ends would show here.
TEST(PyrrelRender, AGlideWithThePartialsDoesNotDependOnTheBlockLengths)
{
    std::vector<vyxtest::Stereo> laeufe;
    for (int block : {1024, 64, 37})
    {
        auto m = motor();
        m->presetWaehlen(61);
        m->setzeParam(p::mono, 1.0f);
        m->setzeParam(p::resynth, 1.0f);
        m->setzeParam(p::attack, 5.0f);
        m->allesAus();
        m->noteAn(45, 0.9f, 0);
        vyxtest::Stereo s(24000);
        for (auto [von, bis] : {std::pair{0, 6000}, std::pair{6000, 24000}})
        {
            if (von > 0)
            {
                m->noteAn(57, 0.9f, 0);
                ASSERT_NE(m->stimme(0).freqJetzt, m->stimme(0).freqHz) << "legato did not glide";
            }
            for (int i = von; i < bis; i += block) m->rechne(s.l.data() + i, s.r.data() + i, std::min(block, bis - i));
        }
        laeufe.push_back(std::move(s));
    }
    EXPECT_GT(vyxtest::rms(laeufe[0].l, 4800), 1e-3);
    ASSERT_TRUE(wieDerErste(laeufe, 24000));
}

// The host calls the kernel in its own block lengths, each call cut at the events, so the
// same notes must give the same bits at every length: the voices' census and the rest of
// the block set-up keep to the engine's own samples. The parameter defaults glide one voice
// to every new note; "Cathedral Shimmer" plays ten voices through the focus and tame paths.
TEST(PyrrelRender, DenseChordsGiveTheSameBitsInEveryLengthOfTheHostsCalls)
{
    constexpr int sekunden = 3, n = sekunden * 48000;
    const auto ereignisse = dichteAkkorde(sekunden);
    for (int programm : {-1, 61})
    {
        SCOPED_TRACE(programm);
        std::vector<vyxtest::Stereo> laeufe;
        for (int block : {512, 64, 333, 2048})
        {
            vyxvst::K_pyrrel k;
            if (programm >= 0) vyxtest::programmWaehlen(k, programm);
            k.vorbereiten(block);
            laeufe.push_back(rendernMit(k, n, block, ereignisse));
        }
        EXPECT_GT(vyxtest::rms(laeufe[0].l, 4800), 1e-3);
        ASSERT_TRUE(wieDerErste(laeufe, n));
    }
}

// Within a block the drive takes up to four samples at a time, each with its own amount and
// lowest pitch, and the chain after it reads each sample's modulation phases; one-sample
// blocks take every sample alone, 37-sample blocks end on a group of one. The grit's and the
// focus frames' noise draws must keep their order.
TEST(PyrrelRender, SamplesTakenInGroupsSoundAsSamplesTakenAlone)
{
    struct Fall
    {
        const char* name;
        int programm;   // -1: the parameter defaults
        std::vector<std::pair<int, float>> werte;
        std::vector<int> tasten;
    };
    const Fall faelle[] = {
        {"defaults: grit and focus frames", -1, {{p::noise, 0.6f}}, {45}},
        {"chord: the amount moves every sample", 61, {{p::drive, 0.9f}, {p::attack, 0.5f}}, {36, 43, 48, 55}},
        {"filter and sweep modulation", 9, {{p::flt_move, 0.8f}, {p::sweep_speed, 0.9f}}, {41, 53}},
        {"drive off", -1, {{p::drive, 0.0f}}, {48}},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        std::vector<vyxtest::Stereo> laeufe;
        for (int block : {1, 128, 37})
        {
            auto m = motor();
            if (f.programm >= 0) m->presetWaehlen(f.programm);
            for (auto [i, wert] : f.werte) m->setzeParam(i, wert);
            m->allesAus();
            for (int taste : f.tasten) m->noteAn(taste, 0.85f, 0);
            laeufe.push_back(rendern(*m, 12000, block));
        }
        EXPECT_GT(vyxtest::rms(laeufe[0].l, 4800), 1e-3);
        ASSERT_TRUE(wieDerErste(laeufe, 12000));
    }
}

// The largest distance of the moving groups' phasors and steps' turns from the sines of
// the phases and steps that a separate sum of the steps gives.
double abstandVonDenSinus(const vyxpyrrel::PyrrelPartialZeiger& z, const double* phasen)
{
    double d = 0;
    for (int k = 0; k < 8 * z.gruppen; ++k)
        d = std::max({d, std::abs(z.cos[k] - std::cos(phasen[k])), std::abs(z.sin[k] - std::sin(phasen[k])),
                      std::abs(z.drehCos[k] - std::cos(z.schritt[k])), std::abs(z.drehSin[k] - std::sin(z.schritt[k]))});
    return d;
}

// A glide sets the phasors every sample, and the table's refreshes find them set (so they
// never take the sines then); turned in single precision between the settings that take
// their sines, they must stay at the sines of their phases. The pitch glides, jumps,
// crosses the top so that groups start and stop, and stands on its target for a while.
TEST(PyrrelPartiale, PhasorsInAGlideStayAtTheSinesOfTheirPhases)
{
    using namespace vyxpyrrel;
    PyrrelPartialZeiger z;
    double schritte[partialZahl], phasen[partialZahl] = {};
    const auto setzen = [&](double f) {
        for (int k = 0; k < partialZahl; ++k)
        {
            const double fk = f * (k + 1) * (1.0 + 0.0007 * k * k);
            schritte[k] = fk < 20000.0 ? 2.0 * M_PI * fk / 48000.0 : 0.0;
        }
        partialeSetzen(z, schritte);
    };
    struct Abschnitt
    {
        double von, nach;
        int proben;
    };
    double f = 0, groesster = 0;
    for (const Abschnitt a : {Abschnitt{110, 880, 3000}, {880, 95, 3000}, {1500, 1500, 200}, {60, 61, 3000}})
    {
        f = a.von;
        for (int i = 0; i < a.proben; ++i)
        {
            f += (a.nach - f) * 0.002;
            setzen(f);
            groesster = std::max(groesster, abstandVonDenSinus(z, phasen));
            ASSERT_LT(groesster, 1e-5) << "from " << a.von << " Hz, sample " << i;
            partialeVoraus(z, z.gruppen, 1);
            for (int k = 0; k < partialZahl; ++k) phasen[k] += z.schritt[k];
            ++z.seitSetzen;
            --z.vorratRest;
        }
    }
    EXPECT_GT(groesster, 0.0);
}

// Short glides between refreshes of a standing pitch (a wheel moved now and then): what the
// glides leave in the phasors and the steps' turns must not add up from glide to glide.
TEST(PyrrelPartiale, ShortGlidesBetweenStandingStretchesStayAtTheSines)
{
    using namespace vyxpyrrel;
    PyrrelPartialZeiger z;
    double schritte[partialZahl], phasen[partialZahl] = {};
    double f = 220.0, groesster = 0;
    for (int zyklus = 0; zyklus < 3000; ++zyklus)
    {
        const double ziel = zyklus % 2 ? 233.0 : 220.0;
        for (int i = 0; i < 20; ++i)
        {
            f += (ziel - f) * 0.01;
            for (int k = 0; k < partialZahl; ++k) schritte[k] = 2.0 * M_PI * f * (k + 1) / 48000.0 * (k < 40);
            partialeSetzen(z, schritte);
            groesster = std::max(groesster, abstandVonDenSinus(z, phasen));
            partialeVoraus(z, z.gruppen, 1);
            for (int k = 0; k < partialZahl; ++k) phasen[k] += z.schritt[k];
            ++z.seitSetzen;
            --z.vorratRest;
        }
        for (int k = 0; k < partialZahl; ++k) phasen[k] += partialVorrat * z.schritt[k];
        z.seitSetzen += partialVorrat;
        partialeSetzen(z, nullptr);
        groesster = std::max(groesster, abstandVonDenSinus(z, phasen));
    }
    EXPECT_LT(groesster, 1e-5);
}

// The display's stem overview is taken at every 512 samples (and at once when a hold starts
// or ends): in 128-sample blocks it stands between, and at every fourth block it is what
// 512-sample blocks show, before, while and after a hold.
TEST(PyrrelZustand, TheStemOverviewFollowsTheRingEvery512Samples)
{
    auto fein = motor(), grob = motor();
    for (auto* m : {fein.get(), grob.get()}) m->noteAn(45, 0.9f, 0);
    std::vector<float> l(512), r(512);
    const auto stem = [](const PyrrelMotor& m) {
        const auto& a = m.letzteAnzeige();
        return std::vector<float>(std::begin(a.stem), std::end(a.stem));
    };
    std::vector<float> zuletzt;
    for (int t = 0; t < 48; ++t)
    {
        const bool halten = t >= 30 && t < 40;
        for (auto* m : {fein.get(), grob.get()}) m->setzeParam(p::hold, halten ? 1.0f : 0.0f);
        for (int j = 0; j < 4; ++j)
        {
            fein->rechne(l.data(), r.data(), 128);
            if (j == 1 || j == 2)
            {
                EXPECT_EQ(stem(*fein), zuletzt) << "block " << t << "." << j;
            }
            zuletzt = stem(*fein);
        }
        grob->rechne(l.data(), r.data(), 512);
        ASSERT_EQ(stem(*fein), stem(*grob)) << "block " << t;
    }
    EXPECT_GT(*std::max_element(zuletzt.begin(), zuletzt.end()), 0.01f);
}

TEST(PyrrelRender, NoVoiceNoSoundAndTheOutputIs63SamplesLate)
{
    auto m = motor();
    m->setzeParam(p::focus_mix, 0);
    m->setzeParam(p::sweep_depth, 0);
    m->setzeParam(p::tame_amt, 0);
    m->allesAus();
    EXPECT_EQ(m->latenzAusWerten(), 63);
    auto stumm = rendern(*m, 4800);
    EXPECT_EQ(vyxtest::spitze(stumm), 0.0);
    m->noteAn(60, 1.0f, 0);
    auto s = rendern(*m, 2048);
    int erster = -1;
    for (int i = 0; i < 2048 && erster < 0; ++i)
        if (s.l[(size_t) i] != 0.0f) erster = i;
    EXPECT_EQ(erster, 63);
    EXPECT_EQ(m->latenz(), 63);
    m->setzeParam(p::tame_amt, 0.5f);
    m->setzeParam(p::focus_mix, 1);
    rendern(*m, 64);
    EXPECT_EQ(m->latenz(), 63 + 1023 + 511);
}

TEST(PyrrelRender, NonFiniteEventsAndValuesLeaveTheOutputFinite)
{
    auto m = motor();
    m->setzeParam(p::mono, 0);
    m->noteAn(60, NAN, NAN);
    m->notenBend(60, INFINITY);
    m->notenDruck(60, NAN);
    m->setzeSkala(60, nullptr, 7, NAN, NAN);
    for (int i = 0; i < paramZahl; ++i) m->setzeParam(i, NAN);
    m->befehl("pitch_bend", "nan");
    const auto s = rendern(*m, 9600);
    EXPECT_TRUE(vyxtest::endlich(s));
    EXPECT_GT(vyxtest::rms(s.l), 1e-4);
}

// ---- status and state ----

// The block's envelope curve follows a change of the source, the scale or the shift from
// the next block on, as an engine that had it from the start shows it.
TEST(PyrrelZustand, TheEnvelopeCurveFollowsTheSourceTheScaleAndTheShift)
{
    static const float stufen[5] = {0, 200, 500, 700, 900};
    struct Fall
    {
        const char* name;
        void (*aendern)(PyrrelMotor&);
    } faelle[] = {
        {"source", [](PyrrelMotor& m) { m.quelleInstallieren(analysiert(233.0)); }},
        {"scale", [](PyrrelMotor& m) { m.setzeSkala(64, stufen, 5, 1200, 440); }},
        {"shift", [](PyrrelMotor& m) { m.setzeParam(p::shift, 7.0f); }},
    };
    const auto kurve = [](PyrrelMotor& m) {
        const std::string j = m.anzeigeJson();
        const auto a = j.find("\"ceps\":[");
        return a == std::string::npos ? std::string("<missing>") : j.substr(a, j.find(']', a) - a);
    };
    const auto anfang = [](PyrrelMotor& m) {
        m.setzeParam(p::source, 6.0f);
        m.quelleInstallieren(analysiert());
        m.noteAn(48, 0.8f, 0.0f);
    };
    for (const auto& f : faelle)
    {
        auto m = motor(), n = motor();
        anfang(*m);
        anfang(*n);
        rendern(*m, 1024, 256);
        const std::string vorher = kurve(*m);
        f.aendern(*m);
        f.aendern(*n);
        rendern(*m, 256, 256);
        rendern(*n, 256, 256);
        const std::string nachher = kurve(*m);
        EXPECT_NE(nachher, vorher) << f.name;
        EXPECT_EQ(nachher, kurve(*n)) << f.name;
    }
}

TEST(PyrrelZustand, FreshEngine)
{
    auto m = motor();
    EXPECT_EQ(m->zustand(), "PYR4;sc=0;uv=0");
    const auto j = m->anzeigeJson();
    EXPECT_TRUE(vyxtest::strengesJson(j));
    EXPECT_EQ(statusWert(j, "scLabel"), "\"C PHRYGIAN\"");
    EXPECT_EQ(statusWert(j, "loadState"), "0");
    EXPECT_EQ(statusWert(j, "userName"), "\"DROP WAV\"");
    EXPECT_EQ(statusWert(j, "userValid"), "0");
}

TEST(PyrrelZustand, ScaleLabels)
{
    struct Fall
    {
        int root, stufen;
        float periode;
        const char* label;
    } faelle[] = {{62, 12, 1200, "\"D CHROMATIC\""}, {62, 7, 1200, "\"D TESSICK\""}, {62, 13, 1902, "\"D MICRO\""}};
    for (const auto& f : faelle)
    {
        auto m = motor();
        float st[13] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200};
        m->setzeSkala(f.root, st, f.stufen, f.periode, 440);
        EXPECT_EQ(statusWert(m->anzeigeJson(), "scLabel"), f.label);
    }
}

TEST(PyrrelZustand, StatusIsValidJsonWithoutNonFiniteNumbersUnderACommaLocale)
{
    const char* alt = std::setlocale(LC_ALL, nullptr);
    const std::string vorher = alt ? alt : "C";
    const bool komma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    auto m = motor();
    m->setzeLadeStatus(3, "LOAD \"ERR\"\\\x01");
    m->presetWaehlen(9);
    m->noteAn(50, 1, 0);
    rendern(*m, 9600);
    const auto j = m->anzeigeJson();
    std::setlocale(LC_ALL, vorher.c_str());
    std::string fehler;
    EXPECT_TRUE(vyxtest::strengesJson(j, &fehler)) << fehler;
    for (const char* schlecht : {"nan", "inf", "NaN", "Inf"}) EXPECT_EQ(j.find(schlecht), std::string::npos) << schlecht;
    EXPECT_EQ(statusWert(j, "userName"), "\"LOAD ERR\\u0001\"");
    if (komma) { EXPECT_EQ(j.find("0,00,"), std::string::npos); }
}

TEST(PyrrelZustand, UserSourceRoundTripsBitExactAndOlderTagsRead)
{
    auto m = motor();
    PyrrelQuelle q = analysiert();
    q.setzeName("SAW;\"=LONG NAME WITH MORE THAN 24 LETTERS");
    m->quelleInstallieren(q);
    const std::string text = m->zustand();
    EXPECT_NE(text.find(";un=SAWLONG NAME WITH MORE T;ud="), std::string::npos) << text.substr(0, 60);
    for (const char* kopf : {"PYR4;", "PYR3;", "PYR2;", "PYR1;"})
    {
        auto n = motor();
        EXPECT_EQ(n->ladeZustand(kopf + text.substr(5)), "") << kopf;
        rendern(*n, 64);
        const PyrrelQuelle& b = n->gespielteNutzerQuelle();
        EXPECT_TRUE(b.gueltig);
        EXPECT_EQ(std::memcmp(b.rahmen, q.rahmen, sizeof q.rahmen), 0);
        EXPECT_EQ(std::memcmp(b.anschlag, q.anschlag, sizeof q.anschlag), 0);
        EXPECT_EQ(std::memcmp(b.huelle, q.huelle, sizeof q.huelle), 0);
        EXPECT_EQ(std::memcmp(b.partialVersatz, q.partialVersatz, sizeof q.partialVersatz), 0);
        EXPECT_EQ(b.f0Hz, q.f0Hz);
        EXPECT_EQ(n->zustand(), text);
        EXPECT_EQ(statusWert(n->anzeigeJson(), "loadState"), "2");
    }
    auto n = motor();
    EXPECT_EQ(n->ladeZustand("PYR2;sc=11;uv=1;un=X;ud=" + text.substr(text.find(";ud=") + 4)), "");
    EXPECT_EQ(n->skalaIndex(), 9);
    EXPECT_EQ(statusWert(n->anzeigeJson(), "userName"), "\"X\"");
    // The restored name is filtered as the loader does.
    EXPECT_EQ(n->ladeZustand("PYR4;uv=1;un=a\x01\"b\\c;ud=" + text.substr(text.find(";ud=") + 4)), "");
    EXPECT_NE(n->zustand().find(";un=ABC;"), std::string::npos);
}

TEST(PyrrelZustand, MalformedStateTextsAreRefusedAndTheOldStateKept)
{
    auto m = motor();
    const PyrrelQuelle q = analysiert();
    m->quelleInstallieren(q);
    m->befehl("scale", "4");
    const std::string gut = m->zustand();
    const std::string hex = gut.substr(gut.find(";ud=") + 4);
    auto mitFloat = [&hex](int index, const char* bits) {
        std::string h = hex;
        h.replace((size_t) index * 8, 8, bits);
        return "PYR4;sc=1;uv=1;un=B;ud=" + h;
    };
    std::string gross = hex;
    gross[0] = 'A';
    struct Fall
    {
        const char* name;
        std::string text;
    } faelle[] = {
        {"empty", ""},
        {"another head", "PYR5;sc=1;uv=0"},
        {"truncated head", "PYR"},
        {"scale not a number", "PYR4;sc=x;uv=0"},
        {"user source without data", "PYR4;sc=1;uv=1;un=B"},
        {"data one float short", "PYR4;sc=1;uv=1;un=B;ud=" + hex.substr(8)},
        {"data truncated mid float", "PYR4;sc=1;uv=1;un=B;ud=" + hex.substr(0, hex.size() - 3)},
        {"upper-case hex", "PYR4;sc=1;uv=1;un=B;ud=" + gross},
        {"NaN fundamental", mitFloat(0, "7fc00000")},
        {"infinite snapshot value", mitFloat(1, "7f800000")},
        {"fundamental out of range", mitFloat(0, "461c4000")},   // 10000 Hz
        {"negative snapshot value", mitFloat(5, "bf800000")},
        {"envelope out of range", mitFloat(1 + 512 + 64, "41200000")},   // 10
        {"NaN in the attack sample", mitFloat(1632, "ffc00000")},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        EXPECT_NE(m->ladeZustand(f.text), "");
        EXPECT_EQ(m->zustand(), gut);
        EXPECT_EQ(m->skalaIndex(), 4);
    }
    rendern(*m, 64);
    EXPECT_TRUE(m->gespielteNutzerQuelle().gueltig);
    // A text without a user source is taken: the placeholder and scale 0.
    EXPECT_EQ(m->ladeZustand("PYR4;uv=0"), "");
    EXPECT_EQ(m->zustand(), "PYR4;sc=0;uv=0");
}
