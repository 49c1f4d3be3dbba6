#pragma once
// The zone sampler's engine: four zones that step through eight stages each on a clock of
// 192 ticks per quarter note and start slices or grain clouds from their samples. Plain
// C++; other threads reach it only through relaxed parameter atomics, atomic slot and
// analysis pointers, one-shot requests and a sequence-counted parameter set.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "GrebbinAnalyse.h"
#include "GrebbinInstrument.h"
#include "GrebbinParameter.h"

namespace grebbin
{

struct GrebbinStimme
{
    double aktiv = 0, pos = 0, schritt = 1, alter = 0, dauer = 0, attack = 1, release = 1, gain = 0, stem = 0,
           releasePos = -1, huellenArt = 1, pan = 0.5;
};

struct StemQuelle
{
    const float* links = nullptr;
    const float* rechts = nullptr;   // null for mono
    int64_t frames = 0;
};

struct BereichKlang
{
    std::array<GrebbinStimme, 18> stimmen {};
    // slice and cloud settings
    double wolkeOrt = 0, wolkeTon = 0, wolkeRueck = 0, wolkeGain = 1;
    int wolkeStem = 0;
    // derived settings
    double dichte = 12, kornMs = 80, streuOrt = 0, streuTon = 0, volumen = 1, decayMs = 0;
    bool huelle = false;
    double oktavZiel = 0, oktave = 0;
    double oktavFaktorVon = 0, oktavFaktor = 1;   // 2^oktave, taken again only when it moves
    bool wolkeAktiv = false;
    double phase = 0, wolkeAlter = 0;
    double glatt = 1;
    int aktuelle = -1;
    uint32_t zufall = 12345;
    std::array<StemQuelle, 5> stems {};
    double kopf = -1;
};

struct EreignisEintrag
{
    int64_t tick = 0;
    int32_t art = 0;   // 0 trigger, 1 cloud off
    int32_t kennung = 0;
    int64_t dauer = 0;
};

struct BereichLauf
{
    int stufe = -1, puls = 0, pulse = 1, folge = 0, schritte = 0;
    int64_t stufenBeginn = 0, naechsteStufe = 0;
    std::array<EreignisEintrag, 64> schlange {};
    int anzahl = 0;
    bool stumm = false;
    int gate = 0;
    double ortVersatz = 0, chanceVersatz = 0;
    int tonVersatz = 0, pulsVersatz = 0;
    int notenKennung = 0;
    bool wolkenNote = false;
    int richtung = 0;
    bool tastenNote = false;
    int64_t notenEnde = -1;
    int64_t letzteVorschau = -(int64_t(1) << 60);
    double treffer[5] = { 0, 0, 0, 100, 0 };   // position, pitch, reverse, velocity, duration ms
    int trefferZahl = 0;
};

// Values posted for a glide or applied at once.
struct ParamSatz
{
    float alt[paramZahl];
    float neu[paramZahl];
    bool maske[paramZahl];
    int64_t gleitTicks;
};

class GrebbinImpl final : public GrebbinInstrument
{
public:
    GrebbinImpl();
    ~GrebbinImpl() override;

    const char* name() override { return "grebbin"; }
    int paramAnzahl() override { return paramZahl; }
    const vyxquib::ParamInfo* paramInfo(int i) override { return &zeile(i); }
    void vorbereiten(int) override {}
    void setzeParam(int i, float v) override;
    void ereignis(const vyxquib::NotenEreignis& e, int versatz) override;
    void rechne(float* l, float* r, int n) override;
    void allesAus() override;
    bool leseParam(int i, float* aus) override;
    int sampleSlots() override { return 20; }
    void setzeSample(int fach, const SampleDaten* d) override;
    void setzeTransport(double bpm, bool laeuft) override;

    int presetAnzahl() override;
    const GrebbinPresetTexte* presetTexte(int row) override;
    void presetLaden(int row) override;
    void rueckgaengig() override;
    int paramIndex(const char* id) override { return indexVon(id); }
    int paramArt(int i) override;
    const char* const* paramWerte(int i) override { return i < 430 ? zeile(i).auswahl : nullptr; }
    void setzeEinzelbereich(bool an) override { einzel.store(an); }
    void setzeSkala(int grundton, const float* cent, int anzahl) override;
    void setzeNotenBend(double h) override;
    float vorhoeren(int bereich, double ort) override;
    std::string zustandText() override;
    void zustandLaden(const std::string& text) override;
    std::string* gespeicherterPfad(int i) override { return &pfade[size_t(i)]; }
    void waehleStufe(int bereich, int stufe) override;
    int aktuelleStufe(int bereich) override;
    unsigned setzeZufallsKeim(unsigned keim) override;
    int anzeige(float* aus, int kap) override;
    int protokollSchalten(bool an) override;
    int protokollLesen(double* ziel, int anzahlWerte) override;

    // Samples per tick at the engine clock's tempo.
    double samplesProTick() const { return 2880000.0 / (std::max(tempo, 20.0) * 192.0); }

private:
    float p(int i) const { return werte[i].load(std::memory_order_relaxed); }
    void pSetzen(int i, float v) { werte[i].store(v, std::memory_order_relaxed); }
    int ganz(int i, int lo, int hi) const;
    void alleWerte(float* ziel) const;

    // sound (voices, clouds)
    double modZiel(int z, int ziel) const;
    void bereichAuffrischen(int z);
    void stimmeStarten(BereichKlang& k, int n, double lage, int64_t frames, double halbtoene, double rueck, double gain,
                       int stem, double dauerMs, double attackMs, double releaseMs, int huellenArt, double pan);
    int stemWahl(int z, int stem) const;
    void scheibeStarten(int z, double ort, double halbtoene, bool rueck, int anschlag, int stem, double dauerMs);
    void wolkeStarten(int z, double ort, double halbtoene, bool rueck, int anschlag, int stem);
    double bereichRechnen(int z, double& l, double& r);
    void stimmenAusblenden(int z);
    void allesStumm();
    void richtungsWechselPlanen();
    void wolkeAus(int z);
    void bereichZuruecksetzen(int z);

    // sequencer
    double zufallZahl();
    void tickVerarbeiten(int64_t t);
    void stufeWeiter(int z, int64_t t);
    void stufeWaehlen(int z);
    void stufeVorbereiten(int z);
    void ausloesen(int z, int64_t t, int64_t d);
    int64_t ticksProStufe(int z) const;
    double modWert(int64_t x, int& schritt) const;
    double tonhoeheEinrasten(double x) const;
    void tastenAusloesen();
    void taste(const vyxquib::NotenEreignis& e);
    void einreihen(BereichLauf& b, const EreignisEintrag& e);

    void protokollieren(int64_t tick, int zone, int art, double a, double b, double c, double d, double e);

    // clock
    void blockBeginn();
    void ereignisseBis(int p);
    void quellenSetzen();

    // presets, glide
    void satzPosten(const float* w, const bool* maske, bool merken);
    void satzUebernehmen();
    void gleitSchritt(int64_t t);
    void gleitenBeenden();

    std::atomic<float> werte[paramZahl];
    std::atomic<const SampleDaten*> slots[20];
    // Shared: a page poll keeps the record it read even when a new sample replaces it meanwhile.
    std::atomic<std::shared_ptr<const SampleAnalyse>> analysen[4];

    std::atomic<double> hostTempo { 120.0 };
    std::atomic<bool> hostLaeuft { false };
    std::atomic<double> bend { 0.0 };
    std::atomic<bool> ausAnfrage { false };
    std::atomic<uint64_t> keimAnfrage { 0 };
    std::atomic<bool> satzGepostet { false };
    std::atomic<bool> einzel { false };
    std::atomic<bool> uhrLaeuft { false };

    // posted set
    std::atomic<uint32_t> satzZaehler { 0 };
    uint32_t satzAngewandt = 0;
    ParamSatz satz {};
    ParamSatz satzKopie {};
    float undo[paramZahl] = {};
    bool undoGueltig = false;
    // glide (audio thread)
    bool gleitet = false, gleitGestartet = false;
    int64_t gleitStart = 0, gleitLaenge = 0, gleitLetzter = 0;
    bool gleitStetigF[paramZahl] = {}, gleitSchalter[paramZahl] = {};
    float gleitVon[paramZahl] = {}, gleitZiel[paramZahl] = {};

    BereichKlang klang[4];
    BereichLauf lauf[4];
    bool hatQuelle[4] = {};
    double hauptMs[4] = {};
    bool stemGeladen[4][5] = {};
    int letzterModus[4] = {};

    // scale
    int skalaAn = 0, skalaZahl = 0;
    double periode = 1200.0, wurzel = 0.0;
    double skalaStufen[73] = {};

    int tastenVersatz = 0, gehalten = -1;

    // clock
    double tempo = 120.0;
    bool laeuft = false;
    int64_t jetzt = 0, naechsterTick = 0, basisZeit = 0, basisTick = 0, tickZaehler = 0, aktuellerTick = -1,
            modStart = -1, wechselZeit = -1;
    double modWertJetzt = 0.0;
    int modSchritt = 0;
    int letzteVorschauZahl = 0;
    uint32_t zufall = 12345;

    struct Eingang { vyxquib::NotenEreignis e; int versatz; };
    std::array<Eingang, 64> eingaenge {};
    int eingangZahl = 0;

    std::atomic<int> gewaehlt[4];
    static constexpr int protokollMax = 8192;
    std::unique_ptr<double[]> protokoll;
    std::atomic<bool> protokollAn { false };
    std::atomic<int> protokollZahl { 0 };
    std::array<std::string, 20> pfade;

    // display snapshot
    struct Schnapp
    {
        double kopf = -1;
        int stufe1 = 0, puls = 0, pulse = 1, treffer = 0, stufe = -1;
        bool stumm = false, wolke = false;
        double letzter[5] = {};
    };
    Schnapp schnapp[4];
    double schnappMod = 0, schnappTakt = 0;
    int schnappSchritt = 1;
};

} // namespace grebbin
