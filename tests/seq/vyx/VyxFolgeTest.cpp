// The main sequencer's following: scheduled scale changes of the leader, a leader that
// stops answering, the "harm" picture, and clock pulses from a clock master.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "seq/vyx/VyxMotor.h"

using namespace vyxvst;

namespace
{

struct Folger
{
    VyxMotor motor{12345u, true};
    std::vector<std::string> status;
    std::map<std::string, std::string> bilder;   // last "rt" picture per key
    std::vector<SeqEreignis> ereignisse;
    int64_t tick = 0;

    Folger()
    {
        motor.nachEditor = [this](const std::vector<JsWert>& w) {
            if (w.size() >= 4 && w[1].text == "status" && w[2].text == "set")
                status.push_back(w[3].text);
            if (w.size() >= 4 && w[1].text == "bild" && w[2].text == "rt")
            {
                std::string t;
                for (size_t i = 4; i < w.size(); ++i)
                    t += (i > 4 ? " " : "") + (w[i].istZahl ? std::to_string(static_cast<long long>(w[i].zahl)) : w[i].text);
                bilder[w[3].text] = t;
            }
        };
        motor.setzeParameter("g_erststart", 1);
    }
    void wort(const std::vector<std::string>& w) { motor.nachricht("fronwy", w); }
    std::string js(const std::string& c) { return motor.auswerten(c); }
    void starte()
    {
        motor.setzeTempo(120);
        motor.nachricht("__run", {"1"});
    }
    void bis(int64_t ende)
    {
        for (; tick < ende; ++tick)
        {
            motor.laufeBis(std::max(motor.stand(), tick * 125));   // 120 bpm: 125 samples per tick
            motor.nachricht("__pos", {std::to_string(tick)});
        }
        for (auto& e : motor.nimmEreignisse())
            ereignisse.push_back(e);
    }
    std::vector<int64_t> notenStarts() const
    {
        std::vector<int64_t> r;
        for (auto& e : ereignisse)
            if ((e.status & 0xF0) == 0x90 && e.daten2 > 0)
                r.push_back(e.zeit);
        return r;
    }
};

// Leader 77's scale word: root, delay in ticks, steps (with the leading 0).
std::vector<std::string> leiterWort(int root, int verzug, std::vector<std::string> stufen, std::string name)
{
    std::vector<std::string> w = {"leiter", "77", "0", "3", "1", std::to_string(verzug), std::to_string(root), "1200",
                                  std::to_string(stufen.size())};
    w.insert(w.end(), stufen.begin(), stufen.end());
    w.insert(w.end(), {"VYX_Tessick", "0", name});
    return w;
}

const std::vector<std::string> pentatonik = {"0", "300", "500", "700", "1000", "1200"};
const std::vector<std::string> dur = {"200", "400", "500", "700", "900", "1100", "1200"};

} // namespace

TEST(vyxFolgeLeiter, HarmBildUndGeplanteSkalenwechsel)
{
    Folger f;
    f.wort({"wendril", "77", "2", "4", "Verse"});
    f.wort(leiterWort(62, 0, pentatonik, "Minor"));
    // Pitch classes 0 3 5 7 10 rotated to D; section 2.
    EXPECT_EQ(f.bilder["harm"], "1 2 677 2");
    EXPECT_EQ(f.bilder["followtext"], "Follows VYX Tessick \u00b7 D Minor \u00b7 Verse 2/4");

    // A change with a delay while running waits for its tick.
    f.starte();
    f.bis(100);
    f.wort(leiterWort(64, 96, dur, "Major"));
    EXPECT_EQ(f.js("folgeWurzel()"), "2");
    // Due at host tick 99 + 96 = 195, computed 48 ticks ahead of the host.
    f.bis(195 - 48);
    EXPECT_EQ(f.js("folgeWurzel()"), "2");
    f.bis(195 - 48 + 1);
    EXPECT_EQ(f.js("folgeWurzel()"), "4");
    EXPECT_EQ(f.status.back(), "Scale from the link: from VYX Tessick: Major on E");

    // A pending change applies at once when the transport stops.
    f.wort(leiterWort(65, 500, pentatonik, "Minor"));
    EXPECT_EQ(f.js("folgeWurzel()"), "4");
    f.motor.nachricht("__run", {"0"});
    EXPECT_EQ(f.js("folgeWurzel()"), "5");

    // Following off: leader words do nothing.
    f.motor.setzeParameter("g_folgen", 0);
    EXPECT_EQ(f.js("folgeWurzel()"), "-1");
    f.wort(leiterWort(67, 0, dur, "Major"));
    EXPECT_EQ(f.js("leiter.eintrag === null"), "true");
}

TEST(vyxFolgeLeiter, StummerLeiterWirdNachDerFrageFallengelassen)
{
    Folger f;
    f.wort({"wendril", "77", "1", "2", "_"});
    f.wort(leiterWort(62, 0, pentatonik, "Minor"));
    ASSERT_EQ(f.js("folgeWurzel()"), "2");

    // Switching following on again asks; an answer within 3 s keeps the leader.
    f.motor.setzeParameter("g_folgen", 0);
    f.motor.setzeParameter("g_folgen", 1);
    f.wort({"wendril", "77", "1", "2", "_"});
    f.wort(leiterWort(62, 0, pentatonik, "Minor"));
    EXPECT_EQ(f.js("leiter.id"), "77") << f.status.back();
    f.motor.laufeBis(f.motor.stand() + 48 * 3500);
    EXPECT_EQ(f.js("leiter.id"), "77") << f.status.back();

    // No answer: dropped 3 s after the question.
    f.motor.nachricht("leiterFragen", {});
    f.motor.laufeBis(f.motor.stand() + 48 * 2900);
    EXPECT_EQ(f.js("leiter.id"), "77");
    f.motor.laufeBis(f.motor.stand() + 48 * 200);
    EXPECT_EQ(f.js("leiter.id"), "0");
    EXPECT_EQ(f.status.back(), "Back to the chosen scale");
}

TEST(vyxFolgeTakt, SpurenPulsierenAufDenPulsenDesTaktgebers)
{
    auto einrichten = [](Folger& f) {
        f.motor.setzeParameter("t2_mute", 1);
        f.motor.setzeParameter("t1_len", 1);
        f.motor.setzeParameter("t1s1_gate", 1);
        f.motor.setzeParameter("t1_div", 1);
    };
    Folger a, b;
    einrichten(a);
    einrichten(b);
    // A master meant for another instance changes nothing.
    a.wort({"taktgeber", "500", "1", "12345"});
    EXPECT_EQ(a.js("takt.master"), "0");
    for (Folger* f : {&a, &b})
    {
        f->wort({"taktgeber", "500", "1"});
        EXPECT_EQ(f->status.back(), "Clock: VYX Cyrrel");
        f->starte();
        f->bis(10);
    }
    // Pulses every 240/480 beat (96 ticks); a doubled pulse in the same tick counts once.
    for (int n = 0; n < 4; ++n)
    {
        for (Folger* f : {&a, &b})
        {
            f->wort({"puls", "500", "240", "1", "100"});
            if (n == 1)
                f->wort({"puls", "500", "240", "1", "100"});
            f->bis(f->tick + 96);
        }
    }
    const auto starts = a.notenStarts();
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_EQ(starts, b.notenStarts());   // two followers keep the same pulses
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_EQ(starts[i] - starts[i - 1], 96 * 125);

    // The master leaving gives each track its own clock back.
    a.wort({"weg", "500"});
    EXPECT_EQ(a.status.back(), "Own clock");
    const size_t vorher = a.notenStarts().size();
    // Its own sixteenths restart at the next tick to compute, 48 ahead of the host.
    a.bis(a.tick + 48 + 4 * 48);
    EXPECT_EQ(a.notenStarts().size(), vorher + 4);

    // With following off the clock words have no effect.
    Folger c;
    einrichten(c);
    c.motor.setzeParameter("g_folgen", 0);
    c.wort({"taktgeber", "500", "1"});
    EXPECT_EQ(c.js("takt.aktiv"), "false");
}
