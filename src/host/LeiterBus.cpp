#include "LeiterBus.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyxvst
{

namespace
{

// The section is shared with other processes: every access to a word that another
// process may write at the same time goes through these, so the compiler neither tears
// nor caches it.
inline uint32_t ladeWort(const uint32_t* p) { return __atomic_load_n(p, __ATOMIC_RELAXED); }
inline void speichereWort(uint32_t* p, uint32_t v) { __atomic_store_n(p, v, __ATOMIC_RELAXED); }

inline uint32_t* wortZeiger(BusPlatz* p, size_t byteOffset)
{
    return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(p) + byteOffset);
}
inline const uint32_t* wortZeiger(const BusPlatz* p, size_t byteOffset)
{
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const unsigned char*>(p) + byteOffset);
}

constexpr size_t bildWorte = busBildGroesse / 4;
static_assert(busBildGroesse % 4 == 0);

constexpr int64_t wiederholAbstandMs = 1000;

// One mapping per process, made on first use under a mutex; after a failure a new attempt
// is made at most about once a second.
template <typename T>
class ProzessAbbildung
{
public:
    constexpr explicit ProzessAbbildung(T* (*abbilden)()) : abbildenFn(abbilden) {}

    T* holen()
    {
        if (auto* b = abbildung.load(std::memory_order_acquire))
            return b;
        std::lock_guard<std::mutex> sperre(m);
        if (auto* b = abbildung.load(std::memory_order_acquire))
            return b;
        if (!versuchFaellig())
            return nullptr;
        letzterVersuchMs.store(jetztMs(), std::memory_order_relaxed);
        auto* b = abbildenFn();
        if (b != nullptr)
            abbildung.store(b, std::memory_order_release);
        return b;
    }

    T* echtzeit() const { return abbildung.load(std::memory_order_acquire); }

private:
    bool versuchFaellig() const
    {
        const int64_t jetzt = jetztMs();
        const int64_t letzter = letzterVersuchMs.load(std::memory_order_relaxed);
        return letzter == INT64_MIN || jetzt - letzter >= wiederholAbstandMs || jetzt < letzter;
    }

    T* (*abbildenFn)();
    std::mutex m;
    std::atomic<T*> abbildung{nullptr};
    std::atomic<int64_t> letzterVersuchMs{INT64_MIN};
};

constinit ProzessAbbildung<BusKopf> prozessBus([] { return busAbbilden(busName()); });
constinit ProzessAbbildung<SchreiberMarken> prozessMarken([] { return schreiberMarkenAbbilden(schreiberName(busName())); });

// Opens or creates the named section, grows it to groesse when smaller and maps groesse
// bytes; pruefen (re)initialises the header. Null on failure.
void* abschnittAbbilden(const std::string& name, size_t groesse, void (*pruefen)(void*))
{
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    // Serialise the size check and header initialisation between processes that open
    // the section at the same moment, so one never wipes what the other just wrote.
    flock(fd, LOCK_EX);
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (ok && st.st_size < static_cast<off_t>(groesse))
        ok = ftruncate(fd, static_cast<off_t>(groesse)) == 0;
    void* p = ok ? mmap(nullptr, groesse, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (p != MAP_FAILED)
        pruefen(p);
    flock(fd, LOCK_UN);
    close(fd);
    return p == MAP_FAILED ? nullptr : p;
}

// A header of magic, size and version leads both sections. One that does not match was
// left by another build or is fresh: start from zeros with a header of our own.
void kopfPruefen(void* abschnitt, uint32_t magie, uint32_t groesse, uint32_t version)
{
    auto* k = static_cast<uint32_t*>(abschnitt);
    if (ladeWort(&k[0]) == magie && ladeWort(&k[1]) == groesse)
        return;
    std::memset(abschnitt, 0, groesse);
    speichereWort(&k[1], groesse);
    speichereWort(&k[2], version);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    speichereWort(&k[0], magie);
}

int kanalGeklemmt(int kanal) { return kanal < 0 ? 0 : (kanal >= busKanalZahl ? busKanalZahl - 1 : kanal); }

} // namespace

std::string busName()
{
    if (const char* n = std::getenv("VYX_LEITERBUS_NAME"); n != nullptr && *n != 0)
        return n[0] == '/' ? std::string(n) : "/" + std::string(n);
    return "/vyx4daw_bus_v1_" + std::to_string(static_cast<unsigned long>(getuid()));
}

BusKopf* busAbbilden(const std::string& name)
{
    return static_cast<BusKopf*>(
        abschnittAbbilden(name, busGroesse, [](void* p) { kopfPruefen(p, busMagie, busGroesse, busVersion); }));
}

void busEntfernen(const std::string& name)
{
    shm_unlink(name.c_str());
    shm_unlink(schreiberName(name).c_str());
}

BusKopf* leiterBus() { return prozessBus.holen(); }

BusKopf* leiterBusEchtzeit() { return prozessBus.echtzeit(); }

std::string schreiberName(const std::string& busname) { return busname + "_schreiber"; }

SchreiberMarken* schreiberMarkenAbbilden(const std::string& name)
{
    return static_cast<SchreiberMarken*>(abschnittAbbilden(name, sizeof(SchreiberMarken), [](void* p) {
        kopfPruefen(p, markenMagie, sizeof(SchreiberMarken), markenVersion);
    }));
}

SchreiberMarken* schreiberMarken() { return prozessMarken.holen(); }

SchreiberMarken* schreiberMarkenEchtzeit() { return prozessMarken.echtzeit(); }

uint64_t schreiberKennung(uint32_t instanz)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(getpid())) << 32 | instanz;
}

bool kanalBeanspruchen(SchreiberMarken* marken, int kanal, uint64_t kennung, int64_t jetzt)
{
    if (marken == nullptr || kennung == 0 || kanal < 0 || kanal >= busKanalZahl)
        return false;
    SchreiberMarke& m = marken->marke[kanal];
    uint64_t besitzer = __atomic_load_n(&m.besitzer, __ATOMIC_ACQUIRE);
    if (besitzer == kennung)
    {
        __atomic_store_n(&m.herzschlagMs, jetzt, __ATOMIC_RELEASE);
        return true;
    }
    if (besitzer != 0)
    {
        int64_t herz = __atomic_load_n(&m.herzschlagMs, __ATOMIC_ACQUIRE);
        // The caller read its clock before this load: a holder that stamped in between lies
        // ahead of it by as long as the caller was held up there, on a loaded machine more
        // than busVorlaufMs. A stamp ahead by less than a heartbeat's life is such a holder;
        // one further ahead is garbage and holds nothing.
        const bool frisch = herzschlagLebt(herz, jetzt) || (jetzt > 0 && herz > jetzt && herz - jetzt < busLebensdauerMs);
        // Taking the stale heartbeat first: of several writers that saw it stale only one
        // gets it, and a holder that stamps again meanwhile keeps its channel.
        if (frisch || !__atomic_compare_exchange_n(&m.herzschlagMs, &herz, jetzt, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return false;
    }
    if (!__atomic_compare_exchange_n(&m.besitzer, &besitzer, kennung, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return false;
    __atomic_store_n(&m.herzschlagMs, jetzt, __ATOMIC_RELEASE);
    return true;
}

void kanalFreigeben(SchreiberMarken* marken, int kanal, uint64_t kennung)
{
    if (marken == nullptr || kennung == 0 || kanal < 0 || kanal >= busKanalZahl)
        return;
    // The heartbeat stays: a writer that claimed the channel meanwhile owns it.
    uint64_t erwartet = kennung;
    __atomic_compare_exchange_n(&marken->marke[kanal].besitzer, &erwartet, uint64_t {0}, false, __ATOMIC_ACQ_REL,
                                __ATOMIC_ACQUIRE);
}

uint64_t kanalBesitzer(const SchreiberMarken* marken, int kanal)
{
    if (marken == nullptr || kanal < 0 || kanal >= busKanalZahl)
        return 0;
    return __atomic_load_n(&marken->marke[kanal].besitzer, __ATOMIC_ACQUIRE);
}

int64_t jetztMs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    const int64_t ns = static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    return ns / 1000000LL;
}

BusPlatz* busPlatz(BusKopf* kopf, int kanal)
{
    return kopf == nullptr ? nullptr : &busBereich(kopf)->platz[kanalGeklemmt(kanal)];
}

const BusPlatz* busPlatz(const BusKopf* kopf, int kanal)
{
    return kopf == nullptr ? nullptr
                           : &reinterpret_cast<const BusBereich*>(kopf)->platz[kanalGeklemmt(kanal)];
}

void busSchreiben(BusPlatz* ziel, const BusPlatz* quelle)
{
    uint32_t* seq = &ziel->sequenz;
    // An odd counter was left by a writer that died mid-copy (one writer per slot, so no
    // other is copying now): keep it odd and end one above it, or every later write would
    // run on an even counter and leave an odd one, readers taking torn copies and no whole one.
    const uint32_t s = ladeWort(seq) | 1u;
    speichereWort(seq, s);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    const uint32_t g = ladeWort(&ziel->generation);
    uint32_t* z = wortZeiger(ziel, busBildAnfang);
    const uint32_t* q = wortZeiger(quelle, busBildAnfang);
    for (size_t i = 0; i < bildWorte; ++i)
        speichereWort(z + i, q[i]);
    speichereWort(&ziel->generation, g + 1);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    speichereWort(seq, s + 1);
}

bool busLesen(const BusPlatz* quelle, BusPlatz* ziel, uint32_t* sequenzAus)
{
    const uint32_t* q = wortZeiger(quelle, busBildAnfang);
    uint32_t* z = wortZeiger(ziel, busBildAnfang);
    for (int versuch = 0; versuch < busLeseVersuche; ++versuch)
    {
        const uint32_t s = __atomic_load_n(&quelle->sequenz, __ATOMIC_ACQUIRE);
        if ((s & 1u) != 0)
            continue;
        for (size_t i = 0; i < bildWorte; ++i)
            z[i] = ladeWort(q + i);
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        if (ladeWort(&quelle->sequenz) == s)
        {
            if (sequenzAus != nullptr)
                *sequenzAus = s;
            return true;
        }
    }
    return false;
}

uint32_t sequenzLesen(const BusPlatz* platz) { return __atomic_load_n(&platz->sequenz, __ATOMIC_ACQUIRE); }

int64_t herzschlagLesen(const BusPlatz* platz) { return __atomic_load_n(&platz->herzschlagMs, __ATOMIC_RELAXED); }

void herzschlagSetzen(BusPlatz* platz, int64_t ms) { __atomic_store_n(&platz->herzschlagMs, ms, __ATOMIC_RELAXED); }

int32_t abschnittZahlLesen(const BusPlatz* platz)
{
    return __atomic_load_n(&platz->abschnittZahl, __ATOMIC_RELAXED);
}

int oktaveLesen(const BusKopf* kopf, int kanal)
{
    if (kopf == nullptr || kanal < 0 || kanal >= busKanalZahl)
        return 0;
    const int o = __atomic_load_n(&kopf->oktave[kanal], __ATOMIC_RELAXED);
    return (o >= -3 && o <= 3) ? o : 0;
}

void oktaveSetzen(BusKopf* kopf, int kanal, int oktave)
{
    if (kopf == nullptr || kanal < 0 || kanal >= busKanalZahl)
        return;
    const int o = oktave < -3 ? -3 : (oktave > 3 ? 3 : oktave);
    __atomic_store_n(&kopf->oktave[kanal], static_cast<int8_t>(o), __ATOMIC_RELAXED);
}

bool herzschlagLebt(int64_t herz, int64_t jetzt)
{
    // 0 marks a left slot, a negative stamp or clock is garbage; with both above 0 their
    // difference cannot overflow, whatever was written.
    if (herz <= 0 || jetzt <= 0)
        return false;
    const int64_t alter = jetzt - herz;
    return alter >= -busVorlaufMs && alter < busLebensdauerMs;
}

namespace
{
bool lebtBei(int64_t herz, int32_t abschnittZahl, int64_t jetzt)
{
    return herzschlagLebt(herz, jetzt) && abschnittZahl >= 0;
}
} // namespace

bool leiterLebt(const BusPlatz* platz, int64_t jetzt)
{
    if (platz == nullptr)
        return false;
    return lebtBei(herzschlagLesen(platz), abschnittZahlLesen(platz), jetzt);
}

bool leiterLebt(const BusPlatz* platz)
{
    if (platz == nullptr)
        return false;
    // Acquire keeps the clock read below from moving ahead of the heartbeat read.
    const int64_t herz = __atomic_load_n(&platz->herzschlagMs, __ATOMIC_ACQUIRE);
    return lebtBei(herz, abschnittZahlLesen(platz), jetztMs());
}

int abschnittZahlVon(const BusPlatz& kopie)
{
    const int32_t n = kopie.abschnittZahl;
    return n < 0 ? 0 : (n > busAbschnittMax ? busAbschnittMax : n);
}

double a4Von(const BusPlatz& kopie)
{
    const double a = kopie.a4Hz;
    return (std::isfinite(a) && a > 100.0) ? a : busStandardA4;
}

int grundtonVon(const BusAbschnitt& a)
{
    return a.grundton < 0 ? 0 : (a.grundton > 11 ? 11 : a.grundton);
}

bool abschnittBrauchbar(const BusAbschnitt& a)
{
    if (a.stufenZahl < 1 || a.stufenZahl > busStufenMax)
        return false;
    if (a.akkordZahl < 0 || a.akkordZahl > busAkkordMax)
        return false;
    // Written so that NaN fails every test.
    const float p = a.periodeCent;
    if (!(p >= busPeriodeMinCent && p <= busPeriodeMaxCent))
        return false;
    for (int i = 0; i < a.stufenZahl; ++i)
        if (!(std::fabs(a.stufenCent[i]) < p))
            return false;
    return true;
}

int akkordNotenVon(const BusAbschnitt& a, uint8_t noten[busAkkordMax])
{
    const int n = a.akkordZahl < 0 ? 0 : (a.akkordZahl > busAkkordMax ? busAkkordMax : a.akkordZahl);
    bool stufenForm = n >= 1 && n <= 4;
    for (int i = 0; stufenForm && i < n; ++i)
        stufenForm = (a.akkordNoten[4 + i] & 0x80) != 0;
    const int wurzel = grundtonVon(a) + 60;
    for (int i = 0; i < n; ++i)
    {
        int ton = stufenForm ? wurzel + (a.akkordNoten[4 + i] & 0x7F) : (a.akkordNoten[i] & 0x7F);
        noten[i] = static_cast<uint8_t>(ton > 127 ? 127 : ton);
    }
    return n;
}

int abschnittIndexBei(const BusPlatz& kopie, double x, double kettenVerzug)
{
    const int n = abschnittZahlVon(kopie);
    const double verzug = (std::isfinite(kettenVerzug) && kettenVerzug > 0.0) ? kettenVerzug : 0.0;
    int gefunden = -1;
    for (int i = 0; i < n; ++i)
    {
        const double start = kopie.abschnitte[i].beginn + (i > 0 ? verzug : 0.0);
        if (start <= x + 1e-9) // NaN starts never qualify
            gefunden = i;
    }
    return gefunden;
}

const BusAbschnitt& abschnittBei(const BusPlatz& kopie, double x, double kettenVerzug)
{
    const int i = abschnittIndexBei(kopie, x, kettenVerzug);
    return i < 0 ? kopie.basis : kopie.abschnitte[i];
}

uint64_t Kettenwort::packen() const
{
    const int m = static_cast<int>(modus);
    if (m < 1 || m > 3)
        return 0;
    uint64_t w = (uint64_t{0x4B} << 56) | (uint64_t{1} << 52) | (static_cast<uint64_t>(m) << 48);
    for (int i = 0; i < ebenenZahl; ++i)
        w |= static_cast<uint64_t>(versatz[i]) << (8 * i);
    return w;
}

Kettenwort Kettenwort::entpacken(uint64_t wort)
{
    Kettenwort k;
    const uint64_t m = (wort >> 48) & 0xF;
    if ((wort >> 56) != 0x4B || ((wort >> 52) & 0xF) != 1 || m < 1 || m > 3)
        return k;
    k.modus = static_cast<KettenModus>(m);
    for (int i = 0; i < ebenenZahl; ++i)
        k.versatz[i] = static_cast<uint8_t>((wort >> (8 * i)) & 0xFF);
    return k;
}

uint64_t kettenBitsVon(const BusAbschnitt& basis)
{
    uint64_t w = 0;
    std::memcpy(&w, &basis.beginn, sizeof w);
    return w;
}

void kettenBitsSetzen(BusAbschnitt& basis, uint64_t wort) { std::memcpy(&basis.beginn, &wort, sizeof wort); }

double kettenVerzug(const Kettenwort& wort, int ebene, int position, int anzahl)
{
    switch (wort.modus)
    {
    case KettenModus::ebenen:
    {
        const int e = (ebene >= 0 && ebene < ebenenZahl) ? ebene : static_cast<int>(Ebene::mel);
        return wort.versatz[e] * 0.25;
    }
    case KettenModus::aufwaerts:
    case KettenModus::abwaerts:
    {
        if (anzahl < 2)
            return 0.0;
        const int p = position < 0 ? 0 : (position > anzahl - 1 ? anzahl - 1 : position);
        const int q = wort.modus == KettenModus::aufwaerts ? p : anzahl - 1 - p;
        return static_cast<double>(std::lround(wort.versatz[0] * static_cast<double>(q) / (anzahl - 1))) * 0.25;
    }
    default:
        return 0.0;
    }
}

} // namespace vyxvst
