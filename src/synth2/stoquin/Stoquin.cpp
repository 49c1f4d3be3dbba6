// The stochastic instrument's control side: parameters, presets, event queue, voice
// allocation, per-note expression and the block intake that feeds StoquinSynthese.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "StoquinInstrument.h"
#include "StoquinSynthese.h"
#include "modul/DenormalSperre.h"

namespace vyxquib
{
namespace
{

// Needed ahead of clamp, which passes NaN on unchanged.
inline double endlichOder(double v, double ersatz) { return std::isfinite(v) ? v : ersatz; }

// An event with its sample offset inside the coming block.
struct WarteEreignis
{
    int64_t versatz;
    NotenEreignis ev;
};

// A key that is down. Key and channel together identify it, stimme is the voice it plays on and
// zeit its start in samples. The starting bend is kept so that one-voice play can return to the
// key at its old pitch.
struct GehalteneNote
{
    int32_t taste;
    int32_t kanal;
    int32_t stimme;
    double zeit;
    double bend;
};

// What the synthesis is told about one voice. vel is also the gate, with 0 meaning released. taste
// outlives the release, so a fading voice can still be retuned, and -1 means not used since
// vorbereiten.
struct StimmenSatz
{
    int32_t taste = -1;
    double vel = 0.0;
    double druck = 0.0;
    double zaehler = 0.0;
    double anfangsBend = 0.0;
    double bendJetzt = 0.0, bendZiel = 0.0;
    double loslassZeit = 0.0;
    double frequenz = 0.0;
};

// Setters only leave their input behind; blockAufnahme collects it once at the start of rechne, so
// within a block just notes, bends and the clock change. Notes wait in a sorted queue and are
// handled at their sample, where they alter the voice records that are copied to the synthesis
// before each sample.
class Stoquin final : public StoquinInstrument, public LaufendBend
{
public:
    Stoquin()
    {
        for (int i = 0; i < stoquinParamZahl; ++i) werte[i] = stoquinParam(i).standard;
        idxVoices = paramIndex("voices");
        idxOctave = paramIndex("octave");
        idxFollow = paramIndex("follow");
        Stoquin::vorbereiten(1024);
    }

    const char* name() override { return "Vyx Stoquin"; }
    int paramAnzahl() override { return stoquinParamZahl; }
    const ParamInfo* paramInfo(int i) override { return (i < 0 || i >= stoquinParamZahl) ? nullptr : &stoquinParam(i); }

    // Clears notes, clock and display but keeps the rows, the tuning inputs and the published
    // scale. erstBlock then lets the next intake adopt these without comparing them with old
    // values.
    void vorbereiten(int) override
    {
        syn.zuruecksetzen();
        tpLaeuft = false; tpTempo = 120.0; tpTakt = 4.0; tpPosition = 0.0;
        ganzerSchlag = 0.0;
        gehaltenZahl = 0;
        queueZahl = 0;
        zeit = 0.0;
        for (auto& s : stimmen)
        {
            s.taste = -1; s.vel = 0.0; s.druck = 0.0; s.zaehler = 0.0; s.anfangsBend = 0.0; s.loslassZeit = 0.0;
            s.frequenz = 0.0;
        }
        kanalDruck = 0.0;
        gehaltenAnzeige.store(0, std::memory_order_relaxed);
        letztesWort = 0;
        anzeigeWortAtom.store(0, std::memory_order_relaxed);
        erstBlock = true;
        resetAnfrage = false;
    }

    void setzeParam(int i, float w) override
    {
        if (i < 0 || i >= stoquinParamZahl || std::isnan(w)) return;
        const auto& z = stoquinParam(i);
        werte[i] = std::clamp(w, z.min, z.max);
        werteNeu = true;
    }

    void ereignis(const NotenEreignis& ev, int versatz) override
    {
        // A full queue drops the new event.
        if (queueZahl >= 512) return;
        int pos = queueZahl;
        // Sorts in from the back. The strict comparison places an event behind those with the same
        // offset, so a note-off and note-on at one sample keep their order of arrival.
        while (pos > 0 && queue[pos - 1].versatz > versatz) { queue[pos] = queue[pos - 1]; --pos; }
        queue[pos] = {versatz, ev};
        ++queueZahl;
    }

    void rechne(float* links, float* rechts, int n) override
    {
        DenormalSperre sperre;
        blockAufnahme();
        int q = 0;
        for (int j = 0; j < n; ++j)
        {
            while (q < queueZahl && queue[q].versatz <= j) behandle(queue[q++].ev);
            // A running position of 5.25 is handed over as beat 5 and fraction 0.25. When stopped,
            // the last whole beat stays and the fraction is 0.
            if (tpLaeuft)
            {
                ganzerSchlag = std::floor(tpPosition);
                syn.ganzerSchlag = ganzerSchlag;
                syn.schlagBruch = tpPosition - ganzerSchlag;
            }
            else
            {
                syn.ganzerSchlag = ganzerSchlag;
                syn.schlagBruch = 0.0;
            }
            // Hands the request from allesAus to the synthesis once, ahead of the next sample.
            if (resetAnfrage) { syn.hartReset = true; resetAnfrage = false; }
            if (bendOffen) bendSchritt();
            for (int v = 0; v < 4; ++v)
            {
                syn.eingang[v].frequenz = stimmen[v].frequenz;
                syn.eingang[v].gate = stimmen[v].vel;
                syn.eingang[v].zaehler = stimmen[v].zaehler;
                syn.eingang[v].druck = stimmen[v].druck;
            }
            double l = 0.0, r = 0.0;
            syn.sample(l, r);
            links[j] = (float) l;
            rechts[j] = (float) r;
            const int32_t wort = syn.anzeigeWort();
            // The word packs three numbers: the lowest five bits are a point index, the next nine
            // A and the rest D. 511 * 16384 + 3 means point 3 with A = 0, shown as -1.0, and D =
            // 511, shown as 4.0. Indexes above 23 have no place in the table.
            if (wort != letztesWort)
            {
                letztesWort = wort;
                anzeigeWortAtom.store(wort, std::memory_order_relaxed);
                const int idx = wort % 32;
                if (idx <= 23)
                {
                    const int A = (wort / 32) % 512;
                    const int D = wort / 16384;
                    anzeigePaar[idx][0] = (float) (A / 511.0 * 2.0 - 1.0);
                    anzeigePaar[idx][1] = (float) (D / 511.0 * 4.0);
                }
            }
            // 2880000 is 60 * 48000, so at 120 bpm each sample adds 1/24000 of a quarter.
            if (tpLaeuft) tpPosition += tpTempo / 2880000.0;
            zeit += 1.0;
        }
        while (q < queueZahl) behandle(queue[q++].ev);
        // Events with an offset at or beyond the block's end were handled just above, after the
        // last sample, and are not carried into the next block.
        queueZahl = 0;
    }

    // Queued events are dropped as well, so a note still waiting cannot start afterwards. The
    // voices get a release time, which the choice of a free voice depends on.
    void allesAus() override
    {
        queueZahl = 0;
        gehaltenZahl = 0;
        for (auto& s : stimmen)
        {
            s.vel = 0.0;
            s.loslassZeit = zeit;
            s.bendJetzt = s.bendZiel = 0.0;
        }
        bendOffen = false;
        gehaltenAnzeige.store(0, std::memory_order_relaxed);
        resetAnfrage = true;
    }

    int anzeigeWerte(int32_t* out, int cap) override
    {
        // Each point gives two entries, A at 2 * index and D right after it. They are the bit
        // patterns of floats, copied with memcpy, and the reader has to turn them back the same
        // way.
        if (cap <= 0 || !out) return 0;
        const int n = std::min(cap, 48);
        for (int k = 0; k < n; ++k)
        {
            float f = anzeigePaar[k / 2][k % 2];
            int32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            out[k] = bits;
        }
        return n;
    }

    int presetAnzahl() override { return stoquinPresetZahl; }
    const char* presetName(int row) override { return (row < 0 || row >= stoquinPresetZahl) ? "" : stoquinPreset(row).name; }
    const PresetInfo* presetInfo(int row) override
    {
        if (row < 0 || row >= stoquinPresetZahl) return nullptr;
        // One copy per thread: the returned pointer holds the last row asked for, until the same
        // thread calls again.
        thread_local PresetInfo info;
        const auto& p = stoquinPreset(row);
        info = {p.name, p.kategorie, p.beschreibung, p.werte, stoquinPresetWerte};
        return &info;
    }
    void presetLaden(int row) override
    {
        if (row < 0 || row >= stoquinPresetZahl) return;
        const auto& p = stoquinPreset(row);
        // Going through setzeParam clamps the values, skips NaN and has the synthesis renewed at
        // the next block. Rows beyond the preset's length keep their values.
        for (int i = 0; i < stoquinPresetWerte; ++i) setzeParam(i, p.werte[i]);
    }
    int paramIndex(const char* id) override { return paramSuchen(id, stoquinParamZahl, stoquinParam); }
    int paramArt(int i) override { return (i < 0 || i >= stoquinParamZahl) ? 0 : stoquinParam(i).art; }
    const char* const* paramWerte(int i) override
    {
        return (i < 0 || i >= stoquinParamZahl) ? nullptr : stoquinParam(i).auswahl;
    }

    void setzeModRad(double x) override { modRad = std::clamp(endlichOder(x, 0.0), 0.0, 1.0); }
    void setzeKanalDruck(double x) override { druckEingang = std::clamp(endlichOder(x, 0.0), 0.0, 1.0); }
    void setzeTransponierung(double h) override { transpEingang = std::clamp(endlichOder(h, 0.0), -48.0, 48.0); }
    // NaN fails both comparisons and so also ends up at 440.
    void setzeKammerton(double hz) override { kammertonEingang = (hz >= 300.0 && hz <= 600.0) ? hz : 440.0; }

    // Takes a list in cents whose last entry is the period, with or without a leading 0. From 0,
    // 200, 400, 1200 it publishes three steps, 0, 200 and 400, with a period of 1200. A list that
    // is empty, too long, not finite or without a positive period withdraws the published scale.
    void setzeSkala(int grundton, const float* stufenCent, int stufenZahl, float) override
    {
        double e[64];
        int n = 0;
        if (stufenCent)
            for (int i = 0; i < std::min(stufenZahl, 64); ++i) e[n++] = stufenCent[i];
        int anfang = 0;
        if (n > 1 && e[0] == 0.0) { anfang = 1; --n; }
        bool ok = n >= 1 && n <= 32 && e[anfang + n - 1] > 0.0 && std::isfinite(e[anfang + n - 1]);
        for (int i = 0; ok && i < n; ++i) ok = std::isfinite(e[anfang + i]);
        if (ok)
        {
            // The counter is odd while the scale is being written, and a reader that meets an odd
            // or changed count discards its copy.
            skalaZaehler.fetch_add(1, std::memory_order_acq_rel);
            veroeffentlicht.zahl = n;
            veroeffentlicht.periode = e[anfang + n - 1];
            veroeffentlicht.grundton = grundton;
            for (int i = 0; i < 32; ++i) veroeffentlicht.cent[i] = 0.0;
            for (int i = 1; i < n; ++i) veroeffentlicht.cent[i] = e[anfang + i - 1];
            skalaGueltig.store(true, std::memory_order_release);
            skalaZaehler.fetch_add(1, std::memory_order_acq_rel);
        }
        else
        {
            skalaGueltig.store(false, std::memory_order_release);
            // Adding two reports the change and keeps the counter even.
            skalaZaehler.fetch_add(2, std::memory_order_acq_rel);
        }
    }

    void setzeTransportGenau(bool laeuft, double bpm, double ppq, double vpt) override
    {
        // A host that sends nonsense keeps the clock sane instead of poisoning it.
        tpEin.laeuft = laeuft;
        tpEin.bpm = (std::isfinite(bpm) && bpm > 0.0) ? bpm : 120.0;
        tpEin.ppq = std::isfinite(ppq) ? ppq : 0.0;
        tpEin.vpt = (std::isfinite(vpt) && vpt > 0.0) ? vpt : 4.0;
        // Raised after the fields are set, so the intake looks at them only when a new report has
        // arrived.
        tpZaehler.fetch_add(1, std::memory_order_release);
    }

    // Unpacks the same word as rechne does, but takes the newest one directly, so the index can be
    // as high as 31. Each pointer may be null.
    void anzeigePunkt(int* punkt, float* amplitude, float* dauer) override
    {
        const int32_t w = anzeigeWortAtom.load(std::memory_order_relaxed);
        if (punkt) *punkt = w % 32;
        if (amplitude) *amplitude = (float) (((w / 32) % 512) / 511.0 * 2.0 - 1.0);
        if (dauer) *dauer = (float) ((w / 16384) / 511.0 * 4.0);
    }
    int gehalteneNoten() override { return gehaltenAnzeige.load(std::memory_order_relaxed); }

    void notenBend(int taste, double h) override
    {
        // Sets just the target; bendSchritt glides there. Only voices still sounding with this key
        // follow, whatever their channel.
        const double z = std::clamp(endlichOder(h, 0.0), -96.0, 96.0);
        for (auto& s : stimmen)
            if (s.taste == taste && s.vel > 0.0) s.bendZiel = z;
        bendOffen = true;
    }
    void notenDruck(int taste, double w) override
    {
        // Takes effect without a glide and lasts until the channel pressure changes, which
        // overwrites it for held notes.
        const double d = std::clamp(endlichOder(w, 0.0), 0.0, 1.0);
        for (auto& s : stimmen)
            if (s.taste == taste && s.vel > 0.0 && s.druck != d) s.druck = d;
    }

private:
    void frequenz(StimmenSatz& s)
    {
        // Key 69 without offsets gives the reference pitch itself, and 12 more doubles it. Key 60
        // with oktave at 1 and a reference of 440 gives 440 * 2^(3/12), about 523.25.
        s.frequenz = kammerton * std::exp2((s.taste + s.anfangsBend + s.bendJetzt + 12.0 * oktave + transp - 69.0) / 12.0);
    }

    void blockAufnahme()
    {
        // The synthesis' copy of the rows and its coefficients are renewed only after a row
        // changed: a host at 96 kHz calls this every 32 samples.
        if (werteNeu)
        {
            werteNeu = false;
            // Rows 0 to 38 go over as they are, 41 is the quality, and 51 to 74 and 75 to 98 hold
            // the two values of the 24 points.
            for (int i = 0; i < 39; ++i) syn.p[i] = werte[i];
            syn.qualitaet = werte[41];
            for (int k = 0; k < 24; ++k) { syn.ankerA[k] = werte[51 + k]; syn.ankerD[k] = werte[75 + k]; }
            syn.koeffizienten();
        }

        // With follow switched off, the reference is 440 and the scale a default StoquinSkala,
        // whatever the host has sent.
        const bool folgen = werte[idxFollow] >= 0.5f;
        const double kt = (folgen && kammertonEingang >= 300.0 && kammertonEingang <= 600.0) ? kammertonEingang : 440.0;
        const int okt = (int) std::floor(werte[idxOctave] + 0.5);
        const int vz = std::clamp((int) std::floor(werte[idxVoices] + 0.5), 1, 4);
        const double tr = transpEingang;
        if (erstBlock)
        {
            kammerton = kt; transp = tr; oktave = okt; stimmenZahl = vz;
        }
        else
        {
            if (kt != kammerton || okt != oktave || tr != transp)
            {
                kammerton = kt; oktave = okt; transp = tr;
                // Released voices are retuned too, so their fading sound moves along; a key of -1
                // has no pitch to compute.
                for (auto& s : stimmen) if (s.taste != -1) frequenz(s);
            }
            if (vz != stimmenZahl)
            {
                stimmenZahl = vz;
                // Runs backwards because entferne closes the gap by moving later entries forward.
                // Notes on voices that are going away are forgotten, so their note-offs find
                // nothing later.
                for (int k = gehaltenZahl - 1; k >= 0; --k)
                    if (gehalten[k].stimme >= vz) entferne(k);
                for (int v = vz; v < 4; ++v) { stimmen[v].vel = 0.0; stimmen[v].loslassZeit = zeit; }
                gehaltenAnzeige.store(gehaltenZahl, std::memory_order_relaxed);
            }
        }

        // Applied only when the channel value has changed; otherwise each block would wipe out the
        // pressure set for single notes.
        if (druckEingang != druckGesehen)
        {
            druckGesehen = druckEingang;
            kanalDruck = druckEingang;
            for (int k = 0; k < gehaltenZahl; ++k)
            {
                auto& s = stimmen[gehalten[k].stimme];
                if (s.druck != kanalDruck) s.druck = kanalDruck;
            }
        }
        syn.modRad = modRad;
        syn.kammerton = kammerton;

        StoquinSkala kandidat;
        if (folgen && skalaGueltig.load(std::memory_order_acquire))
        {
            // Copies the scale and keeps the copy only if the counter was even before and is the
            // same afterwards. If not, the scale in use stays for this block and the next block
            // tries again.
            const uint32_t z0 = skalaZaehler.load(std::memory_order_acquire);
            if ((z0 & 1u) == 0)
            {
                StoquinSkala kopie = veroeffentlicht;
                std::atomic_thread_fence(std::memory_order_acquire);
                if (skalaZaehler.load(std::memory_order_acquire) == z0 && kopie.zahl >= 1 && kopie.zahl <= 32)
                    kandidat = kopie;
                else
                    kandidat = skala;
            }
            else kandidat = skala;
        }
        // Entries past the count are set to 0 so that leftovers cannot make two equal scales look
        // different.
        for (int i = kandidat.zahl; i < 32; ++i) kandidat.cent[i] = 0.0;
        bool gleich = kandidat.zahl == skala.zahl && kandidat.periode == skala.periode && kandidat.grundton == skala.grundton;
        for (int i = 0; gleich && i < 32; ++i) gleich = kandidat.cent[i] == skala.cent[i];
        if (erstBlock || !gleich) skala = kandidat;
        syn.skala = skala;
        erstBlock = false;

        const uint32_t tz = tpZaehler.load(std::memory_order_acquire);
        if (tz != tpGesehen)
        {
            tpGesehen = tz;
            tpTempo = tpEin.bpm;
            tpTakt = tpEin.vpt;
            // The clock runs on by itself and takes the host's position only on starting or when
            // it is off by more than 0.02 quarters, 480 samples at 120 bpm. Small differences in
            // the reports therefore cause no jumps.
            if (tpEin.laeuft && (!tpLaeuft || std::fabs(tpEin.ppq - tpPosition) > 0.02)) tpPosition = tpEin.ppq;
            tpLaeuft = tpEin.laeuft;
        }
        syn.laeuft = tpLaeuft;
        syn.tempo = tpTempo;
        syn.viertelProTakt = tpTakt;
    }

    // Moves the rest down instead of swapping, because the list must stay in order of playing:
    // one-voice play returns to its last entry.
    void entferne(int k)
    {
        for (int j = k; j + 1 < gehaltenZahl; ++j) gehalten[j] = gehalten[j + 1];
        --gehaltenZahl;
    }

    void starte(int v, int taste, double bend, int vel)
    {
        auto& s = stimmen[v];
        s.taste = taste;
        s.anfangsBend = bend;
        s.druck = kanalDruck;
        // The curve maps 127 to 1 and 64 to about 0.36. The lower limit of 1 keeps vel above 0,
        // which would mean released.
        s.vel = std::pow(std::clamp(vel, 1, 127) / 127.0, 1.5);
        // Changes with each start, so a voice struck again differs from before even with the same
        // key and velocity. The wrap keeps the number small.
        s.zaehler = std::fmod(s.zaehler + 1.0, 1000000.0);
        s.bendJetzt = s.bendZiel = 0.0;
        frequenz(s);
    }

    void behandle(const NotenEreignis& ev)
    {
        const int taste = ev.a, kanal = ev.kanal;
        if (ev.typ == 1)
        {
            const double bend = std::clamp(endlichOder(ev.wert, 0.0), -96.0, 96.0);
            // A note-on with velocity 0 is played as the softest note and not taken as a note-off.
            const int vel = ev.b == 0 ? 1 : ev.b;
            // A key struck again on its channel loses its old entry, so it is held at most once
            // and one note-off ends it.
            for (int k = gehaltenZahl - 1; k >= 0; --k)
                if (gehalten[k].taste == taste && gehalten[k].kanal == kanal) entferne(k);
            if (stimmenZahl == 1)
            {
                // Legato needs another key down and a sounding voice. Then only the pitch changes,
                // while gate, velocity and counter stay, so the note does not start afresh.
                const bool legato = gehaltenZahl > 0 && stimmen[0].vel > 0.0;
                if (gehaltenZahl < 16) gehalten[gehaltenZahl++] = {taste, kanal, 0, zeit, bend};
                if (legato)
                {
                    auto& s = stimmen[0];
                    s.taste = taste; s.anfangsBend = bend; s.bendJetzt = s.bendZiel = 0.0;
                    frequenz(s);
                }
                else starte(0, taste, bend, vel);
            }
            else
            {
                // Picks the voice without a held key that was released longest ago, which leaves
                // fresh release tails alone. With equal times the lower number wins.
                int wahl = -1;
                for (int v = 0; v < stimmenZahl; ++v)
                {
                    bool belegt = false;
                    for (int k = 0; k < gehaltenZahl && !belegt; ++k) belegt = gehalten[k].stimme == v;
                    if (belegt) continue;
                    if (wahl < 0 || stimmen[v].loslassZeit < stimmen[wahl].loslassZeit) wahl = v;
                }
                if (wahl < 0 && gehaltenZahl > 0)
                {
                    // With all voices held, the note that started first gives up its voice.
                    int alt = 0;
                    for (int k = 1; k < gehaltenZahl; ++k)
                        if (gehalten[k].zeit < gehalten[alt].zeit) alt = k;
                    wahl = gehalten[alt].stimme;
                    entferne(alt);
                }
                if (wahl < 0) wahl = 0;
                if (gehaltenZahl < 16) gehalten[gehaltenZahl++] = {taste, kanal, wahl, zeit, bend};
                starte(wahl, taste, bend, vel);
            }
        }
        else if (ev.typ == 0)
        {
            int k = 0;
            while (k < gehaltenZahl && !(gehalten[k].taste == taste && gehalten[k].kanal == kanal)) ++k;
            // A note-off without a matching held key, such as one whose voice was taken, changes
            // nothing.
            if (k == gehaltenZahl) return;
            const int v = gehalten[k].stimme;
            entferne(k);
            if (stimmenZahl == 1)
            {
                auto& s = stimmen[0];
                if (gehaltenZahl == 0) { s.vel = 0.0; s.loslassZeit = zeit; }
                else
                {
                    // Goes back to the key played last among those still down, with its own
                    // starting bend and without a new start. Holding 60, then playing and
                    // releasing 64, returns to 60.
                    const auto& letzte = gehalten[gehaltenZahl - 1];
                    s.taste = letzte.taste; s.anfangsBend = letzte.bend; s.bendJetzt = s.bendZiel = 0.0;
                    frequenz(s);
                }
            }
            else
            {
                bool weiter = false;
                for (int j = 0; j < gehaltenZahl && !weiter; ++j) weiter = gehalten[j].stimme == v;
                if (!weiter) { stimmen[v].vel = 0.0; stimmen[v].loslassZeit = zeit; }
            }
        }
        else return;
        gehaltenAnzeige.store(gehaltenZahl, std::memory_order_relaxed);
    }

    void bendSchritt()
    {
        // Works on every sixteenth call only, since each step computes new frequencies.
        if (++bendTakt < 16) return;
        bendTakt = 0;
        bool offen = false;
        for (auto& s : stimmen)
        {
            if (s.bendJetzt != s.bendZiel)
            {
                const double d = s.bendZiel - s.bendJetzt;
                // Each step covers 6.45 percent of what is left, so from 0 towards 2 it goes to
                // 0.129 and then about 0.25. That alone would never quite arrive; the jump at the
                // end lets bendOffen fall and the work stop.
                if (d > -0.0001 && d < 0.0001) s.bendJetzt = s.bendZiel;
                else s.bendJetzt += 0.0645 * d;
                if (s.taste != -1 && s.vel > 0.0) frequenz(s);
            }
            if (s.bendJetzt != s.bendZiel) offen = true;
        }
        bendOffen = offen;
    }

    StoquinSynthese syn;
    float werte[stoquinParamZahl];
    bool werteNeu = true;   // a row changed since the synthesis was last given them
    // These numbers are replaced in the constructor by a search for the ids.
    int idxVoices = 33, idxOctave = 34, idxFollow = 39;

    WarteEreignis queue[512];
    int queueZahl = 0;
    // In order of playing, the newest last.
    GehalteneNote gehalten[16];
    int gehaltenZahl = 0;
    StimmenSatz stimmen[4];

    // Samples rendered since vorbereiten; the measure for start and release times.
    double zeit = 0.0;
    // druckEingang is what the host sent, druckGesehen what the last intake saw, and kanalDruck
    // what new notes start with.
    double kanalDruck = 0.0, druckEingang = 0.0, druckGesehen = 0.0;
    double modRad = 0.0, transpEingang = 0.0, kammertonEingang = 440.0;
    double kammerton = 440.0, transp = 0.0;
    int oktave = 0, stimmenZahl = 4;
    bool erstBlock = true, resetAnfrage = false, bendOffen = false;
    int bendTakt = 0;

    // skala is the one in use by the rendering, veroeffentlicht the one setzeSkala writes under
    // skalaZaehler.
    StoquinSkala skala, veroeffentlicht;
    std::atomic<uint32_t> skalaZaehler{0};
    std::atomic<bool> skalaGueltig{false};

    // The host's last report. The rendering advances its own tp values and compares them with this
    // only when tpZaehler has moved.
    struct { bool laeuft = false; double bpm = 120.0, ppq = 0.0, vpt = 4.0; } tpEin;
    std::atomic<uint32_t> tpZaehler{0};
    uint32_t tpGesehen = 0;
    bool tpLaeuft = false;
    double tpTempo = 120.0, tpTakt = 4.0, tpPosition = 0.0, ganzerSchlag = 0.0;

    std::atomic<int> gehaltenAnzeige{0};
    std::atomic<int32_t> anzeigeWortAtom{0};
    int32_t letztesWort = 0;
    float anzeigePaar[24][2] = {};
};

} // namespace

std::unique_ptr<StoquinInstrument> stoquinErzeugen() { return std::make_unique<Stoquin>(); }

} // namespace vyxquib
