#pragma once
// Background scanner of sample folders: a fixed number of slots, each with a folder, the
// sorted audio files found below it and a selection. One worker thread per scanner walks
// the folders; it only stores results and wakes the owner, who collects them (`abholen`)
// on a thread of its choosing. Every request carries its slot's generation, so a newer
// request or a clear makes an older walk stop and its result vanish.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vyxbib
{

class SampleOrdner
{
public:
    // Status of one slot as the owner shows it.
    struct Stand
    {
        int32_t nummer = 0;   // 1-based selected position, 0 = none
        int32_t anzahl = 0;
        bool sucht = false;
        bool begrenzt = false; // the walk stopped at a limit
        std::string name;      // stem of the selected file
        std::string dateiname;
        std::string ordnerName;
        std::string ordner;
        std::string pfad;
    };

    struct Fach
    {
        std::string ordner;
        std::string aktuell;
        std::vector<std::string> dateien;
        int32_t index = -1;
        bool sucht = false;
        bool begrenzt = false;
    };

    using DateiRueckruf = std::function<void(int32_t, const std::string&)>;
    using StandRueckruf = std::function<void(int32_t, const Stand&)>;
    using WeckRueckruf = std::function<void()>;

    static constexpr int maxFaecher = 32;
    static constexpr size_t maxDateien = 500000;
    static constexpr size_t maxEintraege = 6000000;
    // Field separator of page commands.
    static constexpr char feldTrenner = '\x1f';

    // faecher is clamped to 1..32; starts the worker (throws std::system_error when it cannot).
    SampleOrdner(int faecher, DateiRueckruf datei, StandRueckruf stand, WeckRueckruf wecken, bool strikt);
    // Stops the running walk within one entry and joins the worker; no callback.
    ~SampleOrdner();
    SampleOrdner(const SampleOrdner&) = delete;
    SampleOrdner& operator=(const SampleOrdner&) = delete;

    // Queues a walk of ordner for the slot, selecting wunsch afterwards when it is found.
    // A folder or wish containing TAB, LF or 0x1F is refused: it could not be saved or sent.
    void ordnerSetzen(int fach, const std::string& ordner, const std::string& wunsch, bool melden);
    // Cancels any walk of the slot, empties it and reports its status.
    void leeren(int fach);
    // Delivers every stored result through the callbacks, on the calling thread.
    void abholen();
    // Snapshot of a slot; the empty status for a slot out of range.
    Stand stand(int fach) const;
    // Reports the slot's status through the status callback.
    void standMelden(int fach);
    // Whether the slot has a folder.
    bool hatOrdner(int fach) const;
    // Whether finished walks wait to be collected with abholen().
    bool hatFertige() const;
    // Marks pfad as the slot's selection (its list position, -1 when not listed) without
    // delivering it, then reports the status; nothing for a slot without a folder.
    void markieren(int fach, const std::string& pfad);
    // One page command: "sync", "scan", "step", "rand" or "go", fields split by 0x1F.
    void befehl(const std::string& text);
    // Folder TAB file LF per slot; "" when no slot has a folder.
    std::string zustand() const;
    // Restores folders and files from a state text.
    void zustandSetzen(const std::string& text, bool melden);

    // Number of slots.
    int faecherZahl() const { return zahl; }

    // A path the state text and the command protocol can carry (no TAB, LF or 0x1F).
    static bool pfadTragbar(const std::string& pfad);

private:
    struct Anfrage
    {
        int32_t fach;
        int32_t generation;
        std::string ordner;
        std::string wunsch;
        bool melden;
    };
    struct Fertig
    {
        int32_t fach;
        bool melden;
    };

    void arbeiterLauf();
    std::vector<std::string> ordnerLesen(const std::string& ordner, int fach, int32_t generation, bool& begrenzt);
    void auswahlMelden(int fach);
    bool gueltig(int fach) const { return fach >= 0 && fach < zahl; }
    Stand standGesperrt(int fach) const;

    int zahl;
    DateiRueckruf dateiRueckruf;
    StandRueckruf standRueckruf;
    WeckRueckruf weckRueckruf;
    bool strikt;
    mutable std::mutex sperre;
    std::condition_variable signal;
    bool halt = false;
    std::vector<Anfrage> anfragen;
    std::vector<Fertig> fertige;
    std::unique_ptr<std::atomic<int32_t>[]> generationen;
    std::vector<Fach> faecher;
    std::thread arbeiter;
};

// Sort order of the scanner's lists: bytes compared unsigned after folding A-Z to a-z.
bool pfadVorher(const std::string& a, const std::string& b);

} // namespace vyxbib
