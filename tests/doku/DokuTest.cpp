// The user documentation against the build. The README's module table holds one row per
// catalogue row; its id, kind, page and insert columns are what this build does, the
// description column is written by hand. docs/layout.md names every folder of the tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "editors/SeitenDienst.h"
#include "host/ModulKatalog.h"
#include "seq/VyxSeqProcessor.h"

using namespace vyxvst;
namespace fs = std::filesystem;

namespace
{
// The table's head line; the rows follow it up to the first line that is no table row.
const char* const tabellenKopf = "| id | kind | what it does | page | insert |";

struct Zeile
{
    std::string id, art, text, seite, einfuegen;
};

std::string textVon(const fs::path& datei)
{
    std::ifstream ein(datei, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(ein), {});
}

std::string beschnitten(std::string s)
{
    const auto a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

std::string artText(ModulArt a)
{
    switch (a)
    {
        case ModulArt::midiGeraet: return "note device";
        case ModulArt::instrument: return "instrument";
        default: return "effect";
    }
}

// The editor a slot opens for the row, as the editors choose it: a page of the module's own,
// the sequencer page with the device's view, or the generic page.
std::string seiteVon(const ModulDef& d)
{
    if (! modulVerfuegbar(d)) return "–";
    if (d.form == FabrikForm::kern) return modulSeite(d.kennung).empty() ? "generic" : "own";
    const auto p = d.fabrik();
    const auto* seq = dynamic_cast<VyxSeqProcessor*>(p.get());
    if (seq == nullptr) return p->hasEditor() ? "own" : "none";
    const auto t = eingebauteTabelle();
    if (seq->profil() == nullptr) return findeAsset(t, "/vyx/index.html") ? "own" : "generic";
    return findeAsset(t, "/seq/ansichten/" + d.kennung + ".js") ? "sequencer" : "sequencer, no view";
}

std::vector<Zeile> erwarteteZeilen()
{
    zandrupModuleRegistrieren();
    std::vector<Zeile> z;
    for (const auto& d : modulListe())
    {
        const std::string einfuegen = ! modulVerfuegbar(d) ? "not yet" : d.verborgen ? "state only" : "yes";
        z.push_back({ "`" + d.kennung + "`", artText(d.art), "", seiteVon(d), einfuegen });
    }
    return z;
}

// The rows under the table's head line, cells trimmed; empty when the head is missing.
std::vector<Zeile> readmeZeilen(const std::string& text)
{
    std::vector<Zeile> z;
    std::istringstream ein(text);
    std::string zeile;
    bool drin = false;
    while (std::getline(ein, zeile))
    {
        zeile = beschnitten(zeile);
        if (! drin)
        {
            drin = zeile == tabellenKopf;
            if (drin) std::getline(ein, zeile);   // the |---| line
            continue;
        }
        if (zeile.empty() || zeile.front() != '|') break;
        std::vector<std::string> zellen;
        size_t a = 1;
        for (size_t b; (b = zeile.find('|', a)) != std::string::npos; a = b + 1)
            zellen.push_back(beschnitten(zeile.substr(a, b - a)));
        zellen.resize(5);
        z.push_back({ zellen[0], zellen[1], zellen[2], zellen[3], zellen[4] });
    }
    return z;
}

std::string alsZeile(const Zeile& z)
{
    return "| " + z.id + " | " + z.art + " | " + z.text + " | " + z.seite + " | " + z.einfuegen + " |";
}
} // namespace

TEST(Doku, ReadmeModuleTableMatchesTheBuild)
{
    const auto readme = readmeZeilen(textVon(fs::path(VYX_SOURCE_DIR) / "README.md"));
    auto erwartet = erwarteteZeilen();
    ASSERT_EQ(erwartet.size(), 57u);

    std::map<std::string, std::string> texte;
    for (const auto& r : readme) texte[r.id] = r.text;
    bool gleich = readme.size() == erwartet.size();
    for (size_t i = 0; i < erwartet.size(); ++i)
    {
        auto& e = erwartet[i];
        e.text = texte.count(e.id) && ! texte[e.id].empty() ? texte[e.id] : "(what it does)";
        if (i >= readme.size()) continue;
        const auto& r = readme[i];
        const bool zeileGleich = r.id == e.id && r.art == e.art && r.seite == e.seite && r.einfuegen == e.einfuegen
                              && ! r.text.empty();
        if (! zeileGleich)
            ADD_FAILURE() << "README row " << i + 1 << ":\n  is        " << alsZeile(r) << "\n  the build " << alsZeile(e);
        gleich = gleich && zeileGleich;
    }
    if (! gleich)
    {
        std::string liste = std::string(tabellenKopf) + "\n|---|---|---|---|---|\n";
        for (const auto& e : erwartet) liste += alsZeile(e) + "\n";
        ADD_FAILURE() << "README.md's module table (" << readme.size() << " rows) differs from the build ("
                      << erwartet.size() << " rows). The rows this build has, descriptions kept from the README:\n"
                      << liste;
    }
}

TEST(Doku, LayoutNamesEveryFolder)
{
    const fs::path wurzel(VYX_SOURCE_DIR);
    const std::string layout = textVon(wurzel / "docs" / "layout.md");
    ASSERT_FALSE(layout.empty()) << "docs/layout.md is missing";
    std::set<std::string> fehlen;
    for (const char* oben : { "src", "tests", "tools", "web", "scripts", "data", "bench" })
        for (const auto& e : fs::directory_iterator(wurzel / oben))
        {
            const std::string name = e.path().filename().string();
            if (! e.is_directory() || name.front() == '.' || name == "node_modules") continue;
            const std::string pfad = std::string(oben) + "/" + name + "/";
            if (layout.find("`" + pfad + "`") == std::string::npos) fehlen.insert(pfad);
        }
    std::string liste;
    for (const auto& f : fehlen) liste += "  " + f + "\n";
    EXPECT_TRUE(fehlen.empty()) << "docs/layout.md does not name these folders (as `path/`):\n" << liste;
}
