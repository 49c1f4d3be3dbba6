// The singing voice engine: note queue, voice assignment, syllable scheduling, bend and
// tuning, and the lyric hand-over. Lyrics reach the audio thread only through three
// syllable buffers; a Lyrics Length write on the audio thread copies the bytes into a
// fixed slot that a worker thread parses.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <semaphore>
#include <thread>
#include "ParvexInstrument.h"
#include "ParvexSynthese.h"
#include "SilbenPuffer.h"
#include "modul/DenormalSperre.h"

namespace vyxquib
{
namespace
{
// An event waiting for its sample; versatz is its position within the coming block.
struct WarteEreignis
{
    int32_t versatz;
    NotenEreignis e;
};

// One key that is down. zeit is the sample clock at its start and decides which note is the
// oldest; bend is the offset given with the note, separate from later bends.
struct GehalteneNote
{
    int32_t taste, kanal;
    int64_t stimme;
    double zeit, bend;
};

// Marks an empty sprungZiel. It lies far outside useful syllable numbers because negative ones are
// valid jumps.
constexpr int keinSprung = -1000000;

// rechne and blockSchritt own the note list and the voices; other threads pass their wishes in
// through atomics that are picked up at the start of a block. Position and formants go out the
// same way through the anzeige fields.
class Parvex final : public ParvexInstrument, public LaufendBend
{
public:
    // The order matters: vorbereiten needs syn, buffer 0 must hold syllables before it is
    // published, and the worker starts last because it uses the members at once.
    Parvex()
    {
        for (int i = 0; i < parvexParamZahl; ++i) werte[i].store(parvexParam(i).standard, std::memory_order_relaxed);
        for (auto& b : textBytes) b.store(0, std::memory_order_relaxed);
        for (auto& p : puffer) p = std::make_unique<SilbenPuffer>();
        syn = std::make_unique<ParvexSynthese>();
        silbenPufferFuellen("", *puffer[0]);
        veroeffentlicht.store(0);
        inBenutzung.store(0);
        vorbereiten(1024);
        arbeiter = std::thread([this] { arbeiten(); });
    }

    ~Parvex() override
    {
        // The flag has to be set before the release, so that the woken worker sees it and returns.
        // The join keeps the members alive until then.
        ende.store(true);
        signal.release();
        arbeiter.join();
    }

    const char* name() override { return "Vyx Parvex"; }
    int paramAnzahl() override { return parvexParamZahl; }
    const ParamInfo* paramInfo(int i) override
    {
        return (i >= 0 && i < parvexParamZahl) ? &parvexParam(i) : nullptr;
    }

    // Resets playing, not parameters or lyrics. Setting gebundenerPuffer to -1 makes the next
    // block bind the syllables again, and ersterBlock makes it adopt tuning, octave and voice
    // count without treating them as changes.
    void vorbereiten(int) override
    {
        syn->standard();
        warteZahl = 0;
        gehaltenZahl = 0;
        // So far in the past that the first note counts as a new syllable.
        letzterAnschlag = -1e18;
        uhr = silbenZaehler = tasteUnten = 0;
        ersterBlock = true;
        gebundenerPuffer = aktuelleSilbe = -1;
        silbenZahl = 0;
        for (int v = 0; v < 4; ++v)
        {
            stimmTaste[v] = -1;
            stimmPegel[v] = anschlagZaehler[v] = anschlagBend[v] = bendIst[v] = 0;
            bendSoll[v].store(0, std::memory_order_relaxed);
        }
        bendGeaendert.store(false);
        bendTakt = 0;
        anzeigeGehalten.store(0);
        anzeigeSilbe.store(-1);
        anzeigeNaechste.store(0);
        sprungZiel.store(keinSprung);
        panikZaehler.store(0);
        panikGesehen = 0;
        laeuftZaehler.store(0);
        laeuftGesehen = 0;
        laeuft.store(0);
        liefBisher = false;
        for (auto* a : {&anzeigeF1, &anzeigeF2, &anzeigeF3, &anzeigePegel}) a->store(0);
        anzeigePhase.store(0);
        zuruecksetzen = false;
    }

    // NaN and unknown indexes are ignored, other values clamped. Writing lyric bytes only marks
    // them as changed; the write of the length starts the rebuild, so the bytes must come first.
    void setzeParam(int i, float v) override
    {
        if (i < 0 || i >= parvexParamZahl || std::isnan(v)) return;
        const auto& z = parvexParam(i);
        v = std::clamp(v, z.min, z.max);
        const float alt = werte[i].exchange(v, std::memory_order_relaxed);
        if (i >= parvexTextAnfang && i < parvexTextLaenge)
        {
            if (alt != v) bytesGeaendert.store(true, std::memory_order_relaxed);
            return;
        }
        // Lyrics are rebuilt only from bytes written since they were last set: the host's
        // first-block sweep and automation of the length alone must not replace them.
        if (i == parvexTextLaenge && bytesGeaendert.exchange(false, std::memory_order_relaxed)) bytesAbgeben();
    }

    // Inserts in order of offset. Events with equal offsets keep the order of arrival, so an off
    // followed by an on for the same key stays that way. From 512 waiting events on, new ones are
    // dropped.
    void ereignis(const NotenEreignis& e, int versatz) override
    {
        if (warteZahl >= 512) return;
        int k = warteZahl;
        while (k > 0 && warte[k - 1].versatz > versatz)
        {
            warte[k] = warte[k - 1];
            --k;
        }
        warte[k] = {versatz, e};
        ++warteZahl;
    }

    void rechne(float* links, float* rechts, int n) override
    {
        DenormalSperre sperre;
        blockSchritt();
        int naechstes = 0;
        SyntheseAusgabe a;
        for (int j = 0; j < n; ++j)
        {
            // Until the synthesis reports that it is initialised the events wait; those still
            // queued after the last sample are applied then.
            if (syn->initialisiert >= 0.5)
                while (naechstes < warteZahl && warte[naechstes].versatz <= j) anwenden(warte[naechstes++].e);
            // The restart lasts one sample: the flag is handed on and cleared at once.
            syn->neustart = zuruecksetzen ? 1 : 0;
            zuruecksetzen = false;
            if (bendGeaendert.load(std::memory_order_relaxed)) bendSchritt();
            a = syn->schritt();
            links[j] = (float) a.links;
            rechts[j] = (float) a.rechts;
            uhr += 1;
            // The last released voice keeps its level so it can fade. When the phase is back at 0
            // and no key is held, the levels are cleared here.
            if (a.phase < 0.5 && gehaltenZahl == 0)
                for (int v = 0; v < 4; ++v)
                    if (stimmPegel[v] != 0) stimmPegel[v] = syn->pegel[v] = 0;
        }
        while (naechstes < warteZahl) anwenden(warte[naechstes++].e);
        warteZahl = 0;
        if (n > 0)
        {
            anzeigeF1.store((float) a.f1, std::memory_order_relaxed);
            anzeigeF2.store((float) a.f2, std::memory_order_relaxed);
            anzeigeF3.store((float) a.f3, std::memory_order_relaxed);
            anzeigePegel.store((float) a.pegel, std::memory_order_relaxed);
            anzeigePhase.store((int) a.phase, std::memory_order_relaxed);
        }
    }

    // Drops the queued events too, so notes still waiting for their sample do not start
    // afterwards. The restart takes effect at the next computed sample.
    void allesAus() override
    {
        warteZahl = 0;
        allesLoslassen();
        zuruecksetzen = true;
        for (int v = 0; v < 4; ++v)
        {
            bendIst[v] = 0;
            bendSoll[v].store(0, std::memory_order_relaxed);
        }
        bendGeaendert.store(false, std::memory_order_relaxed);
    }

    int anzeigeWerte(int32_t* aus, int kapazitaet) override
    {
        const float w[9] = {anzeigeF1.load(), anzeigeF2.load(), anzeigeF3.load(), anzeigePegel.load(),
                            (float) anzeigePhase.load(), (float) anzeigeSilbe.load(), (float) anzeigeNaechste.load(),
                            (float) anzeigeGehalten.load(), (float) kammertonAktiv()};
        const int n = std::clamp(kapazitaet, 0, 9);
        // The bits of each float are copied into the integers, not converted; the receiver has to
        // read them back as floats.
        for (int i = 0; i < n; ++i) std::memcpy(&aus[i], &w[i], 4);
        return n;
    }

    // Presets and metadata.
    int presetAnzahl() override { return parvexPresetZahl; }
    const char* presetName(int row) override
    {
        const auto* p = parvexPreset(row);
        return p ? p->name : "";
    }
    const PresetInfo* presetInfo(int row) override
    {
        const auto* p = parvexPreset(row);
        return p ? presetKopie<Parvex, parvexPresetWerte>(*p) : nullptr;
    }
    // Writes the values directly and not through setzeParam, so loading a preset neither marks
    // lyric bytes as changed nor starts a parse.
    void presetLaden(int row) override
    {
        const auto* p = parvexPreset(row);
        if (!p) return;
        for (int i = 0; i < parvexPresetWerte; ++i)
        {
            const auto& z = parvexParam(i);
            werte[i].store(std::clamp(p->werte[i], z.min, z.max), std::memory_order_relaxed);
        }
    }
    int paramIndex(const char* id) override
    {
        return paramSuchen(id, parvexParamZahl, [](int i) -> const ParamZeile& { return parvexParam(i); });
    }
    int paramArt(int i) override { return (i >= 0 && i < parvexParamZahl) ? parvexParam(i).art : 0; }
    const char* const* paramWerte(int i) override
    {
        return (i >= 0 && i < parvexParamZahl) ? parvexParam(i).auswahl : nullptr;
    }

    // Lyrics.
    void setzeLiedtext(const std::string& text) override
    {
        // Keeps the worker and other callers from filling a buffer at the same time.
        std::lock_guard<std::mutex> l(textSperre);
        int i = 0;
        // Of three buffers, one is published and at most one other is in use, so one is free: with
        // v = 0 and b = 2 the loop stops at 1.
        const int v = veroeffentlicht.load(), b = inBenutzung.load();
        while (i == v || i == b) ++i;
        silbenPufferFuellen(text, *puffer[i]);
        liedtextKopie = puffer[i]->text;
        silbenAnzahlText.store(puffer[i]->anzahl);
        ueberlaufText.store(puffer[i]->ueberlauf);
        // Bytes written earlier no longer count, so a later length write cannot replace this text
        // with them.
        bytesGeaendert.store(false, std::memory_order_relaxed);
        // Publishing comes last, when the buffer is complete; the audio thread picks it up at its
        // next block.
        veroeffentlicht.exchange(i);
    }
    std::string liedtext() override
    {
        std::lock_guard<std::mutex> l(textSperre);
        return liedtextKopie;
    }
    int silbenAnzahl() override { return silbenAnzahlText.load(); }
    int textUeberlauf() override { return ueberlaufText.load(); }

    void setzeTransponierung(double h) override
    {
        // In semitones; a value that is not finite means no transposition. blockSchritt takes it
        // over.
        transponierung.store(std::isfinite(h) ? std::clamp(h, -48.0, 48.0) : 0.0, std::memory_order_relaxed);
    }
    void setzeKammerton(double hz) override
    {
        // Anything outside 300 to 600 Hz gives 440, and so does NaN, because both comparisons
        // fail.
        kammerton.store((hz >= 300 && hz <= 600) ? hz : 440.0, std::memory_order_relaxed);
    }
    void setzeLaeuft(bool l) override
    {
        // The flag is stored before the counter. blockSchritt reads the counter with acquire
        // first, so it sees a flag at least as new as the count.
        laeuft.store(l ? 1 : 0, std::memory_order_relaxed);
        laeuftZaehler.fetch_add(1, std::memory_order_release);
    }
    // Holds one request: a second jump before the next block replaces the first.
    void springeZuSilbe(int n) override { sprungZiel.store(n, std::memory_order_release); }
    void panik() override { panikZaehler.fetch_add(1, std::memory_order_release); }
    void formantAnzeige(float* f1, float* f2, float* f3, float* pegel, int* phase) override
    {
        if (f1) *f1 = anzeigeF1.load(std::memory_order_relaxed);
        if (f2) *f2 = anzeigeF2.load(std::memory_order_relaxed);
        if (f3) *f3 = anzeigeF3.load(std::memory_order_relaxed);
        if (pegel) *pegel = anzeigePegel.load(std::memory_order_relaxed);
        if (phase) *phase = anzeigePhase.load(std::memory_order_relaxed);
    }
    int silbe() override { return anzeigeSilbe.load(std::memory_order_relaxed); }
    int naechste() override { return anzeigeNaechste.load(std::memory_order_relaxed); }
    int gehalten() override { return anzeigeGehalten.load(std::memory_order_relaxed); }
    double kammertonAktiv() override { return kammertonInBenutzung.load(std::memory_order_relaxed); }

    // Sets the target for each sounding voice on this key, whatever its channel; bendSchritt
    // glides there. The offset is in semitones and comes on top of the bend given with the note.
    void notenBend(int taste, double h) override
    {
        if (!std::isfinite(h)) return;
        h = std::clamp(h, -96.0, 96.0);
        for (int v = 0; v < 4; ++v)
            if (stimmTaste[v] == taste && stimmPegel[v] > 0)
            {
                bendSoll[v].store(h, std::memory_order_relaxed);
                bendGeaendert.store(true, std::memory_order_relaxed);
            }
    }
    void notenDruck(int, double) override {}

private:
    float param(int i) const { return werte[i].load(std::memory_order_relaxed); }

    // Audio thread: the bytes go into the slot; the worker parses them.
    void bytesAbgeben()
    {
        const int n = std::clamp((int) param(parvexTextLaenge), 0, parvexTextBytes);
        // The counter is odd while the slot is being written and even when it is complete. That
        // lets the worker detect a torn copy without a lock the audio thread would have to wait
        // for.
        slotZaehler.fetch_add(1, std::memory_order_acq_rel);   // odd: being written
        for (int i = 0; i < n; ++i)
        {
            // Each parameter carries three bytes, the highest first: 0x616263 yields "a", "b",
            // "c". A float holds 24-bit integers exactly, so nothing is lost.
            const auto w = (uint32_t) param(parvexTextAnfang + i / 3);
            textBytes[i].store((uint8_t) (w >> (16 - 8 * (i % 3))), std::memory_order_relaxed);
        }
        slotLaenge.store(n, std::memory_order_relaxed);
        slotZaehler.fetch_add(1, std::memory_order_acq_rel);
        signal.release();
    }

    // Sleeps until a slot is handed over, copies the bytes and parses them here, away from the
    // audio thread.
    void arbeiten()
    {
        uint32_t gesehen = 0;
        std::string text;
        text.reserve(parvexTextBytes);
        while (true)
        {
            signal.acquire();
            if (ende.load()) return;
            uint32_t z1, z2;
            do
            {
                z1 = slotZaehler.load(std::memory_order_acquire);
                if (z1 & 1u)
                {
                    std::this_thread::yield();
                    // In a do-while this jumps to the condition, where the odd z1 forces another
                    // round before z2 is read.
                    continue;
                }
                text.clear();
                const int n = slotLaenge.load(std::memory_order_relaxed);
                for (int i = 0; i < n; ++i) text += (char) textBytes[i].load(std::memory_order_relaxed);
                z2 = slotZaehler.load(std::memory_order_acquire);
            } while ((z1 & 1u) || z1 != z2);
            // An unchanged count means this content has been parsed already, so the wake-up is
            // ignored.
            if (z1 == gesehen) continue;
            gesehen = z1;
            setzeLiedtext(text);
        }
    }

    // Equal temperament around key 69: with everything else at 0, key 69 gives the reference pitch
    // and key 81 twice that. All offsets are in semitones, the octave counting twelve.
    double tonhoehe(int taste, double b, double bend) const
    {
        return kammertonInBenutzung.load(std::memory_order_relaxed)
               * std::exp2((taste + b + bend + 12.0 * oktaveAktiv + transponierungAktiv - 69) / 12);
    }

    // A voice is free if no held note points to it, so one that is still fading may be reused. If
    // all are taken, the oldest note gives up its voice and its list entry; its later note-off
    // then finds nothing and does no harm to the new note.
    int freieStimmeOderAelteste()
    {
        for (int v = 0; v < stimmenAktiv; ++v)
        {
            bool belegt = false;
            for (int h = 0; h < gehaltenZahl; ++h) belegt |= gehaltenListe[h].stimme == v;
            if (!belegt) return v;
        }
        int aelteste = 0;
        for (int h = 1; h < gehaltenZahl; ++h)
            if (gehaltenListe[h].zeit < gehaltenListe[aelteste].zeit) aelteste = h;
        const int v = (int) gehaltenListe[aelteste].stimme;
        entfernen(aelteste);
        return v;
    }

    void entfernen(int h)
    {
        for (int k = h; k + 1 < gehaltenZahl; ++k) gehaltenListe[k] = gehaltenListe[k + 1];
        --gehaltenZahl;
    }

    bool stimmeGehalten(int v) const
    {
        for (int h = 0; h < gehaltenZahl; ++h)
            if (gehaltenListe[h].stimme == v) return true;
        return false;
    }

    void anwenden(const NotenEreignis& e)
    {
        // Type 0 is a note-off, every other type a note-on.
        if (e.typ == 0) noteAus(e.a, e.kanal);
        else noteAn(e.a, e.b, e.kanal, std::isfinite(e.wert) ? e.wert : 0.0);
    }

    void noteAn(int k, int g, int c, double b)
    {
        // Velocity 0 is played as 1 here and does not end a note.
        if (g == 0) g = 1;
        // Notes starting at most 1440 samples after the previous one (30 ms at 48 kHz) belong to
        // the same chord and share its syllable. Since each note moves letzterAnschlag, a run of
        // closely spaced notes stays on one syllable however long it gets.
        const bool neu = uhr - letzterAnschlag > 1440;
        letzterAnschlag = uhr;
        // A repeated key replaces its old entry, so one note-off is enough to end it. The loop
        // runs backwards because entfernen moves later entries down.
        for (int h = gehaltenZahl - 1; h >= 0; --h)
            if (gehaltenListe[h].taste == k && gehaltenListe[h].kanal == c) entfernen(h);
        const int v = freieStimmeOderAelteste();
        // Voices still fading from the last syllable are cut, otherwise they would sound on with
        // the new one.
        if (neu)
            for (int w = 0; w < 4; ++w)
                if (w != v && !stimmeGehalten(w) && stimmPegel[w] != 0) stimmPegel[w] = syn->pegel[w] = 0;
        if (gehaltenZahl < 16) gehaltenListe[gehaltenZahl++] = {k, c, v, uhr, b};
        stimmTaste[v] = k;
        anschlagBend[v] = b;
        // Velocity 127 gives 1, and 64 gives about 0.36.
        stimmPegel[v] = std::pow(std::clamp(g, 1, 127) / 127.0, 1.5);
        // Counts up to 999999 and then starts again at 0.
        anschlagZaehler[v] = std::fmod(anschlagZaehler[v] + 1, 1000000.0);
        bendIst[v] = 0;
        bendSoll[v].store(0, std::memory_order_relaxed);
        syn->frequenz[v] = tonhoehe(k, b, 0);
        syn->pegel[v] = stimmPegel[v];
        syn->anschlag[v] = anschlagZaehler[v];
        // Moves to the next syllable and wraps from the last to the first. From -1 the step leads
        // to syllable 0, which is why resets use that value.
        if (neu && silbenZahl > 0)
        {
            aktuelleSilbe = (aktuelleSilbe + 1) % silbenZahl;
            syn->silbe = aktuelleSilbe;
            silbenZaehler = std::fmod(silbenZaehler + 1, 1000000.0);
            syn->silbenStart = silbenZaehler;
            anzeigeSilbe.store(aktuelleSilbe, std::memory_order_relaxed);
            anzeigeNaechste.store((aktuelleSilbe + 1) % silbenZahl, std::memory_order_relaxed);
        }
        if (tasteUnten != 1) tasteUnten = syn->tasteUnten = 1;
        anzeigeGehalten.store(gehaltenZahl, std::memory_order_relaxed);
    }

    void noteAus(int k, int c)
    {
        int h = 0;
        while (h < gehaltenZahl && !(gehaltenListe[h].taste == k && gehaltenListe[h].kanal == c)) ++h;
        // No entry for this key and channel: the voice was taken over or everything was released.
        if (h == gehaltenZahl) return;
        const int v = (int) gehaltenListe[h].stimme;
        entfernen(h);
        // The last key up opens the release and leaves the level for the fade; rechne clears it
        // later. While other keys are held, the voice is silenced at once.
        if (gehaltenZahl == 0) tasteUnten = syn->tasteUnten = 0;
        else stimmPegel[v] = syn->pegel[v] = 0;
        anzeigeGehalten.store(gehaltenZahl, std::memory_order_relaxed);
    }

    // Silences all voices immediately, without a release. The position in the lyrics stays, so the
    // next note goes on from there.
    void allesLoslassen()
    {
        gehaltenZahl = 0;
        for (int v = 0; v < 4; ++v)
        {
            stimmPegel[v] = 0;
            stimmTaste[v] = -1;
            syn->pegel[v] = 0;
        }
        tasteUnten = syn->tasteUnten = 0;
        anzeigeGehalten.store(0, std::memory_order_relaxed);
    }

    void bendSchritt()
    {
        // Runs once per sample while a bend is pending but acts on every 16th call.
        if (++bendTakt % 16 != 0) return;
        bool bewegt = false;
        for (int v = 0; v < 4; ++v)
        {
            const double soll = bendSoll[v].load(std::memory_order_relaxed);
            if (bendIst[v] == soll) continue;
            const double d = soll - bendIst[v];
            // Covers 6.45 percent of the remaining distance per step: from 0 to 2 semitones the
            // first steps reach 0.129 and about 0.25. Below 0.0001 it jumps to the target, since
            // the glide alone would only creep closer.
            if (std::fabs(d) < 0.0001) bendIst[v] = soll;
            else bendIst[v] += 0.0645 * d;
            if (stimmTaste[v] >= 0 && stimmPegel[v] > 0) syn->frequenz[v] = tonhoehe(stimmTaste[v], anschlagBend[v], bendIst[v]);
            bewegt |= bendIst[v] != soll;
        }
        // Cleared when all voices have arrived, so samples without a bend skip this method.
        bendGeaendert.store(bewegt, std::memory_order_relaxed);
    }

    void blockSchritt()
    {
        int p = veroeffentlicht.load(std::memory_order_acquire);
        // Announces the buffer and then checks that it is still the published one. Without the
        // second look, setzeLiedtext could read the old inBenutzung and choose the very buffer
        // that is about to be read.
        inBenutzung.store(p, std::memory_order_seq_cst);
        for (int q; (q = veroeffentlicht.load(std::memory_order_seq_cst)) != p;)
        {
            p = q;
            inBenutzung.store(p, std::memory_order_seq_cst);
        }
        if (p != gebundenerPuffer && p >= 0 && p < 3)
        {
            gebundenerPuffer = p;
            silbenZahl = std::clamp((int) puffer[p]->anzahl, 0, silbenMax);
            syn->silbenDaten = puffer[p]->silben[0].w;
            // The position survives a change of lyrics if the new text is long enough; otherwise
            // the next note starts at the first syllable.
            if (aktuelleSilbe >= silbenZahl) aktuelleSilbe = -1;
            anzeigeSilbe.store(aktuelleSilbe, std::memory_order_relaxed);
            anzeigeNaechste.store(silbenZahl < 1 ? 0 : (aktuelleSilbe + 1) % silbenZahl, std::memory_order_relaxed);
        }
        for (int i = 0; i < 16; ++i) syn->parameter[i] = param(i);

        const double k = kammerton.load(std::memory_order_relaxed);
        // The outside reference pitch counts only while parameter 18 is on; otherwise 440 Hz
        // applies.
        const double r = (param(18) >= 0.5f && k >= 300 && k <= 600) ? k : 440.0;
        const int o = (int) std::floor(param(17) + 0.5f);
        const int s = std::clamp((int) std::floor(param(16) + 0.5f), 1, 4);
        const double t = transponierung.load(std::memory_order_relaxed);
        // Nothing is sounding yet, so the values are taken over without retuning.
        if (ersterBlock)
        {
            kammertonInBenutzung.store(r, std::memory_order_relaxed);
            oktaveAktiv = o;
            transponierungAktiv = t;
            stimmenAktiv = s;
            ersterBlock = false;
        }
        else
        {
            bool stimmen = false;
            if (r != kammertonInBenutzung.load(std::memory_order_relaxed) || o != oktaveAktiv || t != transponierungAktiv)
            {
                kammertonInBenutzung.store(r, std::memory_order_relaxed);
                oktaveAktiv = o;
                transponierungAktiv = t;
                stimmen = true;
            }
            if (s != stimmenAktiv)
            {
                stimmenAktiv = s;
                // Fewer voices: notes on the removed ones are forgotten and their levels cleared.
                // Backwards again because of entfernen.
                for (int h = gehaltenZahl - 1; h >= 0; --h)
                    if (gehaltenListe[h].stimme >= s) entfernen(h);
                for (int v = s; v < 4; ++v) stimmPegel[v] = syn->pegel[v] = 0;
                anzeigeGehalten.store(gehaltenZahl, std::memory_order_relaxed);
            }
            if (stimmen)
            {
                // Retunes held notes with the bend they have reached, so a change of tuning does
                // not reset a glide.
                for (int h = 0; h < gehaltenZahl; ++h)
                {
                    const auto& g = gehaltenListe[h];
                    syn->frequenz[g.stimme] = tonhoehe(g.taste, g.bend, bendIst[g.stimme]);
                }
                // Released voices that still fade are in no list entry, so they are retuned
                // separately.
                for (int v = 0; v < 4; ++v)
                    if (!stimmeGehalten(v) && stimmTaste[v] >= 0 && stimmPegel[v] > 0)
                        syn->frequenz[v] = tonhoehe(stimmTaste[v], anschlagBend[v], bendIst[v]);
            }
        }
        // Comparing counters means several panics between two blocks act as one.
        const int pz = panikZaehler.load(std::memory_order_acquire);
        if (pz != panikGesehen)
        {
            panikGesehen = pz;
            allesLoslassen();
            zuruecksetzen = true;
        }
        const int sp = sprungZiel.exchange(keinSprung, std::memory_order_acq_rel);
        if (sp != keinSprung && silbenZahl > 0)
        {
            // Brings negative numbers into range too: with 8 syllables, -1 becomes 7 and 10
            // becomes 2.
            const int m = ((sp % silbenZahl) + silbenZahl) % silbenZahl;
            // One before the goal, because noteAn steps on first. The syllable now sounding is not
            // changed. Without syllables the request has been taken out above and is lost.
            aktuelleSilbe = m - 1;
            anzeigeNaechste.store(m, std::memory_order_relaxed);
        }
        const int lz = laeuftZaehler.load(std::memory_order_acquire);
        if (lz != laeuftGesehen)
        {
            laeuftGesehen = lz;
            const bool l = laeuft.load(std::memory_order_relaxed) != 0;
            // Only the change from stopped to running rewinds, and only with parameter 19 on. As
            // this comes after the jump, a start in the same block wins over it.
            if (l && !liefBisher && param(19) >= 0.5f)
            {
                aktuelleSilbe = -1;
                anzeigeSilbe.store(-1, std::memory_order_relaxed);
                anzeigeNaechste.store(0, std::memory_order_relaxed);
            }
            liefBisher = l;
        }
    }

    std::atomic<float> werte[parvexParamZahl];
    std::unique_ptr<ParvexSynthese> syn;

    WarteEreignis warte[512];
    int warteZahl = 0;
    GehalteneNote gehaltenListe[16];
    int gehaltenZahl = 0;
    // Own copies of the voice state. stimmPegel above 0 means that the voice sounds or fades,
    // which notenBend and the retuning rely on.
    double stimmPegel[4] = {}, anschlagZaehler[4] = {}, anschlagBend[4] = {}, bendIst[4] = {};
    std::atomic<double> bendSoll[4];
    int stimmTaste[4] = {-1, -1, -1, -1};
    std::atomic<bool> bendGeaendert{false};
    int32_t bendTakt = 0;

    // uhr counts samples since vorbereiten; as a double it stays exact far beyond any session
    // length.
    double uhr = 0, letzterAnschlag = -1e18, silbenZaehler = 0, tasteUnten = 0;
    int aktuelleSilbe = -1, silbenZahl = 0, gebundenerPuffer = -1;
    // kammerton and transponierung are the wishes from outside; kammertonInBenutzung and
    // transponierungAktiv are what the current block plays.
    std::atomic<double> kammerton{440.0}, kammertonInBenutzung{440.0}, transponierung{0.0};
    double transponierungAktiv = 0;
    int oktaveAktiv = 0, stimmenAktiv = 4;
    bool ersterBlock = true, zuruecksetzen = false;

    std::atomic<int32_t> sprungZiel{keinSprung}, panikZaehler{0}, laeuft{0}, laeuftZaehler{0};
    int32_t panikGesehen = 0, laeuftGesehen = 0;
    bool liefBisher = false;

    std::atomic<int32_t> anzeigeSilbe{-1}, anzeigeNaechste{0}, anzeigeGehalten{0}, anzeigePhase{0};
    std::atomic<float> anzeigeF1{0}, anzeigeF2{0}, anzeigeF3{0}, anzeigePegel{0};

    // One buffer is published, one may be in use by the audio thread, and the remaining one can be
    // written.
    std::unique_ptr<SilbenPuffer> puffer[3];
    std::atomic<int32_t> veroeffentlicht{0}, inBenutzung{0};
    // Guards liedtextKopie and the filling of the buffers. rechne does not take it, so a long
    // parse does not hold up the sound.
    std::mutex textSperre;
    std::string liedtextKopie;
    std::atomic<int32_t> silbenAnzahlText{0}, ueberlaufText{0};

    // The lyric slot the audio thread fills and the worker parses.
    std::atomic<bool> bytesGeaendert{false};
    std::atomic<uint8_t> textBytes[parvexTextBytes];
    // Set along with the bytes while slotZaehler is odd, so the worker may trust it only if the
    // counter is even and unchanged after the copy.
    std::atomic<int32_t> slotLaenge{0};
    std::atomic<uint32_t> slotZaehler{0};
    std::binary_semaphore signal{0};
    std::atomic<bool> ende{false};
    std::thread arbeiter;
};
} // namespace

std::unique_ptr<ParvexInstrument> parvexErzeugen() { return std::make_unique<Parvex>(); }

} // namespace vyxquib
