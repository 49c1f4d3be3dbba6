/*
 * Links an audio callback and a message thread to a worker thread that runs a script. For each
 * block, verarbeite queues the transport, the incoming MIDI and a closing position, then collects
 * finished events from a second queue and places them at sample offsets. Commands reach the worker
 * through befehle; answers, parameter changes and UI messages wait for their readers under
 * separate mutexes. The running sample position stand and the generation number tie both
 * directions together: queued events of an older generation are dropped. vorbereiten starts both
 * afresh, and starten creates the worker.
 */
#include "SeqEinschub.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>

#include "ArbeiterZustand.h"
#include "SeqArbeiter.h"
#include "SeqHauptQuelle.h"
#include "SeqText.h"

namespace vyxvst
{
namespace
{
// Room for every note-off of a panic plus a full event queue: the list never grows on
// the audio thread.
constexpr size_t ausgabeKapazitaet = 16 * 128 + 2 * 16 + SeqEinschub::ereignisSlots;

using Uhr = std::chrono::steady_clock;

double vergangenMs(Uhr::time_point seit)
{
    return std::chrono::duration<double, std::milli>(Uhr::now() - seit).count();
}

// Wraps from INT32_MAX to 1, which avoids signed overflow and keeps 0 out of the sequence.
int32_t naechsteGeneration(int32_t g) { return g == INT32_MAX ? 1 : g + 1; }
} // namespace

SeqEinschub::SeqEinschub(SeqAnbindung a, const SeqProfil* p)
    : anbindung(std::move(a)), profil(p), quelle_(p != nullptr ? p : &hauptSequenzer())
{
    const int n = parameterZahl();
    spiegel = std::make_unique<std::atomic<float>[]>(static_cast<size_t>(n));
    offen = std::make_unique<std::atomic<int32_t>[]>(static_cast<size_t>(n));
    seitenOffen = std::make_unique<std::atomic<int32_t>[]>(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        spiegel[i].store(0.0f, std::memory_order_relaxed);
        offen[i].store(0, std::memory_order_relaxed);
        seitenOffen[i].store(0, std::memory_order_relaxed);
    }
    // Sized once to its full length; ausgabeZahl, not size(), tells how many entries are in use.
    ausgabeListe.resize(ausgabeKapazitaet);
}

// stopp is set before both wake calls so that a woken waiter finds it. The join must come before
// arbeit is released, because the thread works on that state until it returns.
SeqEinschub::~SeqEinschub()
{
    stopTimer();
    stopp.store(true);
    wecken();
    antwortWecken();
    if (faden.joinable())
        faden.join();
    arbeit.reset();
}

// ---- message thread -------------------------------------------------------------------

void SeqEinschub::starten()
{
    // A second call is ignored; assigning to faden while it is still joinable would terminate the
    // process.
    if (gestartet.load())
        return;
    // Filled before the thread exists. Starting a std::thread makes earlier writes visible to it,
    // so relaxed stores are enough here.
    for (int i = 0; i < parameterZahl(); ++i)
        spiegel[i].store(anbindung.wert ? anbindung.wert(i) : 0.0f, std::memory_order_relaxed);
    arbeit = std::make_unique<ArbeiterZustand>();
    gestartet.store(true);
    faden = std::thread([this] { arbeiterLauf(*this); });
    startTimer(30);
}

// Polls every 2 ms and gives up early when the worker has ended, as it can no longer become ready.
// False therefore means either a timeout or an ended worker.
bool SeqEinschub::warteBereit(int ms)
{
    const auto anfang = Uhr::now();
    while (!bereit.load() && !beendet.load() && vergangenMs(anfang) < ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return bereit.load();
}

// Asks the worker to stop and waits at most ms for beendet, without joining. True means that the
// worker has ended or was never started; after false the thread may still be running and using
// this object.
bool SeqEinschub::anhalten(int ms)
{
    stopTimer();
    stopp.store(true);
    wecken();
    antwortWecken();
    if (!gestartet.load())
        return true;
    const auto anfang = Uhr::now();
    while (!beendet.load() && vergangenMs(anfang) < ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return beendet.load();
}

bool SeqEinschub::verwaisen()
{
    if (!gestartet.load())
        return false;
    // The exchange tests for 0 and stores 2 in one step, so no other thread can change ende in
    // between.
    return ende.exchange(2) == 0;
}

void SeqEinschub::waehleProgramm(int n)
{
    if (n < 0 || n >= programmZahl())
        return;
    // Counted before the number is stored, the reverse of the order in which programmMelden reads
    // the two; swapping these lines would let an older report overwrite the choice.
    programmeUnterwegs.fetch_add(1);
    aktuellesProgramm.store(n);
    befehlSenden({"preset", {std::to_string(n)}, befehlProgramm});
}

void SeqEinschub::editorBefehl(const juce::String& name, const juce::StringArray& argumente)
{
    SeqBefehl b;
    b.name = name.toStdString();
    for (const auto& a : argumente)
        b.argumente.push_back(a.toStdString());
    b.art = befehlNachricht;
    if (b.name == "preset" && !b.argumente.empty())
    {
        b.art = befehlProgramm;
        const int n = fuehrendeGanzzahl(b.argumente.front());
        // Counted even when the number is out of range, because the command still goes out as
        // befehlProgramm. Only a valid number changes aktuellesProgramm.
        programmeUnterwegs.fetch_add(1);
        if (n >= 0 && n < programmZahl())
            aktuellesProgramm.store(n);
    }
    befehlSenden(std::move(b));
}

void SeqEinschub::seitenWertAnkuendigen(int index)
{
    if (index >= 0 && index < parameterZahl())
        seitenOffen[index].fetch_add(1, std::memory_order_acq_rel);
}

void SeqEinschub::seitenWertSenden(int index, float wert)
{
    if (index < 0 || index >= parameterZahl())
        return;
    SeqBefehl b;
    b.art = befehlWert;
    b.index = index;
    b.wert = wert;
    befehlSenden(std::move(b));
}

// Keeps the text at once, so zustandText returns it before the worker has handled the command.
// textMutex is released before befehlSenden takes its own lock.
void SeqEinschub::setzeZustand(const std::string& text)
{
    {
        std::lock_guard<std::mutex> sperre(textMutex);
        letzterZustand = text;
    }
    befehlSenden({"", {text}, befehlZustand});
}

void SeqEinschub::ladenBeginnt() { ladung.fetch_add(1); }

// Sends the load count as it stands now, so the worker can tell which load this completion belongs
// to.
void SeqEinschub::ladenFertig() { befehlSenden({"", {std::to_string(ladung.load())}, befehlGeladen}); }

// Moves messages out oldest first. A positive behalten first discards the oldest until that many
// remain; 0 discards none. The first message is handed over even if it exceeds maxZeichen, since
// it would otherwise block the queue for good. With maxZeichen 100 and lengths 60, 30 and 20, the
// first two go out (90) and the third stays, as it would make 110.
void SeqEinschub::holeUiMeldungen(juce::StringArray& ziel, int maxAnzahl, int maxZeichen, int behalten)
{
    ziel.clear();
    std::lock_guard<std::mutex> sperre(uiMutex);
    if (behalten > 0)
        while (uiMeldungen.size() > static_cast<size_t>(behalten))
            uiMeldungen.pop_front();
    int zeichen = 0;
    while (!uiMeldungen.empty() && ziel.size() < maxAnzahl)
    {
        const int laenge = uiMeldungen.front().length();
        if (maxZeichen > 0 && !ziel.isEmpty() && zeichen + laenge > maxZeichen)
            break;
        zeichen += laenge;
        ziel.add(std::move(uiMeldungen.front()));
        uiMeldungen.pop_front();
    }
}

void SeqEinschub::setzeEditorOffen(bool istOffen)
{
    editorOffen.store(istOffen);
    {
        std::lock_guard<std::mutex> sperre(uiMutex);
        // Emptied on closing as well as on opening, so a newly opened editor does not receive
        // messages meant for the previous one.
        uiMeldungen.clear();
    }
    if (istOffen)
        befehlSenden({"", {}, befehlEditorOffen});
}

juce::String SeqEinschub::fehlerText()
{
    std::lock_guard<std::mutex> sperre(textMutex);
    return juce::String(letzterFehler);
}

// Waits until the answer count reaches nummer. Stopping also ends the wait, so the count is
// compared once more: an answer that arrived together with the stop still counts.
bool SeqEinschub::warteAntwort(uint64_t nummer, int ms)
{
    std::unique_lock<std::mutex> sperre(antwortMutex);
    antwortBedingung.wait_for(sperre, std::chrono::milliseconds(ms), [&] {
        return antwortNummer >= nummer || stopp.load() || beendet.load();
    });
    return antwortNummer >= nummer;
}

std::optional<juce::String> SeqEinschub::anfrage(const juce::String& code)
{
    // An engine that is not running would never answer: do not make the caller wait.
    if (!gestartet.load() || stopp.load() || beendet.load())
        return std::nullopt;
    uint64_t nummer = 0;
    {
        std::lock_guard<std::mutex> sperre(antwortMutex);
        nummer = ++anfrageNummer;
    }
    befehlSenden({code.toStdString(), {}, befehlAuswerten});
    if (!warteAntwort(nummer, 5000))
        return std::nullopt;
    std::lock_guard<std::mutex> sperre(antwortMutex);
    return juce::String(antwort);
}

bool SeqEinschub::zustandAnfordern(int ms)
{
    if (!bereit.load() || stopp.load())
        return false;
    uint64_t nummer = 0;
    {
        std::lock_guard<std::mutex> sperre(antwortMutex);
        nummer = ++anfrageNummer;
    }
    befehlSenden({"", {}, befehlZustandHolen});
    const bool da = warteAntwort(nummer, ms);
    // While this thread was blocked in the wait, its timer could not fire. Running the callback by
    // hand applies the pending parameter changes before the caller goes on.
    if (da && juce::MessageManager::existsAndIsCurrentThread())
        timerCallback();
    return da;
}

std::string SeqEinschub::zustandText()
{
    std::lock_guard<std::mutex> sperre(textMutex);
    return letzterZustand;
}

juce::String SeqEinschub::eigenerProgrammName()
{
    std::lock_guard<std::mutex> sperre(textMutex);
    return juce::String::fromUTF8(programmEigenName.c_str());
}

// Adopts the program reported by the device unless a choice or a load has overtaken it. A number
// outside the list becomes -1 and keeps eigenerName; a valid one clears the name. With 8 programs,
// 7 is kept and 8 becomes -1.
void SeqEinschub::programmMelden(int nummer, const std::string& eigenerName, uint32_t ladungGesehen)
{
    // A choice counts itself as under way before it stores its number, and a load counts
    // itself before it stores its own: one made after the counts were read stores its
    // number after this one, or makes the exchange fail.
    int32_t vorher = aktuellesProgramm.load();
    if (programmeUnterwegs.load() > 0 || ladung.load() != ladungGesehen)
        return;
    const int n = nummer >= 0 && nummer < programmZahl() ? nummer : -1;
    std::lock_guard<std::mutex> sperre(textMutex);
    // The name changes only if the number did, so the two stay a pair.
    if (aktuellesProgramm.compare_exchange_strong(vorher, n))
        programmEigenName = n >= 0 ? std::string() : eigenerName;
}

void SeqEinschub::timerCallback()
{
    std::vector<ParamAenderung> liste;
    {
        std::lock_guard<std::mutex> sperre(aenderungMutex);
        // Swapping keeps the lock short: the host callbacks below run without aenderungMutex, and
        // new changes can be queued meanwhile.
        liste.swap(aenderungen);
    }
    const uint32_t jetzt = ladung.load();
    for (const auto& a : liste)
    {
        // A value the script held before the latest load would overwrite what the load set,
        // and one the host changed since the script's change would lose the host's newer
        // value: the worker hands that one to the script instead.
        const bool hostNeuer = anbindung.haelt && !anbindung.haelt(a.index, a.vorher);
        if (anbindung.setzen && a.ladung == jetzt && !hostNeuer)
            anbindung.setzen(a.index, a.wert);
        // Lowered for discarded values too: each entry with a valid index takes one count off, or
        // the parameter would stay marked as pending.
        if (a.index >= 0 && a.index < parameterZahl())
            offen[a.index].fetch_sub(1, std::memory_order_relaxed);
    }
    if (!liste.empty() && anbindung.meldeAenderung)
        anbindung.meldeAenderung();
}

// ---- any thread ---------------------------------------------------------------------

void SeqEinschub::wecken()
{
    {
        std::lock_guard<std::mutex> sperre(weckMutex);
        // The flag outlives the notification, so a wake that comes before the wait begins can
        // still be noticed.
        geweckt = true;
    }
    weckBedingung.notify_one();
}

void SeqEinschub::antwortWecken()
{
    {
        // The empty lock is needed: warteAntwort tests stopp and beendet under this mutex, but
        // they are set without it. Without the lock, the notification could fall between that test
        // and the sleep, and the waiter would sit out its whole timeout.
        std::lock_guard<std::mutex> sperre(antwortMutex);
    }
    antwortBedingung.notify_all();
}

void SeqEinschub::befehlSenden(SeqBefehl&& befehl)
{
    {
        std::lock_guard<std::mutex> sperre(befehlMutex);
        befehle.push_back(std::move(befehl));
    }
    wecken();
}

int SeqEinschub::parameterZahl() const { return static_cast<int>(quelle_->parameter.size()); }

const char* SeqEinschub::parameterId(int i) const
{
    if (i < 0 || i >= parameterZahl())
        return "";
    return quelle_->parameter[static_cast<size_t>(i)].id.c_str();
}

// Linear search; the first match wins, and an unknown id gives -1.
int SeqEinschub::parameterIndex(const juce::String& id) const
{
    const std::string gesucht = id.toStdString();
    for (int i = 0; i < parameterZahl(); ++i)
        if (quelle_->parameter[static_cast<size_t>(i)].id == gesucht)
            return i;
    return -1;
}

int SeqEinschub::programmZahl() const { return static_cast<int>(quelle_->programme.size()); }

juce::String SeqEinschub::programmName(int i) const
{
    if (i < 0 || i >= programmZahl())
        return {};
    return juce::String::fromUTF8(quelle_->programme[static_cast<size_t>(i)].c_str());
}

// ---- audio thread -----------------------------------------------------------------

void SeqEinschub::vorbereiten(double rate)
{
    // stand restarts at 0 below, so positions from the earlier run would be misread. The new
    // generation makes verarbeite discard those events.
    generation = naechsteGeneration(generation);
    // Zero, negative and NaN rates all fail the comparison and become 48000, which keeps the
    // division in verarbeite valid.
    sampleRate = rate > 0.0 ? rate : 48000.0;
    letzteSpielt = false;
    hatWartend = false;
    std::memset(noten, 0, sizeof noten);
    stand = 0;
}

void SeqEinschub::blockSenden(const BlockMeldung& meldung) { blockFifo.schreiben(meldung); }

void SeqEinschub::ausgabeAnfuegen(int offset, uint8_t a, uint8_t b, uint8_t c, int laenge)
{
    // A full list drops the event instead of growing, since growing would allocate on the audio
    // thread.
    if (ausgabeZahl >= ausgabeListe.size())
        return;
    ausgabeListe[ausgabeZahl++] = {offset, {a, b, c}, static_cast<uint8_t>(laenge)};
}

// Sends one note-off per sounding pitch, however often it was struck, and clears its count.
// Channels that had a sounding note also get their pitch wheel centred and channel pressure
// zeroed; the others are left alone.
void SeqEinschub::notenAusInListe(int pos)
{
    for (int k = 0; k < 16; ++k)
    {
        bool hatte = false;
        for (int n = 0; n < 128; ++n)
        {
            if (noten[k][n] == 0)
                continue;
            ausgabeAnfuegen(pos, static_cast<uint8_t>(0x80 | k), static_cast<uint8_t>(n), 0, 3);
            noten[k][n] = 0;
            hatte = true;
        }
        if (hatte)
        {
            ausgabeAnfuegen(pos, static_cast<uint8_t>(0xE0 | k), 0x00, 0x40, 3);   // wheel centre 8192
            ausgabeAnfuegen(pos, static_cast<uint8_t>(0xD0 | k), 0x00, 0, 2);
        }
    }
}

// Uses the free end of ausgabeListe as scratch space and then restores the fill count, so events
// already collected there are untouched.
void SeqEinschub::alleNotenAus(juce::MidiBuffer& ziel, int pos)
{
    const size_t vorher = ausgabeZahl;
    notenAusInListe(pos);
    for (size_t i = vorher; i < ausgabeZahl; ++i)
        ziel.addEvent(ausgabeListe[i].bytes, ausgabeListe[i].laenge, ausgabeListe[i].offset);
    ausgabeZahl = vorher;
}

void SeqEinschub::schreiben(const AusgabeEreignis& e)
{
    // Turns the absolute sample position into an offset within this block. With stand at 1024, an
    // event for 1000 gives -24; it is counted as late and goes out at offset 0.
    int64_t versatz = e.stand - stand;
    if (versatz < 0)
    {
        verspaetet.fetch_add(1, std::memory_order_relaxed);
        versatz = 0;
    }
    if (e.status < 0x80)
        return;   // not a status byte: nothing a receiver could read
    const int k = e.status & 0x0F;
    const int n = e.daten1 & 0x7F;
    const int art = e.status & 0xF0;
    // noten counts how often each pitch is held, so overlapping strikes need as many note-offs. A
    // note-on with velocity 0 is a note-off in MIDI and takes the branch below. Other messages
    // pass without touching the counts.
    if (art == 0x90 && e.laenge == 3 && e.daten2 > 0)
    {
        if (noten[k][n] < 255)
            ++noten[k][n];
    }
    else if ((art == 0x80 && e.laenge >= 2) || (art == 0x90 && e.daten2 == 0 && e.laenge >= 2))
    {
        // A note-off for a note this insert never sounded does not go out.
        if (noten[k][n] == 0)
            return;
        --noten[k][n];
    }
    const int laenge = e.laenge < 1 ? 1 : (e.laenge > 3 ? 3 : e.laenge);
    ausgabeAnfuegen(static_cast<int>(versatz), e.status, e.daten1, e.daten2, laenge);
}

void SeqEinschub::verarbeite(const TransportStand& t, bool offline, int anzahl, juce::MidiBuffer& midi)
{
    ausgabeZahl = 0;
    // A negative length would move stand backwards at the end of the block.
    if (anzahl < 0)
        anzahl = 0;

    // 1. Discontinuity against the previous block.
    bool stetig = false;
    // Starting or stopping always counts as a break. While the transport stays stopped, the
    // position is not compared, so moving the playhead then causes none.
    if (t.spielt == letzteSpielt)
    {
        stetig = true;
        if (t.spielt)
        {
            // Position the last block should have led to, in quarter notes: 512 samples at 120 bpm
            // and 48000 Hz add 512 * 120 / 2880000, about 0.0213. In a loop from 4 to 8, a block
            // starting at 7.99 gives 8.0113, which folds back to 4.0113. A block that began at or
            // beyond the loop end is not folded.
            double erwartet = letztePpq + letzteAnzahl * letzteBpm / (sampleRate * 60.0);
            const double laenge = letzteSchleifeEnde - letzteSchleifeAnfang;
            // A block that ends at the loop end may add up a hair short of it; the next
            // block at the loop start is still the loop, not a jump.
            if (letzteSchleife && laenge > 1e-6 && letzteSchleifeEnde > letztePpq && erwartet >= letzteSchleifeEnde - 1e-6)
                erwartet = letzteSchleifeAnfang + std::fmod(erwartet - letzteSchleifeEnde, laenge);
            // The tolerance of 0.02 quarter notes is 10 ms at 120 bpm.
            stetig = !(std::fabs(t.ppq - erwartet) > 0.02);   // NaN counts as continuous
        }
    }
    if (!stetig)
    {
        generation = naechsteGeneration(generation);
        // These note-offs enter the list ahead of this block's events, so at offset 0 they precede
        // a new strike of the same pitch.
        notenAusInListe(0);
        hatWartend = false;
    }

    // 2. Remember the block and publish the transport.
    letzteSpielt = t.spielt;
    letztePpq = t.ppq;
    letzteAnzahl = anzahl;
    letzteBpm = t.bpm;
    letzteSchleife = t.schleife;
    letzteSchleifeAnfang = t.schleifeAnfang;
    letzteSchleifeEnde = t.schleifeEnde;
    spielt.store(t.spielt, std::memory_order_relaxed);
    bpm.store(t.bpm, std::memory_order_relaxed);
    ppq.store(t.ppq, std::memory_order_relaxed);

    // 3. The block record.
    BlockMeldung b;
    b.art = 1;
    b.stand = stand;
    b.anzahl = anzahl;
    b.generation = generation;
    b.spielt = t.spielt;
    b.schleife = t.schleife;
    b.offline = offline;
    b.ppq = t.ppq;
    b.bpm = t.bpm;
    b.sampleRate = sampleRate;
    b.schleifeAnfang = t.schleifeAnfang;
    b.schleifeEnde = t.schleifeEnde;
    b.taktZaehler = t.taktZaehler;
    b.taktNenner = t.taktNenner;
    blockSenden(b);

    // 4. Incoming channel messages go to the worker; nothing passes through.
    for (const auto meta : midi)
    {
        // Lets through status bytes 0x80 to 0xEF only; system messages, SysEx included, are left
        // out.
        if (meta.numBytes < 1 || meta.numBytes > 3 || meta.data[0] < 0x80 || meta.data[0] > 0xEF)
            continue;
        BlockMeldung m;
        m.art = 2;
        m.stand = stand + meta.samplePosition;
        m.generation = generation;
        m.ppq = 0.0;
        m.bpm = 120.0;
        m.sampleRate = 48000.0;
        for (int i = 0; i < meta.numBytes; ++i)
            m.midi[i] = meta.data[i];
        m.midiLaenge = static_cast<uint8_t>(meta.numBytes);
        blockSenden(m);
    }
    // Must follow the loop above, which reads this buffer; from here on it serves as the output.
    midi.clear();

    // The worker may run an offline render only as far as the input it has been handed.
    BlockMeldung schluss;
    schluss.art = 3;
    schluss.stand = stand + anzahl;
    schluss.generation = generation;
    blockSenden(schluss);

    // 5. Offline rendering waits for the worker instead of running ahead of it. An engine
    // that ended (failed to start, or stopped) ends the waits at once.
    if (offline)
    {
        const auto anfang = Uhr::now();
        while (gestartet.load() && !bereit.load() && !stopp.load() && !beendet.load()
               && vergangenMs(anfang) < 60000.0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (bereit.load())
        {
            wecken();
            const auto warteAnfang = Uhr::now();
            const int64_t bis = stand + anzahl;
            // Both conditions are needed: after a restart or jump, arbeiterStand may still hold a
            // high position from the previous generation. After 30 seconds the block goes on with
            // whatever events exist.
            while ((arbeiterGeneration.load() != generation || arbeiterStand.load() < bis) && !stopp.load()
                   && !beendet.load() && vergangenMs(warteAnfang) < 30000.0)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }

    // 6./7. Events of this block, in queue order.
    const int64_t ende = stand + anzahl;
    bool weiter = true;
    if (hatWartend)
    {
        // The held event was read from the queue earlier, so it must go out before anything still
        // in there. If it lies beyond this block too, the queue is left unread to keep the order.
        if (wartend.generation != generation)
            hatWartend = false;
        else if (wartend.stand < ende)
        {
            schreiben(wartend);
            hatWartend = false;
        }
        else
            weiter = false;
    }
    if (weiter)
    {
        AusgabeEreignis e;
        while (ereignisFifo.lesen(e))
        {
            if (e.generation != generation)
                continue;
            // The block end is exclusive. With stand 1024 and 512 samples, an event at 1536 is
            // held back and goes out at offset 0 of the next block; without the slot it would be
            // lost, as it has already left the queue.
            if (e.stand >= ende)
            {
                wartend = e;
                hatWartend = true;
                break;
            }
            schreiben(e);
        }
    }

    // 8. The block's output.
    for (size_t i = 0; i < ausgabeZahl; ++i)
        midi.addEvent(ausgabeListe[i].bytes, ausgabeListe[i].laenge, ausgabeListe[i].offset);
    ausgabeZahl = 0;
    stand = ende;
}

} // namespace vyxvst
