#pragma once
// User audio for the sample-playing modules: which files count as audio, decoding a file
// whole into 48 kHz float channels, the built-in fallback sample and the per-user folder.
// Everything here may run on any thread but takes long: call it from loader threads,
// never from the audio thread.
#include "host/SampleDaten.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
class AudioFormatManager;
class AudioFormatReader;
}

namespace vyxbib
{

// One loaded file. The view `daten` points into the record itself, so a record is held
// by pointer and never copied or moved while an engine reads it.
struct GeladeneDatei
{
    std::vector<float> links;
    std::vector<float> rechts;
    SampleDaten daten;
    std::string name;

    GeladeneDatei();
    GeladeneDatei(const GeladeneDatei&) = delete;
    GeladeneDatei& operator=(const GeladeneDatei&) = delete;
};

// Longest source (and converted) length in samples a load accepts.
constexpr int64_t maxFrames = int64_t(1) << 28;
// Source rates outside this range are refused as a broken header.
constexpr double minRate = 1000.0;
constexpr double maxRate = 1536000.0;

// False when a reader's header claims more frames than a file of dateiBytes can hold;
// readers would pad such a claim with zeros.
bool laengePlausibel(const juce::AudioFormatReader& leser, int64_t frames, int64_t dateiBytes);

// True for the extensions .wav .aif .aiff .flac .mp3 .ogg .m4a .caf (any case) of the
// last path component; a leading dot does not start an extension.
bool istAudioDatei(const std::string& pfad);

// A decoder for the file at pfad, opened by its bytes (a name that is no UTF-8 opens like
// any other) with the first format of formate that claims its extension; null when none
// reads it. dateiBytes (may be null) receives the file's size.
std::unique_ptr<juce::AudioFormatReader> leserOeffnen(juce::AudioFormatManager& formate, const std::string& pfad,
                                                      int64_t* dateiBytes = nullptr);

// Decodes the file at pfad (UTF-8 or any other bytes) into ziel at 48 kHz, at most two channels, mono mixed
// when asked. False, with ziel untouched, for a missing file, a folder, an undecodable or
// empty file, a refused header or a length that cannot be held.
bool audioDateiLaden(GeladeneDatei& ziel, const std::string& pfad, bool mono);
// How a load converts other rates to 48 kHz: the 201-tap windowed sinc that playback hears,
// or a 32-tap one for measurements only (several times faster, the same band to about 19 kHz).
enum class Wandlung { sinc, kurz };

// As above, but decodes only the first `hoechstens` samples at 48 kHz (all when negative) and
// reports the whole file's length in s from its header; regular files only.
bool audioDateiLaden(GeladeneDatei& ziel, const std::string& pfad, bool mono, int64_t hoechstens, double* quellSekunden,
                     Wandlung wandlung = Wandlung::sinc);
// The short conversion: anzahl outputs at source positions j x schritt (inputs outside
// 0..einAnzahl count as 0), Kaiser-windowed sinc of 32 taps in 512 phases.
void kurzWandeln(double schritt, const float* ein, int64_t einAnzahl, float* aus, int64_t anzahl);

// Fills links, daten and name of a new record with the six-second fallback sample
// "(eingebaut)": twelve wobbling partials on 110 Hz plus a little noise, peak 0.7.
void eingebautesSample(GeladeneDatei& ziel);

// The user's application-data folder followed by "/VYX" (UTF-8, not created).
std::string benutzerOrdner();
// Where the library's scanner writes the sample index: benutzerOrdner() + "/Grebbin/Index".
std::string sampleIndexOrdner();
// The older index folder read when the first has none: $HOME + "/Library/Application Support/VYXS/Nolm".
std::string nolmIndexOrdner();

} // namespace vyxbib
