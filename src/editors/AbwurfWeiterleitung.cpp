// The framework's X11 declarations, which this file alone needs.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "AbwurfWeiterleitung.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace vyxvst
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
int abtreten(::Display* d, ::Window w, const ::Atom marken[2], bool selbst)
{
    auto* x = juce::X11Symbols::getInstance();
    int entfernt = 0;
    if (! selbst)
    {
        int n = 0;
        ::Atom* liste = x->xListProperties(d, w, &n);
        bool hatte = false;
        for (int i = 0; i < n; ++i)
            for (int m = 0; m < 2; ++m)
                if (marken[m] != None && liste[i] == marken[m])
                {
                    x->xDeleteProperty(d, w, marken[m]);
                    hatte = true;
                }
        if (liste != nullptr)
            x->xFree(liste);
        entfernt += hatte ? 1 : 0;
    }
    ::Window wurzel = 0, eltern = 0, *kinder = nullptr;
    unsigned int anzahl = 0;
    if (x->xQueryTree(d, w, &wurzel, &eltern, &kinder, &anzahl) != 0)
    {
        for (unsigned int i = 0; i < anzahl; ++i)
            entfernt += abtreten(d, kinder[i], marken, false);
        if (kinder != nullptr)
            x->xFree(kinder);
    }
    return entfernt;
}
} // namespace
#endif

int abwurfWeiterleiten(void* fenster)
{
#if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* d = system != nullptr ? system->getDisplay() : nullptr;
    if (d == nullptr || fenster == nullptr)
        return 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // Both protocols' marks: XDND's and the older Motif one the same toolkits still set.
    const ::Atom marken[2] = { juce::XWindowSystemUtilities::Atoms::getIfExists(d, "XdndAware"),
                               juce::XWindowSystemUtilities::Atoms::getIfExists(d, "_MOTIF_DRAG_RECEIVER_INFO") };
    const int n = abtreten(d, (::Window) reinterpret_cast<juce::pointer_sized_uint>(fenster), marken, true);
    if (n > 0)
        juce::X11Symbols::getInstance()->xFlush(d);
    return n;
#else
    juce::ignoreUnused(fenster);
    return 0;
#endif
}

} // namespace vyxvst
