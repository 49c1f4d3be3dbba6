// Gives every host test program a message manager, as the plug-in has inside a
// workstation; the test thread is the message thread.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
class JuceUmgebung : public ::testing::Environment
{
public:
    void SetUp() override { init = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { init.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};

[[maybe_unused]] auto* umgebung = ::testing::AddGlobalTestEnvironment(new JuceUmgebung);
} // namespace
