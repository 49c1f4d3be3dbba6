#pragma once
// The vocal engine: three layers (set A, set B, speech) over three voice banks, a room
// reverb and an output stage, with the note logic, tone choice, vowel LFO and speech hits
// that drive the banks through their control words. Everything the audio thread needs is
// allocated in the constructor.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
#include "PurloInstrument.h"
#include "PurloParameter.h"
#include "PurloSatz.h"
#include "Raumhall.h"
#include "StimmBank.h"

namespace vyxquib
{

struct TonListe
{
    int32_t anzahl = 0;
    int16_t ton[512];
    int16_t versatz[512];
    int32_t vokal = 0;   // the vowel number the list was made for
    void leeren() { anzahl = 0; }
    void dazu(int t, int v)
    {
        if (anzahl < 512)
        {
            ton[anzahl] = (int16_t) t;
            versatz[anzahl] = (int16_t) v;
            ++anzahl;
        }
    }
};

struct Startwerte
{
    int32_t ton = 0;
    double halbtoene = 0, verstimmungCent = 0, pegel = 0, verzoegerungMs = 0, driftTiefe = 0, pan = 0, rueckwaerts = 0,
           startVersatz = 0, einblendMs = 0, startHuelle = 0, einmal = 0, saat = 0, endBlendMs = 0;
    int32_t saenger = -1;
};

struct PurloStimme
{
    int32_t schicht = 0, index = 0;
    uint8_t gehalten = 0;
    int32_t taste = -1;
    double startNummer = 0, loslassMs = -1e9, endeMs = 0;
    int32_t startZaehler = 0, ausblendZaehler = 0;
    double schlampVerzug = 0, startMs = 0;
    uint8_t gestartet = 0;
    double ueberlappEndeMs = 0;
    Startwerte start;
};

struct TastenZustand
{
    int32_t taste = -1, gespielt = 0, schicht = 0;
    double lfoBasis = 0, lfoVersatz = 0;
    int32_t vokal = 0;
    double vokalZeit = 0;
    uint32_t notenZahl = 0, wechselZahl = 0;
    double anschlagGain = 1, pegelGain = 1;
    int32_t sprachArt = -1, sprachStimme = -1;
    uint8_t sprachAn = 0;
    uint32_t sprachZufall = 0;
    double naechsterSprachMs = 0;
    int32_t letzterSprachTon = -1;
    double vokalFreiAb = 0;
    uint64_t notenNummer = 0;
};

struct PurloSchicht
{
    int32_t nummer = 0, satzCode = -9, satzNummer = -1;
    uint8_t zugeordnet = 0, bereit = 0;
    const TastenKarte* karte = nullptr;
    std::unique_ptr<int16_t[]> zyklus, zuletzt;
    int16_t saengerFolge[128][128];
    int32_t saengerZahl[128] = {};
    uint8_t folgenBereit = 0;
    int32_t stimmenZahl = 0;
    PurloStimme stimmen[32];
    double aktivStimmen = 0;
    uint8_t schlaeft = 0;
    double letzterStart = 0, satzGain = 1;
    uint8_t saengerGueltig = 0;
    const PurloSatz* satz = nullptr;
    int32_t rueckfall = 0;
};

class Purlo final : public PurloInstrument
{
public:
    Purlo();
    ~Purlo() override;

    const char* name() override { return "VYX Purlo"; }
    int paramAnzahl() override { return purloParamZahl; }
    const ParamInfo* paramInfo(int i) override { return &purloParam(i); }
    void vorbereiten(int maxBlock) override;
    void setzeParam(int i, float wert) override;
    void ereignis(const NotenEreignis& e, int versatz) override;
    void rechne(float* links, float* rechts, int n) override;
    void allesAus() override { allesAusAnfrage.store(1); }
    int anzeigeWerte(int32_t* aus, int kapazitaet) override;
    bool brauchtEingang() override { return false; }
    bool leseParam(int i, float* aus) override;
    void eingang(const float*, const float*, int) override {}
    int sampleSlots() override { return 9; }
    void setzeSample(int fach, const SampleDaten* daten) override;
    bool reserviert() override { return false; }
    void setzeTransport(double bpm, bool laeuft) override;

    int presetAnzahl() override { return purloPresetZahl; }
    const char* presetName(int row) override { return purloPreset(row).name; }
    const PresetInfo* presetInfo(int row) override;
    void presetLaden(int row) override;
    int paramIndex(const char* id) override;
    int paramArt(int i) override { return purloParam(i).art; }
    const char* const* paramWerte(int i) override { return purloParam(i).auswahl; }
    int kategorieAnzahl() override { return 7; }
    const char* kategorieName(int k) override { return purloKategorie(k); }
    int tastenBild(int* von, int* bis, int32_t* worte, int kapazitaet) override;
    int namenAnzahl() override;
    const char* saengerName(int i) override;
    std::string statusText() override;
    int stimmenAnzahl() override { return stimmenZahlPub.load(std::memory_order_relaxed); }
    double vokalWert() override { return vokalAnzeige.load(std::memory_order_relaxed); }
    int gehalteneTasten() override { return gehaltenAnzahlPub.load(std::memory_order_relaxed); }
    bool tasteGehalten(int taste) override;
    bool satzDa(int satz) override;
    int sollFrames(int satz) override;
    int64_t frameAnzahl(int satz) override;
    const char* satzName(int satz) override;
    bool satzEinsetzen(int platz, const std::string& name, const std::string& json, const float* audio, int64_t frames,
                       std::string& fehler) override;
    void satzLeeren(int platz) override;
    bool satzInfo(int satz, SatzInfo& aus) override;
    bool tastenEintrag(int satz, int taste, int* note, int* versatz) override;
    bool tonEintrag(int satz, int i, int* note, int* anfang, int* laenge, int* schleifenStart, int* vokal, int* saenger,
                    double* periode) override;

    // For tests: the per-engine random number drawn in vorbereiten.
    uint32_t instanzZahl() const { return instanzZufall; }
    // For tests: the count of reroll changes seen by setzeParam.
    int rerollAnzahl() const { return rerollZaehler.load(); }

private:
    // Parameters and block.
    double a(int i) const { return aktiv[i]; }
    static int rund(double x) { return (int) std::floor(x + 0.5); }
    int wirksam(int i) const;   // "satz"/"setb" with choice 4 read as 0
    void paramAnwenden(int i, double x);
    void ersterBlock();
    void zeitpunkteAbarbeiten();
    void zustandVeroeffentlichen();
    void tastenAnzeige();
    void bankEinstellen(int welche);
    double jetztMs() const { return (double) uhr / 48.0; }

    // Notes.
    void noteAn(int taste, int anschlag);
    void noteAus(int taste);
    void allesLoslassen();
    void aufschubPruefen();
    void tasteAbmelden(int taste);
    void stimmeLoslassen(PurloStimme& s);
    PurloStimme* stimmeHolen(int schicht, double t, const PurloStimme* ausser, bool nurFrei);
    void stimmeStarten(PurloSchicht& l, PurloStimme& s, const PurloTon& ton, const Startwerte& w, int partner);
    void stimmeAusblenden(PurloStimme& s, double ms, double jetzt);
    bool beschaeftigt(const PurloStimme& s, double t) const;
    uint32_t wirksameSaat() const;
    uint32_t saatAus(uint32_t h) const;
    double zufall(int strom, uint32_t salz = 0);
    uint8_t satzBBereit() const;
    float* worte(int schicht, int stimme) { return steuerWorte[schicht] + 32 * stimme; }

    // Tones.
    bool aufloesen(const PurloSchicht& l, int k, int& q, int& v) const;
    const PurloTon* tonFeld(const PurloSchicht& l) const;
    const SatzBeschreibung* beschreibungVon(const PurloSchicht& l) const;
    void toeneVonNote(const PurloSchicht& l, int q, int vokal, int versatz, TonListe& aus) const;
    void toeneFuerVokal(const PurloSchicht& l, int k, int vokal, TonListe& aus) const;
    void toeneNaechsterVokal(const PurloSchicht& l, int k, int vokal, TonListe& aus) const;
    void toeneWanderung(const PurloSchicht& l, int k, int w, TonListe& aus) const;
    int wanderVokal(int modus);
    void toeneWaehlen(PurloSchicht& l, const TonListe& liste, int slot, int N, TonListe& aus);
    void saengerFolgenBauen(PurloSchicht& l);
    void saengerJeTaste(PurloSchicht& l, int k, int x, const TonListe& L, int N, TonListe& aus);
    void saengerJeAnschlag(PurloSchicht& l, int k, const TonListe& L, int N, TonListe& aus);
    int vokalListen(PurloSchicht& l, int k, TastenZustand& z, TonListe* listen, double* gewichte);

    // Layers.
    int satzCode(int schicht) const;
    void satzAufloesen(int schicht, int& n, const PurloSatz*& s, int& rueckfall) const;
    bool schichtGewuenscht(int schicht) const;
    bool schichtAktuell(int schicht) const;
    void schichtWechseln(int schicht);
    void schichtenPruefen();
    void schichtBelegen(int schicht);
    void schichtAusblenden(int schicht, double ms);
    void quellenSetzen();
    void ruhePruefen();

    // Vowel LFO, tick, speech.
    bool vokalLfoAktiv() const;
    double lfoRateBerechnen() const;
    void lfoNeuAnkern();
    void lfoNeustart();
    double lfoVokal(double B, double v, double t) const;
    double zufallZyklus(double n) const;
    void taktStarten();
    void takt();
    void vokalWechseln(TastenZustand& K, double jetzt, double g);
    double anzeigeVokal() const;
    bool sprachBereit() const;
    double sprachAbstand() const;
    void sprachToene(int a, int b, TonListe& aus) const;
    bool sprachTonWaehlen(TastenZustand& K, Startwerte& w);
    void sprachStimmeStarten(TastenZustand& K, double t, const Startwerte& w);
    double sprachZufall(TastenZustand& K);

    void altSaetzeAufraeumen();
    const SatzBeschreibung* beschreibungNummer(int satz) const;   // with satzSperre held for 9..16
    const TastenKarte* karteNummer(int satz) const;

    // Parameter values.
    std::atomic<float> werte[purloParamZahl];
    float angewandt[purloParamZahl] = {};
    double aktiv[purloParamZahl] = {};
    std::atomic<int32_t> rerollZaehler { 0 };
    int32_t rerollGesehen = 0;
    std::atomic<const SampleDaten*> fach[9];
    const SampleDaten* fachBlock[9] = {};
    double tempo = 0;
    int32_t laeuft = -1;
    std::atomic<int32_t> allesAusAnfrage { 0 };

    std::unique_ptr<StimmBank> banken[3];
    static constexpr int stueckLaenge = 256;
    StimmBankAusgabe bankStueck[3][stueckLaenge];   // the banks' samples of one piece
    std::unique_ptr<Raumhall> hall;
    double zielDb = 0, glattGain = 1, limitGain = 1;
    float steuerWorte[3][StimmSteuerung::blockWorte] = {};
    std::unique_ptr<PurloSchicht> schichten[3];

    int64_t uhr = 0;
    int64_t zeitpunkt[6] = { -1, -1, -1, -1, -1, -1 };
    struct Eintrag
    {
        int64_t faellig;
        NotenEreignis e;
    };
    Eintrag schlange[1024];
    int schlangeZahl = 0;
    struct Aufschub
    {
        int32_t schicht, index, startZaehler;
        double zeitMs;
    };
    Aufschub aufschub[256];
    int aufschubZahl = 0;
    TastenZustand tasten[128];
    uint8_t gedrueckt[128] = {};
    int32_t gehaltenListe[128] = {};
    int gehaltenZahl = 0;
    uint32_t notenZahl = 0;
    uint64_t notenNummer = 0;
    double stimmStart = 0, letzterAnschlagMs = -1e9;
    int32_t letzterSaenger = -1;
    uint32_t stromZustand[16] = {};
    uint8_t stromBereit[16] = {};
    int32_t wanderZaehler = -1, letzterWanderVokal = 0;
    uint8_t ersterBlockFertig = 0, spielbereit = 0;
    double letztesTempo = 120;
    int32_t letzterLaeuft = -1;
    double lfoPhase = 0, lfoAnker = 0, lfoRate = 1;
    uint8_t taktLaeuft = 0;
    int32_t taktZaehler = 0, anzeigeTaste = -1;
    uint64_t anzeigeNote = 0;
    TonListe arbeit[6];   // scratch lists of the audio thread

    uint32_t instanzZufall = 1;
    std::atomic<uint8_t> probeGeaendert { 1 };

    // Published display values.
    std::atomic<uint64_t> gehaltenMaske[2];
    std::atomic<int32_t> gehaltenAnzahlPub { 0 }, stimmenZahlPub { 0 }, tastenVon { 0 }, tastenBis { -1 },
        aktuellerSatzA { -1 };
    std::atomic<uint32_t> anzeigeZusatz { 0 }, statusBits { 0 }, hinweisBits { 0 };
    std::atomic<float> vokalAnzeige { -1.0f };
    std::atomic<int32_t> tastenWorte[72];

    // Installed sets.
    std::atomic<PurloSatz*> satzPlatz[8];
    std::atomic<const PurloSatz*> inBenutzung[3];
    std::atomic<int32_t> blockZaehler { 0 };
    std::atomic<uint8_t> saetzeGeaendert { 0 };
    mutable std::mutex satzSperre;
    struct Alt
    {
        PurloSatz* satz;
        int32_t block;
    };
    std::vector<Alt> altSaetze;
};

} // namespace vyxquib
