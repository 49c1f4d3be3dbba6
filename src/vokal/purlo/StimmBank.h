#pragma once
// A fixed bank of sample-playback voices: each plays one tone of a mono buffer,
// transposed, looped or sustained by grains, through an ADSR envelope and a
// state-variable filter, and the bank sums them into one stereo sample per call.
// The note logic drives it only through 32 control words per voice.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyxquib
{

// Control word numbers of one voice (32 words per voice, word 1024 of the block: asleep).
namespace StimmSteuerung
{
enum : int
{
    tonStart = 0, tonLaenge = 1, schleifenStart = 2, halbtoene = 3, pegel = 4, gehalten = 5, verzoegerungMs = 6,
    periode = 7, driftTiefe = 8, pan = 9, rueckwaerts = 10, startVersatz = 11, einblendMs = 12, startHuelle = 13,
    einmal = 14, saat = 15, ausblendMs = 16, ausblendZaehler = 17, partner = 18, endBlendMs = 19,
    // Frame positions beyond 2^24 do not fit a float exactly: these carry the integer rest
    // (value - float(value)), which the bank adds back.
    tonStartRest = 20, tonLaengeRest = 21, schleifenStartRest = 22, startVersatzRest = 23,
    ausloeser = 31,
    schlafen = 1024,
    blockWorte = 1056,
};
}

// Writes a frame position into word w and its exact rest into word rest.
void positionSchreiben(float* worte, int w, int rest, double wert);

struct StimmBankAusgabe
{
    double links = 0.0, rechts = 0.0, laufend = 0.0;
};

struct StimmZustand
{
    double aktiv, pos, ausloeserAlt, huelle, stufe, filterBand, filterTief, tonStart, tonLaenge, schleifenStart,
        tonhoehe, pegel, uebergang, driftTiefe, kornModus, kornPhase, kornZyklus, periode, ersatzPos, kornStart[4],
        wartezeit, startPerioden, fensterLeistung, ausgleich, summenLeistung, direktPos, direktLeistung,
        fensterLeistungLang, driftCent, einblendPos, einblendSchritt, gewinnLinks, gewinnRechts, ausblendSchritt,
        ausblendPos, ausblendZaehlerAlt, zufall, rueckwaerts, einmal, partner, korrelation, letzteAusgabe,
        partnerLeistung, eigenLeistung, kreuzGewinn, polaritaet, abgleichRest, endBlendMs, ausgleichZiel;
    // Caches of this implementation: the grain window phasor and the last filter coefficients.
    double kornCos, kornSin, kornDrehCos, kornDrehSin, filterNote, filterK, filterA[3];
};

class StimmBank
{
public:
    struct Audio
    {
        const float* daten = nullptr;
        int64_t frames = 0;
    };
    struct Steuerung
    {
        float* worte = nullptr;
        int64_t anzahl = 0;
    };

    // A bank of anzahl voices (32 or 16) with the default settings.
    explicit StimmBank(int anzahl);

    // Silences every voice and the cutoff smoothing; settings and views stay.
    void zuruecksetzen();
    // One output sample of all voices.
    void schritt(StimmBankAusgabe& aus);
    // n output samples of all voices, the same as n calls of schritt.
    void bloecke(StimmBankAusgabe* aus, int n);

    Audio audio;
    Steuerung steuerung;
    double attack = 0.0, decay = 800.0, sustain = 0.85, release = 900.0;
    double ftype = 0.0, cutoff = 12000.0, reso = 0.1, envamt = 0.0;
    double quellRate = 48000.0;
    double kornMs = 60.0;

private:
    // Bank values of one sample: the settings' constants and the smoothed cutoff's.
    struct Konstanten
    {
        double aS, dK, rF, sL, k, mD, rQ, gB;
    };
    struct Takt
    {
        double cutoffNote, b1, b2, b3, runde;
    };
    static constexpr int stueckLaenge = 256;
    bool vorbereiten(Konstanten& c, Takt& t);
    void konstanten(Konstanten& c);
    bool taktSchritt(Takt& t, double k);
    // ohne: the bank holds no audio (ohneAudio), so the voice's reads before its loop are 0.
    template <bool ohne>
    void stimmeRechnen(int v, const Konstanten& c, const Takt& t, StimmBankAusgabe& aus);
    // anfang: the first sample of the piece the voice runs from (its row holds those before).
    template <bool ohne>
    void einzeln(int v, const Konstanten& c, const Takt* t, int m, int anfang = 0);
    bool ruhig(int v) const;
    // ohne: the bank holds no audio (ohneAudio); that case runs in a function of its own,
    // so the lanes over audio take none of its tests.
    template <bool ohne>
    void vierStimmen(const int* v, int g, const Konstanten& c, const Takt* t, int m);
    void vierStimmenOhneAudio(const int* v, int g, const Konstanten& c, const Takt* t, int m);
    bool einmalig(int v) const;
    bool vorSchleife(int v) const;
    // schleife: looping voices before their grains (vorSchleife) instead of one-shots.
    template <bool schleife>
    void vierEinmalige(const int* v, int g, const Konstanten& c, const Takt* t, int m);
    // The looping voices' lanes in a function of their own, so the other paths keep their code.
    void vierVorSchleife(const int* v, int g, const Konstanten& c, const Takt* t, int m);
    void bahnen(const int* v, int g, StimmZustand** s);
    void bahnZeilen(const int* v, int g, int l, const int64_t* klingt);
    void laufZaehlen(int g, const int64_t* klingt);
    double* zeile(int v) { return zeilenBasis + (std::size_t) v * 2 * stueckLaenge; }
    double wort(int v, int k) const;
    // With no audio every frame reads 0: the reads, the grains' sums and the searches'
    // correlations are then known to be zero and are not worked out.
    bool ohneAudio() const { return !audio.daten || audio.frames <= 0; }
    double A(double j) const;
    void kornEintritt(StimmZustand& s, double X, double W);
    double kornProbe(StimmZustand& s, int v, double W, double rundeWert);
    double kornStartWaehlen(StimmZustand& s, int y, double q, double W);
    void kornZyklusBerechnen(StimmZustand& s, double w1, double w2, double w7, double rQ, double gB);

    double cutoffNote = 0.0, gestartet = 0.0, runde = 0.0;
    // Values last derived from the settings, kept while the settings stay.
    double merkCutoff = -1.0, merkNZ = 0.0, merkDecay = -1.0, merkRelease = -1.0, merkDK = 0.0, merkRF = 0.0;
    double merkNote = -1.0, merkK = -1.0, merkA[3] = {};
    std::vector<StimmZustand> stimmen;
    // Each voice's samples of the current piece before they are added to the sums in voice
    // order: its left and right rows of stueckLaenge each, zeilenLaenge[v] samples and zeros
    // after them up to a multiple of four. A group of lanes first writes its samples side by
    // side into bahnPuffer (left, right; stueckLaenge vectors of four each). Both start at
    // zeilenBasis and pufferBasis, on 32 bytes. laufWechsel[j] is how many voices begin to
    // sound at sample j less those that stop. gruppen and klingendeZeilen hold the scratch
    // lists of the voices gathered in fours and of the rows to add.
    std::vector<double> zeilen, bahnPuffer;
    double *zeilenBasis = nullptr, *pufferBasis = nullptr;
    std::vector<int> zeilenLaenge, gruppen, laufWechsel;
    std::vector<const double*> klingendeZeilen;
};

} // namespace vyxquib
