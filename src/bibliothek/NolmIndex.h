#pragma once
// The sample index: index.bin (a 32-byte head and one 404-byte record per analysed file),
// meta.json (paths, walked folders) and stat.json (sizes, times, broken files) in one
// folder. `Index::laden` maps index.bin read-only, checks it against meta.json and sorts
// the records into the 11 sample categories; the queries live in NolmAbfrage.cpp.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace juce
{
class MemoryMappedFile;
}

namespace nolm
{

// Record layout (byte offsets) as the analysis writes it.
enum Feld : int
{
    O_HIST = 0, O_GROB = 240, O_F0 = 336, O_STAB = 340, O_LAGE = 344, O_DAUER = 348, O_TEMPO = 352,
    O_PEGEL = 356, O_SPITZE = 360, O_STIMM = 364, O_DICHTE = 368, O_KLASSE = 372, O_FLAGS = 373,
    O_NKEY = 374, O_NMODE = 375, O_POST = 376, O_TON = 400, O_TMODUS = 401, O_TKONF = 402, O_TQUELLE = 403
};
enum Flagge : uint8_t
{
    F_BASS = 1, F_DRUM = 2, F_PAD = 4, F_VOX = 8, F_ONE = 16, F_LOOP = 32, F_NAMEBPM = 64, F_STUMM = 128
};
enum Quelle : uint8_t { Q_NONE = 0, Q_AUDIO = 1, Q_NAME = 2, Q_F0 = 3 };

constexpr int kopfGroesse = 32;
constexpr int satzGroesseV2 = 404;
constexpr int satzGroesseV1 = 376;

// The sample categories; 3, 9 and 10 are rhythmic, the others tonal.
enum Art : int
{
    bass = 0, flaeche, loop, schlag, stimme, einzelton, frei, acapella, schnipsel, drumloop, hit, artZahl
};

// One file while the index is built.
struct Eintrag
{
    std::string pfad;
    int64_t groesse = 0;
    int64_t mtime = 0;
    std::vector<uint8_t> satz; // 404 bytes or empty
    bool defekt = false;
};

// One candidate of a query: record, score 0..1, transposition in cents.
struct Treffer
{
    int32_t nr = 0;
    float wert = 0.0f;
    float verschiebung = 0.0f;
};

// The scale a tonal query fits to: root in semitones, period and steps in cents.
struct Skala
{
    double grundton = 0.0;
    double periodeCent = 1200.0;
    std::vector<double> stufenCent;
};

struct AuswahlOptionen
{
    double fremdAbzug = 0.5;
    double maxVerschiebung = 1.0;
    double tempoToleranz = 4.0;
    int32_t namensGewicht = 1;
    int32_t auchOhneTonart = 0;
};

class Index
{
public:
    std::shared_ptr<juce::MemoryMappedFile> karte;
    const uint8_t* daten = nullptr;
    uint32_t anzahl = 0;
    int version = 2;
    int satzGroesse = satzGroesseV2;
    uint32_t stempel = 0;
    double tonartSchwelle = 0.61;
    std::vector<std::string> pool;
    std::string pfadZeichen;
    std::vector<uint32_t> pfadAnfang;
    std::vector<uint8_t> merkmale;
    std::vector<uint8_t> tonartGueltig;
    std::vector<uint8_t> tonartQuelle;
    std::array<std::vector<int>, artZahl> listen;

    // Loads the index in ordner; null with fehler set to the reason on failure. Records of
    // .ogg files are excluded when oggLesbar is false; abbruch (may be null) stops the path read.
    static std::shared_ptr<Index> laden(const std::string& ordner, bool oggLesbar, std::string& fehler,
                                        const std::atomic<bool>* abbruch = nullptr);
    // Writes stat.json, meta.json and index.bin into ordner (created when missing) under an
    // exclusive lock of the folder; false with fehler set on failure.
    static bool schreiben(const std::string& ordner, const std::vector<Eintrag>& eintraege,
                          const std::vector<std::string>& pool, double sekunden, std::string& fehler);
    // The previous run's entries for reuse: records first, then broken files; false (aus
    // empty) when anything is missing or does not fit. A version-1 index gives no records.
    static bool vorigeLesen(const std::string& ordner, std::vector<Eintrag>& aus);

    // First byte of record nr (0 <= nr < anzahl).
    const uint8_t* satz(int nr) const { return daten + kopfGroesse + size_t(nr) * size_t(satzGroesse); }
    // Path of record nr.
    std::string_view pfad(int nr) const
    {
        return std::string_view(pfadZeichen).substr(pfadAnfang[size_t(nr)], pfadAnfang[size_t(nr) + 1] - pfadAnfang[size_t(nr)]);
    }
    // A float field of record nr; ersatz when it is not finite (a broken record must not
    // reach a sort or a comparison as NaN).
    float feld(int nr, int offset, float ersatz) const;
    // A byte field of record nr.
    uint8_t byte(int nr, int offset) const { return satz(nr)[offset]; }

    // Record number of the path, or -1; the map is built once on first use.
    int findePfad(std::string_view pfad) const;
    // Key of record nr: root 0..11 or -1, mode 0/1/2, whether it may be used.
    void tonart(int nr, bool& gueltig, int& grundton, int& modus) const;
    // At most 64 candidates of category art, best first.
    std::vector<Treffer> auswahl(int art, const Skala* skala, double tempo, const AuswahlOptionen& optionen) const;
    // Transposition in cents that fits record nr, read as category art, to the scale.
    bool einpassen(int nr, int art, const Skala& skala, double& verschiebung) const;

private:
    mutable std::mutex pfadSperre;
    mutable std::atomic<bool> pfadKarteFertig{ false };
    mutable std::unordered_map<std::string_view, int> pfadKarte;
};

bool istSchlagArt(int art);
// Label shown on pages; "?" out of range.
std::string artName(int art);
// Key used in state texts and commands; "?" out of range.
std::string artSchluessel(int art);
// The category of a key, or -1.
int artAusSchluessel(const std::string& schluessel);
// Whether the path contains one of the words as a word (lower-cased, delimited).
bool enthaeltWort(std::string_view pfad, const std::vector<std::string>& woerter);

} // namespace nolm
