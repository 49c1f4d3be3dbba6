// Factory programs, kept as a readable table (PyrrelPresets.inc) and built once per process.
#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "PyrrelParameter.h"
#include "modul/ParamZeile.h"
#include "modul/TextZahl.h"

namespace vyxpyrrel
{
namespace
{
// The include stands where the initialiser belongs, so the table file has to be a string literal,
// or several in a row that the compiler joins.
const char* const presetText =
#include "PyrrelPresets.inc"
    ;

// The rows in zeilen hold bare pointers into texte and werte. Both are deques because appending to
// a deque leaves its elements in place, while a growing vector would move them and leave the
// pointers dangling. A copied Tafel would still point into the one it came from.
struct Tafel
{
    std::deque<std::string> texte;
    std::deque<std::array<float, paramZahl>> werte;
    std::vector<PyrrelPreset> zeilen;
    int fehler = 0;
};

// Words of s between separators, blanks trimmed.
std::vector<std::string_view> felder(std::string_view s, char trenner)
{
    std::vector<std::string_view> aus;
    size_t a = 0;
    // The <= lets a trailing separator yield a last empty field: "a|" gives "a" and "", and an
    // empty text gives one empty field.
    while (a <= s.size())
    {
        const size_t e = std::min(s.find(trenner, a), s.size());
        aus.push_back(vyxquib::trimmen(s.substr(a, e - a)));
        a = e + 1;
    }
    return aus;
}

Tafel bauen()
{
    Tafel t;
    std::string_view rest(presetText);
    while (!rest.empty())
    {
        const size_t e = std::min(rest.find('\n'), rest.size());
        const auto zeile = vyxquib::trimmen(rest.substr(0, e));
        rest.remove_prefix(std::min(e + 1, rest.size()));
        if (zeile.empty() || zeile.front() == '#') continue;
        const auto f = felder(zeile, '|');
        bool gut = f.size() == 4 && (f[2] == "given" || f[2] == "designed");
        std::array<float, paramZahl> w;
        // A row names just what differs from the defaults; a key given twice keeps its last value.
        for (int i = 0; i < paramZahl; ++i) w[(size_t) i] = paramZeile(i).standard;
        for (auto paar : gut ? felder(f[3], ' ') : std::vector<std::string_view>{})
        {
            if (paar.empty()) continue;
            const size_t gl = paar.find('=');
            const int i = gl == std::string_view::npos ? -1
                        : vyxquib::paramSuchen(std::string(paar.substr(0, gl)).c_str(), paramZahl,
                                               [](int k) -> const vyxquib::ParamInfo& { return paramZeile(k); });
            float v = 0;
            if (i < 0 || !vyxquib::zahlLesen(paar.substr(gl + 1), v))
            {
                gut = false;
                break;
            }
            w[(size_t) i] = paramKlemmen(i, v, w[(size_t) i]);
        }
        if (!gut)
        {
            // One bad item drops the whole row, and the programs after it move up an index.
            ++t.fehler;
            continue;
        }
        t.texte.emplace_back(f[0]);
        const char* name = t.texte.back().c_str();
        t.texte.emplace_back(f[1]);
        const char* kat = t.texte.back().c_str();
        t.werte.push_back(w);
        t.zeilen.push_back({name, kat, f[2] == "designed", t.werte.back().data()});
    }
    // A short table still answers every index.
    static const std::array<float, paramZahl> standard = [] {
        std::array<float, paramZahl> s;
        for (int i = 0; i < paramZahl; ++i) s[(size_t) i] = paramZeile(i).standard;
        return s;
    }();
    while ((int) t.zeilen.size() < presetZahl) t.zeilen.push_back({"Init", "BASS", true, standard.data()});
    return t;
}

const Tafel& tafel()
{
    // Built at the first call of preset or presetFehler, which therefore bears the parsing and
    // allocation.
    static const Tafel t = bauen();
    return t;
}
} // namespace

// The clamp relies on bauen having filled zeilen up to presetZahl rows.
const PyrrelPreset& preset(int i) { return tafel().zeilen[(size_t) std::clamp(i, 0, presetZahl - 1)]; }

int presetFehler() { return tafel().fehler; }

} // namespace vyxpyrrel
