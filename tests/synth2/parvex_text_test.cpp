// The lyric front end: text to syllables to frames.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "synth2/parvex/Buchstabenregeln.h"
#include "synth2/parvex/LautRahmen.h"
#include "synth2/parvex/SilbenPuffer.h"
#include "synth2/parvex/Wortliste.h"

using namespace vyxquib;

namespace
{
// A syllable as IPA: onset, vowel, second vowel, coda; "_" for the empty syllable.
std::string ipa(const Silbe& s)
{
    // A vowel of 0 marks a syllable without sounds, as the lyric "_" makes it.
    if (s.kernlaut == 0) return "_";
    std::u32string t(s.anlaut.begin(), s.anlaut.end());
    t += s.kernlaut;
    if (s.gleitlaut) t += s.gleitlaut;
    t.append(s.auslaut.begin(), s.auslaut.end());
    return utf8Schreiben(t);
}

std::string ipa(const std::vector<Silbe>& silben)
{
    // The blank goes in before each syllable but the first, so an empty list gives an empty
    // string. That is how texts without a singable sound appear in the tables.
    std::string aus;
    for (const auto& s : silben) aus += (aus.empty() ? "" : " ") + ipa(s);
    return aus;
}

// Syllables of a normalised text as the parser makes them; "!" when the text is unusable.
std::string zerlegt(const std::string& text)
{
    std::vector<Silbe> s;
    if (!liedtextZerlegen(utf8Lesen(text), s)) return "!";
    return ipa(s);
}

// Goes straight from letters to sounds to syllables, past the word list and the slash notation, so
// the letter rules are tested alone.
std::string regeln(const std::string& wort) { return ipa(silbenBilden(buchstabenZuLauten(utf8Lesen(wort)))); }

Silbe einzige(const std::string& text)
{
    std::vector<Silbe> s;
    EXPECT_TRUE(liedtextZerlegen(utf8Lesen(text), s));
    EXPECT_EQ(s.size(), 1u) << text;
    // The count is checked without aborting, so an empty result must not be indexed. A blank
    // syllable goes back instead and the caller's comparison fails.
    return s.empty() ? Silbe{} : s[0];
}

// Builds a syllable by hand, without a second vowel, so that the voicing flag can be set
// independently of how a text would be parsed.
Silbe gebaut(std::u32string an, char32_t kern, std::u32string aus, int stimmhaft)
{
    Silbe s;
    s.anlaut.assign(an.begin(), an.end());
    s.kernlaut = kern;
    s.auslaut.assign(aus.begin(), aus.end());
    s.stimmhaft = (uint8_t) stimmhaft;
    return s;
}
} // namespace

TEST(ParvexText, TextZuSilben)
{
    struct Fall { const char* text; const char* silben; };
    // Slashes enclose phonetic text, and without a closing slash the letter rules apply, as "/abc"
    // shows. Whether words are looked up depends on the whole line: "ooh aah" is sung syllables
    // throughout and gives "oh ah", but in "ooh baby" the second word sends both through the list
    // and "ooh" turns into "u".
    const Fall faelle[] = {
        {"hello world", "hə loʊ wɝld"},
        {"hel-lo", "hel lo"},                 // hyphens bypass the word list
        {"_", "_"},
        {"la _ la", "lɑ _ lɑ"},
        {"/ʃi/", "ʃi"},
        {"/ˈhe.loʊ/", "he loʊ"},
        {"/st/", ""},
        {"Constructor baby", "!"},          // the refused key spoils the whole text
        {"Constructor", "kɔnst rʊk toɐ"},     // alone it is on the sung list, so nothing is looked up
        {"con-structor", "kon ʃtrʊk toɐ"},
        {"la la la", "la la la"},             // sung syllables: letter rules, no lookup
        {"ooh aah", "oh ah"},
        {"oh ah", "oh ah"},
        {"ooh", "oh"},
        {"ooh baby", "u bɛɪ bi"},
        {"I'M", "aɪm"},
        {"i`m", "aɪm"},
        {"I’m", "aɪm"},
        {"It's", "ɪts"},
        {"lets", "lɛts"},                     // found once the apostrophe test fails: key has none to drop
        {"dont", "dɔnt"},
        {"!!! ???", ""},
        {"/abc", "abk"},
        {"do re mi", "do re mi"},
        {"HELLO-", "hɛ lo"},
        {"--", ""},
        {"/aɪ/ /o/", "aɪ o"},
    };
    for (const auto& f : faelle) EXPECT_EQ(zerlegt(f.text), f.silben) << f.text;
}

TEST(ParvexText, PufferUndStandardtext)
{
    // inBenutzung is the text in use after filling, which is the built-in scale when nothing
    // singable was given. A null there skips the comparison.
    struct Fall { std::string text; const char* inBenutzung; int anzahl; int ueberlauf; };
    // One "la" above the limit of 64 and, below it, exactly the limit. The pair shows that the
    // overflow flag rises with the 65th syllable and not with the 64th.
    std::string fuenfundsechzig;
    for (int i = 0; i < 65; ++i) fuenfundsechzig += "la ";
    std::string vierundsechzig;
    for (int i = 0; i < 64; ++i) vierundsechzig += i ? " la" : "la";
    const Fall faelle[] = {
        {"", "do re mi fa so la ti do", 8, 0},
        {" \t\n\u3000 ", "do re mi fa so la ti do", 8, 0},
        {"  hello   world ", "hello world", 3, 0},
        {"Constructor baby", "do re mi fa so la ti do", 8, 0},
        {"/st/", "do re mi fa so la ti do", 8, 0},
        {"!!! ???", "do re mi fa so la ti do", 8, 0},
        {fuenfundsechzig, nullptr, 64, 1},
        {vierundsechzig, nullptr, 64, 0},
        {"la\xC3", "la\xEF\xBF\xBD", 1, 0},           // truncated sequence at the end
        {"\xC3\x41", "\xEF\xBF\xBD" "A", 1, 0},       // bad continuation: the byte is read again
        {"\x80la", "\xEF\xBF\xBDla", 1, 0},           // stray continuation byte
        {"\xFF\xFE", "do re mi fa so la ti do", 8, 0},
        {"\xE2\x82", "do re mi fa so la ti do", 8, 0},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xF0\x9F\x8E\xB5", 2, 0},
    };
    // The buffer lives on the heap because 64 syllables of 256 floats already take 64 KB. It is
    // reused for the cases in turn, so leftovers of a longer text become visible.
    auto p = std::make_unique<SilbenPuffer>();
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.text);
        silbenPufferFuellen(f.text, *p);
        EXPECT_EQ(p->anzahl, f.anzahl);
        EXPECT_EQ(p->ueberlauf, f.ueberlauf);
        if (f.inBenutzung) { EXPECT_EQ(p->text, f.inBenutzung); }
        // Slots past the count must be cleared. The one-syllable case after the 64 "la" would
        // otherwise still find their onset counts in w[0].
        for (int s = p->anzahl; s < silbenMax; ++s) EXPECT_EQ(p->silben[s].w[0], 0.0f);
    }
    silbenPufferFuellen(fuenfundsechzig, *p);
    // The limit applies to the syllables, not to the text: the 65th "la" is still in it, and just
    // the trailing blank is gone.
    EXPECT_EQ(p->text, vierundsechzig + " la");
}

TEST(ParvexText, Buchstabenregeln)
{
    struct Fall { const char* wort; const char* silben; };
    // The rules follow German spelling and depend on the neighbours: ch is ç in "ich" but x in
    // "auch", and n becomes ŋ before the k of "Bank". Digits, or a lone q, leave no sound and so
    // no syllable.
    const Fall faelle[] = {
        {"Hund", "hʊnd"},     {"Mutter", "mʊ tɐ"},  {"schön", "ʃøn"},     {"Sprache", "ʃpra xə"},
        {"Straße", "ʃtra zə"}, {"ich", "iç"},        {"auch", "aʊx"},      {"euch", "ɔɪç"},
        {"Mädchen", "mɛd çən"}, {"Bahn", "ban"},     {"Kuh", "kuh"},       {"sehen", "ze hən"},
        {"Katze", "kat sə"},  {"Hexe", "hɛk sə"},   {"Quelle", "kvɛ lə"}, {"Bank", "baŋk"},
        {"singen", "zi ŋən"}, {"Vater", "fa tɐ"},   {"Wasser", "va sɐ"},  {"Kinder", "kɪn dɐ"},
        {"Lieder", "li dɐ"},  {"Thomas", "to maz"}, {"Himmel", "hɪ mel"}, {"so", "zo"},
        {"hmm", "mə"},        {"a", "a"},           {"e", "e"},           {"ooh", "oh"},
        {"ÄUSSERST", "ɔɪ seɐst"}, {"Phase", "fa zə"}, {"Xaver", "ksa fɐ"}, {"123", ""},
        {"q", ""},            {"ẞ", "zə"},
    };
    for (const auto& f : faelle) EXPECT_EQ(regeln(f.wort), f.silben) << f.wort;
    // Syllables from the letter rules carry flag 0, which makes a final d come out like a t. The
    // coda test below shows the effect on the frames.
    for (const auto& s : silbenBilden(buchstabenZuLauten(U"Sprache"))) EXPECT_EQ(s.stimmhaft, 0);
}

TEST(ParvexText, Wortliste)
{
    EXPECT_EQ(wortlistenGroesse(), 201);
    std::string l;
    struct Fall { const char* key; WortErgebnis r; const char* laute; };
    // There are three outcomes, not two: a refused key is told apart from a missing one, because
    // the parser gives up the text on the former. Apostrophes are dropped for a second attempt, so
    // "l'a" finds "la" and "constr'uctor" is refused like "constructor".
    const Fall faelle[] = {
        {"hello", WortErgebnis::gefunden, "hə.loʊ"}, {"it's", WortErgebnis::gefunden, "ɪts"},
        {"lets", WortErgebnis::nichtGefunden, ""},   {"l'a", WortErgebnis::gefunden, "lɑ"},
        {"constructor", WortErgebnis::fehler, ""},   {"constr'uctor", WortErgebnis::fehler, ""},
        {"", WortErgebnis::nichtGefunden, ""},       {"la", WortErgebnis::gefunden, "lɑ"},
    };
    for (const auto& f : faelle)
    {
        // The output string must start empty, since the cases without a hit also check that
        // nothing was written to it.
        l.clear();
        EXPECT_EQ(wortNachschlagen(f.key, l), f.r) << f.key;
        EXPECT_EQ(l, f.laute) << f.key;
    }
}

namespace
{
// One expected frame: its duration, the formant and level times, a rank, and pairs of target index
// and value. Targets that are not listed go unchecked.
struct Erwartet
{
    double dauer, fz, pz;
    int rang;
    std::vector<std::pair<int, double>> ziele;
};

void vergleiche(const Rahmen& r, const std::vector<Erwartet>& e, const char* was)
{
    // The sizes must match before the loop indexes both lists. An ASSERT leaves this helper and
    // not the test, so the remaining cases still run.
    ASSERT_EQ(r.size(), e.size()) << was;
    for (size_t i = 0; i < e.size(); ++i)
    {
        SCOPED_TRACE(std::string(was) + " frame " + std::to_string(i));
        // -1: not checked in this case
        if (e[i].dauer >= 0) { EXPECT_EQ(r[i].dauer, e[i].dauer); }
        if (e[i].fz >= 0) { EXPECT_EQ(r[i].formantZeit, e[i].fz); }
        if (e[i].pz >= 0) { EXPECT_EQ(r[i].pegelZeit, e[i].pz); }
        if (e[i].rang >= 0) { EXPECT_EQ(r[i].rang, e[i].rang); }
        // The comparison is exact, so an expected value has to be rounded the same way as the code
        // under test does it.
        for (auto [z, w] : e[i].ziele) EXPECT_EQ(r[i].ziel[z], w) << "target " << z;
    }
}
} // namespace

TEST(ParvexText, AnlautRahmen)
{
    struct Fall { const char* text; std::vector<Erwartet> rahmen; };
    // A stop gives a closure, a burst and a breathy frame, whose formants move towards the vowel.
    // For /pa/ zF2 starts at 900 and /a/ has 1300: the burst is 35 percent of the way, 900 + 140 =
    // 1040, and the next frame 70 percent, 1180. In /pla/ the target is the l at 1350, so 157.5
    // rounds to 158 and gives 1058.
    const Fall faelle[] = {
        {"/pa/", {{45, 5, 5, 2, {{zF1, 200}, {zF2, 900}, {zF3, 2100}, {zAVS, 0}}},
                  {12, 2, 2, 0, {{zAF, 60}, {zF1, 250}, {zF2, 1040}, {zF3, 2240}, {zA2, 30}, {zAB, 56}}},
                  {45, 30, 8, 3, {{zAH, 56}, {zF1, 450}, {zF2, 1180}, {zF3, 2380}}}}},
        {"/ba/", {{55, -1, -1, 1, {{zAVS, 46}}}, {7, -1, -1, 0, {{zAF, 54}, {zAVS, 40}}}}},
        {"/spa/", {{70, 10, 12, 0, {}}, {55, -1, -1, 1, {}}, {-1, -1, -1, 0, {{zAF, 57}}}}},
        {"/pla/", {{-1, -1, -1, 2, {}}, {-1, -1, -1, 0, {{zF2, 900 + std::floor(450 * 0.35 + 0.5)}}},
                   {35, 30, 8, 3, {{zAH, 55}, {zF2, 1350}, {zF3, 2700}}}, {50, 15, 20, 0, {{zAV, 54}}}}},
        {"/tsa/", {{40, -1, -1, 2, {}}, {12, -1, -1, 0, {}}, {60, 8, 4, 0, {{zAF, 58}}}}},
        {"/ka/", {{-1, -1, -1, -1, {{zF2, 1500}, {zF3, 2200}}}, {18, -1, -1, 0, {{zA2, 56}, {zA3, 48}}}, {55, -1, -1, 3, {}}}},
        {"/ki/", {{-1, -1, -1, -1, {{zF2, 2300}, {zF3, 2800}}}, {18, -1, -1, 0, {{zA3, 56}, {zA4, 50}}}, {55, -1, -1, 3, {}}}},
        {"/hə/", {{75, 5, 10, 0, {{zAH, 58}, {zF1, 500}, {zF2, 1500}, {zB1, 200}}}}},
        {"/mi/", {{85, 8, 20, 0, {{zAV, 54}, {zF2, 1100}, {zFNZ, 1000}, {zBNP, 100}}}}},
        {"/ʔa/", {{25, 5, 5, 0, {{zAV, 0}, {zF1, 500}}}}},
        {"/a/", {{18, 5, 5, 3, {{zF1, 750}, {zF2, 1300}, {zAV, 0}}}}},
    };
    for (const auto& f : faelle) vergleiche(silbeZuRahmen(einzige(f.text)).anlaut, f.rahmen, f.text);
}

TEST(ParvexText, AuslautRahmen)
{
    struct Fall { const char* was; Silbe silbe; std::vector<Erwartet> rahmen; };
    // Flag 0 makes this coda voiceless, the same as the letter rules would deliver it.
    const Silbe at = gebaut(U"", U'a', U"t", 0);
    // The two d cases differ in the flag: from the letter rules the closure is silent (zAVS 0) and
    // lasts 70, while phonetic /ad/ keeps its voice at 46 and lasts 60. An empty list, as for
    // /ah/, demands that the coda has no frames.
    const Fall faelle[] = {
        {"at", at, {{70, 45, 25, 1, {{zF1, 250}, {zF2, 1500}, {zF3, 2550}}},
                    {14, 2, 2, 0, {{zAF, 58}, {zF1, 300}, {zA4, 45}, {zA5, 52}, {zA6, 58}}},
                    {40, 10, 15, 4, {{zAH, 50}, {zF1, 450}, {zF2, 1700}, {zF3, 2600}}}}},
        {"ad (letter rules)", gebaut(U"", U'a', U"d", 0), {{70, 45, 25, 1, {{zAVS, 0}}}, {14, -1, -1, 0, {{zAF, 58}}}, {40, -1, -1, 4, {}}}},
        {"/ad/", einzige("/ad/"), {{60, -1, -1, 1, {{zAVS, 46}, {zF1, 200}}},
                                   {9, -1, -1, 0, {{zAF, 50}, {zAVS, 42}, {zA4, 39}, {zA5, 46}, {zA6, 52}}},
                                   {30, 10, 12, 4, {{zAV, 40}, {zAVS, 40}, {zF1, 400}}}}},
        {"akt", gebaut(U"", U'a', U"kt", 0), {{60, 45, 20, 0, {}}, {14, -1, -1, 0, {}}, {40, -1, -1, 4, {}}}},
        {"ast", gebaut(U"", U'a', U"st", 0), {{90, 35, 25, 0, {{zAF, 58}}}, {40, 45, 25, 2, {}}, {14, -1, -1, 0, {}}, {40, -1, -1, 4, {}}}},
        {"/aɪ/", einzige("/aɪ/"), {{110, 70, 30, 0, {{zAV, 58}, {zF1, 390}}}}},
        {"/am/", einzige("/am/"), {{160, 45, 30, 0, {{zAV, 54}, {zF2, 1100}}}}},
        {"/al/", einzige("/al/"), {{140, 50, 30, 0, {{zF1, 360}}}}},
        {"/aɹ/", einzige("/aɹ/"), {{120, 50, 30, 0, {{zF3, 1380}}}}},
        {"/ah/", einzige("/ah/"), {}},
        {"/as/", einzige("/as/"), {{150, 35, 25, 0, {{zA6, 60}}}}},
    };
    for (const auto& f : faelle) vergleiche(silbeZuRahmen(f.silbe).auslaut, f.rahmen, f.was);
}

TEST(ParvexText, RahmengrenzeUndBlock)
{
    // Three onset frames, the vowel and three coda frames remain, seven in all, which is what a
    // block has room for.
    const auto r = silbeZuRahmen(einzige("/spɹaɪts/"));
    // Nine frames before the limit: the closures of p and t go, in that order.
    vergleiche(r.anlaut, {{70, -1, -1, 0, {}}, {-1, 2, 2, 0, {{zAF, 57}}}, {50, 15, 20, 0, {}}}, "onset");
    vergleiche(r.auslaut, {{110, 70, 30, 0, {}}, {14, 2, 2, 0, {}}, {150, 35, 6, 0, {}}}, "coda");
    // Duration 0 tells the player to stay on the vowel until the note moves on, instead of running
    // through it.
    EXPECT_EQ(r.kern.dauer, 0);
    EXPECT_EQ(r.kern.formantZeit, 55);
    EXPECT_EQ(r.kern.pegelZeit, 25);

    // Floats 0 and 1 hold the onset and coda frame counts, and the frames start at 8 with 32
    // floats each: duration, formant time, level time, then the targets from offset 3.
    SilbenBlock b{};
    silbeZuBlock(einzige("/spɹaɪts/"), b);
    EXPECT_EQ(b.w[0], 3.0f);
    EXPECT_EQ(b.w[1], 3.0f);
    // Three onset frames come first, so the vowel is frame 3 and starts at 8 + 96 = 104. The last
    // coda frame is number 6, at 200.
    EXPECT_EQ(b.w[8 + 32 * 3 + 0], 0.0f);            // the vowel frame holds
    EXPECT_EQ(b.w[8 + 32 * 3 + 3 + zAV], 60.0f);
    EXPECT_EQ(b.w[8 + 32 * 6 + 0], 150.0f);
    // Seven frames end at 8 + 7 * 32 = 232, and the rest of the block must be zero.
    for (int i = 232; i < 256; ++i) EXPECT_EQ(b.w[i], 0.0f);

    SilbenBlock leer{};
    silbeZuBlock(Silbe{}, leer);
    EXPECT_EQ(leer.w[0], 0.0f);
    EXPECT_EQ(leer.w[1], 0.0f);
    // A blank syllable still needs a frame to play: one of duration 30 at the standard targets.
    // Float 40 is where a second frame would begin.
    EXPECT_EQ(leer.w[8], 30.0f);
    EXPECT_EQ(leer.w[9], 20.0f);
    EXPECT_EQ(leer.w[10], 20.0f);
    for (int k = 0; k < zielZahl; ++k) EXPECT_EQ(leer.w[11 + k], (float) standardZiele()[k]);
    EXPECT_EQ(leer.w[40], 0.0f);

    SilbenBlock o{};
    silbeZuBlock(einzige("/o/"), o);
    // A bare vowel still gets one onset frame, its soft start, and no coda.
    EXPECT_EQ(o.w[0], 1.0f);
    EXPECT_EQ(o.w[1], 0.0f);
}

TEST(ParvexText, ZufallsBytesGebenImmerSilben)
{
    // The fixed seed repeats the same texts in each run, so the run number in a failure message is
    // enough to find the input again.
    std::mt19937 zufall(1234);
    auto p = std::make_unique<SilbenPuffer>();
    // The pieces mix sung words, markup, cut-off UTF-8 bytes and the refused word, to reach the
    // parser branches that random bytes would seldom hit.
    const std::string bausteine[] = {"la", " ", "-", "_", "/", ".", "ʃ", "ɪ", "sch", "ch", "\xC3", "\x80", "'", "Ü", "constructor"};
    for (int lauf = 0; lauf < 3000; ++lauf)
    {
        std::string t;
        const int n = (int) (zufall() % 320);
        for (int i = 0; i < n; ++i)
        {
            // Odd runs take raw bytes, even runs join the pieces. A length of 0 can occur and
            // gives the empty text.
            if (lauf % 2) t += (char) (zufall() & 0xFF);
            else t += bausteine[zufall() % std::size(bausteine)];
        }
        silbenPufferFuellen(t, *p);
        // Even useless input must leave at least one syllable, because the built-in text takes
        // over.
        ASSERT_GE(p->anzahl, 1) << lauf;
        ASSERT_LE(p->anzahl, silbenMax);
        ASSERT_FALSE(p->text.empty());
        for (int s = 0; s < p->anzahl; ++s)
        {
            const float* w = p->silben[s].w;
            // The two counts plus the vowel frame must fit the limit, or a reader of the block
            // would step past its last frame.
            ASSERT_LE(w[0] + w[1] + 1, (float) rahmenMax);
            for (int k = 0; k < silbenBlockFloats; ++k) ASSERT_TRUE(std::isfinite(w[k]));
        }
    }
}
