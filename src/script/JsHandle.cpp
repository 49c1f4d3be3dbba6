// Value handles: the encoding of engine values as 64-bit integers and the handle scope
// that keeps heap values alive until the second following outermost call.

#include "JsErsatzIntern.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace jsersatz::intern
{
namespace
{
JSValueRef heapHandle(const void* zeiger, int art)
{
    const auto z = reinterpret_cast<std::uintptr_t>(zeiger);
    if ((z & 7u) != 0 || z < heapAb || z > heapBis)
    {
        std::fputs("jsersatz: Zeiger ausserhalb des Handle-Bereichs\n", stderr);
        std::abort();
    }
    return z | static_cast<std::uint64_t>(art);
}

bool istGrossZahl(JSValueConst v)
{
    const int tag = JS_VALUE_GET_TAG(v);
    return tag == JS_TAG_BIG_INT || tag == JS_TAG_SHORT_BIG_INT;
}

// Big integers reach native code as the nearest double: the interface has no big-number
// kinds, and a number keeps the value usable where an undefined would lose it.
double grossZahlAlsDouble(JSContext* ctx, JSValueConst v)
{
    if (JS_VALUE_GET_TAG(v) == JS_TAG_SHORT_BIG_INT)
        return static_cast<double>(JS_VALUE_GET_SHORT_BIG_INT(v));
    size_t n = 0;
    const char* s = JS_ToCStringLen(ctx, &n, v);
    if (!s)
    {
        JS_FreeValue(ctx, JS_GetException(ctx));
        return std::numeric_limits<double>::quiet_NaN();
    }
    double d = 0.0;
    const char* anfang = s;
    const bool negativ = n > 0 && s[0] == '-';
    const auto r = std::from_chars(anfang, s + n, d);
    if (r.ec == std::errc::result_out_of_range)
        d = negativ ? -HUGE_VAL : HUGE_VAL;
    else if (r.ec != std::errc())
        d = std::numeric_limits<double>::quiet_NaN();
    JS_FreeCString(ctx, s);
    return d;
}

} // namespace

JSValueRef zahlHandle(double d)
{
    if (std::isnan(d))
        return nanHandle;
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits + zahlVersatz;
}

double handleZahl(JSValueRef h)
{
    const std::uint64_t bits = h - zahlVersatz;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

bool istImmediate(JSValueRef h)
{
    return h == 0 || h == hUndefiniert || h == hNull || h == hFalsch || h == hWahr;
}

bool istHeap(JSValueRef h)
{
    return h >= heapAb && h <= heapBis && !istImmediate(h);
}

int heapArt(JSValueRef h)
{
    return static_cast<int>(h & 7u);
}

bool istObjektHandle(JSValueRef h)
{
    return istHeap(h) && heapArt(h) == artObjekt;
}

// Encodes a value that needs no conversion (everything but ropes and big integers).
JSValueRef einfacherHandle(JSValueConst v)
{
    switch (JS_VALUE_GET_TAG(v))
    {
        case JS_TAG_INT:
            return zahlHandle(static_cast<double>(JS_VALUE_GET_INT(v)));
        case JS_TAG_FLOAT64:
            return zahlHandle(JS_VALUE_GET_FLOAT64(v));
        case JS_TAG_BOOL:
            return JS_VALUE_GET_BOOL(v) ? hWahr : hFalsch;
        case JS_TAG_NULL:
            return hNull;
        case JS_TAG_OBJECT:
            return heapHandle(JS_VALUE_GET_PTR(v), artObjekt);
        case JS_TAG_STRING:
            return heapHandle(JS_VALUE_GET_PTR(v), artText);
        case JS_TAG_SYMBOL:
            return heapHandle(JS_VALUE_GET_PTR(v), artSymbol);
        default:
            return hUndefiniert;
    }
}

JSValue handleZuWert(JSValueRef h)
{
    if (h == 0 || h == hUndefiniert)
        return JS_UNDEFINED;
    if (h == hNull)
        return JS_NULL;
    if (h == hFalsch)
        return JS_FALSE;
    if (h == hWahr)
        return JS_TRUE;
    if (h >= zahlAb)
        return JS_NewFloat64(nullptr, handleZahl(h));
    if (h >= heapAb && h <= heapBis)
    {
        void* z = reinterpret_cast<void*>(static_cast<std::uintptr_t>(h & ~std::uint64_t{7}));
        switch (heapArt(h))
        {
            case artObjekt:
                return JS_MKPTR(JS_TAG_OBJECT, z);
            case artText:
                return JS_MKPTR(JS_TAG_STRING, z);
            case artSymbol:
                return JS_MKPTR(JS_TAG_SYMBOL, z);
            default:
                break;   // big-number kinds are never handed out
        }
    }
    return JS_UNDEFINED;
}

// ---- handle scope -------------------------------------------------------------------------

// Takes over the one reference that v carries.
JSValueRef handleBehalten(Kontext* k, JSValue v)
{
    Gruppe* g = k->gruppe;
    JSContext* ctx = k->kontext;
    if (JS_VALUE_GET_TAG(v) == JS_TAG_STRING_ROPE)
    {
        // Concatenations stay ropes inside the engine; native code must see them as text.
        JSValue flach = JS_ToString(ctx, v);
        JS_FreeValue(ctx, v);
        if (JS_IsException(flach))
        {
            JS_FreeValue(ctx, JS_GetException(ctx));
            return hUndefiniert;
        }
        v = flach;
    }
    if (istGrossZahl(v))
    {
        const double d = grossZahlAlsDouble(ctx, v);
        JS_FreeValue(ctx, v);
        return zahlHandle(d);
    }
    const JSValueRef h = einfacherHandle(v);
    if (istHeap(h))
        g->handles.push_back({v, g->generation});
    else
        JS_FreeValue(ctx, v);
    return h;
}

// Encodes a borrowed value; only values that need a conversion make a scope entry.
JSValueRef wertZuHandle(Kontext* k, JSValueConst v)
{
    const int tag = JS_VALUE_GET_TAG(v);
    if (tag == JS_TAG_STRING_ROPE || istGrossZahl(v))
        return handleBehalten(k, JS_DupValue(k->kontext, v));
    return einfacherHandle(v);
}

void handlesFreigeben(Gruppe* g, size_t start)
{
    while (g->handles.size() > start)
    {
        const JSValue v = g->handles.back().wert;
        g->handles.pop_back();
        JS_FreeValueRT(g->laufzeit, v);
    }
}

void handlesVorneFreigeben(Gruppe* g)
{
    while (!g->handles.empty() && g->handles.front().stempel + 1 < g->generation)
    {
        const JSValue v = g->handles.front().wert;
        g->handles.pop_front();
        JS_FreeValueRT(g->laufzeit, v);
    }
}
} // namespace jsersatz::intern
