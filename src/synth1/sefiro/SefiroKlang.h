#pragma once
// DSP core of the five-voice synth: five complete monophonic voices (glide, two loopable
// envelopes, LFO, tape wobble, phase-distortion oscillator at twice the rate, sub
// oscillator, noise, clipper, tilt, ladder or band-pass filter, folder, pan), then a
// plate reverb, a coloured drive, a DC blocker, the gain and the output clipper.
// One step makes one stereo sample at 48 kHz. Plain data; allocated once by its engine.
#include <cstdint>

namespace vyxquib
{

// Positions in the core's parameter block: the table's first 83 rows in table order,
// then "follow", "tuning" and the five "fifth" switches.
namespace sk
{
enum : int
{
    v1on = 0, v1lev = 5, v1oct = 10, v1wave = 15,
    osclev = 20, sublev, suboct, subshape, pnoise, color, cutoff, reso, ftrack, ftype, wfold, pd,
    aatt, adec, asus, arel, aloop, aktrk, eclk, matt, mdec, msus, mrel, mloop, mktrk,
    mpd, mcut, mlfo, mspr, mfold, lrate, lrange, lktrk, lshape, lclk, lpd, lcut,
    lrvmix, ldrmix, lfxamt, lfxcol, lspr, lfold, rvamt, rvmix, dramt, drmix, fxcol,
    spread, drift, wow, flutter, spark, ash, scatter, pmode, mprio, glide,
    atpitch, atcut, atlfo, gain, octave,
    follow = 83, tuning = 84, v1fifth = 85,
    anzahl = 90
};
}

struct SefiroStimmeEingang
{
    double frequenz = 0;      // Hz; 0 until the voice's first note
    double tor = 0;           // gate 0/1
    double anschlag = 1;      // velocity gain
    double zaehler = 0;       // note-on counter; any change restarts the envelopes
    double gleitMs = 0;       // glide time
};

// A voice's slower state; the state every sample moves lives in the core's voice lanes.
struct SefiroStimme
{
    double aSchleife, mSchleife;
    double letzterZaehler;
    double lfoPhase, wander, wanderZiel;
    double faltVor;
    double driftWert;
    double wow, wowZiel, wowZaehl;
    double flutter, flutterZiel, flutterZaehl;
    double funke, funkeZaehl;
    double asche1, asche2, ascheZiel1, ascheZiel2, stoss, stossZaehl, ascheZaehl;
    double aktiv;
};

// Remembers the last argument and result of an expensive pure function; most of the
// core's transcendental inputs stay constant for long stretches.
struct SefiroMerker
{
    double ein, aus;
    template <class F> double operator()(double x, F f)
    {
        if (!(x == ein))
        {
            ein = x;
            aus = f(x);
        }
        return aus;
    }
};

// The same for one input a voice lane.
struct SefiroBahnMerker
{
    alignas(64) double ein[8], aus[8];
};

class SefiroKlang
{
public:
    // Zeroed block brought to its start values.
    void initialisieren();
    // One stereo sample; klingend is the number of voices that sounded.
    void schritt(double& links, double& rechts, int& klingend);

    double param[sk::anzahl];
    double druck;
    double tempo;
    SefiroStimmeEingang eingang[5];

    // Read-outs for tests.
    double zeitWirksam(int i) const { return zeiten[i]; }   // aatt adec arel matt mdec mrel
    double lfoRate() const { return lfoHz; }
    double lfoPhase(int k) const { return sLfo[k]; }

    static constexpr int hallGroesse = 170064;   // the delay lines and their copies

private:
    void ersterSchritt();
    void steuerArbeit();
    double naechsteNotenlaenge(double ms, double viertel) const;
    double ziehen();
    double ziehenS() { return ziehen() - 1.0; }
    // A voice that fell silent leaves the filter lanes; its states are cleared once.
    void stimmeVerstummt(int k);
    // A voice up to its oscillators' inputs; a silent voice's lane is cleared.
    void stimmeRechnen(int k, int& klingend, double& lfoMax, double& lfoMin);
    // The same for all five voices as vector lanes, for a sample in which no voice starts a
    // note, loops an envelope, draws a random LFO step or wobbles.
    void stimmenBahnen(int& klingend, double& lfoMax, double& lfoMin);
    // stimmeRechnen for the five voices in one build.
    void stimmenRechnen(int& klingend, double& lfoMax, double& lfoMin);
    // Oscillators, sub, noise, clipper and tilt of all five voices as vector lanes.
    void oszillatorBahnen();
    // One build of those lanes for a wave W shared by all voices (-1: mixed) and sub shape S
    // (2: silent).
    template <int W, int S> void oszillatorLauf();
    // The filter of all five voices as vector lanes, then each sounding voice's end into l and r.
    void filterBahnen(double& l, double& r);
    // A sounding voice's folder, level and pan into the sum.
    void stimmeAbschluss(int k, double& l, double& r);
    void effekte(double& l, double& r, double lfoMax, double lfoMin);

    // Global slots.
    double ersterFertig;
    double steuerZaehler;
    double glatt[16];   // smoothed parameters (see the .cpp) and the pressure
    double zeiten[6];
    double lfoHz;
    bool wobbel;   // drift, wow, flutter, spark or ash in use this sample
    double notenlaengen[27];
    // Effect state.
    double endeL, endeR, kreuzL, kreuzR, tankPhase, daempfL, daempfR, hallTiltL, hallTiltR;
    double farbPhase, farbS[4], antriebU[2], antriebF[2], antriebOffen[2], dcX[2], dcY[2];
    int32_t schreib[12];
    SefiroStimme st[5];
    static constexpr int bahnen = 8;   // five voices padded to a whole number of vector lanes
    // The voices' pitch (log2 Hz), envelope stages and levels, LFO phase, smoothed level and
    // the scatter of attack, decay and release, one lane a voice; padding lanes stay silent.
    alignas(64) double sTon[bahnen], sAStufe[bahnen], sAPegel[bahnen], sMStufe[bahnen], sMPegel[bahnen];
    alignas(64) double sLfo[bahnen], sPegel[bahnen], sStreu[3][bahnen];
    alignas(64) double intervall[bahnen], spreizVorzeichen[bahnen];
    // Per-voice values between the voice path, the filter lanes and the voice's end.
    alignas(64) double bahnX[bahnen], bahnG[bahnen], bahnY[bahnen];
    // Oscillator lanes: inputs from the voice path (a silent or padding lane has bahnTon 0) ...
    alignas(64) double bahnTon[bahnen], bahnQ[bahnen], bahnKnie[bahnen], bahnWelle[bahnen], bahnOszAn[bahnen];
    alignas(64) double bahnStoss[bahnen], bahnN[bahnen], bahnZ[bahnen], bahnV[bahnen];
    // ... their state: phases, half-band delays, pink noise poles, tilt ...
    alignas(64) double oPhase[bahnen], oSub[bahnen], oTilt[bahnen], oE[5][bahnen], oD[3][bahnen], oPink[3][bahnen];
    // ... and the filter states, one row a state variable.
    alignas(64) double fZ[8][bahnen];
    alignas(64) double bahnAlpha[bahnen], bahnPegel[bahnen], bahnPanL[bahnen], bahnPanR[bahnen];
    bool bahnAn[5];
    // Caches, not state: cleared to "unknown" with the core.
    enum { mF, mWa, mWm, mLfo, mQ, mCut, mPanC, mPanS, mADec, mARel, mMDec, mMRel, mGleit, mTonZiel, merkerProStimme };
    SefiroMerker merkStimme[5][merkerProStimme];
    enum { mSub, mFarbe, mReso, mDelta, mEta, mC8, mGain, mGamma, mT, mCutZiel, merkerGlobal };
    SefiroMerker merkGlobal[merkerGlobal];
    enum { bF, bWa, bWm, bLfo, bQ, bCut, bPan, bADec, bARel, bMDec, bMRel, bGleit, bTonZiel, bahnMerkerZahl };
    SefiroBahnMerker merkBahn[bahnMerkerZahl];
    alignas(64) double panS[bahnen];   // second result of merkBahn[bPan]: the right gain
    double hall[hallGroesse];
    uint32_t zufall;
};

} // namespace vyxquib
