// Feeds thousands of mutated host and module chunks (deterministic seed) to the state
// loaders: none may crash, leak or leave the host inconsistent.
#include <gtest/gtest.h>
#include <random>
#include "TestKerne.h"
#include "host/OmnarelProcessor.h"
#include "host/VyxProcessor.h"

using namespace vyxvst;

namespace
{
// Returns an independent copy, so the bytes outlive the MemoryBlock; HostChunks needs this because
// its block dies with the inner scope.
std::vector<uint8_t> alsBytes(const juce::MemoryBlock& m)
{
    const auto* p = static_cast<const uint8_t*>(m.getData());
    return {p, p + m.getSize()};
}

// Applies one to four random edits in a row to its own copy, leaving the caller's base intact. The
// generator comes in by reference and keeps advancing, so a failing round can be replayed only by
// running the test from its seed. The result may equal the input or be empty.
std::vector<uint8_t> mutieren(std::vector<uint8_t> d, std::mt19937& zufall)
{
    std::uniform_int_distribution<int> art(0, 6);
    const int schritte = 1 + (int) (zufall() % 4);
    for (int s = 0; s < schritte; ++s)
    {
        // Read anew for each step, because the step before may have changed the length, even to 0.
        const size_t n = d.size();
        switch (art(zufall))
        {
            case 0:   // flip a byte
                if (n) d[zufall() % n] ^= (uint8_t) (1u << (zufall() % 8));
                break;
            case 1:   // cut
                if (n) d.resize(zufall() % n);
                break;
            case 2:   // overwrite an aligned word with an extreme value
                if (n >= 4)
                {
                    const int32_t werte[] = {-1, 0, 0x7fffffff, (int32_t) 0x80000000, 8, 9, 255, 0x10000};
                    const int32_t w = werte[zufall() % 8];
                    // Offsets are multiples of 4 with the whole word inside: n = 10 gives 0 or 4,
                    // so bytes 8 and 9 stay untouched.
                    const size_t at = (zufall() % (n / 4)) * 4;
                    std::memcpy(d.data() + at, &w, 4);
                }
                break;
            case 3:   // insert random bytes
            {
                const size_t at = n ? zufall() % n : 0;
                std::vector<uint8_t> neu(1 + zufall() % 16);
                for (auto& b : neu) b = (uint8_t) zufall();
                d.insert(d.begin() + (long) at, neu.begin(), neu.end());
                break;
            }
            case 4:   // drop a span
                if (n > 2)
                {
                    const size_t a = zufall() % n;
                    // Clamped to the tail, else the end iterator would pass the end: n = 10 and a
                    // = 8 leave at most 2 bytes.
                    const size_t l = std::min<size_t>(n - a, 1 + zufall() % 12);
                    d.erase(d.begin() + (long) a, d.begin() + (long) (a + l));
                }
                break;
            case 5:   // remove every zero terminator in a region
                // A start at 64 or beyond changes nothing, so only the first 64 bytes can lose
                // their zeros.
                for (size_t i = n ? zufall() % n : 0; i < n && i < 64; ++i)
                    if (d[i] == 0) d[i] = 'a';
                break;
            default:  // duplicate a span
                if (n > 4)
                {
                    const size_t a = zufall() % n;
                    const size_t l = std::min<size_t>(n - a, 1 + zufall() % 24);
                    // The span is copied out first: vector::insert must not be given iterators
                    // into the same vector.
                    std::vector<uint8_t> kopie(d.begin() + (long) a, d.begin() + (long) (a + l));
                    d.insert(d.begin() + (long) a, kopie.begin(), kopie.end());
                }
                break;
        }
    }
    return d;
}
} // namespace

TEST(ZustandFuzz, HostChunks)
{
    vyxtest::testModuleRegistrieren();
    std::vector<uint8_t> basis;
    {
        OmnarelProcessor h;
        for (const char* k : {"fronwy", "sefiro", "tavrik", "lorrow"})
            ASSERT_TRUE(h.fuegeEin(k, -1));
        h.setzeAus(2, true);
        juce::MemoryBlock m;
        h.getStateInformation(m);
        basis = alsBytes(m);
    }
    std::mt19937 zufall(20261215);
    // One host takes all chunks, so each load also meets whatever the previous one left behind.
    OmnarelProcessor host;
    host.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> b(2, 64);
    for (int runde = 0; runde < 1000; ++runde)
    {
        const auto chunk = mutieren(basis, zufall);
        host.setStateInformation(chunk.data(), (int) chunk.size());
        ASSERT_LE(host.modulAnzahl(), 8);
        bool belegt[8] = {};
        for (int i = 0; i < host.modulAnzahl(); ++i)
        {
            const int blk = host.modulBlock(i);
            // Has to stop the test before blk indexes belegt. Modules may use blocks in any order
            // but share none: 3, 0, 3 fails at the third.
            ASSERT_TRUE(blk >= 0 && blk < 8);
            ASSERT_FALSE(belegt[blk]);
            belegt[blk] = true;
        }
        if (runde % 50 == 0)
        {
            juce::MidiBuffer m;
            host.processBlock(b, m);
            for (int i = 0; i < 64; ++i)
                ASSERT_TRUE(std::isfinite(b.getSample(0, i)));
        }
    }
    // Bounded chunks of pure noise, too.
    for (int runde = 0; runde < 500; ++runde)
    {
        // At least 12 bytes, so the eight fixed ones fit and 4 to 203 random ones follow. Nothing
        // is asserted here: the loop passes if each load returns.
        std::vector<uint8_t> rauschen(12 + zufall() % 200);
        for (auto& x : rauschen) x = (uint8_t) zufall();
        const uint8_t kopf[] = {0x4E, 0x4D, 0x4F, 0x56, 1, 0, 0, 0};
        std::copy(std::begin(kopf), std::end(kopf), rauschen.begin());
        host.setStateInformation(rauschen.data(), (int) rauschen.size());
    }
}

TEST(ZustandFuzz, ModulChunks)
{
    GeraetInfo info;
    info.kennung = "sefiro";
    info.anzeigeName = "S";
    info.kernFabrik = [] { return std::make_unique<vyxtest::SinusKern>(nullptr, true); };
    VyxProcessor quelle(info);
    quelle.setzeParameterWert(2, 5.0f, false);
    juce::MemoryBlock m;
    quelle.getStateInformation(m);
    const auto basis = alsBytes(m);
    std::mt19937 zufall(7);
    VyxProcessor ziel(info);
    for (int runde = 0; runde < 3000; ++runde)
    {
        const auto chunk = mutieren(basis, zufall);
        ziel.setStateInformation(chunk.data(), (int) chunk.size());
        // The words -1 and 0x7fffffff that mutieren writes are NaNs when read as a float, so the
        // loader has to keep them out of the parameters.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(std::isfinite(ziel.parameterWert(i)));
        ASSERT_GE(ziel.uiGroesse.load(), 50);
        ASSERT_LE(ziel.uiGroesse.load(), 200);
        ASSERT_GE(ziel.kanalParam->getIndex(), 0);
        ASSERT_LE(ziel.kanalParam->getIndex(), 3);
    }
}
