#pragma once
// Kernel of the "purlo" catalogue row: the vocal engine behind the host, the factory sets
// loaded on demand by a thread of their own (notes wait for them), the user and consonant
// sets kept in step with their folders by a set worker, the page's status and commands,
// and a state text that says which kinds of sets were in use.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PurloEinlesen.h"
#include "PurloInstrument.h"
#include "bibliothek/AudioDatei.h"
#include "bibliothek/SeitenPfade.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_purlo : public KernInstrumentT<vyxquib::PurloInstrument>
{
public:
    K_purlo();
    ~K_purlo() override;
    // The kernel factory of the catalogue row.
    static std::unique_ptr<Kern> erzeugen() { return std::make_unique<K_purlo>(); }

    void vorbereiten(int maxBlock) override;
    void setzeParam(int index, float wert) override;
    void rechne(float* links, float* rechts, int anzahl) override;
    void ereignis(const NotenEreignis& e) override;
    void allesAus() override;
    std::string zustand() override;
    void ladeZustand(const std::string& text) override;
    void parameterGeladen(int index, float wert) override;
    void presetGewaehlt(int) override { werkAnstossen(); }
    std::string anzeigeJson() override;
    void extra(const std::string& name, const std::string& wert) override;
    void dialogGewaehlt(const std::string& pfad) override { seitenPfade.erlauben(pfad); }
    // The host's own dialog answers and drops: the only folders an import may read.
    void hostDatei(const std::string& name, const std::string& pfad) override;
    void setzeOffline(bool offline) override { nichtEchtzeit.store(offline); }

    // Starts the factory loader once; later calls do nothing.
    void werkAnstossen();
    // The root of the user sets: VYXPURLO_USER_WURZEL, else HOME + "/Music/VYX Purlo".
    static std::string userWurzel();
    // Folder of user slot k (1..4).
    static std::string userOrdner(int k);
    // Factory roots in the order they are searched.
    static std::vector<std::string> werkWurzeln();
    // File stamp: "size/time", "-" when the path cannot be examined.
    static std::string dateiStempel(const std::string& pfad);
    // The file's bytes; "" when it cannot be opened.
    static std::string dateiLesen(const std::string& pfad);

    // For tests: waits until the factory loader has finished (false after the timeout).
    bool werkAbwarten(int ms);
    // For tests: true once the factory loader has finished (or could not start).
    bool werkFertig() const { return werkGeladen.load(); }
    // For tests: waits until the set worker has run a full round after this call.
    void runde(int anzahl = 2);
    // For tests: the last load error of user set k.
    std::string userFehlerText(int k);
    // For tests: waits until no import runs (false after the timeout).
    bool importAbwarten(int ms);

    // The newest entry called name up to three levels below the user's usual folders and
    // mounted volumes; "" when none. Stops early when lauf is cancelled.
    static std::string ordnerSuchen(const std::string& name, vyxquib::PurloEinleseLauf& lauf);
    // The roots ordnerSuchen searches, in order.
    static std::vector<std::string> suchWurzeln();

protected:
    // Starts the factory loader thread; a test may make it fail.
    virtual std::thread werkFadenStarten();
    // Reads the audio of a user or consonant set (set worker); a test may slow it down.
    virtual bool satzAudioLaden(vyxbib::GeladeneDatei& datei, const std::string& pfad);

private:
    void werkLaden();
    void satzArbeiter();
    void userSatzLaden(int k);
    void konsLaden(int k);
    void userOrdnerPruefen();
    std::string satzJson(int satz);
    // No set is there and none is loading: the factory loader never ran or has ended, no
    // user set is being loaded and no import runs.
    bool nichtsDa();
    // The page's status line: the engine's, or plainly that no voices (or no factory
    // voices) are there when the engine would say loading for good.
    std::string statusZeile();
    void importStarten(const std::string& quelle);
    void importLauf(std::string quelle, int k, vyxquib::PurloEinleseLauf* lauf);
    static int engineSatz(int wahl);
    static int userPlatz(int wahl);
    // The sets the set worker has to supply changed (a choice or the use of user sets).
    void bedarfGeaendert() { bedarfStand.fetch_add(1); }
    // Offline: waits until the factory loader and the set worker have supplied every set
    // the choices name, so a bounce plays the sets it names from its first sample.
    void offlineAbwarten();

    std::vector<std::unique_ptr<vyxbib::GeladeneDatei>> werkDateien;
    std::thread werkFaden, satzFaden, importFaden;
    std::atomic<bool> stopp { false };
    std::atomic<int32_t> satzA { 0 }, satzB { 0 }, sprachQuelle { 2 };
    int32_t idxSatz = -1, idxSetb = -1, idxSpsrc = -1;
    std::atomic<int32_t> importZiel { 0 };
    std::mutex textSperre;
    std::string userFehler[4];
    std::unique_ptr<vyxquib::PurloEinleseLauf> lauf;
    std::atomic<bool> importLaeuft { false };
    std::string importMeldung;
    int32_t fertigPlatz = 0, importPlatz = 0, importZaehler = 0;
    std::atomic<int32_t> rohA { 0 }, rohB { 0 };
    std::atomic<bool> werkGeladen { false }, werkGestartet { false }, userAktiv { false };
    std::mutex startSperre;
    std::atomic<int32_t> userDa { 0 };
    NotenEreignis gehalten[64];
    int32_t gehaltenAnzahl = 0;
    bool freigegeben = false;
    std::string satzStempel[4], konsStempel[4];
    std::string tonlisteStempel, tonlisteText;
    std::atomic<bool> nichtEchtzeit { false };
    std::atomic<int32_t> rundenZaehler { 0 };
    // bedarfStand counts changes of what the set worker has to load; erledigtStand is the
    // count it had read when it last finished a round.
    std::atomic<uint32_t> bedarfStand { 0 }, erledigtStand { 0 };
    vyxbib::SeitenPfade seitenPfade;
};

} // namespace vyxvst
