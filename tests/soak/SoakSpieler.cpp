/*
 * Plays one module inside a plug-in host and ends the case through Umgebung::fehler at the first
 * bad sample, failed insertion or mismatched reload. A constructor builds or takes the host;
 * vorbereiten must run before block or sekunden, because it sets the buffer and rate they work
 * with. Each block turns the player's random source into MIDI, renders, checks the output and
 * advances the play head, and at intervals the kernels are tested directly. Cases disturb
 * parameters or load chunks between blocks, and the closing check reloads the saved state into a
 * second player.
 */
#include "SoakSpieler.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include "host/ModulKatalog.h"
#include "host/VyxProcessor.h"

using vyxvst::OmnarelProcessor;

namespace vyxsoak
{
namespace
{
// An instrument plays alone; any other kind is paired with the first available instrument in
// catalogue order, so the choice does not depend on the seed. fehler does not return, so def is
// non-null after the check.
std::unique_ptr<OmnarelProcessor> ketteBauen(Umgebung& u, const std::string& modul)
{
    using vyxvst::ModulArt;
    const vyxvst::ModulDef* def = vyxvst::findeModul(modul);
    if (def == nullptr)
        u.fehler("no catalogue row " + modul);
    std::string partner;
    for (const auto& d : vyxvst::modulListe())
        if (d.art == ModulArt::instrument && d.kennung != modul && vyxvst::modulVerfuegbar(d))
        {
            partner = d.kennung;
            break;
        }
    std::vector<std::string> kette{modul};
    if (def->art != ModulArt::instrument)
    {
        if (partner.empty())
            u.fehler("no instrument registered to play with " + modul);
        // The instrument goes ahead of an effect, which needs its sound as input, and behind the
        // other kinds: effect X with partner P gives P, X, otherwise X, P.
        kette.insert(def->art == ModulArt::effekt ? kette.begin() : kette.end(), partner);
    }
    auto host = std::make_unique<OmnarelProcessor>();
    for (const auto& k : kette)
        if (!host->fuegeEin(k, -1))
            u.fehler("could not insert " + k + ": " + host->letzteMeldung());
    return host;
}

std::string liste(const std::vector<std::string>& ids)
{
    std::string s;
    for (const auto& i : ids)
        s += (s.empty() ? "" : " ") + i;
    return "[" + s + "]";
}
} // namespace

// Half the draws are plain values from 0 to 1; the rest come from the table, which mixes
// non-finite, out-of-range, denormal and just-past-the-edge values with valid ones. Callers must
// expect NaN.
float feindlicherWert(std::mt19937_64& z)
{
    static const float extrem[] = {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY, -1.0f, 2.0f, 1e30f,
                                   -1e30f, 0.0f, 1.0f, 1e-40f, FLT_MAX, -0.0f, 1.0000001f, -1e-7f, 0.5f};
    if (z() % 2 == 0)
        return std::uniform_real_distribution<float>(0.0f, 1.0f)(z);
    return extrem[z() % std::size(extrem)];
}

void SoakKopf::weiter(int n, double rate)
{
    // Sample time runs on while the transport is stopped; only the musical position waits.
    info.setTimeInSamples(info.getTimeInSamples().orFallback(0) + n);
    if (!info.getIsPlaying())
        return;
    // 512 samples at 48000 Hz and 120 bpm add 512 * 120 / (60 * 48000) = 0.0213 quarter notes. The
    // fallbacks cover absent values only, so a tempo of 0 holds the position and a negative one
    // moves it backwards.
    double ppq = info.getPpqPosition().orFallback(0.0) + n * info.getBpm().orFallback(120.0) / (60.0 * rate);
    const auto schleife = info.getLoopPoints().orFallback(juce::AudioPlayHead::LoopPoints{});
    // An empty or reversed loop is ignored, and a NaN position fails the comparison and does not
    // wrap. A wrap lands on ppqStart and drops the overshoot.
    if (info.getIsLooping() && schleife.ppqEnd > schleife.ppqStart && ppq >= schleife.ppqEnd)
        ppq = schleife.ppqStart;
    info.setPpqPosition(ppq);
}

SoakSpieler::SoakSpieler(Umgebung& umg, const std::string& m, uint64_t seed)
    : SoakSpieler(umg, ketteBauen(umg, m), seed)
{
    modul = m;
}

SoakSpieler::SoakSpieler(Umgebung& umg, std::unique_ptr<OmnarelProcessor> h, uint64_t seed)
    : host(std::move(h)), modul(umg.modul), zufall(seed), u(umg)
{
    kopf.info.setIsPlaying(true);
    kopf.info.setBpm(120.0);
    kopf.info.setPpqPosition(0.0);
    kopf.info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
    // The host keeps this pointer, so the player must stay at its address while the host renders.
    host->setPlayHead(&kopf);
}

// May be called again in mid-case: held notes, block count and transport position carry over into
// the new rate and size.
void SoakSpieler::vorbereiten(double r, int groesse)
{
    rate = r;
    maxBlock = groesse;
    puffer.setSize(2, groesse, false, true, false);
    midi.ensureSize(4096);
    host->setRateAndBufferSizeDetails(r, groesse);
    host->prepareToPlay(r, groesse);
}

// n must lie between 1 and the last prepared size: the event offsets are taken modulo n, and sicht
// views puffer's memory instead of owning any.
void SoakSpieler::block(int n)
{
    ++bloecke;
    midi.clear();
    const auto versatz = [&] { return (int) (zufall() % (uint64_t) n); };
    // At most 16 notes are held. A key can be in gehalten twice, since each note-on adds an entry
    // and a note-off removes just one.
    if (zufall() % 4 == 0 && gehalten.size() < 16)
    {
        const int taste = 24 + (int) (zufall() % 85);
        // Velocity starts at 1 because a note-on with velocity 0 counts as a note-off.
        midi.addEvent(juce::MidiMessage::noteOn(1, taste, (juce::uint8) (1 + zufall() % 127)), versatz());
        gehalten.push_back(taste);
    }
    if (!gehalten.empty() && zufall() % 5 == 0)
    {
        const size_t i = zufall() % gehalten.size();
        midi.addEvent(juce::MidiMessage::noteOff(1, gehalten[i]), versatz());
        gehalten.erase(gehalten.begin() + (long) i);
    }
    if (zufall() % 13 == 0)
        midi.addEvent(juce::MidiMessage::pitchWheel(1, (int) (zufall() % 16384)), versatz());
    if (zufall() % 97 == 0)
    {
        midi.addEvent(juce::MidiMessage::allNotesOff(1), versatz());
        gehalten.clear();
    }
    juce::AudioBuffer<float> sicht(puffer.getArrayOfWritePointers(), 2, n);
    host->processBlock(sicht, midi);
    for (int c = 0; c < 2; ++c)
    {
        const float* x = sicht.getReadPointer(c);
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(x[i]) || std::fabs(x[i]) > spitzenGrenze)
                u.fehler("output " + std::string(std::isfinite(x[i]) ? "beyond +-16" : "not finite") + ": block "
                         + std::to_string(bloecke) + " (" + std::to_string(n) + " samples at " + std::to_string((int) rate)
                         + " Hz), channel " + std::to_string(c) + ", sample " + std::to_string(i) + " = "
                         + std::to_string(x[i]));
    }
    // Advanced after rendering, so the host saw the position of the block's first sample.
    kopf.weiter(n, rate);
    if (bloecke % 8 == 0)
        kerneProben();
}

// Feeds noise straight into each kernel, so a bad value is caught at its source and named by
// module, even if the host's mix would not show it. Note givers are skipped. This runs the live
// kernels, so their state moves on outside the transport.
void SoakSpieler::kerneProben()
{
    float l[64], r[64];
    for (int m = 0; m < host->modulAnzahl(); ++m)
    {
        auto* v = dynamic_cast<vyxvst::VyxProcessor*>(host->modulProzessor(m));
        vyxvst::Kern* k = v != nullptr ? v->kernel() : nullptr;
        if (k == nullptr || k->istNotengeber())
            continue;
        for (int i = 0; i < 64; ++i)
            l[i] = r[i] = std::uniform_real_distribution<float>(-0.5f, 0.5f)(zufall);
        k->rechne(l, r, 64);
        for (int i = 0; i < 64; ++i)
            for (float x : {l[i], r[i]})
                if (!std::isfinite(x) || std::fabs(x) > spitzenGrenze)
                    u.fehler("kernel output of " + host->modulKennung(m) + " after block " + std::to_string(bloecke)
                             + (std::isfinite(x) ? " beyond +-16: " : " not finite: ") + std::to_string(x));
    }
}

// Overshoots by up to maxBlock - 1 samples: 0.1 s at 48000 Hz with blocks up to 512 renders 4800
// to 5311.
void SoakSpieler::sekunden(double s)
{
    const long gesamt = (long) (s * rate);
    for (long fertig = 0; fertig < gesamt;)
    {
        const int n = 1 + (int) (zufall() % (uint64_t) maxBlock);
        block(n);
        fertig += n;
    }
}

// Returns the first match, or -1 when a loaded chunk has left the module out of the chain.
int SoakSpieler::modulIndex()
{
    for (int i = 0; i < host->modulAnzahl(); ++i)
        if (host->modulKennung(i) == modul)
            return i;
    return -1;
}

void SoakSpieler::parameterStoeren(int anzahl)
{
    const int index = modulIndex();
    if (index < 0)
        return;
    const int b = host->modulBlock(index);
    const auto& slots = host->getParameters();
    for (int k = 0; k < anzahl; ++k)
    {
        const float wert = feindlicherWert(zufall);
        const int s = (int) (zufall() % vyxvst::modulSlots);
        // The host lists the first slotZahl slots of every block, then the extras of every block.
        // For b = 1 and s = slotZahl the index is blockZahl * slotZahl + extraZahl.
        const int idx = s < vyxvst::slotZahl ? b * vyxvst::slotZahl + s
                                              : vyxvst::blockZahl * vyxvst::slotZahl + b * vyxvst::extraZahl + s - vyxvst::slotZahl;
        if (zufall() % 8 != 0)
        {
            if (idx >= 0 && idx < slots.size())
                slots[idx]->setValue(wert);
        }
        else if (auto* p = host->modulProzessor(index); p != nullptr && !p->getParameters().isEmpty())
        {
            // Past the 48 slots: the parameters a generic editor reaches.
            const auto& eigene = p->getParameters();
            eigene[(int) (zufall() % (uint64_t) eigene.size())]->setValue(wert);
        }
    }
}

std::vector<uint8_t> SoakSpieler::zustand()
{
    juce::MemoryBlock m;
    host->getStateInformation(m);
    const auto* p = static_cast<const uint8_t*>(m.getData());
    return {p, p + m.getSize()};
}

void SoakSpieler::laden(const std::vector<uint8_t>& chunk)
{
    // Recorded before loading, so a crash inside setStateInformation still leaves the bytes to
    // save.
    u.eingabe(chunk.data(), chunk.size());
    host->setStateInformation(chunk.data(), (int) chunk.size());
    if (host->modulAnzahl() > vyxvst::maxModule)
        u.fehler("a chunk left " + std::to_string(host->modulAnzahl()) + " modules in the host");
}

std::vector<std::string> SoakSpieler::kennungen()
{
    std::vector<std::string> ids;
    for (int i = 0; i < host->modulAnzahl(); ++i)
        ids.push_back(host->modulKennung(i));
    return ids;
}

// The second host starts empty, so its chain can come only from the chunk; ids must match in
// number and order. Here the state is loaded before vorbereiten, whereas laden in a running case
// hits a host already prepared.
void SoakSpieler::ladbarPruefen()
{
    u.schritt("state reload on a fresh host");
    const auto chunk = zustand();
    u.eingabe(chunk.data(), chunk.size());
    SoakSpieler frisch(u, std::make_unique<OmnarelProcessor>(), zufall());
    frisch.modul = modul;
    frisch.host->setStateInformation(chunk.data(), (int) chunk.size());
    if (frisch.kennungen() != kennungen())
        u.fehler("saved state did not reload: saved " + liste(kennungen()) + ", loaded " + liste(frisch.kennungen()));
    frisch.vorbereiten(48000.0, 512);
    frisch.sekunden(0.1);
    frisch.kerneProben();
}

} // namespace vyxsoak
