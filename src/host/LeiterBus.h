#pragma once
// Leader bus: one shared-memory section through which a leader (quib tessick) publishes
// its harmony to every follower of the user's session. Four channel slots, each guarded
// by a sequence counter (seqlock); liveness is a heartbeat on the system-wide monotonic
// millisecond clock. No lock between processes.
//
// Everything a follower takes from the bus is outside input: use the reading helpers
// below (they clamp and bounds-check) instead of the raw fields.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vyxvst
{

constexpr uint32_t busMagie = 0x56595842u;        // 'VYXB'
constexpr uint32_t busGroesse = 83312u;
constexpr uint32_t busVersion = 1u;
constexpr int busKanalZahl = 4;                    // channels A..D
constexpr int busAbschnittMax = 64;
constexpr int busStufenMax = 72;
constexpr int busAkkordMax = 8;
constexpr int64_t busLebensdauerMs = 1500;          // a heartbeat this old is dead
constexpr int64_t busVorlaufMs = 2;                 // a heartbeat this far ahead is still alive
// Periods a follower accepts: from the smallest equal step of non-octave tunings (about
// 35 cents) with room below, up to ten octaves, the whole MIDI range.
constexpr float busPeriodeMinCent = 10.0f;
constexpr float busPeriodeMaxCent = 12000.0f;
constexpr int busLeseVersuche = 4;
constexpr double busStandardA4 = 440.0;

// One harmony section (320 bytes).
struct BusAbschnitt
{
    double beginn;                       // quarter notes; in basis: Kettenwort bits or 0.0
    int32_t grundton;                    // pitch class 0..11
    int32_t stufenZahl;                  // 1..72
    float periodeCent;                   // 1200 = octave
    float stufenCent[busStufenMax];      // cents above the root; unused entries 0
    int32_t akkordZahl;                  // 0..8
    uint8_t akkordNoten[busAkkordMax];   // MIDI notes; bytes 4..7 may hold the step form
};

// One channel slot (20824 bytes). Bytes 4..end are the image copied under the seqlock.
struct BusPlatz
{
    uint32_t sequenz;                    // odd while a writer copies
    uint32_t generation;                 // counts publications
    int64_t herzschlagMs;                // jetztMs of the leader's last block; 0 = left
    float a4Hz;
    int32_t abschnittZahl;               // 0..64; negative = unusable
    BusAbschnitt basis;                  // in force before the first entry
    BusAbschnitt abschnitte[busAbschnittMax];
};

// Section header (16 bytes).
struct BusKopf
{
    uint32_t magie;
    uint32_t groesse;
    uint32_t version;
    int8_t oktave[busKanalZahl];         // -3..3; anything else reads as 0
};

// The whole section (83312 bytes).
struct BusBereich
{
    BusKopf kopf;
    BusPlatz platz[busKanalZahl];
};

constexpr size_t busBildAnfang = 4;                               // image = bytes 4..20823
constexpr size_t busBildGroesse = sizeof(BusPlatz) - busBildAnfang; // 20820

static_assert(sizeof(BusAbschnitt) == 320);
static_assert(offsetof(BusAbschnitt, beginn) == 0);
static_assert(offsetof(BusAbschnitt, grundton) == 8);
static_assert(offsetof(BusAbschnitt, stufenZahl) == 12);
static_assert(offsetof(BusAbschnitt, periodeCent) == 16);
static_assert(offsetof(BusAbschnitt, stufenCent) == 20);
static_assert(offsetof(BusAbschnitt, akkordZahl) == 308);
static_assert(offsetof(BusAbschnitt, akkordNoten) == 312);
static_assert(sizeof(BusPlatz) == 20824);
static_assert(offsetof(BusPlatz, sequenz) == 0);
static_assert(offsetof(BusPlatz, generation) == 4);
static_assert(offsetof(BusPlatz, herzschlagMs) == 8);
static_assert(offsetof(BusPlatz, a4Hz) == 16);
static_assert(offsetof(BusPlatz, abschnittZahl) == 20);
static_assert(offsetof(BusPlatz, basis) == 24);
static_assert(offsetof(BusPlatz, abschnitte) == 344);
static_assert(sizeof(BusKopf) == 16);
static_assert(offsetof(BusKopf, magie) == 0);
static_assert(offsetof(BusKopf, groesse) == 4);
static_assert(offsetof(BusKopf, version) == 8);
static_assert(offsetof(BusKopf, oktave) == 12);
static_assert(sizeof(BusBereich) == busGroesse);
static_assert(offsetof(BusBereich, platz) == 16);
static_assert(busBildGroesse == 20820);

// ---- mapping and clock -------------------------------------------------------------

// Name of the process's section: "/vyx4daw_bus_v1_<uid>", or the value of the
// environment variable VYX_LEITERBUS_NAME (tests and tools use it to stay off a real
// session's bus). Read once, at the first mapping.
std::string busName();

// The process's mapping (header first, four slots follow), or null. Creates or opens
// the section on first use and keeps it for the life of the process. After a failure
// a new attempt is made at most about once a second; a failure is never remembered
// beyond that. Blocks briefly on a process-wide mutex: message thread and workers.
BusKopf* leiterBus();

// The same for the audio thread: the mapping once another thread has made it, else
// null. Only an atomic load: it never maps (see BusAnbindung for who does).
BusKopf* leiterBusEchtzeit();

// Maps a named section of its own (not cached, never unmapped). Creates it 0600 when
// missing, grows it only when smaller than the layout and re-initialises a header that
// does not match. For tools and tests; null on failure.
BusKopf* busAbbilden(const std::string& name);

// Removes a named section and the writer marks beside it (tools and tests only).
void busEntfernen(const std::string& name);

// Milliseconds on CLOCK_MONOTONIC: the same clock in every process of the machine.
int64_t jetztMs();

inline BusBereich* busBereich(BusKopf* kopf) { return reinterpret_cast<BusBereich*>(kopf); }
// Slot of channel k (clamped to 0..3); null when kopf is null.
BusPlatz* busPlatz(BusKopf* kopf, int kanal);
const BusPlatz* busPlatz(const BusKopf* kopf, int kanal);

// ---- seqlock -----------------------------------------------------------------------

// Publishes the image of quelle (its sequenz and generation are ignored) into the
// mapped slot ziel; counts the slot's generation. One writer per slot.
void busSchreiben(BusPlatz* ziel, const BusPlatz* quelle);

// Copies a consistent image of the mapped slot quelle into ziel (bytes 4..end; ziel's
// sequenz is left alone) in at most four attempts and reports the accepted counter.
// False: every attempt met a writer; ziel may be torn and must not be used.
// Allocation-free, never blocks.
bool busLesen(const BusPlatz* quelle, BusPlatz* ziel, uint32_t* sequenzAus);

// Direct (unsynchronised, but atomic per field) access outside the seqlock.
uint32_t sequenzLesen(const BusPlatz* platz);
int64_t herzschlagLesen(const BusPlatz* platz);
void herzschlagSetzen(BusPlatz* platz, int64_t ms);
int32_t abschnittZahlLesen(const BusPlatz* platz);
int oktaveLesen(const BusKopf* kopf, int kanal);         // -3..3, else 0
void oktaveSetzen(BusKopf* kopf, int kanal, int oktave); // clamped to -3..3

// ---- writer marks ------------------------------------------------------------------

// One writer per slot: a leader claims its channel before it writes the slot. The marks
// live in a small section of their own beside the bus (the bus name + "_schreiber"), so
// the bus bytes that followers and older builds read keep their layout exactly.
struct SchreiberMarke
{
    uint64_t besitzer;                   // process id << 32 | instance; 0 = free
    int64_t herzschlagMs;                // the holder's jetztMs, stamped every block
};

struct SchreiberMarken
{
    uint32_t magie;                      // 'VYXS'
    uint32_t groesse;                    // 80
    uint32_t version;                    // 1
    uint32_t frei;
    SchreiberMarke marke[busKanalZahl];
};

constexpr uint32_t markenMagie = 0x56595853u;   // 'VYXS'
constexpr uint32_t markenVersion = 1u;
static_assert(sizeof(SchreiberMarke) == 16);
static_assert(sizeof(SchreiberMarken) == 80);
static_assert(offsetof(SchreiberMarken, marke) == 16);

// Name of the marks beside the section called busname.
std::string schreiberName(const std::string& busname);

// The process's marks beside busName(), or null; mapped once and kept like leiterBus(),
// with the same spacing of new attempts after a failure. Message thread and workers.
SchreiberMarken* schreiberMarken();
// The same for the audio thread: only an atomic load, never maps.
SchreiberMarken* schreiberMarkenEchtzeit();
// Maps the marks of its own at name (tests and tools); null on failure.
SchreiberMarken* schreiberMarkenAbbilden(const std::string& name);

// The mark of one writer: this process's id in the high half, instanz in the low half.
uint64_t schreiberKennung(uint32_t instanz);

// Claims channel kanal for the writer kennung, or keeps it: true while kennung holds it,
// and then the holder's heartbeat is stamped with jetzt. A channel held by another writer
// is taken over only when that holder's heartbeat is stale (as old as a dead leader's, or
// further ahead than a live one's). Lock-free: the audio thread calls it every block.
bool kanalBeanspruchen(SchreiberMarken* marken, int kanal, uint64_t kennung, int64_t jetzt);
// Gives the channel up when kennung holds it; anyone else's claim stays.
void kanalFreigeben(SchreiberMarken* marken, int kanal, uint64_t kennung);
// The current holder of the channel (0: free or no marks).
uint64_t kanalBesitzer(const SchreiberMarken* marken, int kanal);

// ---- reading rules -------------------------------------------------------------------

// Whether a heartbeat taken from the bus is a live leader's at the clock reading jetzt: set
// (above 0), at most busVorlaufMs ahead of jetzt and younger than busLebensdauerMs. Any
// 64-bit value is safe here (another process may have written it); every liveness test of
// a heartbeat goes through this, never through its own subtraction.
bool herzschlagLebt(int64_t herz, int64_t jetzt);

// Alive: heartbeat set, -2 <= jetzt - herzschlag < 1500 and abschnittZahl >= 0, both read
// directly from the mapped slot. The two milliseconds ahead cover a leader that stamps
// between the caller's clock read and this heartbeat read.
bool leiterLebt(const BusPlatz* platz, int64_t jetzt);
// The same on the clock read after the heartbeat, so a fresh stamp never lies ahead of
// it: what followers call.
bool leiterLebt(const BusPlatz* platz);

// A slot value (a copy from busLesen) in the form a follower may use.
int abschnittZahlVon(const BusPlatz& kopie);                 // clamped to 0..64
double a4Von(const BusPlatz& kopie);                         // > 100 and finite, else 440
int grundtonVon(const BusAbschnitt& a);                      // clamped to 0..11
// A section is usable when stufenZahl is 1..72, akkordZahl 0..8, the period lies in
// busPeriodeMinCent..busPeriodeMaxCent and every valid step is finite and less than one
// period away from the root. Steps need not ascend: the leader's table rows keep their
// own order, with repeated and below-root steps. A follower applies no other section.
bool abschnittBrauchbar(const BusAbschnitt& a);
// Chord tones as MIDI notes (0..127) into noten; returns their number 0..8.
int akkordNotenVon(const BusAbschnitt& a, uint8_t noten[busAkkordMax]);

// Section in force at host position x (quarter notes): index into abschnitte, or -1
// for basis. Entries after the first start later by kettenVerzug when that is > 0.
int abschnittIndexBei(const BusPlatz& kopie, double x, double kettenVerzug);
const BusAbschnitt& abschnittBei(const BusPlatz& kopie, double x, double kettenVerzug);

// ---- chain word --------------------------------------------------------------------

enum class KettenModus : int { aus = 0, ebenen = 1, aufwaerts = 2, abwaerts = 3 };

enum Ebene : int { bass = 0, harm = 1, mel = 2, rhy = 3, tex = 4, fx = 5 };
constexpr int ebenenZahl = 6;

struct Kettenwort
{
    KettenModus modus = KettenModus::aus;
    uint8_t versatz[ebenenZahl] = {};   // quarter beats (0.25 quarter notes) per layer

    bool gueltig() const { return modus != KettenModus::aus; }
    uint64_t packen() const;            // 0 when not valid
    static Kettenwort entpacken(uint64_t wort); // modus aus unless 0x4B / version 1 / mode 1..3
};

uint64_t kettenBitsVon(const BusAbschnitt& basis);   // first 8 bytes as u64
void kettenBitsSetzen(BusAbschnitt& basis, uint64_t wort);

// Chain delay in quarter notes of a follower. ebene: the layer handed over by the host
// when it lies in 0..5, otherwise the layer of the follower's catalogue row; position/anzahl:
// the follower's place in the host's chain.
double kettenVerzug(const Kettenwort& wort, int ebene, int position, int anzahl);

} // namespace vyxvst
