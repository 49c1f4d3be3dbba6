// vyx-render: loads a VST3 bundle as a workstation would and renders or inspects it.
#include "RenderApp.h"
#include "X11WindowGrabber.h"

#include <juce_events/juce_events.h>

int main(int argc, char* argv[])
{
    vyxrender::X11WindowGrabber::prepareProcess();
    std::vector<std::string> args(argv + 1, argv + argc);
    // Plug-in creation, state and editors belong to the message thread, which is this one.
    juce::ScopedJuceInitialiser_GUI messageThread;
    return vyxrender::RenderApp(std::move(args)).run();
}
