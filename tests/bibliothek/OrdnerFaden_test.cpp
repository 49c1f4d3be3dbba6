// The folder thread: delivery of a dropped folder's first file on its own thread, drops of
// files by kind, the state and status parts of the owner's texts, and stopping.
#include "Fixturen.h"
#include "OrdnerFaden.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace vyxbib;
using bibtest::TempOrdner;

namespace
{

// Collects what the folder thread delivers, and on which thread.
struct Empfang
{
    // Guards pfade and faden, which the folder thread writes while the test thread waits or reads.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> pfade;
    std::thread::id faden;

    // The function keeps a pointer to this object, so an Empfang has to be declared before the
    // OrdnerFaden that calls it.
    OrdnerFaden::Laden funktion()
    {
        return [this](const std::string& p) {
            std::lock_guard<std::mutex> l(m);
            pfade.push_back(p);
            faden = std::this_thread::get_id();
            cv.notify_all();
        };
    }
    // n is the total since the start, not the number of further deliveries. The predicate is
    // tested before sleeping, so an earlier delivery is not missed.
    bool warte(size_t n)
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(20), [&] { return pfade.size() >= n; });
    }
};

void datei(const TempOrdner& t, const std::string& name)
{
    const auto f = t.ordner().getChildFile(juce::String::fromUTF8(name.c_str()));
    f.getParentDirectory().createDirectory();
    f.replaceWithText("x");
}

// Waits until the slot's walk has finished (the status no longer searches).
bool scanFertig(OrdnerFaden& o)
{
    for (int i = 0; i < 2000; ++i)
    {
        // hatOrdner comes first because a slot without a folder is not searching either and would
        // pass for finished.
        if (o.ordner().hatOrdner(0) && !o.ordner().stand(0).sucht)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(OrdnerFaden, OhneOrdnerTraegtNichtsBei)
{
    OrdnerFaden o(nullptr);
    EXPECT_EQ(o.json(), "");
    EXPECT_EQ(o.zustand(), "");
    // With no folder the part is empty, so the owner's text must come back byte for byte.
    EXPECT_EQ(o.jsonEinfuegen("{\"a\":1}"), "{\"a\":1}");
    EXPECT_EQ(o.jsonEinfuegen("{}"), "{}");
    EXPECT_EQ(o.zustandSetzen("eigen"), "eigen");
}

TEST(OrdnerFaden, AbgeworfenerOrdnerLiefertErsteDateiAufEigenemFaden)
{
    TempOrdner tmp;
    datei(tmp, "b.wav");
    datei(tmp, "a.WAV");
    datei(tmp, "c.txt");
    Empfang e;
    OrdnerFaden o(e.funktion());
    const std::string wurzel = tmp.ordner().getFullPathName().toStdString();
    // The file callback may be null here, because a folder's files go to the function given to the
    // constructor.
    o.abwurf(wurzel, nullptr, "");
    ASSERT_TRUE(e.warte(1));
    {
        std::lock_guard<std::mutex> l(e.m);
        // a.WAV comes first by sort order although b.wav was created earlier. c.txt is not listed,
        // hence "n":2 below.
        EXPECT_EQ(e.pfade[0], wurzel + "/a.WAV");
        EXPECT_NE(e.faden, std::this_thread::get_id());
    }
    ASSERT_TRUE(scanFertig(o));
    const std::string name = tmp.ordner().getFileName().toStdString();
    // The part starts with a comma so that it can be appended to an object that already has
    // members.
    EXPECT_EQ(o.json(), ",\"od\":{\"pos\":1,\"n\":2,\"su\":0,\"nm\":\"a\",\"dir\":\"" + name + "\"}");

    // Stepping through the folder delivers through the same member.
    o.ordner().befehl(std::string("step") + SampleOrdner::feldTrenner + "0" + SampleOrdner::feldTrenner + "1");
    ASSERT_TRUE(e.warte(2));
    std::lock_guard<std::mutex> l(e.m);
    EXPECT_EQ(e.pfade[1], wurzel + "/b.wav");
}

TEST(OrdnerFaden, AbwurfVonDateienNachArt)
{
    TempOrdner tmp;
    datei(tmp, "s.WAV");
    datei(tmp, "fit.JSON");
    datei(tmp, "t.txt");
    struct Fall { std::string pfad; const char* endung; bool geladen; };
    // Audio files pass without a given ending, others only when their ending matches the extra one
    // regardless of case: fit.JSON is refused with "" and loaded with ".json".
    const Fall faelle[] = {
        { tmp.pfad("s.WAV"), "", true },
        { tmp.pfad("fit.JSON"), "", false },
        { tmp.pfad("fit.JSON"), ".json", true },
        { tmp.pfad("t.txt"), ".json", false },
        { tmp.pfad("fehlt.wav"), "", true },   // the loader reports a missing file, not the drop
        { "", "", false },
    };
    OrdnerFaden o(nullptr);
    for (const auto& f : faelle)
    {
        std::vector<std::string> gesehen;
        // The callback runs before abwurf returns, so gesehen can be checked at once without
        // waiting.
        o.abwurf(f.pfad, [&](const std::string& p) { gesehen.push_back(p); }, f.endung);
        EXPECT_EQ(gesehen.size(), f.geladen ? 1u : 0u) << f.pfad << " " << f.endung;
        if (f.geladen && !gesehen.empty())
        {
            EXPECT_EQ(gesehen[0], f.pfad);
        }
    }
    EXPECT_FALSE(o.ordner().hatOrdner(0));
}

TEST(OrdnerFaden, JsonEinfuegen)
{
    TempOrdner tmp;
    datei(tmp, "a.wav");
    OrdnerFaden o(nullptr);
    o.abwurf(tmp.ordner().getFullPathName().toStdString(), nullptr, "");
    ASSERT_TRUE(scanFertig(o));
    const std::string teil = o.json();
    ASSERT_FALSE(teil.empty());
    EXPECT_EQ(teil[0], ',');
    struct Fall { std::string ein, aus; };
    // An empty object takes the part without its leading comma, a filled one takes it whole. Text
    // that does not end in a brace comes back unchanged.
    const Fall faelle[] = {
        { "{}", "{" + teil.substr(1) + "}" },
        { "{\"x\":2}", "{\"x\":2" + teil + "}" },
        { "{\"x\":2", "{\"x\":2" },
        { "", "" },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(o.jsonEinfuegen(f.ein), f.aus) << f.ein;
}

TEST(OrdnerFaden, JsonTextMaskiert)
{
    struct Fall { std::string ein, aus; };
    const Fall faelle[] = {
        { "a\"b", "a\\\"b" }, { "a\\b", "a\\\\b" }, { "a\tb\nc", "a b c" }, { "\xc3\xa4", "\\u00e4" }, { "", "" },
        { "K\xff\xfe.wav", "K\\ufffd\\ufffd.wav" }, { "\xc3", "\\ufffd" },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(jsonText(f.ein), f.aus);
}

TEST(OrdnerFaden, ZustandHinUndZurueck)
{
    TempOrdner tmp;
    datei(tmp, "a.wav");
    datei(tmp, "b.wav");
    const std::string wurzel = tmp.ordner().getFullPathName().toStdString();
    std::string gespeichert;
    {
        // The scope ends the first object before the second one restores its text.
        OrdnerFaden o(nullptr);
        o.abwurf(wurzel, nullptr, "");
        ASSERT_TRUE(scanFertig(o));
        o.ordner().befehl(std::string("go") + SampleOrdner::feldTrenner + "0" + SampleOrdner::feldTrenner + "2");
        gespeichert = "eigen" + o.zustand();
        // The owner's text comes first, then 0x1E, then the folder, a TAB, the selected file and
        // LF.
        EXPECT_EQ(gespeichert, "eigen\x1e" + wurzel + "\t" + wurzel + "/b.wav\n");
    }
    // Restoring reselects the saved file without delivering it.
    Empfang e;
    OrdnerFaden o(e.funktion());
    EXPECT_EQ(o.zustandSetzen(gespeichert), "eigen");
    ASSERT_TRUE(scanFertig(o));
    EXPECT_EQ(o.ordner().stand(0).nummer, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(e.pfade.empty());

    // Texts that carry no folder clear the one that is set.
    struct Fall { std::string text, eigen; };
    // The three cases are no 0x1E at all, nothing after it, and a rest without a TAB. The part
    // before 0x1E is returned in all of them.
    const Fall faelle[] = { { "nur", "nur" }, { "vorn\x1e", "vorn" }, { "vorn\x1eohne tab", "vorn" } };
    for (const auto& f : faelle)
    {
        // Sets the folder again for each case, otherwise the later ones would have nothing to
        // clear.
        o.zustandSetzen(gespeichert);
        ASSERT_TRUE(o.ordner().hatOrdner(0));
        EXPECT_EQ(o.zustandSetzen(f.text), f.eigen);
        EXPECT_FALSE(o.ordner().hatOrdner(0)) << f.text;
    }
}

TEST(OrdnerFaden, AnhaltenWaehrendEinesScansUndZweimal)
{
    TempOrdner tmp;
    // Spreads 300 files over ten folders, d0 to d9: file 45 goes to d1.
    for (int i = 0; i < 300; ++i)
        datei(tmp, "d" + std::to_string(i / 30) + "/" + std::to_string(i) + ".wav");
    Empfang e;
    auto o = std::make_unique<OrdnerFaden>(e.funktion());
    o->abwurf(tmp.ordner().getFullPathName().toStdString(), nullptr, "");
    o->anhalten();
    o->anhalten();
    o.reset();   // the slot's worker stops its walk and is joined; nothing is delivered afterwards
    // Zero or one delivery may have happened before the stop. What counts is that the number no
    // longer changes.
    const size_t n = e.pfade.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(e.pfade.size(), n);
}
