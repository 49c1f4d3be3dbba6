/*
 * Connects the engine, a script running on its own thread and the host. In each block rechne
 * queues a command for the script thread and takes finished notes from notenRing, playing them a
 * fixed lead later so the script has time to work ahead. The engine renders in sections cut at
 * those notes, then the weight stage and the post filter process the whole block. Other callers do
 * not touch the signal state for a reset or a restart request; they raise atomic flags that rechne
 * takes up. Outgoing MIDI is collected with offsets until midiAbholen fetches it.
 */
#include "K_dunvek.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "DunvekTabellen.h"
#include "script/JsKontext.h"
#include "script/Taktfunk.h"

namespace vyxvst
{
namespace
{
// Must agree with the defaults of the weight rows in DunvekTabellen.cpp; the constructor and
// ladeZustand both use these values.
const float standardGewichte[6] = {120, 0, 0, 0, 30, 0};
}

// Parameter values are stored before the hub and the link are connected, since messages may arrive
// from that moment on. The threads start last because they work on this object at once.
K_dunvek::K_dunvek(SchlagAnschluss s, DunvekSkripte sk)
    : dsp(vyxquib::dunvekErzeugen()), schlag(std::move(s)), skripte(std::move(sk))
{
    const DunvekTabellen& t = dunvekTabellen();
    for (int i = 0; i < skriptParameter; ++i)
        skriptWerte[static_cast<size_t>(i)].store(t.zeilen[static_cast<size_t>(klangParameter + i)].standard);
    for (int i = 0; i < gewichtParameter; ++i)
        gewichte[static_cast<size_t>(i)].store(standardGewichte[i]);
    if (schlag.anmelden)
        hoererId = schlag.anmelden([this](const std::vector<std::string>& w) { nachrichtEmpfangen(w); });
    anschluss = std::make_shared<taktfunk::Anschluss>([this](taktfunk::Nachricht n) { nachrichtEmpfangen(std::move(n)); });
    motorFaden = std::thread([this] { arbeit(); });
    dateiFaden = std::thread([this] { dateiArbeit(); });
}

K_dunvek::~K_dunvek()
{
    // From here on no delivery of the hub, the link or a page enters the kernel: a sender
    // inside nachrichtEmpfangen finishes first, later ones find the gate shut.
    {
        std::lock_guard<std::mutex> l(zustellMutex);
        abbau = true;
    }
    std::shared_ptr<taktfunk::Anschluss> a;
    {
        std::lock_guard<std::mutex> l(anschlussMutex);
        // The connection is moved out under the lock but released after it, so its teardown does
        // not run while anschlussMutex is held.
        a = std::move(anschluss);
    }
    a.reset();
    {
        std::lock_guard<std::mutex> l(dateiMutex);
        // The flag is set under the mutex the thread waits with; otherwise the wake-up could fall
        // between its check and its sleep and be lost.
        dateiBeenden = true;
    }
    dateiCv.notify_all();
    if (dateiFaden.joinable())
        dateiFaden.join();
    if (schlag.abmelden && hoererId)
        schlag.abmelden(hoererId);
    {
        std::lock_guard<std::mutex> l(kernMutex);
        // Also ends the offline wait in rechne, whose condition tests beenden.
        beenden = true;
    }
    fortschrittCv.notify_all();
    befehlCv.notify_all();
    if (motorFaden.joinable())
        motorFaden.join();
}

const ParamInfo* K_dunvek::paramInfo(int i)
{
    const auto& z = dunvekTabellen().zeilen;
    return i >= 0 && i < parameterZahl ? &z[static_cast<size_t>(i)] : nullptr;
}

const char* K_dunvek::presetName(int i)
{
    const auto& t = dunvekTabellen();
    return i >= 0 && i < presetAnzahl ? t.presetNamen[static_cast<size_t>(i)] : "";
}

// Returns a pointer into the shared table, which the caller must neither change nor free. Entries
// may be NaN, meaning no change; for a bad index the result is null and the count 0.
const float* K_dunvek::presetWerte(int i, int* anzahl)
{
    const auto& t = dunvekTabellen();
    if (i < 0 || i >= presetAnzahl)
    {
        if (anzahl)
            *anzahl = 0;
        return nullptr;
    }
    if (anzahl)
        *anzahl = parameterZahl;
    return t.presets[static_cast<size_t>(i)].data();
}

const char* K_dunvek::presetKategorie(int i)
{
    return i >= 0 && i < presetAnzahl ? dunvekTabellen().presetKategorien[static_cast<size_t>(i)] : "";
}

const char* const* K_dunvek::paramAuswahl(int i)
{
    return i >= 0 && i < parameterZahl ? dunvekTabellen().auswahl[static_cast<size_t>(i)] : nullptr;
}

bool K_dunvek::istGanzzahlig(int i) { return i >= 0 && i < parameterZahl && dunvekTabellen().ganzzahlig[static_cast<size_t>(i)]; }

void K_dunvek::setzeParam(int i, float wert)
{
    // A NaN from a preset row ends here, which is how a preset leaves a parameter untouched.
    if (i < 0 || i >= parameterZahl || !std::isfinite(wert))
        return;
    // Splits the index by the table's row order. With 85 engine and 193 figure rows, index 280
    // becomes weight 2, grit. Relaxed stores are enough because each value stands alone and
    // announces no other data.
    if (i < klangParameter)
        dsp->setzeParam(i, wert);
    else if (i < klangParameter + skriptParameter)
        skriptWerte[static_cast<size_t>(i - klangParameter)].store(wert, std::memory_order_relaxed);
    else if (i < indexNachFilter)
        gewichte[static_cast<size_t>(i - klangParameter - skriptParameter)].store(wert, std::memory_order_relaxed);
    else
        nachFilterAn.store(wert, std::memory_order_relaxed);
}

// Only raises a flag; rechne clears the weight stage at its next block, because the stage's state
// has no lock of its own.
void K_dunvek::presetGewaehlt(int) { stufeZuruecksetzen.store(true); }

// The prefix tells what a saved text covers, and what it does not cover is reset here. Text
// starting with "DV1W" but not "DV1WP" keeps pattern and weights and turns the post filter off;
// plain "DV1" also gets default weights; any other text switches the pattern off as well. Each
// reset is echoed so that the displayed parameters follow.
void K_dunvek::ladeZustand(const std::string& text)
{
    stufeZuruecksetzen.store(true);
    auto melden = [this](int i, float v) {
        if (parameterEcho)
            parameterEcho(i, v);
    };
    if (text.rfind("DV1", 0) != 0)
    {
        skriptWerte[192].store(0);
        melden(indexPatAn, 0);
    }
    if (text.rfind("DV1WP", 0) != 0)
    {
        nachFilterAn.store(0.0f);
        melden(indexNachFilter, 0);
    }
    if (text.rfind("DV1W", 0) == 0)
        return;
    for (int i = 0; i < gewichtParameter; ++i)
    {
        gewichte[static_cast<size_t>(i)].store(standardGewichte[i]);
        melden(klangParameter + skriptParameter + i, standardGewichte[i]);
    }
}

// Must not overlap with rechne: it resizes the trace buffers and resets the signal state without a
// lock.
void K_dunvek::vorbereiten(int maxBlock)
{
    dsp->vorbereiten(maxBlock);
    vorlauf = std::max(512, maxBlock);
    audioPosition = 0;
    // Moving the read index up to the write index drops the waiting notes, whose times belong to
    // the old time line.
    ringLese.store(ringSchreib.load(std::memory_order_acquire), std::memory_order_release);
    neustartWunsch.store(true);
    gewichtStufe.leeren();
    gewichtStufe.mischung = 0;
    gewichtStufe.ruht = 1;
    nachFilter = vyxquib::NachFilter{};
    // With a maxBlock of 256 the lead is 512 and the buffers hold 512 + 256 + 64 = 832 samples.
    const size_t n = static_cast<size_t>(vorlauf.load() + std::max(maxBlock, 1) + 64);
    spurFrequenz.assign(n, 0.0f);
    spurDaempfung = spurFrequenz;
    spurSteil = spurFrequenz;
}

void K_dunvek::transport(bool laeuft, double bpm, double ppq, double)
{
    hostLaeuft = laeuft;
    // Beyond any workstation's range the script would be handed tens of thousands of ticks
    // per block: the tempo it sees is held to 1..1000 bpm.
    hostBpm = bpm > 0 && std::isfinite(bpm) ? std::clamp(bpm, 1.0, 1000.0) : 120.0;
    hostPpq = std::isfinite(ppq) ? ppq : 0.0;
    // rechne uses the host's position once and then continues from its own sum until the next call
    // here.
    hostPpqNeu = true;
    dsp->setzeTempo(hostBpm);
}

void K_dunvek::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double)
{
    // The words are built on the engine thread; here the scale goes into a fixed record.
    leiterPost.skalaMelden(grundtonNote, stufenCent, stufenZahl, periodeCent);
}

void K_dunvek::setzeFolgeGrundton(bool, int)
{
    // The host calls this when its Follow or Root changes, or when its leader is gone: from
    // then on the module's own root and scale apply, so the leader's scale is withdrawn.
    leiterPost.zurueckziehen();
}

void K_dunvek::audioBefehl(const AudioBefehl& b)
{
    audioBefehle.schreiben(b);   // full: dropped
}

void K_dunvek::ereignis(const NotenEreignis& e)
{
    // Figure index 192 is the pattern switch. With it off, host events go straight to the engine
    // and the script does not see them.
    if (skriptWerte[192].load(std::memory_order_relaxed) <= 0.5f)
    {
        dsp->ereignis(e, 0);
        return;
    }
    // With the pattern on, host note-ons go to the script (step and root input).
    if (e.typ == 1)
    {
        // The command's fields are reused for a note: position carries the key, anzahl the status
        // byte and bpm the velocity. Channel 2 gives the status 0x92. Other event types have no
        // effect here while the pattern is on.
        AudioBefehl b;
        b.art = NoteEin;
        b.position = e.a;
        b.anzahl = 0x90 | (e.kanal & 15);
        b.bpm = e.b;
        audioBefehl(b);
    }
}

// Events beyond 256 are dropped. The count is read and written back in two separate steps, so
// appends must come from one thread.
void K_dunvek::midiAnhaengen(int status, int d1, int d2, int versatz)
{
    const int32_t z = midiZahl.load(std::memory_order_relaxed);
    if (z >= 256)
        return;
    midiAus[static_cast<size_t>(z)] = {status, d1, d2, std::max(versatz, 0)};
    midiZahl.store(z + 1, std::memory_order_relaxed);
}

// Sends a note-off for each key still marked as sounding and clears the mark, so a second call
// adds nothing.
void K_dunvek::notenAusAlle(int versatz)
{
    for (int k = 0; k < 128; ++k)
        if (notenAn[static_cast<size_t>(k)])
        {
            notenAn[static_cast<size_t>(k)] = 0;
            midiAnhaengen(0x80, k, 0, versatz);
        }
}

// Silences the engine and the MIDI output at once; the script hears of it through panikWunsch,
// which the next rechne turns into a command.
void K_dunvek::allesAus()
{
    dsp->allesAus();
    notenAusAlle(midiZeit);
    panikWunsch.store(true);
    gewichtStufe.leeren();
    gewichtStufe.mischung = 0;
    gewichtStufe.ruht = 1;
}

void K_dunvek::abschnittRechnen(float* l, float* r, int von, int anzahl, bool verfolgt)
{
    if (anzahl <= 0)
        return;
    // The trace arrays use the same offset as the audio, so after the last section entry i belongs
    // to sample i of the block.
    if (verfolgt)
        dsp->rechneMitFilter(l + von, r + von, anzahl, spurFrequenz.data() + von, spurDaempfung.data() + von,
                             spurSteil.data() + von);
    else
        dsp->rechne(l + von, r + von, anzahl);
}

void K_dunvek::rechne(float* l, float* r, int n)
{
    if (n <= 0)
        return;
    // If nobody has collected MIDI for 8192 samples, the stored events are stale; they are
    // discarded and the offset count starts again.
    if (midiZeit >= 8192)
    {
        midiZahl.store(0, std::memory_order_relaxed);
        midiZeit = 0;
    }
    if (panikMerker.exchange(0))
    {
        dsp->allesAus();
        notenAusAlle(midiZeit);
    }
    // The host's position belongs to its block's start, which need not be this block's on
    // the kernel's time line (a converting slot renders ahead): taken back to this block's
    // start while playing, a note lands on its own sample whatever the blocks' cut.
    double p = naechstePpq;
    if (hostPpqNeu)
        p = hostLaeuft ? hostPpq - hostAbstand / 48000.0 * hostBpm / 60.0 : hostPpq;
    hostPpqNeu = false;
    // The position expected for the next block if the host sends none: 480 samples at 120 bpm
    // advance it by 0.02 beats.
    naechstePpq = p + n / 48000.0 * hostBpm / 60.0;
    uhr.setzen(hostLaeuft, hostBpm, p, naechstePpq);

    // Requests from other threads join the block's command here, in one order in every render.
    if (neustartWunsch.exchange(false))
    {
        AudioBefehl neu;
        neu.art = Neustart;
        // Restarts are numbered so the offline wait can tell whether the script thread has reached
        // this one.
        neu.position = neustartSoll.fetch_add(1, std::memory_order_relaxed) + 1;
        audioBefehl(neu);
    }
    if (panikWunsch.exchange(false))
        audioBefehl({Panik});
    AudioBefehl b;
    b.art = Block;
    b.position = audioPosition;
    b.anzahl = n;
    b.laeuft = hostLaeuft ? 1 : 0;
    b.bpm = hostBpm;
    b.ppq = p;
    audioBefehl(b);

    if (offline.load(std::memory_order_relaxed))
    {
        // Offline only: wait (bounded) until the script has run through this block.
        const int64_t bis = audioPosition + n;
        std::unique_lock<std::mutex> lk(kernMutex);
        befehlCv.notify_one();
        const int64_t soll = neustartSoll.load(std::memory_order_relaxed);
        // Position alone would not be enough: until a restart is handled, motorPosition may still
        // hold a high value from the earlier run. A wait that ends without success is counted and
        // the block goes on.
        if (!frist.warten(lk, fortschrittCv, [&] {
                return beenden || (neustartIst.load() >= soll && motorPosition.load() >= bis);
            }))
            stauZahl.fetch_add(1);
    }

    const bool filterAn = nachFilterAn.load(std::memory_order_relaxed) > 0.5f;
    // Tracing continues while the post filter fades out, since it still needs cutoff values. A
    // block larger than the buffers runs without trace and post filter.
    const bool verfolgt = (filterAn || nachFilter.mischung > 0) && spurFrequenz.size() >= static_cast<size_t>(n);
    const bool midiAn = skriptWerte[192].load(std::memory_order_relaxed) > 0.5f;
    const bool log = logAn.load(std::memory_order_relaxed);
    const int vorlaufJetzt = vorlauf.load(std::memory_order_relaxed);
    // The write index is read once, so notes added during this block wait for the next call.
    const uint32_t schreib = ringSchreib.load(std::memory_order_acquire);
    uint32_t lese = ringLese.load(std::memory_order_relaxed);
    int c = 0;
    // The log lock is only tried: a page reading the log never holds up the block.
    std::unique_lock<std::mutex> logSperre(logMutex, std::defer_lock);
    while (lese != schreib)
    {
        const RingNote& rn = notenRing[lese & (ringGroesse - 1)];
        // A note at 1000 with a lead of 512 is due at 1512; in a block of 256 samples from 1280 it
        // falls on offset 232. The break relies on the ring being in time order. A late note is
        // not lost but plays at the earliest sample still open.
        const int64_t faellig = rn.zeit + vorlaufJetzt;
        if (faellig >= audioPosition + n)
            break;
        const int off = static_cast<int>(std::max<int64_t>(0, faellig - audioPosition));
        if (off > c)
        {
            abschnittRechnen(l, r, c, off - c, verfolgt);
            c = off;
        }
        const NotenEreignis& e = rn.ereignis;
        if (log)
        {
            if (logSperre.owns_lock() || logSperre.try_lock())
            {
                if (protokollZahl < protokollGroesse)
                    notenProtokoll[static_cast<size_t>(protokollZahl++)] = {static_cast<double>(rn.zeit), double(e.typ), double(e.a),
                                                                             double(e.b), double(e.kanal), double(e.wert)};
                else
                    protokollVerloren.fetch_add(1, std::memory_order_relaxed);
            }
            else
                protokollVerloren.fetch_add(1, std::memory_order_relaxed);
        }
        if (midiAn)
        {
            const int k = e.a & 127;
            if (e.typ == 1)
            {
                // A key that is still sounding is ended before it starts again, so note-ons and
                // note-offs stay paired. Velocity is held to at least 1, because MIDI reads a
                // note-on with velocity 0 as a note-off.
                if (notenAn[static_cast<size_t>(k)])
                    midiAnhaengen(0x80, k, 0, midiZeit + off);
                notenAn[static_cast<size_t>(k)] = 1;
                midiAnhaengen(0x90, k, std::clamp<int>(e.b, 1, 127), midiZeit + off);
            }
            else if (notenAn[static_cast<size_t>(k)])
            {
                notenAn[static_cast<size_t>(k)] = 0;
                midiAnhaengen(0x80, k, 0, midiZeit + off);
            }
        }
        // Offset 0 is right because the audio before this note has already been rendered; the
        // event applies from sample c on.
        dsp->ereignis(e, 0);
        ++lese;
    }
    if (logSperre.owns_lock())
        logSperre.unlock();
    // Published only after the notes have been used, since from then on the writer may overwrite
    // their slots.
    ringLese.store(lese, std::memory_order_release);
    if (c < n)
        abschnittRechnen(l, r, c, n - c, verfolgt);

    float w[6];
    for (int i = 0; i < 6; ++i)
        w[i] = gewichte[static_cast<size_t>(i)].load(std::memory_order_relaxed);
    // Carries out the reset asked for by a preset change or a loaded state, here between blocks,
    // so the stage is not cleared in the middle of a run.
    if (stufeZuruecksetzen.exchange(false))
    {
        gewichtStufe.leeren();
        gewichtStufe.mischung = 0;
        gewichtStufe.ruht = 1;
    }
    gewichtStufe.rechne(l, r, n, w, p, hostBpm, hostLaeuft);
    // Runs last, on the output of the weight stage, with the traces the sections above have filled
    // from 0 to n.
    if (verfolgt)
        nachFilter.rechne(l, r, n, filterAn, spurFrequenz.data(), spurDaempfung.data(), spurSteil.data());
    audioPosition += n;
    midiZeit += n;
}

bool K_dunvek::gibtMidiAus()
{
    // Stays true with the pattern off while events are waiting, so closing note-offs can still be
    // collected.
    return skriptWerte[192].load(std::memory_order_relaxed) > 0.5f || midiZahl.load(std::memory_order_relaxed) > 0;
}

int K_dunvek::midiAbholen(KernEreignis* ziel, int max, int anzahl)
{
    const int k = std::min(max, static_cast<int>(midiZahl.load(std::memory_order_relaxed)));
    for (int i = 0; i < k; ++i)
    {
        KernEreignis e = midiAus[static_cast<size_t>(i)];
        // Scales offsets from the samples rendered since the last collection to the host's block.
        // With 480 rendered and a host block of 441, offset 240 becomes 220. The 64-bit product
        // avoids overflow, and the result is held inside the block.
        e.versatz = midiZeit > 0 ? static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(e.versatz) * anzahl / midiZeit, 0,
                                                                            std::max(anzahl - 1, 0)))
                                 : 0;
        ziel[i] = e;
    }
    // The whole list is emptied, so events beyond max are not kept for the next call.
    midiZahl.store(0, std::memory_order_relaxed);
    midiZeit = 0;
    return std::max(k, 0);
}

std::unique_ptr<Kern> dunvekKernErzeugen(SchlagAnschluss schlag) { return std::make_unique<K_dunvek>(std::move(schlag)); }

} // namespace vyxvst
