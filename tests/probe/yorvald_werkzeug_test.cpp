// The spectral job's small stages on synthetic signals: peak picking, smoothing,
// interpolation, unwrapping, harmonic families, active loudness and the limiter; pitch
// detection in both methods; stretch lengths and transposition; scale snapping; onsets,
// attack restore and level match.
#include <gtest/gtest.h>

#include <cmath>

#include "probe/yorvald/Anschlag.h"
#include "probe/yorvald/SpektralAuftrag.h"
#include "probe/yorvald/Strecken.h"
#include "probe/yorvald/Teiltoene.h"
#include "probe/yorvald/Tonhoehe.h"

using namespace yorvald;

namespace
{
constexpr double pi = 3.14159265358979323846;

std::vector<double> sinus(double hz, double sek, int rate = 48000, double pegel = 0.5)
{
    std::vector<double> x((std::size_t) (sek * rate));
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = pegel * std::sin(2.0 * pi * hz * (double) i / rate);
    return x;
}

double spitzeVon(const std::vector<double>& x)
{
    double p = 0.0;
    for (double v : x) p = std::max(p, std::fabs(v));
    return p;
}

// Frequency of the strongest bin of a long real transform, by zero crossings.
double nulldurchgangHz(const std::vector<double>& x, int rate, std::size_t von, std::size_t bis)
{
    // Counts rising crossings from von to bis. Callers pass 8000 to 40000 so both ends of the
    // signal stay out; 300 Hz then gives 200 crossings, and one crossing is worth 1.5 Hz.
    int n = 0;
    for (std::size_t i = von + 1; i < bis; ++i)
        if (x[i - 1] < 0.0 && x[i] >= 0.0) ++n;
    return n * (double) rate / (double) (bis - von);
}
} // namespace

TEST(SpitzenFinden, FlatTopsThresholdAndDistance)
{
    struct Fall { std::vector<double> werte; double schwelle; int abstand; std::vector<int> erwartet; };
    // A flat top counts once, here at index 1, yet one that runs into the end is no peak. Of two
    // equal peaks closer than the distance the later stays; a peak right at the threshold passes.
    // In the last row 5 drops the 1 two places on, while 4 is four places away and stays.
    const Fall faelle[] = {
        { { 0, 1, 1, 0 }, 0, 1, { 1 } },
        { { 0, 2, 0, 2, 0 }, 0, 3, { 3 } },
        { { 0, 2, 0, 2, 0 }, 0, 1, { 1, 3 } },
        { { 0, 2, 0, 3, 0 }, 2, 1, { 1, 3 } },
        { { 0, 2, 0, 3, 0 }, 2.5, 1, { 3 } },
        { { 0, 1, 1, 1 }, 0, 1, {} },
        { { 1, 0 }, 0, 1, {} },
        { { 0, 5, 0, 1, 0, 4, 0 }, 0, 3, { 1, 5 } },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(spitzenFinden(f.werte.data(), (int) f.werte.size(), f.schwelle, f.abstand), f.erwartet);
}

TEST(Werkzeug, SmoothingInterpolationUnwrapAndBessel)
{
    // A constant must come out unchanged up to the ends, so the weights have to sum to one even
    // where the kernel overhangs. The three-value input below is shorter than its smoothing width
    // of 5.
    for (double v : gaussGlaetten(std::vector<double>(50, 3.0), 7.0)) EXPECT_NEAR(v, 3.0, 1e-12);
    EXPECT_TRUE(gaussGlaetten({}, 2.0).empty());
    for (double v : gaussGlaetten(std::vector<double>(3, 1.0), 5.0)) EXPECT_NEAR(v, 1.0, 1e-12);

    // The doubled 1 is a jump: at 1 itself the later value 20 counts, and 1.5 lies between 20 and
    // 30. Outside the points the end values hold.
    const std::vector<double> xs { 0, 1, 1, 2 }, ys { 0, 10, 20, 30 };
    const std::pair<double, double> punkte[] = { { -1, 0 }, { 0.5, 5 }, { 1, 20 }, { 1.5, 25 }, { 2, 30 }, { 9, 30 } };
    for (auto [x, y] : punkte) EXPECT_DOUBLE_EQ(interpolieren(x, xs, ys), y) << x;

    std::vector<double> p;
    // Steps of 1.5 pi are wrapped into one turn; unwrapping takes the shorter way round, 1.5 pi -
    // 2 pi = -pi / 2.
    for (int i = 0; i < 6; ++i) p.push_back(std::fmod(i * 1.5 * pi, 2 * pi));
    const auto e = phasenEntfalten(p);
    for (int i = 1; i < 6; ++i) EXPECT_NEAR(e[(std::size_t) i] - e[(std::size_t) i - 1], -pi / 2, 1e-9);

    EXPECT_DOUBLE_EQ(besselI0(0.0), 1.0);
    EXPECT_NEAR(besselI0(1.0), 1.2660658777520082, 1e-14);
    EXPECT_NEAR(besselI0(9.0), 1093.5883545113745, 1e-9);
}

// 301 is close enough to three times 100 to join its family, 250 is no multiple. 80 stays apart
// from 40 although it is twice as high, unlike 200 above 100.
TEST(Werkzeug, HarmonicFamilies)
{
    EXPECT_EQ(harmonischeFamilien({ 100, 200, 301 }, { 1, 1, 1 }), (std::vector<int> { 0, 0, 0 }));
    EXPECT_EQ(harmonischeFamilien({ 100, 250 }, { 1, 1 }), (std::vector<int> { 0, 1 }));
    EXPECT_EQ(harmonischeFamilien({ 40, 80 }, { 1, 1 }), (std::vector<int> { 0, 1 }));
    // A partial far louder than the root is not claimed by it.
    EXPECT_EQ(harmonischeFamilien({ 100, 200 }, { 1, 6 }), (std::vector<int> { 0, 1 }));
}

TEST(Werkzeug, ActiveRmsAndLimiter)
{
    EXPECT_EQ(aktivRms({ std::vector<double>(48000, 0.0) }, 48000), 0.0);
    auto s = sinus(1000, 1.0, 48000, 1.0);
    std::vector<double> mitStille(96000, 0.0);
    std::copy(s.begin(), s.end(), mitStille.begin() + 24000);
    // The sine fills one of two seconds. Plain RMS over the buffer would be 0.5; leaving out the
    // silence gives 0.707.
    EXPECT_NEAR(aktivRms({ mitStille }, 48000), std::sqrt(0.5), 0.01);

    // The peaks of 0.5 and 0.4 both stay under 0.6, so the samples must come back bit for bit, not
    // merely close.
    KanalListe k { sinus(300, 0.2, 48000, 0.5), sinus(500, 0.2, 48000, 0.4) };
    const auto vorher = k;
    spitzenBegrenzen(k, 48000, 0.6);
    EXPECT_EQ(k, vorher);
    KanalListe laut { sinus(300, 0.2, 48000, 1.5) };
    laut[0][5000] = 3.0;
    spitzenBegrenzen(laut, 48000, 0.8);
    EXPECT_LE(spitzeVon(laut[0]), 0.8 + 1e-12);
    EXPECT_GT(spitzeVon(laut[0]), 0.7);
}

TEST(Tonhoehe, SineAndAnchorAndFailures)
{
    std::string meldung;
    // Pitches are note numbers, 12 * log2(hz / 440) + 69, so 440 Hz is 69 and 220 Hz is 57. The
    // flag picks the detection method; both must find the same note and leave the message empty.
    EXPECT_NEAR(quellTonhoehe({ sinus(440, 1.0) }, 48000, false, meldung), 69.0, 0.05);
    EXPECT_TRUE(meldung.empty());
    EXPECT_NEAR(quellTonhoehe({ sinus(440, 1.0) }, 48000, true, meldung), 69.0, 0.05);
    EXPECT_TRUE(meldung.empty());

    // The louder right channel is the one measured.
    EXPECT_NEAR(quellTonhoehe({ sinus(440, 1.0, 48000, 0.05), sinus(220, 1.0, 48000, 0.5) }, 48000, false, meldung), 57.0, 0.05);

    // A strong second harmonic over a weak fundamental: the anchor is the fundamental.
    auto x = sinus(200, 1.0, 48000, 0.1);
    const auto o = sinus(400, 1.0, 48000, 0.5);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += o[i];
    EXPECT_NEAR(quellTonhoehe({ x }, 48000, true, meldung), 12.0 * std::log2(200.0 / 440.0) + 69.0, 0.1);

    struct Fehler { std::vector<double> signal; bool anker; const char* text; };
    // Silence, sounds that are too short and, for the anchor, a pitch as high as 8000 Hz. A
    // failure returns 0, so the message is what tells it from a note.
    const Fehler faelle[] = {
        { std::vector<double>(48000, 0.0), false, "No confident source pitch" },
        { std::vector<double>(48000, 0.0), true, "No stable source anchor" },
        { sinus(440, 0.1), false, "No confident source pitch" },
        { sinus(440, 0.12), true, "No stable source anchor" },
        { sinus(8000, 1.0), true, "No stable source anchor" },
    };
    for (const auto& f : faelle)
    {
        std::string m;
        EXPECT_EQ(quellTonhoehe({ f.signal }, 48000, f.anker, m), 0.0);
        EXPECT_NE(m.find(f.text), std::string::npos) << m;
    }
}

TEST(Tonhoehe, ResamplingLengthsAndPassband)
{
    EXPECT_TRUE(neuAbtasten({}, 0.5).empty());
    EXPECT_TRUE(neuAbtasten({ 1.0 }, 1e-10).empty());
    EXPECT_EQ(neuAbtasten(std::vector<double>(48000, 0.0), 16000.0 / 48000.0).size(), 16000u);
    const auto x = sinus(1000, 0.2);
    const auto y = neuAbtasten(x, 1.0);
    ASSERT_EQ(y.size(), x.size());
    for (std::size_t i = 100; i + 100 < x.size(); ++i) ASSERT_NEAR(y[i], x[i], 1e-3);
}

TEST(Strecken, LengthsAndCopies)
{
    const KanalListe mono { sinus(440, 0.5) };
    EXPECT_EQ(zeitStrecken(mono, 1.0), mono);
    EXPECT_EQ(transponieren(mono, 0.0005), mono);
    struct Fall { double a; std::size_t laenge; };
    // The factor is a speed: 24000 samples / 1.5 = 16000. The last row asks for one sample more,
    // so a factor very near 1 still has to hit its length.
    const Fall faelle[] = { { 0.5, 48000 }, { 2.0, 12000 }, { 1.5, 16000 }, { 24000.0 / 24001.0, 24001 } };
    for (const auto& f : faelle)
    {
        const auto s = zeitStrecken(mono, f.a);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].size(), f.laenge) << f.a;
    }
    const KanalListe stereo { sinus(440, 0.5), sinus(440, 0.5, 48000, 0.2) };
    const auto s = zeitStrecken(stereo, 0.5);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].size(), s[0].size());
    // The quiet channel keeps its level relation to the loud one.
    EXPECT_NEAR(spitzeVon(s[1]) / spitzeVon(s[0]), 0.4, 0.05);
}

TEST(Strecken, TranspositionKeepsLengthAndMovesPitch)
{
    const KanalListe mono { sinus(300, 1.0) };
    for (double h : { 12.0, -12.0, 7.0 })
    {
        const auto t = transponieren(mono, h);
        ASSERT_EQ(t[0].size(), mono[0].size());
        EXPECT_NEAR(nulldurchgangHz(t[0], 48000, 8000, 40000), 300.0 * std::pow(2.0, h / 12.0), 8.0) << h;
    }
}

TEST(Teiltoene, ScaleSnapping)
{
    struct Fall { double note; double erwartet; };
    const std::vector<double> stufen { 0, 700, 1200 };
    // The scale repeats in both directions from the root. 63.5 lies 3.5 from both 60 and 67 and
    // goes down; 58 is 3 above 55 and 2 below 60, so it goes up to 60.
    const Fall faelle[] = { { 62, 60 }, { 64, 67 }, { 63.5, 60 }, { 71, 72 }, { 55, 55 }, { 58, 60 }, { 49, 48 } };
    for (const auto& f : faelle)
        EXPECT_DOUBLE_EQ(aufSkalaRasten({ f.note }, 60, stufen, 1200)[0], f.erwartet) << f.note;
    EXPECT_EQ(aufSkalaRasten({ 61.3 }, 60, {}, 1200)[0], 60);
}

TEST(Teiltoene, PartialShiftMovesAToneIntoTheScale)
{
    // 415.3 Hz (G#4) pulled fully onto a scale of C and A: it lands on A4.
    SpektralAuftrag a;
    a.zielGrundton = 60;
    // 900 cents above note 60 is 69, or 440 Hz. The tone is note 68, one semitone below it and
    // eight above 60.
    a.stufenCent = { 0, 900 };
    a.skalaAnteil = 1;
    a.einzelTeiltoene = true;
    a.rauschBehalten = 0;
    const KanalListe x { sinus(415.3, 1.0) };
    const auto y = teiltoeneVerschieben(x, 48000, a, 0.0);
    ASSERT_EQ(y[0].size(), x[0].size());
    EXPECT_NEAR(nulldurchgangHz(y[0], 48000, 8000, 40000), 440.0, 6.0);
    // No pull and no shift leaves the tone where it was.
    a.skalaAnteil = 0;
    a.rauschBehalten = 1;
    const auto z = teiltoeneVerschieben(x, 48000, a, 0.0);
    EXPECT_NEAR(nulldurchgangHz(z[0], 48000, 8000, 40000), 415.3, 6.0);
}

TEST(Anschlag, OnsetsRestoreAndLevelMatch)
{
    std::vector<double> zwei(48000, 0.0);
    // At 48 kHz 1920 samples are 40 ms. A burst is 2000 long, so the second overwrites the last 80
    // samples of the first.
    for (int t : { 4800, 6720, 24000 })
        for (int i = 0; i < 2000; ++i) zwei[(std::size_t) (t + i)] = (t == 6720 ? 0.3 : 0.8) * std::exp(-i / 300.0) * std::sin(i * 0.3);
    const auto e = einsatzZeiten({ zwei }, 48000);
    // The weaker hit 40 ms after the first is no onset of its own.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_NEAR(e[0], 0.1, 0.006);
    EXPECT_NEAR(e[1], 0.5, 0.006);
    // A sound already running at the start counts as an onset at 0, and even a short silent input
    // returns that one entry.
    EXPECT_EQ(einsatzZeiten({ sinus(100, 0.5) }, 48000).front(), 0.0);
    EXPECT_EQ(einsatzZeiten({ std::vector<double>(400, 0.0) }, 48000), std::vector<double> { 0.0 });

    // A result twice as long gets the source's attack at twice the time.
    KanalListe quelle { zwei };
    // Twice the length puts the onset at 4800 on sample 9600. The attack itself is not stretched:
    // 200 samples in, both sides must match within 2 percent.
    KanalListe ergebnis { std::vector<double>(96000, 0.0) };
    std::vector<double> einsaetze;
    anschlaegeBewahren(ergebnis, quelle, 48000, 1.0, einsaetze);
    EXPECT_EQ(einsaetze, e);
    EXPECT_NEAR(ergebnis[0][9600 + 200], quelle[0][4800 + 200], 0.02 * std::fabs(quelle[0][4800 + 200]));
    EXPECT_EQ(ergebnis[0][9600], 0.0);

    KanalListe leise { sinus(440, 1.0, 48000, 1e-6) };
    pegelAnpassen(leise, 48000);
    // The gain stops at 10^1.5, which is 30 dB, so near-silence is not blown up to full loudness.
    EXPECT_NEAR(spitzeVon(leise[0]), 1e-6 * std::pow(10.0, 1.5), 1e-9);
    KanalListe laut { sinus(440, 1.0, 48000, 0.01) };
    // A short 0.9 burst over a quiet sine: loudness asks for gain, the peak forbids it. The limit
    // 10^-0.05 is -1 dB, about 0.891.
    for (int i = 0; i < 200; ++i) laut[0][(std::size_t) (1000 + i)] = 0.9;
    pegelAnpassen(laut, 48000);
    EXPECT_LE(spitzeVon(laut[0]), std::pow(10.0, -0.05) + 1e-9);
}

TEST(DehnenUndVerschieben, TargetLengthsAndShiftLimits)
{
    SpektralAuftrag a;
    a.tonAn = true;
    a.autoTon = false;
    struct Fall { double sek; double ziel; std::size_t laenge; };
    // 0.0001 s would be under 5 samples, so the length is raised to 64; 0.2 s is 9600 samples.
    const Fall faelle[] = { { 0.5, 0.0001, 64 }, { 0.5, 1.0, 48000 }, { 2.0, 0.2, 9600 } };
    for (const auto& f : faelle)
    {
        a.zielDauerSek = f.ziel;
        KanalListe k { sinus(300, f.sek) };
        std::string m;
        double h = 0, q = 0;
        // k is passed as both lists, so the work has to bear input and output being the same
        // object.
        ASSERT_TRUE(dehnenUndVerschieben(k, k, 48000, a, m, h, q)) << m;
        EXPECT_EQ(k[0].size(), f.laenge) << f.ziel;
        EXPECT_EQ(k[0][0], 0.0);
    }
    // NAN makes both < and > false, so a plain test for too small or too large would let it
    // through.
    for (double schlecht : { 180.5, -1.0, std::nan("") })
    {
        a.zielDauerSek = schlecht;
        KanalListe k { sinus(300, 0.2) };
        std::string m;
        double h = 0, q = 0;
        EXPECT_FALSE(dehnenUndVerschieben(k, k, 48000, a, m, h, q));
        EXPECT_EQ(m, "Target duration must be between 0 and 180 seconds");
    }
    a.zielDauerSek = 0;
    a.tonModus = 1;
    a.zielGrundton = 84;
    // With target 84, source 48 needs 36 semitones and passes; 47 needs 37 and is refused, leaving
    // h at 0.
    for (auto [note, gut] : { std::pair { 48.0, true }, std::pair { 47.0, false } })
    {
        a.quellNote = note;
        KanalListe k { sinus(300, 0.3) };
        std::string m;
        double h = 0, q = 0;
        EXPECT_EQ(dehnenUndVerschieben(k, k, 48000, a, m, h, q), gut) << note;
        EXPECT_EQ(h, gut ? 36.0 : 0.0);
    }
    a.tonAn = false;
    // With no pitch change and no target length the audio passes through untouched, even above 1.
    KanalListe laut { std::vector<double>(100, 1.5) };
    std::string m;
    double h = 0, q = 0;
    EXPECT_TRUE(dehnenUndVerschieben(laut, laut, 48000, a, m, h, q));
    EXPECT_EQ(laut[0][0], 1.5);
}
