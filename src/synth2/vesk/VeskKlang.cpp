/*
 * Renders the stereo sound one 48 kHz sample at a time. Each sample smooths the main controls,
 * fills the modulation sources q, routes them through the matrix into the targets d, then runs
 * swarms, buzzes, tones, filter, drive, effect and limiter. These stages share p, q, d and gate,
 * so their order decides whether a value stems from this sample or the previous one. blockBeginn
 * has to run before the first sample and after a choice changes, because choices are read from its
 * rounded copy wahl.
 */
#include "VeskKlang.h"

#include <algorithm>
#include <cmath>
#include "VeskResiduen.h"

namespace vyxquib
{
namespace
{
using namespace vesk;
constexpr double pi = 3.14159265358979323846;
constexpr double rate = 48000.0;
// Smoothing factor with a time constant of 240 samples, 5 ms, for controls and stepped sources;
// kDrift takes 16800 samples, 0.35 s.
const double kGlatt = 1.0 - std::exp(-1.0 / 240.0);
const double kDrift = 1.0 - std::exp(-1.0 / 16800.0);
// Pole of the DC blocker: (1 - dcPol) * 48000 / (2 pi) puts its corner at about 20 Hz.
constexpr double dcPol = 0.9973820061220086;
// Length of one step in quarter notes, so 0.25 is a sixteenth and 1/6 a sixteenth triplet.
constexpr double noteWerte[12] = {16, 8, 4, 2, 4.0 / 3.0, 1, 2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};

// Parameter indices used by the sound.
enum : int
{
    // Some entries are the start of a run: iSv1 covers five step values, iFxp1 three effect
    // controls, iM1 six slots of source, target and depth. Swarm, buzz and tone blocks are
    // addressed by offset in their own methods.
    iSattk = 56, iDrift = 57, iBnoi = 74, iBpan = 75, iTsub = 76, iBatk = 77, iBrel = 78,
    iTfmsrc = 95, iTfmmode = 96, iTsync = 97, iTxmod = 98, iTatt = 99, iTdec = 100, iTsus = 101, iTrel = 102,
    iTloop = 103, iTglide = 106, iFlf = 108, iFlr = 109, iFlm = 110, iFrf = 111, iFrr = 112, iFrm = 113,
    iFlink = 114, iDrgain = 115, iDrdirt = 116, iFxl = 117, iFxr = 118, iFxp1 = 119, iFxmix = 122, iFxlev = 123,
    iLight = 124, iL1rate = 125, iL1shape = 126, iL2rate = 127, iL2shape = 128, iR1clk = 129, iR2clk = 130,
    iStkx = 131, iStky = 132, iSv1 = 133, iSgate = 138, iSstages = 139, iSrate = 140, iSrun = 141, iStrig = 142,
    iM1 = 143, iGain = 161, iBfmd = 162, iB2noi = 163, iB2atk = 164, iB2rel = 165, iB2fmd = 166, iB1pan = 167,
    iB2pan = 168, iT2att = 169, iStkxo = 173, iStkyo = 174, iPulse = 175, iKvs = 197, iKvd = 198, iKvl = 199,
    iKvp = 200, iKpm = 201, iKpr = 202, iKpf = 203, iSwave = 206, iBwave = 214,
};

bool an(double v) { return v >= 0.5; }

} // namespace

double VeskKlang::Dezimator::aus() const
{
    // Half-band lowpass: apart from the centre tap, only taps at odd distance from it are
    // non-zero. The taps sum to 1, so the level is kept when two inputs become one output.
    const auto& s = *this;
    return 0.500169 * s[9] + 0.307808 * (s[8] + s[10]) - 0.077683 * (s[6] + s[12]) + 0.025546 * (s[4] + s[14])
         - 0.006282 * (s[2] + s[16]) + 0.000526 * (s[0] + s[18]);
}

VeskKlang::VeskKlang() : speicher(2 * (size_t) VeskEffekt::speicherZahl, 0.0)
{
    // The effects keep raw pointers into speicher, one half per channel, so the vector must not be
    // resized or moved to other storage afterwards.
    effekt[0].binde(speicher.data(), 0);
    effekt[1].binde(speicher.data() + VeskEffekt::speicherZahl, 1);
}

namespace
{
// Envelope of the swarms and buzzes: linear attack, hold at the top, exponential release.
template <class H>
void driftHuelle(H& h, bool offen, double attMs, double relMs, Merker& relM)
{
    // Stages are 0 idle, 1 attack, 2 hold, 3 release. A new attack continues from the present
    // level instead of 0, which avoids a jump when a source is reopened during its release.
    if (offen && !h.vorher) h.stufe = 1;
    if (!offen && (h.stufe == 1 || h.stufe == 2)) h.stufe = 3;
    h.vorher = offen;
    if (h.stufe == 1)
    {
        h.pegel += 1000.0 / (std::max(attMs, 0.1) * rate);
        if (h.pegel >= 1) { h.pegel = 1; h.stufe = 2; }
    }
    else if (h.stufe == 2) h.pegel += (1 - h.pegel) * (1 - std::exp(-1.0 / 12.0));
    else if (h.stufe == 3)
    {
        // After relMs the level has fallen to exp(-4), about 1.8 %. The cut at 1e-4 below comes
        // after roughly 2.3 times relMs and ends the otherwise endless tail.
        h.pegel *= relM(relMs, [](double ms) { return std::exp(-4000.0 / (std::max(ms, 0.1) * rate)); });
        if (h.pegel < 1e-4) { h.pegel = 0; h.stufe = 0; }
    }
}
} // namespace

void VeskKlang::quellen()
{
    // Light, pulser, the envelope sources of the previous sample.
    q[0] = 0;
    q[1] = light;
    pulsPhase += p[iPulse] / rate;
    // The tick has to be read before the phase is wrapped; afterwards the overflow is no longer
    // visible.
    pulsTick = pulsPhase >= 1;
    if (pulsTick) pulsPhase = wickel(pulsPhase);
    q[23] = pulsPhase < 0.5 ? 1 : 0;
    for (int n = 0; n < 4; ++n) q[16 + n] = schwaerme[n].h.pegel;
    q[20] = buzze[0].h.pegel;
    q[21] = buzze[1].h.pegel;
    q[22] = toene[1].h.pegel;
    q[25] = 0;   // the input follower: the engine's input is silent
    q[26] = 0;

    // LFOs
    for (int k = 0; k < 2; ++k)
    {
        lfoPhase[k] += p[k ? iL2rate : iL1rate] / rate;
        lfoTick[k] = lfoPhase[k] >= 1;
        if (lfoTick[k]) lfoPhase[k] = wickel(lfoPhase[k]);
        const double f = std::clamp(p[k ? iL2shape : iL1shape], 0.0, 1.0), ph = lfoPhase[k];
        // Shape crossfades from square (0) to triangle (1). At phase 0.25 and shape 0.5 this gives
        // 0.5 * 1 + 0.5 * 0.5 = 0.75.
        const double ziel = (1 - f) * (ph < 0.5 ? 1 : 0) + f * (ph < 0.5 ? 2 * ph : 2 - 2 * ph);
        lfoWert[k] += (ziel - lfoWert[k]) * kGlatt;
        q[2 + k] = lfoWert[k];
    }

    // Buzz modulators
    for (int n = 0; n < 2; ++n)
    {
        Buzz& b = buzze[n];
        const int o = n ? 8 : 0;
        // t runs from 1 to 100, giving 0.05..5 Hz or, with the range switch on, 2..200 Hz. The
        // matrix share is last sample's, since the matrix needs these modulators as sources first.
        const double t = b.rateM(std::clamp(p[58 + o] + 0.25 * vorherBuzzRate, 0.0, 1.0), [](double x) { return std::pow(100.0, x); });
        const double hz = an(p[59 + o]) ? 2 * t : 0.05 * t;
        b.modPhase += hz / rate;
        b.modTick = b.modPhase >= 1;
        if (b.modTick) b.modPhase = wickel(b.modPhase);
        b.mod += ((b.modPhase < 0.5 ? 1.0 : 0.0) - b.mod) / 12.0;
        q[9 + n] = b.mod;
    }

    // Steps
    const int N = std::clamp(wahl[iSstages], 0, 2) + 3;
    const int r = std::clamp(wahl[iSrate], 0, 17);
    const int lauf = std::clamp(wahl[iSrun], 0, 2);
    bool laeuft = false, hoch = false;
    // Between transport updates the position is extrapolated: tempo / 2880000 is quarter notes per
    // sample, so 120 bpm needs 24000 samples per quarter.
    if (position != letztePos) { laufPos = position; letztePos = position; }
    else laufPos += tempo / 2880000.0;
    if (r <= 11)
    {
        const double qn = noteWerte[r];
        if (lauf == 1)
        {
            // Free run counts steps by itself and stays within 0..N; the transport mode below
            // derives the step from the song position, which is not wrapped and may be negative.
            schrittPos += tempo / (qn * 2880000.0);
            while (schrittPos >= N) schrittPos -= N;
            laeuft = true;
        }
        else if (lauf == 2 && spielt >= 0.5)
        {
            schrittPos = laufPos / qn;
            laeuft = true;
        }
    }
    else
    {
        bool tick = false;
        switch (r)
        {
            // With another modulator as clock, its wrap advances the step and the first half of
            // its cycle forms the gate.
            case 12: hoch = pulsPhase < 0.5; tick = pulsTick; break;
            case 13: hoch = lfoPhase[0] < 0.5; tick = lfoTick[0]; break;
            case 14: hoch = lfoPhase[1] < 0.5; tick = lfoTick[1]; break;
            case 15: hoch = buzze[0].modPhase < 0.5; tick = buzze[0].modTick; break;
            case 16: hoch = buzze[1].modPhase < 0.5; tick = buzze[1].modTick; break;
            default: break;   // the input gate never rises
        }
        if (lauf == 1 || (lauf == 2 && spielt >= 0.5))
        {
            laeuft = true;
            if (tick) { schrittPos += 1; while (schrittPos >= N) schrittPos -= N; }
        }
    }
    const double fl = std::floor(schrittPos);
    // Adding N before the second remainder brings negative positions into range: position -0.5
    // with N = 4 floors to -1 and yields step 3.
    const int index = (((int) std::fmod(fl, (double) N)) + N) % N;
    const bool schrittTick = index != schrittIndex;
    schrittIndex = index;
    schrittWert += (p[iSv1 + index] - schrittWert) * kGlatt;
    q[8] = schrittWert;
    const bool bit = (wahl[iSgate] >> index) & 1;
    // Note-value steps hold the gate for the first 80 % of the step, clocked ones while the clock
    // is high. Position 6.5 with N = 4 is step 2, halfway through, so its gate is open if bit 2 is
    // set.
    q[24] = (laeuft && bit && (r <= 11 ? schrittPos - fl < 0.8 : hoch)) ? 1 : 0;

    // Random sources
    for (int k = 0; k < 2; ++k)
    {
        bool tick = false;
        // Sample and hold: a tick draws a new target and the output glides there. The ticks come
        // from the blocks above, so this has to run after LFOs, buzz modulators and steps.
        switch (std::clamp(wahl[k ? iR2clk : iR1clk], 0, 6))
        {
            case 0: tick = schrittTick; break;
            case 1: tick = lfoTick[0]; break;
            case 2: tick = lfoTick[1]; break;
            case 3: tick = buzze[0].modTick; break;
            case 4: tick = buzze[1].modTick; break;
            case 5: tick = pulsTick; break;
            default: break;
        }
        if (tick) zufallZiel[k] = rauschen();
        zufallWert[k] += (zufallZiel[k] - zufallWert[k]) * kGlatt;
        q[4 + k] = zufallWert[k];
    }
    // Stick
    for (int k = 0; k < 2; ++k)
    {
        const double s = p[iStkx + k], o = p[iStkxo + k];
        // The offset narrows the range as it shifts it: with o = 1 a stick travel of -1..1 becomes
        // 0..1.
        q[6 + k] = (1 - 0.5 * std::fabs(o)) * s + 0.5 * o;
    }
    // Press and wheel
    const double summe = onc[0] + onc[1];
    // A change in the sum of the two onc inputs counts as a new key, which restarts the vibrato
    // fade-in and triggers press modes 2 and 4.
    const bool trigger = summe != letzteRetrigger;
    letzteRetrigger = summe;
    if (trigger) seitRetrigger = 0;
    else seitRetrigger += 1.0 / rate;
    vibPhase += p[iKvs] / rate;
    if (vibPhase >= 1) vibPhase = wickel(vibPhase);
    vibSinus = std::sin(2 * pi * vibPhase);
    const bool unten = gate[7] >= 0.5 || gate[8] >= 0.5;
    const double auf = 1000.0 / (std::max(p[iKpr], 1.0) * rate), ab = 1000.0 / (std::max(p[iKpf], 1.0) * rate);
    // Modes: 0 passes key pressure, 1 rises while a tone gate is held and falls after, 2 runs one
    // rise and fall per trigger, 3 repeats that while held, 4 holds a random value per trigger.
    switch (std::clamp(wahl[iKpm], 0, 4))
    {
        case 0: pressPegel = druck; break;
        case 1: pressPegel = unten ? std::min(1.0, pressPegel + auf) : std::max(0.0, pressPegel - ab); break;
        case 2:
            if (trigger) pressPhase = 1;
            if (pressPhase == 1) { pressPegel += auf; if (pressPegel >= 1) { pressPegel = 1; pressPhase = 2; } }
            else if (pressPhase == 2) { pressPegel -= ab; if (pressPegel <= 0) { pressPegel = 0; pressPhase = 0; } }
            break;
        case 3:
            // A cycle once begun is finished even if the key is let go; only at the bottom is the
            // gate asked again.
            if (pressPhase == 0 && unten) pressPhase = 1;
            if (pressPhase == 1) { pressPegel += auf; if (pressPegel >= 1) { pressPegel = 1; pressPhase = 2; } }
            else if (pressPhase == 2)
            {
                pressPegel -= ab;
                if (pressPegel <= 0) { pressPegel = 0; pressPhase = unten ? 1 : 0; }
            }
            break;
        default:
            if (trigger) pressPegel = rauschen() * 0.5 + 0.5;
            break;
    }
    q[12] = pressPegel;
    q[13] = rad;
}

void VeskKlang::schwarm(int n, double& l, double& r)
{
    // Each swarm owns 14 parameters: five frequencies, mute mask, modulation mask, sag, source,
    // depth, release, hold switch, level and pan.
    Schwarm& s = schwaerme[n];
    const int b = 14 * n;
    const double sag = std::clamp(p[b + 7] + d[13], 0.0, 1.0);
    const int ms = std::clamp(wahl[b + 8], 0, 26);
    const double m = q[ms], a = p[b + 9];
    const double drift = driftM(std::max(p[iDrift], 0.0), [](double x) { return std::pow(x, 1.65); });
    const int mu = wahl[b + 5], mo = wahl[b + 6];
    const int welle = std::clamp(wahl[iSwave + 2 * n], 0, 3);
    const double okt = p[iSwave + 2 * n + 1];
    // Sag lowers the pitch up to one octave; only its upper half also couples the oscillators,
    // with c reaching 0.5.
    const double c = std::max(0.0, sag - 0.5);
    double summeVorher = 0;
    // The coupling uses the previous outputs of all five, and new ones go to neu until the loop
    // ends. Writing them back at once would make the result depend on the loop order.
    for (int k = 0; k < 5; ++k) summeVorher += s.aus[k];
    double summe = 0;
    double neu[5];
    for (int k = 0; k < 5; ++k)
    {
        s.zaehler[k] -= 1;
        if (s.zaehler[k] <= 0)
        {
            s.ziel[k] = rauschen();
            // The next drift target follows after 0.7 to 1.5 s, drawn per oscillator so that they
            // wander independently.
            s.zaehler[k] = ((rauschen() * 0.5 + 0.5) * 0.8 + 0.7) * rate;
        }
        s.drift[k] += (s.ziel[k] - s.drift[k]) * kDrift;
        // Offset in semitones, only for oscillators whose bit is set in mo: full drift adds up to
        // a quarter semitone, full depth with a source at 1 adds 12.
        const double pv = ((mo >> k) & 1) ? drift * 0.25 * s.drift[k] + a * 12 * m : 0.0;
        const double f = p[b + k] * std::exp2(pv / 12 - sag + okt);
        const double u = std::max(1e-7, (1 + c * (summeVorher - s.aus[k]) / 4) * f * (1 / rate));   // a product: the division stalled the swarm
        double v = s.phase[k] + u;
        v = wickel(v);
        s.phase[k] = v;
        // The coupled step may exceed half a cycle, so the width of the edge correction is capped
        // separately.
        const double uu = std::min(u, 0.5);
        double w;
        switch (welle)
        {
            case 0: w = 2 * v - 1 - blep(v, uu); break;
            // The factors 0.5774 and 0.8165 bring square and sine to the RMS of saw and triangle,
            // 1 / sqrt(3).
            case 1: w = ((v < 0.5 ? 1 : -1) + blep(v, uu) - blep(bei(v, 0.5), uu)) * 0.5774; break;
            case 2: w = 4 * std::fabs(v - 0.5) - 1 + 8 * uu * (blamp(bei(v, 0.5), uu) - blamp(v, uu)); break;
            default: w = std::sin(2 * pi * v) * 0.8165; break;
        }
        neu[k] = w;
        // Muted oscillators are left out of the sum only; they keep running and still pull on the
        // others.
        if (!((mu >> k) & 1)) summe += w * 0.25;
    }
    for (int k = 0; k < 5; ++k) s.aus[k] = neu[k];
    // Four ways to open: the hold switch, gate 1..4, the step gate aimed at this swarm or at all
    // four (7), and the matrix.
    const bool offen = an(p[b + 11]) || gate[n + 1] >= 0.5 || (q[24] >= 0.5 && (wahl[iStrig] == n + 1 || wahl[iStrig] == 7))
                    || d[16 + n] > 0.5;
    driftHuelle(s.h, offen, p[iSattk], p[b + 10], s.relM);
    s.lev += (p[b + 12] - s.lev) * kGlatt;
    s.pan += (p[b + 13] - s.pan) * kGlatt;
    s.panM.gib(s.lev * s.h.pegel * summe * std::max(0.0, 1 + d[15]), s.pan, l, r);
    // Bits 0..3 of klingend stand for the swarms, 4 and 5 for the buzzes, 6 and 7 for the tones.
    if (s.h.pegel > 5e-4) klingend |= 1 << n;
}

void VeskKlang::buzz(int n, double& l, double& r)
{
    Buzz& b = buzze[n];
    const int o = n ? 8 : 0;
    const double basis = an(p[61 + o]) ? 164.81377845643496 : 16.351597831287414;
    const double F = an(p[62 + o]) ? b.mod * p[n ? iB2fmd : iBfmd] / 12 : 0.0;
    const auto zwei = [](double x) { return std::exp2(x); };
    // The exponent is split so that the knob part keeps its stored power while only the modulated
    // part is recomputed.
    const double f = basis * b.tonM(p[60 + o] / 12, zwei) * b.oktM(d[10 + n] - F + p[iBwave + 2 * n + 1], zwei);
    // Divided by 96000 because the loop below runs twice per sample; the decimator returns to 48
    // kHz.
    const double u = std::clamp(f / 96000.0, 1e-7, 0.2);
    const int welle = std::clamp(wahl[iBwave + 2 * n], 0, 3);
    const double w = welle == 0 ? 0.475 : 0.5;
    for (int s = 0; s < 2; ++s)
    {
        double v = b.phase + u;
        v = wickel(v);
        b.phase = v;
        const double y = verzerrt(v, w);
        double x;
        switch (welle)
        {
            case 0: x = (y < 0.5 ? 1 : -1) + blep(v, u) - blep(bei(v, w), u); break;
            case 1: x = (2 * y - 1 - blep(v, u)) * 1.7; break;
            case 2: x = (4 * std::fabs(y - 0.5) - 1 + 4 * u * (0.5 / (1 - w) + 0.5 / w) * (blamp(bei(v, w), u) - blamp(v, u))) * 1.7; break;
            default: x = std::sin(2 * pi * y) * 1.41; break;
        }
        b.d.schiebe(x);
    }
    const double ton = b.d.aus();
    const int strig = wahl[iStrig];
    const bool offen = an(p[64 + o]) || gate[5 + n] >= 0.5 || (q[24] >= 0.5 && strig == 5 + n) || d[20 + n] > 0.5;
    driftHuelle(b.h, offen, p[n ? iB2atk : iBatk], p[n ? iB2rel : iBrel], b.relM);
    b.lev += (p[65 + o] - b.lev) * kGlatt;
    // The common pan control spreads the pair, moving the second buzz one way and the first the
    // other.
    const double panZiel = n ? std::clamp(p[iB2pan] + p[iBpan], -1.0, 1.0) : std::clamp(p[iB1pan] - p[iBpan], -1.0, 1.0);
    b.pan += (panZiel - b.pan) * kGlatt;
    const double e = std::clamp(p[n ? iB2noi : iBnoi], 0.0, 1.0);
    // Drawn even when no noise is mixed in: drift, random sources and effects use the same
    // generator, so skipping a draw would change their sequence.
    const double rn = rauschen();
    const double wert = (rn * e * 0.4 + ton * (an(p[63 + o]) ? b.mod : 1.0) * 0.4 * (1 - e)) * b.h.pegel * b.lev
                      * std::max(0.0, 1 + d[15]);
    b.panM.gib(wert, b.pan, l, r);
    if (b.h.pegel > 5e-4) klingend |= 1 << (4 + n);
}

void VeskKlang::ton(int n, double& l, double& r)
{
    Ton& t = toene[n];
    const int o = n ? 8 : 0;
    const double R = std::max(vf[n], 8.0);
    // A glide frequency below 1 Hz means the tone has not sounded yet, so it starts on the key's
    // pitch without gliding.
    if (t.G < 1) t.G = R;
    const double gl = p[iTglide];
    if (gl > 0.001)
    {
        // At the target the factor is 1 whatever the exponent: no power to take.
        if (R != t.G) t.G *= std::pow(R / t.G, t.glM(gl, [](double g) { return 1 - std::exp(-1.0 / (g * g * 3 * rate + 1)); }));
    }
    else t.G = R;
    const double fade = std::clamp(1000 * seitRetrigger / std::max(p[iKvl], 1.0), 0.0, 1.0);
    // The fade-in applies to the key vibrato only; pressure vibrato answers at once.
    const double vib = (fade * p[iKvd] + druck * p[iKvp]) * vibSinus;
    const auto zwei = [](double x) { return std::exp2(x); };
    const double P = t.PM((p[82 + o] + 12 * p[81 + o] + transponierung + 12 * d[n] + vib) / 12, zwei);
    const double X = q[std::clamp(wahl[iTfmsrc], 0, 26)];
    // Exponential mode shifts by up to 3 octaves at full depth, linear mode by up to 500 Hz.
    double f = an(p[iTfmmode]) ? P * t.G * t.fmM(3 * p[83 + o] * X, zwei) : P * t.G + 500 * p[83 + o] * X;
    // Tone 0 has already run, so its output of this same sample modulates tone 1.
    if (n == 1) f *= 1 + 2 * p[iTxmod] * toene[0].o;
    // std::clamp lets NaN through, and a NaN would stay in the phase for good, hence the test for
    // finite values first.
    f = std::clamp(std::isfinite(f) ? f : 0.05, 0.05, 21600.0);
    const double u = std::clamp(f / 96000.0, 1e-7, 0.2);
    const double h = std::clamp(p[80 + o] + 0.5 * d[2 + n], 0.0, 1.0);
    const int welle = std::clamp(wahl[79 + o], 0, 5);
    // Only waves 2 and 3 move the break point; for the others w = 0.5 cancels the skew terms
    // below.
    double w = 0.5;
    if (welle == 2) w = 0.05 + 0.9 * h;
    else if (welle == 3) w = 0.02 + 0.96 * h;
    const bool sync = n == 0 && an(p[iTsync]);
    const double sub = p[iTsub];
    for (int s = 0; s < 2; ++s)
    {
        double v;
        const Ton& t2 = toene[1];
        // Hard sync: phase over step is the part of a substep since tone 1 wrapped, which sets how
        // far this tone has run since its reset. With 0.01 / 0.04 and u = 0.02 the new phase is
        // 0.005.
        if (sync && t2.wrapVorher[s]) v = (t2.phaseNachVorher[s] / t2.incrVorher[s]) * u;
        else v = t.phase + u;
        t.wrap[s] = v >= 1;
        v = wickel(v);
        t.phase = v;
        t.phaseNach[s] = v;
        t.incr[s] = u;
        const double y = verzerrt(v, w);
        const double bw = blamp(bei(v, w), u), bv = blamp(v, u);
        double x;
        switch (welle)
        {
            case 2: x = (y < 0.5 ? 1 : -1) + blep(v, u) - blep(bei(v, w), u); break;
            case 1:
            case 3: x = 2 * y - 1 - blep(v, u) + 2 * u * (0.5 / (1 - w) - 0.5 / w) * (bw - bv); break;
            case 0: x = 4 * std::fabs(y - 0.5) - 1 + 4 * u * (0.5 / (1 - w) + 0.5 / w) * (bw - bv); break;
            case 4: x = h * (4 * std::fabs(v - 0.5) - 1 + 8 * u * (blamp(bei(v, 0.5), u) - bv)) + (1 - h) * std::sin(2 * pi * v); break;
            default: x = std::sin(2 * pi * y) + 2 * pi * u * (0.5 / w - 0.5 / (1 - w)) * (bv - bw); break;
        }
        // The sub square has its own phase at half the step, one octave down, and is not reset by
        // sync.
        double sp = t.sub + u / 2;
        sp = wickel(sp);
        t.sub = sp;
        const double sq = (sp < 0.5 ? 1 : -1) + blep(sp, u / 2) - blep(bei(sp, 0.5), u / 2);
        t.d.schiebe(x + 0.7 * sub * sq);
    }
    if (n == 1)
        for (int s = 0; s < 2; ++s) { t.wrapVorher[s] = t.wrap[s]; t.phaseNachVorher[s] = t.phaseNach[s]; t.incrVorher[s] = t.incr[s]; }
    t.o = t.d.aus() / (1 + 0.5 * sub);

    const bool offen = an(p[84 + o]) || gate[7 + n] >= 0.5;
    Huelle& e = t.h;
    // A changed onc restarts the attack while the gate stays open, so tied keys can retrigger.
    if ((offen && !e.vorher) || (offen && onc[n] != t.letzteOnc)) e.stufe = 1;
    t.letzteOnc = onc[n];
    if (!offen && (e.stufe == 1 || e.stufe == 2)) e.stufe = 3;
    e.vorher = offen;
    const double A = p[n ? iT2att : iTatt], D = p[n ? iT2att + 1 : iTdec], S = std::clamp(p[n ? iT2att + 2 : iTsus], 0.0, 1.0),
                 Rl = p[n ? iT2att + 3 : iTrel];
    if (an(p[iTloop]) && (e.stufe == 1 || e.stufe == 2))
    {
        // Loop length in ms: sustain shortens attack and decay to as little as a quarter, and
        // 29.08 ms is added. A = 100, D = 400, S = 0 gives 529.08 ms.
        const double T = (A + D) * (1 - 0.75 * S) + 29.08;
        t.loop += 1000.0 / (T * rate);
        t.loop = wickel(t.loop);
        const double a = A * (1 - 0.75 * S) / T;
        const double g = t.loop < a ? t.loop / a : std::exp(-4 * (t.loop - a) * T / std::max(D * (1 - 0.75 * S), 0.01));
        e.pegel = S + (1 - S) * g;
        // Staying in stage 1 lets the normal attack take over from the present level when looping
        // is switched off.
        e.stufe = 1;
    }
    else if (e.stufe == 1)
    {
        e.pegel += 1000.0 / (std::max(A, 0.1) * rate);
        if (e.pegel >= 1) { e.pegel = 1; e.stufe = 2; }
    }
    else if (e.stufe == 2) e.pegel += (S - e.pegel) * t.decM(D, [](double ms) { return 1 - std::exp(-4000.0 / (std::max(ms, 0.1) * rate)); });
    else if (e.stufe == 3)
    {
        e.pegel *= t.relM(Rl, [](double ms) { return std::exp(-4000.0 / (std::max(ms, 0.1) * rate)); });
        if (e.pegel < 1e-4) { e.pegel = 0; e.stufe = 0; }
    }
    t.lev += (p[85 + o] - t.lev) * kGlatt;
    t.pan += (p[86 + o] - t.pan) * kGlatt;
    t.panM.gib(vg[n] * e.pegel * t.o * t.lev * std::max(0.0, 1 + d[15]), t.pan, l, r);
    q[14 + n] = e.pegel * t.o;
    if (e.pegel > 5e-4) klingend |= 1 << (6 + n);
}

double VeskKlang::filter(int seite, double ein)
{
    // Cutoffs are in octaves (log2 of Hz), so a target value of 1 moves them by 4 octaves. Linked,
    // the right filter follows the left one's modulation too.
    double c = seite ? cutR + 4 * d[5] + (an(p[iFlink]) ? 4 * d[4] : 0.0) : cutL + 4 * d[4];
    if (seite == 0) filterPos = c;
    const double g = filterGM[seite](c, [](double x) { return std::tan(pi * std::clamp(std::exp2(x), 20.0, 20000.0) / rate); });
    const double res = std::clamp((seite ? resR : resL) + 0.5 * d[6], 0.0, 1.0);
    // Damping falls from 0.71 to -0.03. Below zero the filter oscillates by itself, and the tanh
    // on the state s keeps that bounded.
    const double dm = (1 - res) * 0.74 - 0.03;
    double& s = filterZ[seite][0];
    double& t = filterZ[seite][1];
    // Solves the feedback loop of the trapezoidal state-variable filter for the current sample, so
    // no unit delay detunes it at high cutoffs.
    const double hp = (ein - (2 * dm + g) * s - t) / (1 + 2 * dm * g + g * g);
    const double qv = g * hp;
    const double b = s + qv;
    s = std::tanh(b + qv);
    const double lp = g * b + t;
    t = g * b + lp;
    // The band output is scaled by the damping to tame the resonance peak; the floor of 0.1 keeps
    // it audible when damping nears zero.
    return an(p[seite ? iFrm : iFlm]) ? 2 * std::max(dm, 0.1) * b : lp;
}

void VeskKlang::blockBeginn()
{
    for (int i = 0; i < parameter; ++i) wahl[i] = rund(p[i]);
}

void VeskKlang::ruhe()
{
    for (auto& f : filterZ) f[0] = f[1] = 0;
    // The stored F belongs to the old drive input, so it is invalidated together with it. Phases,
    // envelopes and smoothed controls are kept.
    for (int k = 0; k < 2; ++k) { driveVorher[k] = dcEin[k] = dcAus[k] = 0; driveFGut[k] = false; effekt[k].neustart(); }
    for (auto& t : toene) t.o = 0;
    for (auto& s : schwaerme) for (double& a : s.aus) a = 0;
}

void VeskKlang::sample(double& links, double& rechts)
{
    if (erstes)
    {
        erstes = false;
        // On the first sample the smoothed values jump to their targets instead of gliding up from
        // their initial state.
        cutL = std::log2(std::max(20.0, p[iFlf]));
        cutR = std::log2(std::max(20.0, p[iFrf]));
        resL = p[iFlr]; resR = p[iFrr]; gainDb = p[iGain]; drGain = p[iDrgain]; dirt = p[iDrdirt];
        mix = p[iFxmix]; fxLev = p[iFxlev]; light = p[iLight];
        for (int k = 0; k < 3; ++k) fxP[k] = std::clamp(p[iFxp1 + k], 0.0, 1.0);
        // A count of 1 makes each oscillator draw a drift target on this very sample.
        for (auto& s : schwaerme) for (double& z : s.zaehler) z = 1;
    }
    const auto log2Hz = [](double hz) { return std::log2(std::max(20.0, hz)); };
    cutL += (cutLM(p[iFlf], log2Hz) - cutL) * kGlatt;
    cutR += (cutRM(p[iFrf], log2Hz) - cutR) * kGlatt;
    resL += (p[iFlr] - resL) * kGlatt;
    resR += (p[iFrr] - resR) * kGlatt;
    gainDb += (p[iGain] - gainDb) * kGlatt;
    drGain += (p[iDrgain] - drGain) * kGlatt;
    dirt += (p[iDrdirt] - dirt) * kGlatt;
    mix += (p[iFxmix] - mix) * kGlatt;
    fxLev += (p[iFxlev] - fxLev) * kGlatt;
    light += (p[iLight] - light) * kGlatt;
    // Has to be saved before the targets are cleared, as quellen reads it ahead of the new matrix
    // sums.
    vorherBuzzRate = d[12];
    // Only the matrix writes the sums, so only its last targets need clearing.
    for (int m = 0; m < dZiele; ++m) d[dZiel[m]] = 0;
    dZiele = 0;

    quellen();
    for (int m = 0; m < 6; ++m)
    {
        const int src = std::clamp(wahl[iM1 + 3 * m], 0, 26);
        if (src <= 0) continue;
        const int ziel = std::clamp(wahl[iM1 + 3 * m + 1], 0, 21);
        // Slots with the same target add up. The target is noted per slot, and clearing one twice
        // does no harm.
        d[ziel] += p[iM1 + 3 * m + 2] * q[src];
        dZiel[dZiele++] = ziel;
    }
    for (int k = 0; k < 3; ++k) fxP[k] += (std::clamp(p[iFxp1 + k] + d[7 + k], 0.0, 1.0) - fxP[k]) * kGlatt;

    klingend = 0;
    double l = 0, r = 0;
    for (int n = 0; n < 4; ++n) schwarm(n, l, r);
    for (int n = 0; n < 2; ++n) buzz(n, l, r);
    for (int n = 0; n < 2; ++n) ton(n, l, r);
    // Written after the matrix has run, so the matrix sees this envelope one sample late, like the
    // others.
    q[11] = toene[0].h.pegel;

    // Filters, then drive.
    double y[2] = {filter(0, l), filter(1, r)};
    const double a = std::clamp(drGain + d[14], 0.0, 1.0);
    // The driven share fades in over the first eighth of the range: a = 0.0625 gives half of dirt.
    const double m = dirt * std::clamp(8 * a, 0.0, 1.0);
    const double G = 9.5 * a + 0.5;
    // F is log(cosh(u)), the antiderivative of tanh, written so that large inputs do not overflow
    // the exponential.
    auto F = [](double u) { const double b = std::fabs(u); return std::log(std::exp(-2 * b) + 1) + b - std::log(2.0); };
    const double tanhG = driveM(G, [](double x) { return std::tanh(x); });
    for (int k = 0; k < 2; ++k)
    {
        // The bias of 0.25 makes the curve asymmetric; its resting value tanh(0.25) is subtracted
        // again below.
        const double v = G * y[k] + 0.25, pv = driveVorher[k];
        double z;
        // For nearly equal inputs the difference quotient would lose its digits, so tanh at the
        // midpoint replaces it. F is not computed here, hence the cleared flag.
        if (std::fabs(v - pv) < 1e-4)
        {
            z = std::tanh((v + pv) / 2);
            driveFGut[k] = false;
        }
        else
        {
            // F of the previous input was taken one sample ago.
            const double Fv = F(v), Fp = driveFGut[k] ? driveF[k] : F(pv);
            // Averages tanh between the two inputs, which reduces aliasing without oversampling.
            z = (Fv - Fp) / (v - pv);
            driveF[k] = Fv;
            driveFGut[k] = true;
        }
        driveVorher[k] = v;
        y[k] = m * (z - std::tanh(0.25)) / std::max(0.3, tanhG) + (1 - m) * y[k];
    }

    // Effects, then DC blocking, gain and the soft limiter.
    const int prog[2] = {std::clamp(wahl[iFxl], 0, 51), std::clamp(wahl[iFxr], 0, 51)};
    double aus[2];
    const double verst = gainM(gainDb, [](double db) { return std::pow(10.0, db / 20); });
    for (int k = 0; k < 2; ++k)
    {
        const double e = effekt[k].verarbeite(y[k], prog[k], fxP, fxLev, mix, rauschen);
        const double w = e - dcEin[k] + dcPol * dcAus[k];
        dcEin[k] = e;
        // A non-finite result is stored as 0 so that the feedback does not carry it on.
        dcAus[k] = std::isfinite(w) ? w : 0.0;
        double v = dcAus[k] * verst;
        const double b = std::fabs(v);
        // Unchanged up to 0.6, then bent with matching slope towards 0.8913, about -1 dB. An input
        // of 1 comes out near 0.856.
        if (b > 0.6) v = std::copysign(0.6 + 0.2913 * std::tanh((b - 0.6) / 0.2913), v);
        aus[k] = v;
    }
    links = aus[0];
    rechts = aus[1];
}

} // namespace vyxquib
