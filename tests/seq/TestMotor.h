/*
 * Fakes a sequencer motor behind the SeqMotor interface and records what it is told in a MotorLog
 * the tests can read and steer. Messages are logged first; a few names then act: some call the bus
 * or editor callback straight away, others queue events stamped with a motor position. laufeBis
 * moves that position forward, and nimmEreignisse hands the queued events over. The log is held by
 * shared_ptr, so it outlives the motor, and motors built from one testProfil write to the same
 * log.
 */
#pragma once
// A small C++ motor for the sequencer frame's tests: a note on every beat of the clock
// it is given (note-off half a beat later), and a log of every call the worker makes.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "seq/SeqMotor.h"
#include "seq/SeqProfil.h"

namespace vyxtest
{

struct MotorNachricht
{
    std::string name;
    std::vector<std::string> worte;
    int64_t stand = 0;   // the motor's position when the message came
};

// Shared between the test thread and the motor on the worker.
struct MotorLog
{
    // Guards the vectors and the two strings below. The atomics are read and written without it,
    // so a test can flip them while the worker is inside a call.
    std::mutex mutex;
    std::vector<MotorNachricht> nachrichten;
    std::vector<std::pair<std::string, double>> parameter;
    std::vector<std::string> zustaende;
    // Valid JSON from the start, so a save before any restore has something to return.
    // setzeZustand replaces it, and zustand() then gives back the last restored text.
    std::string zustand = "{\"v\":1,\"presets\":\"\",\"x\":0}";
    std::vector<int> programme;
    std::atomic<bool> bereit{true};
    std::atomic<int> haengtMs{0};          // laufeBis sleeps this long once (ignores stop)
    std::atomic<int> auswertenMs{0};       // auswerten sleeps this long
    std::atomic<int> laufeBisAufrufe{0};
    std::atomic<int> gestartet{0};
    std::atomic<int> zerstoert{0};
    std::string skriptWerte = "{}";   // parameter values the "script" reports

    // Returns a copy, so a test can walk the messages without holding the lock while the worker
    // goes on appending.
    std::vector<MotorNachricht> kopie()
    {
        std::lock_guard<std::mutex> s(mutex);
        return nachrichten;
    }
    // An empty erstesWort matches on the name alone. With a word given, a message without words
    // never matches. The filter runs on the copy from kopie(), after the lock is released.
    std::vector<MotorNachricht> mitNamen(const std::string& name, const std::string& erstesWort = {})
    {
        std::vector<MotorNachricht> v;
        for (auto& n : kopie())
            if (n.name == name && (erstesWort.empty() || (!n.worte.empty() && n.worte[0] == erstesWort)))
                v.push_back(n);
        return v;
    }
};

// The position, the held note and the event queue have no lock of their own, so the calls that
// touch them must come from one thread at a time.
class TestMotor : public vyxvst::SeqMotor
{
public:
    explicit TestMotor(std::shared_ptr<MotorLog> log) : log_(std::move(log)) {}
    ~TestMotor() override { log_->zerstoert++; }

    bool bereit() override { return log_->bereit.load(); }
    std::string meldungen() override { return bereit() ? "" : "test motor refused"; }
    int meldungsZahl() override { return 0; }
    void start() override { log_->gestartet++; }
    void setzeParameter(const std::string& id, double wert) override
    {
        std::lock_guard<std::mutex> s(log_->mutex);
        log_->parameter.emplace_back(id, wert);
        werte_[id] = wert;
    }
    void waehleProgramm(int nummer) override
    {
        std::lock_guard<std::mutex> s(log_->mutex);
        log_->programme.push_back(nummer);
    }
    void nachricht(const std::string& name, const std::vector<std::string>& argumente) override
    {
        {
            // The inner block releases the mutex before any callback runs. A callback that reads
            // the log, for example through kopie(), would otherwise lock the same mutex twice on
            // one thread.
            std::lock_guard<std::mutex> s(log_->mutex);
            log_->nachrichten.push_back({name, argumente, stand_});
        }
        if (name == "sende" && nachBus)
        {
            vyxvst::WertListe w(argumente.begin(), argumente.end());
            nachBus(w);
            return;
        }
        if (name == "zeige" && nachEditor && argumente.size() >= 2)
        {
            // zeige <count> <text>: that many page messages; a number text goes as a number
            const int n = std::stoi(argumente[0]);
            // A count of zero or less sends nothing. With the words 3, hallo, 7 the editor gets
            // "ui", "bild", "hallo", 7.0 three times.
            for (int i = 0; i < n; ++i)
            {
                vyxvst::WertListe w{vyxvst::JsWert("ui"), vyxvst::JsWert("bild"), vyxvst::JsWert(argumente[1])};
                if (argumente.size() > 2)
                    w.push_back(vyxvst::JsWert(std::stod(argumente[2])));
                nachEditor(w);
            }
            return;
        }
        if (name == "ereignis" && argumente.size() >= 5)
        {
            // ereignis <count> <motor position, or "jetzt"> <status> <d1> <d2>
            const int n = std::stoi(argumente[0]);
            // A number is taken as it stands, so a test can place events before or after the
            // current position. The bytes that follow are parsed as decimal: a note-on is written
            // 144, while 0x90 would parse as 0.
            const int64_t zeit = argumente[1] == "jetzt" ? stand_ : std::stoll(argumente[1]);
            for (int i = 0; i < n; ++i)
                ereignisse_.push_back({zeit, 3, static_cast<uint8_t>(std::stoi(argumente[2])),
                                       static_cast<uint8_t>(std::stoi(argumente[3])),
                                       static_cast<uint8_t>(std::stoi(argumente[4]))});
            return;
        }
        if (name == "__pos" && !argumente.empty())
        {
            const long tick = std::stol(argumente[0]);
            if (tick % 96 != 0)
                return;
            // Even multiples of 96 ticks start a note, odd ones end it: tick 0 starts 60, 96 ends
            // it, 192 starts 61, 288 ends it. After twelve notes the pitch returns to 60. A run
            // that begins at tick 96 has no note held yet and sends no note-off.
            if ((tick / 96) % 2 == 0)
            {
                gehalten_ = static_cast<uint8_t>(60 + (tick / 192) % 12);
                ereignisse_.push_back({stand_, 3, 0x90, gehalten_, 100});
            }
            else if (gehalten_ != 0)
                ereignisse_.push_back({stand_, 3, 0x80, gehalten_, 0});
        }
    }
    // Goes through nachricht, so a tempo change lands in the message log too, with six decimals:
    // 120 is logged as "120.000000".
    void setzeTempo(double bpm) override { nachricht("tempo", {std::to_string(bpm)}); }
    void laufeBis(int64_t stand) override
    {
        log_->laufeBisAufrufe++;
        if (int ms = log_->haengtMs.exchange(0); ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        // The position only moves forward; a smaller target leaves it unchanged.
        if (stand > stand_)
            stand_ = stand;
    }
    int64_t stand() override { return stand_; }
    std::vector<vyxvst::SeqEreignis> nimmEreignisse() override
    {
        std::vector<vyxvst::SeqEreignis> v;
        // The swap empties the queue, so an event is handed out once.
        v.swap(ereignisse_);
        return v;
    }
    std::string zustand() override
    {
        std::lock_guard<std::mutex> s(log_->mutex);
        return log_->zustand;
    }
    void setzeZustand(const std::string& text) override
    {
        std::lock_guard<std::mutex> s(log_->mutex);
        log_->zustaende.push_back(text);
        log_->zustand = text;
    }
    std::string auswerten(const std::string& code) override
    {
        // Unlike haengtMs this delay is not cleared by use; it slows each call until the test sets
        // it back to 0.
        if (int ms = log_->auswertenMs.load(); ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return code == "leer" ? "" : "=" + code;
    }
    double parameterWert(const std::string& id) override
    {
        // Uses find instead of the index operator, so asking for an unknown id gives 0 without
        // adding it to the map.
        auto it = werte_.find(id);
        return it == werte_.end() ? 0.0 : it->second;
    }
    std::string parameterJson() override
    {
        std::lock_guard<std::mutex> s(log_->mutex);
        return log_->skriptWerte;
    }
    std::string skalaName(const std::string&) override { return "Tessick scale"; }
    // The fake takes every page command, so host tests can drive it through the page path.
    bool seitenBefehlErlaubt(const std::string&) override { return true; }

private:
    std::shared_ptr<MotorLog> log_;
    std::map<std::string, double> werte_;
    int64_t stand_ = 0;
    uint8_t gehalten_ = 0;
    std::vector<vyxvst::SeqEreignis> ereignisse_;
};

// A profile for the test motor: a follow parameter, a continuous and an integral one,
// three programs.
inline vyxvst::SeqProfil testProfil(std::shared_ptr<MotorLog> log, std::string kennung = "testgeraet")
{
    vyxvst::SeqProfil p;
    p.kennung = std::move(kennung);
    p.anzeigeName = "TEST";
    p.parameter = {
        {"g_folgen", "Follow", "MAIN", 0.0, 1.0, 1.0, true},
        {"dichte", "Density", "MAIN", 0.0, 1.0, 0.5, false},
        {"n1_schritte", "Steps", "STEPS", 1.0, 16.0, 8.0, true},
    };
    p.programme = {"Eins", "Zwei", "Drei"};
    p.startProgramm = true;
    p.grundSenden = true;
    // Captures the log by value, so the profile keeps it alive and the start and destruction
    // counts add up over all motors built from it.
    p.fabrik = [log]() -> std::unique_ptr<vyxvst::SeqMotor> { return std::make_unique<TestMotor>(log); };
    return p;
}

} // namespace vyxtest
