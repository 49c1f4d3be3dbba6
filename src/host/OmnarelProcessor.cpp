#include "OmnarelProcessor.h"

namespace vyxvst
{

OmnarelProcessor::OmnarelProcessor()
    : AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
}

OmnarelProcessor::~OmnarelProcessor() = default;

void OmnarelProcessor::prepareToPlay(double, int) {}

bool OmnarelProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void OmnarelProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

void OmnarelProcessor::getStateInformation(juce::MemoryBlock&) {}
void OmnarelProcessor::setStateInformation(const void*, int) {}

} // namespace vyxvst
