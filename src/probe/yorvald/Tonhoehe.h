#pragma once
// The source's pitch as a fractional MIDI note, measured at 16 kHz on the loudest channel:
// a YIN track for transposing, the lowest strong peak per frame for scale fitting; both
// vote over frames and say why when no pitch is confident. Also the windowed-sinc rate
// converter both this and the transposition use.
#include <string>
#include <vector>
#include "SpektralWerkzeug.h"

namespace yorvald
{

// Pitch of the source; 0 with the reason in meldung when none is confident (meldung untouched on success).
double quellTonhoehe(const KanalListe& quelle, int rate, bool anker, std::string& meldung);
// YIN pitch per 256-sample hop of a 16 kHz signal (NaN and flag 0 where unpitched).
void yinVerlauf(const std::vector<double>& signal16k, std::vector<double>& noten, std::vector<char>& tonhaft);
// Kaiser-windowed sinc resampling by verhaeltnis (output rate / input rate).
std::vector<double> neuAbtasten(const std::vector<double>& ein, double verhaeltnis);
// Median of a list (mean of the middle two for an even count); 0 for none.
double median(std::vector<double> werte);

} // namespace yorvald
