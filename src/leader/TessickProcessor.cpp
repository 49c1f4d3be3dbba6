#include "TessickProcessor.h"

namespace vyxtessick
{

TessickProcessor::TessickProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
}

TessickProcessor::~TessickProcessor() = default;

void TessickProcessor::prepareToPlay(double, int) {}

bool TessickProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainInputChannelSet() == layouts.getMainOutputChannelSet();
}

void TessickProcessor::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // Audio passes through unchanged; the bus writer comes with the leader core.
}

void TessickProcessor::getStateInformation(juce::MemoryBlock&) {}
void TessickProcessor::setStateInformation(const void*, int) {}

} // namespace vyxtessick
