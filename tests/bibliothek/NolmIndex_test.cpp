// The sample index on disk and its queries: write and load, every load error, category
// rules, reuse of the previous run, hostile numbers in records, rankings by tempo and scale.
#include "Fixturen.h"
#include "NolmIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

using namespace nolm;
using bibtest::TempOrdner;

namespace
{

// A record built field by field.
struct Satz
{
    // 404 bytes is the current record length; the tests for older or short records cut it down.
    std::vector<uint8_t> b = std::vector<uint8_t>(404, 0);
    Satz()
    {
        // A record with an empty histogram enters no list, so one bin is filled by default. The
        // other defaults mean "unknown": a key of 0 would be C, and a stability of 0 would pass
        // for a perfectly steady tone.
        b[O_HIST] = 255;
        b[O_NKEY] = 255;
        b[O_TON] = 255;
        f(O_F0, -1);
        f(O_STAB, 999);
        f(O_SPITZE, -3);
    }
    // Setters return the record so that calls can be chained; a later call on the same offset
    // wins. memcpy is used because the offset need not be aligned for a float.
    Satz& f(int o, float v)
    {
        std::memcpy(&b[size_t(o)], &v, 4);
        return *this;
    }
    Satz& u8(int o, uint8_t v)
    {
        b[size_t(o)] = v;
        return *this;
    }
    // A pitch-class histogram and coarse profile of these scale steps (cents above C).
    Satz& toene(std::initializer_list<int> cents)
    {
        // Drops the default bin as well, so only the given tones remain.
        std::fill(b.begin(), b.begin() + 240, 0);
        // One bin per 5 cents. The double modulo folds negative and large values into the octave:
        // 700 goes to bin 140, 1200 to bin 0 and -100 to bin 220.
        for (int c : cents)
            b[size_t(((c % 1200) + 1200) % 1200 / 5)] = 255;
        float grob[24] = {};
        // 24 bins of 50 cents, centred on their pitch by the added 25: 100 gives 125 / 50 = bin 2,
        // and 1190 wraps to bin 0. Each tone adds an equal share, so the profile sums to one.
        for (int c : cents)
            grob[(((c + 25) % 1200) + 1200) % 1200 / 50] += 1.0f / float(cents.size());
        for (int j = 0; j < 24; ++j)
            f(O_GROB + 4 * j, grob[j]);
        return *this;
    }
};

// Size and time have defaults, since just the tests on reuse look at them. The entry is marked as
// intact; a test for broken files sets defekt itself.
Eintrag eintrag(const std::string& pfad, const Satz& s, int64_t groesse = 100, int64_t zeit = 7)
{
    return { pfad, groesse, zeit, s.b, false };
}

// Goes through the files on disk, so what a test sees has survived both writing and loading. The
// checks here do not stop the test, and a failed load returns null, so callers must assert the
// result before using it.
std::shared_ptr<Index> schreibeUndLade(const TempOrdner& t, const std::vector<Eintrag>& e, bool ogg = true)
{
    std::string fehler;
    EXPECT_TRUE(Index::schreiben(t.ordner().getFullPathName().toStdString(), e, { "/pool" }, 1.5, fehler)) << fehler;
    auto ix = Index::laden(t.ordner().getFullPathName().toStdString(), ogg, fehler);
    EXPECT_TRUE(ix) << fehler;
    return ix;
}

// Reads in binary so that no byte is translated. A missing file gives an empty string.
std::string lesen(const juce::File& f)
{
    std::ifstream ein(f.getFullPathName().toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>());
}

// Replaces the whole content; the stream closes on return, so the next load sees all of it.
void schreibe(const juce::File& f, const std::string& s)
{
    std::ofstream aus(f.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    aus << s;
}

// The steps of C major in cents within a period of 1200; the first member is the root.
const Skala cDur{ 0, 1200, { 0, 200, 400, 500, 700, 900, 1100 } };

std::vector<int> liste(const Index& ix, Art a)
{
    return ix.listen[size_t(a)];
}

} // namespace

TEST(NolmIndex, SchreibenUndLadenMitKategorien)
{
    TempOrdner t;
    // The expected lists are complete: a list that is not named must not contain the record.
    struct Fall { const char* pfad; Satz satz; std::vector<Art> listen; };
    // The cases sit on the edges of the rules. A duration of 1.5 s still makes a drum loop, 40.5 s
    // no longer does. The word "Fill" bars a drum loop, but "Refill" does not, as words match
    // whole. Register 30 is too low for a single tone, while 0 and NaN count as unknown and pass.
    // Class 4 at 3.9 s is a snippet and at 4 s an acapella; at register 90 it is neither. Silent
    // records and those with an empty histogram join no list.
    std::vector<Fall> faelle = {
        { "/s/Kick.wav", Satz().f(O_DAUER, 0.8f), { schlag, hit } },
        { "/s/FX Hits/boom.wav", Satz().f(O_DAUER, 0.8f), { schlag } },
        { "/s/Fill 3.wav", Satz().f(O_DAUER, 3).f(O_TEMPO, 120).f(O_DICHTE, 4), { schlag } },
        { "/s/Refill.wav", Satz().f(O_DAUER, 3).f(O_TEMPO, 120).f(O_DICHTE, 4), { schlag, drumloop } },
        { "/s/genau.wav", Satz().f(O_DAUER, 1.5f).f(O_TEMPO, 120).f(O_DICHTE, 4), { schlag, drumloop } },
        { "/s/lang.wav", Satz().f(O_DAUER, 40.5f).f(O_TEMPO, 120).f(O_DICHTE, 4), { schlag } },
        { "/s/ton50.wav", Satz().u8(O_KLASSE, 1).f(O_LAGE, 50), { bass, einzelton, frei } },
        { "/s/ton30.wav", Satz().u8(O_KLASSE, 1).f(O_LAGE, 30), { bass, frei } },
        { "/s/ton0.wav", Satz().u8(O_KLASSE, 1).f(O_LAGE, 0), { bass, einzelton, frei } },
        { "/s/tonNaN.wav", Satz().u8(O_KLASSE, 1).f(O_LAGE, NAN), { bass, einzelton, frei } },
        { "/s/vox90.wav", Satz().u8(O_KLASSE, 4).f(O_LAGE, 90), { frei } },
        { "/s/vox60.wav", Satz().u8(O_KLASSE, 4).f(O_LAGE, 60).f(O_DAUER, 3.9f), { stimme, schnipsel, frei } },
        { "/s/vox60lang.wav", Satz().u8(O_KLASSE, 4).f(O_LAGE, 60).f(O_DAUER, 4), { stimme, acapella, frei } },
        { "/s/pad.wav", Satz().u8(O_KLASSE, 3).f(O_LAGE, 60), { flaeche, frei } },
        { "/s/loop70.wav", Satz().u8(O_KLASSE, 2).f(O_LAGE, 70).u8(O_FLAGS, F_BASS), { loop, bass, frei } },
        { "/s/still.wav", Satz().u8(O_KLASSE, 3).u8(O_FLAGS, F_STUMM), {} },
        { "/s/leer.wav", Satz().u8(O_KLASSE, 3).u8(O_HIST, 0), {} },
        { "/s/Loop.OGG", Satz().u8(O_KLASSE, 2).f(O_LAGE, 60), { loop, frei } },
        { "/s/dauerNaN.wav", Satz().f(O_DAUER, NAN).f(O_TEMPO, NAN), { schlag } },
    };
    std::vector<Eintrag> e;
    for (const auto& f : faelle)
        e.push_back(eintrag(f.pfad, f.satz));
    auto ix = schreibeUndLade(t, e);
    ASSERT_TRUE(ix);
    // Records that join no list still count and keep their number, so positions in the table equal
    // record numbers.
    ASSERT_EQ(ix->anzahl, faelle.size());
    EXPECT_EQ(ix->pool, std::vector<std::string>{ "/pool" });
    for (size_t i = 0; i < faelle.size(); ++i)
    {
        SCOPED_TRACE(faelle[i].pfad);
        EXPECT_EQ(ix->pfad(int(i)), faelle[i].pfad);
        // Checks presence and absence for every kind, so a record that slips into an extra list
        // fails too.
        for (int a = 0; a < artZahl; ++a)
        {
            const auto& l = ix->listen[size_t(a)];
            const bool drin = std::find(l.begin(), l.end(), int(i)) != l.end();
            const bool soll = std::find(faelle[i].listen.begin(), faelle[i].listen.end(), Art(a)) != faelle[i].listen.end();
            EXPECT_EQ(drin, soll) << artSchluessel(a);
        }
    }
    // Without an Ogg decoder the .OGG record leaves every list.
    std::string fehler;
    auto ohneOgg = Index::laden(t.ordner().getFullPathName().toStdString(), false, fehler);
    ASSERT_TRUE(ohneOgg);
    // Exactly one record drops out, which also shows that the extension is matched without regard
    // to case.
    EXPECT_EQ(liste(*ohneOgg, loop).size(), liste(*ix, loop).size() - 1);
    // Record numbers follow the order of writing, and pad.wav is the fourteenth entry, counted
    // from zero.
    EXPECT_EQ(ix->findePfad("/s/pad.wav"), 13);
    EXPECT_EQ(ix->findePfad("/s/fehlt.wav"), -1);
}

TEST(NolmIndex, LadefehlerNachArt)
{
    TempOrdner t;
    const std::string ordner = t.ordner().getFullPathName().toStdString();
    auto ix = schreibeUndLade(t, { eintrag("/a.wav", Satz()), eintrag("/b.wav", Satz()) });
    ASSERT_TRUE(ix);
    const auto binDatei = t.ordner().getChildFile("index.bin"), metaDatei = t.ordner().getChildFile("meta.json");
    // The intact contents are kept as the base; each case below spoils one thing in a copy.
    const std::string bin = lesen(binDatei), meta = lesen(metaDatei);
    const std::string stamp = std::to_string(ix->stempel);
    // Overwrites the version at byte 4 and the record size at byte 12 and leaves the rest of the
    // file intact.
    auto mitKopf = [&](uint32_t version, uint32_t groesse) {
        std::string b = bin;
        std::memcpy(&b[4], &version, 4);
        std::memcpy(&b[12], &groesse, 4);
        return b;
    };
    // Replaces the first match only. Text without a match comes back unchanged, so such a case
    // would load without an error and fail below.
    auto ersetze = [](std::string s, const std::string& alt, const std::string& neu) {
        const auto at = s.find(alt);
        return at == std::string::npos ? s : s.replace(at, alt.size(), neu);
    };
    struct Fall { const char* was; std::string bin; std::string meta; const char* fehler; };
    // 31 bytes are one short of the 32-byte header. Version and record size are judged as a pair:
    // version 1 with 404 bytes is as unknown as version 3. The deeply nested member must be
    // refused instead of exhausting the stack. Flipping the lowest bit of the stamp is enough to
    // separate index and meta, and so is one path fewer than there are records.
    const Fall faelle[] = {
        { "kurz", bin.substr(0, 31), meta, "index unreadable" },
        { "magie", "XNLM" + bin.substr(4), meta, "bad magic" },
        { "v1 mit 404", mitKopf(1, 404), meta, "unknown index version" },
        { "v2 mit 376", mitKopf(2, 376), meta, "unknown index version" },
        { "v3", mitKopf(3, 404), meta, "unknown index version" },
        { "abgeschnitten", bin.substr(0, bin.size() - 1), meta, "index truncated" },
        { "kein objekt", bin, "[1]", "meta invalid" },
        { "schluessel", bin, "{1:2}", "meta invalid" },
        { "doppelpunkt", bin, "{\"a\" 2}", "meta invalid" },
        { "zu tief", bin, ersetze(meta, "{", "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + ","), "meta invalid" },
        { "pfade offen", bin, "{\"stamp\":" + stamp + ",\"count\":2,\"pfade\":[\"/a.wav\"", "meta truncated" },
        { "pfad kein text", bin, "{\"pfade\":[1]}", "meta invalid" },
        { "pfad zu wenig", bin, ersetze(meta, ",\"/b.wav\"", ""), "index and meta do not match" },
        { "ohne pfade", bin, "{\"stamp\":" + stamp + ",\"count\":2}", "index and meta do not match" },
        { "stempel", bin, ersetze(meta, "\"stamp\":" + stamp, "\"stamp\":" + std::to_string(ix->stempel ^ 1)),
          "index and meta do not match" },
        { "ohne stempel", bin, ersetze(meta, "\"stamp\":" + stamp + ",", ""), "index and meta do not match" },
    };
    for (const auto& f : faelle)
    {
        // Both files are rewritten for each case, so nothing is carried over from the one before.
        schreibe(binDatei, f.bin);
        schreibe(metaDatei, f.meta);
        // The preset text proves that each failure sets its own message.
        std::string fehler = "vorher";
        EXPECT_FALSE(Index::laden(ordner, true, fehler)) << f.was;
        EXPECT_EQ(fehler, f.fehler) << f.was;
    }
    // Extra bytes, other member orders, unknown members and blanks are fine.
    schreibe(binDatei, bin + "xyz");
    // The brackets inside the strings must not be taken for structure, or skipping the unknown
    // members would end in the wrong place.
    schreibe(metaDatei, " { \"x\" : {\"a\":[1,\"]}\"]} , \"pfade\" : [ \"/a.wav\" , \"/b.wav\" ] , \"count\":2,\"s\":\"[\","
                        "\"stamp\" : " + stamp + ", \"tonart_schwelle\":0.9 }");
    std::string fehler;
    auto gut = Index::laden(ordner, true, fehler);
    ASSERT_TRUE(gut) << fehler;
    EXPECT_DOUBLE_EQ(gut->tonartSchwelle, 0.9);
    // A missing meta file is reported as no index at all, unlike one that is present but damaged.
    t.ordner().getChildFile("meta.json").deleteFile();
    EXPECT_FALSE(Index::laden(ordner, true, fehler));
    EXPECT_EQ(fehler, "no index");
}

TEST(NolmIndex, VorigeLesenUndDefekte)
{
    TempOrdner t;
    const std::string ordner = t.ordner().getFullPathName().toStdString();
    // The first path holds quotes, a backslash and a tab, which must survive the escaping in the
    // JSON text.
    std::vector<Eintrag> e = { eintrag("/a \"x\"\\\t.wav", Satz(), 10, 20), eintrag("/kaputt.wav", Satz(), 30, 40),
                               eintrag("/kurz.wav", Satz(), 1, 2) };
    e[1].defekt = true;
    // Neither as long as a full record nor marked as broken, so this entry is written nowhere.
    e[2].satz.resize(376);
    auto ix = schreibeUndLade(t, e);
    ASSERT_TRUE(ix);
    // Only the first entry gets a record; the broken one is kept beside the index and comes back
    // through vorigeLesen.
    EXPECT_EQ(ix->anzahl, 1u);
    std::vector<Eintrag> aus;
    ASSERT_TRUE(Index::vorigeLesen(ordner, aus));
    ASSERT_EQ(aus.size(), 2u);
    EXPECT_EQ(aus[0].pfad, e[0].pfad);
    EXPECT_EQ(aus[0].groesse, 10);
    EXPECT_EQ(aus[0].mtime, 20);
    EXPECT_EQ(aus[0].satz, e[0].satz);
    EXPECT_FALSE(aus[0].defekt);
    EXPECT_EQ(aus[1].pfad, "/kaputt.wav");
    EXPECT_TRUE(aus[1].defekt);
    // A broken file returns with its path, size and time but without a record.
    EXPECT_TRUE(aus[1].satz.empty());
    EXPECT_EQ(aus[1].groesse, 30);
    EXPECT_EQ(aus[1].mtime, 40);

    // A stat.json of another write (other stamp) or with a wrong count is not paired.
    const auto stat = t.ordner().getChildFile("stat.json");
    const std::string alt = lesen(stat);
    // Cuts the text after its last colon and puts another stamp there, which relies on the stamp
    // being the last member of stat.json.
    const std::string anderer = alt.substr(0, alt.rfind(':') + 1) + std::to_string(ix->stempel ^ 1) + "}";
    // Besides the foreign stamp: two sizes for an index of one record, a size that is no whole
    // number, and text that is no object.
    for (const std::string& s : { anderer, std::string("{\"groesse\":[10,11],\"mtime\":[20,21],\"defekt\":{}}"),
                                  std::string("{\"groesse\":[1.5],\"mtime\":[20]}"), std::string("[]") })
    {
        schreibe(stat, s);
        EXPECT_FALSE(Index::vorigeLesen(ordner, aus)) << s;
        // On failure the output is emptied; in the first round it still held the two entries read
        // above.
        EXPECT_TRUE(aus.empty());
    }
    stat.deleteFile();
    EXPECT_FALSE(Index::vorigeLesen(ordner, aus));
}

TEST(NolmIndex, VersionEinsGibtKeineSaetzeZurueck)
{
    TempOrdner t;
    const std::string ordner = t.ordner().getFullPathName().toStdString();
    auto ix = schreibeUndLade(t, { eintrag("/a.wav", Satz().u8(O_KLASSE, 1).f(O_F0, 60.6f)) });
    ASSERT_TRUE(ix);
    // Rewrite as a version-1 file of 376-byte records.
    std::string bin = lesen(t.ordner().getChildFile("index.bin"));
    // Keeps the header and the first 376 bytes of the single record, the length that goes with
    // version 1.
    bin.resize(32 + 376);
    const uint32_t v1 = 1, g1 = 376;
    std::memcpy(&bin[4], &v1, 4);
    std::memcpy(&bin[12], &g1, 4);
    schreibe(t.ordner().getChildFile("index.bin"), bin);
    std::string fehler;
    auto alt = Index::laden(ordner, true, fehler);
    ASSERT_TRUE(alt) << fehler;
    bool gueltig;
    int grund, modus;
    // These records have no key fields, so the key counts as valid but unknown: root -1 and mode
    // 0, not a root taken from the pitch.
    alt->tonart(0, gueltig, grund, modus);
    EXPECT_TRUE(gueltig);
    EXPECT_EQ(grund, -1);
    EXPECT_EQ(modus, 0);
    std::vector<Eintrag> aus;
    // The call succeeds but returns no entries: records of the old length are not handed on for
    // reuse.
    ASSERT_TRUE(Index::vorigeLesen(ordner, aus));
    EXPECT_TRUE(aus.empty());
}

TEST(NolmIndex, ZweiSchreiberAufEinemOrdner)
{
    TempOrdner t;
    const std::string ordner = t.ordner().getFullPathName().toStdString();
    // The number of entries tells the writers apart: writer 0 stores 50 and writer 1 stores 57. A
    // mixture of both runs would show up as some other number or as files that do not match.
    auto schreiber = [&](int wer) {
        for (int k = 0; k < 20; ++k)
        {
            std::vector<Eintrag> e;
            for (int i = 0; i < 50 + wer * 7; ++i)
                e.push_back(eintrag("/w" + std::to_string(wer) + "/" + std::to_string(i) + ".wav", Satz()));
            std::string fehler;
            EXPECT_TRUE(Index::schreiben(ordner, e, {}, 0, fehler)) << fehler;
        }
    };
    std::thread a(schreiber, 0), b(schreiber, 1);
    // Whatever is read in between belongs together.
    for (int k = 0; k < 40; ++k)
    {
        std::vector<Eintrag> aus;
        // A read may fail while a writer is replacing the files; that is allowed. Only a read that
        // reports success must be consistent.
        if (Index::vorigeLesen(ordner, aus))
        {
            EXPECT_TRUE(aus.size() == 50 || aus.size() == 57) << aus.size();
        }
    }
    // Both writers must be done before the last check, since from then on the folder has to load
    // without fail.
    a.join();
    b.join();
    std::string fehler;
    EXPECT_TRUE(Index::laden(ordner, true, fehler)) << fehler;
    // Each writer has to clean up its temporary files, also when the other one replaced the result
    // in between.
    for (const auto& d : juce::RangedDirectoryIterator(t.ordner(), false, "*.tmp"))
        ADD_FAILURE() << "left behind: " << d.getFile().getFileName();
}

TEST(NolmIndex, ArtenUndWoerter)
{
    EXPECT_TRUE(istSchlagArt(3) && istSchlagArt(9) && istSchlagArt(10));
    EXPECT_FALSE(istSchlagArt(0) || istSchlagArt(11));
    EXPECT_EQ(artName(1), "Pad");
    EXPECT_EQ(artName(11), "?");
    EXPECT_EQ(artSchluessel(-1), "?");
    // Key and number must convert back and forth for every kind. Keys are case-sensitive, so
    // "Bass" is not found.
    for (int a = 0; a < artZahl; ++a)
        EXPECT_EQ(artAusSchluessel(artSchluessel(a)), a);
    EXPECT_EQ(artAusSchluessel("Bass"), -1);
    // A word may start after an underscore and end before a digit, as in Kick_Fill2, but not
    // inside another word as in Refill or fxa. Folder names count as well.
    const std::vector<std::string> w = { "fill", "fx" };
    EXPECT_TRUE(enthaeltWort("/a/Kick_Fill2.wav", w));
    EXPECT_FALSE(enthaeltWort("/a/Refill.wav", w));
    EXPECT_TRUE(enthaeltWort("/s/FX Hits/a.wav", w));
    EXPECT_FALSE(enthaeltWort("/s/fxa.wav", w));
}

TEST(NolmAbfrage, RhythmischNachTempoUndPegel)
{
    TempOrdner t;
    std::vector<Eintrag> e;
    // Against a wanted 120 these are the exact tempo, half, double, 5 % too fast, none and NaN.
    const float tempi[] = { 120, 60, 240, 126, 0, NAN };
    for (float bpm : tempi)
        e.push_back(eintrag("/l" + std::to_string(e.size()) + ".wav",
                            Satz().f(O_DAUER, 4).f(O_TEMPO, bpm).f(O_DICHTE, 4).f(O_SPITZE, -3)));
    e.push_back(eintrag("/nan.wav", Satz().f(O_DAUER, 4).f(O_TEMPO, 120).f(O_DICHTE, 4).f(O_SPITZE, NAN)));
    auto ix = schreibeUndLade(t, e);
    ASSERT_TRUE(ix);
    ASSERT_EQ(liste(*ix, drumloop).size(), 5u);
    const auto erg = ix->auswahl(drumloop, nullptr, 120, {});
    ASSERT_EQ(erg.size(), 5u);
    std::map<int, float> wert;
    for (const auto& tr : erg)
    {
        wert[tr.nr] = tr.wert;
        EXPECT_TRUE(std::isfinite(tr.wert));
        EXPECT_EQ(tr.verschiebung, 0.0f);
    }
    // Repeats the small spread that the ranking adds from the record number, so exact scores can
    // be predicted. The arithmetic has to wrap at 32 bits; the result lies in [0, 1) and is the
    // same in every run.
    auto jitter = [](uint32_t n) {
        uint32_t h = n * 0x9E3779B1u;
        h ^= h >> 15;
        h *= 0x85EBCA77u;
        h ^= h >> 13;
        return h / 4294967296.0;
    };
    // Half and double tempo fit as well as the exact one: each scores 0.3 + 0.45 + 0.2 = 0.95 plus
    // a spread of at most 0.05.
    for (int nr : { 0, 1, 2 })
        EXPECT_NEAR(wert[nr], 0.3 + 0.45 + 0.2 + 0.05 * jitter(uint32_t(nr)), 1e-6) << nr;
    // At 126 the tempo fit drops to 0.75 and a penalty of 0.1 is taken off: 0.225 + 0.45 + 0.2 -
    // 0.1 = 0.775 before the spread. The spread of 0.05 cannot make up for that.
    EXPECT_NEAR(wert[3], 0.3 * 0.75 + 0.45 + 0.2 + 0.05 * jitter(3) - 0.1, 1e-6);
    // Tempo 0 is not a drum loop; the NaN-tempo record and the NaN peak rank below.
    for (size_t i = 1; i < erg.size(); ++i)
        EXPECT_GE(erg[i - 1].wert, erg[i].wert);
    // "hit" without tempo: fit 0.5, no penalty.
    TempOrdner t2;
    // More hits than a selection returns: of the 100 only the best 64 come back. Each scores 0.3 *
    // 0.5 + 0.45 + 0.2 = 0.8 plus the spread, which gives the bounds below.
    std::vector<Eintrag> hits;
    for (int i = 0; i < 100; ++i)
        hits.push_back(eintrag("/h" + std::to_string(i) + ".wav", Satz().f(O_DAUER, 0.5f)));
    auto hx = schreibeUndLade(t2, hits);
    ASSERT_TRUE(hx);
    const auto h = hx->auswahl(hit, nullptr, 0, {});
    ASSERT_EQ(h.size(), 64u);
    for (const auto& tr : h)
    {
        EXPECT_GE(tr.wert, 0.8f);
        EXPECT_LE(tr.wert, 0.85f);
    }
    // Numbers outside the known kinds give an empty result instead of reading past the lists.
    EXPECT_TRUE(hx->auswahl(11, nullptr, 0, {}).empty());
    EXPECT_TRUE(hx->auswahl(-1, nullptr, 0, {}).empty());
}

TEST(NolmAbfrage, TonalNachSkalaUndGrundton)
{
    TempOrdner t;
    std::vector<Eintrag> e = {
        // 0: a one-shot tone at f0 61.3, stable.
        eintrag("/ton.wav", Satz().u8(O_KLASSE, 1).f(O_F0, 61.3f).f(O_STAB, 10).f(O_LAGE, 50)),
        // 1: a pad on C major pitches; 2: a pad on C# major pitches (fits after -100 cents).
        eintrag("/padC.wav", Satz().u8(O_KLASSE, 3).f(O_LAGE, 60).toene({ 0, 200, 400, 500, 700, 900, 1100 })),
        eintrag("/padCis.wav", Satz().u8(O_KLASSE, 3).f(O_LAGE, 60).toene({ 100, 300, 500, 600, 800, 1000, 1200 })),
        // 3: a pad whose profile holds NaN.
        eintrag("/padNaN.wav", Satz().u8(O_KLASSE, 3).f(O_LAGE, 60).toene({ 0, 400, 700 }).f(O_GROB, NAN)),
    };
    // Every record gets a name key so that it counts as keyed.
    for (auto& x : e)
        x.satz[O_TQUELLE] = Q_NAME;
    auto ix = schreibeUndLade(t, e);
    ASSERT_TRUE(ix);
    AuswahlOptionen opt;
    // The limit is in semitones, the shifts in the results are in cents.
    opt.maxVerschiebung = 1;

    auto frei_ = ix->auswahl(frei, &cDur, 0, opt);
    const auto tonTreffer = std::find_if(frei_.begin(), frei_.end(), [](const Treffer& x) { return x.nr == 0; });
    ASSERT_NE(tonTreffer, frei_.end());
    // 61.3 is 130 cents above C. The nearest step of the scale is 200, so the tone moves up by 70
    // and stays within the limit of 100.
    EXPECT_NEAR(tonTreffer->verschiebung, 70.0f, 0.01f);
    // A bass is fitted to the root alone: from 130 down to 0 it takes -130 cents, which one
    // semitone does not allow and two do.
    EXPECT_TRUE(ix->auswahl(bass, &cDur, 0, opt).empty());
    opt.maxVerschiebung = 2;
    const auto b2 = ix->auswahl(bass, &cDur, 0, opt);
    ASSERT_EQ(b2.size(), 1u);
    EXPECT_NEAR(b2[0].verschiebung, -130.0f, 0.01f);

    opt.maxVerschiebung = 1;
    const auto pads = ix->auswahl(flaeche, &cDur, 0, opt);
    // The pad with the NaN profile may or may not be listed, so only the other two are required.
    ASSERT_GE(pads.size(), 2u);
    // The C major pad fits unmoved and beats the C# pad that needs a transposition.
    const auto rang = [&](int nr) {
        // Gives the position in the ranking, or the size of the list when the record is missing;
        // hence the check against the size before it is used as an index.
        return std::find_if(pads.begin(), pads.end(), [nr](const Treffer& x) { return x.nr == nr; }) - pads.begin();
    };
    ASSERT_LT(size_t(rang(1)), pads.size());
    EXPECT_EQ(pads[size_t(rang(1))].verschiebung, 0.0f);
    EXPECT_LT(rang(1), rang(2));
    for (const auto& p : pads)
    {
        // The NaN in one profile must not reach a score, because comparisons with NaN would break
        // the sorting.
        EXPECT_TRUE(std::isfinite(p.wert));
        if (p.nr == 2)
        {
            EXPECT_EQ(p.verschiebung, -100.0f);
        }
    }
    // No scale, an empty scale, or a period of zero or less: nothing.
    const Skala leer{ 0, 1200, {} }, nullPeriode{ 0, 0, { 0, 200 } }, negativ{ 0, -1200, { 0, 200 } },
        nanSkala{ NAN, 1200, { 0 } };
    for (const Skala* s : { static_cast<const Skala*>(nullptr), &leer, &nullPeriode, &negativ, &nanSkala })
        EXPECT_TRUE(ix->auswahl(flaeche, s, 0, opt).empty());
    double v = 0;
    // einpassen refuses by itself a period of zero, a percussive kind and a record number beyond
    // the four records.
    EXPECT_FALSE(ix->einpassen(1, flaeche, nullPeriode, v));
    EXPECT_FALSE(ix->einpassen(1, schlag, cDur, v));
    EXPECT_FALSE(ix->einpassen(9, flaeche, cDur, v));
    // A scale of a single step is valid as well; the C# pad still finds a shift.
    EXPECT_TRUE(ix->einpassen(2, flaeche, Skala{ 0, 1200, { 0 } }, v));
}

TEST(NolmAbfrage, TonartUndGueltigkeit)
{
    TempOrdner t;
    // The confidence byte is a fraction of 255. Records 1 and 2 differ by one step, 229 / 255 =
    // 0.898 and 230 / 255 = 0.902, so that a threshold of 0.9 falls between them. Record 3 has a
    // poor confidence but a steady pitch.
    std::vector<Eintrag> e = {
        eintrag("/f0.wav", Satz().u8(O_KLASSE, 1).f(O_F0, 60.6f).f(O_STAB, 10)),
        eintrag("/modell229.wav", Satz().u8(O_TQUELLE, Q_AUDIO).u8(O_TKONF, 229).u8(O_TON, 2).u8(O_TMODUS, 2)),
        eintrag("/modell230.wav", Satz().u8(O_TQUELLE, Q_AUDIO).u8(O_TKONF, 230).u8(O_TON, 2).u8(O_TMODUS, 2)),
        eintrag("/unsicher.wav", Satz().u8(O_KLASSE, 1).f(O_F0, 60.2f).f(O_STAB, 10).u8(O_TQUELLE, Q_AUDIO).u8(O_TKONF, 10)),
        eintrag("/stabNaN.wav", Satz().u8(O_KLASSE, 1).f(O_F0, 60.2f).f(O_STAB, NAN)),
    };
    auto ix = schreibeUndLade(t, e);
    ASSERT_TRUE(ix);
    bool g;
    int r, m;
    ix->tonart(0, g, r, m);
    EXPECT_TRUE(g);
    // 60.6 rounds to note 61, and 61 mod 12 = 1, which is C#. A single pitch tells nothing about
    // major or minor, so the mode is 0.
    EXPECT_EQ(r, 1);
    EXPECT_EQ(m, 0);
    // The record itself names no source; the loader fills in that the key came from the pitch.
    EXPECT_EQ(ix->tonartQuelle[0], Q_F0);
    ix->tonart(2, g, r, m);
    EXPECT_TRUE(g);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(m, 2);
    ix->tonart(3, g, r, m);
    // 10 / 255 = 0.04 is far below the threshold, yet the steady pitch keeps the record valid. The
    // source named in the record stays as it is.
    EXPECT_TRUE(g);
    EXPECT_EQ(ix->tonartQuelle[3], Q_AUDIO);
    // A NaN stability is unknown, not stable.
    EXPECT_EQ(ix->tonartGueltig[4], 0);

    // With threshold 0.9: 229/255 is below, 230/255 above.
    const auto meta = t.ordner().getChildFile("meta.json");
    std::string text = lesen(meta);
    // 0.61 is the threshold that writing puts into the meta file. Should that default change, find
    // has no match and replace throws, so this line must follow it.
    text.replace(text.find("0.61"), 4, "0.9");
    schreibe(meta, text);
    std::string fehler;
    auto streng = Index::laden(t.ordner().getFullPathName().toStdString(), true, fehler);
    ASSERT_TRUE(streng) << fehler;
    EXPECT_EQ(streng->tonartGueltig[1], 0);
    EXPECT_EQ(streng->tonartGueltig[2], 1);
}

TEST(NolmAbfrage, PfadKarteAusZweiFaeden)
{
    TempOrdner t;
    std::vector<Eintrag> e;
    // Every path occurs twice, as records i and i + 1000. The lookup must return the first, so
    // /p999.wav gives 999 and not 1999.
    for (int i = 0; i < 2000; ++i)
        e.push_back(eintrag("/p" + std::to_string(i % 1000) + ".wav", Satz()));
    auto ix = schreibeUndLade(t, e);
    ASSERT_TRUE(ix);
    // -2 is no possible answer, as a missing path gives -1, so a lookup that never ran would be
    // noticed.
    int a = -2, b = -2;
    // Both threads make their first lookup on a freshly loaded index at the same time, so neither
    // can rely on the other having gone before.
    std::thread x([&] { a = ix->findePfad("/p999.wav"); });
    std::thread y([&] { b = ix->findePfad("/p5.wav"); });
    x.join();
    y.join();
    EXPECT_EQ(a, 999);
    EXPECT_EQ(b, 5);
}
