/*
 * Serves null-terminated lists of C strings as choice labels. The fixed lists are static arrays.
 * The two scale lists are built on their first call, one cut out of an embedded script's text and
 * the other copied from the scale table, then kept in function-local statics so the returned
 * pointers stay valid.
 */
#include "NotenBeschriftung.h"

#include <string>
#include <string_view>
#include <vector>

#include "script/EingebetteteSkripte.h"
#include "skalen/SkalenTabelle.h"

namespace vyxvst
{
namespace
{
// Labels kept as strings with a null-terminated pointer list over them.
struct Beschriftung
{
    std::vector<std::string> texte;
    // Points into the strings of texte: changing texte later, or copying the struct, would leave
    // these pointers on the old strings.
    std::vector<const char*> zeiger;

    explicit Beschriftung(std::vector<std::string> t) : texte(std::move(t))
    {
        for (const auto& s : texte) zeiger.push_back(s.c_str());
        zeiger.push_back(nullptr);
    }
    const char* const* liste() const { return zeiger.data(); }
};

// Read from the scale table the scripts load, so the names are written once.
std::vector<std::string> skalenNamenLesen()
{
    std::vector<std::string> namen;
    const std::string_view t = eingebettetesSkript("/notenkerne/eigene_skalen.js");
    const std::string_view marke = "name: \"";
    for (size_t a = t.find(marke); a != std::string_view::npos; a = t.find(marke, a))
    {
        // From name: "Abc", a lands on the A and e on the closing quote, so Abc is kept; an
        // unclosed name ends the scan.
        a += marke.size();
        const size_t e = t.find('"', a);
        if (e == std::string_view::npos) break;
        namen.emplace_back(t.substr(a, e - a));
    }
    return namen;
}

const char* const stufen[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", nullptr};
} // namespace

const char* const* eigeneSkalenNamen()
{
    static const Beschriftung b(skalenNamenLesen());
    // The table is read only once, so a wrong count gives null on every later call too.
    return b.texte.size() == 14 ? b.liste() : nullptr;
}

const char* const* leiterSkalenNamen()
{
    static const Beschriftung b([] {
        std::vector<std::string> namen;
        for (int i = 0; i < skalenAnzahl; ++i) namen.emplace_back(skalenAnzeigeName(i));
        return namen;
    }());
    return b.liste();
}

const char* const* tonNamen() { return stufen; }

const char* const* motivLaengen()
{
    static const char* const w[] = {"Off", "2", "3", "4", "6", "8", "12", "16", nullptr};
    return w;
}

const char* const* ausAn()
{
    static const char* const w[] = {"Off", "On", nullptr};
    return w;
}

} // namespace vyxvst
