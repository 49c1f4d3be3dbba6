#pragma once
// Records behind the jsersatz handles. Only the jsersatz implementation includes this
// file: it is the one place that knows the engine.

#include "jsersatz.h"

#include <quickjs.h>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

struct OpaqueJSContextGroup
{
    struct Eintrag
    {
        JSValue wert;
        std::uint64_t stempel;
    };
    struct Geschuetzt
    {
        JSValue wert;
        int zahl;
    };

    JSRuntime* laufzeit = nullptr;
    std::recursive_mutex sperre;
    int referenzen = 1;
    int tiefe = 0;
    std::uint64_t generation = 0;
    std::deque<Eintrag> handles;
    std::map<std::uint64_t, Geschuetzt> geschuetzt;
    double zeitGrenze = 0.0;
    JSShouldTerminateCallback abbruchRueckruf = nullptr;
    void* abbruchKontext = nullptr;
    double uhrStart = 0.0;
    bool abgebrochen = false;
    JSGlobalContextRef aktuellerKontext = nullptr;
};

struct OpaqueJSContext
{
    JSContextGroupRef gruppe = nullptr;
    JSContext* kontext = nullptr;
    int referenzen = 1;
    JSValue global = JS_UNDEFINED;
};

struct OpaqueJSClass
{
    JSClassDefinition definition{};
    std::string name;
    int referenzen = 1;
};

struct OpaqueJSString
{
    std::string text;
    int referenzen = 1;
};


// Building blocks of the implementation: handle encoding and scope (JsHandle.cpp), the call
// guard and exceptions (AufrufRahmen.cpp), the native engine classes (NativKlassen.cpp).
namespace jsersatz::intern
{
using Gruppe = OpaqueJSContextGroup;
using Kontext = OpaqueJSContext;

inline constexpr std::uint64_t hUndefiniert = 8;
inline constexpr std::uint64_t hNull = 16;
inline constexpr std::uint64_t hFalsch = 24;
inline constexpr std::uint64_t hWahr = 32;
inline constexpr std::uint64_t zahlAb = 0x0001000000000000ull;
inline constexpr std::uint64_t zahlVersatz = 0x0002000000000000ull;
inline constexpr std::uint64_t nanHandle = 0x7FFA000000000000ull;
inline constexpr std::uint64_t heapAb = 4096;
inline constexpr std::uint64_t heapBis = 0xFFFFFFFFFFFFull;

inline constexpr int artObjekt = 1;
inline constexpr int artText = 2;
inline constexpr int artSymbol = 3;

// Handles
JSValueRef zahlHandle(double d);
double handleZahl(JSValueRef h);
bool istImmediate(JSValueRef h);
bool istHeap(JSValueRef h);
int heapArt(JSValueRef h);
bool istObjektHandle(JSValueRef h);
// Encodes a value that needs no conversion (everything but ropes and big integers).
JSValueRef einfacherHandle(JSValueConst v);
// Borrows: the result holds no reference of its own.
JSValue handleZuWert(JSValueRef h);
// Takes over the one reference that v carries.
JSValueRef handleBehalten(Kontext* k, JSValue v);
// Encodes a borrowed value; only values that need a conversion make a scope entry.
JSValueRef wertZuHandle(Kontext* k, JSValueConst v);
void handlesFreigeben(Gruppe* g, size_t start);
void handlesVorneFreigeben(Gruppe* g);

// Time, stack and exceptions
double threadCpuZeit();
void stackGrenzeSetzen(JSRuntime* rt);
int zeitGrenzePruefen(JSRuntime* rt, void* opaque);
void ausnahmeHolen(Kontext* k, JSValueRef* ausnahme);
// Drops an engine error that the interface reports by its result alone.
void ausnahmeVerwerfen(JSContext* ctx);

// Native classes and buffers
struct NativSatz
{
    JSClassRef klasse = nullptr;
    void* daten = nullptr;
    JSObjectCallAsFunctionCallback direkt = nullptr;
};

struct PufferSicht
{
    std::uint8_t* daten = nullptr;
    size_t versatz = 0;
    size_t laenge = 0;
    size_t elementGroesse = 1;
};

// Allocates the process's class identifiers once (under the process-wide lock).
void klassenIdsSichern();
// Registers "VyxNativFn" and "VyxNativDat" in a new runtime.
void nativKlassenEintragen(JSRuntime* rt);
JSClassID nativFnKlasse();
JSClassID nativDatKlasse();
void klasseLoslassen(JSClassRef k);
// ArrayBuffer, one of the nine typed-array kinds, or None.
JSTypedArrayType typedArrayTypVon(JSClassID id);
// An array buffer over caller memory, or undefined when the length is refused.
JSValue pufferMachen(JSContext* ctx, void* bytes, size_t laenge, JSTypedArrayBytesDeallocator freigeben,
                     void* kontext);
bool typedArrayDaten(Kontext* k, JSValueRef h, PufferSicht& sicht);
} // namespace jsersatz::intern

namespace jsersatz
{
// Installs the exact toFixed/toPrecision/toExponential on a new engine context.
void zahlFormatEinsetzen(JSContext* ctx);
} // namespace jsersatz
