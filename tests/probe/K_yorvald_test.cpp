// The spectral instrument's kernel: loading on its loader thread (a file, a missing file
// that falls back to the built-in sample and says so, the built-in sample), the state
// text, page commands and drops, the status JSON, the user folder's newest file and the
// leader scale with the host's Follow off.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "probe/yorvald/K_yorvald.h"
#include "support/SeitenPfadFall.h"
#include "probe/yorvald/Yorvald.h"
#include <juce_audio_formats/juce_audio_formats.h>

using vyxvst::K_yorvald;
namespace fs = std::filesystem;

namespace
{
struct Tmp
{
    fs::path p;
    Tmp()
    {
        p = fs::temp_directory_path() / ("yorvald_test_" + std::to_string(::getpid()) + "_" + std::to_string(zaehler()++));
        fs::create_directories(p);
    }
    ~Tmp() { fs::remove_all(p); }
    static int& zaehler() { static int z = 0; return z; }
    std::string pfad(const std::string& n) const { return (p / n).string(); }
};

void tonSchreiben(const std::string& pfad, double hz = 330.0)
{
    juce::AudioBuffer<float> b(2, 24000);
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c) b.setSample(c, i, (float) (0.4 * std::sin(2 * M_PI * hz * i / 48000.0)));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w(wav.createWriterFor(new juce::FileOutputStream(juce::File(pfad)), 48000.0, 2, 24, {}, 0));
    EXPECT_TRUE(w && w->writeFromAudioSampleBuffer(b, 0, b.getNumSamples()));
}

std::string ton(const Tmp& t, const std::string& name, double hz = 330.0)
{
    const auto pfad = t.pfad(name);
    tonSchreiben(pfad, hz);
    return pfad;
}

bool warteBis(const std::function<bool()>& b, double sek = 120.0)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(sek);
    while (std::chrono::steady_clock::now() < ende)
    {
        if (b()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return b();
}

juce::var status(K_yorvald& k) { return juce::JSON::parse(juce::String(k.anzeigeJson())); }

// Renders one block so results reach the audio side, then reads the status.
juce::var fertig(K_yorvald& k)
{
    EXPECT_TRUE(warteBis([&] {
        float l[256], r[256];
        k.rechne(l, r, 256);
        return (int) status(k)["st"] == 2;
    }));
    return status(k);
}
} // namespace

TEST(K_yorvald, FreshKernelSavesLeerAndLoadsNothing)
{
    K_yorvald k;
    EXPECT_EQ(k.zustand(), "@leer");
    const auto s = status(k);
    ASSERT_TRUE(s.isObject()) << k.anzeigeJson();
    EXPECT_EQ((int) s["leer"], 1);
    EXPECT_EQ((int) s["st"], 0);
    EXPECT_EQ(s["te"].size(), 64);
    EXPECT_FALSE(s.hasProperty("od"));
    K_yorvald k2;
    k2.ladeZustand("@leer");
    k2.ladenAbwarten();
    EXPECT_EQ((int) status(k2)["leer"], 1);
    EXPECT_TRUE(k.hatLeiterParameter());
    EXPECT_EQ(k.paramAnzahl(), 108);
    EXPECT_EQ(k.presetZahl(), 0);
}

TEST(K_yorvald, FileLoadsAndItsJobFinishes)
{
    Tmp t;
    const auto wav = ton(t, "a.wav");
    K_yorvald k;
    k.hostDatei("datei", wav);
    const auto s = fertig(k);
    EXPECT_EQ((int) s["bett"], 0);
    EXPECT_EQ((int) s["ersatz"], 0);
    EXPECT_EQ((int) s["leer"], 0);
    EXPECT_EQ(s["name"].toString(), "a.wav");
    EXPECT_NEAR((double) s["qs"], 0.5, 0.01);
    EXPECT_GE((int) s["rev"], 1);
    EXPECT_EQ(k.zustand(), wav);
}

TEST(K_yorvald, UndecodableFilePlaysTheBuiltInSampleAndSaysSo)
{
    Tmp t;
    const auto kaputt = t.pfad("kaputt.wav");
    { std::ofstream(kaputt) << "not audio"; }
    for (const std::string& p : { kaputt, t.pfad("fehlt.wav") })
    {
        K_yorvald k;
        k.hostDatei("datei", p);
        const auto s = fertig(k);
        EXPECT_EQ((int) s["ersatz"], 1) << p;
        EXPECT_EQ((int) s["bett"], 0);
        EXPECT_NEAR((double) s["qs"], 6.0, 0.01);
    }
}

TEST(K_yorvald, BuiltInSampleStateAndNoReloadOfTheSamePath)
{
    K_yorvald k;
    k.extra("bett", "");
    k.ladenAbwarten();
    EXPECT_EQ(k.zustand(), "");
    K_yorvald k2;
    k2.ladeZustand(k.zustand());
    const auto s = fertig(k2);
    EXPECT_EQ((int) s["bett"], 1);
    EXPECT_EQ((int) s["leer"], 0);
    EXPECT_EQ((int) s["ersatz"], 0);
    const int rev = (int) s["rev"];
    k2.ladeZustand("");
    k2.ladenAbwarten();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ((int) status(k2)["rev"], rev);
    EXPECT_EQ((int) status(k2)["st"], 2);
}

TEST(K_yorvald, DroppedFolderScansAndLoadsItsFirstFile)
{
    Tmp t;
    ton(t, "b.wav");
    ton(t, "a.wav", 220);
    { std::ofstream(t.pfad("notiz.txt")) << "x"; }
    K_yorvald k;
    k.hostDatei("abwurf", t.pfad("notiz.txt"));
    k.ladenAbwarten();
    EXPECT_EQ((int) status(k)["leer"], 1);
    k.hostDatei("abwurf", t.p.string());
    ASSERT_TRUE(warteBis([&] { return status(k)["name"].toString() == "a.wav"; }));
    const auto s = status(k);
    ASSERT_TRUE(s.hasProperty("od")) << k.anzeigeJson();
    EXPECT_EQ((int) s["od"]["n"], 2);
    EXPECT_EQ((int) s["od"]["pos"], 1);
    // The state text restores file and folder in a new kernel.
    const auto z = k.zustand();
    EXPECT_NE(z.find('\x1e'), std::string::npos);
    K_yorvald k2;
    k2.ladeZustand(z);
    ASSERT_TRUE(warteBis([&] { return status(k2).hasProperty("od") && (int) status(k2)["od"]["n"] == 2; }));
    EXPECT_EQ(status(k2)["name"].toString(), "a.wav");
    // A file outside the folder: the folder shows no position but keeps its list.
    Tmp anders;
    k2.hostDatei("datei", ton(anders, "c.wav"));
    ASSERT_TRUE(warteBis([&] { return (int) status(k2)["od"]["pos"] == 0; }));
    EXPECT_EQ((int) status(k2)["od"]["n"], 2);
}

TEST(K_yorvald, NewestFileOfTheUserFolder)
{
    Tmp t;
    EXPECT_EQ(K_yorvald::neuesteSuchen(t.pfad("gibtsnicht")), "");
    ton(t, "gross.WAV");
    EXPECT_EQ(K_yorvald::neuesteSuchen(t.p.string()), "");
    const auto klein = ton(t, "klein.wav");
    EXPECT_EQ(K_yorvald::neuesteSuchen(t.p.string()), klein);
    EXPECT_NE(K_yorvald::nutzerOrdner().find("/VYX/Yorvald"), std::string::npos);
}

TEST(K_yorvald, LeaderScaleAndFollowOff)
{
    K_yorvald k;
    auto* y = dynamic_cast<yorvald::Yorvald*>(k.dsp.get());
    ASSERT_NE(y, nullptr);
    const float stufen[3] = { 0, 400, 700 };
    k.setzeSkala(62, stufen, 3, 1200, 440);
    EXPECT_EQ(y->wert(yorvald::p::c_on), 1);
    EXPECT_EQ(y->wert(yorvald::p::c_root), 62);
    EXPECT_EQ(y->wert(yorvald::p::c_n), 3);
    EXPECT_EQ(y->wert(yorvald::p::c_c0 + 1), 400);
    k.setzeFolgeGrundton(false, 0);
    EXPECT_EQ(y->wert(yorvald::p::c_on), 0);
    const float andere[2] = { 0, 500 };
    k.setzeSkala(64, andere, 2, 1200, 440);
    EXPECT_EQ(y->wert(yorvald::p::c_on), 0);
    EXPECT_EQ(y->wert(yorvald::p::c_root), 62);
    k.setzeFolgeGrundton(true, 0);
    k.setzeSkala(64, andere, 2, NAN, 440);
    EXPECT_EQ(y->wert(yorvald::p::c_on), 1);
    EXPECT_EQ(y->wert(yorvald::p::c_period), 1200);
    k.setzeParam(yorvald::p::width, NAN);
    EXPECT_EQ(y->wert(yorvald::p::width), 30);
}

// The page may name only paths the host handed over: a dialog's answer, a drop, or a file in
// the folder the folder dialog returned. Any other path is refused with a status text and
// nothing is loaded or scanned.
TEST(K_yorvald, PagePathsOnlyForFilesTheHostHandedOver)
{
    const vyxtest::SeitenPfadFall f([](const std::string& p) { tonSchreiben(p); });
    K_yorvald k;
    k.ladeZustand("@leer");
    k.dialogGewaehlt(f.gewaehlt);
    for (const auto& pfad : f.abgelehnt())
        for (const std::string name : { "datei", "abwurf", "ordner" })
        {
            SCOPED_TRACE(name + " " + pfad);
            k.extra(name, name == "ordner" ? vyxtest::ordnerScan(pfad) : pfad);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            k.ladenAbwarten();
            const auto s = status(k);
            EXPECT_EQ((int) s["leer"], 1);
            EXPECT_EQ(s["pathMsg"].toString(), "path not chosen in a file dialog");
            EXPECT_FALSE(s.hasProperty("od"));
        }
    EXPECT_TRUE(fs::exists(f.kopie)) << "a drop copy the page named was touched";

    // The chosen folder is scanned and its file loads; the refusal's text then goes.
    k.extra("ordner", vyxtest::ordnerScan(f.gewaehlt));
    ASSERT_TRUE(warteBis([&] { return status(k)["name"].toString() == "drin.wav"; }));
    EXPECT_EQ((int) status(k)["od"]["n"], 1);
    EXPECT_FALSE(status(k).hasProperty("pathMsg"));
    // A file the dialog returned, then a folder dropped on the window.
    k.dialogGewaehlt(f.draussen);
    k.extra("datei", f.draussen);
    ASSERT_TRUE(warteBis([&] { return status(k)["name"].toString() == "aus.wav"; }));
    k.hostDatei("abwurf", f.gewaehlt);
    ASSERT_TRUE(warteBis([&] { return status(k)["name"].toString() == "drin.wav"; }));
}
