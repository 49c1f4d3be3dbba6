/*
 * Runs the note script on a virtual sample clock that moves only when a caller passes a time. The
 * constructor builds the context, loads the shim and then three embedded scripts, and calls "bang"
 * at time 0. Each later input first runs the tasks due by its time, then calls the script function
 * for it, then fetches display text. MIDI and bus messages leave through callbacks stamped with
 * the shared sample time.
 */
#include "CyrrelNotes.h"

#include <cmath>

#include "gemeinsam/SkriptGruppe.h"
#include "script/EingebetteteSkripte.h"
#include "script/JsKontext.h"

namespace vyxquib
{
using vyxvst::JsWert;

namespace
{
bool eingebettetLaden(vyxvst::JsKontext& k, const char* pfad, const char* name)
{
    const std::string_view s = vyxvst::eingebettetesSkript(pfad);
    if (s.empty())
    {
        k.melde(std::string("laden ") + name + ": no script in this build");
        return false;
    }
    return k.laden(s.data(), s.size(), name);
}
} // namespace

CyrrelNotes::CyrrelNotes(int spur, double r, double geraetId, JSContextGroupRef g) : rate(r > 0.0 ? r : 48000.0)
{
    gruppe = g;
    if (!gruppe)
    {
        gruppe = vyxvst::begrenzteSkriptGruppe();
        eigeneGruppe = true;
    }
    kontext = std::make_unique<vyxvst::JsKontext>(gruppe, spur + 300, 1, 0);
    // The callbacks are still empty while the constructor runs "bang", so the test is needed:
    // calling an empty std::function throws.
    kontext->nachMidi = [this](int s, int a, int b) {
        if (notiz)
            notiz({jetzt, s, a, b});
    };
    kontext->nachBus = [this](const std::vector<JsWert>& w) {
        if (worteZeit)
            worteZeit(jetzt, w);
        if (worte)
            worte(w);
    };
    istBereit = kontext->ladeShim();
    kontext->setzeZahl("__rs", (spur + 3) * 123457.0 + 55433.0);
    kontext->setzeZahl("__spur", spur);
    kontext->setzeZahl("__geraetId", geraetId);
    // The chain stops at the first script that fails, and istBereit then stays false.
    if (istBereit)
        istBereit = eingebettetLaden(*kontext, "/cyrrelnotes/zusatz_shim.js", "zusatz_shim.js") &&
                    eingebettetLaden(*kontext, "/notenkerne/eigene_skalen.js", "eigene_skalen.js") &&
                    eingebettetLaden(*kontext, "/cyrrelnotes/cyrrelnotes.js", "cyrrelnotes.js");
    if (istBereit)
    {
        kontext->setzeZahl("__now", 0.0);
        kontext->rufe("bang", {});
    }
}

CyrrelNotes::~CyrrelNotes()
{
    // The context lives in the group, so it must go before the group is released.
    kontext.reset();
    if (eigeneGruppe && gruppe)
        JSContextGroupRelease(gruppe);
}

void CyrrelNotes::laufeBis(int64_t bis)
{
    if (!istBereit)
        return;
    const double zielMs = static_cast<double>(bis) * 1000.0 / rate;
    for (int i = 0; i < 100000; ++i)
    {
        const double d = kontext->naechste();
        // The negated test also ends the loop on NaN; a task due exactly at the target still runs.
        if (!(d >= 0.0) || zielMs < d)
            break;
        // Messages sent by the task carry its own due time, not the target: 2.5 ms at 48000 Hz
        // gives sample 120.
        jetzt = std::llround(d * rate / 1000.0);
        kontext->setzeZahl("__now", d);
        kontext->lauf(d);
    }
    jetzt = bis;
    kontext->setzeZahl("__now", zielMs);
    anzeigeHolen();
}

void CyrrelNotes::anzeigeHolen()
{
    if (!istBereit)
        return;
    if (!anzeige)
    {
        // With no listener the list is emptied, so that entries do not pile up.
        kontext->auswerten("__anz.length=0");
        return;
    }
    std::string t = kontext->auswerten("__anzHole()");
    if (t.size() > 2)
        anzeige(t);
}

void CyrrelNotes::busWorte(int64_t zeit, const std::vector<JsWert>& w)
{
    if (!istBereit || w.empty())
        return;
    laufeBis(zeit);
    kontext->rufe("fronwy", w);
    anzeigeHolen();
}

void CyrrelNotes::setzeParam(int64_t zeit, const std::string& id, double wert)
{
    if (!istBereit)
        return;
    laufeBis(zeit);
    kontext->rufe("p", {JsWert(id), JsWert(wert)});
    anzeigeHolen();
}

void CyrrelNotes::transport(int64_t zeit, bool laeuft, double bpm, int64_t tick)
{
    if (!istBereit)
        return;
    laufeBis(zeit);
    // "run" goes out only on a change, while tempo and position are repeated with each call.
    if (laeuft != laeuftSkript)
    {
        laeuftSkript = laeuft;
        kontext->rufe("run", {JsWert(laeuft ? 1 : 0)});
    }
    if (bpm > 0.0)
        kontext->rufe("tempo", {JsWert(bpm)});
    if (laeuft && tick >= 0)
        kontext->rufe("pos", {JsWert(static_cast<double>(tick))});
    anzeigeHolen();
}

void CyrrelNotes::stopp(int64_t zeit)
{
    if (!istBereit)
        return;
    laufeBis(zeit);
    // Cleared so that the next playing transport sends "run" 1 again.
    laeuftSkript = false;
    kontext->rufe("run", {JsWert(0)});
    anzeigeHolen();
}

std::string CyrrelNotes::meldungen() const { return kontext ? kontext->meldungen : std::string(); }

std::string CyrrelNotes::auswerten(const std::string& code) { return kontext ? kontext->auswerten(code.c_str()) : std::string(); }

} // namespace vyxquib
