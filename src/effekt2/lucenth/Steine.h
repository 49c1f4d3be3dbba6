#pragma once
// The sixteen stone types. Per-channel state exists twice, chosen by the lowest bit of the
// frame's channel; state shared by the channels is updated once per hop.
#include "Stein.h"

namespace lucenth
{

using Feld = std::vector<float>;

// 1: smooths magnitudes and frequencies over time, freezes, blurs across bins.
class SteinSmear : public Stein
{
public:
    void vorbereiten() override;
    void leeren() override;
    void rechne(Spektrum& s, float a, float b, float c) override;

private:
    void rechneStufen(Spektrum& s, float a, float b, float c);
    void verwischen(const float* quelle, float* ziel, int n, float breite);
    Feld glattBetrag[2], glattFrequenz[2], leistungA, leistungB, kehrwert;
    std::vector<double> summe;
    bool begonnen[2] = {}, fangbereit[2] = {true, true};
    float fangZeit[2] = {};
};

// 2: a delay per bin drawn by the "Time" curve, with feedback from the "Feedback" curve.
class SteinBinDelay : public Stein
{
public:
    static constexpr int zeilen = 384;
    void vorbereiten() override;
    void leeren() override;
    void rechne(Spektrum& s, float a, float b, float c) override;

private:
    Feld ringBetrag[2], ringFrequenz[2], zitter[2], schreibBetrag, schreibFrequenz;
    int schreibPos[2] = {}, fuellung[2] = {};
};

// 3: linear shift, logarithmic stretch and mirror of every component's frequency.
// 10 (SteinChord) shares its buffers.
class SteinShift : public Stein
{
public:
    void vorbereiten() override { ablage.vorbereiten(); }
    void leeren() override {}
    void rechne(Spektrum& s, float a, float b, float c) override;

protected:
    Ablage ablage;

private:
    void verschieben(int k, float f, float m, float t, float inv, int n);
};

// 4: shuffles segments of bins, or sorts each octave by magnitude.
class SteinScramble : public Stein
{
public:
    void vorbereiten() override;
    void leeren() override;
    void rechne(Spektrum& s, float a, float b, float c) override;

private:
    struct Vertauschung
    {
        int breite = 0, bins = 0, anzahl = 0;
        std::vector<int> ziel;
    };
    bool gewaehlt(int j, float anteil) const;
    void bauen(int S, int n, float anteil);
    void anwenden(const Vertauschung& v, const Spektrum& s, float w);
    void oktavenSortieren(const Spektrum& s, float w);

    Ablage ablage;
    std::vector<uint64_t> paare;
    std::vector<int> auswahl;
    Vertauschung aktuell, vorher;
    float ueberblendung = 1.0f;
    bool gesaet = false, blendet = false;
    int zaehler = 0, letzteStufe = -1;
    uint32_t saat = 1;
    int64_t letzterRahmen = -1;
};

// 5: pulls every component toward the nearest scale frequency (or weights by nearness).
class SteinSnap : public Stein
{
public:
    void vorbereiten() override;
    void leeren() override;
    void rechne(Spektrum& s, float a, float b, float c) override;

protected:
    Ablage ablage;   // trace: maske, kandidat, auslese
    Feld versatz[2]; // trace: huelle
};

// 6: keeps the strongest peaks above a threshold, or only the rest. Shares the snap's buffers.
class SteinTrace : public SteinSnap
{
public:
    void rechne(Spektrum& s, float a, float b, float c) override;
};

// 7: robot, whisper and hold on the phases.
class SteinPhase : public Stein
{
public:
    void vorbereiten() override;
    void leeren() override;
    void rechne(Spektrum& s, float a, float b, float c) override;

private:
    Feld laufPhase[2], haltPhase[2];
    bool gesetzt[2] = {};
};

// 8: a decaying tail per bin (time drawn by the "Decay" curve), diffusion and ducking.
class SteinDecay : public Stein
{
public:
    void vorbereiten() override;
    void leeren() override;
    void rechne(Spektrum& s, float a, float b, float c) override;

private:
    Feld schweif[2], schweifFrequenz[2], faktor, kurveAlt;
    float pegel[2] = {1.0f, 1.0f}, spitze[2] = {};
    float zeitAlt = -1.0f, hopAlt = 0.0f;
};

// 9: magnitudes quantised in dB steps, held over bin groups and frames.
class SteinCrush : public Stein
{
public:
    void vorbereiten() override;
    void leeren() override;
    void rechne(Spektrum& s, float a, float b, float c) override;

private:
    Feld halt[2];
    int zaehler[2] = {};
};

// 10: adds up to three transposed copies of every component (shape, scale or chord).
class SteinChord : public SteinShift
{
public:
    void rechne(Spektrum& s, float a, float b, float c) override;
};

// 11: pans bins between the channels by patterns that rotate with the beat.
class SteinSpread : public Stein
{
public:
    void vorbereiten() override;
    void leeren() override;
    void rechne(Spektrum& s, float a, float b, float c) override;

private:
    void verstaerkungen(float a, float b);
    Feld zufallBin, zufallBand, lage, verstaerkung[2];
    std::vector<int> zone;
    int64_t rahmenAlt = -1;
    int binZahlAlt = 0;
    double phi = 0.0, positionAlt = 0.0;
    bool positionGueltig = false;
};

// 12: moves the spectral envelope while keeping the fine structure.
class SteinFormant : public Stein
{
public:
    void vorbereiten() override;
    void leeren() override;
    void rechne(Spektrum& s, float a, float b, float c) override;

private:
    Feld huelle, verschoben;
    std::vector<double> summen;
    float ausgleich[2] = {1.0f, 1.0f};
};

// 13: compressor or expander per bin, threshold drawn by the "Threshold" curve.
class SteinDynamics : public Stein
{
public:
    void vorbereiten() override;
    void leeren() override;
    void rechne(Spektrum& s, float a, float b, float c) override;

private:
    Feld huellkurve[2], verstaerkungDb[2], zielDb;
};

// 14: the input's envelope imposed on the engine's carrier spectrum.
class SteinVocoder : public Stein
{
public:
    void vorbereiten() override;
    void leeren() override;
    void rechne(Spektrum& s, float a, float b, float c) override;

private:
    Feld modulatorHuelle, traegerHuelle, folger[2];
    std::vector<double> summen;
};

// 15: records about 4.2 s of frames and plays segments of them backwards.
class SteinReverse : public Stein
{
public:
    static constexpr int ringGroesse = 405000;
    void vorbereiten() override;
    void leeren() override;
    void rechne(Spektrum& s, float a, float b, float c) override;

private:
    struct Segment
    {
        int ringLaenge = 0, segmentLaenge = 0, blende = 0, vorigeLaenge = 0;
        uint64_t segmentStart = 0, vorigerStart = 0;
        bool vorigerAktiv = false, spielbar = false, vorigerSpielbar = false;
    };
    Feld betragRing[2], frequenzRing[2];
    Segment seg[2];
    uint64_t ersterRahmen[2] = {~0ull, ~0ull}, letzterRahmen[2] = {~0ull, ~0ull};
};

// 16: equaliser drawn by the "Filter" curve, shifted and scrolled with the beat.
class SteinFilter : public Stein
{
public:
    void vorbereiten() override;
    void leeren() override;
    void rechne(Spektrum& s, float a, float b, float c) override;

private:
    Feld zielDb, verstaerkungDb[2];
    int64_t rahmenAlt = -1;
    double phi = 0.0, positionAlt = -1e30;
};

} // namespace lucenth
