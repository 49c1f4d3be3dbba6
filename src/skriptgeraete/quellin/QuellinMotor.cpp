/*
 * Host calls become script calls through rufe or auswerten, and the script answers through two
 * callbacks set in the constructor. Outlet bytes pass through leser into ereignisse, stamped with
 * stand_, and wait there until nimmEreignisse takes them. start and laufeBis run the due tasks and
 * then bring stand_ and the script's __now to the same time. When a script fails to load, bereit_
 * stays false and calls such as start, laufeBis and nachricht return at once. The page's picture
 * is pulled separately by editorAbfrage.
 */
#include "QuellinMotor.h"

#include <cmath>
#include <cstdlib>

#include "motor/JsSeqMotor.h"
#include "motor/MotorHilfen.h"
#include "script/EingebetteteSkripte.h"
#include "script/SeitenBefehle.h"
#include "seq/SeqText.h"
#include "vyx_quellin_skripte.h"

namespace vyxvst
{
namespace
{
constexpr double zeitGrenzeSekunden = 1.5;
constexpr int64_t startFenster = 28800;   // 600 ms
constexpr int64_t uiAbstandNs = 30000000;
constexpr const char* leer = "{\"v\":1,\"presets\":\"\"}";

// The script functions quellin's page may call.
constexpr SeitenBefehle seitenBefehle{"quellin",
    "action harfe aufnehmen ueberspielen waehleSpur spurwahl loeschen rueckgaengig fenster kat pschritt pname pspeichern "
    "ploeschen qsvalue qsgesehen mts mtsplay"};

double zahlOder0(const std::vector<std::string>& a, size_t i) { return i < a.size() ? fuehrendeZahl(a[i]) : 0.0; }

bool ladeEingebettet(JsKontext& k, const char* name)
{
    const EingebetteteDatei* d = vyxquellin::findeDatei(std::string("/") + name);
    if (d == nullptr)
    {
        k.melde(std::string("laden ") + name + ": no script in this build");
        return false;
    }
    return k.laden(d->daten, static_cast<size_t>(d->groesse), name);
}
} // namespace

const char* QuellinMotor::spurZeichen()
{
    return "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_.,";
}

QuellinMotor::QuellinMotor()
{
    gruppe = JSContextGroupCreate();
    // With no callback given, a script call that exceeds the limit is terminated, so an endless
    // loop cannot hold the worker thread.
    JSContextGroupSetExecutionTimeLimit(gruppe, zeitGrenzeSekunden, nullptr, nullptr);
    kontext = std::make_unique<JsKontext>(gruppe, 500, 1, -1);
    // With no MIDI outlet of its own, outlet 0 arrives here one byte a call.
    kontext->nachEditor = [this](const std::vector<JsWert>& w) {
        // Converting a double outside the int32 range is undefined, so such values are dropped
        // along with text and NaN. The cast then keeps the low eight bits: 400 arrives as 144.
        if (w.empty() || !w[0].istZahl || !std::isfinite(w[0].zahl) || std::fabs(w[0].zahl) >= 2147483648.0)
            return;
        leser.byte(static_cast<uint8_t>(static_cast<int32_t>(w[0].zahl)), stand_, ereignisse);
    };
    // The member is looked up at each call, so a receiver set after construction is still reached.
    kontext->nachBus = [this](const std::vector<JsWert>& w) {
        if (nachBus)
            nachBus(w);
    };
    kontext->ladeShim();
    // These globals exist before the device scripts load, so code that runs during loading can
    // already read them.
    kontext->setzeZahl("__rs", 449561);
    kontext->setzeZahl("__spur", 0);
    kontext->setzeZahl("__tempo", 120);
    kontext->setzeZahl("__laeuft", 0);
    // Loading stops at the first failure; the order matters because quellin.js runs on top of the
    // data and the prelude.
    bereit_ = ladeEingebettet(*kontext, "quellin_daten.js") && ladeEingebettet(*kontext, "quellin_vorspann.js")
              && ladeEingebettet(*kontext, "quellin.js");
}

QuellinMotor::~QuellinMotor()
{
    // Reset by hand, because members are destroyed only after this body, when the group would
    // already be released.
    kontext.reset();
    if (gruppe)
        JSContextGroupRelease(gruppe);
}

std::string QuellinMotor::meldungen() { return kontext->meldungen; }
int QuellinMotor::meldungsZahl() { return static_cast<int>(kontext->meldungsZahl); }

// stand_ goes in by reference and advances task by task, so events carry their task's time and not
// the end of the block.
void QuellinMotor::aufgabenBis(double zielMs)
{
    aufgabenLaufen(*kontext, zielMs, stand_);
}

void QuellinMotor::start()
{
    if (!bereit_ || gestartet)
        return;
    gestartet = true;
    kontext->setzeZahl("__now", 0);
    rufe("bang", {});
    // Tasks that bang schedules within the first 600 ms run here in one go, and the position then
    // stands at 28800 samples or later.
    aufgabenBis(600.0);
    stand_ = std::max(stand_, startFenster);
    kontext->setzeZahl("__now", JsSeqMotor::msAus(stand_));
}

void QuellinMotor::laufeBis(int64_t ziel)
{
    if (!bereit_)
        return;
    aufgabenBis(static_cast<double>(ziel) * 1000.0 / 48000.0);
    // A ziel behind the current position leaves stand_ where it is, so script time does not run
    // backwards.
    stand_ = std::max(stand_, ziel);
    kontext->setzeZahl("__now", JsSeqMotor::msAus(stand_));
}

void QuellinMotor::setzeParameter(const std::string& id, double wert)
{
    if (bereit_)
        rufe("__setp", {JsWert(id), JsWert(wert)});
}

void QuellinMotor::waehleProgramm(int nummer)
{
    if (bereit_)
        rufe("pwahl", {JsWert(nummer)});
}

bool QuellinMotor::seitenBefehlErlaubt(const std::string& name)
{
    // The qualified name is needed: this method hides the free function of the same name.
    return vyxvst::seitenBefehlErlaubt(seitenBefehle, name, [this](const std::string& t) { kontext->melde(t); });
}

// The motor's own names are matched first. A remaining name is used as a script function only if
// it is "fronwy" or on the page's list.
void QuellinMotor::nachricht(const std::string& name, const std::vector<std::string>& argumente)
{
    if (!bereit_)
        return;
    // A missing argument reads as 0, so a bare __run clears __laeuft.
    const double a1 = zahlOder0(argumente, 0);
    if (name == "__pos")
        rufe("pos", {JsWert(a1)});
    else if (name == "midi")
        rufe("msg_int", {JsWert(a1)});
    else if (name == "__zeit")
        rufe("zeit", {JsWert(a1), JsWert(zahlOder0(argumente, 1))});
    else if (name == "__run")
    {
        // Set before the call, so run already sees the new state.
        kontext->setzeZahl("__laeuft", a1 != 0.0 ? 1 : 0);
        rufe("run", {JsWert(a1)});
    }
    else if (name == "panik")
        kontext->auswerten("stimmenAus('p')");
    else if (name == "bildStand")
        bildVoll = true;
    else if (name == "editoroffen")
    {
        rufe("bildfrisch", {});
        bildVoll = true;
    }
    else if (name == "fronwy" || seitenBefehlErlaubt(name))
    {
        // The page's tuning tables carry 128 values: the argument cap leaves room for them.
        if (!rufe(name.c_str(), nachrichtWerte(name, argumente)))
            kontext->melde("no script function: " + name);
    }
}

// Nothing follows the tab in the expression, so a successful read leaves eigenerName empty:
// presetNr 3 gives "3\t", hence 3 and "".
bool QuellinMotor::programmStand(int& nummer, std::string& eigenerName)
{
    // The factory preset last chosen; -1 while the tracks are its own.
    return bereit_ && programmStandLesen(kontext->auswerten("presetNr+'\\t'"), nummer, eigenerName);
}

void QuellinMotor::setzeTempo(double bpm)
{
    if (!bereit_)
        return;
    kontext->setzeZahl("__tempo", bpm);
    rufe("tempo", {JsWert(bpm)});
}

std::vector<SeqEreignis> QuellinMotor::nimmEreignisse()
{
    // The swap empties the member, so each event is handed out once.
    std::vector<SeqEreignis> v;
    v.swap(ereignisse);
    return v;
}

std::string QuellinMotor::zustand()
{
    if (!bereit_)
        return leer;
    const std::string spuren = kontext->auswerten("__spurenHole()");
    // The track alphabet has no quote or backslash, so the value can go into the JSON text below
    // unescaped.
    if (spuren.empty() || !nurZeichen(spuren, 1, spurZeichen()))
        return leer;
    return "{\"v\":1,\"presets\":\"\",\"tracks\":\"" + spuren + "\"}";
}

// A text without a tracks member, such as leer, makes no call and leaves the script's tracks as
// they are.
void QuellinMotor::setzeZustand(const std::string& text)
{
    if (!bereit_)
        return;
    std::string w;
    // Only texts of the track alphabet reach the script, as one argument; the script
    // checks each track and keeps the old tracks when any of them is malformed.
    if (zustandsMitglied(text, "tracks", w) && nurZeichen(w, 1, spurZeichen()))
        rufe("__spurenSetze", {JsWert(w)});
}

std::string QuellinMotor::auswerten(const std::string& code) { return kontext->auswerten(code.c_str()); }

double QuellinMotor::parameterWert(const std::string& id)
{
    // The id is pasted into a quoted string in script source; these characters would end or alter
    // that string.
    if (!bereit_ || id.find_first_of("\"\\\n") != std::string::npos)
        return 0.0;
    const std::string t = kontext->auswerten(("String(__wert(\"" + id + "\"))").c_str());
    return fuehrendeZahl(t);
}

std::string QuellinMotor::parameterJson() { return bereit_ ? kontext->auswerten("__werteJson()") : "{}"; }

void QuellinMotor::editorAbfrage()
{
    if (!bereit_ || !nachEditor || !editorOffen || !editorOffen())
    {
        // Forgetting the time lets the first query after the editor reopens send at once.
        uiZeitGueltig = false;
        return;
    }
    const int64_t jetzt = motorUhrNs();
    // Pictures are at least 30 ms apart: a query 20 ms after the last one returns here, unless
    // bildVoll asks for a picture now.
    if (!bildVoll && uiZeitGueltig && jetzt - letzteUiZeit < uiAbstandNs)
        return;
    letzteUiZeit = jetzt;
    uiZeitGueltig = true;
    bildVoll = false;
    const std::string bild = kontext->auswerten("__uiHole()");
    if (!bild.empty())
        nachEditor({JsWert("ui"), JsWert("bild"), JsWert(bild)});
}

} // namespace vyxvst
