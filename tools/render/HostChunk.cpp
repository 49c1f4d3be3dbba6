#include "HostChunk.h"

#include <sstream>

namespace vyxrender
{

namespace
{
    constexpr int tag(const char (&t)[5])
    {
        return static_cast<int>((static_cast<juce::uint32>(static_cast<unsigned char>(t[0])) << 24)
                                | (static_cast<juce::uint32>(static_cast<unsigned char>(t[1])) << 16)
                                | (static_cast<juce::uint32>(static_cast<unsigned char>(t[2])) << 8)
                                | static_cast<juce::uint32>(static_cast<unsigned char>(t[3])));
    }

    constexpr int hostTag = tag("VOMN");
    constexpr int version = 1;
}

juce::MemoryBlock HostChunk::withModules(const std::vector<std::string>& ids)
{
    juce::MemoryBlock chunk;
    juce::MemoryOutputStream out(chunk, false);
    const int n = static_cast<int>(ids.size());
    out.writeInt(hostTag);
    out.writeInt(version);
    out.writeInt(n);
    for (const auto& id : ids)
    {
        out.writeString(juce::String::fromUTF8(id.c_str()));
        out.writeInt(0);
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

std::optional<std::vector<std::string>> HostChunk::moduleIds(const juce::MemoryBlock& chunk)
{
    if (chunk.getSize() < 12)
        return std::nullopt;
    juce::MemoryInputStream in(chunk, false);
    if (in.readInt() != hostTag || in.readInt() != version)
        return std::nullopt;
    const int n = in.readInt();
    if (n < 0)
        return std::nullopt;

    std::vector<std::string> ids;
    for (int i = 0; i < n && ! in.isExhausted(); ++i)
    {
        const auto id = in.readString();
        const int length = in.readInt();
        if (length < 0 || length > in.getNumBytesRemaining())
            return std::nullopt;
        in.skipNextBytes(length);
        ids.push_back(id.toStdString());
    }
    if (static_cast<int>(ids.size()) != n)
        return std::nullopt;
    return ids;
}

std::vector<std::string> HostChunk::parseModuleList(const std::string& text)
{
    std::vector<std::string> ids;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        for (std::string w; words >> w;)
            ids.push_back(w);
    }
    return ids;
}

} // namespace vyxrender
