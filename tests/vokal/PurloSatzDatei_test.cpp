// The set file: the reader's messages and rules, and the writer's exact text.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include "vokal/purlo/PurloSatzDatei.h"

using namespace vyxquib;

namespace
{
// Wraps one tone entry as a whole set text. rest goes in after the tone list and must bring its
// own leading comma.
std::string mitTon(const std::string& ton, const std::string& rest = "")
{
    return "{\"toene\":[" + ton + "]" + rest + "}";
}

struct Fall
{
    const char* name;
    std::string json;
    int64_t frames;
    const char* fehler;   // "" when the set is accepted
};
} // namespace

TEST(PurloSatzDatei, RefusesWithTheMessageOfTheFirstFault)
{
    std::string viele = "{\"toene\":[";
    // The tones all cover the same single frame, so 32768 of them fit into 100 frames and the
    // count is the one thing wrong.
    for (int i = 0; i < 32768; ++i) viele += std::string(i ? "," : "") + "{\"n\":60,\"a\":0,\"l\":1}";
    // Cuts at the last ",{" and closes the text again, which leaves 32767 tones, the highest
    // accepted count.
    std::string genug = viele.substr(0, viele.rfind(",{")) + "]}";
    viele += "]}";
    std::string tief100000Objekte;
    // These objects are never closed. The reader has to stop at its depth limit, long before
    // 100000 nested calls could use up the stack.
    for (int i = 0; i < 100000; ++i) tief100000Objekte += "{\"x\":";
    // Each refused row sits next to a limit or breaks one rule. With 100 frames a tone of 100
    // passes and 101 fails. Notes are checked before the fraction is cut, or 127.5 would pass as
    // 127 and -0.5 as 0. A missing length is a broken entry, while length 0 is a tone outside the
    // audio. The outer object counts as level 1, so 31 more brackets make the allowed 32 and 32
    // more are refused. A key map of null counts as absent, but a list is an error.
    const Fall faelle[] = {
        { "plain tone", mitTon("{\"n\":60,\"a\":0,\"l\":100}"), 100, "" },
        { "tone one frame too long", mitTon("{\"n\":60,\"a\":0,\"l\":101}"), 100, "set tones lie outside the audio file" },
        { "length 0", mitTon("{\"n\":60,\"a\":0,\"l\":0}"), 100, "set tones lie outside the audio file" },
        { "note above 127", mitTon("{\"n\":127.5,\"a\":0,\"l\":1}"), 100, "set tones lie outside the audio file" },
        { "note below 0", mitTon("{\"n\":-0.5,\"a\":0,\"l\":1}"), 100, "set tones lie outside the audio file" },
        { "missing length", mitTon("{\"n\":60,\"a\":0}"), 100, "set has a broken tone entry" },
        { "length true", mitTon("{\"n\":60,\"a\":0,\"l\":true}"), 100, "set has a broken tone entry" },
        { "tone not an object", mitTon("7"), 100, "set has a broken tone entry" },
        { "no tones", "{\"toene\":[]}", 100, "set has no tones" },
        { "tones not a list", "{\"toene\":{}}", 100, "set has no tones" },
        { "32767 tones", genug, 100, "" },
        { "32768 tones", viele, 100, "set has too many tones" },
        { "no audio", mitTon("{\"n\":60,\"a\":0,\"l\":1}"), 0, "set audio missing" },
        { "trailing comma", "{\"toene\":[{\"n\":60,\"a\":0,\"l\":1},]}", 100, "set file unreadable (json)" },
        { "byte-order mark", "\xEF\xBB\xBF" + mitTon("{\"n\":60,\"a\":0,\"l\":1}"), 100, "set file unreadable (json)" },
        { "top-level list", "[1]", 100, "set file unreadable (json)" },
        { "white space after", mitTon("{\"n\":60,\"a\":0,\"l\":1}") + " \t\r\n", 100, "" },
        { "text after", mitTon("{\"n\":60,\"a\":0,\"l\":1}") + "x", 100, "set file unreadable (json)" },
        { "33 levels deep", "{\"toene\":[{\"n\":60,\"a\":0,\"l\":1}],\"x\":" + std::string(32, '[') + std::string(32, ']') + "}", 100,
          "set file unreadable (json)" },
        { "32 levels deep", "{\"toene\":[{\"n\":60,\"a\":0,\"l\":1}],\"x\":" + std::string(31, '[') + std::string(31, ']') + "}", 100,
          "" },
        { "100000 brackets", std::string(100000, '['), 100, "set file unreadable (json)" },
        { "100000 objects", tief100000Objekte, 100, "set file unreadable (json)" },
        { "key map list too short", mitTon("{\"n\":60,\"a\":0,\"l\":1}", ",\"noten\":{\"60\":[60]}"), 100, "set has a broken key map" },
        { "key 128", mitTon("{\"n\":60,\"a\":0,\"l\":1}", ",\"noten\":{\"128\":[60,0]}"), 100, "set has a broken key map" },
        { "key 6x", mitTon("{\"n\":60,\"a\":0,\"l\":1}", ",\"noten\":{\"6x\":[60,0]}"), 100, "set has a broken key map" },
        { "source note 200", mitTon("{\"n\":60,\"a\":0,\"l\":1}", ",\"noten\":{\"60\":[200,0]}"), 100, "set has a broken key map" },
        { "key map a list", mitTon("{\"n\":60,\"a\":0,\"l\":1}", ",\"noten\":[]"), 100, "set has a broken key map" },
        { "key map null", mitTon("{\"n\":60,\"a\":0,\"l\":1}", ",\"noten\":null"), 100, "" },
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        SatzDaten d;
        std::string fehler;
        const bool ok = satzLesen(f.json, f.frames, d, fehler);
        // An empty expected text means the set must be accepted. The message is compared only
        // after a refusal, so its content after success isn't fixed here.
        EXPECT_EQ(ok, *f.fehler == 0);
        if (*f.fehler) EXPECT_EQ(fehler, f.fehler);
    }
}

TEST(PurloSatzDatei, ReadsValuesByTheirRules)
{
    struct Wert
    {
        const char* ton;
        const char* rest;
        int note, vokal, rate;
    };
    // Fractions are cut, not rounded: 60.9 gives 60, 2.7 gives 2 and 44100.9 gives 44100. A vowel
    // of null or 5 becomes -1. When a key appears twice the first value counts. A rate that is too
    // low, too high or not a number falls back to 48000 without refusing the set.
    const Wert faelle[] = {
        { "\"n\":60.9", "", 60, -1, 48000 },      { "\"n\":60,\"v\":5", "", 60, -1, 48000 },
        { "\"n\":60,\"v\":null", "", 60, -1, 48000 }, { "\"n\":60,\"v\":2.7", "", 60, 2, 48000 },
        { "\"n\":60,\"n\":70", "", 60, -1, 48000 }, { "\"n\":60", ",\"sr\":7999", 60, -1, 48000 },
        { "\"n\":60", ",\"sr\":200000", 60, -1, 48000 }, { "\"n\":60", ",\"sr\":\"x\"", 60, -1, 48000 },
        { "\"n\":60", ",\"sr\":44100.9", 60, -1, 44100 },
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(std::string(f.ton) + f.rest);
        SatzDaten d;
        std::string fehler;
        // Start 0 and length 1 always fit into 100 frames, so nothing but the value under test can
        // change the outcome.
        ASSERT_TRUE(satzLesen(mitTon(std::string("{") + f.ton + ",\"a\":0,\"l\":1}", f.rest), 100, d, fehler)) << fehler;
        EXPECT_EQ(d.toene[0].note, f.note);
        EXPECT_EQ(d.toene[0].vokal, f.vokal);
        EXPECT_EQ(d.abtastrate, f.rate);
    }
}

TEST(PurloSatzDatei, WriterTextIsExactAndReadsBack)
{
    SatzTonEintrag t;
    t.note = 57;
    t.anfang = 0;
    t.laenge = 1000;
    t.schleifenStart = 550;
    t.vokal = 2;
    t.periode = 0.1;
    t.saenger = 1;
    // A copy of t, so length, loop start, vowel and singer are the same and the expected text
    // differs just in the fields set below.
    SatzTonEintrag u = t;
    u.note = 60;
    // 1000 frames of the first tone and a gap of 64 give 1064. Another 1000 and 64 give the 2128
    // frames of the whole set. The loop start stays 550, as it counts from the start of its tone.
    u.anfang = 1064;
    // JSON has no NaN, so the period is written as null and comes back as 0.
    u.periode = std::nan("");
    u.klasse = 3;
    u.quelle = "cons";
    // A carriage return, a control byte and a UTF-8 letter: the first two must be escaped, the
    // third passes unchanged. The "b" is added separately because "\x01b" would be read as one
    // longer hex escape.
    const std::vector<std::string> saenger = { "x\ry", std::string("a\x01") + "b", "S\xC3\xA4nger" };
    const int32_t kons[4] = { 1, 0, 2, 0 };
    const std::string j = satzJsonBauen(2128, { t, u }, tastenKarteAusNoten({ 57, 60 }), saenger, -18.3, kons);
    // The order of the fields is part of the expected text, and "g" appears just for the tone with
    // a consonant class. In the key map the nearer tone wins: key 58 is one step from 57 and two
    // from 60, so it takes 57 with offset 1, while 59 takes 60 with offset -1.
    EXPECT_EQ(j, "{\"sr\":48000,\"frames\":2128,\"toene\":[{\"n\":57,\"a\":0,\"l\":1000,\"s\":550,\"q\":\"user\",\"v\":2,\"p\":0.1,\"k\":1},"
                 "{\"n\":60,\"a\":1064,\"l\":1000,\"s\":550,\"q\":\"cons\",\"v\":2,\"p\":null,\"k\":1,\"g\":3}],"
                 "\"noten\":{\"55\":[57,-2],\"56\":[57,-1],\"57\":[57,0],\"58\":[57,1],\"59\":[60,-1],\"60\":[60,0],"
                 "\"61\":[60,1],\"62\":[60,2]},\"vokale\":[\"u\",\"o\",\"a\",\"e\",\"i\"],"
                 "\"saenger\":[\"x\\ry\",\"a\\u0001b\",\"S\xC3\xA4nger\"],\"ziel_rms_dbfs\":-18.3,\"kons\":[1,0,2,0]}");
    SatzDaten d;
    std::string fehler;
    ASSERT_TRUE(satzLesen(j, 2128, d, fehler)) << fehler;
    EXPECT_EQ(d.saenger, saenger);
    EXPECT_EQ(d.toene[1].periode, 0.0);
    EXPECT_EQ(d.toene[1].klasse, 3);
    // Each tone reaches two keys to either side, 55 to 59 and 58 to 62. With the overlap counted
    // once that makes 8 keys.
    EXPECT_EQ(d.noten.size(), 8u);
    EXPECT_DOUBLE_EQ(d.zielRmsDbfs, -18.3);
    EXPECT_EQ(d.kons, (std::vector<int32_t> { 1, 0, 2, 0 }));
}

TEST(PurloSatzDatei, NumbersAndKeyMapsFollowTheirRules)
{
    EXPECT_EQ(jsonZahl(441.25), "441.25");
    EXPECT_EQ(jsonZahl(0.00001), "1e-05");
    EXPECT_EQ(jsonZahl(-18.3), "-18.3");
    // Negative zero loses its sign, and infinity becomes null because JSON has no number for it.
    EXPECT_EQ(jsonZahl(-0.0), "0");
    EXPECT_EQ(jsonZahl(INFINITY), "null");
    const auto k = tastenKarteAusNoten({ 48 });
    // A single tone at 48 serves keys 46 to 50. The offset is the key minus the source note, so
    // key 46 plays 48 two semitones down.
    ASSERT_EQ(k.size(), 5u);
    EXPECT_EQ(k.at(46), std::make_pair(48, -2));
    EXPECT_EQ(k.at(47), std::make_pair(48, -1));
    EXPECT_EQ(k.at(50), std::make_pair(48, 2));
}

TEST(PurloSatzDatei, ReadsTheSameUnderADecimalCommaLocale)
{
    // With nullptr setlocale just reports the current locale. The text is copied because the next
    // setlocale call may overwrite it.
    const char* alt = std::setlocale(LC_ALL, nullptr);
    const std::string gemerkt = alt ? alt : "C";
    // Two common names for the German locale are tried. A failed setlocale changes nothing, so
    // skipping here leaves the locale as it was.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE")) GTEST_SKIP() << "no German locale";
    SatzDaten d;
    std::string fehler;
    const bool ok = satzLesen(mitTon("{\"n\":60,\"a\":0,\"l\":10,\"p\":12.5}", ",\"ziel_rms_dbfs\":-3.25"), 100, d, fehler);
    const std::string z = jsonZahl(2.5);
    // The locale goes back before the first check, so a failing ASSERT can't leave the decimal
    // comma to later tests. A reader or writer that followed the locale would stop at the point in
    // 12.5 and write 2.5 as "2,5".
    std::setlocale(LC_ALL, gemerkt.c_str());
    ASSERT_TRUE(ok);
    EXPECT_EQ(d.toene[0].periode, 12.5);
    EXPECT_EQ(d.zielRmsDbfs, -3.25);
    EXPECT_EQ(z, "2.5");
}
