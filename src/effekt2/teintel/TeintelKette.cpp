// The per-sample signal path: band split, drive, transient and envelope analysis, the
// excitation, the running engines with their crossfade, and the post-processing into the
// output with the dry bands.
#include <algorithm>
#include <cmath>
#include "Teintel.h"
#include "modul/VektorKlone.h"

namespace teintel
{

namespace
{
constexpr double zweiPi = 6.283185307179586;
// Coefficients of the form 1 - e^(-1/N) cover about 63 percent of the way to the target in N
// samples. At 48 kHz, 960 samples are 20 ms and 3840 are 80 ms.
const float c20 = 1.0f - std::exp(-1.0f / 960.0f);
const float c80 = 1.0f - std::exp(-1.0f / 3840.0f);
// The fast follower rises in 0.3 ms and falls in 15 ms, the slow one takes 25 ms and 150 ms, so an
// attack shows as a short gap between them.
const float tAnFast = 1.0f - std::exp(-1.0f / 14.4f), tAbFast = 1.0f - std::exp(-1.0f / 720.0f);
const float tAnSlow = 1.0f - std::exp(-1.0f / 1200.0f), tAbSlow = 1.0f - std::exp(-1.0f / 7200.0f);
const float tFall = 1.0f - std::exp(-1.0f / 1920.0f);
const float hbAn = 1.0f - std::exp(-1.0f / 96.0f), hbAb = 1.0f - std::exp(-1.0f / 3840.0f), hbLangsam = 1.0f - std::exp(-1.0f / 14400.0f);
const float okAn = 1.0f - std::exp(-1.0f / 240.0f), okAb = 1.0f - std::exp(-1.0f / 2880.0f);
// burstFall is a plain factor per sample, not a step toward a target: the burst shrinks to 37
// percent in 144 samples, or 3 ms.
const float exAn = 1.0f - std::exp(-1.0f / 48.0f), exAb = 1.0f - std::exp(-1.0f / 1440.0f), burstFall = std::exp(-1.0f / 144.0f);
const float bassAn = 1.0f - std::exp(-1.0f / 96.0f), bassAb = 1.0f - std::exp(-1.0f / 2880.0f);
const float bassGateC = 1.0f - std::exp(-1.0f / 960.0f), bassGleit = 1.0f - std::exp(-1.0f / 576.0f);
const float ottAn = 1.0f - std::exp(-1.0f / 144.0f), ottAb = 1.0f - std::exp(-1.0f / 3840.0f);
// Applied once per 32-sample sub-block, so 450 steps are 14400 samples, or 300 ms.
const float agC = 1.0f - std::exp(-1.0f / 450.0f);
constexpr float ln2 = 0.69314718f;
constexpr float shiftKoeffA[4] = {0.1617585f, 0.7330289f, 0.94534963f, 0.99059916f};
constexpr float shiftKoeffB[4] = {0.4794009f, 0.8762185f, 0.97659755f, 0.9974992f};

// Non-finite or huge samples become 0 rather than being clamped, so that they cannot lodge in the
// recursive filter states.
float sauber(float x) { return (std::isfinite(x) && std::fabs(x) < 10000.0f) ? x : 0.0f; }
void folge(float& h, float x, float an, float ab) { h += (x - h) * (x > h ? an : ab); }
float lnCosh(float x)
{
    // Works out ln(cosh x) without calling cosh, which would overflow a float for x near 90. At x
    // = 0 the terms cancel: 0 + ln 2 - ln 2.
    const float a = std::fabs(x);
    return a + std::log1p(std::exp(-2.0f * a)) - ln2;
}

// Four second-order all-pass sections y = a (x + y[n-2]) - x[n-2]; z holds x1, x2, y1, y2 per section.
float allpassKette(float (*z)[4], const float* a, float x)
{
    for (int i = 0; i < 4; ++i)
    {
        // Both values from two samples back have to be read before the shifts below overwrite
        // them.
        const float y = a[i] * (x + z[i][3]) - z[i][1];
        z[i][1] = z[i][0]; z[i][0] = x;
        z[i][3] = z[i][2]; z[i][2] = y;
        x = y;
    }
    return x;
}
} // namespace

void TeintelEffekt::blockKoeffizienten()
{
    // Each value is worked out again only after its row changed: a host at 96 kHz calls
    // this every 32 samples.
    auto neu = [this](int zeile, int i) {
        // The test also records the new value, so it must be asked just once per change and its
        // result used at once. Each derived value needs its own index i.
        if (p[zeile] == gerechnet[i]) return false;
        gerechnet[i] = p[zeile];
        return true;
    };
    if (neu(pSplit, 0)) kSplit = SvfKoeffizienten::mache(p[pSplit], butterworthK);
    // From 19500 Hz upward the air split is switched off and the middle band keeps everything
    // above the split.
    const bool an = p[pAir] < 19500.0f;
    if (an)
    {
        if (neu(pAir, 1)) kAir = SvfKoeffizienten::mache(p[pAir], butterworthK);
    }
    else if (airAn)
        for (int c = 0; c < 2; ++c) { air[c].leeren(); airAllpass[c].leeren(); }
    // Until this line airAn holds the previous state, which is why the filters are cleared only at
    // the moment of switching off.
    airAn = an;
    // Tilts the 24 bands evenly in dB. At Tone 100, band 0 gets -12 dB (0.25) and band 23 gets +12
    // dB (3.98); at Tone 0 every gain is 1.
    if (neu(pTone, 2))
        for (int k = 0; k < 24; ++k)
            vocTilt[k] = std::pow(10.0f, (p[pTone] / 100.0f) * 12.0f * (2.0f * k / 23.0f - 1.0f) / 20.0f);
    if (neu(pDecay, 3))
    {
        // The release in milliseconds is 0.3 of Decay, held to 10..1500: a Decay of 1000 gives 300
        // ms, or 14400 samples.
        const float r = std::clamp(p[pDecay] * 0.3f, 10.0f, 1500.0f);
        vocFreigabe = 1.0f - std::exp(-1.0f / (r * 0.001f * 48000.0f));
    }
    vocAngriff = 1.0f - std::exp(-1.0f / 96.0f);
    if (neu(pDrive, 4)) zielDrive = std::pow(10.0f, p[pDrive] / 20.0f);
    if (neu(pOutput, 5)) zielOutput = std::pow(10.0f, p[pOutput] / 20.0f);
    zielShift = std::fabs(p[pShift]) > 0.05f ? 1.0f : 0.0f;
}

bool TeintelEffekt::glaetterStehen() const
{
    // A smoother whose next step leaves it where it is stays there while its target does,
    // and targets and voice gates change only between sub-blocks.
    auto steht = [](float g, float ziel, float c) { return g + (ziel - g) * c == g; };
    // Each test repeats the step glaetten() would take, with the same target and coefficient. A
    // smoother added there has to be added here too, or it would stand still while the others are
    // at rest. Rounding may stop a smoother just short of its target, which counts as standing.
    if (!(steht(gDrive, zielDrive, c20) && steht(gMix, p[pMix] / 100.0f, c20) && steht(gSub, p[pSub] / 100.0f, c20)
          && steht(gOtt, p[pOtt] / 100.0f, c20) && steht(gFollow, p[pFollow] / 100.0f, c20)
          && steht(gTrack, p[pTrackbands] / 100.0f, c20) && steht(gExcite, p[pExcite] / 100.0f, c20)
          && steht(gOutput, zielOutput, c20) && steht(gShift, zielShift, c20) && steht(gVowel, p[pVowel] / 100.0f, c80)
          && steht(gCrush, p[pCrush] / 100.0f, c80)))
        return false;
    // Inactive voices are passed over because glaetten() does not move them either.
    for (const auto& s : stimmen)
        if (s.aktiv && !steht(s.gain, s.gate, s.gate > s.gain ? abfallSteigen : abfallFallen)) return false;
    return true;
}

void TeintelEffekt::glaetten()
{
    gDrive += (zielDrive - gDrive) * c20;
    gMix += (p[pMix] / 100.0f - gMix) * c20;
    gSub += (p[pSub] / 100.0f - gSub) * c20;
    gOtt += (p[pOtt] / 100.0f - gOtt) * c20;
    gFollow += (p[pFollow] / 100.0f - gFollow) * c20;
    gTrack += (p[pTrackbands] / 100.0f - gTrack) * c20;
    gExcite += (p[pExcite] / 100.0f - gExcite) * c20;
    gOutput += (zielOutput - gOutput) * c20;
    gShift += (zielShift - gShift) * c20;
    gVowel += (p[pVowel] / 100.0f - gVowel) * c80;
    gCrush += (p[pCrush] / 100.0f - gCrush) * c80;
    for (auto& s : stimmen)
        if (s.aktiv) s.gain += (s.gate - s.gain) * (s.gate > s.gain ? abfallSteigen : abfallFallen);
}

// Built for each vector width without fused multiply-adds, so every build rounds as the plain one.
VYX_KLONE __attribute__((optimize("fp-contract=off"))) void TeintelEffekt::sample(float& links, float& rechts)
{
    // 1. Smoothers and voice gains.
    if (!glaetterRuhig) glaetten();

    // 2.-3. Inputs and bands.
    const float ein[2] = {sauber(links), sauber(rechts)};
    float tief[2], oben[2], mitte[2], luft[2];
    {
        float t[4];
        // The four results come as left low, right low, left high, right high.
        split.teile(kSplit, ein[0], ein[1], t);
        tief[0] = t[0]; tief[1] = t[1]; oben[0] = t[2]; oben[1] = t[3];
    }
    for (int c = 0; c < 2; ++c)
    {
        if (airAn)
        {
            air[c].teile(kAir, oben[c], mitte[c], luft[c]);
            // The middle and air bands sum to the all-pass of the air frequency, so the low band
            // takes the same all-pass to stay in phase with them.
            tief[c] = airAllpass[c].allpass(kAir, tief[c]);
        }
        else { mitte[c] = oben[c]; luft[c] = 0.0f; }
    }
    // This is the sum of both channels, not their mean; the output stage halves it.
    float mono = tief[0] + tief[1];

    // 4. Drive through the antiderivative of tanh.
    float getrieben[2];
    // Dividing by the root of the gain takes back half of the drive in dB: at 12 dB, quiet signals
    // rise by about 6 dB while loud ones level off near 0.5.
    const float wurzelG = std::sqrt(gDrive);
    for (int c = 0; c < 2; ++c)
    {
        const float u = mitte[c] * gDrive;
        const float fu = lnCosh(u);
        // The slope of ln(cosh) between two neighbouring inputs is the mean of tanh over that
        // step, which aliases less than tanh of the sample itself. When the inputs are nearly
        // equal the quotient would be rounding noise or 0/0, so tanh of their midpoint stands in.
        const float y = std::fabs(u - driveVor[c]) > 0.0001f ? (fu - driveF[c]) / (u - driveVor[c]) : std::tanh((u + driveVor[c]) * 0.5f);
        driveVor[c] = u;
        driveF[c] = fu;
        getrieben[c] = y / wurzelG;
    }

    // 5. Transient level.
    const float d = std::max(std::fabs(ein[0]), std::fabs(ein[1]));
    folge(tFast, d, tAnFast, tAbFast);
    folge(tSlow, d, tAnSlow, tAbSlow);
    // A ratio of 1.3 between fast and slow gives 0 and 2.5 gives 1; 1.9 gives 0.5. Below 0.0001
    // the ratio is ignored, so near-silence does not count as an attack.
    const float tx = tFast > 0.0001f ? std::clamp((tFast / (tSlow + 1e-6f) - 1.3f) / 1.2f, 0.0f, 1.0f) : 0.0f;
    // The level jumps up at once and falls back with a 40 ms time constant.
    if (tx > transient) transient = tx;
    else transient += (tx - transient) * tFall;

    // 6. Pitch tracker decimation to 12 kHz.
    {
        // The two low-pass stages at 2500 Hz come before three of four samples are dropped,
        // because at 12 kHz anything above 6 kHz would fold back.
        const float m = trackerLp[1].tiefpass(kTracker, trackerLp[0].tiefpass(kTracker, (ein[0] + ein[1]) * 0.5f));
        if (++trackerTakt >= 4)
        {
            trackerTakt = 0;
            trackerRing[trackerPos] = m;
            // The mask ties the ring to 1024 entries, about 85 ms. trackerNeu counts the fresh
            // ones, and teilblockEnde() waits for 256 of them, or 1024 input samples.
            trackerPos = (trackerPos + 1) & 1023;
            ++trackerNeu;
        }
    }

    // 7. High-band envelopes.
    folge(hbFast, std::max(std::fabs(oben[0]), std::fabs(oben[1])), hbAn, hbAb);
    // Trails hbFast with a 300 ms time constant; the dynamics follower further down uses the ratio
    // of the two.
    hbSlow += (hbFast - hbSlow) * hbLangsam;

    // 8. Octave-band envelopes for the track bands.
    if (gTrack > 0.001f)
    {
        const float m = (mitte[0] + mitte[1]) * 0.5f;
        // The band output peaks at 1/k, so multiplying by k brings each octave band to unity at
        // its centre.
        for (int k = 0; k < 8; ++k)
            folge(oktavHuelle[k], std::fabs(oktavBand[k].bandpass(kOktave[k], m) * kOktave[k].k), okAn, okAb);
    }

    // 9. Excitation, with noise bursts on transients.
    float erregung[2] = {getrieben[0], getrieben[1]};
    if (gExcite > 0.001f)
    {
        folge(exHuelle, std::max(std::fabs(mitte[0]), std::fabs(mitte[1])), exAn, exAb);
        // One burst per attack: it fires above 0.5 and is armed again only once the level has
        // fallen below 0.2, so a level hovering near 0.5 does not retrigger it.
        if (transient > 0.5f && scharf) { burst = 1.0f; scharf = false; }
        if (transient < 0.2f) scharf = true;
        burst *= burstFall;
        // With exHuelle 0.1, a fresh burst and gExcite 1, this is 0.4 x 0.5 + 0.8 = 1.0; the noise
        // thus follows the middle band's level.
        const float a = (std::min(4.0f * exHuelle, 1.0f) * 0.5f * burst + 8.0f * exHuelle) * gExcite;
        // The driven signal's share falls from 1 to 0.1 as gExcite goes from 0 to 0.5 and stays
        // there: 0.25 gives 0.55.
        const float q = 1.0f - std::min(2.0f * gExcite, 1.0f) * 0.9f;
        // The left value is one step of the generator. The constants two lines down are that same
        // step applied twice, so the right channel gets the following number and the state moves
        // on by two; both pairs must change together. Keeping 24 bits makes the conversion to
        // float exact, with results from -1 to just under 1.
        const float nl = (float) ((rauschen * 1664525u + 1013904223u) >> 8) * (1.0f / 8388608.0f) - 1.0f;
        rauschen = rauschen * 389569705u + 1196435762u;
        const float nr = (float) (rauschen >> 8) * (1.0f / 8388608.0f) - 1.0f;
        erregung[0] = nl * a + q * getrieben[0];
        erregung[1] = nr * a + q * getrieben[1];
    }

    // During a crossfade the engine being left keeps running beside the new one until blende
    // reaches 1.
    const bool laeuft0 = modus == 0 || (blende < 1.0f && vorModus == 0);
    const bool laeuft1 = modus == 1 || (blende < 1.0f && vorModus == 1);
    const bool laeuft2 = modus == 2 || (blende < 1.0f && vorModus == 2);
    const bool laeuft3 = modus == 3 || (blende < 1.0f && vorModus == 3);

    // 10. Vocoder modulator.
    if (laeuft2) vocoderModulator((erregung[0] + erregung[1]) * 0.5f);

    // 11. The dry values wait for Snap's latency while Snap is heard.
    float trocken[8] = {mono, mitte[0], mitte[1], luft[0], luft[1], transient, hbFast, hbSlow};
    float frueher[8];
    // Fed on each sample whatever the mode, so the delayed dry values are already there when Snap
    // fades in.
    spektral->trockenVerzoegern(trocken, frueher);
    float o = 0.0f;
    // o equals Snap's weight in the crossfade, so the dry path moves to the delayed values and
    // back in step with it. The transient and envelope values move along, keeping punch and
    // follower aligned with the sound.
    if (modus == 3) o = blende;
    else if (vorModus == 3 && blende < 1.0f) o = 1.0f - blende;
    if (o > 0.0f)
        for (int i = 0; i < 8; ++i) trocken[i] += (frueher[i] - trocken[i]) * o;
    mono = trocken[0];
    const float dryMitte[2] = {trocken[1], trocken[2]}, dryLuft[2] = {trocken[3], trocken[4]};
    const float tr = trocken[5], fast = trocken[6], slow = trocken[7];

    // 12. The bass lane's sine in place of the low band.
    folge(bassHuelle, std::max(std::fabs(ein[0]), std::fabs(ein[1])), bassAn, bassAb);
    if (bassGateZiel > 0.5f || bassGate > 0.00001f)
    {
        // The gate opens and closes over about 20 ms, and the block above keeps running after the
        // target drops to 0 until the gate has faded out.
        bassGate += (bassGateZiel - bassGate) * bassGateC;
        bassPitch += (bassZiel - bassPitch) * bassGleit;
        // bassPitch is the base-2 logarithm of the frequency, so 6 means 64 Hz and the glide is
        // even in pitch. The phase counts cycles from 0 to 1.
        bassPhase += std::exp2(bassPitch) / 48000.0;
        if (bassPhase >= 1.0) bassPhase -= std::floor(bassPhase);
        // With the gate fully open the sine replaces the low band completely, its level following
        // the input's envelope.
        mono += ((float) std::sin(zweiPi * bassPhase) * bassHuelle * 1.4f - mono) * bassGate;
    }

    // 13.-14. Engines, crossfaded after a mode change.
    float snap[2] = {0.0f, 0.0f};
    // Snap takes both channels in one step, so it runs once here and ausgabe only picks up the
    // result per channel.
    if (laeuft3) spektral->schritt(sauber(erregung[0]), sauber(erregung[1]), snap[0], snap[1], snapUmfeld);
    float w[2];
    for (int c = 0; c < 2; ++c)
    {
        auto ausgabe = [&](int m) {
            switch (m)
            {
            case 0: return resoSumme(c, erregung[c]);
            case 1: return kammSumme(c, erregung[c]);
            case 2: return vocoderSumme(c);
            default: return snap[c];
            }
        };
        const float jetzt = ausgabe(modus);
        w[c] = blende < 1.0f ? ausgabe(vorModus) * (1.0f - blende) + jetzt * blende : jetzt;
    }
    // Advanced only after both channels have used the same position.
    if (laeuft1) kammPos = (kammPos + 1) & 4095;
    (void) laeuft0;
    // The crossfade takes 960 samples, or 20 ms.
    if (blende < 1.0f) blende = std::min(1.0f, blende + 1.0f / 960.0f);

    // 15. Level match toward the dry middle band.
    summeEin += (dryMitte[0] * dryMitte[0] + dryMitte[1] * dryMitte[1]) * 0.5f;
    // Measured before autoGain is applied, so teilblockEnde() compares the dry level with the
    // engines' own output and the gain does not feed back into its own measurement.
    summeAus += (w[0] * w[0] + w[1] * w[1]) * 0.5f;
    w[0] *= autoGain;
    w[1] *= autoGain;

    // 16. Three-band upward and downward compressor.
    if (gOtt > 0.001f || p[pOtt] > 0.0f)
    {
        // The low band goes through the 2500 Hz pair's all-pass to stay in phase with the others.
        float band[2][3], t88[4], tAll[4], t2500[4];
        ott88.teile(kOtt88, w[0], w[1], t88);
        ottAllpass.teile(kOtt2500, t88[0], t88[1], tAll);
        ott2500.teile(kOtt2500, t88[2], t88[3], t2500);
        for (int c = 0; c < 2; ++c)
        {
            // Adding the pair's low and high outputs gives its all-pass.
            band[c][0] = tAll[c] + tAll[2 + c];
            band[c][1] = t2500[c];
            band[c][2] = t2500[2 + c];
        }
        float gain[3] = {1.0f, 1.0f, 1.0f};
        if (gOtt > 0.001f)
            for (int b = 0; b < 3; ++b)
            {
                // Both channels share one envelope, taken from the louder one, so the gains do not
                // shift the stereo image.
                folge(ottHuelle[b], std::max(std::fabs(band[0][b]), std::fabs(band[1][b])), ottAn, ottAb);
                // Levels clearly inside -40..-20 dB or below -80 dB (0.015 dB and more away from the
                // edges, far beyond log10's error) get 0 dB without the logarithm.
                const float x = ottHuelle[b] + 1e-9f;
                if ((x > 0.01002f && x < 0.0998f) || x < 0.0000998f) continue;
                const float l = 20.0f * std::log10(x);
                // A level of -10 dB is cut by 7.5 dB and one of -60 dB raised by 13.3 dB. The lift
                // is capped at 18 dB from about -67 dB down, and ends at -80 dB so that the noise
                // floor is not pulled up. The factor 0.1151 is ln(10)/20, turning dB into an
                // exponent.
                float db = 0.0f;
                if (l > -20.0f) db = -(l + 20.0f) * 0.75f;
                else if (l > -80.0f && l < -40.0f) db = std::min((-40.0f - l) * 0.6667f, 18.0f);
                // exp(0) is 1: a band between the two ranges keeps its level without the call.
                if (db != 0.0f) gain[b] = std::exp(gOtt * db * 0.11512925f);
            }
        // The split signal replaces the input fully from gOtt 0.02 upward, with a short blend
        // below, because the split alone already changes the phase.
        const float nass = std::min(50.0f * gOtt, 1.0f);
        for (int c = 0; c < 2; ++c)
        {
            const float summe = band[c][0] * gain[0] + band[c][1] * gain[1] + band[c][2] * gain[2];
            w[c] += (summe - w[c]) * nass;
        }
    }

    // 17. Frequency shifter.
    if (gShift > 0.0001f)
    {
        const float co = (float) std::cos(shiftPhase), si = (float) std::sin(shiftPhase);
        for (int c = 0; c < 2; ++c)
        {
            const float a = allpassKette(shiftA[c], shiftKoeffA, w[c]);
            const float b = allpassKette(shiftB[c], shiftKoeffB, w[c]);
            // The two chains are about 90 degrees apart only when the second is delayed by one
            // sample, hence the previous b. Combining them with cosine and sine cancels one
            // sideband and leaves the shifted one.
            const float verschoben = shiftBVor[c] * co - a * si;
            shiftBVor[c] = b;
            w[c] += (verschoben - w[c]) * gShift;
        }
        shiftPhase += zweiPi * p[pShift] / 48000.0;
        // The shift can be negative, so the phase is wrapped at both ends.
        if (shiftPhase >= zweiPi) shiftPhase -= zweiPi;
        if (shiftPhase < 0.0) shiftPhase += zweiPi;
    }

    // 18.-22. Formants, wobble, high-pass, crusher, dynamics follower.
    const bool halten = crushAktiv && (crushZaehler += 1.0f) >= 14.0f * gCrush * gCrush + 1.0f;
    // Taking off the hold length instead of zeroing keeps the fraction: at gCrush 0.5 the length
    // is 4.5 samples, and the holds alternate between 4 and 5.
    if (halten) crushZaehler -= 14.0f * gCrush * gCrush + 1.0f;
    // Steps per unit of level: 512 at gCrush 0.5 and 8 at 1.
    const float stufen = crushAktiv ? std::exp2(15.0f - 12.0f * gCrush) : 1.0f;
    const float verhaeltnis = std::clamp(fast / (slow + 0.0001f), 0.0f, 4.0f);
    float aus[2], vorHoch[2];
    for (int c = 0; c < 2; ++c)
    {
        float s = w[c];
        if (vokalAktiv)
        {
            const float b1 = vokal[c][0].bandpass(kVokal[0], s), b2 = vokal[c][1].bandpass(kVokal[1], s);
            s += ((b1 * 0.25f + b2 * 0.25f) * 1.2f - s) * vokalNass;
        }
        // Runs even while the wobble is off, so its state fits the signal when it is switched on.
        const float lp = wobbleLp[c].tiefpass(kWobble, s);
        if (wobbleAktiv) s += (lp - s) * wobbleNass;
        vorHoch[c] = s;
    }
    float hochAus[4];
    // Only the two high outputs are used. They strip whatever the engines and effects made below
    // the split, where the separate low band is added back.
    ausHoch.teile(kSplit, vorHoch[0], vorHoch[1], hochAus);
    for (int c = 0; c < 2; ++c)
    {
        float s = hochAus[2 + c];
        if (crushAktiv)
        {
            // With 8 steps per unit, 0.3 becomes floor(2.9) / 8 = 0.25; between holds the old
            // value stays.
            if (halten) crushWert[c] = std::floor(stufen * s + 0.5f) / stufen;
            const float g = crushLp[c].tiefpass(kCrush, crushWert[c]);
            s += (g - s) * std::min(10.0f * gCrush, 1.0f);
        }
        if (gFollow > 0.001f) s *= 1.0f + (verhaeltnis - 1.0f) * gFollow;

        // 23. Output with the dry bands.
        const float pp = tr * p[pPunch] / 100.0f;
        // At full Punch and a transient level of 1, the dry middle band alone is heard.
        const float mitteAus = dryMitte[c] * pp + s * (1.0f - pp);
        // Mix acts on the middle band only; the air band passes at full level and the low band
        // follows gSub.
        float y = (mitteAus * gMix + dryMitte[c] * (1.0f - gMix) + dryLuft[c] + mono * 0.5f * gSub) * gOutput;
        if (!std::isfinite(y)) y = 0.0f;
        const float a = std::fabs(y);
        // Above about -2 dB the peak bends into a tanh that starts with slope 1, so there is no
        // kink, and approaches 0.9886: an input of 1.0 leaves as about 0.947.
        if (a > 0.7943282f) y = std::copysign(0.7943282f + 0.1942249f * std::tanh((a - 0.7943282f) / 0.1942249f), y);
        aus[c] = y;
    }
    links = aus[0];
    rechts = aus[1];
}

void TeintelEffekt::teilblockEnde(int laenge)
{
    // The sums become mean power over the sub-block and are smoothed, so the gain below is the
    // root of their ratio: 0.04 against 0.01 aims at 2. The target is held to 24 dB either way,
    // and in near-silence the gain stays where it is.
    leistungEin += (summeEin / (float) laenge - leistungEin) * agC;
    leistungAus += (summeAus / (float) laenge - leistungAus) * agC;
    // A value that is not finite would stay in these running averages for good, so the whole state
    // is reset.
    if (!std::isfinite(leistungAus) || !std::isfinite(autoGain) || !std::isfinite(leistungEin)) leeren();
    else if (leistungEin > 0.00001f && leistungAus > 1e-14f)
        autoGain += (std::clamp(std::sqrt(leistungEin / leistungAus), 0.0630957f, 15.848932f) - autoGain) * agC;
    // The count keeps building while another source is chosen, so after a switch to source 1 the
    // first analysis can follow at the next sub-block's end.
    if ((int) p[pSource] == 1 && trackerNeu > 255)
    {
        trackerNeu = 0;
        trackerAnalyse();
    }
}

} // namespace teintel
