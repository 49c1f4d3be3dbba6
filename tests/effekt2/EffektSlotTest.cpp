// The effects in their slot as the plug-in registers them: a repeat holds whatever the host's
// rate and block; the latency a module's processor and the chain report is the delay the
// signal has, in every engine mode and at every host rate, and follows a mode change; a module
// whose output stage limits its level stays within full scale at every host rate, though the
// rate conversion rings on limited material; teintel's steps land on the beat at every host rate
// and block.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "effekt2/teintel/Teintel.h"
#include "host/ModulKatalog.h"
#include "host/OmnarelProcessor.h"
#include "host/VyxProcessor.h"
#include "support/LeiterProbe.h"
#include "support/Messen.h"

// The framework's per-message dispatch; its loop with a time limit is compiled out here.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

using vyxtest::Stereo;
using vyxvst::VyxProcessor;

namespace
{
class EffektSlot : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        busName = vyxtest::eigenenLeiterBusWaehlen("effektslot");
        vyxvst::zandrupModuleRegistrieren();
    }
    static void TearDownTestSuite() { vyxvst::busEntfernen(busName); }

    // A module's processor as a slot makes it.
    static std::unique_ptr<VyxProcessor> slot(const char* kennung)
    {
        const auto* def = vyxvst::findeModul(kennung);
        if (def == nullptr || !vyxvst::modulVerfuegbar(*def)) return nullptr;
        auto p = def->fabrik();
        auto* v = dynamic_cast<VyxProcessor*>(p.get());
        if (v != nullptr) p.release();
        return std::unique_ptr<VyxProcessor>(v);
    }

    static inline std::string busName;
};

// The signal through a prepared processor in blocks; a transport given moves on by each block.
Stereo durch(juce::AudioProcessor& p, const Stereo& ein, int block, vyxtest::FesterKopf* kopf = nullptr, double rate = 0.0)
{
    Stereo aus(ein.laenge());
    juce::AudioBuffer<float> b(2, block);
    juce::MidiBuffer m;
    for (int start = 0; start < ein.laenge(); start += block)
    {
        const int k = std::min(block, ein.laenge() - start);
        b.setSize(2, k, false, false, true);
        b.copyFrom(0, 0, ein.l.data() + start, k);
        b.copyFrom(1, 0, ein.r.data() + start, k);
        p.processBlock(b, m);
        if (kopf != nullptr) kopf->ppq += k / rate * kopf->bpm / 60.0;
        std::copy_n(b.getReadPointer(0), k, aus.l.begin() + start);
        std::copy_n(b.getReadPointer(1), k, aus.r.begin() + start);
    }
    return aus;
}

// Chooses the program of that name; false when there is none.
bool programmWaehlen(juce::AudioProcessor& p, const char* name)
{
    for (int i = 0; i < p.getNumPrograms(); ++i)
        if (p.getProgramName(i) == name)
        {
            p.setCurrentProgram(i);
            return true;
        }
    return false;
}

// Where the largest magnitude of the left channel is.
int spitzenStelle(const Stereo& s)
{
    int beste = 0;
    for (int i = 1; i < s.laenge(); ++i)
        if (std::fabs(s.l[(size_t) i]) > std::fabs(s.l[(size_t) beste])) beste = i;
    return beste;
}

// Serves the message thread until the condition holds or two seconds have passed.
bool nachrichtenBis(const std::function<bool()>& fertig)
{
    const auto ende = juce::Time::getMillisecondCounter() + 2000u;
    while (!fertig() && juce::Time::getMillisecondCounter() < ende)
        if (!juce::detail::dispatchNextMessageOnSystemQueue(true)) juce::Thread::sleep(5);
    return fertig();
}

// teintel with the dry bands alone (Mix 0): they wait for the engine's own delay.
void trockenTeintel(VyxProcessor& p, int engine)
{
    p.setzeParameterWert(teintel::pEngine, (float) engine, false);
    p.setzeParameterWert(teintel::pMix, 0.0f, false);
}
} // namespace

// Level in dB from 1.5 s to 3 s of a bondray program at a host rate and block, the transport
// playing from the start: two tones for the first quarter note, then silence. Each program
// below starts a slice on the first grid step and repeats it on every step.
double bondrayWiederholung(const char* programm, double rate, int block)
{
    auto p = EffektSlot::slot("bondray");
    if (p == nullptr) return -200.0;
    vyxtest::FesterKopf kopf;
    p->setPlayHead(&kopf);
    EXPECT_TRUE(programmWaehlen(*p, programm));
    p->prepareToPlay(rate, block);
    Stereo ein((int) (3.0 * rate));
    for (int i = 0; i < (int) (0.5 * rate); ++i)
    {
        const double t = i / rate;
        ein.l[(size_t) i] = ein.r[(size_t) i] = (float) (0.3 * std::sin(2.0 * M_PI * 220.0 * t) + 0.2 * std::sin(2.0 * M_PI * 1330.0 * t));
    }
    const Stereo aus = durch(*p, ein, block, &kopf, rate);
    return vyxtest::pegelDb(aus.l, (int) (1.5 * rate), (int) (1.5 * rate));
}

TEST_F(EffektSlot, BondrayRepeatHoldsAtEveryHostRateAndBlock)
{
    ASSERT_NE(slot("bondray"), nullptr) << "not built";
    for (const char* programm : {"Frozen Bar", "Gate Stairs", "Stutter Reverse Mix"})
    {
        SCOPED_TRACE(programm);
        const double bezug = bondrayWiederholung(programm, 48000.0, 512);
        ASSERT_GT(bezug, -30.0) << "the repeat is heard long after the input fell silent";
        for (double rate : {44100.0, 48000.0, 88200.0, 96000.0})
            for (int block : {64, 700, 2048})
                EXPECT_NEAR(bondrayWiederholung(programm, rate, block), bezug, 0.5) << rate << " Hz, blocks of " << block;
    }
}

TEST_F(EffektSlot, TeintelReportsTheDelayOfEveryEngine)
{
    for (double rate : {48000.0, 44100.0, 96000.0})
        for (int engine = 0; engine < 4; ++engine)
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, engine " << engine);
            auto p = slot("teintel");
            ASSERT_NE(p, nullptr) << "not built";
            trockenTeintel(*p, engine);
            p->prepareToPlay(rate, 512);
            const int latenz = p->getLatencySamples();
            if (rate == 48000.0)
            {
                EXPECT_EQ(latenz, engine == 3 ? 1919 : 0);
            }
            const Stereo aus = durch(*p, vyxtest::impuls((int) (0.2 * rate), 0.5f), 512);
            EXPECT_NEAR(spitzenStelle(aus), latenz, 2);
        }
}

TEST_F(EffektSlot, ChainLatencyFollowsTeintelsEngine)
{
    for (double rate : {48000.0, 44100.0})
    {
        SCOPED_TRACE(rate);
        vyxvst::OmnarelProcessor kette(false);
        ASSERT_TRUE(kette.fuegeEin("teintel", -1));
        auto* m = dynamic_cast<VyxProcessor*>(kette.modulProzessor(0));
        ASSERT_NE(m, nullptr);
        trockenTeintel(*m, 3);
        kette.prepareToPlay(rate, 512);
        const int mitSnap = kette.getLatencySamples();
        EXPECT_EQ(mitSnap, m->getLatencySamples());
        EXPECT_NEAR(spitzenStelle(durch(kette, vyxtest::impuls((int) (0.2 * rate), 0.5f), 512)), mitSnap, 2);

        // Another engine while playing: the chain tells its host the new figure.
        const int ohne = m->umrechnerLatenzProben();
        Stereo stille((int) (0.05 * rate));
        for (int engine : {0, 3, 1})
        {
            m->setzeParameterWert(teintel::pEngine, (float) engine, false);
            durch(kette, stille, 512);
            const int soll = engine == 3 ? mitSnap : ohne;
            EXPECT_TRUE(nachrichtenBis([&] { return kette.getLatencySamples() == soll; }))
                << "engine " << engine << ": " << kette.getLatencySamples() << " instead of " << soll;
        }
        EXPECT_NEAR(spitzenStelle(durch(kette, vyxtest::impuls((int) (0.2 * rate), 0.5f), 512)), ohne, 2);
    }
}

// A loud saw with noise, the transport playing from the start, through a program at a host rate.
Stereo lautDurch(const char* kennung, const char* programm, double rate)
{
    auto p = EffektSlot::slot(kennung);
    if (p == nullptr) return {};
    vyxtest::FesterKopf kopf;
    p->setPlayHead(&kopf);
    EXPECT_TRUE(programmWaehlen(*p, programm));
    p->prepareToPlay(rate, 512);
    Stereo ein((int) (1.5 * rate));
    std::mt19937 z(5);
    std::uniform_real_distribution<float> v(-0.3f, 0.3f);
    for (int i = 0; i < ein.laenge(); ++i)
        ein.l[(size_t) i] = ein.r[(size_t) i] = 0.6f * (float) (2.0 * std::fmod(110.0 * i / rate, 1.0) - 1.0) + v(z);
    return durch(*p, ein, 512, &kopf, rate);
}

TEST_F(EffektSlot, LimitedOutputStaysWithinFullScaleAtEveryHostRate)
{
    // The programs that drive the output stages hardest.
    const std::pair<const char*, const char*> faelle[] = {
        {"lucenth", "Breath"}, {"lucenth", "Spectral Squeeze"}, {"lucenth", "Comb Orbit"},
        {"teintel", "Hollow Square"}, {"teintel", "Tracked Fm9"}, {"teintel", "Snap Glue"}};
    for (const auto& [kennung, programm] : faelle)
        for (double rate : {44100.0, 48000.0, 96000.0})
        {
            SCOPED_TRACE(testing::Message() << kennung << " " << programm << " at " << rate << " Hz");
            const Stereo aus = lautDurch(kennung, programm, rate);
            ASSERT_GT(aus.laenge(), 0) << "not built";
            EXPECT_GT(vyxtest::spitze(aus), 0.95) << "the output stage limits";
            EXPECT_LE(vyxtest::spitze(aus), 1.0);
        }
}

// Where teintel's "Gated Pulse" opens its gate on each sixteenth, in ms from the start with the
// slot's delay taken off: a steady saw through it at a host rate and block, the transport
// playing from the start at 120 bpm; each rise of the output's level through half its loudest.
std::vector<double> teintelOeffnungen(double rate, int block)
{
    auto p = EffektSlot::slot("teintel");
    if (p == nullptr) return {};
    vyxtest::FesterKopf kopf;
    p->setPlayHead(&kopf);
    EXPECT_TRUE(programmWaehlen(*p, "Gated Pulse"));
    p->prepareToPlay(rate, block);
    Stereo ein((int) (2.0 * rate));
    for (int i = 0; i < ein.laenge(); ++i)
        ein.l[(size_t) i] = ein.r[(size_t) i] = 0.5f * (float) (2.0 * std::fmod(440.0 * i / rate, 1.0) - 1.0);
    const Stereo aus = durch(*p, ein, block, &kopf, rate);
    const int latenz = p->getLatencySamples();
    // The power through two 2 ms smoothers, whatever the rate: the saw's ripple is gone, the
    // gate's rise is not.
    std::vector<double> pegel((size_t) aus.laenge());
    const double a = 1.0 - std::exp(-1.0 / (0.002 * rate));
    double e1 = 0.0, e = 0.0, hoechster = 0.0;
    for (int i = 0; i < aus.laenge(); ++i)
    {
        e1 += (aus.l[(size_t) i] * aus.l[(size_t) i] - e1) * a;
        e += (e1 - e) * a;
        pegel[(size_t) i] = e;
        if (i > (int) (0.25 * rate)) hoechster = std::max(hoechster, e);
    }
    std::vector<double> zeiten;
    bool leise = false;
    for (int i = (int) (0.25 * rate); i < aus.laenge(); ++i)
    {
        if (pegel[(size_t) i] < 0.1 * hoechster) leise = true;
        else if (leise && pegel[(size_t) i] > 0.5 * hoechster)
        {
            zeiten.push_back((i - latenz) * 1000.0 / rate);
            leise = false;
        }
    }
    return zeiten;
}

TEST_F(EffektSlot, TeintelsStepsLandOnTheBeatAtEveryHostRateAndBlock)
{
    ASSERT_NE(slot("teintel"), nullptr) << "not built";
    const std::vector<double> bezug = teintelOeffnungen(48000.0, 512);
    ASSERT_GE(bezug.size(), 10u) << "the gate opens on every sixteenth";
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0})
        for (int block : {64, 700, 2048})
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block);
            const std::vector<double> zeiten = teintelOeffnungen(rate, block);
            ASSERT_EQ(zeiten.size(), bezug.size());
            // The gate moves on the kernel's 32-sample control grid; a host block is up to 46 ms.
            for (size_t k = 0; k < zeiten.size(); ++k)
                EXPECT_NEAR(zeiten[k], bezug[k], 2.0) << "step " << k;
        }
}
