#include "VandrilSkript.h"

#include "gemeinsam/BusNachricht.h"
#include "gemeinsam/SkriptGruppe.h"
#include "script/EingebetteteSkripte.h"
#include "script/JsKontext.h"

#include <chrono>

namespace vyxvst
{
namespace
{
// Steady-clock milliseconds: the virtual __now stands still within one call, so work that
// must yield after a span of real time reads this clock instead.
JSValueRef uhrMs(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return JSValueMakeNumber(ctx, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

void uhrEintragen(JsKontext& k)
{
    JSStringRef n = JSStringCreateWithUTF8CString("__uhrMs");
    JSObjectSetProperty(k.kontext(), JSContextGetGlobalObject(k.kontext()), n, JSObjectMakeFunctionWithCallback(k.kontext(), n, &uhrMs),
                        kJSPropertyAttributeNone, nullptr);
    JSStringRelease(n);
}

bool eingebettetLaden(JsKontext& k, const char* pfad, const char* name)
{
    const std::string_view s = eingebettetesSkript(pfad);
    if (s.empty())
    {
        k.melde(std::string("laden ") + name + ": no script in this build");
        return false;
    }
    return k.laden(s.data(), s.size(), name);
}
} // namespace

VandrilSkript::VandrilSkript(double geraetId)
{
    gruppe = begrenzteSkriptGruppe();
    kontext = std::make_unique<JsKontext>(gruppe, 400, 1, 0);
    kontext->nachMidi = [this](int s, int a, int b) {
        if (midi)
            midi(s, a, b);
    };
    kontext->nachBus = [this](const std::vector<JsWert>& w) {
        if (worte)
            worte(w);
    };
    istBereit = kontext->ladeShim();
    kontext->setzeZahl("__rs", 1166546.0);
    kontext->setzeZahl("__spur", 1.0);
    kontext->setzeZahl("__geraetId", geraetId);
    uhrEintragen(*kontext);
    istBereit = istBereit && eingebettetLaden(*kontext, "/vandril/zusatz_shim.js", "zusatz_shim.js") &&
                eingebettetLaden(*kontext, "/notenkerne/eigene_skalen.js", "eigene_skalen.js") &&
                eingebettetLaden(*kontext, "/vandril/instrumente.js", "instrumente.js") &&
                eingebettetLaden(*kontext, "/vandril/vandril.js", "vandril.js");
}

VandrilSkript::~VandrilSkript()
{
    kontext.reset();
    if (gruppe)
        JSContextGroupRelease(gruppe);
}

void VandrilSkript::laufeBis(double ms, const std::function<bool(double)>& faellig)
{
    if (!istBereit)
        return;
    for (int i = 0; i < 100000; ++i)
    {
        const double d = kontext->naechste();
        if (!(d >= 0.0) || d > ms || (faellig && !faellig(d)))
            break;
        setzeJetzt(d);
        kontext->lauf(d);
    }
    setzeJetzt(ms);
}

void VandrilSkript::setzeJetzt(double ms)
{
    jetztMs = ms;
    if (istBereit)
        kontext->setzeZahl("__now", ms);
}

void VandrilSkript::rufe(const std::string& name, const std::vector<JsWert>& argumente)
{
    if (istBereit)
        kontext->rufe(name.c_str(), argumente);
}

std::string VandrilSkript::auswerten(const std::string& code) { return istBereit ? kontext->auswerten(code.c_str()) : std::string(); }

bool VandrilSkript::ernten(Ernte& aus)
{
    const std::string alles = auswerten("__alles()");
    if (alles.empty())
        return false;
    auto teile = teileText(alles, '\x1e');
    if (teile.size() < 5)
        return false;
    aus.seiten = std::move(teile[0]);
    aus.dialoge = std::move(teile[1]);
    aus.fremd = std::move(teile[2]);
    aus.eigen = std::move(teile[3]);
    aus.zustand = std::move(teile[4]);
    return true;
}

std::string VandrilSkript::meldungen() const { return kontext ? kontext->meldungen : std::string(); }

} // namespace vyxvst
