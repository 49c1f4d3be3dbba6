#pragma once
// The hostile-input soak: one case runner, a table of case kinds, and every module the
// catalogue has code for. Each case runs in a forked child under a watchdog, so a
// crash or a hang is a reported failure rather than the end of the test program.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vyxsoak
{
class SoakSpieler;

// What a case body gets: its module, seed and random source, and the failure record.
struct Umgebung
{
    std::string modul;
    uint64_t seed = 0;
    bool gross = false;
    std::mt19937_64 zufall;

    // Records the case's current input; the runner saves it when the case fails.
    void eingabe(const void* daten, size_t groesse);
    // Names the current step for the failure text.
    void schritt(const std::string& text);
    // Reports a failure and ends the case (the child process).
    [[noreturn]] void fehler(const std::string& text);
};

// One row of the case table.
struct FallArt
{
    const char* name;
    int kleinRunden;   // forked rounds per module in the small soak
    int grossRunden;   // ... in the large soak
    bool mitBus;       // a second process rewrites the bus section during the case
    void (*lauf)(Umgebung&, SoakSpieler&);
};

// The case table.
const std::vector<FallArt>& fallArten();
const FallArt* fallArt(const std::string& name);

struct Befund
{
    bool gut = true;
    std::string text;
};

// Runs round `runde` of one case kind on one module in a child process; fails on a
// reported fault, a crash, a sanitizer exit, a leak (sanitizer builds) or when the child
// outlives grenzeSekunden.
Befund fallAusfuehren(const std::string& modul, const FallArt& art, int runde, double grenzeSekunden);

// VYX_SOAK_GROSS=1, or a sanitizer build.
bool grosserLauf();
// VYX_SOAK_SEED, or a fixed seed.
uint64_t grundSeed();
// Whether each case ends with a leak check (a build with LeakSanitizer).
bool leckPruefung();
// How much longer than in a plain build a case may take in this one (a sanitizer build
// runs several times slower).
double hangFaktor();
// The hang bound of one case in this build.
double hangGrenze();
// Registers every module of the plug-in through its public registration call.
void soakModuleRegistrieren();
// Ids of the catalogue rows with module code (VYX_SOAK_MODUL narrows to one), after
// registering every module.
std::vector<std::string> soakModule();

} // namespace vyxsoak
