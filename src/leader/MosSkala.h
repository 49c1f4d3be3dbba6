#pragma once
// Moment-of-symmetry scales: a generator stacked n times and folded into a period, and the
// per-block glide of the generator with bar-aligned changes of size, mode and period.
#include <cstdint>

namespace vyxvst
{

constexpr int mosStufenMax = 72;

struct MosSkala
{
    int32_t stufenZahl = 0;
    float periodeCent = 1200.0f;
    float stufenCent[mosStufenMax] {};
};

struct MosParameter
{
    double generator = 701.96;
    double bend = 0.0;
    double periode = 1200.0;
    double gleitenMs = 150.0;
    int32_t groesse = 7;
    int32_t modus = 0;
    int32_t minimum = 2;
};

struct MosZustand
{
    double ziel = 0.0;     // generator + bend, at 0.01 cent
    double aktuell = 0.0;  // generator in use, glides towards ziel
    double periode = 1200.0;
    int32_t groesse = 7, modus = 0;
    double kandidatPeriode = 1200.0;
    int32_t kandidatGroesse = 7, kandidatModus = 0;
    double stabilSeit = 0.0; // seconds the candidate has stayed unchanged
    MosSkala skala;
};

MosSkala mosSkala(double generator, double periode, int32_t groesse, int32_t modus);
bool tonhoehenGetrennt(double generator, double periode, int n, double* tonhoehen);
int stufenGroessen(const double* tonhoehen, double periode, int n, double* groessen);
bool istMos(double generator, double periode, int n);
int mosGroesseWaehlen(double generator, double periode, int groesse, int minimum);
void mosNeuBerechnen(MosZustand& z);
// First block with MOS on: no glide, no bar wait.
void mosAktivieren(MosZustand& z, const MosParameter& p);
// One block; true when the scale was recomputed.
bool mosGleiten(MosZustand& z, const MosParameter& p, double dt, bool taktImBlock, bool gestoppt);
int32_t mosSchluessel(const MosZustand& z);
int32_t mosSkalaSchluessel(const MosSkala& s);

} // namespace vyxvst
