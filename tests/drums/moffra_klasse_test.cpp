// moffra's pool classes by file name, the pool's audio extensions, and file names carried
// through JSON as reversible UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <juce_core/juce_core.h>
#include "drums/moffra/NamenText.h"
#include "drums/moffra/PoolKlasse.h"

using namespace moffra;

TEST(DateiKlasse, NamesAndFoldersGiveTheirClass)
{
    // The file name counts before the folders: "Loops/Clap 1.wav" gives 2, not the 10 that Loop
    // gives inside a file name. Folders count up to three levels above the file: Kick is the third
    // one up in "a/Kick/x/y/001.wav" and gives 0, but the fourth in "a/b/c/Kick/x/y/z/001.wav",
    // which gives -1, the result for no match. Word order does not decide either: "Snare Kick.wav"
    // gives 0 although Snare stands first.
    const struct { const char* pfad; int klasse; } faelle[] = {
        { "Kick Loop 120.wav", 10 }, { "BD 120bpm.wav", 10 }, { "OH 01.wav", 4 }, { "Closed HH.wav", 3 },
        { "Hi Hat Open.wav", 4 }, { "Hi-Hat.wav", 3 }, { "HiHat.wav", 3 }, { "openhihats.wav", 3 },
        { "Open Hat 2.wav", 4 }, { "Snare Kick.wav", 0 }, { "Shaker Tamb.wav", 8 }, { "Ride Bell.wav", 5 },
        { "Bass Drum 3.wav", 0 }, { "Floor Tom.wav", 6 }, { "Tom-Tom.wav", 6 }, { "Rimshot.wav", 7 },
        { "Finger Snaps.wav", 7 }, { "Becken 2.wav", 5 }, { "Kicks/808.wav", 0 }, { "Loops/Clap 1.wav", 2 },
        { "a/b/c/Kick/x/y/z/001.wav", -1 }, { "a/Kick/x/y/001.wav", 0 }, { "001.wav", -1 },
        { "kick.take2.wav", 0 }, { "Snare.wav.bak", 1 }, { "", -1 }, { "kick.", 0 }, { "BD_808 Hard-01.wav", 0 },
        { "GROSSETROMMEL.wav", 0 }, { "Klatsch.aif", 2 }, { "Maracas.wav", 8 }, { "CrashCymbal.wav", 5 },
        { "Offene HiHat.wav", 4 }, { "xhihat.wav", 3 }, { "Ölfass/Rassel.wav", 8 }, { "Drums//Snares/1.wav", 1 },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(dateiKlasse(f.pfad), f.klasse) << f.pfad;
}

TEST(DateiKlasse, WordsAreLettersFoldedToLowerCase)
{
    // A hex escape in C++ takes in every hex digit that follows it, so some literals are split
    // before an e or a b; unsplit, that letter would become part of the escape. Digits end a word
    // and form none themselves: "Snare2Tight" gives two words, "808" an empty list.
    const struct { std::string teil; std::vector<std::string> woerter; } faelle[] = {
        { "BD_808 Hard-01", { "bd", "hard" } },
        { "Snare2Tight", { "snare", "tight" } },
        { "808", {} },
        { "\xC3\x84rger Stra\xC3\x9F" "e", { "\xC3\xA4rger", "stra\xC3\x9F" "e" } },   // Ä folds, ß stays
        { "caf\xC3\xA9-Kick", { "caf", "kick" } },                                     // é ends a word
        { "a\x80" "b", { "a", "b" } },                                                  // a stray byte too
        { "a\xFF" "b", { "a" } },                                                       // a lead byte takes the next
    };
    for (const auto& f : faelle)
        EXPECT_EQ(namensWoerter(f.teil), f.woerter) << f.teil;
}

TEST(DateiKlasse, PoolAudioExtensions)
{
    // Only the text after the last dot counts, in upper or lower case, so "kick.wav.bak" fails on
    // bak. A name that consists of the extension alone still passes.
    const struct { const char* name; bool audio; } faelle[] = {
        { "kick.wav", true }, { "kick.WAVE", true }, { "snare.Mp3", true }, { "a.aif", true }, { "a.AIFF", true },
        { "a.flac", true }, { "a.ogg", true }, { "song.m4a", true }, { "kick.caf", false }, { "kick", false },
        { "kick.", false }, { "kick.wav.bak", false }, { ".wav", true },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(istPoolAudio(f.name), f.audio) << f.name;
}

TEST(NamenText, AnyByteNameBecomesValidUtf8AndComesBack)
{
    // No name here may hold a quote, a backslash or a control character, because the loop pastes
    // the converted name unescaped into a JSON text.
    const std::string faelle[] = {
        "Kick 01.wav",
        "Gro\xC3\x9F" "e Trommel.wav",
        "Kick\xFF\xFE.wav",               // Latin-1 leftovers
        "\xC3(.wav",                      // broken sequence
        "\xED\xA0\x80.wav",               // an encoded surrogate
        "\xC0\xAF.wav",                   // an overlong slash
        "\xEF\x9E\x80 own escape char",   // U+F780 in a genuine name
        "\xF0\x9F\xA5\x81 drum.wav",      // beyond the BMP
    };
    for (const auto& roh : faelle)
    {
        const std::string j = namenJson(roh);
        EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(j.c_str(), (int) j.size())) << roh;
        // Equality is on raw bytes, so a name that already holds U+F780 must not be mistaken for
        // an escaped byte on the way back.
        EXPECT_EQ(namenRoh(j), roh);
        // Through a JSON parser as the page would send it back.
        const juce::var v = juce::JSON::parse("[\"" + juce::String::fromUTF8(j.c_str(), (int) j.size()) + "\"]");
        ASSERT_TRUE(v.isArray()) << roh;
        EXPECT_EQ(namenRoh(v[0].toString().toStdString()), roh);
    }
    EXPECT_EQ(namenJson("plain/ascii.wav"), "plain/ascii.wav");
}
