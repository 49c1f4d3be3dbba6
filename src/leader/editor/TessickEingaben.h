#pragma once
// How the leader page's numbers become settings: clamps, the packed loop range, the zoom
// steps and the Tonnetz word the letter buttons build.
#include <juce_core/juce_core.h>
#include <string>

namespace vyxvst
{

// A page value as a number; anything that is not a number (texts, objects, void) is NaN.
double seitenZahl(const juce::var& v);

// Fraction dropped, clamped to lo..hi; NaN and values outside the 32-bit range give lo.
int abgeschnitten(double v, int lo, int hi);

// Rounded to the nearest integer (halves away from zero), clamped; NaN gives lo.
int gerundet(double v, int lo, int hi);

// Flags from the page: on for any non-zero value and for anything not a number.
bool seitenFlag(double v);

struct LoopBereich
{
    int start = 1, ende = 1;
};

// start * 10000 + end, rounded; start 1..999, end raised to start and capped at 999.
LoopBereich loopEntpacken(double v);

// 75, 100, 125 or 150 as given; anything else 100.
int zoomStufe(int prozent);

// The word after one letter button (code: 0 clears, 8 takes the last letter back, else a
// letter of "PLRNSH." in either case); false leaves the word as it was.
bool tonnetzWortNach(std::string& wort, int code);

// The word's letters expanded and repeated wdh times (at most 31); "" unless it parses.
std::string tonnetzOps(const std::string& wort, int wdh);

} // namespace vyxvst
