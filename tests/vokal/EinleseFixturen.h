#pragma once
// Sung recordings for the import tests, made here: a glottal pulse train at a note's
// frequency through the formants of a vowel, consonant bursts before vowels, silences
// between notes, written as 16-bit WAV at any rate and channel count.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vyxtest
{

// Reference formants (F1, F2) of the vowels "u", "o", "a", "e", "i" for low voices.
struct Formanten
{
    double f1, f2;
};
Formanten vokalFormanten(int vokal, bool hoch);

// A steady sung note at 48 kHz: amplitude about 0.5 at its peak, 10 ms fades.
std::vector<float> gesungenerTon(int note, int vokal, double sekunden, uint32_t seed = 1, double rate = 48000.0);
// A burst of white noise (hissing if hoch) of the given length, amplitude pegel.
std::vector<float> rauschStoss(double sekunden, double pegel, bool hoch, uint32_t seed = 7, double rate = 48000.0);
std::vector<float> stille(double sekunden, double rate = 48000.0);
void anhaengen(std::vector<float>& a, const std::vector<float>& b);

// 16-bit PCM; with two channels the second is the first (or its negation if gegenphasig).
void wavDateiSchreiben(const std::filesystem::path& p, const std::vector<float>& x, uint32_t rate, int kanaele = 1,
                       bool gegenphasig = false);

// A small folder of sung notes: two 48 kHz singers (one with consonants before its notes)
// and one 44.1 kHz stereo file; notes 57, 60 and 64 in several vowels.
void gesungenerOrdner(const std::filesystem::path& ordner);

} // namespace vyxtest
