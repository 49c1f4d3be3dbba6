#pragma once
// The id a script device announces itself under on the bus.
namespace vyxvst
{

// An id no other instance of this process has: below 2^30 (so never the guest leader's),
// from a process counter mixed with the clock, so two hosts rarely meet either.
double neueGeraetId();

} // namespace vyxvst
