/*
 * Turns the preset text into the rows that the engine and the kernel read. Each line has the form
 * name|category|id=value id=value; it starts from the parameter defaults, and its tokens overwrite
 * single values. Unreadable lines and tokens are counted and skipped, so parsing goes on to the
 * end of the text.
 */
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
#include "LorrowParameter.h"
#include "modul/TextZahl.h"

namespace vyxquib
{
namespace
{
#include "LorrowPresets.inc"

// Parsed as double, then rounded to float: the stored values depend on that order.
bool zahl(std::string_view s, float& aus)
{
    double v = 0;
    if (!zahlLesen(s, v)) return false;
    aus = (float) v;
    return true;
}

bool gespeichert(int zeile)   // "limit" and "follow" are never part of a preset
{
    const char* id = lorrowParameter()[zeile].info.id;
    // Must refuse exactly 31 - 29 = 2 rows, or the fixed stride of lorrowPresetPaare would miss
    // the start of each preset's pairs.
    return std::strcmp(id, "limit") != 0 && std::strcmp(id, "follow") != 0;
}

// Owns all preset data: zeilen points into the other three vectors, so these must not change once
// it is filled.
struct PresetSpeicher
{
    std::vector<std::string> namen, kategorien;
    std::vector<LorrowPresetPaar> paare;   // lorrowPresetPaare per row
    std::vector<LorrowPreset> zeilen;
    int fehler = 0;

    PresetSpeicher()
    {
        const LorrowParam* p = lorrowParameter();
        std::string_view text(lorrowPresetText);
        std::vector<float> werte(lorrowParamZahl);
        size_t a = 0;
        while (a < text.size())
        {
            size_t b = text.find('\n', a);
            if (b == std::string_view::npos) b = text.size();
            const std::string_view zeile = trimmen(text.substr(a, b - a));
            a = b + 1;
            if (zeile.empty() || zeile.front() == '#') continue;
            const size_t t1 = zeile.find('|');
            const size_t t2 = t1 == std::string_view::npos ? t1 : zeile.find('|', t1 + 1);
            // A line with fewer than two bars yields no preset, so those after it move up one
            // index.
            if (t2 == std::string_view::npos) { ++fehler; continue; }
            for (int i = 0; i < lorrowParamZahl; ++i) werte[(size_t) i] = p[i].info.standard;
            std::string_view rest = zeile.substr(t2 + 1);
            while (!rest.empty())
            {
                rest = trimmen(rest);
                const size_t ende = std::min(rest.find(' '), rest.size());
                const std::string_view tok = rest.substr(0, ende);
                rest.remove_prefix(ende);
                if (tok.empty()) continue;
                const size_t gleich = tok.find('=');
                int index = -1;
                float v = 0;
                if (gleich != std::string_view::npos)
                    for (int i = 0; i < lorrowParamZahl; ++i)
                        if (tok.substr(0, gleich) == p[i].info.id && gespeichert(i)) index = i;
                // Either failure leaves the default in place: "limit=1" counts one error and
                // changes nothing. When an id is repeated, its last readable value wins.
                if (index < 0 || !zahl(tok.substr(gleich + 1), v)) { ++fehler; continue; }
                werte[(size_t) index] = v;
            }
            namen.emplace_back(trimmen(zeile.substr(0, t1)));
            kategorien.emplace_back(trimmen(zeile.substr(t1 + 1, t2 - t1 - 1)));
            for (int i = 0; i < lorrowParamZahl; ++i)
                if (gespeichert(i)) paare.push_back({i, werte[(size_t) i]});
        }
        // A short table still hands out lorrowPresetZahl rows: missing ones are defaults.
        while ((int) namen.size() < lorrowPresetZahl)
        {
            // A bad line in a table of exactly 75 thus counts twice, once for itself and once for
            // the row it leaves missing.
            ++fehler;
            namen.emplace_back("Default");
            kategorien.emplace_back("Clean");
            for (int i = 0; i < lorrowParamZahl; ++i)
                if (gespeichert(i)) paare.push_back({i, p[i].info.standard});
        }
        // Pointers are taken only now, since growing vectors move their contents. Preset 2 starts
        // at pair 2 * 29 = 58; lines beyond the 75th are parsed but get no row.
        for (int r = 0; r < lorrowPresetZahl; ++r)
            zeilen.push_back({namen[(size_t) r].c_str(), kategorien[(size_t) r].c_str(),
                              paare.data() + (size_t) r * lorrowPresetPaare, lorrowPresetPaare});
    }
};

const PresetSpeicher& speicher()
{
    // The K_lorrow constructor already asks for presets, so the parse is done by the time a kernel
    // exists.
    static const PresetSpeicher s;
    return s;
}
} // namespace

const LorrowPreset* lorrowPresets() { return speicher().zeilen.data(); }
int lorrowPresetFehler() { return speicher().fehler; }

} // namespace vyxquib
