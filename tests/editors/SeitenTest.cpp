/*
 * Checks which bytes and MIME type a requested path yields, and where the policy tag is put into
 * HTML on the way out. Most cases run against a small table defined here, so their answers are
 * exact; two tests also go through the plug-in's built-in table and check its order, its key paths
 * and the policy in its pages. Each test walks rows of input and expected result and leaves
 * nothing behind for the next.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include "SeitenDienst.h"

using namespace vyxvst;

namespace
{
// The rows are not sorted: "/amdrel/adapter.js" follows "/tavrik/index.html", so lookups here must
// work without path order. The number is the byte count, which gives 6 for "/seq/index.html":
// three bytes of mark and three of "<p>".
const EingebetteteDatei zeilen[] = {
    { "/gemeinsam/schriften/SpaceGrotesk-Bold.ttf", "TTF", 3 },
    { "/host.html", "<html>", 6 },
    { "/seq/ansichten/leer.js", "", 0 },
    { "/seq/index.html", "\xef\xbb\xbf<p>", 6 },
    { "/tavrik/index.html", "<b>", 3 },
    { "/amdrel/adapter.js", "x", 1 },
    { "/vyx/index.html", "<i>", 3 },
    { "/daten/werte.json", "{}", 2 },
    { "/bild.svg", "<svg/>", 6 },
    { "/bild.png", "P", 1 },
    { "/stil.css", "a{}", 3 },
    { "/LIESMICH", "t", 1 },
    { "/archiv.tar.gz", "z", 1 },
};
const AssetTabelle tabelle { zeilen, (int) std::size(zeilen) };

// Built from pointer and size, so a zero byte would not cut the comparison short and an empty file
// gives an empty string.
std::string koerper(const Ressource& r) { return std::string((const char*) r.data.data(), r.data.size()); }

const std::string bom = "\xef\xbb\xbf";
const std::string schutz = std::string("<meta http-equiv=\"Content-Security-Policy\" content=\"") + seitenRichtlinie + "\">";
} // namespace

// An empty path, "/" and a bare query all end at /host.html, and a query is dropped before the
// lookup. Matching is exact in case and needs the leading slash, a folder does not stand for its
// index page, and a hole path is not answered by this function.
TEST(Seiten, PathsAndMimeTypes)
{
    struct Fall { const char* url; bool da; const char* mime; std::string inhalt; };
    const Fall faelle[] = {
        { "/", true, "text/html", bom + schutz + "<html>" },
        { "", true, "text/html", bom + schutz + "<html>" },
        { "?x=1", true, "text/html", bom + schutz + "<html>" },
        { "/seq/index.html?tab=2", true, "text/html", bom + schutz + "<p>" },   // no second mark
        { "/gemeinsam/schriften/SpaceGrotesk-Bold.ttf", true, "font/ttf", "TTF" },
        { "/gemeinsam/schriften/SpaceGrotesk-Bold.TTF", false, "", "" },
        { "/seq/ansichten/leer.js", true, "text/javascript", "" },
        { "/daten/werte.json", true, "application/json", "{}" },
        { "/bild.svg", true, "image/svg+xml", "<svg/>" },
        { "/bild.png", true, "image/png", "P" },
        { "/stil.css", true, "text/css", "a{}" },
        { "/LIESMICH", true, "application/octet-stream", "t" },
        { "/archiv.tar.gz", true, "application/octet-stream", "z" },
        { "/tavrik/", false, "", "" },
        { "tavrik/index.html", false, "", "" },
        { "/TAVRIK/index.html", false, "", "" },
        { "/fehlt.js", false, "", "" },
        { "/__hole/2", false, "", "" },
    };
    for (auto& f : faelle)
    {
        const auto r = vyxRessource(tabelle, f.url);
        ASSERT_EQ(r.has_value(), f.da) << f.url;
        if (! r) continue;
        EXPECT_EQ(r->mimeType, f.mime) << f.url;
        EXPECT_EQ(koerper(*r), f.inhalt) << f.url;
    }
}

TEST(Seiten, EveryPageCarriesThePolicyBeforeItsScripts)
{
    struct Fall { const char* was; std::string html; std::string erwartet; };
    // The tag goes right behind the opening head tag, else behind the doctype, else at the start,
    // but after a byte-order mark if there is one. "<header>" and an unclosed "<head" must not
    // count as a head tag.
    const Fall faelle[] = {
        { "behind the head tag", "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<script src=\"/a.js\"></script>",
          "<!DOCTYPE html>\n<html lang=\"en\">\n<head>" + schutz + "\n<script src=\"/a.js\"></script>" },
        { "a head tag with attributes, in capitals", "<HTML><HEAD id=\"k\"><style>a{}</style>",
          "<HTML><HEAD id=\"k\">" + schutz + "<style>a{}</style>" },
        { "a header element is no head", "<!doctype html><body><header>x</header>",
          "<!doctype html>" + schutz + "<body><header>x</header>" },
        { "no doctype, no head", "<p>x</p>", schutz + "<p>x</p>" },
        { "behind the byte-order mark", bom + "<p>", bom + schutz + "<p>" },
        { "an open head tag at the end", "<head", schutz + "<head" },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(mitSeitenRichtlinie(f.html), f.erwartet) << f.was;

    // Only the page's own origin: no host, no scheme, no wildcard a page could reach out through.
    const std::string r = seitenRichtlinie;
    for (const char* direktive : { "default-src 'self'", "connect-src 'self'", "img-src 'self' data: blob:",
                                   "font-src 'self' data:", "object-src 'none'", "form-action 'self'" })
        EXPECT_NE(r.find(direktive), std::string::npos) << direktive;
    // "http" also catches "https:", while "wss:" needs its own entry because "ws:" is not
    // contained in it.
    for (const char* offen : { "*", "http", "ws:", "wss:", "'unsafe-eval'" })
        EXPECT_EQ(r.find(offen), std::string::npos) << offen;

    // Scripts, styles, fonts and data are served as they are.
    for (const char* pfad : { "/stil.css", "/amdrel/adapter.js", "/gemeinsam/schriften/SpaceGrotesk-Bold.ttf", "/daten/werte.json" })
    {
        const auto z = vyxRessource(tabelle, pfad);
        ASSERT_TRUE(z.has_value()) << pfad;
        EXPECT_EQ(koerper(*z).find("Content-Security-Policy"), std::string::npos) << pfad;
    }
    // Every page of the plug-in's own table carries it once, before its first script and style.
    const auto t = eingebauteTabelle();
    int seiten = 0;
    for (int i = 0; i < t.anzahl; ++i)
    {
        const std::string pfad = t.zeilen[i].pfad;
        // The length test comes first: for a path under five characters size() - 5 would wrap
        // around and substr would throw.
        if (pfad.size() < 5 || pfad.substr(pfad.size() - 5) != ".html") continue;
        const auto z = vyxRessource(t, pfad);
        ASSERT_TRUE(z.has_value()) << pfad;
        const std::string k = koerper(*z);
        const size_t stelle = k.find(schutz);
        ASSERT_NE(stelle, std::string::npos) << pfad;
        EXPECT_EQ(k.find(schutz, stelle + 1), std::string::npos) << pfad;
        // find gives npos, the largest size_t, when a page has no script or link, so such a page
        // passes.
        EXPECT_LT(stelle, std::min(k.find("<script"), k.find("<link"))) << pfad;
        // The search starts behind the whole expected tag, which contains the name itself. It
        // catches a policy worded differently, which the search for an exact repeat would miss.
        EXPECT_EQ(k.find("Content-Security-Policy", stelle + schutz.size()), std::string::npos) << pfad << ": a second policy";
        ++seiten;
    }
    // Without this count the loop could match no page at all and still pass.
    EXPECT_GT(seiten, 40);
}

TEST(Seiten, SequencerStartPages)
{
    for (auto* start : { "/seq/index.html", "/vyx/index.html" })
        for (auto* url : { "/", "" })
        {
            const auto r = seqRessource(tabelle, url, start);
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(r->mimeType, "text/html");
        }
    EXPECT_FALSE(seqRessource(tabelle, "/__hole/2", "/seq/index.html").has_value());
}

TEST(Seiten, HoleChannel)
{
    struct Fall { const char* url; bool kernel; int art; };
    // The number is the leading integer behind "/__hole/": "12abc?t=5" gives 12, "-3" gives -3,
    // and no digits give 0. Without the final slash, or in capitals, the path does not belong to
    // the channel.
    const Fall faelle[] = {
        { "/__hole/2", true, 2 }, { "/__hole/x", true, 0 }, { "/__hole/", true, 0 }, { "/__hole/-3", true, -3 },
        { "/__hole/12abc?t=5", true, 12 }, { "/__HOLE/2", false, 0 }, { "/__hole", false, 0 },
    };
    for (auto& f : faelle)
    {
        // No row expects -100, so finding it unchanged proves the callback was not called.
        int gefragt = -100;
        const auto r = lochRessource(tabelle, f.url, [&](int n) { gefragt = n; return std::string(n == 2 ? "[1]" : ""); });
        if (f.kernel)
        {
            ASSERT_TRUE(r.has_value()) << f.url;
            EXPECT_EQ(r->mimeType, "application/json");
            EXPECT_EQ(gefragt, f.art) << f.url;
            // An empty answer from the callback is still served as a resource with an empty body,
            // not turned into a missing one.
            EXPECT_EQ(koerper(*r), f.art == 2 ? "[1]" : "");
        }
        else
        {
            EXPECT_FALSE(r.has_value()) << f.url;
            EXPECT_EQ(gefragt, -100);
        }
    }
}

TEST(Seiten, OwnPageAndAdapter)
{
    EXPECT_TRUE(hatEigeneSeite(tabelle, "tavrik"));
    EXPECT_FALSE(hatEigeneSeite(tabelle, "amdrel"));
    EXPECT_TRUE(hatAdapter(tabelle, "amdrel"));
    EXPECT_FALSE(hatEigeneSeite(tabelle, "cyrrelnotes"));
    EXPECT_FALSE(hatEigeneSeite(tabelle, "Tavrik"));
}

TEST(Seiten, PageTheEditorOpens)
{
    struct Fall { const char* kennung; const char* benannt; const char* seite; };
    const Fall faelle[] = {
        { "tavrik", "", "/tavrik/index.html" },          // the page in its own folder
        { "tavrik", "/vyx/index.html", "/vyx/index.html" }, // the description names another
        { "tavrik", "/fehlt/index.html", "/tavrik/index.html" }, // a named page not in the table
        { "amdrel", "", "" },                            // adapter only: the generic page
        { "cyrrelnotes", "/cyrrelnotes/index.html", "" },
        { "Tavrik", "", "" },
    };
    // A named page wins only if the table holds it, then comes the module's own folder, and an
    // empty string means neither was found.
    for (const auto& f : faelle)
        EXPECT_EQ(modulSeite(tabelle, f.kennung, f.benannt), f.seite) << f.kennung << " " << f.benannt;
}

TEST(Seiten, BuiltInTableIsSortedAndHoldsTheKit)
{
    const auto t = eingebauteTabelle();
    ASSERT_GT(t.anzahl, 10);
    // Strictly less, so a path listed twice fails as well as one out of order.
    for (int i = 1; i < t.anzahl; ++i)
        EXPECT_LT(std::string(t.zeilen[i - 1].pfad), std::string(t.zeilen[i].pfad));
    for (auto* pfad : { "/host.html", "/host.js", "/juce/index.js", "/juce/check_native_interop.js",
                        "/gemeinsam/zq7.js", "/gemeinsam/buehne.js", "/gemeinsam/hell.js", "/mxg_editoren.js",
                        "/mxg_mgraphics.js", "/gemeinsam/schriften/Anton-Regular.ttf",
                        "/gemeinsam/schriften/SpaceGrotesk-Bold.ttf", "/gemeinsam/schriften/SpecialElite-Regular.ttf",
                        "/gemeinsam/schriften/PermanentMarker-Regular.ttf" })
        EXPECT_NE(findeAsset(t, pfad), nullptr) << pfad;
    const auto r = vyxRessource(t, "/");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->mimeType, "text/html");
}
