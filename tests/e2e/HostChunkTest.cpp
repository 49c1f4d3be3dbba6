/*
 * Checks the host chunk that carries a chain of modules: building it from ids, reading the ids
 * back, refusing malformed data, and parsing the plain-text module list that names such a chain.
 */
#include "HostChunk.h"

#include <gtest/gtest.h>

using namespace vyxrender;

TEST(RenderHostChunk, EmptyHostIsThirtySixBytes)
{
    const auto chunk = HostChunk::withModules({});
    // With no modules, the 12-byte header is followed by AKTV, BLKS and AUSS, each a tag and one
    // integer: 12 + 3 * 8 = 36.
    ASSERT_EQ(chunk.getSize(), 36u);
    const auto* b = static_cast<const unsigned char*>(chunk.getData());
    // Tags are stored as little-endian integers whose first character is the high byte.
    const std::vector<unsigned char> start(b, b + 16);
    EXPECT_EQ(start, (std::vector<unsigned char> { 'N', 'M', 'O', 'V', 1, 0, 0, 0, 0, 0, 0, 0, 'V', 'T', 'K', 'A' }));
}

TEST(RenderHostChunk, ModulesRoundTrip)
{
    const std::vector<std::string> ids { "tavrik", "lorrow", "moffra" };
    const auto chunk = HostChunk::withModules(ids);
    EXPECT_EQ(HostChunk::moduleIds(chunk), ids);
    // header 12 + records (id + zero + length) + AKTV 8 + BLKS 8 + 3*4 + AUSS 8 + 3*4
    EXPECT_EQ(chunk.getSize(), 12u + (7 + 4) + (7 + 4) + (7 + 4) + 8 + 8 + 12 + 8 + 12);
}

TEST(RenderHostChunk, RejectsOtherData)
{
    const char* samples[] = { "", "VOMN", "garbage that is long enough", "NMOV\x02\0\0\0\0\0\0\0" };
    for (const char* s : samples)
        EXPECT_FALSE(HostChunk::moduleIds(juce::MemoryBlock(s, std::strlen(s))).has_value()) << s;

    // A record that claims more bytes than there are.
    juce::MemoryBlock chunk;
    juce::MemoryOutputStream out(chunk, false);
    // The header is valid and announces one record, so only that record's length can cause the
    // refusal.
    out.writeInt(0x564f4d4e);
    out.writeInt(1);
    out.writeInt(1);
    out.writeString("tavrik");
    out.writeInt(1000);
    // Flushing trims the block to the 23 bytes written; the claimed 1000 then run past its end.
    out.flush();
    EXPECT_FALSE(HostChunk::moduleIds(chunk).has_value());
}

TEST(RenderHostChunk, ModuleListText)
{
    // Text after # is dropped, blanks are trimmed, empty lines give no entry, and order is kept.
    EXPECT_EQ(HostChunk::parseModuleList("# demo chain\ntavrik\n\n  lorrow   # reverb\n"),
              (std::vector<std::string> { "tavrik", "lorrow" }));
    EXPECT_TRUE(HostChunk::parseModuleList("# nothing\n").empty());
}
