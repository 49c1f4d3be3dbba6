/*
 * Builds what the real-time tests play: ketteFuer picks the modules to chain, Kopf keeps the
 * transport position, and Anregung fills each block with MIDI. Kopf::weiter moves the position on
 * by one block, so it has to follow the rendering of the block it accounts for.
 */
#include "EchtzeitSpiel.h"

namespace vyxtest::echtzeit
{

using vyxvst::ModulArt;

Kopf::Kopf()
{
    info.setIsPlaying(true);
    info.setBpm(120.0);
    info.setPpqPosition(0.0);
    info.setTimeInSamples(0);
    info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
}

void Kopf::weiter(int n, double rate)
{
    info.setTimeInSamples(info.getTimeInSamples().orFallback(0) + n);
    // Two quarter notes a second at 120 bpm: 24000 samples at 48000 Hz add 1.0.
    info.setPpqPosition(info.getPpqPosition().orFallback(0.0) + n * 120.0 / (60.0 * rate));
}

std::vector<std::string> ketteFuer(const vyxvst::ModulDef& d)
{
    std::vector<std::string> kette{d.kennung};
    if (d.art == ModulArt::instrument)
        return kette;
    for (const auto& p : vyxvst::modulListe())
        if (p.art == ModulArt::instrument && vyxvst::modulVerfuegbar(p))
        {
            // An effect gives {instrument, effect}, any other kind {module, instrument}.
            kette.insert(d.art == ModulArt::effekt ? kette.begin() : kette.end(), p.kennung);
            break;
        }
    return kette;
}

void Anregung::noten(juce::MidiBuffer& midi, int n)
{
    midi.clear();
    // n must be above zero, being the divisor; n = 1 always gives position 0.
    const auto stelle = [&] { return (int) (zufall() % (uint64_t) n); };
    if (zufall() % 3 == 0 && gehalten.size() < 12)
    {
        const int taste = 36 + (int) (zufall() % 60);
        midi.addEvent(juce::MidiMessage::noteOn(1, taste, (juce::uint8) (20 + zufall() % 100)), stelle());
        gehalten.push_back(taste);
    }
    if (!gehalten.empty() && zufall() % 4 == 0)
    {
        midi.addEvent(juce::MidiMessage::noteOff(1, gehalten.front()), stelle());
        gehalten.erase(gehalten.begin());
    }
    if (zufall() % 7 == 0)
        midi.addEvent(juce::MidiMessage::pitchWheel(1, (int) (zufall() % 16384)), stelle());
    if (zufall() % 11 == 0)
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, (int) (zufall() % 128)), stelle());
}

} // namespace vyxtest::echtzeit
