#pragma once
// The coupled-oscillator core of mulvo: eight nonlinear cells, each exciting a bank of 24
// bandpass modes that feeds it back, a ring of sixteen modulated allpass delays, and a
// lookahead limiter per channel whose output damps the next channel's cell 2000 samples
// later. Shaped like a block-processing dsp object with float control zones; written
// by hand, single precision throughout, no allocation after construction.
#include <cstdint>

namespace vyxquib::mulvo_faust
{

class UI
{
public:
    virtual ~UI() = default;
    virtual void openTabBox(const char* label) = 0;
    virtual void openHorizontalBox(const char* label) = 0;
    virtual void openVerticalBox(const char* label) = 0;
    virtual void closeBox() = 0;
    virtual void addButton(const char* label, float* zone) = 0;
    virtual void addCheckButton(const char* label, float* zone) = 0;
    virtual void addVerticalSlider(const char* label, float* zone, float init, float min, float max, float step) = 0;
    virtual void addHorizontalSlider(const char* label, float* zone, float init, float min, float max, float step) = 0;
    virtual void addNumEntry(const char* label, float* zone, float init, float min, float max, float step) = 0;
};

class Meta
{
public:
    virtual ~Meta() = default;
    virtual void declare(const char* key, const char* value) = 0;
};

class dsp
{
public:
    virtual ~dsp() = default;
    virtual int getNumInputs() = 0;
    virtual int getNumOutputs() = 0;
    virtual void buildUserInterface(UI* ui) = 0;
    virtual int getRate() = 0;
    virtual void init(int rate) = 0;
    virtual void instanceInit(int rate) = 0;
    virtual void instanceConstants(int rate) = 0;
    virtual void instanceResetUserInterface() = 0;
    virtual void instanceClear() = 0;
    virtual dsp* clone() = 0;
    virtual void metadata(Meta* m) = 0;
    virtual void compute(int count, float** inputs, float** outputs) = 0;
};

class CoupledCSG final : public dsp
{
public:
    static constexpr int kanaele = 8;
    static constexpr int moden = 24;
    static constexpr int alleModen = kanaele * moden;

    static void classInit(int rate);
    static const float* modenTabelle();   // 480 entries, 20 rows of 24
    static const float* sinusTabelle();   // 65536 entries

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    void buildUserInterface(UI* ui) override;
    int getRate() override { return fSampleRate; }
    void init(int rate) override;
    void instanceInit(int rate) override;
    void instanceConstants(int rate) override;
    void instanceResetUserInterface() override;
    void instanceClear() override;
    dsp* clone() override;
    void metadata(Meta* m) override;
    void compute(int count, float** inputs, float** outputs) override;

    // control zones
    float zBandpassF = 0, zBandpassG = 0, zBandpassQ = 0, zDamping = 0, zForcing = 0, zFrequency = 0,
          zInteraction = 0, zSmooth = 0;
    float zExtGain = 0, zExtEnable = 0, zExtMode = 0;
    float zMidiImpulse = 0;
    float zFilter[kanaele] = {};
    float zSpaceAmount = 0, zSpaceEnable = 0;

    // rate constants (public so tests can check them)
    int fSampleRate = 0;
    float fs = 1, piUeberFs = 0, glattSchritt = 0, glattPol = 0, g10 = 0, g100 = 0, kehrRate = 0, smoothSchritt = 0;
    float verzoegerungKappe[16] = {};
    float halteLaenge = 0;
    int vorschau = 0;
    float freigabePol = 0, angriffPol = 0;

private:
    // The per-sample work, built twice: machines with AVX2 get the wide version, whose
    // space network reads its tables and rings with gathers.
    template <bool breit>
    void rechnen(int count, const float* inL, const float* inR, float* outL, float* outR);
    __attribute__((target("avx2"))) void rechnenBreit(int count, const float* inL, const float* inR, float* outL,
                                                      float* outR);
    void rechnenSchmal(int count, const float* inL, const float* inR, float* outL, float* outR);

    // global smoothers
    float gM = 0, gQ = 0, gQStufe = 0, gG = 0, gA = 0, gW = 0, gExt = 0, gD = 0, gI = 0, gSmooth = 0, gRaum = 0;
    float phi = 0;
    int32_t zaehler = 0;
    int32_t ersteProbe[2] = {0, 0};

    // per channel (channel k in lane k)
    float zelle[kanaele] = {};
    float bank[kanaele] = {};        // c_k, the previous sample's bank output
    float erregAlt1[kanaele] = {};   // e_k[n-1]
    float erregAlt2[kanaele] = {};   // e_k[n-2]
    float summeAlt[kanaele] = {};
    float dcAlt[kanaele] = {};
    float tiefpass[kanaele] = {};

    // per mode, mode-major: mode j of channel k at j * 8 + k
    alignas(32) float freqZustand[alleModen] = {};
    alignas(32) float y1[alleModen] = {};
    alignas(32) float y2[alleModen] = {};
    alignas(32) float tor[alleModen] = {};

    // space network: section h (0 first, 1 second) of chain k
    float phase[2][kanaele] = {};
    float lesen[2][kanaele] = {};   // v[n-1] of each section
    float kette[kanaele] = {};      // s_k of the previous sample
    static constexpr int ringSumme = 540672;
    float ringe[ringSumme];   // the sixteen delay rings one after another, fixed offsets

    // limiters, time-major so that one position of all eight channels is one vector
    float limRing[2048][kanaele];
    float halteZeit[8][kanaele] = {}, halteSpitze[8][kanaele] = {};
    float glaetter[4][kanaele] = {};
    float zellRing[2048][kanaele];   // lane k holds z of channel k-1: what cell k reads
};

} // namespace vyxquib::mulvo_faust
