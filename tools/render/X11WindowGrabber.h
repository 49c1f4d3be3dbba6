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

    // The mapped windows below an on-screen window (at least 32 x 32 pixels): how many lie
    // wholly outside its area and how many within it. A web page keeps its embedded window
    // out of sight until it has started, so one moving in says the page stands.
    struct Descendants
    {
        int outside = 0;
        int inside = 0;
    };
    static Descendants descendants(unsigned long window);
};

} // namespace vyxrender
