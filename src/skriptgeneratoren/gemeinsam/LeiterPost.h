#pragma once
// The leader's scale on its way from the audio thread to a script worker: the audio thread
// writes a fixed record (no allocation, no lock), the worker reads the newest one and
// builds the bus words from it. Only the newest state counts: a scale, or its withdrawal.
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "BusNachricht.h"

namespace vyxvst
{

// The guest leader id the kernels announce the host's leader under.
inline constexpr const char* gastWendrilId = "1990000001";

struct LeiterSkala
{
    static constexpr int maxStufen = 128;
    int grundtonNote = 60;
    int stufenZahl = 0;
    std::array<float, maxStufen> stufenCent{};
    float periodeCent = 1200.0f;
    double beginn = std::numeric_limits<double>::quiet_NaN();   // host beat it took effect at; NaN: unknown
};

class LeiterPost
{
public:
    // Audio thread: the leader's scale (ignored without steps), in force from the host beat beginn.
    void skalaMelden(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent,
                     double beginn = std::numeric_limits<double>::quiet_NaN());
    // Audio thread: the host's Follow went off.
    void zurueckziehen();

    enum class Art
    {
        nichts,   // nothing new since the last call
        skala,    // a scale is announced (in aus)
        weg       // the announcement was withdrawn
    };
    // Worker: the newest state when it changed since the last call.
    Art abholen(LeiterSkala& aus);

private:
    std::atomic<uint32_t> sequenz{0};   // odd while the record is written
    std::atomic<int> grund{60}, zahl{0};
    std::array<std::atomic<float>, LeiterSkala::maxStufen> cent{};
    std::atomic<float> periode{1200.0f};
    std::atomic<double> ab{std::numeric_limits<double>::quiet_NaN()};
    std::atomic<bool> aktiv{false};
    std::atomic<uint32_t> stand{0};     // bumped by every message
    uint32_t gelesen = 0;               // worker side
};

// The worker's side of the announcement: the stored message pair, replayed on "frage",
// and the section counter of the wendril word.
class LeiterAnsage
{
public:
    // Worker: the messages the newest change of post brings (an announcement, or the
    // withdrawal of a stored one); empty when nothing changed.
    std::vector<BusNachricht> pruefen(LeiterPost& post);
    // The stored announcement (wendril, then leiter); empty when none.
    const std::vector<BusNachricht>& meldung() const { return gespeichert; }
    // The host beat the stored announcement took effect at; NaN when unknown.
    double beginn() const { return ab; }

private:
    std::vector<BusNachricht> gespeichert;
    double ab = std::numeric_limits<double>::quiet_NaN();
    int zaehler = 0;
};

// The words of an announcement: the wendril message (section number abschnitt), then the
// leiter message with the scale's cents, period and root pitch class above middle C.
std::vector<std::vector<std::string>> leiterWorte(const LeiterSkala& s, int abschnitt);
// The two words of a withdrawal: leiterweg, then weg.
std::vector<std::vector<std::string>> leiterWegWorte();

} // namespace vyxvst
