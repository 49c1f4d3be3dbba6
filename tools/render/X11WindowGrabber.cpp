#include "X11WindowGrabber.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace vyxrender
{

namespace
{
    int lastError = 0;

    // Xlib's default handler ends the process; a window that vanished must only fail the grab.
    int rememberError(Display*, XErrorEvent* event)
    {
        lastError = event->error_code;
        return 0;
    }

    int shiftOf(unsigned long mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1UL) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return shift;
    }

    juce::uint8 channel(unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return 0;
        const auto shift = shiftOf(mask);
        const auto max = mask >> shift;
        return static_cast<juce::uint8>(((pixel & mask) >> shift) * 255 / max);
    }
}

void X11WindowGrabber::prepareProcess()
{
    XInitThreads();
    XSetErrorHandler(rememberError);
}

bool X11WindowGrabber::displayAvailable()
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == 0)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

juce::Image X11WindowGrabber::grab(unsigned long window, std::string& error)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        error = "cannot open the X display";
        return {};
    }

    lastError = 0;
    auto* previous = XSetErrorHandler(rememberError);
    juce::Image result;
    XWindowAttributes attributes {};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable
        || attributes.width <= 0 || attributes.height <= 0)
    {
        error = "the editor window is not on screen";
    }
    else if (auto* image = XGetImage(display, window, 0, 0, static_cast<unsigned int>(attributes.width),
                                     static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap))
    {
        result = juce::Image(juce::Image::RGB, attributes.width, attributes.height, false);
        juce::Image::BitmapData pixels(result, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const auto p = XGetPixel(image, x, y);
                pixels.setPixelColour(x, y, juce::Colour(channel(p, image->red_mask), channel(p, image->green_mask),
                                                         channel(p, image->blue_mask)));
            }
        XDestroyImage(image);
    }
    else
    {
        error = "the X server did not hand out the window's pixels (error " + std::to_string(lastError) + ")";
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return result;
}

namespace
{
    void count(Display* display, Window parent, int x0, int y0, int width, int height, int depth,
               X11WindowGrabber::Descendants& found)
    {
        Window root = 0, up = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (depth > 12 || XQueryTree(display, parent, &root, &up, &children, &n) == 0)
            return;
        for (unsigned int i = 0; i < n; ++i)
        {
            XWindowAttributes a {};
            if (XGetWindowAttributes(display, children[i], &a) == 0 || a.map_state == IsUnmapped)
                continue;
            const int x = x0 + a.x, y = y0 + a.y;
            if (a.width >= 32 && a.height >= 32)
            {
                const bool apart = x >= width || y >= height || x + a.width <= 0 || y + a.height <= 0;
                ++(apart ? found.outside : found.inside);
            }
            count(display, children[i], x, y, width, height, depth + 1, found);
        }
        if (children != nullptr)
            XFree(children);
    }
}

X11WindowGrabber::Descendants X11WindowGrabber::descendants(unsigned long window)
{
    Descendants found;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return found;
    auto* previous = XSetErrorHandler(rememberError);
    XWindowAttributes attributes {};
    // Windows of other clients (the browser's helper) may vanish while the tree is read.
    if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable)
        count(display, window, 0, 0, attributes.width, attributes.height, 0, found);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return found;
}

} // namespace vyxrender
