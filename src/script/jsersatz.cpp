// The interface functions of jsersatz over QuickJS.

#include "AufrufRahmen.h"
#include "JsErsatzDiagnose.h"
#include "JsErsatzIntern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using namespace jsersatz::intern;

const JSClassDefinition kJSClassDefinitionEmpty = {};

namespace
{
// Cuts the text at its first NUL, as the engine functions that take a C string as the name would
// do. Null gives an empty name.
std::string nameBisNul(JSStringRef s)
{
    return s ? std::string(s->text.c_str()) : std::string();
}
} // namespace

// ---- classes, groups, contexts ------------------------------------------------------------

JSClassRef JSClassCreate(const JSClassDefinition* d)
{
    const JSClassDefinition leer{};
    if (!d)
        d = &leer;
    // Callbacks and tables that this layer does not serve stop the process at once, rather than
    // being ignored and leaving a class that half works.
    if (d->parentClass || d->staticValues || d->staticFunctions || d->hasProperty || d->getProperty ||
        d->setProperty || d->deleteProperty || d->getPropertyNames || d->hasInstance || d->convertToType)
    {
        std::fputs("jsersatz: JSClassDefinition mit nicht unterstuetzten Feldern (Property-Rueckrufe, statische "
                   "Tabellen, Elternklasse)\n",
                   stderr);
        std::abort();
    }
    auto* k = new OpaqueJSClass;
    k->definition = *d;
    k->name = d->className ? d->className : "";
    // The copied definition still points at the caller's string, so it is turned to the class's
    // own copy, which lives as long as the class.
    k->definition.className = k->name.c_str();
    return k;
}

// Objects made from the class hold references of their own, so the class outlives this call while
// such an object exists.
void JSClassRelease(JSClassRef k)
{
    klasseLoslassen(k);
}

JSContextGroupRef JSContextGroupCreate()
{
    // Must come first, because nativKlassenEintragen registers the classes under these ids.
    klassenIdsSichern();
    JSRuntime* rt = JS_NewRuntime();
    if (!rt)
        return nullptr;
    auto* g = new OpaqueJSContextGroup;
    g->laufzeit = rt;
    // The group itself is the handler's argument, so limits set later through
    // JSContextGroupSetExecutionTimeLimit are found there.
    JS_SetInterruptHandler(rt, zeitGrenzePruefen, g);
    nativKlassenEintragen(rt);
    return g;
}

// Drops one reference and tears the group down with the last. Each context holds a reference too,
// so the runtime is not freed while a context is left.
void JSContextGroupRelease(JSContextGroupRef g)
{
    if (!g)
        return;
    {
        // The inner block ends before the delete below, as the guard has to unlock a mutex that
        // lives inside the group.
        std::lock_guard<std::recursive_mutex> l(g->sperre);
        if (--g->referenzen > 0)
            return;
        // Scope handles and protected values hold references into the runtime, so both are given
        // back before it is freed.
        handlesFreigeben(g, 0);
        // The table is moved out before its values are freed. Freeing can run native finalizers,
        // and one that protects or unprotects a value would otherwise change the map during the
        // loop.
        auto geschuetzt = std::move(g->geschuetzt);
        g->geschuetzt.clear();
        for (auto& [adresse, eintrag] : geschuetzt)
            JS_FreeValueRT(g->laufzeit, eintrag.wert);
        JS_RunGC(g->laufzeit);
        // Remaining objects are finalized here, so native finalizers and buffer frees run.
        JS_FreeRuntime(g->laufzeit);
        g->laufzeit = nullptr;
    }
    delete g;
}

void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef g, double grenze, JSShouldTerminateCallback rueckruf,
                                         void* kontext)
{
    if (!g)
        return;
    std::lock_guard<std::recursive_mutex> l(g->sperre);
    // Only stores the values. The interrupt handler installed with the group gets the same group
    // pointer.
    g->zeitGrenze = grenze;
    g->abbruchRueckruf = rueckruf;
    g->abbruchKontext = kontext;
}

// The class argument is ignored: the global object is always the engine's plain one.
JSGlobalContextRef JSGlobalContextCreateInGroup(JSContextGroupRef g, JSClassRef)
{
    if (!g)
        return nullptr;
    std::lock_guard<std::recursive_mutex> l(g->sperre);
    JSContext* ctx = JS_NewContext(g->laufzeit);
    if (!ctx)
        return nullptr;
    auto* k = new OpaqueJSContext;
    k->gruppe = g;
    k->kontext = ctx;
    // nativFnAufrufen finds its way back from the engine context to k through this pointer, so it
    // must be set before a script can call native code.
    JS_SetContextOpaque(ctx, k);
    // Done before the context is handed out, so scripts do not see the engine's own number
    // formatting methods.
    jsersatz::zahlFormatEinsetzen(ctx);
    k->global = JS_GetGlobalObject(ctx);
    // Given back by JSGlobalContextRelease.
    g->referenzen += 1;
    return k;
}

void JSGlobalContextRelease(JSGlobalContextRef k)
{
    if (!k)
        return;
    // Kept in a local, because k is deleted before the group is released.
    Gruppe* g = k->gruppe;
    {
        std::lock_guard<std::recursive_mutex> l(g->sperre);
        if (--k->referenzen > 0)
            return;
        // The global object's reference must go before the context that it belongs to.
        JS_FreeValue(k->kontext, k->global);
        JS_FreeContext(k->kontext);
        k->kontext = nullptr;
    }
    delete k;
    // Comes last and outside the lock. If this was the final reference, it frees the runtime and
    // the mutex with it.
    JSContextGroupRelease(g);
}

JSObjectRef JSContextGetGlobalObject(JSContextRef k)
{
    return k ? einfacherHandle(k->global) : 0;
}

// ---- evaluation and calls -----------------------------------------------------------------

JSValueRef JSEvaluateScript(JSContextRef k, JSStringRef skript, JSObjectRef, JSStringRef quelle, int,
                            JSValueRef* ausnahme)
{
    if (!k)
        return 0;
    // Opened before the evaluation, so the new result handle is added after the guard has dealt
    // with the older scope.
    AufrufRahmen rahmen(k, true);
    static const std::string leer;
    const std::string& code = skript ? skript->text : leer;
    // The name the engine shows for this code in error traces.
    const std::string name = quelle ? nameBisNul(quelle) : std::string("<eval>");
    // JS_Eval wants the byte after the code to be NUL, which c_str guarantees. The length is
    // passed as well.
    JSValue v = JS_Eval(k->kontext, code.c_str(), code.size(), name.c_str(), JS_EVAL_TYPE_GLOBAL);
    if (JS_IsException(v))
    {
        ausnahmeHolen(k, ausnahme);
        return 0;
    }
    // The scope takes over the reference to v, so it is not freed here.
    return handleBehalten(k, v);
}

JSValueRef JSObjectCallAsFunction(JSContextRef k, JSObjectRef objekt, JSObjectRef dies, size_t anzahl,
                                  const JSValueRef argumente[], JSValueRef* ausnahme)
{
    if (!k)
        return 0;
    JSContext* ctx = k->kontext;
    // The call's own values are held before the guard releases the scope, so a handle
    // that is due for release just now still reaches the function intact.
    std::lock_guard<std::recursive_mutex> sperre(k->gruppe->sperre);
    std::vector<JSValue> argv(anzahl);
    for (size_t i = 0; i < anzahl; ++i)
        argv[i] = JS_DupValue(ctx, handleZuWert(argumente ? argumente[i] : 0));
    // Without a receiver the call gets the global object.
    const JSValue selbst = JS_DupValue(ctx, dies ? handleZuWert(dies) : k->global);
    const JSValue funktion = JS_DupValue(ctx, handleZuWert(objekt));
    JSValueRef ergebnis = 0;
    {
        AufrufRahmen rahmen(k, true);
        JSValue v = JS_Call(ctx, funktion, selbst, static_cast<int>(anzahl), argv.data());
        if (JS_IsException(v))
            ausnahmeHolen(k, ausnahme);
        else
            ergebnis = handleBehalten(k, v);
    }
    JS_FreeValue(ctx, funktion);
    JS_FreeValue(ctx, selbst);
    for (JSValue& a : argv)
        JS_FreeValue(ctx, a);
    return ergebnis;
}

// ---- objects and properties ---------------------------------------------------------------

JSObjectRef JSObjectMake(JSContextRef k, JSClassRef klasse, void* daten)
{
    if (!k)
        return 0;
    std::lock_guard<std::recursive_mutex> l(k->gruppe->sperre);
    // Decides the engine class: with either callback the object gets the callable one, otherwise,
    // or without a class, the plain data one.
    const bool rufbar = klasse && (klasse->definition.callAsFunction || klasse->definition.callAsConstructor);
    // The null prototype means that scripts find no inherited members, such as toString or call,
    // on the object.
    JSValue o = JS_NewObjectProtoClass(k->kontext, JS_NULL, rufbar ? nativFnKlasse() : nativDatKlasse());
    if (JS_IsException(o))
    {
        ausnahmeVerwerfen(k->kontext);
        return 0;
    }
    auto* satz = new NativSatz{klasse, daten, nullptr};
    // Keeps the class alive for the object's lifetime. satzFinalisieren gives this reference back.
    if (klasse)
        klasse->referenzen += 1;
    JS_SetOpaque(o, satz);
    // Without this bit the engine refuses "new" on the object before nativFnAufrufen is reached.
    if (rufbar && klasse->definition.callAsConstructor)
        JS_SetConstructorBit(k->kontext, o, 1);
    const JSObjectRef h = handleBehalten(k, o);
    // Runs after the record is attached, so the callback can already read the private data through
    // the handle.
    if (klasse && klasse->definition.initialize)
        klasse->definition.initialize(k, h);
    return h;
}

// The record has no class and no private data, only the direct callback, which nativFnAufrufen
// then picks for plain calls.
JSObjectRef JSObjectMakeFunctionWithCallback(JSContextRef k, JSStringRef name, JSObjectCallAsFunctionCallback f)
{
    if (!k)
        return 0;
    std::lock_guard<std::recursive_mutex> l(k->gruppe->sperre);
    JSContext* ctx = k->kontext;
    JSValue o = JS_NewObjectProtoClass(ctx, JS_NULL, nativFnKlasse());
    if (JS_IsException(o))
    {
        ausnahmeVerwerfen(ctx);
        return 0;
    }
    JS_SetOpaque(o, new NativSatz{nullptr, nullptr, f});
    // Functions made this way have no name of their own. The property is configurable but neither
    // writable nor enumerable, like the name of an ordinary function.
    if (name)
        JS_DefinePropertyValueStr(ctx, o, "name", JS_NewStringLen(ctx, name->text.data(), name->text.size()),
                                  JS_PROP_CONFIGURABLE);
    return handleBehalten(k, o);
}

// JS_GetOpaque returns null when the class does not match, so both native classes are tried in
// turn. Null can mean a foreign object or a native one without data.
void* JSObjectGetPrivate(JSObjectRef objekt)
{
    if (!istObjektHandle(objekt))
        return nullptr;
    const JSValue v = handleZuWert(objekt);
    if (auto* s = static_cast<NativSatz*>(JS_GetOpaque(v, nativFnKlasse())))
        return s->daten;
    if (auto* s = static_cast<NativSatz*>(JS_GetOpaque(v, nativDatKlasse())))
        return s->daten;
    return nullptr;
}

// Also true for native objects whose class has only a constructor callback, because they use the
// callable engine class.
bool JSObjectIsFunction(JSContextRef k, JSObjectRef objekt)
{
    if (!k || !istObjektHandle(objekt))
        return false;
    return JS_IsFunction(k->kontext, handleZuWert(objekt)) != 0;
}

JSValueRef JSObjectGetProperty(JSContextRef k, JSObjectRef objekt, JSStringRef name, JSValueRef* ausnahme)
{
    if (!k)
        return 0;
    AufrufRahmen rahmen(k, false);
    // The lookup takes a C string, so a name with a NUL inside is read only up to it.
    const std::string n = nameBisNul(name);
    JSValue v = JS_GetPropertyStr(k->kontext, handleZuWert(objekt), n.c_str());
    // A missing property is not an error and gives undefined. This branch is for a getter that
    // throws, or for reading from undefined or null.
    if (JS_IsException(v))
    {
        ausnahmeHolen(k, ausnahme);
        return 0;
    }
    return handleBehalten(k, v);
}

JSValueRef JSObjectGetPropertyAtIndex(JSContextRef k, JSObjectRef objekt, unsigned index, JSValueRef* ausnahme)
{
    if (!k)
        return 0;
    AufrufRahmen rahmen(k, false);
    // Spares the caller a name string and works on any object, arrays and typed arrays included.
    JSValue v = JS_GetPropertyUint32(k->kontext, handleZuWert(objekt), index);
    if (JS_IsException(v))
    {
        ausnahmeHolen(k, ausnahme);
        return 0;
    }
    return handleBehalten(k, v);
}

void JSObjectSetProperty(JSContextRef k, JSObjectRef objekt, JSStringRef name, JSValueRef wert,
                         JSPropertyAttributes attribute, JSValueRef* ausnahme)
{
    if (!k)
        return;
    AufrufRahmen rahmen(k, false);
    JSContext* ctx = k->kontext;
    const std::string n = nameBisNul(name);
    // Both engine calls below consume this reference, even when they fail, so it is not freed
    // afterwards.
    JSValue v = JS_DupValue(ctx, handleZuWert(wert));
    int r;
    // Without attributes this is an ordinary assignment, which runs setters and respects a
    // read-only property. With attributes the property is defined directly on the object, past any
    // setter.
    if (attribute == 0)
        r = JS_SetPropertyStr(ctx, handleZuWert(objekt), n.c_str(), v);
    else
    {
        // The interface names what is forbidden and the engine what is allowed, so each bit is
        // turned round: ReadOnly with DontEnum leaves only JS_PROP_CONFIGURABLE.
        int flags = 0;
        if (!(attribute & kJSPropertyAttributeReadOnly))
            flags |= JS_PROP_WRITABLE;
        if (!(attribute & kJSPropertyAttributeDontEnum))
            flags |= JS_PROP_ENUMERABLE;
        if (!(attribute & kJSPropertyAttributeDontDelete))
            flags |= JS_PROP_CONFIGURABLE;
        r = JS_DefinePropertyValueStr(ctx, handleZuWert(objekt), n.c_str(), v, flags);
    }
    if (r < 0)
        ausnahmeHolen(k, ausnahme);
}

JSObjectRef JSObjectMakeArray(JSContextRef k, size_t anzahl, const JSValueRef argumente[], JSValueRef*)
{
    if (!k)
        return 0;
    std::lock_guard<std::recursive_mutex> l(k->gruppe->sperre);
    JSContext* ctx = k->kontext;
    JSValue a = JS_NewArray(ctx);
    if (JS_IsException(a))
    {
        ausnahmeVerwerfen(ctx);
        return 0;
    }
    // A null argumente gives an empty array whatever anzahl says. The define call consumes each
    // duplicated reference.
    for (size_t i = 0; i < anzahl && argumente; ++i)
        JS_DefinePropertyValueUint32(ctx, a, static_cast<std::uint32_t>(i),
                                     JS_DupValue(ctx, handleZuWert(argumente[i])), JS_PROP_C_W_E);
    return handleBehalten(k, a);
}

// Uses only the first argument, as the message. It is stored as it is, without conversion to text,
// and is not enumerable, like the message of a script's own errors.
JSObjectRef JSObjectMakeError(JSContextRef k, size_t anzahl, const JSValueRef argumente[], JSValueRef*)
{
    if (!k)
        return 0;
    AufrufRahmen rahmen(k, false);
    JSContext* ctx = k->kontext;
    JSValue e = JS_NewError(ctx);
    if (JS_IsException(e))
    {
        ausnahmeVerwerfen(ctx);
        return 0;
    }
    if (anzahl > 0 && argumente)
        JS_DefinePropertyValueStr(ctx, e, "message", JS_DupValue(ctx, handleZuWert(argumente[0])),
                                  JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE);
    return handleBehalten(k, e);
}

// ---- buffers and typed arrays -------------------------------------------------------------

JSObjectRef JSObjectMakeArrayBufferWithBytesNoCopy(JSContextRef k, void* bytes, size_t laenge,
                                                   JSTypedArrayBytesDeallocator freigeben, void* kontext,
                                                   JSValueRef*)
{
    if (!k)
        return 0;
    std::lock_guard<std::recursive_mutex> l(k->gruppe->sperre);
    return handleBehalten(k, pufferMachen(k->kontext, bytes, laenge, freigeben, kontext));
}

JSObjectRef JSObjectMakeTypedArrayWithBytesNoCopy(JSContextRef k, JSTypedArrayType typ, void* bytes, size_t laenge,
                                                  JSTypedArrayBytesDeallocator freigeben, void* kontext,
                                                  JSValueRef* ausnahme)
{
    // The cast turns a negative typ into a large number, so one comparison bounds it at both ends
    // before it is used as an index.
    if (!k || static_cast<unsigned>(typ) > 9u)
        return 0;
    AufrufRahmen rahmen(k, false);
    JSContext* ctx = k->kontext;
    JSValue puffer = pufferMachen(ctx, bytes, laenge, freigeben, kontext);
    // A plain buffer is complete at this point and has no entry in namen.
    if (typ == kJSTypedArrayTypeArrayBuffer)
        return handleBehalten(k, puffer);
    if (JS_IsUndefined(puffer))
    {
        // new X(undefined) would quietly make an empty array: a refused length must fail.
        JS_ThrowRangeError(ctx, "invalid array buffer length");
        ausnahmeHolen(k, ausnahme);
        return 0;
    }
    // Indexed by typ, so the order must follow the values of JSTypedArrayType.
    static const char* const namen[] = {"Int8Array",   "Int16Array",   "Int32Array",
                                        "Uint8Array",  "Uint8ClampedArray", "Uint16Array",
                                        "Uint32Array", "Float32Array", "Float64Array"};
    JSValue konstruktor = JS_GetPropertyStr(ctx, k->global, namen[typ]);
    // The constructor gets the finished buffer, so the array is a view on the caller's bytes and
    // nothing is copied.
    JSValue a = JS_IsException(konstruktor) ? JS_EXCEPTION : JS_CallConstructor(ctx, konstruktor, 1, &puffer);
    JS_FreeValue(ctx, konstruktor);
    // A successful array keeps the buffer alive by itself. If construction failed, as for a
    // Float64Array over 12 bytes, this drops the buffer's last reference and the caller's
    // deallocator runs.
    JS_FreeValue(ctx, puffer);
    if (JS_IsException(a))
    {
        ausnahmeHolen(k, ausnahme);
        return 0;
    }
    return handleBehalten(k, a);
}

// Returns the first byte of the view, not of the buffer: a view that starts 8 bytes in gives daten
// + 8. The pointer is only good while the object lives and its buffer stays attached.
void* JSObjectGetTypedArrayBytesPtr(JSContextRef k, JSObjectRef objekt, JSValueRef*)
{
    if (!k)
        return nullptr;
    std::lock_guard<std::recursive_mutex> l(k->gruppe->sperre);
    PufferSicht s;
    if (!typedArrayDaten(k, objekt, s) || !s.daten)
        return nullptr;
    return s.daten + s.versatz;
}

size_t JSObjectGetTypedArrayLength(JSContextRef k, JSObjectRef objekt, JSValueRef*)
{
    if (!k)
        return 0;
    std::lock_guard<std::recursive_mutex> l(k->gruppe->sperre);
    PufferSicht s;
    if (!typedArrayDaten(k, objekt, s))
        return 0;
    // The view's length is in bytes: 16 bytes of a Float32Array make 4 elements. For an array
    // buffer the element size is 1, so the result is its byte count.
    return s.laenge / s.elementGroesse;
}

// Looks only at the class id. BigInt arrays and values that are not objects give
// kJSTypedArrayTypeNone.
JSTypedArrayType JSValueGetTypedArrayType(JSContextRef, JSValueRef wert, JSValueRef*)
{
    if (!istObjektHandle(wert))
        return kJSTypedArrayTypeNone;
    return typedArrayTypVon(JS_GetClassID(handleZuWert(wert)));
}

// ---- strings ------------------------------------------------------------------------------

JSStringRef JSStringCreateWithUTF8CString(const char* text)
{
    auto* s = new OpaqueJSString;
    if (text)
        s->text = text;
    return s;
}

// The text is already held as UTF-8, so this is the exact size plus the closing NUL, not an
// estimate.
size_t JSStringGetMaximumUTF8CStringSize(JSStringRef s)
{
    return s ? s->text.size() + 1 : 1;
}

// Copies as much as fits, always closes with NUL and returns the bytes written including it. A
// zero size or a null buffer writes nothing and returns 0.
size_t JSStringGetUTF8CString(JSStringRef s, char* puffer, size_t groesse)
{
    if (groesse == 0 || !puffer)
        return 0;
    const std::string& t = s ? s->text : std::string();
    size_t n = std::min(groesse - 1, t.size());
    // When the text is cut, n moves back to the start of a character so that none is split. For
    // "aé", three bytes, and groesse 3, n starts at 2, finds a continuation byte there and drops
    // to 1: only "a" is copied and 2 is returned.
    if (n < t.size())
        while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0u) == 0x80u)
            --n;
    std::memcpy(puffer, t.data(), n);
    puffer[n] = '\0';
    return n + 1;
}

// Null is accepted; the last reference deletes the string.
void JSStringRelease(JSStringRef s)
{
    if (s && --s->referenzen <= 0)
        delete s;
}

JSValueRef JSValueMakeString(JSContextRef k, JSStringRef s)
{
    if (!k)
        return 0;
    std::lock_guard<std::recursive_mutex> l(k->gruppe->sperre);
    const std::string leer;
    const std::string& t = s ? s->text : leer;
    // The length is passed, so NUL characters inside the text survive here, unlike in property
    // names.
    JSValue v = JS_NewStringLen(k->kontext, t.data(), t.size());
    if (JS_IsException(v))
    {
        ausnahmeVerwerfen(k->kontext);
        return 0;
    }
    return handleBehalten(k, v);
}

JSStringRef JSValueToStringCopy(JSContextRef k, JSValueRef wert, JSValueRef* ausnahme)
{
    if (!k)
        return nullptr;
    AufrufRahmen rahmen(k, false);
    JSContext* ctx = k->kontext;
    JSValue v = handleZuWert(wert);
    // Can run a script's own toString and therefore throw; a symbol throws as well.
    JSValue text = JS_ToString(ctx, v);
    if (JS_IsException(text))
    {
        ausnahmeHolen(k, ausnahme);
        return nullptr;
    }
    size_t n = 0;
    const char* p = JS_ToCStringLen(ctx, &n, text);
    // The C string holds what it needs by itself, so text can go before p is read. p in turn must
    // be given back with JS_FreeCString once it is copied.
    JS_FreeValue(ctx, text);
    if (!p)
    {
        ausnahmeHolen(k, ausnahme);
        return nullptr;
    }
    auto* s = new OpaqueJSString;
    s->text.assign(p, n);
    JS_FreeCString(ctx, p);
    return s;
}

// ---- values -------------------------------------------------------------------------------

JSValueRef JSValueMakeUndefined(JSContextRef)
{
    // A fixed handle that takes no place in the scope, so neither lock nor context is needed. The
    // boolean handles work the same way.
    return hUndefiniert;
}

JSValueRef JSValueMakeBoolean(JSContextRef, bool b)
{
    return b ? hWahr : hFalsch;
}

JSValueRef JSValueMakeNumber(JSContextRef, double d)
{
    return zahlHandle(d);
}

// Works by exclusion: immediates and heap handles to objects, texts and symbols are not numbers,
// and what remains is.
bool JSValueIsNumber(JSContextRef, JSValueRef h)
{
    if (istImmediate(h))
        return false;
    if (istHeap(h))
    {
        const int art = heapArt(h);
        if (art == artObjekt || art == artText || art == artSymbol)
            return false;
    }
    return true;
}

bool JSValueIsObject(JSContextRef, JSValueRef h)
{
    return istObjektHandle(h);
}

// Numbers and constants are answered from the handle alone, without lock or context, by the
// language's rules: true is 1, false and null are 0, undefined is NaN. Only heap values go to the
// engine, where valueOf may run and throw.
double JSValueToNumber(JSContextRef k, JSValueRef h, JSValueRef* ausnahme)
{
    if (h >= zahlAb)
        return handleZahl(h);
    if (h == hWahr)
        return 1.0;
    if (h == hNull || h == hFalsch)
        return 0.0;
    if (h == 0 || h == hUndefiniert || !istHeap(h) || !k)
        return std::numeric_limits<double>::quiet_NaN();
    AufrufRahmen rahmen(k, false);
    double d = 0.0;
    if (JS_ToFloat64(k->kontext, &d, handleZuWert(h)) < 0)
    {
        ausnahmeHolen(k, ausnahme);
        return std::numeric_limits<double>::quiet_NaN();
    }
    return d;
}

JSObjectRef JSValueToObject(JSContextRef k, JSValueRef h, JSValueRef* ausnahme)
{
    // An object comes back as the same handle, with no new entry in the scope.
    if (istObjektHandle(h))
        return h;
    if (!k)
        return 0;
    AufrufRahmen rahmen(k, false);
    JSContext* ctx = k->kontext;
    JSValue v = handleZuWert(h);
    // Calling Object on undefined or null would return a new empty object, so these two are
    // refused beforehand with a TypeError.
    if (JS_IsUndefined(v) || JS_IsNull(v))
    {
        JS_ThrowTypeError(ctx, "Cannot convert undefined or null to object");
        ausnahmeHolen(k, ausnahme);
        return 0;
    }
    // The script's global Object function does the wrapping: the number 5 becomes a Number object.
    JSValue objekt = JS_GetPropertyStr(ctx, k->global, "Object");
    JSValue r = JS_IsException(objekt) ? JS_EXCEPTION : JS_Call(ctx, objekt, JS_UNDEFINED, 1, &v);
    JS_FreeValue(ctx, objekt);
    if (JS_IsException(r))
    {
        ausnahmeHolen(k, ausnahme);
        return 0;
    }
    return handleBehalten(k, r);
}

// Keeps a value alive beyond the handle scope. Calls are counted per value, but only the first
// takes an engine reference, so each call needs its own JSValueUnprotect.
void JSValueProtect(JSContextRef k, JSValueRef h)
{
    if (!k || !istHeap(h))
        return;
    Gruppe* g = k->gruppe;
    std::lock_guard<std::recursive_mutex> l(g->sperre);
    // The low three bits are cleared so that the key is the bare address: 0x1003 becomes 0x1000.
    const std::uint64_t adresse = h & ~std::uint64_t{7};
    auto it = g->geschuetzt.find(adresse);
    if (it != g->geschuetzt.end())
    {
        it->second.zahl += 1;
        return;
    }
    const JSValue v = handleZuWert(h);
    // Values without a reference count have nothing to keep alive.
    if (!JS_VALUE_HAS_REF_COUNT(v))
        return;
    g->geschuetzt.emplace(adresse, OpaqueJSContextGroup::Geschuetzt{JS_DupValue(k->kontext, v), 1});
}

// Undoes one JSValueProtect. A call for a value that is not in the table does nothing.
void JSValueUnprotect(JSContextRef k, JSValueRef h)
{
    if (!k || !istHeap(h))
        return;
    Gruppe* g = k->gruppe;
    std::lock_guard<std::recursive_mutex> l(g->sperre);
    auto it = g->geschuetzt.find(h & ~std::uint64_t{7});
    if (it == g->geschuetzt.end())
        return;
    if (--it->second.zahl > 0)
        return;
    const JSValue v = it->second.wert;
    // The entry goes before the reference, because freeing the last one can run a finalizer that
    // uses this table again.
    g->geschuetzt.erase(it);
    JS_FreeValueRT(g->laufzeit, v);
}

// ---- diagnosis --------------------------------------------------------------------------

namespace jsersatz::diagnose
{
// Looks up by the same masked address as JSValueProtect and returns the number of open
// protections, 0 for an unprotected value.
int schutzZahl(JSContextGroupRef g, JSValueRef h)
{
    if (!g)
        return 0;
    std::lock_guard<std::recursive_mutex> l(g->sperre);
    auto it = g->geschuetzt.find(h & ~std::uint64_t{7});
    return it == g->geschuetzt.end() ? 0 : it->second.zahl;
}

// Counts only the handles now in the scope; protected values sit in their own table and are not
// included.
size_t scopeGroesse(JSContextGroupRef g)
{
    if (!g)
        return 0;
    std::lock_guard<std::recursive_mutex> l(g->sperre);
    return g->handles.size();
}

std::uint64_t generation(JSContextGroupRef g)
{
    if (!g)
        return 0;
    std::lock_guard<std::recursive_mutex> l(g->sperre);
    return g->generation;
}
} // namespace jsersatz::diagnose
