#pragma once
// The index builder: one run on its own thread walks the sample folders, keeps the records
// of files unchanged since the previous index, analyses the others on up to `threads`
// workers (each with its own analyser) and writes the index, in between every 480 s and
// at the end. Phase and counters are atomics the owner may read at any time.
#include "NolmIndex.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace nolm
{

// Turns one audio file into its 404-byte record; one per worker thread, used only there.
class Analysator
{
public:
    virtual ~Analysator() = default;
    // False with the reason when the analyser could not be built.
    virtual bool bereit(std::string& fehler) const = 0;
    // The record of the file at pfad; false with the reason on failure.
    virtual bool datei(const std::string& pfad, std::vector<uint8_t>& satz, std::string& fehler) = 0;
};

// Makes a worker's analyser; abbruch is the run's stop flag, for the analyser to watch.
using AnalysatorFabrik = std::function<std::unique_ptr<Analysator>(const std::atomic<bool>& abbruch)>;

struct DateiStatus
{
    int art = 0; // 1 folder, 2 anything else
    int64_t groesse = 0;
    int64_t mtime = 0; // nanoseconds since 1970
};

// Canonical absolute path with '/' separators; "" on failure or beyond 4095 bytes.
std::string echterPfad(const std::string& pfad);
// Kind, size and modification time following links; none on failure.
std::optional<DateiStatus> dateiStatus(const std::string& pfad);
// The extensions the builder analyses: wav aif aiff flac mp3 ogg (any case).
bool hatAnalyseEndung(const std::string& name);
// Folder scanning is available on this platform.
bool scanVerfuegbar();

class Scanner
{
public:
    enum Phase : int { leerlauf = 0, suchen, analysieren, schreiben, fertig, gestoppt, gescheitert };

    explicit Scanner(AnalysatorFabrik fabrik);
    // Stops a run and joins its thread.
    ~Scanner();

    // Starts a run; false (fertig dropped) while one is active. nolmOrdner is a second
    // folder whose previous index is reused when indexOrdner has none ("" for none).
    bool starten(const std::vector<std::string>& ordner, const std::string& indexOrdner,
                 const std::string& nolmOrdner, int threads, std::function<void()> fertig);
    // Asks the run to stop and joins it; phase and counters stay as the run left them.
    void anhalten();

    int phase() const { return phase_.load(); }
    int gefunden() const { return gefunden_.load(); }
    int erledigt() const { return erledigt_.load(); }
    int analysiert() const { return analysiert_.load(); }
    int defekt() const { return defekt_.load(); }
    int sekunden() const { return sekunden_.load(); }
    bool laeuft() const { return laeuft_.load(); }
    // The last error of the run; "" when the run went well.
    std::string fehler() const;

    // Seconds between intermediate writes while workers run.
    double zwischenIntervall = 480.0;

private:
    struct Lauf;
    void lauf(const std::vector<std::string>& ordner, const std::string& indexOrdner, const std::string& nolmOrdner,
              int threads);
    void ordnerDurchlaufen(Lauf& l, const std::string& ordner);
    void arbeiter(Lauf& l);
    bool indexSchreiben(Lauf& l);
    void fehlerSetzen(const std::string& text);

    AnalysatorFabrik fabrik;
    std::thread faden;
    std::atomic<bool> abbruch{ false };
    std::atomic<bool> laeuft_{ false };
    std::function<void()> fertig_;
    std::atomic<int> phase_{ 0 };
    std::atomic<int> gefunden_{ 0 }, erledigt_{ 0 }, analysiert_{ 0 }, defekt_{ 0 }, sekunden_{ 0 };
    mutable std::mutex sperre;
    std::string fehler_;
};

} // namespace nolm
