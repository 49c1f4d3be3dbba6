// The leader's audio block: transport, loop mapping, publishing, and the current
// section's chord on the MIDI output with sample-accurate changes.
#include "TessickProcessor.h"

#include <algorithm>
#include <cmath>

#include "Akkorde.h"

namespace vyxvst
{

namespace
{
// Tolerance in quarter notes for comparing song positions.
constexpr double eps = 1e-9;
constexpr int maxWechsel = 256;
constexpr int maxSegmente = 64;
} // namespace

void TessickProcessor::akkordAus(int offset)
{
    // Uses the channel the notes were started on, so they are still released after the MIDI
    // channel parameter changes.
    for (int i = 0; i < gehaltenZahl; ++i)
        midiAus->addEvent(juce::MidiMessage::noteOff(gehaltenKanal, gehalten[i], static_cast<juce::uint8>(0)), offset);
    gehaltenZahl = 0;
}

int TessickProcessor::akkordMidiNoten(int index, int override_, uint8_t noten[8])
{
    if (index < 0 || index >= aktivZahl)
        return 0;
    const Abschnitt& a = aktiv[static_cast<size_t>(index)];
    if (istGeneriert(a, override_))
    {
        const Harmonie h = abschnittHarmonie(a, override_);
        const int n = std::clamp(h.akkordZahl, 0, 8);
        // With stufenFlag the chord is given in scale steps, one key per step from root + 60, the
        // same layout mtsStimmung tunes.
        for (int i = 0; i < n; ++i)
            noten[i] = h.stufenFlag ? static_cast<uint8_t>(std::clamp(a.grundton + 60 + h.stufen[i], 0, 127)) : h.noten[i];
        return n;
    }
    Abschnitt kopie = a;
    // Override 1 stands for scale 0; the change is made on a copy so the active list keeps its own
    // scale.
    if (override_ >= 1)
        kopie.skala = override_ - 1;
    return akkordNotenBerechnen(kopie, noten);
}

// Overwrites the list of held notes, so whatever still sounds has to be released with akkordAus
// first.
void TessickProcessor::akkordAn(int offset, int index, int override_)
{
    if (!akkordeAn || index < 0)
        return;
    uint8_t noten[8];
    const int n = akkordMidiNoten(index, override_, noten);
    gehaltenKanal = midiKanal;
    for (int i = 0; i < n; ++i)
    {
        midiAus->addEvent(juce::MidiMessage::noteOn(gehaltenKanal, noten[i], static_cast<juce::uint8>(90)), offset);
        gehalten[i] = noten[i];
    }
    gehaltenZahl = n;
}

void TessickProcessor::akkordErneuern(int offset, int index, int override_)
{
    uint8_t noten[8];
    const int n = (!akkordeAn || index < 0) ? 0 : akkordMidiNoten(index, override_, noten);
    // Starts the chord again only if its notes really differ. With chord output off n is 0, so
    // held notes are just released.
    bool gleich = n == gehaltenZahl;
    for (int i = 0; gleich && i < n; ++i)
        gleich = noten[i] == gehalten[i];
    if (gleich)
        return;
    akkordAus(offset);
    akkordAn(offset, index, override_);
}

int TessickProcessor::abschnittIndex(double songPos) const
{
    int e = -1;
    // The last section already begun wins, which relies on starts being ascending; -1 means the
    // position is before the first one.
    for (int i = 0; i < aktivZahl; ++i)
        if (songPos + eps >= starts[static_cast<size_t>(i)])
            e = i;
    return e;
}

int TessickProcessor::verzoegerterAbschnitt(double p, double m) const
{
    // The delay is taken off before the loop folding, so the last section rings on into the next
    // pass. With a loop from 4 to 12 and m = 1, p = 12.5 still reads 11.5, and p = 13.5 reads 4.5.
    double q = p - m;
    if (aktivZahl > 0 && p >= starts[0] - eps && starts[0] - eps > q)
        return 0; // the first section is never delayed
    if (blockSchleife.an && q >= blockSchleife.start)
        q = blockSchleife.start + std::fmod(q - blockSchleife.start, blockSchleife.laenge);
    return abschnittIndex(q);
}

void TessickProcessor::processBlock(juce::AudioBuffer<float>& puffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals keineDenormalen;
    puffer.clear();
    midi.clear(); // incoming MIDI is discarded
    midiAus = &midi;
    BlockLage b;
    b.n = puffer.getNumSamples();
    r = reglerLesen();
    akkordeAn = r.akkorde;
    midiKanal = r.midiKanal + 1;

    // The order matters: the transport gives the bar length for the loop, and the section starts
    // and delay must be set before abschnittBestimmen uses them. Publishing comes before the exit
    // for empty blocks, so it happens for those as well.
    transportLesen(b);
    schleifeAbbilden(b);
    standMelden(b);
    if (bus == nullptr)
        bus = busAnbindung.kopf();
    skalaWechselPlanen(b.p, b.taktLaenge, b.spielt);
    overrideStand.store(activeOverride, std::memory_order_relaxed);
    harmonieNachfuehren(b.p, b.tempo, b.taktLaenge, b.spielt, b.n);
    busVeroeffentlichen(b.taktLaenge, b.p, b.fenster);
    abschnittStartsSetzen(b);

    if (b.n <= 0)
        return;
    abschnittBestimmen(b);
    if (!b.spielt)
    {
        akkordStoppen();
        return;
    }
    akkordBlockAnfang(b);
    // Without a positive tempo the block covers no time, and blockVersatz would divide by it.
    if (!(b.tempo > 0.0))
        return;
    blockEndeSetzen(b);
    if (b.m > 0.0)
        verzoegerteWechselSpielen(b);
    else
        segmenteSpielen(b);
}

void TessickProcessor::transportLesen(BlockLage& b)
{
    if (auto* kopf = getPlayHead())
        if (auto pos = kopf->getPosition())
        {
            b.p = pos->getPpqPosition().orFallback(0.0);
            b.tempo = pos->getBpm().orFallback(120.0);
            // Bar length in quarter notes: 6/8 gives 4 * 6 / 8 = 3. A numerator of 0 is caught
            // further down and becomes 4.
            if (auto sig = pos->getTimeSignature())
                b.taktLaenge = 4.0 * sig->numerator / std::max(1, sig->denominator);
            b.spielt = pos->getIsPlaying();
        }
    // A host that sends nonsense runs as if it had sent nothing.
    if (!std::isfinite(b.p))
        b.p = 0.0;
    if (!std::isfinite(b.tempo))
        b.tempo = 120.0;
    if (!(b.taktLaenge > 0.0) || !std::isfinite(b.taktLaenge))
        b.taktLaenge = 4.0;
}

void TessickProcessor::schleifeAbbilden(BlockLage& b)
{
    SchleifenFenster& fenster = b.fenster;
    if (r.loop)
    {
        const int s = r.loopStart, e = r.loopEnde;
        // Bars count from 1 and the end bar is included: bars 3 to 4 in 4/4 start at 8 and last 8
        // quarters. An end before the start gives a loop of one bar.
        fenster.start = (s - 1) * b.taktLaenge;
        fenster.laenge = (std::max(e, s) - s + 1) * b.taktLaenge;
        fenster.an = fenster.laenge > eps;
    }
    blockSchleife = fenster;
    // g is the position inside the loop while p keeps running: with that loop, p = 18 gives g =
    // 10. Before the loop start both are equal.
    b.g = (fenster.an && b.p >= fenster.start) ? fenster.start + std::fmod(b.p - fenster.start, fenster.laenge) : b.p;
}

void TessickProcessor::standMelden(const BlockLage& b)
{
    songPpq.store(b.g, std::memory_order_relaxed);
    tempoBpm.store(b.tempo, std::memory_order_relaxed);
    taktViertel.store(b.taktLaenge, std::memory_order_relaxed);
    laeuft.store(b.spielt, std::memory_order_relaxed);
}

void TessickProcessor::abschnittStartsSetzen(BlockLage& b)
{
    stempel = {rebuildCount + gestufteGeneration, harmonieSchluessel, activeOverride};
    // Offsets are quarters of a beat, so 6 delays the chord by 1.5. In the other modes this output
    // is not delayed.
    b.m = publishedPlan.modus == KettenModus::ebenen ? publishedPlan.versatz[Ebene::harm] * 0.25 : 0.0;
    for (int i = 0; i < aktivZahl; ++i)
        starts[static_cast<size_t>(i)] = (aktiv[static_cast<size_t>(i)].takt - 1) * b.taktLaenge;
}

void TessickProcessor::abschnittBestimmen(BlockLage& b)
{
    b.e = b.m > 0.0 ? verzoegerterAbschnitt(b.p, b.m) : abschnittIndex(b.g);
    if (b.e < 0)
        aktuellerAbschnitt.store(-1, std::memory_order_relaxed);
    else
    {
        const int q = aktiv[static_cast<size_t>(b.e)].quelle;
        // Sections without a user source are reported as 1000 plus their active index, the form
        // diamantZelleWaehlen tells apart.
        aktuellerAbschnitt.store(q >= 0 ? q : 1000 + b.e, std::memory_order_relaxed);
    }
}

void TessickProcessor::akkordStoppen()
{
    if (warSpielend || gehaltenZahl > 0)
        akkordAus(0);
    warSpielend = false;
    // No section lookup returns -2, since -1 already means before the first section. The next
    // playing block therefore starts its chord afresh.
    letzterAbschnitt = -2;
}

void TessickProcessor::akkordBlockAnfang(BlockLage& b)
{
    warSpielend = true;
    b.wo = activeOverride;
    const int e = b.e;
    // In an unchanged section the chord is touched only if the stamp differs, or if chord output
    // is on and nothing sounds. Switching the output off while notes are held takes the last
    // branch, where akkordAn returns at once and only the release remains.
    if (e == letzterAbschnitt && (akkordeAn || gehaltenZahl == 0))
    {
        if (stempel == anschlagStempel)
        {
            if (akkordeAn && gehaltenZahl == 0 && e >= 0)
                akkordAn(0, e, b.wo);
        }
        else
        {
            anschlagMerken();
            akkordErneuern(0, e, b.wo);
        }
    }
    else
        abschnittWechseln(0, e, b.wo);
}

void TessickProcessor::blockEndeSetzen(BlockLage& b)
{
    // 480 samples at 48000 Hz and 120 bpm are 0.02 quarter notes. A negative pendingOverride means
    // that no change is planned.
    b.ende = b.p + b.n * b.tempo / (rate * 60.0);
    b.wechselAusstehend = pendingOverride >= 0 && pendingOverride != activeOverride;
}

int TessickProcessor::blockVersatz(const BlockLage& b, double x) const
{
    // Inverse of the block end formula: 0.01 quarter at 120 bpm and 48000 Hz is sample 240. The
    // clamp keeps events inside the block and needs b.n to be at least 1.
    const long long o = std::llround((x - b.p) * 60.0 / b.tempo * rate);
    return static_cast<int>(std::clamp<long long>(o, 0, b.n - 1));
}

void TessickProcessor::abschnittWechseln(int offset, int index, int override_)
{
    // Release comes before attack at the same offset, so a note shared by both chords is struck
    // again.
    akkordAus(offset);
    akkordAn(offset, index, override_);
    letzterAbschnitt = index;
    anschlagMerken();
}

int TessickProcessor::verzoegerteWechselPunkte(const BlockLage& b, double* punkte) const
{
    const double p = b.p, m = b.m, ende = b.ende;
    const SchleifenFenster& fenster = b.fenster;
    int zahl = 0;
    double kandidaten[maxWechsel * 2];
    int kz = 0;
    auto kandidat = [&](double t) {
        // The block start itself is excluded, because akkordBlockAnfang has already dealt with it.
        if (kz < maxWechsel * 2 && t > p + eps && t < ende)
            kandidaten[kz++] = t;
    };
    const double lF = fenster.start, lE = fenster.laenge;
    // Starts one pass early, since a delayed change from the previous pass can still fall into
    // this block.
    const long long passVorher =
        fenster.an && p > lF ? std::max<long long>(0, static_cast<long long>(std::floor((p - lF) / lE)) - 1) : 0;
    for (int i = 0; i < aktivZahl; ++i)
    {
        // The first section enters without delay, matching verzoegerterAbschnitt.
        const double basis = i == 0 ? starts[0] : starts[static_cast<size_t>(i)] + m;
        kandidat(basis);
        // Only sections from the loop start onwards recur; pass 0 is the plain candidate above.
        if (fenster.an && starts[static_cast<size_t>(i)] >= lF - eps)
            for (long long j = std::max<long long>(passVorher, 1), k = 0; k < 400; ++j, ++k)
            {
                const double t = basis + j * lE;
                if (t >= ende)
                    break;
                kandidat(t);
            }
    }
    if (fenster.an)
        for (long long j = passVorher, k = 0; k < 400; ++j, ++k)
        {
            // The delayed wrap is a candidate of its own, because the section in force at the loop
            // start may have begun before it.
            const double t = lF + lE + m + j * lE;
            if (t >= ende)
                break;
            kandidat(t);
        }
    std::sort(kandidaten, kandidaten + kz);
    for (int i = 0; i < kz && zahl < maxWechsel; ++i)
    {
        if (zahl > 0 && kandidaten[i] - punkte[zahl - 1] < eps)
            continue;
        // Candidates are only guesses; a point counts if the section just before it differs from
        // the one just after.
        if (verzoegerterAbschnitt(kandidaten[i] - 1e-7, m) != verzoegerterAbschnitt(kandidaten[i] + 1e-7, m))
            punkte[zahl++] = kandidaten[i];
    }
    return zahl;
}

void TessickProcessor::verzoegerteWechselSpielen(BlockLage& b)
{
    double punkte[maxWechsel + 1];
    const int zahl = verzoegerteWechselPunkte(b, punkte);
    const bool mitWechsel = b.wechselAusstehend && b.p + eps < pendingTime && pendingTime < b.ende - eps;
    bool wechselErledigt = !mitWechsel;
    for (int i = 0; i <= zahl; ++i)
    {
        // Merges the scale change into the sorted points. On equal times it goes first, so the new
        // section already sounds in the new scale. The extra round with i == zahl covers a change
        // after the last point.
        if (!wechselErledigt && (i == zahl || pendingTime <= punkte[i]))
        {
            wechselErledigt = true;
            b.wo = pendingOverride;
            // Both stamps take the override, so this change alone does not make them differ in the
            // next block.
            stempel.override_ = b.wo;
            anschlagStempel.override_ = b.wo;
            akkordErneuern(blockVersatz(b, pendingTime), letzterAbschnitt, b.wo);
        }
        if (i == zahl)
            break;
        const int d = verzoegerterAbschnitt(punkte[i] + 1e-7, b.m);
        if (d != letzterAbschnitt)
            abschnittWechseln(blockVersatz(b, punkte[i]), d, b.wo);
    }
}

void TessickProcessor::segmenteSpielen(BlockLage& b)
{
    const SchleifenFenster& fenster = b.fenster;
    const double ende = b.ende;
    // d runs along the block and s is the matching place in the loop. Each segment ends at the
    // loop end, the scale change or the block end, whichever comes first.
    double d = b.p, s = b.g;
    bool wechselErledigt = false;
    for (int seg = 0; seg < maxSegmente; ++seg)
    {
        double segEnde = ende;
        bool wickelt = false, schaltet = false;
        if (fenster.an)
        {
            // The block position at which s reaches the loop end: with a loop from 0 to 8, s = 7.5
            // and d = 15.5 give 16.
            const double rr = fenster.start + fenster.laenge - s + d;
            if (ende - eps > rr)
            {
                segEnde = rr;
                wickelt = true;
            }
        }
        if (b.wechselAusstehend && !wechselErledigt)
        {
            if (ende - eps > pendingTime && segEnde + eps >= pendingTime)
            {
                schaltet = true;
                if (segEnde - eps > pendingTime)
                {
                    // A scale change before the wrap cuts the segment short, and the wrap is left
                    // to a later round. If both coincide, they are handled together. A time
                    // already past is moved up to d.
                    segEnde = std::max(d, pendingTime);
                    wickelt = false;
                }
            }
        }
        segmentAbschnitteSpielen(b, d, s, segEnde);
        if (schaltet)
        {
            b.wo = pendingOverride;
            stempel.override_ = b.wo;
            wechselErledigt = true;
        }
        if (!wickelt && !schaltet)
            break;
        const double sNeu = wickelt ? fenster.start : segEnde - d + s;
        const int k = abschnittIndex(sNeu);
        const int o = blockVersatz(b, segEnde);
        // If the wrap leads back to the same section, the chord keeps sounding without a new
        // attack.
        if (k != letzterAbschnitt)
            abschnittWechseln(o, k, b.wo);
        else if (schaltet)
        {
            anschlagStempel.override_ = b.wo;
            akkordErneuern(o, k, b.wo);
        }
        d = segEnde;
        s = sNeu;
    }
}

void TessickProcessor::segmentAbschnitteSpielen(const BlockLage& b, double d, double s, double segEnde)
{
    // Plays the starts strictly inside the segment. One at s is already sounding, and one at
    // segEnde is found by the lookup that follows in segmenteSpielen.
    for (int i = abschnittIndex(s) + 1; i < aktivZahl; ++i)
    {
        const double st = starts[static_cast<size_t>(i)];
        if (!(st < segEnde - d + s))
            break;
        if (st > s + eps)
            abschnittWechseln(blockVersatz(b, st - s + d), i, b.wo);
    }
}

} // namespace vyxvst
