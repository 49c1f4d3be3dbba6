#pragma once
// Settings and result of one spectral run: the sample is analysed through one transform
// of the whole padded signal, its components moved in time and rendered back, shifted
// and fitted to a length, then its attacks and loudness restored.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "SpektralWerkzeug.h"

namespace yorvald
{

struct SpektralAuftrag
{
    double breiteHz = 30;
    double schwelleDb = -40;
    double gruppeSek = 0.05;
    int32_t reihenfolge = 0;          // 0 as found, 1 reversed, 2 shuffled
    double entfaltenSek = 0;
    double streuungSek = 0;
    double kopien = 0;
    double abstandSek = 0.25;
    double poly = 0;
    double rest = 0;
    std::map<int, double> gruppenVerschiebung;
    std::vector<int> solo;
    double zeitAnteil = 1;
    double tiefenSchutzHz = 0;
    double rasterSek = 0;
    double quantisieren = 0;
    double swing = 0;
    double spreizung = 0;
    uint64_t saat = 1;
    int32_t renderArt = 0;
    double phasenSkala = 1;
    double attackBehalten = 0;
    bool pegelAngleichen = true;
    bool tonAn = false;
    int32_t tonModus = 0;             // 0 none, 1 transpose, 2 into the scale
    bool autoTon = true;
    double quellNote = 60;
    bool einzelTeiltoene = false;
    double skalaAnteil = 1;
    double rauschBehalten = 1;
    double attackGewicht = 0;
    double zielGrundton = 60;
    std::vector<double> stufenCent { 0, 1200 };
    double periodeCent = 1200;
    double zielDauerSek = 0;
};

// One component for the page, values rounded for display.
struct KomponentenZeile
{
    double loHz = 0, hiHz = 0, hz = 0, zeit = 0, neueZeit = 0, pegelDb = 0;
    int32_t gruppe = 0;
};

struct SpektralErgebnis
{
    int32_t rate = 48000;
    std::vector<std::vector<float>> kanaele;
    double quellSek = 0;
    double ausgabeSek = 0;
    uint32_t fftGroesse = 0;
    std::vector<KomponentenZeile> komponenten;
    std::vector<float> spektrumDb;
    int32_t gruppenZahl = 0;
    std::vector<double> einsaetze;
    std::vector<float> huelle;
    bool tonAn = false;
    double halbtoene = 0;
    double quellNoteErkannt = 0;
    double rechenSek = 0;
    std::string meldung;
};

// Runs the whole job; false with ergebnis.meldung on failure or when abbruch is set at a check point.
bool spektralLauf(const float* const* kanaele, int kanalZahl, int frames, int rate, const SpektralAuftrag& auftrag,
                  SpektralErgebnis& ergebnis, const std::atomic<bool>* abbruch);

// Pitch towards the target root and fit to the target length; false with meldung.
bool dehnenUndVerschieben(KanalListe& aus, const KanalListe& quelle, int rate, const SpektralAuftrag& auftrag,
                          std::string& meldung, double& halbtoene, double& quellNote);

} // namespace yorvald
