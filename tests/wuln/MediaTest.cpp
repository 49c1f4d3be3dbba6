// shorrin's media: the luma grid and frame thinning, clips written here with FFmpeg and
// decoded back, audio files through the framework's readers, the cache blob, the four media
// slots, the path rules and the processor's state with its media.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <juce_audio_formats/juce_audio_formats.h>
#include <sys/stat.h>
#include "ClipSchreiber.h"
#include "shorrin/Asset.h"
#include "shorrin/Media.h"
#include "shorrin/Processor.h"
#include "shorrin/VideoDecoder.h"
#include "support/TempOrdner.h"

using namespace wuln;

namespace
{

struct Ordner
{
    vyxtest::TempOrdner tmp{"shorrin-medien"};
    juce::File f{juce::String::fromUTF8(tmp.pfad().c_str())};
    juce::String pfad(const char* name) const { return f.getChildFile(name).getFullPathName(); }
};

// A WAV file of n frames and the given channels; channel k holds (k + 1) / 8 everywhere.
juce::String wavSchreiben(const Ordner& o, const char* name, int64_t n, int kanaele, double rate = 44100)
{
    const juce::File ziel(o.pfad(name));
    ziel.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w(wav.createWriterFor(new juce::FileOutputStream(ziel), rate, (unsigned) kanaele, 16, {}, 0));
    juce::AudioBuffer<float> b(kanaele, 65536);
    for (int k = 0; k < kanaele; ++k)
        juce::FloatVectorOperations::fill(b.getWritePointer(k), (float) (k + 1) / 8.0f, 65536);
    for (int64_t i = 0; i < n; i += 65536)
        w->writeFromAudioSampleBuffer(b, 0, (int) std::min<int64_t>(65536, n - i));
    return ziel.getFullPathName();
}

juce::String grauClip(const Ordner& o, const char* name, int frames, int fps, int w = 32, int h = 24)
{
    const juce::String p = o.pfad(name);
    EXPECT_TRUE(wulntest::clipSchreiben(p.toStdString(), frames, fps, w, h, wulntest::grau([](int j) { return (j * 7) % 256; })));
    return p;
}

std::pair<std::shared_ptr<Asset>, juce::String> laden(const juce::String& pfad, bool video, const juce::String& hash = {})
{
    return Asset::load(pfad, hash, {}, video);
}

std::vector<uint8_t> bild(int w, int h, const std::function<void(int x, int y, uint8_t* bgra)>& f)
{
    std::vector<uint8_t> b((size_t) w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f(x, y, b.data() + 4 * ((size_t) y * w + x));
    return b;
}

} // namespace

TEST(LumaGrid, KnownPictures)
{
    uint8_t aus[frameBytes];
    // A solid colour: every cell the colour's luma, (77 R + 150 G + 29 B) >> 8.
    auto farbe = bild(192, 128, [](int, int, uint8_t* p) { p[0] = 10, p[1] = 200, p[2] = 90, p[3] = 7; });
    lumaGrid(farbe.data(), 192, 128, 192 * 4, aus);
    for (uint8_t v : aus)
        ASSERT_EQ(v, (77 * 90 + 150 * 200 + 29 * 10) >> 8);

    // One row high: every output row takes that row; a cell is the integer mean of its two pixels.
    auto zeile = bild(192, 1, [](int x, int, uint8_t* p) { p[0] = p[1] = p[2] = (uint8_t) x; });
    lumaGrid(zeile.data(), 192, 1, 192 * 4, aus);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 96; ++c)
            ASSERT_EQ(aus[96 * r + c], (2 * c + 2 * c + 1) / 2) << r << " " << c;

    // Smaller than the grid: a cell covers the one pixel it starts in.
    auto klein = bild(3, 2, [](int x, int y, uint8_t* p) { p[0] = p[1] = p[2] = (uint8_t) (10 * x + 100 * y); });
    lumaGrid(klein.data(), 3, 2, 12, aus);
    EXPECT_EQ(aus[0], 0);
    EXPECT_EQ(aus[95], 20);
    EXPECT_EQ(aus[96 * 63 + 32], 110);

    // Bottom-up storage (negative stride) gives the same frame as top-down.
    auto oben = bild(100, 70, [](int x, int y, uint8_t* p) { p[0] = (uint8_t) (x * 2), p[1] = (uint8_t) (y * 3), p[2] = (uint8_t) (x + y); });
    std::vector<uint8_t> unten(oben.size());
    for (int y = 0; y < 70; ++y)
        std::memcpy(unten.data() + (size_t) (69 - y) * 400, oben.data() + (size_t) y * 400, 400);
    uint8_t a[frameBytes], b[frameBytes];
    lumaGrid(oben.data(), 100, 70, 400, a);
    lumaGrid(unten.data(), 100, 70, -400, b);
    EXPECT_EQ(0, std::memcmp(a, b, frameBytes));
}

TEST(FrameThinning, KeepsFramesAtLeastAFrameOf24Apart)
{
    struct Fall { double fps; int frames, cap, erwartet; };
    const Fall faelle[] = {
        {24, 48, 2880, 48},  // every frame
        {25, 50, 2880, 25},  // 40 ms apart is too close: every other
        {30, 30, 2880, 15},  // every other
        {60, 600, 2880, 200}, // every third
        {60, 600, 7, 7},     // the cap
    };
    for (const Fall& f : faelle)
    {
        FrameThinning t;
        t.cap = f.cap;
        int n = 0;
        for (int j = 0; j < f.frames; ++j)
            n += t.take(j / f.fps) ? 1 : 0;
        EXPECT_EQ(n, f.erwartet) << f.fps;
    }
    FrameThinning t;
    EXPECT_FALSE(t.take(NAN));
    EXPECT_TRUE(t.take(0.5));
    EXPECT_FALSE(t.take(0.5 + 1.0 / 24 - 0.0002));
    EXPECT_TRUE(t.take(0.5 + 1.0 / 24 - 0.0001 - 0.000005));
}

TEST(Video, WrittenClipsGiveTheThinnedFramesAndTimes)
{
    Ordner o;
    struct Fall { int fps, frames; };
    for (const Fall f : {Fall{60, 600}, Fall{24, 30}, Fall{30, 45}})
    {
        const juce::String p = grauClip(o, "clip.mkv", f.frames, f.fps);
        auto [a, status] = laden(p, true);
        ASSERT_NE(a, nullptr) << status;
        // Matroska keeps times in milliseconds: the rule applies to the times the clip holds.
        auto zeit = [&](int j) { return (double) std::llround(j * 1000.0 / f.fps) / 1000.0; };
        std::vector<int> erwartet;
        FrameThinning t;
        for (int j = 0; j < f.frames; ++j)
            if (t.take(zeit(j)))
                erwartet.push_back(j);
        ASSERT_EQ(a->frameTimes.size(), erwartet.size()) << f.fps;
        ASSERT_EQ(a->pixels.size(), erwartet.size() * frameBytes);
        EXPECT_NEAR(a->duration, zeit(f.frames - 1), 0.0015) << "Matroska's length ends at the last frame";
        for (size_t k = 0; k < erwartet.size(); ++k)
        {
            EXPECT_NEAR(a->frameTimes[k], zeit(erwartet[k]), 1e-9) << f.fps << " " << k;
            // A grey picture's luma is its grey level in every cell.
            EXPECT_EQ(a->pixels[k * frameBytes + 1234], (erwartet[k] * 7) % 256) << k;
        }
        EXPECT_EQ(a->hash.length(), 64);
        EXPECT_TRUE(a->channels[0].empty());
    }
}

TEST(Video, BrokenFilesAndLimitsGiveTheStatusTexts)
{
    Ordner o;
    const juce::String lang = grauClip(o, "lang.mkv", 122, 1, 16, 16);
    const juce::String gut = grauClip(o, "gut.mkv", 96, 24);
    juce::MemoryBlock ganz;
    juce::File(gut).loadFileAsData(ganz);
    juce::File(o.pfad("halb.mkv")).replaceWithData(ganz.getData(), ganz.getSize() / 2);
    juce::File(o.pfad("muell.mp4")).replaceWithText(juce::String::repeatedString("not a video ", 400));
    juce::File(o.pfad("leer.mov")).create();
    juce::File(o.pfad("ordner.mov")).createDirectory();
    ::mkfifo(o.pfad("fifo.mov").toRawUTF8(), 0600);
    // Demuxers that would open other files: a concat list and a playlist naming the good clip.
    juce::File(o.pfad("liste.txt")).replaceWithText("ffconcat version 1.0\nfile '" + gut + "'\n");
    juce::File(o.pfad("liste.m3u8")).replaceWithText("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" + gut + "\n#EXT-X-ENDLIST\n");
    struct Fall { juce::String pfad; const char* status; };
    const Fall faelle[] = {
        {lang, "Unsupported or over budget"},
        {o.pfad("halb.mkv"), "Unsupported or over budget"},
        {o.pfad("muell.mp4"), "Unsupported or over budget"},
        {o.pfad("leer.mov"), "Unsupported or over budget"},
        {o.pfad("liste.txt"), "Unsupported or over budget"},
        {o.pfad("liste.m3u8"), "Unsupported or over budget"},
        {o.pfad("fehlt.mov"), "Missing"},
        {o.pfad("ordner.mov"), "Missing"},
        {o.pfad("fifo.mov"), "Missing"},
        {"gut.mkv", "Missing"},
        {"file:" + gut, "Missing"},
        {"C:\\clips\\gut.mkv", "Missing"},
    };
    for (const Fall& f : faelle)
    {
        auto [a, status] = laden(f.pfad, true);
        EXPECT_EQ(a, nullptr) << f.pfad;
        EXPECT_EQ(status, f.status) << f.pfad;
    }
    EXPECT_NE(laden(gut, true).first, nullptr);
}

TEST(Audio, FilesThroughTheReaders)
{
    Ordner o;
    const juce::String drei = wavSchreiben(o, "drei.wav", 1000, 3, 22050);
    auto [a, s] = laden(drei, false);
    ASSERT_NE(a, nullptr) << s;
    EXPECT_EQ(a->channels[0].size(), 1000u);
    EXPECT_EQ(a->channels[1].size(), 1000u);
    EXPECT_NEAR(a->channels[1][500], 0.25f, 1e-3);
    EXPECT_EQ(a->sampleRate, 22050);
    EXPECT_NEAR(a->peaks[127], 0.25f, 1e-3);
    EXPECT_EQ(a->path, drei);

    const juce::String mono = wavSchreiben(o, "mono.WAV", 300, 1);
    auto m = laden(mono, false).first;
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->channels[1].empty());

    EXPECT_NE(laden(wavSchreiben(o, "grenze.wav", longestSample, 1), false).first, nullptr);
    struct Fall { juce::String pfad; juce::String hash; const char* status; };
    juce::File(o.pfad("text.txt")).replaceWithText("hello");
    const Fall faelle[] = {
        {wavSchreiben(o, "zulang.wav", longestSample + 1, 1), {}, "Unsupported or over budget"},
        {wavSchreiben(o, "langsam.wav", 100, 1, 900), {}, "Unsupported or over budget"},
        {o.pfad("text.txt"), {}, "Unsupported or over budget"},
        {mono, juce::String::repeatedString("0", 64), "Fingerprint changed"},
        {o.pfad("fehlt.wav"), {}, "Missing"},
    };
    for (const Fall& f : faelle)
    {
        auto [x, status] = laden(f.pfad, false, f.hash);
        EXPECT_EQ(x, nullptr) << f.pfad;
        EXPECT_EQ(status, f.status) << f.pfad;
    }
    // The same text file in a video slot goes to the video decoder, which refuses it alike.
    EXPECT_EQ(laden(o.pfad("text.txt"), true).second, "Unsupported or over budget");
    // The fingerprint the slot asked for is the file's own: it loads.
    EXPECT_NE(laden(mono, false, m->hash).first, nullptr);
}

TEST(Cache, RoundTripAndRefusedBlobs)
{
    Ordner o;
    auto clip = laden(grauClip(o, "c.mkv", 10, 24), true).first;
    auto probe = laden(wavSchreiben(o, "c.wav", 500, 2), false).first;
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(probe, nullptr);
    for (const auto& a : {clip, probe})
    {
        const bool video = a == clip;
        auto b = Asset::fromCache(a->toCache(), video);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->channels[0], a->channels[0]);
        EXPECT_EQ(b->channels[1], a->channels[1]);
        EXPECT_EQ(b->pixels, a->pixels);
        EXPECT_EQ(b->frameTimes, a->frameTimes);
        EXPECT_EQ(b->peaks, a->peaks);
        EXPECT_EQ(b->duration, a->duration);
        EXPECT_EQ(Asset::fromCache(a->toCache(), !video), nullptr) << "kind swapped";
        juce::MemoryBlock laenger = a->toCache();
        laenger.append("x", 1);
        EXPECT_EQ(Asset::fromCache(laenger, video), nullptr) << "one byte more";
    }
    auto veraendert = [&](auto aendern)
    {
        Asset kopie = *clip;
        aendern(kopie);
        return Asset::fromCache(kopie.toCache(), true);
    };
    EXPECT_EQ(veraendert([](Asset& a) { std::swap(a.frameTimes[0], a.frameTimes[1]); }), nullptr) << "times backwards";
    EXPECT_EQ(veraendert([](Asset& a) { a.duration = 0; }), nullptr) << "duration 0";
    EXPECT_EQ(veraendert([](Asset& a) { a.duration = 121; }), nullptr) << "too long";
    EXPECT_EQ(veraendert([](Asset& a) { a.sampleRate = 999; }), nullptr) << "rate";
    EXPECT_EQ(veraendert([](Asset& a) { a.frameTimes[3] = NAN; }), nullptr) << "time not finite";
    EXPECT_EQ(Asset::fromCache(juce::MemoryBlock(31), false), nullptr);
    // A blob's non-finite samples become 0.
    Asset laut = *probe;
    laut.channels[0][7] = INFINITY;
    auto b = Asset::fromCache(laut.toCache(), false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->channels[0][7], 0.0f);
    // load: a cache wins over the path and keeps the asked-for fingerprint unchecked.
    auto [c, s] = Asset::load("/nowhere.wav", "abc", probe->toCache(), false);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->portable);
    EXPECT_EQ(c->hash, "abc");
    EXPECT_EQ(Asset::load("/nowhere.wav", "", juce::MemoryBlock(40), false).second, "Invalid portable media");
}

TEST(FactoryAssets, SizesOfTheBuiltInMedia)
{
    const auto& f = factoryAssets();
    const size_t laengen[3] = {21600, 39360, 23040};
    const char* namen[4] = {"factory:wood", "factory:water", "factory:teeth", "factory:film"};
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_NE(f[(size_t) i], nullptr) << i;
        EXPECT_EQ(f[(size_t) i]->path, namen[i]);
        EXPECT_EQ(f[(size_t) i]->hash.length(), 64);
    }
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(f[(size_t) i]->channels[0].size(), laengen[i]);
        EXPECT_TRUE(f[(size_t) i]->channels[1].empty());
        EXPECT_EQ(f[(size_t) i]->sampleRate, 48000);
        EXPECT_NEAR(*std::max_element(f[(size_t) i]->peaks.begin(), f[(size_t) i]->peaks.end()), 0.7f, 0.01f);
    }
    EXPECT_EQ(f[3]->pixels.size(), 589824u);
    EXPECT_EQ(f[3]->frameTimes.size(), 96u);
    EXPECT_EQ(f[3]->frameTimes[95], 95.0 / 24);
    EXPECT_EQ(f[3]->duration, 4.0);
}

TEST(Media, SlotsShareLoadAndDropStaleJobs)
{
    Ordner o;
    const juce::String a = wavSchreiben(o, "a.wav", 4000, 1), b = wavSchreiben(o, "b.wav", 3000, 1);
    Media m;
    EXPECT_EQ(m.state(1), "Ready");
    EXPECT_EQ(m.describe(1), juce::String::fromUTF8("Ready \xc2\xb7 factory:film"));
    m.set(0, a);
    // So small a file may already be loaded by the time the slot is read.
    const juce::String frueh = m.describe(0);
    EXPECT_TRUE(frueh == juce::String::fromUTF8("Loading \xc2\xb7 a.wav") || frueh == juce::String::fromUTF8("Ready \xc2\xb7 a.wav")) << frueh;
    ASSERT_TRUE(m.waitIdle(20000));
    EXPECT_EQ(m.state(0), "Ready");
    const Asset* x = m.acquire(0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->channels[0].size(), 4000u);
    // The same file in slot 2 shares slot 0's asset at once.
    m.set(2, a);
    EXPECT_EQ(m.state(2), "Ready");
    EXPECT_EQ(m.acquire(2), x);
    // A second assignment before the first has loaded: only the second is published.
    m.set(0, b);
    m.set(0, a.replace("a.wav", "fehlt.wav"));
    m.set(0, b);
    ASSERT_TRUE(m.waitIdle(20000));
    EXPECT_EQ(m.state(0), "Ready");
    const Asset* y = m.acquire(0);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->channels[0].size(), 3000u);
    // The asset the audio thread still holds stays alive though slot 2 moves on.
    m.set(2, "factory:teeth");
    EXPECT_EQ(x->channels[0].size(), 4000u);
    m.release();
    // Unknown factory names and empty paths leave a slot empty; a failed file keeps its path.
    m.set(1, "factory:nothing");
    EXPECT_EQ(m.state(1), "Empty");
    m.set(3, o.pfad("fehlt.mkv"));
    ASSERT_TRUE(m.waitIdle(20000));
    EXPECT_EQ(m.state(3), "Missing");
    EXPECT_EQ(m.path(3), o.pfad("fehlt.mkv"));
    EXPECT_FALSE(m.allLoaded());
    m.set(3, {});
    EXPECT_FALSE(m.allLoaded()) << "slot 1 names no factory asset";
    m.set(1, {});
    EXPECT_TRUE(m.allLoaded());
    m.set(7, a);
    EXPECT_EQ(m.path(7), "");
}

TEST(Media, SavedFormEmbedsOnlyWhereAsked)
{
    Ordner o;
    const juce::String a = wavSchreiben(o, "a.wav", 100, 2);
    Media m;
    m.set(0, a);
    ASSERT_TRUE(m.waitIdle(20000));
    const juce::ValueTree flach = m.toValueTree(false), portabel = m.toValueTree(true);
    EXPECT_EQ(flach.getNumChildren(), 4);
    EXPECT_FALSE(flach.getChild(0).hasProperty("cache"));
    EXPECT_TRUE(portabel.getChild(0).hasProperty("cache"));
    EXPECT_FALSE(portabel.getChild(1).hasProperty("cache")) << "factory media never embed";
    // Rebuilt elsewhere from the cache alone (the file gone): portable, so embedded again.
    juce::File(a).deleteFile();
    Media n;
    n.fromValueTree(portabel);
    ASSERT_TRUE(n.waitIdle(20000));
    EXPECT_EQ(n.state(0), "Ready");
    EXPECT_EQ(n.path(0), a);
    EXPECT_TRUE(n.toValueTree(false).getChild(0).hasProperty("cache"));
    // A tree listing only slot 2 changes only slot 2.
    juce::ValueTree nur("Media");
    juce::ValueTree k("Slot");
    k.setProperty("i", 2, nullptr);
    k.setProperty("path", "factory:wood", nullptr);
    nur.appendChild(k, nullptr);
    n.fromValueTree(nur);
    EXPECT_EQ(n.path(0), a);
    EXPECT_EQ(n.path(2), "factory:wood");
}

TEST(Media, DestructionDoesNotWaitForALongLoad)
{
    Ordner o;
    const juce::String gross = wavSchreiben(o, "gross.wav", longestSample, 2);
    // Destroyed while a whole queue of large loads waits: the running one stops at its next read.
    for (int i = 0; i < 3; ++i)
    {
        Media m;
        for (int s = 0; s < 4; ++s)
            m.set(s, s % 2 == 0 ? gross : juce::String("/x"));
    }
    SUCCEED();
}

TEST(ProcessorMedia, StateKeepsPathsAndTheEnginePlaysOn)
{
    Ordner o;
    const juce::String probe = wavSchreiben(o, "p.wav", 2000, 1);
    juce::File(o.pfad("kaputt.mp4")).replaceWithText("garbage");
    Processor p;
    p.prepareToPlay(48000, 256);
    EXPECT_TRUE(p.fileCommand("sample", 1, juce::File(probe)));
    EXPECT_TRUE(p.fileCommand("video", 0, juce::File(o.pfad("kaputt.mp4"))));
    ASSERT_TRUE(p.media().waitIdle(20000));
    EXPECT_EQ(p.media().state(2), "Ready");
    EXPECT_EQ(p.media().state(1), "Unsupported or over budget");
    juce::AudioBuffer<float> b(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    for (int i = 0; i < 20; ++i)
    {
        p.processBlock(b, midi);
        midi.clear();
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 256; ++s)
                ASSERT_TRUE(std::isfinite(b.getSample(c, s)));
    }
    juce::MemoryBlock chunk;
    p.getStateInformation(chunk);
    Processor q;
    q.setStateInformation(chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ(q.lastStateMessage(), "");
    ASSERT_TRUE(q.media().waitIdle(20000));
    EXPECT_EQ(q.userMediaPath(2), probe);
    EXPECT_EQ(q.media().state(2), "Ready");
    EXPECT_EQ(q.media().hash(2), p.media().hash(2));
    EXPECT_EQ(q.userMediaPath(1), o.pfad("kaputt.mp4"));
    EXPECT_EQ(q.media().state(1), "Unsupported or over budget");

    // A portable patch carries the sample; refused while a slot has a path but no asset.
    const juce::File patch(o.pfad("p.shorrin"));
    EXPECT_FALSE(p.fileCommand("portable", 0, patch));
    EXPECT_TRUE(p.pageMedia(1, "factory:film"));
    EXPECT_TRUE(p.fileCommand("portable", 0, patch));
    juce::File(probe).deleteFile();
    Processor r;
    EXPECT_TRUE(r.fileCommand("open", 0, patch));
    ASSERT_TRUE(r.media().waitIdle(20000));
    EXPECT_EQ(r.media().state(2), "Ready");
    const auto getragen = r.media().assets()[2];
    ASSERT_NE(getragen, nullptr);
    EXPECT_EQ(getragen->channels[0].size(), 2000u);
}

// Files that go away: one before its load reads "Missing" and plays as an empty slot, one
// after its load plays on from memory; the processor renders on, live and offline, and a
// saved state keeps both paths for when the files come back.
TEST(ProcessorMedia, VanishedFilesNeverStopThePlay)
{
    Ordner o;
    const juce::String vorher = wavSchreiben(o, "vorher.wav", 4000, 1), danach = wavSchreiben(o, "danach.wav", 3000, 2);
    Processor p;
    p.prepareToPlay(48000, 256);
    EXPECT_TRUE(p.fileCommand("sample", 1, juce::File(danach)));
    ASSERT_TRUE(p.media().waitIdle(20000));
    ASSERT_TRUE(juce::File(danach).deleteFile());
    ASSERT_TRUE(juce::File(vorher).deleteFile());
    EXPECT_TRUE(p.fileCommand("sample", 0, juce::File(vorher)));
    ASSERT_TRUE(p.media().waitIdle(20000));
    EXPECT_EQ(p.media().state(0), "Missing");
    EXPECT_EQ(p.media().state(2), "Ready");
    EXPECT_FALSE(p.fileCommand("portable", 0, juce::File(o.pfad("p.shorrin"))));
    const auto spielen = [](Processor& x)
    {
        juce::AudioBuffer<float> b(2, 256);
        juce::MidiBuffer midi;
        for (int i = 0; i < 40; ++i)
        {
            if (i % 10 == 0)
                for (int k = 1; k <= 2; ++k)
                    midi.addEvent(juce::MidiMessage::noteOn(k, 48 + i / 10, (juce::uint8) 100), i % 7);
            x.processBlock(b, midi);
            midi.clear();
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < 256; ++s)
                    ASSERT_TRUE(std::isfinite(b.getSample(c, s))) << "block " << i;
        }
    };
    spielen(p);
    juce::MemoryBlock chunk;
    p.getStateInformation(chunk);
    for (bool offline : {false, true})
    {
        Processor q;
        q.setNonRealtime(offline);
        q.prepareToPlay(48000, 256);
        q.setStateInformation(chunk.getData(), (int) chunk.getSize());
        ASSERT_TRUE(q.media().waitIdle(20000));
        EXPECT_EQ(q.userMediaPath(0), vorher);
        EXPECT_EQ(q.userMediaPath(2), danach);
        EXPECT_EQ(q.media().state(0), "Missing");
        EXPECT_EQ(q.media().state(2), "Missing");
        spielen(q);
    }
}

TEST(ProcessorMedia, PagePathsOnlyWhenTheHostChoseThem)
{
    Ordner o;
    const juce::String probe = wavSchreiben(o, "p.wav", 200, 1);
    Processor p;
    EXPECT_FALSE(p.pageMedia(0, probe));
    EXPECT_EQ(p.pagePathRefusal(), "path not chosen in a file dialog");
    EXPECT_EQ(p.media().path(0), "");
    EXPECT_TRUE(p.pageMedia(0, "factory:water"));
    EXPECT_EQ(p.media().state(0), "Ready");
    EXPECT_TRUE(p.fileCommand("sample", 0, juce::File(probe)));
    EXPECT_TRUE(p.pageMedia(2, probe));
    EXPECT_EQ(p.pagePathRefusal(), "");
}
