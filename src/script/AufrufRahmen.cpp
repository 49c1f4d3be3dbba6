// The call guard, the CPU time limit, the stack limit and the retrieval of exceptions.

#include "AufrufRahmen.h"

#include <pthread.h>
#include <time.h>

namespace jsersatz::intern
{
// The lock is taken in the initialiser list, so the body already reads tiefe and aktuellerKontext
// under it; nested guards on the same thread re-enter it.
AufrufRahmen::AufrufRahmen(Kontext* k, bool aeusserst) : gruppe(k->gruppe), sperre(k->gruppe->sperre)
{
    vorher = gruppe->aktuellerKontext;
    if (gruppe->tiefe == 0)
    {
        stackGrenzeSetzen(gruppe->laufzeit);
        gruppe->uhrStart = threadCpuZeit();
        gruppe->abgebrochen = false;
        if (aeusserst)
        {
            // The step comes before the release, which drops entries with stempel + 1 <
            // generation: a handle stamped 5 survives the step to 6 and goes at 7. A handle made
            // just before a call therefore stays valid during it.
            gruppe->generation += 1;
            handlesVorneFreigeben(gruppe);
        }
    }
    gruppe->tiefe += 1;
    gruppe->aktuellerKontext = k;
}

AufrufRahmen::~AufrufRahmen()
{
    // Runs before the member sperre is destroyed, so the bookkeeping is undone while the lock is
    // still held.
    gruppe->tiefe -= 1;
    gruppe->aktuellerKontext = vorher;
}

double threadCpuZeit()
{
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0)
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    // Fallback to elapsed time; callers use only differences between two readings.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

namespace
{
// The lowest stack address of this thread; read once per thread (the read is slow on the
// main thread, where the C library parses the process's memory map).
std::uintptr_t stackBoden()
{
    thread_local std::uintptr_t boden = [] {
        std::uintptr_t b = 0;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0)
        {
            void* adresse = nullptr;
            size_t groesse = 0;
            if (pthread_attr_getstack(&attr, &adresse, &groesse) == 0)
                b = reinterpret_cast<std::uintptr_t>(adresse);
            pthread_attr_destroy(&attr);
        }
        return b;
    }();
    return boden;
}

JSValue terminiertFehler(JSContext* ctx)
{
    JSValue e = JS_NewError(ctx);
    if (JS_IsException(e))
        return JS_GetException(ctx);
    JS_DefinePropertyValueStr(ctx, e, "message", JS_NewString(ctx, "JavaScript execution terminated."),
                              JS_PROP_C_W_E);
    JS_DefinePropertyValueStr(ctx, e, "name", JS_NewString(ctx, "Error"), JS_PROP_C_W_E);
    return e;
}
} // namespace

void stackGrenzeSetzen(JSRuntime* rt)
{
    const auto position = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::uintptr_t boden = stackBoden();
    size_t groesse = 32768;
    if (boden != 0 && position > boden)
    {
        const size_t verfuegbar = position - boden;
        // Keeps 98304 bytes back for native code: 200000 bytes left give a limit of 101696. The
        // clamps below hold the result between 32768 and 524288, so a thread with 8 MB free gets
        // 524288.
        groesse = verfuegbar > 98304 ? verfuegbar - 98304 : 32768;
    }
    if (groesse < 0x8000)
        groesse = 0x8000;
    if (groesse > 0x80000)
        groesse = 0x80000;
    JS_UpdateStackTop(rt);
    JS_SetMaxStackSize(rt, groesse);
}

int zeitGrenzePruefen(JSRuntime*, void* opaque)
{
    auto* g = static_cast<Gruppe*>(opaque);
    if (g->zeitGrenze <= 0.0)
        return 0;
    const double verstrichen = threadCpuZeit() - g->uhrStart;
    if (g->zeitGrenze > verstrichen)
        return 0;
    // Without a callback the script stops at once. A callback returning false grants another full
    // zeitGrenze, because the clock restarts here.
    if (g->abbruchRueckruf && !g->abbruchRueckruf(g->aktuellerKontext, g->abbruchKontext))
    {
        g->uhrStart = threadCpuZeit();
        return 0;
    }
    g->abgebrochen = true;
    return 1;
}

void ausnahmeHolen(Kontext* k, JSValueRef* ausnahme)
{
    JSContext* ctx = k->kontext;
    JSValue e = JS_GetException(ctx);
    // The flag stays set until the next outermost guard, so whatever the engine threw on being
    // stopped is replaced by the termination error.
    if (k->gruppe->abgebrochen)
    {
        JS_FreeValue(ctx, e);
        e = terminiertFehler(ctx);
    }
    if (ausnahme)
        *ausnahme = handleBehalten(k, e);
    else
        JS_FreeValue(ctx, e);
}

void ausnahmeVerwerfen(JSContext* ctx)
{
    JS_FreeValue(ctx, JS_GetException(ctx));
}
} // namespace jsersatz::intern
