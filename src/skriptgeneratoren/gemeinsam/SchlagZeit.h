#pragma once
// The time a drum-circle hit travels with over the host's hub. Offline the sender adds to the
// hit's words, as their last word, the time of the tick that fired it: while the host's
// transport plays, the song's sample it lies on (host samples, as the transport counts them),
// which every slot finds whatever blocks it missed; otherwise the 48 kHz sample counted from
// its slot's last preparation (every slot of a chain is prepared together, so a listener finds
// it on its own count of host samples). Live the words carry no time.
#include <cstdint>
#include <string>
#include <vector>

namespace vyxvst
{

// A hit's time: its sample (-1: none) and whether the song's count holds it.
struct SchlagZeit
{
    int64_t probe = -1;
    bool lied = false;   // the song's host sample, else the slot's 48 kHz sample
};

// Appends the time word for the 48 kHz sample probe48 of the slot's count (nothing when it is negative).
void schlagZeitAnhaengen(std::vector<std::string>& worte, int64_t probe48);
// Appends the time word for the song's host sample liedProbe (nothing when it is negative).
void schlagLiedzeitAnhaengen(std::vector<std::string>& worte, int64_t liedProbe);
// Takes the time word off the words; a time of -1 when they carry none.
SchlagZeit schlagZeitNehmen(std::vector<std::string>& worte);
// The host sample (at rate Hz, counted like the 48 kHz sample) on which that sample lies.
int64_t schlagZeitProbe(int64_t probe48, double rate);

} // namespace vyxvst
