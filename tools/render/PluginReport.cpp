/*
 * Asks a loaded plug-in for its properties once, in the constructor, and keeps the answers in one
 * tree of JSON values. The two printers read only that tree, so they describe the same moment and
 * do not touch the plug-in again. They are tied to the constructor by key names alone: a key
 * renamed there must be renamed in the text output too, as the compiler cannot see the link.
 */
#include "PluginReport.h"

#include "NumberText.h"
#include "ParameterSetter.h"

namespace vyxrender
{

namespace
{
    // The var holds a counted reference to the new object, so nobody has to delete it.
    juce::var object() { return juce::var(new juce::DynamicObject()); }

    // The var must come from object(), since getDynamicObject gives null for a var that holds no
    // object.
    void set(juce::var& o, const char* key, const juce::var& value)
    {
        o.getDynamicObject()->setProperty(key, value);
    }

    // Disabled buses are listed too, so a place in the list is also the plug-in's bus index.
    juce::var buses(juce::AudioProcessor& p, bool input)
    {
        juce::Array<juce::var> list;
        for (int i = 0; i < p.getBusCount(input); ++i)
        {
            const auto* bus = p.getBus(input, i);
            auto b = object();
            set(b, "name", bus->getName());
            set(b, "channels", bus->getNumberOfChannels());
            set(b, "enabled", bus->isEnabled());
            set(b, "layout", bus->getCurrentLayout().getDescription());
            list.add(b);
        }
        return list;
    }

    // Unless all is set, parameters that cannot be automated are counted in hidden instead of
    // listed. Of 10 parameters with 3 not automatable, the list gets 7 and hidden is 3; with all
    // set it gets 10 and hidden is 0.
    juce::var parameters(juce::AudioProcessor& p, bool all, int& hidden)
    {
        juce::Array<juce::var> list;
        hidden = 0;
        for (auto* param : p.getParameters())
        {
            if (! all && ! param->isAutomatable())
            {
                ++hidden;
                continue;
            }
            auto o = object();
            // Read once, so the number and its text describe the same value even if the plug-in
            // changes it meanwhile.
            const auto value = param->getValue();
            set(o, "index", param->getParameterIndex());
            set(o, "id", ParameterSetter::hostId(*param));
            set(o, "name", param->getName(1024));
            set(o, "value", static_cast<double>(value));
            set(o, "text", param->getText(value, 1024));
            set(o, "label", param->getLabel());
            set(o, "default", static_cast<double>(param->getDefaultValue()));
            set(o, "steps", param->getNumSteps());
            set(o, "automatable", param->isAutomatable());
            list.add(o);
        }
        return list;
    }

    juce::var programs(juce::AudioProcessor& p)
    {
        juce::Array<juce::var> list;
        for (int i = 0; i < p.getNumPrograms(); ++i)
            list.add(p.getProgramName(i));
        return list;
    }

    // A key that is not in the tree gives a void var, which reads as "no" here and as an empty
    // string in the two helpers below.
    std::string yesNo(const juce::var& v) { return static_cast<bool>(v) ? "yes" : "no"; }
    std::string str(const juce::var& v) { return v.toString().toStdString(); }
    std::string q(const juce::var& v) { return NumberText::quoted(str(v)); }
}

PluginReport::PluginReport(juce::AudioPluginInstance& p, const juce::PluginDescription& d, bool allParameters)
{
    model = object();
    set(model, "name", p.getName());
    set(model, "vendor", d.manufacturerName);
    set(model, "version", d.version);
    set(model, "category", d.category);
    set(model, "instrument", d.isInstrument);
    set(model, "acceptsMidi", p.acceptsMidi());
    set(model, "producesMidi", p.producesMidi());
    set(model, "midiEffect", p.isMidiEffect());
    set(model, "hasEditor", p.hasEditor());
    set(model, "latency", p.getLatencySamples());
    set(model, "tailSeconds", p.getTailLengthSeconds());
    set(model, "inputs", buses(p, true));
    set(model, "outputs", buses(p, false));
    // Filled by the call to parameters through a reference, so it can be stored only after that
    // call.
    int hidden = 0;
    set(model, "parameters", parameters(p, allParameters, hidden));
    set(model, "hiddenParameters", hidden);
    set(model, "programs", programs(p));
    set(model, "currentProgram", p.getCurrentProgram());
}

std::string PluginReport::json() const
{
    // The false asks for the form spread over several lines.
    return juce::JSON::toString(model, false).toStdString() + "\n";
}

// Lists are written as a line with their count, then one line an entry with its number in the key.
// Names inside these entries are quoted because they may hold spaces, quotes or line breaks, which
// would blur where a field ends.
std::string PluginReport::text() const
{
    const auto& m = model;
    std::string out;
    const auto line = [&out](const std::string& key, const std::string& value) { out += key + ": " + value + "\n"; };

    line("name", str(m["name"]));
    line("vendor", str(m["vendor"]));
    line("version", str(m["version"]));
    line("category", str(m["category"]));
    line("instrument", yesNo(m["instrument"]));
    line("accepts-midi", yesNo(m["acceptsMidi"]));
    line("produces-midi", yesNo(m["producesMidi"]));
    line("midi-effect", yesNo(m["midiEffect"]));
    line("has-editor", yesNo(m["hasEditor"]));
    line("latency", str(m["latency"]));
    line("tail-seconds", NumberText::format(m["tailSeconds"], 3));

    for (const auto* kind : { "inputs", "outputs" })
    {
        // The constructor stores an array under both keys even when there are no buses, so the
        // pointer is not null.
        const auto* list = m[kind].getArray();
        // Drops the plural "s", so "inputs" gives the keys "input-buses" and "input 0".
        const std::string singular = std::string(kind).substr(0, std::string(kind).size() - 1);
        line(singular + "-buses", std::to_string(list->size()));
        for (int i = 0; i < list->size(); ++i)
        {
            const auto& b = list->getReference(i);
            line(singular + " " + std::to_string(i), "name=" + q(b["name"]) + " channels=" + str(b["channels"])
                                                       + " enabled=" + yesNo(b["enabled"]) + " layout=" + q(b["layout"]));
        }
    }

    const auto* params = m["parameters"].getArray();
    line("parameters", std::to_string(params->size()));
    line("hidden-parameters", str(m["hiddenParameters"]));
    // The number after "param" is the plug-in's own index, not the place in this list. If index 1
    // is hidden, the lines run "param 0", "param 2", and the index still fits the plug-in.
    for (const auto& p : *params)
        line("param " + str(p["index"]), "id=" + str(p["id"]) + " name=" + q(p["name"])
                                             + " value=" + NumberText::format(p["value"], 6) + " text=" + q(p["text"])
                                             + " label=" + q(p["label"]));

    const auto* progs = m["programs"].getArray();
    line("programs", std::to_string(progs->size()));
    line("current-program", str(m["currentProgram"]));
    for (int i = 0; i < progs->size(); ++i)
        line("program " + std::to_string(i), "name=" + q(progs->getReference(i)));
    return out;
}

} // namespace vyxrender
