// colvane's fit: pitch detection, the search's determinism and bookkeeping, the loss, audio
// files through the framework's readers, fit files, and the kernel's fit worker (drops,
// cancel, supersede, the parameter echo).
#include <cmath>
#include <gtest/gtest.h>
#include <chrono>
#include <map>
#include <thread>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "colvane/ColvaneFit.h"
#include "colvane/K_colvane.h"
#include "support/Fifo.h"
#include "support/WavKopf.h"

using namespace colvane;

namespace
{
// A plucked tone with a few harmonics and an exponential decay, after vorlauf samples of silence.
std::vector<float> ton(float hz, int n, int vorlauf = 0, float tau = 0.4f)
{
    std::vector<float> x((size_t) n, 0.0f);
    for (int i = vorlauf; i < n; ++i)
    {
        const float t = (float) (i - vorlauf) / 48000.0f;
        float s = 0;
        // The partials fall off as 1/h. Their sum stays below about 1.86, so the factor 0.5 keeps
        // the peak under 1 and a 16-bit file does not clip. Time is counted at 48000 Hz, so a
        // caller writing another rate must scale hz.
        for (int h = 1; h <= 6; ++h) s += std::sin(6.2831853f * hz * h * t) / (float) h;
        x[(size_t) i] = 0.5f * s * std::exp(-t / tau);
    }
    return x;
}

// Options for a search small enough to run many times: two generations of six candidates on a
// quarter of a second, which is 12000 samples at 48 kHz.
FitOptionen kurz(int faeden = 1)
{
    FitOptionen o;
    o.generationen = 2;
    o.population = 6;
    o.faeden = faeden;
    o.sekunden = 0.25;
    return o;
}

juce::File ordner()
{
    // The process id keeps test programs running side by side apart. Tests within one process
    // share the folder, so each user deletes it at the end.
    auto d = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("colvane_fit_test_" + juce::String(::getpid()));
    d.createDirectory();
    return d;
}

bool schreiben(const juce::File& f, juce::AudioFormat& format, const std::vector<float>& x, double rate, int kanaele)
{
    // JUCE opens an existing file for appending, so an old file has to go first or the new audio
    // would land behind it.
    f.deleteFile();
    std::unique_ptr<juce::OutputStream> aus(f.createOutputStream().release());
    if (!aus) return false;
    // The writer takes over the stream only when it is created. On failure aus still owns and
    // deletes the stream; on success it must let go, or the stream would be deleted twice.
    std::unique_ptr<juce::AudioFormatWriter> w(format.createWriterFor(aus.get(), rate, (unsigned) kanaele, 16, {}, 0));
    if (!w) return false;
    aus.release();
    juce::AudioBuffer<float> b(kanaele, (int) x.size());
    // Each channel gets the same signal, so a stereo file has the same pitch as a mono one.
    for (int c = 0; c < kanaele; ++c) b.copyFrom(c, 0, x.data(), (int) x.size());
    return w->writeFromAudioSampleBuffer(b, 0, b.getNumSamples());
}

// Keeps JUCE's message manager alive for a scope. It is declared ahead of the other JUCE objects
// so that it is destroyed after them.
struct Juce
{
    juce::ScopedJuceInitialiser_GUI init;
};

// A 16-bit mono 48 kHz WAV of `frames` frames of a tone whose data chunk claims `behauptet`
// bytes; RIFF's own size claims as much.
void wavMitKopf(const juce::File& f, int frames, uint32_t behauptet)
{
    juce::MemoryOutputStream o;
    auto u16 = [&](uint16_t v) { o.writeShort((short) v); };
    // The header takes the claimed size as given, while the loop below writes two bytes per frame:
    // 24000 frames are 48000 bytes whatever the header says.
    const auto kopf = vyxtest::wavKopf16Mono(48000, behauptet);
    o.write(kopf.data(), kopf.size());
    for (int i = 0; i < frames; ++i) u16((uint16_t) (int16_t) (12000.0 * std::sin(6.2831853 * 220.0 * i / 48000.0)));
    f.replaceWithData(o.getData(), o.getDataSize());
}

// Builds the text of an accepted fit file, from which the tests derive broken ones. The values in
// ersetzt are raw JSON, so a string needs its own quotes, and an empty value drops the member.
// ohne names one parameter to leave out of params.
std::string gueltigeFitDatei(const std::map<std::string, std::string>& ersetzt = {}, const std::string& ohne = {})
{
    std::map<std::string, std::string> f = {
        {"format", "\"VYX Colvane Fit 1\""}, {"name", "\"Bell One\""}, {"detected_f0_hz", "220.5"}, {"midi_note", "57"},
        {"fine_cents", "3.5"}, {"source", "\"bell.wav\""},
    };
    std::string params = "{";
    for (int i = 0; i < gesuchteParameter; ++i)
    {
        const std::string id = colvaneParameter[i].id;
        if (id == ohne) continue;
        // The comma depends on the text so far and not on i, because the parameter left out may be
        // the first one.
        if (params.size() > 1) params += ",";
        params += "\"" + id + "\":" + std::to_string((int) colvaneParameter[i].standard);
    }
    f["params"] = params + "}";
    std::string db = "[", pin = "[";
    for (int k = 0; k < 24; ++k)
    {
        // One gain and one pin differ from zero at different places, index 2 and index 3, so a
        // reader that shifts the list or mixes up the two shows up.
        db += (k ? "," : "") + std::string(k == 2 ? "4.5" : "0");
        pin += (k ? "," : "") + std::string(k == 3 ? "1" : "0");
    }
    f["lattice_db"] = db + "]";
    f["lattice_pin"] = pin + "]";
    // Replacements come after the defaults are built, so they can override params and the two
    // lattice lists as well.
    for (const auto& [k, v] : ersetzt) f[k] = v;
    std::string s = "{";
    for (const auto& [k, v] : f)
    {
        if (v.empty()) continue;
        if (s.size() > 1) s += ",\n";
        s += "\"" + k + "\":" + v;
    }
    return s + "}";
}
} // namespace

TEST(ColvaneTonhoehe, SyntheticTones)
{
    struct Fall { float hz; int note; float fein; };
    // The expected values follow from 69 + 12 * log2(hz / 440): 450 Hz gives 69.39, so note 69 and
    // 0.39 semitones; 1000 Hz gives 83.21.
    for (const auto& f : std::vector<Fall> {{440, 69, 0.0f}, {450, 69, 0.39f}, {110, 45, 0.0f}, {1000, 83, 0.21f}})
    {
        std::vector<float> x = ton(f.hz, 24000);
        FitOptionen o = kurz();
        o.generationen = 0;
        o.sekunden = 0.5;
        // The flag is already set when the search starts, so the result is not valid, yet the
        // pitch and the target signal must be filled in. Half a second at 48 kHz makes the 24000
        // samples checked below.
        std::atomic<int> stopp {1};   // stops right after the first phase
        o.abbruch = &stopp;
        const auto e = fitSuche(x.data(), (int) x.size(), o);
        EXPECT_FALSE(e.gueltig);
        EXPECT_EQ(e.midiNote, f.note) << f.hz;
        EXPECT_NEAR(e.feinHalbtoene, f.fein, 0.03f) << f.hz;
        EXPECT_EQ(e.zielSignal.size(), 24000u);
    }
}

TEST(ColvaneSuche, UngueltigeEingaben)
{
    // Inputs the search must refuse: 2000 samples are too short, the second signal is silent, and
    // the third sounds only for its last 1500 of 12000 samples. The good signal is paired with a
    // length of zero and with NaN.
    const auto kurzSignal = ton(220, 2000);
    const auto still = std::vector<float>(48000, 0.0f);
    const auto spaet = ton(220, 12000, 10500);
    const auto gut = ton(220, 24000);
    struct Fall { const std::vector<float>* x; double sekunden; bool gueltig; };
    for (const auto& f : std::vector<Fall> {{&kurzSignal, 0.25, false}, {&still, 0.25, false}, {&spaet, 0.25, false},
                                             {&gut, 0.0, false}, {&gut, NAN, false}})
    {
        FitOptionen o = kurz();
        o.sekunden = f.sekunden;
        const auto e = fitSuche(f.x->data(), (int) f.x->size(), o);
        EXPECT_EQ(e.gueltig, f.gueltig);
        // A refused input reports the default pitch, 110 Hz and note 45. The tones here are 220
        // Hz, so a detected pitch slipping through would be noticed.
        EXPECT_FLOAT_EQ(e.f0Hz, 110.0f);
        EXPECT_EQ(e.midiNote, 45);
    }
}

TEST(ColvaneSuche, GleichesErgebnisBeiJederFadenzahl)
{
    const auto x = ton(196, 12000);
    const auto a = fitSuche(x.data(), (int) x.size(), kurz(1));
    ASSERT_TRUE(a.gueltig);
    // That is 29 evaluations: six before the generations, two generations of six, and 11 more.
    EXPECT_EQ(a.bewertungen, 6 + 2 * 6 + 11);
    for (int t : {2, 8})
    {
        const auto b = fitSuche(x.data(), (int) x.size(), kurz(t));
        EXPECT_EQ(b.bewertungen, a.bewertungen);
        // The comparison is exact on purpose: the number of threads may change how the work is
        // shared out, but not one bit of the loss, the parameters or the gains.
        EXPECT_EQ(b.endVerlust, a.endVerlust) << t;
        for (int i = 0; i < paramZahl; ++i) EXPECT_EQ(b.werte[i], a.werte[i]) << t << " " << i;
        for (int k = 0; k < 24; ++k) EXPECT_EQ(b.latticeDb[k], a.latticeDb[k]) << t << " " << k;
    }
    EXPECT_LE(a.endVerlust, a.anfangsVerlust);
    for (int k = 0; k < 24; ++k)
    {
        EXPECT_EQ(a.latticePin[k], 0);
        // Gains come in steps of 0.1, so ten times a gain must be a whole number up to rounding
        // error.
        EXPECT_NEAR(a.latticeDb[k] * 10.0f, std::round(a.latticeDb[k] * 10.0f), 1e-3f);
    }
    // Parameters from index gesuchteParameter on are not searched and must keep their defaults.
    for (int i = gesuchteParameter; i < paramZahl; ++i) EXPECT_EQ(a.werte[i], colvaneParameter[i].standard);
}

TEST(ColvaneSuche, BewertungenNachOptionen)
{
    const auto x = ton(330, 12000);
    struct Fall { int generationen, population, bewertungen; };
    // Without generations a population of 18 still costs 6 + 11 = 17, so the opening six do not
    // grow with the population. A population of 4 costs 6 + 6 + 11 = 23, so a generation is
    // counted with six candidates even when fewer are asked for.
    for (const auto& f : std::vector<Fall> {{0, 18, 17}, {1, 4, 6 + 6 + 11}})
    {
        FitOptionen o = kurz(2);
        o.generationen = f.generationen;
        o.population = f.population;
        const auto e = fitSuche(x.data(), (int) x.size(), o);
        EXPECT_TRUE(e.gueltig);
        EXPECT_EQ(e.bewertungen, f.bewertungen);
    }
}

TEST(ColvaneVerlust, Eigenschaften)
{
    const FitAnalysator a;
    // Bins 2 to 768 are mapped to the 24 bands; the bins just outside that range carry -1 and
    // belong to none.
    EXPECT_EQ(a.barkKarte[1], -1);
    EXPECT_EQ(a.barkKarte[2], 0);
    EXPECT_EQ(a.barkKarte[768], 23);
    EXPECT_EQ(a.barkKarte[769], -1);
    std::vector<std::complex<float>> d(16, {0, 0});
    // A single impulse at index 0 has a flat spectrum, so each of the 16 bins must come out as 1.
    d[0] = 1;
    fftRadix2(d);
    for (auto& v : d) EXPECT_NEAR(std::abs(v - std::complex<float>(1, 0)), 0.0f, 1e-6f);
    // With nothing to compare the deviation is 10, a high value, and not 0, which would look like
    // a perfect match.
    EXPECT_EQ(mittlAbweichung({}, {}), 10.0f);

    const auto x = ton(220, 2048);
    const auto m = merkmaleBerechnen(a, x);
    // Seven windows of 512 samples fit into 2048 when they start 256 apart: (2048 - 512) / 256 + 1
    // = 7. The input is shorter than 4096 samples and still has to fill spek4096.
    EXPECT_EQ(m.spek512.size(), 7u * 196u);
    EXPECT_EQ(m.spek2048.size(), 788u);
    EXPECT_EQ(m.spek4096.size(), 1577u);
    EXPECT_EQ(m.huelle.size(), 4u);
    float flach[24] {};
    EXPECT_EQ(verlust(m, m, flach), 0.0f);
    float g[24] {};
    g[0] = 2;
    // With equal features only the cost of the lattice gains is left: 0.0008 times their mean
    // square. One gain of 2 among 24 gives 0.0008 * 4 / 24, about 0.00013.
    EXPECT_NEAR(verlust(m, m, g), 0.0008f * 4.0f / 24.0f, 1e-7f);
    auto halb = x;
    for (auto& v : halb) v *= 0.5f;
    // Halving the signal lowers it by 6.0206 dB. The expected loss of about 0.211 comes from that
    // level difference alone, so the spectral terms must hardly react to loudness.
    EXPECT_NEAR(verlust(m, merkmaleBerechnen(a, halb), flach), 0.035f * 6.0206f, 2e-3f);
}

TEST(ColvaneQuelle, FormateUndAbtastraten)
{
    Juce j;
    const auto d = ordner();
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Fall { const char* name; juce::AudioFormat* format; double rate; int kanaele; };
    for (const auto& f : std::vector<Fall> {{"a.wav", &wav, 48000, 1}, {"b.wav", &wav, 44100, 2}, {"c.aiff", &aiff, 96000, 1},
                                             {"d.flac", &flac, 48000, 2}, {"e.ogg", &ogg, 44100, 1}})
    {
        // ton counts in 48000 Hz, so the frequency is scaled by 48000 / rate. For a 44100 Hz file
        // it is asked for about 239.5 Hz, which sounds as 220 Hz, note 57, at the file's own rate.
        const auto x = ton(220.0f * 48000.0f / (float) f.rate, (int) (f.rate * 0.5), 2000);
        const auto datei = d.getChildFile(f.name);
        ASSERT_TRUE(schreiben(datei, *f.format, x, f.rate, f.kanaele)) << f.name;
        FitOptionen o = kurz(2);
        o.generationen = 0;
        const auto e = colvaneFit(datei, o);
        EXPECT_TRUE(e.gueltig) << f.name;
        EXPECT_EQ(e.midiNote, 57) << f.name;
        // A quarter of a second at 48 kHz is 12000 samples, so files at 44100 and 96000 Hz must
        // have been resampled.
        EXPECT_EQ(e.zielSignal.size(), 12000u) << f.name;
    }
    // files the readers do not know fail, also when their bytes are a WAV
    for (const char* n : {"f.m4a", "g.caf", "h.txt"})
    {
        const auto x = ton(220, 24000);
        const auto datei = d.getChildFile(n);
        ASSERT_TRUE(schreiben(d.getChildFile("tmp.wav"), wav, x, 48000, 1));
        d.getChildFile("tmp.wav").moveFileTo(datei);
        datei.replaceWithText("not audio");
        EXPECT_FALSE(colvaneFit(datei, kurz()).gueltig) << n;
    }
    d.deleteRecursively();
}

// A header whose data chunk claims far more than the file holds is refused at once and
// says why; the reader would pad the claim with zeros and fit on silence. A claim that
// fits the file is read.
TEST(ColvaneQuelle, KopfDerMehrBehauptetAlsDieDateiHaelt)
{
    Juce j;
    const auto d = ordner();
    // The file holds 24000 frames, 48000 bytes. A claim of 48200 is 200 bytes or 100 frames too
    // long, which shows that a small excess is refused as well as a huge one.
    const struct { const char* name; uint32_t behauptet; bool gueltig; } faelle[] = {
        {"2 GB behind 48000 bytes", 0x7ffff000u, false},
        {"a hundred frames more than the file", 48200u, false},
        {"as much as the file", 48000u, true},
    };
    for (const auto& f : faelle)
    {
        const auto datei = d.getChildFile("kopf.wav");
        wavMitKopf(datei, 24000, f.behauptet);
        FitOptionen o = kurz(1);
        o.generationen = 0;
        const auto e = colvaneFit(datei, o);
        EXPECT_EQ(e.gueltig, f.gueltig) << f.name;
        // A fit that succeeds leaves the reason at sonstiges, so the reason means something only
        // together with gueltig.
        EXPECT_EQ(e.grund, f.gueltig ? FitGrund::sonstiges : FitGrund::kopfZuLang) << f.name;
    }
    d.deleteRecursively();
}

TEST(ColvaneFitDatei, Tafel)
{
    Juce j;
    const auto d = ordner();
    struct Fall { std::string name; std::string text; bool gueltig; };
    // The refused entries built from the valid text change one thing each, so a failure points at
    // one rule. The padding is plain spaces, still correct JSON, so only the size can refuse it.
    // For nesting the outer object counts as a level: 31 brackets in source make 32 levels, the
    // deepest accepted, and 32 make 33. Brackets inside a string do not count, even after an
    // escaped quote.
    std::vector<Fall> faelle = {
        {"gueltig", gueltigeFitDatei(), true},
        {"pins als 0.0 und 1.0", gueltigeFitDatei({{"lattice_pin", "[0.0,1.0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"}}), true},
        {"midi 60.5", gueltigeFitDatei({{"midi_note", "60.5"}}), false},
        {"pin true", gueltigeFitDatei({{"lattice_pin", "[true,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"}}), false},
        {"pin 2", gueltigeFitDatei({{"lattice_pin", "[2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"}}), false},
        {"23 gains", gueltigeFitDatei({{"lattice_db", "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"}}), false},
        {"ohne vol", gueltigeFitDatei({}, "vol"), false},
        {"falsches format", gueltigeFitDatei({{"format", "\"VYX Colvane Fit 2\""}}), false},
        {"name keine zeichenkette", gueltigeFitDatei({{"name", "12"}}), false},
        {"fein ausserhalb", gueltigeFitDatei({{"fine_cents", "50.5"}}), false},
        {"f0 als text", gueltigeFitDatei({{"detected_f0_hz", "\"220\""}}), false},
        {"gain ausserhalb", gueltigeFitDatei({{"lattice_db", "[13,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"}}), false},
        {"kein json", "{\"format\": \"VYX Colvane Fit 1\",", false},
        {"leer", "", false},
        {"zu gross", gueltigeFitDatei() + std::string(131073, ' '), false},
        // nesting: the framework's parser descends once per level on the stack
        {"100000 Klammern", std::string(100000, '['), false},
        {"25000 Objekte", [] { std::string s; for (int i = 0; i < 25000; ++i) s += "{\"a\":"; return s; }(), false},
        {"33 Ebenen", gueltigeFitDatei({{"source", std::string(32, '[') + std::string(32, ']')}}), false},
        {"32 Ebenen", gueltigeFitDatei({{"source", std::string(31, '[') + std::string(31, ']')}}), true},
        {"Klammern in Texten zaehlen nicht", gueltigeFitDatei({{"source", "\"" + std::string(100, '[') + "\\\"\""}}), true},
    };
    for (const auto& f : faelle)
    {
        const auto datei = d.getChildFile("fit.json");
        datei.replaceWithText(f.text);
        FitErgebnis e;
        // Marker values: a refused file must leave the result and the name as the caller had them.
        e.midiNote = 7;
        juce::String name = "alt";
        EXPECT_EQ(leseFitDatei(datei, e, name), f.gueltig) << f.name;
        if (f.gueltig)
        {
            EXPECT_TRUE(e.gueltig);
            EXPECT_EQ(name, "Bell One");
            EXPECT_EQ(e.midiNote, 57);
            // The file holds cents and the result semitones, so 3.5 becomes 0.035. No search ran,
            // hence zero evaluations.
            EXPECT_FLOAT_EQ(e.feinHalbtoene, 0.035f);
            EXPECT_EQ(e.bewertungen, 0);
            EXPECT_FLOAT_EQ(e.latticeDb[2], 4.5f);
        }
        else
        {
            EXPECT_EQ(e.midiNote, 7) << f.name;
            EXPECT_EQ(name, "alt") << f.name;
        }
    }
    // a written result reads back
    FitErgebnis r;
    r.gueltig = true;
    r.f0Hz = 300;
    r.midiNote = 62;
    r.feinHalbtoene = -0.2f;
    for (int i = 0; i < paramZahl; ++i) r.werte[i] = colvaneParameter[i].standard;
    r.latticeDb[5] = -3.5f;
    const auto datei = d.getChildFile("rund.json");
    ASSERT_TRUE(schreibeFitDatei(datei, r, "Round"));
    FitErgebnis e;
    juce::String name;
    ASSERT_TRUE(leseFitDatei(datei, e, name));
    EXPECT_EQ(name, "Round");
    EXPECT_FLOAT_EQ(e.latticeDb[5], -3.5f);
    // The fine tuning passes through the file's cents and back, so it is compared with a small
    // tolerance.
    EXPECT_NEAR(e.feinHalbtoene, -0.2f, 1e-6f);
    d.deleteRecursively();
}

// Gives each test a kernel with a short search and a folder of its own. The JUCE initialiser is
// the first member and so the last to be destroyed.
class ColvaneKernFit : public ::testing::Test
{
protected:
    Juce j;
    juce::File d = ordner();
    std::unique_ptr<vyxvst::K_colvane> kern = std::make_unique<vyxvst::K_colvane>();
    std::vector<std::pair<int, float>> echo;

    void SetUp() override
    {
        // Records each echoed parameter and hands it back to the kernel, so the tests can check
        // both the sequence and its effect.
        kern->parameterEcho = [this](int i, float w) {
            echo.emplace_back(i, w);
            kern->setzeParam(i, w);
        };
        FitOptionen o = kurz(2);
        o.generationen = 1;
        kern->setzeFitOptionen(o);
        // Copies of dropped files go below the test folder, where tropfen() looks for them and
        // TearDown removes them.
        kern->setzeDropBasis(d.getFullPathName().toStdString());
    }
    void TearDown() override
    {
        // The kernel goes first: its worker may still be using files in the folder, and its echo
        // callback writes to echo, which is a later member and would otherwise be destroyed before
        // it.
        kern.reset();
        d.deleteRecursively();
    }
    // Reads the one digit after "fitState":, a key of 11 characters with quotes and colon; -1
    // means the key is absent. The tests expect 0 with no fit, 1 while one runs, 2 after one was
    // applied and 3 after a failure.
    int fitStatus()
    {
        const auto j2 = kern->anzeigeJson();
        const auto a = j2.find("\"fitState\":");
        return a == std::string::npos ? -1 : j2[a + 11] - '0';
    }
    void fertig()
    {
        // Waiting only lets the worker finish; the result is taken over by fitAbholen on the
        // calling thread. A test that skips this step would see no echo yet.
        ASSERT_TRUE(kern->fitAbwarten(120000));
        kern->fitAbholen();
    }
    // Files left in the private drop folder.
    juce::Array<juce::File> tropfen()
    {
        return d.getChildFile("vyx-drop-" + juce::String((int) ::getuid())).findChildFiles(juce::File::findFiles, false);
    }
    juce::File wavDatei(const char* name, float hz)
    {
        juce::WavAudioFormat wav;
        const auto f = d.getChildFile(name);
        schreiben(f, wav, ton(hz, 24000, 500), 48000, 1);
        return f;
    }
};

TEST_F(ColvaneKernFit, FitDateiWirdOhneSucheAngewandt)
{
    const auto f = d.getChildFile("Bell One.json");
    f.replaceWithText(gueltigeFitDatei({{"name", "\"  A Fit Named At Length With Many Words To Cut Short Here Now  \""}}));
    kern->hostDatei("sample", f.getFullPathName().toStdString());
    fertig();
    EXPECT_EQ(fitStatus(), 2);
    // Applying a fit echoes 45 parameters, each once and in index order.
    ASSERT_EQ(echo.size(), 45u);
    for (int i = 0; i < 45; ++i) EXPECT_EQ(echo[(size_t) i].first, i);
    // The label loses its outer spaces and is cut after 48 characters, here in the middle of
    // "Short".
    EXPECT_EQ(kern->engine().fitLabel(), std::string("A Fit Named At Length With Many Words To Cut Sho"));
    EXPECT_FLOAT_EQ(kern->engine().feinTon(), 0.035f);
    EXPECT_NE(kern->zustand().find("FIT \"A Fit Named"), std::string::npos);
}

TEST_F(ColvaneKernFit, DropWirdGefittetUndDieKopieGeloescht)
{
    const auto wav = wavDatei("tone.wav", 220);
    juce::MemoryBlock bytes;
    wav.loadFileAsData(bytes);
    kern->extra("fit_drop", "tone.wav");   // no separator: nothing happens
    // The separator is there but no data follows it, so this drop is ignored too and the state
    // stays 0.
    kern->extra("fit_drop", std::string("tone.wav") + '\x1f');
    EXPECT_EQ(fitStatus(), 0);
    // bytes that are no audio file fail, and their copy is gone too
    kern->extra("fit_drop", std::string("noise.wav") + '\x1f' + juce::Base64::toBase64("not a wave file", 15).toStdString());
    fertig();
    EXPECT_EQ(fitStatus(), 3);
    EXPECT_TRUE(tropfen().isEmpty());
    kern->extra("fit_drop", std::string("   .wav") + '\x1f' + bytes.toBase64Encoding().toStdString());
    // JUCE's own base64 form is no standard base64: such data fails, and says so
    fertig();
    EXPECT_EQ(fitStatus(), 3);
    kern->extra("fit_drop", std::string("   .wav") + '\x1f' + juce::Base64::toBase64(bytes.getData(), bytes.getSize()).toStdString());
    fertig();
    EXPECT_EQ(fitStatus(), 2);
    // A file name of nothing but spaces leaves no label, so "SAMPLE" takes its place.
    EXPECT_EQ(kern->engine().fitLabel(), "SAMPLE");
    // The count covers the whole test, so 45 also shows that the failed drops before it echoed
    // nothing.
    EXPECT_EQ(echo.size(), 45u);
    EXPECT_TRUE(tropfen().isEmpty());
    // Only the copies are deleted; the drop folder itself stays for the next drop.
    EXPECT_TRUE(d.getChildFile("vyx-drop-" + juce::String((int) ::getuid())).isDirectory());
}

TEST_F(ColvaneKernFit, NeuerAuftragVerdraengtUndProgrammBricht)
{
    const auto a = wavDatei("first.wav", 220), b = wavDatei("second.wav", 330);
    kern->hostDatei("fit_sample", a.getFullPathName().toStdString());
    // The second order arrives without waiting for the first. Just one set of 45 echoes and the
    // label "second" prove that the first result was dropped and not applied beforehand.
    kern->hostDatei("fit_sample", b.getFullPathName().toStdString());
    fertig();
    EXPECT_EQ(fitStatus(), 2);
    EXPECT_EQ(kern->engine().fitLabel(), "second");
    EXPECT_EQ(echo.size(), 45u);

    echo.clear();
    kern->hostDatei("fit_sample", a.getFullPathName().toStdString());
    EXPECT_EQ(fitStatus(), 1);
    // Choosing a program gives up the running fit. The test still waits and collects, because a
    // late result must not overwrite the program just chosen.
    kern->presetGewaehlt(3);
    ASSERT_TRUE(kern->fitAbwarten(120000));
    kern->fitAbholen();
    EXPECT_EQ(fitStatus(), 0);
    EXPECT_TRUE(echo.empty());
}

TEST_F(ColvaneKernFit, UnlesbareDateiSagtWarum)
{
    const auto f = d.getChildFile("voice.m4a");
    f.replaceWithText("....ftypM4A ");
    kern->hostDatei("sample", f.getFullPathName().toStdString());
    fertig();
    EXPECT_EQ(fitStatus(), 3);
    // The message names the extension, and the state alone would not tell this failure from
    // others.
    EXPECT_NE(kern->anzeigeJson().find("Cannot read .m4a files"), std::string::npos);
    EXPECT_TRUE(echo.empty());
}

// A FIFO chosen as sample or fit file is refused without being opened (open() would wait
// for a writer for good), and a header that claims more audio than its file holds is
// refused before it is read; each says why.
TEST_F(ColvaneKernFit, FifoUndUeberlangerKopfSagenWarum)
{
    const auto kopf = d.getChildFile("claims.wav");
    // 1000 frames are 2000 bytes, against a claim of nearly 2 GB.
    wavMitKopf(kopf, 1000, 0x7ffff000u);
    // One pipe is named like audio and one like a fit file, so both ways of reading have to refuse
    // it before opening.
    const vyxtest::Fifo probe(d.getChildFile("pipe.wav").getFullPathName().toStdString()),
        fit(d.getChildFile("pipe.json").getFullPathName().toStdString());
    ASSERT_TRUE(probe.da && fit.da);
    const struct { std::string pfad; const char* meldung; } faelle[] = {
        {probe.pfad, "Not a regular file"},
        {fit.pfad, "Not a regular file"},
        {kopf.getFullPathName().toStdString(), "header claims more audio than the file holds"},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.pfad);
        kern->hostDatei("fit_sample", f.pfad);
        fertig();
        EXPECT_EQ(fitStatus(), 3);
        EXPECT_NE(kern->anzeigeJson().find(f.meldung), std::string::npos) << kern->anzeigeJson().substr(0, 200);
    }
    EXPECT_TRUE(echo.empty());
}

// A module removed while its worker would read a FIFO goes at once: the worker never waits in open().
TEST_F(ColvaneKernFit, EntfernenWaehrendEinFifoGewaehltIst)
{
    const vyxtest::Fifo probe(d.getChildFile("pipe.wav").getFullPathName().toStdString());
    ASSERT_TRUE(probe.da);
    kern->hostDatei("fit_sample", probe.pfad);
    // There is no fertig() before this, so the destructor meets the order wherever the worker
    // happens to be. A worker stuck in open() would hang the test here. TearDown resets the
    // pointer again, which does nothing once it is empty.
    kern.reset();
}

// The page names only paths the host handed over (a dialog's answer, a drop, a file in the
// folder the folder dialog returned); any other path is refused with a status text, and
// nothing is fitted, read or scanned.
TEST_F(ColvaneKernFit, SeitenPfadeNurAusDemDialog)
{
    const auto gewaehlt = d.getChildFile("chosen"), fremd = d.getChildFile("other");
    ASSERT_TRUE(gewaehlt.createDirectory());
    ASSERT_TRUE(fremd.createDirectory());
    // Both folders hold the same valid fit file, so a refusal can only come from the path.
    const auto fit = gewaehlt.getChildFile("Bell.json"), aussen = fremd.getChildFile("Bell.json");
    ASSERT_TRUE(fit.replaceWithText(gueltigeFitDatei({})));
    ASSERT_TRUE(aussen.replaceWithText(gueltigeFitDatei({})));
    const std::string g = gewaehlt.getFullPathName().toStdString(), a = aussen.getFullPathName().toStdString();
    kern->dialogGewaehlt(g);
    // The path with /../ begins with the chosen folder's own text, so comparing beginnings without
    // resolving the path would let it through. In the scan order the literal is split after \x1f
    // because the 0 behind it would otherwise be read as part of the hex escape.
    const std::pair<const char*, std::string> abgelehnt[] = {
        {"fit_sample", a}, {"sample", a}, {"sample", g + "/../other/Bell.json"}, {"sample", "other/Bell.json"},
        {"abwurf", fremd.getFullPathName().toStdString()}, {"abwurf", a},
        {"ordner", std::string("scan\x1f" "0\x1f") + fremd.getFullPathName().toStdString()}};
    for (const auto& [name, wert] : abgelehnt)
    {
        SCOPED_TRACE(std::string(name) + " " + wert);
        kern->extra(name, wert);
        EXPECT_FALSE(kern->fitLaeuft());
        EXPECT_EQ(fitStatus(), 0);
        const auto j = kern->anzeigeJson();
        EXPECT_NE(j.find("\"pathMsg\":\"path not chosen in a file dialog\""), std::string::npos) << j.substr(0, 120);
        // The "od" member carries the folder listing, so its absence shows that the refused folder
        // was not scanned.
        EXPECT_EQ(j.find("\"od\":"), std::string::npos);
    }
    EXPECT_TRUE(echo.empty());

    // A fit file in the chosen folder is applied, and the refusal's text goes.
    kern->extra("sample", fit.getFullPathName().toStdString());
    fertig();
    EXPECT_EQ(fitStatus(), 2);
    // The refusal text must go once a path is accepted, or the page would keep showing an old
    // error.
    EXPECT_EQ(kern->anzeigeJson().find("pathMsg"), std::string::npos);
    // The chosen folder is browsed; a file the dialog returned is taken.
    kern->extra("ordner", std::string("scan\x1f" "0\x1f") + g);
    // The scan finishes some time after the call, so the status is polled for up to 250 * 20 ms =
    // 5 seconds.
    for (int i = 0; i < 250 && kern->anzeigeJson().find("\"od\":") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(kern->anzeigeJson().find("\"od\":"), std::string::npos);
    // This is the very path refused above; once the dialog has returned it, the same request must
    // pass. Clearing echo first makes the 45 below belong to this fit alone.
    kern->dialogGewaehlt(a);
    echo.clear();
    kern->extra("fit_sample", a);
    fertig();
    EXPECT_EQ(fitStatus(), 2);
    EXPECT_EQ(echo.size(), 45u);
}
