// Loading user audio: every decoder the library offers, rate conversion, mono mixing,
// refused and hostile files, the fallback sample, the hex text of floats.
#include "AudioDatei.h"
#include "Fixturen.h"
#include "HexFloats.h"
#include "SincResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include <sys/stat.h>

using namespace vyxbib;
using bibtest::TempOrdner;

namespace
{

bool gleicheAnsicht(const GeladeneDatei& d)
{
    return d.daten.links == d.links.data() && d.daten.frames == int64_t(d.links.size())
        && d.daten.name == d.name.c_str();
}

} // namespace

TEST(AudioDatei, ErkenntAudioendungen)
{
    struct Fall { const char* pfad; bool audio; };
    const Fall faelle[] = {
        { "Take.WAV", true }, { "/a/x.AIFF", true }, { "y.flac", true }, { "b.aif", true }, { "c.Mp3", true },
        { "d.ogg", true }, { "e.m4a", true }, { "f.caf", true }, { "z.wav.txt", false }, { ".wav", false },
        { "/ordner/.wav", false }, { "ohnepunkt", false }, { "..", false }, { "/a.wav/b", false }, { "x.wave", false },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(istAudioDatei(f.pfad), f.audio) << f.pfad;
}

// Each format through JUCE's writers: length, channels and source rate after the load.
TEST(AudioDatei, LaedtJedesFormatAuf48k)
{
    struct Fall { const char* name; double rate; int kanaele; int n; bool verlustfrei; };
    const Fall faelle[] = {
        { "a.wav", 48000, 2, 4800, true },  { "b.aiff", 44100, 2, 44100, true }, { "c.flac", 48000, 1, 9600, true },
        { "d.ogg", 44100, 2, 22050, false }, { "e.aif", 24000, 1, 2400, true },   { "f.flac", 96000, 2, 9600, true },
    };
    TempOrdner tmp;
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        std::vector<std::vector<float>> kan;
        for (int k = 0; k < f.kanaele; ++k)
            kan.push_back(bibtest::sinus(f.n, 440.0 * (k + 1), f.rate, 0.5f));
        const auto datei = tmp.ordner().getChildFile(f.name);
        ASSERT_TRUE(bibtest::schreibeAudio(datei, kan, f.rate));

        GeladeneDatei d;
        ASSERT_TRUE(audioDateiLaden(d, tmp.pfad(f.name), false));
        const int64_t erwartet = f.rate == 48000 ? f.n : int64_t(std::ceil(f.n / (f.rate / 48000.0)));
        EXPECT_NEAR(double(d.daten.frames), double(erwartet), f.verlustfrei ? 0.0 : 2048.0);
        EXPECT_EQ(d.daten.kanaele, f.kanaele);
        EXPECT_DOUBLE_EQ(d.daten.rate, f.rate);
        EXPECT_EQ(d.name, tmp.pfad(f.name));
        EXPECT_STREQ(d.daten.name, d.name.c_str());
        EXPECT_TRUE(gleicheAnsicht(d));
        EXPECT_EQ(d.rechts.size(), d.links.size());
        EXPECT_EQ(d.daten.rechts, f.kanaele == 1 ? d.links.data() : d.rechts.data());
        if (f.rate == 48000 && f.verlustfrei)
        {
            for (int j = 0; j < f.n; j += 97)
                ASSERT_NEAR(d.links[size_t(j)], kan[0][size_t(j)], 1.0 / 16384) << j;
        }
        float peak = 0;
        for (float v : d.links)
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.3f);
        EXPECT_LT(peak, 0.7f);
    }
}

TEST(AudioDatei, MonoMischtUndTeiltDieAnsicht)
{
    TempOrdner tmp;
    const auto stereo = tmp.ordner().getChildFile("s.wav");
    ASSERT_TRUE(bibtest::schreibeAudio(stereo, { std::vector<float>(1000, 0.5f), std::vector<float>(1000, -0.25f) }, 48000));
    GeladeneDatei d;
    ASSERT_TRUE(audioDateiLaden(d, stereo.getFullPathName().toStdString(), true));
    EXPECT_EQ(d.daten.kanaele, 1);
    EXPECT_TRUE(d.rechts.empty());
    EXPECT_EQ(d.daten.rechts, d.daten.links);
    EXPECT_NEAR(d.links[500], 0.125f, 1e-4);

    // A mono file loaded without mono: one channel reported, the right vector a copy.
    const auto monoDatei = tmp.ordner().getChildFile("m.wav");
    ASSERT_TRUE(bibtest::schreibeAudio(monoDatei, { std::vector<float>(1000, 0.5f) }, 48000));
    GeladeneDatei m;
    ASSERT_TRUE(audioDateiLaden(m, monoDatei.getFullPathName().toStdString(), false));
    EXPECT_EQ(m.daten.kanaele, 1);
    EXPECT_EQ(m.rechts, m.links);
    EXPECT_EQ(m.daten.rechts, m.daten.links);
}

TEST(AudioDatei, Mp3UeberJucesEigenenLeser)
{
    juce::AudioFormatManager formate;
    formate.registerBasicFormats();
    EXPECT_NE(formate.findFormatForFileExtension(".mp3"), nullptr);
    EXPECT_EQ(formate.findFormatForFileExtension(".m4a"), nullptr);
    if (std::system("command -v lame >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "lame is not installed (./vyx setup installs it)";
    TempOrdner tmp;
    ASSERT_TRUE(bibtest::schreibeAudio(tmp.ordner().getChildFile("q.wav"), { bibtest::sinus(44100, 440, 44100) }, 44100));
    const std::string befehl = "lame --quiet -b 128 '" + tmp.pfad("q.wav") + "' '" + tmp.pfad("q.mp3") + "'";
    ASSERT_EQ(std::system(befehl.c_str()), 0);
    GeladeneDatei d;
    ASSERT_TRUE(audioDateiLaden(d, tmp.pfad("q.mp3"), false));
    EXPECT_DOUBLE_EQ(d.daten.rate, 44100.0);
    EXPECT_NEAR(double(d.daten.frames), 48000.0, 4096.0);
}

// Files that must not load leave the record exactly as it was.
TEST(AudioDatei, AbgelehntesLaesstDenSatzUnberuehrt)
{
    TempOrdner tmp;
    const std::vector<int16_t> kurz(64, 1000);
    struct Fall { const char* name; std::vector<uint8_t> bytes; };
    std::vector<Fall> faelle = {
        { "leer.wav", bibtest::wavBytes(48000, 1, {}, 0) },
        { "rate0.wav", bibtest::wavBytes(0, 1, kurz, 128) },
        { "rate1.wav", bibtest::wavBytes(1, 1, kurz, 128) },
        { "rateriesig.wav", bibtest::wavBytes(4000000000u, 1, kurz, 128) },
        { "keinkanal.wav", bibtest::wavBytes(48000, 0, kurz, 128) },
        // The header promises 2^31 bytes of samples in a file of a hundred bytes.
        { "luegt.wav", bibtest::wavBytes(48000, 2, kurz, 0x7ffffff0u) },
        { "muell.flac", { 'f', 'L', 'a', 'C', 0, 0, 0, 34, 1, 2, 3 } },
        { "muell.ogg", { 'O', 'g', 'g', 'S', 0, 2, 0, 0 } },
        { "text.wav", { 'h', 'a', 'l', 'l', 'o' } },
    };
    // A WAV under an extension no registered format claims.
    faelle.push_back({ "wav.m4a", bibtest::wavBytes(48000, 1, kurz, 128) });
    faelle.push_back({ "wav.caf", bibtest::wavBytes(48000, 1, kurz, 128) });
    for (const auto& f : faelle)
        ASSERT_TRUE(bibtest::schreibeBytes(tmp.ordner().getChildFile(f.name), f.bytes));
    tmp.ordner().getChildFile("ordner.wav").createDirectory();

    GeladeneDatei d;
    eingebautesSample(d);
    const auto vorher = d.links;
    std::vector<std::string> pfade = { tmp.pfad("ordner.wav"), tmp.pfad("fehlt.wav") };
    for (const auto& f : faelle)
        pfade.push_back(tmp.pfad(f.name));
    for (const auto& p : pfade)
    {
        EXPECT_FALSE(audioDateiLaden(d, p, false)) << p;
        EXPECT_EQ(d.name, "(eingebaut)") << p;
        EXPECT_EQ(d.links, vorher) << p;
        EXPECT_EQ(d.daten.frames, 288000) << p;
    }
}

// A name is bytes: whether they are UTF-8 or not, the file's audio loads; a FIFO named like
// audio is refused without waiting for a writer.
TEST(AudioDatei, NameEntscheidetNichtUeberDasLesen)
{
    TempOrdner tmp;
    const std::vector<int16_t> werte(64, 1000);
    const char* namen[] = { "roh \xff\xfe.wav", "latin1 \xe9t\xe9.wav", "overlong \xc0\xaf.wav", "cut \xe2\x82.wav",
                            "ctrl \x01\x1b.wav", "quote \"a\" back\\slash.wav", "\xc3\xa4 umlaut.WAV" };
    for (const char* name : namen)
    {
        ASSERT_TRUE(bibtest::schreibeBytes(tmp.ordner().getChildFile("neu.wav"), bibtest::wavBytes(48000, 1, werte, 128)));
        const std::string pfad = tmp.pfad(name);
        ASSERT_EQ(std::rename(tmp.pfad("neu.wav").c_str(), pfad.c_str()), 0) << name;
        GeladeneDatei d;
        ASSERT_TRUE(audioDateiLaden(d, pfad, false)) << name;
        EXPECT_EQ(d.daten.frames, 64) << name;
        EXPECT_NEAR(d.links[10], 1000.0f / 32768.0f, 1e-4f) << name;
        EXPECT_EQ(d.name, pfad);
    }
    const std::string fifo = tmp.pfad("fifo.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    juce::AudioFormatManager formate;
    formate.registerBasicFormats();
    EXPECT_EQ(leserOeffnen(formate, fifo), nullptr);
}

// More than two channels: only the first two are read, and a true header still loads.
TEST(AudioDatei, LiestHoechstensZweiKanaele)
{
    TempOrdner tmp;
    std::vector<int16_t> s;
    for (int j = 0; j < 480; ++j)
        for (int k = 0; k < 6; ++k)
            s.push_back(int16_t(1000 * (k + 1)));
    ASSERT_TRUE(bibtest::schreibeBytes(tmp.ordner().getChildFile("sechs.wav"),
                                       bibtest::wavBytes(48000, 6, s, uint32_t(s.size() * 2))));
    GeladeneDatei d;
    ASSERT_TRUE(audioDateiLaden(d, tmp.pfad("sechs.wav"), false));
    EXPECT_EQ(d.daten.kanaele, 2);
    EXPECT_EQ(d.daten.frames, 480);
    EXPECT_NEAR(d.links[10], 1000 / 32768.0, 1e-6);
    EXPECT_NEAR(d.rechts[10], 2000 / 32768.0, 1e-6);
}

TEST(AudioDatei, RateUmrechnungNachZahlen)
{
    TempOrdner tmp;
    // 44.1 kHz, one second: exactly 48000 frames.
    ASSERT_TRUE(bibtest::schreibeAudio(tmp.ordner().getChildFile("a.wav"), { bibtest::sinus(44100, 1000, 44100) }, 44100));
    GeladeneDatei a;
    ASSERT_TRUE(audioDateiLaden(a, tmp.pfad("a.wav"), true));
    EXPECT_EQ(a.daten.frames, 48000);
    EXPECT_DOUBLE_EQ(a.daten.rate, 44100.0);

    // An impulse at the first sample of a 24 kHz file peaks at output 200.
    std::vector<float> impuls(2400, 0.0f);
    impuls[0] = 1.0f;
    ASSERT_TRUE(bibtest::schreibeAudio(tmp.ordner().getChildFile("i.wav"), { impuls }, 24000, 24));
    GeladeneDatei i;
    ASSERT_TRUE(audioDateiLaden(i, tmp.pfad("i.wav"), true));
    ASSERT_EQ(i.daten.frames, 4800);
    const float spitze = 8388607.0f / 8388608.0f;
    EXPECT_NEAR(i.links[200], 1.0f * spitze, 1e-6);
    EXPECT_NEAR(i.links[199], 0.6301346f * spitze, 1e-6);
    EXPECT_NEAR(i.links[201], 0.6301346f * spitze, 1e-6);
}

TEST(SincResampler, TabelleUndImpulsantwort)
{
    const float* T = SincResampler::tabelle();
    EXPECT_FLOAT_EQ(T[0], 1.0f);
    EXPECT_FLOAT_EQ(T[1], 0.99983215f);
    EXPECT_FLOAT_EQ(T[2], 0.9993287f);
    // Zero crossings every 99 entries, not 100, and the window ends at 9900.
    EXPECT_NEAR(T[99], 0.0f, 1e-7);
    EXPECT_NEAR(T[198], 0.0f, 1e-7);
    EXPECT_EQ(T[9900], 0.0f);
    EXPECT_EQ(T[10000], 0.0f);

    std::vector<float> ein(400, 0.0f), aus(300);
    ein[0] = 1.0f;
    SincResampler r;
    EXPECT_EQ(r.verarbeite(1.0, ein.data(), int(ein.size()), aus.data(), 300), 300);
    EXPECT_FLOAT_EQ(aus[100], 1.0f);
    EXPECT_NEAR(aus[99], -0.0099958f, 1e-6);
    EXPECT_NEAR(aus[101], -0.0099958f, 1e-6);
    EXPECT_NEAR(aus[98], 0.0099832f, 1e-6);
    EXPECT_NEAR(aus[102], 0.0099832f, 1e-6);
    // The window closes 99 samples away from the output; the answer is symmetric.
    EXPECT_EQ(aus[0], 0.0f);
    EXPECT_EQ(aus[1], 0.0f);
    for (int k = 1; k < 99; ++k)
        ASSERT_FLOAT_EQ(aus[size_t(100 - k)], aus[size_t(100 + k)]) << k;
}

TEST(SincResampler, GleichwertInStueckenWieAmStueck)
{
    std::vector<float> ein(20000, 1.0f);
    std::vector<float> ganz(21000), teil(21000);
    SincResampler a;
    a.verarbeite(0.91875, ein.data(), int(ein.size()), ganz.data(), int(ganz.size()));
    // No normalisation: a constant settles near, not at, 1.
    EXPECT_NEAR(ganz[15000], 0.99, 0.01);

    SincResampler b;
    int gelesen = 0, geschrieben = 0;
    const int stuecke[] = { 1, 7, 500, 3000, 17492 };
    for (int s : stuecke)
    {
        gelesen += b.verarbeite(0.91875, ein.data() + gelesen, int(ein.size()) - gelesen, teil.data() + geschrieben, s);
        geschrieben += s;
    }
    ASSERT_EQ(geschrieben, 21000);
    for (size_t j = 0; j < ganz.size(); j += 13)
        ASSERT_EQ(ganz[j], teil[j]) << j;
}

TEST(AudioDatei, EingebautesSample)
{
    GeladeneDatei d;
    eingebautesSample(d);
    EXPECT_EQ(d.links.size(), 288000u);
    EXPECT_TRUE(d.rechts.empty());
    EXPECT_EQ(d.name, "(eingebaut)");
    EXPECT_STREQ(d.daten.name, "(eingebaut)");
    EXPECT_EQ(d.daten.kanaele, 1);
    EXPECT_EQ(d.daten.rechts, d.daten.links);
    EXPECT_DOUBLE_EQ(d.daten.rate, 48000.0);
    float p = 0;
    for (float v : d.links)
        p = std::max(p, std::fabs(v));
    EXPECT_NEAR(p, 0.7f, 1e-6);
    GeladeneDatei zweite;
    eingebautesSample(zweite);
    EXPECT_EQ(zweite.links, d.links);
}

TEST(AudioDatei, NeuerSatzIstLeer)
{
    GeladeneDatei d;
    EXPECT_EQ(d.daten.links, nullptr);
    EXPECT_EQ(d.daten.frames, 0);
    EXPECT_EQ(d.daten.kanaele, 0);
    EXPECT_DOUBLE_EQ(d.daten.rate, 48000.0);
    EXPECT_STREQ(d.daten.name, "");
}

TEST(AudioDatei, BenutzerOrdnerLiegtImKonfigurationsordner)
{
    const auto basis = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    EXPECT_EQ(benutzerOrdner(), basis.getFullPathName().toStdString() + "/VYX");
    if (!juce::File("~/.config/user-dirs.dirs").existsAsFile())
    {
        EXPECT_EQ(benutzerOrdner(), juce::File("~").getFullPathName().toStdString() + "/.config/VYX");
    }
}

TEST(HexFloats, HinUndZurueck)
{
    EXPECT_EQ(floatsAlsHex({}), "");
    EXPECT_EQ(floatsAlsHex({ 1.0f, -2.0f }), "3f800000c0000000");
    struct Fall { const char* text; size_t n; bool ok; };
    const Fall faelle[] = {
        { "3f800000", 1, true }, { "3F800000", 1, false }, { "3f80000", 1, false }, { "3f800000c000000", 2, false },
        { "", 0, true }, { "3f800000", 0, false }, { "3f80000g", 1, false }, { " 3f80000", 1, false },
    };
    for (const auto& f : faelle)
    {
        std::vector<float> z(f.n, 7.0f);
        EXPECT_EQ(floatsAusHex(f.text, z), f.ok) << f.text;
        if (f.ok && f.n == 1)
        {
            EXPECT_EQ(z[0], 1.0f);
        }
    }
    // Values before a bad group stay written.
    std::vector<float> z(2, 7.0f);
    EXPECT_FALSE(floatsAusHex("3f800000zz000000", z));
    EXPECT_EQ(z[0], 1.0f);
    EXPECT_EQ(z[1], 7.0f);

    const std::vector<float> werte = { 0.0f, -0.0f, 1e-42f, 3.4e38f, -123.456f, std::nanf("") , INFINITY };
    std::vector<float> zurueck(werte.size());
    ASSERT_TRUE(floatsAusHex(floatsAlsHex(werte), zurueck));
    EXPECT_EQ(floatsAlsHex(zurueck), floatsAlsHex(werte));
}
