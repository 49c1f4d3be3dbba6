#pragma once
// Scale fitting partial by partial: a long STFT, peaks followed from frame to frame, each
// moved (with its region of bins, phase-continuous along the partial) to the nearest scale
// step of its own pitch or of its harmonic family's root; the rest kept as NoiseKeep says.
#include "SpektralAuftrag.h"
#include "SpektralWerkzeug.h"

namespace yorvald
{

// Moves every partial by halbtoene plus its pull into the scale of auftrag.
KanalListe teiltoeneVerschieben(const KanalListe& quelle, int rate, const SpektralAuftrag& auftrag, double halbtoene);
// Snaps MIDI pitches to the nearest step of the scale (the lower one on ties).
std::vector<double> aufSkalaRasten(const std::vector<double>& noten, double grundton, const std::vector<double>& stufenCent, double periodeCent);

} // namespace yorvald
