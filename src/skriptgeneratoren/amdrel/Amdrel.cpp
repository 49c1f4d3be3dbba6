/*
 * Runs up to eight script slots on one clock of 48000 samples per second and hands one slot's
 * notes, picture and output words to callbacks. Calls for notes, parameters, presets and bus words
 * queue a command and run laufeBis, which carries out the queue, settles start or stop from the
 * last transport block and lets planer run timers and ticks in time order. MIDI sent by a script
 * goes into its slot's ring with a stamp, and notenHolen takes it out by time. Raising a slot's
 * generation voids its stored notes and has the sounding ones released.
 */
#include "Amdrel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "AmdrelDaten.h"
#include "gemeinsam/BusNachricht.h"
#include "gemeinsam/SkriptGruppe.h"
#include "modul/TextZahl.h"
#include "script/EingebetteteSkripte.h"
#include "script/JsKontext.h"

namespace vyxquib
{
using vyxvst::JsKontext;
using vyxvst::JsWert;

namespace
{
// The constructor clamps its slot number to a literal 7, so that limit has to change along with
// this one.
constexpr int platzZahl = 8;
// Must stay a power of two, because positions are masked with ringGroesse - 1: position 8200 lands
// in cell 8.
constexpr int ringGroesse = 8192;
constexpr size_t ausgabeGrenze = 1048576;

std::string zahl10g(double x)
{
    char puffer[40];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::general, 10);
    return std::string(puffer, r.ptr);
}

// One event on its way from script to host, timed in samples. bend is in semitones, already scaled
// by the channel's bend range; a note-off recorded from a script carries 0.
struct PlatzNote
{
    int64_t zeit = 0;
    uint8_t an = 0;   // 1 note-on, 0 note-off, 2 bend of a sounding channel
    uint8_t taste = 0;
    uint8_t staerke = 0;
    uint8_t kanal = 0;
    float bend = 0.0f;
};

// Carried out by ausfuehren at the start of the next run. art picks the case there and decides
// which fields count: a preset uses a, MIDI uses a, b and c for its three bytes, a parameter uses
// name and wert, a start uses zeit.
struct Befehl
{
    int art = 0;
    int spur = 0;
    int a = 0, b = 0, c = 0;
    double wert = 0.0;
    std::string name;
    std::vector<std::string> worte;
    int64_t zeit = 0;
};

struct Transportblock
{
    double tempo = 120.0;
    int32_t zaehler = 4;
    int32_t nenner = 4;
    uint8_t laeuft = 0;
    int64_t zeit = 0;
};
} // namespace

// One script context with its note ring and MIDI state. The run writes the ring and notenHolen
// empties it; generation and stempel decide which entries still count.
struct AmdrelPlatz
{
    bool belegt = false;
    std::atomic<int32_t> generation{0};
    std::array<std::pair<PlatzNote, int32_t>, ringGroesse> ring{};
    // Both count upward and are masked only on access, so their difference is the fill level and
    // equal values mean empty.
    int32_t schreib = 0, lese = 0;
    int32_t gefegtGeneration = 0;
    int64_t abgeholtBis = 0;
    // Counts per key what notenHolen has handed out, so a release sweep knows which keys the
    // receiver still holds. tastenZahl instead counts what the script has sent, per channel.
    std::array<uint8_t, 128> klingt{};
    std::array<uint8_t, 128> klingtKanal{};
    std::array<float, 128> klingtBend{};
    // Next key of the release sweep; 128 means that no sweep is pending.
    int fegeIndex = 128;
    // Written beside each recorded note. A stop raises generation at once but this value only in
    // the next run, so notes recorded in between keep the old stamp and are dropped.
    int32_t stempel = 0;
    std::unique_ptr<JsKontext> kontext;
    // Cached due time of the script's next timer in milliseconds: -2 means the context must be
    // asked again, another negative value means nothing is due.
    double naechsteMs = -2.0;
    std::array<int, 16> bendWert{};
    std::array<double, 16> bendBereich{};
    std::array<int, 16> rpnMsb{}, rpnLsb{}, grob{};
    std::array<std::array<uint16_t, 128>, 16> tastenZahl{};
    std::unordered_map<std::string, double> werte;
    std::mutex werteSperre;

    void kanaeleZuruecksetzen()
    {
        // 8192 is the centre of the 14-bit bend. Selecting parameter 127/127 means none in MIDI,
        // so data entry has no effect until the script selects 0/0, the bend range.
        bendWert.fill(8192);
        bendBereich.fill(48.0);
        rpnMsb.fill(127);
        rpnLsb.fill(127);
        grob.fill(48);
        for (auto& k : tastenZahl)
            k.fill(0);
    }
};

// Owns the slots, the command queue and the clock. jetzt is the run's current sample and never
// moves back, which keeps the notes in each ring in time order.
struct Amdrel::Impl
{
    std::array<AmdrelPlatz, platzZahl> plaetze;
    JSContextGroupRef gruppe = nullptr;
    double geraetId = 0.0;

    // Transport block under a sequence counter: written by transportMelden, copied by laufeBis.
    std::atomic<uint32_t> sequenz{0};
    Transportblock block;
    // Kept by transportMelden to recognise the change from running to stopped.
    bool gemeldetLaeuft = false;
    // A count instead of a flag: a stop followed by a start before the next run leaves the block
    // at running, yet the changed count still shows the stop.
    std::atomic<int32_t> stoppZaehler{0};
    int32_t stoppGesehen = 0;

    std::mutex befehlSperre;
    std::deque<Befehl> befehle;
    std::mutex platzSperre;
    std::array<uint8_t, platzZahl> vergeben{};

    bool laeuftIntern = false, startOffen = false, stoppOffen = false, startZeitGegeben = false;
    // anker is the sample at which schlaege beats had passed; tick is the next one to send, 192 to
    // the beat.
    int64_t startZeit = 0, anker = 0, tick = 0, jetzt = 0;
    double schlaege = 0.0, tempo = 120.0;
    int zaehler = 4, nenner = 4;
    // While this is set, aufzeichnen drops whatever the scripts send.
    bool schliesst = false;

    std::mutex ausgabeSperre;
    std::string ausgabeText;
    // Words one slot has sent to the others, held back until no script call is active, so that a
    // script is not entered while another is still inside a call.
    std::deque<std::pair<int, std::vector<JsWert>>> zwischen;
    int tiefe = 0;

    std::vector<AmdrelParam> params;
    std::vector<std::string> presetNamen, presetZweite, skalenNamen;
    std::string meldungen;

    Impl()
    {
        gruppe = vyxvst::begrenzteSkriptGruppe();
        for (auto& p : plaetze)
            p.kanaeleZuruecksetzen();
    }

    ~Impl()
    {
        // The contexts live in the group, so they have to go before it is released.
        for (auto& p : plaetze)
            p.kontext.reset();
        if (gruppe)
            JSContextGroupRelease(gruppe);
    }

    void melde(const std::string& t)
    {
        // Tested before appending, so the last message may carry the text past 4000 characters.
        if (meldungen.size() < 4000)
            meldungen += t + "\n";
    }

    // The order matters: the data becomes the global __AMDREL and the numbers are set before the
    // main script runs, and __startwerte is called once both scripts are loaded. A false return
    // leaves a partly filled context, which the callers discard.
    bool skriptLaden(JsKontext& k, int spurNr)
    {
        const std::string_view daten = amdrelDaten();
        const std::string_view skript = vyxvst::eingebettetesSkript("/amdrel/amdrel.js");
        const std::string_view shim = vyxvst::eingebettetesSkript("/amdrel/amdrel_shim.js");
        if (daten.empty() || skript.empty() || shim.empty())
        {
            k.melde("laden amdrel: no script in this build");
            return false;
        }
        std::string d = "var __AMDREL = ";
        d.append(daten.data(), daten.size());
        d += ";";
        if (!k.laden(d.data(), d.size(), "amdrel_daten.json") || !k.ladeShim())
            return false;
        // Differs from slot to slot: slot 0 gets 3 * 123457 + 87109 = 457480, slot 1 gets 580937.
        k.setzeZahl("__rs", (spurNr + 3) * 123457.0 + 87109.0);
        k.setzeZahl("__spur", spurNr >= 100 ? 0 : spurNr);
        k.setzeZahl("__geraetId", geraetId);
        if (!k.laden(skript.data(), skript.size(), "amdrel.js") || !k.laden(shim.data(), shim.size(), "amdrel_shim.js"))
            return false;
        k.rufe("__startwerte", {});
        return true;
    }

    // Loads the script into a temporary context and reads parameters, presets and scale names out
    // as tab and line separated text. It has to run before a slot is opened, because oeffnen
    // clamps the preset number by presetNamen.
    void presetListe()
    {
        JsKontext k(gruppe, 101, 1, 0);
        k.nachMeldung = [this](const std::string& t) { melde(t); };
        if (!skriptLaden(k, 0))
            return;
        for (const auto& zeile : vyxvst::teileText(k.auswerten("__AMDREL.params.map(function(q){return [q.id,q.name,q.min,q.max,"
                                                    "q.start,q.typ,(q.enum||[]).join('|')].join('\\t');}).join('\\n')"),
                                        '\n'))
        {
            const auto f = vyxvst::teileText(zeile, '\t');
            // The seventh field, the choices of a selector, may be missing; the first six may not.
            if (f.size() < 6)
                continue;
            AmdrelParam p;
            p.id = f[0];
            p.name = f[1];
            p.min = std::atof(f[2].c_str());
            p.max = std::atof(f[3].c_str());
            p.start = std::atof(f[4].c_str());
            p.typ = std::atoi(f[5].c_str());
            if (f.size() > 6 && !f[6].empty())
                p.werte = vyxvst::teileText(f[6], '|');
            params.push_back(std::move(p));
        }
        k.rufe("bang", {});
        const std::string liste = k.auswerten("presetListe().map(function(x){return x.n+'\\t'+x.b;}).join('\\n')");
        if (!liste.empty())
            for (const auto& zeile : vyxvst::teileText(liste, '\n'))
            {
                const auto f = vyxvst::teileText(zeile, '\t');
                presetNamen.push_back(f[0]);
                presetZweite.push_back(f.size() > 1 ? f[1] : "");
            }
        const std::string namen = k.auswerten("__AMDREL.skalen.skalen.map(function(s){return s.n;}).join('\\n')");
        if (!namen.empty())
            skalenNamen = vyxvst::teileText(namen, '\n');
    }

    // Takes the lowest free slot, or returns -1 when all are taken. The script is not loaded here
    // but by the queued command, in the next run. preset -1 leaves the script's own start state.
    int platzNehmen(int preset)
    {
        std::lock_guard<std::mutex> l(platzSperre);
        for (int i = 0; i < platzZahl; ++i)
            if (!vergeben[static_cast<size_t>(i)])
            {
                vergeben[static_cast<size_t>(i)] = 1;
                Befehl b;
                b.art = 0;
                b.spur = i;
                b.a = preset;
                befehl(std::move(b));
                return i;
            }
        return -1;
    }

    void platzFreigeben(int i)
    {
        // Queued before the slot is marked free, so the open command of a later taker always
        // stands behind this close.
        Befehl b;
        b.art = 1;
        b.spur = i;
        befehl(std::move(b));
        std::lock_guard<std::mutex> l(platzSperre);
        if (i >= 0 && i < platzZahl)
            vergeben[static_cast<size_t>(i)] = 0;
    }

    void befehl(Befehl b)
    {
        std::lock_guard<std::mutex> l(befehlSperre);
        befehle.push_back(std::move(b));
    }

    void transportMelden(const Transportblock& b)
    {
        // The counter is odd while block is being written, which makes blockLesen wait. This needs
        // one writer at a time: a second would make the count even in the middle of a write.
        sequenz.fetch_add(1, std::memory_order_acq_rel);
        block = b;
        sequenz.fetch_add(1, std::memory_order_acq_rel);
        // Only the change from running to stopped voids notes; repeated stopped reports leave the
        // generations alone.
        if (gemeldetLaeuft && !b.laeuft)
        {
            for (auto& p : plaetze)
                p.generation.fetch_add(1);
            stoppZaehler.fetch_add(1);
        }
        gemeldetLaeuft = b.laeuft != 0;
    }

    // Stops without waiting for a transport report. The generations void the stored notes at once,
    // and command 7 keeps laufeBis from starting again while the block still says running.
    void stoppen()
    {
        for (auto& p : plaetze)
            p.generation.fetch_add(1);
        stoppZaehler.fetch_add(1);
        Befehl b;
        b.art = 7;
        befehl(std::move(b));
    }

    Transportblock blockLesen()
    {
        for (;;)
        {
            const uint32_t a = sequenz.load(std::memory_order_acquire);
            if (a & 1u)
                continue;
            Transportblock b = block;
            // An unchanged counter proves that no write began during the copy; otherwise the copy
            // is thrown away and read again.
            if (sequenz.load(std::memory_order_acquire) == a)
                return b;
        }
    }

    bool offen(int i) const { return plaetze[static_cast<size_t>(i)].belegt && plaetze[static_cast<size_t>(i)].kontext; }

    // Calls a script function at the current time, 48 samples to the millisecond. The call may set
    // or clear timers, so the cached due time is dropped. Messages for other slots go out only
    // when the outermost call has returned.
    void rufe(int i, const char* name, const std::vector<JsWert>& argumente)
    {
        auto& p = plaetze[static_cast<size_t>(i)];
        if (!p.kontext)
            return;
        p.kontext->setzeZahl("__now", static_cast<double>(jetzt) / 48.0);
        ++tiefe;
        p.kontext->rufe(name, argumente);
        p.naechsteMs = -2.0;
        --tiefe;
        if (tiefe == 0)
            zwischenZustellen();
    }

    void zwischenZustellen()
    {
        while (!zwischen.empty())
        {
            // Taken off the queue before delivery, because rufe at depth zero comes back here and
            // drains the same queue. The sender does not get its own words.
            auto m = std::move(zwischen.front());
            zwischen.pop_front();
            for (int i = 0; i < platzZahl; ++i)
                if (i != m.first && offen(i))
                    rufe(i, "fronwy", m.second);
        }
    }

    // Copies the parameter values out of the script so that parameterWert need not enter it. The
    // map is built outside the lock and swapped in, which keeps the lock short.
    void schnappschuss(int i)
    {
        auto& p = plaetze[static_cast<size_t>(i)];
        if (!p.kontext)
            return;
        const std::string t =
            p.kontext->auswerten("KONFIG.params.map(function(k){return k+'\\t'+pv(k,0);}).join('\\n')");
        std::unordered_map<std::string, double> m;
        for (const auto& zeile : vyxvst::teileText(t, '\n'))
        {
            const size_t tab = zeile.find('\t');
            if (tab != std::string::npos)
                m[zeile.substr(0, tab)] = std::atof(zeile.c_str() + tab + 1);
        }
        std::lock_guard<std::mutex> l(p.werteSperre);
        p.werte.swap(m);
    }

    // Falls back to the parameter's start value while the snapshot lacks the name, and to 0 for an
    // unknown one.
    double parameterWert(int i, const std::string& name)
    {
        auto& p = plaetze[static_cast<size_t>(i)];
        {
            std::lock_guard<std::mutex> l(p.werteSperre);
            const auto it = p.werte.find(name);
            if (it != p.werte.end())
                return it->second;
        }
        for (const auto& q : params)
            if (q.id == name)
                return q.start;
        return 0.0;
    }

    void aufzeichnen(int i, const PlatzNote& n)
    {
        auto& p = plaetze[static_cast<size_t>(i)];
        // A full ring drops the new note and keeps the older ones.
        if (schliesst || p.schreib - p.lese >= ringGroesse)
            return;
        p.ring[static_cast<size_t>(p.schreib & (ringGroesse - 1))] = {n, p.stempel};
        ++p.schreib;
    }

    // Follows the channel state of the script's MIDI stream and records notes with the bend
    // already in semitones, so the receiver need not know the bend range.
    void midiVonSkript(int i, int status, int d1, int d2)
    {
        auto& p = plaetze[static_cast<size_t>(i)];
        const int ch = status & 0x0F;
        const size_t c = static_cast<size_t>(ch);
        switch (status & 0xF0)
        {
        case 0xB0:
            // Controllers 101 and 100 select a parameter, 6 and 38 set its value. For 0/0 that is
            // the bend range in semitones and cents: 48 and then 50 give 48.5. Controller 123
            // records one note-off for each note-on still counted on the channel.
            if (d1 == 101)
                p.rpnMsb[c] = d2;
            else if (d1 == 100)
                p.rpnLsb[c] = d2;
            else if (d1 == 6 && p.rpnMsb[c] == 0 && p.rpnLsb[c] == 0)
                p.grob[c] = d2, p.bendBereich[c] = d2;
            else if (d1 == 38 && p.rpnMsb[c] == 0 && p.rpnLsb[c] == 0)
                p.bendBereich[c] = p.grob[c] + d2 / 100.0;
            else if (d1 == 123 && !schliesst)
                for (int k = 0; k < 128; ++k)
                    for (auto& z = p.tastenZahl[c][static_cast<size_t>(k)]; z > 0; --z)
                        aufzeichnen(i, {jetzt, 0, static_cast<uint8_t>(k), 0, static_cast<uint8_t>(ch), 0.0f});
            break;
        case 0xE0: {
            // Seven low bits in d1, seven high bits in d2: d1 0 and d2 96 make 12288, which at a
            // range of 48 is 4096 / 8192 * 48 = 24 semitones up.
            p.bendWert[c] = ((d2 & 0x7F) << 7) | (d1 & 0x7F);
            // A bend on a channel whose note sounds (a slide) travels on its own.
            bool klingt = false;
            for (const auto z : p.tastenZahl[c])
                klingt = klingt || z > 0;
            if (klingt)
                aufzeichnen(i, {jetzt, 2, 0, 0, static_cast<uint8_t>(ch),
                                static_cast<float>((p.bendWert[c] - 8192) / 8192.0 * p.bendBereich[c])});
            break;
        }
        case 0x80:
        case 0x90: {
            const int taste = std::clamp(d1, 0, 127);
            auto& z = p.tastenZahl[c][static_cast<size_t>(taste)];
            // By the MIDI standard a note-on with velocity 0 is a note-off, so it takes the other
            // branch.
            if ((status & 0xF0) == 0x90 && d2 > 0)
            {
                const float bend = static_cast<float>((p.bendWert[c] - 8192) / 8192.0 * p.bendBereich[c]);
                if (z < 65535)
                    ++z;
                aufzeichnen(i, {jetzt, 1, static_cast<uint8_t>(taste), static_cast<uint8_t>(std::clamp(d2, 1, 127)),
                                static_cast<uint8_t>(ch), bend});
            }
            else
            {
                if (z > 0)
                    --z;
                aufzeichnen(i, {jetzt, 0, static_cast<uint8_t>(taste), 0, static_cast<uint8_t>(ch), 0.0f});
            }
            break;
        }
        default:
            break;
        }
    }

    // Sends the words two ways: as a text line headed by the slot number for ausgabeHolen, and as
    // values to the other slots. At the size limit the text line is dropped, but the other slots
    // still get the words.
    void ausgabeVonSkript(int i, const std::vector<JsWert>& worte)
    {
        std::string zeile = std::to_string(i) + "\t";
        for (size_t k = 0; k < worte.size(); ++k)
            zeile += (k ? " " : "") + worte[k].alsText();
        zeile += "\n";
        {
            std::lock_guard<std::mutex> l(ausgabeSperre);
            if (ausgabeText.size() + zeile.size() < ausgabeGrenze)
                ausgabeText += zeile;
        }
        zwischen.emplace_back(i, worte);
    }

    // Replaces whatever the slot held. The handlers are set before loading so that messages from
    // the loading itself are caught.
    void oeffnen(const Befehl& b)
    {
        const int i = b.spur;
        auto& p = plaetze[static_cast<size_t>(i)];
        p.kontext.reset();
        // fetch_add returns the old value: from generation 4 both become 5, and ring entries of
        // the previous context stamped 4 are void.
        p.stempel = p.generation.fetch_add(1) + 1;
        p.naechsteMs = -2.0;
        p.kanaeleZuruecksetzen();
        p.kontext = std::make_unique<JsKontext>(gruppe, i, 1, 0);
        p.kontext->nachMeldung = [this](const std::string& t) { melde(t); };
        p.kontext->nachBus = [this, i](const std::vector<JsWert>& w) { ausgabeVonSkript(i, w); };
        p.kontext->nachMidi = [this, i](int s, int a, int c) { midiVonSkript(i, s, a, c); };
        if (!skriptLaden(*p.kontext, i))
        {
            p.kontext.reset();
            return;
        }
        p.kontext->setzeZahl("__tempo", tempo);
        p.kontext->setzeZahl("__laeuft", laeuftIntern ? 1 : 0);
        p.belegt = true;
        rufe(i, "bang", {});
        if (b.a >= 0 && !presetNamen.empty())
            rufe(i, "preset", {JsWert(std::clamp(b.a, 0, static_cast<int>(presetNamen.size()) - 1))});
        schnappschuss(i);
        // A slot opened during a run missed the calls made by starten, so it gets them here in the
        // same order.
        if (laeuftIntern)
        {
            rufe(i, "zeit", {JsWert(zaehler), JsWert(nenner)});
            rufe(i, "tempo", {JsWert(tempo)});
            rufe(i, "run", {JsWert(1)});
        }
    }

    void schliessen(int i)
    {
        auto& p = plaetze[static_cast<size_t>(i)];
        if (!p.kontext)
            return;
        // Notes sent by the farewell call are not recorded; the raised generation releases what
        // still sounds.
        schliesst = true;
        rufe(i, "notifydeleted", {});
        schliesst = false;
        p.belegt = false;
        p.stempel = p.generation.fetch_add(1) + 1;
        p.kontext.reset();
    }

    // A slot number outside the range is ignored, and so is a command for a slot without a script.
    void ausfuehren(const Befehl& b)
    {
        const bool gueltig = b.spur >= 0 && b.spur < platzZahl;
        const auto worteWerte = [&] {
            std::vector<JsWert> w;
            for (const auto& x : b.worte)
                w.push_back(vyxvst::wortAlsJsWert(x));
            return w;
        };
        switch (b.art)
        {
        case 0:
            if (gueltig)
                oeffnen(b);
            break;
        case 1:
            if (gueltig)
                schliessen(b.spur);
            break;
        case 2:
            if (gueltig && offen(b.spur) && !presetNamen.empty())
            {
                rufe(b.spur, "preset", {JsWert(std::clamp(b.a, 0, static_cast<int>(presetNamen.size()) - 1))});
                schnappschuss(b.spur);
            }
            break;
        case 3:
            if (gueltig && offen(b.spur))
            {
                rufe(b.spur, "__setp", {JsWert(b.name), JsWert(b.wert)});
                schnappschuss(b.spur);
            }
            break;
        case 4:
            if (gueltig && offen(b.spur))
            {
                // The script takes MIDI one byte per call, so status, key and velocity must arrive
                // in this order.
                rufe(b.spur, "msg_int", {JsWert(b.a)});
                rufe(b.spur, "msg_int", {JsWert(b.b)});
                rufe(b.spur, "msg_int", {JsWert(b.c)});
                schnappschuss(b.spur);
            }
            break;
        case 5: {
            const auto w = worteWerte();
            if (!w.empty())
                for (int i = 0; i < platzZahl; ++i)
                    if (offen(i))
                        rufe(i, "fronwy", w);
            break;
        }
        case 6:
            startOffen = true;
            // A new start lifts the hold of an earlier stop; the later command wins.
            stoppOffen = false;
            startZeitGegeben = true;
            startZeit = b.zeit;
            break;
        case 7:
            startOffen = false;
            stoppOffen = true;
            break;
        case 8:
            if (gueltig && offen(b.spur))
            {
                rufe(b.spur, b.name.c_str(), worteWerte());
                schnappschuss(b.spur);
            }
            break;
        default:
            break;
        }
    }

    void allenSetzen(const char* name, double wert)
    {
        for (int i = 0; i < platzZahl; ++i)
            if (offen(i))
                plaetze[static_cast<size_t>(i)].kontext->setzeZahl(name, wert);
    }

    // Begins a run at sample s with beat and tick at zero. Every context learns __laeuft before
    // the first one gets run, since a script may send words to the others during that call.
    void starten(int64_t s, const Transportblock& b)
    {
        // Stamps are renewed first, so that notes recorded from here on count as current.
        for (auto& p : plaetze)
            p.stempel = p.generation.load();
        // A start time already passed moves up to the current sample, as the clock cannot go back.
        anker = std::max(s, jetzt);
        schlaege = 0.0;
        tempo = b.tempo;
        tick = 0;
        zaehler = std::max(1, static_cast<int>(b.zaehler));
        nenner = std::max(1, static_cast<int>(b.nenner));
        laeuftIntern = true;
        allenSetzen("__laeuft", 1);
        for (int i = 0; i < platzZahl; ++i)
            if (offen(i))
            {
                plaetze[static_cast<size_t>(i)].kontext->setzeZahl("__tempo", tempo);
                rufe(i, "zeit", {JsWert(zaehler), JsWert(nenner)});
                rufe(i, "tempo", {JsWert(tempo)});
                rufe(i, "run", {JsWert(1)});
            }
    }

    // Whatever the scripts send on run 0 is not recorded: the stop has already raised the
    // generations, and notenHolen releases the sounding keys. The sent-note counts are cleared for
    // the same reason.
    void anhalten()
    {
        schliesst = true;
        laeuftIntern = false;
        allenSetzen("__laeuft", 0);
        for (int i = 0; i < platzZahl; ++i)
            if (offen(i))
                rufe(i, "run", {JsWert(0)});
        schliesst = false;
        for (auto& p : plaetze)
        {
            if (p.belegt)
                for (auto& k : p.tastenZahl)
                    k.fill(0);
            p.stempel = p.generation.load();
        }
    }

    void tempoWechsel(double x)
    {
        if (laeuftIntern)
        {
            // Books the beats passed at the old tempo before it changes: 24000 samples at 120 are
            // 24000 * 120 / 2880000 = 1 beat. Without this, the new tempo would shift ticks
            // already sent.
            schlaege += static_cast<double>(jetzt - anker) * tempo / 2880000.0;
            anker = jetzt;
        }
        tempo = x;
        for (int i = 0; i < platzZahl; ++i)
            if (offen(i))
            {
                plaetze[static_cast<size_t>(i)].kontext->setzeZahl("__tempo", x);
                rufe(i, "tempo", {JsWert(x)});
            }
    }

    // Measured from the anchor each time, so rounding does not add up. At 120, tick 1 falls 125
    // samples after the anchor and tick 192 falls 24000 after it.
    int64_t tickZeit() const
    {
        return anker + std::llround((static_cast<double>(tick) / 192.0 - schlaege) * 60.0 * 48000.0 / tempo);
    }

    // Repeatedly picks the earliest of all slot timers and the next tick, runs it and looks again,
    // until nothing is due up to t. The round limit ends a call in which scripts keep making work;
    // the rest stays due for the next call.
    void planer(int64_t t)
    {
        for (int runden = 0; runden < 1000000; ++runden)
        {
            int64_t best = 0;
            int wer = -2;   // -1 the tick, 0..7 a slot's timer
            for (int i = 0; i < platzZahl; ++i)
            {
                if (!offen(i))
                    continue;
                auto& p = plaetze[static_cast<size_t>(i)];
                if (p.naechsteMs == -2.0)
                    p.naechsteMs = p.kontext->naechste();
                if (p.naechsteMs < 0.0)
                    continue;
                // Rounds up so that a timer never fires early: 10.001 ms becomes sample 481. The
                // small allowance keeps an exact 10 ms at 480 despite floating point error.
                const int64_t z = static_cast<int64_t>(std::ceil(p.naechsteMs * 48.0 - 1e-6));
                if (wer == -2 || z < best)
                    best = z, wer = i;
            }
            if (laeuftIntern)
            {
                const int64_t z = tickZeit();
                // Strictly less, so at equal times the timers run before the tick, and the lower
                // slot before the higher.
                if (wer == -2 || z < best)
                    best = z, wer = -1;
            }
            if (wer == -2 || best > t)
            {
                jetzt = std::max(jetzt, t);
                return;
            }
            // An event already overdue runs at the current sample instead of setting the clock
            // back.
            jetzt = std::max(jetzt, best);
            if (wer == -1)
            {
                for (int i = 0; i < platzZahl; ++i)
                    if (offen(i))
                        rufe(i, "pos", {JsWert(static_cast<double>(tick))});
                ++tick;
            }
            else
            {
                auto& p = plaetze[static_cast<size_t>(wer)];
                const double ms = static_cast<double>(jetzt) / 48.0;
                p.kontext->setzeZahl("__now", ms);
                ++tiefe;
                p.kontext->lauf(ms);
                --tiefe;
                p.naechsteMs = -2.0;
                // A task due again at once must not hold the worker: it waits for the next sample.
                const double n = p.kontext->naechste();
                // At sample 480 the next try is 481 / 48 ms, which the rounding above turns back
                // into 481.
                if (n >= 0.0 && static_cast<int64_t>(std::ceil(n * 48.0 - 1e-6)) <= jetzt)
                    p.naechsteMs = (static_cast<double>(jetzt) + 1.0) / 48.0;
                if (tiefe == 0)
                    zwischenZustellen();
            }
        }
    }

    // Commands come first, so a start or stop among them counts for the decision below. The tempo
    // is settled before planer, which then uses it for the whole stretch up to t.
    void laufeBis(int64_t t)
    {
        std::deque<Befehl> jetztBefehle;
        {
            std::lock_guard<std::mutex> l(befehlSperre);
            jetztBefehle.swap(befehle);
        }
        for (const auto& b : jetztBefehle)
            ausfuehren(b);
        const Transportblock b = blockLesen();
        const int32_t sz = stoppZaehler.load();
        // Even without a run the stamps must be renewed, or notes played by hand after the stop
        // would be dropped as void.
        if (sz != stoppGesehen)
        {
            stoppGesehen = sz;
            startOffen = false;
            if (laeuftIntern)
                anhalten();
            else
                for (auto& p : plaetze)
                    p.stempel = p.generation.load();
        }
        // The hold ends once the block itself reports stopped; from then on a running block may
        // start again.
        if (stoppOffen && !b.laeuft)
            stoppOffen = false;
        if (startOffen || (b.laeuft && !stoppOffen))
        {
            if (!laeuftIntern)
            {
                // Without a time from command 6 the run begins 7200 samples, or 150 ms, after the
                // time in the block.
                starten(startZeitGegeben ? startZeit : b.zeit + 7200, b);
                startZeitGegeben = false;
            }
            startOffen = false;
        }
        else if (laeuftIntern)
            anhalten();
        if (b.tempo > 0.0 && std::fabs(b.tempo - tempo) > 1e-9)
            tempoWechsel(b.tempo);
        planer(t);
    }

    // Notes of slot i before bis; the release sweep first after a generation change.
    int notenHolen(int i, int64_t bis, PlatzNote* ziel, int max)
    {
        auto& p = plaetze[static_cast<size_t>(i)];
        int n = 0;
        const int32_t gen = p.generation.load();
        if (gen != p.gefegtGeneration)
        {
            p.gefegtGeneration = gen;
            p.fegeIndex = 0;
        }
        // One note-off per sounding key, however often it was struck. With max reached, the sweep
        // goes on in the next call, and no new note is handed out before it is complete.
        for (; p.fegeIndex < 128 && n < max; ++p.fegeIndex)
        {
            const size_t k = static_cast<size_t>(p.fegeIndex);
            if (p.klingt[k] > 0)
            {
                // Timed at the end of the previous fetch, so a release is not earlier than notes
                // already handed out.
                ziel[n++] = {p.abgeholtBis, 0, static_cast<uint8_t>(k), 0, p.klingtKanal[k], p.klingtBend[k]};
                p.klingt[k] = 0;
            }
        }
        if (p.fegeIndex < 128)
            return n;
        if (p.belegt)
            while (n < max && p.lese != p.schreib)
            {
                const auto& [note, stempel] = p.ring[static_cast<size_t>(p.lese & (ringGroesse - 1))];
                // Void notes are skipped before the time is looked at, so those lying in the
                // future leave the ring too.
                if (stempel != gen)
                {
                    ++p.lese;
                    continue;
                }
                // The ring is in time order, so the first note at or after bis ends the search.
                if (note.zeit >= bis)
                    break;
                const size_t k = note.taste;
                if (note.an == 1)
                {
                    if (p.klingt[k] < 255)
                        ++p.klingt[k];
                    p.klingtKanal[k] = note.kanal;
                    p.klingtBend[k] = note.bend;
                }
                else if (note.an == 0 && p.klingt[k] > 0)
                    --p.klingt[k];
                ziel[n++] = note;
                ++p.lese;
            }
        p.abgeholtBis = bis;
        return n;
    }

    std::string ausgabeHolen()
    {
        std::lock_guard<std::mutex> l(ausgabeSperre);
        std::string t;
        t.swap(ausgabeText);
        return t;
    }
};

// Slots are handed out from the lowest, so to obtain slot s the ones below it are taken first: for
// 3, the fillers are 0, 1 and 2. The first run opens them all, the second closes the fillers, and
// the words sent meanwhile are discarded.
Amdrel::Amdrel(int s, double geraetId) : impl(std::make_unique<Impl>())
{
    // Has to be set before presetListe, since loading passes it to the script.
    impl->geraetId = geraetId;
    impl->presetListe();
    const int n = std::clamp(s, 0, 7);
    std::vector<int> fueller;
    for (int i = 0; i < n; ++i)
    {
        const int f = impl->platzNehmen(-1);
        if (f >= 0)
            fueller.push_back(f);
    }
    spur = impl->platzNehmen(-1);
    impl->laufeBis(0);
    for (int f : fueller)
        impl->platzFreigeben(f);
    impl->laufeBis(0);
    impl->ausgabeHolen();
    bereit = spur == n && impl->offen(spur);
}

Amdrel::~Amdrel() = default;

// Runs the scripts up to jetzt, then hands out notes, picture and words in this order. A time
// before the last one is raised to it.
void Amdrel::laufeBis(int64_t jetzt)
{
    const int64_t t = std::max(jetzt, bisher);
    bisher = t;
    impl->laufeBis(t);
    PlatzNote noten[256];
    for (;;)
    {
        // bis is exclusive, so t + 1 includes the notes at t itself. A full batch of 256 means
        // there may be more, and the loop asks again.
        const int n = impl->notenHolen(spur, t + 1, noten, 256);
        for (int i = 0; i < n; ++i)
        {
            const auto& x = noten[i];
            AmdrelNotesNote a;
            a.zeit = x.zeit;
            // A bend event carries its value in bend alone; both data bytes are 0.
            a.status = x.kanal | (x.an == 1 ? 0x90 : x.an == 2 ? 0xE0 : 0x80);
            a.daten1 = x.taste;
            a.daten2 = x.an == 1 ? x.staerke : 0;
            a.bend = x.bend;
            if (notiz)
                notiz(a);
        }
        if (n < 256)
            break;
    }
    // At most one picture every 960 samples, or 20 ms. A text of two characters is the empty list
    // and is not passed on.
    if (anzeige && t - letzteAnzeige > 959)
    {
        letzteAnzeige = t;
        auto& p = impl->plaetze[static_cast<size_t>(spur)];
        const std::string bild = p.kontext ? p.kontext->auswerten("__bildHole()") : "[]";
        if (bild.size() > 2)
            anzeige(bild);
    }
    const std::string text = impl->ausgabeHolen();
    for (const auto& zeile : vyxvst::teileText(text, '\n'))
    {
        const size_t tab = zeile.find('\t');
        if (tab == std::string::npos)
            continue;
        // The slot number before the tab is dropped. Words are split at blanks, so a text
        // containing blanks arrives as several words.
        std::vector<JsWert> w;
        for (const auto& stueck : vyxvst::teileText(zeile.substr(tab + 1), ' '))
            if (!stueck.empty())
                w.push_back(vyxvst::wortAlsJsWert(stueck));
        if (!w.empty() && ausgabe)
            ausgabe(w);
    }
}

void Amdrel::zeit(int64_t jetzt)
{
    if (bereit)
        laufeBis(jetzt);
}

// The first run delivers what is due up to jetzt, because stoppen voids everything still in the
// ring. The second carries out the stop and sends the releases.
void Amdrel::stopp(int64_t jetzt)
{
    if (!bereit)
        return;
    laufeBis(jetzt);
    laeuft = false;
    impl->stoppen();
    laufeBis(jetzt);
}

// A tempo of 0 or less keeps the former one. The block's metre stays at its default of 4/4.
void Amdrel::transport(int64_t jetzt, bool l, double t)
{
    if (!bereit)
        return;
    if (t > 0.0)
        tempo = t;
    const int64_t z = std::max(jetzt, bisher);
    // On a change to running, the scripts are first brought up to z, then command 6 fixes z as the
    // start, so tick 0 falls on it without the 7200 samples of delay.
    if (l && !laeuft)
    {
        laufeBis(z);
        Befehl b;
        b.art = 6;
        b.zeit = z;
        impl->befehl(std::move(b));
    }
    laeuft = l;
    Transportblock b;
    b.tempo = tempo;
    b.laeuft = l ? 1 : 0;
    b.zeit = z;
    impl->transportMelden(b);
    laufeBis(std::max(z, bisher));
}

// Accepts note-off and note-on and ignores other messages. Commands act at the start of a run, so
// the first laufeBis brings the clock to jetzt; without it the note would act at the earlier time.
// The second carries it out and hands over the result.
void Amdrel::midiEin(int64_t jetzt, int status, int d1, int d2)
{
    if (!bereit || status < 0x80 || status > 0x9F)
        return;
    laufeBis(jetzt);
    Befehl b;
    b.art = 4;
    b.spur = spur;
    b.a = status & 0xFF;
    b.b = d1 & 0x7F;
    b.c = d2 & 0x7F;
    impl->befehl(std::move(b));
    laufeBis(jetzt);
}

void Amdrel::setzeParam(int64_t jetzt, const std::string& name, double wert)
{
    if (!bereit || name.empty())
        return;
    laufeBis(jetzt);
    Befehl b;
    b.art = 3;
    b.spur = spur;
    b.name = name;
    b.wert = wert;
    impl->befehl(std::move(b));
    laufeBis(jetzt);
}

void Amdrel::waehlePreset(int64_t jetzt, int n)
{
    if (!bereit)
        return;
    laufeBis(jetzt);
    Befehl b;
    b.art = 2;
    b.spur = spur;
    b.a = n;
    impl->befehl(std::move(b));
    laufeBis(jetzt);
}

// The arguments travel as text and are turned back into values by ausfuehren, so the script sees
// what wortAlsJsWert makes of each text.
void Amdrel::aufruf(int64_t jetzt, const std::string& name, const std::vector<JsWert>& argumente)
{
    if (!bereit || name.empty())
        return;
    laufeBis(jetzt);
    Befehl b;
    b.art = 8;
    b.spur = spur;
    b.name = name;
    for (const auto& a : argumente)
        b.worte.push_back(a.alsText());
    impl->befehl(std::move(b));
    laufeBis(jetzt);
}

// Joins the values and splits them again at blanks, so one value "a b" reaches the scripts as two
// words.
void Amdrel::busWorte(int64_t jetzt, const std::vector<JsWert>& worte)
{
    if (!bereit || worte.empty())
        return;
    laufeBis(jetzt);
    std::string text;
    for (size_t i = 0; i < worte.size(); ++i)
        text += (i ? " " : "") + worte[i].alsText();
    Befehl b;
    b.art = 5;
    for (const auto& w : vyxvst::teileText(text, ' '))
        if (!w.empty())
            b.worte.push_back(w);
    impl->befehl(std::move(b));
    laufeBis(jetzt);
}

int Amdrel::paramAnzahl() const { return static_cast<int>(impl->params.size()); }

const AmdrelParam& Amdrel::paramInfo(int i) const
{
    // Gives callers a valid reference for an index outside the list.
    static const AmdrelParam leer;
    return i >= 0 && i < paramAnzahl() ? impl->params[static_cast<size_t>(i)] : leer;
}

int Amdrel::presetAnzahl() const { return static_cast<int>(impl->presetNamen.size()); }

std::string Amdrel::presetName(int i) const
{
    return i >= 0 && i < presetAnzahl() ? impl->presetNamen[static_cast<size_t>(i)] : std::string();
}

const std::vector<std::string>& Amdrel::skalenNamen() const { return impl->skalenNamen; }

// Values come from the last snapshot, one line of id, tab and number per parameter.
std::string Amdrel::parameterText() const
{
    std::string t;
    for (const auto& p : impl->params)
        t += p.id + "\t" + zahl10g(impl->parameterWert(spur, p.id)) + "\n";
    return t;
}

std::string Amdrel::meldungen() const { return impl->meldungen; }

// Goes straight to the context without a queued command or a new snapshot, so parameterText keeps
// its former values after a change made here.
std::string Amdrel::auswerten(const std::string& code)
{
    if (!bereit)
        return {};
    auto& p = impl->plaetze[static_cast<size_t>(spur)];
    return p.kontext ? p.kontext->auswerten(code.c_str()) : std::string();
}

} // namespace vyxquib
