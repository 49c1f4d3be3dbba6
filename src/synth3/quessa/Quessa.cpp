/*
 * Handles parameters, note events, scale tuning, the beat clock and the block loop of the
 * synthesizer. Parameters are stored as atomics and read at each control tick, which smooths many
 * of them and derives coefficients. rechne cuts a block at tick borders, has the voices rendered
 * into buffers of twice the rate, and hands each piece to summeRechnen with the output pointers.
 * vorbereiten must come first, since it sizes the buffers and rechne gives silence without them.
 * The beat clock is an anchor position plus a sample count, anchored anew when the host jumps or
 * the tempo changes.
 */
#include "QuessaInstrument.h"

#include <algorithm>
#include <cmath>
#include "modul/DenormalSperre.h"
#include "synth3/gemeinsam/Blep.h"

namespace quessa
{
namespace
{
const float* halbbandTabelle()
{
    // Shared by all instances; the static's initialisation is thread-safe.
    static const auto kern = [] {
        std::vector<float> h(vyxquib::dezimierTaps);
        vyxquib::dezimierKernBerechnen(h.data());
        return h;
    }();
    return kern.data();
}

// 1 - exp(-1/45): the share of the remaining distance a smoothed control moves per tick.
const float quessaGlaettung = 1.0f - std::exp(-1.0f / 45.0f);

// Smoothing towards a target; stages tested for "above zero" switch off once near 0.
void glaetten(float& g, float ziel, float a, bool nullSchnappen)
{
    // Each step covers the share a of what is left, so 0 is approached but not reached; the snap
    // below 1e-4 ends that tail.
    g += a * (ziel - g);
    if (nullSchnappen && ziel <= 0.0f && g < 1e-4f) g = 0.0f;
}
} // namespace

uint64_t mischen(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return x;
}

// Takes the top 24 bits of the low 32, so results run from 0 to 16777215/16777216 and 1 is not
// reached.
double zufall(uint64_t x) { return (double) (((uint32_t) mischen(x)) >> 8) * (1.0 / 16777216.0); }

QuessaInstrument::QuessaInstrument()
{
    for (int i = 0; i < paramZahl; ++i) werte[i].store(parameter[i].standard, std::memory_order_relaxed);
}

const vyxquib::ParamInfo* QuessaInstrument::paramInfo(int i) { return &parameter[std::clamp(i, 0, paramZahl - 1)]; }

void QuessaInstrument::setzeParam(int i, float w)
{
    if (i < 0 || i >= paramZahl) return;
    // std::clamp would let NaN through, hence the default in its place.
    if (std::isnan(w)) w = parameter[i].standard;
    werte[i].store(std::clamp(w, parameter[i].min, parameter[i].max), std::memory_order_relaxed);
}

bool QuessaInstrument::leseParam(int i, float* aus)
{
    if (i < 0 || i >= paramZahl || !aus) return false;
    *aus = wert(i);
    return true;
}

void QuessaInstrument::vorbereiten(int)
{
    // Holds two sub-samples per output sample of one piece, so steuerTakt may be at most 16 at
    // this size.
    doppelL.assign(32, 0.0f);
    doppelR.assign(32, 0.0f);
    kratzL.assign(524288, 0.0f);
    kratzR.assign(524288, 0.0f);
    maske = 524287;
    schreibPos = 0;
    maxLaenge = 262144 - 576;
    static const int T[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int A[4] = {556, 441, 341, 225};
    for (int s = 0; s < 2; ++s)
    {
        // Lengths are set for 44.1 kHz and scaled to 48 kHz: 1116 gives 1215 samples, and in the
        // second set, 23 longer, 1240.
        for (int k = 0; k < 8; ++k) hallKamm[s * 8 + k].linie.assign((size_t) std::lround((T[k] + 23 * s) * 48000.0 / 44100.0), 0.0f);
        for (int k = 0; k < 4; ++k) hallAllpass[s * 4 + k].linie.assign((size_t) std::lround((A[k] + 23 * s) * 48000.0 / 44100.0), 0.0f);
    }
    const float* h = halbbandTabelle();
    dezL.setzeKern(h);
    dezR.setzeKern(h);
    allesAus();
    letzteTonhoehe = -1;
    // Makes the next tick jump to its targets instead of gliding from old values.
    ersterTakt = true;
    taktRest = 0;
    ankerPpq = 0;
    ankerSamples = 0;
    warLaeuft = false;
    seitTransport = 0;
    notenZaehler = zufallZaehler = 0;
    rundlauf = 0;
}

void QuessaInstrument::allesAus()
{
    for (auto& v : stimmen) v = QuessaStimme{};
    summeLeeren();
    stimmenZahl.store(0, std::memory_order_relaxed);
    kratzZustand.store(0, std::memory_order_relaxed);
    schwellAnzeige.store(1.0f, std::memory_order_relaxed);
    pedal = false;
}

void QuessaInstrument::ereignis(const vyxquib::NotenEreignis& e, int)
{
    // A note-on with velocity 0 falls through to the branch below and releases the key.
    if (e.typ == 1 && e.b > 0) notenAn(e.a & 0x7f, e.b, std::isfinite(e.wert) ? std::clamp(e.wert, -96.0f, 96.0f) : 0.0f);
    else if (e.typ == 0 || e.typ == 1) notenAus(e.a & 0x7f);
    else if (e.typ == 4)
    {
        // Two 7-bit halves form 0 to 16383 around 8192: 0 gives a bend of -2, 8192 gives 0, and
        // 16383 just under 2.
        const int v = (((int) e.b << 7) | (int) e.a) - 8192;
        bend = std::clamp(v / 8192.0f, -1.0f, 1.0f) * 2.0f;
    }
    else if (e.typ == 5 && e.a == 64)
    {
        if (e.b >= 64) pedal = true;
        else if (pedal)
        {
            pedal = false;
            // Only active voices marked pedalGehalten move to release, stage 2; the rest keep
            // their stage.
            for (auto& v : stimmen)
            {
                if (!v.aktiv || !v.pedalGehalten) continue;
                v.gedrueckt = v.pedalGehalten = false;
                for (auto& h : v.haelften) h.ampStufe = h.filterStufe = 2;
            }
        }
    }
}

void QuessaInstrument::setzeSkala(int grundtonNote, const float* stufen, int anzahl, float periode)
{
    if (!stufen || anzahl < 1)
    {
        stufenZahl = 0;
        nichtZwoelf = false;
        return;
    }
    grundton = std::clamp(grundtonNote, -1000, 1000);
    periodeCent = (periode > 10.0f && periode < 1e6f) ? periode : 1200.0f;
    int n = 0;
    bool schief = std::fabs(periodeCent - 1200.0f) > 0.5f;
    for (int i = 0; i < anzahl && n < skalaMax; ++i)
    {
        const float s = stufen[i];
        if (!std::isfinite(s) || std::fabs(s) > 1e6f) continue;   // an unusable step never reaches a note
        stufenCent[n++] = s;
        // More than half a cent off a multiple of 100 counts as bent: 702 is 2 off, so corrections
        // apply, while a plain twelve-step scale needs none.
        if (std::fabs(s - 100.0f * std::round(s / 100.0f)) > 0.5f) schief = true;
    }
    stufenZahl = n;
    nichtZwoelf = n > 0 && schief;
}

void QuessaInstrument::setzeKammertonCent(double cent) { kammertonCent = std::isfinite(cent) ? std::clamp(cent, -2400.0, 2400.0) : 0.0; }

// Finds the step nearest to the key, looking in its own period and both neighbours, and returns
// the distance in semitones. With root 60, steps 0 and 702, a period of 1200 and key 67, c is 700
// and the best d is 2, giving 0.02. A step more than 200 cents away is not used, so the key stays
// uncorrected.
double QuessaInstrument::skalaKorrektur(int taste) const
{
    if (!nichtZwoelf || stufenZahl <= 0) return 0.0;
    const double c = (taste - grundton) * 100.0;
    const double per = periodeCent;
    const double o = std::floor(c / per);
    double beste = 1e9;
    for (int i = -1; i <= 1; ++i)
        for (int s = 0; s < stufenZahl; ++s)
        {
            const double d = stufenCent[s] + (o + i) * per - c;
            if (std::fabs(d) < std::fabs(beste)) beste = d;
        }
    return std::fabs(beste) <= 200.0 ? beste / 100.0 : 0.0;
}

void QuessaInstrument::setzeTransportGenau(bool l, double b, double ppq, double vpt)
{
    laeuft = l;
    // NaN fails both comparisons, so an unusable tempo keeps the previous one.
    if (b > 1.0 && b < 1e6) bpm = b;
    seitTransport = 0;
    // A position that is not a number would stall the beat clock for good.
    hostPpq = std::isfinite(ppq) ? std::clamp(ppq, -1e12, 1e12) : 0.0;
    if (vpt > 0.5 && vpt < 1e4) viertelProTakt = vpt;
}

void QuessaInstrument::steuerTick()
{
    const float a = ersterTakt ? 1.0f : quessaGlaettung;
    ersterTakt = false;
    glaetten(cutoffG, wert(pCutoff), a, false);
    glaetten(resoG, wert(pReso) / 100.0f, a, false);
    glaetten(waveG, wert(pWave) / 100.0f, a, false);
    glaetten(pwG, wert(pPw) / 100.0f, a, false);
    glaetten(osc2G, wert(pOsc2) / 100.0f, a, true);
    glaetten(osc2WaveG, wert(pOsc2Wave) / 100.0f, a, false);
    glaetten(subG, wert(pSub) / 100.0f, a, true);
    glaetten(noiseG, wert(pNoise) / 100.0f, a, true);
    glaetten(detuneG, wert(pDetune) / 100.0f, a, false);
    glaetten(widthG, wert(pWidth) / 100.0f, a, true);
    glaetten(pmodG, wert(pPmod) / 100.0f, a, true);
    glaetten(dirtG, wert(pDirt) / 100.0f, a, true);
    glaetten(compG, wert(pComp) / 100.0f, a, true);
    glaetten(toneG, wert(pTone) / 100.0f, a, false);
    glaetten(swellG, wert(pSwell) / 100.0f, a, true);
    glaetten(scrubG, wert(pScrub) / 100.0f, a, true);
    glaetten(spaceG, wert(pSpace) / 100.0f, a, true);
    glaetten(spaceSizeG, wert(pSpaceSize) / 100.0f, a, false);
    glaetten(levelG, std::pow(10.0f, wert(pLevel) / 20.0f), a, false);
    glaetten(bendG, bend, a, false);

    // The gains place a voice's two halves, with squares summing to 1 per channel. At w = 0 the
    // first half feeds both sides and the second is silent; at w = 0.25, k = 0.75 and c = 1 give
    // LL = RR = 0.8 and LR = RL = 0.6; at w = 1 each half has its own side.
    const float w = widthG, k = 1.0f - w, c = std::min(4.0f * w, 1.0f);
    const float N = std::sqrt((k * c) * (k * c) + 1.0f), P = std::sqrt(std::max(k * k + c * c, 1e-6f));
    LL = 1.0f / N;
    LR = k * c / N;
    RR = c / P;
    RL = k / P;

    keytrackA = wert(pKeytrack) / 100.0f;
    envAmtA = wert(pEnvAmt) / 100.0f;
    ageA = wert(pAge) / 100.0f;
    aSusA = wert(pASustain) / 100.0f;
    fSusA = wert(pFSustain) / 100.0f;
    aAtt = wert(pAAttack);
    aDec = wert(pADecay);
    aRel = wert(pARelease);
    fAtt = wert(pFAttack);
    fDec = wert(pFDecay);
    fRel = wert(pFRelease);
    const float td = wert(pTineDecay);
    // 6.9078 is ln 1000: applied once per sample at 48 kHz, the level falls to a thousandth in td
    // milliseconds, the index in a quarter of that.
    tineFaktor = std::exp(-6.9078f / (td * 48.0f));
    tineIndexFaktor = std::exp(-6.9078f / (td * 0.25f * 48.0f));
    const float g = wert(pGlide) / 100.0f;
    // The time constant is 5 ms times 200 to the power g, reaching 1 s at g = 1, with 16 samples
    // counted per step. Below 0.005 the coefficient is 1, so there is no glide.
    glideKoeff = g < 0.005f ? 1.0f : (float) (1.0 - std::exp(-16.0 / (std::pow(200.0, g) * 0.005 * 48000.0)));
    kammerKopie = kammertonCent;
    osc2Halbtoene = (int) std::lround(wert(pOsc2Tune));

    static const double raster[5] = {0.125, 0.25, 0.5, 1, 2};
    rasterViertel = raster[std::clamp((int) std::lround(wert(pScrubSize)), 0, 4)];
    const double perioden[4] = {1, 2, viertelProTakt, 2 * viertelProTakt};
    schwellPeriode = perioden[std::clamp((int) std::lround(wert(pSwellRate)), 0, 3)];
    schwellForm = std::clamp((int) std::lround(wert(pSwellShape)), 0, 2);
    kratzSaat = (int32_t) std::lround(wert(pScrubSeed));
    kratzChance = wert(pScrubChance) / 100.0f;
    kratzRueckwaerts = wert(pScrubReverse) / 100.0f;
    kratzStotter = wert(pScrubStutter) / 100.0f;
    kratzFrieren = wert(pScrubFreeze) > 0.5f;
}

void QuessaInstrument::rechne(float* links, float* rechts, int n)
{
    if (n < 1 || !links || !rechts) return;
    if (doppelL.empty())
    {
        std::fill(links, links + n, 0.0f);
        std::fill(rechts, rechts + n, 0.0f);
        return;
    }
    vyxquib::DenormalSperre sperre;

    // Beat clock: follows the host while it plays, runs on by itself otherwise.
    const double b = std::clamp(bpm, 40.0, 300.0), s = b / 2880000.0;
    if (laeuft)
    {
        const double f = seitTransport * s + hostPpq;
        const double jetzt = ankerSamples * viertelProSample + ankerPpq;
        // Anchors anew on start, tempo change or a jump; smaller drift is ignored to keep the
        // clock smooth. At 120 bpm the limit is 0.03 quarters, which is 15 ms.
        if (!warLaeuft || s != viertelProSample || std::fabs(f - jetzt) > std::max(b * 0.015 / 60.0, 0.02))
        {
            ankerPpq = f;
            viertelProSample = s;
            ankerSamples = 0;
        }
    }
    else if (s != viertelProSample)
    {
        // Moves the anchor to the present position first, so a new tempo changes the speed without
        // a jump.
        ankerPpq += ankerSamples * viertelProSample;
        viertelProSample = s;
        ankerSamples = 0;
    }
    warLaeuft = laeuft;
    seitTransport += n;

    int ab = 0;
    while (ab < n)
    {
        // taktRest outlives the call, so tick spacing does not depend on the host's block size.
        if (taktRest <= 0)
        {
            steuerTick();
            for (auto& v : stimmen)
                if (v.aktiv) stimmeSteuern(v);
            taktRest = steuerTakt;
        }
        const int stueck = std::min(taktRest, n - ab);
        std::fill(doppelL.begin(), doppelL.begin() + 2 * stueck, 0.0f);
        std::fill(doppelR.begin(), doppelR.begin() + 2 * stueck, 0.0f);
        stimmenRechnen(stueck);
        summeRechnen(links + ab, rechts + ab, stueck);
        taktRest -= stueck;
        ab += stueck;
    }
    int z = 0;
    for (const auto& v : stimmen) z += v.aktiv && !v.ausblenden ? 1 : 0;
    stimmenZahl.store(z, std::memory_order_relaxed);
}

std::unique_ptr<QuessaInstrument> quessaErzeugen() { return std::make_unique<QuessaInstrument>(); }

} // namespace quessa
