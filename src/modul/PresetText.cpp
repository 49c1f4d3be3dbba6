/*
 * Parses a preset table line by line into PresetInfo rows that point into strings and values the
 * object owns. Each line is split at '|', its values start from the parameter defaults, the tokens
 * of the fourth field overwrite them, and the result is clamped and stored. A line that fails adds
 * a message to fehlerListe and leaves no row, so row numbers count only the lines that were
 * accepted.
 */
#include "PresetText.h"

#include <cstring>

namespace vyxquib
{
namespace
{
std::vector<std::string_view> teilen(std::string_view s, char trenner)
{
    std::vector<std::string_view> teile;
    size_t a = 0;
    for (;;)
    {
        const size_t b = s.find(trenner, a);
        // On the last piece b is npos, and substr cuts the oversized length to the rest. Splitting
        // at blanks yields empty pieces for double blanks, which the caller skips.
        teile.push_back(trenner == ' ' ? s.substr(a, b - a) : trimmen(s.substr(a, b == std::string_view::npos ? b : b - a)));
        if (b == std::string_view::npos) break;
        a = b + 1;
    }
    return teile;
}
} // namespace

PresetText::PresetText(std::string_view text, const ParamInfo* params, int paramZahl, int werteZahl, int anzahl)
{
    size_t a = 0;
    int zeileNr = 0;
    while (a < text.size())
    {
        size_t b = text.find('\n', a);
        if (b == std::string_view::npos) b = text.size();
        const std::string_view zeile = trimmen(text.substr(a, b - a));
        a = b + 1;
        // Counted before comments and blank lines are skipped, so messages give the line's place
        // in the text.
        ++zeileNr;
        if (zeile.empty() || zeile.front() == '#') continue;
        const auto felder = teilen(zeile, '|');
        if (felder.size() != 4)
        {
            fehlerListe.push_back("line " + std::to_string(zeileNr) + ": expected 4 fields");
            continue;
        }
        std::vector<float> w((size_t) werteZahl);
        for (int i = 0; i < werteZahl && i < paramZahl; ++i) w[(size_t) i] = params[i].standard;
        bool gut = true;
        int position = 0;
        for (std::string_view tok : teilen(felder[3], ' '))
        {
            if (tok.empty()) continue;
            const size_t gleich = tok.find('=');
            double v = 0;
            if (gleich == std::string_view::npos)
            {
                if (position >= werteZahl || !zahlLesen(tok, v)) { gut = false; break; }
                // Only bare numbers move position: "0.5 id=2 0.7" sets rows 0 and 1 besides the
                // named one. Rows not mentioned keep their defaults.
                w[(size_t) position++] = (float) v;
                continue;
            }
            const std::string_view id = tok.substr(0, gleich);
            int index = -1;
            for (int i = 0; i < werteZahl && i < paramZahl; ++i)
                if (id.size() == std::strlen(params[i].id) && id == params[i].id) { index = i; break; }
            if (index < 0 || !zahlLesen(tok.substr(gleich + 1), v)) { gut = false; break; }
            w[(size_t) index] = (float) v;
        }
        if (!gut)
        {
            fehlerListe.push_back("line " + std::to_string(zeileNr) + ": bad value");
            continue;
        }
        // Factory values stay inside their parameters' ranges.
        for (int i = 0; i < werteZahl && i < paramZahl; ++i)
        {
            float& v = w[(size_t) i];
            if (v < params[i].min) v = params[i].min;
            if (v > params[i].max) v = params[i].max;
        }
        // Stored only after the whole line has passed. A deque leaves its elements in place as it
        // grows, so the c_str() and data() pointers kept in infos stay valid; a vector would move
        // short strings and their characters with them.
        texte.emplace_back(felder[0]);
        const char* name = texte.back().c_str();
        texte.emplace_back(felder[1]);
        const char* kat = texte.back().c_str();
        texte.emplace_back(felder[2]);
        const char* besch = texte.back().c_str();
        werte.push_back(std::move(w));
        infos.push_back(PresetInfo{name, kat, besch, werte.back().data(), anzahl});
    }
}

} // namespace vyxquib
