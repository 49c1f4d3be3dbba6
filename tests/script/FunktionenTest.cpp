// The interface functions: results, failure values and thrown values reaching the
// exception out-argument; native classes; strings; typed arrays.

#include "JsTestHilfe.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using FunktionenTest = JsUmgebung;

// ausdruck is pasted in as both arguments of the look-up, for example o, 'ro'. The answer lists
// writable, enumerable and configurable in that order.
std::string beschreibung(FunktionenTest& t, const char* ausdruck)
{
    return t.evalText(std::string("(function () { var d = Object.getOwnPropertyDescriptor(") + ausdruck +
                      "); return [d.writable, d.enumerable, d.configurable].join(); })()");
}

JSValueRef gibSieben(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return JSValueMakeNumber(ctx, 7);
}

JSValueRef wirft(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef* ausnahme)
{
    *ausnahme = JSValueMakeNumber(ctx, 42);
    return JSValueMakeNumber(ctx, 1);   // ignored: the exception wins
}

JSValueRef summe(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t n, const JSValueRef a[], JSValueRef*)
{
    double s = 0;
    for (size_t i = 0; i < n; ++i)
        s += JSValueToNumber(ctx, a[i], nullptr);
    return JSValueMakeNumber(ctx, s);
}

JSValueRef thisIstUndefiniert(JSContextRef ctx, JSObjectRef, JSObjectRef dies, size_t, const JSValueRef[],
                              JSValueRef*)
{
    // Handles are plain numbers: 8 is undefined, 16 null and 32 true, which the tests compare
    // against directly, while 0 means no value.
    return JSValueMakeBoolean(ctx, dies == 8);
}

// Calls back into the interface from inside a native callback (the lock is recursive).
JSValueRef wiederEin(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    JSStringRef s = JSStringCreateWithUTF8CString("6 * 7");
    const JSValueRef r = JSEvaluateScript(ctx, s, 0, nullptr, 1, nullptr);
    JSStringRelease(s);
    return r;
}

// Returns an array, so that a script can tell the constructor's own result from a default object.
JSObjectRef baue(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return JSObjectMakeArray(ctx, 0, nullptr, nullptr);
}

int freigegeben = 0;
// Counts through the context pointer, so a test can prove that its memory was given back once,
// late or not at all.
void zaehleFreigabe(void*, void* kontext)
{
    ++*static_cast<int*>(kontext);
}
} // namespace

TEST_F(FunktionenTest, EvaluateReturnsTheLastExpressionAndNamesTheSource)
{
    EXPECT_EQ(evalText("var a = 2; a * 21"), "42");
    EXPECT_NE(evalText("new Error('x').stack").find("<eval>"), std::string::npos);

    JsText code("new Error('x').stack");
    JsText quelle("geraet.js");
    const JSValueRef r = JSEvaluateScript(ctx, code.s, 0, quelle.s, 1, nullptr);
    EXPECT_NE(text(r).find("geraet.js"), std::string::npos);
}

TEST_F(FunktionenTest, ThrownValuesReachTheExceptionSlot)
{
    const struct
    {
        const char* code;
        const char* fehler;
    } faelle[] = {
        {"throw 5", "5"},
        {"throw new TypeError('t')", "TypeError: t"},
        {"(", "SyntaxError"},
        {"undefiniertesDing", "ReferenceError"},
    };
    for (const auto& f : faelle)
    {
        JSValueRef ausnahme = 0;
        // A throw, a parse error and an unknown name take the same way out: the result is 0 and
        // the slot receives the thrown value.
        EXPECT_EQ(eval(f.code, &ausnahme), 0u) << f.code;
        ASSERT_NE(ausnahme, 0u) << f.code;
        EXPECT_NE(text(ausnahme).find(f.fehler), std::string::npos) << f.code << ": " << text(ausnahme);
        EXPECT_EQ(eval(f.code, nullptr), 0u);   // a caller without a slot loses it
    }
    // An error left pending by the calls without a slot would surface here.
    EXPECT_EQ(evalText("1 + 1"), "2");
}

TEST_F(FunktionenTest, CallUsesTheGlobalObjectAsDefaultThis)
{
    const JSValueRef f = eval("(function () { return this === globalThis; })");
    EXPECT_EQ(JSObjectCallAsFunction(ctx, f, 0, 0, nullptr, nullptr), 32u);
    const JSValueRef o = eval("({ k: 3 })");
    const JSValueRef g = eval("(function () { return this.k; })");
    EXPECT_EQ(JSValueToNumber(ctx, JSObjectCallAsFunction(ctx, g, o, 0, nullptr, nullptr), nullptr), 3.0);

    // o went with that call: the second outermost call after it was made.
    const JSValueRef keineFunktion = eval("({})");
    JSValueRef ausnahme = 0;
    EXPECT_EQ(JSObjectCallAsFunction(ctx, keineFunktion, 0, 0, nullptr, &ausnahme), 0u);
    EXPECT_NE(text(ausnahme).find("TypeError"), std::string::npos);
}

TEST_F(FunktionenTest, PropertyReads)
{
    eval("var o = { a: 1, get g() { return 'getter'; } }; var arr = [10, 20];");
    const JSValueRef o = property(global(), "o");
    // A missing property is undefined, handle 8, and not the failure value 0.
    EXPECT_EQ(property(o, "fehlt"), 8u);
    EXPECT_EQ(text(property(o, "g")), "getter");
    EXPECT_EQ(JSValueToNumber(ctx, JSObjectGetPropertyAtIndex(ctx, property(global(), "arr"), 1, nullptr), nullptr),
              20.0);

    // A name with a NUL inside is cut at it.
    JSStringRef mitNul = JSValueToStringCopy(ctx, eval("'a\\0zzz'"), nullptr);
    ASSERT_EQ(JSStringGetMaximumUTF8CStringSize(mitNul), 6u);
    EXPECT_EQ(JSValueToNumber(ctx, JSObjectGetProperty(ctx, o, mitNul, nullptr), nullptr), 1.0);
    JSStringRelease(mitNul);

    JSValueRef ausnahme = 0;
    // null has no properties: unlike a missing name on an object, this is a failure and gives 0.
    EXPECT_EQ(property(16, "x"), 0u);
    JsText n("x");
    EXPECT_EQ(JSObjectGetProperty(ctx, 8, n.s, &ausnahme), 0u);
    EXPECT_NE(text(ausnahme).find("TypeError"), std::string::npos);
}

TEST_F(FunktionenTest, PropertyWritesAndAttributes)
{
    const JSValueRef o = eval("var o = {}; o");
    // The flags are negative: read-only clears writable, do-not-enumerate clears enumerable,
    // do-not-delete clears configurable, and no flags leaves the three set.
    setze(o, "ro", JSValueMakeNumber(ctx, 1), kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum);
    EXPECT_EQ(beschreibung(*this, "o, 'ro'"), "false,false,true");
    setze(o, "fest", JSValueMakeNumber(ctx, 1), kJSPropertyAttributeDontDelete);
    EXPECT_EQ(beschreibung(*this, "o, 'fest'"), "true,true,false");
    setze(o, "frei", JSValueMakeNumber(ctx, 1));
    EXPECT_EQ(beschreibung(*this, "o, 'frei'"), "true,true,true");

    JSValueRef ausnahme = 0;
    // Without flags the write is an ordinary assignment, so the read-only property throws and
    // keeps 1.
    setze(o, "ro", JSValueMakeNumber(ctx, 2), 0, &ausnahme);
    ASSERT_NE(ausnahme, 0u);
    EXPECT_NE(text(ausnahme).find("TypeError"), std::string::npos);
    EXPECT_EQ(evalText("o.ro"), "1");

    // A refused redefinition is silent.
    ausnahme = 0;
    // With flags the write is a definition. ReadOnly alone asks for a configurable property, but
    // fest was made non-configurable, so the language refuses; here that leaves the slot at 0.
    setze(o, "fest", JSValueMakeNumber(ctx, 5), kJSPropertyAttributeReadOnly, &ausnahme);
    EXPECT_EQ(ausnahme, 0u);

    // Setters run on ordinary assignment.
    const JSValueRef s = eval("var s = { set x(v) { this.y = v * 2; } }; s");
    setze(s, "x", JSValueMakeNumber(ctx, 4));
    EXPECT_EQ(evalText("s.y"), "8");
}

TEST_F(FunktionenTest, ArraysAndErrors)
{
    EXPECT_EQ(text(property(JSObjectMakeArray(ctx, 0, nullptr, nullptr), "length")), "0");
    // 16 is null, which join turns into an empty text, hence the closing comma.
    const JSValueRef teile[] = {JSValueMakeNumber(ctx, 1), JSValueMakeBoolean(ctx, true), 16};
    const JSObjectRef a = JSObjectMakeArray(ctx, 3, teile, nullptr);
    EXPECT_EQ(text(a), "1,true,");

    const JSValueRef zahl = JSValueMakeNumber(ctx, 12);
    // The first argument becomes the message as it is, so a number stays a number, where new
    // Error(12) in a script would turn it into text.
    const JSObjectRef e = JSObjectMakeError(ctx, 1, &zahl, nullptr);
    setze(global(), "e", e);
    EXPECT_EQ(evalText("[e instanceof Error, typeof e.message, e.message].join()"), "true,number,12");
    EXPECT_EQ(beschreibung(*this, "e, 'message'"), "true,false,true");
    // With no argument there is no own message, though reading leer.message would still find the
    // inherited one.
    const JSObjectRef leer = JSObjectMakeError(ctx, 0, nullptr, nullptr);
    setze(global(), "leer", leer);
    EXPECT_EQ(evalText("leer.hasOwnProperty('message')"), "false");
}

TEST_F(FunktionenTest, ToObject)
{
    // An empty handle is refused just like undefined and null, with the same text.
    for (JSValueRef h : {JSValueRef{0}, JSValueRef{8}, JSValueRef{16}})
    {
        JSValueRef ausnahme = 0;
        EXPECT_EQ(JSValueToObject(ctx, h, &ausnahme), 0u);
        EXPECT_EQ(text(ausnahme), "TypeError: Cannot convert undefined or null to object");
    }
    // A primitive is wrapped, while an object comes back under its own handle.
    const JSObjectRef n = JSValueToObject(ctx, JSValueMakeNumber(ctx, 5), nullptr);
    ASSERT_TRUE(JSValueIsObject(ctx, n));
    setze(global(), "n", n);
    EXPECT_EQ(evalText("[typeof n, n instanceof Number, n.valueOf()].join()"), "object,true,5");
    const JSValueRef o = eval("({})");
    EXPECT_EQ(JSValueToObject(ctx, o, nullptr), o);
}

TEST_F(FunktionenTest, NativeFunctions)
{
    JsText name("sieben");
    const JSObjectRef f = JSObjectMakeFunctionWithCallback(ctx, name.s, gibSieben);
    setze(global(), "sieben", f);
    EXPECT_EQ(evalText("sieben()"), "7");
    // The closing comma shows a null prototype. Without Function.prototype behind it the function
    // has no call or apply, which is why the sum below borrows apply.
    EXPECT_EQ(evalText("[typeof sieben, sieben.name, typeof sieben.call, Object.getPrototypeOf(sieben)].join()"),
              "function,sieben,undefined,");
    EXPECT_EQ(beschreibung(*this, "sieben, 'name'"), "false,false,true");
    EXPECT_NE(evalText("new sieben()").find("TypeError"), std::string::npos);
    EXPECT_TRUE(JSObjectIsFunction(ctx, f));
    EXPECT_EQ(JSObjectGetPrivate(f), nullptr);

    setze(global(), "summe", JSObjectMakeFunctionWithCallback(ctx, nullptr, summe));
    EXPECT_EQ(evalText("Function.prototype.apply.call(summe, null, [1, 2, 3.5])"), "6.5");

    setze(global(), "wirft", JSObjectMakeFunctionWithCallback(ctx, nullptr, wirft));
    // The value 42 in the slot becomes a normal script exception; the returned 1 does not show.
    EXPECT_EQ(evalText("try { wirft(); 'nein' } catch (e) { 'gefangen ' + e }"), "gefangen 42");

    setze(global(), "ohneThis", JSObjectMakeFunctionWithCallback(ctx, nullptr, thisIstUndefiniert));
    EXPECT_EQ(evalText("ohneThis()"), "true");

    setze(global(), "wiederEin", JSObjectMakeFunctionWithCallback(ctx, nullptr, wiederEin));
    // The callback evaluates 6 * 7 while the outer script is still running, and the outer one goes
    // on to 43.
    EXPECT_EQ(evalText("wiederEin() + 1"), "43");
}

TEST_F(FunktionenTest, ClassObjects)
{
    int daten = 0;
    JSClassDefinition d = kJSClassDefinitionEmpty;
    d.className = "Baumeister";
    d.callAsConstructor = baue;
    JSClassRef nurKonstruktor = JSClassCreate(&d);
    // d is reused and changed after the first class was made. That class must keep its
    // constructor, so creation has to take over the callbacks and not hold on to d.
    d.callAsConstructor = nullptr;
    d.callAsFunction = gibSieben;
    JSClassRef nurFunktion = JSClassCreate(&d);
    JSClassRef datenKlasse = JSClassCreate(nullptr);

    const JSObjectRef k = JSObjectMake(ctx, nurKonstruktor, &daten);
    const JSObjectRef f = JSObjectMake(ctx, nurFunktion, &daten);
    const JSObjectRef o = JSObjectMake(ctx, datenKlasse, &daten);
    const JSObjectRef ohneKlasse = JSObjectMake(ctx, nullptr, &daten);
    setze(global(), "K", k);
    setze(global(), "F", f);
    setze(global(), "O", o);
    setze(global(), "ohneKlasse", ohneKlasse);   // keeps it alive past the scope
    JSClassRelease(nurKonstruktor);   // the objects keep their classes
    JSClassRelease(nurFunktion);
    JSClassRelease(datenKlasse);

    EXPECT_EQ(evalText("Array.isArray(new K())"), "true");
    // Calling a constructor without new is undefined, not an error, whereas new on a function
    // class and a call on a data object throw.
    EXPECT_EQ(evalText("K()"), "undefined");
    EXPECT_EQ(evalText("F()"), "7");
    EXPECT_NE(evalText("new F()").find("TypeError"), std::string::npos);
    EXPECT_EQ(evalText("typeof O"), "object");
    EXPECT_NE(evalText("O()").find("TypeError"), std::string::npos);
    // The private pointer works with or without a class; plain objects and primitives report null.
    for (JSObjectRef h : {k, f, o, ohneKlasse})
        EXPECT_EQ(JSObjectGetPrivate(h), &daten);
    EXPECT_EQ(JSObjectGetPrivate(eval("({})")), nullptr);
    EXPECT_EQ(JSObjectGetPrivate(JSValueMakeNumber(ctx, 1)), nullptr);
}

// A proxy counts as a function just when its target is one, so being callable decides and not the
// kind of object.
TEST_F(FunktionenTest, IsFunction)
{
    const struct
    {
        const char* code;
        bool funktion;
    } faelle[] = {
        {"(function () {})", true},
        {"(() => 1)", true},
        {"(function () {}).bind(null)", true},
        {"new Proxy(function () {}, {})", true},
        {"Math.max", true},
        {"({})", false},
        {"new Proxy({}, {})", false},
        {"'text'", false},
        {"3", false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(JSObjectIsFunction(ctx, eval(f.code)), f.funktion) << f.code;
}

TEST(FunktionenTod, UnsupportedClassFieldsEndTheProcess)
{
    JSClassDefinition d = kJSClassDefinitionEmpty;
    d.getProperty = [](JSContextRef, JSObjectRef, JSStringRef, JSValueRef*) -> JSValueRef { return 0; };
    // The call runs in a child process, whose error output must match the text, so the end of that
    // process leaves the other tests running.
    EXPECT_DEATH(JSClassCreate(&d), "nicht unterstuetzten Feldern");
}

TEST(Strings, Utf8RoundTripAndCuts)
{
    JSContextGroupRef g = JSContextGroupCreate();
    JSGlobalContextRef ctx = JSGlobalContextCreateInGroup(g, nullptr);
    const char* texte[] = {"", "abc", "äöü€", "\xF0\x9F\x98\x80 emoji", "Zeile\nZwei"};
    for (const char* t : texte)
    {
        JSStringRef s = JSStringCreateWithUTF8CString(t);
        // The size is the exact byte count plus one for the terminator, also for characters of
        // several bytes.
        EXPECT_EQ(JSStringGetMaximumUTF8CStringSize(s), std::strlen(t) + 1);
        const JSValueRef v = JSValueMakeString(ctx, s);
        JSStringRef zurueck = JSValueToStringCopy(ctx, v, nullptr);
        EXPECT_EQ(vyxvst::jsStringText(zurueck), t);
        JSStringRelease(zurueck);
        JSStringRelease(s);
    }

    const struct
    {
        const char* text;
        size_t puffer;
        size_t ergebnis;
        const char* inhalt;
    } schnitte[] = {
        {"€", 0, 0, nullptr},
        {"€", 1, 1, ""},
        {"€", 3, 1, ""},
        {"€", 4, 4, "€"},
        {"a€", 3, 2, "a"},
        {"a€b", 5, 5, "a€"},
        {"\xF0\x9F\x98\x80", 4, 1, ""},
        {"\xF0\x9F\x98\x80", 5, 5, "\xF0\x9F\x98\x80"},
        {"abc", 2, 2, "a"},
    };
    for (const auto& f : schnitte)
    {
        JSStringRef s = JSStringCreateWithUTF8CString(f.text);
        char puffer[16];
        // The X fill shows whether anything was written: with size 0 the buffer must stay
        // untouched.
        std::memset(puffer, 'X', sizeof puffer);
        // The count includes the terminator, and a cut falls between characters. The euro sign
        // takes 3 bytes, so a buffer of 3 has room for 2 plus the terminator, keeps nothing and
        // returns 1; with 4 it fits.
        EXPECT_EQ(JSStringGetUTF8CString(s, puffer, f.puffer), f.ergebnis) << f.text << " " << f.puffer;
        if (f.inhalt)
            EXPECT_STREQ(puffer, f.inhalt);
        else
            EXPECT_EQ(puffer[0], 'X');
        JSStringRelease(s);
    }

    // NUL bytes inside a script text survive the copy.
    JSStringRef code = JSStringCreateWithUTF8CString("'a\\0b'");
    JSStringRef mitNul = JSValueToStringCopy(ctx, JSEvaluateScript(ctx, code, 0, nullptr, 1, nullptr), nullptr);
    char puffer[8];
    // Three bytes plus the terminator, so the NUL in the middle does not end the count.
    EXPECT_EQ(JSStringGetUTF8CString(mitNul, puffer, sizeof puffer), 4u);
    EXPECT_EQ(std::string(puffer, 3), std::string("a\0b", 3));
    JSStringRelease(mitNul);
    JSStringRelease(code);

    // Releasing null is allowed, and null as text makes an empty string whose size 1 is the
    // terminator.
    JSStringRelease(nullptr);
    JSStringRef leer = JSStringCreateWithUTF8CString(nullptr);
    EXPECT_EQ(JSStringGetMaximumUTF8CStringSize(leer), 1u);
    JSStringRelease(leer);

    JSGlobalContextRelease(ctx);
    JSContextGroupRelease(g);
}

TEST_F(FunktionenTest, TypedArraysOverCallerMemory)
{
    std::uint8_t bytes[16] = {};
    freigegeben = 0;
    // The refused kind gets the same callback and counter; since the final count is 1, a refusal
    // must leave the memory to the caller.
    EXPECT_EQ(JSObjectMakeTypedArrayWithBytesNoCopy(ctx, kJSTypedArrayTypeNone, bytes, 16, zaehleFreigabe,
                                                    &freigegeben, nullptr),
              0u);

    const JSObjectRef a = JSObjectMakeTypedArrayWithBytesNoCopy(ctx, kJSTypedArrayTypeUint8Array, bytes, 16,
                                                                zaehleFreigabe, &freigegeben, nullptr);
    ASSERT_TRUE(JSValueIsObject(ctx, a));
    EXPECT_EQ(JSValueGetTypedArrayType(ctx, a, nullptr), kJSTypedArrayTypeUint8Array);
    EXPECT_EQ(JSObjectGetTypedArrayLength(ctx, a, nullptr), 16u);
    EXPECT_EQ(JSObjectGetTypedArrayBytesPtr(ctx, a, nullptr), bytes);
    setze(global(), "u8", a);
    // Script writes must land in bytes itself, which proves that the array is a view and no copy.
    eval("u8[3] = 200; u8[15] = 7;");
    EXPECT_EQ(bytes[3], 200);
    EXPECT_EQ(bytes[15], 7);

    JSValueRef ausnahme = 0;
    // Six bytes do not divide into 4-byte elements, hence the RangeError.
    EXPECT_EQ(JSObjectMakeTypedArrayWithBytesNoCopy(ctx, kJSTypedArrayTypeInt32Array, bytes, 6, nullptr, nullptr,
                                                    &ausnahme),
              0u);
    EXPECT_NE(text(ausnahme).find("RangeError"), std::string::npos);

    // With the global gone just the scoped handles hold the array. Two more outermost calls end
    // that scope, and the callback must then have run once.
    eval("u8 = undefined;");
    eval("1");
    eval("2");   // the last handle of the array went with the scope
    EXPECT_EQ(freigegeben, 1);
}

TEST_F(FunktionenTest, ArrayBuffers)
{
    // The buffer outlives this body (the group frees it at tear-down): static memory.
    static std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Static as well, because the callback writes it after the body has ended; the reset serves
    // repeated runs in one process.
    static int frei = 0;
    frei = 0;
    const JSObjectRef b =
        JSObjectMakeArrayBufferWithBytesNoCopy(ctx, bytes, 8, zaehleFreigabe, &frei, nullptr);
    EXPECT_EQ(JSValueGetTypedArrayType(ctx, b, nullptr), kJSTypedArrayTypeArrayBuffer);
    EXPECT_EQ(JSObjectGetTypedArrayLength(ctx, b, nullptr), 8u);
    EXPECT_EQ(JSObjectGetTypedArrayBytesPtr(ctx, b, nullptr), bytes);
    setze(global(), "b", b);
    EXPECT_EQ(evalText("new Uint8Array(b, 2, 3).join()"), "3,4,5");

    // Lengths of 2^31 bytes and more are refused without touching the memory.
    EXPECT_EQ(JSObjectMakeArrayBufferWithBytesNoCopy(ctx, bytes, 0x80000000ull, zaehleFreigabe, &frei, nullptr), 8u);
    EXPECT_EQ(JSObjectMakeTypedArrayWithBytesNoCopy(ctx, kJSTypedArrayTypeArrayBuffer, bytes, 0x80000000ull,
                                                    zaehleFreigabe, &frei, nullptr),
              8u);
    JSValueRef ausnahme = 0;
    EXPECT_EQ(JSObjectMakeTypedArrayWithBytesNoCopy(ctx, kJSTypedArrayTypeUint8Array, bytes, 0x80000000ull,
                                                    zaehleFreigabe, &frei, &ausnahme),
              0u);
    EXPECT_NE(ausnahme, 0u);
    EXPECT_EQ(frei, 0);
}

TEST_F(FunktionenTest, TypedArrayKindsAndViews)
{
    const struct
    {
        const char* code;
        JSTypedArrayType typ;
        size_t laenge;
    } faelle[] = {
        {"new Int8Array(3)", kJSTypedArrayTypeInt8Array, 3},
        {"new Int16Array(3)", kJSTypedArrayTypeInt16Array, 3},
        {"new Int32Array(3)", kJSTypedArrayTypeInt32Array, 3},
        {"new Uint8Array(3)", kJSTypedArrayTypeUint8Array, 3},
        {"new Uint8ClampedArray(3)", kJSTypedArrayTypeUint8ClampedArray, 3},
        {"new Uint16Array(3)", kJSTypedArrayTypeUint16Array, 3},
        {"new Uint32Array(3)", kJSTypedArrayTypeUint32Array, 3},
        {"new Float32Array(3)", kJSTypedArrayTypeFloat32Array, 3},
        {"new Float64Array(3)", kJSTypedArrayTypeFloat64Array, 3},
        {"new Float64Array(8).subarray(2, 5)", kJSTypedArrayTypeFloat64Array, 3},
        {"new ArrayBuffer(5)", kJSTypedArrayTypeArrayBuffer, 5},
        {"new BigInt64Array(2)", kJSTypedArrayTypeNone, 0},
        {"new SharedArrayBuffer(4)", kJSTypedArrayTypeNone, 0},
        {"new DataView(new ArrayBuffer(4))", kJSTypedArrayTypeNone, 0},
        {"[1, 2, 3]", kJSTypedArrayTypeNone, 0},
        {"({})", kJSTypedArrayTypeNone, 0},
        {"'abc'", kJSTypedArrayTypeNone, 0},
        {"4", kJSTypedArrayTypeNone, 0},
    };
    // Lengths count elements, for an ArrayBuffer bytes, so subarray(2, 5) has 3. Kinds without a
    // type of their own here report none, length 0 and a null pointer.
    for (const auto& f : faelle)
    {
        const JSValueRef v = eval(f.code);
        EXPECT_EQ(JSValueGetTypedArrayType(ctx, v, nullptr), f.typ) << f.code;
        EXPECT_EQ(JSObjectGetTypedArrayLength(ctx, v, nullptr), f.laenge) << f.code;
        EXPECT_EQ(JSObjectGetTypedArrayBytesPtr(ctx, v, nullptr) != nullptr, f.laenge > 0) << f.code;
    }

    // A sub-view points at its offset inside the buffer.
    const JSValueRef ganz = eval("var g = new Float64Array(8); g");
    const JSValueRef teil = eval("g.subarray(2)");
    // Two elements of 8 bytes each make 16.
    EXPECT_EQ(static_cast<char*>(JSObjectGetTypedArrayBytesPtr(ctx, teil, nullptr)) -
                  static_cast<char*>(JSObjectGetTypedArrayBytesPtr(ctx, ganz, nullptr)),
              16);
}

TEST(FunktionenOhneKontext, FailureValuesWithoutAContext)
{
    JsText name("x");
    JSValueRef ausnahme = 0;
    EXPECT_EQ(JSEvaluateScript(nullptr, name.s, 0, nullptr, 1, &ausnahme), 0u);
    // Handle 9 has no engine to be looked up in, so these calls must return their failure value
    // without resolving it.
    EXPECT_EQ(JSObjectCallAsFunction(nullptr, 9, 0, 0, nullptr, &ausnahme), 0u);
    EXPECT_EQ(JSObjectGetProperty(nullptr, 9, name.s, &ausnahme), 0u);
    EXPECT_EQ(JSObjectGetPropertyAtIndex(nullptr, 9, 0, &ausnahme), 0u);
    JSObjectSetProperty(nullptr, 9, name.s, 8, 0, &ausnahme);
    EXPECT_EQ(JSObjectMake(nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(JSObjectMakeArray(nullptr, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(JSObjectMakeError(nullptr, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(JSValueMakeString(nullptr, name.s), 0u);
    EXPECT_EQ(JSValueToStringCopy(nullptr, 8, &ausnahme), nullptr);
    EXPECT_TRUE(std::isnan(JSValueToNumber(nullptr, 9, &ausnahme)));
    EXPECT_EQ(JSValueToObject(nullptr, 8, &ausnahme), 0u);
    EXPECT_FALSE(JSObjectIsFunction(nullptr, 9));
    EXPECT_EQ(JSObjectGetTypedArrayBytesPtr(nullptr, 9, nullptr), nullptr);
    EXPECT_EQ(JSObjectGetTypedArrayLength(nullptr, 9, nullptr), 0u);
    EXPECT_EQ(JSGlobalContextCreateInGroup(nullptr, nullptr), nullptr);
    // Without a context there is nothing to make an error from, so the slot stays 0. The calls
    // below return nothing and just have to come back.
    EXPECT_EQ(ausnahme, 0u);
    JSValueProtect(nullptr, 9);
    JSValueUnprotect(nullptr, 9);
    JSGlobalContextRelease(nullptr);
    JSContextGroupRelease(nullptr);
    JSClassRelease(nullptr);
}

TEST_F(FunktionenTest, MalformedTextNeverBreaksTheEngine)
{
    // Bytes that are no UTF-8 still make a string, and a lone surrogate still converts.
    for (const char* roh : {"\xff\xfe", "a\xc3", "\xed\xa0\x80", "\xf4\x90\x80\x80"})
    {
        // The four inputs are bytes that never occur in UTF-8, a cut-off sequence, an encoded
        // surrogate and a code point above U+10FFFF.
        JsText t(roh);
        const JSValueRef v = JSValueMakeString(ctx, t.s);
        EXPECT_NE(v, 0u);
        setze(global(), "roh", v);
        EXPECT_NE(evalText("typeof roh"), "throw");
    }
    const std::string einsam = text(eval("'\\uD800x'"));
    EXPECT_FALSE(einsam.empty());
    EXPECT_EQ(einsam.back(), 'x');
    EXPECT_EQ(text(eval("'\\u0000'")).size(), 1u);
}

namespace
{
// Starts at 1, so the check can tell a finalizer that did not run from one that saw a null
// pointer.
void* gesehenImFinalisierer = reinterpret_cast<void*>(1);
void merkePrivat(JSObjectRef o)
{
    gesehenImFinalisierer = JSObjectGetPrivate(o);
}
} // namespace

TEST(FunktionenEnde, FinalizersAndBufferFreesRunAtGroupRelease)
{
    JSContextGroupRef g = JSContextGroupCreate();
    JSGlobalContextRef ctx = JSGlobalContextCreateInGroup(g, nullptr);
    JSClassDefinition d = kJSClassDefinitionEmpty;
    d.finalize = merkePrivat;
    JSClassRef k = JSClassCreate(&d);
    // Static, so that what the callbacks reach during the release outlives the test body.
    static int daten = 0;
    static int frei = 0;
    static std::uint8_t bytes[4];
    const JSObjectRef o = JSObjectMake(ctx, k, &daten);
    const JSObjectRef b = JSObjectMakeArrayBufferWithBytesNoCopy(ctx, bytes, 4, zaehleFreigabe, &frei, nullptr);
    JsText n1("o"), n2("b");
    // The globals keep both objects past their handles, so they are still there when the group
    // ends.
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), n1.s, o, 0, nullptr);
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), n2.s, b, 0, nullptr);
    // The object holds on to its class, so finalize still runs after this release.
    JSClassRelease(k);
    JSGlobalContextRelease(ctx);
    JSContextGroupRelease(g);
    EXPECT_EQ(gesehenImFinalisierer, &daten);   // the record is still attached in finalize
    EXPECT_EQ(frei, 1);
}
