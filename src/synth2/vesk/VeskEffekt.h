#pragma once
// One effect slot of the drone instrument: the program of one channel with its fade in,
// fade out and the spread clearing of its memory before another program starts.
#include <cstdint>
#include <limits>
#include "VeskMerker.h"

namespace vyxquib
{

struct VeskRauschen;

class VeskEffekt
{
public:
    static constexpr int speicherZahl = 344273;   // 7.17 s at 48 kHz per channel

    // Memory of this channel (speicherZahl numbers, zeroed) and its side (0 left, 1 right).
    void binde(double* speicher, int kanal);
    // One sample through requested program r with the shared controls P1..P3, level and mix.
    double verarbeite(double ein, int r, const double* P, double level, double mix, VeskRauschen& rauschen);
    // Fades nothing: clears the running program's memory at once over the next samples and starts again.
    void neustart() { if (p > 0 && loeschen < 0) { loeschen = p; loeschPos = 0; g = 0; } }
    // Program running (0 while bypassed or clearing into the next one).
    int programm() const { return p; }
    // Crossfade gain of the running program.
    double gain() const { return g; }
    // Memory cells a program uses from the start of its channel memory.
    static int speicherBedarf(int programm);

private:
    struct Linie
    {
        double* b = nullptr;
        int n = 0, w = 0;
        void schreibe(double v) { b[w] = v; if (++w >= n) w = 0; }
        double lies(double d) const;   // fractional delay, linear
    };
    struct Svf { double s = 0, t = 0; };
    struct Bank
    {
        bool delay = false; int delayArt = 0; double zeit = 0.3, fb = 0, fbLp = 8000, schwelle = 0.5, tempoMod = 0;
        double hallSend = 0, hallZeit = 2; bool ersetzt = true;
        double lfo = 1, r1 = 2, r2 = 1, m1 = 0, m2 = 0, trocken = 1; int quelle = 0;   // 0 delay, 1 reverb feedback, 2 signal
        double chMix = 0, chTiefe = 0, chBasis = 0.012, chFb = 0; bool chZwei = false;
        double tremRate = 2, tremTiefe = 0;
        double ring = 200, ringAmt = 0, glide = 0; bool ringZufall = false;
        bool phaser = false; double phaserRate = 1;
        int filterArt = 0; double ff = 1000, fd = 0.3, ff2 = 1000, blend = 1, lpAnteil = 1, envAmt = 0;
        double hold = 1, bits = 16, drive = 1, crushMod = 0, fbBits = 0;
        int verfolger = 0; double vMix = 0, vDampf = 0.3;   // tracker tone: mode 1..4, sub mix, damping
        int osz = 0; double oszF = 220, oszLfo = 220, oszMod = 0;   // oscillator: mode 1..3, Hz, its LFO, depth
        double kamm[4] = {}, fbGewicht = 1, ringK = 0;   // derived: comb feedbacks, delay output weight, carrier glide
    };
    // The tracker tone: the input's period from rising zero crossings drives a saw and its sub.
    struct Verfolger
    {
        double lp = 0, vorher = 0, zaehler = 0, hz = 0, phase = 0, sub = 0;
    };
    double kern(double i, const double* P, VeskRauschen& rauschen);
    double hall(int art, double i, const double* P);
    double bank(int prog, double i, const double* P, VeskRauschen& rauschen);
    void bankEinstellen(int prog, const double* P);
    double verfolge(const Bank& b, int gruppe, double i, double c, double e);
    double oszillator(const Bank& b, double e);
    void linien(int prog);
    static double onePole(double& y, double x, double hz, vesk::Merker& m);
    static double svf(Svf& f, double x, double hz, double dampf, double& band, vesk::Merker& m);
    // pow(basis, x) of call site k of the running program.
    double hoch(int k, double basis, double x) { return mk[k](x, [basis](double a) { return std::pow(basis, a); }); }
    void merkerLeeren();

    double* mem = nullptr;
    int seite = 0;
    int p = 0, loeschen = -1;   // loeschen: old program being cleared, -1 when not
    int loeschPos = 0;
    double g = 0;
    // program state (zeroed with the record)
    Linie l[12];
    double lfoPhase = 0, ph[6] = {}, z[24] = {};
    Svf f1, f2, f3;
    Verfolger vf;
    // Values derived from the controls, kept while the controls stand still; dropped when a
    // program is taken up, since each program gives the call sites its own meaning.
    vesk::Merker mk[24];
    Bank bankWerte;
    double bankP[3] = {};
    int bankProg = -1;
    double oszPhase = 0, oszLfoPhase = 0, lfoSinus = 0;
    double zeitIst = -1, halter = 0, zaehler = 0, shimmer = 0;
};

} // namespace vyxquib
