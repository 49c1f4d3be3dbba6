#pragma once
// The import's first stage and the signal routines its later stages share: the folder walk,
// decoding one file to mono at 48 kHz, the rational resampler with its per-thread filters,
// the radix-2 FFT and the median. Import thread only; nothing here touches the audio thread.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace juce
{
class AudioFormatManager;
}

namespace vyxquib
{

// Thrown when the running import's cancel flag is found set.
struct Abbruch
{
};

// The running import's cancel flag on this (the import's) thread; null outside a run.
extern thread_local const std::atomic<bool>* laufAbbruch;

// Throws Abbruch when laufAbbruch is set and its flag is true.
void abbruchPruefen();

// Files larger than this are refused as "unreadable" before a decoder sees them: a header
// may claim any length, and a reader would otherwise map or scan gigabytes.
constexpr int64_t einleseHoechstBytes = int64_t(1) << 30;

// Appends the accepted audio files below ordner, sorted by byte name, depth first. A folder
// reached again (same device and inode, say through a link back up) is not walked twice.
void audioDateienSammeln(const std::filesystem::path& ordner, std::vector<std::string>& dateien);
// The path as UTF-8 text.
std::string pfadText(const std::filesystem::path& p);
// Decodes pfad to mono at 48 kHz; std::runtime_error "unreadable" or "no audio frames".
std::vector<float> dateiMonoLesen(juce::AudioFormatManager& formate, const std::string& pfad);

// Polyphase rational resampling from quellRate to zielRate, centred, zeros beyond the edges.
std::vector<double> rateWandeln(const double* ein, int64_t anzahl, int64_t zielRate, int64_t quellRate,
                                int32_t halbeLaenge, double beta, double grenze);
std::vector<double> rateWandeln(const float* ein, int64_t anzahl, int64_t zielRate, int64_t quellRate,
                                int32_t halbeLaenge, double beta, double grenze);
// The cached Kaiser-windowed sinc of one conversion (at most seven kept per thread).
const std::vector<double>& wandlerFilter(int64_t L, int64_t M, int32_t halbeLaenge, double beta, double grenze);
// For tests: the number of filters this thread holds.
size_t wandlerFilterAnzahl();

double besselI0(double x);
// In-place forward transform (no scaling); n a power of two.
void fftRadix2(double* re, double* im, int32_t n);
// In-place inverse with 1/n scaling.
void fftInvers(double* re, double* im, int32_t n);
// NaN for no values.
double median(std::vector<double> werte);

} // namespace vyxquib
