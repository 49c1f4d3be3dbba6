// The two native engine classes ("VyxNativFn", "VyxNativDat") with their call handler and
// finalizers, array buffers over caller memory, and the typed-array kinds of the engine.

#include "JsErsatzIntern.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace jsersatz::intern
{
namespace
{
// One learnt typed-array kind. An entry whose typ is None still matches by its class id, so the
// BigInt arrays are recognised first and then refused.
struct TypKlasse
{
    // Stays 0 until typKlassenLernen has run. It is atomic because lookups read it without taking
    // prozessSperre.
    std::atomic<JSClassID> id{0};
    JSTypedArrayType typ = kJSTypedArrayTypeNone;
    int elementGroesse = 1;
};

std::mutex& prozessSperre()
{
    static std::mutex m;
    return m;
}

// Zero doubles as the mark for "ids not set up yet", which klassenIdsSichern tests.
std::atomic<JSClassID> nativFnId{0};
std::atomic<JSClassID> nativDatId{0};
std::atomic<JSClassID> arrayBufferId{0};
// The engine has no public query for typed-array kinds: their class ids are learnt once
// from freshly made arrays, in the order of the engine's typed-array enumeration.
TypKlasse typKlassen[11];

// Builds a throwaway runtime, makes one empty array of each kind and notes the class id the engine
// gave it. The ids of built-in classes are the same in each runtime, so the results stay valid
// after this one is freed. klassenIdsSichern calls it under the process lock.
void typKlassenLernen()
{
    // Row i fills typKlassen[i], so the number of rows, the size of typKlassen and the loop bound
    // of 11 must change together.
    const struct
    {
        JSTypedArrayEnum art;
        JSTypedArrayType typ;
        int groesse;
    } tabelle[] = {
        {JS_TYPED_ARRAY_UINT8C, kJSTypedArrayTypeUint8ClampedArray, 1},
        {JS_TYPED_ARRAY_INT8, kJSTypedArrayTypeInt8Array, 1},
        {JS_TYPED_ARRAY_UINT8, kJSTypedArrayTypeUint8Array, 1},
        {JS_TYPED_ARRAY_INT16, kJSTypedArrayTypeInt16Array, 2},
        {JS_TYPED_ARRAY_UINT16, kJSTypedArrayTypeUint16Array, 2},
        {JS_TYPED_ARRAY_INT32, kJSTypedArrayTypeInt32Array, 4},
        {JS_TYPED_ARRAY_UINT32, kJSTypedArrayTypeUint32Array, 4},
        {JS_TYPED_ARRAY_BIG_INT64, kJSTypedArrayTypeNone, 8},   // not among the interface's kinds
        {JS_TYPED_ARRAY_BIG_UINT64, kJSTypedArrayTypeNone, 8},
        {JS_TYPED_ARRAY_FLOAT32, kJSTypedArrayTypeFloat32Array, 4},
        {JS_TYPED_ARRAY_FLOAT64, kJSTypedArrayTypeFloat64Array, 8},
    };
    JSRuntime* rt = JS_NewRuntime();
    JSContext* ctx = rt ? JS_NewContext(rt) : nullptr;
    if (!ctx)
    {
        std::fputs("jsersatz: Engine nicht verfuegbar\n", stderr);
        std::abort();
    }
    JSValue laenge = JS_NewInt32(ctx, 0);
    for (int i = 0; i < 11; ++i)
    {
        JSValue a = JS_NewTypedArray(ctx, 1, &laenge, tabelle[i].art);
        typKlassen[i].typ = tabelle[i].typ;
        typKlassen[i].elementGroesse = tabelle[i].groesse;
        typKlassen[i].id = JS_GetClassID(a);
        JS_FreeValue(ctx, a);
    }
    std::uint8_t b = 0;
    JSValue puffer = JS_NewArrayBufferCopy(ctx, &b, 1);
    arrayBufferId = JS_GetClassID(puffer);
    JS_FreeValue(ctx, puffer);
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
}

// Linear search over the learnt kinds. Id 0 is turned away first because entries not learnt yet
// hold 0 and would match it.
const TypKlasse* typKlasseVon(JSClassID id)
{
    if (id == 0)
        return nullptr;
    for (const auto& k : typKlassen)
        if (k.id.load(std::memory_order_relaxed) == id)
            return &k;
    return nullptr;
}

// Travels with an array buffer as its opaque pointer and carries the caller's deallocator to
// pufferFreigeben.
struct PufferSatz
{
    JSTypedArrayBytesDeallocator freigeben = nullptr;
    void* kontext = nullptr;
};

// Entered by the engine when a script calls or constructs a native function object. It turns the
// arguments into handles, picks the callback from the object's record, and turns the returned
// handle or exception back into an engine value.
JSValue nativFnAufrufen(JSContext* ctx, JSValueConst funktion, JSValueConst dies, int anzahl, JSValueConst* argv,
                        int flags)
{
    auto* satz = static_cast<NativSatz*>(JS_GetOpaque(funktion, nativFnId.load()));
    if (!satz)
        return JS_ThrowTypeError(ctx, "kein Native-Objekt");
    auto* k = static_cast<Kontext*>(JS_GetContextOpaque(ctx));
    Gruppe* g = k->gruppe;
    // Saved and put back at the end, so that a nested call from another context leaves the outer
    // call's context in place.
    JSGlobalContextRef vorher = g->aktuellerKontext;
    g->aktuellerKontext = k;
    // Marks the scope's height. Handles added from here on, by this function or by the callback,
    // are released before returning.
    const size_t start = g->handles.size();

    std::vector<JSValueRef> argumente(static_cast<size_t>(anzahl > 0 ? anzahl : 0));
    for (int i = 0; i < anzahl; ++i)
        argumente[static_cast<size_t>(i)] = wertZuHandle(k, argv[i]);
    const JSValueRef selbst = einfacherHandle(funktion);
    const size_t n = argumente.size();
    const JSValueRef* a = argumente.data();

    JSValueRef ausnahme = 0;
    JSValueRef ergebnis = 0;
    // A class without callAsConstructor leaves ergebnis at 0. A function made from a bare callback
    // has no class at all, hence the test of klasse first. The constructor callback receives no
    // handle for dies.
    if ((flags & JS_CALL_FLAG_CONSTRUCTOR) != 0)
    {
        if (satz->klasse && satz->klasse->definition.callAsConstructor)
            ergebnis = satz->klasse->definition.callAsConstructor(k, selbst, n, a, &ausnahme);
    }
    else if (satz->direkt)
        ergebnis = satz->direkt(k, selbst, wertZuHandle(k, dies), n, a, &ausnahme);
    else if (satz->klasse && satz->klasse->definition.callAsFunction)
        ergebnis = satz->klasse->definition.callAsFunction(k, selbst, wertZuHandle(k, dies), n, a, &ausnahme);

    JSValue wert;
    // An exception set by the callback wins over its return value.
    if (ausnahme != 0)
    {
        JS_Throw(ctx, JS_DupValue(ctx, handleZuWert(ausnahme)));
        wert = JS_EXCEPTION;
    }
    else
        wert = JS_DupValue(ctx, handleZuWert(ergebnis));
    handlesFreigeben(g, start);
    g->aktuellerKontext = vorher;
    return wert;
}

// Shared end of both native classes. An object whose record was never attached has no opaque
// pointer and needs nothing.
void satzFinalisieren(JSValue objekt, JSClassID id)
{
    auto* satz = static_cast<NativSatz*>(JS_GetOpaque(objekt, id));
    if (!satz)
        return;
    // The finalize callback runs while the record and the class still exist: klasseLoslassen may
    // delete the class that holds the callback, and the callback may still want the private data.
    if (satz->klasse && satz->klasse->definition.finalize)
        satz->klasse->definition.finalize(einfacherHandle(objekt));
    klasseLoslassen(satz->klasse);
    delete satz;
}

// The id passed on must be that of the object's own class, because JS_GetOpaque returns null for
// another one and the record would then stay allocated.
void nativFnFinalisieren(JSRuntime*, JSValue objekt)
{
    satzFinalisieren(objekt, nativFnId.load());
}

void nativDatFinalisieren(JSRuntime*, JSValue objekt)
{
    satzFinalisieren(objekt, nativDatId.load());
}

// The engine calls this when the buffer's memory is given up. The caller's deallocator is
// optional; the record is deleted either way.
void pufferFreigeben(JSRuntime*, void* opaque, void* daten)
{
    auto* satz = static_cast<PufferSatz*>(opaque);
    if (!satz)
        return;
    if (satz->freigeben)
        satz->freigeben(daten, satz->kontext);
    delete satz;
}
} // namespace

// Allocates the ids once per process; later calls return at the first test. Needed before a
// runtime registers the native classes or a typed array is classified.
void klassenIdsSichern()
{
    std::lock_guard<std::mutex> l(prozessSperre());
    if (nativFnId.load() != 0)
        return;
    // Both start at 0 because JS_NewClassID only hands out a new id when the variable holds 0.
    JSClassID fn = 0, dat = 0;
    JS_NewClassID(&fn);
    JS_NewClassID(&dat);
    typKlassenLernen();
    nativDatId = dat;
    // Stored last, since a value other than 0 here says that all the other ids are in place.
    nativFnId = fn;
}

// The ids are shared by the process, but each runtime needs its own registration before it can
// make such objects. Only the first class gets a call handler, so objects of the second cannot be
// called.
void nativKlassenEintragen(JSRuntime* rt)
{
    JSClassDef fn{};
    fn.class_name = "VyxNativFn";
    fn.finalizer = nativFnFinalisieren;
    fn.call = nativFnAufrufen;
    JS_NewClass(rt, nativFnId.load(), &fn);
    JSClassDef dat{};
    dat.class_name = "VyxNativDat";
    dat.finalizer = nativDatFinalisieren;
    JS_NewClass(rt, nativDatId.load(), &dat);
}

// Gives 0 until klassenIdsSichern has run.
JSClassID nativFnKlasse()
{
    return nativFnId.load(std::memory_order_relaxed);
}

JSClassID nativDatKlasse()
{
    return nativDatId.load(std::memory_order_relaxed);
}

// Drops one reference and deletes the class with the last one. Null is accepted, as records made
// from a bare callback have no class.
void klasseLoslassen(JSClassRef k)
{
    if (k && --k->referenzen <= 0)
        delete k;
}

JSTypedArrayType typedArrayTypVon(JSClassID id)
{
    // The test for 0 keeps an unknown id from matching arrayBufferId while that is still 0.
    if (id != 0 && id == arrayBufferId.load(std::memory_order_relaxed))
        return kJSTypedArrayTypeArrayBuffer;
    const TypKlasse* tk = typKlasseVon(id);
    return tk ? tk->typ : kJSTypedArrayTypeNone;
}

// Wraps the caller's bytes without copying. On success the buffer owns the record and
// pufferFreigeben deletes it later. On failure the record is deleted here, the pending exception
// is dropped and the result is undefined, which callers must check for.
JSValue pufferMachen(JSContext* ctx, void* bytes, size_t laenge, JSTypedArrayBytesDeallocator freigeben,
                     void* kontext)
{
    // The largest accepted length is 0x7FFFFFFF bytes.
    if (laenge >= 0x80000000ull)
        return JS_UNDEFINED;
    auto* satz = new PufferSatz{freigeben, kontext};
    JSValue b = JS_NewArrayBuffer(ctx, static_cast<std::uint8_t*>(bytes), laenge, pufferFreigeben, satz, 0);
    if (JS_IsException(b))
    {
        ausnahmeVerwerfen(ctx);
        delete satz;
        return JS_UNDEFINED;
    }
    return b;
}

// Describes an array buffer or typed array as buffer start, byte offset, byte length and element
// size. False means the handle is no such object or its buffer could not be read; sicht is then
// left untouched.
bool typedArrayDaten(Kontext* k, JSValueRef h, PufferSicht& sicht)
{
    if (!istObjektHandle(h))
        return false;
    JSContext* ctx = k->kontext;
    const JSValue v = handleZuWert(h);
    const JSClassID id = JS_GetClassID(v);
    if (id == arrayBufferId.load())
    {
        size_t n = 0;
        std::uint8_t* p = JS_GetArrayBuffer(ctx, &n, v);
        if (!p)
        {
            // Detached (or never filled): an empty view, not a failure.
            if (JS_HasException(ctx))
                ausnahmeVerwerfen(ctx);
            sicht = {};
            return true;
        }
        sicht = {p, 0, n, 1};
        return true;
    }
    const TypKlasse* tk = typKlasseVon(id);
    // BigInt arrays are in the table but end here, as their typ is None.
    if (!tk || tk->typ == kJSTypedArrayTypeNone)
        return false;
    size_t versatz = 0, laenge = 0, groesse = 0;
    JSValue puffer = JS_GetTypedArrayBuffer(ctx, v, &versatz, &laenge, &groesse);
    if (JS_IsException(puffer))
    {
        ausnahmeVerwerfen(ctx);
        return false;
    }
    size_t n = 0;
    std::uint8_t* p = JS_GetArrayBuffer(ctx, &n, puffer);
    // Only the extra reference goes. The typed array keeps its buffer alive, so p stays usable
    // after this.
    JS_FreeValue(ctx, puffer);
    if (!p)
    {
        if (JS_HasException(ctx))
            ausnahmeVerwerfen(ctx);
        // A null pointer is fine for a view of no bytes, but with bytes expected it is a failure.
        if (laenge > 0)
            return false;
    }
    sicht = {p, versatz, laenge, static_cast<size_t>(tk->elementGroesse)};
    return true;
}
} // namespace jsersatz::intern
