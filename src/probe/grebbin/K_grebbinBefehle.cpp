// The page's commands: sample slots, drops, the start set, undo, preview, stage choice,
// seed, panic, the scan folder list, the match category and the folder slots.
#include "K_grebbin.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "IndexLader.h"
#include "bibliothek/AudioDatei.h"
#include "bibliothek/NolmIndex.h"

namespace vyxvst
{
namespace
{
// The decimal number of a whole text; false for anything else.
bool ganzeZahl(const std::string& t, long& aus)
{
    if (t.empty())
        return false;
    char* ende = nullptr;
    aus = std::strtol(t.c_str(), &ende, 10);
    // strtol stops at the first character it cannot use: "12" ends on the terminator and passes,
    // "12x" ends on the x and is refused.
    return ende != t.c_str() && *ende == 0;
}
} // namespace

void K_grebbin::slotBefehl(const std::string& name, const std::string& wert)
{
    const bool leeren = name.rfind("slotclear", 0) == 0;
    // The lengths are those of "slotclear" and "slot". "slotclear3" gives 3, and a bare "slot"
    // means slot 0. Only slots 0 to 4 can be reached this way.
    const std::string rest = name.substr(leeren ? 9 : 4);
    const int n = rest.empty() ? 0 : std::atoi(rest.c_str());
    if (n < 0 || n > 4)
        return;
    if (leeren)
    {
        {
            std::lock_guard<std::mutex> l(ladeMutex);
            slotPfad[n].clear();
            // The empty path is queued like a file, so the loader takes the old sample out of the
            // engine.
            ladenAnfordern(n, "");
        }
        // The folder callbacks take ladeMutex, so the folder object is told only after the lock is
        // released.
        dateiMarkieren(n, "");
        return;
    }
    if (wert.empty())
        return;
    {
        std::lock_guard<std::mutex> l(ladeMutex);
        slotPfad[n] = wert;
        // A newly chosen file gets its full number of retries again.
        slotVersuche[n] = 0;
        ladenAnfordern(n, wert);
    }
    dateiMarkieren(n, wert);
}

void K_grebbin::hostDatei(const std::string& name, const std::string& pfad)
{
    // The path is permitted first, so the page may name it later. The command then goes straight
    // to ausfuehren(), without the checks in extra().
    seitenPfade.erlauben(pfad);
    ausfuehren(name, pfad);
}

void K_grebbin::extra(const std::string& name, const std::string& wert)
{
    if (!seitenPfade.befehlPruefen("grebbin", name, wert))
        return;
    // A slot's file ("slot", "slot0".."slot4") and an index folder name a path too.
    const bool slotDatei = name.rfind("slot", 0) == 0 && name.rfind("slotclear", 0) != 0;
    if ((slotDatei || name == "scanadd") && !wert.empty() && !seitenPfade.pruefen("grebbin", name, wert))
        return;
    ausfuehren(name, wert);
}

void K_grebbin::ausfuehren(const std::string& name, const std::string& wert)
{
    if (name == "ordner")
    {
        ordner->befehl(wert);
        return;
    }
    if (name == "abwurf")
    {
        if (wert.empty())
            return;
        std::error_code f;
        const std::filesystem::path p(wert);
        // A folder becomes a scan command for folder slot 0, an audio file goes to sample slot 0,
        // and other things are ignored.
        if (std::filesystem::is_directory(p, f))
            ordner->befehl(std::string("scan") + vyxbib::SampleOrdner::feldTrenner + "0" + vyxbib::SampleOrdner::feldTrenner + wert);
        else if (std::filesystem::is_regular_file(p, f) && vyxbib::istAudioDatei(wert))
            slotBefehl("slot0", wert);
        return;
    }
    if (name.rfind("slot", 0) == 0)
    {
        slotBefehl(name, wert);
        return;
    }
    if (name == "startset")
    {
        {
            std::lock_guard<std::mutex> l(ladeMutex);
            // Slots 0 to 4 get the start set and 5 to 19 are emptied, all under one lock, so the
            // loader does not see a half-changed set of requests.
            for (int i = 0; i < 20; ++i)
            {
                slotPfad[i] = i < 5 ? "@start" : "";
                slotVersuche[i] = 0;
                ladenAnfordern(i, slotPfad[i]);
            }
        }
        for (int i = 0; i < 5; ++i)
            dateiMarkieren(i, "");
    }
    else if (name == "undo")
    {
        dsp->rueckgaengig();
        // Undo changes the engine behind the host's back, so the changed rows are echoed.
        parameterEchoSenden();
    }
    else if (name == "preview")
    {
        int zone = 0;
        double ort = 0.0;
        // Both numbers must be present: "2:37.5" plays zone 2 at 37.5, "7:250" is limited to zone
        // 3 at 100, and "2" does nothing.
        if (std::sscanf(wert.c_str(), "%d:%lf", &zone, &ort) == 2 && std::isfinite(ort))
            dsp->vorhoeren(std::clamp(zone, 0, 3), std::clamp(ort, 0.0, 100.0));
    }
    else if (name == "stage")
    {
        int zone = 0, stufe = 0;
        // Limited in the same way: "1:9" selects stage 7 of zone 1.
        if (std::sscanf(wert.c_str(), "%d:%d", &zone, &stufe) == 2)
            dsp->waehleStufe(std::clamp(zone, 0, 3), std::clamp(stufe, 0, 7));
    }
    else if (name == "seed")
        dsp->setzeZufallsKeim(unsigned(std::strtoul(wert.c_str(), nullptr, 10)));
    else if (name == "panic")
        dsp->allesAus();
    else if (name == "scanadd")
    {
        if (wert.empty())
            return;
        std::lock_guard<std::mutex> l(scanListeMutex);
        // At most 16 folders are kept. Duplicates are found by exact text, so two spellings of one
        // folder count as two.
        if (scanOrdner.size() < 16 && std::find(scanOrdner.begin(), scanOrdner.end(), wert) == scanOrdner.end())
            scanOrdner.push_back(wert);
    }
    else if (name == "scanremove")
    {
        long i = 0;
        if (!ganzeZahl(wert, i))
            return;
        std::lock_guard<std::mutex> l(scanListeMutex);
        if (i >= 0 && i < long(scanOrdner.size()))
            scanOrdner.erase(scanOrdner.begin() + i);
    }
    else if (name == "scanstart")
        scanStarten();
    else if (name == "scanstop")
        scanner.anhalten();
    else if (name == "kind")
    {
        // An unknown key gives a negative number and leaves the category as it was.
        const int a = nolm::artAusSchluessel(wert);
        if (a >= 0)
        {
            std::lock_guard<std::mutex> l(scanListeMutex);
            suchArt = a;
        }
    }
    else if (name == "passend")
        sucheStarten();
    else if (name == "scaninfo")
        grebbin::indexLader().laden(false);
}

} // namespace vyxvst
