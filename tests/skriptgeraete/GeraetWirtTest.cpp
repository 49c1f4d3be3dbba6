// The grid script devices in their device processor: a script error reaches the status
// text without stopping the device, a malformed saved state leaves the device as it was,
// and the program the processor reports is the one the device says its state comes from.
#include <gtest/gtest.h>

#include <thread>

#include "motor/GeraeteProfile.h"
#include "quellin/QuellinProfil.h"
#include "seq/SeqTestUmgebung.h"
#include "seq/VyxSeqProcessor.h"

using namespace vyxvst;
using namespace vyxtest;

namespace
{
struct Fall
{
    const char* name;
    const SeqProfil* (*profil)();
    const char* id;   // a parameter the test sets and reloads
    float wert;
    friend void PrintTo(const Fall& f, std::ostream* os) { *os << f.name; }
};

const Fall faelle[] = {
    {"marvish", profilMarvish, "voicing", 7.0f},
    {"somnil", profilSomnil, "haze", 81.0f},
    {"mervok", profilMervok, "heat", 81.0f},
    {"kettrin", profilKettrin, "s3_degree", 5.0f},
    {"vurmik", profilVurmik, "tension", 81.0f},
    {"zintra", profilZintra, "memory", 100.0f},
    {"dabbit", profilDabbit, "density", 33.0f},
};

class SkriptGeraetWirt : public ::testing::TestWithParam<Fall>
{
};

int index(const VyxSeqProcessor& p, const char* id)
{
    const auto& ps = p.parameter();
    for (size_t i = 0; i < ps.size(); ++i)
        if (ps[i]->getParameterID() == id)
            return static_cast<int>(i);
    return -1;
}

// Blocks without a transport: the worker keeps running the script's tasks.
void spielen(VyxSeqProcessor& p, int bloecke)
{
    juce::AudioBuffer<float> audio(2, 512);
    for (int b = 0; b < bloecke; ++b)
    {
        juce::MidiBuffer midi;
        audio.clear();
        p.processBlock(audio, midi);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
} // namespace

TEST_P(SkriptGeraetWirt, AScriptErrorShowsAsStatusTextAndTheDeviceRunsOn)
{
    const Fall& f = GetParam();
    VyxSeqProcessor proz(f.profil());
    proz.prepareToPlay(48000.0, 512);
    SeqEinschub& e = *proz.einschub();
    ASSERT_TRUE(e.warteBereit(3000)) << e.fehlerText();
    EXPECT_EQ(e.fehlerText(), "") << "a clean start logs nothing";

    ASSERT_TRUE(e.anfrage("new Task(function(){ throw new Error('kaputt'); }).schedule(0); 1").has_value());
    e.editorBefehl("keinBefehl", {});
    ASSERT_TRUE(warteAuf([&] {
        spielen(proz, 1);
        return e.fehlerText().contains("kaputt") && e.fehlerText().contains("refused command: keinBefehl");
    }, 3000)) << e.fehlerText();
    const auto wert = e.anfrage("ready");
    ASSERT_TRUE(wert.has_value()) << "the worker stopped answering";
    EXPECT_EQ(*wert, "true");
    proz.releaseResources();
}

TEST_P(SkriptGeraetWirt, APageCannotSendTheWorkersOwnCalls)
{
    const Fall& f = GetParam();
    VyxSeqProcessor proz(f.profil());
    proz.prepareToPlay(48000.0, 512);
    SeqEinschub& e = *proz.einschub();
    ASSERT_TRUE(e.warteBereit(3000)) << e.fehlerText();
    // Transport, position, MIDI and bus words come from the worker alone.
    const char* namen[] = {"__run", "__pos", "midi", "fronwy", "editoroffen", "bildStand"};
    for (const char* n : namen)
        e.editorBefehl(n, {"1", "144", "60", "100"});
    ASSERT_TRUE(warteAuf([&] {
        spielen(proz, 1);
        for (const char* n : namen)
            if (!e.fehlerText().contains(juce::String("refused command: ") + n))
                return false;
        return true;
    }, 3000)) << e.fehlerText();
    const auto laeuft = e.anfrage("__laeuft");
    ASSERT_TRUE(laeuft.has_value());
    EXPECT_EQ(*laeuft, "0") << "a page-sent __run started the script's transport";
    proz.releaseResources();
}

TEST_P(SkriptGeraetWirt, AMalformedStateIsRefusedAndTheOldOneKept)
{
    const Fall& f = GetParam();
    VyxSeqProcessor proz(f.profil());
    const int i = index(proz, f.id);
    ASSERT_GE(i, 0);
    proz.setzeParameterWert(i, f.wert);
    juce::MemoryBlock gut;
    proz.getStateInformation(gut);

    std::vector<juce::MemoryBlock> kaputt;
    kaputt.emplace_back(gut.getData(), gut.getSize() / 2);
    kaputt.emplace_back(gut.getData(), 9);
    juce::MemoryBlock falscheLaenge(gut);
    falscheLaenge[4] = static_cast<char>(0xFF);
    falscheLaenge[5] = static_cast<char>(0xFF);
    kaputt.push_back(falscheLaenge);
    const char fremd[] = "<VYXSEQ v=\"1\"><P ";
    kaputt.emplace_back(fremd, sizeof fremd);
    for (auto& b : kaputt)
    {
        proz.setStateInformation(b.getData(), static_cast<int>(b.getSize()));
        EXPECT_FLOAT_EQ(proz.parameter()[static_cast<size_t>(i)]->get(), f.wert);
    }

    // The good state still round-trips into a new device.
    VyxSeqProcessor neu(f.profil());
    neu.setStateInformation(gut.getData(), static_cast<int>(gut.getSize()));
    EXPECT_FLOAT_EQ(neu.parameter()[static_cast<size_t>(i)]->get(), f.wert);
    juce::MemoryBlock wieder;
    neu.getStateInformation(wieder);
    EXPECT_EQ(wieder, gut);
}

INSTANTIATE_TEST_SUITE_P(Geraete, SkriptGeraetWirt, ::testing::ValuesIn(faelle),
                         [](const ::testing::TestParamInfo<Fall>& i) { return std::string(i.param.name); });

namespace
{
// A device, the program its fresh state comes from (-1: none) and the device's own name for
// it, a program chosen, then a parameter set by the host and what the device says after it.
struct ProgrammFall
{
    const char* name;
    const SeqProfil* (*profil)();
    int anfang;
    const char* eigenerName;
    int wahl;
    const char* id;
    float wert;
    int danach;
    const char* danachName;
    friend void PrintTo(const ProgrammFall& f, std::ostream* os) { *os << f.name; }
};

const ProgrammFall programmFaelle[] = {
    {"vurmik", profilVurmik, -1, "CUSTOM", 3, "tension", 81.0f, 3, ""},
    {"kettrin", profilKettrin, 0, "", 2, "s3_degree", 5.0f, -1, "CUSTOM SYSTEM"},
    {"morvane", profilMorvane, -1, "OWN STEPS", 1, nullptr, 0.0f, 1, ""},
    {"quellin", profilQuellin, -1, "", 0, nullptr, 0.0f, 0, ""},
    {"clambor", profilClambor, 0, "", 5, "preset", 7.0f, 7, ""},
    {"mervok", profilMervok, -1, "", 4, "preset", 10.0f, 9, ""},
};

class GeraeteProgramm : public ::testing::TestWithParam<ProgrammFall>
{
};

bool programmIst(VyxSeqProcessor& p, int nummer, const char* name)
{
    return warteAuf([&] {
        spielen(p, 1);
        SeqEinschub& e = *p.einschub();
        e.timerCallback();   // the message thread's turn: the script's values reach the host
        return e.aktuellesProgramm.load() == nummer && e.eigenerProgrammName() == juce::String(name);
    }, 5000);
}
} // namespace

TEST_P(GeraeteProgramm, TheProgramIsTheOneTheDeviceSaysItsStateComesFrom)
{
    const ProgrammFall& f = GetParam();
    VyxSeqProcessor proz(f.profil());
    proz.prepareToPlay(48000.0, 512);
    SeqEinschub& e = *proz.einschub();
    ASSERT_TRUE(e.warteBereit(3000)) << e.fehlerText();
    EXPECT_TRUE(programmIst(proz, f.anfang, f.eigenerName))
        << "fresh: " << e.aktuellesProgramm.load() << " " << e.eigenerProgrammName();
    EXPECT_EQ(proz.getCurrentProgram(), std::max(0, f.anfang)) << "the host is told a program in range";

    proz.setCurrentProgram(f.wahl);
    EXPECT_EQ(e.aktuellesProgramm.load(), f.wahl);
    EXPECT_TRUE(programmIst(proz, f.wahl, "")) << "chosen: " << e.aktuellesProgramm.load() << " " << e.eigenerProgrammName();
    EXPECT_EQ(proz.getCurrentProgram(), f.wahl);

    if (f.id != nullptr)
    {
        const int i = index(proz, f.id);
        ASSERT_GE(i, 0) << f.id;
        auto* p = proz.parameter()[static_cast<size_t>(i)];
        p->setValueNotifyingHost(p->convertTo0to1(f.wert));
        EXPECT_TRUE(programmIst(proz, f.danach, f.danachName))
            << "after " << f.id << ": " << e.aktuellesProgramm.load() << " " << e.eigenerProgrammName();
        EXPECT_EQ(proz.getCurrentProgram(), std::max(0, f.danach));
    }
    proz.releaseResources();
}

INSTANTIATE_TEST_SUITE_P(Geraete, GeraeteProgramm, ::testing::ValuesIn(programmFaelle),
                         [](const ::testing::TestParamInfo<ProgrammFall>& i) { return std::string(i.param.name); });

// A host value set while the script's values from a program choice are still on their way
// to the host stands: the script's older values do not overwrite it, and the script takes it.
TEST(GeraeteProgramm, AHostValueSetWhileTheProgramsValuesAreUnderWayStands)
{
    // clambor's programs set its "preset" row, so choosing one sends that row to the host.
    VyxSeqProcessor proz(profilClambor());
    proz.prepareToPlay(48000.0, 512);
    SeqEinschub& e = *proz.einschub();
    ASSERT_TRUE(e.warteBereit(3000)) << e.fehlerText();
    ASSERT_TRUE(programmIst(proz, 0, ""));
    const int i = index(proz, "preset");
    ASSERT_GE(i, 0);

    // The message thread is held: the script's values from the choice wait for it.
    proz.setCurrentProgram(5);
    ASSERT_TRUE(warteAuf([&] {
        spielen(proz, 1);
        return e.skriptWertUnterwegs(i);
    }, 5000));
    auto* p = proz.parameter()[static_cast<size_t>(i)];
    p->setValueNotifyingHost(p->convertTo0to1(7.0f));

    EXPECT_TRUE(programmIst(proz, 7, "")) << e.aktuellesProgramm.load();
    EXPECT_NEAR(p->get(), 7.0f, 1e-4) << "the host's value stands";
    proz.releaseResources();
}

// A host value set right after a program choice comes after it, also when the choice reaches
// the script only after the worker has looked at the host's values (here: while the worker is
// busy with an earlier question).
TEST(GeraeteProgramm, AHostValueSetRightAfterAProgramChoiceComesAfterIt)
{
    struct Fall
    {
        const SeqProfil* (*profil)();
        int anfang;
        int wahl;
        const char* id;
        float wert;
        int danach;
        const char* danachName;
    };
    for (const Fall& f : {Fall{profilKettrin, 0, 2, "s3_degree", 5.0f, -1, "CUSTOM SYSTEM"},
                          Fall{profilMervok, -1, 4, "preset", 10.0f, 9, ""}})
    {
        VyxSeqProcessor proz(f.profil());
        proz.prepareToPlay(48000.0, 512);
        SeqEinschub& e = *proz.einschub();
        ASSERT_TRUE(e.warteBereit(3000)) << e.fehlerText();
        ASSERT_TRUE(programmIst(proz, f.anfang, ""));
        // kettrin reads its values in a task of its own after its start.
        ASSERT_TRUE(warteAuf([&] {
            spielen(proz, 1);
            return e.anfrage("typeof ready === 'undefined' || ready ? 'ja' : 'nein'").value_or("") == "ja";
        }, 5000));
        auto* p = proz.parameter()[static_cast<size_t>(index(proz, f.id))];

        std::thread beschaeftigt([&] { e.anfrage("var s = 0; for (var i = 0; i < 5e5; ++i) s += i; String(s)"); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        proz.setCurrentProgram(f.wahl);
        p->setValueNotifyingHost(p->convertTo0to1(f.wert));
        beschaeftigt.join();

        EXPECT_TRUE(programmIst(proz, f.danach, f.danachName))
            << f.id << ": " << e.aktuellesProgramm.load() << " " << e.eigenerProgrammName();
        EXPECT_NEAR(p->get(), f.wert, 1e-4) << "the host's value stands";
        proz.releaseResources();
    }
}

// A state saved right after a load is the loaded one, whatever the script made of the loaded
// values meanwhile: kettrin takes values that come once it runs as an edit and calls itself
// CUSTOM SYSTEM, which changes nothing the load set. A change after the load still counts.
namespace
{
std::string alsText(const juce::MemoryBlock& b)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary(b.getData(), static_cast<int>(b.getSize()));
    return xml ? xml->toString().toStdString() : "(no state)";
}
} // namespace

TEST(GeraetLaden, ASaveRightAfterALoadKeepsTheLoadedProgram)
{
    VyxSeqProcessor proz(profilKettrin());
    proz.prepareToPlay(48000.0, 512);
    SeqEinschub& e = *proz.einschub();
    ASSERT_TRUE(e.warteBereit(3000)) << e.fehlerText();
    ASSERT_TRUE(programmIst(proz, 0, ""));
    juce::MemoryBlock gut;
    proz.getStateInformation(gut);

    auto* grad = proz.parameter()[static_cast<size_t>(index(proz, "s3_degree"))];
    grad->setValueNotifyingHost(grad->convertTo0to1(5.0f));
    ASSERT_TRUE(programmIst(proz, -1, "CUSTOM SYSTEM"));

    proz.setStateInformation(gut.getData(), static_cast<int>(gut.getSize()));
    // A page call the script ignores makes the worker report its program; the second
    // request is answered only after that pass has ended.
    e.editorBefehl("action", {"sync"});
    ASSERT_TRUE(e.zustandAnfordern(5000));
    ASSERT_TRUE(e.zustandAnfordern(5000));
    juce::MemoryBlock wieder;
    proz.getStateInformation(wieder);
    EXPECT_EQ(e.aktuellesProgramm.load(), 0);
    EXPECT_EQ(alsText(wieder), alsText(gut));

    grad->setValueNotifyingHost(grad->convertTo0to1(7.0f));
    EXPECT_TRUE(programmIst(proz, -1, "CUSTOM SYSTEM")) << "an edit after the load: " << e.aktuellesProgramm.load();
    proz.releaseResources();
}

// A state saved right after the host moved a value holds that edit: the worker takes the
// host's values and the program they leave before it answers the save, rather than at its
// next report a quarter of a second later.
TEST(GeraetLaden, ASaveRightAfterAHostEditNamesTheEditsProgram)
{
    VyxSeqProcessor proz(profilKettrin());
    proz.prepareToPlay(48000.0, 512);
    SeqEinschub& e = *proz.einschub();
    ASSERT_TRUE(e.warteBereit(3000)) << e.fehlerText();
    ASSERT_TRUE(programmIst(proz, 0, ""));

    auto* grad = proz.parameter()[static_cast<size_t>(index(proz, "s3_degree"))];
    grad->setValueNotifyingHost(grad->convertTo0to1(5.0f));
    juce::MemoryBlock b;
    proz.getStateInformation(b);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(b.getData(), static_cast<int>(b.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getIntAttribute("programm", 99), -1) << alsText(b);
    EXPECT_EQ(e.eigenerProgrammName(), juce::String("CUSTOM SYSTEM"));
    proz.releaseResources();
}
