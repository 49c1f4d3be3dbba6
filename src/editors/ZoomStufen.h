#pragma once
// Zoom fitting of the web editors: which zoom levels fit the display that shows (or
// will show) the editor, and the step report that the pages draw as zoom pills.
#include <juce_gui_basics/juce_gui_basics.h>

namespace vyxvst
{

// What the fitting needs to know: the display's work area and the editor's
// "vyx_zusatzH" property (0 when absent).
struct ZoomUmgebung
{
    juce::Rectangle<int> bereich { 0, 0, 100000, 100000 };
    int zusatzH = 0;
};

inline constexpr int standardStufen[4] = { 75, 100, 125, 150 };

int zusatzHoehe(int zusatzH, int basisBreite, int stufe);
bool stufePasst(const ZoomUmgebung& u, int stufe, int basisBreite, int basisHoehe);
int wirksameGroesse(const ZoomUmgebung& u, int gewuenscht, int basisBreite, int basisHoehe);
juce::String zoomStufenJson(const ZoomUmgebung& u, int gewuenscht, int basisBreite, int basisHoehe);

// The same over a live component and the framework's display list.
juce::Rectangle<int> arbeitsBereich(const juce::Component& komponente);
ZoomUmgebung zoomUmgebung(const juce::Component& komponente);
int zusatzHoehe(const juce::Component& komponente, int basisBreite, int stufe);
int wirksameGroesse(const juce::Component& komponente, int gewuenscht, int basisBreite, int basisHoehe);
juce::String zoomStufenJson(const juce::Component& komponente, int gewuenscht, int basisBreite, int basisHoehe);

} // namespace vyxvst
