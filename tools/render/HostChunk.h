#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace vyxrender
{

// Zandrup's host state chunk, as far as the demo needs it: a chunk that inserts a list of
// modules with their default settings, and the module ids of a chunk the host wrote.
class HostChunk
{
public:
    // 'VOMN', version 1, one record per module with an empty module state, then the
    // selected module, the block assignment in order and every module switched on.
    static juce::MemoryBlock withModules(const std::vector<std::string>& moduleIds);

    // The module ids in chain order; nullopt when the data is not a host chunk.
    static std::optional<std::vector<std::string>> moduleIds(const juce::MemoryBlock& chunk);

    // One id per line; '#' starts a comment.
    static std::vector<std::string> parseModuleList(const std::string& text);
};

} // namespace vyxrender
