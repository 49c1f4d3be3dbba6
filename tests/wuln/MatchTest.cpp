// shorrin's sample matching: the root note for a transposition, which index entries are
// playable, the weighted pick that avoids recent picks, and "matchSample" on an index in
// the sample library's user folder. A program of its own: the matcher is process-wide and
// HOME is set here before its first use.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unistd.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include "bibliothek/AudioDatei.h"
#include "shorrin/Processor.h"
#include "shorrin/SampleMatcher.h"
#include "support/TempOrdner.h"

using namespace wuln;

namespace
{

struct Ordner
{
    vyxtest::TempOrdner tmp{"shorrin-match"};
    juce::File f{juce::String::fromUTF8(tmp.pfad().c_str())};
    std::string pfad(const std::string& name) const { return f.getChildFile(name).getFullPathName().toStdString(); }
    std::string datei(const std::string& name) const
    {
        f.getChildFile(name).replaceWithText("RIFF");
        return pfad(name);
    }
    // A playable file: the media slot loads it.
    std::string wav(const std::string& name) const
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> w(
            format.createWriterFor(new juce::FileOutputStream(f.getChildFile(name)), 48000, 1, 16, {}, 0));
        juce::AudioBuffer<float> b(1, 4800);
        b.clear();
        w->writeFromAudioSampleBuffer(b, 0, 4800);
        return pfad(name);
    }
};

// A record of the rhythmic class with its duration: a hit below 1.5 s.
nolm::Eintrag eintrag(const std::string& pfad, float dauer)
{
    std::vector<uint8_t> b(404, 0);
    b[nolm::O_HIST] = b[nolm::O_NKEY] = b[nolm::O_TON] = 255;
    std::memcpy(&b[nolm::O_DAUER], &dauer, 4);
    return {pfad, 100, 7, b, false};
}

std::shared_ptr<nolm::Index> index(const std::string& ordner, const std::vector<nolm::Eintrag>& e)
{
    std::string fehler;
    EXPECT_TRUE(nolm::Index::schreiben(ordner, e, {"/"}, 1, fehler)) << fehler;
    auto ix = nolm::Index::laden(ordner, true, fehler);
    EXPECT_TRUE(ix) << fehler;
    return ix;
}

std::vector<nolm::Treffer> alle(const nolm::Index& ix)
{
    std::vector<nolm::Treffer> t;
    for (uint32_t i = 0; i < ix.anzahl; ++i)
        t.push_back({(int32_t) i, 0.5f, 0.0f});
    return t;
}

} // namespace

TEST(SampleMatch, RootNoteHearsTheTransposition)
{
    const struct { int role; float cents; int root; } faelle[] = {
        {3, 250, 60}, {9, -700, 60}, {10, 1200, 60}, {1, 250, 57}, {1, -140, 61}, {5, 50, 59},
        {5, -50, 61}, {4, 149, 59}, {2, 1e9f, 0}, {2, -1e9f, 127}, {6, NAN, 60},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(matchRootNote(f.role, f.cents), f.root) << f.role << " " << f.cents;
}

TEST(SampleMatch, OnlyPlayableFilesAreUsed)
{
    Ordner o;
    o.f.getChildFile("ordner.wav").createDirectory();
    const std::string gut = o.datei("gut.wav");
    ASSERT_EQ(::symlink(gut.c_str(), o.pfad("link.wav").c_str()), 0);
    const struct { std::string pfad; float dauer; bool brauchbar; } faelle[] = {
        {gut, 1, true}, {o.datei("GROSS.AIFF"), 75, true}, {o.datei("b.aif"), 0.05f, true}, {o.datei("c.flac"), 3, true},
        {o.pfad("fehlt.wav"), 1, false}, {o.pfad("ordner.wav"), 1, false}, {o.pfad("link.wav"), 1, false},
        {o.datei("kurz.wav"), 0.04f, false}, {o.datei("lang.wav"), 75.5f, false}, {o.datei("d.mp3"), 1, false},
        {o.datei("e.ogg"), 1, false}, {o.datei("ohne"), 1, false}, {o.datei("nan.wav"), NAN, false},
    };
    std::vector<nolm::Eintrag> e;
    for (const auto& f : faelle)
        e.push_back(eintrag(f.pfad, f.dauer));
    auto ix = index(o.pfad("ix"), e);
    ASSERT_TRUE(ix);
    for (size_t i = 0; i < std::size(faelle); ++i)
    {
        std::string pfad;
        EXPECT_EQ(isUsableMatch(*ix, (int32_t) i, pfad), faelle[i].brauchbar) << faelle[i].pfad;
        EXPECT_EQ(pfad, faelle[i].brauchbar ? faelle[i].pfad : "");
    }
    std::string pfad;
    EXPECT_FALSE(isUsableMatch(*ix, -1, pfad));
    EXPECT_FALSE(isUsableMatch(*ix, (int32_t) ix->anzahl, pfad));

    // Every draw among unusable candidates is skipped until the one usable file comes.
    for (int runde = 0; runde < 20; ++runde)
    {
        MatchHistory h;
        h.random.seed((unsigned) runde);
        std::vector<nolm::Treffer> t = alle(*ix);
        t.erase(t.begin(), t.begin() + 4); // only the unusable ones, then the one good file last
        t.push_back({0, 0.01f, 0});
        const auto wahl = pickMatch(t, h, 40, *ix);
        ASSERT_TRUE(wahl.has_value());
        EXPECT_EQ(wahl->path, gut);
    }
    MatchHistory h;
    std::vector<nolm::Treffer> nurSchlechte = alle(*ix);
    nurSchlechte.erase(nurSchlechte.begin(), nurSchlechte.begin() + 4);
    EXPECT_FALSE(pickMatch(nurSchlechte, h, 40, *ix).has_value());
    EXPECT_TRUE(h.recent.empty());
}

TEST(SampleMatch, RecentPicksWaitTheirTurn)
{
    Ordner o;
    std::vector<nolm::Eintrag> e;
    for (int i = 0; i < 50; ++i)
        e.push_back(eintrag(o.datei("s" + std::to_string(i) + ".wav"), 1));
    auto ix = index(o.pfad("ix"), e);
    ASSERT_TRUE(ix);
    MatchHistory h;
    h.random.seed(5);
    std::vector<int32_t> picks;
    for (int i = 0; i < 40; ++i)
    {
        const auto wahl = pickMatch(alle(*ix), h, 40, *ix);
        ASSERT_TRUE(wahl.has_value());
        picks.push_back(wahl->entry);
        EXPECT_LE(h.recent.size(), 16u);
    }
    for (size_t i = 0; i < picks.size(); ++i)
        for (size_t k = i + 1; k < std::min(picks.size(), i + 17); ++k)
            EXPECT_NE(picks[i], picks[k]) << i << " " << k;
    // Every candidate recent: the pick still comes from them.
    std::vector<nolm::Treffer> wenige = {{picks.back(), 0.9f, 0}};
    EXPECT_EQ(pickMatch(wenige, h, 40, *ix)->entry, picks.back());
    // A window of one takes the best candidate first.
    MatchHistory frisch;
    std::vector<nolm::Treffer> t = alle(*ix);
    EXPECT_EQ(pickMatch(t, frisch, 1, *ix)->entry, 0);
}

TEST(SampleMatch, IndexFoldersWithoutHome)
{
    const char* h = std::getenv("HOME");
    const std::string alt = h ? h : "";
    ::unsetenv("HOME");
    EXPECT_EQ(vyxbib::nolmIndexOrdner(), "/Library/Application Support/VYXS/Nolm");
    ::setenv("HOME", alt.c_str(), 1);
}

// The index is read where the library's scanner writes it; until one exists the command
// answers "" and changes nothing, and it is looked for again at the next call.
TEST(SampleMatch, MatchSampleReadsTheLibrarysUserFolder)
{
    Ordner heim, proben;
    ::setenv("HOME", heim.f.getFullPathName().toRawUTF8(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    const std::string ordner = vyxbib::sampleIndexOrdner();
    ASSERT_EQ(ordner.rfind(heim.f.getFullPathName().toStdString(), 0), 0u) << ordner;

    Processor p;
    p.prepareToPlay(48000, 256);
    const int wurzel = layerBase[1] + L::sampleRoot;
    p.setParameter(wurzel, 45);
    const juce::String vorher = p.media().path(2);
    juce::var antwort;
    ASSERT_TRUE(p.morphCommand("matchSample", 1, 10, antwort));
    EXPECT_EQ(antwort, juce::var(juce::String()));
    EXPECT_EQ(p.parameterValue(wurzel), 45.0f);
    EXPECT_EQ(p.media().path(2), vorher);

    const std::string schlag = proben.wav("Schlag 1.wav");
    index(ordner, {eintrag(schlag, 0.5f), eintrag(proben.pfad("weg.wav"), 0.5f)});
    ASSERT_TRUE(p.morphCommand("matchSample", 7, 10.9, antwort));
    EXPECT_TRUE(antwort.isString());
    EXPECT_EQ(antwort.toString(), "Schlag 1.wav");
    EXPECT_EQ(p.parameterValue(wurzel), 60.0f);
    EXPECT_EQ(p.media().path(2).toStdString(), schlag);
    // A role without candidates answers "".
    ASSERT_TRUE(p.morphCommand("matchSample", 1, 1, antwort));
    EXPECT_EQ(antwort.toString(), "");
}
