#pragma once
// Kernel of the "cyrrel" catalogue row (the drum circle): owns the engine with its script
// worker, a sample loader thread for the four sides, a folder scanner with one slot per
// side, the page's file and script commands,
// the state text, a MIDI note per audible hit and the hit publication on the host's hub.
// The audio thread takes hits from a fixed ring and writes fixed MIDI arrays only.
#include <array>
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bibliothek/SampleOrdner.h"
#include "bibliothek/SeitenPfade.h"
#include "cyrrel/Cyrrel.h"
#include "gemeinsam/DateiTor.h"
#include "gemeinsam/LeiterPost.h"
#include "host/Kern.h"
#include "host/KernBeschriftung.h"
#include "host/KernSeitenwert.h"

namespace taktfunk
{
class Anschluss;
}

namespace vyxbib
{
struct GeladeneDatei;
}

namespace vyxvst
{

class K_cyrrel final : public Kern, public KernBeschriftung, public KernSeitenwert
{
public:
    // Hands a "schlag" word list to every listener of the host's hub.
    using SchlagMelder = std::function<void(const std::vector<std::string>&)>;

    // skript: a device script in place of the embedded one (tests); mitFaden false leaves
    // the engine's ticks to the caller.
    explicit K_cyrrel(SchlagMelder melder = {}, std::string skript = {}, bool mitFaden = true);
    ~K_cyrrel() override;

    bool istInstrument() override { return true; }
    int paramAnzahl() override { return vyxquib::Cyrrel::paramZahl; }
    const ParamInfo* paramInfo(int i) override { return engine->paramInfo(i); }
    void vorbereiten(int) override { engine->vorbereiten(); }
    void setzeParam(int i, float wert) override { engine->setzeParam(i, wert); }
    void seitenParam(int i, float wert) override { engine->setzeParam(i, wert); }   // atomics
    void rechne(float* l, float* r, int n) override;
    void allesAus() override;
    int presetZahl() override { return engine->presetAnzahl(); }
    const char* presetName(int i) override { return engine->presetName(i); }
    void presetGewaehlt(int i) override { engine->waehlePreset(i); }
    bool istGanzzahlig(int i) override;
    std::string zustand() override;
    void ladeZustand(const std::string& text) override;
    void setzeTransport(double bpm, bool l) override { transport(l, bpm, 0.0, 4.0); }
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) override;
    void setzeOffline(bool offline) override { engine->setzeOffline(offline); }
    void setzeRate(double rate) override;
    void transportProbe(int64 liedProbe, int64 slotProbe) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    // A path the host's file dialog returned: the page may read or write it, and scan it
    // and the files below it when it is a folder.
    void dialogGewaehlt(const std::string& pfad) override;
    // A path the host handed over itself (a drop on the window): taken as the page's
    // "abwurf" is, and the page may name it and what lies below it from now on.
    void hostDatei(const std::string& name, const std::string& pfad) override;
    void extra(const std::string& name, const std::string& wert) override;
    // 0 page messages, 1 dialog requests, 3 state parts, 4 browser folder, 5 the answer to
    // the last "cyrrelVorhoer" request (the preview file, handed out once).
    std::string abfrage(int art) override;
    // The page's status: script ready, voices sounding, transport; "pathMsg" after a
    // refused path.
    std::string anzeigeJson() override;
    void liste(const std::vector<std::string>& worte) override;
    bool gibtMidiAus() override { return true; }
    int midiAbholen(KernEreignis* ziel, int max, int anzahl) override;

    const char* presetKategorie(int i) override { return engine->presetKategorie(i); }
    // The switches as Off / On buttons on the page.
    const char* const* paramAuswahl(int i) override;

    // The engine (tests).
    vyxquib::Cyrrel& motor() { return *engine; }
    // The browser file that remembers the sample browser's folder.
    static std::string browserDatei();

private:
    struct SchlagMeldung
    {
        int32_t punkt = 0;
        int32_t vel = 100;
    };
    void schlagVerteilen(const std::vector<JsWert>& worte);
    void busAusgabe(const std::vector<JsWert>& worte);
    void skriptAuswerten(const std::string& code);
    void ladeArbeit();
    void wuenscheLaden(const std::string& text);
    void leiterWeitergeben();
    void halteAus();
    void anhaengen(int status, int d1, int d2, int versatz);
    // The drum note of zone at versatz samples into the running piece (note-off first when
    // the zone still sounds).
    void tonAn(int zone, int vel, int versatz);
    void browserOrdnerLaden();
    // A file the folder slot of side fach selected: the side loads it.
    void ordnerDatei(int fach, const std::string& pfad);
    // A folder slot's status as the page's "cyrrelordner" message.
    void ordnerStandMelden(int fach, const vyxbib::SampleOrdner::Stand& stand);
    // A file or folder dropped on the page: to the first free side.
    void abwurf(const std::string& pfad);
    // A scanner command ("sync", "scan", "step", "rand", "go"; fields split by 0x1F).
    void ordnerBefehl(const std::string& befehl);

    std::unique_ptr<vyxquib::Cyrrel> engine;
    std::array<std::vector<std::unique_ptr<vyxbib::GeladeneDatei>>, 4> geladen;
    std::thread ladeFaden;
    std::mutex ladeMutex;
    std::mutex busMutex;
    std::condition_variable ladeSignal;
    bool ladeStopp = false;
    bool ladeWunsch = false;   // the script asked for a sample: load without waiting for the poll
    SchlagMelder schlagMelder;
    std::mutex anschlussMutex;
    std::shared_ptr<taktfunk::Anschluss> anschluss;
    std::array<SchlagMeldung, 64> schlagRing{};
    std::atomic<uint32_t> schlagSchreib{0}, schlagLes{0};
    // While the transport plays, the song's sample less the slot's count of host samples, so
    // a hit's time goes out on the song (keinLied otherwise); and the host's rate. The audio
    // thread writes both before the block, the worker reads them at its hits.
    static constexpr int64_t keinLied = INT64_MIN;
    std::atomic<int64_t> liedAbstand{keinLied};
    std::atomic<double> hostRate{48000.0};
    std::array<KernEreignis, 256> midiPuffer{};
    int midiZahl = 0;
    int midiSpanne = 0;
    std::array<int, 4> halten{};
    // Drum notes of started voices whose sound has not left yet (versatz from the next piece).
    struct KlangTon
    {
        int versatz = 0, zone = 0, vel = 100;
    };
    std::array<KlangTon, 64> klangWartend{};
    int klangZahl = 0;
    bool laeuft = false;
    std::string browserOrdner;
    std::atomic<int> belegt{0}, naechstesFach{0};
    LeiterPost leiterPost;
    // The leader's last announcement (worker only), answered again on every "frage".
    std::vector<std::vector<std::string>> leiterMeldung;
    void leiterSenden();
    DateiTor dateiTor;   // the dialogs' paths and the browser file
    // The paths the host handed over and the folders below them: the only ones a page may
    // drop or have scanned.
    vyxbib::SeitenPfade seitenPfade;
    std::unique_ptr<vyxbib::SampleOrdner> ordner;   // one folder slot per sample side
    // The scanner lines of the last loaded state, which stand for the state text until
    // their folders are walked again (a save right after a load gives the same bytes).
    std::mutex ordnerTextMutex;
    std::array<std::string, 4> ordnerGeladen;
    // The scanner's part of the state text: folder TAB file LF per side, "" when none.
    std::string ordnerZustand();
    // The preview's decoded file, held from the page's request until its next fetch.
    std::mutex vorhoerMutex;
    std::string vorhoerAntwort;
};

// Builds the kernel for the catalogue row.
std::unique_ptr<Kern> cyrrelKernErzeugen(K_cyrrel::SchlagMelder melder);

} // namespace vyxvst
