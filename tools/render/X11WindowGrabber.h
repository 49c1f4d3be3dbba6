#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace vyxrender
{

// Reads the pixels of an on-screen X11 window, including the child windows that a hosted
// plug-in's editor embeds (which a component snapshot cannot see).
class X11WindowGrabber
{
public:
    // Makes Xlib safe for the host's and the plug-ins' windowing code in one process and keeps
    // a failed X request from ending the process. Xlib's default handler exits, and the
    // framework installs a lenient one only in stand-alone applications. Call first in main().
    static void prepareProcess();

    // True when an X display can be opened (DISPLAY set and the server answers).
    static bool displayAvailable();

    // An invalid image and an error text when the window cannot be read.
    static juce::Image grab(unsigned long window, std::string& error);
};

} // namespace vyxrender
