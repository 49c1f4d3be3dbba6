/*
 * Moves plug-in state between a hosted instance, its bare chunk and a file. Reading unwraps the
 * host's XML document, decodes its Base64 text and cuts off the private trailer; writing wraps the
 * chunk in such a document without adding a trailer. Data not recognised as a host document counts
 * as a bare chunk in both directions.
 */
#include "StateChunk.h"

#include <cstring>

namespace vyxrender
{

namespace
{
    constexpr const char* documentTag = "VST3PluginState";
    constexpr const char* componentTag = "IComponent";
    constexpr const char* trailerMagic = "JUCEPrivateData";
}

bool StateChunk::isHostDocument(const juce::MemoryBlock& data)
{
    if (data.getSize() < 8)
        return false;
    const auto xml = juce::AudioProcessor::getXmlFromBinary(data.getData(), static_cast<int>(data.getSize()));
    return xml != nullptr && xml->hasTagName(documentTag);
}

juce::MemoryBlock StateChunk::wrap(const juce::MemoryBlock& chunk)
{
    juce::XmlElement doc(documentTag);
    doc.createNewChildElement(componentTag)->addTextElement(chunk.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary(doc, out);
    return out;
}

// An empty result has several causes: no host document, no component element, undecodable Base64
// or a chunk that is itself empty. Callers that must tell them apart check isHostDocument first.
juce::MemoryBlock StateChunk::unwrap(const juce::MemoryBlock& hostState)
{
    if (hostState.getSize() < 8)
        return {};
    const auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    if (xml == nullptr || ! xml->hasTagName(documentTag))
        return {};
    const auto* component = xml->getChildByName(componentTag);
    juce::MemoryBlock stream;
    if (component == nullptr || ! stream.fromBase64Encoding(component->getAllSubText()))
        return {};
    return withoutPrivateTrailer(stream);
}

juce::MemoryBlock StateChunk::withoutPrivateTrailer(const juce::MemoryBlock& stream)
{
    // Layout at the end: int64 0, private data, int64 size of the private data, magic text.
    const auto magicSize = std::strlen(trailerMagic);
    const auto size = stream.getSize();
    const auto* bytes = static_cast<const char*>(stream.getData());
    // The size test has to come first, as it keeps the comparison and the read of the size field
    // inside the data.
    if (size < magicSize + 2 * sizeof(juce::uint64) || std::memcmp(bytes + size - magicSize, trailerMagic, magicSize) != 0)
        return stream;

    juce::uint64 privateSize = 0;
    std::memcpy(&privateSize, bytes + size - magicSize - sizeof(juce::uint64), sizeof(privateSize));
    privateSize = juce::ByteOrder::swapIfBigEndian(privateSize);
    const auto overhead = magicSize + 2 * sizeof(juce::uint64);
    // The magic text and two 8-byte numbers take 15 + 16 = 31 bytes, so a 200-byte stream with 20
    // private bytes leaves a chunk of 149. A larger size than the stream can hold would wrap the
    // unsigned subtraction below, so such a stream is returned whole.
    if (privateSize > size - overhead)
        return stream;
    return juce::MemoryBlock(bytes, static_cast<size_t>(size - overhead - privateSize));
}

bool StateChunk::saveToFile(const juce::File& file, const juce::MemoryBlock& chunk)
{
    if (! file.getParentDirectory().createDirectory())
        return false;
    juce::TemporaryFile temporary(file);
    {
        // The inner scope closes the stream before the temporary file is moved. Output is
        // buffered, so a write error may show only after the flush, and an early return leaves the
        // existing target as it was.
        juce::FileOutputStream out(temporary.getFile());
        if (! out.openedOk() || (chunk.getSize() > 0 && ! out.write(chunk.getData(), chunk.getSize())))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

juce::MemoryBlock StateChunk::read(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation(hostState);
    if (isHostDocument(hostState))
        return unwrap(hostState);
    return hostState; // a format without a host document hands the chunk over as it is
}

void StateChunk::write(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    const auto data = isHostDocument(chunk) ? chunk : wrap(chunk);
    plugin.setStateInformation(data.getData(), static_cast<int>(data.getSize()));
}

} // namespace vyxrender
