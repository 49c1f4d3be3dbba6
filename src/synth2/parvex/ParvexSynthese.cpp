/*
 * Sings one syllable at a time by gliding 26 frame values towards targets read from the syllable
 * data and feeding them to a formant filter network. Up to four voices make the source signal, but
 * they share one articulation, one noise source and one set of filters. Each call of schritt
 * yields one output sample at 48 kHz: it takes in new events, moves glides and phases, then runs
 * the source and the filters. In the 1980 era source and filters tick at 10 kHz instead, and the
 * result is interpolated and low-passed back to 48 kHz. Filter coefficients are refreshed at
 * intervals from a copy of the gliding values.
 */
#include "ParvexSynthese.h"

#include <algorithm>
#include <cmath>
#include "modul/Naeherung.h"

namespace vyxquib
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// Resting frame: levels 0, formants at 4-8, their bandwidths at 9-13. Rows 14/15 and 16/17 hold
// the same frequency and width, so the resonator and antiresonator built from them cancel out.
constexpr double neutral[26] = {0, 0, 0, 0, 500, 1500, 2500, 3300, 3750, 80, 90, 150, 250, 200,
                                270, 100, 270, 100, 0, 0, 0, 0, 0, 0, 0, 0};
// The level rows, those that glide with pegelKoeff. Formants and bandwidths are left out, so a
// fade keeps the vowel's shape.
constexpr int amplituden[] = {0, 1, 2, 3, 18, 19, 20, 21, 22, 23, 24, 25};
constexpr double ensStart[4] = {0.37, 0.5, 0.63, 0.76};
constexpr double ensSpreizung[4] = {1, 0.87, 1.13, 0.94};

// Same order as the first sixteen rows of the parameter table; the two must change together.
enum P { pEra, pSize, pVoicing, pBreath, pTilt, pOq, pVibrate, pVibdepth, pVibdelay, pJitter, pShimmer, pGlide,
         pSpeed, pEns, pRelease, pGain };

// Per-sample factor of a one-pole glide whose time constant is a third of ms, so about 95% of the
// way is covered after ms. For 120 ms the constant is 120 * 16 = 1920 samples. Times under 1 ms
// count as 1.
double glaettung(double ms) { return 1.0 - std::exp(-1.0 / (std::max(1.0, ms) * 48.0 / 3.0)); }

// e^x for either sign, without a library call.
double expo(double x) { return Naeherung::exp2(x * 1.4426950408889634); }

// 10^((x - 60) / 20) as 2^((x - 60) log2(10) / 20).
double lin(double x) { return x > 0 ? Naeherung::exp2((x - 60.0) * 0.16609640474436813) : 0.0; }

// Flow during the open part of a cycle, peaking at exactly 1 for u = 2/3 and 0 from u = 1 on.
// Callers divide the cycle position by the open quotient.
double puls(double u) { return u < 1.0 ? 6.75 * u * u * (1.0 - u) : 0.0; }

// Two-pole resonator with gain 1 at DC, because a = 1 - b - c. The quarter turn added to F * T
// makes the sine a cosine.
void resonator(ParvexFilter& f, double F, double BW, double T)
{
    f.c = -expo(-2 * pi * BW * T);
    f.b = 2 * expo(-pi * BW * T) * Naeherung::sinZweiPi(F * T + 0.25);
    f.a = 1 - f.b - f.c;
}

// Exact inverse of the resonator with the same F and BW. It must be run through anti, which keeps
// past inputs where res keeps past outputs.
void antiresonator(ParvexFilter& f, double F, double BW, double T)
{
    resonator(f, F, BW, T);
    if (std::fabs(f.a) < 1e-12)   // a zero at DC with no width would divide by zero; pass through
    {
        f.a = 1; f.b = 0; f.c = 0;
        return;
    }
    const double a = f.a;
    f.a = 1 / a;
    f.b = -f.b / a;
    f.c = -f.c / a;
}

double res(ParvexFilter& f, double x)
{
    const double y = f.a * x + f.b * f.z1 + f.c * f.z2;
    f.z2 = f.z1;
    f.z1 = y;
    return y;
}

double anti(ParvexFilter& f, double x)
{
    const double y = f.a * x + f.b * f.z1 + f.c * f.z2;
    f.z2 = f.z1;
    f.z1 = x;
    return y;
}

// Blends the resonator with its input. The filter runs even at mischung 0, so its state is current
// when it is blended back in.
double kaskade(ParvexFilter& f, double x) { return x + (res(f, x) - x) * f.mischung; }
} // namespace

// Uniform value in -1..1 from an xorshift generator; the top 53 bits fill a double. The state must
// not be 0, since it would stay 0 and return -1 each time.
double ParvexSynthese::zufallsZug()
{
    zufall ^= zufall >> 12;
    zufall ^= zufall << 25;
    zufall ^= zufall >> 27;
    const double u = (double) ((zufall * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
    ++zufallZaehler;
    return 2 * u - 1;
}

double ParvexSynthese::lesen(double i) const
{
    // The negated comparison also rejects NaN. 16384 is 64 syllables of 256 values; outside that,
    // or without data, the value is 0.
    if (!silbenDaten || !(i >= 0) || i >= 16384) return 0;
    return silbenDaten[(int) i];
}

void ParvexSynthese::initialisieren()
{
    for (int k = 0; k < 26; ++k) aktuell[k] = ziel[k] = rahmenWerte[k] = neutral[k];
    for (int v = 0; v < 4; ++v)
    {
        auto& s = stimme[v];
        s.f0 = 100; s.amp = 0; s.zyklus = 0; s.vibrato = 1; s.seitAnschlag = 0;
        s.jitter = s.schimmer = s.ensJitter = s.ensSchimmer = 1;
        s.ensZyklus = ensStart[v];
    }
    // Fourth-order Butterworth low-pass at 4800 Hz: the 1980 era's rate restoration.
    const double w0 = 2 * pi * 0.1, q[2] = {0.5412, 1.3066};
    for (int k = 0; k < 2; ++k)
    {
        // Each row holds b0, b1, b2, a1, a2, already divided by a0 = 1 + alpha, in the order the
        // output stage reads them.
        const double alpha = std::sin(w0) / (2 * q[k]), n = 1 + alpha, cw = std::cos(w0);
        tpB[k][0] = tpB[k][2] = (1 - cw) / 2 / n;
        tpB[k][1] = (1 - cw) / n;
        tpB[k][3] = -2 * cw / n;
        tpB[k][4] = (1 - alpha) / n;
    }
    // Counters found at the first step count as already seen, so just their later changes act as
    // events.
    silbenStartGesehen = silbenStart;
    neustartGesehen = neustart;
    for (int v = 0; v < 4; ++v) anschlagGesehen[v] = anschlag[v];
}

// A syllable takes 256 values: 8 of header, then 32 per frame. Syllable 2, frame 1 starts at 512 +
// 8 + 32 = 552: duration, formant glide time and level glide time in ms, then 26 targets. Speed
// divides the three times, and its floor of 0.25 keeps the divisor above 0. geladeneSilbe must be
// set first.
void ParvexSynthese::rahmenLaden(int i)
{
    const double basis = 256 * geladeneSilbe + 8 + 32 * i;
    const double sp = std::max(0.25, parameter[pSpeed]);
    restDauer = lesen(basis) / sp * 48;
    formantKoeff = glaettung(lesen(basis + 1) / sp);
    pegelKoeff = glaettung(lesen(basis + 2) / sp);
    for (int k = 0; k < 26; ++k) ziel[k] = lesen(basis + 3 + k);
}

// Starts the fade, phase 4. It lasts 1.5 release times, or 4.5 time constants, leaving about 1% of
// each level row for schritt to drop at the end; 120 ms gives 8640 samples.
void ParvexSynthese::ausklingen()
{
    phase = 4;
    for (int k : amplituden) ziel[k] = 0;
    const double R = parameter[pRelease];
    pegelKoeff = glaettung(R);
    restDauer = R * 48 * 1.5;
}

// Turns the held frame into filter coefficients and linear gains. Tract size divides the formant
// frequencies but not the bandwidths: at 1.4, 500 Hz becomes 357 Hz.
void ParvexSynthese::koeffizienten(double fs)
{
    const double T = 1 / fs, s = parameter[pSize] > 0 ? parameter[pSize] : 1, grenze = 0.45 * fs;
    const double* r = rahmenWerte;
    auto F = [&](double f) { return std::clamp(f, 0.0, grenze); };
    resonator(filter[0], 0, 100, T);
    antiresonator(filter[1], F(1500), 6000, T);
    resonator(filter[2], 0, 200, T);
    resonator(filter[3], F(r[14] / s), r[15], T);
    antiresonator(filter[4], F(r[16] / s), r[17], T);
    const double kaskF[8] = {r[4] / s, r[5] / s, r[6] / s, r[7] / s, r[8] / s,
                             (r[8] + 1100) / s, (r[8] + 2200) / s, (r[8] + 3300) / s};
    const double kaskB[8] = {r[9], r[10], r[11], r[12], r[13], 400, 500, 600};
    for (int k = 0; k < 8; ++k)
    {
        auto& f = filter[5 + k];
        resonator(f, F(kaskF[k]), kaskB[k], T);
        // Fades a formant out as it nears the limit instead of letting it pile up there. At 10 kHz
        // it is fully in up to 4000 Hz, half in at 4250 and gone at 4500.
        f.mischung = std::clamp((grenze - kaskF[k]) / (0.05 * fs), 0.0, 1.0);
    }
    for (int k = 0; k < 5; ++k) resonator(filter[13 + k], F(kaskF[k]), kaskB[k], T);
    resonator(filter[18], F(fs < 20000 ? 4400 : 6500), 1000, T);
    resonator(filter[19], F(r[14] / s), r[15], T);

    // Scales the voiced gains and leaves the noise gains alone, so voicing 0 leaves a whisper.
    const double v = parameter[pVoicing] / 100;
    avLin = lin(r[0]) * v;
    avsLin = lin(r[3]) * v;
    ahLin = lin(r[1]);
    atemLin = lin(parameter[pBreath]);
    afLin = lin(r[2]);
    a1Lin = 0.4 * lin(r[25]);
    a2Lin = 0.15 * lin(r[18]);
    a3Lin = 0.06 * lin(r[19]);
    a4Lin = 0.04 * lin(r[20]);
    a5Lin = 0.022 * lin(r[21]);
    a6Lin = 0.03 * lin(r[22]);
    abLin = 0.05 * lin(r[23]);
    anLin = 0.6 * lin(r[24]);
    const double tilt = parameter[pTilt];
    // Low-pass on the voiced source: tilt 0 gives factor 1, which passes it unchanged, and tilt 20
    // puts the corner near 333 Hz.
    kippKoeff = tilt > 0 ? 1 - std::exp(-2 * pi * 3000 / (1 + 0.4 * tilt) * T) : 1;
}

// Advances the voices by one tick. The modern era returns a summed flow; the 1980 era returns 0
// and delivers impulses through the two references.
double ParvexSynthese::quellen(double T, bool alt, double& impulsJetzt, double& impulsNaechst)
{
    const double o = std::max(0.01, parameter[pOq]);
    double summe = 0, groesste = 0;
    for (const auto& s : stimme)
    {
        summe += s.amp;
        groesste = std::max(groesste, s.amp);
    }
    // Effective number of voices: four equal ones give 4 and a norm of 0.5, while a lone fading
    // voice stays at 1 and is not boosted. The inner floor covers silence.
    const double n = std::max(1.0, summe / std::max(groesste, 0.000001));
    double norm = 1 / std::sqrt(n);
    const double ens = parameter[pEns];
    // Ensemble adds a second pulse train per voice, reaching half level at 4 and staying there.
    // With b = 0.5, F is 0.2: at 50 cents and spread 1 the second train goes up 40 and the main
    // one down 10, so the power-weighted pitch stays centred.
    const double b = ens > 0 ? std::min(1.0, ens / 4) * 0.5 : 0;
    double F = 0, E = 0;
    if (b > 0)
    {
        norm /= std::sqrt(1 + b * b);
        F = b * b / (1 + b * b);
        E = ens / 1200;
        if (ens != ensGesehen)
        {
            ensGesehen = ens;
            for (int v = 0; v < 4; ++v)
            {
                ensAuf[v] = std::exp2((1 - F) * E * ensSpreizung[v]);
                ensAb[v] = std::exp2(-E * F * ensSpreizung[v]);
            }
        }
    }
    const double jit = parameter[pJitter] * 0.01, shi = parameter[pShimmer] * 0.01;
    double fluss = 0;
    for (int v = 0; v < 4; ++v)
    {
        auto& s = stimme[v];
        // A silent voice is skipped until its level target is set again, which freezes its cycle
        // position.
        if (!(s.amp > 0.00001) && pegel[v] == 0) continue;
        const double G = s.amp * norm;
        double fm = s.vibrato * s.f0 * s.jitter;
        if (b > 0)
        {
            const double fe = s.f0 * s.ensJitter * s.vibrato * ensAuf[v];
            s.ensZyklus += fe * T;
            if (s.ensZyklus >= 1)
            {
                s.ensJitter = 1 + zufallsZug() * jit;
                s.ensSchimmer = 1 + zufallsZug() * shi;
                s.ensZyklus -= 1;
                if (alt)
                {
                    // q is the part of a tick passed since the cycle wrapped. With q = 0.25 a
                    // quarter of the pulse goes out now and the rest next tick, placing it between
                    // ticks at the cost of one tick's delay.
                    const double h = 168 * b * G * s.ensSchimmer, q = s.ensZyklus / std::max(fe * T, 0.000000001);
                    impulsJetzt += q * h;
                    impulsNaechst += (1 - q) * h;
                }
            }
            if (!alt) fluss += G * puls(s.ensZyklus / o) * b * s.ensSchimmer * 110 / std::max(fe, 27.5);
            fm *= ensAb[v];
        }
        s.zyklus += fm * T;
        if (s.zyklus >= 1)
        {
            // Jitter and shimmer are redrawn at the wrap and held for the whole cycle, so pitch
            // and level do not change inside a pulse.
            s.jitter = 1 + zufallsZug() * jit;
            s.schimmer = 1 + zufallsZug() * shi;
            s.zyklus -= 1;
            if (alt)
            {
                const double h = 168 * G * s.schimmer, q = s.zyklus / std::max(fm * T, 0.000000001);
                impulsJetzt += q * h;
                impulsNaechst += (1 - q) * h;
            }
        }
        // The later differentiation makes level grow with pitch; 110 / fm evens that out. The
        // factor is 1 at 110 Hz and capped at 4.
        if (!alt) fluss += G * puls(s.zyklus / o) * s.schimmer * 110 / std::max(fm, 27.5);
    }
    return fluss;
}

// Voiced sound and breath run through the formants in series, while frication runs through
// parallel resonators beside them. The sum is then differentiated.
void ParvexSynthese::netz(double fs, bool alt, double fluss, double impulsJetzt, double impulsNaechst, double zyklusVorher)
{
    double u, stimmbalken;
    if (alt)
    {
        // The second part of a split impulse waits in impulsRest for exactly one tick.
        const double p = impulsJetzt + impulsRest;
        impulsRest = impulsNaechst;
        u = anti(filter[1], res(filter[0], p * avLin));
        stimmbalken = p * avsLin * 0.089;
    }
    else
    {
        u = 1.17 * fluss * avLin;
        stimmbalken = 1.17 * fluss * avsLin * 1.78;
    }
    const double w = res(filter[2], stimmbalken);
    kippZustand += (u - kippZustand) * kippKoeff;
    const double t = kippZustand;

    const double r = zufallsZug() + zufallsZug() + zufallsZug() + zufallsZug();
    const double q = alt ? 0.75 : 0.9417237359263733;   // 0.75^(10000/48000)
    rauschZustand = q * rauschZustand + r * 0.5;
    // The root of the rate keeps the noise density alike in both eras; at 10 kHz the whole factor
    // is 1.
    double n = std::sqrt(fs / 10000) * (1 - q) * rauschZustand * 4;
    // Noise pulses with the voice: it is halved in the second half of voice 0's cycle, taken
    // before quellen advanced it.
    if (avLin > 0 && zyklusVorher > 0.5) n *= 0.5;

    double x = t + w + n * (ahLin + atemLin * atemPegel) * (alt ? 0.0172 : 0.0229);
    x = anti(filter[4], res(filter[3], x));
    if (!alt)
        for (int k = 12; k >= 10; --k) x = kaskade(filter[k], x);
    for (int k = 9; k >= 5; --k) x = kaskade(filter[k], x);

    const double fr = n * afLin * (alt ? 0.75 : 1.06);
    const double stimmhaft = t + w;
    const double p1 = res(filter[13], stimmhaft), pn = res(filter[19], stimmhaft);
    const double p2 = res(filter[14], fr), p3 = res(filter[15], fr), p4 = res(filter[16], fr),
                 p5 = res(filter[17], fr), p6 = res(filter[18], fr);
    // Signs alternate from a2 to a6 so that neighbouring parallel resonators do not cancel between
    // their peaks.
    const double S = a1Lin * p1 - anLin * pn + a2Lin * p2 - a3Lin * p3 + a4Lin * p4 - a5Lin * p5 + a6Lin * p6
                     + abLin * fr + x;
    ausgabeVorher = ausgabe;
    // The factor is 1 at 10 kHz and 4.8 at 48 kHz, so a given slope gives the same level in both
    // eras.
    ausgabe = (S - summeAlt) * fs * 0.0001;
    summeAlt = S;
}

SyntheseAusgabe ParvexSynthese::schritt()
{
    bool aktualisieren = false;
    if (initialisiert < 0.5)
    {
        initialisieren();
        initialisiert = 1;
        aktualisieren = true;
    }
    // Acts on the rising edge. It comes before the syllable check, so a syllable starting in the
    // same step is still sung.
    if (neustart > 0.5 && neustartGesehen < 0.5)
    {
        for (int v = 0; v < 4; ++v)
        {
            stimme[v].amp = 0;
            stimme[v].zyklus = 0;
            stimme[v].ensZyklus = ensStart[v];
        }
        phase = 0;
        restDauer = 0;
        atem = 0;
        for (int k : amplituden) aktuell[k] = ziel[k] = 0;
    }
    neustartGesehen = neustart;
    for (int v = 0; v < 4; ++v)
        if (anschlag[v] != anschlagGesehen[v])
        {
            // A new stroke just restarts the vibrato delay; pitch, level and cycle carry on.
            anschlagGesehen[v] = anschlag[v];
            stimme[v].seitAnschlag = 0;
        }
    if (silbenStart != silbenStartGesehen)
    {
        // Frames run onset, vowel, coda. With 2 onset frames and 1 coda frame, 0 and 1 are onset,
        // 2 is the vowel and 3 the coda; with no onset, frame 0 is the vowel. The current values
        // are not reset, so the new syllable glides out of the old one.
        silbenStartGesehen = silbenStart;
        const double s = std::floor(silbe + 0.5);
        geladeneSilbe = s;
        anlautZahl = std::floor(lesen(256 * s) + 0.5);
        auslautZahl = std::floor(lesen(256 * s + 1) + 0.5);
        rahmenIndex = 0;
        kernZeit = 0;
        phase = anlautZahl > 0 ? 1 : 2;
        rahmenLaden(0);
    }
    // Rows 4-17 (formants and bandwidths) glide with the formant rate, the others with the level rate.
    for (int k = 0; k < 4; ++k) aktuell[k] += (ziel[k] - aktuell[k]) * pegelKoeff;
    for (int k = 4; k <= 17; ++k) aktuell[k] += (ziel[k] - aktuell[k]) * formantKoeff;
    for (int k = 18; k < 26; ++k) aktuell[k] += (ziel[k] - aktuell[k]) * pegelKoeff;

    // Voice control.
    if (parameter[pGlide] != glideGesehen)
    {
        glideGesehen = parameter[pGlide];
        glideKoeff = glaettung(glideGesehen);
    }
    const double g = glideKoeff, a = 1 - std::exp(-1.0 / 192);
    vibratoPhase += parameter[pVibrate] / 48000;
    if (vibratoPhase >= 1) vibratoPhase -= 1;
    const double lfo = Naeherung::sinZweiPi(vibratoPhase), d = parameter[pVibdelay] * 48;
    for (int v = 0; v < 4; ++v)
    {
        auto& s = stimme[v];
        s.seitAnschlag += 1;
        // Vibrato fades in over 12000 samples, 250 ms, once the delay has passed.
        const double fade = std::clamp((s.seitAnschlag - d) / 12000, 0.0, 1.0);
        const double tiefe = fade * lfo * parameter[pVibdepth];
        s.vibrato = tiefe == 0 ? 1 : Naeherung::exp2(tiefe / 1200);
        if (frequenz[v] > 0)
        {
            // A silent voice starts on its pitch; a sounding one glides there. A frequency of 0
            // leaves the last pitch for the release.
            if (s.amp < 0.0001) s.f0 = frequenz[v];
            s.f0 += (frequenz[v] - s.f0) * g;
        }
        s.amp += (pegel[v] - s.amp) * a;
    }

    // Articulation.
    int laden = -1;
    switch ((int) phase)
    {
    case 1:
        if (--restDauer <= 0)
        {
            rahmenIndex += 1;
            if (rahmenIndex >= anlautZahl)
            {
                phase = 2;
                rahmenIndex = anlautZahl;
                kernZeit = 0;
            }
            laden = (int) rahmenIndex;
        }
        break;
    case 2:
        kernZeit += 1;
        // The vowel lasts at least 2880 samples, 60 ms, even if the key is already up.
        if (tasteUnten < 0.5 && kernZeit > 2880)
        {
            if (auslautZahl > 0)
            {
                phase = 3;
                rahmenIndex = anlautZahl + 1;
                laden = (int) rahmenIndex;
            }
            else ausklingen();
        }
        break;
    case 3:
        if (--restDauer <= 0)
        {
            rahmenIndex += 1;
            if (rahmenIndex > anlautZahl + auslautZahl) ausklingen();
            else laden = (int) rahmenIndex;
        }
        break;
    case 4:
        if (--restDauer <= 0)
        {
            // The fade is over: its levels, still gliding towards 0, end there, so an idle voice is silent.
            phase = 0;
            atem = 0;
            for (int k : amplituden) aktuell[k] = ziel[k];
        }
        break;
    default: break;
    }
    if (laden >= 0) rahmenLaden(laden);
    // The breath level glides like a frame's amplitude row: in while a syllable sounds, out with its fade.
    atem += ((phase >= 1 && phase <= 3 ? 60 : 0) - atem) * pegelKoeff;
    atemPegel = lin(atem);

    // Era clock.
    const bool alt = parameter[pEra] <= 0.5;
    bool tick = true;
    if (!alt)
    {
        if (++blockZaehler >= 16)
        {
            blockZaehler = 0;
            aktualisieren = true;
        }
    }
    else
    {
        // Adds 10000 / 48000 per output sample, so a core tick falls about every 4.8 samples;
        // coefficients follow every tenth tick, 1 ms apart.
        teilPhase += 0.20833333333333334;
        tick = false;
        if (teilPhase >= 1)
        {
            teilPhase -= 1;
            tick = true;
            if (++tickZaehler >= 10)
            {
                tickZaehler = 0;
                aktualisieren = true;
            }
        }
    }
    const double fs = alt ? 10000.0 : 48000.0;
    if (aktualisieren)
    {
        std::copy(aktuell, aktuell + 26, rahmenWerte);
        koeffizienten(fs);
    }
    if (tick)
    {
        // Must be read before quellen moves the cycle on.
        const double zyklusVorher = stimme[0].zyklus;
        double jetzt = 0, naechst = 0;
        const double fluss = quellen(1 / fs, alt, jetzt, naechst);
        netz(fs, alt, fluss, jetzt, naechst, zyklusVorher);
    }

    // Output stage.
    double y = ausgabe;
    if (alt)
    {
        // Draws a line between the last two core outputs, so the core is heard one tick late. The
        // low-pass then removes the images above its band.
        y = ausgabeVorher + (ausgabe - ausgabeVorher) * teilPhase;
        for (int k = 0; k < 2; ++k)
        {
            double* z = tpZ[k];
            const double* c = tpB[k];
            const double out = c[0] * y + c[1] * z[0] + c[2] * z[1] - c[3] * z[2] - c[4] * z[3];
            z[1] = z[0];
            z[0] = y;
            z[3] = z[2];
            z[2] = out;
            y = out;
        }
    }
    if (parameter[pGain] != gainGesehen)
    {
        gainGesehen = parameter[pGain];
        gainLin = std::pow(10.0, gainGesehen / 20);
    }
    y *= gainLin;
    if (!std::isfinite(y)) y = 0;   // a poisoned core must not reach the host
    // Linear up to 0.8, then bent so the output stays within 1: an input of 1.0 comes out near
    // 0.95.
    if (std::fabs(y) > 0.8) y = std::copysign(0.8 + 0.2 * std::tanh((std::fabs(y) - 0.8) / 0.2), y);
    SyntheseAusgabe aus;
    aus.links = aus.rechts = y;
    const double s = parameter[pSize] > 0 ? parameter[pSize] : 1;
    // The display shows the gliding values of this sample, not the held frame the filters use.
    aus.f1 = aktuell[4] / s;
    aus.f2 = aktuell[5] / s;
    aus.f3 = aktuell[6] / s;
    aus.phase = phase;
    aus.pegel = lin(aktuell[0]);
    return aus;
}

} // namespace vyxquib
