/*
 * Renders a polyphonic synthesizer whose voices read smoothed wave tables. A control step every 32
 * samples eases the parameters towards their targets, rebuilds the tables that changed and sets
 * the oscillators of the sounding voices. Between two control steps the active voices are packed
 * into vector lanes, computed at two sub-samples per output sample, and written back. The sums
 * then pass a half-rate FIR, the output gain and a soft limiter. Notes, bends and parameters only
 * change stored state, which the next control step or run picks up, so the tables must be built
 * before a run loads its lanes.
 */
#include "GlimmetInstrument.h"
#include "GlimmetLesungVektor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>
#include "modul/DenormalSperre.h"
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"
#include "synth3/gemeinsam/Blep.h"

namespace glimmet
{
namespace
{
constexpr double pi = std::numbers::pi;
// Feedback of the DC blockers. They run on sub-samples, so at 96 kHz it puts their corner near
// 0.0007 * 96000 / (2 * pi), about 11 Hz.
constexpr double dcPol = 0.9993;

// Floor, not truncation, so negative phases wrap upwards: -0.25 becomes 0.75.
double frac(double x) { return x - std::floor(x); }

} // namespace

// Fills ziel with 129 taps of a low-pass for halving the rate: a sinc centred on tap 64 under a
// Kaiser window. The taps are symmetric, so the phase is linear and the delay is 64 sub-samples.
void firBerechnen(float* ziel)
{
    double h[129], summe = 0.0;
    // 11/24 of the Nyquist frequency; at 96 kHz that is a cutoff of 22 kHz, a little below the 24
    // kHz the output rate can carry.
    const double w = pi * 11.0 / 24.0;
    for (int n = 0; n < 129; ++n)
    {
        const int t = n - 64;
        // The centre tap takes the limit of sin(x)/x, since the quotient would be 0/0 there.
        const double ideal = t == 0 ? 1.0 : std::sin(t * w) / (t * w);
        const double q = (double) t / 64.0;
        const double fenster = vyxquib::besselI0(7.9 * std::sqrt(std::max(0.0, 1.0 - q * q)), 40) / vyxquib::besselI0(7.9, 40);
        h[n] = fenster * ideal * 0.4583333333333333;
        summe += h[n];
    }
    // Dividing by the sum gives a gain of exactly one at DC, up to rounding, whatever the window
    // does to the raw taps.
    for (int n = 0; n < 129; ++n) ziel[n] = (float) (h[n] / summe);
}

namespace
{
double sat(double y)
{
    if (y > 3.0) return 1.0;
    if (y < -3.0) return -1.0;
    return (y * y + 27.0) * y / (9.0 * y * y + 27.0);
}

// Leaves samples up to 0.9 untouched and bends larger ones into the last tenth. The tanh starts
// with slope 0.1 * 10 = 1, so there is no kink at 0.9; an input of 1.0 gives 0.9 + 0.1 * tanh(1),
// about 0.976.
float weichBegrenzen(float x)
{
    const float a = std::fabs(x);
    if (a <= 0.9f) return x;
    // tanh rounds to 1 in float; the limit stays just below full scale.
    return std::copysign(std::fmin(0.9f + 0.1f * std::tanh((a - 0.9f) * 10.0f), 0.99999994f), x);
}

} // namespace

// Curves and scale must be in place before steuerSchritt, which builds the tables from them. With
// sofort set, the smoothed values land on their targets instead of gliding there from their start
// values.
GlimmetInstrument::GlimmetInstrument()
{
    for (int i = 0; i < paramZahl; ++i) werte[i] = parameter[i].standard;
    kurvenZaehler.store(1, std::memory_order_relaxed);
    kurvenVorgabe();
    skala.setzeSkala(60, nullptr, -1, 0.0);
    float fir[129];
    firBerechnen(fir);
    dezL.setzeKern(fir);
    dezR.setzeKern(fir);
    sofort = true;
    steuerZaehler = 0;
    steuerSchritt();
    sofort = false;
}

// The index is clamped, so an index out of range gets the nearest entry and never a null pointer.
const vyxquib::ParamInfo* GlimmetInstrument::paramInfo(int i) { return &parameter[std::clamp(i, 0, paramZahl - 1)]; }

// Silences the instrument and puts the smoothed values on their targets. The argument is not used:
// the rates in steuerSchritt are fixed at 48 and 96 kHz. With steuerZaehler at 0 the next rechne
// starts with a control step.
void GlimmetInstrument::vorbereiten(int)
{
    allesAus();
    sofort = true;
    steuerSchritt();
    sofort = false;
    steuerZaehler = 0;
}

// Stores a target only; steuerSchritt takes it over at the next control step. An unknown index is
// ignored, and a value that is not finite becomes the default, because it would otherwise stay in
// the smoothed values for good.
void GlimmetInstrument::setzeParam(int i, float w)
{
    if (i < 0 || i >= paramZahl) return;
    if (!std::isfinite(w)) w = parameter[i].standard;
    werte[i] = std::clamp(w, parameter[i].min, parameter[i].max);
}

// Gives the stored target, not the smoothed value the sound is at.
bool GlimmetInstrument::leseParam(int i, float* aus)
{
    if (i < 0 || i >= paramZahl || !aus) return false;
    *aus = werte[i];
    return true;
}

// The second argument is not used: an event acts on the voices at once and is heard from the next
// samples calculated.
void GlimmetInstrument::ereignis(const vyxquib::NotenEreignis& e, int)
{
    // Keeps the key within 0 to 127.
    const int taste = e.a & 0x7f;
    if (e.typ == 1)
    {
        if (e.b != 0) noteAn(taste, e.b, std::isfinite(e.wert) ? e.wert : 0.0f);
    }
    else if (e.typ == 0)
        for (auto& v : stimmen)
            if (v.aktiv && v.gehalten && v.taste == taste)
            {
                // The same key can hold several voices, and they are all released together. The
                // level is left alone, so the release falls from wherever the envelope stands.
                v.gehalten = false;
                v.phase = ausklangPhase;
            }
}

// The decimators must be emptied along with the voices, or the samples in their history would
// still sound afterwards.
void GlimmetInstrument::allesAus()
{
    for (auto& v : stimmen) v = GlimmetStimme{};
    dezL.leeren();
    dezR.leeren();
}

// Copies the bits of the float display points into integers, so the reader has to take them back
// as floats. Without a target it returns the number of values it would have written; a negative
// capacity counts as 0.
int GlimmetInstrument::anzeigeWerte(int32_t* ziel, int kapazitaet)
{
    const int n = std::min(kapazitaet, anzeigePunkte);
    if (n <= 0 || !ziel) return std::max(n, 0);
    for (int i = 0; i < n; ++i) std::memcpy(&ziel[i], &anzeige[i], 4);
    return n;
}

// Sets the bend target in semitones; steuerSchritt glides towards it. Released voices no longer
// match and keep their last target. The limit of 96 semitones is eight octaves, a factor of 256 at
// most.
void GlimmetInstrument::notenBend(int taste, double h)
{
    if (!std::isfinite(h)) return;
    for (auto& v : stimmen)
        if (v.aktiv && v.gehalten && v.taste == taste) v.bendZiel = std::clamp(h, -96.0, 96.0);
}

// Takes effect when bahnenLaden next reads druck, where full pressure adds 0.4 to the edge.
void GlimmetInstrument::notenDruck(int taste, double w)
{
    if (!std::isfinite(w)) return;
    for (auto& v : stimmen)
        if (v.aktiv && v.gehalten && v.taste == taste) v.druck = (float) std::clamp(w, 0.0, 1.0);
}

// Voices in release are counted too, until bahnenSpeichern frees them.
int GlimmetInstrument::aktiveStimmen() const
{
    int n = 0;
    for (const auto& v : stimmen) n += v.aktiv ? 1 : 0;
    return n;
}

// Replaces one of the two outlines with kurvenPunkte values held within 0 to 1. The table is not
// rebuilt here; kurvenTabellen does that when it sees the counter move.
void GlimmetInstrument::setzeKurve(int index, const float* w)
{
    if ((index != 0 && index != 1) || !w) return;
    for (int i = 0; i < kurvenPunkte; ++i) kurven[index][i] = std::isfinite(w[i]) ? std::clamp(w[i], 0.0f, 1.0f) : 0.0f;
    // Counted up after the points are written. The release pairs with the acquire in
    // kurvenTabellen, so a reader that sees the new count also sees these points.
    kurvenZaehler.fetch_add(1, std::memory_order_release);
}

// The first outline is a ramp that starts at 0.1 and reaches 1.0 at point 15; the second is one
// cosine cycle, 0.95 at point 0 and 0.05 at point 8.
void GlimmetInstrument::kurvenVorgabe()
{
    for (int i = 0; i < kurvenPunkte; ++i)
    {
        kurven[0][i] = (float) i * 0.9f / 15.0f + 0.1f;
        kurven[1][i] = std::cos((float) i * 2.0f * (float) pi * 0.0625f) * 0.45f + 0.5f;
    }
    kurvenZaehler.fetch_add(1, std::memory_order_release);
}

void GlimmetInstrument::kurve(int index, float* ziel) const
{
    if ((index != 0 && index != 1) || !ziel) return;
    std::copy(kurven[index], kurven[index] + kurvenPunkte, ziel);
}

// Turns the two 16-point outlines into full tables, but only when the counter differs from the
// version last built, so an unchanged curve costs one load per control step.
void GlimmetInstrument::kurvenTabellen()
{
    // Read before the copy: a version read afterwards could mark points as built that the copy had
    // missed.
    const uint32_t v = kurvenZaehler.load(std::memory_order_acquire);
    if (v == gebauteVersion) return;
    std::copy(&kurven[0][0], &kurven[0][0] + 2 * kurvenPunkte, kurvenKopie);
    double* ziele[2] = {aTabelle, bTabelle};
    for (int k = 0; k < 2; ++k)
    {
        const float* p = kurvenKopie + k * kurvenPunkte;
        for (int i = 0; i < tabellenLaenge; ++i)
        {
            const double u = i * 16.0 / tabellenLaenge;
            const int j = (int) u;
            // Linear between neighbouring points, and the index wraps so that the outline closes:
            // u = 15.5 lies halfway between point 15 and point 0.
            ziele[k][i] = p[j] + (p[(j + 1) % 16] - p[j]) * (u - j);
        }
        normiereTabelle(ziele[k]);
    }
    // A copy that overlapped a write is rebuilt at the next step: the version moved on.
    gebauteVersion = v;
    // morph may be standing still, so the mix needs its own flag to be rebuilt from the new
    // tables.
    mixVeraltet = true;
}

// Works down a chain: the mix of both outlines, the polygon, the blend of their integrals, the
// display. A stage is redone when its inputs moved beyond a small threshold or an earlier stage
// was rebuilt, so the smoothed parameters stop causing work once they have all but settled. The
// order matters, since the blend and the display read the first two results.
void GlimmetInstrument::tabellenAktualisieren()
{
    bool mixNeu = false, vieleckNeu = false;
    if (mixVeraltet || std::fabs(morph - letzterMorph) > 1e-7)
    {
        // The mean is taken out before the table is integrated: the integral of a cycle with an
        // offset would not return to its starting value.
        double mittel = 0.0;
        for (int i = 0; i < tabellenLaenge; ++i)
        {
            mixTabelle[i] = (1.0 - morph) * aTabelle[i] + morph * bTabelle[i];
            mittel += mixTabelle[i];
        }
        mittel /= tabellenLaenge;
        double spitze = 0.0;
        for (int i = 0; i < tabellenLaenge; ++i)
        {
            mixTabelle[i] -= mittel;
            spitze = std::max(spitze, std::fabs(mixTabelle[i]));
        }
        // Two outlines that cancel give a quiet mix, not an exploding one.
        const double teiler = std::max(0.1, spitze);
        // A mix peaking at 0.05 comes out at 0.5, while peaks from 0.1 upwards are brought to 1.
        for (int i = 0; i < tabellenLaenge; ++i) mixTabelle[i] /= teiler;
        integralMix.bauen(mixTabelle);
        letzterMorph = morph;
        mixVeraltet = false;
        mixNeu = true;
    }
    const double v = std::clamp(facets, 2.0, 16.0);
    // Without pull the polygon is not heard, so changes to its shape wait here until pull rises.
    if (pull > 1e-6 && (vieleckVeraltet || std::fabs(v - letzteSeitenzahl) > 1e-5 || std::fabs(rund - letzteRundung) > 1e-5))
    {
        // A fractional number of sides blends two whole ones: 4.3 takes 0.7 of the polygon with 4
        // and 0.3 of the one with 5. At 16 there is no next one to blend with.
        const int n = std::min(16, (int) std::floor(v));
        const double c = n < 16 ? v - n : 0.0;
        vieleck(n, rund, vieleckTabelle, integralHilfe);
        if (c > 1e-9)
        {
            vieleck(n + 1, rund, vieleckHilfe, integralHilfe);
            for (int i = 0; i < tabellenLaenge; ++i) vieleckTabelle[i] = (1.0 - c) * vieleckTabelle[i] + c * vieleckHilfe[i];
            normiereTabelle(vieleckTabelle);
        }
        integralVieleck.bauen(vieleckTabelle);
        letzteRundung = rund;
        letzteSeitenzahl = v;
        vieleckVeraltet = false;
        vieleckNeu = true;
    }
    // The same product as in oszillatorenStellen, rounded to float in the same way. bahnenLaden
    // compares the two for equality to find oscillators that can read the blended table, so both
    // expressions have to change together. The -1 marks that no blend is valid; no share can equal
    // it.
    const float zug = (float) (pull * 0.75);
    if (pull <= 1e-6 || zug <= 1e-4f) zugAnteil = -1.0f;
    else if (mixNeu || vieleckNeu || zug != zugAnteil)
    {
        // The window read is linear in the table, so reading the blend is reading both.
        const double w = zug;
        for (int i = 0; i < tabellenLaenge; ++i)
            for (int m = 0; m < 4; ++m) integralZug.paket[i][m] = w * integralVieleck.paket[i][m] + (1.0 - w) * integralMix.paket[i][m];
        integralZug.P2 = w * integralVieleck.P2 + (1.0 - w) * integralMix.P2;
        integralZug.endeSetzen();
        zugAnteil = zug;
    }
    // The display takes every fourth table point and weights the polygon as an oscillator without
    // high-frequency fading does.
    if (mixNeu || vieleckNeu || std::fabs(pull - letzterZug) > 1e-7)
    {
        const double b = pull > 1e-6 ? 0.75 * pull : 0.0;
        for (int k = 0; k < anzeigePunkte; ++k)
        {
            double w = (1.0 - b) * mixTabelle[4 * k];
            if (b > 0.0) w += b * vieleckTabelle[4 * k];
            anzeige[k] = (float) w;
        }
        letzterZug = pull;
    }
}

// Sets increment, polygon share and pan targets of a voice's four oscillators from its base
// frequency w. It reads skala and panL/panR, so those must be current. Gains are left to the
// caller, which either jumps or ramps to the targets.
void GlimmetInstrument::oszillatorenStellen(GlimmetStimme& s, double w)
{
    // Clamped as in tabellenAktualisieren, so the fade below follows the polygon the table holds.
    // With f = 1000 and 8 facets the product is 8000, which leaves (12000 - 8000) / 7000, or 4/7,
    // of the polygon share.
    const double fac = std::clamp(facets, 2.0, 16.0);
    for (int i = 0; i < 4; ++i)
    {
        auto& o = s.osz[i];
        const double r = skala.stufenVerhaeltnis(s.stufenIndex, schritte[i]);
        // The cap keeps an increment at or below 16000 / 96000, a sixth of a cycle per sub-sample;
        // frac4 relies on steps shorter than a cycle.
        const double f = std::min(16000.0, r * w);
        o.inkrement = f / 96000.0;
        // The polygon repeats facets times per cycle: fade it out between 5 and 12 kHz.
        o.vieleckAnteil = (float) (pull * 0.75 * std::clamp((12000.0 - f * fac) / 7000.0, 0.0, 1.0));
        o.zielL = panL[i];
        o.zielR = panR[i];
    }
}

// Spreads the stacked oscillators evenly from left to right at constant power. The factor 1 /
// sqrt(stapel) holds the overall power as the stack grows, and the root of 2 makes a single
// centred oscillator come out at gain 1. Oscillators beyond the stack get target 0 and fade out.
void GlimmetInstrument::panStellen()
{
    for (int i = 0; i < 4; ++i)
        if (i < stapel)
        {
            // Three oscillators sit at -spread, 0 and +spread. A single one takes the centre,
            // where the formula would divide by zero.
            const double p = stapel < 2 ? 0.0 : (2.0 * i / (stapel - 1) - 1.0) * spread;
            const double winkel = (p + 1.0) * pi * 0.25;
            const double g = 1.0 / std::sqrt((double) stapel) * 1.41421356;
            panL[i] = (float) (std::cos(winkel) * g);
            panR[i] = (float) (std::sin(winkel) * g);
        }
        else
            panL[i] = panR[i] = 0.0f;
}

// Brings all derived values up to date for the next 32 samples. rechne calls it whenever
// steuerZaehler is 0; the constructor and vorbereiten call it with sofort set to skip the gliding.
void GlimmetInstrument::steuerSchritt()
{
    // A tenth of the remaining distance per step gives a time constant of about 9.5 steps, or 6 ms
    // at 48 kHz.
    const double q = sofort ? 1.0 : 0.1;
    auto zu = [q](double& x, double y) { x += (y - x) * q; };
    zu(morph, werte[0] * 0.01);
    zu(twist, werte[1] * 0.01);
    zu(facets, werte[2]);
    zu(pull, werte[3] * 0.01);
    zu(rund, werte[4] * 0.01);
    zu(edge, werte[5] * 0.01);
    zu(stereo, werte[6] * 0.01);
    zu(spread, werte[12] * 0.01);
    zu(drive, werte[13] * 0.01);
    zu(reso, werte[15] * 0.01);
    zu(level, werte[24]);
    // Glides in the logarithm, so equal steps are equal intervals: from 1000 towards 2000 Hz the
    // first step reaches about 1072. The old cutoff and the parameter both have to be above 0.
    cutoff = std::exp(std::log(cutoff) + (std::log((double) werte[14]) - std::log(cutoff)) * q);

    // Stack size and scale steps are whole numbers and switch at once; the pan ramps smooth the
    // oscillators coming and going.
    stapel = (int) std::clamp(std::lround(werte[7]), 1L, 4L);
    for (int i = 0; i < 4; ++i) schritte[i] = (int) std::lround(werte[8 + i]);

    kantenTiefe = werte[16] * 0.01;
    anschlagTiefe = werte[22] * 0.01;
    halteWert = werte[20] * 0.01;
    drehSchritt = werte[23] / 48000.0;
    // The attack is linear: 10 ms gives 1/480 per sample. The times here are divisors, so the
    // minimum in the parameter table has to stay above 0.
    anschlagInkrement = 1.0 / (werte[18] * 0.001 * 48000.0);
    // exp(-4.6) is about 0.01, so after the set time 1 % of the distance is left. Decay and
    // release are stored as the part taken away per sample, kantenAbfall as the factor that
    // remains.
    abklingKoeff = 1.0 - std::exp(-4.6 / (werte[19] * 0.001 * 48000.0));
    ausklangKoeff = 1.0 - std::exp(-4.6 / (werte[21] * 0.001 * 48000.0));
    kantenAbfall = std::exp(-4.6 / (werte[17] * 0.001 * 48000.0));

    drehTiefe = 0.9 * twist;
    // The tangent maps the cutoff onto the digital filter at the sub-sample rate. The limit is 0.9
    // of Nyquist, since the tangent grows without bound towards 48 kHz.
    filterG = std::tan(std::min(43200.0, cutoff) * pi / 96000.0);
    // Damping runs from 2.0 without resonance to 0.12 at full resonance. It stays above 0, so the
    // filter keeps decaying.
    const double k = 2.0 - 1.88 * std::clamp(reso, 0.0, 1.0);
    filterA1 = 1.0 / ((k + filterG) * filterG + 1.0);
    filterA2 = filterG * filterA1;
    filterA3 = filterG * filterA2;
    // The 0.01 keeps the drive above 0, so that ausgleich stays finite. Dividing by sat(treiben)
    // lets an input of 1 come out as 1 at any drive.
    treiben = 3.0 * drive * drive + 0.01;
    ausgleich = 1.0 / sat(treiben);

    verstaerkungZiel = (float) std::pow(10.0, level / 20.0);
    if (sofort) verstaerkung = verstaerkungZiel;
    // 1/32 of the way per sample: the ramp in lauf arrives at the target when the next control
    // step is due.
    verstaerkungSchritt = (verstaerkungZiel - verstaerkung) * 0.03125f;

    // Scale, tables and pans come before the voice loop, because oszillatorenStellen below reads
    // the scale and the pans.
    const bool neu = skala.skalaUebernehmen();
    kurvenTabellen();
    tabellenAktualisieren();
    panStellen();

    for (auto& s : stimmen)
    {
        if (!s.aktiv) continue;
        // Looked up from the unbent frequency, so a bend slides the pitch without moving the voice
        // to another scale step.
        if (neu) s.stufenIndex = skala.naechsteStufe(s.frequenz);
        s.bend += (s.bendZiel - s.bend) * (sofort ? 1.0 : 0.15);
        oszillatorenStellen(s, std::pow(2.0, s.bend / 12.0) * s.frequenz);
        for (auto& o : s.osz)
            if (s.frisch)
            {
                // A voice that has not sounded yet has nothing to click against, so it takes its
                // gains at once.
                o.gainL = o.zielL;
                o.gainR = o.zielR;
                o.schrittL = o.schrittR = 0.0f;
            }
            else
            {
                // Like the output gain, a pan change is spread over the 32 samples up to the next
                // control step.
                o.schrittL = (o.zielL - o.gainL) * 0.03125f;
                o.schrittR = (o.zielR - o.gainR) * 0.03125f;
            }
    }
}

// Returns the slot for a new note. With eight voices in attack or hold, the oldest is first sent
// into a fast fade rather than cut. A free slot is preferred; if there is none, the quietest
// fading voice is given up.
int GlimmetInstrument::stimmeWaehlen()
{
    int gehaltene = 0, aelteste = -1;
    for (int i = 0; i < stimmenZahl; ++i)
    {
        const auto& v = stimmen[i];
        if (!v.aktiv || (v.phase != anschlagPhase && v.phase != haltenPhase)) continue;
        ++gehaltene;
        // serie counts up with the notes, so the smallest number is the oldest voice.
        if (aelteste < 0 || v.serie < stimmen[aelteste].serie) aelteste = i;
    }
    if (gehaltene >= 8)
    {
        stimmen[aelteste].phase = schnellausPhase;
        stimmen[aelteste].gehalten = false;
    }
    for (int i = 0; i < stimmenZahl; ++i)
        if (!stimmen[i].aktiv) return i;
    int beste = -1;
    float pegel = 1e9f;
    // The comparison relies on the order of the phases: both release phases must stay at or above
    // ausklangPhase.
    for (int i = 0; i < stimmenZahl; ++i)
        if (stimmen[i].phase >= ausklangPhase && stimmen[i].pegel < pegel)
        {
            pegel = stimmen[i].pegel;
            beste = i;
        }
    return beste < 0 ? 0 : beste;
}

// Starts a voice in the slot stimmeWaehlen picks. It has to leave increments and gains ready to
// play, because a note can arrive between two control steps and is then rendered before the next
// one.
void GlimmetInstrument::noteAn(int taste, int velocity, float bend0)
{
    // Taking over a scale obliges the caller to look up the sounding voices again, as
    // steuerSchritt does; their old indices belong to the previous scale.
    if (skala.skalaUebernehmen())
        for (auto& v : stimmen)
            if (v.aktiv) v.stufenIndex = skala.naechsteStufe(v.frequenz);
    auto& s = stimmen[stimmeWaehlen()];
    // Clears filter, DC and envelope state of the voice that last used the slot.
    s = GlimmetStimme{};
    s.aktiv = s.gehalten = true;
    s.taste = taste;
    s.phase = anschlagPhase;
    s.serie = ++notenZaehler;
    s.anschlag = (float) std::clamp(velocity, 1, 127) / 127.0f;
    // Key 69 is 440 Hz and twelve keys double it, so key 81 gives 880 Hz. bend0 goes into the base
    // frequency and therefore into the choice of scale step, unlike a later notenBend.
    s.frequenz = 440.0 * std::pow(2.0, (taste - 69 + (double) bend0) / 12.0) * std::pow(2.0, skala.a4Cent() / 1200.0);
    s.stufenIndex = skala.naechsteStufe(s.frequenz);
    oszillatorenStellen(s, s.frequenz);
    for (int i = 0; i < 4; ++i)
    {
        auto& o = s.osz[i];
        // Golden-ratio steps scatter the start phases over notes and oscillators, so a stack does
        // not begin in phase. For note 2, oscillator 1: 1.236 + 0.382 = 1.618, phase 0.618.
        o.phase = frac((double) s.serie * 0.6180339887498949 + i * 0.3819660112501051);
        o.gainL = o.zielL;
        o.gainR = o.zielR;
        o.schrittL = o.schrittR = 0.0f;
    }
}

// Copies the active voices, packed without gaps, into arrays with one entry per lane, so that
// stimmenLauf can load a group at once. b.stimme remembers where a lane came from; the voices must
// not be reassigned until bahnenSpeichern has run.
void GlimmetInstrument::bahnenLaden()
{
    auto& b = bahnen;
    b.zahl = 0;
    for (auto& v : stimmen)
    {
        if (!v.aktiv) continue;
        const int n = b.zahl++;
        b.stimme[n] = &v;
        // Flags are -1, all bits set, because the vector code uses them as selection masks.
        b.lebt[n] = -1;
        b.huelle[n] = v.phase;
        b.pegel[n] = v.pegel;
        b.kante[n] = v.kantenHuelle;
        b.drehPhase[n] = v.drehPhase;
        // Velocity scales the level by depth: at anschlag 0.5 and depth 0.6 the factor is 0.7, at
        // depth 0 it is 1.
        b.aFaktor[n] = 1.0 - (1.0 - v.anschlag) * anschlagTiefe;
        // A velocity of 0.7 is neutral; at full depth the hardest note adds 0.15 to the edge,
        // softer ones take away.
        b.kantenAnschlag[n] = (v.anschlag - 0.7) * anschlagTiefe * 0.5;
        b.kantenDruck[n] = v.druck * 0.4;
        for (int i = 0; i < 4; ++i)
        {
            const auto& z = v.osz[i];
            b.phase[i][n] = z.phase;
            b.inkrement[i][n] = z.inkrement;
            b.anteil[i][n] = z.vieleckAnteil;
            b.gainL[i][n] = z.gainL;
            b.gainR[i][n] = z.gainR;
            b.schrittL[i][n] = z.schrittL;
            b.schrittR[i][n] = z.schrittR;
            b.zielL[i][n] = z.zielL;
            b.zielR[i][n] = z.zielR;
            // Exact equality means the oscillator's share is the one integralZug was blended with,
            // so one read does. A share reduced by the high-frequency fade needs the mix and the
            // polygon read separately.
            const bool gemischt = z.vieleckAnteil > 1e-4f && z.vieleckAnteil == zugAnteil;
            const IntegralTabelle& erste = gemischt ? integralZug : integralMix;
            b.versatz[i][n] = versatzVon(erste);
            b.p2[i][n] = erste.P2;
            b.zweite[i][n] = z.vieleckAnteil > 1e-4f && !gemischt ? -1 : 0;
        }
        for (int k = 0; k < 2; ++k)
        {
            b.vorTreiben[k][n] = v.vorTreiben[k];
            b.dc2[k][n] = v.dc2[k];
            b.vorSumme[k][n] = v.vorSumme[k];
            b.dc1[k][n] = v.dc1[k];
            b.s1[k][n] = v.s1[k];
            b.s2[k][n] = v.s2[k];
        }
        b.frisch[n] = v.frisch ? -1 : 0;
    }
    // The lanes after the last voice are silent and never live: their values are never taken.
    const int voll = (b.zahl + GlimmetBahnen::breite - 1) / GlimmetBahnen::breite * GlimmetBahnen::breite;
    // Rounds out the last group: with four lanes per group, 5 voices leave lanes 5 to 7 to fill.
    for (int n = b.zahl; n < voll; ++n)
    {
        b.stimme[n] = nullptr;
        b.lebt[n] = 0;
        b.huelle[n] = leer;
        b.pegel[n] = 0.0f;
        b.kante[n] = 1.0f;
        b.drehPhase[n] = b.aFaktor[n] = b.kantenAnschlag[n] = b.kantenDruck[n] = 0.0;
        for (int i = 0; i < 4; ++i)
        {
            // The twist loop in stimmenLauf covers the real voices only, so the offsets of these
            // lanes are set to 0 here.
            b.phase[i][n] = b.inkrement[i][n] = b.dreh[0][i][n] = b.dreh[1][i][n] = 0.0;
            b.anteil[i][n] = b.gainL[i][n] = b.gainR[i][n] = b.schrittL[i][n] = b.schrittR[i][n] = 0.0f;
            b.zielL[i][n] = b.zielR[i][n] = 0.0f;
            // The vector reads run for these lanes as well, so they need an offset that points
            // into a real table.
            b.versatz[i][n] = versatzVon(integralMix);
            b.p2[i][n] = integralMix.P2;
            b.zweite[i][n] = 0;
        }
        for (int k = 0; k < 2; ++k)
            b.vorTreiben[k][n] = b.dc2[k][n] = b.vorSumme[k][n] = b.dc1[k][n] = b.s1[k][n] = b.s2[k][n] = 0.0f;
        b.frisch[n] = 0;
        b.a[n] = 0.0;
        // With increment 0 this floor is all that keeps the window, and so the divisor in kehr,
        // away from 0.
        b.cBoden[n] = 0.25;
    }
}

// Carries back what a run changed; increments, targets and steps stayed as loaded. A lane that
// ended resets its voice, which frees the slot for stimmeWaehlen.
void GlimmetInstrument::bahnenSpeichern()
{
    auto& b = bahnen;
    for (int n = 0; n < b.zahl; ++n)
    {
        auto& v = *b.stimme[n];
        if (!b.lebt[n])
        {
            v = GlimmetStimme{};
            continue;
        }
        for (int i = 0; i < 4; ++i)
        {
            auto& z = v.osz[i];
            z.phase = b.phase[i][n];
            z.gainL = b.gainL[i][n];
            z.gainR = b.gainR[i][n];
        }
        for (int k = 0; k < 2; ++k)
        {
            v.vorTreiben[k] = b.vorTreiben[k][n];
            v.dc2[k] = b.dc2[k][n];
            v.vorSumme[k] = b.vorSumme[k][n];
            v.dc1[k] = b.dc1[k][n];
            v.s1[k] = b.s1[k][n];
            v.s2[k] = b.s2[k][n];
        }
        v.frisch = b.frisch[n] != 0;
        v.phase = b.huelle[n];
        v.pegel = b.pegel[n];
        v.kantenHuelle = b.kante[n];
        v.drehPhase = b.drehPhase[n];
    }
}

namespace
{
using lesung4::V4;
using F4 = float __attribute__((vector_size(16)));
using M4 = int64_t __attribute__((vector_size(32)));
using M4f = int32_t __attribute__((vector_size(16)));

// The copy through memcpy lets plain arrays be read as vectors without asking for vector alignment
// or breaking the aliasing rules.
template <class T, class Q>
VYX_INLINE T laden(const Q* q)
{
    T t;
    std::memcpy(&t, q, sizeof(T));
    return t;
}

template <class T, class Q>
VYX_INLINE void ablegen(Q* q, const T& t)
{
    std::memcpy(q, &t, sizeof(T));
}

// Lane by lane, so that one conversion of all four is taken: the whole-vector conversions
// go through halves.
VYX_INLINE V4 zuDouble(F4 x) { return V4{(double) x[0], (double) x[1], (double) x[2], (double) x[3]}; }
VYX_INLINE F4 zuFloat(V4 x) { return __builtin_convertvector(x, F4); }
// Widens a mask for double lanes; the sign extension keeps -1 as all bits set.
VYX_INLINE M4 breit(M4f m) { return M4{(int64_t) m[0], (int64_t) m[1], (int64_t) m[2], (int64_t) m[3]}; }
VYX_INLINE bool irgendeine(M4f m) { return (m[0] | m[1] | m[2] | m[3]) != 0; }

// frac for -1 <= x < 2: a phase moved by one step (increments below a cycle).
VYX_INLINE V4 frac4(V4 x) { return x - lesung4::bodenImZyklus(x); }

// sat for four lanes: all three results are formed and the comparison picks. Values that are not a
// number fail both comparisons and pass through the fraction, so the later check still finds them.
VYX_INLINE V4 sat4(V4 y)
{
    const V4 bruch = (y * y + 27.0) * y / (9.0 * y * y + 27.0);
    return y > 3.0 ? V4{} + 1.0 : (y < -3.0 ? V4{} - 1.0 : bruch);
}

// Sets tiny magnitudes to 0, so that decaying filter states do not linger as denormal numbers.
// Clearing the top bit gives the absolute value; a NaN compares false and is kept.
VYX_INLINE F4 klein4(F4 x)
{
    const F4 betrag = (F4) ((M4f) x & 0x7fffffff);
    return betrag < 1e-18f ? F4{} : x;
}
} // namespace

// The voices of m samples, one run without a control step: the sounding voices side by
// side as lanes, each lane computing what the voice's own loop did, in the same order and
// precision, so the sound is the same to the bit. Writes the two sub-samples of each
// sample per channel; aL.. hold m values each and are added to.
VYX_KLONE void GlimmetInstrument::stimmenLauf(int m, float* aL, float* bL, float* aR, float* bR)
{
    auto& b = bahnen;
    const int gruppen = (b.zahl + GlimmetBahnen::breite - 1) / GlimmetBahnen::breite;
    bool stereoAn = stereo > 1e-4, drehAn = drehTiefe != 0.0;
    // Taken as they are: the compiler would otherwise compare the doubles again at every
    // use, with their copies spilled.
    asm("" : "+r"(stereoAn), "+r"(drehAn));
    // Left reads this much earlier and right this much later: at stereo 1 the channels are half a
    // cycle apart.
    const double o = stereo / 4.0;
    // Drive widens the smallest window too, by a factor of 3.55 at drive 1.
    const double t = 1.0 + (treiben - 0.01) * 0.85;
    // The smallest half-width covers two sub-samples of phase movement. The twist speeds the phase
    // up by at most 1 + |drehTiefe|, which enters here as well. At 440 Hz without drive or twist
    // the half-width is at least 2 * 440 / 96000, about 0.0092 cycles.
    const double cBasis = 2.0 * t * (1.0 + std::fabs(drehTiefe));
    const float dcPolF = (float) dcPol;
    // Table offsets count from this object, so lanes with different tables can share one base
    // pointer.
    const char* basis = reinterpret_cast<const char*>(this);
    const lesung4::V4u vieleckVersatz = lesung4::V4u{} + versatzVon(integralVieleck);
    const V4 vieleckP2 = V4{} + integralVieleck.P2;
    const float fAnschlag = (float) anschlagInkrement, fHalte = (float) halteWert, fAbkling = (float) abklingKoeff,
                fAusklang = (float) ausklangKoeff, fKantenAbfall = (float) kantenAbfall;
    // What each group of lanes does per oscillator over the run. A lane with a pan target
    // sounds throughout; one with gains, targets and steps at 0 stays silent; the lanes
    // after the last voice count as either, their values are never taken.
    for (int g = 0; g < gruppen; ++g)
        for (int i = 0; i < 4; ++i)
        {
            bool alleLaut = true, alleStumm = true, zweite = false;
            for (int n = g * GlimmetBahnen::breite; n < std::min(b.zahl, (g + 1) * GlimmetBahnen::breite); ++n)
            {
                const bool laut = b.zielL[i][n] != 0.0f || b.zielR[i][n] != 0.0f;
                const bool stumm = !laut && b.gainL[i][n] == 0.0f && b.gainR[i][n] == 0.0f && b.schrittL[i][n] == 0.0f && b.schrittR[i][n] == 0.0f;
                alleLaut = alleLaut && laut;
                alleStumm = alleStumm && stumm;
                zweite = zweite || b.zweite[i][n] != 0;
            }
            b.modus[i][g] = alleLaut ? GlimmetBahnen::laut : (alleStumm ? GlimmetBahnen::stumm : GlimmetBahnen::gemischt);
            b.mitZweiter[i][g] = zweite;
        }
    // A sample runs in a fixed order: envelopes, windows, twist, oscillators, filter and drive,
    // sum, then gain ramps. Later stages read the lane arrays the earlier ones have just written.
    for (int j = 0; j < m; ++j)
    {
        // The envelopes, lane group by group: every phase's step computed, the lane's own taken.
        bool jemand = false;
        for (int g = 0; g < gruppen; ++g)
        {
            const int q = g * GlimmetBahnen::breite;
            M4f lebt = laden<M4f>(&b.lebt[q]);
            if (!irgendeine(lebt)) continue;
            const F4 pegel = laden<F4>(&b.pegel[q]);
            M4f huelle = laden<M4f>(&b.huelle[q]);
            const F4 anschlag = pegel + fAnschlag;
            const F4 halten = pegel + (fHalte - pegel) * fAbkling;
            const F4 ausklang = pegel - pegel * fAusklang;
            // Falls from full level to the 1e-4 limit in about 660 samples, 14 ms at 48 kHz.
            const F4 schnellaus = pegel - pegel * 0.0138f;
            const M4f istAnschlag = huelle == (int32_t) anschlagPhase;
            F4 neu = istAnschlag ? anschlag
                                 : (huelle == (int32_t) haltenPhase ? halten
                                                                    : (huelle == (int32_t) ausklangPhase ? ausklang : (huelle == (int32_t) schnellausPhase ? schnellaus : pegel)));
            // An attack that reaches 1 is set to exactly 1 and moves to hold within the same
            // sample.
            const M4f voll = istAnschlag & (neu >= 1.0f);
            neu = voll ? F4{} + 1.0f : neu;
            huelle = voll ? M4f{} + (int32_t) haltenPhase : huelle;
            // Ends a lane only in a release phase; a fresh attack also passes below 1e-4 and must
            // not be taken for finished.
            lebt &= ~((huelle >= (int32_t) ausklangPhase) & (neu < 1e-4f));
            ablegen(&b.pegel[q], neu);
            ablegen(&b.huelle[q], huelle);
            ablegen(&b.lebt[q], lebt);
            jemand = jemand || irgendeine(lebt);
            const F4 kante = laden<F4>(&b.kante[q]) * fKantenAbfall;
            ablegen(&b.kante[q], kante);
            // With no edge envelope depth the edge is constant over the run, so the first sample's
            // value serves for the rest.
            if (j == 0 || kantenTiefe != 0.0)
            {
                // More edge means a narrower window and a sharper sound: e = 0 gives a floor of
                // 0.15 cycles, e = 0.5 gives 0.0375, and e = 1 leaves only the limit set by the
                // pitch.
                V4 e = zuDouble(kante) * kantenTiefe + edge + laden<V4>(&b.kantenAnschlag[q]) + laden<V4>(&b.kantenDruck[q]);
                e = e < 0.0 ? V4{} : (1.0 < e ? V4{} + 1.0 : e);
                const V4 u = 0.3 * (1.0 - e) * (1.0 - e);
                // A lane that ended keeps its last window.
                ablegen(&b.cBoden[q], breit(lebt) ? 0.5 * u : laden<V4>(&b.cBoden[q]));
            }
            ablegen(&b.drehPhase[q], frac4(laden<V4>(&b.drehPhase[q]) + drehSchritt));
            ablegen(&b.a[q], laden<V4>(&b.aFaktor[q]) * zuDouble(neu));
        }
        // With no lane alive the output keeps the zeros lauf put there, and the voices are reset
        // after the run.
        if (!jemand) continue;
        // The windows move with the edge envelope only; otherwise the run's first stand.
        if (j == 0 || kantenTiefe != 0.0)
            for (int g = 0; g < gruppen; ++g)
            {
                const int q = g * GlimmetBahnen::breite;
                const V4 cBoden = laden<V4>(&b.cBoden[q]);
                for (int i = 0; i < 4; ++i)
                {
                    // std::min(0.25, std::max(cBasis * inkrement, cBoden)) lane by lane.
                    const V4 fenster = cBasis * laden<V4>(&b.inkrement[i][q]);
                    const V4 groesser = fenster < cBoden ? cBoden : fenster;
                    const V4 c = groesser < 0.25 ? groesser : V4{} + 0.25;
                    ablegen(&b.c[i][q], c);
                    ablegen(&b.kehr[i][q], 1.0 / (c * c));
                }
            }

        // The twist's sines, per sub-sample, lane and oscillator.
        if (drehAn)
            for (int n = 0; n < b.zahl; ++n)
            {
                const double dp = b.drehPhase[n];
                for (int i = 0; i < 4; ++i)
                {
                    const double p0 = b.phase[i][n], p1 = frac(p0 + b.inkrement[i][n]);
                    // 0.159 is 1 / (2 * pi) and turns the depth into cycles. The phase speed then
                    // varies by at most drehTiefe, which is what cBasis allows for. The phase p0
                    // belongs to the first sub-sample, p1 to the second.
                    b.dreh[0][i][n] = vyxquib::Naeherung::sinZweiPi(p0 + dp) * drehTiefe * 0.15915494309189535;
                    b.dreh[1][i][n] = vyxquib::Naeherung::sinZweiPi(p1 + dp) * drehTiefe * 0.15915494309189535;
                }
            }
        for (int g = 0; g < gruppen; ++g)
        {
            const int q = g * GlimmetBahnen::breite;
            // Per sub-sample and channel; an oscillator takes both sub-samples in turn, its
            // controls loaded once.
            V4 summe[2][2] = {};
            for (int i = 0; i < 4; ++i)
            {
                const V4 ink = laden<V4>(&b.inkrement[i][q]);
                V4 phase = laden<V4>(&b.phase[i][q]);
                const int modus = b.modus[i][g];
                const F4 gL = laden<F4>(&b.gainL[i][q]), gR = laden<F4>(&b.gainR[i][q]);
                // A silent oscillator only moves its phase.
                M4f laut = M4f{} - 1;
                // In a mixed group a lane is silent at this sample when its gains and its targets
                // are all 0.
                if (modus == GlimmetBahnen::gemischt)
                    laut = ~((gL == 0.0f) & (gR == 0.0f) & (laden<F4>(&b.zielL[i][q]) == 0.0f) & (laden<F4>(&b.zielR[i][q]) == 0.0f));
                if (modus != GlimmetBahnen::stumm && irgendeine(laut))
                {
                    const M4 lautD = breit(laut);
                    // The body once with the polygon read as a second table and once without,
                    // so that neither takes the other's steps.
                    auto oszillator = [&](auto mitZweiter) __attribute__((always_inline)) {
                        // Tables a read takes: the first, and the polygon where a lane reads it.
                        constexpr int tabellen = mitZweiter() ? 2 : 1;
                        // Both sub-samples' phases and the places of their reads come first: the
                        // records are then fetched with their places already known, instead of
                        // each read waiting on its own place. A second table shares the first's
                        // place within the segment.
                        V4 xs[2];
#pragma GCC unroll 2
                        // The first sub-sample uses the stored phase, the second that phase plus
                        // one increment; afterwards the phase has moved on by two.
                        for (int sub = 0; sub < 2; ++sub)
                        {
                            xs[sub] = phase;
                            if (drehAn) xs[sub] += laden<V4>(&b.dreh[sub][i][q]);
                            phase = frac4(phase + ink);
                        }
                        lesung4::Punkt4 punkte[2][2][3][tabellen];
                        {
                            const V4 c = laden<V4>(&b.c[i][q]);
                            const lesung4::V4u versatz[2] = {laden<lesung4::V4u>(&b.versatz[i][q]), vieleckVersatz};
                            const V4 p2[2] = {laden<V4>(&b.p2[i][q]), vieleckP2};
#pragma GCC unroll 2
                            for (int sub = 0; sub < 2; ++sub)
#pragma GCC unroll 2
                                for (int k = 0; k < 2; ++k)
                                {
                                    if (k == 1 && !stereoAn) break;
                                    // For stereo and twist up to 1, the offsets of a quarter
                                    // cycle, the twist and the window together stay below one
                                    // cycle, so the places read lie between -1 and 2.
                                    const V4 xx = k == 0 ? xs[sub] - o : xs[sub] + o;
                                    lesung4::punkt4<true, tabellen>(versatz, p2, xx + c, punkte[sub][k][0]);
                                    lesung4::punkt4<true, tabellen>(versatz, p2, xx, punkte[sub][k][1]);
                                    lesung4::punkt4<true, tabellen>(versatz, p2, xx - c, punkte[sub][k][2]);
                                }
                        }
                        // Emits no instruction, but makes the compiler finish all places in memory
                        // before the reads begin.
                        asm("" : "+m"(punkte));
                        // Unrolled, so that the sums stay in registers.
#pragma GCC unroll 2
                        for (int sub = 0; sub < 2; ++sub)
                        {
                            // Takes the second difference of the integrated table at x + c, x and
                            // x - c, over c squared. That is the table averaged under a triangle
                            // reaching c to either side, which softens its corners enough to limit
                            // aliasing.
                            auto fenster = [&](int k, int t) __attribute__((always_inline)) {
                                const auto& pk = punkte[sub][k];
                                // One read after the other: the compiler would otherwise take all
                                // their records at once and spill them. The window comes from the
                                // lane arrays anew, as a memory operand.
                                asm volatile("" ::: "memory");
                                const V4 a = lesung4::wert4(basis, pk[0][t]);
                                asm volatile("" ::: "memory");
                                const V4 bb = lesung4::wert4(basis, pk[1][t]);
                                asm volatile("" ::: "memory");
                                const V4 e = lesung4::wert4(basis, pk[2][t]);
                                return (a - 2.0 * bb + e) * laden<V4>(&b.kehr[i][q]);
                            };
                            V4 w[2];
                            w[0] = fenster(0, 0);
                            w[1] = stereoAn ? fenster(1, 0) : w[0];
                            // Lanes that stay silent take no sum below, so their second read may run.
                            if constexpr (tabellen == 2)
                            {
                                for (int k = 0; k < (stereoAn ? 2 : 1); ++k)
                                {
                                    const V4 w2 = fenster(k, 1);
                                    const M4 zweite = breit(laden<M4f>(&b.zweite[i][q]));
                                    const V4 anteil = zuDouble(laden<F4>(&b.anteil[i][q]));
                                    // Lanes whose table already holds the blend, or that have no
                                    // polygon, keep their first read.
                                    w[k] = zweite ? anteil * w2 + (1.0 - anteil) * w[k] : w[k];
                                }
                                if (!stereoAn) w[1] = w[0];
                            }
                            const V4 gLd = zuDouble(laden<F4>(&b.gainL[i][q])), gRd = zuDouble(laden<F4>(&b.gainR[i][q]));
                            if (modus == GlimmetBahnen::laut)
                            {
                                summe[sub][0] += gLd * w[0];
                                summe[sub][1] += gRd * w[1];
                            }
                            else
                            {
                                summe[sub][0] += lautD ? gLd * w[0] : V4{};
                                summe[sub][1] += lautD ? gRd * w[1] : V4{};
                            }
                        }
                    };
                    if (b.mitZweiter[i][g]) oszillator(std::true_type{});
                    else oszillator(std::false_type{});
                }
                else
                    phase = frac4(frac4(phase + ink) + ink);
                ablegen(&b.phase[i][q], phase);
            }
            const V4 a = laden<V4>(&b.a[q]);
            for (int sub = 0; sub < 2; ++sub)
            {
                const M4f frisch = laden<M4f>(&b.frisch[q]);
                for (int k = 0; k < 2; ++k)
                {
                    // Both DC blockers start settled on the first value, so a new voice does not click.
                    const F4 x0 = zuFloat(summe[sub][k]);
                    const F4 vorSumme = frisch ? x0 : laden<F4>(&b.vorSumme[k][q]);
                    // One-pole DC blocker: the change of the input plus 0.9993 of the last output.
                    // It stays in float, as the bit-exact result depends on where the rounding
                    // happens.
                    const F4 x1 = x0 - vorSumme + laden<F4>(&b.dc1[k][q]) * dcPolF;
                    ablegen(&b.vorSumme[k][q], x0);
                    ablegen(&b.dc1[k][q], x1);
                    const F4 s1f = laden<F4>(&b.s1[k][q]), s2f = laden<F4>(&b.s2[k][q]);
                    const V4 s1 = zuDouble(s1f), s2 = zuDouble(s2f);
                    const V4 abstand = zuDouble(x1 - s2f);
                    // State-variable filter in its trapezoidal form: h1 is the band-pass, h2 the
                    // low-pass value, and only h2 goes on. The states become 2 * h - s, rounded to
                    // float between sub-samples while the sums run in double.
                    const V4 h1 = filterA1 * s1 + filterA2 * abstand;
                    const V4 h2 = s2 + filterA2 * s1 + filterA3 * abstand;
                    ablegen(&b.s1[k][q], zuFloat(2.0 * h1 - s1));
                    ablegen(&b.s2[k][q], zuFloat(2.0 * h2 - s2));
                    // The saturation can shift the mean of an asymmetric wave, so a second DC
                    // blocker follows. The envelope is applied after it, so the level does not
                    // change how hard the drive works.
                    const F4 d = zuFloat(sat4(h2 * treiben) * ausgleich);
                    const F4 vorTreiben = frisch ? d : laden<F4>(&b.vorTreiben[k][q]);
                    const F4 x2 = d - vorTreiben + laden<F4>(&b.dc2[k][q]) * dcPolF;
                    ablegen(&b.vorTreiben[k][q], d);
                    ablegen(&b.dc2[k][q], x2);
                    ablegen(&b.aus[sub][k][q], zuFloat(zuDouble(x2) * a));
                }
                // Cleared after both channels have settled on the first sub-sample; the second one
                // already runs on real history.
                ablegen(&b.frisch[q], M4f{});
            }
            // A voice whose output is not finite ends, before it is heard.
            for (int sub = 0; sub < 2; ++sub)
            {
                // The largest finite float. NaN fails the comparison as infinity does, so one test
                // finds both and the loop over single lanes runs only when needed.
                const F4 grenze = F4{} + 3.4028234663852886e38f;
                const F4 betragL = (F4) ((M4f) laden<F4>(&b.aus[sub][0][q]) & 0x7fffffff);
                const F4 betragR = (F4) ((M4f) laden<F4>(&b.aus[sub][1][q]) & 0x7fffffff);
                if (irgendeine(~((betragL <= grenze) & (betragR <= grenze))))
                    for (int n = q; n < std::min(b.zahl, q + GlimmetBahnen::breite); ++n)
                        if (b.lebt[n] && (!std::isfinite(b.aus[sub][0][n]) || !std::isfinite(b.aus[sub][1][n]))) b.lebt[n] = false;
            }
        }
        float l0 = 0.0f, l1 = 0.0f, r0 = 0.0f, r1 = 0.0f;
        for (int n = 0; n < b.zahl; ++n)
        {
            // Leaves out the filler lanes and voices that ended in this very sample.
            if (!b.lebt[n]) continue;
            l0 += b.aus[0][0][n];
            r0 += b.aus[0][1][n];
            l1 += b.aus[1][0][n];
            r1 += b.aus[1][1][n];
        }
        aL[j] = l0;
        bL[j] = l1;
        aR[j] = r0;
        bR[j] = r1;
        for (int g = 0; g < gruppen; ++g)
        {
            const int q = g * GlimmetBahnen::breite;
            for (int k = 0; k < 2; ++k)
            {
                ablegen(&b.dc1[k][q], klein4(laden<F4>(&b.dc1[k][q])));
                ablegen(&b.dc2[k][q], klein4(laden<F4>(&b.dc2[k][q])));
                ablegen(&b.s1[k][q], klein4(laden<F4>(&b.s1[k][q])));
                ablegen(&b.s2[k][q], klein4(laden<F4>(&b.s2[k][q])));
            }
            for (int i = 0; i < 4; ++i)
            {
                // Stepped once per output sample, so both sub-samples of a sample share their
                // gains.
                ablegen(&b.gainL[i][q], laden<F4>(&b.gainL[i][q]) + laden<F4>(&b.schrittL[i][q]));
                ablegen(&b.gainR[i][q], laden<F4>(&b.gainR[i][q]) + laden<F4>(&b.schrittR[i][q]));
            }
        }
    }
}

// Renders m samples between two control steps. m must not exceed 32, the size of the buffers here;
// rechne sees to that.
VYX_KLONE void GlimmetInstrument::lauf(int m, float* links, float* rechts)
{
    float aL[32], bL[32], aR[32], bR[32];
    // stimmenLauf is skipped without voices and leaves samples alone once all lanes have ended, so
    // the buffers have to start silent.
    std::fill(aL, aL + m, 0.0f);
    std::fill(bL, bL + m, 0.0f);
    std::fill(aR, aR + m, 0.0f);
    std::fill(bR, bR + m, 0.0f);
    bahnenLaden();
    if (bahnen.zahl > 0)
    {
        stimmenLauf(m, aL, bL, aR, bR);
        bahnenSpeichern();
    }
    float l[32], r[32];
    int start = 0;
    // Normally one pass. If sample 10 is not finite, it is output as 0, the filters are emptied,
    // and a second pass decimates again from sample 11 with a clean history. Gain steps are not
    // repeated, since the inner loop stops at the fault.
    while (start < m)
    {
        dezL.schiebenBlock(aL + start, bL + start, l + start, m - start);
        dezR.schiebenBlock(aR + start, bR + start, r + start, m - start);
        int weiter = m;
        for (int j = start; j < m; ++j)
        {
            verstaerkung += verstaerkungSchritt;
            float x = l[j] * verstaerkung, y = r[j] * verstaerkung;
            if (!std::isfinite(x) || !std::isfinite(y))
            {
                // One fault must not stay in the filter history: what follows runs through
                // a cleared one.
                dezL.leeren();
                dezR.leeren();
                if (!std::isfinite(x)) x = 0.0f;
                if (!std::isfinite(y)) y = 0.0f;
                weiter = j + 1;
            }
            // Limited after the gain, so the bound holds for what leaves the instrument.
            links[j] = weichBegrenzen(x);
            rechts[j] = weichBegrenzen(y);
            if (weiter == j + 1) break;
        }
        start = weiter;
    }
}

// Splits a block of any length at the control steps. steuerZaehler lasts from call to call, so the
// steps fall every 32 samples whatever the block size. With the counter at 20 and n = 100 the runs
// are 12, 32, 32 and 24 samples, and the counter ends at 24.
void GlimmetInstrument::rechne(float* links, float* rechts, int n)
{
    if (n < 1 || !links || !rechts) return;
    vyxquib::DenormalSperre sperre;
    int j = 0;
    while (j < n)
    {
        if (steuerZaehler == 0) steuerSchritt();
        // Up to the next control step: voices and gains hold their controls over the run.
        const int m = std::min(n - j, 32 - steuerZaehler);
        steuerZaehler = (steuerZaehler + m) % 32;
        lauf(m, links + j, rechts + j);
        j += m;
    }
}

std::unique_ptr<GlimmetInstrument> glimmetErzeugen() { return std::make_unique<GlimmetInstrument>(); }

} // namespace glimmet
