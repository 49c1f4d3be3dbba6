/*
 * Turns parameters and voice inputs into one stereo sample per call of schritt, at a fixed 48 kHz.
 * Each call smooths the parameters, refreshes the slow control values every 32 samples, then runs
 * voices, oscillators, filters and effects in that order. The stages hand data on through the bahn
 * arrays, where lane k belongs to voice k and a silent voice's lane is held at zero input. Voice
 * control has a scalar route and a lane route that work on the same state and can alternate from
 * sample to sample. initialisieren has to run before the first schritt.
 */
#include "SefiroKlang.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

namespace vyxquib
{
// Parameters are read by index, so a list that shifts one of these four positions stops the build
// here instead of quietly reading the wrong values.
static_assert(sk::octave == 82 && sk::glide == 77 && sk::rvamt == 63 && sk::lrate == 50);

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double zweiPi = 2 * pi;

// Smoothed parameters, in the order they are smoothed.
enum Glatt { gCut, gReso, gOsc, gColor, gSub, gNoise, gFold, gPd, gSpread, gRvAmt, gRvMix, gDrAmt, gDrMix, gFxCol, gGain, gDruck };
// Entry i feeds glatt[i], so the order must follow Glatt. There are 15 entries for 16 smoothed
// values because gDruck comes from druck, and gCut holds the log2 of its source rather than the
// frequency itself.
const int glattQuelle[15] = {sk::cutoff, sk::reso, sk::osclev, sk::color, sk::sublev, sk::pnoise, sk::wfold, sk::pd,
                             sk::spread, sk::rvamt, sk::rvmix, sk::dramt, sk::drmix, sk::fxcol, sk::gain};

// One-pole steps of the form 1 - exp(-1/n) close all but 1/e of the gap in n samples. At 48 kHz,
// 240 samples are 5 ms, 14400 are 300 ms and 576 are 12 ms.
const double a5ms = 1 - std::exp(-1.0 / 240);
const double aWow = 1 - std::exp(-1.0 / 14400);
const double aFlutter = 1 - std::exp(-1.0 / 576);
// The k constants are per-sample decay factors, not steps: 5760 samples give a fall to 1/e in 120
// ms here, and the 1920 samples of kStoss give 40 ms.
const double kFunke = std::exp(-1.0 / 5760);
const double aAsche = 1 - std::exp(-1.0 / 12000);
const double kStoss = std::exp(-1.0 / 1920);
const double sigma = 48000.0 / 29761.0;
const double gTilt = std::tan(pi * 800 / 48000);
// Pole of the DC blocker in effekte, about 0.9974, which puts its corner near 20 Hz.
const double dcR = 1 - zweiPi * 20 / 48000;
const double gHallTilt = std::tan(pi * 1500 / 48000);
const double aKreuz = 1 - std::exp(-zweiPi * 10000 / 48000);
const double log2Von20 = std::log2(20.0);
const double log2Von1000 = std::log2(1000.0);
// 0.0038222 is 1/261.63, so adding this to a log2 frequency gives octaves above about 261.6 Hz. A
// pitch of 523.25 Hz comes out as 1.
const double log2Spur = std::log2(0.0038222);
// The drive adds a bias of 0.25 before its tanh; taking this value off again makes silence in give
// silence out.
const double tanhViertel = std::tanh(0.25);
const double log2Ref32 = std::log2(32.703);
const double log2Ref261 = std::log2(261.6256);

// tanh without a library call: the library's tanh (or exp) is several times slower, and the
// absolute error stays near 1e-16.
inline double tanhS(double x) { return Naeherung::tanh(x); }

// sin(2 pi phase) for any phase, by a polynomial on a quarter wave (error below 1e-9); the
// fold to the quarter wave is a choice, not a branch, so loops over voices stay vectorised.
VYX_INLINE double sinZweiPi(double phase)
{
    const double r0 = phase - std::floor(phase + 0.5);   // -0.5 .. 0.5
    // Phase 0.7 gives r0 = -0.3, which mirrors to r = -0.2; the sine of both is -0.951. Keeping r
    // within a quarter turn is what lets so short a polynomial stay accurate.
    const double r = r0 > 0.25 ? 0.5 - r0 : (r0 < -0.25 ? -0.5 - r0 : r0);
    const double x = r * zweiPi, x2 = x * x;
    return x * (1 + x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 + x2 * (-1.0 / 39916800 + x2 * (1.0 / 6227020800.0)))))));
}

inline double klemme(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Reflects any value into 0..1 with period 2, so modulation past an end turns back instead of
// sticking there: 1.3 gives 0.7, -0.2 gives 0.2, and 0..1 passes unchanged.
inline double fold2(double x)
{
    const double y = x - 2 * std::floor(x / 2);
    return y <= 1 ? y : 2 - y;
}

// Reflects with period 4 into -1..1, shifted by one. Callers therefore pass value + 1: a value of
// 0.5 comes back as 0.5, while 1.5 enters as 2.5 and folds to 0.5.
inline double fold4(double x)
{
    const double y = x - 4 * std::floor(x / 4);
    return (y <= 2 ? y : 4 - y) - 1;
}

// Antiderivative of tanh, ln(cosh v), written with |v| and a decaying exponential so that large
// inputs don't overflow as cosh would. At v = 0 it is 0, which matches a zeroed antriebF and
// antriebU.
inline double adaaF(double v)
{
    const double a = std::fabs(v);
    return std::log1p(Naeherung::expNegativ(-2 * a)) + a - 0.6931471805599453;
}

// Delay lines: sizes and their offsets in the reverb memory. Each line is preceded by a copy of
// its last samples, as many as its longest read reaches back (the modulated all-passes' reach
// allows for the widest modulation), so a read never wraps: the write also fills the copy.
constexpr int linienGroesse[12] = {1031, 804, 2572, 1909, 4476, 29053, 11808, 24288, 6010, 27519, 17372, 20668};
// A delay or tap in effekte that exceeds its entry here would read into the end of the line
// before. Changing an entry also changes the total that hallGroesse must equal.
constexpr int linienVorlauf[12] = {142, 107, 379, 277, 700, 4453, 1800, 3720, 940, 4217, 2656, 3163};
struct Linien
{
    int anfang[12];
    constexpr Linien() : anfang()
    {
        int a = 0;
        for (int i = 0; i < 12; ++i)
        {
            a += linienVorlauf[i];
            anfang[i] = a;
            a += linienGroesse[i];
        }
    }
};
constexpr Linien linien;
static_assert(linien.anfang[11] + linienGroesse[11] == SefiroKlang::hallGroesse);

// The values index linienGroesse, linienVorlauf, kopf and schreib, so names and tables must keep
// the same order.
enum Linie { dif1, dif2, dif3, dif4, apL, delL1, ap2L, delL2, apR, delR1, ap2R, delR2 };

// Lengths in quarter notes, nine to a row: straight, dotted (3/32 is 1.5 times 1/16) and triplet
// (1/24 is two thirds of 1/16).
const double notenTabelle[27] = {1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1, 2, 4, 8, 16,
                                 3.0 / 32, 3.0 / 16, 3.0 / 8, 3.0 / 4, 3.0 / 2, 3, 6, 12, 24,
                                 1.0 / 24, 1.0 / 12, 1.0 / 6, 1.0 / 3, 2.0 / 3, 4.0 / 3, 8.0 / 3, 16.0 / 3, 32.0 / 3};
} // namespace

// Puts the whole object into its starting state. Parameters and inputs held in it are wiped too,
// so they have to be set again before the next schritt.
void SefiroKlang::initialisieren()
{
    // The raw wipe also clears ersterFertig, which makes the next schritt run ersterSchritt. It
    // suits plain data alone: a virtual table or an owning member would not survive it.
    std::memset((void*) this, 0, sizeof(*this));
    tempo = 120;
    for (auto& e : eingang)
    {
        e = SefiroStimmeEingang{};
        e.anschlag = 1;
    }
    // A fixed seed makes the random sequence repeat exactly after each initialisation.
    zufall = 1;
    // NaN compares unequal to everything, so the first lookup in each cache computes its value. A
    // zero key would instead match an input of 0 and hand out the wiped result.
    for (auto& reihe : merkStimme)
        for (auto& m : reihe) m.ein = std::numeric_limits<double>::quiet_NaN();
    for (auto& m : merkGlobal) m.ein = std::numeric_limits<double>::quiet_NaN();
    for (auto& m : merkBahn)
        for (double& e : m.ein) e = std::numeric_limits<double>::quiet_NaN();
}

// Advances the shared random sequence by one. Dividing a 32-bit state by 2^31 gives 0 up to just
// under 2, centred on 1, which is why callers subtract 1 or scale with that in mind. The number
// and order of calls is part of the sound.
double SefiroKlang::ziehen()
{
    zufall = zufall * 1664525u + 1013904223u;
    return zufall * (1.0 / 2147483648.0);
}

// Starts the smoothed values at their targets, so the first note doesn't sweep in from zero. It
// runs inside the first schritt because the parameters are set only after initialisieren.
void SefiroKlang::ersterSchritt()
{
    ersterFertig = 1;
    // schritt adds 1 right after this and reaches 32, so steuerArbeit runs within the very first
    // sample.
    steuerZaehler = 31;
    for (int i = 0; i < 15; ++i) glatt[i] = param[glattQuelle[i]];
    glatt[gCut] = std::log2(std::max(param[sk::cutoff], 20.0));
    glatt[gDruck] = druck;
    const int zeitQuelle[6] = {sk::aatt, sk::adec, sk::arel, sk::matt, sk::mdec, sk::mrel};
    for (int i = 0; i < 6; ++i) zeiten[i] = param[zeitQuelle[i]];
    lfoHz = 1;
    // iv holds semitones per voice, used when negative atpitch lets pressure pull the voices
    // apart. sv is each voice's side in the stereo spread; voice 0 has no side and gets a term of
    // its own in the position formula.
    const double iv[5] = {12, 7, 0, -12, 4}, sv[5] = {0, -1, 1, -1, 1};
    for (int k = 0; k < 5; ++k)
    {
        intervall[k] = iv[k];
        spreizVorzeichen[k] = sv[k];
        SefiroStimme& s = st[k];
        // The five LFOs start a fifth of a cycle apart, so the voices don't move in step.
        sLfo[k] = 0.2 * k;
        // A counter of 1 reaches 0 at its first decrement, so each wobble draws its first target
        // as soon as it is used.
        s.wowZaehl = s.flutterZaehl = s.funkeZaehl = s.stossZaehl = s.ascheZaehl = 1;
        sStreu[0][k] = sStreu[1][k] = sStreu[2][k] = 1;
    }
    // steuerArbeit searches this table later in the same sample, so it must be filled here.
    std::memcpy(notenlaengen, notenTabelle, sizeof(notenlaengen));
}

// Finds the note length closest to ms as a ratio, not as a difference. With a 500 ms quarter, 300
// ms lies 0.182 from 250 and 0.105 from 333.3 in natural log, so the triplet 333.3 wins. On a tie
// the earlier entry stays.
double SefiroKlang::naechsteNotenlaenge(double ms, double viertel) const
{
    // With ms = 0 every distance is infinite and nothing beats the start value, so the result is
    // the table's first entry, a sixteenth of a quarter.
    double best = viertel * notenlaengen[0], abst = 1e300;
    for (double l : notenlaengen)
    {
        const double kand = viertel * l;
        const double d = std::fabs(std::log(ms / kand));
        if (d < abst)
        {
            abst = d;
            best = kand;
        }
    }
    return best;
}

// Control work too costly for each sample: powers and the table search. It runs every 32 samples,
// about 0.67 ms, so envelope times and LFO rate react with that grain.
void SefiroKlang::steuerArbeit()
{
    // Milliseconds per quarter. The floor of 20 BPM keeps a stopped or zero tempo from dividing by
    // zero and caps a quarter at 3000 ms.
    const double viertel = 60000.0 / std::max(tempo, 20.0);
    const int zeitQuelle[6] = {sk::aatt, sk::adec, sk::arel, sk::matt, sk::mdec, sk::mrel};
    const bool takt = param[sk::eclk] > 0.5;
    for (int i = 0; i < 6; ++i)
    {
        zeiten[i] = param[zeitQuelle[i]];
        if (takt) zeiten[i] = naechsteNotenlaenge(zeiten[i], viertel);
    }
    const double lr = param[sk::lrate];
    // Exponential control: in the low range lr = 0 gives 0.064 Hz, 0.5 gives 0.554 Hz and 1 gives
    // 4.8 Hz, so equal knob travel means an equal ratio.
    double rate = param[sk::lrange] < 0.5 ? 0.064 * std::pow(4.8 / 0.064, lr) : 1.02 * std::pow(65.4 / 1.02, lr);
    // The table holds lengths, so the rate is turned into a period, matched there, and turned
    // back.
    if (param[sk::lclk] > 0.5) rate = 1000.0 / naechsteNotenlaenge(1000.0 / rate, viertel);
    lfoHz = rate;
}

// Produces one sample and counts the sounding voices in klingend. The effects run even when that
// count is 0, which lets the reverb tail ring out after the last note.
void SefiroKlang::schritt(double& links, double& rechts, int& klingend)
{
    if (ersterFertig == 0) ersterSchritt();
    // The loop over the other parameters starts at 1 because the cutoff is smoothed separately;
    // another position for gCut would smooth the wrong value twice.
    static_assert(gCut == 0);
    // Smoothing log2 of the cutoff makes a sweep move evenly in pitch. The cache spares the log2
    // while the parameter rests.
    const double cutZiel = merkGlobal[mCutZiel](param[sk::cutoff], [](double c) { return std::log2(std::max(c, 20.0)); });
    glatt[gCut] += (cutZiel - glatt[gCut]) * a5ms;
    for (int i = 1; i < 15; ++i) glatt[i] += (param[glattQuelle[i]] - glatt[i]) * a5ms;
    glatt[gDruck] += (druck - glatt[gDruck]) * a5ms;

    steuerZaehler += 1;
    if (steuerZaehler >= 32)
    {
        steuerZaehler = 0;
        steuerArbeit();
    }

    // Start values outside the LFO's range, so the first voice replaces both.
    double l = 0, r = 0, lfoMax = -2, lfoMin = 2;
    klingend = 0;
    // Decides the route in stimmenRechnen, so it has to be set before that call.
    wobbel = param[sk::drift] > 0 || param[sk::wow] > 0 || param[sk::flutter] > 0 || param[sk::spark] > 0 || param[sk::ash] > 0;
    stimmenRechnen(klingend, lfoMax, lfoMin);
    oszillatorBahnen();
    filterBahnen(l, r);
    effekte(l, r, lfoMax, lfoMin);
    links = l;
    rechts = r;
}

namespace
{
// An envelope's times (attack, decay, release in ms) are its three times scaled by its three
// factors and the key-tracking factor w; each is formed only in the stage that uses it.
struct Huelle
{
    const double* zeit;
    double faktor[3];
    double S;
    bool schleife;
    double w;
    SefiroMerker* dec;
    SefiroMerker* rel;
    double A() const { return zeit[0] * faktor[0] * w; }
    double D() const { return zeit[1] * faktor[1] * w; }
    double R() const { return zeit[2] * faktor[2] * w; }
};
// Per-sample factor for a stage of t ms: after t ms, e^-4 or about 1.8 % of the distance is left.
// For 100 ms the factor is 0.999167 over 4800 samples. The 0.1 ms floor avoids a division by zero.
inline double stufenKoeff(double t) { return std::exp(-4000.0 / (std::max(t, 0.1) * 48000.0)); }

// One envelope sample: stage (0 idle, 1 attack/loop, 2 decay/sustain, 3 release).
VYX_INLINE void huelleSchritt(double& stufe, double& v, double& phi, const Huelle& h, double tor)
{
    const int stufeJetzt = (int) stufe;
    if (stufeJetzt == 1 || stufeJetzt == 2)
    {
        // There is no return here: control drops to the release branch below, so the level already
        // falls in the sample in which the gate closes.
        if (tor < 0.5) stufe = 3;
        else if (h.schleife)
        {
            const double A = h.A(), D = h.D();
            const double e = 1 - 0.75 * h.S;
            // The cycle's period in ms. With S = 0, A = 10, D = 100 and w = 1 it is 139.08 ms: the
            // rise takes the first 7.2 % and the fall is down to 0.006 when the phase wraps. The
            // added 29.08 * w keeps the period above zero.
            const double P = (A + D) * e + 29.08 * h.w;
            phi += 1000.0 / (P * 48000.0);
            if (phi >= 1) phi -= 1;
            const double alpha = A * e / P;
            const double form = phi < alpha ? phi / alpha : std::exp(-4 * (phi - alpha) * P / std::max(D * e, 0.01));
            v = (1 - h.S) * form + h.S;
            // Looping counts as stage 1, so switching the loop off in mid-note continues as a
            // plain attack from the present level.
            stufe = 1;
            return;
        }
        else if (stufeJetzt == 1)
        {
            // Linear rise, 1/480 per sample for 10 ms. It starts from the level v already has, so
            // a retriggered voice climbs on without a drop to zero.
            v += 1000.0 / (std::max(h.A(), 0.1) * 48000.0);
            if (v >= 1)
            {
                v = 1;
                stufe = 2;
            }
            return;
        }
        else
        {
            v += (1 - (*h.dec)(h.D(), stufenKoeff)) * (h.S - v);
            return;
        }
    }
    if (stufe == 3)
    {
        v *= (*h.rel)(h.R(), stufenKoeff);
        // The release approaches zero without reaching it, so it is cut at 0.0001. From full level
        // that takes about 2.3 times R. Stage 0 is what the rest of the code reads as a silent
        // voice.
        if (v < 0.0001)
        {
            v = 0;
            stufe = 0;
        }
    }
}
} // namespace

// Takes a voice out of the output sum, and clears its filter, tilt, pink noise and folder memory
// once, in the sample it falls silent. The filter lanes keep running with zero input and rely on
// this. Oscillator phases are left as they are.
VYX_INLINE void SefiroKlang::stimmeVerstummt(int k)
{
    bahnAn[k] = false;
    SefiroStimme& s = st[k];
    if (s.aktiv != 0)
    {
        s.aktiv = 0;
        for (auto& zeile : fZ) zeile[k] = 0;
        oTilt[k] = 0;
        s.faltVor = 0;
        oPink[0][k] = oPink[1][k] = oPink[2][k] = 0;
    }
}

// Scalar route for one voice: glide, note start, envelopes, LFO, pan, wobble and cutoff, ending in
// the bahn inputs for the oscillator and filter passes. stimmenBahnen mirrors the arithmetic for
// the common case, so a change in either belongs in both.
VYX_INLINE void SefiroKlang::stimmeRechnen(int k, int& klingend, double& lfoMax, double& lfoMin)
{
    SefiroStimme& s = st[k];
    const SefiroStimmeEingang& ein = eingang[k];
    const double* p = param;
    SefiroMerker* mk = merkStimme[k];
    auto exp2f = [](double a) { return Naeherung::exp2(a); };

    // 1. Glide.
    if (ein.frequenz > 0)
    {
        const double ziel = mk[mTonZiel](ein.frequenz, [](double f) { return std::log2(std::max(f, 1.0)); });
        // An idle voice takes its pitch at once, and so does one whose sTon is below 1, as after
        // initialisation. Only a voice that is still sounding glides.
        if (sAStufe[k] == 0 || sTon[k] < 1) sTon[k] = ziel;
        else
        {
            // After g ms about 5 % (e^-3) of the interval is left. Times up to 0.5 ms jump
            // straight to the target.
            const double c = mk[mGleit](ein.gleitMs, [](double g) { return g <= 0.5 ? 1.0 : 1 - std::exp(-3000.0 / (g * 48000.0)); });
            sTon[k] += (ziel - sTon[k]) * c;
        }
    }
    // 2. Note start.
    if (ein.zaehler != s.letzterZaehler)
    {
        s.letzterZaehler = ein.zaehler;
        // This must follow the glide step, which reads stage 0 to tell a fresh note from a tied
        // one. Set earlier, each new note would slide in from the voice's old pitch.
        sAStufe[k] = sMStufe[k] = 1;
        s.aSchleife = s.mSchleife = 0;
        s.driftWert = ziehenS();
        // All three numbers are drawn even if scatter is 0 or a time is exempt, so these settings
        // don't shift the random sequence for later draws.
        const double ua = ziehen(), ud = ziehen(), ur = ziehen();
        const double sc = p[sk::scatter];
        // Full scatter ranges from 1/8 to almost 8 times the set time; a draw of 1.5 at scatter
        // 0.5 gives 2^0.75 = 1.68. A very short attack before a longer decay stays exact, and the
        // next line does the same for the decay.
        sStreu[0][k] = (p[sk::aatt] <= 2 && p[sk::adec] > 3) ? 1 : std::exp2((ua - 1) * 3 * sc);
        sStreu[1][k] = (p[sk::adec] <= 3 && p[sk::aatt] > 2) ? 1 : std::exp2((ud - 1) * 3 * sc);
        sStreu[2][k] = p[sk::arel] >= 3000000 ? 1 : std::exp2((ur - 1) * 3 * sc);
    }
    // 3. Voice pitch.
    const double x = p[sk::v1oct + k] + 7.0 / 12.0 * p[sk::v1fifth + k] + sTon[k] + p[sk::octave];
    const double f = mk[mF](x, exp2f);
    // 4./5. Envelopes.
    {
        const bool schl = p[sk::aloop] > 0.5;
        // Key tracking of the times: at full tracking a note one octave above the reference has w
        // = 0.5 and runs twice as fast. A looping envelope is referred to a pitch three octaves
        // lower.
        const double w = mk[mWa](-p[sk::aktrk] * (x - (schl ? log2Ref32 : log2Ref261)), exp2f);
        Huelle h{zeiten, {sStreu[0][k], sStreu[1][k], sStreu[2][k]}, p[sk::asus], schl, w, &mk[mADec], &mk[mARel]};
        huelleSchritt(sAStufe[k], sAPegel[k], s.aSchleife, h, ein.tor);
    }
    {
        const bool schl = p[sk::mloop] > 0.5;
        const double w = mk[mWm](-p[sk::mktrk] * (x - (schl ? log2Ref32 : log2Ref261)), exp2f);
        Huelle h{zeiten + 3, {1, 1, 1}, p[sk::msus], schl, w, &mk[mMDec], &mk[mMRel]};
        huelleSchritt(sMStufe[k], sMPegel[k], s.mSchleife, h, ein.tor);
    }
    const double m = sMPegel[k];
    const double druckG = glatt[gDruck];
    // 6. LFO.
    const double rate = std::min(lfoHz * mk[mLfo](p[sk::lktrk] * (x + log2Spur) + 2 * (m * p[sk::mlfo] + druckG * p[sk::atlfo]), exp2f), 21600.0);
    const double vorher = sLfo[k];
    sLfo[k] += rate / 48000.0;
    bool gewickelt = false;
    if (sLfo[k] >= 1)
    {
        sLfo[k] -= 1;
        gewickelt = true;
    }
    double lfo;
    const int form = (int) std::floor(p[sk::lshape] + 0.5);
    switch (form)
    {
        case 0: lfo = sinZweiPi(sLfo[k]); break;
        case 1: lfo = 2 * sLfo[k] - 1; break;
        case 2: lfo = 1 - 2 * sLfo[k]; break;
        case 3: lfo = sLfo[k] < 0.5 ? 1 : -1; break;
        // Random wander: a new target at each wrap and half cycle, approached so that about e^-4
        // of the distance is left after half a cycle. It draws from the shared sequence, which is
        // why this shape stays off the lane route.
        default:
            if (gewickelt || (vorher < 0.5 && sLfo[k] >= 0.5)) s.wanderZiel = ziehenS();
            s.wander += (s.wanderZiel - s.wander) * (1 - Naeherung::expNegativ(-8 * rate / 48000.0));
            lfo = s.wander;
            break;
    }
    // 7. Stereo position.
    const double sp = fold4(glatt[gSpread] + m * p[sk::mspr] + 1);
    const double pos = fold4(sp * spreizVorzeichen[k] + lfo * p[sk::lspr] + (k == 0 ? 0.5 * m * p[sk::mspr] : 0) + 1);
    const double theta = (pos + 1) / 8;   // the pan angle (pos + 1) * pi / 4 in turns
    // Equal-power pan: pos -1 gives left 1 and right 0, pos 0 gives 0.707 on both, pos 1 gives
    // left 0 and right 1. The left gain is a cosine, taken as the sine a quarter turn on.
    const double panL = mk[mPanC](theta, [](double t) { return Naeherung::sinZweiPi(t + 0.25); });
    const double panR = mk[mPanS](theta, [](double t) { return Naeherung::sinZweiPi(t); });
    // 8. LFO extremes.
    lfoMax = std::max(lfoMax, lfo);
    lfoMin = std::min(lfoMin, lfo);
    // 9. Silent voice.
    if (sAStufe[k] == 0)
    {
        // Zero input and zero g keep this filter lane at rest, and bahnTon 0 freezes the
        // oscillator state.
        bahnX[k] = bahnG[k] = 0;
        bahnTon[k] = 0;
        // The level follows its parameter directly while silent, so the next note starts at the
        // right volume instead of sliding there.
        sPegel[k] = p[sk::v1lev + k];
        stimmeVerstummt(k);
        return;
    }
    s.aktiv = 1;

    // Sounding path. 1. Wobble (most sounds use none).
    double cent = 0, stossMenge = 0, cutVersatz = 0, pegelFaktor = 1;
    if (wobbel)
    {
        // Positive atpitch makes pressure deepen the wobble, up to four times. Negative atpitch
        // adds nothing here and acts on the voice intervals further down.
        const double h = 1 + 3 * druckG * std::max(p[sk::atpitch], 0.0);
        if (p[sk::drift] > 0) cent += p[sk::drift] * 50 * s.driftWert * h;
        if (p[sk::wow] > 0)
        {
            // Each wobble counts down to its next target. The target is drawn before the new
            // count, and that order is part of the random sequence. Here the count lasts 0.4 to 1
            // s.
            if (--s.wowZaehl <= 0)
            {
                s.wowZiel = ziehenS();
                s.wowZaehl = (0.4 + 0.3 * ziehen()) * 48000;
            }
            s.wow += (s.wowZiel - s.wow) * aWow;
            cent += p[sk::wow] * 30 * s.wow * h;
        }
        if (p[sk::flutter] > 0)
        {
            if (--s.flutterZaehl <= 0)
            {
                s.flutterZiel = ziehenS();
                s.flutterZaehl = (0.03 + 0.025 * ziehen()) * 48000;
            }
            s.flutter += (s.flutterZiel - s.flutter) * aFlutter;
            cent += p[sk::flutter] * 15 * s.flutter * h;
        }
        if (p[sk::spark] > 0)
        {
            if (--s.funkeZaehl <= 0)
            {
                // The pitch offset jumps to a random number of cents and then dies away by kFunke
                // until the next jump, 0.4 to 3 s later.
                s.funke = 120 * ziehenS();
                s.funkeZaehl = (0.4 + 1.3 * ziehen()) * 48000;
            }
            s.funke *= kFunke;
            cent += s.funke * p[sk::spark] * h;
        }
        if (p[sk::ash] > 0)
        {
            if (--s.ascheZaehl <= 0)
            {
                // Two independent slow walks: the first moves the level, the second the cutoff.
                // The bursts counted below become extra noise in the oscillator mix.
                s.ascheZiel1 = ziehenS();
                s.ascheZiel2 = ziehenS();
                s.ascheZaehl = (0.2 + 0.3 * ziehen()) * 48000;
            }
            s.asche1 += (s.ascheZiel1 - s.asche1) * aAsche;
            s.asche2 += (s.ascheZiel2 - s.asche2) * aAsche;
            if (--s.stossZaehl <= 0)
            {
                s.stoss = 1;
                s.stossZaehl = (0.3 + 0.85 * ziehen()) * 48000;
            }
            s.stoss *= kStoss;
            stossMenge = p[sk::ash] * s.stoss * 0.5;
            cutVersatz = p[sk::ash] * 0.25 * s.asche2;
            pegelFaktor = 1 + p[sk::ash] * 0.5 * s.asche1;
        }
    }
    // 2. Normalised frequency.
    const double q = klemme(mk[mQ]((std::max(-p[sk::atpitch], 0.0) * druckG * intervall[k] * 100 + cent) / 1200, exp2f) * f / 48000.0, 0.000001, 0.45);
    // 3. Phase distortion knee; 4. to 10. run for all voices at once (oszillatorBahnen).
    bahnQ[k] = q;
    bahnKnie[k] = fold4(lfo * p[sk::lpd] + glatt[gPd] + m * p[sk::mpd] + 1);
    bahnWelle[k] = p[sk::v1wave + k];
    bahnOszAn[k] = p[sk::v1on + k];
    bahnStoss[k] = stossMenge;
    bahnTon[k] = 1;
    // The noise draws keep their place in the shared random sequence.
    bahnN[k] = ziehenS();
    bahnZ[k] = ziehenS();
    ++klingend;
    // 11. Cutoff.
    const double zc = fold2(lfo * p[sk::lcut] + (glatt[gCut] - log2Von20) / log2Von1000 + m * p[sk::mcut] + 0.5 * druckG * p[sk::atcut] + cutVersatz);
    // Back to Hz with key tracking, limited to 10..21600 Hz because the tangent grows without
    // bound towards half the sample rate.
    const double g = mk[mCut](zc * log2Von1000 + p[sk::ftrack] * (x + log2Spur),
                              [](double a) { return Naeherung::tanPi(klemme(20 * Naeherung::exp2(a), 10, 21600) / 48000); });
    // 12. to 15.: the filter runs for all voices at once (filterBahnen), then stimmeAbschluss.
    bahnG[k] = g;
    bahnAn[k] = true;
    bahnAlpha[k] = fold2(m * p[sk::mfold] + glatt[gFold] + lfo * p[sk::lfold]);
    sPegel[k] += (p[sk::v1lev + k] - sPegel[k]) * a5ms;
    bahnPegel[k] = sAPegel[k] * sPegel[k] * pegelFaktor * ein.anschlag;
    bahnPanL[k] = panL;
    bahnPanR[k] = panR;
}

namespace
{
// The band-limiting residuals as choices, not branches, so a loop over voices stays vectorised.
struct BlepW
{
    static VYX_INLINE double wert(double t)
    {
        // Near t = 0 the two pieces reach -1 and 1, a difference of 2, which cancels a step from
        // -1 to 1 and spreads it over one sample on each side.
        const double a = 2 * t - t * t - 1, b = t * t + 2 * t + 1;
        return t >= 0 ? (t < 1 ? a : 0.0) : (t > -1 ? b : 0.0);
    }
};

// Correction for a corner, where the slope jumps but the value doesn't. It is the integral of
// BlepW: (1 - |t|)^3 / 3 differentiates to the pieces above.
struct BlampW
{
    static VYX_INLINE double wert(double t)
    {
        const double u = t >= 0 ? 1 - t : 1 + t;
        const double c = u * u * u / 3;
        return (t < 1) & (t > -1) ? c : 0.0;
    }
};

// Residual at a discontinuity at phase 0 for phase p (0..1) and increment h: one quotient,
// taken on the side of the discontinuity p lies on.
template <class F> VYX_INLINE double residuumW(double p, double h)
{
    const bool vorn = p < h;
    // Distance to the discontinuity in samples: with h = 0.01, phase 0.995 lies half a sample
    // before it, t = -0.5, and BlepW gives 0.25.
    const double t = (vorn ? p : p - 1) / h;
    const double r = F::wert(t);
    return vorn | (p > 1 - h) ? r : 0.0;
}

} // namespace

// W: the wave all sounding voices share (-1: each voice its own); S: the sub oscillator's shape
// (0 sine, 1 square, 2 silent).
template <int W, int S> VYX_INLINE void SefiroKlang::oszillatorLauf()
{
    const double gOszi = glatt[gOsc], gRausch = glatt[gNoise], gUnter = glatt[gSub];
    const double subFaktor = merkGlobal[mSub](param[sk::suboct], [](double a) { return Naeherung::exp2(a); });
    const double farbe = merkGlobal[mFarbe](glatt[gColor], [](double a) { return Naeherung::exp2(a); });
    const double G = gTilt / (1 + gTilt);
    for (int k = 0; k < bahnen; ++k)
    {
        const bool an = bahnTon[k] != 0;
        const double q = bahnQ[k], d = bahnKnie[k];
        // Phase distortion moves the knee between 0.05 and 0.95; at d = 0 it sits at 0.5 and the
        // wave is undistorted.
        const double kappa = 0.5 - 0.45 * d;
        // Keeps the knee 12 half steps from both ends of the cycle, or at the 0.45 cap at least 2,
        // so the corrections at phase 0 and at the knee don't overlap. With q = 0.01 a knee of
        // 0.05 is moved to 0.06.
        const double mu = 6 * q < 0.45 ? 6 * q : 0.45;
        const double J = mu > kappa ? mu : (kappa < 1 - mu ? kappa : 1 - mu);
        // 4. Main oscillator at twice the rate.
        const double hh = q / 2;
        // Slopes of the warped phase before and after the knee. Without distortion both are 1 and
        // the corner corrections of sawtooth and triangle at the knee drop out.
        const double sa = 0.5 / J, sb = 0.5 / (1 - J);
        const double welle = bahnWelle[k];
        double y[2];
        double ph = oPhase[k];
#pragma GCC unroll 2
        for (int n = 0; n < 2; ++n)
        {
            ph += hh;
            ph = ph >= 1 ? ph - 1 : ph;
            // Maps 0..J to the first half of the wave and J..1 to the second: with J = 0.25, phase
            // 0.5 becomes 0.667.
            const double w = ph < J ? 0.5 * ph / J : 0.5 + 0.5 * (ph - J) / (1 - J);
            // The phase as seen from the knee, so the same residual functions serve both
            // discontinuities.
            const double psi0 = ph - J;
            const double psi = psi0 < 0 ? psi0 + 1 : psi0;
            const double bw = residuumW<BlepW>(ph, hh), bk = residuumW<BlepW>(psi, hh);
            const double Bw = residuumW<BlampW>(ph, hh), Bk = residuumW<BlampW>(psi, hh);
            const double quadrat = (w < 0.5 ? 1.0 : -1.0) + bw - bk;
            const double saege = 2 * w - 1 - bw + 2 * hh * (sb - sa) * (Bk - Bw);
            double v;
            if constexpr (W == 0) v = quadrat;
            else if constexpr (W == 1) v = saege;
            else
            {
                const double hai = 2 * sinZweiPi(w * 0.25) - 1 - bw + hh * (2.221441469079183 * (sb - sa) * Bk + pi * sa * Bw);
                const double dreieck = 4 * std::fabs(w - 0.5) - 1 + 4 * hh * (sb + sa) * (Bk - Bw);
                const double sinus = sinZweiPi(w) + zweiPi * hh * (sa - sb) * (Bw - Bk);
                if constexpr (W == 2) v = hai;
                else if constexpr (W == 3) v = dreieck;
                else if constexpr (W == 4) v = sinus;
                else
                    v = welle < 0.5 ? quadrat : (welle < 1.5 ? saege : (welle < 2.5 ? hai : (welle < 3.5 ? dreieck : sinus)));
            }
            y[n] = v;
        }
        // 5. Half-band decimation.
        double osc = 0.0023408802500443473 * (y[0] + oE[4][k]) - 0.04409407647549766 * (oE[0][k] + oE[3][k]) +
                     0.29134753521184376 * (oE[1][k] + oE[2][k]) + 0.5008113220272191 * oD[2][k];
        // Switched off after the filter, so phase and history keep running and the oscillator
        // comes back in place.
        osc *= bahnOszAn[k];
        // 6. Sub oscillator.
        const double inc = subFaktor * q;
        const double sp0 = oSub[k] + inc;
        const double sp = sp0 >= 1 ? sp0 - 1 : sp0;
        double sub = 0;
        if constexpr (S == 0) sub = sinZweiPi(sp);
        else if constexpr (S == 1)
        {
            const double halb0 = sp - 0.5;
            const double halb = halb0 < 0 ? halb0 + 1 : halb0;
            sub = (sp < 0.5 ? 1.0 : -1.0) + residuumW<BlepW>(sp, inc) - residuumW<BlepW>(halb, inc);
        }
        // 7. Noise.
        const double n = bahnN[k];
        // Three leaky integrators with different corners plus a direct share turn white noise into
        // an approximation of pink.
        const double p0 = 0.99765 * oPink[0][k] + 0.099046 * n;
        const double p1 = 0.963 * oPink[1][k] + 0.2965164 * n;
        const double p2 = 0.57 * oPink[2][k] + 1.0526913 * n;
        const double pink = p0 + p1 + p2 + 0.1848 * n;
        // 8. Mix.
        bahnV[k] = 2 * gOszi * (0.11 * 1.5 * gRausch * pink + gUnter * sub + osc + bahnZ[k] * bahnStoss[k]);
        // A silent voice's lane keeps its state.
        oPink[0][k] = an ? p0 : oPink[0][k];
        oPink[1][k] = an ? p1 : oPink[1][k];
        oPink[2][k] = an ? p2 : oPink[2][k];
        oSub[k] = an ? sp : oSub[k];
        oPhase[k] = an ? ph : oPhase[k];
        // The history shifts from the oldest entry on; the reverse order would copy the newest
        // value through the whole line.
        oE[4][k] = an ? oE[3][k] : oE[4][k];
        oE[3][k] = an ? oE[2][k] : oE[3][k];
        oE[2][k] = an ? oE[1][k] : oE[2][k];
        oE[1][k] = an ? oE[0][k] : oE[1][k];
        oE[0][k] = an ? y[0] : oE[0][k];
        oD[2][k] = an ? oD[1][k] : oD[2][k];
        oD[1][k] = an ? oD[0][k] : oD[1][k];
        oD[0][k] = an ? y[1] : oD[0][k];
    }
    // 9. Voice clipper: its tanh only when some voice needs it.
    bool klippen = false;
    for (int k = 0; k < 5; ++k) klippen |= (bahnTon[k] != 0) & (std::fabs(bahnV[k]) > 0.7);
    if (klippen)
        for (int k = 0; k < bahnen; ++k)
        {
            const double v = bahnV[k], betrag = std::fabs(v);
            // Value and slope meet the straight part at 0.7, and the output stays within 1: an
            // input of 1.0 gives 0.7 + 0.3 * tanh(1) = 0.928.
            const double geklippt = (v < 0 ? -1 : 1) * (0.7 + 0.3 * tanhS((betrag - 0.7) / 0.3));
            bahnV[k] = betrag > 0.7 ? geklippt : v;
        }
    // 10. Tilt around 800 Hz.
    for (int k = 0; k < bahnen; ++k)
    {
        const bool an = bahnTon[k] != 0;
        const double v = bahnV[k];
        const double t = (v - oTilt[k]) * G;
        const double tief = t + oTilt[k];
        // Highs times farbe and lows divided by it tilt the spectrum: colour 1 doubles the highs
        // and halves the lows, colour 0 returns the input.
        const double xt = (v - tief) * farbe + tief / farbe;
        bahnX[k] = an ? xt : 0.0;
        oTilt[k] = an ? tief + t : oTilt[k];
    }
}

namespace
{
// Whether any of the eight lanes of x differs from e: the compares as masks, one OR over them.
VYX_INLINE bool bahnenGeaendert(const double* x, const double* e)
{
    uint64_t ungleich = 0;
    // A NaN key counts as changed, which is what fills a fresh cache.
    for (int k = 0; k < 8; ++k) ungleich |= x[k] == e[k] ? 0 : ~uint64_t{0};
    return ungleich != 0;
}

// A lane cache. With einzeln (for a library function) only the changed lanes call f; without,
// f runs as vector steps and any changed lane recomputes all of them.
template <bool einzeln = false, class F> VYX_INLINE const double* bahnenMerken(SefiroBahnMerker& m, const double* x, F f)
{
    // A cache must serve one function only, since just the input is compared. The returned pointer
    // refers to the cache itself, so the next call with the same m overwrites those values.
    constexpr int B = 8;
    if (bahnenGeaendert(x, m.ein))
        for (int k = 0; k < B; ++k)
            if (!einzeln || !(x[k] == m.ein[k]))
            {
                m.ein[k] = x[k];
                m.aus[k] = f(x[k]);
            }
    return m.aus;
}

// One envelope sample of a lane that does not loop, as huelleSchritt: attack, decay towards S,
// release (also when the gate closed this sample) down to silence; schritt is the attack's
// increment, dk and rk the decay's and release's coefficients.
VYX_INLINE void huelleBahn(double& stufe, double& v, double tor, double schritt, double dk, double rk, double S)
{
    const double st = stufe, alt = v;
    const bool zu = tor < 0.5;
    const bool an = (st == 1) & !zu, ab = (st == 2) & !zu;
    const bool aus = (st == 3) | (((st == 1) | (st == 2)) & zu);
    const double vA = alt + schritt;
    const double vD = alt + (1 - dk) * (S - alt);
    const double vR = alt * rk;
    const bool oben = vA >= 1, still = vR < 0.0001;
    const double vAn = oben ? 1.0 : vA, sAn = oben ? 2.0 : 1.0;
    const double vAus = still ? 0.0 : vR, sAus = still ? 0.0 : 3.0;
    // All three stages are computed and one is picked, from the stage as it stood on entry; the
    // step from attack to decay thus takes effect in the next sample, as in huelleSchritt.
    v = an ? vAn : (ab ? vD : (aus ? vAus : alt));
    stufe = an ? sAn : (ab ? 2.0 : (aus ? sAus : st));
}
} // namespace

// Lane route for all voices at once. It has no note start, loop, wobble or wandering LFO, so
// stimmenRechnen must rule these out first. State is shared with stimmeRechnen, but the caches are
// its own.
VYX_INLINE void SefiroKlang::stimmenBahnen(int& klingend, double& lfoMax, double& lfoMin)
{
    constexpr int B = bahnen;
    const double* p = param;
    SefiroBahnMerker* mb = merkBahn;
    auto exp2f = [](double a) { return Naeherung::exp2(a); };
    // Lanes past the fifth voice stay 0, so they compute on defined values and, with stage 0,
    // remain silent.
    alignas(64) double frequenz[B] = {}, tor[B] = {}, anschlag[B] = {}, gleit[B] = {}, oktave[B] = {}, quinte[B] = {};
    alignas(64) double pegelZiel[B] = {}, welle[B] = {}, oszAn[B] = {};
    for (int k = 0; k < 5; ++k)
    {
        const SefiroStimmeEingang& e = eingang[k];
        frequenz[k] = e.frequenz;
        tor[k] = e.tor;
        anschlag[k] = e.anschlag;
        gleit[k] = e.gleitMs;
        oktave[k] = p[sk::v1oct + k];
        quinte[k] = p[sk::v1fifth + k];
        pegelZiel[k] = p[sk::v1lev + k];
        welle[k] = p[sk::v1wave + k];
        oszAn[k] = p[sk::v1on + k];
    }
    // 1. Glide.
    const double* ziel = bahnenMerken<true>(mb[bTonZiel], frequenz, [](double f) { return std::log2(std::max(f, 1.0)); });
    const double* gleitC = bahnenMerken<true>(mb[bGleit], gleit, [](double g) { return g <= 0.5 ? 1.0 : 1 - std::exp(-3000.0 / (g * 48000.0)); });
    alignas(64) double x[B];
    for (int k = 0; k < B; ++k)
    {
        const double ton = sTon[k];
        const double neu = ((sAStufe[k] == 0) | (ton < 1)) ? ziel[k] : ton + (ziel[k] - ton) * gleitC[k];
        sTon[k] = frequenz[k] > 0 ? neu : ton;
        // 3. Voice pitch.
        x[k] = oktave[k] + 7.0 / 12.0 * quinte[k] + sTon[k] + p[sk::octave];
    }
    const double* f = bahnenMerken(mb[bF], x, exp2f);
    // 4./5. Envelopes.
    alignas(64) double arg[B], dA[B], rA[B], dM[B], rM[B];
    // Only the higher reference appears because looping envelopes never come this way.
    for (int k = 0; k < B; ++k) arg[k] = -p[sk::aktrk] * (x[k] - log2Ref261);
    const double* wa = bahnenMerken(mb[bWa], arg, exp2f);
    for (int k = 0; k < B; ++k) arg[k] = -p[sk::mktrk] * (x[k] - log2Ref261);
    const double* wm = bahnenMerken(mb[bWm], arg, exp2f);
    for (int k = 0; k < B; ++k)
    {
        dA[k] = zeiten[1] * sStreu[1][k] * wa[k];
        rA[k] = zeiten[2] * sStreu[2][k] * wa[k];
        dM[k] = zeiten[4] * wm[k];
        rM[k] = zeiten[5] * wm[k];
    }
    const double* dkA = bahnenMerken<true>(mb[bADec], dA, stufenKoeff);
    const double* rkA = bahnenMerken<true>(mb[bARel], rA, stufenKoeff);
    const double* dkM = bahnenMerken<true>(mb[bMDec], dM, stufenKoeff);
    const double* rkM = bahnenMerken<true>(mb[bMRel], rM, stufenKoeff);
    const double druckG = glatt[gDruck];
    for (int k = 0; k < B; ++k)
    {
        const double A = zeiten[0] * sStreu[0][k] * wa[k];
        huelleBahn(sAStufe[k], sAPegel[k], tor[k], 1000.0 / ((A < 0.1 ? 0.1 : A) * 48000.0), dkA[k], rkA[k], p[sk::asus]);
        const double Am = zeiten[3] * wm[k];
        huelleBahn(sMStufe[k], sMPegel[k], tor[k], 1000.0 / ((Am < 0.1 ? 0.1 : Am) * 48000.0), dkM[k], rkM[k], p[sk::msus]);
        // 6. LFO rate.
        arg[k] = p[sk::lktrk] * (x[k] + log2Spur) + 2 * (sMPegel[k] * p[sk::mlfo] + druckG * p[sk::atlfo]);
    }
    const double* lfoF = bahnenMerken(mb[bLfo], arg, exp2f);
    const int form = (int) std::floor(p[sk::lshape] + 0.5);
    alignas(64) double lfo[B], theta[B];
    for (int k = 0; k < B; ++k)
    {
        const double r0 = lfoHz * lfoF[k];
        const double rate = 21600.0 < r0 ? 21600.0 : r0;
        const double ph0 = sLfo[k] + rate / 48000.0;
        sLfo[k] = ph0 >= 1 ? ph0 - 1 : ph0;
    }
    switch (form)
    {
        case 0:
            for (int k = 0; k < B; ++k) lfo[k] = sinZweiPi(sLfo[k]);
            break;
        case 1:
            for (int k = 0; k < B; ++k) lfo[k] = 2 * sLfo[k] - 1;
            break;
        case 2:
            for (int k = 0; k < B; ++k) lfo[k] = 1 - 2 * sLfo[k];
            break;
        default:
            for (int k = 0; k < B; ++k) lfo[k] = sLfo[k] < 0.5 ? 1 : -1;
            break;
    }
    // 7. Stereo position.
    for (int k = 0; k < B; ++k)
    {
        const double m = sMPegel[k];
        const double sp = fold4(glatt[gSpread] + m * p[sk::mspr] + 1);
        const double pos = fold4(sp * spreizVorzeichen[k] + lfo[k] * p[sk::lspr] + (k == 0 ? 0.5 * m * p[sk::mspr] : 0) + 1);
        theta[k] = (pos + 1) / 8;
    }
    // The pan gains: cos and sin of the angle, kept while the angles stay.
    {
        // One key guards two results: the cosine in this cache and the sine in panS. They must be
        // refreshed together.
        SefiroBahnMerker& m = mb[bPan];
        if (bahnenGeaendert(theta, m.ein))
            for (int k = 0; k < B; ++k)
            {
                m.ein[k] = theta[k];
                m.aus[k] = Naeherung::sinZweiPi(theta[k] + 0.25);
                panS[k] = Naeherung::sinZweiPi(theta[k]);
            }
    }
    const double* panC = mb[bPan].aus;
    // 2. Normalised frequency; 11. cutoff.
    const double cent = 0, cutVersatz = 0;
    for (int k = 0; k < B; ++k)
    {
        const double m = sMPegel[k];
        arg[k] = (std::max(-p[sk::atpitch], 0.0) * druckG * intervall[k] * 100 + cent) / 1200;
        const double zc = fold2(lfo[k] * p[sk::lcut] + (glatt[gCut] - log2Von20) / log2Von1000 + m * p[sk::mcut] + 0.5 * druckG * p[sk::atcut] + cutVersatz);
        // dA is free for reuse: the decay coefficients were already taken from it and live in
        // their cache.
        dA[k] = zc * log2Von1000 + p[sk::ftrack] * (x[k] + log2Spur);
    }
    const double* qF = bahnenMerken(mb[bQ], arg, exp2f);
    const double* gF = bahnenMerken(mb[bCut], dA, [](double a) { return Naeherung::tanPi(klemme(20 * Naeherung::exp2(a), 10, 21600) / 48000); });
    // The sounding voices' inputs of the oscillator and filter lanes; a silent voice's lane is cleared.
    alignas(64) double q[B], knie[B], alpha[B], g[B], pl[B], pr[B];
    for (int k = 0; k < B; ++k)
    {
        const double m = sMPegel[k];
        q[k] = klemme(qF[k] * f[k] / 48000.0, 0.000001, 0.45);
        knie[k] = fold4(lfo[k] * p[sk::lpd] + glatt[gPd] + m * p[sk::mpd] + 1);
        alpha[k] = fold2(m * p[sk::mfold] + glatt[gFold] + lfo[k] * p[sk::lfold]);
        g[k] = gF[k];
        pl[k] = panC[k];
        pr[k] = panS[k];
    }
    for (int k = 0; k < B; ++k)
    {
        // Read after the envelope step, so a voice whose release ended in this sample is already
        // treated as silent.
        const bool klingt = sAStufe[k] != 0;
        bahnQ[k] = klingt ? q[k] : bahnQ[k];
        bahnKnie[k] = klingt ? knie[k] : bahnKnie[k];
        bahnWelle[k] = klingt ? welle[k] : bahnWelle[k];
        bahnOszAn[k] = klingt ? oszAn[k] : bahnOszAn[k];
        bahnStoss[k] = klingt ? 0.0 : bahnStoss[k];
        bahnTon[k] = klingt ? 1.0 : 0.0;
        bahnX[k] = klingt ? bahnX[k] : 0.0;
        bahnG[k] = klingt ? g[k] : 0.0;
        bahnAlpha[k] = klingt ? alpha[k] : bahnAlpha[k];
        const double glatt = sPegel[k] + (pegelZiel[k] - sPegel[k]) * a5ms;
        const double pg = klingt ? glatt : pegelZiel[k];
        sPegel[k] = pg;
        bahnPegel[k] = klingt ? sAPegel[k] * pg * anschlag[k] : bahnPegel[k];
        bahnPanL[k] = klingt ? pl[k] : bahnPanL[k];
        bahnPanR[k] = klingt ? pr[k] : bahnPanR[k];
    }
    // 8. LFO extremes, and in voice order the noise draws, which keep their place in the shared
    // random sequence.
    for (int k = 0; k < 5; ++k)
    {
        lfoMax = std::max(lfoMax, lfo[k]);
        lfoMin = std::min(lfoMin, lfo[k]);
        if (sAStufe[k] == 0)
        {
            stimmeVerstummt(k);
            continue;
        }
        st[k].aktiv = 1;
        bahnAn[k] = true;
        // Per voice first the oscillator's noise, then the burst's, as in stimmeRechnen; swapping
        // them would change the sound whenever the route changes.
        bahnN[k] = ziehenS();
        bahnZ[k] = ziehenS();
        ++klingend;
    }
}

// Chooses the route anew for each sample. The lanes need no wobble, no looping envelope and an LFO
// shape from 0 to 3.
VYX_KLONE void SefiroKlang::stimmenRechnen(int& klingend, double& lfoMax, double& lfoMin)
{
    const int form = (int) std::floor(param[sk::lshape] + 0.5);
    bool bahnenGehen = !wobbel && !(param[sk::aloop] > 0.5) && !(param[sk::mloop] > 0.5) && form >= 0 && form <= 3;
    // A new note on one voice sends all five through the scalar route for that sample, because
    // only it handles note starts.
    for (int k = 0; k < 5; ++k) bahnenGehen &= eingang[k].zaehler == st[k].letzterZaehler;
    if (bahnenGehen)
        stimmenBahnen(klingend, lfoMax, lfoMin);
    else
        for (int k = 0; k < 5; ++k) stimmeRechnen(k, klingend, lfoMax, lfoMin);
}

// Picks the oszillatorLauf variant that fits the sounding voices, so the inner loop does without
// branches on wave and sub shape.
VYX_KLONE void SefiroKlang::oszillatorBahnen()
{
    // Most sounds give every voice the same wave: then only that wave is formed.
    int welle = -2;
    for (int k = 0; k < 5; ++k)
        if (bahnTon[k] != 0)
        {
            const double w = bahnWelle[k];
            const int form = w < 0.5 ? 0 : (w < 1.5 ? 1 : (w < 2.5 ? 2 : (w < 3.5 ? 3 : 4)));
            welle = welle == -2 || welle == form ? form : -1;
        }
    // A sub at level 0 only keeps its phase running.
    const int unter = glatt[gSub] == 0 ? 2 : (param[sk::subshape] >= 0.5 ? 1 : 0);
    // Wave and sub form one number: -1 gives -3..-1, wave 0 gives 0..2, wave 4 gives 12..14. With
    // no voice sounding, -2 gives -6..-4 and lands in default, where bahnX already holds zeros
    // from the voice pass.
    switch (welle * 3 + unter)
    {
#define VYX_SEFIRO_LAUF(w)                                          \
    case w * 3: oszillatorLauf<w, 0>(); break;                      \
    case w * 3 + 1: oszillatorLauf<w, 1>(); break;                  \
    case w * 3 + 2: oszillatorLauf<w, 2>(); break;
        VYX_SEFIRO_LAUF(-1)
        VYX_SEFIRO_LAUF(0)
        VYX_SEFIRO_LAUF(1)
        VYX_SEFIRO_LAUF(2)
        VYX_SEFIRO_LAUF(3)
        VYX_SEFIRO_LAUF(4)
#undef VYX_SEFIRO_LAUF
        default: return;   // no voice sounds
    }
}

// Folds the filter output of one voice, applies level and pan, and adds it to the sums. It is
// called for sounding voices only.
VYX_INLINE void SefiroKlang::stimmeAbschluss(int k, double& summeL, double& summeR)
{
    SefiroStimme& s = st[k];
    const double yf = bahnY[k];
    // 13. Folder (antiderivative form keeps it free of aliasing).
    const double alpha = bahnAlpha[k];
    double gefaltet = yf;
    if (alpha > 0)
    {
        // Folding depth from pi/2 at the smallest alpha up to 4 pi at 1.
        const double Gam = (7 * alpha + 1) * pi / 2;
        const double y0 = s.faltVor;
        // The angles in turns for the polynomial sine; cos(t) is the sine a quarter turn on.
        const double F = std::fabs(yf - y0) < 0.0001
                             ? Naeherung::sinZweiPi(Gam * (yf + y0) / 2 / zweiPi)
                             : (Naeherung::sinZweiPi(Gam * y0 / zweiPi + 0.25) - Naeherung::sinZweiPi(Gam * yf / zweiPi + 0.25)) / (Gam * (yf - y0));
        // Blends the folder in over the first eighth of its range, so it doesn't click on: alpha
        // 0.05 gives 40 %.
        gefaltet = yf + std::min(1.0, 8 * alpha) * (F - yf);
    }
    // Stored even with the folder off, so it finds the right previous sample when alpha rises
    // above 0.
    s.faltVor = yf;
    // 14. Level and 15. sum.
    const double aus = gefaltet * bahnPegel[k];
    summeL += bahnPanL[k] * aus;
    summeR += bahnPanR[k] * aus;
}

// Filters all lanes with one of two types, then finishes and sums the sounding voices. Both types
// use the same rows of fZ, so switching the type in mid-note carries on from the other's state.
VYX_KLONE void SefiroKlang::filterBahnen(double& l, double& r)
{
    // The filter states side by side, one lane a voice; a silent voice's lane holds zeros
    // with input 0 and g 0, which keeps them zero.
    double (&z)[8][bahnen] = fZ;
    if (param[sk::ftype] < 0.5)
    {
        const double kr = 4.15 * glatt[gReso];
        // Feedback lowers the passband to 1 / (1 + kr); this gives part of it back. At kr = 3 the
        // loss is 4 and the gain 2.30.
        const double resoGain = merkGlobal[mReso](kr, [](double v) { return std::pow(v + 1, 0.6); });
        for (int k = 0; k < bahnen; ++k)
        {
            const double g = bahnG[k], xt = bahnX[k];
            const double Z = 1 / (1 + g), Gg = g * Z;
            const double s1 = z[0][k] * Z, s2 = (g * s1 + z[1][k]) * Z, s3 = (g * s2 + z[2][k]) * Z, s4 = (g * s3 + z[3][k]) * Z;
            const double G2 = Gg * Gg, G3 = G2 * Gg, G4 = G3 * Gg;
            // Solves the feedback loop within the sample: the output is G4 * u + s4, so u follows
            // directly without a delay in the loop. The tanh is applied to that linear solution
            // and bounds the input of the first stage.
            const double u = tanhS((xt - kr * s4) / (1 + kr * G4));
            const double o1 = Gg * u + s1, o2 = G2 * u + s2, o3 = G3 * u + s3, o4 = G4 * u + s4;
            z[0][k] = 2 * o1 - z[0][k];
            z[1][k] = 2 * o2 - z[1][k];
            z[2][k] = 2 * o3 - z[2][k];
            z[3][k] = 2 * o4 - z[3][k];
            bahnY[k] = o4 * resoGain;
        }
    }
    else
    {
        const double rr = 1 - glatt[gReso];
        // Damping falls from 0.72 to 0.02 as resonance rises. The remaining 0.02 keeps the stages
        // from ringing without end.
        const double rho = 0.7 * rr * rr + 0.02;
        const double rho4 = 0.7;
        for (int k = 0; k < bahnen; ++k)
        {
            const double g = bahnG[k];
            const double xs = tanhS(bahnX[k]);
            double ein2 = xs;
            // The three damped stages share one denominator.
            const double kehr = 1 / (1 + 2 * rho * g + g * g);
            for (int a = 0; a < 3; ++a)
            {
                // Each stage's band output, scaled by 2 * rho to unit gain at its centre, feeds
                // the next one.
                const double tt = g * (ein2 - (2 * rho + g) * z[2 * a][k] - z[2 * a + 1][k]) * kehr;
                const double band = tt + z[2 * a][k];
                // The tanh limits the stored band level, which would grow large at low damping.
                z[2 * a][k] = tanhS(band + tt);
                z[2 * a + 1][k] = z[2 * a + 1][k] + 2 * g * band;
                ein2 = 2 * rho * band;
            }
            // A fourth stage with fixed damping runs beside the three on the same input; 0.3 of
            // its low-pass restores bass that the band-passes remove.
            const double tt = g * (xs - (2 * rho4 + g) * z[6][k] - z[7][k]) / (1 + 2 * rho4 * g + g * g);
            const double band = tt + z[6][k];
            const double tiefpass = g * band + z[7][k];
            z[6][k] = tanhS(band + tt);
            z[7][k] = z[7][k] + 2 * g * band;
            bahnY[k] = ein2 + 0.3 * tiefpass;
        }
    }
    for (int k = 0; k < 5; ++k)
        if (bahnAn[k]) stimmeAbschluss(k, l, r);
}

// Reverb, moving colour filter with drive, DC blocker and output limiter, in that order. It works
// on the sum of the voices and changes l and r in place.
VYX_KLONE void SefiroKlang::effekte(double& l, double& r, double lfoMax, double lfoMin)
{
    const double* p = param;
    // A positive depth follows the highest LFO of the five voices, a negative one the lowest:
    // depth -0.5 with a minimum of -0.8 adds -0.4.
    auto ext = [&](double a) { return a >= 0 ? lfoMax : lfoMin; };
    const double K = fold2(glatt[gRvMix] + std::fabs(p[sk::lrvmix]) * ext(p[sk::lrvmix]));
    const double U = fold2(glatt[gDrMix] + std::fabs(p[sk::ldrmix]) * ext(p[sk::ldrmix]));
    const double X = fold2(glatt[gRvAmt] + std::fabs(p[sk::lfxamt]) * ext(p[sk::lfxamt]));
    const double C = fold2(glatt[gFxCol] + std::fabs(p[sk::lfxcol]) * ext(p[sk::lfxcol]));

    // Tail length as a feedback factor: about 0.03 at X = 0 and 0.755 at X = 1, so it stays below
    // 1 and the tail dies away.
    const double delta = merkGlobal[mDelta](X, [](double a) { return std::exp(-2.471 / std::exp((0.964 * a + 1.568) * a - 0.357)); });
    const double eta = merkGlobal[mEta](C, [](double c) { return 0.75 * std::pow(1 - c, 1.5) + 0.05; });
    const double c2 = klemme(delta + 0.15, 0.25, 0.5);
    const double eps = (12 * X + 0.5) * sigma;

    // Each line's write place, and where its copy goes (the same place when it has none);
    // a read's d is at most the line's linienVorlauf.
    double* kopf[12];
    int kopie[12];
    for (int li = 0; li < 12; ++li)
    {
        kopf[li] = hall + linien.anfang[li] + schreib[li];
        // In its last linienVorlauf places a line is also written one line length earlier. For
        // dif1, index 889 lands at -142 as well, which is where a read of 142 finds it once the
        // write place is back at 0.
        kopie[li] = schreib[li] >= linienGroesse[li] - linienVorlauf[li] ? -linienGroesse[li] : 0;
    }
    auto lese = [&](int li, int d) { return kopf[li][-d]; };
    auto schreibe = [&](int li, double v) {
        kopf[li][0] = v;
        kopf[li][kopie[li]] = v;
    };
    auto allpass = [&](int li, int d, double c, double x) {
        // The old value is read before the new one is written, here and in the two functions
        // below.
        const double zv = lese(li, d);
        const double w = x - c * zv;
        schreibe(li, w);
        return c * w + zv;
    };
    auto verzoegerung = [&](int li, int d, double x) {
        const double zv = lese(li, d);
        schreibe(li, x);
        return zv;
    };
    auto modAllpass = [&](int li, double dd, double c, double x) {
        // The cubic needs one sample before and two after the read point. The apL delay swings up
        // to 20.2 around 672, so reads go from 650 to 694, within its 700; apR reaches 930 of 940.
        const int i0 = (int) std::floor(dd);
        const double fr = dd - i0;
        const double xm = lese(li, i0 - 1), x0 = lese(li, i0), x1 = lese(li, i0 + 1), x2 = lese(li, i0 + 2);
        const double zv = x0 + fr * (0.5 * (x1 - xm) + fr * (xm - 2.5 * x0 + 2 * x1 - 0.5 * x2 + fr * (1.5 * (x0 - x1) + 0.5 * (x2 - xm))));
        const double w = x - c * zv;
        schreibe(li, w);
        return c * w + zv;
    };

    const double trockenL = l, trockenR = r;
    double v = (l + r) * 0.25;
    v = allpass(dif1, 142, 0.75, v);
    v = allpass(dif2, 107, 0.75, v);
    v = allpass(dif3, 379, 0.625, v);
    v = allpass(dif4, 277, 0.625, v);

    tankPhase += 1.0 / 60000;
    if (tankPhase >= 1) tankPhase -= 1;
    kreuzL += (endeL - kreuzL) * aKreuz;
    kreuzR += (endeR - kreuzR) * aKreuz;
    // Each half of the tank is fed by the other's end. Both inputs are formed before endeL
    // changes, so both halves see the state of the previous sample.
    const double einL = v + delta * kreuzR, einR = v + delta * kreuzL;

    double a = modAllpass(apL, 672 + eps * sinZweiPi(tankPhase), 0.7, einL);
    double d1 = verzoegerung(delL1, 4453, a);
    daempfL = eta * daempfL + (1 - eta) * d1;
    a = allpass(ap2L, 1800, c2, daempfL);
    endeL = verzoegerung(delL2, 3720, a);

    a = modAllpass(apR, 908 + eps * sinZweiPi(tankPhase + 0.25), 0.7, einR);
    d1 = verzoegerung(delR1, 4217, a);
    daempfR = eta * daempfR + (1 - eta) * d1;
    a = allpass(ap2R, 2656, c2, daempfR);
    endeR = verzoegerung(delR2, 3163, a);

    // Taps at unequal distances and with mixed signs, mostly from the opposite half, make left and
    // right differ.
    const double wetL = 0.6 * (lese(delR1, 266) + lese(delR1, 2974) - lese(ap2R, 1913) + lese(delR2, 1996) - lese(delL1, 1990) - lese(ap2L, 187) - lese(delL2, 1066));
    const double wetR = 0.6 * (lese(delL1, 353) + lese(delL1, 3627) - lese(ap2L, 1228) + lese(delL2, 2111) - lese(delR1, 335) - lese(ap2R, 121) - lese(delR2, 1066));
    for (int i = 0; i < 12; ++i)
        if (++schreib[i] >= linienGroesse[i]) schreib[i] = 0;

    // Stereo width grows with the reverb amount: 0.575 and 0.425 at X = 0, fully separate at X =
    // 1.
    const double aw = 0.5 + (0.85 * X + 0.15) * 0.5, bw = 1 - aw;
    const double wl = aw * wetL + bw * wetR, wr = bw * wetL + aw * wetR;

    const double Gh = gHallTilt / (1 + gHallTilt);
    const double T = merkGlobal[mT](C, [](double c) { return std::exp2(1.6 * (c - 0.5)); });
    auto tilt = [&](double& zst, double w) {
        const double t = (w - zst) * Gh;
        const double tief = t + zst;
        zst = tief + t;
        return (w - tief) * T + tief / T;
    };
    const double ml = tilt(hallTiltL, wl) * K * 1.6 + trockenL * (1 - K);
    const double mr = tilt(hallTiltR, wr) * K * 1.6 + trockenR * (1 - K);

    farbPhase += 1.0 / 120000;
    if (farbPhase >= 1) farbPhase -= 1;
    // The centre follows colour from 300 to 2400 Hz and drifts by 0.6 octaves either way over 2.5
    // s; at C = 0 it moves between 198 and 455 Hz.
    const double fc = std::min(300 * merkGlobal[mC8](C, [](double c) { return std::pow(8.0, c); }) * Naeherung::exp2(0.6 * sinZweiPi(farbPhase)), 21600.0);
    const double g = Naeherung::tanPi(fc / 48000);
    const double gamma = 0.5 + 9.5 * glatt[gDrAmt];
    const double norm = merkGlobal[mGamma](gamma, [](double g) { return std::max(0.3, tanhS(g)); });
    const double verst = merkGlobal[mGain](glatt[gGain], [](double g) { return std::pow(10.0, g / 20); });
    double aus[2];
    const double einDr[2] = {ml, mr};
    for (int c = 0; c < 2; ++c)
    {
        const double x = einDr[c];
        double& s1 = farbS[2 * c];
        double& s2 = farbS[2 * c + 1];
        const double t = g * (x - (1 + g) * s1 - s2) / (1 + g + g * g);
        const double band = t + s1;
        s1 = band + t;
        s2 = s2 + 2 * g * band;
        // Part of the band is removed before the drive, which leaves a moving notch in it. The
        // bias of 0.25 makes the saturation uneven and so adds even harmonics.
        const double u = (x - 0.8 * band) * gamma + 0.25;
        const double u0 = antriebU[c];
        antriebU[c] = u;
        double y = x;
        if (U != 0)
        {
            // Unmixed, the drive only remembers its input; its antiderivative is taken when needed.
            if (antriebOffen[c] != 0) antriebF[c] = adaaF(u0);
            antriebOffen[c] = 0;
            const double Fu = adaaF(u);
            // As in the folder, tanh averaged between two inputs, with the midpoint for nearly
            // equal ones.
            const double sat = std::fabs(u - u0) < 0.0001 ? tanhS((u + u0) / 2) : (Fu - antriebF[c]) / (u - u0);
            antriebF[c] = Fu;
            const double getrieben = (sat - tanhViertel) / norm;
            y = U * getrieben + (1 - U) * x;
        }
        else
            antriebOffen[c] = 1;
        // Removes the offset that the biased drive leaves. It runs without the drive as well, so
        // its memory is current when the mix rises.
        const double o = dcR * dcY[c] + y - dcX[c];
        dcX[c] = y;
        dcY[c] = o;
        double w = o * verst;
        // Soft limit after the gain: linear up to 0.6, then bending so that the output stays
        // within 0.8913, about -1 dB of full scale.
        if (std::fabs(w) > 0.6) w = (w < 0 ? -1 : 1) * (0.6 + 0.2913 * tanhS((std::fabs(w) - 0.6) / 0.2913));
        aus[c] = w;
    }
    l = aus[0];
    r = aus[1];
}

} // namespace vyxquib
