// The kernel's engine thread: builds the script context, serves the commands of the
// audio thread (fixed queue) and of other threads (bounded deque), drives the script's
// virtual time from the blocks, and turns the script's output into ring notes, bus words,
// parameter echoes and the page state.
#include <algorithm>
#include <cmath>
#include <limits>

#include "DunvekInstrument.h"
#include "DunvekTabellen.h"
#include "K_dunvek.h"
#include "gemeinsam/BusNachricht.h"
#include "gemeinsam/SkriptGruppe.h"
#include "modul/JsonText.h"
#include "modul/TextZahl.h"
#include "script/EingebetteteSkripte.h"
#include "script/JsKontext.h"
#include "script/Taktfunk.h"

namespace vyxvst
{
namespace
{
// Rounds halves away from zero, so the result is symmetric about zero: 2.5 gives 3 and -2.5 gives
// -3.
int64_t rundeWeg(double x) { return static_cast<int64_t>(x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5)); }

std::string eingebettet(const char* pfad) { return std::string(eingebettetesSkript(pfad)); }

// The script's sound bank, made from the engine's factory table: the same sounds in the
// same order, with the same names, groups and values, by parameter id.
const std::string& klangBankCode()
{
    // Built once, on the first call, and reused by each later context; the engine made here serves
    // as the source of names, ids and values and is gone when the text is done.
    static const std::string code = [] {
        auto engine = vyxquib::dunvekErzeugen();
        std::string s = "__PRESETS.klang=[";
        for (int i = 0; i < engine->presetAnzahl(); ++i)
        {
            const vyxquib::DunvekPreset* p = engine->presetInfo(i);
            s += i ? ",{\"g\":" : "{\"g\":";
            vyxquib::json::text(s, p->kategorie);
            s += ",\"n\":";
            vyxquib::json::text(s, p->name);
            s += ",\"w\":{";
            // A row ends at its count or at the first negative index, whichever comes first, so
            // the -1 end mark never reaches paramInfo().
            for (int j = 0; j < p->anzahl && p->werte[j].index >= 0; ++j)
            {
                s += j ? ",\"" : "\"";
                s += engine->paramInfo(p->werte[j].index)->id;
                s += "\":";
                vyxquib::json::zahl(s, p->werte[j].wert, 9);
            }
            s += "}}";
        }
        s += "];";
        return s;
    }();
    return code;
}
} // namespace

// The order of quellen is the load order in kontextAufbauen(), which puts the sound bank in right
// after the first entry. The calls need the vyxvst:: prefix: without it the name would find this
// member function, which takes no path.
DunvekSkripte DunvekSkripte::eingebettet()
{
    DunvekSkripte s;
    s.quellen = {{"presets_daten.js", vyxvst::eingebettet("/dunvek/presets_daten.js")},
                 {"logik_gebaut.js", vyxvst::eingebettet("/dunvek/logik_gebaut.js")},
                 {"dunvek_shim.js", vyxvst::eingebettet("/dunvek/dunvek_shim.js")}};
    s.seitenStand = vyxvst::eingebettet("/dunvek/seitenstand.js");
    return s;
}

// The queue is bounded: at befehlGrenze waiting commands a further one is dropped without notice
// to the caller. The notify comes after the lock is released, so the woken worker does not run
// straight into a held mutex.
void K_dunvek::befehlSchicken(SkriptBefehl b)
{
    {
        std::lock_guard<std::mutex> l(kernMutex);
        if (befehle.size() < befehlGrenze)
            befehle.push_back(std::move(b));
    }
    befehlCv.notify_one();
}

// Any thread may deliver here, the worker itself included. The test of abbau and the queueing
// happen under one hold of zustellMutex. befehlSchicken() then takes kernMutex, so the lock order
// is zustellMutex before kernMutex and a caller must hold neither.
void K_dunvek::nachrichtEmpfangen(std::vector<std::string> worte)
{
    std::lock_guard<std::mutex> tor(zustellMutex);
    if (abbau)
        return;
    // Done on arrival and not when the worker gets to the message, so time spent in the queue does
    // not enter the adjustment. It has to precede the move of worte below.
    if (!worte.empty() && worte[0] == "puls")
        uhr.pulsAnpassen(worte, vorlauf.load(), 48000.0);
    SkriptBefehl b;
    b.art = Nachricht;
    b.worte = std::move(worte);
    befehlSchicken(std::move(b));
}

// Counts what still sits in the two queues. Commands the worker has already swapped into its own
// deque, or is serving now, are not included, so 0 does not mean the worker is idle.
size_t K_dunvek::wartendeBefehle()
{
    std::lock_guard<std::mutex> l(kernMutex);
    return befehle.size() + audioBefehle.wartend();
}

namespace
{
std::string stauZeile(uint32_t bloecke)
{
    return "offline: the script had not caught up after 4 s (" + std::to_string(bloecke) + " block(s)); rendered with the notes at hand\n";
}
} // namespace

// The stall count is told as a difference: with stauZahl at 5 and gesehenerStau at 3 the line
// names 2 blocks. Both are read under kernMutex, under which meldungenUebernehmen() adds the line
// and moves gesehenerStau.
std::string K_dunvek::meldungen()
{
    std::lock_guard<std::mutex> l(kernMutex);
    // A stall is told at once: the worker takes it into its log only after the slow call.
    if (const uint32_t s = stauZahl.load(), g = gesehenerStau.load(); s != g)
        return meldungText + stauZeile(s - g);
    return meldungText;
}

void K_dunvek::rufe(const char* name, const std::vector<JsWert>& argumente)
{
    if (kontext)
        kontext->rufe(name, argumente);
}

// Collects new stall, note log and script messages into meldungText. Called by the worker after
// each audio command and each round, so it returns without touching kernMutex when there is
// nothing new.
void K_dunvek::meldungenUebernehmen()
{
    std::string neu;
    // Read once: the same value makes the text and is stored at the end, so a stall counted in
    // between is told next time and not skipped.
    const uint32_t stau = stauZahl.load(), gesehen = gesehenerStau.load();
    if (stau != gesehen)
        neu += stauZeile(stau - gesehen);
    if (const uint32_t v = protokollVerloren.load(); v != gesehenVerloren)
    {
        neu += "log: " + std::to_string(v - gesehenVerloren) + " note(s) not logged (log full or busy)\n";
        gesehenVerloren = v;
    }
    const bool ktx = kontext && kontext->meldungsZahl != gesehenMeldungen;
    if (neu.empty() && !ktx)
        return;
    std::lock_guard<std::mutex> l(kernMutex);
    if (ktx)
    {
        gesehenMeldungen = kontext->meldungsZahl;
        // The context's text replaces the stored one, so this must come before neu is appended;
        // the other way round the new lines would be overwritten.
        meldungText = kontext->meldungen;
    }
    meldungText += neu;
    gesehenerStau.store(stau);   // with the line, so meldungen() tells each stall once
    // Keeps the newest 4000 bytes: at 4100 the first 100 go.
    if (meldungText.size() > 4000)
        meldungText.erase(0, meldungText.size() - 4000);
}

// Replaces the script context and resets what the worker remembers about the old one. Used at
// thread start, on Neustart, and when a block lies before the script clock. The order matters:
// output hooks, shim, sources, page state, time zero, start values, then bang.
void K_dunvek::kontextAufbauen()
{
    auto neu = std::make_unique<JsKontext>(gruppe, 502, 1, 0);
    // Hooked up before any script is loaded, so notes and bus words sent while loading have
    // somewhere to go.
    neu->nachMidi = [this](int s, int a, int b) { midiVonSkript(s, a, b); };
    neu->nachBus = [this](const std::vector<JsWert>& w) { busVonSkript(w); };
    kontext = std::move(neu);
    gesehenMeldungen = 0;
    kontext->ladeShim();
    bool erstes = true;
    for (const auto& [name, code] : skripte.quellen)
    {
        if (code.empty())
            kontext->melde("laden " + name + ": no script in this build");
        else
            kontext->laden(code.data(), code.size(), name.c_str());
        if (erstes)
        {
            // The bank assigns into __PRESETS, so it can run only after the first source and goes
            // in before the later ones.
            if (skripte.klangBank)
                kontext->auswerten(klangBankCode().c_str());
            kontext->setzeZahl("__rs", 1);
            erstes = false;
        }
    }
    if (!skripte.seitenStand.empty())
        kontext->auswerten(skripte.seitenStand.c_str());
    kontext->setzeZahl("__now", 0);
    kontext->auswerten("if (typeof __startwerte === 'function') __startwerte();");
    rufe("bang", {});
    // NaN is unequal to every value, itself included, so the next parameterAbgleich() sends all
    // its rows to the new script.
    letzteWerte.fill(std::numeric_limits<float>::quiet_NaN());
    laeuftGemeldet = false;
    letzterTick = -1;
    // Far enough back that the first block refreshes the page state: 0 + 1000000 is past the 2400
    // samples asked for.
    letzteAnzeige = -1000000;
    skriptUhr = 0;
    // A new script knows no leader: it hears the announced one before its next block, as
    // the answer to its own question would bring it only 400 ms later.
    for (const BusNachricht& m : leiterAnsage.meldung())
        nachrichtEmpfangen(m);
}

// Runs the script's due timers up to sample position ziel, one due time after the other. skriptUhr
// is moved before each step because midiVonSkript() stamps notes with it; one single run to ziel
// would give them all the same time.
void K_dunvek::laufeBis(int64_t ziel)
{
    // The step limit ends the loop when timers keep re-arming themselves without delay.
    for (int i = 0; i < 100000 && kontext; ++i)
    {
        const double t = kontext->naechste();
        // Timer times are milliseconds and a negative one ends the loop. The target is converted
        // at 48 kHz: 28800 samples are 600 ms.
        if (t < 0 || t > static_cast<double>(ziel) * 1000.0 / 48000.0)
            break;
        // 48 samples per millisecond, so 12.5 ms becomes 600. The max keeps the clock from running
        // back when a timer is overdue.
        skriptUhr = std::max(skriptUhr, rundeWeg(t * 48.0));
        kontext->laufeBis(t, 1);
    }
    // The clock reaches ziel even if no timer was due or the step limit ended the loop.
    skriptUhr = std::max(skriptUhr, ziel);
    if (kontext)
        kontext->setzeZahl("__now", static_cast<double>(skriptUhr) * 1000.0 / 48000.0);
}

// Tells the script which rows changed since the last call. The worker runs it before each command,
// so a command meets current values. The last script row is left out here, as it is in
// echoAbholen().
void K_dunvek::parameterAbgleich()
{
    const DunvekTabellen& t = dunvekTabellen();
    for (int i = 0; i < skriptParameter - 1; ++i)
    {
        const float v = skriptWerte[static_cast<size_t>(i)].load(std::memory_order_relaxed);
        const float alt = letzteWerte[static_cast<size_t>(i)];
        if (v == alt)
            continue;
        letzteWerte[static_cast<size_t>(i)] = v;
        rufe("p", {JsWert(t.skriptIds[static_cast<size_t>(i)]), JsWert(static_cast<double>(v))});
    }
}

// Fetches the parameter writes the script has made and passes them to the host. The text is
// scanned for pairs of quoted id and number: in [["y_cut",0.5]] the id is y_cut and the text
// between comma and bracket is 0.5. A pair whose number cannot be read is skipped.
void K_dunvek::echoAbholen()
{
    if (!kontext)
        return;
    const std::string s = kontext->auswerten("__echoHole()");
    const DunvekTabellen& t = dunvekTabellen();
    size_t pos = 0;
    while ((pos = s.find("[\"", pos)) != std::string::npos)
    {
        const size_t a = pos + 2, e = s.find('"', a);
        if (e == std::string::npos)
            break;
        const std::string id = s.substr(a, e - a);
        // Moved past the id at once, so the continue statements below still advance the search.
        pos = e;
        const size_t komma = s.find(',', e);
        if (komma == std::string::npos)
            break;
        const size_t ende = s.find_first_of("]", komma);
        float v = 0;
        if (!vyxquib::zahlLesen(std::string_view(s).substr(komma + 1, ende == std::string::npos ? std::string::npos : ende - komma - 1), v))
            continue;
        if (auto it = t.skriptIndex.find(id); it != t.skriptIndex.end())
        {
            if (it->second == skriptParameter - 1)
                continue;
            skriptWerte[static_cast<size_t>(it->second)].store(v);
            // Noted as already known, else parameterAbgleich() would send the script its own value
            // back.
            letzteWerte[static_cast<size_t>(it->second)] = v;
            // Script rows follow the sound rows in the host's numbering, hence the offset; sound
            // rows below are passed on with their own index.
            if (parameterEcho)
                parameterEcho(it->second + klangParameter, v);
        }
        else if (auto k = t.klangIndex.find(id); k != t.klangIndex.end())
        {
            if (parameterEcho)
                parameterEcho(k->second, v);
        }
    }
}

// Called from inside script runs, so skriptUhr is the time of the timer or tick being served.
// Handles pitch bend, note on and note off; other status bytes are ignored.
void K_dunvek::midiVonSkript(int status, int d1, int d2)
{
    const int art = status & 0xF0;
    if (art == 0xE0)
    {
        // The 14 bits are centred on 8192 and scaled to +-48: d2 = 96, d1 = 0 gives 12288, so 4096
        // / 8192 * 48 = 24. The value waits per channel for the next note on, so a bend must be
        // sent before its note.
        kanalBend[static_cast<size_t>(status & 15)] = static_cast<float>((((d2 & 127) * 128 | (d1 & 127)) - 8192) / 8192.0 * 48.0);
        return;
    }
    if (art != 0x80 && art != 0x90)
        return;
    // The two counters run freely and their unsigned difference is the fill level, which stays
    // right across wrap-around. With the ring full the note is dropped.
    const uint32_t w = ringSchreib.load(std::memory_order_relaxed);
    if (w - ringLese.load(std::memory_order_acquire) >= ringGroesse)
        return;
    // The mask replaces a modulo and needs ringGroesse to be a power of two.
    RingNote& r = notenRing[w & (ringGroesse - 1)];
    r.zeit = skriptUhr;
    r.ereignis = {};
    r.ereignis.zeit = skriptUhr;
    // A note on with velocity 0 counts as a note off, as usual in MIDI.
    r.ereignis.typ = art == 0x90 && d2 > 0 ? 1 : 0;
    r.ereignis.a = static_cast<uint8_t>(d1 & 0xFF);
    r.ereignis.b = static_cast<uint8_t>(d2 & 0xFF);
    r.ereignis.kanal = static_cast<uint8_t>(status & 15);
    r.ereignis.wert = r.ereignis.typ == 1 ? kanalBend[static_cast<size_t>(status & 15)] : 0.0f;
    // Published last, with release: a reader that sees the new count also sees the filled slot.
    ringSchreib.store(w + 1, std::memory_order_release);
}

void K_dunvek::busVonSkript(const std::vector<JsWert>& werte)
{
    if (werte.empty() || werte[0].istZahl)
        return;
    const std::string& art = werte[0].text;
    if (taktfunk::istTaktNachricht(art))
    {
        taktfunk::Nachricht n;
        for (const JsWert& w : werte)
            n.push_back(w.alsText());
        // The shared pointer is copied under the lock and used outside it, so the connection stays
        // alive during senden() without anschlussMutex being held.
        std::shared_ptr<taktfunk::Anschluss> a;
        {
            std::lock_guard<std::mutex> l(anschlussMutex);
            a = anschluss;
        }
        if (a)
            a->senden(n);
    }
    if (art == "frage")
        for (const BusNachricht& m : leiterAnsage.meldung())
            nachrichtEmpfangen(m);
}

// Queues leader messages like any others; they reach the script when the worker next empties the
// command queue.
void K_dunvek::leiterPruefen()
{
    for (BusNachricht& m : leiterAnsage.pruefen(leiterPost))
        nachrichtEmpfangen(std::move(m));
}

// Brings the script through one audio block: rebuild if time went back, tempo, run state, ticks
// with the timers between them, the rest of the block, then page state and progress.
void K_dunvek::blockBedienen(const AudioBefehl& b)
{
    // The script's time cannot go backwards, so an earlier position needs a fresh context.
    // Adjoining blocks do not trigger this: a block of 512 from 0 leaves the clock at 512, where
    // the next one starts.
    if (b.position < skriptUhr)
        kontextAufbauen();
    if (b.bpm > 0)
        rufe("tempo", {JsWert(b.bpm)});
    const bool gate = skriptWerte[192].load(std::memory_order_relaxed) > 0.5f && b.laeuft;
    if (gate != laeuftGemeldet)
    {
        if (gate)
            rufe("run", {JsWert(1)});
        else
        {
            rufe("run", {JsWert(0)});
            rufe("panik", {});
            panikMerker.store(1);
        }
        laeuftGemeldet = gate;
        letzterTick = -1;
    }
    if (gate && b.bpm > 0)
    {
        // Song position in ticks, 192 to the quarter note.
        const double u = b.ppq * 192.0;
        // A last tick two or more ahead of the block means the song jumped back, so counting
        // restarts at the block's first tick. One tick ahead is tolerated, so that tick is not
        // sent twice.
        if (static_cast<double>(letzterTick) >= u + 2 || static_cast<double>(letzterTick) < u - 4800)
            letzterTick = static_cast<int64_t>(std::ceil(u)) - 1;
        // End of the block in ticks, exclusive. 512 samples at 120 bpm are 4.096 ticks: from 0 the
        // block sends ticks 0 to 4, and the next starts with 5.
        const double e = (b.anzahl / 48000.0 * b.bpm / 60.0 + b.ppq) * 192.0;
        // Starting no earlier than the block's first tick means ticks skipped by a forward jump
        // are not made up.
        for (int64_t v = std::max<int64_t>(letzterTick + 1, static_cast<int64_t>(std::ceil(u))); static_cast<double>(v) < e; ++v)
        {
            // Timers before the tick run first, and the clock then stands on the tick's sample, so
            // notes sent from pos get that time. At 120 bpm a tick is 125 samples, so tick 3 from
            // 0 falls on 375.
            laufeBis(b.position + rundeWeg((static_cast<double>(v) - u) / 192.0 * 60.0 / b.bpm * 48000.0));
            rufe("pos", {JsWert(static_cast<double>(v))});
            letzterTick = v;
        }
    }
    laufeBis(b.position + b.anzahl);
    // At most one page refresh per 2400 samples of script time, which is 50 ms.
    if (skriptUhr - letzteAnzeige >= 2400 && kontext)
    {
        letzteAnzeige = skriptUhr;
        std::string a = kontext->auswerten("__anz()");
        if (!a.empty())
        {
            std::lock_guard<std::mutex> l(kernMutex);
            anzeigeText = std::move(a);
        }
        echoAbholen();
    }
    {
        // Stored under kernMutex so that a thread testing the position under that mutex cannot
        // miss the notify between its test and its wait.
        std::lock_guard<std::mutex> l(kernMutex);
        motorPosition.store(skriptUhr);
    }
    fortschrittCv.notify_all();
}

// Serves one command from another thread. laufeBis(skriptUhr) runs timers already due without
// moving time on, and the echo afterwards picks up parameter writes the command caused.
void K_dunvek::befehlBedienen(const SkriptBefehl& b)
{
    auto werteAus = [](const std::vector<std::string>& worte) { return worteAlsJsWerte(worte); };
    switch (b.art)
    {
    case PresetWahl:
        rufe("pwahl", {JsWert(b.anzahl)});
        laufeBis(skriptUhr);
        echoAbholen();
        break;
    case Nachricht:
    {
        if (!b.worte.empty())
        {
            std::vector<JsWert> w = werteAus(b.worte);
            // The first word names the message, so it is handed over as text even if the
            // conversion made it a number.
            w[0] = JsWert(w[0].alsText());
            rufe("fronwy", w);
        }
        laufeBis(skriptUhr);
        echoAbholen();
        break;
    }
    case Aufruf:
        rufe(b.funktion.c_str(), werteAus(b.worte));
        laufeBis(skriptUhr);
        echoAbholen();
        break;
    default:
        break;
    }
    // A page command shows at the next poll even while no blocks run.
    if ((b.art == PresetWahl || b.art == Aufruf) && kontext)
    {
        std::string a = kontext->auswerten("__anz()");
        if (!a.empty())
        {
            std::lock_guard<std::mutex> l(kernMutex);
            anzeigeText = std::move(a);
        }
    }
}

// Body of the worker thread, which creates the script group, uses it and releases it. Commands of
// other threads are served before those of the audio queue, and again before each audio command.
void K_dunvek::arbeit()
{
    gruppe = begrenzteSkriptGruppe(skriptZeitGrenze);
    letzteWerte.fill(std::numeric_limits<float>::quiet_NaN());
    kanalBend.fill(0.0f);
    frist.bauBeginnt();
    kontextAufbauen();
    // Pre-roll of 600 ms, inside the same time allowance as the build.
    laufeBis(28800);
    frist.bauFertig();
    // The pre-roll's parameter writes wait in the script for the first command: the host
    // sets parameterEcho only after the kernel is made, and a command is the hand-over.
    meldungenUebernehmen();
    std::deque<SkriptBefehl> eingang;
    for (;;)
    {
        {
            std::unique_lock<std::mutex> l(kernMutex);
            // Sleeps 1 ms at most, so audio commands queued without a notify are still found and
            // the leader is checked while nothing else happens.
            if (!beenden && befehle.empty() && audioBefehle.wartend() == 0)
                befehlCv.wait_for(l, std::chrono::milliseconds(1));
            if (beenden)
                break;
            // Takes the whole queue in one swap, so the script runs without kernMutex; its calls
            // can lead back into befehlSchicken(), which locks it.
            eingang.swap(befehle);
        }
        leiterPruefen();
        while (!eingang.empty())
        {
            SkriptBefehl b = std::move(eingang.front());
            eingang.pop_front();
            parameterAbgleich();
            befehlBedienen(b);
            // Messages the script's answers queued (a replayed leader pair) follow at once.
            if (eingang.empty())
            {
                std::lock_guard<std::mutex> l(kernMutex);
                eingang.swap(befehle);
            }
        }
        AudioBefehl a;
        while (audioBefehle.lesen(a))
        {
            leiterPruefen();
            {
                // A message that arrived meanwhile is served before the next block.
                std::lock_guard<std::mutex> l(kernMutex);
                // Going away: blocks a slow script still owes are not played out first.
                if (beenden)
                    break;
                eingang.swap(befehle);
            }
            while (!eingang.empty())
            {
                SkriptBefehl b = std::move(eingang.front());
                eingang.pop_front();
                parameterAbgleich();
                befehlBedienen(b);
            }
            parameterAbgleich();
            switch (a.art)
            {
            case Block: blockBedienen(a); break;
            case NoteEin:
                // The command's general fields serve as carriers here: three values go to the
                // script in this fixed order, one call each.
                rufe("msg_int", {JsWert(a.anzahl)});
                rufe("msg_int", {JsWert(static_cast<double>(a.position))});
                rufe("msg_int", {JsWert(a.bpm)});
                break;
            case Panik:
                rufe("panik", {});
                laufeBis(skriptUhr);
                break;
            case Neustart:
            {
                frist.bauBeginnt();
                kontextAufbauen();
                frist.bauFertig();
                {
                    // Position 0 matches the clock after the rebuild. The max keeps neustartIst
                    // from falling when a smaller number arrives later.
                    std::lock_guard<std::mutex> l(kernMutex);
                    motorPosition.store(0);
                    neustartIst.store(std::max(neustartIst.load(), a.position));
                }
                fortschrittCv.notify_all();
                break;
            }
            default: break;
            }
            // Blocks may keep coming while the script is slow: its log follows each one.
            meldungenUebernehmen();
        }
        meldungenUebernehmen();
    }
    // The context goes before the group it was made in, and both on the thread that used them.
    kontext.reset();
    if (gruppe)
        JSContextGroupRelease(gruppe);
    gruppe = nullptr;
}

} // namespace vyxvst
