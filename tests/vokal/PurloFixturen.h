#pragma once
// Small vocal sets for the purlo tests: a few steady tones of known note, vowel and singer,
// as set text and mono audio, written with the set file writer.
#include <filesystem>
#include <string>
#include <vector>
#include "vokal/purlo/PurloSatzDatei.h"

namespace vyxtest
{

struct KleinerSatz
{
    std::string json;
    std::vector<float> audio;
    std::vector<vyxquib::SatzTonEintrag> toene;
};

struct TonWunsch
{
    int note;
    int vokal = 0;
    int saenger = 0;
    int laenge = 24000;
    int klasse = -1;
};

// Sine tones (one per wish) laid out with 64-frame gaps, loop start at 55 %; rate is the
// rate the positions are written in ("sr"), the audio stays at 48 kHz unless umrechnen.
KleinerSatz kleinerSatz(const std::vector<TonWunsch>& toene, const std::vector<std::string>& saenger = { "a", "b", "c" },
                        int rate = 48000, double pegelDb = -12.0);

// The factory set folder of this build (VYXPURLO_WERKSATZ for the tests).
std::string werkOrdner();

// Sets an environment variable for the life of the object, then restores it.
struct Umgebung
{
    Umgebung(const char* name, const std::string& wert);
    ~Umgebung();
    const char* name;
    bool hatte = false;
    std::string vorher;
};

// An empty folder of the test's own under the temporary folder (emptied if it was there).
std::filesystem::path tempOrdner(const std::string& name);

} // namespace vyxtest
