// pyrrel voice render: the block set-up, the modulation sources, the partial table and the
// ten voices, which leave a main, a body and an air bus and the sub line per sample.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "PyrrelMotor.h"
#include "modul/VektorKlone.h"
#include "PyrrelRender.h"
#include "modul/Naeherung.h"

namespace vyxpyrrel
{
namespace
{
const int haloFaktor[5] = {2, 3, 4, 6, 9};
const float haloGain[5] = {0.22f, 0.17f, 0.15f, 0.12f, 0.09f};
constexpr double zweiPi = 2.0 * M_PI;

// Share of the first twelve partials in the body bus, exp(-k / 6.5).
struct KoerperGewicht
{
    float w[12];
    KoerperGewicht()
    {
        for (int k = 0; k < 12; ++k) w[k] = std::exp(-k / 6.5f);
    }
    float operator[](int k) const { return w[k]; }
};
const KoerperGewicht koerperGewicht;


double wrap1(double x) { return x - std::floor(x); }
} // namespace

float PyrrelMotor::skalenGewicht(float f, float grundHz) const
{
    const float periode = periodeCent.load(std::memory_order_relaxed);
    const int zahl = stufenZahl.load(std::memory_order_relaxed);
    if (!folgen || zahl <= 0 || periode < 100.0f) return 1.0f;
    float d = 1200.0f * std::log2(std::max(f, 20.0f) / std::max(grundHz, 20.0f));
    d = std::fmod(d, periode);
    if (d < 0) d += periode;
    float c = periode;
    for (int s = 0; s < zahl; ++s)
    {
        const float st = stufenCent[s];
        c = std::min({c, std::abs(d - st), std::abs(d - (st + periode)), std::abs(d - (st - periode))});
    }
    return std::exp(-c * c / 2592.0f) * 0.44f + 0.78f;
}

float PyrrelMotor::huellenGewicht(const PyrrelQuelle& q, float f, float halbtoene, float menge, float grundHz) const
{
    if (menge <= 0.001f) return 1.0f;
    const float fv = std::clamp(f * std::pow(2.0f, -halbtoene / 12.0f), 60.0f, 14000.0f);
    const float pos = std::clamp(31.0f * std::log(fv / 60.0f) / std::log(233.3333f), 0.0f, 31.0f);
    const int i = std::clamp((int) std::floor(pos), 0, 31);
    const float e = q.huelle[i] + (q.huelle[std::min(i + 1, 31)] - q.huelle[i]) * (pos - i);
    return (skalenGewicht(f, grundHz) * e - 1.0f) * menge + 1.0f;
}

void PyrrelMotor::blockVorbereiten(Block& b)
{
    const float* w = blockWerte;
    b.quelle = &aktuelleQuelle();
    b.welle = std::clamp((int) std::lround(w[p::osc_wave]), 0, 2);
    b.unison = std::clamp((int) std::lround(w[p::unison]), 1, 7);
    b.A = std::max(w[p::attack] / 1000.0f, 0.001f);
    b.D = std::max(w[p::decay] / 1000.0f, 0.02f);
    b.S = std::clamp(w[p::sustain], 0.0f, 1.0f);
    b.R = std::max(w[p::release] / 1000.0f, 0.01f);
    b.lautstaerke = std::pow(10.0f, w[p::volume] / 20.0f);
    b.mono = w[p::mono] >= 0.5f;
    b.grundHz = a4Hz * std::pow(2.0f, (grundton.load() + 60 - 69) / 12.0f);

    // Census at block start.
    float lautester = -1.0f;
    b.leitNote = -1;
    b.druck = modulation;
    for (const auto& s : stimmen)
    {
        if (!s.aktiv) continue;
        if (s.pegel >= lautester)
        {
            lautester = s.pegel;
            leitTonhoeheVorher = s.freqJetzt;
            leitImpuls = s.impuls;
            b.leitNote = s.taste;
        }
        b.druck = std::max(b.druck, s.druck);
    }
    float tiefste = 1e9f;
    for (const auto& s : stimmen)
        if (s.aktiv && s.pegel > 0.02f) tiefste = std::min(tiefste, s.freqJetzt);
    tiefsteTonhoehe = tiefste < 19000.0f ? tiefste : leitTonhoeheVorher;

    // Envelope curve for the display and the two formant frequencies.
    const float verschiebung = 4.0f * b.druck + w[p::shift];
    float g1 = 0, g2 = 0;
    b.formant1 = 240.0f;
    b.formant2 = 1250.0f;
    for (int j = 0; j < 32; ++j)
    {
        const float f = (float) bandFrequenz(j);
        const float g = huellenGewicht(*b.quelle, f, verschiebung, w[p::formant], b.grundHz);
        anzeigeArbeit.ceps[j] = g;
        if (f >= 95.0f && f <= 680.0f && g > g1)
        {
            g1 = g;
            b.formant1 = f;
        }
        else if (f > 680.0f && f <= 3200.0f && g > g2)
        {
            g2 = g;
            b.formant2 = f;
        }
    }
    b.luft = (huellenGewicht(*b.quelle, 4800.0f, verschiebung, w[p::formant], b.grundHz)
              + huellenGewicht(*b.quelle, 9200.0f, verschiebung, w[p::formant], b.grundHz)) * 0.5f;
    b.Tp = w[p::snap] * 0.022f + 0.005f;
    b.bias = w[p::drive] * 0.14f;
    b.tanhBias = std::tanh(b.bias);
    for (int k = 0; k < b.unison; ++k)
    {
        const float v = b.unison == 1 ? 0.0f : 2.0f * k / (b.unison - 1) - 1.0f;
        b.verhaeltnis[k] = std::pow(2.0f, v * w[p::detune] * 48.0f / 1200.0f);
        const float pan = v * w[p::width] * 0.85f;
        const float n = std::sqrt((float) b.unison);
        b.gainL[k] = std::sqrt((1.0f - pan) * 0.5f) / n;
        b.gainR[k] = std::sqrt((1.0f + pan) * 0.5f) / n;
    }
    for (int k = 0; k < partialZahl; ++k)
        b.neigung[k] = std::clamp(std::pow(obertonNummern[k] / 6.0f, w[p::tilt] * 0.78f), 0.14f, 3.6f);
    b.sigma = w[p::stretch] * std::abs(w[p::stretch]);
    b.rho = std::abs(w[p::stretch]) * 0.85f + 0.15f;
    for (int k = 0; k < partialZahl; ++k)
    {
        const int h = obertonNummern[k];
        b.faktor[k] = h * std::clamp(h * h * b.sigma * 0.00036f + 1.0f + b.rho * 0.35f * b.quelle->partialVersatz[k], 0.45f, 2.4f);
        const float sp = k > 2 ? w[p::width] : 0.0f;
        b.panL[k] = 1.0f + 0.4f * sp * partialPan[k];
        b.panR[k] = 1.0f - 0.4f * sp * partialPan[k];
    }
    b.filterModRate = w[p::flt_move] > 0.01f ? w[p::flt_move] * w[p::flt_move] * 2.8f + 0.18f : 0.0f;
    // The voices' pitch terms stay while what they follow from stays; they do not start
    // again at every block, so the sound does not depend on the block lengths.
    TonhoehenBasis basis;
    std::copy(std::begin(b.faktor), std::end(b.faktor), basis.faktor);
    basis.breite = w[p::width];
    basis.grundHz = b.grundHz;
    basis.resynth = w[p::resynth] > 0.01f;
    basis.folgen = folgen;
    basis.stufenZahl = stufenZahl.load(std::memory_order_relaxed);
    basis.periode = periodeCent.load(std::memory_order_relaxed);
    std::copy(std::begin(stufenCent), std::end(stufenCent), basis.stufen);
    std::copy(std::begin(b.verhaeltnis), std::end(b.verhaeltnis), basis.verhaeltnis);
    basis.unison = b.unison;
    if (std::memcmp(&basis, &tonhoehenBasis, sizeof basis) != 0)
    {
        tonhoehenBasis = basis;
        for (auto& s : stimmen) s.merkF = -1.0f;
    }
}

void PyrrelMotor::tonhoehenTerme(PyrrelStimme& s, const Block& b, float f) const
{
    s.merkF = f;
    int aktiv = 0;
    while (aktiv < partialZahl && b.faktor[aktiv] * f < 22320.0f) ++aktiv;
    s.partialAktiv = aktiv;
    for (int k = 0; k < 7; ++k) s.unisonSchritt[k] = k < b.unison ? b.verhaeltnis[k] * f / fs : 0.0f;
    s.subWl = std::clamp(1.0f - (f - 175.0f) / 180.0f, 0.0f, 1.0f);
    s.subWsub = std::clamp(1.35f - (f - 95.0f) / 260.0f, 0.28f, 1.0f);
    s.funkelR4 = std::clamp(1.0f - (f - 260.0f) / 180.0f, 0.0f, 1.0f);
    s.funkelDt4 = 4.0 * f / fs;
    s.funkelR2 = std::clamp(1.0f - (f - 860.0f) / 280.0f, 0.0f, 1.0f) * std::clamp((f - 175.0f) / 130.0f, 0.0f, 1.0f);
    s.funkelDt2 = 2.0 * f / fs;
    const double schritt = zweiPi * f / fs;
    double schritte[partialZahl];
    for (int k = 0; k < partialZahl; ++k)
    {
        const float fk = b.faktor[k] * f;
        s.partialBlende[k] = fk > 19200.0f ? (std::cos((fk - 19200.0f) * (float) M_PI / 3120.0f) + 1.0f) * 0.5f : 1.0f;
        schritte[k] = k < aktiv ? b.faktor[k] * schritt : 0.0;
    }
    partialeSetzen(s.partiale, schritte);
    partialGewichte(s, b);
    for (int r = 0; r < 5; ++r)
    {
        const int mf = haloFaktor[r];
        const float fh = mf * f;
        s.haloGewicht[r] = mf == 3 || mf == 6 || mf == 9 ? skalenGewicht(fh, b.grundHz) * 0.32f + 0.68f : 1.0f;
    }
}

VYX_KLONE void PyrrelMotor::partialGewichte(PyrrelStimme& s, const Block& b) const
{
    auto& g = s.partiale.gewicht;
    for (int k = 0; k < partialZahl; ++k)
    {
        const float a = k < s.partialAktiv ? partialAmp[k] * s.partialBlende[k] : 0.0f;
        g[0][k] = a * b.panL[k];
        g[1][k] = a * b.panR[k];
    }
    for (int k = 0; k < 16; ++k)
    {
        const float kg = k < 12 ? koerperGewicht[k] * (partialPegel[k] * 0.55f + 0.45f) : 0.0f;
        g[2][k] = kg * g[0][k];
        g[3][k] = kg * g[1][k];
    }
}

void PyrrelMotor::partialTabelle(Block& b)
{
    const float* w = blockWerte;
    const float x = b.scan;
    const int i = std::clamp((int) std::floor(7.0f * x), 0, 7);
    const int j = std::min(i + 1, 7);
    const float phi = 7.0f * x - i;
    const float verschiebung = 4.0f * b.druck + w[p::shift];
    // The envelope gains follow the lead pitch and the pressure; within a block they only
    // need working out again when one of them moved.
    const bool neueHuelle = !b.huelleGueltig || leitTonhoeheVorher != b.huelleLeit || verschiebung != b.huelleVerschiebung;
    b.huelleGueltig = true;
    b.huelleLeit = leitTonhoeheVorher;
    b.huelleVerschiebung = verschiebung;
    double Ea = 1e-5, Ep = 1e-5;
    for (int k = 0; k < partialZahl; ++k)
    {
        const int h = obertonNummern[k];
        const float a = (1.0f - phi) * b.quelle->rahmen[i][k] + phi * b.quelle->rahmen[j][k];
        float t = b.neigung[k];
        const float fk = std::max(leitTonhoeheVorher, 32.0f) * h;
        if (fk > 2200.0f)
        {
            const float r = std::min((fk - 2200.0f) / 4800.0f, 1.0f);
            t *= w[p::sparkle] * 1.35f * r + 0.55f + w[p::sparkle] * 0.45f;
        }
        partialPegel[k] = a * t;
        if (neueHuelle) partialHuelle[k] = huellenGewicht(*b.quelle, fk, verschiebung, w[p::formant], b.grundHz);
        Ea += (double) a * a;
        Ep += (double) partialPegel[k] * partialPegel[k];
    }
    const float halt = (float) std::clamp(std::sqrt(Ea / std::max(Ep, 1e-5)), 0.45, 1.85);
    for (int k = 0; k < partialZahl; ++k)
    {
        partialPegel[k] *= halt;
        partialAmp[k] = partialPegel[k] * partialHuelle[k];
    }
    anzeigeArbeit.scanPos = x;
    anzeigeArbeit.sweepPh = (float) sweepPhase;
}

VYX_KLONE void PyrrelMotor::stimmenRechnen(Block& b, Probe& pr)
{
    using N = vyxquib::Naeherung;
    const float* w = blockWerte;
    // Modulation sources.
    bewegungPhase = wrap1(bewegungPhase + std::abs(w[p::motion]) * 0.85 / fs);
    const float m = (float) std::sin(zweiPi * bewegungPhase);
    sweepPhase = wrap1(sweepPhase + w[p::sweep_speed] * std::abs(w[p::sweep_speed]) * 3.6 / fs);
    filterModPhase = wrap1(filterModPhase + b.filterModRate / fs);
    b.scan = std::clamp(w[p::scan] + w[p::motion] * (0.5f * leitImpuls + 0.22f * m) + 0.25f * b.druck, 0.0f, 1.0f);
    const bool tabelleNeu = (probenZaehler & 31) == 0;
    if (tabelleNeu) partialTabelle(b);
    ++probenZaehler;

    pr = Probe();
    for (auto& a : auslaeufe)
    {
        if (!a.aktiv) continue;
        pr.sub += (std::cos((float) M_PI * a.phase) + 1.0f) * 0.5f * a.wert;
        a.phase += a.schritt;
        if (a.phase >= 1.0f) a.aktiv = false;
    }

    int zahl = 0;
    float tiefste = 1e9f;
    for (const auto& s : stimmen)
        if (s.aktiv && s.pegel > 0.02f)
        {
            ++zahl;
            tiefste = std::min(tiefste, s.freqJetzt);
        }
    if (zahl > 0 && tiefste <= 19000.0f) tiefsteTonhoehe = tiefste;
    pr.zahl = zahl;
    const float ziel = b.mono || zahl < 2 ? 0.0f : std::clamp((zahl - 1) * 0.5f, 0.0f, 1.0f);
    dichte += (ziel - dichte) * (ziel > dichte ? b.kDichteAuf : b.kDichteAb);
    const float d = b.mono ? 0.0f : dichte;
    pr.dichte = d;
    const float zielZahl = (float) std::max(zahl, 1);
    stimmZahlGlatt += (zielZahl - stimmZahlGlatt) * (zielZahl > stimmZahlGlatt ? b.kZahlAuf : b.kZahlAb);
    const float gv = b.mono ? 0.52f : 0.46f / std::pow(stimmZahlGlatt, 0.38f);

    const float breite = w[p::width];
    const float P0 = 1.0f - w[p::resynth] * 0.78f;
    const float P = b.unison > 1 ? std::max(P0, 0.45f) : P0;
    const float pulsBreite = std::clamp(0.5f - w[p::osc_shape] * 0.41f, 0.08f, 0.5f);
    const float glide = b.mono ? b.kGlideMono : b.kGlidePoly;
    const float impulsAbfall = std::exp(-1.0f / (fs * std::max(0.35f * b.D, 0.04f)));
    const float releaseTau = std::max(0.28f * b.R, 0.004f);
    // The voice drive's shape is the same for every voice of the sample.
    const float dv = (d * 0.85f + w[p::halo] * 0.2f) * w[p::drive];
    const float antriebU = 2.2f * dv + 1.0f;
    if (dv > 0.015f && dv != antriebDvMerk)
    {
        antriebDvMerk = dv;
        antriebNorm = 1.0f / std::tanh(0.85f * antriebU) * 0.85f * dv;
    }
    float groesster = -1.0f;
    pr.envNow = 0;

    // First pass, voice by voice: glide, envelope, lead, phases. The phases whose sines the
    // sub line, the halo and the triangle's modulation need are gathered and their sines
    // taken in one vector pass; the second pass builds the voices' signals from them.
    struct Lauf
    {
        PyrrelStimme* s;
        float f, t, av;
        int sinus;                 // index of the voice's first sine
        double u[7];               // the unison copies' phases after this sample's step
        bool umlauf[7];
        // Left for the third pass: the sub line before its shaper and its gain, the main
        // and body buses before the drive, the duck gain.
        float sub, subGain, vmL, vmR, vbL, vbR, duck;
        int tanhIndex;             // the sub line's shaper (-1: none), then the drive's pair
    };
    Lauf laeufe[stimmenZahl];
    int laufZahl = 0;
    constexpr int sinusProStimme = 3 + 10 + 7;
    double phasen[stimmenZahl * sinusProStimme];
    float sinus[stimmenZahl * sinusProStimme];
    int sinusZahl = 0;
    const bool haloAn = w[p::halo] > 0.005f;
    const float form = w[p::osc_shape];
    const bool dreieckFm = b.welle == 2 && form > 0.01f;
    // The envelopes' exponentials, all voices in one vector pass.
    double huellenArg[stimmenZahl], huellenExp[stimmenZahl];
    int hi = 0;
    for (auto& s : stimmen)
    {
        if (!s.aktiv) continue;
        s.zeit += 1.0f / fs;
        if (s.gedrueckt) huellenArg[hi++] = s.zeit < b.A ? 0.0 : -(s.zeit - b.A) / (0.38f * b.D);
        else
        {
            s.loslassZeit += 1.0f / fs;
            huellenArg[hi++] = -s.loslassZeit / releaseTau;
        }
    }
    expReihe(huellenArg, huellenExp, hi);
    hi = 0;
    for (auto& s : stimmen)
    {
        if (!s.aktiv) continue;
        float f = s.freqJetzt;
        f += (s.freqHz - f) * glide;
        s.freqJetzt = f;
        s.einblenden = std::min(s.einblenden + 1.0f / 72.0f, 1.0f);
        s.impuls *= impulsAbfall;
        const float t = s.zeit;
        const float abfall = huellenExp[hi++];
        if (s.gedrueckt)
            s.pegel = t < b.A ? (1.0f - std::cos((float) M_PI * t / b.A)) * 0.5f : (float) abfall * (1.0f - b.S) + b.S;
        else
        {
            s.pegel = s.loslassPegel * (float) abfall;
            if (s.pegel < 1e-4f)
            {
                s.aktiv = false;
                s.pegel = 0;
                continue;
            }
        }
        if (s.pegel >= groesster)
        {
            groesster = s.pegel;
            leitTonhoeheVorher = f;
            leitImpuls = s.impuls;
            pr.envNow = s.pegel;
        }
        Lauf& L = laeufe[laufZahl++];
        L.s = &s;
        L.f = f;
        L.t = t;
        L.av = (s.anschlag * 0.65f + 0.35f) * s.einblenden * s.pegel;
        if (f != s.merkF) tonhoehenTerme(s, b, f);
        s.subPhase = wrap1(s.subPhase + f / fs);
        L.sinus = sinusZahl;
        phasen[sinusZahl++] = s.subPhase;
        phasen[sinusZahl++] = 2 * s.subPhase;
        phasen[sinusZahl++] = 3 * s.subPhase;
        if (haloAn)
            for (int r = 0; r < 5; ++r)
            {
                const double drift = t * 0.9 * (r + 1) * breite / zweiPi;
                phasen[sinusZahl++] = haloFaktor[r] * s.subPhase + drift;
                phasen[sinusZahl++] = haloFaktor[r] * s.subPhase - drift;
            }
        for (int k = 0; k < b.unison; ++k)
        {
            const double inc = s.unisonSchritt[k];
            if (inc >= 0.46) continue;
            double u = s.unisonPhase[k] + inc;
            L.umlauf[k] = u >= 1.0;
            u -= std::floor(u);
            s.unisonPhase[k] = u;
            L.u[k] = u;
            if (dreieckFm) phasen[sinusZahl++] = u;
        }
    }
    sinusReihe(phasen, sinus, sinusZahl);
    double tanhArg[stimmenZahl * 3], tanhErg[stimmenZahl * 3];
    int tanhZahl = 0;
    // The triangle's modulation: a sine of the copies' sines.
    float fmSinus[stimmenZahl * 7];
    int fmZahl = 0;
    if (dreieckFm)
    {
        double fmPhasen[stimmenZahl * 7];
        for (int v = 0; v < laufZahl; ++v)
        {
            const Lauf& L = laeufe[v];
            int j = L.sinus + (haloAn ? 13 : 3);
            for (int k = 0; k < b.unison; ++k)
            {
                const double inc = L.s->unisonSchritt[k];
                if (inc >= 0.46) continue;
                const double u = L.u[k];
                fmPhasen[fmZahl++] = inc < 0.14 ? sinus[j] * form * 1.75 / zweiPi + (form * 2.8 + 1.0) * u : 0.0;
                ++j;
            }
        }
        sinusReihe(fmPhasen, fmSinus, fmZahl);
        fmZahl = 0;
    }

    for (int v = 0; v < laufZahl; ++v)
    {
        const Lauf& L = laeufe[v];
        PyrrelStimme& s = *L.s;
        const float f = L.f, t = L.t, av = L.av;
        const float* sn = sinus + L.sinus;

        // Sub line.
        const float c = w[p::pinch] * s.subWl;
        Lauf& Lr = laeufe[v];
        Lr.sub = (float) ((double) sn[0] + 0.48 * c * sn[1] + 0.22 * c * sn[2]);
        Lr.tanhIndex = tanhZahl;
        if (c > 0.02f)
        {
            if (c != s.subCMerk)
            {
                s.subCMerk = c;
                s.subNenner = N::tanh(0.9f * c + 1.0f);
            }
            tanhArg[tanhZahl++] = Lr.sub * (0.9f * c + 1.0f);
        }
        const float wsub = s.subWsub;
        if (d > 0.05f && f > 1.12f * tiefsteTonhoehe)
        {
            if (f != s.duckFMerk || tiefsteTonhoehe != s.duckTiefMerk)
            {
                s.duckFMerk = f;
                s.duckTiefMerk = tiefsteTonhoehe;
                s.duckExp = std::exp(-(f - tiefsteTonhoehe) / 140.0f);
            }
        }
        const float subDuck = d > 0.05f && f > 1.12f * tiefsteTonhoehe ? s.duckExp * 0.2f * d + (1.0f - d) : 1.0f;
        Lr.subGain = w[p::sub] * wsub * subDuck * av * 0.54f;

        // Sparkle saws into the air bus.
        if (w[p::sparkle] > 0.01f)
        {
            const float r4 = s.funkelR4;
            const double dt4 = s.funkelDt4;
            if (r4 > 0.001f && dt4 < 0.22)
            {
                const double u = wrap1(4.0 * s.subPhase);
                const float saw = (float) (2.0 * u - 1.0) - polyBlep(u, dt4);
                const float y = svfHochpass(s.funkelHp4, saw, b.funkel4) * r4 * av * (b.luft * 0.22f + 0.2f) * w[p::sparkle];
                pr.aL += y;
                pr.aR += y;
            }
            const float r2 = s.funkelR2;
            const double dt2 = s.funkelDt2;
            if (r2 > 0.001f && dt2 < 0.12)
            {
                const double u = wrap1(2.0 * s.subPhase);
                const float saw = (float) (2.0 * u - 1.0) - polyBlep(u, dt2);
                const float y = svfHochpass(s.funkelHp2, saw, b.funkel2) * (b.luft * 0.22f + 0.22f + w[p::halo] * 0.18f) * r2 * av * w[p::sparkle];
                const float dd = breite * s.spreizung * 0.45f;
                pr.aL += (1.0f - dd) * y;
                pr.aR += (1.0f + dd) * y;
            }
        }

        // Punch: ducking and the source's attack sample.
        float duck = 1.0f, punch = 0.0f;
        if (t < 1.4f * b.Tp && w[p::snap] > 0.01f)
        {
            const float o = std::clamp(t / b.Tp, 0.0f, 1.0f);
            duck = 1.0f - (1.0f - (3.0f - 2.0f * o) * o * o) * w[p::snap] * 0.68f;
            if (!s.anschlagFertig)
            {
                const float rate = std::clamp(f / std::max(b.quelle->f0Hz, 30.0f), 0.55f, 2.2f);
                const double pos = s.anschlagPos;
                const int i0 = (int) std::floor(pos);
                if (i0 >= 1022) s.anschlagFertig = true;
                else
                {
                    const float* a = b.quelle->anschlag;
                    float y = hermite(a[std::max(i0 - 1, 0)], a[i0], a[i0 + 1], a[i0 + 2], (float) (pos - i0));
                    y = svfHochpass(s.anschlagHp, y, std::max(1.25f * f, 120.0f), 0.707f);
                    s.anschlagPos += rate;
                    punch = (s.anschlag * 0.6f + 0.4f) * y * w[p::snap] * (std::cos((float) M_PI * o) + 1.0f) * 0.5f * 0.85f;
                }
            }
        }
        const float e = breite * 0.34f * s.spreizung;
        float vmL = punch * (1.0f - e), vmR = punch * (1.0f + e), vbL = 0, vbR = 0;

        // Oscillator stack.
        float oL = 0, oR = 0;
        for (int k = 0; k < b.unison; ++k)
        {
            const double inc = s.unisonSchritt[k];
            if (inc >= 0.46) continue;
            const double u = L.u[k];
            float y;
            if (b.welle == 0)
            {
                y = (float) (2.0 * u - 1.0) - polyBlep(u, inc);
                const double q = form * 2.35 + 1.0;
                if (form > 0.01f && q * inc < 0.44)
                {
                    double sl = L.umlauf[k] ? q * u : s.syncPhase[k] + q * inc;
                    sl -= std::floor(sl);
                    s.syncPhase[k] = sl;
                    y = (float) (1.0 - 0.38 * u) * ((float) (2.0 * sl - 1.0) - polyBlep(sl, q * inc)) * form * 0.85f
                        + (1.0f - form * 0.65f) * y;
                }
            }
            else if (b.welle == 1)
                y = ((u < pulsBreite ? 1.0f : -1.0f) - (1.0f - 2.0f * pulsBreite) + polyBlep(u, inc)
                     - polyBlep(wrap1(u - pulsBreite + 1.0), inc)) * 0.88f;
            else
            {
                y = (float) (2.0 * std::abs(2.0 * u - 1.0) - 1.0);
                if (dreieckFm)
                {
                    const float fm = fmSinus[fmZahl++];
                    if (inc < 0.14) y = fm * form * 0.88f + (1.0f - form * 0.72f) * y;
                }
            }
            if (std::abs(w[p::tilt]) > 0.02f)
                y = w[p::tilt] > 0 ? (float) N::tanh((w[p::tilt] * 0.85f + 1.0f) * y) : y * (1.0f - 0.22f * std::abs(w[p::tilt]));
            oL += y * b.gainL[k];
            oR += y * b.gainR[k];
        }
        vmL += oL * P * 0.52f * (1.0f - e);
        vmR += oR * P * 0.52f * (1.0f + e);
        vbL += oL * P * 0.28f * (1.0f - e);
        vbR += oR * P * 0.28f * (1.0f + e);

        // Resynthesis of the source's partials: sums per side, the voice's spread applied once.
        if (w[p::resynth] > 0.01f)
        {
            // The table's refresh brings new amplitudes and the phasors back onto the phases.
            if (tabelleNeu)
            {
                if (s.partiale.seitSetzen > 0) partialeSetzen(s.partiale, nullptr);
                partialGewichte(s, b);
            }
            float r[4];
            partialeDrehen(s.partiale, (s.partialAktiv + 7) / 8, r);
            const float gl = w[p::resynth] * (1.0f - e), gr = w[p::resynth] * (1.0f + e);
            vmL += r[0] * gl;
            vmR += r[1] * gr;
            vbL += r[2] * gl;
            vbR += r[3] * gr;
        }

        // Halo: a few harmonics drifting apart in stereo.
        if (haloAn)
            for (int r = 0; r < 5; ++r)
            {
                const int mf = haloFaktor[r];
                const float fh = mf * f;
                if (fh >= 20640.0f) break;
                const float ws = s.haloGewicht[r];
                const float yL = sn[3 + 2 * r] * w[p::halo] * haloGain[r] * ws * (1.0f - e);
                const float yR = sn[4 + 2 * r] * w[p::halo] * haloGain[r] * ws * (1.0f + e);
                vbL += yL;
                vbR += yR;
                if (fh > 1800.0f)
                {
                    pr.aL += 0.55f * yL;
                    pr.aR += 0.55f * yR;
                }
            }

        // Voice drive, stronger in chords: its shaper in the vector pass below.
        if (dv > 0.015f)
        {
            tanhArg[tanhZahl++] = antriebU * vmL + b.bias;
            tanhArg[tanhZahl++] = antriebU * vmR + b.bias;
        }
        Lr.vmL = vmL;
        Lr.vmR = vmR;
        Lr.vbL = vbL;
        Lr.vbR = vbR;
        Lr.duck = duck;
    }
    tanhReihe(tanhArg, tanhErg, tanhZahl);

    // Third pass: the shaped sub line and drive, summed in voice order.
    for (int v = 0; v < laufZahl; ++v)
    {
        const Lauf& L = laeufe[v];
        int j = L.tanhIndex;
        const float c = w[p::pinch] * L.s->subWl;
        const float sub = c > 0.02f ? (float) (tanhErg[j++] / L.s->subNenner) : L.sub;
        pr.sub += sub * L.subGain;
        float vmL = L.vmL, vmR = L.vmR;
        if (dv > 0.015f)
        {
            vmL = ((float) tanhErg[j] - b.tanhBias) * antriebNorm + vmL * (1.0f - dv);
            vmR = ((float) tanhErg[j + 1] - b.tanhBias) * antriebNorm + vmR * (1.0f - dv);
        }
        const float g = L.duck * L.av * gv;
        pr.mL += vmL * g;
        pr.mR += vmR * g;
        pr.bL += L.vbL * L.av * gv * 0.75f;
        pr.bR += L.vbR * L.av * gv * 0.75f;
    }
    pr.leit = leitTonhoeheVorher;
    pr.leitImpuls = leitImpuls;
    pr.tiefste = tiefsteTonhoehe;
}

} // namespace vyxpyrrel
