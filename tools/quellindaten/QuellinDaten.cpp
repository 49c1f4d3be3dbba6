// Writes quellin's data file (quellin_daten.js): the global __QUELLIN with the parameter
// table, the scale library read from data/skalen.tsv and the factory presets read from
// their designed table, each preset's tracks encoded as the device's track texts.
//
//   vyx-quellin-daten <skalen.tsv> <quellin_parameter.tsv> <quellin_presets.tsv> <out file>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "../skalentsv/SkalenTsv.h"

using namespace vyxskalen;

namespace
{
// A character's position is its digit value: '0' is 0, 'A' 10, 'a' 36, '_' 62 and '.' 63. The
// order is part of the track text format, and the string must keep 64 characters because ziffern
// indexes it with six bits.
constexpr const char* alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_.";

struct Param
{
    std::string id, name, gruppe;
    double min = 0, max = 1, init = 0;
};

// One breakpoint of a track: t in beats, x the scale degree, y 1 while a note sounds and 0 where
// it ends. In flags, spurAusRezept writes 1 for a note start, 3 for a glide step and 0 for the
// closing point.
struct Punkt
{
    double t, x, y;
    int flags;
};

// n base-64 digits, most significant first; rounded, negative values 0, clamped to the digits.
std::string ziffern(double v, int n)
{
    long long w = std::llround(v);
    // The largest value n digits can hold, 4095 for two. Within it, 16 in two digits becomes "0G",
    // since 16 is 0 * 64 + 16.
    const long long grenze = (1LL << (6 * n)) - 1;
    w = w < 0 ? 0 : (w > grenze ? grenze : w);
    std::string s(static_cast<size_t>(n), '0');
    for (int i = n - 1; i >= 0; --i, w >>= 6)
        s[static_cast<size_t>(i)] = alphabet[w & 63];
    return s;
}

// The header is "M1", the length in quarter beats and the point count; seven characters follow per
// point. Time counts 192 steps per beat, and the degree is shifted by 16 and stored in sixteenths,
// so -16 is the lowest it can express. A note start at beat 0 on degree 0 gives "00040.1".
std::string spurText(double laenge, const std::vector<Punkt>& punkte)
{
    std::string s = "M1" + ziffern(laenge * 4, 2) + ziffern(static_cast<double>(punkte.size()), 2);
    for (const auto& p : punkte)
        s += ziffern(p.t * 192, 3) + ziffern(std::min(4095.0, std::max(0.0, (p.x + 16) * 16)), 2) + ziffern(p.y * 63, 1)
             + ziffern(p.flags, 1);
    return s;
}

// "L<beats> <degree>@<beat>:<length>[~<degree>] ..." as a track text; "" when malformed.
std::string spurAusRezept(const std::string& rezept, std::string& fehler)
{
    // A deliberately empty track: fehler stays untouched, so callers must test fehler and not the
    // returned text to detect a failure.
    if (rezept == "-")
        return "";
    const auto worte = teile(rezept, ' ');
    if (worte.empty() || worte[0].size() < 2 || worte[0][0] != 'L')
    {
        fehler = "track without L<beats>: " + rezept;
        return "";
    }
    const double laenge = std::strtod(worte[0].c_str() + 1, nullptr);
    struct Note { double t, l, d, ziel; bool gleitet; };
    std::vector<Note> noten;
    for (size_t i = 1; i < worte.size(); ++i)
    {
        Note n{};
        const std::string& w = worte[i];
        if (w.empty())
            continue;
        const size_t at = w.find('@'), dp = w.find(':');
        if (at == std::string::npos || dp == std::string::npos || dp < at)
        {
            fehler = "bad note '" + w + "'";
            return "";
        }
        n.d = std::strtod(w.substr(0, at).c_str(), nullptr);
        n.t = std::strtod(w.substr(at + 1, dp - at - 1).c_str(), nullptr);
        // Without '~' the length runs to the end of the word and the target equals the start
        // degree.
        const size_t tl = w.find('~');
        n.l = std::strtod(w.substr(dp + 1, tl == std::string::npos ? std::string::npos : tl - dp - 1).c_str(), nullptr);
        n.gleitet = tl != std::string::npos;
        n.ziel = n.gleitet ? std::strtod(w.substr(tl + 1).c_str(), nullptr) : n.d;
        // strtod gives 0 for text it can't read, so a missing length is refused here too. The
        // small tolerance lets a note end exactly on the track's end despite rounding in decimal
        // fractions.
        if (!(n.l > 0) || n.t < 0 || n.t + n.l > laenge + 1e-9)
        {
            fehler = "note '" + w + "' outside its track";
            return "";
        }
        noten.push_back(n);
    }
    std::vector<Punkt> punkte;
    for (size_t i = 0; i < noten.size(); ++i)
    {
        const Note& n = noten[i];
        punkte.push_back({n.t, n.d, 1.0, 1});
        if (n.gleitet)
        {
            // A glide is sampled eight times per beat, with at least one step so that the target
            // is always reached. Two beats from degree 0 to 4 give 16 points, each 0.25 higher,
            // the last exactly on the target.
            const int schritte = std::max(1, static_cast<int>(std::lround(n.l * 8)));
            for (int k = 1; k <= schritte; ++k)
                punkte.push_back({n.t + n.l * k / schritte, n.d + (n.ziel - n.d) * k / schritte, 1.0, 3});
        }
        // A note that starts where this one ends takes over directly, without a silent point
        // between them. Only the next note in recipe order is compared, as nothing sorts them:
        // "0@0:1 2@1:1" yields starts at 0 and 1 and one closing point at 2.
        const bool naechsteSchliesst = i + 1 < noten.size() && std::fabs(noten[i + 1].t - (n.t + n.l)) < 1e-6;
        if (!naechsteSchliesst)
            punkte.push_back({n.t + n.l, n.ziel, 0.0, 0});
    }
    return spurText(laenge, punkte);
}

// Rows with too few columns are dropped without a message, and an unreadable file gives an empty
// table; the row counts checked in main turn both into an error.
std::vector<std::vector<std::string>> tabelle(const std::string& pfad, size_t felder)
{
    std::ifstream in(pfad);
    std::vector<std::vector<std::string>> v;
    std::string zeile;
    while (std::getline(in, zeile))
    {
        if (zeile.empty() || zeile[0] == '#')
            continue;
        auto f = teile(zeile, '\t');
        if (f.size() >= felder)
            v.push_back(std::move(f));
    }
    return v;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        std::cerr << "usage: vyx-quellin-daten <skalen.tsv> <quellin_parameter.tsv> <quellin_presets.tsv> <out file>\n";
        return 2;
    }
    const auto skalen = skalenLesen(argv[1]);
    std::vector<Param> params;
    // The group is the sixth column of the table but the third member of Param, hence the index
    // order.
    for (const auto& f : tabelle(argv[2], 6))
        params.push_back({f[0], f[1], f[5], std::strtod(f[2].c_str(), nullptr), std::strtod(f[3].c_str(), nullptr),
                          std::strtod(f[4].c_str(), nullptr)});
    const auto presets = tabelle(argv[3], 9);
    // The exact counts catch lost or added rows before any output is built. Changing the number of
    // scales, parameters or presets means changing them here as well.
    if (skalen.size() != 409 || params.size() != 27 || presets.size() != 72)
    {
        std::cerr << "vyx-quellin-daten: " << skalen.size() << " scales, " << params.size() << " parameters, "
                  << presets.size() << " presets (409, 27 and 72 expected)\n";
        return 1;
    }
    const char* presetParameter[] = {"v_laenge", "v_grundton", "v_okt",    "v_skala",    "v_versatz",
                                     "v_weite",  "v_dehnen",   "v_richtung", "v_raster", "v_spiegel",
                                     "v_glaetten", "v_streuen", "v_fa",     "v_fb"};
    // The map points into params, so params must not grow or be reordered from here on. If an id
    // occurs twice, the later row wins.
    std::map<std::string, const Param*> nachId;
    for (const auto& p : params)
        nachId[p.id] = &p;

    std::string o = "// Generated by tools/quellindaten from data/skalen.tsv, scripts/quellin/quellin_parameter.tsv\n"
                    "// and the designed presets scripts/quellin/quellin_presets.tsv; edit those, not this file.\n"
                    "var __QUELLIN = {\n\"params\":[\n";
    for (size_t i = 0; i < params.size(); ++i)
    {
        const auto& p = params[i];
        o += "{\"id\":" + json(p.id) + ",\"name\":" + json(p.name) + ",\"min\":" + zahl(p.min) + ",\"max\":" + zahl(p.max)
             + ",\"init\":" + zahl(p.init) + ",\"gruppe\":" + json(p.gruppe) + (i + 1 < params.size() ? "},\n" : "}\n");
    }
    o += "],\n\"skalen\":" + skalenJson(skalen) + ",\n\"presets\":{\"std\":{";
    // The "std" object takes its values from the parameter table's init column, so a default is
    // changed there; this list only decides which ids appear and in what order.
    for (size_t i = 0; i < std::size(presetParameter); ++i)
    {
        const auto it = nachId.find(presetParameter[i]);
        if (it == nachId.end())
        {
            std::cerr << "vyx-quellin-daten: no parameter " << presetParameter[i] << "\n";
            return 1;
        }
        o += std::string(i ? "," : "") + json(presetParameter[i]) + ":" + zahl(it->second->init);
    }
    o += "},\"werk\":[\n";
    for (size_t i = 0; i < presets.size(); ++i)
    {
        // Columns 0 to 3 are copied as text, column 4 holds "id=value" words and columns 5 to 8
        // one track recipe each.
        const auto& f = presets[i];
        o += "{\"g\":" + json(f[0]) + ",\"ge\":" + json(f[1]) + ",\"n\":" + json(f[2]) + ",\"ne\":" + json(f[3]) + ",\"w\":{";
        bool erst = true;
        for (const auto& w : teile(f[4], ' '))
        {
            const size_t gl = w.find('=');
            // A word without '=' is mapped to end(), so it fails the same test as an unknown id.
            // That test must stay first in the condition below, because the range checks
            // dereference the iterator.
            const auto it = gl == std::string::npos ? nachId.end() : nachId.find(w.substr(0, gl));
            const double v = gl == std::string::npos ? 0 : std::strtod(w.c_str() + gl + 1, nullptr);
            if (it == nachId.end() || v < it->second->min || v > it->second->max)
            {
                std::cerr << "vyx-quellin-daten: preset " << f[3] << ": bad value '" << w << "'\n";
                return 1;
            }
            o += std::string(erst ? "" : ",") + json(it->second->id) + ":" + zahl(v);
            erst = false;
        }
        o += "},\"sp\":[";
        for (size_t k = 5; k < 9; ++k)
        {
            std::string fehler;
            const std::string t = spurAusRezept(f[k], fehler);
            if (!fehler.empty())
            {
                std::cerr << "vyx-quellin-daten: preset " << f[3] << ": " << fehler << "\n";
                return 1;
            }
            o += std::string(k > 5 ? "," : "") + json(t);
        }
        o += i + 1 < presets.size() ? "]},\n" : "]}\n";
    }
    o += "]}\n};\n";
    // The output is opened only once every preset has passed, so a rejected table leaves an
    // existing file as it was.
    std::ofstream aus(argv[4], std::ios::binary);
    aus << o;
    return aus.good() ? 0 : 1;
}
