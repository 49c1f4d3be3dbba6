#pragma once
// For a pattern engine that plans its block pulse by pulse: the leader's scale and chord
// as they stood before a change handed over for a sample inside the coming block (a
// section change), so the pulses before that sample play them and the ones from it on the
// new ones. Stand is the engine's copy of what the leader sets. Audio thread only.
#include <cstdint>

namespace vyxmuster
{

template <class Stand>
class StandWechsel
{
public:
    // A change for sample versatz of the coming block is about to be handed over; jetzt is
    // what stands before it. Two changes in one block are heard together at the first one's
    // sample; 0 (at once) keeps nothing.
    void vorher(int versatz, const Stand& jetzt)
    {
        if (versatz > 0 && bei < 0)
        {
            vor = jetzt;
            bei = versatz;
        }
    }
    // At the block's start: when a change waits, keeps what stands now (lesen(), the state
    // after it) and hands the state before it to setzen.
    template <class Lesen, class Setzen>
    void beginnen(Lesen&& lesen, Setzen&& setzen)
    {
        offen = bei;
        bei = -1;
        if (offen >= 0)
        {
            nach = lesen();
            setzen(vor);
        }
    }
    // True when the pulse on sample versatz of the block is the first to hear the waiting change.
    bool faellig(int64_t versatz) const { return offen >= 0 && versatz >= offen; }
    // Hands the waiting change to setzen; true when one waited.
    template <class Setzen>
    bool nehmen(Setzen&& setzen)
    {
        if (offen < 0)
            return false;
        offen = -1;
        setzen(nach);
        return true;
    }

private:
    Stand vor{}, nach{};
    int bei = -1, offen = -1;
};

} // namespace vyxmuster
