// The drum pattern text: what the reader refuses and with which text, what it repairs,
// and that writing a read pattern gives the same pattern back.
#include <gtest/gtest.h>

#include <string>
#include "drums/moffra/MoffraBeispiel.h"
#include "drums/moffra/PatternJson.h"

using namespace moffraseq;

namespace
{
// A valid pattern around the given first track's events and top-level extras.
std::string muster(const std::string& events, const std::string& kopf = R"("globalLen":4,"nextId":10)",
                   int spuren = 5)
{
    // kopf replaces both globalLen and nextId, so a caller that passes its own has to supply the
    // two of them, or the reader refuses the text for the missing one.
    std::string s = R"({"format":"vyx-moffra-seq","version":1,)" + kopf + R"(,"tracks":[)";
    // Only track 0 receives the events; the others stay empty with loopLen 4.
    for (int t = 0; t < spuren; ++t)
        s += (t ? "," : "") + std::string(R"({"loopLen":4,"events":[)") + (t == 0 ? events : "") + "]}";
    return s + "]}";
}

std::string ereignis(const std::string& felder) { return "{" + felder + "}"; }
// Passes each check under the default kopf: id 1 lies below nextId 10, and vel and place lie
// between 0 and 1. Cases append an x to it, or use it twice to get a duplicate id.
const std::string gut = R"("id":1,"t":0.5,"vel":0.8,"place":0.5,"seed":7)";

// Each text meets a fresh holder, so no earlier pattern can influence the result. A text that is
// accepted by mistake fails here and returns whatever the reader left in f.
std::string fehlerVon(const std::string& text)
{
    PatternHolder h;
    std::string f;
    EXPECT_FALSE(leseJson(h, text, &f)) << text;
    return f;
}

// EXPECT is used because gtest's ASSERT macros work only in functions returning void. A failed
// read therefore still returns, and callers that dereference the result need their own ASSERT_TRUE
// first.
std::shared_ptr<Pattern> gelesen(const std::string& text)
{
    std::string f;
    auto p = leseMuster(text, f);
    EXPECT_TRUE(p) << f << "\n" << text;
    return p;
}

std::string tief(int ebenen)
{
    // The top-level object is level 1; each array inside it adds one.
    std::string s = R"({"format":"vyx-moffra-seq","globalLen":0,"nextId":1,"tracks":[{"loopLen":1,"events":[]},{"loopLen":1,"events":[]},{"loopLen":1,"events":[]},{"loopLen":1,"events":[]},{"loopLen":1,"events":[]}],"tief":)";
    // tief(32) opens 31 brackets, which with the outer object makes 32 levels. The rest of the
    // object is a valid pattern, so depth alone decides.
    for (int i = 2; i <= ebenen; ++i)
        s += "[";
    s += "0";
    for (int i = 2; i <= ebenen; ++i)
        s += "]";
    return s + "}";
}

// n objects inside each other, never closed.
std::string tiefeObjekte(int n)
{
    // With nothing closed, a reader that missed its depth limit would run on to the end of the
    // text and report another error, or exhaust the stack if it recurses.
    std::string s;
    for (int i = 0; i < n; ++i)
        s += R"({"a":)";
    return s;
}
} // namespace

TEST(MoffraMusterJson, MalformedTextsGiveTheirErrorText)
{
    // The texts are compared whole, so they also fix which check answers first. A doubled format
    // key gets as far as globalLen, so the first of two equal keys counts. Tracks are checked one
    // by one, loopLen before events: a first track without events gives "events" although the
    // empty second one lacks its loopLen. Ids run from 1 to nextId - 1, so with nextId 10 both 0
    // and 10 are refused. nextId must be written as a whole number below 2^32; even 1.0 fails.
    const struct { std::string text; const char* fehler; } faelle[] = {
        { "", "JSON: unexpected end" },
        { " \t\r\n", "JSON: unexpected end" },
        { R"({"a":)", "JSON: unexpected end" },
        { tief(33), "JSON: too deep" },
        { std::string(100000, '['), "JSON: too deep" },
        { tiefeObjekte(100000), "JSON: too deep" },
        { R"({"format":"vyx)", "JSON: string" },
        { R"({"a":[1 2]})", "JSON: array" },
        { R"({"a":[1)", "JSON: array" },
        { R"({format:1})", "JSON: key" },
        { R"({"a" 1})", "JSON: colon" },
        { R"({"a":1 "b":2})", "JSON: object" },
        { R"({"a":1)", "JSON: object" },
        { R"({"a":wahr})", "JSON: value" },
        { "[1,2]", "JSON: kein Objekt" },
        { "\"text\"", "JSON: kein Objekt" },
        { R"({"format":"vyx-moffra-sequence","globalLen":4})", "falsches Format" },
        { R"({"globalLen":4})", "falsches Format" },
        { R"({"format":"vyx-moffra-seq","format":"x"})", "globalLen" },
        { muster("", R"("globalLen":0.2,"nextId":1)"), "globalLen" },
        { muster("", R"("globalLen":5000,"nextId":1)"), "globalLen" },
        { muster("", R"("globalLen":"4","nextId":1)"), "globalLen" },
        { muster("", R"("globalLen":1e999,"nextId":1)"), "globalLen" },
        { muster("", R"("globalLen":4,"nextId":-1)"), "nextId" },
        { muster("", R"("globalLen":4,"nextId":1.0)"), "nextId" },
        { muster("", R"("globalLen":4,"nextId":4294967296)"), "nextId" },
        { muster("", R"("globalLen":4,"nextId":1)", 4), "tracks" },
        { muster("", R"("globalLen":4,"nextId":1)", 9), "tracks" },
        { R"({"format":"vyx-moffra-seq","globalLen":4,"nextId":1,"tracks":[1,{},{},{},{}]})", "loopLen" },
        { R"({"format":"vyx-moffra-seq","globalLen":4,"nextId":1,"tracks":[{"loopLen":0.01,"events":[]},{},{},{},{}]})", "loopLen" },
        { R"({"format":"vyx-moffra-seq","globalLen":4,"nextId":1,"tracks":[{"loopLen":4},{},{},{},{}]})", "events" },
        { muster("1"), "event" },
        { muster(ereignis(R"("id":1,"t":0,"vel":"1","place":0.5,"seed":7)")), "event" },
        { muster(ereignis(R"("id":1,"t":0,"vel":1,"place":0.5)")), "event" },
        { muster(ereignis(R"("id":1,"t":0,"vel":1,"place":0.5,"seed":7.5)")), "event" },
        { muster(ereignis(R"("id":0,"t":0,"vel":1,"place":0.5,"seed":7)")), "event id" },
        { muster(ereignis(R"("id":10,"t":0,"vel":1,"place":0.5,"seed":7)")), "event id" },
        { muster(ereignis(gut) + "," + ereignis(gut)), "event id" },
        { muster(ereignis(R"("id":1,"t":-0.5,"vel":1,"place":0.5,"seed":7)")), "event Bereich" },
        { muster(ereignis(R"("id":1,"t":0,"vel":1.5,"place":0.5,"seed":7)")), "event Bereich" },
        { muster(ereignis(R"("id":1,"t":0,"vel":1,"place":-0.1,"seed":7)")), "event Bereich" },
        { muster(ereignis(gut + R"(,"x":[])")), "event x" },
        { muster(ereignis(gut + R"(,"x":{"ws":-1})")), "event x Werte" },
        { muster(ereignis(gut + R"(,"x":{"tn":"3"})")), "event x Werte" },
        { muster(ereignis(gut + R"(,"x":{"wb":[0,0,0,0,0,0,0,0,0,0,0,0,0]})")), "event x Werte" },
        { muster(ereignis(gut + R"(,"x":{"ra":1e400})")), "event x Werte" },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(fehlerVon(f.text), f.fehler) << f.text;

    // Two events with one id on different tracks.
    std::string zwei = muster(ereignis(gut));
    // The first track holds an event, so the first match is the empty second track.
    const auto zweite = zwei.find(R"({"loopLen":4,"events":[]})");
    // The piece up to and including the opening bracket is 23 characters long, so the event lands
    // inside the array.
    zwei.insert(zweite + 23, ereignis(gut));
    EXPECT_EQ(fehlerVon(zwei), "event id");
}

TEST(MoffraMusterJson, RefusedTextLeavesTheInstalledPattern)
{
    PatternHolder h;
    ASSERT_TRUE(leseJson(h, moffra::beispielMuster()));
    const auto vorher = schreibeJson(*h.aktuell());
    std::string f;
    // The text is sound JSON and fails only at its second event, after the first has been read;
    // nothing of that may reach the holder.
    EXPECT_FALSE(leseJson(h, muster(ereignis(gut) + "," + ereignis(gut)), &f));
    EXPECT_EQ(schreibeJson(*h.aktuell()), vorher);
}

TEST(MoffraMusterJson, LenientPointsAreRead)
{
    // Any version, up to eight tracks (five read), text after the value, nesting to level 32.
    EXPECT_TRUE(gelesen(muster(ereignis(gut), R"("globalLen":4,"nextId":10,"version":2)")));
    // A globalLen of 0 is valid, though 0.2 is refused as too small.
    EXPECT_TRUE(gelesen(muster("", R"("globalLen":0,"nextId":1)", 8)));
    EXPECT_TRUE(gelesen(muster(ereignis(gut)) + " trailing words"));
    EXPECT_TRUE(gelesen(tief(32)));
    std::string ohneVersion = muster(ereignis(gut));
    // The 12 characters include the trailing comma, so the remaining text is still valid JSON.
    ohneVersion.erase(ohneVersion.find(R"("version":1,)"), 12);
    EXPECT_TRUE(gelesen(ohneVersion));
    // Leading zeros in unsigned numbers; a backslash makes the next character literal.
    auto p = gelesen(muster(ereignis(R"("id":0001,"t":0,"vel":1,"place":0.5,"seed":00042)"),
                            R"("globalLen":4,"nextId":10,"name":"a\"b\\c\n")"));
    ASSERT_TRUE(p);
    // Leading zeros do not mean octal, which would give 34.
    EXPECT_EQ(p->tracks[0].events[0].seed, 42u);
}

TEST(MoffraMusterJson, HitValuesAreRepairedAndDefaultsDropped)
{
    // Fractions are cut toward zero before the range applies: ra 2.9 becomes 2, while -2.9 becomes
    // -2 and is then raised to 1. In wb the first value is limited to 12 and the second to 1, and
    // a short list is filled up with zeros.
    auto p = gelesen(muster(ereignis(R"("id":1,"t":1,"vel":1,"place":0.5,"seed":1,"x":{"ra":2.9,"sk":100,"sw":5,"tn":30,"wb":[20,2]})") + ","
                            + ereignis(R"("id":2,"t":2,"vel":1,"place":0.5,"seed":1,"x":{"ra":0,"ch":1,"unbekannt":3})") + ","
                            + ereignis(R"("id":3,"t":3,"vel":1,"place":0.5,"seed":1,"x":{"ra":-2.9,"tn":-0})")));
    ASSERT_TRUE(p);
    const auto& ev = p->tracks[0].events;
    ASSERT_EQ(ev.size(), 3u);
    ASSERT_TRUE(ev[0].x);
    EXPECT_EQ(ev[0].x->ra, 2);
    EXPECT_EQ(ev[0].x->sk, 63);
    EXPECT_EQ(ev[0].x->sw, 1);
    EXPECT_EQ(ev[0].x->tn, 24.0f);
    EXPECT_EQ(ev[0].x->wb[0], 12.0f);
    EXPECT_EQ(ev[0].x->wb[1], 1.0f);
    EXPECT_EQ(ev[0].x->wb[2], 0.0f);
    EXPECT_FALSE(ev[1].x) << "an x of defaults only is dropped";
    // An ordinary == treats -0 and 0 as equal and would drop this x, so the comparison with the
    // defaults has to see the sign.
    ASSERT_TRUE(ev[2].x) << "-0 is not the default 0";
    EXPECT_EQ(ev[2].x->ra, 1);
    const auto text = schreibeJson(*p);
    EXPECT_NE(text.find(R"("id":2,"t":2,"vel":1,"place":0.5,"seed":1})"), std::string::npos) << text;
    // ra was raised to its default 1 and is therefore not written; only tn remains.
    EXPECT_NE(text.find(R"("x":{"tn":-0})"), std::string::npos) << text;
    // Keys come out in the writer's own order, tn before ra although the input had ra first, and
    // wb with all twelve values.
    EXPECT_NE(text.find(R"("x":{"tn":24,"ra":2,"sk":63,"sw":1,"wb":[12,1,0,0,0,0,0,0,0,0,0,0]})"), std::string::npos) << text;
}

TEST(MoffraMusterJson, WriterSortsAndWritesShortestNumbers)
{
    // Hits are sorted by time, then by id: 3 and 2 share t 2 and swap places, while id 1 goes last
    // with its t of 1e21. The long vel is 0.1f written out as a double; it returns as 0.1 because
    // the shortest form is sought for the float.
    auto p = gelesen(muster(ereignis(R"("id":3,"t":2.0,"vel":0.10000000149011612,"place":0.5,"seed":9)") + ","
                            + ereignis(R"("id":2,"t":2,"vel":1e-7,"place":0.25,"seed":9)") + ","
                            + ereignis(R"("id":1,"t":1E21,"vel":1,"place":0.5,"seed":4294967295,"x":{"fl":20,"ws":5})")));
    ASSERT_TRUE(p);
    EXPECT_EQ(schreibeJson(*p),
              R"({"format":"vyx-moffra-seq","version":1,"globalLen":4,"nextId":10,"tracks":[{"loopLen":4,"events":[)"
              R"({"id":2,"t":2,"vel":1e-07,"place":0.25,"seed":9},{"id":3,"t":2,"vel":0.1,"place":0.5,"seed":9},)"
              R"({"id":1,"t":1e+21,"vel":1,"place":0.5,"seed":4294967295,"x":{"fl":20,"ws":5}}]},)"
              R"({"loopLen":4,"events":[]},{"loopLen":4,"events":[]},{"loopLen":4,"events":[]},{"loopLen":4,"events":[]}]})"
              "\n");
}

TEST(MoffraMusterJson, ExampleRoundTrips)
{
    auto p = gelesen(moffra::beispielMuster());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->globalLen, 0.0);
    EXPECT_EQ(p->nextId, 15u);
    // These add up to 14 hits. As ids are unique and lie below nextId 15, they use up 1 to 14.
    const int anzahl[] = { 4, 3, 2, 3, 2 };
    for (int t = 0; t < spurZahl; ++t)
        EXPECT_EQ((int) p->tracks[t].events.size(), anzahl[t]) << "track " << t;
    // Compared exactly, so the decimal text in the example must read back to the same double.
    EXPECT_EQ(p->tracks[3].loopLen, 10.0 / 3.0);
    const auto einmal = schreibeJson(*p);
    auto q = gelesen(einmal);
    ASSERT_TRUE(q);
    EXPECT_EQ(schreibeJson(*q), einmal);
    // The writer ends with a closing brace and a newline. Cutting both and adding a comma gives
    // the text that precedes the "ui" key in the example.
    EXPECT_EQ(einmal.substr(0, einmal.size() - 2) + ",",
              moffra::beispielMuster().substr(0, moffra::beispielMuster().find("\"ui\"")))
        << "the example's pattern part is in writer form";

    auto leer = gelesen(moffra::startZustand());
    ASSERT_TRUE(leer);
    for (int t = 0; t < spurZahl; ++t)
    {
        EXPECT_TRUE(leer->tracks[t].events.empty());
        // The start state differs from the example in its hits, not in its loop lengths.
        EXPECT_EQ(leer->tracks[t].loopLen, p->tracks[t].loopLen);
    }
    EXPECT_EQ(moffra::startZustand().find("folders"), std::string::npos);
}

TEST(MoffraMusterJson, HolderMarginsFollowTheExpandingEvents)
{
    PatternHolder h;
    ASSERT_TRUE(leseJson(h, muster(ereignis(R"("id":1,"t":1,"vel":1,"place":0.5,"seed":1,"x":{"ra":3,"rt":100,"jt":5})") + ","
                                   + ereignis(R"("id":2,"t":2,"vel":1,"place":0.5,"seed":1,"x":{"fl":20})") + ","
                                   + ereignis(R"("id":3,"t":3,"vel":1,"place":0.5,"seed":1,"x":{"rt":200})"))));
    const auto p = h.aktuell();
    EXPECT_DOUBLE_EQ(p->vorlaufMs, 20.0);
    // The margins are the largest need of one hit, not a sum. The first hit accounts for 205 as (3
    // - 1) * 100 + 5; the third has rt 200 but no ra, so it adds nothing. The 20 before comes from
    // the fl of the second.
    EXPECT_DOUBLE_EQ(p->nachlaufMs, 205.0);
    // lesen() hands out the installed pattern itself, not a copy, and is paired with freigeben()
    // once reading is done.
    EXPECT_EQ(h.lesen(), p.get());
    h.freigeben();
}

TEST(MoffraMusterJson, SoundOfOneHit)
{
    TrefferWerte a, b;
    bool ta = false, tb = false;
    ASSERT_TRUE(soundFromJson(R"({"tn":3,"wb":[2]})", 11, 1, a, ta));
    ASSERT_TRUE(soundFromJson(R"({"tn":3,"wb":[2]})", 11, 1, b, tb));
    EXPECT_TRUE(ta);
    EXPECT_EQ(a.tn, b.tn) << "same seed and index, same sound";
    // The result is not simply the 3 in the text but may lie up to 2 either side of it, which is
    // why it is checked against a range and against a second read.
    EXPECT_GE(a.tn, 1.0f);
    EXPECT_LE(a.tn, 5.0f);
    // The text names no ws, yet its lowest bit must come out set.
    EXPECT_EQ(a.ws % 2, 1u);
    TrefferWerte c;
    // 99 lies beyond the limit of 24 for tn, so no successful read could produce it.
    c.tn = 99;
    bool tc = false;
    EXPECT_FALSE(soundFromJson("[1]", 11, 1, c, tc));
    EXPECT_FALSE(soundFromJson(R"({"ws":-1})", 11, 1, c, tc));
    EXPECT_EQ(c.tn, 99.0f) << "a failed read leaves the values";
    ASSERT_TRUE(soundFromJson(R"({"sk":2})", 11, 1, c, tc));
    EXPECT_TRUE(tc) << "a kit choice alone carries";
    ASSERT_TRUE(soundFromJson(R"({"ch":0.5})", 11, 1, c, tc));
    // The read succeeds and still clears the flag: the return value reports valid text, the flag
    // whether the values carry a sound.
    EXPECT_FALSE(tc);
}

TEST(MoffraMusterJson, ShortestNumberForms)
{
    // 10/3 needs 17 digits to read back as the same double, and the sign of -0 must survive
    // because the reader tells it from 0.
    const struct { double v; const char* text; } doubles[] = {
        { 4, "4" }, { 0.25, "0.25" }, { 1e-7, "1e-07" }, { 1e21, "1e+21" }, { 10.0 / 3.0, "3.3333333333333335" }, { -0.0, "-0" } };
    for (const auto& d : doubles)
        EXPECT_EQ(kurzZahl(d.v), d.text);
    // The float overload matters: widened to double, 0.1f would need 0.10000000149011612.
    EXPECT_EQ(kurzZahl(0.1f), "0.1");
    EXPECT_EQ(kurzZahl(0.55f), "0.55");
}
