// The purlo kernel: state text, notes held while the factory sets load, the factory and
// user set folders, and the page's status JSON.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>
#include <unistd.h>
#include "PurloFixturen.h"
#include "support/JsonPruefung.h"
#include "support/Messen.h"
#include "support/Noten.h"
#include "support/Rendern.h"
#include "support/WavKopf.h"
#include "vokal/purlo/K_purlo.h"

using namespace vyxtest;
using vyxvst::K_purlo;

namespace
{
namespace fs = std::filesystem;

// Samples are scaled without clamping, so they must already lie within -1 to 1. The header is
// given the data size in bytes, two per sample.
void wavSchreiben(const fs::path& p, const std::vector<float>& a)
{
    std::ofstream o(p, std::ios::binary);
    const auto kopf = vyxtest::wavKopf16Mono(48000, (uint32_t) a.size() * 2);
    o.write(kopf.data(), (std::streamsize) kopf.size());
    for (float x : a)
    {
        const int16_t v = (int16_t) std::lround(x * 32767.0f);
        o.write(reinterpret_cast<const char*>(&v), 2);
    }
}

// Writes the three files of a user set folder, creating the folder if needed. Each text stream is
// a temporary that closes at the end of its statement, so the files are complete before a kernel
// looks for them.
void userSatzSchreiben(const fs::path& ordner, const KleinerSatz& s, const std::string& name)
{
    fs::create_directories(ordner);
    wavSchreiben(ordner / "VYX Purlo Set.wav", s.audio);
    std::ofstream(ordner / "VYX Purlo Set.json", std::ios::binary) << s.json;
    std::ofstream(ordner / "VYX Purlo Name.txt", std::ios::binary) << name;
}

// A kernel whose factory loader thread cannot be started.
class OhneFaden : public K_purlo
{
protected:
    // Throws the error std::thread itself raises when the system has no thread to give, so the
    // kernel goes through its real failure path.
    std::thread werkFadenStarten() override { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); }
};

// A kernel whose set worker reads a set's audio only after a pause, as on a busy disk.
class LangsamerLader : public K_purlo
{
protected:
    // The pause comes before the real load, so the set is unavailable for at least 300 ms and a
    // render that does not wait for it would miss it.
    bool satzAudioLaden(vyxbib::GeladeneDatei& d, const std::string& pfad) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return K_purlo::satzAudioLaden(d, pfad);
    }
};

// Renders one block and drops the sound; the callers only want its effect on the kernel, such as
// the list of held keys.
void block(vyxvst::Kern& k, int n = 1024)
{
    std::vector<float> l((size_t) n), r((size_t) n);
    k.rechne(l.data(), r.data(), n);
}
} // namespace

TEST(K_purlo, StateTextSaysWhichSetsWereInUse)
{
    struct Fall
    {
        const char* text;
        const char* danach;
    };
    // Each row pairs the text handed in with the text reported afterwards. Unknown text such as
    // "fremd" counts as both sets in use, while the prefix without letters counts as none.
    const Fall faelle[] = {
        { "@leer", "@leer" },           { "@geladen:w", "@geladen:w" }, { "@geladen:u", "@geladen:u" },
        { "@geladen:wu", "@geladen:wu" }, { "", "@geladen:wu" },      { "fremd", "@geladen:wu" },
        { "@geladen:", "@leer" },
    };
    Umgebung w("VYXPURLO_WERKSATZ", "");
    Umgebung u("VYXPURLO_USER_WURZEL", tempOrdner("leer").string());
    for (const auto& f : faelle)
    {
        // A fresh kernel for each row, so no row inherits the sets named by an earlier one.
        K_purlo k;
        EXPECT_EQ(k.zustand(), "@leer");
        k.ladeZustand(f.text);
        EXPECT_EQ(k.zustand(), f.danach) << "'" << f.text << "'";
    }
    K_purlo k;
    // The parameter arrives before the state text. With spsrc at 4 the kernel adds the u that the
    // text leaves out.
    k.parameterGeladen(k.dsp->paramIndex("spsrc"), 4);
    k.ladeZustand("@geladen:w");
    EXPECT_EQ(k.zustand(), "@geladen:wu") << "the consonant source needs the user sets";
}

TEST(K_purlo, NotesWaitForTheFactoryLoaderAndAreReleasedAfterIt)
{
    Umgebung w("VYXPURLO_WERKSATZ", "");
    K_purlo k;
    k.vorbereiten(1024);
    k.werkAnstossen();
    // Once this returns the loader is done, so the block below depends on the events alone and not
    // on timing.
    ASSERT_TRUE(k.werkAbwarten(10000));
    k.ereignis(noteAn(60));
    k.ereignis(noteAn(64));
    // Two note-ons and one note-off arrive before any block is rendered. Key 60 must cancel out,
    // which leaves only 64 held.
    k.ereignis(noteAus(60));
    block(k);
    EXPECT_EQ(k.dsp->gehalteneTasten(), 1) << "the note-off took its note-on from the held list";
    EXPECT_NE(k.anzeigeJson().find("\"geladen\":[0,0,0,0,0,0,0,0,0],\"werk\":1"), std::string::npos);
}

// A loader that cannot start would leave every held note waiting for good.
TEST(K_purlo, AFailedLoaderThreadReleasesHeldNotes)
{
    OhneFaden k;
    k.vorbereiten(1024);
    k.presetGewaehlt(0);
    // Has to be true although no loader ever ran; otherwise the note below would stay held back
    // and the count would remain 0.
    EXPECT_TRUE(k.werkFertig());
    k.ereignis(noteAn(60));
    block(k);
    block(k);
    EXPECT_EQ(k.dsp->gehalteneTasten(), 1);
}

TEST(K_purlo, EmptyFactoryFolderFallsBackFromWorldToVoices)
{
    Umgebung w("VYXPURLO_WERKSATZ", "");
    K_purlo k;
    k.werkAnstossen();
    ASSERT_TRUE(k.werkAbwarten(10000));
    // Place 9 is asked for while no factory set is loaded, and the status must then report place
    // 0.
    k.setzeParam(k.dsp->paramIndex("satz"), 9);
    EXPECT_NE(k.anzeigeJson().find("\"satz\":0,"), std::string::npos);
}

TEST(K_purlo, OfflineRenderSingsInItsFirstBlock)
{
    Umgebung w("VYXPURLO_WERKSATZ", werkOrdner());
    K_purlo k;
    // Offline mode is set before preparing and rendering. The test never calls werkAbwarten, so
    // the kernel itself has to wait for the sets.
    k.setzeOffline(true);
    k.vorbereiten(1024);
    k.presetGewaehlt(0);
    k.ereignis(noteAn(60, 120));
    Stereo s(4096);
    for (int i = 0; i < 4; ++i) k.rechne(s.l.data() + 1024 * i, s.r.data() + 1024 * i, 1024);
    // The level is measured over all four blocks of 1024 samples together.
    EXPECT_GT(rms(s.l, 0, 4096), 1e-3);
    const std::string j = k.anzeigeJson();
    EXPECT_NE(j.find("\"geladen\":[1,1,1,1,1,1,1,1,1],\"werk\":1"), std::string::npos) << j;
    EXPECT_NE(j.find("\"si\":{\"da\":1,\"toene\":349,\"tasten\":48,\"saenger\":20,"), std::string::npos) << j;
    std::string fehler;
    EXPECT_TRUE(strengesJson(j, &fehler)) << fehler;
}

TEST(K_purlo, UserSetsLoadFromTheirFoldersAndReportTheirErrors)
{
    const auto wurzel = tempOrdner("user");
    Umgebung u("VYXPURLO_USER_WURZEL", wurzel.string());
    Umgebung w("VYXPURLO_WERKSATZ", "");
    const auto s = kleinerSatz({ { 60 }, { 64 } });
    // The name holds a byte that is not valid UTF-8, followed by trailing blanks and line ends.
    // The blanks must be trimmed and the byte kept, yet the status must still pass the strict JSON
    // check below.
    userSatzSchreiben(wurzel / "User", s, "Evening \xFF Choir \n  \n");
    userSatzSchreiben(wurzel / "User 2", s, "");
    // Overwrites the good JSON with a cut-off one and leaves the audio in place, so only the
    // parsing can fail.
    std::ofstream(wurzel / "User 2" / "VYX Purlo Set.json", std::ios::binary) << "{\"toene\":[";
    K_purlo k;
    EXPECT_NE(k.anzeigeJson().find("\"uda\":3,\"uan\":0"), std::string::npos);
    k.setzeParam(k.dsp->paramIndex("satz"), 1);
    k.setzeParam(k.dsp->paramIndex("setb"), 10);
    k.runde(3);
    // Places 0 to 8 belong to the factory sets, so folder n sits at place 8 + n: User at 9, User 2
    // at 10. userFehlerText counts folders instead, hence the 2.
    EXPECT_TRUE(k.dsp->satzDa(9));
    EXPECT_STREQ(k.dsp->satzName(9), "Evening \xFF Choir");
    EXPECT_FALSE(k.dsp->satzDa(10));
    EXPECT_EQ(k.userFehlerText(2), "set file unreadable (json)");
    block(k);
    const std::string j = k.anzeigeJson();
    std::string fehler;
    EXPECT_TRUE(strengesJson(j, &fehler)) << fehler << "\n" << j;
    EXPECT_NE(j.find("\"fehler\":\"User 2: set file unreadable (json)\""), std::string::npos) << j;
    EXPECT_NE(j.find("\"platz\":1}"), std::string::npos) << j;
    // Gone files empty the place at the next round.
    fs::remove(wurzel / "User" / "VYX Purlo Set.json");
    // Only the JSON is gone and the audio still exists; a set missing either part must not keep
    // its place.
    k.runde(3);
    EXPECT_FALSE(k.dsp->satzDa(9));
    fs::remove_all(wurzel);
}

TEST(K_purlo, FoldersAreSpelledVYX)
{
    Umgebung h("HOME", "/home/sue");
    unsetenv("VYXPURLO_USER_WURZEL");
    EXPECT_EQ(K_purlo::userWurzel(), "/home/sue/Music/VYX Purlo");
    // The first folder carries no number; numbering starts with the second.
    EXPECT_EQ(K_purlo::userOrdner(1), "/home/sue/Music/VYX Purlo/User");
    EXPECT_EQ(K_purlo::userOrdner(3), "/home/sue/Music/VYX Purlo/User 3");
    {
        Umgebung w("VYXPURLO_WERKSATZ", "/x");
        unsetenv("VYXPURLO_WERKSATZ");
        const auto wurzeln = K_purlo::werkWurzeln();
        // Stops the test here if the count is wrong, since the lines below index all three roots.
        ASSERT_EQ(wurzeln.size(), 3u);
        // Only this part of the first root is checked, because its beginning does not come from
        // HOME.
        EXPECT_NE(wurzeln[0].find("/VYX/Purlo/Samples"), std::string::npos) << wurzeln[0];
        EXPECT_EQ(wurzeln[1], "/home/sue/Library/Application Support/VYX/Purlo/Samples");
        EXPECT_EQ(wurzeln[2], "/home/sue/Music/VYX/User Library/Presets/Instruments/VYX Purlo/Samples");
    }
    Umgebung leer("VYXPURLO_WERKSATZ", "");
    EXPECT_TRUE(K_purlo::werkWurzeln().empty());
}

TEST(K_purlo, WithoutFactorySetsItStaysSilentAndSaysSo)
{
    Umgebung w("VYXPURLO_WERKSATZ", "");
    K_purlo k;
    k.vorbereiten(1024);
    k.presetGewaehlt(0);
    ASSERT_TRUE(k.werkAbwarten(10000));
    Spiel s;
    s.noten = { { 0, 60, 120, 4000 } };
    const auto out = rendern(k, 48000, s);
    // Compared with exact zero: the output has to be true silence, not merely very quiet.
    EXPECT_EQ(spitze(out), 0.0);
    // The status still says loading although the loader has already finished without finding a
    // set.
    EXPECT_EQ(k.dsp->statusText(), "Voices | 349 tones | 48 keys | loading");
    EXPECT_EQ(k.dsp->gehalteneTasten(), 0) << "the note ended";
}

// A bounce of a state that names a user set plays that set from its first sample, however
// slowly the set worker gets to it: the same bytes as a render that waited for it by hand.
TEST(K_purlo, OfflineRenderWaitsForTheUserSetTheStateNames)
{
    const auto wurzel = tempOrdner("bounce");
    Umgebung u("VYXPURLO_USER_WURZEL", wurzel.string());
    Umgebung w("VYXPURLO_WERKSATZ", werkOrdner());
    userSatzSchreiben(wurzel / "User", kleinerSatz({ { 57 }, { 60 }, { 64 } }), "Bounce");
    Spiel spiel;
    spiel.noten = { { 0, 60, 110, 30000 } };
    // Repeats one fixed order for every kernel: parameter, state text, offline mode, preparation,
    // parameter again. Only with vonHand does it wait for the factory loader and run the set round
    // itself, which yields the reference.
    const auto bounce = [&](K_purlo& k, int satz, bool vonHand) {
        k.parameterGeladen(k.dsp->paramIndex("satz"), (float) satz);
        k.ladeZustand("@geladen:wu");
        k.setzeOffline(true);
        k.vorbereiten(1024);
        k.setzeParam(k.dsp->paramIndex("satz"), (float) satz);
        if (vonHand)
        {
            EXPECT_TRUE(k.werkAbwarten(60000));
            k.runde(3);
        }
        return rendern(k, 48000, spiel);
    };
    K_purlo gewartet;
    const auto soll = bounce(gewartet, 1, true);
    // Without this check the reference might have been rendered without the user set, and equal
    // renders would then prove nothing.
    ASSERT_TRUE(gewartet.dsp->satzDa(9));
    K_purlo werk;
    // The two sources must sound different, or the comparison below could not tell which one was
    // played.
    EXPECT_NE(bounce(werk, 0, true).l, soll.l) << "the user set sounds like the factory voices";
    EXPECT_GT(rms(soll.l, 0, 48000), 1e-3);
    // Loading runs against the clock, so the comparison is made twice, each time with a new slow
    // kernel.
    for (int lauf = 0; lauf < 2; ++lauf)
    {
        LangsamerLader k;
        const auto ist = bounce(k, 1, false);
        EXPECT_TRUE(ist.l == soll.l && ist.r == soll.r) << "bounce " << lauf << " differs";
    }
    fs::remove_all(wurzel);
}
