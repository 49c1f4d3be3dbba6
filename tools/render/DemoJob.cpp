#include "DemoJob.h"

#include "HostChunk.h"

#include <sstream>

namespace vyxrender
{

std::vector<std::string> DemoJob::arguments(const juce::File& folder, const std::vector<std::string>& args)
{
    std::vector<std::string> out;
    const auto extra = folder.getChildFile("demo.args");
    if (extra.existsAsFile())
    {
        std::istringstream in(extra.loadFileAsString().toStdString());
        for (std::string line; std::getline(in, line);)
        {
            if (const auto hash = line.find('#'); hash != std::string::npos)
                line.erase(hash);
            std::istringstream words(line);
            for (std::string w; words >> w;)
                out.push_back(w);
        }
    }
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--demo")
        {
            ++i;
            continue;
        }
        out.push_back(args[i]);
    }
    return out;
}

bool DemoJob::material(const juce::File& folder, Material& out, std::string& error)
{
    if (! folder.isDirectory())
    {
        error = "no such demo folder: " + folder.getFullPathName().toStdString();
        return false;
    }
    out.notes = folder.getChildFile("demo.notes");
    if (! out.notes.existsAsFile())
    {
        error = "the demo folder has no demo.notes: " + folder.getFullPathName().toStdString();
        return false;
    }

    const auto state = folder.getChildFile("demo.state");
    const auto modules = folder.getChildFile("demo.modules");
    if (state.existsAsFile())
    {
        if (! state.loadFileAsData(out.state))
        {
            error = "cannot read " + state.getFullPathName().toStdString();
            return false;
        }
        out.stateSource = state.getFileName().toStdString();
    }
    else if (modules.existsAsFile())
    {
        out.modules = HostChunk::parseModuleList(modules.loadFileAsString().toStdString());
        out.state = HostChunk::withModules(out.modules);
        out.stateSource = modules.getFileName().toStdString();
    }
    return true;
}

} // namespace vyxrender
