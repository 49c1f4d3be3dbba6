#pragma once
// plekka's engine: a 16-step pattern of guitar gestures played on the chord of the held
// keys, the leader's harmony or a built-in progression, as timed string notes on six
// per-string channels (MPE) or one channel with controllers, plus stroke records for the
// strummed instrument behind the host's string hub. Everything in renderEreignisse runs
// on the audio thread without locks or allocation; the page, preset and state calls come
// from the message thread and meet the audio thread only through atomics.
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "PlekkaGriff.h"
#include "PlekkaHubSeite.h"
#include "PlekkaParameter.h"
#include "PlekkaTextFach.h"
#include "host/Kern.h"
#include "host/LeiterBus.h"

namespace vyxplekka
{

using vyxvst::KernEreignis;

class PlekkaMotor
{
public:
    // Remote parameter of a later module: (uid, index, normalised value; NaN releases it), and
    // the sample of the block being rendered it belongs to (-1 for none).
    using FremdRueckruf = std::function<void(int uid, int index, double wert, int versatz)>;
    // Writes the JSON list of the modules after this one into ziel; its length, -1 while
    // the host is busy. Must not allocate or wait (audio thread).
    using ListenRueckruf = std::function<int(char* ziel, int kapazitaet)>;
    // Where the leader bus is found: an atomic load on the audio thread.
    using BusQuelle = vyxvst::BusKopf* (*)();

    static constexpr int schlangeMax = 1024;
    static constexpr int listeMax = 32768;
    static constexpr int tastenMax = 512;

    PlekkaMotor();

    // ---- set-up (message thread) ----------------------------------------------------
    // Installs the hub and the two host callbacks.
    void anschliessen(std::shared_ptr<HubSeite> hub, FremdRueckruf fremd, ListenRueckruf liste);
    // Replaces the bus source (tests map a bus of their own).
    void setzeBusQuelle(BusQuelle q) { busQuelle = q; }
    // The host's sample rate, taken when 8000 < r < 384000.
    void setzeRate(double r);

    // ---- parameters and programs -----------------------------------------------------
    // Clamped, integers rounded; a changed Target Mode drops what is pending.
    void setzeParam(int i, float v);
    float param(int i) const;
    // Program row i: its 17 values and its pattern.
    void presetLaden(int i);

    // ---- block inputs (audio thread) -------------------------------------------------
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt);
    // A key at once, before the next block.
    void midiEin(int status, int daten1, int daten2);
    // A key at its host sample: it counts for the steps from that sample on.
    void midiEin(int64_t zeit, int status, int daten1, int daten2);
    void setzeEigenGrundton(int grundton);
    // The host's Follow/Root change: drops the host harmony while the bus is not read.
    void folgeGrundtonGeaendert(int grundton);
    void setzeSkala(int grundtonNote, const float* cent, int zahl, float periode, double a4);
    void setzeAkkord(const uint8_t* noten, int zahl, int oktave);
    void setzeKettenPlatz(int position, int anzahl, int ebene);
    // The block's events at offsets 0..n-1, at most max.
    int renderEreignisse(KernEreignis* ziel, int max, int64_t blockStart, int n);
    // Forgets every pending event and sounding string; releases the linked instrument.
    void zuruecksetzen();

    // ---- page and state (message thread) ----------------------------------------------
    std::string anzeigeJson() const;
    void seitenBefehl(const std::string& name, const std::string& wert);
    std::string zustandText() const;
    void zustandLaden(const std::string& text);

    // ---- chords (audio thread; public for tests) ---------------------------------------
    Akkordgriff waehleAkkord(int takt, double position);
    double stimmBiegung(int note, double position) const;
    int abschnittIndex(double position) const;
    bool leiterDa() const { return busLebt || hostSkala; }

    // ---- read-outs -------------------------------------------------------------------
    Schritt schritt(int i) const;
    int verknuepfungsArt() const { return verknArt; }
    int verknuepftUid() const { return verknUid; }
    bool zielFolgtOktave() const { return folgtOktave; }
    bool zielStimmtSelbst() const { return stimmtSelbst; }
    int fremdIndex(int rolle) const { return fremdIdx[(size_t) rolle]; }
    std::string linkText() const { return linkFach.text(); }
    std::string akkordName() const { return akkordFach.text(); }
    int leiterKanal() const { return kanal.load(std::memory_order_relaxed); }
    double kettenVersatz() const { return kettenVerzug; }
    int leiterOktave() const { return oktave; }
    bool busLiest() const { return busLebt; }
    bool mpeGesendet() const { return mpeAufbau; }
    int wartend() const { return schlangeZahl; }
    // The most any event of a step comes before the step (a chord change's releases 14 ms, a
    // humanised string up to 14 ms and the release before it 2 ms more): 16 ms, in samples.
    static constexpr int vorlauf48 = 768;
    int64_t vorlauf() const { return (int64_t) std::ceil(vorlauf48 * rate / 48000.0); }
    // Every event leaves verzug samples after its own sample (0 at first). With vorlauf, each
    // leaves on its own sample in any block size: none falls before its block.
    void setzeVerzug(int64_t proben) { verzug = std::max<int64_t>(proben, 0); }
    // Samples between two points of a pick's decaying attack bend.
    int64_t kurvenSchritt(int m) const { return std::llround(m * rate / 375.0); }

private:
    struct Ereignis
    {
        int64_t zeit = 0;
        int32_t status = 0, daten1 = 0, daten2 = 0;
        uint8_t hubAnschlag = 0;
        HubAnschlag anschlag;
        uint8_t daempfen = 0;
        uint8_t fremdWerte = 0;
        float fremdWert[4] = {0.5f, 0.5f, 0.5f, 0.0f};
        uint8_t abbrechbar = 0;
        uint8_t saite = 0xFF;
        float amp = 0.0f;
        uint8_t kurveSaite = 0xFF;   // a point of that string's attack bend curve
    };
    struct Saite
    {
        int note = -1;
        int64_t loslassen = 0;
        double angriff = 0.0, basis = 0.0;   // the attack bend at kurveAb, the base bend
        int64_t kurveAb = 0;
        int64_t an = 0;   // the sample its note begins on
        int letzterBend = 8192;
    };
    // A key as it came, at its host sample.
    struct Taste
    {
        int64_t zeit = 0;
        uint8_t status = 0, daten1 = 0, daten2 = 0;
    };

    // Render pieces.
    void tasteAnwenden(int status, int d1, int d2);
    void planen(int64_t blockStart, int n, double pos, double bpm);
    void schrittSpielen(int64_t t, int64_t i, double T, int64_t schrittLaenge);
    void abschnittWechsel(int64_t t, double T);
    bool spieltMitTasten() const;
    void aktivieren(int64_t t);
    void anhalten(int64_t t);
    void busFolgen();
    void kanalWaehlen();
    void verknuepfen();
    void freigeben();
    void fremdFreigeben();
    void hubAuffrischen();
    void anschlagen(int64_t t, int64_t schrittLaenge, int takt, int s, double T, const int bund[6], Schritt st);
    void schlagen(int64_t t, int64_t schrittLaenge, int takt, int s, double T, const int bund[6], Schritt st);
    void alleSaitenAus(int64_t t);
    void kurveLegen(int k, int64_t von, int zuletzt, bool abbrechbar);
    void kurveAbbrechen(int k, int64_t ab);
    void abbrechenAb(int64_t t);
    void akkordWechsel(int64_t t, const int noten[6]);
    void notenBilden(const Akkordgriff& g, int noten[6]) const;
    void sortieren();
    int ausgeben(KernEreignis* ziel, int max, int64_t blockStart, int n);

    // Queue helpers.
    Ereignis* neu(int64_t zeit);
    void noteAus(int k, int64_t t, int vel, bool abbrechbar = false);
    void noteAn(int k, int note, int vel, int64_t t, float amp, bool abbrechbar, const HubAnschlag* a);
    // Queues the pitch bend of halbtoene on string k; its 14-bit value.
    int bendSenden(int k, int64_t t, double halbtoene, bool abbrechbar = false);
    static int bendWert(double halbtoene);
    void angriffSetzen(int k, int64_t t, double korr, double angriff, bool abbrechbar);
    void regler(int k, int nummer, int wert, int64_t t, bool abbrechbar = false);
    int kanalVon(int k) const;
    int notenVersatz() const;
    int saitenNote(int k, int bund) const;
    bool hubGebunden() const;
    int ganz(int i) const;
    double sekundenZuSamples(double s) const { return s * rate; }

    // Chord helpers.
    const vyxvst::BusAbschnitt* harmonieBei(double position) const;
    double biegungSuchen(double t, const float* cent, int zahl, double periode) const;

    // Parameters and pattern.
    std::array<std::atomic<float>, paramZahl> werte;
    std::array<std::atomic<uint32_t>, schrittZahl> muster;
    mutable std::mutex musterSperre;   // message-thread writers only; the audio thread reads atomics

    // Links.
    std::shared_ptr<HubSeite> hub;
    FremdRueckruf fremdParameter;
    ListenRueckruf folgeListe;
    int verknArt = 0, verknUid = -1;
    char verknName[48] = {};
    bool folgtOktave = false, stimmtSelbst = false;
    std::array<int, 4> fremdIdx{{-1, -1, -1, -1}};
    std::array<float, 4> fremdZuletzt{{-1.0f, -1.0f, -1.0f, -1.0f}};
    TextFach<64> linkFach;
    TextFach<16> akkordFach;
    std::array<char, listeMax> liste{};

    // Leader bus.
    BusQuelle busQuelle;
    std::atomic<int> kanal{0};
    std::unique_ptr<vyxvst::BusPlatz> busKopie;
    uint32_t letzteSequenz = 0xFFFFFFFFu;
    int letzterKanal = -1;
    bool busLebt = false, warLebendig = false;
    double kettenVerzug = 0.0;
    int kettenPos = 0, kettenZahl = 1, kettenEbene = -1;

    // Chord state.
    std::array<uint8_t, 128> gehalten{}, gemerkt{};
    int gehaltenZahl = 0, gemerktZahl = 0;
    int eigenGrundton = 0;
    bool hostSkala = false;
    int hostGrundtonNote = 60, hostGrundton = -1, hostStufenZahl = 12;
    float hostPeriode = 1200.0f;
    double hostA4 = 440.0;
    std::array<float, vyxvst::busStufenMax> hostStufenCent{};
    bool hostZwoelfTon = true;
    uint16_t hostMaske = 0xAB5;
    std::array<uint8_t, 128> hostAkkordTasten{};
    int hostAkkordGrundton = -1, hostAkkordZahl = 0;
    int oktave = 0;

    // Clock and strings.
    double rate = 48000.0;
    bool laeuft = false;
    double tempo = 120.0, position = 0.0, taktViertel = 4.0;
    std::atomic<bool> vorhoeren{false};
    int64_t vorhoerProben = 0;   // the audition clock, in samples at 112 bpm
    bool aktiv = false;
    int64_t verzug = 0;
    std::array<Taste, tastenMax> tasten{};   // the block's keys, until its steps are played
    int tastenZahl = 0;
    int64_t letzterSchritt = -1;
    int letzterTakt = -1, letzterAbschnitt = -99;
    Akkordgriff akkord;
    int akkordNoten[6] = {-1, -1, -1, -1, -1, -1};
    bool akkordBekannt = false, mpeAufbau = false;
    uint32_t renderZaehler = 0;
    int letzterZiel = 0;
    std::array<Saite, saitenZahl> saiten{};

    // Queue.
    std::array<Ereignis, schlangeMax> schlange{}, hilfe{};
    int schlangeZahl = 0;

    // Display (read by the message thread).
    std::atomic<int> zeigSchritt{-1}, zeigTakt{0}, zeigTaktNummer{1}, zeigAbschnitt{0}, zeigAbschnittZahl{0};
    std::atomic<int> zeigWurzel{-1}, zeigOktave{0};
    std::atomic<bool> zeigLeiter{false}, zeigBusAkkord{false};
    std::array<std::atomic<float>, saitenZahl> zeigAmp{};
    std::array<std::atomic<int>, saitenZahl> zeigBund{};
};

} // namespace vyxplekka
