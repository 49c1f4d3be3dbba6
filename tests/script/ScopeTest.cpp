// Handle lifetime: the scope released at outermost calls and after native callbacks, and
// the counted protect table. A native object with a finalizer shows when the last engine
// reference went away (the engine frees by reference count, at once).

#include "JsErsatzDiagnose.h"
#include "JsTestHilfe.h"

namespace
{
int finalisiert = 0;

void zaehleFinalisierung(JSObjectRef)
{
    ++finalisiert;
}

class ScopeTest : public JsUmgebung
{
protected:
    void SetUp() override
    {
        JsUmgebung::SetUp();
        finalisiert = 0;
        JSClassDefinition d = kJSClassDefinitionEmpty;
        d.className = "Probe";
        d.finalize = zaehleFinalisierung;
        klasse = JSClassCreate(&d);
    }
    void TearDown() override
    {
        JsUmgebung::TearDown();
        JSClassRelease(klasse);
    }
    JSObjectRef probe() { return JSObjectMake(ctx, klasse, &finalisiert); }

    JSClassRef klasse = nullptr;
};

// A native function that makes a probe object, keeps it only through the scope and
// returns a text made inside the callback.
JSClassRef rueckrufKlasse = nullptr;
JSValueRef machtProbe(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    JSObjectMake(ctx, rueckrufKlasse, nullptr);
    JSStringRef s = JSStringCreateWithUTF8CString("innen");
    const JSValueRef v = JSValueMakeString(ctx, s);
    JSStringRelease(s);
    return v;
}
} // namespace

TEST_F(ScopeTest, HandleSurvivesOneOutermostCallAndIsReleasedAtTheNext)
{
    const JSObjectRef o = probe();
    eval("1");
    EXPECT_EQ(finalisiert, 0);
    EXPECT_EQ(JSObjectGetPrivate(o), &finalisiert);
    eval("2");
    EXPECT_EQ(finalisiert, 1);
}

TEST_F(ScopeTest, HandleMadeBeforeACallSurvivesThatCall)
{
    const JSValueRef f = eval("(function (x) { return typeof x; })");
    const JSObjectRef o = probe();
    const JSValueRef r = JSObjectCallAsFunction(ctx, f, 0, 1, &o, nullptr);
    EXPECT_EQ(text(r), "object");
    EXPECT_EQ(JSObjectGetPrivate(o), &finalisiert);
    EXPECT_EQ(finalisiert, 0);
    eval("0");
    EXPECT_EQ(finalisiert, 1);
}

TEST_F(ScopeTest, NestedOperationsDoNotReleaseTheScope)
{
    const JSObjectRef o = probe();
    // Property reads and conversions are no outermost calls: the generation stays.
    const auto vorher = jsersatz::diagnose::generation(gruppe);
    for (int i = 0; i < 5; ++i)
        property(global(), "Math");
    EXPECT_EQ(jsersatz::diagnose::generation(gruppe), vorher);
    EXPECT_EQ(finalisiert, 0);
    EXPECT_EQ(JSObjectGetPrivate(o), &finalisiert);
}

TEST_F(ScopeTest, ProtectIsCounted)
{
    const JSObjectRef o = probe();
    JSValueProtect(ctx, o);
    JSValueProtect(ctx, o);
    EXPECT_EQ(jsersatz::diagnose::schutzZahl(gruppe, o), 2);
    eval("1");
    eval("2");
    eval("3");
    EXPECT_EQ(finalisiert, 0);
    JSValueUnprotect(ctx, o);
    EXPECT_EQ(jsersatz::diagnose::schutzZahl(gruppe, o), 1);
    EXPECT_EQ(finalisiert, 0);
    JSValueUnprotect(ctx, o);
    EXPECT_EQ(jsersatz::diagnose::schutzZahl(gruppe, o), 0);
    EXPECT_EQ(finalisiert, 1);
    JSValueUnprotect(ctx, o);   // no longer protected: nothing happens
}

TEST_F(ScopeTest, ProtectIgnoresNumbersAndImmediates)
{
    for (JSValueRef h : {JSValueRef{0}, JSValueRef{8}, JSValueRef{16}, JSValueRef{24}, JSValueRef{32},
                         JSValueMakeNumber(ctx, 3.5)})
    {
        JSValueProtect(ctx, h);
        EXPECT_EQ(jsersatz::diagnose::schutzZahl(gruppe, h), 0) << h;
        JSValueUnprotect(ctx, h);
    }
}

TEST_F(ScopeTest, GroupReleaseDropsProtectedValuesWhateverTheirCount)
{
    const JSObjectRef o = probe();
    for (int i = 0; i < 3; ++i)
        JSValueProtect(ctx, o);
    JSGlobalContextRelease(ctx);
    EXPECT_EQ(finalisiert, 0);   // the group still holds it
    JSContextGroupRelease(gruppe);
    EXPECT_EQ(finalisiert, 1);
    gruppe = JSContextGroupCreate();
    ctx = JSGlobalContextCreateInGroup(gruppe, nullptr);
}

TEST_F(ScopeTest, CallbackHandlesEndWithTheCallbackButItsResultIsDelivered)
{
    rueckrufKlasse = klasse;
    JsText name("mach");
    setze(global(), "mach", JSObjectMakeFunctionWithCallback(ctx, name.s, machtProbe));
    EXPECT_EQ(evalText("var r = mach(); r"), "innen");
    // The object made inside the callback was released when the callback returned.
    EXPECT_EQ(finalisiert, 1);
}

TEST_F(ScopeTest, ScopeShrinksAgainAfterTwoCalls)
{
    const size_t anfang = jsersatz::diagnose::scopeGroesse(gruppe);
    for (int i = 0; i < 100; ++i)
        eval("({ n: " + std::to_string(i) + " })");
    EXPECT_LE(jsersatz::diagnose::scopeGroesse(gruppe), anfang + 2);
}
