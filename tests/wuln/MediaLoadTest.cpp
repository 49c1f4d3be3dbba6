// shorrin's media loads: one decode for every slot that shows a file, a decode given up once
// no slot wants it, other files that never wait behind a long decode, and offline bounces of
// a clip in two slots that give the same bytes however late the decode ends.
#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>
#include <juce_audio_formats/juce_audio_formats.h>
#include "ClipSchreiber.h"
#include "shorrin/Asset.h"
#include "shorrin/Media.h"
#include "shorrin/Processor.h"

using namespace wuln;

namespace
{

// A folder of the test's own, under a name no other process picks.
struct Ordner
{
    juce::File f = juce::File::createTempFile("shorrin-laden");
    Ordner() { f.createDirectory(); }
    ~Ordner() { f.deleteRecursively(); }
    juce::String pfad(const char* name) const { return f.getChildFile(name).getFullPathName(); }

    juce::String clip(const char* name, int frames) const
    {
        const juce::String p = pfad(name);
        EXPECT_TRUE(wulntest::clipSchreiben(p.toStdString(), frames, 24, 48, 32, wulntest::grau([](int j) { return (j * 37) % 256; })));
        return p;
    }
    juce::String wav(const char* name) const
    {
        const juce::File ziel(pfad(name));
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> w(format.createWriterFor(new juce::FileOutputStream(ziel), 48000, 1, 16, {}, 0));
        juce::AudioBuffer<float> b(1, 480);
        b.clear();
        w->writeFromAudioSampleBuffer(b, 0, 480);
        return ziel.getFullPathName();
    }
};

// Stands in for the worker's decode: a load of a held path waits until the test lets it go
// or its job gives it up; then, and at once for every other path, the real load runs. Counts
// the loads of each path and the held loads given up.
class Schleuse
{
public:
    Media::Loader loader()
    {
        return [this](const juce::String& path, const juce::String& hash, const juce::MemoryBlock& cache, bool video,
                      const std::atomic<bool>* abbruch) -> std::pair<std::shared_ptr<Asset>, juce::String>
        {
            {
                std::unique_lock<std::mutex> l(m);
                ++laeufe[path];
                if (gehalten.count(path) > 0)
                {
                    ++wartend;
                    cv.notify_all();
                    // At most 30 s, so a job nobody gives up cannot keep the test forever.
                    auto abgebrochen = [abbruch] { return abbruch != nullptr && abbruch->load(); };
                    for (int i = 0; i < 6000 && gehalten.count(path) > 0 && !abgebrochen(); ++i)
                        cv.wait_for(l, std::chrono::milliseconds(5));
                    --wartend;
                    if (abgebrochen())
                    {
                        ++aufgegeben[path];
                        cv.notify_all();
                        return {nullptr, "Unsupported or over budget"};
                    }
                }
            }
            return Asset::load(path, hash, cache, video, abbruch);
        };
    }
    void halten(const juce::String& p)
    {
        std::lock_guard<std::mutex> l(m);
        gehalten.insert(p);
    }
    void loslassen(const juce::String& p)
    {
        std::lock_guard<std::mutex> l(m);
        gehalten.erase(p);
        cv.notify_all();
    }
    // Waits (at most 10 s) until n held loads wait.
    bool haelt(int n)
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(10), [&] { return wartend >= n; });
    }
    // Waits (at most 10 s) until a held load of p was given up.
    bool aufgegebenVon(const juce::String& p)
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(10), [&] { return aufgegeben[p] > 0; });
    }
    int laeufeVon(const juce::String& p)
    {
        std::lock_guard<std::mutex> l(m);
        return laeufe[p];
    }
    int aufgegebenZahl(const juce::String& p)
    {
        std::lock_guard<std::mutex> l(m);
        return aufgegeben[p];
    }

private:
    std::mutex m;
    std::condition_variable cv;
    std::set<juce::String> gehalten;
    std::map<juce::String, int> laeufe, aufgegeben;
    int wartend = 0;
};

// Polls (at most 10 s) until the slot is ready with the path.
bool bereitMit(const Media& m, int slot, const juce::String& pfad)
{
    for (int i = 0; i < 1000; ++i)
    {
        if (m.state(slot) == "Ready" && m.path(slot) == pfad)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

// Two video slots given one file while its decode runs wait for that decode and then share
// its asset; a sample slot asking for the same file, during the decode or after it, loads it
// as a sample of its own.
TEST(MediaLoads, OneDecodeForEverySlotThatShowsAFile)
{
    Ordner o;
    const juce::String clip = o.clip("v.mkv", 12);
    Schleuse s;
    Media m(s.loader());
    s.halten(clip);
    m.set(1, clip);
    ASSERT_TRUE(s.haelt(1));
    m.set(3, clip);
    m.set(0, clip);
    EXPECT_EQ(m.state(3), "Loading");
    s.loslassen(clip);
    ASSERT_TRUE(m.waitIdle(20000));
    EXPECT_EQ(s.laeufeVon(clip), 2) << "one decode for the two video slots, one load for the sample slot";
    EXPECT_EQ(m.state(1), "Ready");
    EXPECT_EQ(m.state(3), "Ready");
    EXPECT_EQ(m.state(0), "Unsupported or over budget");
    const auto a = m.assets();
    ASSERT_NE(a[1], nullptr);
    EXPECT_EQ(a[1].get(), a[3].get());
    EXPECT_FALSE(a[1]->frameTimes.empty());
    // Loaded as well, the clip is still no sample: the other sample slot loads it apart.
    m.set(2, clip);
    ASSERT_TRUE(m.waitIdle(20000));
    EXPECT_EQ(m.state(2), "Unsupported or over budget");
    EXPECT_EQ(m.assets()[2].get(), nullptr);
    EXPECT_EQ(s.laeufeVon(clip), 3);
}

// A long decode is held; what the slots are given meanwhile loads at once, and the decode is
// given up exactly when no slot shows its file any more.
TEST(MediaLoads, AbandonedDecodesStopAndNothingWaitsBehindALongOne)
{
    Ordner o;
    const juce::String lang = o.clip("lang.mkv", 24), klein = o.clip("klein.mkv", 3), probe = o.wav("klein.wav");
    struct Fall
    {
        const char* was;
        std::vector<int> zeigen;                        // slots given the long clip first
        std::vector<std::pair<int, juce::String>> dann; // assignments while it decodes
        int bereit;                                     // slot that must be ready meanwhile
        bool aufgegeben;
    };
    const Fall faelle[] = {
        {"its slot takes another clip", {1}, {{1, klein}}, 1, true},
        {"another slot takes a sample", {1}, {{0, probe}}, 0, false},
        {"another video slot takes another clip", {1}, {{3, klein}}, 3, false},
        {"both slots showing it move on", {1, 3}, {{1, klein}, {3, "factory:film"}}, 1, true},
        {"one of the two slots showing it moves on", {1, 3}, {{1, klein}}, 1, false},
    };
    for (const Fall& f : faelle)
    {
        Schleuse s;
        Media m(s.loader());
        s.halten(lang);
        for (int slot : f.zeigen)
            m.set(slot, lang);
        ASSERT_TRUE(s.haelt(1)) << f.was;
        for (const auto& [slot, pfad] : f.dann)
            m.set(slot, pfad);
        juce::String erwartet;
        for (const auto& [slot, pfad] : f.dann)
            if (slot == f.bereit)
                erwartet = pfad;
        EXPECT_TRUE(bereitMit(m, f.bereit, erwartet)) << f.was << ": " << m.describe(f.bereit);
        if (f.aufgegeben)
        {
            EXPECT_TRUE(s.aufgegebenVon(lang)) << f.was;
        }
        else
        {
            for (int slot : f.zeigen)
                if (m.path(slot) == lang)
                {
                    EXPECT_EQ(m.state(slot), "Loading") << f.was << ", slot " << slot;
                }
        }
        s.loslassen(lang);
        ASSERT_TRUE(m.waitIdle(20000)) << f.was;
        EXPECT_EQ(s.laeufeVon(lang), 1) << f.was;
        EXPECT_EQ(s.aufgegebenZahl(lang), f.aufgegeben ? 1 : 0) << f.was;
        for (int slot = 0; slot < 4; ++slot)
            if (m.path(slot) == lang || m.path(slot) == klein || m.path(slot) == probe)
            {
                EXPECT_EQ(m.state(slot), "Ready") << f.was << ", slot " << slot;
            }
    }
}

// The layers scan a clip shown in both video slots. A bounce that starts while the clip still
// decodes and one that starts after it has loaded give the same bytes, and the two slots hold
// one decoded clip.
TEST(ProcessorMediaOffline, ClipInTwoSlotsBouncesTheSameBytesHoweverLateItDecodes)
{
    Ordner o;
    const juce::String clip = o.clip("scan.mkv", 48);
    auto bounce = [&](const juce::String& video, bool erstGeladen)
    {
        Processor p;
        p.setNonRealtime(true);
        p.prepareToPlay(48000, 512);
        p.setParameter(slotOfId("a.motion.mode"), 11);
        p.setParameter(slotOfId("b.motion.mode"), 11);
        if (video.isNotEmpty())
        {
            EXPECT_TRUE(p.fileCommand("video", 0, juce::File(video)));
            EXPECT_TRUE(p.fileCommand("video", 1, juce::File(video)));
        }
        if (erstGeladen)
        {
            EXPECT_TRUE(p.media().waitIdle(20000));
        }
        std::vector<float> aus;
        juce::AudioBuffer<float> b(2, 512);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
        midi.addEvent(juce::MidiMessage::noteOn(1, 67, (juce::uint8) 100), 0);
        for (int i = 0; i < 120; ++i)
        {
            p.processBlock(b, midi);
            midi.clear();
            for (int c = 0; c < 2; ++c)
                aus.insert(aus.end(), b.getReadPointer(c), b.getReadPointer(c) + 512);
        }
        if (video.isNotEmpty())
        {
            const auto a = p.media().assets();
            EXPECT_NE(a[1], nullptr);
            EXPECT_EQ(a[1].get(), a[3].get()) << "one decode for both slots";
        }
        return aus;
    };
    const std::vector<float> frueh = bounce(clip, false), spaet = bounce(clip, true), ohne = bounce({}, true);
    ASSERT_EQ(frueh.size(), spaet.size());
    EXPECT_EQ(std::memcmp(frueh.data(), spaet.data(), frueh.size() * sizeof(float)), 0);
    EXPECT_NE(frueh, ohne) << "the clip is heard";
}
