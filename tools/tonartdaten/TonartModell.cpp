#include "TonartModell.h"

#include "Bytes.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace tonart
{

const std::array<const char*, modellBaender> modellBandNamen = {
    "sal",         "salb",         "salm",        "sal_anf",      "sal_end", "bass_anf",
    "bass_end",    "wurzel",       "akk_dur",     "akk_moll",     "akk_dur_anf", "akk_moll_anf",
    "akk_dur_end", "akk_moll_end", "f0",          "f0_anf",       "f0_end"};

namespace
{

constexpr int reihen = modellVerdeckt;

double zahl(const std::string& s, int zeile)
{
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        throw std::runtime_error("line " + std::to_string(zeile) + ": not a number: " + s);
    return v;
}

int bandIndex(const std::string& name, int zeile)
{
    for (int i = 0; i < modellBaender; ++i)
        if (name == modellBandNamen[static_cast<size_t>(i)])
            return i;
    throw std::runtime_error("line " + std::to_string(zeile) + ": unknown profile " + name);
}

int netzIndex(const std::string& s, int zeile)
{
    const double n = zahl(s, zeile);
    if (n < 0 || n >= modellNetze || n != std::floor(n))
        throw std::runtime_error("line " + std::to_string(zeile) + ": no network " + s);
    return static_cast<int>(n);
}

} // namespace

ProfilTabelle profileLesen(const std::string& text)
{
    ProfilTabelle t;
    std::istringstream ein(text);
    std::string zeile;
    int nr = 0;
    while (std::getline(ein, zeile))
    {
        ++nr;
        std::istringstream z(zeile);
        std::vector<std::string> teile;
        for (std::string w; z >> w;)
            teile.push_back(w);
        if (teile.empty() || teile[0][0] == '#')
            continue;
        if (teile[0] == "netz" && teile.size() == 7 && teile[2] == "staerke" && teile[4] == "mbias")
        {
            NetzArt& a = t.netze[static_cast<size_t>(netzIndex(teile[1], nr))];
            a.staerke = zahl(teile[3], nr);
            a.mbiasDur = zahl(teile[5], nr);
            a.mbiasMoll = zahl(teile[6], nr);
        }
        else if (teile[0] == "profil" && teile.size() == 18 && (teile[3] == "lin" || teile[3] == "wurzel") &&
                 (teile[5] == "dur" || teile[5] == "moll"))
        {
            Profil p;
            p.netz = netzIndex(teile[1], nr);
            p.band = bandIndex(teile[2], nr);
            p.wurzel = teile[3] == "wurzel";
            p.gewicht = zahl(teile[4], nr);
            p.modus = teile[5] == "moll" ? 1 : 0;
            for (size_t j = 0; j < 12; ++j)
                p.werte[j] = zahl(teile[6 + j], nr);
            t.profile.push_back(p);
        }
        else
            throw std::runtime_error("line " + std::to_string(nr) + ": malformed");
    }
    return t;
}

std::vector<float> netzGewichte(const ProfilTabelle& t, int netz)
{
    std::vector<double> w0(static_cast<size_t>(reihen * modellEingaenge)), w3(static_cast<size_t>(reihen * reihen)),
        w5(static_cast<size_t>(2 * reihen));
    int einheit = 0;
    for (const Profil& p : t.profile)
    {
        if (p.netz != netz)
            continue;
        if (einheit + 2 > reihen)
            throw std::runtime_error("more than 128 profiles in network " + std::to_string(netz));
        // Centred and of unit length, so a flat profile scores zero and bands compare by weight.
        double mittel = 0, norm = 0;
        for (double v : p.werte)
            mittel += v / 12;
        for (double v : p.werte)
            norm += (v - mittel) * (v - mittel);
        norm = std::sqrt(norm);
        if (norm <= 0)
            throw std::runtime_error("a flat profile in network " + std::to_string(netz));
        const int spalte = (p.wurzel ? 12 * modellBaender : 0) + 12 * p.band;
        for (int j = 0; j < 12; ++j)
        {
            const double v = (p.werte[static_cast<size_t>(j)] - mittel) / norm;
            w0[static_cast<size_t>(einheit * modellEingaenge + spalte + j)] = v;
            w0[static_cast<size_t>((einheit + 1) * modellEingaenge + spalte + j)] = -v;
        }
        const size_t plus = static_cast<size_t>(2 * p.modus), minus = plus + 1;
        w3[plus * reihen + static_cast<size_t>(einheit)] = p.gewicht;
        w3[plus * reihen + static_cast<size_t>(einheit + 1)] = -p.gewicht;
        w3[minus * reihen + static_cast<size_t>(einheit)] = -p.gewicht;
        w3[minus * reihen + static_cast<size_t>(einheit + 1)] = p.gewicht;
        einheit += 2;
    }
    const double s = t.netze[static_cast<size_t>(netz)].staerke;
    for (size_t m = 0; m < 2; ++m)
    {
        w5[m * reihen + 2 * m] = s;
        w5[m * reihen + 2 * m + 1] = -s;
    }

    std::vector<float> aus;
    aus.reserve(173852);
    auto anhaengen = [&](const std::vector<double>& v) {
        for (double x : v)
            aus.push_back(static_cast<float>(x));
    };
    auto nullen = [&](size_t n) { aus.insert(aus.end(), n, 0.0f); };
    anhaengen(w0);
    nullen(reihen);
    anhaengen(w3);
    nullen(reihen);
    anhaengen(w5);
    nullen(2);
    nullen(24);
    aus.push_back(static_cast<float>(t.netze[static_cast<size_t>(netz)].mbiasDur));
    aus.push_back(static_cast<float>(t.netze[static_cast<size_t>(netz)].mbiasMoll));
    return aus;
}

std::string modellDatei(const ProfilTabelle& t)
{
    std::string kopf = "{\"baender\": [";
    for (int i = 0; i < modellBaender; ++i)
        kopf += std::string(i ? ", \"" : "\"") + modellBandNamen[static_cast<size_t>(i)] + "\"";
    kopf += "], \"netze\": 5, \"reihenfolge\": [\"f_0_weight\", \"f_0_bias\", \"f_3_weight\", \"f_3_bias\", "
            "\"f_5_weight\", \"f_5_bias\", \"bias\", \"mbias\"], \"in\": 419, \"hid\": 256}";
    if (kopf.size() != static_cast<size_t>(modellKopfLaenge))
        throw std::runtime_error("model header of the wrong length");
    std::string aus;
    u32Anhaengen(aus, modellKopfLaenge);
    aus += kopf;
    for (int n = 0; n < modellNetze; ++n)
        for (float f : netzGewichte(t, n))
            floatAnhaengen(aus, f);
    return aus;
}

} // namespace tonart
