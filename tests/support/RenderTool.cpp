/*
 * Runs the vyx-render tool as a subprocess for tests and reads back what it wrote: MIDI files,
 * note lists, JSON, state text and WAV files. The runs made here go through vyxRender, which puts
 * the tool's path before the arguments. Some helpers report a failed run to GoogleTest themselves
 * and return an empty result, so a test carries on and must cope with that. Others prepare input,
 * such as a host chunk built in memory or a command wrapped for a virtual display.
 */
#include "RenderTool.h"
#include <filesystem>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace vyxtest
{

// The macros must expand to string literals, as the paths are joined at compile time.
std::string renderTool() { return VYX_BINARY_DIR "/tools/vyx-render"; }
std::string zandrupBundle() { return VYX_BINARY_DIR "/vst3/Zandrup.vst3"; }
std::string tessickBundle() { return VYX_BINARY_DIR "/vst3/quib tessick.vst3"; }
std::string demoFolder() { return VYX_SOURCE_DIR "/tools/demo"; }

juce::File workFolder()
{
    // GoogleTest returns null here outside a running test, so call this only from within one.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto name = juce::String(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, which would otherwise make nested folders.
    // The two strings pair up character by character and must stay equally long.
    name = name.replaceCharacters("/<>:\\ ", "______");
    auto folder = juce::File(VYX_BINARY_DIR "/tests/work").getChildFile(name);
    // Removes what an earlier run left, so old output cannot pass for new. A second call within
    // the same test empties the folder again.
    folder.deleteRecursively();
    // Tests run as parallel processes: create_directories copes with another process
    // making the shared parent at the same moment, where File::createDirectory fails.
    std::error_code fehler;
    std::filesystem::create_directories(folder.getFullPathName().toStdString(), fehler);
    return folder;
}

SubprocessResult vyxRender(const std::vector<std::string>& args, int timeoutSeconds)
{
    std::vector<std::string> all { renderTool() };
    all.insert(all.end(), args.begin(), args.end());
    return runSubprocess(all, timeoutSeconds);
}

juce::MidiFile renderMidi(const juce::File& dir, const std::string& name, const std::string& modules, double rate,
                          double seconds, const std::vector<std::string>& extra)
{
    const auto str = [](const juce::File& f) { return f.getFullPathName().toStdString(); };
    const auto demo = dir.getChildFile(name);
    demo.createDirectory();
    // The notes file is present but empty, so the module list is the only content of this demo.
    demo.getChildFile("demo.notes").replaceWithText("");
    demo.getChildFile("demo.modules").replaceWithText(modules);
    const auto midiDatei = dir.getChildFile(name + ".mid");
    // The rate is cut to a whole number so that it prints as 48000 and not 48000.000000; a
    // fractional rate loses its fraction.
    std::vector<std::string> args{"--demo", str(demo), "--plugin", zandrupBundle(), "--out", str(dir.getChildFile(name + ".wav")),
                                  "--rate", std::to_string(static_cast<int>(rate)), "--seconds", juce::String(seconds).toStdString(),
                                  "--play", "--midi-out", str(midiDatei)};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = vyxRender(args);
    // EXPECT does not stop the function, so a failed run can be followed by a second failure for
    // the unread MIDI file.
    EXPECT_TRUE(r.exitedWith(0)) << r.describe();
    juce::MidiFile midi;
    juce::FileInputStream in(midiDatei);
    if (!in.openedOk() || !midi.readFrom(in))
    {
        ADD_FAILURE() << "no MIDI written by " << name;
        return {};
    }
    midi.convertTimestampTicksToSeconds();
    return midi;
}

std::vector<ListNote> readMidiListNotes(const juce::File& file)
{
    std::vector<ListNote> notes;
    juce::StringArray lines;
    lines.addLines(file.loadFileAsString());
    for (const auto& line : lines)
    {
        // Lines with any other word count are skipped.
        const auto words = juce::StringArray::fromTokens(line, " ", "");
        if (words.size() != 4)
            continue;
        // The sample is decimal, the other three words are hexadecimal. For example, 48000 91 3c
        // 64 is a note-on at sample 48000 on channel 2, key 60, velocity 100. A note-on with
        // velocity 0 means note-off in MIDI and is left out.
        const int status = words[1].getHexValue32();
        if ((status & 0xF0) == 0x90 && words[3].getHexValue32() > 0)
            notes.push_back({ words[0].getLargeIntValue(), (status & 0x0F) + 1, words[2].getHexValue32() });
    }
    return notes;
}

// Works in two stages: the device's values and state become XML in JUCE's binary form, then that
// block is embedded in the outer chunk. The outer fields follow one another without names, so
// their order and widths are the format, and any change here has to match what the plug-in reads.
juce::MemoryBlock geraetVorSefiro(const std::string& geraet, const std::vector<std::pair<std::string, std::string>>& werte,
                                  const std::string& zustand)
{
    juce::XmlElement xml("VYXSEQ");
    xml.setAttribute("v", 1);
    xml.setAttribute("programm", 0);
    xml.setAttribute("groesse", 100);
    xml.setAttribute("bus", 0);
    auto* p = xml.createNewChildElement("P");
    for (const auto& [id, wert] : werte)
        p->setAttribute(juce::Identifier(id), juce::String(wert));
    if (! zustand.empty())
        xml.createNewChildElement("Z")->addTextElement(juce::String::fromUTF8(zustand.c_str()));
    juce::MemoryBlock daten;
    juce::AudioProcessor::copyXmlToBinary(xml, daten);

    // Packs four letters with the first in the highest byte, so VOMN becomes 0x564F4D4E. Going
    // through unsigned char stops a negative char from spilling into the higher bytes, and the
    // array size of 5 rejects literals that are not four letters long.
    auto tag = [](const char (&t)[5]) {
        return static_cast<int>((static_cast<uint32_t>(static_cast<unsigned char>(t[0])) << 24)
                                | (static_cast<uint32_t>(static_cast<unsigned char>(t[1])) << 16)
                                | (static_cast<uint32_t>(static_cast<unsigned char>(t[2])) << 8)
                                | static_cast<uint32_t>(static_cast<unsigned char>(t[3])));
    };
    juce::MemoryBlock chunk;
    juce::MemoryOutputStream out(chunk, false);
    out.writeInt(tag("VOMN"));
    out.writeInt(1);
    out.writeInt(2);
    out.writeString(juce::String(geraet));
    // The size goes ahead of the data, so a reader knows where the next module's name begins.
    out.writeInt(static_cast<int>(daten.getSize()));
    out.write(daten.getData(), daten.getSize());
    out.writeString("sefiro");
    // Size 0: sefiro comes without any saved data.
    out.writeInt(0);
    // The active module, each module's block, and neither switched off.
    out.writeInt(tag("AKTV"));
    out.writeInt(0);
    out.writeInt(tag("BLKS"));
    out.writeInt(2);
    out.writeInt(0);
    out.writeInt(1);
    out.writeInt(tag("AUSS"));
    out.writeInt(2);
    out.writeInt(0);
    out.writeInt(0);
    // While writing, the stream may keep the block larger than its content. Flushing trims it, so
    // the returned chunk has no spare bytes at its end.
    out.flush();
    return chunk;
}

juce::var info(const std::string& bundle, const std::vector<std::string>& extra)
{
    std::vector<std::string> args { "--info", bundle, "--json" };
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = vyxRender(args);
    if (! r.exitedWith(0))
    {
        ADD_FAILURE() << "--info " << bundle << ": " << r.describe();
        return {};
    }
    // Text that is not valid JSON also gives a void var, but without reporting a test failure.
    return juce::JSON::parse(juce::String(r.out));
}

juce::var parameterNamed(const juce::var& info, const juce::String& name)
{
    // Compares the name property exactly, and the first match wins. A void info has no parameter
    // array and falls through to the void result.
    if (const auto* params = info["parameters"].getArray())
        for (const auto& p : *params)
            if (p["name"].toString() == name)
                return p;
    return {};
}

juce::StringPairArray stateValues(const juce::File& stateFile)
{
    juce::StringPairArray values;
    // Splits at the first equals sign, so a=b=c gives key a and value b=c. A repeated key keeps
    // its last value, and keys that differ only in case count as the same.
    for (const auto& line : juce::StringArray::fromLines(stateFile.loadFileAsString()))
        if (line.contains("="))
            values.set(line.upToFirstOccurrenceOf("=", false, false), line.fromFirstOccurrenceOf("=", false, false));
    return values;
}

WavFacts readWav(const juce::File& file)
{
    WavFacts facts;
    juce::WavAudioFormat wav;
    // The reader takes over the released stream; the true has the stream deleted as well when the
    // file is not a readable WAV.
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return facts;
    facts.readable = true;
    facts.sampleRate = reader->sampleRate;
    facts.channels = static_cast<int>(reader->numChannels);
    facts.frames = reader->lengthInSamples;
    facts.bits = static_cast<int>(reader->bitsPerSample);
    facts.floatingPoint = reader->usesFloatingPointData;
    // The buffer must have its size before the read, which fills it and does not grow it.
    facts.samples.setSize(facts.channels, static_cast<int>(facts.frames));
    reader->read(&facts.samples, 0, static_cast<int>(facts.frames), 0, true, true);
    for (int c = 0; c < facts.channels; ++c)
        for (int i = 0; i < facts.samples.getNumSamples(); ++i)
        {
            const float v = facts.samples.getSample(c, i);
            // Non-finite samples are counted but kept out of the peak, so one infinity does not
            // hide the level of the rest.
            if (! std::isfinite(v))
                ++facts.nonFinite;
            else
                facts.peak = std::max(facts.peak, std::abs(v));
        }
    return facts;
}

bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits)
{
    // A file output stream appends: start from an empty file.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(file.createOutputStream().release(), sampleRate, static_cast<unsigned>(buffer.getNumChannels()), bits, {}, 0));
    // Destroying the writer on return completes the WAV header, so the file can be read once this
    // function is done.
    return writer != nullptr && writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
}

bool haveXvfb()
{
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset. underDisplay makes the same test, and the two must agree
    // for a test to skip exactly when no display can be had.
    if (display != nullptr && *display != 0)
        return true;
    return juce::File("/usr/bin/xvfb-run").existsAsFile();
}

std::vector<std::string> underDisplay(std::vector<std::string> args)
{
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != 0)
        return args;
    // The -a option picks a free server number, so tests running in parallel do not fight over one
    // display.
    std::vector<std::string> wrapped { "xvfb-run", "-a", "-s", "-screen 0 1600x1200x24" };
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    return wrapped;
}

} // namespace vyxtest
