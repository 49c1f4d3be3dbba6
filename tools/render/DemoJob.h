#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace vyxrender
{

// The demo folder: its note list, its optional state chunk or module list, and its
// optional extra arguments.
class DemoJob
{
public:
    // The folder's demo.args first, then the caller's arguments without "--demo <dir>",
    // so that the caller's own options win.
    static std::vector<std::string> arguments(const juce::File& folder, const std::vector<std::string>& args);

    struct Material
    {
        juce::File notes;
        juce::MemoryBlock state;          // empty when the folder has neither state nor modules
        std::vector<std::string> modules; // from demo.modules
        std::string stateSource;          // which file the state came from
    };

    static bool material(const juce::File& folder, Material& out, std::string& error);
};

} // namespace vyxrender
