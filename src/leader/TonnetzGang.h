#pragma once
// The neo-Riemannian walk: a plan of P, L, R (and N, S, H) moves applied every few bars in
// any table scale whose steps map major and minor thirds uniformly.
#include <cstdint>
#include <string_view>

#include "Abschnitt.h"
#include "TonnetzPlan.h"
#include "skalen/SkalenTabelle.h"

namespace vyxvst
{

constexpr int tonnetzOpsMax = 32;
constexpr int tonnetzSchritteMax = 32;  // 31 letters + the first chord
constexpr int tonnetzEreignisseMax = 64;
constexpr int tonnetzWortMax = 1024;     // op text the audio side can hold

// The plan as the audio thread keeps it: the op text in a fixed buffer, so staging it
// never allocates.
struct TonnetzPlanFest
{
    int32_t start = 1, takte = 1, wdh = 1, grad = 0;
    bool moll = false;
    char wort[tonnetzWortMax] {};
    int32_t wortLaenge = 0;
    bool ueberlang = false;  // the text did not fit: the walk stays off
    double lage = -300.0;
    std::string_view text() const { return {wort, static_cast<size_t>(wortLaenge)}; }
};
void tonnetzPlanFestlegen(const TonnetzPlan& plan, TonnetzPlanFest& aus);

bool opsLesen(std::string_view text, char* buchstaben, int& zahl, int& fehlerPos);

struct TonnetzAbbildung
{
    bool gueltig = false;
    int32_t grosseTerz = 0, kleineTerz = 0;
    double maxFehler = 0.0;
};
TonnetzAbbildung tonnetzAbbildung(const SkalenEintrag& skala, double toleranz = 40.0);

// Pitch of step k (any integer) in cents.
double stufenTonhoehe(const SkalenEintrag& skala, int k);
void stimmfuehrung(const SkalenEintrag& skala, const int32_t neu[3], const double* vorher, int32_t aus[3]);
void lageHalten(const SkalenEintrag& skala, int32_t stufen[3], double lage);

struct TonnetzAkkord
{
    bool gueltig = false;
    int32_t skala = 0;
    char op = 0;
    int32_t grund = 0;
    bool moll = false;
    int32_t stufen[3] {};
};

struct TonnetzEreignis
{
    int32_t takt = 1;
    int32_t abschnitt = 0;
    bool hatAkkord = false;
    int32_t akkordIndex = -1;
    uint8_t noten[3] {};
    bool moll = false;
};

struct TonnetzAbschnitt
{
    int32_t takt = 1, grundton = 0, skala = 0;  // skala: the effective one
};

struct TonnetzErgebnis
{
    TonnetzAkkord akkorde[tonnetzSchritteMax];
    int akkordZahl = 0;
    TonnetzEreignis ereignisse[tonnetzEreignisseMax];
    int ereignisZahl = 0;
};

// Allocation-free; the result is written into aus.
void tonnetzGang(const TonnetzPlanFest& plan, const TonnetzAbschnitt* abschnitte, int abschnittZahl,
                 const SkalenEintrag* skalen, int skalenZahl, TonnetzErgebnis& aus);

} // namespace vyxvst
