#pragma once
// Engine of mulvo around the coupled-oscillator core: parameter mapping onto the core's
// zones, input ring, note queue, fixed 128-sample blocks, run fade and fault recovery,
// sixteen snapshot slots driven by the command parameter, random drift and freeze loop.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "CoupledCSG.h"
#include "MulvoInstrument.h"

namespace vyxquib
{
namespace mulvo_faust
{
// Path map of the core's control tree: "/" + group labels + "/" + control label.
class MapUI : public UI
{
public:
    void openTabBox(const char* label) override { stapel.emplace_back(label ? label : ""); }
    void openHorizontalBox(const char* label) override { stapel.emplace_back(label ? label : ""); }
    void openVerticalBox(const char* label) override { stapel.emplace_back(label ? label : ""); }
    void closeBox() override
    {
        if (!stapel.empty()) stapel.pop_back();
    }
    void addButton(const char* label, float* zone) override { eintragen(label, zone); }
    void addCheckButton(const char* label, float* zone) override { eintragen(label, zone); }
    void addVerticalSlider(const char* label, float* zone, float, float, float, float) override { eintragen(label, zone); }
    void addHorizontalSlider(const char* label, float* zone, float, float, float, float) override { eintragen(label, zone); }
    void addNumEntry(const char* label, float* zone, float, float, float, float) override { eintragen(label, zone); }

    void eintragen(const char* label, float* zone);
    float* zoneSuchen(const std::string& name) const;

    struct Eintrag
    {
        std::string name;
        float* zone;
    };
    std::vector<std::string> stapel;
    std::vector<Eintrag> pfade, labels;
};
} // namespace mulvo_faust

struct CspuDrift
{
    uint64_t zustand = 0x853c49e6748fea9bULL;
    float ziel[8] = {};
    float aktuell[8] = {};
    int32_t zaehler = 0;

    void schritt(float rate, float tiefe, int n);
};

struct Momentaufnahme
{
    mulvo_faust::CoupledCSG kern;
    float werte[mulvoReglerZahl] = {};
    uint8_t belegt = 0;
    uint8_t mitZustand = 0;
};

struct Steuerblock
{
    std::atomic<float> werte[mulvoReglerZahl];
    std::atomic<uint8_t> laeuft{0};
    std::atomic<uint8_t> eingefroren{0};
    std::atomic<float> ausgangDb{-6.0f};
    std::atomic<uint32_t> resetZahl{0};
    std::atomic<float> impulsAnstehend{0.0f};
    std::atomic<float> tonhoehe{1.0f};
    std::atomic<int32_t> modus{0};
    std::atomic<uint8_t> tonFolgen{1};

    Steuerblock();
};

class MulvoWerk
{
public:
    static constexpr int verlaufGroesse = 158400;   // 3.3 s
    static constexpr int schleifeGroesse = 144000;  // 3.0 s
    static constexpr int plaetzeZahl = 16;

    MulvoWerk();
    ~MulvoWerk();

    void zuruecksetzen();
    void eingangSetzen(const float* links, const float* rechts);
    void note(int taste, int staerke);
    void verarbeiten(double* links, double* rechts, int n);
    void zonenSetzen(int n);
    void schleifeMischen(int n);
    void einfrieren();
    void frierenBeenden(bool verlaufLeeren);
    void platzText(std::string& aus) const;
    void platzTextLaden(const std::string& text);
    Momentaufnahme* platzHolen(int k, bool mitZustand);   // get or create
    // A slot object made ahead on the message thread, so that the first store into a slot
    // (a command on the audio thread) normally finds one instead of allocating 2 MB there.
    void vorratAuffuellen();
    std::atomic<Momentaufnahme*> vorrat{nullptr};
    void abrufAnfragen(int k);

    mulvo_faust::CoupledCSG kern;
    mulvo_faust::MapUI zonenKarte;
    float* zonen[mulvoReglerZahl] = {};
    float* impulsZone = nullptr;

    float kernAusL[128] = {}, kernAusR[128] = {}, kernEinL[128] = {}, kernEinR[128] = {};
    float stereo[256] = {};

    double laufPegel = 0.0;
    double ausgangsPegel = 0.5011872336272722;   // -6 dB
    uint32_t resetGesehen = 0;
    uint8_t resetAnstehend = 0;
    uint8_t stumm = 0;
    double rueckfallSekunden = 0.05;
    int64_t sperrProben = 0;
    int64_t ruhigProben = 0;

    float impulsWert = 0.0f;
    int32_t impulsRest = 0;

    CspuDrift drift;

    std::atomic<Momentaufnahme*> plaetze[plaetzeZahl];
    std::atomic<uint32_t> sichernAnfrage{0}, abrufAnfrage{0}, platzMaske{0};

    std::unique_ptr<float[]> verlaufLinks, verlaufRechts, schleifeLinks, schleifeRechts;
    int64_t verlaufSchreiben = 0, verlaufFuellung = 0;
    int32_t schleifenLaenge = 0, schleifenPos = 0;
    uint8_t frierAktiv = 0;
    float frierMischung = 0.0f;

    Steuerblock steuer;

    std::atomic<float> spitzeLinks{0.0f}, spitzeRechts{0.0f};
    std::atomic<int64_t> fehlerZahl{0};
    std::atomic<int32_t> zuletztAbgerufen{0};
    std::atomic<uint32_t> abrufZahl{0};
    std::atomic<uint32_t>* fehlgriffe = nullptr;   // the engine's counter

    uint8_t gehalten[128] = {};
    uint64_t stempel[128] = {};
    uint64_t stempelZaehler = 0;
    int32_t gehaltenZahl = 0;

private:
    void speichernUndAbrufen();
};

class MulvoImpl final : public MulvoInstrument
{
public:
    MulvoImpl();
    ~MulvoImpl() override;

    const char* name() override { return "Vyx Mulvo"; }
    int paramAnzahl() override { return mulvoParamZahl; }
    const ParamInfo* paramInfo(int i) override;
    void vorbereiten(int maxBlock) override;
    void setzeParam(int i, float wert) override;
    void ereignis(const NotenEreignis& e, int versatz) override;
    void rechne(float* links, float* rechts, int n) override;
    void allesAus() override { allesAusAnfrage.store(1, std::memory_order_release); }
    int anzeigeWerte(int32_t* aus, int kapazitaet) override;
    bool brauchtEingang() override { return true; }
    bool leseParam(int i, float* aus) override;
    void eingang(const float* links, const float* rechts, int n) override;
    int paramIndex(const char* id) override;
    int paramArt(int i) override;
    const char* const* paramWerte(int i) override;
    void zustandText(std::string& aus) override;
    void zustandLaden(const std::string& text) override;

    // The command value the host restored with a project counts as done: restoring must
    // not repeat the store, recall or reset it once asked for.
    void befehlGesehen(float wert);
    // A command without the host parameter (not automated, never restored).
    void befehlDirekt(int code);
    // Command value for a code with a small wrapping sequence 1..255.
    static int32_t befehlWert(uint32_t folge, int code);
    void vorratAuffuellen() { werk->vorratAuffuellen(); }

    static constexpr int ringGroesse = 65536;

    std::unique_ptr<float[]> ringLinks, ringRechts;
    uint32_t ringLesen = 0, ringSchreiben = 128;
    std::unique_ptr<MulvoWerk> werk;
    float ausLinks[128] = {}, ausRechts[128] = {};
    int32_t ausPos = 128;
    int64_t blockStart = 0;
    int64_t uhr = 0;

    struct Eintrag
    {
        int64_t zeit;
        uint8_t typ, taste, staerke;
    };
    Eintrag ereignisse[512] = {};
    int64_t ereignisLesen = 0, ereignisSchreiben = 0;
    std::atomic<uint8_t> allesAusAnfrage{0};
    std::atomic<int64_t> letzterBefehl{0};
    std::atomic<uint32_t> letzteFolge{0};
    std::atomic<uint32_t> eigeneFolge{0};
    std::atomic<uint32_t> fehlgriffe{0};

private:
    void befehl(float wert);
    void befehlAusfuehren(int code);
    void eintragAnwenden(const Eintrag& e);
    void blockRechnen();
};

} // namespace vyxquib
