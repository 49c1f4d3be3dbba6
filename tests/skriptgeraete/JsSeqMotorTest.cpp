// The device-script motor: clock, bounded task rounds, command names, state texts.
#include <gtest/gtest.h>

#include "MotorTreiber.h"
#include "motor/GeraeteProfile.h"

using namespace vyxvst;
using vyxtest::MotorTreiber;

TEST(JsSeqMotor, StartLoadsTheScriptAndEndsTheStartWindowAt600Ms)
{
    JsSeqMotor m(Geraet::clambor);
    ASSERT_TRUE(m.bereit()) << m.meldungen();
    m.start();
    // The position counts samples, so the 600 ms start window ends at 28800 at 48 samples per
    // millisecond (600 * 48).
    EXPECT_EQ(m.stand(), 28800);
    EXPECT_EQ(m.auswerten("__now"), "600");
    EXPECT_EQ(m.auswerten("ready"), "true");
    m.start();   // once only
    EXPECT_EQ(m.stand(), 28800);
}

TEST(JsSeqMotor, TaskTimesRoundToSamplesAndMessagesCarryTheirTasksPosition)
{
    JsSeqMotor m(Geraet::clambor);
    m.start();
    // schedule() takes a delay, so subtracting __now turns 999.99 and 1000.001 into absolute
    // script times. The three outlet calls hand over one MIDI message byte by byte, which is why a
    // single event is expected below.
    m.auswerten("var __t1 = new Task(function(){ outlet(0,144); outlet(0,60); outlet(0,1); });"
                "__t1.schedule(999.99 - __now);"
                "var __t2 = new Task(function(){ __zwei = __now; }); __t2.schedule(1000.001 - __now); var __zwei = 0;");
    // Takes out whatever the start window produced, so that the size check further down counts the
    // first task's message alone.
    m.nimmEreignisse();
    m.laufeBis(48000);
    EXPECT_EQ(m.stand(), 48000);
    const auto ev = m.nimmEreignisse();
    ASSERT_EQ(ev.size(), 1u) << m.meldungen();
    EXPECT_EQ(ev[0].zeit, 48000);   // 47999.52 to the nearest sample
    // 1000.001 ms is sample 48000.048, which would also round to 48000. The task still waits, so
    // being due is decided on the unrounded time and rounding applies to the message position.
    EXPECT_EQ(m.auswerten("__zwei"), "0") << "a task due after the target waits";
    m.laufeBis(40000);   // backwards: nothing moves
    EXPECT_EQ(m.stand(), 48000);
    m.laufeBis(48001);
    EXPECT_NE(m.auswerten("__zwei"), "0");
}

TEST(JsSeqMotor, ASelfReschedulingTaskCannotHoldTheMotor)
{
    JsSeqMotor m(Geraet::clambor);
    m.start();
    // With a delay of 0 the task is due again at the same instant each time it runs. Without a
    // bound on the rounds, laufeBis would never return; the test wants the clock at its target and
    // the task run at least once.
    m.auswerten("var __n = 0; var __ewig = new Task(function(){ __n++; __ewig.schedule(0); }); __ewig.schedule(0);");
    m.laufeBis(96000);
    EXPECT_EQ(m.stand(), 96000);
    EXPECT_GT(std::stoi(m.auswerten("__n")), 0);
}

TEST(JsSeqMotor, PageCommandsCannotReachTheRuntimeOrTheEvaluators)
{
    JsSeqMotor m(Geraet::clambor);
    m.start();
    m.auswerten("var __vorher = VALUES.gate;");
    // Besides the runtime and the evaluators, any script function off the device's page list:
    // "p" sets a value without the page's range check, "installieren" a whole pattern.
    for (const char* name : {"__setp", "eval", "Function", "__lauf", "p", "installieren", "allesAus"})
    {
        SCOPED_TRACE(name);
        const int vorher = m.meldungsZahl();
        m.nachricht(name, {"gate", "11"});
        // The messages accumulate over the loop, so the count has to rise for each name in
        // addition to the text being found.
        EXPECT_GT(m.meldungsZahl(), vorher);
        EXPECT_NE(m.meldungen().find(std::string("refused command: ") + name), std::string::npos);
    }
    EXPECT_EQ(m.auswerten("VALUES.gate"), m.auswerten("__vorher")) << m.meldungen();
    m.nachricht("edit", {"gate", "11"});   // a script inlet still works
    // The same arguments take effect through edit, which shows that 11 is a value gate accepts and
    // that the refusals above hang on the command name.
    EXPECT_EQ(m.parameterWert("gate"), 11.0);
}

TEST(JsSeqMotor, MessageArgumentsBecomeNumbersOnlyWhenTheyReadCompletely)
{
    JsSeqMotor m(Geraet::clambor);
    m.start();
    // Replaces the body of action, a command the page may send, with a probe that records the
    // argument types as they arrive in the script.
    m.auswerten("function __probe(a, b) { __typen = typeof a + ',' + typeof b; } var __typen = '';"
                "action = function(a, b) { __probe(a, b); };");
    m.nachricht("action", {"3", "3x"});
    EXPECT_EQ(m.auswerten("__typen"), "number,string");
    m.nachricht("__run", {"abc"});
    EXPECT_EQ(m.auswerten("__laeuft"), "0");
    // Both "abc" and "0.0" are truthy as JavaScript strings, so a plain truth test on the raw text
    // would set __laeuft; "0.0" has to arrive as the number 0.
    m.nachricht("__run", {"0.0"});
    EXPECT_EQ(m.auswerten("__laeuft"), "0");
}

TEST(JsSeqMotor, ParameterJsonListsEveryRowAndTheProfileDevicesKeepNoState)
{
    JsSeqMotor m(Geraet::clambor);
    m.start();
    const std::string json = m.parameterJson();
    EXPECT_NE(json.find("\"n23_vel\":"), std::string::npos);
    EXPECT_NE(json.find("\"v2_div\":"), std::string::npos);
    EXPECT_EQ(m.zustand(), "{\"v\":1,\"presets\":\"\"}");
}

TEST(JsSeqMotor, StateMembersAreFoundOnlyWithTheirClosingQuoteAndPassTheFilter)
{
    std::string w;
    EXPECT_TRUE(zustandsMitglied("{\"v\":1,\"row\":\"DBB1ff\"}", "row", w));
    EXPECT_EQ(w, "DBB1ff");
    EXPECT_FALSE(zustandsMitglied("{\"row\":\"DBB1ff", "row", w));
    EXPECT_FALSE(zustandsMitglied("{\"rows\":1}", "row", w));
    const char* dabbit = "DBB0123456789abcdefABCDEF";
    // The 5 is a minimum length: eight characters pass, while the four of "DBB1" fail although
    // each is in the set.
    EXPECT_TRUE(nurZeichen("DBB1ff00", 5, dabbit));
    EXPECT_FALSE(nurZeichen("DBB1", 5, dabbit));
    // These are all longer than five characters, so it is the quote, the space and the backslash
    // that get them rejected.
    for (const char* boese : {"DBB1\");x(\"", "DBB1ff ff", "DBB1ff\\u0022"})
        EXPECT_FALSE(nurZeichen(boese, 5, dabbit)) << boese;
}

TEST(JsSeqMotor, ADeviceWithoutItsScriptIsNotReadyAndSaysWhy)
{
    JsSeqMotor m(static_cast<Geraet>(10));   // past the device table
    EXPECT_FALSE(m.bereit());
    EXPECT_NE(m.meldungen().find("laden device10.js: no script in this build"), std::string::npos);
    m.start();
    // Without a script, start() leaves the clock at 0 instead of running the 600 ms window, and
    // the state text stays well formed.
    EXPECT_EQ(m.stand(), 0);
    EXPECT_EQ(m.zustand(), "{\"v\":1,\"presets\":\"\"}");
}

TEST(GeraeteProfil, ClamborsProfileIsReadOnceFromItsScript)
{
    const SeqProfil* p = profilClambor();
    EXPECT_EQ(p, profilClambor());
    EXPECT_EQ(p->kennung, "clambor");
    // An ASSERT, because the fixed indices up to 101 below would read past the end of a shorter
    // list. The positions matter as well as the ids, since values are stored by parameter index.
    ASSERT_EQ(p->parameter.size(), 102u);
    EXPECT_EQ(p->parameter[0].id, "enabled");
    EXPECT_EQ(p->parameter[15].id, "v0_rate");
    EXPECT_EQ(p->parameter[24].gruppe, "STEPS");
    EXPECT_EQ(p->parameter[101].id, "v2_div");
    EXPECT_TRUE(p->parameter[8].ganzzahlig);
    ASSERT_EQ(p->programme.size(), 102u);
    EXPECT_EQ(p->programme.front(), "TRIVORN LOOP");
    EXPECT_EQ(p->programme.back(), "SLOW TIDES");
    EXPECT_TRUE(p->startProgramm);
    ASSERT_TRUE(p->fabrik);
    EXPECT_TRUE(p->fabrik()->bereit());
}
