// The host chain: a sequencer device slot (test motor) in front of a test instrument,
// driven by a synthetic transport. The instrument hears the device's notes in step, and
// switching the device off releases the note it holds.
#include <gtest/gtest.h>

#include <mutex>

#include "SeqTestUmgebung.h"
#include "host/Kern.h"
#include "host/ModulKatalog.h"
#include "host/OmnarelProcessor.h"
#include "seq/VyxSeqProcessor.h"

using namespace vyxvst;
using namespace vyxtest;

namespace
{

// In this test typ 1 counts as a note-on and typ 0 as a note-off; taste is the key and zeit the
// event's time in samples.
struct Gehoert
{
    int64_t zeit;
    int typ;
    int taste;
};

struct InstrumentLog
{
    std::mutex mutex;
    std::vector<Gehoert> ereignisse;
    // Returns a copy made under the lock, so the test can walk through the events without holding
    // the mutex that ereignis() needs.
    std::vector<Gehoert> kopie()
    {
        std::lock_guard<std::mutex> s(mutex);
        return ereignisse;
    }
};

// A silent instrument kernel that remembers what it was told.
class HoerKern : public Kern
{
public:
    explicit HoerKern(std::shared_ptr<InstrumentLog> log) : log_(std::move(log)) {}
    bool istInstrument() override { return true; }
    int paramAnzahl() override { return 0; }
    const ParamInfo* paramInfo(int) override { return nullptr; }
    void vorbereiten(int) override {}
    void setzeParam(int, float) override {}
    void rechne(float* l, float* r, int n) override
    {
        for (int i = 0; i < n; ++i)
            l[i] = r[i] = 0.0f;
    }
    void ereignis(const NotenEreignis& e) override
    {
        // Only types 0 and 1 are kept. Anything else would disturb the check on the last entry,
        // which has to be a note-off.
        if (e.typ > 1)
            return;
        std::lock_guard<std::mutex> s(log_->mutex);
        log_->ereignisse.push_back({e.zeit, e.typ, e.a});
    }
    void allesAus() override {}

private:
    std::shared_ptr<InstrumentLog> log_;
};

// The position stands still by itself: the test moves ppq on after each block, so the transport
// depends on the block count and not on the clock.
struct Kopf : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setIsPlaying(true);
        p.setPpqPosition(ppq);
        p.setBpm(120.0);
        return p;
    }
    double ppq = 0.0;
};

} // namespace

TEST(seqImWirt, InstrumentHoertDieNotenImTaktUndAusschaltenLoest)
{
    auto motorLog = std::make_shared<MotorLog>();
    const SeqProfil profil = testProfil(motorLog, "clambor");
    auto hoerLog = std::make_shared<InstrumentLog>();
    // The factory captures profil by reference. The host therefore lives in the inner block and is
    // gone before profil is, and the registration is withdrawn at the end of the test.
    ASSERT_TRUE(registriereProzessorFabrik("clambor", [&profil] { return std::make_unique<VyxSeqProcessor>(&profil); }));
    ASSERT_TRUE(registriereKernFabrik("sefiro", [hoerLog] { return std::make_unique<HoerKern>(hoerLog); }));

    {
        OmnarelProcessor wirt;
        Kopf kopf;
        wirt.setPlayHead(&kopf);
        // The loop below renders blocks as fast as it can, so the host is told that it is running
        // offline.
        wirt.setNonRealtime(true);
        wirt.prepareToPlay(48000, 512);
        ASSERT_TRUE(wirt.fuegeEin("clambor", 0));
        ASSERT_TRUE(wirt.fuegeEin("sefiro", 1));
        ASSERT_EQ(wirt.modulAnzahl(), 2);

        juce::AudioBuffer<float> audio(2, 512);
        auto spiele = [&](double bis) {
            while (kopf.ppq < bis)
            {
                juce::MidiBuffer midi;
                audio.clear();
                wirt.processBlock(audio, midi);
                // At 120 bpm and 48 kHz a beat has 24000 samples, so a block of 512 moves the
                // position by about 0.0213 beats.
                kopf.ppq += 512.0 / 24000.0;
            }
        };
        spiele(2.3);   // beats 0, 1, 2: the note of beat 2 still sounds

        auto gehoert = hoerLog->kopie();
        std::vector<Gehoert> an;
        for (auto& g : gehoert)
            if (g.typ == 1)
                an.push_back(g);
        ASSERT_EQ(an.size(), 3u);
        for (size_t i = 0; i < an.size(); ++i)
        {
            EXPECT_EQ(an[i].taste, 60 + static_cast<int>(i));
            EXPECT_EQ(an[i].zeit - an[0].zeit, static_cast<int64_t>(24000 * i));   // one quarter at 120 bpm, 48 kHz
        }
        int aus = 0;
        for (auto& g : gehoert)
            if (g.typ == 0)
            {
                ++aus;
                // Note-ons lie on multiples of 24000 from the first one, so a note-off half a beat
                // later leaves the remainder 12000, whichever beat it belongs to.
                EXPECT_EQ((g.zeit - an[0].zeit) % 24000, 12000);   // half a beat after its note-on
            }
        // Three notes have started, but the third would end at beat 2.5 and playback stopped at
        // about 2.3, which leaves two note-offs.
        EXPECT_EQ(aus, 2);

        wirt.setzeAus(0, true);
        spiele(2.6);
        gehoert = hoerLog->kopie();
        ASSERT_FALSE(gehoert.empty());
        const Gehoert letztes = gehoert.back();
        EXPECT_EQ(letztes.typ, 0);
        EXPECT_EQ(letztes.taste, 62);   // the held note is released
        // kopf is declared after wirt and so is destroyed first; the host must let go of the
        // pointer before that.
        wirt.setPlayHead(nullptr);
    }
    // An empty function takes the place of the factory, whose reference to profil would dangle
    // once this test returns.
    registriereProzessorFabrik("clambor", {});
    registriereKernFabrik("sefiro", {});
}
