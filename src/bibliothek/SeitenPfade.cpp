/*
 * Holds the set of handed-over paths and checks the paths named in page commands against it.
 * erlauben() fills the set, befehlPruefen() picks the path out of a command, and pruefen() looks
 * it up and sets or clears the refusal text that jsonEinfuegen() adds to a status. Stored and
 * queried paths both go through form(), and one mutex guards the set and the text.
 */
#include "SeitenPfade.h"
#include "modul/JsonText.h"
#include "script/SeitenBefehle.h"

#include <filesystem>

namespace vyxbib
{
namespace fs = std::filesystem;

namespace
{
// The lexical form paths are compared in: absolute, "." and ".." resolved, no trailing slash.
std::string form(const std::string& pfad)
{
    const fs::path p(pfad);
    if (pfad.empty() || !p.is_absolute())
        return {};
    std::string s = p.lexically_normal().string();
    // Normalising keeps a trailing slash, so "/a/b/" and "/a/b" would not match without this; the
    // root "/" stays as it is.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}
} // namespace

void SeitenPfade::erlauben(const std::string& pfad)
{
    const std::string f = form(pfad);
    if (f.empty())
        return;
    std::lock_guard<std::mutex> l(sperre);
    // A full set is emptied before the insert, so earlier paths must then be handed over again.
    if (pfade.size() >= 64)
        pfade.clear();
    pfade.insert(f);
    grund.clear();
}

bool SeitenPfade::erlaubt(const std::string& pfad) const
{
    const std::string f = form(pfad);
    if (f.empty())
        return false;
    std::lock_guard<std::mutex> l(sperre);
    for (std::string teil = f;;)
    {
        if (pfade.count(teil) > 0)
            return true;
        // "/a/b/c.wav" is looked up as itself, then as "/a/b", then as "/a"; a cut at 0 ends the
        // walk.
        const size_t schnitt = teil.find_last_of('/');
        if (schnitt == std::string::npos || schnitt == 0)
            return false;
        teil.resize(schnitt);   // the folders the path lies in
    }
}

bool SeitenPfade::pruefen(const char* modul, const std::string& name, const std::string& pfad)
{
    const bool ja = erlaubt(pfad);
    if (!ja)
        vyxvst::seitenBefehlAblehnen(modul, "path " + name);
    // Locked only here because erlaubt() takes the same non-recursive mutex.
    std::lock_guard<std::mutex> l(sperre);
    grund = ja ? std::string() : std::string("path not chosen in a file dialog");
    return ja;
}

bool SeitenPfade::befehlPruefen(const char* modul, const std::string& name, const std::string& wert)
{
    if (wert.empty())
        return true;
    if (name == "sample" || name == "datei" || name == "fit_sample" || name == "abwurf")
        return pruefen(modul, name, wert);
    if (name != "ordner")
        return true;
    // "scan" 0x1F slot 0x1F folder; the other folder commands carry no path.
    const size_t a = wert.find('\x1f');
    if (wert.compare(0, a, "scan") != 0 || a == std::string::npos)
        return true;
    const size_t b = wert.find('\x1f', a + 1);
    if (b == std::string::npos || b + 1 >= wert.size())
        return true;
    const size_t c = wert.find('\x1f', b + 1);
    return pruefen(modul, name, wert.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1));
}

std::string SeitenPfade::ablehnung() const
{
    std::lock_guard<std::mutex> l(sperre);
    return grund;
}

std::string SeitenPfade::jsonEinfuegen(std::string json) const
{
    const std::string text = ablehnung();
    if (text.empty() || json.empty() || json.back() != '}')
        return json;
    json.pop_back();
    // An empty object has only "{" left at this point and takes no comma.
    json += json.size() > 1 ? ",\"pathMsg\":" : "\"pathMsg\":";
    vyxquib::json::text(json, text);
    json += '}';
    return json;
}

} // namespace vyxbib
