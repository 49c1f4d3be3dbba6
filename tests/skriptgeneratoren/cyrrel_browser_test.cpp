// The drum circle's sample browser: the device script's browser commands through the
// kernel's page channel, on virtual time, over a folder of the test's own. HOME points into
// that folder, so the remembered-folder file is the test's too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cyrrel/K_cyrrel.h"

using vyxvst::K_cyrrel;

namespace
{
namespace fs = std::filesystem;

// encodeURIComponent as the script writes names, with "n" in front.
std::string name(const std::string& s)
{
    std::string a = "n";
    // Bytes are taken unsigned: a byte above 0x7F would be negative as plain char, which isalnum
    // must not be given, and %02X would print it wider than two digits. So "a b/" becomes
    // "na%20b%2F", slashes escaped as well.
    for (unsigned char c : s)
    {
        if (std::isalnum(c) || std::string("-_.!~*()").find(static_cast<char>(c)) != std::string::npos)
            a += static_cast<char>(c);
        else
        {
            // Room for the percent sign, two hex digits and the closing null.
            char p[4];
            std::snprintf(p, sizeof p, "%%%02X", c);
            a += p;
        }
    }
    return a;
}

// The folder tree the browser reads, with HOME and the remembered-folder file set up beside it.
// Make it before the Geraet: the device takes its remembered folder from here, and, being
// destroyed in reverse order, it is gone before the tree is removed.
struct Bibliothek
{
    // The process id keeps test processes running side by side apart. Two instances within one
    // process share this path, so a new one clears the tree of the other.
    fs::path wurzel = fs::temp_directory_path() / ("cyrrel_browser_" + std::to_string(::getpid()));
    // Built from wurzel, so it has to stay declared after it.
    std::string r = (wurzel / "proben").string();
    Bibliothek()
    {
        fs::remove_all(wurzel);
        for (const char* n : {"b.wav", "A.WAV", "c.flac", ".versteckt.wav", "liesmich.txt", "808", "Kicks/k1.wav", "__MACOSX/m.wav"})
            datei(n);
        // Comes before browserDatei() is asked, since that path lies under HOME.
        setenv("HOME", (wurzel / "heim").string().c_str(), 1);
        // The folder the browser remembers from an earlier session.
        fs::create_directories(fs::path(K_cyrrel::browserDatei()).parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete when a
        // device reads it. The folder is stored with a trailing slash, while the tests expect it
        // shown without one.
        std::ofstream(K_cyrrel::browserDatei()) << "{\"version\":1,\"dir\":\"" << r << "/\",\"stand\":\"2026-01-01T00:00:00Z\"}";
    }
    ~Bibliothek() { fs::remove_all(wurzel); }
    void datei(const std::string& n)
    {
        const fs::path p = fs::path(r) / n;
        fs::create_directories(p.parent_path());
        // One byte is enough even for the ".wav" names: the listing goes by name, not by content.
        std::ofstream(p) << "x";
    }
};

// The kernel with the device's own script (empty script argument), ticked by hand. What the script
// sends is gathered tick by tick in anzeige (page messages) and dialog (dialog words), so a test
// can search everything said since it last cleared them.
struct Geraet
{
    K_cyrrel k{{}, {}, false};
    double ms = 0.0;
    std::string anzeige, dialog;
    // 110 ticks are 440 ms of virtual time, enough for the script to become ready; commands are
    // sent only after that.
    Geraet() { ticks(110); }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            k.motor().takt(ms += 4.0);
            anzeige += k.abfrage(0);
            dialog += k.abfrage(1);
        }
    }
    // A page command, fields split by 0x1F as the page sends them.
    void befehl(const std::string& name, const std::string& arg = {})
    {
        // Without an argument the word goes alone, with no separator behind it, so the script gets
        // no empty field.
        k.extra("cyrrelBefehl", arg.empty() ? name : name + '\x1f' + arg);
        ticks(30);   // the dialog words are fetched every 25 ticks
    }
    std::string js(const std::string& code) { return k.motor().auswerten(code); }
};

// Fills in a table text: $R becomes the plain folder path, $N its escaped form. With r = "/t/p",
// "n$N%2FKicks" becomes "n%2Ft%2Fp%2FKicks".
std::string ersetzt(std::string t, const std::string& r)
{
    // Each search starts again from the front, so the path itself must not contain "$R", or the
    // loop would not end.
    for (size_t i; (i = t.find("$R")) != std::string::npos;)
        t.replace(i, 2, r);
    // The tables write the leading "n" themselves, so the one from name() is cut off.
    for (size_t i; (i = t.find("$N")) != std::string::npos;)
        t.replace(i, 2, name(r).substr(1));
    return t;
}
}

TEST(CyrrelBrowser, CommandsTable)
{
    Bibliothek b;
    struct Fall
    {
        const char* name;
        std::vector<std::string> schritte;   // "befehl arg", "erlaube path" (a dialog's answer), "rm name"
        std::vector<std::string> erwartet;   // in the page messages or dialog words after the steps
        std::vector<std::string> nie;
    };
    // The numbers after u_bgo, u_bprev and u_bpick are positions in the current list, folders
    // first: in the top folder 1 is Kicks, 2 A.WAV and 3 b.wav. A new file in the library shifts
    // them. A case with nothing expected checks only that the texts in nie stay away.
    const Fall faelle[] = {
        {"list: folders, then audio files, hidden and other files left out",
         {"u_sopen 0"},
         {"[\"browser\",\"ordner\",\"n$N\"]", "[\"browser\",\"lstart\",5]",
          "[\"browser\",\"lteil\",\"n808\",1,\"nKicks\",1,\"nA.WAV\",0,\"nb.wav\",0,\"nc.flac\",0]", "[\"browser\",\"lende\"]",
          "[\"browser\",\"wahl\",-1]", "[\"browser\",\"ziel\",\"Kick_sample\"]", "[\"browser\",\"hinweis\",\"\"]",
          "[\"status\",\"set\",\"Kick sample: click a file to listen, double-click or Load to use it\"]", "[\"bopen\"]"},
         {"versteckt", "liesmich", "MACOSX"}},
        {"step into a folder and back up: the folder left is selected",
         {"u_sopen 0", "u_bgo 1", "u_bup"},
         {"[\"browser\",\"ordner\",\"n$N%2FKicks\"]", "[\"browser\",\"lteil\",\"nk1.wav\",0]", "[\"browser\",\"wahl\",1]"},
         {}},
        {"a file entry is no folder to open", {"u_sopen 0", "u_bgo 2"}, {}, {"%2FA.WAV\"]"}},
        {"open the folder the dialog returned", {"u_sopen 3", "erlaube $R/Kicks", "u_bdir $R/Kicks"},
         {"[\"browser\",\"ordner\",\"n$N%2FKicks\"]"}, {}},
        {"a folder the dialog did not return is refused", {"u_sopen 3", "u_bdir $R/Kicks"}, {}, {"%2FKicks\"]"}},
        {"an unreadable folder keeps the list", {"u_sopen 3", "erlaube $R/nirgends", "u_bdir $R/nirgends"},
         {"[\"browser\",\"hinweis\",\"Cannot_read_this_folder\"]"}, {"%2Fnirgends\"]"}},
        {"preview, then stop",
         {"u_sopen 0", "u_bprev 2", "u_bch 1", "u_bstop"},
         {"[\"vorhoer\",\"open\",\"$R/A.WAV\"]", "[\"vorhoer\",\"int\",1]", "[\"browser\",\"spielt\",1,\"nA.WAV\"]",
          "[\"status\",\"set\",\"Listening: A.WAV\"]", "[\"vormono\",\"int\",1]", "[\"vorhoer\",\"int\",0]",
          "[\"browser\",\"spielt\",0,\"-\"]"},
         {}},
        {"a file gone since the listing", {"u_sopen 0", "rm b.wav", "u_bprev 3", "u_bpick 3"},
         {"[\"status\",\"set\",\"Preview failed: file missing - b.wav\"]", "[\"status\",\"set\",\"Load failed: file missing - b.wav\"]"},
         {"\"vorhoer\",\"open\"", "\"slot\",0,3"}},
        {"pick loads the target side and closes", {"u_sopen 1", "u_bgo 1", "u_bpick 0"},
         {"[\"mini\",\"slot\",1,3,\"nk1.wav\"", "[\"bclose\"]"}, {}},
        {"pick without a target loads nothing", {"u_bpick 2"},
         {"[\"status\",\"set\",\"Load: click a sample slot on the device first\"]"}, {"\"slot\",0,3", "\"slot\",1,3"}},
        {"Other file: a path the dialog did not return is refused", {"u_sopen 2", "u_bfinder", "u_spfad $R/c.flac"},
         {"[\"bclose\"]", "[\"sopen\"]", "[\"status\",\"set\",\"Snare sample: choose an audio file\"]"}, {"\"slot\",2,3"}},
        {"Other file: the dialog's path loads", {"u_sopen 2", "u_bfinder", "erlaube $R/c.flac", "u_spfad $R/c.flac"},
         {"[\"mini\",\"slot\",2,3,\"nc.flac\""}, {}},
        {"the folder dialog is asked for", {"u_sopen 2", "u_bfold"}, {"[\"bfold\"]"}, {}},
    };
    for (const auto& f : faelle)
    {
        // A new tree and device for each case, so that no removed file, approved path or
        // remembered folder carries over to the next.
        Bibliothek frisch;
        Geraet g;
        ASSERT_TRUE(g.k.motor().istBereit()) << g.k.motor().meldungen();
        g.anzeige.clear();   // the expectations hold for what the steps made, not for the start
        g.dialog.clear();
        for (const auto& s0 : f.schritte)
        {
            const std::string s = ersetzt(s0, frisch.r);
            // Split at the first blank only, so a path may contain blanks; a word without one,
            // such as "u_bstop", gets an empty rest.
            const size_t blank = s.find(' ');
            const std::string wort = s.substr(0, blank), rest = blank == std::string::npos ? "" : s.substr(blank + 1);
            if (wort == "erlaube")
                g.k.dialogGewaehlt(rest);
            else if (wort == "rm")
                fs::remove(fs::path(frisch.r) / rest);
            else
                g.befehl(wort, rest);
        }
        // Both channels are searched as one text, so the table checks that a message came, not
        // when or in which order.
        const std::string alles = g.anzeige + g.dialog;
        for (const auto& e : f.erwartet)
            EXPECT_NE(alles.find(ersetzt(e, frisch.r)), std::string::npos) << f.name << ": " << ersetzt(e, frisch.r) << "\n" << alles;
        for (const auto& e : f.nie)
            EXPECT_EQ(alles.find(ersetzt(e, frisch.r)), std::string::npos) << f.name << ": " << e;
        // A refused or failed step must not leave an engine report either.
        EXPECT_EQ(g.k.motor().meldungsZahl(), 0) << f.name << g.k.motor().meldungen();
    }
}

TEST(CyrrelBrowser, AFolderOfMoreThan2000EntriesShowsTheFirst2000Sorted)
{
    Bibliothek b;
    const fs::path gross = fs::path(b.r) / "gross";
    fs::create_directories(gross);
    // Created from the highest number down, so creation order cannot pass for sorted order. Adding
    // 10000 keeps the numbers at five digits (s10000 to s12099), so text order equals number
    // order.
    for (int i = 2099; i >= 0; --i)
        std::ofstream(gross / ("s" + std::to_string(10000 + i) + ".wav")) << "x";
    Geraet g;
    // Without this the folder would be refused, as the commands table shows.
    g.k.dialogGewaehlt(gross.string());
    g.befehl("u_bdir", gross.string());
    EXPECT_NE(g.anzeige.find("[\"browser\",\"lstart\",2000]"), std::string::npos);
    EXPECT_NE(g.anzeige.find("[\"browser\",\"hinweis\",\"Only_the_first_2000_entries_are_shown\"]"), std::string::npos);
    // The strict comparison also rules out duplicates; the first entry has no predecessor and
    // passes through !i.
    EXPECT_EQ(g.js("BR.liste.every(function (e, i, a) { return !i || a[i - 1].n < e.n; }) ? 1 : 0"), "1");
}

TEST(CyrrelBrowser, PathFormsTable)
{
    Bibliothek b;
    fs::create_directories(fs::path(b.r) / "a b");
    Geraet g;
    struct Fall
    {
        std::string ein, aus;
    };
    const Fall faelle[] = {
        {"  /x/y///  ", "/x/y"},
        {"/", "/"},
        {"///", "/"},
        {"file://" + name(b.r + "/a b/").substr(1), b.r + "/a b"},
        {"Platte:" + b.r, b.r},                    // a volume name before a folder of this system
        {"Platte:/gibt/es/nicht", "/gibt/es/nicht"},
        {"/mit:doppelpunkt", "/mit:doppelpunkt"},   // the colon after the first "/" is part of a name
    };
    // jsonZitat turns the path into a quoted script literal, so its characters cannot end the
    // string early.
    for (const auto& f : faelle)
        EXPECT_EQ(g.js("brPfad(" + vyxvst::jsonZitat(f.ein) + ")"), f.aus) << f.ein;
}

TEST(CyrrelBrowser, TheFolderOfAPickIsRememberedThroughTheFixedFile)
{
    Bibliothek b;
    std::string gemerkt;
    {
        // Lives in its own block: the device is gone before the second one starts, which can then
        // know the folder only from the file.
        Geraet g;
        g.befehl("u_sopen", "0");
        g.befehl("u_bgo", "1");
        g.befehl("u_bpick", "0");
        // The script asks the page to write the file; the page hands it to the kernel.
        const std::string vorsatz = "[\"__datei\"," + vyxvst::jsonZitat(K_cyrrel::browserDatei()) + ",\"";
        const size_t a = g.anzeige.find(vorsatz);
        ASSERT_NE(a, std::string::npos) << g.anzeige;
        std::string text;
        for (size_t i = a + vorsatz.size(); i < g.anzeige.size() && g.anzeige[i] != '"'; ++i)
            text += g.anzeige[i] == '\\' ? g.anzeige[++i] : g.anzeige[i];
        // No dialog returned this path; the kernel accepts the write because it is its own fixed
        // file.
        g.k.extra("cyrrelDatei", "write\x1f" + K_cyrrel::browserDatei() + '\x1f' + text);
        std::ifstream ein(K_cyrrel::browserDatei());
        gemerkt = std::string((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
        EXPECT_NE(gemerkt.find("\"dir\":\"" + b.r + "/Kicks\""), std::string::npos) << gemerkt;
        // Closing again in the same folder writes nothing new.
        g.anzeige.clear();
        g.befehl("u_sopen", "0");
        g.befehl("u_bclose");
        // anzeige was cleared after the first write, so a hit here could only come from the second
        // closing.
        EXPECT_EQ(g.anzeige.find("__datei"), std::string::npos);
    }
    Geraet neu;
    // The kernel gives out the plain path here, while the page message below carries the escaped
    // name.
    EXPECT_EQ(neu.k.abfrage(4), b.r + "/Kicks");
    neu.befehl("u_sopen", "3");   // no sample on the side: the remembered folder first
    EXPECT_NE(neu.anzeige.find("[\"browser\",\"ordner\",\"" + name(b.r + "/Kicks") + "\"]"), std::string::npos);
}
