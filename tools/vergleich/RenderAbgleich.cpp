#include "RenderAbgleich.h"
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vyxabgleich
{

bool RenderAbgleich::preset(const std::string& datei, const std::vector<float>& neu, const std::string& name)
{
    if (schreiben)
    {
        // The folder is made here, so a first reference needs no mkdir beforehand.
        std::error_code fehlerCode;
        std::filesystem::create_directories(std::filesystem::path(datei).parent_path(), fehlerCode);
        std::ofstream o(datei, std::ios::binary);
        o.write((const char*) neu.data(), (std::streamsize) (neu.size() * sizeof(float)));
        if (!o) return std::fprintf(stderr, "cannot write %s\n", datei.c_str()), false;
        return true;
    }
    std::vector<float> alt(neu.size());
    std::ifstream i(datei, std::ios::binary);
    i.read((char*) alt.data(), (std::streamsize) (alt.size() * sizeof(float)));
    if (!i || i.peek() != EOF)
    {
        std::fprintf(stderr, "%s: missing or of another length\n", datei.c_str());
        ++fehlendeZahl;
        return true;
    }
    double quadrate = 0.0, spitze = 0.0;
    for (size_t j = 0; j < alt.size(); ++j)
    {
        quadrate += (double) alt[j] * alt[j];
        spitze = std::fmax(spitze, std::fabs((double) neu[j] - alt[j]));
    }
    const double rms = std::sqrt(quadrate / (double) alt.size());
    const double db = spitze == 0.0 ? -1e9 : 20.0 * std::log10(spitze / std::fmax(rms, 1e-30));
    schlechtesteDb = std::fmax(schlechtesteDb, db);
    if (spitze == 0.0) std::printf("same      %s\n", name.c_str());
    else std::printf("%6.1f dB  %s\n", db, name.c_str());
    return true;
}

void RenderAbgleich::abschluss(const std::string& was, int zahl) const
{
    if (schreiben) return;
    // A missing reference must never read as a match.
    if (fehlendeZahl > 0)
        std::printf("%s: %d of %d reference renders missing or of another length, nothing compared for them\n",
                    was.c_str(), fehlendeZahl, zahl);
    else if (schlechtesteDb < -1e8) std::printf("%s: all %d presets the same to the bit\n", was.c_str(), zahl);
    else std::printf("%s: worst difference %.1f dB re RMS over %d presets\n", was.c_str(), schlechtesteDb, zahl);
}

} // namespace vyxabgleich
