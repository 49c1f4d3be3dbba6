// The user documentation against the build. The README's module table holds one row per
// catalogue row; its id, name, kind, page and insert columns are what this build does, the
// description column is written by hand. docs/layout.md names every folder of the tree.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "editors/SeitenDienst.h"
#include "host/ModulKatalog.h"
#include "seq/VyxSeqProcessor.h"

using namespace vyxvst;
namespace fs = std::filesystem;

namespace
{
// The table's head line; the rows follow it up to the first line that is no table row.
const char* const tabellenKopf = "| id | name | kind | what it does | page | insert |";

struct Zeile
{
    std::string id, name, art, text, seite, einfuegen;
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
        const std::string name = d.anzeigeName + (d.listenText.empty() ? "" : " (slot list: " + d.listenText + ")");
        z.push_back({ "`" + d.kennung + "`", name, artText(d.art), "", seiteVon(d), einfuegen });
    }
    return z;
}

// The cells of the rows under a table's head line, trimmed; empty when the head is missing.
std::vector<std::vector<std::string>> tabelle(const std::string& text, const std::string& kopf, size_t spalten)
{
    std::vector<std::vector<std::string>> z;
    std::istringstream ein(text);
    std::string zeile;
    bool drin = false;
    while (std::getline(ein, zeile))
    {
        zeile = beschnitten(zeile);
        if (! drin)
        {
            drin = zeile == kopf;
            if (drin) std::getline(ein, zeile);   // the |---| line
            continue;
        }
        if (zeile.empty() || zeile.front() != '|') break;
        std::vector<std::string> zellen;
        size_t a = 1;
        for (size_t b; (b = zeile.find('|', a)) != std::string::npos; a = b + 1)
            zellen.push_back(beschnitten(zeile.substr(a, b - a)));
        zellen.resize(spalten);
        z.push_back(std::move(zellen));
    }
    return z;
}

std::vector<Zeile> readmeZeilen(const std::string& text)
{
    std::vector<Zeile> z;
    for (const auto& c : tabelle(text, tabellenKopf, 6))
        z.push_back({ c[0], c[1], c[2], c[3], c[4], c[5] });
    return z;
}

std::string alsZeile(const Zeile& z)
{
    return "| " + z.id + " | " + z.name + " | " + z.art + " | " + z.text + " | " + z.seite + " | " + z.einfuegen + " |";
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
        const bool zeileGleich = r.id == e.id && r.name == e.name && r.art == e.art && r.seite == e.seite
                              && r.einfuegen == e.einfuegen && ! r.text.empty();
        if (! zeileGleich)
            ADD_FAILURE() << "README row " << i + 1 << ":\n  is        " << alsZeile(r) << "\n  the build " << alsZeile(e);
        gleich = gleich && zeileGleich;
    }
    if (! gleich)
    {
        std::string liste = std::string(tabellenKopf) + "\n|---|---|---|---|---|---|\n";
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

namespace
{
// The README's table of the modules' own delays: id, samples at 48 kHz, when.
struct Verzoegerung
{
    std::string id;
    int proben = -1;
    std::string wann;
};

std::vector<Verzoegerung> readmeVerzoegerungen(const std::string& text)
{
    std::vector<Verzoegerung> v;
    for (const auto& c : tabelle(text, "| module | own delay at 48 kHz | when |", 3))
    {
        Verzoegerung z;
        z.id = c[0].size() > 2 ? c[0].substr(1, c[0].size() - 2) : c[0];
        z.proben = std::atoi(c[1].c_str());
        z.wann = c[2];
        v.push_back(z);
    }
    return v;
}

// The latency a module reports alone in its processor at 48 kHz and blocks of 512, with one
// parameter set from its text first when wann reads "with <name> on <text>".
int eigeneVerzoegerung(const ModulDef& d, const std::string& wann = {})
{
    auto p = d.fabrik();
    if (wann.rfind("with ", 0) == 0 && wann.find(" on ") != std::string::npos)
    {
        const auto name = juce::String(wann.substr(5, wann.find(" on ") - 5));
        const auto text = juce::String(wann.substr(wann.find(" on ") + 4));
        for (auto* q : p->getParameters())
            if (q->getName(64) == name)
                q->setValueNotifyingHost(q->getValueForText(text));
    }
    p->setRateAndBufferSizeDetails(48000.0, 512);
    p->prepareToPlay(48000.0, 512);
    const int n = p->getLatencySamples();
    p->releaseResources();
    return n;
}
} // namespace

// Every module that reports a delay of its own is in the README's list with that delay, and
// every row of the list holds in the build.
TEST(Doku, ReadmeListsEveryModulesOwnDelay)
{
    const auto liste = readmeVerzoegerungen(textVon(fs::path(VYX_SOURCE_DIR) / "README.md"));
    ASSERT_FALSE(liste.empty()) << "README.md has no table of the modules' own delays";
    zandrupModuleRegistrieren();
    std::map<std::string, const ModulDef*> defs;
    for (const auto& d : modulListe())
        if (modulVerfuegbar(d)) defs[d.kennung] = &d;
    std::set<std::string> gelistet;
    for (const auto& z : liste)
    {
        gelistet.insert(z.id);
        ASSERT_TRUE(defs.count(z.id)) << "README lists a delay of " << z.id << ", which this build does not hold";
        EXPECT_EQ(eigeneVerzoegerung(*defs[z.id], z.wann), z.proben) << z.id << " (" << z.wann << ")";
    }
    for (const auto& [id, d] : defs)
        if (! gelistet.count(id))
            EXPECT_EQ(eigeneVerzoegerung(*d), 0) << id << " reports a delay the README does not list";
}

namespace
{
// The number after "about" in the README's sentence that starts with vorher.
double readmeZahl(const std::string& text, const std::string& vorher)
{
    const auto a = text.find(vorher);
    if (a == std::string::npos) return -1.0;
    std::string zahl;
    for (char c : text.substr(a + vorher.size(), 16))
        if (std::isdigit((unsigned char) c) || c == '.') zahl += c;
        else if (c != ',') break;
    return zahl.empty() ? -1.0 : std::atof(zahl.c_str());
}

std::string ausgabe(const std::string& befehl)
{
    std::string text;
    if (FILE* f = popen(befehl.c_str(), "r"))
    {
        char puffer[4096];
        for (size_t n; (n = fread(puffer, 1, sizeof puffer, f)) > 0;) text.append(puffer, n);
        pclose(f);
    }
    return text;
}
} // namespace

// The sizes the README gives are those of the bundles `./vyx demo` installs (stripped as it
// strips them), and its count of tests is the suite's.
TEST(Doku, ReadmeSizesAndTestCountMatchTheBuild)
{
    const auto readme = textVon(fs::path(VYX_SOURCE_DIR) / "README.md");
    const fs::path vst3 = fs::path(VYX_BINARY_DIR) / "vst3";
    struct Buendel { const char* satz; const char* datei; };
    const Buendel buendel[] = { { "`Zandrup.vst3` is about ", "Zandrup.vst3/Contents/x86_64-linux/Zandrup.so" },
                                { "`quib tessick.vst3` about ", "quib tessick.vst3/Contents/x86_64-linux/quib tessick.so" } };
    const fs::path ordner = fs::temp_directory_path() / ("vyx-doku-" + std::to_string(getpid()));
    fs::create_directories(ordner);
    for (const auto& b : buendel)
    {
        const fs::path quelle = vst3 / b.datei;
        if (! fs::exists(quelle)) GTEST_SKIP() << "the bundles are not built";
        const fs::path ziel = ordner / "gestrippt.so";
        ausgabe("strip --strip-unneeded -o '" + ziel.string() + "' '" + quelle.string() + "' 2>&1");
        const double mb = static_cast<double>(fs::file_size(ziel)) / 1.0e6;
        const double readmeMb = readmeZahl(readme, b.satz);
        EXPECT_NEAR(readmeMb, mb, mb * 0.1) << b.satz << "... MB: the installed bundle has " << mb << " MB";
    }
    fs::remove_all(ordner);

    const auto liste = ausgabe("ctest -N --test-dir '" + std::string(VYX_BINARY_DIR) + "' 2>/dev/null");
    const double anzahl = readmeZahl(liste, "Total Tests: ");
    ASSERT_GT(anzahl, 0.0) << "ctest -N listed no tests";
    EXPECT_NEAR(readmeZahl(readme, "The suite holds about "), anzahl, anzahl * 0.1) << "the suite has " << anzahl << " tests";
}
