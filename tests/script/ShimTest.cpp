// "shim.js" under virtual time: tasks, the seeded generator, the virtual date, the
// patcher's pattr values, Dict, and the inert File, Folder and LiveAPI answers.

#include "EingebetteteSkripte.h"
#include "JsKontext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using vyxvst::JsKontext;
using vyxvst::JsWert;

namespace
{
class ShimTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gruppe = JSContextGroupCreate();
        k = neuerKontext();
    }
    void TearDown() override
    {
        // The context goes first because it was created in this group, and its callbacks write to
        // members of the fixture.
        k.reset();
        JSContextGroupRelease(gruppe);
    }

    std::unique_ptr<JsKontext> neuerKontext()
    {
        auto kontext = std::make_unique<JsKontext>(gruppe, 500, 1, 0);
        EXPECT_TRUE(kontext->ladeShim()) << kontext->meldungen;
        // The callbacks are attached after the shim has loaded, so the lists hold only what
        // happens later. Every context made here appends to the same three lists, including a
        // second one created inside a test.
        kontext->nachMeldung = [this](const std::string& m) { meldungen.push_back(m); };
        kontext->nachBus = [this](const std::vector<JsWert>& w) { bus.push_back(w); };
        kontext->nachMidi = [this](int s, int a, int b) { midi.push_back({s, a, b}); };
        return kontext;
    }

    void ladeGeraet(JsKontext& kontext)
    {
        // A missing file leaves code empty and fails the first assertion. A fatal assertion only
        // leaves this helper, so the calling test goes on and may then fail on missing globals
        // too.
        std::ifstream in(VYX_SOURCE_DIR "/tests/script/daten/probe_geraet.js", std::ios::binary);
        const std::string code((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(code.empty());
        ASSERT_TRUE(kontext.laden(code.data(), code.size(), "probe_geraet.js")) << kontext.meldungen;
    }

    std::string aus(const char* code) { return k->auswerten(code); }

    JSContextGroupRef gruppe = nullptr;
    std::unique_ptr<JsKontext> k;
    std::vector<std::string> meldungen;
    std::vector<std::vector<JsWert>> bus;
    std::vector<std::vector<int>> midi;
};
} // namespace

TEST_F(ShimTest, InitialGlobals)
{
    // __sig is joined with a slash on its own, since a nested array would add its own comma to the
    // list. An undefined or null entry would show up as an empty place.
    EXPECT_EQ(aus("[__now, __rs, __tempo, __laeuft, __spur, __sig.join('/'), JSON.stringify(__werte),"
                  " autowatch, inlets, outlets, __tasks.length, __tseq].join()"),
              "0,1,120,0,0,4/4,{},0,1,4,0,0");
    EXPECT_EQ(aus("__PW.p_okt + ' ' + __PW.p_ziel + ' ' + Object.keys(__PW).length"), "okt ziel 9");
    // The two empty places at the end are the results of the calls to post and messnamed: join()
    // writes undefined and null as nothing.
    EXPECT_EQ(aus("[typeof post, typeof messnamed, typeof error, post('x', 1), messnamed('a', 2)].join()"),
              "function,function,function,,");
}

TEST_F(ShimTest, DeviceScriptRunsUnderVirtualTime)
{
    ladeGeraet(*k);
    k->setzeZahl("__rs", 1);
    ASSERT_TRUE(k->rufe("start", {}));
    // The first task is due at 100. The run up to 1000 then takes four rounds, at 100, 250, 500
    // and 750, and -1 afterwards means that nothing is scheduled any more.
    EXPECT_EQ(k->naechste(), 100.0);
    EXPECT_EQ(k->laufeBis(1000), 4);
    EXPECT_EQ(aus("protokoll.join()"), "note@100,takt1@250,takt2@500,takt3@750");
    EXPECT_EQ(k->naechste(), -1.0);

    ASSERT_EQ(midi.size(), 1u);
    EXPECT_EQ(midi[0], (std::vector<int>{144, 60, 100}));
    ASSERT_EQ(bus.size(), 3u);
    EXPECT_EQ(bus[0][0].text, "puls");
    EXPECT_EQ(bus[2][2].zahl, 3.0);
    // The date is a fixed base of 1795000000000 plus the virtual milliseconds, so the first pulse
    // at 250 ends in 250 and the third at 750 ends in 750.
    EXPECT_EQ(bus[0][3].zahl, 1795000000250.0);   // Date.now follows the virtual clock
    EXPECT_EQ(bus[2][3].zahl, 1795000000750.0);

    // The identity is reproducible: a second context with the same seed draws the same.
    auto zweiter = neuerKontext();
    // This context is neither reseeded nor started: ich must already match after loading alone,
    // from the initial __rs of 1. The empty meldungen below covers both contexts, as they share
    // the list.
    ladeGeraet(*zweiter);
    EXPECT_EQ(zweiter->auswerten("ich"), aus("ich"));
    EXPECT_TRUE(meldungen.empty());
}

TEST_F(ShimTest, SeededRandom)
{
    // The expected state equals one xorshift step with 13, 17 and 5 from seed 1: 1 ^ 8192 = 8193,
    // the right shift by 17 contributes 0, and 8193 ^ 262176 = 270369. Dividing by 2^32 brings it
    // into the range from 0 up to but not including 1.
    EXPECT_EQ(aus("__rs = 1; Math.random() === 270369 / 4294967296"), "true");
    EXPECT_EQ(aus("__rs"), "270369");
    // Seed 0 starts from 0x9E3779B9, the same as seeding with that value.
    const std::string a = aus("__rs = 0; [Math.random(), Math.random(), Math.random()].join()");
    // The "| 0" turns 2654435769 into the signed 32-bit number -1640531527, so a negative state
    // has to give the same draws.
    const std::string b = aus("__rs = 0x9E3779B9 | 0; [Math.random(), Math.random(), Math.random()].join()");
    EXPECT_EQ(a, b);
    EXPECT_EQ(aus("__rs = 77; var r1 = [Math.random(), Math.random()]; __rs = 77;"
                  " var r2 = [Math.random(), Math.random()]; r1.join() === r2.join()"),
              "true");
    EXPECT_EQ(aus("__rs = 5; var ok = true; for (var i = 0; i < 1000; i++) { var r = Math.random();"
                  " if (!(r >= 0 && r < 1)) ok = false; } ok"),
              "true");
}

TEST_F(ShimTest, VirtualDate)
{
    EXPECT_EQ(aus("Date.now()"), "1795000000000");
    // The fraction of the virtual time is cut off, not rounded: 1234.9 adds 1234.
    k->setzeZahl("__now", 1234.9);
    EXPECT_EQ(aus("Date.now()"), "1795000001234");
}

TEST_F(ShimTest, TaskOrderAndRepetition)
{
    aus("var log = [];"
        "function mach(n) { return new Task(function () { log.push(n + '@' + __now); }); }"
        "var a = mach('a'), b = mach('b'), c = mach('c');"
        "b.schedule(10); a.schedule(10); c.schedule(5);");
    // Tasks run by due time, and equal times run in the order of the schedule() calls, not of
    // creation: c is due at 5, and b comes before a at 10 because it was scheduled first.
    EXPECT_EQ(aus("__naechste()"), "5");
    k->laufeBis(10);
    EXPECT_EQ(aus("log.join()"), "c@5,b@10,a@10");

    // repeat(2) fires three times; a task that fires is sorted after tasks scheduled
    // before its new time was set.
    aus("log = []; __now = 0; __tasks = [];"
        "var r = mach('r'); r.interval = 100; r.repeat(2);"
        "var s = mach('s'); s.schedule(200);");
    // At 100 r fires and is put back for 200, behind s, which already waits for 200. So s runs
    // first at 200, then r, and r fires a third and last time at 300.
    k->laufeBis(1000);
    EXPECT_EQ(aus("log.join()"), "r@100,s@200,r@200,r@300");
    EXPECT_EQ(aus("[r.running, r.__t, r.__rep, __tasks.length].join()"), "0,,0,0");

    // repeat() without a count runs until cancel.
    aus("log = []; __now = 0; var e = mach('e'); e.interval = 50; e.repeat();");
    // The limit is inclusive: the task due at exactly 200 still runs. An endless repeat keeps
    // __rep at -1 and stays running until cancel() takes it out.
    k->laufeBis(200);
    EXPECT_EQ(aus("log.join()"), "e@50,e@100,e@150,e@200");
    EXPECT_EQ(aus("e.running + ' ' + e.__rep"), "1 -1");
    aus("e.cancel()");
    EXPECT_EQ(k->naechste(), -1.0);
}

// Negative, non-numeric and missing delays all count as 0, so the task is due at the current time
// of 40. A numeric string is converted: '7' gives 40 + 7 = 47.
TEST_F(ShimTest, ScheduleEdgeCases)
{
    aus("__now = 40; var t = new Task(function () {});");
    for (const char* ms : {"-5", "'x'", "undefined", "NaN", "0"})
    {
        aus((std::string("t.schedule(") + ms + ")").c_str());
        EXPECT_EQ(aus("t.__t"), "40") << ms;
    }
    EXPECT_EQ(aus("t.schedule('7'); t.__t"), "47");
    EXPECT_EQ(aus("__tasks.length"), "1");   // rescheduling replaces, never duplicates
    aus("t.cancel()");
    EXPECT_EQ(aus("__naechste()"), "-1");
    // With nothing scheduled the run returns 0 and leaves the clock at 40 instead of moving it to
    // the limit of 1000.
    EXPECT_EQ(aus("[__lauf(1000), __now].join()"), "0,40");
    // execute() runs at once, outside the schedule, with ctx as this.
    EXPECT_EQ(aus("var ziel = { n: 1 }; var x = new Task(function () { this.n++; }, ziel); x.execute();"
                  " ziel.n + ' ' + __tasks.length"),
              "2 0");
    EXPECT_EQ(aus("x.freepeer(); x.running"), "0");
}

TEST_F(ShimTest, TaskErrorsAreReportedAndTheOthersRun)
{
    aus("var log = [];"
        "var a = new Task(function () { throw new Error('kaputt'); }); a.schedule(10);"
        "var b = new Task(function () { log.push('b'); }); b.schedule(10);");
    // Both tasks are due at 10 and a runs first, so b is logged only if the error from a is caught
    // per task.
    k->laufeBis(20);
    EXPECT_EQ(aus("log.join()"), "b");
    ASSERT_EQ(meldungen.size(), 1u);
    EXPECT_EQ(meldungen[0], "Task: Error: kaputt");
}

TEST_F(ShimTest, SelfReschedulingTaskCannotHangTheWorker)
{
    // No time limit set (as for the main sequencer): only the run bound stops it.
    aus("var laeufe = 0; var t = new Task(function () { laeufe++; t.schedule(0); }); t.schedule(0);");
    // One __lauf() stops after 10000 runs. laufeBis() returns 3 for its three rounds, not for the
    // tasks run: each round adds 10000, which makes 10000 + 3 * 10000 = 40000.
    EXPECT_EQ(aus("__lauf(0.5)"), "10000");
    EXPECT_EQ(k->laufeBis(1.0, 3), 3);
    EXPECT_EQ(aus("laeufe"), "40000");
    // The task is still due; the owner decides when to go on.
    EXPECT_EQ(k->naechste(), 0.0);
}

TEST_F(ShimTest, PatcherValues)
{
    aus("var gerufen = []; function p(id, v) { gerufen.push(id + '=' + v); }");
    // Before the first message the object is valid but has no value, which join() shows as an
    // empty place.
    EXPECT_EQ(aus("var o = this.patcher.getnamed('p_okt'); [o.valid, o.getvalueof()].join()"), "true,");
    aus("o.message('int', 2);");
    // 'int' stores the value and passes it to p() under the name that __PW maps p_okt to, which is
    // okt.
    EXPECT_EQ(aus("o.getvalueof() + ' ' + gerufen.join()"), "2 okt=2");
    aus("o.message('set', 3); o.message('bang', 9);");
    // 'set' stores 3 without calling p(), and 'bang' changes nothing, so the count of calls stays
    // at 1.
    EXPECT_EQ(aus("o.getvalueof() + ' ' + gerufen.length"), "3 1");
    aus("var frei = this.patcher.getnamed('eigenes'); frei.message('float', 0.5);");
    EXPECT_EQ(aus("frei.getvalueof() + ' ' + gerufen.length"), "0.5 1");   // no pattr forward
    EXPECT_EQ(aus("this.patcher.filepath === ''"), "true");

    // __setp takes the plain name without the prefix, stores the value in __werte and calls p()
    // itself.
    EXPECT_TRUE(k->rufe("__setp", {JsWert("grund"), JsWert(7.0)}));
    EXPECT_EQ(aus("__werte.grund + ' ' + gerufen.join()"), "7 okt=2,grund=7");
}

TEST_F(ShimTest, SetParameterWithoutHandler)
{
    // No p() is defined here, and both ways must still store their value without a message. They
    // use separate keys: __setp writes okt, the patcher object writes p_okt.
    EXPECT_TRUE(k->rufe("__setp", {JsWert("okt"), JsWert(1.0)}));
    aus("this.patcher.getnamed('p_okt').message('int', 4);");
    EXPECT_EQ(aus("__werte.okt + ' ' + __werte.p_okt"), "1 4");
    EXPECT_TRUE(meldungen.empty());
}

TEST_F(ShimTest, LiveApiAnswers)
{
    // The rows run in order in one context and build on each other: __spur = 2 in the second row
    // makes the third answer "Quib 3". The number in a name is the track index plus one, so track
    // 11 gives "Quib 12". Properties that are not answered give null.
    const struct
    {
        const char* code;
        const char* ergebnis;
    } faelle[] = {
        {"new LiveAPI('this_device').get('name')", "Quib 1"},
        {"__spur = 2; new LiveAPI('this_device').path", "live_set tracks 2 devices 0"},
        {"new LiveAPI('this_device').get('name')", "Quib 3"},
        {"new LiveAPI('live_set tracks 11').get('name')", "Quib 12"},
        {"new LiveAPI('live_set master_track').get('name')", "Quib 1"},
        {"__tempo = 98.5; new LiveAPI('live_set').get('tempo')", "98.5"},
        {"__laeuft = 1; new LiveAPI('live_set').get('is_playing')", "1"},
        {"__sig = [7, 8]; var l = new LiveAPI('live_set');"
         " l.get('signature_numerator') + '/' + l.get('signature_denominator')",
         "7/8"},
        {"new LiveAPI('live_set').get('name') === null", "true"},
        {"new LiveAPI('live_set tracks 0').get('tempo') === null", "true"},
        {"var a = new LiveAPI('live_set'); [a.id, a.set('tempo', 1), a.call('start') === null].join()", "0,,true"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(aus(f.code), f.ergebnis) << f.code;
}

TEST_F(ShimTest, DictFileAndFolder)
{
    // Dict reads the global __REF, so get() throws until the next step defines it. The path '1::c'
    // then picks c[1] = 11 and '1::n' picks namen[1]. The last entry is the text 'null'; a real
    // null would join as nothing.
    EXPECT_EQ(aus("try { new Dict('d').get('1::c') } catch (e) { e.name }"), "ReferenceError");
    aus("var __REF = { c: [10, 11], namen: ['null', 'eins'] };");
    EXPECT_EQ(aus("var d = new Dict('d'); [d.get('1::c'), d.get('1::n'), d.get('0')].join()"), "11,eins,null");

    // The file never counts as open: reading 4 bytes gives an empty array, and writing and closing
    // return nothing.
    EXPECT_EQ(aus("var f = new File('x.txt', 'read');"
                  " [f.isopen, f.eof, f.position, f.readbytes(4).length, f.writebytes([1]), f.close()].join()"),
              "false,0,0,0,,");
    EXPECT_EQ(aus("var o = new Folder('~'); o.next(); [o.end, o.count, o.filename].join()"), "true,0,");
}
