#pragma once
// The sounding voices' halves side by side, one vector lane each, for the 96 kHz render:
// lane j holds half 0 of the j-th sounding voice (in slot order), a lane a multiple of
// eight further its half 1.
// Every lane does the one-voice render's arithmetic in the same order (no fused
// multiply-adds), and the lanes are summed in slot order, so the sound is the same to the bit.
#include <cstdint>

namespace quessa
{
struct QuessaStimme;

// What a stretch of samples shares: the smoothed oscillator, sub, noise, filter-FM and
// envelope controls.
struct QuessaKlangWerte
{
    double w1 = 0, pw = 0, e = 0, w2 = 0, norm1 = 1, norm2 = 1, subPegel = 0, rauschPegel = 0;
    float E = 0, tiefe = 0, aSus = 0, fSus = 0, tineFaktor = 1, tineIndexFaktor = 1;
    bool mitOsc2 = false;
};

class QuessaBahnen
{
public:
    static constexpr int plaetze = 16;        // voices
    static constexpr int bahnen = 2 * plaetze;
    static constexpr int breite = 8;          // lanes per step of the loops
    static constexpr int proben = 32;         // sub-samples of one control tick

    // Takes the sounding voices, in slot order, into the lanes.
    void laden(QuessaStimme* const* stimmen, int anzahl);
    // Renders n (at most 16) samples, 2 n sub-samples, into the lanes' outputs.
    void rechnen(const QuessaKlangWerte& w, int n);
    // Adds the outputs in slot order into the two 96 kHz buffers, writes the state back and
    // switches off a voice that fell silent or faded out.
    void abgeben(float* dl, float* dr, int n, float LL, float LR, float RR, float RL);

private:
    void haelfteLaden(const QuessaStimme& v, int h, int j);
    void haelfteZurueck(QuessaStimme& v, int h, int j) const;
    void leerLaden(int j);

    QuessaStimme* stimme[plaetze] = {};
    // Lanes 0 .. versatz - 1 hold half 0 of each voice (the rest are silent), the next
    // versatz lanes half 1; bahnZahl counts the lanes rendered (half 1 only when used).
    int anzahl = 0, versatz = 0, bahnZahl = 0;

    // Per half
    alignas(64) double ph1[bahnen], ph2[bahnen], phS[bahnen], phT[bahnen], phM[bahnen];
    alignas(64) double dt1[bahnen], dt2[bahnen], dtS[bahnen], dtT[bahnen], dtM[bahnen];
    alignas(64) float s0[bahnen], s1[bahnen], s2[bahnen], s3[bahnen];
    alignas(64) float amp[bahnen], glatt[bahnen], vorher[bahnen], filt[bahnen], g[bahnen], gS[bahnen], reso[bahnen], ausgl[bahnen];
    alignas(64) float aAn[bahnen], aAb[bahnen], aFr[bahnen], fAn[bahnen], fAb[bahnen], fFr[bahnen];
    alignas(64) int32_t aSt[bahnen], fSt[bahnen], lebtH[bahnen];
    alignas(64) uint32_t rausch[bahnen];
    // Per voice, held in both of its lanes
    alignas(64) float ausPegel[bahnen], tineP[bahnen], tineIH[bahnen], tineI[bahnen], tineSt[bahnen], anschlagP[bahnen];
    alignas(64) int32_t ausbl[bahnen], zwei[bahnen], tot[bahnen], mitTine[bahnen];
    alignas(64) double index[bahnen];
    alignas(64) float tineA[bahnen], V[bahnen];
    // One sub-sample's saw values (a, b: the two saws of oscillator 1, c, d: of oscillator 2)
    // and the phases they were read at, for the few lanes whose saw passes its step.
    alignas(64) double sa[bahnen] = {}, sb[bahnen] = {}, sc[bahnen] = {}, sd[bahnen] = {};
    alignas(64) double pa[bahnen], pb[bahnen], pc[bahnen], pd[bahnen];
    alignas(64) int32_t kante[bahnen];
    alignas(64) double mix[bahnen], osz2[bahnen];   // the filter's input, oscillator 2 for the filter FM
    alignas(64) float aus[proben][bahnen];   // sub-sample, lane
};

} // namespace quessa
