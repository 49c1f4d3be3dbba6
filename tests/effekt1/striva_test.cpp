/*
 * Drives the Striva vocoder and filter-bank engine at three levels: Striva itself, the plain
 * function lageBerechnen that places its bands, and the K_striva wrapper with its status text.
 * Parameters are set by index or id, a block is processed in place, and the result is read back
 * from the samples, from huelle or from baender. Band positions, scale and follow settings show up
 * in the readings after the next processed block, so the tests run one between a change and its
 * check. Audio buffers are overwritten by each call and have to be refilled before they serve as
 * input again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "effekt1/striva/K_striva.h"
#include "effekt1/striva/Striva.h"
#include "effekt1/striva/StrivaLage.h"
#include "support/Messen.h"

using vyxquib::Striva;
using vyxtest::rms;
using vyxtest::sinus;
using vyxtest::verarbeiten;
using vyxtest::verarbeitet;

namespace
{
// The check is non-fatal, so an unknown id records a failure and still returns -1, which
// setzeParam ignores. A misspelt id therefore fails the test without writing to some other
// parameter.
int index(Striva& s, const char* id)
{
    const int i = s.paramIndex(id);
    EXPECT_GE(i, 0) << id;
    return i;
}

void setze(Striva& s, const char* id, float v) { s.setzeParam(index(s, id), v); }
} // namespace

TEST(StrivaParameter, TabelleStimmt)
{
    Striva s;
    ASSERT_EQ(s.paramAnzahl(), 38);
    struct Zeile { int i; const char* id; float min, max, standard, skew; const char* unit; int art; };
    // A sample of the 38 rows, each carrying its own index, so the gaps are deliberate. In these
    // rows art is 0 for continuous values, 1 for the whole-number sstep and 2 for switches and
    // choice lists.
    const Zeile erwartet[] = {
        {0, "vmode", 0, 1, 1, 1, "", 2},       {1, "hiss", 0, 1, 1, 1, "", 2},
        {2, "pgain", -24, 36, 0, 1, "dB", 0},  {3, "hld", 0, 1, 0, 1, "", 2},
        {4, "lv1", -60, 0, 0, 1, "dB", 0},     {13, "lv10", -60, 0, 0, 1, "dB", 0},
        {14, "shft", -36, 36, 0, 1, "st", 0},  {15, "lforate", 0.05f, 500, 1, 3, "Hz", 0},
        {17, "reso", 0, 1, 0.25f, 1, "", 0},   {20, "cfreq", 0.5f, 2000, 110, 3, "Hz", 0},
        {24, "vdec", 1, 6000, 400, 3, "ms", 0}, {26, "vol", -60, 12, -9, 1, "dB", 0},
        {27, "resp", 2, 200, 25, 3, "ms", 0},  {29, "skind", 0, 7, 0, 1, "", 2},
        {30, "sstep", -12, 12, 0, 1, "", 1},   {31, "chord", 0, 2, 0, 1, "", 2},
        {34, "drywet", 0, 1, 1, 1, "", 0},     {35, "root", 0, 11, 0, 1, "", 2},
        {36, "ext", 0, 1, 0, 1, "", 2},        {37, "g_folgen", 0, 1, 1, 1, "", 2},
    };
    for (const Zeile& z : erwartet)
    {
        const vyxquib::ParamInfo* p = s.paramInfo(z.i);
        EXPECT_STREQ(p->id, z.id);
        EXPECT_FLOAT_EQ(p->min, z.min) << z.id;
        EXPECT_FLOAT_EQ(p->max, z.max) << z.id;
        EXPECT_FLOAT_EQ(p->standard, z.standard) << z.id;
        EXPECT_FLOAT_EQ(p->skew, z.skew) << z.id;
        EXPECT_STREQ(p->unit, z.unit) << z.id;
        EXPECT_EQ(s.paramArt(z.i), z.art) << z.id;
        // Looks the id up in the other direction, so index and id have to agree both ways.
        EXPECT_EQ(s.paramIndex(z.id), z.i);
    }
    EXPECT_STREQ(s.paramInfo(1)->label, "Bands 9 & 10");
    EXPECT_STREQ(s.paramInfo(13)->label, "Band 10 Level");
    EXPECT_STREQ(s.paramWerte(29)[4], "Minor Pent.");
    // The value list ends with a null pointer: skind runs from 0 to 7, so entry 8 is the
    // terminator. A continuous parameter such as 2 and an index past the table such as 38 give no
    // list at all.
    EXPECT_EQ(s.paramWerte(29)[8], nullptr);
    EXPECT_EQ(s.paramWerte(2), nullptr);
    EXPECT_EQ(s.paramWerte(38), nullptr);
    EXPECT_EQ(s.paramArt(-1), 0);
    EXPECT_EQ(s.paramIndex("nix"), -1);
    EXPECT_STREQ(s.name(), "Vyx Striva");
}

TEST(StrivaParameter, WerteWerdenGeklemmtUndNanIgnoriert)
{
    Striva s;
    s.setzeParam(20, 5000);
    EXPECT_FLOAT_EQ((float) s.wert(20), 2000);
    // Comparisons with NaN are false, so clamping alone does not reliably stop it. The value set
    // before, 2000, has to survive.
    s.setzeParam(20, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ((float) s.wert(20), 2000);
    s.setzeParam(38, 1);   // outside the table: ignored
    s.setzeParam(-1, 1);
}

TEST(StrivaPresets, AnzahlUndZeilen)
{
    Striva s;
    ASSERT_EQ(s.presetAnzahl(), 72);
    const char* namen[] = {"Classic Robot", "Overtone Singer", "Formant Sweep", "Wide Sweep", "Comb Pad", "Self Resonator", "Scale Choir", "Self Harmony"};
    // First and last row of each category: 0 to 18, 19 to 35, 36 to 51 and 52 to 71, together 72.
    // Inserting a preset shifts the later rows and breaks these pairs.
    const int zeilen[] = {0, 18, 19, 35, 36, 51, 52, 71};
    const char* kat[] = {"Voices", "Voices", "Motion", "Motion", "Filter Bank", "Filter Bank", "Scale", "Scale"};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_STREQ(s.presetName(zeilen[i]), namen[i]);
        EXPECT_STREQ(s.presetKategorie(zeilen[i]), kat[i]);
    }
    for (int z = 0; z < 72; ++z)
    {
        const vyxquib::PresetInfo* p = s.presetInfo(z);
        // A preset holds parameters 0 to 33, in table order, and stops before drywet at 34. This
        // check is fatal because the loop below reads 34 values through the pointer.
        ASSERT_EQ(p->anzahl, 34);
        EXPECT_GT(std::strlen(p->beschreibung), 10u) << z;
        for (int i = 0; i < 34; ++i)
        {
            EXPECT_GE(p->werte[i], s.paramInfo(i)->min) << z << " " << i;
            EXPECT_LE(p->werte[i], s.paramInfo(i)->max) << z << " " << i;
        }
    }

    const float* robot = s.presetInfo(0)->werte;
    EXPECT_FLOAT_EQ(robot[26], -6.6f);
    EXPECT_FLOAT_EQ(robot[20], 110);
    EXPECT_FLOAT_EQ(robot[17], 0.25f);

    // Telephone: only the middle bands open.
    const float* tel = s.presetInfo(4)->werte;
    const float telPegel[10] = {-60, -14, -3, 0, 0, -3, -8, -20, -60, -60};
    // lv1 to lv10 occupy parameters 4 to 13, so band k, counted from zero, sits at 4 + k.
    for (int k = 0; k < 10; ++k) EXPECT_FLOAT_EQ(tel[4 + k], telPegel[k]);
    EXPECT_FLOAT_EQ(tel[2], 36);
    EXPECT_FLOAT_EQ(tel[26], -11.8f);

    const float* gate = s.presetInfo(22)->werte;
    EXPECT_FLOAT_EQ(gate[23], 1);
    EXPECT_FLOAT_EQ(gate[24], 220);
    EXPECT_FLOAT_EQ(gate[25], 1);

    const float* selbst = s.presetInfo(71)->werte;
    EXPECT_FLOAT_EQ(selbst[0], 0);
    EXPECT_FLOAT_EQ(selbst[22], 1);
    EXPECT_FLOAT_EQ(selbst[30], 4);
    EXPECT_FLOAT_EQ(selbst[28], 1);
}

TEST(StrivaPresets, LadenLaesstDryWetUndFolgenStehen)
{
    Striva s;
    setze(s, "drywet", 0.3f);
    setze(s, "g_folgen", 0);
    // Row 36 is the first filter-bank preset, so vmode becomes 0. Parameters 34 and 37 lie behind
    // the 34 stored values and keep what the user set.
    s.presetLaden(36);
    EXPECT_FLOAT_EQ((float) s.wert(0), 0);
    EXPECT_FLOAT_EQ((float) s.wert(26), 11.5f);
    EXPECT_FLOAT_EQ((float) s.wert(34), 0.3f);
    EXPECT_FLOAT_EQ((float) s.wert(37), 0);
    // One past the last row: the call is ignored and the volume of preset 36 stays.
    s.presetLaden(72);
    EXPECT_FLOAT_EQ((float) s.wert(26), 11.5f);
}

TEST(StrivaLage, StandardBaender)
{
    Striva s;
    float b[21] = {};
    // Before the first block all 21 values read zero, since the positions are worked out during
    // processing. Afterwards 0 to 9 hold the band centres, 10 to 19 a second set of ten that
    // equals them at default settings, and 20 the carrier in Hz.
    s.baender(b, 21);
    for (float v : b) EXPECT_EQ(v, 0.0f);
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    s.verarbeite(l.data(), r.data(), 64);
    s.baender(b, 21);
    const float mitten[10] = {230, 320, 560, 830, 1200, 1700, 2300, 3200, 4500, 5400};
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_FLOAT_EQ(b[k], mitten[k]);
        EXPECT_FLOAT_EQ(b[10 + k], mitten[k]);
    }
    EXPECT_FLOAT_EQ(b[20], 110);
}

TEST(StrivaLage, SkalenModusAufCDur)
{
    const double dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    for (int schritt : {0, 2})
    {
        vyxquib::LageEingang e;
        e.scal = 1;
        e.sstep = schritt;
        vyxquib::Bandlage a{};
        vyxquib::lageBerechnen(e, a);
        // MIDI note 48 is 21 semitones below A4: 440 * 2^(-21/12) = 130.81 Hz.
        const double c3 = 440.0 * std::pow(2.0, (48 - 69) / 12.0);
        EXPECT_NEAR(c3, 130.81, 0.01);
        for (int k = 0; k < 10; ++k)
        {
            const double cent = 1200 * std::log2(a.analyse[k] / c3);
            // fmod keeps the sign of its argument, so a pitch below C3 needs the second round:
            // -100 cents becomes 1100, the B below.
            const double inOktave = std::fmod(std::fmod(cent, 1200) + 1200, 1200);
            bool aufSkala = false;
            // Rounding can leave a C at 1199.9999999 instead of 0, so the distance to 1200 counts
            // as a hit too.
            for (double d : dur) aufSkala |= std::fabs(inOktave - d) < 1e-6 || std::fabs(inOktave - 1200) < 1e-6;
            EXPECT_TRUE(aufSkala) << k;
            // Snapping must not put two neighbouring bands on the same tone; the centres stay
            // strictly rising.
            if (k) { EXPECT_GT(a.analyse[k], a.analyse[k - 1]); }
            // Two scale degrees up; in major that is 3 or 4 semitones.
            const double abstand = 12 * std::log2(a.ziel[k] / a.analyse[k]);
            if (schritt == 0) EXPECT_NEAR(abstand, 0, 1e-9);
            else EXPECT_TRUE(std::fabs(abstand - 3) < 1e-6 || std::fabs(abstand - 4) < 1e-6) << k;
        }
        // The scale steps are carried by ziel, band by band, and not by the common shift, which
        // stays 0 even with sstep at 2.
        EXPECT_EQ(a.verschiebung, 0);
        EXPECT_NEAR(a.traegerHz, 110.0, 1e-9);   // A2 is in C major
    }
}

TEST(StrivaLage, FolgenSchnapptTraegerImFestModus)
{
    vyxquib::LageEingang e;
    e.cfreq = 147;
    e.folgen = true;
    e.grundton = 60;
    vyxquib::Bandlage a{};
    vyxquib::lageBerechnen(e, a);
    // 147 Hz lies about 2 cents above D3, which belongs to C major, so following pulls it to
    // 146.832 Hz. The analysis bands keep their fixed centres.
    EXPECT_NEAR(a.traegerHz, 146.832, 0.001);
    EXPECT_EQ(a.analyse[0], 230);
    e.folgen = false;
    vyxquib::lageBerechnen(e, a);
    EXPECT_EQ(a.traegerHz, 147);
    e.shft = 12;
    vyxquib::lageBerechnen(e, a);
    // Twelve semitones double the shown centre, 830 to 1660 Hz, while verschiebung counts octaves
    // and becomes 1.
    EXPECT_NEAR(a.anzeige[3], 1660, 1e-9);
    EXPECT_NEAR(a.verschiebung, 1, 1e-12);
}

TEST(StrivaLage, AkkordSeptimeInDur)
{
    vyxquib::LageEingang e;
    e.scal = 1;
    vyxquib::Bandlage a{};
    vyxquib::lageBerechnen(e, a);   // carrier A2 in C major: C, E, G above
    // akkord holds frequency ratios to the carrier. Thirds stacked in the scale on A give C, E and
    // G, that is 3, 7 and 10 semitones.
    EXPECT_NEAR(12 * std::log2(a.akkord[0]), 3, 1e-9);
    EXPECT_NEAR(12 * std::log2(a.akkord[1]), 7, 1e-9);
    EXPECT_NEAR(12 * std::log2(a.akkord[2]), 10, 1e-9);
}

TEST(StrivaLage, PentatonikZwoelfStufenOhneKlemmen)
{
    vyxquib::LageEingang e;
    e.scal = 1;
    e.skind = 3;
    e.sstep = 12;
    vyxquib::Bandlage a{};
    vyxquib::lageBerechnen(e, a);
    // With five tones to the octave, twelve steps are two octaves and two steps more, so the ratio
    // exceeds 4. A limit of two octaves on the shift would fail here.
    for (int k = 0; k < 10; ++k) EXPECT_GT(a.ziel[k] / a.analyse[k], 4.0) << k;
}

TEST(StrivaSkala, SchnappschussFolgtNurMitGFolgen)
{
    Striva s;
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    setze(s, "cfreq", 147);
    const float stufen[8] = {0, 200, 400, 500, 700, 900, 1100, 1200};
    // The eighth step equals the period and so repeats the root one octave up; the snapshot has to
    // accept that duplicate.
    s.setzeSkala(60, stufen, 8, 1200);
    s.verarbeite(l.data(), r.data(), 64);
    float b[21];
    s.baender(b, 21);
    EXPECT_NEAR(b[20], 146.83f, 0.01f);
    setze(s, "g_folgen", 0);
    s.verarbeite(l.data(), r.data(), 64);
    s.baender(b, 21);
    EXPECT_FLOAT_EQ(b[20], 147);

    // Without a period the snapshot carries only its root; steps come from skind.
    setze(s, "g_folgen", 1);
    setze(s, "scal", 1);
    s.setzeSkala(62, stufen, 8, 0);
    s.verarbeite(l.data(), r.data(), 64);
    s.baender(b, 21);
    const double d = 440.0 * std::pow(2.0, (62 - 69) / 12.0);
    const double cent = 1200 * std::log2(b[0] / d);
    // remainder folds the distance to the nearest semitone into -50 to 50 cents. The tolerance
    // allows for b being float.
    EXPECT_NEAR(std::remainder(cent, 100), 0, 0.05);

    // Garbage scale input leaves the engine finite.
    const float schlecht[3] = {-5, std::numeric_limits<float>::quiet_NaN(), 5000};
    s.setzeSkala(60, schlecht, 3, std::numeric_limits<float>::quiet_NaN());
    // The pointer is null although the count says 100, so the count alone must not lead to a read.
    s.setzeSkala(60, nullptr, 100, 1200);
    s.verarbeite(l.data(), r.data(), 64);
    s.baender(b, 21);
    for (float v : b) EXPECT_TRUE(std::isfinite(v) && v > 0);
}

TEST(StrivaSignal, SinusInBandmitteOeffnetSeinBand)
{
    const float mitten[10] = {230, 320, 560, 830, 1200, 1700, 2300, 3200, 4500, 5400};
    for (int band = 1; band < 9; ++band)
    {
        Striva s;
        verarbeitet(s, sinus(mitten[band], 0.3, 9600));
        float h[12];
        s.huelle(h, 12);
        // Bands 1 and 10 are low- and high-pass shelves; compare with the band-passes.
        for (int k = 1; k < 9; ++k)
        {
            // Direct neighbours overlap and are left out. From two bands away the driven band must
            // stand at least four times higher, about 12 dB.
            if (std::abs(k - band) >= 2) { EXPECT_GT(h[band], 4 * h[k]) << band << " vs " << k; }
        }
        EXPECT_NEAR(h[band], 0.3, 0.1) << band;
    }
}

TEST(StrivaSignal, StilleImVocoderFilterbankKlingt)
{
    Striva vocoder;
    std::vector<float> l(48000, 0.0f), r(48000, 0.0f);
    verarbeiten(vocoder, l, r);
    EXPECT_LT(rms(l, 24000), 1e-6);

    Striva bank;
    bank.setzeParam(0, 0);
    // The first run left its output in these buffers; they must be silent again so that what
    // sounds in the second run comes from the carrier.
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    verarbeiten(bank, l, r);
    EXPECT_GT(rms(l, 24000), 1e-3);
}

TEST(StrivaSignal, VolleAussteuerungBleibtUnterGrenze)
{
    Striva s;
    // Together with vol this is 48 dB of nominal gain on a full-scale sine, so the bound of 0.98
    // has to come from the limiting in the engine.
    setze(s, "pgain", 36);
    setze(s, "vol", 12);
    const auto aus = verarbeitet(s, sinus(440, 1.0, 24000));
    const auto& l = aus.l;
    const auto& r = aus.r;
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_LT(std::fabs(l[i]), 0.98f);
        ASSERT_LT(std::fabs(r[i]), 0.98f);
    }
}

TEST(StrivaSignal, NichtEndlicheEingabeVergiftetNicht)
{
    // 3e38 is finite, but doubling or squaring it overflows a float, so a check for finite input
    // alone does not cover it. The right channel gets the opposite sign, which makes a sum of both
    // channels NaN in the infinite case.
    for (float boese : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e38f})
    {
        Striva s;
        s.setzeParam(0, 0);   // filter bank: the carrier keeps sounding afterwards
        std::vector<float> l(1024, boese), r(1024, -boese);
        s.verarbeite(l.data(), r.data(), 1024);
        for (float v : l) ASSERT_TRUE(std::isfinite(v));
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        // Processing is in place, so after the first silent block each pass takes the previous
        // output as its input. A NaN left in any filter state would still show in the last block.
        for (int b = 0; b < 10; ++b) s.verarbeite(l.data(), r.data(), 1024);
        for (float v : l) ASSERT_TRUE(std::isfinite(v));
        // Finite is not enough: an engine that muted itself for good would pass the checks above,
        // so the carrier must be heard again.
        EXPECT_GT(rms(l, 0), 1e-4);
        float h[12];
        s.huelle(h, 12);
        for (float v : h) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(StrivaSignal, TrockenIstEingangDurchBegrenzer)
{
    Striva s;
    setze(s, "drywet", 0);
    std::vector<float> l(1024), r(1024);
    for (int i = 0; i < 1024; ++i) l[(size_t) i] = r[(size_t) i] = (float) (0.5 * std::sin(i * 0.05));
    const auto vorher = l;
    s.verarbeite(l.data(), r.data(), 1024);
    // Sample i is compared with sample i, so the dry path has no delay and the limiter leaves
    // levels up to 0.5 untouched. It also means that a drywet set before the first block applies
    // at once, without a fade.
    for (int i = 0; i < 1024; ++i) ASSERT_NEAR(l[(size_t) i], vorher[(size_t) i], 1e-6);
    std::vector<float> laut(1024, 1.5f), laut2(1024, 1.5f);
    s.verarbeite(laut.data(), laut2.data(), 1024);
    EXPECT_LT(laut[1023], 0.95f);
}

TEST(StrivaSignal, EgOhneAusloeserBleibtStumm)
{
    Striva s;
    setze(s, "vcam", 1);
    auto l = verarbeitet(s, sinus(830, 0.5, 9600)).l;
    EXPECT_LT(rms(l, 4800), 1e-6);

    Striva t;
    setze(t, "vcam", 1);
    // With vcam on, the envelope needs a trigger; ptrig lets the input supply it. The level is
    // measured over the whole run because the envelope may have decayed by the end.
    setze(t, "ptrig", 1);
    l = verarbeitet(t, sinus(830, 0.5, 9600)).l;
    EXPECT_GT(rms(l, 0), 1e-3);
}

TEST(StrivaSignal, BreiteEinsTrenntBaender)
{
    // Band 1 (odd) lands right only, band 2 (even) left only.
    Striva s;
    setze(s, "spread", 1);
    // The lowest level has to act as off. At a plain -60 dB, a gain of 0.001, band 2 would still
    // pick up some of the 230 Hz tone and reach the left channel.
    for (int k = 2; k <= 10; ++k) setze(s, (std::string("lv") + std::to_string(k)).c_str(), -60);
    const auto aus = verarbeitet(s, sinus(230, 0.3, 19200));
    const auto& l = aus.l;
    const auto& r = aus.r;
    EXPECT_GT(rms(r, 9600), 1e-3);
    EXPECT_LT(rms(l, 9600), 1e-7);
}

TEST(StrivaSignal, AnzeigeWerteKapazitaet)
{
    Striva s;
    int32_t puffer[33] = {};
    // The status needs 33 slots, the 12 envelope values and then the 21 band values. A smaller
    // buffer yields 0 instead of a partial copy.
    EXPECT_EQ(s.anzeigeWerte(puffer, 32), 0);
    EXPECT_EQ(s.anzeigeWerte(puffer, 33), 33);
    s.verarbeite(std::vector<float>(16).data(), std::vector<float>(16).data(), 16);
    ASSERT_EQ(s.anzeigeWerte(puffer, 33), 33);
    float f;
    // The integer slots carry the bit patterns of floats, so the value is copied out bytewise and
    // not converted. Slot 12 is the first band centre.
    std::memcpy(&f, &puffer[12], 4);
    EXPECT_FLOAT_EQ(f, 230);
}

TEST(StrivaKern, StatusTextUndFolgen)
{
    vyxvst::K_striva k;
    EXPECT_FALSE(k.istInstrument());
    EXPECT_TRUE(k.hatLeiterParameter());
    EXPECT_EQ(k.paramAnzahl(), 38);
    EXPECT_EQ(k.presetZahl(), 72);
    EXPECT_STREQ(k.presetName(4), "Telephone");
    int n = 0;
    ASSERT_NE(k.presetWerte(36, &n), nullptr);
    EXPECT_EQ(n, 34);
    EXPECT_EQ(k.latenz(), 0);
    EXPECT_EQ(k.zustand(), "");

    // Compared character by character, so the number of decimals and the lack of spaces are part
    // of the format. All values are zero because nothing has been processed yet.
    EXPECT_EQ(k.anzeigeJson(),
              "{\"env\":[0.00000,0.00000,0.00000,0.00000,0.00000,0.00000,0.00000,0.00000,0.00000,0.00000],"
              "\"pk\":0.0000,\"eg\":0.0000,\"af\":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0],"
              "\"sf\":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0],\"vf\":0.00}");

    k.vorbereiten(1024);
    k.allesAus();
    k.setzeFolgeGrundton(true, 0);
    k.setzeParam(20, 147);
    std::vector<float> l(48000 / 2), r(48000 / 2);
    // Feeds blocks no longer than the 1024 announced to vorbereiten; 24000 samples make 23 full
    // blocks and a last one of 448.
    for (size_t a = 0; a < l.size(); a += 1024) k.rechne(l.data() + a, r.data() + a, (int) std::min<size_t>(1024, l.size() - a));
    const std::string j = k.anzeigeJson();
    EXPECT_NE(j.find("\"af\":[230.0,320.0,560.0,830.0,1200.0,1700.0,2300.0,3200.0,4500.0,5400.0]"), std::string::npos) << j;
    EXPECT_NE(j.find("\"vf\":146.83}"), std::string::npos) << j;
    EXPECT_EQ(j.find(' '), std::string::npos);

    // A major on MIDI 69: 147 Hz snaps to the nearest A-major note, C#3 = 138.59 Hz or D3.
    k.setzeFolgeGrundton(true, 9);
    k.rechne(l.data(), r.data(), 1024);
    EXPECT_NE(k.anzeigeJson().find("\"vf\":146.83}"), std::string::npos);   // D is in A major
    // In A major the neighbours of 160 Hz are D3, 149 cents below, and E3, 51 cents above, so it
    // goes to E3. D#3 would be slightly nearer but is not in the scale.
    k.setzeParam(20, 160);
    k.rechne(l.data(), r.data(), 1024);
    EXPECT_NE(k.anzeigeJson().find("\"vf\":164.81}"), std::string::npos);   // E3
    // With the flag false the new root is ignored and the old one stays in force. Dropping the
    // scale would give 160 Hz, and E flat major would give 155.56 Hz.
    k.setzeFolgeGrundton(false, 3);
    k.rechne(l.data(), r.data(), 1024);
    EXPECT_NE(k.anzeigeJson().find("\"vf\":164.81}"), std::string::npos);

    // Leader scale at 432 Hz: still 440-based on its root.
    const float stufen[2] = {0, 600};
    // The last argument is the leader's tuning. If it were applied, the root A4 would move to 432
    // Hz and take the carrier with it.
    k.setzeSkala(69, stufen, 2, 1200, 432.0);
    k.setzeParam(20, 440);
    k.rechne(l.data(), r.data(), 1024);
    EXPECT_NE(k.anzeigeJson().find("\"vf\":440.00}"), std::string::npos) << k.anzeigeJson();
}

TEST(StrivaKern, RechnetInStueckenBei48k)
{
    vyxvst::K_striva k;
    k.vorbereiten(1024);
    k.allesAus();
    k.setzeFolgeGrundton(true, 0);
    const int n = 48000;
    const auto ein = sinus(560, 0.4, n);
    const auto l = vyxtest::rendern(k, n, {.noten = {}, .eingang = &ein}).l;
    // Both checks look at the second half, once the start-up is over.
    ASSERT_TRUE(vyxtest::endlich(std::span(l).subspan(n / 2)));
    EXPECT_GT(rms(l, n / 2), 1e-3);
}

TEST(StrivaSignal, NassHinktHundertZehnProbenNach)
{
    // Self carrier in filter-bank mode: an impulse reaches the wet output 110 samples late.
    Striva s;
    setze(s, "vmode", 0);
    setze(s, "csrc", 1);
    setze(s, "hiss", 0);
    setze(s, "unv", 0);
    std::vector<float> l(1024, 0.0f), r(1024, 0.0f);
    // A silent block lets the new settings take hold before the impulse, and the buffers are
    // cleared again afterwards because it may have written to them. With hiss and unv off, nothing
    // but the impulse should reach the output.
    s.verarbeite(l.data(), r.data(), 1024);
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    l[0] = r[0] = 0.5f;
    s.verarbeite(l.data(), r.data(), 1024);
    // Exact zeros, not small values: the first 110 samples must carry nothing, and sample 110 is
    // the first to respond.
    for (int i = 0; i < 110; ++i) ASSERT_EQ(l[(size_t) i], 0.0f) << i;
    EXPECT_NE(l[110], 0.0f);
}

TEST(StrivaSignal, DryWetBlendetUeber480Proben)
{
    Striva s;
    setze(s, "drywet", 0);
    std::vector<float> l(1024, 0.2f), r(1024, 0.2f);
    // This block establishes drywet at 0, so that the change to 1 fades instead of being taken as
    // the starting value.
    s.verarbeite(l.data(), r.data(), 1024);
    setze(s, "drywet", 1);
    setze(s, "lv1", -60);   // band 1 is a low-pass and would carry the constant
    std::fill(l.begin(), l.end(), 0.2f);
    std::fill(r.begin(), r.end(), 0.2f);
    s.verarbeite(l.data(), r.data(), 1024);
    // The constant input falls out of the band-passes: what remains of it is the dry share.
    EXPECT_GT(l[100], 0.1f);
    EXPECT_LT(std::fabs(l[600]), 0.05f);
}

TEST(StrivaSignal, HaltenFriertHuellenEin)
{
    Striva s;
    verarbeitet(s, sinus(1200, 0.3, 9600));
    setze(s, "hld", 1);
    float vorher[12], nachher[12];
    s.huelle(vorher, 12);
    // Amplitude 0 makes this silence, in which the envelopes would fall if they were not held.
    // They must match exactly, without tolerance.
    verarbeitet(s, sinus(320, 0.0, 9600));
    s.huelle(nachher, 12);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(vorher[k], nachher[k]) << k;
    // Index 4 is the 1200 Hz band. Without this check, two all-zero readings would count as
    // frozen.
    EXPECT_GT(nachher[4], 0.1f);
}

TEST(StrivaSkala, AbsurdeSkalaBleibtEndlich)
{
    Striva s;
    setze(s, "vmode", 0);
    setze(s, "scal", 1);
    setze(s, "chord", 2);
    const float stufen[3] = {0, 1e30f, 300};
    std::vector<float> l(1024, 0.0f), r(1024, 0.0f);
    // Taken as a MIDI note, 100000 gives 2 to the power of about 8328, which overflows even a
    // double, and -100000 underflows to zero. Neither may reach the filters as a frequency.
    for (int grundton : {100000, -100000})
    {
        s.setzeSkala(grundton, stufen, 3, 1e30f);
        for (int b = 0; b < 4; ++b) s.verarbeite(l.data(), r.data(), 1024);
        for (float v : l) ASSERT_TRUE(std::isfinite(v));
    }
    // The step of 1e30 is still in the list, now far beyond the period of 1200. The blocks before
    // must have left no NaN in the filter states, or the bank could not sound again.
    s.setzeSkala(60, stufen, 3, 1200);
    for (int b = 0; b < 8; ++b) s.verarbeite(l.data(), r.data(), 1024);
    EXPECT_GT(rms(l, 0), 1e-4);   // the filter bank recovers once the scale is sane
}
