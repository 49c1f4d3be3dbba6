/*
 * Reads the embedded table of factory sounds into memory and answers lookups from the result. A
 * table line has five columns: the third names the generators and goes to quelleLesen, while the
 * other four are joined again, with the sound's number added, into a text for PresetText. The
 * source list and the preset rows are thus filled in the same order and share one index. The
 * reading happens on the first call of a lookup function, and problems are gathered as messages
 * instead of stopping it.
 */
#include "ScrivaneWerke.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include "ScrivaneParameter.h"
#include "modul/PresetText.h"
#include "modul/TextZahl.h"

namespace vyxquib
{
namespace
{
const char* const werkText =
#include "ScrivaneWerke.inc"
    ;

// The table read once: the generator column split off, the rest read as a preset text.
struct Werke
{
    std::vector<WerkQuelle> quellen;
    std::unique_ptr<PresetText> presets;
    std::vector<std::string> fehler;
    ParamInfo zeilen[scrivanePresetWerte];

    Werke()
    {
        for (int i = 0; i < scrivanePresetWerte; ++i) zeilen[i] = *scrivaneZeile(i);
        std::string rest;
        const std::string_view text(werkText);
        size_t a = 0;
        int nr = 0;
        while (a < text.size())
        {
            size_t b = text.find('\n', a);
            // A last line without a line break ends at the text's end; a then lies past it and the
            // loop stops.
            if (b == std::string_view::npos) b = text.size();
            const std::string_view zeile = trimmen(text.substr(a, b - a));
            a = b + 1;
            if (zeile.empty() || zeile.front() == '#') continue;
            std::vector<std::string_view> felder;
            for (size_t s = 0;;)
            {
                const size_t e = zeile.find('|', s);
                // With no further bar, e is npos and is passed on as the length, which takes the
                // rest of the line. A bar at the line's end gives one more, empty column.
                felder.push_back(trimmen(zeile.substr(s, e == std::string_view::npos ? e : e - s)));
                if (e == std::string_view::npos) break;
                s = e + 1;
            }
            // The size test comes first so that felder[2] exists. quelleLesen adds a source just
            // when it succeeds, so a refused line leaves nothing behind in quellen.
            if (felder.size() != 5 || !quelleLesen(felder[2]))
            {
                // nr is not raised here: the next good line takes the number reported.
                fehler.push_back("sound " + std::to_string(nr) + ": bad line");
                continue;
            }
            rest.append(felder[0]).append(" | ").append(felder[1]).append(" | ").append(felder[3]).append(" | ");
            rest.append(felder[4]).append(" werk=").append(std::to_string(nr)).append("\n");
            ++nr;
        }
        presets = std::make_unique<PresetText>(rest, zeilen, scrivanePresetWerte, scrivanePresetWerte, scrivanePresetWerte);
        for (const auto& f : presets->fehler()) fehler.push_back(f);
        if (presets->zeilen() != scrivaneWerke || (int) quellen.size() != scrivaneWerke)
            fehler.push_back("expected 75 sounds");
        // werkQuelle clamps to the last index, which needs at least one entry.
        if (quellen.empty()) quellen.push_back({"glass", "", 0, 0});
    }

    // "A", "A/B", each optionally followed by a frame count and a frame length.
    bool quelleLesen(std::string_view s)
    {
        WerkQuelle q;
        std::vector<std::string_view> worte;
        for (size_t a = 0; a < s.size();)
        {
            const size_t e = std::min(s.find(' ', a), s.size());
            if (e > a) worte.push_back(s.substr(a, e - a));
            a = e + 1;
        }
        // A frame count without a frame length is refused.
        if (worte.size() != 1 && worte.size() != 3) return false;
        const size_t strich = worte[0].find('/');
        q.generatorA = std::string(worte[0].substr(0, strich));
        if (strich != std::string_view::npos) q.generatorB = std::string(worte[0].substr(strich + 1));
        if (worte.size() == 3)
        {
            double n = 0, ms = 0;
            // Refusing a count below 1 and a length of 0 keeps 0 free to mean the generator's own
            // value in werkAufbauen.
            if (!zahlLesen(worte[1], n) || !zahlLesen(worte[2], ms) || n < 1 || ms <= 0) return false;
            q.rahmen = (int) n;
            q.rahmenMs = ms;
        }
        quellen.push_back(std::move(q));
        return true;
    }
};

const Werke& werke()
{
    static const Werke w;
    return w;
}
} // namespace

const WerkQuelle& werkQuelle(int w)
{
    const auto& q = werke().quellen;
    return q[(size_t) std::clamp(w, 0, (int) q.size() - 1)];
}

const PresetInfo* werkPreset(int w)
{
    const auto& p = *werke().presets;
    return w >= 0 && w < p.zeilen() ? p.info(w) : nullptr;
}

const std::vector<std::string>& werkFehler() { return werke().fehler; }

} // namespace vyxquib
