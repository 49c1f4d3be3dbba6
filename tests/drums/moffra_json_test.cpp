// moffra's JSON for the page goes through the kit's writer: every text it escapes, and the
// pool list and status of a folder whose file names hold TAB, bytes that are no UTF-8,
// control characters and quotes, are strict UTF-8 JSON; each listed name leads back to
// its file's bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include "../bibliothek/Fixturen.h"
#include "drums/moffra/K_moffra.h"
#include "drums/moffra/NamenText.h"
#include "support/JsonPruefung.h"

using vyxvst::K_moffra;

TEST(MoffraJson, TexteWerdenStrengMaskiert)
{
    struct Fall { std::string ein, aus; };
    const Fall faelle[] = {
        { "a\"b\\c", "a\\\"b\\\\c" },
        { std::string("\t\n\x01\x7f\0", 5), "\\t\\n\\u0001\\u007f\\u0000" },
        { "\xc3\xa9", "\\u00e9" },
        { "K\xff\xfe.wav", "K\\ufffd\\ufffd.wav" },
        { "\xc3", "\\ufffd" },
        { "\xc0\xaf", "\\ufffd\\ufffd" },
    };
    for (const auto& f : faelle)
    {
        const std::string aus = K_moffra::jsonMaskieren(f.ein);
        EXPECT_EQ(aus, f.aus) << f.aus;
        std::string fehler;
        EXPECT_TRUE(vyxtest::strengesJson("\"" + aus + "\"", &fehler)) << f.aus << ": " << fehler;
    }
}

TEST(MoffraJson, DateinamenGebenStrengesJson)
{
    bibtest::TempOrdner tmp;
    const std::string ordner = tmp.pfad("Roh\xe9");
    std::filesystem::create_directories(ordner);
    const std::set<std::string> namen = { "tab\there.wav", "roh \xff\xfe.wav", "ctrl \x01\x1b.wav",
                                          "quote \"a\" back\\slash.wav", "\xc3\xa4 \xf0\x9f\x8e\xb5.wav" };
    for (const auto& n : namen)
    {
        // Written under a plain name and renamed: JUCE's writer knows no byte names.
        ASSERT_TRUE(bibtest::schreibeAudio(juce::File(juce::String::fromUTF8(tmp.pfad("neu.wav").c_str())),
                                           { bibtest::sinus(2400, 220, 48000) }, 48000));
        ASSERT_EQ(std::rename(tmp.pfad("neu.wav").c_str(), (ordner + "/" + n).c_str()), 0) << n;
    }
    K_moffra k;
    k.vorbereiten(1024);
    k.dialogGewaehlt(ordner);
    k.extra("moffra_ordner", ordner);
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((int) juce::JSON::parse(juce::String(k.anzeigeJson()))["pool"]["busy"] != 0 && std::chrono::steady_clock::now() < ende)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const std::string liste = k.abfrage(2), status = k.anzeigeJson();
    std::string fehler;
    EXPECT_TRUE(vyxtest::strengesJson(liste, &fehler)) << fehler << "\n" << liste;
    EXPECT_TRUE(vyxtest::strengesJson(status, &fehler)) << fehler << "\n" << status;
    const juce::var zeilen = juce::JSON::parse(juce::String(liste));
    ASSERT_TRUE(zeilen.isArray());
    EXPECT_GE(zeilen.size(), 4);
    for (int i = 0; i < zeilen.size(); ++i)
    {
        const std::string roh = moffra::namenRoh(zeilen[i][1].toString().toStdString());
        EXPECT_EQ(namen.count(roh), 1u) << roh;
    }
}
