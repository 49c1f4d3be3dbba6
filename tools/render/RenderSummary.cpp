/*
 * Builds the report of a finished render as one string, either as "key: value" lines or as a JSON
 * object. Both forms take frames, peaks and RMS from the statistics passed in and the rest from
 * the summary's own fields, so those have to be filled in first. The sample rate in particular
 * must not be zero, because the length in seconds is the frame count divided by it. The two forms
 * differ in content: decibel values appear only in the text, the count of outgoing note-ons only
 * in the JSON.
 */
#include "RenderSummary.h"

#include "NumberText.h"

#include <cmath>

namespace vyxrender
{

namespace
{
    // A level of 1.0 gives 0 dB and 0.5 gives 20 * log10(0.5), about -6.02. Zero has no finite
    // logarithm, so a silent channel reads "-inf".
    std::string decibels(double level)
    {
        return level > 0.0 ? NumberText::format(20.0 * std::log10(level), 2) : "-inf";
    }

    std::string joined(const std::vector<std::string>& words)
    {
        std::string out;
        for (const auto& w : words)
            out += (out.empty() ? "" : ", ") + w;
        return out;
    }
}

std::string RenderSummary::text(const SignalStats& stats) const
{
    std::string out;
    const auto line = [&out](const std::string& key, const std::string& value) { out += key + ": " + value + "\n"; };
    line("plugin", plugin);
    // A missing list means the state was unreadable and prints "unknown", while an empty list
    // prints "none". The JSON form goes by the list alone and ignores showModules.
    if (showModules)
        line("modules", ! modules ? "unknown" : modules->empty() ? "none" : joined(*modules));
    line("rate", NumberText::format(sampleRate, 0));
    line("block", std::to_string(blockSize));
    line("samples", std::to_string(stats.frames()));
    line("seconds", NumberText::format(static_cast<double>(stats.frames()) / sampleRate, 3));
    line("latency", std::to_string(latency));
    line("midi-in", std::to_string(midiIn));
    line("midi-out", std::to_string(midiOut));
    if (! output.empty())
        line("output", output + " (" + outputFormat + ")");
    line("channels", std::to_string(stats.channels().size()));
    for (size_t c = 0; c < stats.channels().size(); ++c)
    {
        const auto& ch = stats.channels()[c];
        const auto rms = stats.rms(static_cast<int>(c));
        // Channels count from 1 here, whereas the JSON array has the first channel at index 0.
        line("channel " + std::to_string(c + 1),
             "peak=" + NumberText::format(ch.peak, 6) + " peak-db=" + decibels(ch.peak) + " rms=" + NumberText::format(rms, 6)
                 + " rms-db=" + decibels(rms) + " nonfinite=" + std::to_string(ch.nonFinite));
    }
    line("nonfinite", std::to_string(stats.nonFiniteTotal()));
    for (const auto& n : notes)
        line("note", n);
    return out;
}

std::string RenderSummary::json(const SignalStats& stats) const
{
    // The var takes shared ownership of the object, so nothing is deleted by hand and the raw
    // pointer stays good as long as root lives.
    auto* o = new juce::DynamicObject();
    juce::var root(o);
    o->setProperty("plugin", juce::String::fromUTF8(plugin.c_str()));
    if (modules)
    {
        juce::Array<juce::var> list;
        for (const auto& m : *modules)
            list.add(juce::String::fromUTF8(m.c_str()));
        o->setProperty("modules", list);
    }
    o->setProperty("sampleRate", sampleRate);
    o->setProperty("blockSize", blockSize);
    // var has a constructor for juce::int64, and int64_t can be a different type of the same
    // width; the cast settles which overload is taken.
    o->setProperty("samples", static_cast<juce::int64>(stats.frames()));
    o->setProperty("seconds", static_cast<double>(stats.frames()) / sampleRate);
    o->setProperty("latency", latency);
    o->setProperty("midiIn", midiIn);
    o->setProperty("midiOut", midiOut);
    o->setProperty("midiOutNoteOns", midiOutNoteOns);
    if (! output.empty())
    {
        o->setProperty("output", juce::String::fromUTF8(output.c_str()));
        o->setProperty("format", juce::String(outputFormat));
    }
    juce::Array<juce::var> channels;
    for (size_t c = 0; c < stats.channels().size(); ++c)
    {
        auto* ch = new juce::DynamicObject();
        ch->setProperty("peak", stats.channels()[c].peak);
        ch->setProperty("rms", stats.rms(static_cast<int>(c)));
        ch->setProperty("nonFinite", static_cast<juce::int64>(stats.channels()[c].nonFinite));
        channels.add(juce::var(ch));
    }
    o->setProperty("channels", channels);
    o->setProperty("nonFinite", static_cast<juce::int64>(stats.nonFiniteTotal()));
    juce::Array<juce::var> remarks;
    for (const auto& n : notes)
        remarks.add(juce::String::fromUTF8(n.c_str()));
    o->setProperty("notes", remarks);
    return juce::JSON::toString(root, false).toStdString() + "\n";
}

} // namespace vyxrender
