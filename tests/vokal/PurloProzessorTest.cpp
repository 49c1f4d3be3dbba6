// purlo in its single-module processor: an instance saved before it had any voices comes
// back saying so, with nothing loading, and so does one whose factory voices are missing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PurloFixturen.h"
#include "host/VyxProcessor.h"
#include "vokal/purlo/K_purlo.h"

using namespace vyxvst;
using vyxtest::Umgebung;

namespace
{
// Builds a processor the way a host would: no inputs, two outputs, 48 kHz and blocks of 512. The
// layout is set before prepareToPlay, and bloecke must keep to the same block size.
std::unique_ptr<VyxProcessor> prozessor()
{
    GeraetInfo info;
    info.kennung = "purlo";
    info.anzeigeName = "Purlo";
    info.istInstrument = true;
    info.kernFabrik = [] { return K_purlo::erzeugen(); };
    auto p = std::make_unique<VyxProcessor>(info);
    p->setPlayConfigDetails(0, 2, 48000.0, 512);
    p->prepareToPlay(48000.0, 512);
    return p;
}

// Holds for processors from prozessor(), whose factory makes a K_purlo. With another kernel the
// cast would give null and the dereference would be undefined.
K_purlo& kern(VyxProcessor& p) { return *dynamic_cast<K_purlo*>(p.kernel()); }

// Runs n blocks of silence without MIDI, so the kernel can take over what was loaded or changed.
// Four blocks are 2048 frames, about 43 ms of audio.
void bloecke(VyxProcessor& p, int n)
{
    for (int b = 0; b < n; ++b)
    {
        juce::AudioBuffer<float> puffer(2, 512);
        puffer.clear();
        juce::MidiBuffer midi;
        p.processBlock(puffer, midi);
    }
}

// A round trip through the saved state: the new processor gets nothing from the old one except
// these bytes. The blocks afterwards let it act on them before its status is read.
std::unique_ptr<VyxProcessor> gespeichertUndGeladen(VyxProcessor& alt)
{
    juce::MemoryBlock zustand;
    alt.getStateInformation(zustand);
    auto neu = prozessor();
    neu->setStateInformation(zustand.getData(), (int) zustand.getSize());
    bloecke(*neu, 4);
    return neu;
}

bool hat(const std::string& json, const std::string& teil) { return json.find(teil) != std::string::npos; }
} // namespace

TEST(PurloProzessor, SavedBeforeItHadVoicesItSaysSoWhenReloaded)
{
    const auto wurzel = vyxtest::tempOrdner("prozessor");
    Umgebung u("VYXPURLO_USER_WURZEL", wurzel.string());
    // The factory voices can be found here, so an empty status comes from the instance never
    // having loaded them and not from a missing folder.
    Umgebung w("VYXPURLO_WERKSATZ", vyxtest::werkOrdner());
    auto neu = prozessor();
    bloecke(*neu, 4);
    const std::string vorher = neu->kernel()->anzeigeJson();
    EXPECT_TRUE(hat(vorher, "\"leer\":1,\"status\":\"No voices loaded\"")) << vorher.substr(0, 300);
    auto wieder = gespeichertUndGeladen(*neu);
    // An instance without voices saves this marker in place of a set choice, and the reloaded one
    // must still give it.
    EXPECT_EQ(wieder->kernel()->zustand(), "@leer");
    const std::string nachher = wieder->kernel()->anzeigeJson();
    EXPECT_TRUE(hat(nachher, "\"leer\":1,\"status\":\"No voices loaded\"")) << "not loading for good: " << nachher.substr(0, 300);
    // Factory voices chosen on the reloaded instance load and sound as on a new one.
    wieder->kernel()->extra("werk", "");
    // Loading runs in the background, so the test waits for it and then runs two blocks before it
    // reads the status.
    ASSERT_TRUE(kern(*wieder).werkAbwarten(60000));
    bloecke(*wieder, 2);
    const std::string geladen = wieder->kernel()->anzeigeJson();
    EXPECT_TRUE(hat(geladen, "\"leer\":0,\"status\":\"Voices |")) << geladen.substr(0, 300);
    std::filesystem::remove_all(wurzel);
}

TEST(PurloProzessor, WithoutFactoryVoicesItSaysTheyAreMissing)
{
    const auto wurzel = vyxtest::tempOrdner("ohnewerk");
    Umgebung u("VYXPURLO_USER_WURZEL", wurzel.string());
    Umgebung w("VYXPURLO_WERKSATZ", "");
    auto p = prozessor();
    p->kernel()->extra("werk", "");
    ASSERT_TRUE(kern(*p).werkAbwarten(60000));
    bloecke(*p, 4);
    const std::string j = p->kernel()->anzeigeJson();
    EXPECT_TRUE(hat(j, "\"leer\":1,\"status\":\"No voices loaded - factory voices missing\"")) << j.substr(0, 300);
    auto wieder = gespeichertUndGeladen(*p);
    // No "werk" is sent to the reloaded instance. The message about missing voices has to come
    // back from the saved state alone.
    ASSERT_TRUE(kern(*wieder).werkAbwarten(60000));
    bloecke(*wieder, 2);
    const std::string k = wieder->kernel()->anzeigeJson();
    EXPECT_TRUE(hat(k, "\"leer\":1,\"status\":\"No voices loaded - factory voices missing\"")) << k.substr(0, 300);
    std::filesystem::remove_all(wurzel);
}
