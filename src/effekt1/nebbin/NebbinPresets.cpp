/*
 * Turns the compiled-in preset table into finished rows with a generated description, built on
 * first use and then handed out by reference. The texts live beside the rows in the same static
 * object.
 */
#include <charconv>
#include <string>
#include "Nebbin.h"

namespace vyxquib
{
namespace
{
struct NebbinPresetZeile
{
    const char* name;
    const char* kategorie;
    float werte[11];
};

#include "NebbinPresetTabelle.inc"

std::string zahl(float v)
{
    char puffer[32];
    // to_chars writes the shortest text that reads back as the same float, 0.5 as "0.5", and no
    // terminator, so the string is cut at r.ptr.
    auto r = std::to_chars(puffer, puffer + sizeof puffer, v);
    return std::string(puffer, r.ptr);
}

struct PresetListe
{
    std::string texte[72];
    NebbinPreset zeilen[72];

    PresetListe()
    {
        for (int i = 0; i < 72; ++i)
        {
            const auto& z = presetTabelle[i];
            const float* w = z.werte;
            std::string& t = texte[i];
            t = "Freeze " + zahl(w[0]) + " - Grid " + zahl(w[1]) + " - Glide " + zahl(w[2]) + " ms - Mix " + zahl(w[6]) + " %";
            if (w[7] == 0.0f) t += " - Lock off";
            if (w[8] == 1.0f) t += " - Hold on";
            auto& p = zeilen[i];
            p.name = z.name;
            p.kategorie = z.kategorie;
            // Taken only after the last append, which could still move the characters.
            p.beschreibung = t.c_str();
            for (int k = 0; k < 11; ++k) p.werte[k] = w[k];
        }
    }
};

// Built once per process on first use, shared by every instance.
const PresetListe& liste()
{
    static const PresetListe l;
    return l;
}
} // namespace

const NebbinPreset& NebbinPresets::zeile(int i) { return liste().zeilen[i]; }

} // namespace vyxquib
