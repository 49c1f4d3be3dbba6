// The case runner: forks a child per case, bounds it with a watchdog and turns a
// failure into a text with seed, case and step, saving the case's input bytes.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <juce_events/juce_events.h>
#include "BusStoerer.h"
#include "Soak.h"
#include "SoakSpieler.h"
#include "host/LeiterBus.h"
#include "host/ModulKatalog.h"
#if defined(VYX_SOAK_SANITIZER) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define VYX_SOAK_LECKPRUEFUNG 1
#endif

namespace vyxsoak
{
namespace
{
constexpr int fehlerCode = 3;

// Shared with the child, so a crashed or killed child still leaves its step and input.
struct Protokoll
{
    std::atomic<int> gemeldet;
    uint32_t eingabeLaenge;
    char schritt[512];
    char fehler[4096];
    uint8_t eingabe[8u << 20];
};

Protokoll* protokoll()
{
    static Protokoll* p = []
    {
        void* m = mmap(nullptr, sizeof(Protokoll), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return m == MAP_FAILED ? nullptr : static_cast<Protokoll*>(m);
    }();
    return p;
}

std::mutex& meldeSperre()
{
    static std::mutex m;
    return m;
}

void kopieren(char* ziel, size_t platz, const std::string& text)
{
    const size_t n = std::min(platz - 1, text.size());
    std::memcpy(ziel, text.data(), n);
    ziel[n] = 0;
}

uint64_t mischen(uint64_t h, const std::string& s)
{
    for (unsigned char c : s)
        h = (h ^ c) * 0x100000001b3ull;
    return h;
}

[[noreturn]] void kindLauf(const std::string& modul, const FallArt& art, uint64_t seed)
{
    Umgebung u;
    u.modul = modul;
    u.seed = seed;
    u.gross = grosserLauf();
    u.zufall.seed(seed);
    // The bus writer is forked before JUCE starts any thread in this child.
    const pid_t stoerer = art.mitBus ? busStoererStarten(seed ^ 0x5bd1e995u) : -1;
    juce::ScopedJuceInitialiser_GUI juceImKind;
    {
        u.schritt("building the chain");
        SoakSpieler s(u, modul, seed);
        s.vorbereiten(48000.0, 512);
        art.lauf(u, s);
        s.ladbarPruefen();
    }
    if (stoerer > 0)
        kill(stoerer, SIGKILL);
#ifdef VYX_SOAK_LECKPRUEFUNG
    // _exit skips LeakSanitizer's check at exit, so the child runs it itself: what the case
    // built is gone by now, and anything no longer reachable leaked.
    u.schritt("checking for leaks after the case");
    if (__lsan_do_recoverable_leak_check() != 0)
        u.fehler("leaked memory (LeakSanitizer's report above)");
#endif
    _exit(0);
}

std::string speichern(const std::string& modul, const FallArt& art, uint64_t seed, const Protokoll& p)
{
    namespace fs = std::filesystem;
    const fs::path ordner = fs::path(VYX_BINARY_DIR) / "soak-fehler";
    std::error_code ec;
    fs::create_directories(ordner, ec);
    const fs::path datei = ordner / (modul + "-" + art.name + "-" + std::to_string(seed) + ".bin");
    std::ofstream aus(datei, std::ios::binary);
    aus.write(reinterpret_cast<const char*>(p.eingabe), std::min<size_t>(p.eingabeLaenge, sizeof(p.eingabe)));
    return aus ? datei.string() : std::string("(not saved)");
}
} // namespace

void Umgebung::eingabe(const void* daten, size_t groesse)
{
    if (auto* p = protokoll())
    {
        std::lock_guard<std::mutex> l(meldeSperre());
        const size_t n = std::min(groesse, sizeof(p->eingabe));
        std::memcpy(p->eingabe, daten, n);
        p->eingabeLaenge = (uint32_t) n;
    }
}

void Umgebung::schritt(const std::string& text)
{
    if (auto* p = protokoll())
    {
        std::lock_guard<std::mutex> l(meldeSperre());
        kopieren(p->schritt, sizeof(p->schritt), text);
    }
}

void Umgebung::fehler(const std::string& text)
{
    if (auto* p = protokoll())
    {
        std::lock_guard<std::mutex> l(meldeSperre());
        if (p->gemeldet.exchange(1) == 0)
            kopieren(p->fehler, sizeof(p->fehler), text);
    }
    _exit(fehlerCode);
}

bool grosserLauf()
{
#ifdef VYX_SOAK_SANITIZER
    return true;
#else
    const char* g = std::getenv("VYX_SOAK_GROSS");
    return g != nullptr && std::strcmp(g, "1") == 0;
#endif
}

uint64_t grundSeed()
{
    const char* s = std::getenv("VYX_SOAK_SEED");
    return (s != nullptr && *s != 0) ? std::strtoull(s, nullptr, 0) : 20260301ull;
}

bool leckPruefung()
{
#ifdef VYX_SOAK_LECKPRUEFUNG
    return true;
#else
    return false;
#endif
}

double hangFaktor()
{
#if defined(VYX_SOAK_SANITIZER) || defined(__SANITIZE_THREAD__)
    return 4.0;
#else
    return 1.0;
#endif
}

double hangGrenze()
{
    return 60.0 * hangFaktor();
}

std::vector<std::string> soakModule()
{
    soakModuleRegistrieren();
    const char* nur = std::getenv("VYX_SOAK_MODUL");
    std::vector<std::string> ids;
    for (const auto& d : vyxvst::modulListe())
        if (vyxvst::modulVerfuegbar(d) && (nur == nullptr || *nur == 0 || d.kennung == nur))
            ids.push_back(d.kennung);
    return ids;
}

Befund fallAusfuehren(const std::string& modul, const FallArt& art, int runde, double grenzeSekunden)
{
    // A private bus section per test process; children inherit the name.
    static const bool eigenerBus = []
    {
        return setenv("VYX_LEITERBUS_NAME", ("/vyxsoak_" + std::to_string((long) getpid())).c_str(), 1) == 0;
    }();
    (void) eigenerBus;
    Protokoll* p = protokoll();
    if (p == nullptr)
        return {false, "no shared memory for the case record"};
    const uint64_t seed = mischen(mischen(grundSeed() * 0x9E3779B97F4A7C15ull + (uint64_t) runde, modul), art.name);

    int status = 0;
    bool haengt = false;
    for (int versuch = 0; versuch < 2; ++versuch)
    {
        p->gemeldet.store(0);
        p->eingabeLaenge = 0;
        p->schritt[0] = p->fehler[0] = 0;
        std::fflush(nullptr);
        const pid_t kind = fork();
        if (kind < 0)
            return {false, "fork failed"};
        if (kind == 0)
            kindLauf(modul, art, seed);

        using Uhr = std::chrono::steady_clock;
        const auto ende = Uhr::now() + std::chrono::duration<double>(grenzeSekunden);
        while (waitpid(kind, &status, WNOHANG) != kind)
        {
            if (Uhr::now() > ende)
            {
                kill(kind, SIGKILL);
                waitpid(kind, &status, 0);
                haengt = true;
                break;
            }
            usleep(2000);
        }
        // The watchdog ends a child by SIGKILL and nothing in a case sends SIGTERM: one that
        // came from outside (a program signalling a process id that has since been reused,
        // on a machine where ids wrap at 32768) is no finding, so the case runs once more.
        if (haengt || !WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM)
            break;
    }
    if (art.mitBus)
        vyxvst::busEntfernen(vyxvst::busName());
    if (!haengt && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};

    std::string warum;
    if (haengt)
        warum = "did not finish within " + std::to_string((int) grenzeSekunden) + " s (hang)";
    else if (WIFSIGNALED(status))
        warum = std::string("crashed: ") + strsignal(WTERMSIG(status));
    else if (WEXITSTATUS(status) == fehlerCode)
        warum = p->fehler;
    else
        warum = "exited with code " + std::to_string(WEXITSTATUS(status)) + " (sanitizer report above)";
    const std::string datei = speichern(modul, art, seed, *p);
    return {false, "module " + modul + ", case " + art.name + ", round " + std::to_string(runde) + ", VYX_SOAK_SEED="
                       + std::to_string(grundSeed()) + " (case seed " + std::to_string(seed) + "), step: " + p->schritt
                       + "\n  " + warum + "\n  input saved to " + datei};
}

} // namespace vyxsoak
