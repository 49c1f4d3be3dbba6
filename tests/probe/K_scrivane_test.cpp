// The cell-table kernel: the factory-sound filter, hidden command rows, page commands and
// their numbering, the status JSON with its table image and short form, the state text
// with the folder part, and the analysis worker on written WAV files.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <juce_core/juce_core.h>

#include "probe/scrivane/K_scrivane.h"
#include "probe/scrivane/ScrivaneParameter.h"
#include "probe/scrivane/ZellTabelle.h"
#include "support/Rendern.h"
#include "support/Messen.h"
#include "support/SeitenPfadFall.h"
#include "support/Fifo.h"
#include "support/WavKopf.h"

using vyxvst::K_scrivane;
namespace fs = std::filesystem;
using namespace vyxquib;

namespace
{
struct Tmp
{
    fs::path p;
    Tmp()
    {
        static int zaehler = 0;
        p = fs::temp_directory_path() / ("scrivane_test_" + std::to_string(::getpid()) + "_" + std::to_string(zaehler++));
        fs::create_directories(p);
    }
    ~Tmp() { fs::remove_all(p); }
    std::string pfad(const std::string& n) const { return (p / n).string(); }
};

// A mono 16-bit WAV of harmonics 1..4 of f0, written by hand; its header claims
// `datenBytes` of data when that is given, else what it holds.
void wavSchreiben(const std::string& pfad, double sekunden, double f0 = 220, int rate = 48000, uint32_t datenBytes = 0)
{
    const uint32_t frames = (uint32_t) (sekunden * rate);
    if (datenBytes == 0) datenBytes = frames * 2;
    std::ofstream f(pfad, std::ios::binary);
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const auto kopf = vyxtest::wavKopf16Mono((uint32_t) rate, datenBytes);
    f.write(kopf.data(), (std::streamsize) kopf.size());
    for (uint32_t i = 0; i < frames; ++i)
    {
        double s = 0;
        for (int h = 1; h <= 4; ++h) s += std::sin(6.283185307179586 * f0 * h * i / rate) / h;
        u16((uint16_t) (int16_t) std::lround(s * 0.3 * 32767 / 2));
    }
}

juce::var json(K_scrivane& k) { return juce::JSON::parse(juce::String(k.anzeigeJson())); }

int veroeffentlicht(K_scrivane& k)
{
    int32_t bits[96] = {};
    k.dsp->anzeigeWerte(bits, 96);
    float v;
    std::memcpy(&v, &bits[14], 4);
    return (int) v;
}

float pegel00(K_scrivane& k)
{
    std::vector<float> t(abzugGroesse);
    k.dsp->tabelleKopieren(t.data(), nullptr, nullptr);
    return t[0];
}
} // namespace

TEST(KScrivane, RepeatedFactorySoundKeepsAnEditedTable)
{
    K_scrivane k;
    k.setzeParam(spWerk, 5);
    k.dsp->werkAbwarten();
    k.extra("cmd", "1 0 0 0 0 0 0.77 0.77");
    EXPECT_FLOAT_EQ(pegel00(k), 0.77f);
    k.setzeParam(spWerk, 5);
    k.setzeParam(spWerk, std::nanf(""));
    k.dsp->werkAbwarten();
    EXPECT_FLOAT_EQ(pegel00(k), 0.77f) << "the same value does not rebuild the table";
    k.presetGewaehlt(7);
    k.extra("cmd", "1 0 0 0 0 0 0.5 0.5");
    k.setzeParam(spWerk, 7);
    k.dsp->werkAbwarten();
    EXPECT_FLOAT_EQ(pegel00(k), 0.5f) << "the chosen program's value does not rebuild it";
    k.setzeParam(spWerk, 8);
    k.dsp->werkAbwarten();
    EXPECT_NE(pegel00(k), 0.5f);
}

TEST(KScrivane, HiddenRowsAndCommandNumbering)
{
    K_scrivane k;
    EXPECT_EQ(k.paramAnzahl(), 40);
    EXPECT_EQ(k.presetZahl(), 75);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(k.istVerborgen(i), i == spTuning || (i >= spCmd && i <= spCseq)) << i;
    EXPECT_TRUE(k.istGanzzahlig(spWerk));
    EXPECT_FALSE(k.istGanzzahlig(spSpeed));

    struct Fall
    {
        const char* text;
        int quittung;   // the engine's sequence after the command
    };
    const Fall faelle[] = {
        {"5", 1}, {"9 0 1 4", 2}, {"0 1 2", 2}, {"256", 2}, {"", 2}, {"x 1", 2}, {"nan", 2}, {"5 x 3", 3}, {"5.2", 4},
    };
    for (const auto& f : faelle)
    {
        k.extra("cmd", f.text);
        EXPECT_EQ(k.dsp->quittung(), f.quittung) << "\"" << f.text << "\"";
    }
    // The channel rows are back at 0, so a later restore of the parameters repeats nothing.
    k.setzeParam(spCseq, 4);
    EXPECT_EQ(k.dsp->quittung(), 4);
}

TEST(KScrivane, StatusImageShortFormAndMessages)
{
    K_scrivane k;
    EXPECT_EQ(k.anzeigeJson(), "") << "no image asked for and no folder";
    k.extra("sicht", "1 0 0");
    auto j = json(k);
    ASSERT_TRUE(j.isObject()) << k.anzeigeJson();
    const int rev = (int) j["rev"];
    EXPECT_EQ((int) j["nfr"], 240);
    EXPECT_EQ((int) j["nc"], 192);
    EXPECT_EQ(j["d"].size(), 32);
    EXPECT_EQ(j["d"][0].toString().length(), 384);
    EXPECT_EQ((int) j["mask"][0], 100);
    EXPECT_EQ(j["fms"].toString(), "15.0");   // JSON reads "15.00" back as a number
    j = json(k);
    EXPECT_EQ((int) j["gleich"], 1);
    EXPECT_EQ((int) j["rev"], rev);
    EXPECT_FALSE(j.hasProperty("d"));

    // Ratio bytes: 1/16 shows as 1, 64 as 255, 1 as 103; one frame gives two columns.
    std::vector<float> p(32, 0.1f), v(32, 1.0f);
    v[0] = 0.0625f;
    v[1] = 64;
    v[2] = 0.0001f;
    k.dsp->setzeAnalyse(p.data(), v.data(), 1, 10);
    k.extra("sicht", "1 1 1");
    j = json(k);
    EXPECT_EQ((int) j["nc"], 2);
    EXPECT_EQ(j["d"][0].toString(), "0101");
    EXPECT_EQ(j["d"][1].toString(), "ffff");
    EXPECT_EQ(j["d"][2].toString(), "0000");
    EXPECT_EQ(j["d"][3].toString(), "6767");

    // Every status message brings the full form back.
    Tmp tmp;
    k.hostDatei("sample", tmp.pfad("fehlt \"x\"\n.wav"));
    k.analyseAbwarten();
    j = json(k);
    ASSERT_TRUE(j.isObject()) << k.anzeigeJson();
    EXPECT_TRUE(j.hasProperty("d"));
    EXPECT_EQ(j["st"].toString(), "Sample could not be read");
    EXPECT_EQ((int) j["stn"], 2);
    EXPECT_EQ((int) j["busy"], 0);
    k.extra("sicht", "0");
    EXPECT_EQ(k.anzeigeJson(), "");
}

TEST(KScrivane, AnalysesFilesAndKeepsOneWaiting)
{
    Tmp tmp;
    wavSchreiben(tmp.pfad("kurz.wav"), 2.0);
    wavSchreiben(tmp.pfad("lang.wav"), 6.0, 330);
    K_scrivane k;
    k.hostDatei("sample", tmp.pfad("kurz.wav"));
    k.analyseAbwarten();
    EXPECT_EQ(k.statusMeldung(), "Analysed: 2.0 s, root 220.0 Hz");
    k.extra("sicht", "1 0 0");
    auto j = json(k);
    EXPECT_EQ((int) j["nfr"], 200);
    std::string text;
    k.dsp->zustandText(text);
    EXPECT_EQ(text.rfind("VYXSC1 0 200 10 -1\n", 0), 0u);
    const auto s = vyxtest::rendern(k, 9600, vyxtest::Spiel{{vyxtest::Note{0, 57, 100, 4800}}});
    EXPECT_GT(vyxtest::spitze(s), 1e-3);
    EXPECT_TRUE(vyxtest::endlich(s));

    k.setzeParam(spAhop, 20);
    k.setzeParam(spAmode, 1);
    k.hostDatei("sample", tmp.pfad("lang.wav"));
    k.analyseAbwarten();
    EXPECT_EQ(k.statusMeldung(), "Analysed: 6.0 s, root 330.0 Hz") << "20 ms frames hold 10.24 s";
    k.setzeParam(spAhop, 10);
    const int vorher = k.statusNummer();
    // A, B, C, D while A runs: only A and D are analysed.
    for (const char* n : {"lang.wav", "b.wav", "c.wav", "kurz.wav"}) k.hostDatei("sample", tmp.pfad(n));
    k.analyseAbwarten();
    EXPECT_EQ(k.statusNummer() - vorher, 4);
    EXPECT_EQ(k.statusMeldung(), "Analysed: 2.0 s, root 220.0 Hz");
    k.hostDatei("sample", tmp.pfad("lang.wav"));
    k.analyseAbwarten();
    EXPECT_EQ(k.statusMeldung(), "Sample cut to 5.1 s (512 frames)");
    k.extra("sample", "");
    k.analyseAbwarten();
    EXPECT_EQ(k.statusMeldung(), "Sample could not be read");
}

// A FIFO is refused without being opened (open() would wait for a writer for good), and a
// header that claims more audio than its file holds is refused before it is read; each
// says why, and the table stays as it was.
TEST(KScrivane, FifoAndOverlongHeaderAreRefusedWithTheirReason)
{
    Tmp tmp;
    wavSchreiben(tmp.pfad("claims.wav"), 0.5, 220, 48000, 0x7ffff000u);
    const vyxtest::Fifo fifo(tmp.pfad("pipe.wav"));
    ASSERT_TRUE(fifo.da);
    const struct { std::string pfad; const char* meldung; } faelle[] = {
        {fifo.pfad, "Not a regular file: only sample files are read"},
        {tmp.pfad("claims.wav"), "The file's header claims more audio than the file holds"},
    };
    K_scrivane k;
    const float vorher = pegel00(k);
    for (const auto& f : faelle)
    {
        k.hostDatei("sample", f.pfad);
        k.analyseAbwarten();
        EXPECT_EQ(k.statusMeldung(), f.meldung) << f.pfad;
        EXPECT_EQ(pegel00(k), vorher) << f.pfad;
    }
}

// A kernel removed while its worker would read a FIFO goes at once.
TEST(KScrivane, RemovedWhileAFifoIsChosen)
{
    Tmp tmp;
    const vyxtest::Fifo fifo(tmp.pfad("pipe.wav"));
    ASSERT_TRUE(fifo.da);
    auto k = std::make_unique<K_scrivane>();
    k->hostDatei("sample", fifo.pfad);
    k.reset();
}

TEST(KScrivane, StateCarriesTheTableAndTheFolder)
{
    Tmp tmp;
    wavSchreiben(tmp.pfad("a.wav"), 0.5);
    wavSchreiben(tmp.pfad("b.wav"), 0.5, 440);
    K_scrivane k;
    k.presetGewaehlt(3);
    k.extra("cmd", "1 1 0 4 0 50 0.2 0.9");
    k.hostDatei("abwurf", tmp.p.string());
    // The scanned folder hands its first file to the analysis.
    for (int i = 0; i < 1500 && k.statusNummer() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    k.analyseAbwarten();
    EXPECT_NE(k.anzeigeJson().find("\"n\":2"), std::string::npos);
    const std::string z = k.zustand();
    ASSERT_EQ(z.rfind("VYXSC1 3 ", 0), 0u);
    EXPECT_NE(z.find('\x1e'), std::string::npos);

    K_scrivane l;
    l.setzeParam(spWerk, 3);   // the host restores the parameters first
    l.ladeZustand(z);
    l.setzeParam(spWerk, 3);
    l.dsp->werkAbwarten();
    std::vector<float> a(abzugGroesse), b(abzugGroesse);
    k.dsp->tabelleKopieren(a.data(), nullptr, nullptr);
    l.dsp->tabelleKopieren(b.data(), nullptr, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(l.anzeigeJson().find("\"od\":"), std::string::npos);
    // Damaged or foreign texts leave a working instrument.
    for (const std::string t : {std::string("VYXSC1 3 100 nan -1\n"), std::string("\x1e"), std::string("garbage\x1e\t\n"),
                                z.substr(0, z.size() / 3)})
    {
        K_scrivane m;
        m.ladeZustand(t);
        const auto s = vyxtest::rendern(m, 4800, vyxtest::Spiel{{vyxtest::Note{0, 60, 100, 2400}}});
        EXPECT_TRUE(vyxtest::endlich(s));
        EXPECT_GT(vyxtest::spitze(s), 1e-3);
    }
}

TEST(KScrivane, LeaderPitchAndModWheel)
{
    K_scrivane k;
    const float stufen[] = {0, 200, 400};
    k.setzeSkala(62, stufen, 3, 1200, 250);
    int32_t bits[96] = {};
    k.dsp->anzeigeWerte(bits, 96);
    float a4;
    std::memcpy(&a4, &bits[8], 4);
    EXPECT_EQ(a4, 440.0f);
    k.setzeSkala(62, stufen, 3, 1200, 432);
    k.dsp->anzeigeWerte(bits, 96);
    std::memcpy(&a4, &bits[8], 4);
    EXPECT_EQ(a4, 432.0f);
    for (const char* w : {"0.5", "x", "", "inf", "-3", "7"}) k.extra("mod", w);
    k.extra("unknown", "1");
    const auto s = vyxtest::rendern(k, 4800, vyxtest::Spiel{{vyxtest::Note{0, 60, 100, 2400}}});
    EXPECT_TRUE(vyxtest::endlich(s));
}

// The page may name only paths the host handed over: a dialog's answer, a drop, or a file in
// the folder the folder dialog returned. Any other path is refused with a status text and
// nothing is analysed or scanned.
TEST(KScrivane, PagePathsOnlyForFilesTheHostHandedOver)
{
    const vyxtest::SeitenPfadFall f([](const std::string& p) { wavSchreiben(p, 0.5); });
    K_scrivane k;
    k.extra("sicht", "1 0 0");
    k.dialogGewaehlt(f.gewaehlt);
    for (const auto& pfad : f.abgelehnt())
        for (const std::string name : {"sample", "abwurf", "ordner"})
        {
            SCOPED_TRACE(name + " " + pfad);
            k.extra(name, name == "ordner" ? vyxtest::ordnerScan(pfad) : pfad);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            k.analyseAbwarten();
            const auto j = json(k);
            EXPECT_EQ(k.statusNummer(), 0);
            EXPECT_EQ(j["pathMsg"].toString(), "path not chosen in a file dialog");
            EXPECT_FALSE(j.hasProperty("od"));
        }
    EXPECT_TRUE(fs::exists(f.kopie)) << "a drop copy the page named was touched";

    // The chosen folder is scanned and its file analysed; the refusal's text then goes.
    k.extra("ordner", vyxtest::ordnerScan(f.gewaehlt));
    for (int i = 0; i < 1500 && k.statusNummer() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    k.analyseAbwarten();
    auto j = json(k);
    EXPECT_TRUE(j["st"].toString().startsWith("Analysed: 0.5 s")) << j["st"].toString();
    EXPECT_EQ((int) j["od"]["n"], 1);
    EXPECT_FALSE(j.hasProperty("pathMsg"));
    // A file in the chosen folder, a file the dialog returned, and the host's own drop: each
    // analysis says "Analysing" and then its result.
    const int vorher = k.statusNummer();
    k.extra("sample", f.drinnen);
    k.analyseAbwarten();
    k.dialogGewaehlt(f.draussen);
    k.extra("sample", f.draussen);
    k.analyseAbwarten();
    k.hostDatei("sample", f.kopie);
    k.analyseAbwarten();
    EXPECT_EQ(k.statusNummer(), vorher + 6);
    EXPECT_EQ(k.statusMeldung().rfind("Analysed: 0.5 s", 0), 0u) << k.statusMeldung();
}
