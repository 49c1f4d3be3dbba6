/*
 * Builds throwaway files on disk so that tests read real input through the real loaders. The audio
 * path goes from float channels through a JUCE writer chosen by file extension. The other path
 * assembles a WAV header byte by byte and stores the raw bytes, so the header can disagree with
 * the content. Each file helper removes its target first and reports failure as false.
 */
#include "Fixturen.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <filesystem>
#include <system_error>

namespace bibtest
{

// Members are built in declaration order, so tmp has its folder before basis asks for the path.
TempOrdner::TempOrdner() : tmp("vyx-bibliothek"), basis(juce::String::fromUTF8(tmp.pfad().c_str())) {}

std::string TempOrdner::pfad(const std::string& name) const
{
    return basis.getFullPathName().toStdString() + "/" + name;
}

bool schreibeAudio(const juce::File& datei, const std::vector<std::vector<float>>& kanaele, double rate, int bits)
{
    juce::AudioFormatManager formate;
    formate.registerBasicFormats();
    auto* format = formate.findFormatForFileExtension(datei.getFileExtension());
    if (format == nullptr || kanaele.empty())
        return false;
    // FileOutputStream appends to an existing file, so an old one must go first.
    datei.deleteFile();
    auto* strom = new juce::FileOutputStream(datei);
    if (strom->failedToOpen())
    {
        delete strom;
        return false;
    }
    // Ogg's writer takes only its own rates and bit depths; the others take what is asked.
    const int qualitaet = format->getQualityOptions().isEmpty() ? 0 : format->getQualityOptions().size() / 2;
    // A format with a single bit depth overrides the requested one.
    if (format->getPossibleBitDepths().size() == 1)
        bits = format->getPossibleBitDepths()[0];
    std::unique_ptr<juce::AudioFormatWriter> schreiber(
        format->createWriterFor(strom, rate, unsigned(kanaele.size()), bits, {}, qualitaet));
    // The writer owns the stream only once it exists; on failure it is still ours to delete.
    if (!schreiber)
    {
        delete strom;
        return false;
    }
    // The first channel sets the length for all, so a shorter one would be read past its end.
    const int n = int(kanaele[0].size());
    std::vector<const float*> zeiger;
    for (auto& k : kanaele)
        zeiger.push_back(k.data());
    return schreiber->writeFromFloatArrays(zeiger.data(), int(zeiger.size()), n);
}

std::vector<float> sinus(int n, double hz, double rate, float pegel)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = pegel * float(std::sin(2.0 * 3.14159265358979323846 * hz * i / rate));
    return v;
}

namespace
{
// Low byte first, as RIFF wants: 0x01020304 becomes 04 03 02 01.
void u32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void u16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void tag(std::vector<uint8_t>& b, const char* t)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(t[i]));
}
} // namespace

std::vector<uint8_t> wavBytes(uint32_t rate, uint16_t kanaele, const std::vector<int16_t>& samples,
                              uint32_t datenGroesseAngabe)
{
    std::vector<uint8_t> b;
    tag(b, "RIFF");
    // Counts the real samples, so this size stays true while datenGroesseAngabe may lie.
    u32(b, uint32_t(36 + samples.size() * 2));
    tag(b, "WAVE");
    tag(b, "fmt ");
    u32(b, 16);
    u16(b, 1);
    u16(b, kanaele);
    u32(b, rate);
    // Multiplied in 64 bits, then cut to the 32-bit field; 44100 Hz stereo gives 176400.
    u32(b, uint32_t(uint64_t(rate) * kanaele * 2));
    u16(b, uint16_t(kanaele * 2));
    u16(b, 16);
    tag(b, "data");
    u32(b, datenGroesseAngabe);
    for (int16_t s : samples)
        u16(b, uint16_t(s));
    return b;
}

bool schreibeBytes(const juce::File& datei, const std::vector<uint8_t>& bytes)
{
    datei.deleteFile();
    return datei.replaceWithData(bytes.data(), bytes.size());
}

bool verknuepfe(const juce::File& link, const juce::File& ziel)
{
    // With an error_code the call reports failure here instead of throwing.
    std::error_code fehler;
    std::filesystem::create_directory_symlink(std::filesystem::u8path(ziel.getFullPathName().toStdString()),
                                              std::filesystem::u8path(link.getFullPathName().toStdString()), fehler);
    return !fehler;
}

} // namespace bibtest
