#pragma once
// Parsed lyrics: up to 64 syllables, each already rendered as the timed target frames
// the formant voice moves through. Filled on a non-audio thread, read by the engine.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vyxquib
{

constexpr int silbenMax = 64;
constexpr int silbenBlockFloats = 256;
constexpr int rahmenMax = 7;
constexpr int rahmenFloats = 32;
constexpr int rahmenAnfang = 8;   // float of frame 0 in a block

// One syllable: float 0 onset frame count, float 1 coda frame count, frames from float 8.
struct SilbenBlock
{
    float w[silbenBlockFloats];
};

struct SilbenPuffer
{
    SilbenBlock silben[silbenMax];
    int32_t anzahl = 0;       // 1..64 after a fill
    uint8_t ueberlauf = 0;    // 1 when the text gave more than 64 syllables
    std::string text;         // the text in use, normalised
};
static_assert(sizeof(SilbenBlock) == silbenBlockFloats * sizeof(float));

// One syllable between text and frames.
struct Silbe
{
    std::vector<char32_t> anlaut;
    std::vector<char32_t> auslaut;
    char32_t kernlaut = 0;     // 0: the empty (silent) syllable
    char32_t gleitlaut = 0;
    uint8_t stimmhaft = 0;     // 0: voiced coda obstruents are devoiced
};

// The lyrics used when a text yields nothing singable.
constexpr const char* standardLiedtext = "do re mi fa so la ti do";

// Parses text (UTF-8, repaired where malformed) into puffer; always at least one syllable.
void silbenPufferFuellen(std::string_view text, SilbenPuffer& puffer);

// Appends the syllables of a normalised text; false when the text is unusable.
bool liedtextZerlegen(const std::u32string& text, std::vector<Silbe>& silben);

// UTF-8 bytes to code points, each error one U+FFFD.
std::u32string utf8Lesen(std::string_view bytes);

// Code points to UTF-8.
std::string utf8Schreiben(const std::u32string& text);

} // namespace vyxquib
