// The rhythmic echo's sample loop: its own song clock and tempo grid, the control tick that
// turns parameters and curves into working values every 32 samples, the grid-step decisions,
// the slice section with its three crossfading readers, shifter and gate, and the output stage.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Bondray.h"
#include "BondrayLesen.h"
#include "modul/DenormalSperre.h"

namespace bondray
{

namespace
{
// Processes stereo audio sample by sample on a 48 kHz time base. A block start first brings the
// internal song position in line with the host; inside the loop the control tick comes before the
// grid step, which needs fresh curves and parameters, and the grid step before the audio. The
// slice section records its input into a ring and plays it back through weighted readers, while
// the route value decides whether echo feeds slice, slice feeds echo, or both run side by side.
// Positions, reader weights and smoothed gains carry over from block to block.
constexpr double rasterViertel[6] = {0.5, 0.25, 0.125, 1.0 / 3.0, 1.0 / 6.0, 1.0 / 12.0};
// Delay times in quarter notes, picked by zeitIndex 0 to 11; at 120 bpm one quarter is 24000
// samples.
constexpr double zeitViertel[12] = {0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.375, 0.5, 2.0 / 3.0, 0.75, 1.0, 4.0 / 3.0, 1.5, 2.0};
constexpr double wiederholViertel[5] = {1.0, 0.5, 0.25, 0.125, 0.0625};

// Adding 0.5 and truncating rounds to nearest for values from zero up, so 2.6 gives 3. Negative
// values would round towards zero, but the callers here clamp to a lower bound of 0 or 1.
int ganz(float x, int lo, int hi) { return std::clamp((int) (x + 0.5f), lo, hi); }
} // namespace

// Overwrites links and rechts in place. Within a sample the echo is read before the slice runs and
// written after it, because route 0 records the slice output into the echo and route 1 sends the
// echo output through the slice.
void BondrayEffekt::verarbeite(float* links, float* rechts, int n)
{
    vyxquib::DenormalSperre sperre;
    blockAnfang();
    for (int i = 0; i < n; ++i)
    {
        if ((tickZaehler++ & 31u) == 0) steuerTakt();
        if (laeuftIntern)
        {
            ++seitStart;
            if (spielPpq >= naechsterSchritt)
            {
                // Must run before naechsterPunkt, which overwrites schrittIndex. One step at most
                // is handled per sample, and points already behind the position are then passed
                // over.
                rasterSchritt(schrittIndex);
                naechsterPunkt(spielPpq);
            }
        }
        float x[2] = {links[i], rechts[i]};
        // The negated comparison also catches NaN, for which any ordered comparison is false, so
        // bad input becomes silence before it can enter a ring or an envelope.
        for (auto& v : x)
            if (!(std::fabs(v) < 10000.0f)) v = 0.0f;

        // One-pole glides towards the control tick's targets. A factor of 0.002 gives a time
        // constant of about 500 samples, roughly 10 ms, which hides the 32-sample staircase of the
        // targets.
        gMix += (zielMix - gMix) * 0.002f;
        gOutput += (zielOutput - gOutput) * 0.002f;
        gEchoMix += (zielEchoMix - gEchoMix) * 0.002f;
        gSpread += (zielSpread - gSpread) * 0.002f;
        gDrive += (zielDrive - gDrive) * 0.002f;
        gDuck += (zielDuck - gDuck) * 0.002f;
        gSliceMix += (zielSliceMix - gSliceMix) * 0.004f;
        const float glatt = 3.0f / glaettung;
        gGate += (zielGate - gGate) * glatt;
        gSend += (zielSend - gSend) * glatt;
        const float e = std::fabs((x[0] + x[1]) * 0.5f);
        // Rises with a time constant of about 100 samples and falls with one of about 6700, so the
        // envelope catches an onset in some 2 ms and lets go over about 140 ms.
        duckHuelle += (e - duckHuelle) * (e > duckHuelle ? 0.01f : 0.00015f);
        if (duckHuelle < 1e-18f) duckHuelle = 0.0f;

        float w[2], b[2];
        echoSchritt(w, b);
        const float sliceEin[2] = {route == 1 ? x[0] + w[0] : x[0], route == 1 ? x[1] + w[1] : x[1]};
        float s[2];
        sliceSchritt(sliceEin, s);
        // In route 1 the slice input already contained the echo, so adding w again would double
        // it.
        const float summe[2] = {route == 1 ? s[0] : s[0] + w[0], route == 1 ? s[1] : s[1] + w[1]};
        echoSchreiben(route == 0 ? s : x, b);

        float y[2];
        for (int c = 0; c < 2; ++c)
        {
            float v = ((1.0f - gMix) * x[c] + gMix * summe[c]) * gOutput;
            if (!std::isfinite(v))
            {
                schlecht = true;
                v = 0.0f;
            }
            const float a = std::fabs(v);
            // Soft limit that leaves levels up to 0.8 untouched and approaches 0.989 above that.
            // The slope is 1 at the joint, so there is no kink; an input of 1.0 comes out near
            // 0.948.
            if (a > 0.8f) v = std::copysign(0.8f + 0.189f * std::tanh((a - 0.8f) / 0.189f), v);
            y[c] = v;
        }
        if (schlecht)
        {
            // Something blew up: start the signal path afresh, keep parameters, curves and clock.
            signalLeeren();
            schlecht = false;
            // Both channels are muted even if one alone failed, and jetzt does not advance for
            // this sample.
            y[0] = y[1] = 0.0f;
        }
        else ++jetzt;
        links[i] = y[0];
        rechts[i] = y[1];
        // Advanced after the sample, so the grid test above sees the position at which that sample
        // sounds.
        if (laeuftIntern) spielPpq += ppqSchritt;
    }
}

// Aligns the internal clock with the transport before any sample is processed. While stopped it
// leaves spielPpq where it was; a start takes the host position and forces a resync.
void BondrayEffekt::blockAnfang()
{
    if (laeuft)
    {
        if (!laeuftIntern)
        {
            spielPpq = ppq;
            resync = true;
        }
        else if (transportNeu)
        {
            // The position belongs to the start of the host block; a later kernel block of the
            // same host block runs on the own clock.
            const double d = std::fabs(spielPpq - ppq);
            // More than 0.02 quarter, 480 samples at 120 bpm, counts as a jump and plans the grid
            // anew. A smaller drift just adopts the host position so a running slice is not cut,
            // and differences up to 1e-6 are ignored as rounding.
            if (d > 0.02)
            {
                spielPpq = ppq;
                resync = true;
            }
            else if (d > 1e-6) spielPpq = ppq;
        }
    }
    else if (laeuftIntern)
    {
        stoppeSlice();
        mengeZiel = 0.0f;
        // Parks the next step out of reach; the resync at the next start replaces it.
        naechsterSchritt = 1e18;
        seitStart = 0;
        uebersprungen = false;
    }
    laeuftIntern = laeuft;
    transportNeu = false;
    if (laeuft && resync)
    {
        resync = false;
        stoppeSlice();
        mengeZiel = 0.0f;
        seitStart = 0;
        uebersprungen = false;
        // A grid point passed up to 128 samples ago still sounds, at once: at other host rates
        // the slot starts the kernel up to a host block late, on that block's position. The
        // grid is the current one, so the next control tick does not plan again without it.
        gridIndex = ganz(werte[pGrid].load(std::memory_order_relaxed), 0, 5);
        gridQ = rasterViertel[gridIndex];
        swing = werte[pSwing].load(std::memory_order_relaxed);
        // naechsterPunkt returns a point strictly after its argument, so looking back 128 samples
        // (about 0.0053 quarter at 120 bpm) lets a point at or just before the position be found
        // and fire on the first sample.
        naechsterPunkt(spielPpq - std::max(1e-9, 128.0 * bpm / 60.0 / 48000.0));
    }
    ppqSchritt = bpm / 60.0 / 48000.0;
}

// Finds the first grid point strictly after x. Odd points are delayed by swing times 0.005 of a
// step: with a 0.25 grid, swing 50 and x = 0.25, point 1 lies at 1.25 * 0.25 = 0.3125 and is
// chosen. The search starts one index early because a delayed odd point can still lie ahead when x
// has passed its straight position.
void BondrayEffekt::naechsterPunkt(double x)
{
    const double g = gridQ, w = swing * 0.005;
    auto t = [g, w](int64_t k) { return ((double) k + ((k & 1) ? w : 0.0)) * g; };
    int64_t k = (int64_t) std::floor(x / g) - 1;
    while (x >= t(k)) ++k;
    schrittIndex = k;
    naechsterSchritt = t(k);
}

// Position within the pattern, from 0 up to but not including 1. Quarter 6 in a two-bar pattern of
// 4/4 gives 1.5 / 2 = 0.75; positions before the song start wrap, so quarter -1 gives 0.875.
double BondrayEffekt::musterPos() const
{
    const double r = std::fmod(spielPpq / viertelProTakt, (double) takte);
    double p = (r < 0.0 ? r + takte : r) / takte;
    // Catches a quotient that rounds up to 1 as well as NaN; either would break the index computed
    // from it.
    if (!(p >= 0.0 && p < 1.0)) p = 0.0;
    return p;
}

// Reads a 64-point curve with linear interpolation. The last point blends into the first, since
// the pattern loops; the curve at kStep has 8 values and must not be read this way.
float BondrayEffekt::spur(int k, double p) const
{
    const double x = 64.0 * p;
    const int i = std::clamp((int) x, 0, 63);
    const float t = (float) (x - i);
    const float* c = kurvenA + kurvenStart(k);
    return c[i] + (c[(i + 1) & 63] - c[i]) * t;
}

// Computes the working values in dependency order: published copies first, then parameters, curve
// values, tracked pitch and finally the pitch factor and shifter window that rest on them.
void BondrayEffekt::steuerTakt()
{
    // Copies of what the other threads publish.
    const uint32_t sv = skalaVersion.load(std::memory_order_acquire);
    // An empty local scale also forces a copy, so the tick keeps trying until a filled set is
    // there.
    if (sv != skalaKopie || skalaVeraltet || skalaA.zahl == 0)
    {
        const SkalaSatz& q = skalen[skalaIndex.load(std::memory_order_acquire)];
        std::memcpy(skalaA.hz, q.hz, sizeof(float) * (size_t) q.zahl);
        skalaA.zahl = q.zahl;
        skalaA.grundHz = q.grundHz;
        skalaA.gesetzt = q.gesetzt;
        skalaA.stufenZahl = q.stufenZahl;
        // Stores the version read before the copy; if it moves on meanwhile, the next tick sees a
        // difference and copies again.
        skalaKopie = sv;
        skalaVeraltet = false;
        skalaGrund = naechsterIndex(skalaA.hz, skalaA.zahl, skalaA.grundHz);
        skalaStufen = std::max(1, skalaA.stufenZahl);
    }
    const uint32_t av = akkordVersion.load(std::memory_order_acquire);
    if (av != akkordKopie)
    {
        const AkkordSatz& q = akkorde[akkordIndex.load(std::memory_order_acquire)];
        // The count is compared first, so memcmp runs on equally long lists. A chord published
        // again with the same notes therefore does not count as a change.
        const bool anders = q.zahl != akkordA.zahl || std::memcmp(q.hz, akkordA.hz, sizeof(float) * (size_t) q.zahl) != 0;
        std::memcpy(akkordA.hz, q.hz, sizeof(float) * (size_t) q.zahl);
        akkordA.zahl = q.zahl;
        akkordA.tonZahl = q.tonZahl;
        akkordA.tiefsterHz = q.tiefsterHz;
        akkordKopie = av;
        if (anders && q.zahl > 1) akkordWechsel = jetzt;
        akkordTief = naechsterIndex(akkordA.hz, akkordA.zahl, akkordA.tiefsterHz);
    }
    const uint32_t kv = kurvenVersion.load(std::memory_order_acquire);
    if (kv != kurvenKopie || kurvenVeraltet)
    {
        for (int i = 0; i < kurvenWerte; ++i) kurvenA[i] = kurven[i].load(std::memory_order_relaxed);
        kurvenKopie = kv;
        kurvenVeraltet = false;
        // Pitch tracking is wanted once a curve leaves its neutral value: 0.51 on the pitch curve
        // is exactly zero steps in the mapping further down, and 0.5 is neutral for the step
        // values.
        tonhoeheGewollt = false;
        for (int i = 0; i < 64; ++i)
            if (std::fabs(kurvenA[kurvenStart(kPitch) + i] - 0.51f) > 0.02f) tonhoeheGewollt = true;
        for (int i = 0; i < 8; ++i)
            if (std::fabs(kurvenA[kurvenStart(kStep) + i] - 0.5f) > 0.02f) tonhoeheGewollt = true;
        // Remembers which of the four lanes exceed 0.1 anywhere, the threshold rasterSchritt
        // applies, so unused lanes cost nothing there.
        for (int l = 0; l < 4; ++l)
        {
            spurAn[l] = false;
            for (int i = 0; i < 64; ++i)
                if (kurvenA[kurvenStart(kBounce + l) + i] > 0.1f) spurAn[l] = true;
        }
    }

    if (bpm != tickBpm || viertelProTakt != tickTakt)
    {
        seitStart = 0;
        if (vorAktiv) mengeZiel = 0.0f;
        tickBpm = bpm;
        tickTakt = viertelProTakt;
    }

    auto w = [this](int i) { return werte[i].load(std::memory_order_relaxed); };
    route = ganz(w(pRoute), 0, 2);
    zielMix = w(pMix) * 0.01f;
    zielOutput = std::pow(10.0f, w(pOutput) / 20.0f);
    // Milliseconds to samples, giving 96 to 480. It sets the length of the reader and shifter
    // fades.
    glaettung = std::clamp(w(pSmooth), 2.0f, 10.0f) * 48.0f;
    const double neuSwing = w(pSwing);
    takte = 1 << ganz(w(pLength), 0, 2);
    const int neuGrid = ganz(w(pGrid), 0, 5);
    // A new grid or swing while running moves the next step at once. Stepping back by 1e-9 keeps a
    // point lying exactly on the current position; when stopped, storing the values is enough
    // because a start plans again.
    if (laeuftIntern && (neuGrid != gridIndex || neuSwing != swing))
    {
        gridIndex = neuGrid;
        gridQ = rasterViertel[neuGrid];
        swing = neuSwing;
        naechsterPunkt(spielPpq - 1e-9);
    }
    gridIndex = neuGrid;
    gridQ = rasterViertel[neuGrid];
    swing = neuSwing;
    chance = w(pChance) * 0.01f;
    zielSliceMix = w(pSliceMix) * 0.01f;
    hold = w(pHold) > 0.5f;
    zeitIndex = ganz(w(pTime), 0, 11);
    feedback = std::min(w(pFeedback) * 0.01f, 0.95f);
    zielSpread = w(pSpread) * 0.01f;
    zielDrive = 1.0f + w(pDrive) * 0.04f;
    wowTiefe = w(pWow) * 0.01f;
    rev = w(pRev) * 0.01f;
    zielDuck = w(pDuck) * 0.01f;
    freeze = w(pFreeze) > 0.5f;
    taps8 = ganz(w(pTaps), 1, 8);
    zielEchoMix = w(pEchoMix) * 0.01f;
    const bool schrittModus = w(pStepMode) > 0.5f;
    snap = std::clamp(w(pSnap) * 0.01f, 0.0f, 1.0f);
    decay = std::clamp(w(pDecay) * 0.01f, 0.0f, 0.6f);
    fall = std::clamp(w(pFall), 0.0f, 12.0f);
    reach = ganz(w(pReach), 0, 2);
    // The loop length is taken once from the current delay and then held. It is released after
    // freezeMenge has reached zero as well, so the length stays fixed while that value is still
    // above zero.
    if (freeze && schleifenLaenge == 0) schleifenLaenge = std::clamp((int32_t) (abstand + 0.5f), 64, 524288);
    if (!freeze && freezeMenge <= 0.0f) schleifenLaenge = 0;

    // At 120 bpm index 4 gives 0.375 * 0.5 s * 48000 = 9000 samples; the clamp bounds the delay at
    // extreme tempos.
    abstandZiel = (float) std::clamp(zeitViertel[zeitIndex] * 60.0 / bpm * 48000.0, 48.0, 160689.23);
    if (abstandSpringen)
    {
        abstand = abstandZiel;
        abstandSpringen = false;
    }

    // Lanes at the pattern position.
    const double p = musterPos();
    if (laeuftIntern) anzeigePos.store((float) p, std::memory_order_relaxed);
    tapeStop = false;
    sliceSchritte = 0.0f;
    // Stopped or skipped steps ignore the curves: gate and send open fully and the pitch stays at
    // zero steps.
    if (!laeuftIntern || uebersprungen)
    {
        zielGate = zielSend = 1.0f;
    }
    else
    {
        zielGate = spur(kGate, p);
        zielSend = spur(kSend, p);
        const float v = spur(kPitch, p);
        if (v < 0.02f) tapeStop = true;
        else
        {
            // Maps 0.02 to 1 onto -7 to +7 steps, so 0.6 gives about 1.29.
            float u = (std::max(v, 0.02f) - 0.02f) * 14.285714f - 7.0f;
            const int i = std::clamp((int) (64.0 * p), 0, 63);
            const float* c = kurvenA + kurvenStart(kPitch);
            // On flat stretches the value snaps to a whole step, 1.29 becoming 1. Neighbours more
            // than 0.16 apart, about 2.3 steps, are a slope and stay unrounded so the pitch
            // glides.
            if (std::fabs(c[i] - c[(i + 1) & 63]) <= 0.16f) u = std::round(u);
            sliceSchritte = u;
        }
    }

    akkordSchritte = schrittModus && akkordA.zahl >= 2;
    const bool verfolgen = tonhoeheGewollt || akkordSchritte;
    tonhoeheVerfolgen(verfolgen || spurAn[1]);
    const float f = verfolgen ? letzteTonhoehe : 0.0f;
    if (verfolgen) anzeigeF0.store(f, std::memory_order_relaxed);
    else if (!spurAn[1]) anzeigeF0.store(0.0f, std::memory_order_relaxed);
    fQuelle = f;
    // Keeps the tracked pitch when lane 1 alone asked for it; f stays 0 in that case.
    fAkkord = verfolgen || spurAn[1] ? letzteTonhoehe : 0.0f;

    // The slice's pitch factor.
    float ziel = 1.0f, rate;
    if (tapeStop)
    {
        ziel = 0.2f;
        rate = 0.01f;
    }
    else
    {
        if (std::fabs(sliceSchritte) >= 0.001f)
        {
            float bezug = f;
            // In route 0 the echo receives the already shifted slice, so the reference is divided
            // by the current factor: at factor 1.5 a reading of 330 Hz counts as 220 Hz. The floor
            // of 0.25 bounds the correction.
            if (route == 0 && bezug > 0.0f) bezug /= std::max(0.25f, faktor);
            if (akkordSchritte)
                ziel = akkordVerhaeltnis(bezug > 0.0f ? naechsterIndex(akkordA.hz, akkordA.zahl, bezug) : akkordTief, sliceSchritte, false, 0.0f);
            else ziel = skalaVerhaeltnis(bezug > 0.0f ? naechsterIndex(skalaA.hz, skalaA.zahl, bezug) : skalaGrund, sliceSchritte);
        }
        // The slow rate, about 100 ticks or 67 ms, also applies while the factor is still below
        // 0.6, so leaving a tape stop winds up gradually. Normal steps settle within a few ticks.
        rate = ziel < 0.3f || faktor < 0.6f ? 0.01f : 0.25f;
    }
    faktor += (ziel - faktor) * rate;

    tapZiele(f);

    // Makes the shifter's jump a whole number of periods so both taps meet in phase. At 220 Hz the
    // period is 218.2 samples, four of which come closest to 960, giving 872.7 and a crossfade of
    // about 105. Without a pitch, or from 1200 Hz up, fixed sizes are used.
    if (f > 0.0f && 48000.0f / f > 40.0f)
    {
        const float periode = 48000.0f / f;
        sliceFenster = std::max(1.0f, std::round(960.0f / periode)) * periode;
        sliceUeberblend = std::clamp(0.12f * sliceFenster, 96.0f, 300.0f);
    }
    else
    {
        sliceFenster = 960.0f;
        sliceUeberblend = 240.0f;
    }

    if (hold && !holdVor)
    {
        int64_t l = std::clamp((int64_t) (gridQ * 60.0 / bpm * 48000.0 + 0.5), (int64_t) 256, (int64_t) 65536);
        // The slice may reach back no further than the unbroken recording less 4096 samples of
        // margin. If fewer than 256 samples remain, nothing is captured until hold is released and
        // set again.
        if (fangVorrat < l + 4096) l = fangVorrat - 4096;
        if (l > 255)
        {
            stoppeSlice();
            sliceAktiv = true;
            einmalRueck = sliceRoll = false;
            // Starts at 1 because the material is already recorded and playback begins now, unlike
            // a grid slice whose first pass is live.
            wiederholung = 1;
            zaehler = 0;
            grundLaenge = laenge = minLaenge = (int32_t) l;
            sliceStart = fangPos - l;
            rueckAnteil = 0.0f;
            leserWechsel(sliceStart, 1, false);
        }
    }
    else if (!hold && holdVor)
    {
        if (!leser[aktLeser].live) leserWechsel(0, 1, true);
        sliceAktiv = fangGestoppt = false;
        wiederholung = 0;
    }
    holdVor = hold;
}

// Decides one grid step by priority: chance skip, hold, event lanes, a running bounce, then repeat
// or single reverse. A higher chance value means more skipped steps.
void BondrayEffekt::rasterSchritt(int64_t k)
{
    // Set before the hold test, so a skip during hold still opens the gate and send curves in the
    // control tick.
    uebersprungen = zufall(k) < chance;
    if (hold) return;
    if (uebersprungen)
    {
        stoppeSlice();
        mengeZiel = 0.0f;
        return;
    }
    const double p = musterPos();
    const float r = spur(kRepeat, p), v = spur(kReverse, p);
    const double proViertel = 60.0 / bpm * 48000.0;
    const int64_t g = (int64_t) (gridQ * proViertel + 0.5);
    if (spurAn[0] || spurAn[1] || spurAn[2] || spurAn[3])
    {
        float e[4];
        for (int l = 0; l < 4; ++l) e[l] = spurAn[l] ? spur(kBounce + l, p) : 0.0f;
        if (e[0] > 0.1f || e[1] > 0.1f || e[2] > 0.1f || e[3] > 0.1f)
        {
            ereignisWahl(g, e[3], e[0], e[2], e[1], r, v);
            return;
        }
    }
    if (bounceLaeuft()) return;
    mengeZiel = 0.0f;
    if (r <= 0.1f)
    {
        if (v >= 0.5f) rueckEinmal(g);
        else stoppeSlice();
        return;
    }
    const bool roll = r > 0.85f;
    // Five bands of 0.15 from 0.1 upwards pick the length: 0.5 falls in band 2, a quarter of a
    // beat, 6000 samples at 120 bpm. Above 0.85 a roll starts at half a beat.
    const double viertel = roll ? 0.5 : wiederholViertel[std::clamp((int) ((r - 0.1f) / 0.15f), 0, 4)];
    const int32_t l = (int32_t) std::clamp((int64_t) (viertel * proViertel + 0.5), (int64_t) 256, (int64_t) 65536);
    const int32_t minL = std::max(256, (int) (3.75 / bpm * 48000.0 + 0.5));
    // The same slice keeps running across steps with its counter intact; restarting it would cut
    // the loop at each grid point.
    if (sliceAktiv && !einmalRueck && sliceRoll == roll && grundLaenge == l)
    {
        rueckAnteil = v;
        return;
    }
    stoppeSlice();
    sliceAktiv = true;
    einmalRueck = false;
    sliceRoll = roll;
    fangGestoppt = false;
    const int64_t o = snap > 0.0f ? snapVersatz(fang, fangMaske, fangPos, l, fangVorrat) : 0;
    grundLaenge = laenge = l;
    minLaenge = minL;
    sliceStart = fangPos - o;
    // The first pass plays the live input while the slice is being recorded. Counting from o
    // credits the part already in the ring, so the pass ends exactly when l samples from
    // sliceStart exist.
    zaehler = (int32_t) o;
    wiederholung = 0;
    rueckAnteil = v;
}

// Plays the last g samples backwards once, then returns to live input when sliceSchritt sees the
// pass end. With too little recorded it returns without touching what is playing.
void BondrayEffekt::rueckEinmal(int64_t g)
{
    g = std::clamp(g, (int64_t) 256, (int64_t) 65536);
    if (fangVorrat < g + 4096) return;
    stoppeSlice();
    sliceAktiv = einmalRueck = true;
    sliceRoll = false;
    wiederholung = 1;
    zaehler = 0;
    sliceStart = fangPos - g;
    grundLaenge = laenge = minLaenge = (int32_t) g;
    leserWechsel(fangPos - 1, -1, false);
}

// Fades back to live input and lets recording resume. Calling it again is harmless to the fade,
// since a live reader is not replaced.
void BondrayEffekt::stoppeSlice()
{
    if (!leser[aktLeser].live) leserWechsel(0, 1, true);
    sliceAktiv = fangGestoppt = einmalRueck = false;
    wiederholung = 0;
}

// Hands playback to the quieter of the two inactive readers, the one whose loss is heard least. It
// starts at weight 0 and sliceSchritt fades it in, so the previous reader can ring out even if
// changes come in quick succession.
void BondrayEffekt::leserWechsel(int64_t pos, int schritt, bool live)
{
    int neu;
    if (aktLeser == 0) neu = leser[2].gewicht < leser[1].gewicht ? 2 : 1;
    else if (aktLeser == 1) neu = leser[2].gewicht < leser[0].gewicht ? 2 : 0;
    else neu = leser[1].gewicht < leser[0].gewicht ? 1 : 0;
    leser[neu] = {pos, schritt, live, 0.0f};
    aktLeser = neu;
}

// Returns how far back the slice should start to catch a recent transient, or 0 for starting now.
// One found 500 samples ago gives 564, placing the start 64 samples ahead of it. Offsets that
// would leave under 256 samples to record are refused.
int64_t BondrayEffekt::snapVersatz(const float* puffer, int64_t maske, int64_t jetztPos, int64_t l, int64_t vorrat) const
{
    if (snap <= 0.0f) return 0;
    const int64_t von = std::max(jetztPos - std::min<int64_t>(24000, (int64_t) (snap * 0.5f * (float) l)), jetztPos - vorrat + 160);
    const int64_t bis = jetztPos - 48;
    if (von >= bis) return 0;
    const int64_t t = transienten(puffer, maske, von, bis, true);
    if (t < 0) return 0;
    const int64_t o = jetztPos + 64 - t;
    return o > 0 && o <= l - 256 && o <= vorrat - 64 ? o : 0;
}

// Moves two delay taps by 1 - q per sample and crossfades between them when the audible one leaves
// the window; at q = 1.5 and a window of 960 that is one jump per 1920 samples. Returns false when
// the shifted signal has no share, so the caller can skip reading the taps.
bool BondrayEffekt::schieben(Schieber& s, float q, float fenster, float ueberblend, float lo)
{
    const bool an = std::fabs(q - 1.0f) > 0.0003f;
    if (!an && s.blende <= 0.0f) return false;
    // Coming from full bypass, both taps restart in mid-window, leaving room in either direction.
    if (an && s.blende <= 0.0f)
    {
        s.xfade = 0.0f;
        s.richtung = false;
        s.d[0] = s.d[1] = lo + fenster * 0.5f;
    }
    s.blende = an ? std::min(1.0f, s.blende + 1.0f / glaettung) : std::max(0.0f, s.blende - 1.0f / glaettung);
    if (s.blende <= 0.0f) return false;
    s.d[0] += 1.0f - q;
    s.d[1] += 1.0f - q;
    s.xfade = s.richtung ? std::min(1.0f, s.xfade + 1.0f / ueberblend) : std::max(0.0f, s.xfade - 1.0f / ueberblend);
    // A new jump waits until the previous crossfade is complete, because the tap to be moved must
    // be silent.
    if (s.richtung ? s.xfade >= 1.0f : s.xfade <= 0.0f)
    {
        const int a = s.richtung ? 1 : 0;
        if (1.0f - q < 0.0f && s.d[a] < lo)
        {
            s.d[1 - a] = s.d[a] + fenster;
            s.richtung = !s.richtung;
        }
        else if (1.0f - q > 0.0f && s.d[a] > fenster + lo)
        {
            s.d[1 - a] = s.d[a] - fenster;
            s.richtung = !s.richtung;
        }
    }
    return true;
}

void BondrayEffekt::sliceSchritt(const float* x, float* aus)
{
    float* h = verlauf + 2 * (jetzt & verlaufMaske);
    h[0] = x[0];
    h[1] = x[1];
    spitzeF = std::max({std::fabs(x[0]), std::fabs(x[1]), spitzeF * 0.999993f});
    if (spurAn[2] || splitStimmen[0].aktiv || splitStimmen[1].aktiv || splitStimmen[2].aktiv) baender(x);
    if (!fangGestoppt)
    {
        float* f = fang + 2 * (fangPos & fangMaske);
        f[0] = x[0];
        f[1] = x[1];
    }

    Leser& akt = leser[aktLeser];
    if (akt.gewicht < 1.0f)
    {
        const float a = akt.gewicht, a2 = std::min(1.0f, a + 1.0f / glaettung);
        // Scales the other readers so their share shrinks as the active one grows: 0.5 and 0.5
        // with a fade of 100 samples become 0.51 and 0.49. The check for weight below 1 also keeps
        // the divisor from being zero.
        const float k = (1.0f - a2) / (1.0f - a);
        for (int i = 0; i < 3; ++i)
            if (i != aktLeser)
            {
                leser[i].gewicht *= k;
                if (leser[i].gewicht < 1e-5f) leser[i].gewicht = 0.0f;
            }
        akt.gewicht = a2;
    }
    float y[2] = {0.0f, 0.0f};
    for (auto& l : leser)
    {
        // Silent readers do not advance. The weight update above comes first, so a new reader
        // plays and moves from its very first sample.
        if (l.gewicht <= 0.0f) continue;
        if (l.live)
        {
            y[0] += l.gewicht * x[0];
            y[1] += l.gewicht * x[1];
        }
        else
        {
            const float* f = fang + 2 * (l.pos & fangMaske);
            y[0] += l.gewicht * f[0];
            y[1] += l.gewicht * f[1];
            l.pos += l.schritt;
        }
    }

    if (sliceAktiv)
    {
        ++zaehler;
        // Recording halts before the ring can overwrite the slice. The extra 4096 samples behind
        // its end give a fading reader real material to run into.
        if (!einmalRueck && !fangGestoppt && wiederholung >= 1 && sliceStart + grundLaenge + 4096 <= fangPos) fangGestoppt = true;
        if (zaehler >= laenge)
        {
            zaehler = 0;
            const int32_t m = ++wiederholung;
            if (einmalRueck) stoppeSlice();
            else
            {
                // A roll halves each pass down to a sixteenth of a beat: 12000, 6000, 3000, 1500
                // at 120 bpm.
                if (sliceRoll) laenge = std::max(minLaenge, laenge / 2);
                // Multiples of the golden ratio spread the reversed passes evenly without a random
                // source. Passes 1 to 4 give 0.618, 0.236, 0.854 and 0.472, so a share of 0.5
                // reverses the second and fourth.
                const double teil = (double) m * 0.618034;
                if (teil - std::floor(teil) < rueckAnteil) leserWechsel(sliceStart + laenge - 1, -1, false);
                else leserWechsel(sliceStart, 1, false);
            }
        }
    }
    if (!fangGestoppt)
    {
        ++fangPos;
        // Counts unbroken recording. A halt resets it to zero, since after resuming the older
        // samples no longer join on to the new ones.
        ++fangVorrat;
    }
    else fangVorrat = 0;

    if (ereignisAktiv() || menge > 0.0f || mengeZiel > 0.0f || spurAn[2] || klick[0] != 0.0f || klick[1] != 0.0f)
        ereignisMischer(x, y);
    ausVorVor[0] = ausVor[0];
    ausVorVor[1] = ausVor[1];
    ausVor[0] = y[0];
    ausVor[1] = y[1];

    // Filled even while the shifter is bypassed, so its taps find valid history as soon as it
    // fades in.
    float* t = tonPuffer + 2 * (jetzt & tonMaske);
    t[0] = y[0];
    t[1] = y[1];
    const float q = faktor;
    float sig[2] = {y[0], y[1]};
    // The last argument is the smallest delay at which a jump begins. At q = 1.5 and a crossfade
    // of 240 it is 136; the outgoing tap moves 120 closer during the fade and still ends 16
    // samples behind.
    if (schieben(sliceSchieber, q, sliceFenster, sliceUeberblend, std::fabs(q - 1.0f) * sliceUeberblend + 16.0f))
    {
        float a[2], b[2];
        verzoegert(tonPuffer, tonMaske, jetzt, std::clamp(sliceSchieber.d[0], 2.0f, 16320.0f), a);
        verzoegert(tonPuffer, tonMaske, jetzt, std::clamp(sliceSchieber.d[1], 2.0f, 16320.0f), b);
        for (int c = 0; c < 2; ++c)
        {
            const float sh = a[c] + (b[c] - a[c]) * sliceSchieber.xfade;
            sig[c] = y[c] + (sh - y[c]) * sliceSchieber.blende;
        }
    }
    for (int c = 0; c < 2; ++c) aus[c] = (sig[c] * gGate - x[c]) * gSliceMix + x[c];
}

// Finds the nearest entry by frequency ratio, so hz must be ascending. Between 200 and 300, 247
// goes to 300 (ratio 1.215 against 1.235) although 200 is closer in hertz. An empty or
// single-entry list gives 0.
int BondrayEffekt::naechsterIndex(const float* hz, int n, float x)
{
    if (n < 2) return 0;
    const int i = (int) (std::lower_bound(hz, hz + n, x) - hz);
    if (i >= n) return n - 1;
    if (i > 0 && hz[i] / x > x / hz[i - 1]) return i - 1;
    return i;
}

} // namespace bondray
