#pragma once
// The engine's form of a vocal set: tones, key map, singers and the tables built from
// them. Factory descriptions are constants generated with the factory audio; every
// installed set owns its vectors and a description that points into them.
#include <cstdint>
#include <string>
#include <vector>

namespace vyxquib
{

struct SatzDaten;

struct PurloTon
{
    int32_t note;
    int32_t anfang;
    int32_t laenge;
    int32_t schleifenStart;
    uint8_t vokal;      // 0..4, 255 none
    int16_t saenger;
    double periode;     // frames at 48 kHz, 0 when unknown
};

struct TastenTripel
{
    int16_t taste;
    int16_t note;
    int16_t versatz;
};

struct SaengerGruppe
{
    const char* name;
    int32_t anzahl;
    const int16_t* ids;
    double zielRmsDbfs;
};

struct SatzBeschreibung
{
    const char* name;
    int64_t frames;
    int32_t rate;
    int32_t tonZahl;
    const PurloTon* toene;
    int32_t tastenZahl;
    const TastenTripel* tasten;
    int32_t saengerZahl;
    double zielRmsDbfs;
    int32_t gruppenZahl;
    const SaengerGruppe* gruppen;
    const char* const* saengerNamen;
};

// The nine factory descriptions ("Voices" .. "Speech"), generated with their audio.
const SatzBeschreibung& werkBeschreibung(int satz);

// Level correction that brings a set of RMS level l dBFS to -11.86 dBFS, by at most 12 dB;
// 1 when no level is given (l >= 0).
double pegelGain(double l);

struct TonIndex
{
    int32_t anfang[129] = {};
    std::vector<int16_t> toene;
    std::vector<int32_t> noten;

    // Groups the tones passing filter (tone number -> bool) by recorded note.
    template <class Filter>
    void bauen(const PurloTon* t, int n, Filter&& filter);
    // All tones.
    void bauen(const PurloTon* t, int n);
    // Tones of consonant group g: all for g 0, else those whose class is g - 1.
    void bauenGruppe(const PurloTon* t, int n, int g, const std::vector<uint8_t>& konsGruppe);
};

struct TastenKarte
{
    const SatzBeschreibung* beschreibung = nullptr;
    uint8_t belegt[128] = {};
    int16_t note[128] = {};
    int16_t versatz[128] = {};
    int16_t naechste[128] = {};
    int32_t anfang[129] = {};
    std::vector<int16_t> tonListe;
    bool saengerGueltig = false;
    double satzGain = 1.0;
    double saengerGain[128] = {};
    uint8_t hatSaengerGain[128] = {};

    // Builds the table of description b; tastenZahl gets the number of mapped keys.
    static void bauen(TastenKarte& karte, const SatzBeschreibung& b, int32_t& tastenZahl);
};

struct WerkTabellen
{
    TastenKarte karten[9];
    TonIndex sprache[3];     // speech set: "Ads", "AI", both
    int32_t tastenZahl[9] = {};
};

// The process-wide factory tables, built once on first use.
const WerkTabellen& werkTabellen();

struct PurloSatz
{
    int32_t platz = 0;
    std::string name;
    std::vector<PurloTon> toene;
    std::vector<TastenTripel> tasten;
    std::vector<std::string> saengerNamen;
    std::vector<const char*> saengerZeiger;
    std::vector<std::vector<int16_t>> gruppenIds;
    std::vector<std::string> gruppenNamen;
    std::vector<SaengerGruppe> gruppen;
    std::vector<uint8_t> konsGruppe;
    SatzBeschreibung beschreibung {};
    TastenKarte karte;
    int32_t tastenZahl = 0;
    TonIndex alleToene;
    TonIndex konsIndex[5];
    std::vector<float> audio;
};

// Builds an installed set from parsed set data and mono 48 kHz audio. Positions of a set
// written at another rate are scaled to 48 kHz, since the audio was converted on loading.
PurloSatz* satzBauen(int platz, const std::string& name, const SatzDaten& d, const float* audio, int64_t frames);

} // namespace vyxquib
