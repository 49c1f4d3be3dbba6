// Per-sample signal path of the vocoder: block preparation, analysis and synthesis
// bands, carrier, envelope generator, look-ahead limiter and output stage.
#include "Striva.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include "modul/DenormalSperre.h"
#include "modul/VektorKlone.h"

namespace vyxquib
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double rate = 48000.0;
constexpr double analyseDaempfung = 0.3333333333;
// Length of a dry/wet ramp: 10 ms at 48 kHz.
constexpr int rampeLaenge = 480;
constexpr int vorlauf = 110;          // look-ahead of the wet limiter in samples
constexpr int64_t fenster = 1070;     // window of the limiter's running minimum
// Far beyond any real signal, yet keeps every product below overflow.
constexpr double eingangsGrenze = 1.0e9;

// The cut sits just above -60 so that a level control at its lower end gives true silence instead
// of 0.001.
double dB(double x) { return x <= -59.5 ? 0.0 : std::pow(10.0, x / 20.0); }

struct BandAus
{
    double tief, band, hoch;
};

// Correction that rounds off a step in a waveform over one sample on either side. t is the phase
// since the step and d the phase advance per sample: with d = 0.01, t = 0.005 gives -0.25 and t =
// 0.995 gives 0.25. d must be above 0 and below 0.5, or the division fails or the two zones
// overlap.
inline double blep(double t, double d)
{
    if (t < d)
    {
        const double u = t / d;
        return 2 * u - u * u - 1;
    }
    if (t > 1 - d)
    {
        const double u = (t - 1) / d;
        return u * u + 2 * u + 1;
    }
    return 0;
}

// Blends saw and pulse by m at phase p. The pulse falls at p = w, so q is the phase counted from
// that edge and gets its own correction. Subtracting 2 * w - 1 removes the pulse's mean: at w =
// 0.25 the levels become 1.5 and -0.5, which average to 0.
inline double oszillator(double p, double d, double w, double m)
{
    const double saege = 2 * p - 1 - blep(p, d);
    double q = p - w;
    if (p < w) q += 1;
    const double puls = (p < w ? 1.0 : -1.0) + blep(p, d) - blep(q, d) - (2 * w - 1);
    return saege * (1 - m) + 0.6 * puls * m;
}

// One subtraction is enough to stay in [0, 1) because callers clamp d to at most 0.45.
inline double vorruecken(double& phase, double d)
{
    phase += d;
    if (phase >= 1) phase -= 1;
    return phase;
}

// echtSpitze also reads these weights backwards, so one table serves two points mirrored about the
// middle of the 16 samples.
const double spitzeErster[16] = {
    -0.002186494008227, 0.006042375783783, -0.013009231845447, 0.024751687565536,
    -0.044426333020934, 0.080286121797281, -0.166869343272585, 0.895200125180868,
    0.298400041726956, -0.119192388051846, 0.065688645106867, -0.038502821951476,
    0.022146246769164, -0.011877994293669, 0.005594792392392, -0.002045429878664};
// Half a table is enough for the middle point: s[i] and s[15 - i] lie equally far from it and
// share a weight.
const double spitzeMitte[8] = {
    -0.002983625097775, 0.008201506035502, -0.017529417486919, 0.032998974804311,
    -0.058233782674828, 0.102000477848857, -0.196297391120275, 0.631843257691126};

typedef double v2d __attribute__((vector_size(16)));

// Estimated true peak around the middle of the 16 newest samples (s0 newest, at neueste,
// the older ones below it) of both channels, the channels side by side in one vector; the
// larger of the two.
VYX_INLINE double echtSpitze(const double (*neueste)[2])
{
    v2d s[16];
    // Reads 15 rows below neueste, so the caller must pass a pointer with that many valid rows
    // beneath it.
    for (int i = 0; i < 16; ++i) std::memcpy(&s[i], neueste[-i], sizeof(v2d));
    v2d erster = {0, 0}, mitte = {0, 0}, letzter = {0, 0};
    for (int i = 0; i < 16; ++i)
    {
        erster += spitzeErster[i] * s[i];
        letzter += spitzeErster[15 - i] * s[i];
    }
    for (int i = 0; i < 8; ++i) mitte += spitzeMitte[i] * (s[i] + s[15 - i]);
    const auto kanal = [&](int k) {
        return std::max({std::fabs(s[7][k]), std::fabs(s[8][k]), std::fabs(erster[k]), std::fabs(mitte[k]),
                         std::fabs(letzter[k])});
    };
    return std::max(kanal(1), kanal(0));
}

// A NaN or infinity becomes 0 here, because once inside a recursive filter state it would never
// decay.
inline double sauber(float v)
{
    const double d = (double) v;
    return std::isfinite(d) ? std::clamp(d, -eingangsGrenze, eingangsGrenze) : 0.0;
}
} // namespace

// Returns the signal state to silence. The filter coefficients may stay, as they depend only on
// the frequency and damping they are stored with.
void Striva::leeren()
{
    std::fill(glatt, glatt + glattZahl, 0.0);
    // Makes the next sample take the targets at once instead of gliding up from the zeros above.
    glattLaeuft = false;
    glattRuht = false;
    kSGueltig = false;
    ausloeseSerie = 0;
    saat = 1;
    lfoPhase = traegerPhase = 0;
    std::fill(stimmPhase, stimmPhase + 3, 0.0);
    std::fill(anaS1, anaS1 + 10, 0.0);
    std::fill(anaS2, anaS2 + 10, 0.0);
    std::fill(synS1, synS1 + 10, 0.0);
    std::fill(synS2, synS2 + 10, 0.0);
    teilerS1 = teilerS2 = 0;
    std::fill(env, env + 10, 0.0);
    torFlag[0] = torFlag[1] = tor[0] = tor[1] = 0;
    hochHuelle = tiefHuelle = detektor = 0;
    spitze = 0;
    egPegel = egAus = egSerie = 0;
    egScharf = false;
    // Takes over the current count, so triggers from before the reset do not fire afterwards.
    zaehlerGesehen = ausloeseZaehler.load(std::memory_order_relaxed);
    trocken = trockenZiel = 1;
    nass = nassZiel = 0;
    trockenSchritt = nassSchritt = 0;
    rampeRest = 0;
    ersterBlock = true;
    ausgangsGain = 1;
    std::fill(ringL, ringL + ringLaenge, 0.0);
    std::fill(ringR, ringR + ringLaenge, 0.0);
    std::fill(&spitzenPaare[0][0], &spitzenPaare[0][0] + 2 * 2 * 16, 0.0);
    ringPos = 0;
    schlangeKopf = schlangeZahl = 0;
    zaehler = 0;
    begrenzerGain = 1;
    std::fill(mittel1, mittel1 + mittelLaenge, 1.0);
    std::fill(mittel2, mittel2 + mittelLaenge, 1.0);
    // The run counters must agree with the averages just filled with ones; a full count lets the
    // limiter skip its sums.
    einsFolge1 = einsFolge2 = mittelLaenge;
    mittelPos = 0;
    lageGueltig = false;
}

// Reads the parameters once per block and turns them into targets, which probeRechnen then
// approaches sample by sample. Hold, the times, the LFO rate and the chord ratios bypass this
// smoothing and change at the block edge.
void Striva::blockAnfang()
{
    const double vmode = wert(sVmode), hiss = wert(sHiss), csrc = wert(sCsrc), chord = wert(sChord);
    glattRuht = false;   // the targets are set anew
    ziel[gModus] = vmode;
    ziel[gHiss] = hiss;
    ziel[gProgramm] = dB(wert(sPgain));
    halten = wert(sHld) >= 0.5;
    lfoRate = wert(sLforate);
    // Semitones to octaves, the unit the exp2 in probeRechnen expects: 36 becomes 3.
    ziel[gLfoTiefe] = wert(sLfoamt) / 12.0;
    ziel[gReso] = wert(sReso);
    ziel[gWelle] = wert(sCwave);
    ziel[gPulsbreite] = wert(sCpw);
    ziel[gRauschen] = wert(sCmix);
    ziel[gSelbst] = csrc;
    ziel[gVca] = wert(sVcam);
    abklingMs = wert(sVdec);
    progTrig = wert(sPtrig) > 0.5;
    double aufholen = 0;   // filter-bank mode runs the carrier unenveloped, hence much louder
    if (vmode < 0.5)
        aufholen = std::floor(csrc + 0.5) == 1 ? (hiss <= 0.5 ? -13.0 : -22.0) : -17.0;
    // With Volume at -9 and the oscillator carrier in filter-bank mode this is -9 + 2 - 17 = -24
    // dB, a gain of about 0.063.
    ziel[gAusgang] = dB(wert(sVol) + 2 + aufholen);
    resp = wert(sResp);
    // Neither time is smoothed, so their coefficients hold for the whole block.
    folgerKoeff = 1 - std::exp(-1.0 / (std::max(resp, 0.5) * 0.001 * rate));
    // The envelope falls to a thousandth within the decay time: 400 ms are 19200 samples, a factor
    // of about 0.99964 each.
    egFall = std::exp(-6.907755 / (std::max(abklingMs, 1.0) * 0.001 * rate));
    // The chord choice becomes two weights that can fade: Triad gives 1 and 0, Seventh gives 1 and
    // 1.
    ziel[gTerz] = std::clamp(chord, 0.0, 1.0);
    ziel[gSept] = std::clamp(chord - 1, 0.0, 1.0);
    ziel[gStimmlos] = wert(sUnv);
    ziel[gBreite] = wert(sSpread);
    // Relies on the ten level parameters being consecutive, as the enum lays them out.
    for (int k = 0; k < 10; ++k) ziel[gBandPegel + k] = dB(wert(sLv1 + k));

    // Has to run before the band positions, carrier pitch and chord ratios are copied out of lage.
    lageAuffrischen();
    for (int k = 0; k < 10; ++k)
    {
        ziel[gAnalyse + k] = lage.analyse[k];
        ziel[gZiel + k] = lage.ziel[k];
    }
    ziel[gTraeger] = lage.traegerHz;
    ziel[gShift] = lage.verschiebung;
    std::copy(lage.akkord, lage.akkord + 3, akkord);

    // Only a difference counts, so several triggers within one block start the envelope once.
    const int32_t z = ausloeseZaehler.load(std::memory_order_relaxed);
    if (z != zaehlerGesehen)
    {
        zaehlerGesehen = z;
        // Wraps from 1000000 to 1, so the number stays exact in a double and still differs from
        // the one before.
        ausloeseSerie = std::fmod(ausloeseSerie, 1000000.0) + 1;
    }

    const double x = wert(sDrywet);
    double t = 1, w = 0;
    // Equal-power crossfade: half way, both gains are about 0.707. The ends are set directly
    // because cos(pi / 2) does not come out as exactly 0.
    if (x >= 1) t = 0, w = 1;
    else if (x > 0) t = std::cos(x * pi / 2), w = std::sin(x * pi / 2);
    // The first block after a reset has nothing to fade from and starts at its gains.
    if (ersterBlock)
    {
        trocken = trockenZiel = t;
        nass = nassZiel = w;
        trockenSchritt = nassSchritt = 0;
        rampeRest = 0;
        ersterBlock = false;
    }
    else if (t != trockenZiel || w != nassZiel)
    {
        trockenZiel = t;
        nassZiel = w;
        // Starts from the gain reached so far, not the old target, so a change during a ramp
        // causes no jump.
        trockenSchritt = (t - trocken) / rampeLaenge;
        nassSchritt = (w - nass) / rampeLaenge;
        rampeRest = rampeLaenge;
    }
}

// Computes one wet stereo sample from the mono input x: smoothing, carrier, analysis bands,
// followers, synthesis bands, then sibilants and VCA. Every step advances stored state, so it must
// run exactly once per sample and after blockAnfang.
VYX_KLONE void Striva::probeRechnen(double x, double& links, double& rechts)
{
    // The divisors are time constants in samples: 240 is 5 ms, 72 is 1.5 ms, 48 is 1 ms, 1440 is
    // 30 ms, 960 is 20 ms and 24 is 0.5 ms.
    static const double cGlatt = 1 - std::exp(-1.0 / 240.0);
    static const double aTor = 1 - std::exp(-1.0 / 72.0);
    static const double cSchnell = 1 - std::exp(-1.0 / 48.0);
    static const double cLangsam = 1 - std::exp(-1.0 / 1440.0);
    static const double spitzeFall = std::exp(-1.0 / 960.0);
    static const double egAnstieg = 1 - std::exp(-1.0 / 24.0);
    static const double teilerG = std::tan(0.22907446432425574);

    if (!glattRuht)
    {
        const bool lief = glattLaeuft;
        const double c = lief ? cGlatt : 1.0;
        glattLaeuft = true;
        uint64_t bewegt = 0;
        for (int i = 0; i < glattZahl; ++i)
        {
            const double neu = glatt[i] + (ziel[i] - glatt[i]) * c;
            // Collects every changed bit. Once a whole pass changes none, further passes would
            // write the same values, and the loop rests until the next block sets targets.
            bewegt |= std::bit_cast<uint64_t>(neu) ^ std::bit_cast<uint64_t>(glatt[i]);
            glatt[i] = neu;
        }
        glattRuht = lief && bewegt == 0;
    }

    // Spares the pow while the resonance stands still. The damping runs from 0.333 at resonance 0
    // to 0.04 at 1, and less damping means narrower bands.
    const uint64_t reso = std::bit_cast<uint64_t>(glatt[gReso]);
    if (!kSGueltig || reso != kSReso)
    {
        kSGueltig = true;
        kSReso = reso;
        kSMerk = std::pow(0.12, glatt[gReso]) * 0.3333333333;
    }
    const double kS = kSMerk;

    saat = saat * 1664525u + 1013904223u;
    // Maps a 32-bit seed to the range from -1 up to, but not including, 1.
    const double rauschen = saat * (1.0 / 2147483648.0) - 1;

    lfoPhase += lfoRate / rate;
    if (lfoPhase >= 1) lfoPhase -= 1;
    // The triangle is 1 at phase 0, 0 at 0.25 and -1 at 0.5. A depth of one octave without shift
    // thus moves r between 2 and 0.5. It scales only the synthesis centres; the analysis stays
    // put.
    const double r = std::exp2((std::fabs(lfoPhase - 0.5) * 4 - 1) * glatt[gLfoTiefe] + glatt[gShift]);

    const double w = glatt[gPulsbreite], m = glatt[gWelle];
    // The lower bound keeps blep from dividing by 0, the upper one keeps its two zones apart.
    const double d0 = std::clamp(glatt[gTraeger] / rate, 1e-05, 0.45);
    const double o0 = oszillator(vorruecken(traegerPhase, d0), d0, w, m);
    double o[3];
    // The chord voices run even at weight 0, so their phases carry on while they are faded out.
    for (int v = 0; v < 3; ++v)
    {
        const double d = std::clamp(glatt[gTraeger] * akkord[v] / rate, 1e-05, 0.45);
        o[v] = oszillator(vorruecken(stimmPhase[v], d), d, w, m);
    }
    const double tw = glatt[gTerz], sw = glatt[gSept];
    // Evens out the loudness as voices join: a full triad is divided by the root of 3, a full
    // seventh chord by 2.
    const double osz = (o0 + (o[0] + o[1]) * tw + o[2] * sw) / std::sqrt(2 * tw + 1 + sw);

    const double p = x * glatt[gProgramm];
    const double nm = glatt[gRauschen], sm = glatt[gSelbst], hm = glatt[gHiss], mm = glatt[gModus];
    // The first blend goes from oscillator to noise, the second from that to the program itself.
    const double traeger = ((1 - nm) * osz + nm * rauschen) * (1 - sm) + p * sm;
    const double hochTraeger = (1 - hm) * traeger + hm * rauschen;

    const double breite = glatt[gBreite];
    // The squares of the two gains add up to 2 at any width: both are 1 at width 0, and 0 and
    // 1.414 at width 1.
    const double panSchmal = std::sqrt(std::max(0.0, 1 - breite)), panWeit = std::sqrt(1 + breite);
    // The bands side by side: gains and input weights where a frequency moved, then each
    // step of the filters, envelopes and outputs as one loop over the ten bands.
    // The frequencies as one vector pass; the bands are visited only when one of them moved.
    double faJetzt[10], fsJetzt[10];
    // A changed damping touches all synthesis bands, so it forces the pass below even if no
    // frequency moved.
    uint64_t bewegt = kS != synK ? ~uint64_t{0} : 0;
    for (int k = 0; k < 10; ++k)
    {
        // The upper bound is 0.45 of the sample rate; at half the rate the tan below would run off
        // to infinity.
        faJetzt[k] = std::clamp(glatt[gAnalyse + k], 20.0, 21600.0);
        fsJetzt[k] = std::clamp(r * glatt[gZiel + k], 20.0, 21600.0);
        bewegt |= (faJetzt[k] == anaF[k]) & (fsJetzt[k] == synF[k]) ? 0 : ~uint64_t{0};
    }
    if (bewegt != 0)
        for (int k = 0; k < 10; ++k)
        {
            const double fa = faJetzt[k];
            if (fa != anaF[k])
            {
                anaF[k] = fa;
                anaG[k] = std::tan(pi * fa / rate);
                anaA[k] = 1.0 / (1.0 + anaG[k] * (anaG[k] + analyseDaempfung));
                anaGA[k] = anaG[k] * anaA[k];
            }
            const double fs = fsJetzt[k];
            if (fs != synF[k] || kS != synK)
            {
                // When only the damping changed, the costly tan is still valid and is kept.
                if (fs != synF[k])
                {
                    synF[k] = fs;
                    synG[k] = std::tan(pi * fs / rate);
                }
                synA[k] = 1.0 / (1.0 + synG[k] * (synG[k] + kS));
                synGA[k] = synG[k] * synA[k];
            }
        }
    // Must follow the loop, which compares against the old damping for each band.
    synK = kS;

    // Analysis: low, band and high output of each filter; the lowest band sounds its low
    // output, the highest its high output.
    double ana[10];
    {
        double m1[10], m2[10];
        for (int k = 0; k < 10; ++k)
        {
            m1[k] = anaA[k] * anaS1[k] + anaGA[k] * (p - anaS2[k]);
            m2[k] = anaS2[k] + anaG[k] * m1[k];
            // The states advance from this sample's outputs, so m1 and m2 have to be complete
            // first.
            anaS1[k] = 2 * m1[k] - anaS1[k];
            anaS2[k] = 2 * m2[k] - anaS2[k];
            // Multiplying by the damping brings the band output to a gain of 1 at the centre
            // frequency.
            ana[k] = analyseDaempfung * m1[k];
        }
        ana[0] = m2[0];
        ana[9] = p - analyseDaempfung * m1[9] - m2[9];
    }
    // A rectified sine averages 2 / pi of its peak, so the factor pi / 2 makes the envelope read
    // the amplitude. While Hold is on the envelopes keep their last values, and so does the gate
    // decision below.
    if (!halten)
        for (int k = 0; k < 10; ++k) env[k] += (std::fabs(ana[k]) * pi / 2 - env[k]) * folgerKoeff;
    for (int t = 0; t < 2; ++t)
    {
        // Between 0.003 and 0.005 the gate keeps its state, which stops it from chattering around
        // a single threshold.
        if (env[8 + t] > 0.005) torFlag[t] = 1;
        else if (env[8 + t] < 0.003) torFlag[t] = 0;
        tor[t] += (torFlag[t] - tor[t]) * aTor;
    }

    double y[10];
    {
        double ein[10], m1[10], m2[10];
        for (int k = 0; k < 10; ++k) ein[k] = k >= 8 ? hochTraeger : traeger;
        for (int k = 0; k < 10; ++k)
        {
            m1[k] = synA[k] * synS1[k] + synGA[k] * (ein[k] - synS2[k]);
            m2[k] = synS2[k] + synG[k] * m1[k];
            synS1[k] = 2 * m1[k] - synS1[k];
            synS2[k] = 2 * m2[k] - synS2[k];
            y[k] = kS * m1[k];
        }
        y[0] = m2[0];
        // With Hiss the top band sounds everything above its centre, with Buzz only its band
        // output.
        y[9] = hm * (ein[9] - kS * m1[9] - m2[9]) + (1 - hm) * y[9];
    }
    // Here the program shapes the carrier: in vocoder mode the gain is the band's envelope, in
    // filter-bank mode it is 1.
    for (int k = 0; k < 10; ++k) y[k] = y[k] * (mm * env[k] + 1 - mm) * glatt[gBandPegel + k];
    // The gate acts on the top two bands only when vocoder mode and Hiss are both on; otherwise
    // the factor is 1.
    for (int t = 0; t < 2; ++t) y[8 + t] *= (mm * tor[t] + 1 - mm) * hm + 1 - hm;

    // Bands 1, 3, 5, ... lean left, the others right; summed in band order.
    double summeL = 0, summeR = 0;
    for (int k = 0; k < 10; k += 2)
    {
        summeL += y[k] * panSchmal;
        summeR += y[k] * panWeit;
        summeL += y[k + 1] * panWeit;
        summeR += y[k + 1] * panSchmal;
    }

    // Sibilants of the program pass while the high band outweighs the low band.
    const BandAus u = [&] {
        const double g = teilerG, k = 1.4142135624;
        const double a = 1.0 / (1.0 + g * (g + k));
        // Splits x, the input before Program Gain, so neither the detector nor the sibilants
        // passed on depend on that control.
        const double m1 = a * teilerS1 + g * a * (x - teilerS2);
        const double m2 = teilerS2 + g * m1;
        teilerS1 = 2 * m1 - teilerS1;
        teilerS2 = 2 * m2 - teilerS2;
        return BandAus{m2, k * m1, x - k * m1 - m2};
    }();
    hochHuelle += (std::fabs(u.hoch) - hochHuelle) * cGlatt;
    tiefHuelle += (std::fabs(u.tief) - tiefHuelle) * cGlatt;
    // Equal bands give 0, a high band 1.5 times the low one about 0.5, twice or more 1. The floor
    // of 0.0005 keeps near silence from opening the path.
    const double dUv = hochHuelle > 0.0005 ? std::clamp(hochHuelle / (tiefHuelle + 0.000001) - 1, 0.0, 1.0) : 0.0;
    // Opens within about 1 ms to catch the consonant and closes over about 30 ms.
    detektor += (dUv - detektor) * (dUv > detektor ? cSchnell : cLangsam);
    const double uv = u.hoch * detektor * glatt[gStimmlos] * mm;

    spitze = std::max(std::fabs(p), spitze * spitzeFall);

    if (ausloeseSerie != egSerie)
    {
        egSerie = ausloeseSerie;
        egPegel = 1;
    }
    if (progTrig)
    {
        // Fires above 0.05 and arms again only below 0.02, so one sound triggers once. After a
        // reset the program must first be quiet for a sample to arm it.
        if (egScharf && spitze > 0.05)
        {
            egPegel = 1;
            egScharf = false;
        }
        else if (!egScharf && spitze < 0.02)
            egScharf = true;
    }
    const double l0 = egPegel;
    egPegel = l0 * egFall;
    // Rises are rounded over about 0.5 ms to avoid a click, while the decay is copied directly.
    if (l0 > egAus) egAus += (l0 - egAus) * egAnstieg;
    else egAus = l0;

    const double vca = glatt[gVca] * egAus + 1 - glatt[gVca];
    // The sibilants join after the output gain but before the VCA, so Volume leaves them alone and
    // the envelope does not.
    links = (summeL * glatt[gAusgang] + uv) * vca;
    rechts = (summeR * glatt[gAusgang] + uv) * vca;
}

// Limits the wet signal with one gain for both channels, which keeps the stereo image still.
// Samples wait in a ring for 110 samples while the gain they need is found, held and averaged, so
// the wet path leaves about 2.3 ms late.
VYX_KLONE void Striva::spitzenBegrenzer(double& links, double& rechts)
{
    if (!std::isfinite(links)) links = 0;
    if (!std::isfinite(rechts)) rechts = 0;
    ringL[ringPos] = links;
    ringR[ringPos] = rechts;
    const int neueste = ringPos;
    ringPos = (ringPos + 1) % ringLaenge;

    const int paar = neueste & 15;
    // Each pair is stored twice, 16 rows apart, so the newest 16 always lie in one piece: with
    // paar = 3 they are rows 4 to 19. ringLaenge must be a multiple of 16, or the order breaks
    // where the ring wraps.
    spitzenPaare[paar][0] = spitzenPaare[paar + 16][0] = links;
    spitzenPaare[paar][1] = spitzenPaare[paar + 16][1] = rechts;
    const double pegel = echtSpitze(spitzenPaare + paar + 16);
    // A peak of 1.7 needs a gain of 0.5.
    const double g = pegel > 0.85 ? 0.85 / pegel : 1.0;

    // Running minimum of the needed gains over the look-ahead window.
    while (schlangeZahl > 0 && schlangeGain[(schlangeKopf + schlangeZahl - 1) % schlangeLaenge] >= g) --schlangeZahl;
    // Older gains at or above g were dropped, as they can never be the minimum again. The queue
    // therefore rises from head to tail: 0.5, 0.8 followed by 0.6 becomes 0.5, 0.6.
    const int hinten = (schlangeKopf + schlangeZahl) % schlangeLaenge;
    schlangeGain[hinten] = g;
    schlangeZeit[hinten] = zaehler;
    ++schlangeZahl;
    // Expired entries leave after the new one has entered, so the queue needs room for fenster +
    // 1.
    while (schlangeZahl > 0 && zaehler - schlangeZeit[schlangeKopf] >= fenster)
    {
        schlangeKopf = (schlangeKopf + 1) % schlangeLaenge;
        --schlangeZahl;
    }
    const double minimum = schlangeZahl > 0 ? schlangeGain[schlangeKopf] : 1.0;
    ++zaehler;

    if (begrenzerGain > minimum) begrenzerGain = minimum;
    else
    {
        // Recovers with a time constant of about 120 ms. The snap to exactly 1 below matters
        // because the run counters test for equality.
        begrenzerGain = 1 - (1 - begrenzerGain) * 0.9998264041509558;
        if (begrenzerGain > 0.999999999) begrenzerGain = 1;
    }

    const auto mitteln = [](const double* m, int einsFolge) {
        // A full run of exact ones averages to 1, so the sum can be skipped while the limiter is
        // idle.
        if (einsFolge >= mittelLaenge) return 1.0;
        double summe = 0;
        for (int i = 0; i < mittelLaenge; ++i) summe += m[i];
        return summe / mittelLaenge;
    };
    const auto folge = [](double v, int n) { return v == 1.0 ? std::min(n + 1, (int) mittelLaenge) : 0; };
    mittel1[mittelPos] = begrenzerGain;
    einsFolge1 = folge(begrenzerGain, einsFolge1);
    const double m1 = mitteln(mittel1, einsFolge1);
    mittel2[mittelPos] = m1;
    einsFolge2 = folge(m1, einsFolge2);
    // Advances only after both averages have written, since they share the position.
    mittelPos = (mittelPos + 1) % mittelLaenge;
    const double gain = mitteln(mittel2, einsFolge2);

    // The two averages smear a gain drop, and this delay gives it time to take hold before the
    // peak comes out.
    const int alt = (neueste - vorlauf + ringLaenge) % ringLaenge;
    links = gain * ringL[alt];
    rechts = gain * ringR[alt];
}

// Processes a stereo block in place. An empty or null call returns before blockAnfang, so a
// waiting trigger stays pending.
void Striva::verarbeite(float* links, float* rechts, int n)
{
    if (n <= 0 || !links || !rechts) return;
    DenormalSperre sperre;
    blockAnfang();
    for (int i = 0; i < n; ++i)
    {
        const double inL = sauber(links[i]), inR = sauber(rechts[i]);
        double l = 0, r = 0;
        // The vocoder hears the mean of both channels; the dry path keeps them separate.
        probeRechnen(inL * 0.5 + inR * 0.5, l, r);
        spitzenBegrenzer(l, r);

        if (rampeRest > 0)
        {
            trocken += trockenSchritt;
            nass += nassSchritt;
            // Setting the targets at the end removes the rounding error of 480 additions.
            if (--rampeRest == 0)
            {
                trocken = trockenZiel;
                nass = nassZiel;
            }
        }
        const double aL = nass * l + trocken * inL;
        const double aR = nass * r + trocken * inR;
        const double spitzeAus = std::max(std::fabs(aL), std::fabs(aR));
        // Second limiter, over dry and wet together: it drops at once without look-ahead and
        // recovers over about 42 ms.
        const double t = spitzeAus > 0.9 ? 0.9 / spitzeAus : 1.0;
        if (ausgangsGain > t) ausgangsGain = t;
        else
        {
            ausgangsGain = 1 - (1 - ausgangsGain) * 0.9995;
            if (ausgangsGain > 0.999999999) ausgangsGain = 1;
        }
        // Catches what the recovery step lets through: with gain and t both at 0.5, a peak of 1.8
        // meets 0.50025 and reaches 0.90045. The excess over 0.9 is bent by tanh and cannot pass
        // 0.98.
        const auto klippen = [this](double v) {
            const double y = v * ausgangsGain;
            const double c = std::clamp(y, -0.9, 0.9);
            // Inside the clamp the tanh term is +0: adding it is left to the plain + 0.0.
            return (float) (y == c ? c + 0.0 : c + 0.08 * std::tanh((y - c) / 0.08));
        };
        links[i] = klippen(aL);
        rechts[i] = klippen(aR);
    }
    // Published once per block for other threads. Relaxed order means a reader may see values of
    // two different blocks together.
    for (int k = 0; k < 10; ++k) huelleWerte[k].store((float) env[k], std::memory_order_relaxed);
    huelleWerte[10].store((float) spitze, std::memory_order_relaxed);
    huelleWerte[11].store((float) egAus, std::memory_order_relaxed);
}

} // namespace vyxquib
