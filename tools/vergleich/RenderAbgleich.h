#pragma once
// The shared step of the preset comparison tools: one preset's render is written to its raw
// file, or compared with the file written before, and the worst difference is kept.
#include <string>
#include <vector>

namespace vyxabgleich
{

class RenderAbgleich
{
public:
    // art is "schreiben" (write the renders) or "vergleichen" (compare with them).
    explicit RenderAbgleich(std::string art) : schreiben(art == "schreiben") {}

    // Writes or compares one render (left, right interleaved) under datei and prints the
    // line of that preset, named by name. Returns false only when a file cannot be written.
    bool preset(const std::string& datei, const std::vector<float>& neu, const std::string& name);

    // The largest difference seen, in dB re the render's RMS; below -1e8 when every
    // compared render was the same to the bit.
    double schlechteste() const { return schlechtesteDb; }
    // 1 when a file was missing or of another length.
    int fehler() const { return fehlendeZahl > 0 ? 1 : 0; }
    // Prints the closing line of a comparison ("<was>: all N presets the same to the bit"), or
    // how many references were missing.
    void abschluss(const std::string& was, int zahl) const;

private:
    bool schreiben;
    double schlechtesteDb = -1e9;
    int fehlendeZahl = 0;
};

} // namespace vyxabgleich
