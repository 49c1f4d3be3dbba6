/*
 * Adapts the mulvo engine to the host's module interface: it changes one default in the first
 * parameter row, passes the state text both ways and turns two display values into JSON. Several
 * of these calls also top up the engine's spare snapshot object, so that a later store command
 * normally finds one ready. A command value restored by the host is only marked as seen, while a
 * command sent by name through extra() runs at once.
 */
#include "K_mulvo.h"
#include "modul/JsonText.h"

#include <charconv>
#include <cmath>

namespace vyxvst
{

K_mulvo::K_mulvo(std::unique_ptr<vyxquib::MulvoInstrument> engine) : KernInstrumentT(std::move(engine))
{
    // A private copy, so that the new default does not touch the engine's own parameter row.
    ersteZeile = *dsp->paramInfo(0);
    ersteZeile.standard = 1.0f;   // a module in the host starts running
    if (auto* m = impl()) m->vorratAuffuellen();
}

const ParamInfo* K_mulvo::paramInfo(int index)
{
    return index == 0 ? &ersteZeile : dsp->paramInfo(index);
}

std::string K_mulvo::zustand()
{
    std::string text;
    dsp->zustandText(text);
    if (auto* m = impl()) m->vorratAuffuellen();
    return text;
}

void K_mulvo::ladeZustand(const std::string& text)
{
    dsp->zustandLaden(text);
    if (auto* m = impl()) m->vorratAuffuellen();
}

std::string K_mulvo::anzeigeJson()
{
    if (auto* m = impl()) m->vorratAuffuellen();   // the page polls on the message thread
    int32_t werte[33];
    if (dsp->anzeigeWerte(werte, 33) == 0) return {};
    // The engine packs float bits into int32 slots, so they are reinterpreted, not converted:
    // 0x40400000 gives 3.
    auto alsZahl = [](int32_t bits) {
        float f;
        static_assert(sizeof(f) == sizeof(bits));
        __builtin_memcpy(&f, &bits, sizeof(f));
        if (!std::isfinite(f)) return (long long) 0;
        return (long long) f;   // truncated
    };
    std::string json = "{\"mask\":";
    vyxquib::json::ganz(json, alsZahl(werte[0]));
    json += ",\"recall\":";
    vyxquib::json::ganz(json, alsZahl(werte[2]));
    json += "}";
    return json;
}

void K_mulvo::parameterGeladen(int index, float wert)
{
    if (index != 30) return;
    // The restored command value must not run again when the host hands it on.
    if (auto* m = impl()) m->befehlGesehen(wert);
}

void K_mulvo::extra(const std::string& name, const std::string& wert)
{
    if (auto* m = impl()) m->vorratAuffuellen();
    if (name != "befehl" && name != "cmd") return;
    int code = 0;
    // Parsing stops at the first non-digit, so "5x" still runs code 5; text without a leading
    // number is ignored.
    const auto r = std::from_chars(wert.data(), wert.data() + wert.size(), code);
    if (r.ec != std::errc()) return;
    if (auto* m = impl()) m->befehlDirekt(code);
}

std::unique_ptr<Kern> mulvoKernErzeugen()
{
    return std::make_unique<K_mulvo>(vyxquib::mulvoErzeugen());
}

} // namespace vyxvst
