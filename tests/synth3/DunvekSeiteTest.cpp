// dunvek in its single-module processor, driven the way its page drives it: a value the
// page sets and the command it sends next reach the figure script in that order, though no
// block runs between them (a stopped host, or both within one block).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/LeiterProbe.h"
#include "synth3/dunvek/K_dunvek.h"

using namespace vyxvst;

namespace
{
// Field name of the page state: a string's contents, or a list's text (up to its bracket);
// empty while the state has none.
std::string feld(const std::string& json, const std::string& name)
{
    const std::string schluessel = "\"" + name + "\":";
    const size_t a = json.find(schluessel);
    if (a == std::string::npos)
        return {};
    const size_t von = a + schluessel.size();
    const char ende = von < json.size() && json[von] == '"' ? '"' : ']';
    const size_t bis = json.find(ende, von + 1);
    return bis == std::string::npos ? std::string() : json.substr(von, bis + 1 - von);
}

// Waits (bounded) until erreicht holds.
template <typename F>
bool warten(F erreicht)
{
    for (int i = 0; i < 4000 && !erreicht(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return erreicht();
}

// One block of 512 samples, then until the kernel's engine thread has served it (the first
// block's restart of the script too).
void blockRechnen(VyxProcessor& p, int64_t& position)
{
    juce::AudioBuffer<float> b(2, 512);
    b.clear();
    juce::MidiBuffer m;
    p.processBlock(b, m);
    position += 512;
    auto* k = static_cast<K_dunvek*>(p.kernel());
    ASSERT_TRUE(warten([&] { return k->motorStand() >= position; }));
}
} // namespace

TEST(DunvekSeite, EinWertDerSeiteKommtVorIhremNaechstenBefehlAn)
{
    auto p = vyxtest::kernProzessor("dunvek", [] { return dunvekKernErzeugen(); });
    p->prepareToPlay(48000.0, 512);
    int schloss = -1;
    for (int i = 0; i < p->kernel()->paramAnzahl(); ++i)
        if (std::string(p->kernel()->paramInfo(i)->id) == "lock_sound")
            schloss = i;
    ASSERT_GE(schloss, 0);
    // The page closes the sound's lock, then opens it again, each time asking for a random
    // sound right after. A block before each change hands the kernel the value before it,
    // as a running host does; none runs between the change and the command.
    struct Fall { float schloss; const char* status; };
    int64_t position = 0;
    for (const Fall& f : {Fall{1.0f, "Sound locked: random sound not applied."},
                          Fall{0.0f, "Random sound. Save it with SAVE if you like it."}})
    {
        ASSERT_NO_FATAL_FAILURE(blockRechnen(*p, position));
        const std::string vorher = feld(p->kernel()->anzeigeJson(), "undo");
        p->setzeParameterWert(schloss, f.schloss, true);
        p->kernel()->extra("fn", "klangwurf");
        // The command was served once its undo step shows.
        std::string stand;
        warten([&] { return feld(stand = p->kernel()->anzeigeJson(), "undo") != vorher; });
        ASSERT_NE(feld(stand, "undo"), vorher) << "lock " << f.schloss << ": the command was not served; " << stand;
        EXPECT_EQ(feld(stand, "status"), "\"" + std::string(f.status) + "\"") << "lock " << f.schloss;
    }
}
