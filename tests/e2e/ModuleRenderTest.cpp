#include "support/RenderTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace vyxtest;

// Every module of the catalogue that this build of Zandrup holds, inserted into a slot
// through a host state chunk and rendered by vyx-render as a workstation would.
namespace
{
    // Zandrup itself has no audio input, so an effect is fed by an instrument in the slot
    // before it; the input WAV is handed over as well, for a host that does take input.
    constexpr const char* effectFeed = "tavrik";

    struct Module
    {
        const char* id;
        bool effect;
        bool programs;   // false for a module without factory programs
        float peakLimit; // above 1.0 only where the module's own limiter allows it
        const char* playsInto = nullptr; // a note generator: the synth after it, transport playing
        bool playing = false;            // plays its own pattern only while the transport runs
        bool device = false;             // a sequencer device: its program lives in its own state
        bool passesMidi = false;         // a note generator that leaves played notes to the synth after it
        bool sample = false;             // plays a sample: its state text loads a WAV the test writes
        bool example = false;            // an empty state text in its record loads its example pattern or sets
        bool hitNotes = false;           // sends each pattern hit as a note on channel 1; kick (36) at beats 0 and 1.5
        bool learns = false;             // keeps played notes in its state: only a render without them leaves it
        bool ownTree = false;            // its chunk is a value tree of its own with its program and moving worlds:
                                         // no module record offset, and a render carries the worlds on
        const char* variant = nullptr;   // a further row of the same module: the suffix of its name
        std::vector<std::string> settings = {};   // vyx-render options of the row (slot parameters)
        friend void PrintTo(const Module& m, std::ostream* os) { *os << m.id; }
    };

    // purlo finds its factory vocal sets in the build folder.
    const bool purloWerksatz = [] { return setenv("VYXPURLO_WERKSATZ", VYX_BINARY_DIR "/purlo/werksatz", 0) == 0; }();

    // New modules go here; one missing from the build is skipped, not failed.
    const Module modules[] = {
        { "tavrik", false, true, 1.0f },
        { "mulvo", false, false, 1.0f },
        { "bruntar", false, true, 1.0f },
        { "sefiro", false, true, 1.0f },
        { "rivolt", false, true, 1.0f },
        { "stoquin", false, true, 1.0f },
        { "quadrev", false, true, 1.0f },
        { "parvex", false, true, 1.0f },
        { "vesk", false, true, 0.8913f },   // its soft limiter tops out at -1 dBFS
        { "glimmet", false, true, 1.0f },
        { "caddrow", false, true, 1.0f, nullptr, true },
        { "quessa", false, true, 1.0f, nullptr, true },
        { "harlune", false, true, 1.0f },
        { "dunvek", false, true, 1.0f, nullptr, true },   // plays its figure while the transport runs
        { "fennik", true, true, 1.0f },
        { "lorrow", true, true, 1.0f },
        { "ossiv", true, true, 1.0f },
        { "nebbin", true, true, 1.0f },
        { "striva", true, true, 1.0f },
        { "glebra", false, true, 1.0f, "sefiro" },
        { "fronwy", false, true, 1.0f, "sefiro", false, false, true },
        { "kraddle", false, true, 1.0f, "sefiro", false, false, true },
        { "snarrow", false, true, 1.0f, "sefiro" },
        { "harpik", false, true, 1.0f, "sefiro" },
        { "hunvey", false, true, 1.0f, "sefiro", false, false, true },
        { "tesselk", false, true, 1.0f, "sefiro", false, false, true },
        { "tollup", false, true, 1.0f, "sefiro" },
        { "copelle", false, true, 1.0f, "sefiro", false, false, false, false, false, false, true },
        { "amdrel", false, true, 1.0f, "sefiro" },
        { "plekka", false, true, 1.0f, "sefiro", true },
        { "cyrrelnotes", false, false, 1.0f, "sefiro", false, false, true },   // without a drum circle the played notes sound
        { "vandril", false, true, 1.0f, "sefiro", false, false, true },
        { "vintrel", false, true, 1.0f, "sefiro", false, false, true },
        { "vyx", false, true, 1.0f, "sefiro", false, true },
        { "lucenth", true, true, 1.0f },
        { "teintel", true, true, 1.0f },
        { "bondray", true, true, 1.0f, nullptr, true },   // its lanes run on the transport
        { "marvish", false, true, 1.0f, "sefiro", false, true },
        { "somnil", false, true, 1.0f, "sefiro", false, true },
        { "mervok", false, true, 1.0f, "sefiro", false, true },
        { "dabbit", false, false, 1.0f, "sefiro", false, true },
        { "morvane", false, true, 1.0f, "sefiro", false, true },
        { "pellis", false, false, 1.0f, "sefiro", false, true, true },   // with Direct off the played notes pass
        // With Direct on it re-voices the played chords itself.
        { "pellis", false, false, 1.0f, "sefiro", false, true, false, false, false, false, false, false, "direct",
          { "--param", "u1_16=1" } },
        { "quellin", false, true, 1.0f, "sefiro", false, true, true },   // plays its tracks; with MIDI input off the played notes pass
        { "kettrin", false, true, 1.0f, "sefiro", false, true },
        { "vurmik", false, true, 1.0f, "sefiro", false, true },
        { "zintra", false, false, 1.0f, "sefiro", false, true, true, false, false, false, true },
        { "grebbin", false, true, 1.0f, nullptr, true, false, false, true },
        { "yorvald", false, false, 1.0f, nullptr, false, false, false, true },
        { "scrivane", false, true, 1.0f },
        { "pyrrel", false, true, 1.0f },
        // Sings the factory sets this build generated: a new instance loads none, the empty
        // state text of its record loads them.
        { "purlo", false, true, 1.0f, nullptr, false, false, false, false, true },
        { "colvane", false, true, 1.0f },
        { "moffra", false, false, 1.0f, nullptr, true, false, false, false, true, true },
        { "cyrrel", false, true, 1.0f, nullptr, true },   // plays its factory kick while the transport runs
        { "shorrin", false, true, 1.0f, nullptr, false, false, false, false, false, false, false, true },
    };

    const double rates[] = { 44100.0, 48000.0, 96000.0 };

    constexpr double seconds = 1.5;

    // A loud chord and a high note on top, so the output stage is really driven.
    constexpr const char* noteList = "0    C3 127 1\n"
                                     "0    E4 120 1\n"
                                     "0    G4 127 1\n"
                                     "0.5  C6 127 0.5\n"
                                     "1.25 A2 110 0.5\n";

    std::vector<std::string> chainFor(const Module& m)
    {
        if (m.effect)
            return { effectFeed, m.id };
        if (m.playsInto != nullptr)
            return { m.id, m.playsInto };
        return { m.id };
    }

    std::string str(const juce::File& f) { return f.getFullPathName().toStdString(); }

    std::string rateText(double rate) { return std::to_string(static_cast<int>(rate)); }

    // Half a second of noise after a few clicks, at a rate the host must convert from.
    juce::File writeInputWav(const juce::File& folder)
    {
        constexpr double rate = 32000.0;
        juce::AudioBuffer<float> buffer(1, static_cast<int>(rate * 0.75));
        buffer.clear();
        juce::Random random(7);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            if (i < static_cast<int>(rate * 0.25))
                buffer.setSample(0, i, i % 2000 == 0 ? 0.9f : 0.0f);
            else
                buffer.setSample(0, i, (random.nextFloat() * 2.0f - 1.0f) * 0.5f);
        }
        const auto file = folder.getChildFile("input.wav");
        if (! writeWav(file, buffer, rate, 24))
            ADD_FAILURE() << "cannot write " << str(file);
        return file;
    }

    // A host chunk of the chain whose sample-playing module's record restores a state text
    // that loads a decaying two-tone WAV written here (read by the plug-in's audio readers).
    juce::MemoryBlock chunkWithSample(const juce::File& dir, const std::vector<std::string>& chain)
    {
        juce::AudioBuffer<float> tone(2, 48000);
        for (int i = 0; i < tone.getNumSamples(); ++i)
        {
            const double t = i / 48000.0;
            tone.setSample(0, i, static_cast<float>(0.6 * std::exp(-3.0 * t) * std::sin(2.0 * M_PI * 220.0 * t)));
            tone.setSample(1, i, static_cast<float>(0.6 * std::exp(-3.0 * t) * std::sin(2.0 * M_PI * 330.0 * t)));
        }
        const auto wav = dir.getChildFile("sample.wav");
        if (! writeWav(wav, tone, 48000.0, 24))
            ADD_FAILURE() << "cannot write " << str(wav);
        juce::MemoryBlock chunk;
        juce::MemoryOutputStream out(chunk, false);
        const auto tag = [](const char* t) { return static_cast<int>(juce::ByteOrder::bigEndianInt(t)); };
        const int n = static_cast<int>(chain.size());
        out.writeInt(tag("VOMN"));
        out.writeInt(1);
        out.writeInt(n);
        for (const auto& id : chain)
        {
            out.writeString(juce::String::fromUTF8(id.c_str()));
            juce::MemoryBlock record;
            const bool withSample = std::any_of(std::begin(modules), std::end(modules),
                                                [&](const Module& m) { return m.sample && id == m.id; });
            const bool withExample = std::any_of(std::begin(modules), std::end(modules),
                                                 [&](const Module& m) { return m.example && id == m.id; });
            if (withExample)
            {
                juce::MemoryOutputStream r(record, false);
                for (const int v : { tag("VYXV"), 1 })
                    r.writeInt(v);
                r.writeString(juce::String::fromUTF8(id.c_str()));
                for (int i = 0; i < 3; ++i)
                    r.writeInt(0);   // program 0, default parameters, no leader parameters
                r.writeString("");
                r.flush();
            }
            if (withSample)
            {
                juce::MemoryOutputStream r(record, false);
                r.writeInt(tag("VYXV"));
                r.writeInt(1);
                r.writeString(juce::String::fromUTF8(id.c_str()));
                r.writeInt(0);   // program
                r.writeInt(0);   // no parameter values: defaults
                r.writeInt(1);   // leader parameters: Follow on, root C
                r.writeInt(1);
                r.writeInt(0);
                // yorvald's state text is the path itself.
                r.writeString(id == "yorvald" ? wav.getFullPathName() : "grebbinA\npfad 0 " + wav.getFullPathName() + "\n");
                r.writeInt(0);
                r.flush();
            }
            out.writeInt(static_cast<int>(record.getSize()));
            out.write(record.getData(), record.getSize());
        }
        out.writeInt(tag("AKTV"));
        out.writeInt(0);
        out.writeInt(tag("BLKS"));
        out.writeInt(n);
        for (int i = 0; i < n; ++i)
            out.writeInt(i);
        out.writeInt(tag("AUSS"));
        out.writeInt(n);
        for (int i = 0; i < n; ++i)
            out.writeInt(0);
        out.flush();
        return chunk;
    }

    struct Render
    {
        SubprocessResult process;
        juce::var summary;
        std::string missing; // the first module of the chain the host did not take
        WavFacts wav;
    };

    // Renders the chain through a demo folder, whose module list becomes the host chunk.
    Render renderChain(const juce::File& dir, const std::string& name, const std::vector<std::string>& chain, double rate,
                       std::vector<std::string> extra = {}, const char* notes = noteList)
    {
        const auto demo = dir.getChildFile(name);
        demo.createDirectory();
        demo.getChildFile("demo.notes").replaceWithText(notes);
        juce::String list;
        for (const auto& id : chain)
            list << id << "\n";
        demo.getChildFile("demo.modules").replaceWithText(list);
        for (const auto& m : modules)
            if ((m.sample || m.example) && std::find(chain.begin(), chain.end(), std::string(m.id)) != chain.end())
            {
                const auto state = chunkWithSample(dir, chain);
                demo.getChildFile("demo.state").replaceWithData(state.getData(), state.getSize());
            }
        const auto out = dir.getChildFile(name + ".wav");

        std::vector<std::string> args { "--demo", str(demo), "--plugin", zandrupBundle(), "--out", str(out), "--rate",
                                        rateText(rate), "--seconds", std::to_string(seconds), "--json" };
        args.insert(args.end(), extra.begin(), extra.end());

        Render r;
        r.process = vyxRender(args);
        if (! r.process.exitedWith(0))
            return r;
        r.summary = juce::JSON::parse(juce::String(r.process.out));
        const auto* held = r.summary["modules"].getArray();
        for (const auto& id : chain)
            if (held == nullptr || ! held->contains(juce::String(id)))
            {
                r.missing = id;
                break;
            }
        r.wav = readWav(out);
        return r;
    }

    float channelPeak(const juce::AudioBuffer<float>& b, int c) { return b.getMagnitude(c, 0, b.getNumSamples()); }
    float channelRms(const juce::AudioBuffer<float>& b, int c) { return b.getRMSLevel(c, 0, b.getNumSamples()); }

    // The finite, audible, in-range stereo output every module must give.
    void expectSoundOutput(const WavFacts& wav, double rate, float peakLimit)
    {
        ASSERT_TRUE(wav.readable);
        EXPECT_EQ(wav.sampleRate, rate);
        EXPECT_EQ(wav.frames, static_cast<juce::int64>(std::llround(seconds * rate)));
        ASSERT_EQ(wav.channels, 2);
        ASSERT_EQ(wav.nonFinite, 0);
        for (int c = 0; c < 2; ++c)
        {
            SCOPED_TRACE("channel " + std::to_string(c + 1));
            const float peak = channelPeak(wav.samples, c);
            EXPECT_GT(peak, 1.0e-3f) << "silent channel";
            EXPECT_GT(channelRms(wav.samples, c), 1.0e-4f) << "next to silent channel";
            EXPECT_LE(peak, peakLimit);
        }
    }

    juce::MemoryBlock bytesOf(const juce::File& f)
    {
        juce::MemoryBlock m;
        f.loadFileAsData(m);
        return m;
    }

    // Where the program index of the host chunk's module record `index` sits: after the
    // record's id and length, the module's own tag, version and id.
    std::optional<size_t> programFieldOffset(const juce::MemoryBlock& chunk, int index)
    {
        const auto* b = static_cast<const unsigned char*>(chunk.getData());
        const size_t size = chunk.getSize();
        const auto int32At = [&](size_t at) {
            return static_cast<juce::int32>(juce::ByteOrder::littleEndianInt(b + at));
        };
        const auto skipText = [&](size_t& at) {
            while (at < size && b[at] != 0)
                ++at;
            return at++ < size;
        };
        size_t at = 12;
        if (size < at || int32At(0) != static_cast<juce::int32>(juce::ByteOrder::bigEndianInt("VOMN")))
            return std::nullopt;
        for (int i = 0; i < int32At(8); ++i)
        {
            if (! skipText(at) || at + 4 > size)
                return std::nullopt;
            const size_t length = static_cast<size_t>(int32At(at));
            at += 4;
            const size_t end = at + length;
            if (end > size)
                return std::nullopt;
            if (i == index)
            {
                size_t field = at + 8;
                if (length < 8 || int32At(at) != static_cast<juce::int32>(juce::ByteOrder::bigEndianInt("VYXV")))
                    return std::nullopt;
                if (! skipText(field) || field + 4 > end)
                    return std::nullopt;
                return field;
            }
            at = end;
        }
        return std::nullopt;
    }

    class E2eModuleAtRate : public ::testing::TestWithParam<std::tuple<Module, double>> {};
    class E2eModule : public ::testing::TestWithParam<Module> {};

    std::string moduleName(const Module& m) { return m.variant == nullptr ? m.id : std::string(m.id) + "_" + m.variant; }
}

TEST_P(E2eModuleAtRate, RendersFiniteAudibleStereoWithinFullScale)
{
    const auto& [module, rate] = GetParam();
    const auto dir = workFolder();
    const auto input = writeInputWav(dir);

    std::vector<std::string> extra { "--in", str(input) };
    if (module.playsInto != nullptr || module.playing)
        extra.push_back("--play");
    extra.insert(extra.end(), module.settings.begin(), module.settings.end());
    const auto r = renderChain(dir, "module", chainFor(module), rate, extra);
    ASSERT_TRUE(r.process.exitedWith(0)) << r.process.describe();
    if (! r.missing.empty())
        GTEST_SKIP() << "module not available in this build: " << r.missing;

    expectSoundOutput(r.wav, rate, module.peakLimit);
    RecordProperty("peak1", juce::String(channelPeak(r.wav.samples, 0), 6).toStdString());
    RecordProperty("peak2", juce::String(channelPeak(r.wav.samples, 1), 6).toStdString());

    if (module.effect)
    {
        // The effect must really sit in the signal path, not beside it.
        const auto dry = renderChain(dir, "feed", { effectFeed }, rate);
        ASSERT_TRUE(dry.process.exitedWith(0)) << dry.process.describe();
        ASSERT_TRUE(dry.wav.readable);
        bool differs = false;
        for (int c = 0; c < 2 && ! differs; ++c)
            for (int i = 0; i < dry.wav.samples.getNumSamples() && ! differs; ++i)
                differs = std::abs(dry.wav.samples.getSample(c, i) - r.wav.samples.getSample(c, i)) > 1.0e-4f;
        EXPECT_TRUE(differs) << module.id << " leaves the signal of " << effectFeed << " untouched";
    }
    if (module.hitNotes)
    {
        // Looped over beats 0..2 for three beats: the kick of beats 0 and 1.5 comes back at 2.
        const auto midiFile = dir.getChildFile("hits.mid");
        const auto looped = renderChain(dir, "looped", chainFor(module), rate, { "--play", "--loop", "0:2", "--midi-out", str(midiFile) });
        ASSERT_TRUE(looped.process.exitedWith(0)) << looped.process.describe();
        expectSoundOutput(looped.wav, rate, module.peakLimit);
        juce::MidiFile midi;
        juce::FileInputStream in(midiFile);
        ASSERT_TRUE(in.openedOk() && midi.readFrom(in));
        std::vector<double> kicks;
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (const auto* e : *midi.getTrack(t))
                if (e->message.isNoteOnOrOff())
                {
                    EXPECT_EQ(e->message.getChannel(), 1);
                    if (e->message.isNoteOn() && e->message.getNoteNumber() == 36)
                        kicks.push_back(e->message.getTimeStamp() / 960.0);
                }
        ASSERT_EQ(kicks.size(), 3u);
        for (size_t i = 0; i < kicks.size(); ++i)
            EXPECT_NEAR(kicks[i], (std::vector<double> { 0.0, 1.5, 2.0 })[i], 2.0 / 960.0) << "kick " << i;
    }
    if (module.device)
    {
        // An offline render is exact: the device takes the played notes at their own samples
        // however its worker runs, so a second render gives the same bytes.
        const auto again = renderChain(dir, "again", chainFor(module), rate, extra);
        ASSERT_TRUE(again.process.exitedWith(0)) << again.process.describe();
        EXPECT_TRUE(bytesOf(dir.getChildFile("again.wav")) == bytesOf(dir.getChildFile("module.wav")))
            << "two offline renders of " << moduleName(module) << " differ";
    }
    if (module.passesMidi)
    {
        // Stopped, the device plays nothing itself: the synth sounds only from the played notes.
        const auto still = renderChain(dir, "stopped", chainFor(module), rate, { "--in", str(input) });
        ASSERT_TRUE(still.process.exitedWith(0)) << still.process.describe();
        expectSoundOutput(still.wav, rate, module.peakLimit);
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, E2eModuleAtRate, ::testing::Combine(::testing::ValuesIn(modules), ::testing::ValuesIn(rates)),
                         [](const auto& info) {
                             return moduleName(std::get<0>(info.param)) + "_"
                                    + std::to_string(static_cast<int>(std::get<1>(info.param)));
                         });

// A bounce does not depend on the workstation's block size: the same notes, most of them off
// any block boundary, give the same samples in blocks of 64, 333 and 2048 as in blocks of 512,
// once each render's reported latency is taken off.
TEST_P(E2eModuleAtRate, SameSamplesAtEveryBlockSize)
{
    const auto& [module, rate] = GetParam();
    const auto dir = workFolder();
    constexpr const char* offGrid = "0      C3 127 1\n"
                                    "0.0427 E4 100 0.6\n"
                                    "0.31   G4 120 0.5\n"
                                    "0.777  C6 127 0.4\n"
                                    "1.1113 A2 110 0.3\n"
                                    "1.2    D3 90 0.2\n"
                                    "1.213  F4 80 0.25\n";
    std::vector<std::string> extra { "--in", str(writeInputWav(dir)) };
    if (module.playsInto != nullptr || module.playing)
        extra.push_back("--play");
    extra.insert(extra.end(), module.settings.begin(), module.settings.end());
    const auto renderIn = [&](int block) {
        auto args = extra;
        args.insert(args.end(), { "--block", std::to_string(block) });
        return renderChain(dir, "block" + std::to_string(block), chainFor(module), rate, args, offGrid);
    };
    const auto reference = renderIn(512);
    ASSERT_TRUE(reference.process.exitedWith(0)) << reference.process.describe();
    if (! reference.missing.empty())
        GTEST_SKIP() << "module not available in this build: " << reference.missing;
    ASSERT_TRUE(reference.wav.readable);
    const auto latency = [](const Render& r) { return static_cast<int>(static_cast<juce::int64>(r.summary["latency"])); };
    for (const int block : { 64, 333, 2048 })
    {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        const auto r = renderIn(block);
        ASSERT_TRUE(r.process.exitedWith(0)) << r.process.describe();
        ASSERT_TRUE(r.wav.readable);
        const int shiftRef = latency(reference), shift = latency(r);
        const int n = std::min(reference.wav.samples.getNumSamples() - shiftRef, r.wav.samples.getNumSamples() - shift);
        ASSERT_GT(n, static_cast<int>(rate)) << "latencies " << shiftRef << " and " << shift;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                if (reference.wav.samples.getSample(c, i + shiftRef) != r.wav.samples.getSample(c, i + shift))
                {
                    ADD_FAILURE() << moduleName(module) << " parts from its render in blocks of 512 at sample " << i << " ("
                                  << i / rate << " s) of channel " << c + 1 << ": " << r.wav.samples.getSample(c, i + shift)
                                  << " against " << reference.wav.samples.getSample(c, i + shiftRef);
                    c = 2;
                    break;
                }
    }
}

// A module that sends notes sends the same notes at 44.1 and 96 kHz as at 48 kHz, each within
// two and a half samples of the lower rate of the same time (the slot's mapping from its 48 kHz
// clock and a device's own rounding in host samples may each take up to one). (dunvek's notes keep a lead of their own that follows
// the reported latency; its own case below checks them.)
class E2eNoteSender : public ::testing::TestWithParam<Module> {};

TEST_P(E2eNoteSender, SendsItsNotesAtTheSameTimesAtEveryRate)
{
    const auto& module = GetParam();
    const auto dir = workFolder();
    const auto notesAt = [&](double rate, Render& r) {
        const auto list = dir.getChildFile("notes" + rateText(rate) + ".txt");
        auto extra = module.settings;
        extra.insert(extra.end(), { "--play", "--midi-list", str(list) });
        r = renderChain(dir, "rate" + rateText(rate), chainFor(module), rate, extra);
        return readMidiListNotes(list);
    };
    Render r;
    const auto reference = notesAt(48000.0, r);
    ASSERT_TRUE(r.process.exitedWith(0)) << r.process.describe();
    if (! r.missing.empty())
        GTEST_SKIP() << "module not available in this build: " << r.missing;
    ASSERT_FALSE(reference.empty()) << moduleName(module) << " sent no notes";
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE(rateText(rate) + " Hz");
        const auto notes = notesAt(rate, r);
        ASSERT_TRUE(r.process.exitedWith(0)) << r.process.describe();
        ASSERT_EQ(notes.size(), reference.size()) << "another count of notes than at 48 kHz";
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const double t = static_cast<double>(notes[i].sample) / rate, t48 = static_cast<double>(reference[i].sample) / 48000.0;
            EXPECT_EQ(notes[i].key, reference[i].key) << "note " << i;
            EXPECT_EQ(notes[i].channel, reference[i].channel) << "note " << i;
            EXPECT_NEAR(t, t48, 2.5 / std::min(rate, 48000.0)) << "note " << i << " at " << t << " s, at 48 kHz " << t48 << " s";
        }
    }
}

// The note devices, and the instruments that send their hits as notes (cyrrel sends its
// circle's hits on for Cyrrel Notes).
std::vector<Module> noteSenders()
{
    std::vector<Module> senders;
    for (const auto& m : modules)
        if (m.playsInto != nullptr || m.hitNotes || std::string(m.id) == "cyrrel")
            senders.push_back(m);
    return senders;
}

INSTANTIATE_TEST_SUITE_P(Modules, E2eNoteSender, ::testing::ValuesIn(noteSenders()),
                         [](const auto& info) { return moduleName(info.param); });

// The host offers no programs of its own; a module's program travels in its record of the
// host chunk. A chunk that selects program 1 must load, render and be saved back with it
// (with program 0 for a module that has no programs).
TEST_P(E2eModule, SecondProgramFromTheChunkRendersAndIsKept)
{
    const auto& module = GetParam();
    const auto dir = workFolder();
    const auto saved = dir.getChildFile("default.state");
    const auto first = renderChain(dir, "module", chainFor(module), 48000.0, { "--seconds", "0", "--save-state", str(saved) });
    ASSERT_TRUE(first.process.exitedWith(0)) << first.process.describe();
    if (! first.missing.empty())
        GTEST_SKIP() << "module not available in this build: " << first.missing;

    if (module.device)
        GTEST_SKIP() << "a sequencer device keeps its program in its own state, not a module record";
    if (module.ownTree)
        GTEST_SKIP() << "its program lives in its own state tree; its processor test keeps it";
    const int slot = module.effect ? 1 : 0;
    auto chunk = bytesOf(saved);
    const auto field = programFieldOffset(chunk, slot);
    ASSERT_TRUE(field.has_value()) << "no module record in the saved host chunk";
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(static_cast<const char*>(chunk.getData()) + *field), 0u)
        << "a freshly inserted module starts at program 0";
    const juce::uint32 one = juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint32>(1));
    chunk.copyFrom(&one, static_cast<int>(*field), 4);
    const auto selected = dir.getChildFile("program1.state");
    ASSERT_TRUE(selected.replaceWithData(chunk.getData(), chunk.getSize()));

    const auto out = dir.getChildFile("program1.wav");
    const auto back = dir.getChildFile("back.state");
    const auto input = writeInputWav(dir);
    auto notes = dir.getChildFile("notes.txt");
    notes.replaceWithText(noteList);
    std::vector<std::string> args { zandrupBundle(), "--load-state", str(selected), "--notes", str(notes), "--in", str(input),
                                    "--seconds", std::to_string(seconds), "--out", str(out), "--save-state", str(back) };
    if (module.playsInto != nullptr || module.playing)
        args.push_back("--play");
    const auto r = vyxRender(args);
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    expectSoundOutput(readWav(out), 48000.0, module.peakLimit);

    const auto kept = bytesOf(back);
    const auto keptField = programFieldOffset(kept, slot);
    ASSERT_TRUE(keptField.has_value()) << "the module is gone from the saved host chunk";
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(static_cast<const char*>(kept.getData()) + *keptField),
              module.programs ? 1u : 0u);
}

// save -> load -> save gives the same bytes with the module inserted, both when the host
// only loads and saves and when it renders in between.
TEST_P(E2eModule, StateRoundTripIsByteExact)
{
    const auto& module = GetParam();
    const auto dir = workFolder();
    const auto first = dir.getChildFile("first.state");
    const auto second = dir.getChildFile("second.state");
    const auto third = dir.getChildFile("third.state");

    std::vector<std::string> extra { "--save-state", str(first) };
    extra.insert(extra.end(), module.settings.begin(), module.settings.end());
    const auto r = renderChain(dir, "module", chainFor(module), 48000.0, extra);
    ASSERT_TRUE(r.process.exitedWith(0)) << r.process.describe();
    if (! r.missing.empty())
        GTEST_SKIP() << "module not available in this build: " << r.missing;
    ASSERT_GT(bytesOf(first).getSize(), 36u) << "the saved chunk holds no module record";

    auto p = vyxRender({ "--info", zandrupBundle(), "--load-state", str(first), "--save-state", str(second) });
    ASSERT_TRUE(p.exitedWith(0)) << p.describe();
    EXPECT_EQ(bytesOf(first), bytesOf(second)) << "load and save of " << module.id << " changed the chunk";

    auto notes = dir.getChildFile("notes.txt");
    notes.replaceWithText(noteList);
    std::vector<std::string> args { zandrupBundle(), "--load-state", str(second), "--notes", str(notes), "--seconds", "1",
                                    "--save-state", str(third) };
    if (module.learns)
        args.erase(args.begin() + 3, args.begin() + 5);
    p = vyxRender(args);
    ASSERT_TRUE(p.exitedWith(0)) << p.describe();
    if (module.ownTree)
        return;
    EXPECT_EQ(bytesOf(second), bytesOf(third)) << "a render of " << module.id << " changed the saved chunk";
}

INSTANTIATE_TEST_SUITE_P(Modules, E2eModule, ::testing::ValuesIn(modules),
                         [](const auto& info) { return moduleName(info.param); });

// dunvek plays its notes a fixed lead after their script time and reports that lead: rendered
// with the transport playing, every note-on it sends leaves, after the latency vyx-render
// reports, on its own tick within one sample, and on the same sample at every block size.
TEST(E2eDunvek, NotesAfterTheReportedLatencyOnTheirTicksAtEveryRateAndBlockSize)
{
    const auto dir = workFolder();
    for (double rate : rates)
    {
        std::vector<ListNote> bezug;
        for (int block : { 64, 100, 333, 512, 1024, 2048 })
        {
            SCOPED_TRACE(std::to_string(static_cast<int>(rate)) + " Hz, blocks of " + std::to_string(block));
            const std::string name = "dunvek_" + std::to_string(static_cast<int>(rate)) + "_" + std::to_string(block);
            const auto liste = dir.getChildFile(name + ".txt");
            const auto r = renderChain(dir, name, { "dunvek" }, rate,
                                       { "--play", "--block", std::to_string(block), "--midi-list", str(liste) });
            ASSERT_TRUE(r.process.exitedWith(0)) << r.process.describe();
            if (! r.missing.empty())
                GTEST_SKIP() << "module not available in this build: " << r.missing;
            const auto latenz = static_cast<juce::int64>(r.summary["latency"]);
            EXPECT_GE(latenz, static_cast<juce::int64>(std::ceil(1024.0 * rate / 48000.0))) << "the note lead of 1024 samples at 48 kHz";
            // The default figure plays every eighth at 120 bpm, each note 2 of its 192 ticks a
            // quarter after its step.
            auto an = readMidiListNotes(liste);
            ASSERT_GE(an.size(), 4u);
            for (size_t i = 0; i < an.size(); ++i)
            {
                an[i].sample -= latenz;
                const double tick = 2.0 + 96.0 * static_cast<double>(i);
                EXPECT_NEAR(static_cast<double>(an[i].sample), tick / 192.0 * rate * 0.5, 1.0) << "note " << i;
            }
            if (bezug.empty())
                bezug = an;
            else
                EXPECT_EQ(an, bezug) << "the notes move with the block size";
        }
    }
}
