// The CPU time limit per outermost call and the stack limit of script recursion.

#include "JsTestHilfe.h"

#include <pthread.h>

namespace
{
using GrenzenTest = JsUmgebung;

constexpr double kurz = 0.05;   // seconds of thread CPU time

struct Frage
{
    JSContextRef kontext = nullptr;
    int gefragt = 0;
    int weiterBis = 0;   // answer false (go on) this many times
};

bool frageAbbruch(JSContextRef ctx, void* kontext)
{
    auto* f = static_cast<Frage*>(kontext);
    f->kontext = ctx;
    ++f->gefragt;
    return f->gefragt > f->weiterBis;
}
} // namespace

TEST_F(GrenzenTest, EndlessLoopIsTerminatedInsideAndOutsideTryCatch)
{
    JSContextGroupSetExecutionTimeLimit(gruppe, kurz, nullptr, nullptr);
    for (const char* code : {"while (true) {}",
                             "try { while (true) {} } catch (e) { 'gefangen' }",
                             "(function f() { try { for (;;) {} } finally { } })()"})
    {
        JSValueRef ausnahme = 0;
        EXPECT_EQ(eval(code, &ausnahme), 0u) << code;
        ASSERT_NE(ausnahme, 0u) << code;
        EXPECT_EQ(text(ausnahme), "Error: JavaScript execution terminated.") << code;
        setze(global(), "fehler", ausnahme);
        EXPECT_EQ(evalText("[fehler instanceof Error, fehler.hasOwnProperty('name'), fehler.name].join()"),
                  "true,true,Error");
        // The context stays usable and a later call runs normally.
        EXPECT_EQ(evalText("6 * 7"), "42");
    }
}

TEST_F(GrenzenTest, FunctionCallsAreLimitedToo)
{
    JSContextGroupSetExecutionTimeLimit(gruppe, kurz, nullptr, nullptr);
    const JSValueRef f = eval("(function () { for (;;) {} })");
    JSValueProtect(ctx, f);
    for (int i = 0; i < 2; ++i)
    {
        JSValueRef ausnahme = 0;
        EXPECT_EQ(JSObjectCallAsFunction(ctx, f, 0, 0, nullptr, &ausnahme), 0u);
        EXPECT_EQ(text(ausnahme), "Error: JavaScript execution terminated.");
    }
    JSValueUnprotect(ctx, f);
}

TEST_F(GrenzenTest, CallbackDecides)
{
    Frage frage;
    frage.weiterBis = 1;   // the first answer gives the script a whole new limit
    JSContextGroupSetExecutionTimeLimit(gruppe, kurz, frageAbbruch, &frage);
    JSValueRef ausnahme = 0;
    eval("while (true) {}", &ausnahme);
    EXPECT_EQ(frage.gefragt, 2);
    EXPECT_EQ(frage.kontext, ctx);   // the context of the operation in progress
    EXPECT_EQ(text(ausnahme), "Error: JavaScript execution terminated.");
}

TEST_F(GrenzenTest, NoLimitNeverAsks)
{
    Frage frage;
    for (double grenze : {0.0, -1.0})
    {
        JSContextGroupSetExecutionTimeLimit(gruppe, grenze, frageAbbruch, &frage);
        EXPECT_EQ(evalText("var s = 0; for (var i = 0; i < 300000; i++) s += i; s > 0"), "true");
    }
    EXPECT_EQ(frage.gefragt, 0);
}

TEST_F(GrenzenTest, DeepRecursionFailsCleanly)
{
    JSValueRef ausnahme = 0;
    eval("function tief(n) { return tief(n + 1) + 1; } tief(0)", &ausnahme);
    ASSERT_NE(ausnahme, 0u);
    EXPECT_NE(text(ausnahme).find("stack overflow"), std::string::npos) << text(ausnahme);
    EXPECT_EQ(evalText("function flach(n) { return n ? flach(n - 1) + 1 : 0; } flach(40)"), "40");
}

// JSON.parse descends once per level too; the engine's stack check stops it like any recursion.
TEST_F(GrenzenTest, DeeplyNestedJsonFailsCleanly)
{
    for (const char* code : {"JSON.parse('['.repeat(100000))", "JSON.parse('{\"a\":'.repeat(100000))",
                             "JSON.parse('['.repeat(100000) + ']'.repeat(100000))"})
    {
        JSValueRef ausnahme = 0;
        eval(code, &ausnahme);
        ASSERT_NE(ausnahme, 0u) << code;
        EXPECT_NE(text(ausnahme).find("stack overflow"), std::string::npos) << text(ausnahme);
    }
    EXPECT_EQ(evalText("JSON.stringify(JSON.parse('['.repeat(32) + ']'.repeat(32))).length"), "64");
}

namespace
{
void* rekursionAufKleinemStack(void* arg)
{
    auto* ergebnis = static_cast<std::string*>(arg);
    JSContextGroupRef g = JSContextGroupCreate();
    JSGlobalContextRef ctx = JSGlobalContextCreateInGroup(g, nullptr);
    JSStringRef code = JSStringCreateWithUTF8CString(ergebnis->c_str());
    JSValueRef ausnahme = 0;
    JSEvaluateScript(ctx, code, 0, nullptr, 1, &ausnahme);
    JSStringRef s = ausnahme ? JSValueToStringCopy(ctx, ausnahme, nullptr) : nullptr;
    *ergebnis = s ? vyxvst::jsStringText(s) : "kein Fehler";
    JSStringRelease(s);
    JSStringRelease(code);
    JSGlobalContextRelease(ctx);
    JSContextGroupRelease(g);
    return nullptr;
}
} // namespace

TEST(Grenzen, RecursionOnASmallWorkerStackFailsCleanly)
{
    // The limit follows the running thread's own stack, not a fixed size; deep JSON included.
    for (const char* code : {"function t(n) { return t(n + 1) + 1; } t(0)", "JSON.parse('['.repeat(100000))"})
    {
        std::string ergebnis = code;   // the code in, the exception's text out
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 512 * 1024);   // below the largest engine limit
        pthread_t faden;
        ASSERT_EQ(pthread_create(&faden, &attr, rekursionAufKleinemStack, &ergebnis), 0);
        pthread_join(faden, nullptr);
        pthread_attr_destroy(&attr);
        EXPECT_NE(ergebnis.find("stack overflow"), std::string::npos) << code << ": " << ergebnis;
    }
}
