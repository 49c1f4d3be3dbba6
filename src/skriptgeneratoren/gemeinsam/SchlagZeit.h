#pragma once
// The time a drum-circle hit travels with over the host's hub. Offline the sender adds to the
// hit's words, as their last word, the 48 kHz sample of the tick that fired it, counted from
// its slot's last preparation: every slot of a chain is prepared together, so a listener finds
// the hit's sample on its own count of host samples. Live the words carry no time.
#include <cstdint>
#include <string>
#include <vector>

namespace vyxvst
{

// Appends the time word for the 48 kHz sample probe48 (nothing when it is negative).
void schlagZeitAnhaengen(std::vector<std::string>& worte, int64_t probe48);
// Takes the time word off the words: its 48 kHz sample, or -1 when they carry none.
int64_t schlagZeitNehmen(std::vector<std::string>& worte);
// The host sample (at rate Hz, counted like the 48 kHz sample) on which that sample lies.
int64_t schlagZeitProbe(int64_t probe48, double rate);

} // namespace vyxvst
