#pragma once
// Kernel of the "yorvald" catalogue row: the spectral engine behind the host, with the
// sample loaded on a thread of its own (the built-in drone when a file cannot be read, and
// the status saying so), a folder to step through, the page's commands and status, the
// state text and the leader's scale (dropped again when the host's Follow goes off).
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "YorvaldInstrument.h"
#include "bibliothek/AudioDatei.h"
#include "bibliothek/OrdnerFaden.h"
#include "bibliothek/SeitenPfade.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_yorvald : public KernInstrumentT<yorvald::YorvaldInstrument>
{
public:
    K_yorvald();
    ~K_yorvald() override;
    // The kernel factory of the catalogue row.
    static std::unique_ptr<Kern> erzeugen() { return std::make_unique<K_yorvald>(); }

    bool hatLeiterParameter() override { return true; }
    void setzeFolgeGrundton(bool folgen, int grundton) override;
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz) override;
    std::string zustand() override;
    void ladeZustand(const std::string& text) override;
    std::string anzeigeJson() override;
    // Page commands; "datei", "abwurf" and a folder "scan" only for paths the host handed over.
    void extra(const std::string& name, const std::string& wert) override;
    // The host's own dialog answers and drops: their paths become ones the page may name.
    void dialogGewaehlt(const std::string& pfad) override { seitenPfade.erlauben(pfad); }
    void hostDatei(const std::string& name, const std::string& pfad) override;
    void setzeOffline(bool offline) override { nichtEchtzeit.store(offline); }
    void rechne(float* l, float* r, int n) override;

    // The module's user folder: benutzerOrdner() + "/Yorvald".
    static std::string nutzerOrdner();
    // The newest audio file of a folder (exact lower-case extensions), "" when none.
    static std::string neuesteSuchen(const std::string& ordner);
    // Waits until no load is running (tests and state saving).
    void ladenAbwarten();

private:
    void ausfuehren(const std::string& name, const std::string& wert);
    void ladenAnfordern(const std::string& p);
    void ladenStarten();
    void ladeLauf(std::string p);
    bool istLeer();

    std::unique_ptr<vyxbib::GeladeneDatei> geladen;
    std::string pfad;
    std::thread lader;
    bool leer = true;
    std::string neueste;
    std::mutex sperre;
    std::atomic<bool> ersatz { false };   // the chosen file did not decode: the built-in sample plays
    std::atomic<bool> folgt { true };
    std::atomic<bool> laedt { false };          // a loader thread has not handed its file over yet
    std::atomic<bool> nichtEchtzeit { false };  // offline render: wait for the sample's first material
    vyxbib::OrdnerFaden ordnerFaden;
    vyxbib::SeitenPfade seitenPfade;
};

} // namespace vyxvst
