#pragma once
// Fixtures of the sample-library tests: a temporary folder per test, audio files written
// by JUCE's own writers, hand-made WAV headers and the byte-level helpers to spoil them.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <string>
#include <vector>
#include "support/TempOrdner.h"

namespace bibtest
{

// A fresh folder of its own (tests/support/TempOrdner.h) as the framework names files.
class TempOrdner
{
public:
    TempOrdner();

    const juce::File& ordner() const { return basis; }
    // UTF-8 path of a child (which need not exist).
    std::string pfad(const std::string& name) const;

private:
    vyxtest::TempOrdner tmp;
    juce::File basis;
};

// Writes the channels (all equally long) at rate with the writer of the file's extension
// (wav, aif/aiff, flac, ogg); false when no writer could be made.
bool schreibeAudio(const juce::File& datei, const std::vector<std::vector<float>>& kanaele, double rate,
                   int bits = 16);

// A sine of n samples.
std::vector<float> sinus(int n, double hz, double rate, float pegel = 0.5f);

// A canonical 16-bit PCM WAV built by hand, so the header fields can lie: the declared
// rate, channel count and data size are written as given, followed by the sample bytes.
std::vector<uint8_t> wavBytes(uint32_t rate, uint16_t kanaele, const std::vector<int16_t>& samples,
                              uint32_t datenGroesseAngabe);

// Writes bytes to a file; false on failure.
bool schreibeBytes(const juce::File& datei, const std::vector<uint8_t>& bytes);

// Creates a symbolic link ziel -> von; false where links cannot be made.
bool verknuepfe(const juce::File& link, const juce::File& ziel);

} // namespace bibtest
