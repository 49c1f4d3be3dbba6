// The engine clock of 192 ticks per quarter note following the host tempo, the work at
// the start of each block, and the splitting of a block at ticks, events and timers.
#include "GrebbinImpl.h"

#include <cmath>

#include "modul/DenormalSperre.h"

namespace grebbin
{
namespace
{
// Samples from the base to tick k, rounded up to a whole sample: s = 125.5 and k = 3 give 376.5,
// so 377. The small subtraction stops floating-point error just above a whole number from costing
// an extra sample.
int64_t tickZeit(double s, int64_t k) { return int64_t(std::ceil(s * double(k) - 1e-9)); }

bool spielbar(const SampleDaten* d) { return d != nullptr && d->links != nullptr && d->frames >= 2; }
} // namespace

// Chooses for each zone which loaded samples it plays. The 20 slots are four groups of five, with
// the main sample first in each group and its stems after it.
void GrebbinImpl::quellenSetzen()
{
    const bool nurA = einzel.load(std::memory_order_relaxed);
    const SampleDaten* s[20];
    // Each slot is read once, so the four zones choose from the same set of pointers.
    for (int i = 0; i < 20; ++i)
        s[i] = slots[i].load(std::memory_order_acquire);
    for (int z = 0; z < 4; ++z)
    {
        // A zone without a main sample of its own borrows the first group that has one: with only
        // slot 5 filled, all four zones play group 1. With einzel set, only zone A can have a
        // source.
        int q = -1;
        if (nurA)
            q = (z == 0 && s[0] != nullptr) ? 0 : -1;
        else if (s[z * 5] != nullptr)
            q = z;
        else
            for (int k = 0; k < 4 && q < 0; ++k)
                if (s[k * 5] != nullptr)
                    q = k;
        BereichKlang& k = klang[z];
        hatQuelle[z] = q >= 0;
        hauptMs[z] = 0.0;
        for (int st = 0; st < 5; ++st)
        {
            k.stems[size_t(st)] = {};
            stemGeladen[z][st] = st == 0 || (q >= 0 && s[q * 5 + st] != nullptr);
        }
        if (q < 0)
            continue;
        const SampleDaten* haupt = s[q * 5];
        // Lengths are reckoned at 48000 frames per second, so 96000 frames are 2000 ms.
        hauptMs[z] = double(haupt->frames) / 48000.0 * 1000.0;
        for (int st = 0; st < 5; ++st)
        {
            // A stem that is missing or too short is replaced by the main sample; if that isn't
            // playable either, the entry stays empty.
            const SampleDaten* d = spielbar(s[q * 5 + st]) ? s[q * 5 + st] : (spielbar(haupt) ? haupt : nullptr);
            if (d == nullptr)
                continue;
            const bool stereo = d->kanaele >= 2 && d->rechts != nullptr;
            k.stems[size_t(st)] = { d->links, stereo ? d->rechts : nullptr, d->frames };
        }
    }
}

// Applies what other calls have requested since the last block, then tempo, start and stop, and
// last the preview. Sources and posted sets come first because starting the clock already
// processes tick 0 with them.
void GrebbinImpl::blockBeginn()
{
    // Zero stands for no request; the exchange makes sure each request is used once.
    if (const uint64_t keim = keimAnfrage.exchange(0); keim != 0)
        zufall = uint32_t(keim);
    if (ausAnfrage.exchange(false))
    {
        eingangZahl = 0;
        allesStumm();
        for (auto& b : lauf)
            b.tastenNote = false;
    }
    quellenSetzen();
    for (int z = 0; z < 4; ++z)
    {
        const float o = p(xOctave);
        klang[z].oktavZiel = std::isfinite(o) ? double(o) : 0.0;
        const int modus = ganz(zonenIndex(z, kMode), 0, 1) == 1 ? 1 : 0;
        // A change of mode resets the zone, so that nothing of the former mode carries over into
        // the new one.
        if (modus != letzterModus[z])
        {
            letzterModus[z] = modus;
            bereichZuruecksetzen(z);
        }
    }
    if (ganz(gTasten, -1000, 1000) == 0)
        tastenVersatz = 0;
    satzUebernehmen();
    // Has to follow satzUebernehmen, which sets gleitGestartet. A post that began a glide keeps
    // it; one written directly cancels the glide still running, which would otherwise overwrite
    // the new values.
    if (satzGepostet.exchange(false))
    {
        if (gleitGestartet)
            gleitGestartet = false;
        else
            gleitet = false;
    }

    // A tempo that is not finite or not above zero counts as 120, and the upper limit is 1000.
    double bpm = hostTempo.load(std::memory_order_relaxed);
    if (!std::isfinite(bpm) || bpm <= 0.0)
        bpm = 120.0;
    bpm = std::min(bpm, 1000.0);
    if (bpm != tempo)
    {
        tempo = bpm;
        if (laeuft)
        {
            basisZeit = jetzt;
            basisTick = tickZaehler;
            naechsterTick = jetzt + tickZeit(samplesProTick(), 1);
        }
    }

    const bool host = hostLaeuft.load(std::memory_order_relaxed);
    // On start all counters return to zero and tick 0 is processed right here, so the first stage
    // sounds with the first sample of the block.
    if (host && !laeuft)
    {
        laeuft = true;
        uhrLaeuft.store(true);
        basisZeit = jetzt;
        basisTick = tickZaehler = aktuellerTick = 0;
        allesStumm();
        modStart = 0;
        for (auto& b : lauf)
        {
            b.anzahl = 0;
            b.stufe = -1;
            b.puls = b.folge = b.schritte = 0;
            b.stufenBeginn = b.naechsteStufe = 0;
        }
        modWertJetzt = modWert(0, modSchritt);
        tickVerarbeiten(0);
        tickZaehler = 1;
        naechsterTick = basisZeit + tickZeit(samplesProTick(), 1);
    }
    else if (!host && laeuft)
    {
        laeuft = false;
        uhrLaeuft.store(false);
        modStart = aktuellerTick = -1;
        allesStumm();
        for (auto& b : lauf)
            b.stufe = -1;
        // Glides advance with ticks, and none come while the clock stands, so the rows go to their
        // targets now.
        if (gleitet)
            gleitenBeenden();
    }

    const float nf = p(xHoerN);
    // The preview fires on any change of this number, whatever its value. A value that isn't
    // finite counts as unchanged.
    const int n = std::isfinite(nf) ? int(std::clamp(double(nf), -2e9, 2e9)) : letzteVorschauZahl;
    if (n != letzteVorschauZahl)
    {
        letzteVorschauZahl = n;
        const int b = ganz(xHoerB, 0, 3);
        const float of = p(xHoerOrt);
        const double ort = std::isfinite(of) ? std::clamp(double(of), 0.0, 100.0) : 0.0;
        // At least 2880 samples, 60 ms at 48000, must lie between two previews of a zone. The
        // number has been stored already, so a trigger that comes too early is dropped and not
        // played later.
        if (hatQuelle[b] && jetzt - lauf[b].letzteVorschau >= 2880)
        {
            lauf[b].letzteVorschau = jetzt;
            double ton = tonhoeheEinrasten(ganz(zonenIndex(b, kSemi), -24, 24));
            if (ganz(gTuning, 0, 2) != 0)
                ton += bend.load(std::memory_order_relaxed);
            bereichAuffrischen(b);
            if (ganz(zonenIndex(b, kMode), 0, 1) != 1)
                scheibeStarten(b, ort, ton, false, 100, 0, 250.0);
            else
            {
                wolkeStarten(b, ort, ton, false, 100, 0);
                // The cloud is given its end here, after 12000 samples or 250 ms at 48000;
                // ereignisseBis switches it off then.
                lauf[b].notenEnde = jetzt + 12000;
            }
        }
    }
    if (!laeuft)
        for (int z = 0; z < 4; ++z)
            bereichAuffrischen(z);
}

// Handles everything due at the current sample: note ends, the change of direction, queued input,
// then ticks. p0 is the position within the block, used for the input offsets, while the other
// times are compared with the running count jetzt.
void GrebbinImpl::ereignisseBis(int p0)
{
    for (int z = 0; z < 4; ++z)
    {
        BereichLauf& b = lauf[z];
        // -1 means that no end is planned.
        if (b.notenEnde >= 0 && b.notenEnde <= jetzt)
        {
            b.notenEnde = -1;
            if (b.wolkenNote)
                wolkeAus(z);
        }
    }
    if (wechselZeit >= 0 && wechselZeit <= jetzt)
    {
        wechselZeit = -1;
        // Only zones with a sounding cloud and direction "beides" turn round; the exclusive or
        // flips between 0 and 1.
        for (int z = 0; z < 4; ++z)
            if (lauf[z].wolkenNote && ganz(zonenIndex(z, kGdir), 0, 2) == 2)
            {
                lauf[z].richtung ^= 1;
                klang[z].wolkeRueck = lauf[z].richtung;
            }
        richtungsWechselPlanen();
    }
    int genommen = 0;
    // Stops at the first later entry, so the queue has to be in order of offset.
    while (genommen < eingangZahl && eingaenge[size_t(genommen)].versatz <= p0)
        taste(eingaenge[size_t(genommen++)].e);
    // The rest moves to the front because rechne takes entry 0 as the next event.
    for (int i = genommen; i < eingangZahl; ++i)
        eingaenge[size_t(i - genommen)] = eingaenge[size_t(i)];
    eingangZahl -= genommen;
    while (laeuft && jetzt >= naechsterTick)
    {
        tickVerarbeiten(tickZaehler);
        tickZaehler += 1;
        // Computed from the base each time and not added up, so the rounding to whole samples
        // doesn't accumulate.
        naechsterTick = basisZeit + tickZeit(samplesProTick(), tickZaehler - basisTick);
    }
}

// Renders the block in segments that end wherever something is due, so events fall on their exact
// sample. With 512 samples, a tick at 80, an event at 100 and ticks 125 apart, the first segments
// are 80, 20 and 105 long.
void GrebbinImpl::rechne(float* l, float* r, int n)
{
    vyxquib::DenormalSperre sperre;
    blockBeginn();
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
    int pos = 0;
    for (;;)
    {
        // Runs before the end check, so what is due exactly at the block's end is still handled.
        ereignisseBis(pos);
        if (pos >= n)
            break;
        int64_t m = n - pos;
        // The lower bound of 1 here and below keeps the loop moving even if a time already lies in
        // the past.
        if (eingangZahl > 0)
            m = std::min<int64_t>(m, std::max(1, eingaenge[0].versatz - pos));
        if (laeuft)
            m = std::min<int64_t>(m, std::max<int64_t>(1, naechsterTick - jetzt));
        for (auto& b : lauf)
            if (b.notenEnde >= 0)
                m = std::min<int64_t>(m, std::max<int64_t>(1, b.notenEnde - jetzt));
        if (wechselZeit >= 0)
            m = std::min<int64_t>(m, std::max<int64_t>(1, wechselZeit - jetzt));
        for (int z = 0; z < 4; ++z)
        {
            if (!hatQuelle[z])
            {
                klang[z].kopf = -1;
                continue;
            }
            for (int i = 0; i < m; ++i)
            {
                double a = 0.0, b = 0.0;
                bereichRechnen(z, a, b);
                // Zones are summed, which is why both buffers were cleared first.
                l[pos + i] += float(a);
                r[pos + i] += float(b);
            }
        }
        jetzt += m;
        pos += int(m);
    }
    // Replaces NaN and infinity in the output with silence; the zones' own state isn't touched.
    for (int i = 0; i < n; ++i)
    {
        if (!std::isfinite(l[i]))
            l[i] = 0.0f;
        if (!std::isfinite(r[i]))
            r[i] = 0.0f;
    }
    // Copies the state for display once per block, after rendering.
    for (int z = 0; z < 4; ++z)
    {
        const BereichLauf& b = lauf[z];
        Schnapp& s = schnapp[z];
        s.kopf = klang[z].kopf;
        // Two forms of the stage: counted from 1 with 0 for none, and from 0 with -1 for none.
        s.stufe1 = b.stufe >= 0 ? b.stufe + 1 : 0;
        s.stufe = b.stufe >= 0 ? b.stufe : -1;
        s.puls = b.puls;
        s.pulse = b.pulse;
        s.stumm = b.stumm;
        s.wolke = b.wolkenNote;
        s.treffer = b.trefferZahl;
        for (int k = 0; k < 5; ++k)
            s.letzter[k] = b.treffer[k];
    }
    schnappMod = modWertJetzt;
    schnappSchritt = modSchritt + 1;
    // Position within the bar of 768 ticks. Adding 768 before the second remainder keeps it from
    // going negative: a difference of -50 becomes 718.
    schnappTakt = modStart < 0 ? 0.0 : double(((aktuellerTick - modStart) % 768 + 768) % 768);
}

} // namespace grebbin
