// The leader's embedded assets and its resource provider: exactly the page's 43 rows,
// the page for the root, queries ignored, paths matched with their case.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "leader/editor/TessickRessource.h"

using namespace vyxvst;

namespace
{
// Takes the length from the resource and not from a terminator, so bytes of value zero stay in the
// string.
std::string text(const Ressource& r) { return std::string(reinterpret_cast<const char*>(r.data.data()), r.data.size()); }
} // namespace

TEST(TessickRessource, TabelleHaeltGenauDieSeite)
{
    const auto t = tessickTabelle();
    // Together with the set comparison below this rules out duplicates: the set drops repeated
    // paths, so 43 rows can only fill the 43 expected entries if each path occurs once.
    ASSERT_EQ(t.anzahl, 43);
    const std::set<std::string> erwartet = {
        "/tessick/adapter.js", "/tessick/browser.css", "/tessick/browser.js", "/tessick/daten.js", "/tessick/index.html",
        "/tessick/nachbau.js", "/tessick/seite.js", "/tessick/ui_editor.js", "/tessick/ui_strip.js",
        "/tessick/vorlagen.css", "/tessick/vorlagen.js", "/tessick/vorlagen_browser.js", "/gemeinsam/zq7-wand.js",
        "/gemeinsam/zq7.css", "/gemeinsam/zq7.js", "/gemeinsam/buehne.js", "/gemeinsam/harm.js", "/gemeinsam/hell.js",
        "/gemeinsam/look.css", "/gemeinsam/muster/quib2-entwurf.html", "/gemeinsam/muster/index.html",
        "/gemeinsam/punkte.css", "/gemeinsam/punkte.js", "/gemeinsam/vyx_ordner.js", "/gemeinsam/vyx_start.js",
        "/gemeinsam/schriften/Anton-Regular.ttf", "/gemeinsam/schriften/PermanentMarker-Regular.ttf",
        "/gemeinsam/schriften/SpaceGrotesk-Bold.ttf", "/gemeinsam/schriften/SpaceGrotesk-Medium.ttf",
        "/gemeinsam/schriften/SpaceGrotesk-Regular.ttf", "/gemeinsam/schriften/SpecialElite-Regular.ttf",
        "/gemeinsam/zeichen.js", "/host.html", "/host.js", "/juce/check_native_interop.js", "/juce/index.js",
        "/mxg_editoren.js", "/mxg_mgraphics.js", "/vyx_design.js", "/vyx_hell_browser.js", "/vyx_logo.js",
        "/vyx_regler.js", "/skalen_tone.js"};
    std::set<std::string> da;
    for (int i = 0; i < t.anzahl; ++i)
        da.insert(t.zeilen[i].pfad);
    EXPECT_EQ(da, erwartet);
}

TEST(TessickRessource, Pfade)
{
    const auto t = tessickTabelle();
    struct Fall { const char* url; const char* pfad; const char* mime; };
    // The address is cut at the first question mark and what remains must equal a table path, with
    // the empty path and "/" standing for the page. So "?/tessick/seite.js" leaves an empty path
    // and gives the page. Nothing else is rewritten: a directory, a path with "..", a fragment or
    // a different case finds no row.
    const Fall faelle[] = {
        {"/", "/tessick/index.html", "text/html"},
        {"", "/tessick/index.html", "text/html"},
        {"/?reload=1", "/tessick/index.html", "text/html"},
        {"/tessick/seite.js?v=3&x", "/tessick/seite.js", "text/javascript"},
        {"/tessick/index.html", "/tessick/index.html", "text/html"},
        {"/gemeinsam/zq7.css", "/gemeinsam/zq7.css", "text/css"},
        {"/gemeinsam/schriften/Anton-Regular.ttf", "/gemeinsam/schriften/Anton-Regular.ttf", "font/ttf"},
        {"/juce/index.js", "/juce/index.js", "text/javascript"},
        {"/TESSICK/index.html", nullptr, nullptr},
        {"/tessick/Seite.js", nullptr, nullptr},
        {"/tessick/", nullptr, nullptr},
        {"/tessick/../host.html", nullptr, nullptr},
        {"/striva/index.html", nullptr, nullptr},
        {"/tessick/seite.js#oben", nullptr, nullptr},
        {"?/tessick/seite.js", "/tessick/index.html", "text/html"},
    };
    for (const auto& f : faelle)
    {
        const auto r = tessickRessource(t, f.url);
        if (f.pfad == nullptr)
        {
            EXPECT_FALSE(r.has_value()) << f.url;
            // The refused rows carry no type and no path, and the code below builds a std::string
            // from the type, which must not be done with a null pointer.
            continue;
        }
        ASSERT_TRUE(r.has_value()) << f.url;
        EXPECT_EQ(r->mimeType, f.mime) << f.url;
        // The expected content comes from the table itself, so the test holds when an asset is
        // edited.
        const auto* zeile = findeAsset(t, f.pfad);
        ASSERT_NE(zeile, nullptr);
        const auto inhalt = text(*r);
        // HTML leaves with a byte-order mark (the browser here reads provider HTML as
        // windows-1252 otherwise) and the pages' content security policy.
        const bool html = std::string(f.mime) == "text/html";
        const std::string roh(zeile->daten, (size_t) zeile->groesse);
        // The mark takes three bytes in UTF-8, so the comparison of a page starts behind them.
        // Scripts, styles and fonts must leave byte for byte as they are stored.
        EXPECT_EQ(inhalt.substr(html ? 3 : 0), html ? mitSeitenRichtlinie(roh) : roh) << f.url;
    }
}

TEST(TessickRessource, ErzeugteDaten)
{
    const auto t = tessickTabelle();
    const auto* daten = findeAsset(t, "/tessick/daten.js");
    const auto* vorlagen = findeAsset(t, "/tessick/vorlagen.js");
    ASSERT_NE(daten, nullptr);
    ASSERT_NE(vorlagen, nullptr);
    // Built with the stored size, as a row gives its data as pointer and length.
    const std::string d(daten->daten, (size_t) daten->groesse), v(vorlagen->daten, (size_t) vorlagen->groesse);
    EXPECT_NE(d.find("window.MXG_TESSICK_DATEN"), std::string::npos);
    EXPECT_NE(d.find("\"Major (Ionian)\""), std::string::npos);
    EXPECT_EQ(d.find("Archiv/"), std::string::npos) << "names as users see them";
    // The major scale in cents. Here the period 1200 closes the list, whereas the scale lists in
    // the tesk_init reply end at the last step.
    EXPECT_NE(d.find("[0,200,400,500,700,900,1100,1200]"), std::string::npos) << "steps, then the period";
    EXPECT_NE(v.find("window.TESSICK_VORLAGEN"), std::string::npos);
    // The search is for literal text, so spacing and the order of the keys count too.
    EXPECT_NE(v.find("{g: \"Pop Progressions\", n: \"Four Chord Sunrise\""), std::string::npos);
}
