// PlekkaMotor: which chord a stroke plays, and the pitch correction onto a leader's scale.
#include "PlekkaMotor.h"

#include <algorithm>
#include <cmath>

namespace vyxplekka
{
namespace
{
// The remainder of a negative number is negative in C++, so 12 is added before the second one: -1
// gives 11, not -1.
int mod12(int x) { return ((x % 12) + 12) % 12; }

// True when a scale needs no pitch correction: reference and period are standard within a small
// tolerance, and each step lies within half a cent of a whole semitone. A step that is not finite
// makes it false.
bool zwoelfTon(const float* cent, int zahl, double periode, double a4)
{
    if (std::fabs(a4 - 440.0) > 0.05 || std::fabs(periode - 1200.0) > 0.5) return false;
    for (int s = 0; s < zahl; ++s)
    {
        const double c = cent[s];
        if (!std::isfinite(c) || std::fabs(c - 100.0 * std::round(c / 100.0)) > 0.5) return false;
    }
    return true;
}
} // namespace

int PlekkaMotor::abschnittIndex(double position) const
{
    if (!busLebt || !busKopie) return -2;
    return vyxvst::abschnittIndexBei(*busKopie, position, kettenVerzug);
}

// A negative index means no section applies and the bus copy's basis is used. That still reads
// busKopie, so callers ask only while busLebt is set.
const vyxvst::BusAbschnitt* PlekkaMotor::harmonieBei(double position) const
{
    const int i = abschnittIndex(position);
    return i >= 0 ? &busKopie->abschnitte[i] : &busKopie->basis;
}

Akkordgriff PlekkaMotor::waehleAkkord(int takt, double position)
{
    // Sources are tried in order of precedence. Without a leader: held keys, remembered keys
    // (modus 2), then the own progression, all without capo. With a leader, keys come first only
    // if modus is not 0; then the leader's chord, and last a triad built from its scale.
    const int modus = ganz(pModus), voicing = std::clamp(ganz(pVoicing), 0, 4), capo = ganz(pCapo);
    if (!leiterDa())
    {
        if (gehaltenZahl > 0) return akkordAusTasten(gehalten.data(), voicing, -1, 0, nullptr);
        if (modus == 2 && gemerktZahl > 0) return akkordAusTasten(gemerkt.data(), voicing, -1, 0, nullptr);
        const ProgressionsAkkord a = progressionsAkkord(ganz(pProgression), takt);
        return griffBauen(mod12(a.halbtoene) + eigenGrundton, a.typ, voicing, -1);
    }

    // The scale a single held key takes its chord type from: the section at the stroke's own
    // position, which may lie past the block's start.
    EinzelSkala einzel{hostMaske, hostGrundton >= 0 ? hostGrundton : 0};
    if (busLebt)
    {
        const auto* h = harmonieBei(position);
        einzel.grundton = vyxvst::grundtonVon(*h);
        einzel.maske = skalaMaske(h->stufenCent, std::clamp((int) h->stufenZahl, 1, vyxvst::busStufenMax), h->periodeCent);
    }
    if (modus != 0)
    {
        if (gehaltenZahl > 0) return akkordAusTasten(gehalten.data(), voicing, -1, capo, &einzel);
        if (modus == 2 && gemerktZahl > 0) return akkordAusTasten(gemerkt.data(), voicing, -1, capo, &einzel);
    }
    if (busLebt)
    {
        const auto* h = harmonieBei(position);
        // Fewer than two notes do not make a chord here; the triad from the scale is used instead.
        if (h->akkordZahl >= 2)
        {
            std::array<uint8_t, 128> tasten{};
            const int zahl = std::min((int) h->akkordZahl, 8);
            // The chord is written as a key table with strength 100, the same form as held keys,
            // so akkordAusTasten serves both. The mask keeps the index inside the 128 entries.
            for (int i = 0; i < zahl; ++i) tasten[h->akkordNoten[i] & 0x7F] = 100;
            return akkordAusTasten(tasten.data(), voicing, (h->akkordNoten[0] & 0x7F) % 12, capo, &einzel);
        }
        const int r = mod12(h->grundton);
        const uint16_t m = skalaMaske(h->stufenCent, std::clamp((int) h->stufenZahl, 1, vyxvst::busStufenMax), h->periodeCent);
        // The shape is built capo semitones below the sounding root: root 2 with capo 3 gives
        // mod12(-1) = 11.
        return griffBauen(mod12(r - capo), dreiklangAusSkala(m, voicing), voicing, r);
    }
    if (hostAkkordZahl >= 2) return akkordAusTasten(hostAkkordTasten.data(), voicing, hostAkkordGrundton, capo, &einzel);
    const int r = hostGrundton >= 0 ? hostGrundton : eigenGrundton;
    return griffBauen(mod12(r - capo), dreiklangAusSkala(hostMaske, voicing), voicing, r);
}

// Signed distance in cents from t to the nearest scale tone. The neighbouring periods are searched
// too, because the nearest tone may lie across the border: for t = 1190 and P = 1200 it is step 0
// of the next period, +10.
double PlekkaMotor::biegungSuchen(double t, const float* cent, int zahl, double P) const
{
    const double k0 = std::floor(t / P);
    double best = 1e9;
    for (int k = -1; k <= 1; ++k)
        for (int s = 0; s < zahl; ++s)
        {
            const double c = cent[s] + (k0 + k) * P - t;
            if (std::isfinite(c) && std::fabs(c) < std::fabs(best)) best = c;
        }
    // A tone more than 200 cents away is no correction but another note, so the pitch stays. This
    // also catches the start value 1e9 when no step was finite.
    return std::fabs(best) > 200.0 ? 0.0 : best;
}

// Result in semitones: the bend to the nearest scale tone plus the shift of the reference pitch.
// An a4 of 432 Hz adds about -0.32. The live bus takes precedence over the scale set by the host.
double PlekkaMotor::stimmBiegung(int note, double position) const
{
    if (stimmtSelbst && ganz(pZiel) == 0) return 0.0;
    if (busLebt)
    {
        const auto* h = harmonieBei(position);
        const int n = std::clamp((int) h->stufenZahl, 1, vyxvst::busStufenMax);
        const double a4raw = busKopie->a4Hz;
        const double a4 = (a4raw > 100.0 && a4raw < 1000.0) ? a4raw : 440.0;
        const double P = h->periodeCent > 10.0f ? h->periodeCent : 1200.0;
        if (zwoelfTon(h->stufenCent, n, P, a4)) return 0.0;
        const double t = (note - 60 - mod12(h->grundton)) * 100.0;
        return biegungSuchen(t, h->stufenCent, n, P) / 100.0 + 12.0 * std::log2(a4 / 440.0);
    }
    if (!hostSkala || hostZwoelfTon || hostStufenZahl <= 0) return 0.0;
    const double t = (note - hostGrundtonNote) * 100.0;
    return biegungSuchen(t, hostStufenCent.data(), hostStufenZahl, hostPeriode) / 100.0 + 12.0 * std::log2(hostA4 / 440.0);
}

void PlekkaMotor::setzeSkala(int grundtonNote, const float* cent, int zahl, float periode, double a4)
{
    // An empty scale leaves the previous one in force.
    if (cent == nullptr || zahl <= 0) return;
    hostGrundtonNote = grundtonNote;
    hostGrundton = mod12(grundtonNote);
    hostStufenZahl = std::min(zahl, vyxvst::busStufenMax);
    hostPeriode = (std::isfinite(periode) && periode > 10.0f) ? periode : 1200.0f;
    hostA4 = (std::isfinite(a4) && a4 > 100.0 && a4 < 1000.0) ? a4 : 440.0;
    for (int s = 0; s < hostStufenZahl; ++s) hostStufenCent[(size_t) s] = std::isfinite(cent[s]) ? cent[s] : 0.0f;
    hostZwoelfTon = zwoelfTon(hostStufenCent.data(), hostStufenZahl, hostPeriode, hostA4);
    // The twelve-bit mask only makes sense when the scale repeats at about an octave. Other
    // periods, and one that is not finite, get a fixed mask so that chord types can still be
    // chosen.
    hostMaske = std::fabs(periode - 1200.0f) < 25.0f ? skalaMaske(hostStufenCent.data(), hostStufenZahl, periode) : (uint16_t) 0xAB5;
    hostSkala = true;
    kanalWaehlen();
}

void PlekkaMotor::setzeAkkord(const uint8_t* noten, int zahl, int okt)
{
    // Cleared before the check, so a null or empty chord removes the last one; the octave is taken
    // over either way.
    hostAkkordTasten.fill(0);
    hostAkkordGrundton = -1;
    hostAkkordZahl = 0;
    oktave = std::clamp(okt, -3, 3);
    if (noten == nullptr || zahl <= 0) return;
    hostAkkordGrundton = noten[0] % 12;
    for (int i = 0; i < std::min(zahl, 8); ++i)
    {
        auto& t = hostAkkordTasten[noten[i] & 0x7F];
        // Repeated notes count once: 60, 60, 67 gives 2, which is just enough for waehleAkkord to
        // treat it as a chord.
        if (t == 0) ++hostAkkordZahl;
        t = 100;
    }
}

} // namespace vyxplekka
