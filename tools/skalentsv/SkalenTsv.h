#pragma once
// The scale table data/skalen.tsv as the data tools read it, and the scale library they
// write from it: each scale's degrees in cents above the root (rising, the period last),
// its category (0..10) and a description from the table's source column. Shared by the
// tools that write a device's data file, so the scales are read and written one way.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vyxskalen
{
struct Skala
{
    int index = 0;
    std::string name, quelle;
    int kat = 7;
    double periode = 1200.0;
    std::vector<double> cent;   // above the root, rising, the period last
};

inline std::string zahl(double x)
{
    if (std::fabs(x - std::round(x)) < 1e-9 && std::fabs(x) < 1e15)
        return std::to_string(static_cast<long long>(std::llround(x)));
    char puffer[64];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::general, 10);
    return std::string(puffer, r.ptr);
}

inline std::string json(const std::string& s)
{
    std::string o = "\"";
    for (unsigned char c : s)
    {
        if (c == '"' || c == '\\')
            o += '\\', o += static_cast<char>(c);
        else if (c == '\n')
            o += "\\n";
        else if (c < 0x20)
            o += ' ';
        else
            o += static_cast<char>(c);
    }
    return o + "\"";
}

inline std::vector<std::string> teile(const std::string& s, char t)
{
    std::vector<std::string> v;
    std::string w;
    std::istringstream in(s);
    while (std::getline(in, w, t))
        v.push_back(w);
    if (!s.empty() && s.back() == t)
        v.emplace_back();
    return v;
}

// The eleven categories of the scale library and their texts (designed).
// ---- scales ---------------------------------------------------------------------------

inline const char* katNamen[11] = {"Classical (12 tones · exact)",
                            "World (gamelan · raga · maqam …)",
                            "Antiquity (Greek genera)",
                            "Historical (meantone · well-tempered · Pythagorean)",
                            "Equal (n-EDO and subsets)",
                            "Just (harmonics · just intonation)",
                            "Modern (regular temperaments · MOS · hobbits)",
                            "Other",
                            "Strange sound (harmonics 7·11·13 · Bohlen-Pierce)",
                            "Constructions (computed from formulas)",
                            "Scale Omnarel (scale families)"};
inline const char* katTexte[11] = {
    "Modes and scales of the twelve equal semitones.",
    "Tunings of gamelan, raga and maqam traditions, as measured or handed down.",
    "The genera of the Greek tetrachords in their historical tunings.",
    "Meantone, well-tempered and Pythagorean tunings of the keyboard era.",
    "Equal divisions of the octave and other intervals, and scales taken from them.",
    "Scales of pure ratios: harmonic series, just intonation.",
    "Regular temperaments and the moment-of-symmetry scales they generate.",
    "Scales that fit no other group.",
    "Harmonics 7, 11 and 13, and the Bohlen-Pierce tritave scales.",
    "Scales computed from ratios and formulas: series, diamonds, product sets, MOS chains.",
    "Chord and mode families of the scale browser.",
};

inline std::vector<Skala> skalenLesen(const std::string& pfad)
{
    std::ifstream in(pfad);
    std::vector<Skala> v;
    std::string zeile;
    while (std::getline(in, zeile))
    {
        if (zeile.empty() || zeile[0] == '#')
            continue;
        const auto f = teile(zeile, '\t');
        if (f.size() < 4)
            continue;
        Skala s;
        s.index = std::atoi(f[0].c_str());
        s.name = f[1];
        s.periode = std::strtod(f[2].c_str(), nullptr);
        s.quelle = f.size() > 4 ? f[4] : "";
        s.kat = f.size() > 5 && !f[5].empty() ? std::clamp(std::atoi(f[5].c_str()), 0, 10) : 7;
        for (const auto& w : teile(f[3], ' '))
            if (!w.empty())
            {
                const double c = std::strtod(w.c_str(), nullptr);
                if (c > 1e-9 && c < s.periode - 1e-9)
                    s.cent.push_back(c);
            }
        std::sort(s.cent.begin(), s.cent.end());
        s.cent.erase(std::unique(s.cent.begin(), s.cent.end()), s.cent.end());
        s.cent.push_back(s.periode);
        v.push_back(std::move(s));
    }
    return v;
}

// The scale library as JSON: {"skalen":[{"n","k","c","b"}, one a line],"kategorien":[..],"katinfo":[..]}.
inline std::string skalenJson(const std::vector<Skala>& skalen)
{
    std::string o = "{\"skalen\":[\n";
    for (size_t i = 0; i < skalen.size(); ++i)
    {
        const auto& s = skalen[i];
        o += "{\"n\":" + json(s.name) + ",\"k\":" + std::to_string(s.kat) + ",\"c\":[";
        for (size_t k = 0; k < s.cent.size(); ++k) o += (k ? "," : "") + zahl(s.cent[k]);
        o += "],\"b\":" + json(s.quelle.empty() ? "" : "Tuning: " + s.quelle + ".") + (i + 1 < skalen.size() ? "},\n" : "}\n");
    }
    o += "],\"kategorien\":[";
    for (int k = 0; k < 11; ++k) o += std::string(k ? "," : "") + json(katNamen[k]);
    o += "],\"katinfo\":[";
    for (int k = 0; k < 11; ++k) o += std::string(k ? "," : "") + json(katTexte[k]);
    return o + "]}";
}

} // namespace vyxskalen
