#include "SeqArbeiter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <exception>

#include <juce_core/juce_core.h>

#include "ArbeiterZustand.h"
#include "SeqEinschub.h"
#include "SeqHauptQuelle.h"
#include "SeqText.h"
#include "ZahlAlsText.h"
#include "modul/JsonTiefe.h"

namespace vyxvst
{
namespace
{
constexpr int tickGrenze = 200000;
constexpr double zeitBudgetMs = 60.0;

std::vector<std::string> zeitWorte(int32_t zaehler, int32_t nenner)
{
    return {std::to_string(std::max(1, zaehler)), std::to_string(std::max(1, nenner))};
}

juce::var alsVar(const JsWert& w)
{
    if (w.istZahl)
        return juce::var(w.zahl);
    return juce::var(juce::String::fromUTF8(w.text.c_str(), static_cast<int>(w.text.size())));
}
} // namespace

void arbeiterLauf(SeqEinschub& einschub)
{
    {
        SeqArbeiter arbeiter(einschub);
        arbeiter.lauf();
    }
    // An insert whose owner gave up waiting is this thread's to free.
    if (einschub.ende.exchange(1) == 2)
    {
        einschub.faden.detach();
        delete &einschub;
    }
}

SeqArbeiter::SeqArbeiter(SeqEinschub& einschub) : e(einschub), z(*einschub.arbeit), leiter(einschub, *einschub.arbeit) {}

SeqArbeiter::~SeqArbeiter() = default;

void SeqArbeiter::lauf()
{
    try
    {
        if (anfangen())
        {
            e.bereit.store(true);
            while (!e.stopp.load())
                durchgang();
        }
    }
    catch (const std::exception& fehler)
    {
        std::lock_guard<std::mutex> sperre(e.textMutex);
        e.letzterFehler = std::string("VYX engine: ") + fehler.what();
    }
    catch (...)
    {
        std::lock_guard<std::mutex> sperre(e.textMutex);
        e.letzterFehler = "VYX engine: unknown failure";
    }
    // Departure messages go out with the connection; late inbox messages are dropped.
    anschluss.reset();
    {
        std::lock_guard<std::mutex> sperre(eingangMutex);
        eingang.clear();
    }
    e.beendet.store(true);
    // Waiters of the answer channel need not sit out their time-out.
    e.antwortWecken();
}

bool SeqArbeiter::anfangen()
{
    const SeqMotorFabrik& fabrik = e.quelle().fabrik;
    z.motor = fabrik ? fabrik() : nullptr;
    if (!z.motor || !z.motor->bereit())
    {
        std::lock_guard<std::mutex> sperre(e.textMutex);
        e.letzterFehler = "VYX engine: " + (z.motor ? z.motor->meldungen() : std::string("no engine for this device"));
        return false;
    }
    z.motor->start();

    for (const char* id : {"g_folgen", "o_folgen", "v_folgen"})
        if ((folgIndex = e.parameterIndex(id)) >= 0)
            break;
    leiter.setzeFolgIndex(folgIndex);

    z.motor->editorOffen = [this] { return e.editorOffen.load(); };
    z.motor->nachEditor = [this](const WertListe& w) { nachEditorEmpfangen(w); };
    const bool mitLink = e.profil == nullptr || e.profil->kennung == "quellin";
    if (mitLink)
        anschluss = std::make_unique<taktfunk::Anschluss>([this](taktfunk::Nachricht nachricht) {
            {
                std::lock_guard<std::mutex> sperre(eingangMutex);
                if (eingang.size() < 4000)
                    eingang.push_back(std::move(nachricht));
            }
            e.wecken();
        });
    z.motor->nachBus = [this](const WertListe& w) { nachBusEmpfangen(w); };

    for (int i = 0; i < e.parameterZahl(); ++i)
    {
        const float w = e.anbindung.wert ? e.anbindung.wert(i) : 0.0f;
        const std::string id = e.parameterId(i);
        if (std::fabs(z.motor->parameterWert(id) - w) > 1e-6)
            z.motor->setzeParameter(id, w);
        e.spiegel[i].store(w, std::memory_order_relaxed);
    }
    const std::string zustand = z.motor->zustand();
    {
        std::lock_guard<std::mutex> sperre(e.textMutex);
        if (e.letzterZustand == SeqEinschub::leererZustand)
            e.letzterZustand = zustand;
    }
    return true;
}

void SeqArbeiter::befehlAusfuehren(SeqBefehl& b)
{
    switch (b.art)
    {
    case befehlNachricht:
        // Only the page sends these: held to the device's list before the worker's own calls
        // (which nachricht also takes) can be reached.
        if (!z.motor->seitenBefehlErlaubt(b.name))
            break;
        z.motor->nachricht(b.name, b.argumente);
        z.paramMelden = true;
        if (!b.name.empty() && b.name[0] == 'p')
            z.zustandHolen = true;
        break;
    case befehlProgramm:
        z.motor->waehleProgramm(b.argumente.empty() ? 0 : fuehrendeGanzzahl(b.argumente.front()));
        e.programmeUnterwegs.fetch_sub(1);
        z.paramMelden = true;
        z.programmGehalten = false;
        break;
    case befehlZustand:
        z.motor->setzeZustand(b.argumente.empty() ? std::string() : b.argumente.front());
        z.zustandHolen = true;
        break;
    case befehlAuswerten:
    {
        std::string a = z.motor->auswerten(b.name);
        {
            std::lock_guard<std::mutex> sperre(e.antwortMutex);
            e.antwort = std::move(a);
            ++e.antwortNummer;
        }
        e.antwortBedingung.notify_all();
        break;
    }
    case befehlEditorOffen:
        z.motor->nachricht("editoroffen", {});
        z.motor->nachricht("bildStand", {});
        if (z.folgt)
            z.abschnitt = -99;
        break;
    case befehlGeladen:
    {
        // What the script makes of the loaded values at once (values it derives from
        // them, the program it names) belongs to the load.
        // The load's own number: a later load's reports stay void until its command.
        z.ladung = b.argumente.empty() ? 0u : static_cast<uint32_t>(std::strtoul(b.argumente.front().c_str(), nullptr, 10));
        parameterAbgleich(true);
        parameterRueckmeldung();
        int nummer = -1;
        std::string name;
        z.programmGehalten = z.motor->programmStand(nummer, name);
        z.gehaltenNummer = nummer;
        z.gehaltenName = std::move(name);
        z.zustandHolen = true;
        break;
    }
    case befehlWert:
        if (b.index >= 0 && b.index < e.parameterZahl())
        {
            e.seitenOffen[b.index].fetch_sub(1, std::memory_order_acq_rel);
            wertUebernehmen(b.index, b.wert, false);
        }
        break;
    case befehlZustandHolen:
    {
        // A save asked for right after the host moved a value holds that value and the
        // program it leaves, not those of the pass before.
        parameterAbgleich();
        parameterRueckmeldung();
        programmAbgleich();
        std::string zustand = z.motor->zustand();
        {
            std::lock_guard<std::mutex> sperre(e.textMutex);
            e.letzterZustand = std::move(zustand);
        }
        {
            std::lock_guard<std::mutex> sperre(e.antwortMutex);
            ++e.antwortNummer;
        }
        e.antwortBedingung.notify_all();
        break;
    }
    default:
        break;
    }
}

void SeqArbeiter::befehleNachholen()
{
    std::deque<SeqBefehl> befehle;
    {
        std::lock_guard<std::mutex> sperre(e.befehlMutex);
        befehle.swap(e.befehle);
    }
    for (auto& b : befehle)
        befehlAusfuehren(b);
}

void SeqArbeiter::durchgang()
{
    std::deque<SeqBefehl> befehle;
    {
        std::lock_guard<std::mutex> sperre(e.befehlMutex);
        befehle.swap(e.befehle);
    }
    std::vector<std::vector<std::string>> nachrichten;
    {
        std::lock_guard<std::mutex> sperre(eingangMutex);
        nachrichten.swap(eingang);
    }
    for (auto& n : nachrichten)
    {
        pulsKorrigieren(n);
        z.motor->nachricht("fronwy", n);
    }
    for (auto& b : befehle)
        befehlAusfuehren(b);

    parameterAbgleich();

    int bloecke = 0;
    BlockMeldung r;
    while (bloecke < SeqEinschub::blockSlots && e.blockFifo.lesen(r))
    {
        ++bloecke;
        if (r.art == 1)
        {
            // What the host queued before an offline block (a state it loaded, a program)
            // belongs before it: taken only at the next pass, it could miss the block's
            // first ticks when the pass had fetched its commands just before they came.
            if (r.offline)
                befehleNachholen();
            blockVerarbeiten(r);
        }
        else if (r.art == 2)
            midiEmpfangen(r);
        else if (r.generation == z.generation)
            z.eingabeBis = std::max(z.eingabeBis, r.stand);
    }

    if (uhrMs() - z.letzteAbfrageMs > 40.0 || z.neuSenden)
        leiter.busAbfrage();

    // Offline the script runs no further than the input handed over so far: played MIDI then
    // meets the script at its own sample, however the worker's passes fall, and two renders
    // agree. In real time it runs ahead, and MIDI that comes later is taken late.
    const int64_t bis = z.offline ? std::min(z.ziel, z.eingabeBis) : z.ziel;
    if (z.hatBlock && bis >= 0)
    {
        // Publish only what the script really reached: an offline block waits for it.
        if (laufeBisPosition(bis))
        {
            e.arbeiterStand.store(bis);
            e.arbeiterGeneration.store(z.generation);
        }
    }

    const double jetzt = uhrMs();
    if (z.paramMelden || jetzt - letzteRueckmeldungMs > 250.0)
    {
        z.paramMelden = false;
        letzteRueckmeldungMs = jetzt;
        parameterRueckmeldung();
        programmAbgleich();
    }
    if (e.profil != nullptr && jetzt - z.letzterZustandMs > 500.0)
    {
        z.letzterZustandMs = jetzt;
        z.zustandHolen = true;
    }
    if (z.zustandHolen)
    {
        z.zustandHolen = false;
        std::string zustand = z.motor->zustand();
        std::lock_guard<std::mutex> sperre(e.textMutex);
        e.letzterZustand = std::move(zustand);
    }
    fehlerAusMotor();

    if (befehle.empty() && nachrichten.empty() && bloecke == 0)
    {
        std::unique_lock<std::mutex> sperre(e.weckMutex);
        e.weckBedingung.wait_for(sperre, std::chrono::milliseconds(z.offline ? 1 : 2),
                                 [this] { return e.geweckt || e.stopp.load(); });
        e.geweckt = false;
    }
}

void SeqArbeiter::fehlerAusMotor()
{
    if (z.motor->meldungsZahl() <= 0)
        return;
    std::string log = z.motor->meldungen();
    std::lock_guard<std::mutex> sperre(e.textMutex);
    e.letzterFehler = std::move(log);
}

void SeqArbeiter::pulsKorrigieren(std::vector<std::string>& n)
{
    if (n.size() < 3 || n[0] != "puls")
        return;
    if (!z.spielt || z.offline || !z.hatBlock || !(z.samplesProBeat > 0.0))
        return;
    const double voraus = z.uhrVoraus(uhrMs());
    // The delay word counts 1/480 quarter notes.
    n[2] = std::to_string(naechste(std::max(fuehrendeZahl(n[2]) - voraus * 480.0, 0.0)));
}

void SeqArbeiter::blockVerarbeiten(const BlockMeldung& r)
{
    z.sampleRate = r.sampleRate > 0.0 ? r.sampleRate : 48000.0;
    z.offline = r.offline;
    const double c = z.sampleRate * 60.0 / r.bpm;
    SeqMotor& motor = *z.motor;

    if (r.generation == z.generation)
    {
        if (r.spielt && z.spielt)
        {
            laufeBisPosition(r.stand);
            const double roh = (static_cast<double>(r.stand) - z.tempoStand) / z.samplesProBeat + z.tempoPpq;
            const double gefaltet = z.schleifeFalten(roh);
            const bool schleifeAnders = z.schleife != r.schleife || std::fabs(z.schleifeAnfang - r.schleifeAnfang) > 1e-9
                                        || std::fabs(z.schleifeEnde - r.schleifeEnde) > 1e-9;
            const bool tempoAnders = std::fabs(r.bpm - z.bpm) > 1e-9;
            if (std::fabs(r.ppq - gefaltet) > 1e-4 || tempoAnders || schleifeAnders)
            {
                // The unfolded line moves by the host's correction.
                z.tempoPpq = r.ppq - gefaltet + roh;
                z.tempoStand = static_cast<double>(r.stand);
                z.samplesProBeat = c;
                if (schleifeAnders)
                {
                    const double d = r.ppq - z.tempoPpq;
                    z.tempoPpq = r.ppq;
                    z.tick += naechste(d * 192.0);
                    z.schleifenPpq = r.ppq;
                    z.schleife = r.schleife;
                    z.schleifeAnfang = r.schleifeAnfang;
                    z.schleifeEnde = r.schleifeEnde;
                }
                if (tempoAnders)
                {
                    motor.setzeTempo(r.bpm);
                    z.bpm = r.bpm;
                }
            }
            if (r.taktZaehler != z.taktZaehler || r.taktNenner != z.taktNenner)
            {
                z.taktZaehler = r.taktZaehler;
                z.taktNenner = r.taktNenner;
                motor.nachricht("__zeit", zeitWorte(r.taktZaehler, r.taktNenner));
            }
        }
        else if (!r.spielt && std::fabs(r.bpm - z.bpm) > 1e-9)
        {
            z.bpm = r.bpm;
            motor.setzeTempo(z.bpm);
        }
        if (z.ersteAbfrage)
        {
            z.ersteAbfrage = false;
            leiter.busAbfrage();
        }
    }
    else
    {
        z.generation = r.generation;
        z.motorBezug = motor.stand();
        z.standBezug = r.stand;
        z.eingabeBis = r.stand;
        if (z.spielt)
        {
            if (r.spielt)
                motor.nachricht("panik", {});
            else
            {
                motor.nachricht("__run", {"0"});
                z.spielt = false;
            }
        }
        if (r.spielt)
        {
            if (!z.spielt)
            {
                motor.nachricht("__zeit", zeitWorte(r.taktZaehler, r.taktNenner));
                motor.setzeTempo(r.bpm);
                motor.nachricht("__run", {"1"});
                z.spielt = true;
            }
            z.taktZaehler = r.taktZaehler;
            z.taktNenner = r.taktNenner;
            z.bpm = r.bpm;
            z.samplesProBeat = c;
            z.tempoStand = static_cast<double>(r.stand);
            z.tempoPpq = z.schleifenPpq = r.ppq;
            z.schleife = r.schleife;
            z.schleifeAnfang = r.schleifeAnfang;
            z.schleifeEnde = r.schleifeEnde;
            z.tick = static_cast<int64_t>(std::ceil(r.ppq * 192.0 - 1e-6));
            if (z.folgt)
                z.abschnitt = -99;
        }
        ereignisseAusgeben();
        z.ersteAbfrage = false;
        leiter.busAbfrage();
    }

    // Run the script two blocks plus 12 ms ahead of the newest block's end.
    const int64_t voraus = 2 * static_cast<int64_t>(r.anzahl) + static_cast<int64_t>(0.012 * z.sampleRate);
    const int64_t ziel = r.stand + r.anzahl + voraus;
    z.ziel = std::max(z.ziel, ziel);
    if (z.ziel > ziel + static_cast<int64_t>(z.sampleRate))
        z.ziel = ziel;

    z.letzterBlock = r;
    z.hatBlock = true;
    z.letzterBlockMs = uhrMs();
}

void SeqArbeiter::midiEmpfangen(const BlockMeldung& r)
{
    if (r.generation != z.generation)
        return;
    if (z.motor->stand() < z.motorVonHost(static_cast<double>(r.stand)))
    {
        // Offline the message waits until the script stands at its sample, even when the
        // run there outlasts one pass's time budget (the audio side waits as well).
        bool erreicht = laufeBisPosition(r.stand);
        while (!erreicht && z.offline && !e.stopp.load())
        {
            const int64_t vorher = z.motor->stand(), tickVorher = z.tick;
            erreicht = laufeBisPosition(r.stand);
            if (z.motor->stand() == vorher && z.tick == tickVorher)
                break;   // a motor that does not move
        }
    }
    std::string tick = "-1";
    if (z.spielt)
    {
        const double p = z.schleifeFalten((static_cast<double>(r.stand) - z.tempoStand) / z.samplesProBeat + z.tempoPpq);
        tick = std::to_string(naechste(std::floor(p * 192.0 + 1e-6)));
    }
    for (int i = 0; i < r.midiLaenge && i < 3; ++i)
        z.motor->nachricht("midi", {std::to_string(r.midi[i]), tick});
}

bool SeqArbeiter::laufeBisPosition(int64_t s)
{
    SeqMotor& motor = *z.motor;
    const int64_t m = z.motorVonHost(static_cast<double>(s));
    const double t0 = uhrMs();
    bool abgebrochen = false;

    if (z.spielt)
    {
        bool erreicht = false;
        for (int n = 0; n < tickGrenze; ++n)
        {
            if ((n + 1) % 16 == 0 && (e.stopp.load() || uhrMs() - t0 > zeitBudgetMs))
            {
                abgebrochen = true;
                break;
            }
            const int64_t p = z.motorVonHost(z.hostVonTick(z.tick));
            // A tick whose notes go out at s or later waits: MIDI stamped at s is handed to
            // the script before that tick's step, as a key pressed on the step is meant.
            if (z.hostVonMotor(p) >= s)
            {
                erreicht = true;
                break;
            }
            if (motor.stand() < p)
                motor.laufeBis(p);
            leiter.abschnittVorschau(z.tick);
            motor.nachricht("__pos", {std::to_string(naechste(z.schleifeFalten(static_cast<double>(z.tick) / 192.0) * 192.0))});
            ++z.tick;
        }
        // Past the tick limit the motor must not run ahead of the unsent ticks.
        if (!erreicht)
            abgebrochen = true;
    }

    if (!abgebrochen)
    {
        const int64_t schritt = std::max<int64_t>(64, static_cast<int64_t>(z.sampleRate * 0.02));
        while (motor.stand() < m)
        {
            motor.laufeBis(std::min(motor.stand() + schritt, m));
            if (e.stopp.load() || uhrMs() - t0 > zeitBudgetMs)
            {
                abgebrochen = motor.stand() < m;
                break;
            }
        }
    }

    motor.editorAbfrage();
    if (!e.stopp.load())
        ereignisseAusgeben();
    return !abgebrochen && motor.stand() >= m;
}

void SeqArbeiter::ereignisseAusgeben()
{
    for (const SeqEreignis& ev : z.motor->nimmEreignisse())
    {
        AusgabeEreignis a;
        a.generation = z.generation;
        a.stand = z.hostVonMotor(ev.zeit);
        a.status = ev.status;
        a.daten1 = ev.daten1;
        a.daten2 = ev.daten2;
        a.laenge = ev.laenge;
        if (!e.ereignisFifo.schreiben(a))
            break;   // a full queue drops the rest of the batch
    }
}

void SeqArbeiter::parameterAbgleich(bool nachLaden)
{
    // A program chosen before the host's latest values is still in the queue: the values
    // wait for the next pass, after it, or the program would overwrite them.
    if (!nachLaden && e.programmeUnterwegs.load() > 0)
        return;
    for (int i = 0; i < e.parameterZahl(); ++i)
    {
        if (!nachLaden && e.offen[i].load(std::memory_order_relaxed) >= 1)
            continue;   // a script change is still on its way to the host
        // A value the page set comes in the queue, after the page's messages before it.
        if (!nachLaden && e.seitenOffen[i].load(std::memory_order_acquire) >= 1)
            continue;
        wertUebernehmen(i, e.anbindung.wert ? e.anbindung.wert(i) : 0.0f, nachLaden);
    }
}

void SeqArbeiter::wertUebernehmen(int i, float w, bool nachLaden)
{
    if (std::fabs(w - e.spiegel[i].load(std::memory_order_relaxed)) < 1e-6f)
        return;
    e.spiegel[i].store(w, std::memory_order_relaxed);
    z.motor->setzeParameter(e.parameterId(i), w);
    if (!nachLaden)
        z.programmGehalten = false;   // the host changed a value since the load
    if (i == folgIndex)
        z.abschnitt = -99;
}

void SeqArbeiter::programmAbgleich()
{
    int nummer = -1;
    std::string eigenerName;
    if (!z.motor->programmStand(nummer, eigenerName))
        return;
    if (z.programmGehalten)
    {
        if (nummer == z.gehaltenNummer && eigenerName == z.gehaltenName)
            return;
        z.programmGehalten = false;
    }
    e.programmMelden(nummer, eigenerName, z.ladung);
}

void SeqArbeiter::parameterRueckmeldung()
{
    const std::string text = z.motor->parameterJson();
    if (!vyxquib::json::tiefeErlaubt(text))
        return;
    const juce::var json = juce::JSON::parse(juce::String::fromUTF8(text.c_str(), static_cast<int>(text.size())));
    auto* objekt = json.getDynamicObject();
    if (objekt == nullptr || json.isArray())
        return;
    std::vector<ParamAenderung> liste;
    for (int i = 0; i < e.parameterZahl(); ++i)
    {
        const juce::Identifier id(juce::String::fromUTF8(e.parameterId(i)));
        if (!objekt->hasProperty(id))
            continue;
        const juce::var& v = objekt->getProperty(id);
        if (!(v.isBool() || v.isInt() || v.isInt64() || v.isDouble()))
            continue;
        float x = static_cast<float>(static_cast<double>(v));
        if (e.anbindung.runden)
            x = e.anbindung.runden(i, x);
        if (!(std::fabs(x - e.spiegel[i].load(std::memory_order_relaxed)) >= 1e-6f))
            continue;
        const float vorher = e.spiegel[i].exchange(x, std::memory_order_relaxed);
        e.offen[i].fetch_add(1, std::memory_order_relaxed);
        liste.push_back({i, x, z.ladung, vorher});
    }
    if (liste.empty())
        return;
    z.programmGehalten = false;   // the script changed a value since the load
    std::lock_guard<std::mutex> sperre(e.aenderungMutex);
    e.aenderungen.insert(e.aenderungen.end(), liste.begin(), liste.end());
}

void SeqArbeiter::nachEditorEmpfangen(const WertListe& werte)
{
    if (!e.editorOffen.load() || werte.size() < 3 || werte[1].istZahl)
        return;
    if (werte[1].text != "bild" && werte[1].text != "status")
        return;
    juce::Array<juce::var> liste;
    for (size_t i = 1; i < werte.size(); ++i)
        liste.add(alsVar(werte[i]));
    const juce::String text = juce::JSON::toString(
        juce::var(liste), juce::JSON::FormatOptions{}.withSpacing(juce::JSON::Spacing::none).withMaxDecimalPlaces(15));
    std::lock_guard<std::mutex> sperre(e.uiMutex);
    if (e.uiMeldungen.size() > 6000)
        e.uiMeldungen.pop_front();
    e.uiMeldungen.push_back(text);
}

void SeqArbeiter::nachBusEmpfangen(const WertListe& werte)
{
    if (werte.empty())
        return;
    const JsWert& erstes = werte.front();
    if (!erstes.istZahl && erstes.text == "frage")
        z.neuSenden = true;
    if (anschluss && !erstes.istZahl && taktfunk::istTaktNachricht(erstes.text))
    {
        std::vector<std::string> worte;
        worte.reserve(werte.size());
        for (const auto& w : werte)
            worte.push_back(w.alsText());
        anschluss->senden(worte);
    }
}

} // namespace vyxvst
