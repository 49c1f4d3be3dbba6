#pragma once
// The physical side of rivolt: eight chains of 64 masses, their control tick every 24
// samples, the wave tables built from their shapes and the output mix. One record per
// engine, allocated once; modellSchritt renders one output sample at 48 kHz.
#include <cstdint>

namespace vyxquib::rivolt
{

constexpr int stimmen = 8;
constexpr int massen = 64;
constexpr int gesteSchritte = 256;
constexpr int gesteWerte = 3 * gesteSchritte;   // an, ort, ziel per step
constexpr int anzeigeModell = 128;
constexpr int halbe = 248;                     // one half of a voice's wave tables
constexpr int takt = 24;                       // samples per control tick
constexpr double tickRate = 48000.0 / takt;

// What the note logic writes into a voice's row.
enum Zeile : int { zTon, zStaerke, zGate, zZaehler, zTransponierung, zDruck, zMaske, zVersatz };

// The parameter mirror, written at the start of every block.
struct ModellParameter
{
    double speed = 2, flow = 0.7, damp = 4, tone = 0.6, tilt = 0, path = 0, pos = 0.3, width = 3, drive = 0, keep = 0,
           att = 3, rel = 400, spread = 0.3, vol = 0.7, anregung = 0, pullon = 0, pullpos = 0.5, pullamt = 0,
           key = 0.6, nudge = 0.5, kick = 0, pziel = 0, prate = 0.5, pmenge = 0, pdecay = 4, glen = 2, gamt = 100,
           grec = 0, spielt = 0, bpm = 120, taktViertel = 4;
    double songGanz = 0;   // integer part of the song position, written before every sample
};

struct ModellStimme
{
    double aktiv, phase, huelle, ton, staerke, zaehler, schlagRest, schlagMitte, schlagBreite, schlagHoehe,
        bezugEnergie, haltGewinn, rauschen, haelfte, gate, neuBauen, tabelleRing, stossRest, stossGesehen,
        y1, w1, y2, w2, versatz;
};

struct RivoltModell
{
    float zeilen[stimmen][8];
    float geste[gesteWerte];
    float anzeige[anzeigeModell];
    uint64_t zufall;
    ModellParameter p;

    // Global state of the control tick
    bool ersterLauf;
    int zaehler, anzeigeStimme, T;
    double R;
    bool ring;
    int N;
    double omega, kc, H, dt, c0, c1, glaettung, kd, kr, kp, aa, ar, gleiten, omegaP, kappa, dp, A;
    int pendelZiel;
    double vorigeFraktion, schlag, letzterSchlag, freiPos, zugStaerke, zugZiel;
    int vorigeKlingend;
    double dcX[2], dcY[2];
    bool gesteGeaendert;   // the tick recorded into the gesture

    ModellStimme st[stimmen];
    // Per voice, what the audio reads of pitch and level until one of its inputs changes.
    struct Lesart { double summe, ring, schritt, mischung; int stufe, stufe2; } lesart[stimmen];
    double pegel[stimmen];           // 0.25 + 0.75 velocity^1.5, from the note start
    double panL[stimmen], panR[stimmen];
    double x[stimmen][massen], v[stimmen][massen];
    double federn[1 + stimmen][massen + 1];
    double F[massen], Wa[massen], Wz[massen], Wp[massen];
    double tabelle[stimmen][2][halbe];
    double harmonisch[stimmen][16];
    double cosTab[256];
    // cosTab rows per harmonic n = 1..16 over the 64 masses: ring cosine and sine, string cosine.
    double ringCos[16][massen], ringSin[16][massen], saiteCos[16][massen];
};

// The sum of 64 values as eight running sums (one per vector lane) added pairwise at the end:
// the same on every instruction set.
inline double achtSummen(const double* w)
{
    double s[8] = {};
    for (int j = 0; j < massen; j += 8)
        for (int l = 0; l < 8; ++l) s[l] += w[j + l];
    return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}

// Clears everything but the gesture: all 0, the noise seed set, no beat synchronised yet.
void modellLeeren(RivoltModell& m);

struct Probe { double l, r; };

// One output sample; fraktion is the fractional song position in quarters while playing, else 0.
Probe modellSchritt(RivoltModell& m, double fraktion);

// The chain constants one tick uses, from speed, flow and tilt with damp and tone.
struct KettenWerte { double omega, kc, H, dt, c0, c1, skal; };
// Writes the n springs into feder and returns the rest; skal is the factor the springs were scaled by.
KettenWerte ketteRechnen(double speed, double flow, double tilt, double damp, double tone, bool ring, double* feder);

// Builds a voice's newest wave-table half from its chain (end of its tick).
void tabelleBauen(RivoltModell& m, int s);
// Reads one level of one half at phase 0..1 (four-point Catmull-Rom).
double stufeLesen(const double* halb, int laenge0, int stufe, double phase);
struct Stufenwahl { int stufe, stufe2; double mischung; };
// The table levels a voice reads at f Hz, and the share of the coarser one mixed in.
Stufenwahl stufenWahl(double f, bool ring);
// All voices' audio for this sample into the sums, in voice order; returns how many were active.
int stimmenKlingen(RivoltModell& m, double& links, double& rechts);
// The output stage: volume, 5 Hz high-pass, soft limit.
Probe ausgabe(RivoltModell& m, double links, double rechts);

} // namespace vyxquib::rivolt
