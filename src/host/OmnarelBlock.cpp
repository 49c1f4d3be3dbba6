// OmnarelProcessor: the audio block, running the chain's modules one after the other.
#include "OmnarelProcessor.h"

#include <algorithm>
#include <cmath>
#include "Kern.h"
#include "KettenGlied.h"
#include "VyxProcessor.h"

namespace vyxvst
{

// ---- audio block ---------------------------------------------------------------------------

void OmnarelProcessor::prepareToPlay(double rate, int maxBlock)
{
    // The block works in these buffers under the same mutex, so a resize cannot happen while one
    // is running.
    std::lock_guard<std::recursive_mutex> l(sperre);
    // A rate that is NaN, infinite, zero or negative falls back to 48000, since the fade step and
    // the tail length are derived from it.
    abtastRate = (std::isfinite(rate) && rate > 0.0) ? rate : 48000.0;
    blockGroesse = std::max(maxBlock, 1);
    trockenPuffer.setSize(2, blockGroesse, false, true, false);
    nebenPuffer.setSize(2, blockGroesse, false, true, false);
    // The event buffers get their room here, so that ordinary MIDI traffic does not make them grow
    // during a block.
    midiZwischen.ensureSize(65536);
    kernMidi.ensureSize(4096);
    midiEingang.ensureSize(65536);
    midiNeu.ensureSize(65536);
    // One gain per sample of the largest block; processBlock refuses longer blocks, which would
    // run past its end.
    rampe.assign((size_t) blockGroesse, 1.0f);
    for (auto& m : module)
        bereiteModulVor(*m);
    // Must follow the loop: it adds up the latencies that bereiteModulVor has just read.
    latenzNeuBerechnen();
    vorbereitet = true;
}

// Takes effect once per block, guarded by geprueft: before the first instrument or effect, or at
// the end of a block without one. After a MIDI device was switched, it puts note-offs for the held
// notes ahead of the stream, then brings the table of held notes up to date.
void OmnarelProcessor::haengendeNotenLoesen(juce::MidiBuffer& midi, int n, bool& geprueft, bool geschaltet)
{
    if (geprueft)
        return;
    geprueft = true;
    if (geschaltet)
    {
        midiNeu.clear();
        // Index 188 gives channel 188 / 128 + 1 = 2 and note 188 % 128 = 60. The note-offs are
        // added before the block's own events, so a new note at sample 0 comes after them.
        for (int i = 0; i < 2048; ++i)
            if (gehalteneNoten[i])
                midiNeu.addEvent(juce::MidiMessage::noteOff(i / 128 + 1, i % 128, (juce::uint8) 0), 0);
        midiNeu.addEvents(midi, 0, n, 0);
        // Copy back rather than swap, so the preallocated buffer stays ours.
        midi.clear();
        midi.addEvents(midiNeu, 0, -1, 0);
        std::fill(std::begin(gehalteneNoten), std::end(gehalteneNoten), false);
    }
    for (const auto m : midi)
    {
        if (m.numBytes < 3)
            continue;
        const int typ = m.data[0] & 0xF0;
        // The inverse of the index used above: status 0x91 with note 60 gives 1 * 128 + 60 = 188.
        const int idx = (m.data[0] & 0x0F) * 128 + (m.data[1] & 0x7F);
        // A note-on with velocity 0 is a note-off in MIDI, so it falls through to the next branch.
        if (typ == 0x90 && m.data[2] > 0)
            gehalteneNoten[idx] = true;
        else if (typ == 0x80 || typ == 0x90)
            gehalteneNoten[idx] = false;
        else if (typ == 0xB0 && (m.data[1] == 123 || m.data[1] == 120))
            std::fill(std::begin(gehalteneNoten), std::end(gehalteneNoten), false);
    }
}

void OmnarelProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals keineDenormalen;
    const int n = buffer.getNumSamples();
    if (istInstrument)
        buffer.clear();
    // In real time a block that finds the chain busy (a state save, a slot change) is skipped
    // rather than waited for; offline nothing waits on this block, and a skipped one would
    // be missing from the render: its notes and its transport step.
    std::unique_lock<std::recursive_mutex> l(sperre, std::defer_lock);
    if (isNonRealtime())
        l.lock();
    else
        (void) l.try_lock();
    // Besides a busy chain, this refuses an unprepared one, a buffer without two channels and a
    // block longer than the scratch buffers. An effect then passes its input through unchanged.
    if (!l.owns_lock() || !vorbereitet || buffer.getNumChannels() < 2 || n > blockGroesse)
    {
        if (istInstrument)
            buffer.clear();
        return;
    }
    // Both queues are emptied before any module runs, so writes made between blocks count from the
    // first sample.
    ausstehendeAnwenden();
    fremdeAnwenden();

    // Views of the preallocated buffers, n samples long; they own nothing.
    float* hauptKanaele[2] = {buffer.getWritePointer(0), buffer.getWritePointer(1)};
    juce::AudioBuffer<float> haupt(hauptKanaele, 2, n);
    float* trockenKanaele[2] = {trockenPuffer.getWritePointer(0), trockenPuffer.getWritePointer(1)};
    juce::AudioBuffer<float> trocken(trockenKanaele, 2, n);
    float* nebenKanaele[2] = {nebenPuffer.getWritePointer(0), nebenPuffer.getWritePointer(1)};
    juce::AudioBuffer<float> neben(nebenKanaele, 2, n);
    BlockLauf lauf{haupt, trocken, neben};
    blockBeginnen(lauf, n);

    // While this is set, setzeModulParameter leaves its writes in the queue, where fremdeSammeln
    // finds them before the next module runs.
    imBlock.store(true, std::memory_order_release);
    for (int i = 0; i < lauf.zahl; ++i)
        modulRechnen(*module[(size_t) i], i, lauf, midi);
    imBlock.store(false, std::memory_order_release);
    // What the modules wrote on modules that have already run takes effect for the next block.
    fremdeAnwenden();
    // Does nothing if an instrument or effect has already triggered it; otherwise the held notes
    // are followed here.
    haengendeNotenLoesen(midi, n, lauf.notenGeprueft, lauf.midiGeraetGeschaltet);
    blockAbschliessen(lauf, midi);
}

void OmnarelProcessor::blockBeginnen(BlockLauf& lauf, int n)
{
    kernMidi.clear();
    lauf.n = n;
    lauf.zahl = (int) module.size();
    lauf.offline = isNonRealtime();
    // A full fade takes 7 ms: at 48000 Hz q is 336 samples and the step 1/336. The floor of 8
    // samples keeps the fade from becoming a jump at very low rates.
    const double q = std::max(8.0, 0.007 * abtastRate);
    lauf.schritt = (float) (1.0 / q);
    // Six seconds of tail, 288000 samples at 48000 Hz.
    lauf.nachlaufLaenge = 6.0 * abtastRate;
}

// Runs one module in three steps: take the writes meant for it, settle its on/off state, then
// render by kind. If it returns early, writes still waiting for this module are applied by
// fremdeAnwenden after the chain.
void OmnarelProcessor::modulRechnen(Modul& m, int i, BlockLauf& lauf, juce::MidiBuffer& midi)
{
    // The modules before this one have written for it: it hears the writes at their samples.
    fremdeSammeln(i, lauf.n);
    kettenPlatzMelden(m, i, lauf.zahl);
    const bool aus = m.aus.load(std::memory_order_relaxed);
    const ModulArt art = m.def->art;
    bool blende = false;
    if (art == ModulArt::midiGeraet)
    {
        if (!midiGeraetSchalten(m, aus, lauf))
            return;
    }
    else
    {
        // Has to come before the first module that makes or changes sound, so that an instrument
        // hears the note-offs of a switched MIDI device in this same block.
        haengendeNotenLoesen(midi, lauf.n, lauf.notenGeprueft, lauf.midiGeraetGeschaltet);
        if (!pegelFuehren(m, aus, lauf, blende))
            return;
    }

    abspielVorbereiten(*m.prozessor, lauf.offline);
    fremdeUebergeben(m);
    if (art == ModulArt::midiGeraet)
        midiGeraetRechnen(m, lauf, midi);
    else if (art == ModulArt::instrument)
        instrumentRechnen(m, aus, blende, lauf, midi);
    else if (art == ModulArt::effekt)
        effektRechnen(m, blende, lauf);
}

// Repeated each block because inserting, deleting or moving a module shifts the positions of
// others.
void OmnarelProcessor::kettenPlatzMelden(Modul& m, int i, int zahl)
{
    if (m.vyx != nullptr)
    {
        m.vyx->kettenPosition.store(i, std::memory_order_relaxed);
        m.vyx->kettenAnzahl.store(zahl, std::memory_order_relaxed);
        m.vyx->kettenEbene.store(-1, std::memory_order_relaxed);
        if (Kern* k = m.vyx->kernel())
            k->setzeKettenPlatz(i, zahl, -1);
    }
    else if (m.glied != nullptr)
        m.glied->setzeKettenPlatz(i, zahl, -1);
}

void OmnarelProcessor::abspielVorbereiten(juce::AudioProcessor& proz, bool offline)
{
    proz.setPlayHead(getPlayHead());
    if (proz.isNonRealtime() != offline)
        proz.setNonRealtime(offline);
}

// A MIDI device has no fade: pegel jumps between 0 and 1. Each jump raises the flag that makes
// haengendeNotenLoesen release notes the device may have left sounding. Returns whether the device
// runs.
bool OmnarelProcessor::midiGeraetSchalten(Modul& m, bool aus, BlockLauf& lauf)
{
    if (aus)
    {
        if (m.pegel > 0.0f)
        {
            m.pegel = 0.0f;
            lauf.midiGeraetGeschaltet = true;
        }
        return false;
    }
    if (m.pegel < 1.0f)
    {
        m.pegel = 1.0f;
        lauf.midiGeraetGeschaltet = true;
    }
    return true;
}

// Returns whether the module renders into the audible path. If blende comes back true, rampe holds
// one gain per sample for this block, and the caller must apply it.
bool OmnarelProcessor::pegelFuehren(Modul& m, bool aus, BlockLauf& lauf, bool& blende)
{
    const int n = lauf.n;
    if (aus && m.pegel <= 0.0f)
    {
        // Switched off and faded out: the module still renders its tail, unheard.
        if (m.nachlauf <= 0)
            return false;
        // The tail is rendered into the side buffer with no MIDI, and nothing reads the result.
        lauf.neben.clear();
        midiZwischen.clear();
        abspielVorbereiten(*m.prozessor, lauf.offline);
        fremdeUebergeben(m);
        m.prozessor->processBlock(lauf.neben, midiZwischen);
        m.nachlauf -= n;
        return false;
    }
    if (aus || m.pegel < 1.0f)
    {
        blende = true;
        const float ziel = aus ? 0.0f : 1.0f;
        // pegel carries over between blocks, so a fade can span several. Fading out from 1 at
        // 48000 Hz reaches 0 after about 336 samples; in a block of 512 the remaining gains stay
        // 0.
        for (int s = 0; s < n; ++s)
        {
            if (m.pegel < ziel)
                m.pegel = std::min(ziel, m.pegel + lauf.schritt);
            else if (m.pegel > ziel)
                m.pegel = std::max(ziel, m.pegel - lauf.schritt);
            rampe[(size_t) s] = m.pegel;
        }
        // Set again in each fading block, so the countdown starts at full length after the last of
        // them.
        if (aus)
            m.nachlauf = (int) lauf.nachlaufLaenge;
    }
    return true;
}

void OmnarelProcessor::midiGeraetRechnen(Modul& m, BlockLauf& lauf, juce::MidiBuffer& midi)
{
    const int n = lauf.n;
    lauf.midiGeraetLief = true;
    // The device writes into midi itself, so its input is copied first and can be merged back
    // below if the device does not consume it.
    midiEingang.clear();
    midiEingang.addEvents(midi, 0, n, 0);
    lauf.neben.clear();
    m.prozessor->processBlock(lauf.neben, midi);
    bool verbraucht = false;
    if (m.vyx != nullptr)
        verbraucht = m.vyx->kernel() != nullptr && m.vyx->kernel()->nimmtMidi();
    else if (m.glied != nullptr)
        verbraucht = m.glied->verbrauchtEingang();
    if (!verbraucht)
        midi.addEvents(midiEingang, 0, n, 0);
    // These two flags are read by instruments further down the chain, which is why a device's
    // position matters.
    if (m.vyx != nullptr && m.vyx->kernel() != nullptr && m.vyx->kernel()->sendetMpe())
        lauf.mpeQuelle = true;
    else if (m.vyx == nullptr && m.glied != nullptr && m.glied->istHauptSequenzer())
        lauf.hauptSequenzer = true;
}

// Renders the instrument alone into a cleared buffer and then adds the chain's earlier sound back,
// so instruments in a row are layered.
void OmnarelProcessor::instrumentRechnen(Modul& m, bool aus, bool blende, BlockLauf& lauf, juce::MidiBuffer& midi)
{
    const int n = lauf.n;
    auto& haupt = lauf.haupt;
    auto& trocken = lauf.trocken;
    for (int c = 0; c < 2; ++c)
        trocken.copyFrom(c, 0, haupt, c, 0, n);
    haupt.clear();
    midiZwischen.clear();
    // During the fade-out the incoming notes are withheld and all 16 * 128 = 2048 keys are
    // released, so nothing stays held when the module is switched on again.
    if (aus)
    {
        for (int c = 1; c <= 16; ++c)
            for (int k = 0; k < 128; ++k)
                midiZwischen.addEvent(juce::MidiMessage::noteOff(c, k, (juce::uint8) 0), 0);
    }
    else
        midiZwischen.addEvents(midi, 0, n, 0);
    // An MPE source earlier in the chain overrides the main sequencer here.
    const bool kanalBend = lauf.hauptSequenzer && !lauf.mpeQuelle;
    if (m.vyx != nullptr)
    {
        m.vyx->mpeEingang.store(lauf.mpeQuelle, std::memory_order_relaxed);
        m.vyx->kanalBend.store(kanalBend, std::memory_order_relaxed);
        if (Kern* k = m.vyx->kernel(); k != nullptr && k->brauchtEingang())
            m.vyx->eingangGeben(trocken.getReadPointer(0), trocken.getReadPointer(1), n);
    }
    else if (m.glied != nullptr)
        m.glied->setzeKanalBend(kanalBend);
    m.prozessor->processBlock(haupt, midiZwischen);
    // Fetched right after the render, so the events belong to this block.
    kernMidiAbholen(m, lauf);
    // The ramp must be applied before the dry sound is added, or it would fade the other
    // instruments too.
    if (blende)
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::multiply(haupt.getWritePointer(c), rampe.data(), n);
    for (int c = 0; c < 2; ++c)
        haupt.addFrom(c, 0, trocken, c, 0, n);
}

void OmnarelProcessor::kernMidiAbholen(Modul& m, BlockLauf& lauf)
{
    if (m.vyx == nullptr)
        return;
    Kern* k = m.vyx->kernel();
    if (k == nullptr || !k->gibtMidiAus())
        return;
    const int n = lauf.n;
    KernEreignis ereignisse[256];
    for (auto& e : ereignisse)
        e = KernEreignis{};
    // The slot has placed the kernel's events on the host samples where their sound leaves.
    const int anzahl = std::clamp(m.vyx->kernMidiAbholen(ereignisse, 256), 0, 256);
    // A MIDI device in the chain owns the plug-in's MIDI output.
    if (!istInstrument || lauf.midiGeraetLief)
        return;
    for (int e = 0; e < anzahl; ++e)
    {
        const auto& x = ereignisse[e];
        // Data bytes are cut to 7 bits, since a set top bit would mark them as status bytes.
        const juce::uint8 bytes[3] = {(juce::uint8) x.status, (juce::uint8) (x.daten1 & 0x7F),
                                      (juce::uint8) (x.daten2 & 0x7F)};
        // Offsets are forced into 0 to n - 1; with an empty block they become 0.
        kernMidi.addEvent(bytes, 3, std::clamp(x.versatz, 0, std::max(n - 1, 0)));
    }
}

// Works in place on the chain's sound. The dry copy is made only for a fade, as a fully
// switched-on effect does not need it.
void OmnarelProcessor::effektRechnen(Modul& m, bool blende, BlockLauf& lauf)
{
    const int n = lauf.n;
    auto& haupt = lauf.haupt;
    auto& trocken = lauf.trocken;
    midiZwischen.clear();
    if (!blende)
    {
        m.prozessor->processBlock(haupt, midiZwischen);
        return;
    }
    for (int c = 0; c < 2; ++c)
        trocken.copyFrom(c, 0, haupt, c, 0, n);
    m.prozessor->processBlock(haupt, midiZwischen);
    // Crossfade from dry to processed: with dry 0.2, processed 0.8 and a gain of 0.25 the result
    // is 0.6 * 0.25 + 0.2 = 0.35. A gain of 0 gives the dry signal.
    for (int c = 0; c < 2; ++c)
    {
        float* h = haupt.getWritePointer(c);
        const float* t = trocken.getReadPointer(c);
        for (int s = 0; s < n; ++s)
            h[s] = (h[s] - t[s]) * rampe[(size_t) s] + t[s];
    }
}

void OmnarelProcessor::blockAbschliessen(BlockLauf& lauf, juce::MidiBuffer& midi)
{
    const int n = lauf.n;
    // Without a MIDI device, the host's incoming notes are dropped from the output and replaced by
    // what the kernels sent. Otherwise midi leaves as the chain left it.
    if (istInstrument && !lauf.midiGeraetLief)
    {
        midi.clear();
        if (!kernMidi.isEmpty())
            midi.addEvents(kernMidi, 0, -1, 0);
    }
    float spitze = 0.0f;
    for (int c = 0; c < 2; ++c)
        if (n > 0)
            spitze = std::max(spitze, lauf.haupt.getMagnitude(c, 0, n));
    // This is the processor's own peak level for display, not a module's fade level; an infinite
    // peak is stored as 0.
    pegel.store(std::isfinite(spitze) ? spitze : 0.0f, std::memory_order_relaxed);
}

} // namespace vyxvst
