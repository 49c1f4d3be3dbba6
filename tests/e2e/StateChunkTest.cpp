/*
 * Checks how StateChunk takes a plug-in's own bytes out of what surrounds them, and puts them into
 * a host document and back. The two ways out treat unknown data differently: removing a trailer
 * returns the input unchanged, while unwrapping returns an empty block. Saving to a file is
 * covered for empty and filled chunks.
 */
#include "StateChunk.h"

#include <gtest/gtest.h>

using namespace vyxrender;

namespace
{
    // The stream a JUCE plug-in hands out: its chunk, then int64 0, private data, int64 size, magic.
    juce::MemoryBlock withTrailer(const juce::MemoryBlock& chunk, const juce::MemoryBlock& privateData)
    {
        // The fields are readable only from the end: the magic first, then the size before it,
        // which tells where the private data starts. The magic is written without a terminating
        // zero.
        juce::MemoryOutputStream out;
        out.write(chunk.getData(), chunk.getSize());
        out.writeInt64(0);
        out.write(privateData.getData(), privateData.getSize());
        out.writeInt64(static_cast<juce::int64>(privateData.getSize()));
        out << "JUCEPrivateData";
        return out.getMemoryBlock();
    }
}

TEST(RenderStateChunk, TrailerIsRemoved)
{
    const juce::MemoryBlock chunk("VOMN chunk bytes", 16);
    EXPECT_EQ(StateChunk::withoutPrivateTrailer(withTrailer(chunk, juce::MemoryBlock("bypass", 6))), chunk);
    EXPECT_EQ(StateChunk::withoutPrivateTrailer(withTrailer(chunk, {})), chunk);
    // Here the whole stream is trailer, so nothing may remain.
    EXPECT_EQ(StateChunk::withoutPrivateTrailer(withTrailer({}, juce::MemoryBlock("x", 1))).getSize(), 0u);
}

TEST(RenderStateChunk, DataWithoutATrailerIsKept)
{
    const juce::MemoryBlock plain("plain", 5);
    EXPECT_EQ(StateChunk::withoutPrivateTrailer(plain), plain);
    EXPECT_EQ(StateChunk::withoutPrivateTrailer({}).getSize(), 0u);

    // The magic at the end with a size that does not fit is not taken for a trailer.
    juce::MemoryOutputStream out;
    out.writeInt64(0);
    // The size claims 1000000 private bytes, but the whole stream has 8 + 8 + 15 = 31.
    out.writeInt64(1000000);
    out << "JUCEPrivateData";
    const auto bogus = out.getMemoryBlock();
    EXPECT_EQ(StateChunk::withoutPrivateTrailer(bogus), bogus);
}

TEST(RenderStateChunk, HostDocumentRoundTrip)
{
    // The length is given because the chunk starts with a zero byte, which would end a C string at
    // once.
    const juce::MemoryBlock chunk("\x00\x01\x02binary\xff", 10);
    const auto doc = StateChunk::wrap(chunk);
    EXPECT_TRUE(StateChunk::isHostDocument(doc));
    EXPECT_FALSE(StateChunk::isHostDocument(chunk));
    EXPECT_EQ(StateChunk::unwrap(doc), chunk);
    EXPECT_EQ(StateChunk::unwrap(chunk).getSize(), 0u);
    EXPECT_EQ(StateChunk::unwrap({}).getSize(), 0u);
}

TEST(RenderStateChunk, SavesEmptyAndFullFiles)
{
    const auto dir = juce::File::createTempFile("statechunk");
    // createTempFile only picks an unused name, so neither the folder nor "sub" exists yet and
    // saveToFile has to create both.
    const auto file = dir.getChildFile("sub/state.bin");
    ASSERT_TRUE(StateChunk::saveToFile(file, {}));
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_EQ(file.getSize(), 0);
    ASSERT_TRUE(StateChunk::saveToFile(file, juce::MemoryBlock("abc", 3)));
    EXPECT_EQ(file.loadFileAsString(), "abc");
    dir.deleteRecursively();
}
