/*
 * Links the host to the synthesis motor and turns a requested audio file into the motor's user
 * source. A request from the page, a host drop or the folder browser ends in ladeAnfordern, which
 * keeps one pending path and wakes the loader thread. That thread decodes, analyses and installs
 * the source in arbeit, without holding the lock during the work. The lock sperre guards the
 * pending path, the run flags and the failure reason; abbrechen lets a newer request or the
 * destructor stop a running analysis. State text and display JSON are joined from the motor's and
 * the folder browser's parts.
 */
#include "K_pyrrel.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "bibliothek/AbwurfDatei.h"
#include "bibliothek/AudioDatei.h"
#include "modul/JsonText.h"

namespace vyxvst
{
namespace fs = std::filesystem;
using namespace vyxpyrrel;

std::string pyrrelQuellenName(const std::string& pfad)
{
    // Ten characters of the filtered stem stay: "kick-01.final.wav" becomes "KICK-01.FI".
    const std::string n = nameFiltern(fs::path(pfad).stem().string(), 10);
    return n.empty() ? "SAMPLE" : n;
}

K_pyrrel::K_pyrrel() : ordner([this](const std::string& p) { ladeAnfordern(p); })
{
    // parameterEcho is tested at each report, so it may be set after construction or stay empty.
    motor.paramMelden = [this](int i, float w) {
        if (parameterEcho) parameterEcho(i, w);
    };
}

K_pyrrel::~K_pyrrel()
{
    // The folder browser's callback calls ladeAnfordern, so it is stopped before the loader is
    // shut down.
    ordner.anhalten();
    {
        std::lock_guard<std::mutex> l(sperre);
        ende = true;
        abbrechen.store(true);
        // The loader leaves its loop without taking a pending request, so that request's temporary
        // copy is deleted here.
        if (auftragDa) vyxbib::abwurfDateiLoeschen(auftrag);
        auftragDa = false;
    }
    weck.notify_all();
    // Joined with the lock released, because the loader must take sperre again to see ende and
    // return.
    if (lader.joinable()) lader.join();
    ordner.anhalten();
}

const float* K_pyrrel::presetWerte(int i, int* anzahl)
{
    if (anzahl) *anzahl = paramZahl;
    return preset(i).werte;
}

const char* K_pyrrel::presetKategorie(int i) { return i < 0 || i >= vyxpyrrel::presetZahl ? "" : preset(i).kategorie; }

// Replaces any pending request, so of several quick requests only the newest still waiting is
// loaded. After ende is set, it does nothing.
void K_pyrrel::ladeAnfordern(const std::string& pfad)
{
    {
        std::lock_guard<std::mutex> l(sperre);
        if (ende) return;
        // A request superseded before the loader took it: its temporary copy goes now.
        if (auftragDa && auftrag != pfad) vyxbib::abwurfDateiLoeschen(auftrag);
        auftrag = pfad;
        auftragDa = true;
        abbrechen.store(true);   // a running analysis stops at its next frame
        motor.setzeLadeStatus(1, "LOADING...");
        // The thread starts with the first request. Creating it under the lock keeps two callers
        // from starting two loaders.
        if (!lader.joinable()) lader = std::thread([this] { laderLauf(); });
    }
    weck.notify_all();
}

void K_pyrrel::laderLauf()
{
    std::unique_lock<std::mutex> l(sperre);
    while (true)
    {
        weck.wait(l, [this] { return ende || auftragDa; });
        if (ende) break;
        const std::string pfad = auftrag;
        auftragDa = false;
        // Cleared under the same lock that takes the request: a later request sets it again and
        // its stop signal is not lost.
        abbrechen.store(false);
        // Set before the lock is released, so ladenAbwarten sees no gap between a request pending
        // and a request running.
        laeuft = true;
        l.unlock();
        arbeit(pfad);
        l.lock();
        laeuft = false;
        weck.notify_all();
    }
    laeuft = false;
    weck.notify_all();
}

void K_pyrrel::arbeit(const std::string& pfad)
{
    vyxbib::GeladeneDatei d;
    const bool gut = vyxbib::audioDateiLaden(d, pfad, true) && !d.links.empty();
    // A page's copy carries the dropped file's name.
    const std::string abgelegt = vyxbib::abwurfName(pfad);
    const std::string name = pyrrelQuellenName(abgelegt.empty() ? pfad : abgelegt);
    // A page's temporary copy is read once and deleted on every path.
    vyxbib::abwurfDateiLoeschen(pfad);
    // A superseded load ends without touching the status, which already shows "LOADING..." for the
    // newer request.
    if (abbrechen.load()) return;
    if (!gut)
    {
        std::string grund = "the file could not be decoded";
        std::string endung = fs::path(pfad).extension().string();
        std::transform(endung.begin(), endung.end(), endung.begin(), [](unsigned char c) { return (char) std::tolower(c); });
        if (endung == ".m4a" || endung == ".caf") grund = endung + " files are not supported on this system";
        {
            // The reason is stored before the status becomes 3, because anzeigeJson shows it only
            // in that status.
            std::lock_guard<std::mutex> l(sperre);
            ladeGrund = grund;
        }
        motor.setzeLadeStatus(3, "LOAD ERR");
        return;
    }
    PyrrelQuelle q;
    // Only the left channel is analysed, taken as 48000 Hz. False means the analysis was stopped,
    // and q is then dropped.
    if (!quelleAnalysieren(q, d.links.data(), (long) d.links.size(), 48000.0, name, &abbrechen)) return;
    if (abbrechen.load()) return;
    {
        std::lock_guard<std::mutex> l(sperre);
        ladeGrund.clear();
    }
    motor.quelleInstallieren(q);
    motor.setzeParam(p::source, 6.0f);
    if (parameterEcho) parameterEcho(p::source, 6.0f);
    // A resynth amount below 0.5 is raised to 0.88 after a load; a higher setting is kept.
    if (motor.leseParam(p::resynth) < 0.5f)
    {
        motor.setzeParam(p::resynth, 0.88f);
        if (parameterEcho) parameterEcho(p::resynth, 0.88f);
    }
}

void K_pyrrel::ladenAbwarten()
{
    std::unique_lock<std::mutex> l(sperre);
    // The wait ends after 60 seconds even if the load is still running.
    weck.wait_for(l, std::chrono::seconds(60), [this] { return ende || (!auftragDa && !laeuft); });
}

void K_pyrrel::rechne(float* l, float* r, int n)
{
    // Offline (a bounce), a requested sample is waited for, so the render holds it at the
    // block the real-time path would have taken it; in real time the audio thread never waits.
    if (offline.load()) ladenAbwarten();
    motor.rechne(l, r, n);
}

std::string K_pyrrel::zustand() { return motor.zustand() + ordner.zustand(); }

void K_pyrrel::ladeZustand(const std::string& text)
{
    // The motor gets the text before the first 0x1e; without that character, it gets the whole
    // text.
    const std::string eigen = text.substr(0, text.find('\x1e'));
    zustandsFehler = motor.ladeZustand(eigen);
    // A refused text keeps the folder as well.
    if (zustandsFehler.empty()) ordner.zustandSetzen(text);
}

std::string K_pyrrel::anzeigeJson()
{
    std::string s = motor.anzeigeJson();
    std::string grund;
    {
        std::lock_guard<std::mutex> l(sperre);
        grund = motor.ladeStatusJetzt() == 3 ? ladeGrund : std::string();
    }
    // The closing brace comes off so that further fields can follow, and is put back below.
    s.pop_back();
    if (!grund.empty())
    {
        s += ",\"loadMsg\":";
        vyxquib::json::text(s, grund);
    }
    if (!zustandsFehler.empty())
    {
        s += ",\"stateMsg\":";
        vyxquib::json::text(s, zustandsFehler);
    }
    s += '}';
    return seitenPfade.jsonEinfuegen(ordner.jsonEinfuegen(std::move(s)));
}

void K_pyrrel::hostDatei(const std::string& name, const std::string& pfad)
{
    // The path must be allowed first, since extra checks it before acting.
    seitenPfade.erlauben(pfad);
    extra(name, pfad);
}

// A command that befehlPruefen refuses is dropped silently. Names not handled here go on to the
// motor. A path coming out of "abwurf" runs through extra again as "sample" and so meets the same
// check.
void K_pyrrel::extra(const std::string& name, const std::string& wert)
{
    if (!seitenPfade.befehlPruefen("pyrrel", name, wert))
        return;
    if (name == "sample" || name == "datei")
    {
        if (wert.empty()) return;
        ladeAnfordern(wert);
        if (ordner.ordner().hatOrdner(0)) ordner.ordner().markieren(0, wert);
    }
    else if (name == "ordner")
        ordner.ordner().befehl(wert);
    else if (name == "abwurf")
        ordner.abwurf(wert, [this](const std::string& p) { extra("sample", p); }, "");
    else
        motor.befehl(name, wert);
}

} // namespace vyxvst
