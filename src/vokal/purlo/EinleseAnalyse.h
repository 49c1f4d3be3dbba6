#pragma once
// The import's analysis of one decoded file (mono, 48 kHz): straight sung stretches and the
// consonants before them, the check that turns a stretch into a loopable tone, and the vowel
// of a tone. Plain functions on the import thread; Abbruch ends them when a run is cancelled.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vyxquib
{

// One steady stretch of a file, tuned to its note, faded, peak at -1 dBFS.
struct TonKandidat
{
    int32_t note = 0;
    double beginnS = 0.0;
    int32_t dauerMs = 0;
    int32_t streuung = 0;
    double centAbweichung = 0.0;
    std::vector<float> klang;
};

// A consonant cut from in front of a sung stretch.
struct KonsonantKandidat
{
    std::vector<float> klang;
    double vokalPegel = 0.0;
    int32_t klasse = 0;
    int32_t note = 0;
    int32_t dateiIndex = 0;
};

// An accepted tone with its crossfaded loop.
struct Ton
{
    int32_t note = 0;
    std::vector<float> klang;
    int64_t schleifenStart = 0;
    double naht = 0.0;
    double cent = 0.0;
    int32_t vokal = -1;
    int32_t streuung = 0;
    int32_t dauerMs = 0;
    double pegel = 0.0;
    int32_t dateiIndex = 0;
    double spitze = 0.0;
    std::string datei;
};

struct SchleifenErgebnis
{
    std::vector<double> klang;
    int64_t start = 0;
    double naht = 0.0;
};

// Pitch and level per 12 ms frame (pitch as a fractional MIDI note, NaN without one).
struct TonVerlauf
{
    std::vector<double> tonhoehe;
    std::vector<double> pegelDb;
};

struct SpektrumMerkmale
{
    double hochAnteil = 0.0, schwerpunkt = 0.0;
    double baender[5] = {};
};

// ---- Candidates ----
std::vector<TonKandidat> kandidatenSuchen(const std::vector<float>& x, std::vector<KonsonantKandidat>* konsonanten);
TonVerlauf verlaufErmitteln(const std::vector<float>& x);
std::vector<std::pair<int32_t, int32_t>> abschnitteFinden(const std::vector<double>& tonhoehe);
std::vector<float> sincDehnen(const float* x, int64_t n, double schritt, int64_t laenge);

// ---- Consonants ----
bool konsonantSuchen(const float* x, int64_t n, int64_t tonBeginn, int64_t untereGrenze, KonsonantKandidat& aus);
double effektivwert(const float* x, int64_t n, int64_t anfang, int64_t ende);
double stimmhaftigkeit(const float* x, int64_t n, int64_t s, int64_t laenge);
SpektrumMerkmale spektrumMerkmale(const float* x, int64_t anfang, int64_t ende);

// ---- Tone check ----
std::shared_ptr<Ton> tonPruefen(const TonKandidat& k);
bool grundtonSchaetzen(const float* x, int64_t n, double& f0);
bool schleifeSuchen(const float* x, int64_t n, int32_t note, SchleifenErgebnis& aus);

// ---- Vowels ----
// 0..4 for "u", "o", "a", "e", "i"; -1 when not confident or the note lies above 350 Hz.
int32_t vokalErkennen(const float* x, int64_t n, int32_t note);
std::vector<double> formantKandidaten(const double* rahmen, int32_t n, double f0);
std::vector<double> lpcBurg(const std::vector<double>& x, int32_t ordnung);
std::vector<double> lpcHuellkurve(const std::vector<double>& rahmen, double f0, int32_t ordnung);
std::vector<double> levinsonDurbin(const std::vector<double>& r, int32_t ordnung);
std::vector<double> pchipAuswerten(const std::vector<double>& xs, const std::vector<double>& ys,
                                   const std::vector<double>& abfrage);
double pchipRandSteigung(double h0, double h1, double d0, double d1);
// Roots of the polynomial with coefficients highest power first.
void wurzelnAberth(const std::vector<double>& koeff, std::vector<double>& re, std::vector<double>& im);

} // namespace vyxquib
