#pragma once
// For a pattern engine that plans its block pulse by pulse: the leader's scale and chord
// as they stood before each change handed over for a sample inside the coming block (a
// section change), so the pulses before a change's sample play what stood before it and
// the ones from it on what it brought. Stand is the engine's copy of what the leader sets.
// Fixed size, audio thread only.
#include <cstdint>

namespace vyxmuster
{

template <class Stand>
class StandWechsel
{
public:
    // A change for sample versatz of the coming block is about to be handed over; jetzt is
    // what stands before it. 0 (at once) keeps nothing; a change past the list's room is
    // heard with the one before it (better early than lost).
    void vorher(int versatz, const Stand& jetzt)
    {
        if (versatz <= 0 || zahl >= platz)
            return;
        eintraege[zahl].bei = versatz;
        eintraege[zahl].vor = jetzt;
        ++zahl;
    }
    // At the block's start: when changes wait, keeps what stands now (lesen(), the state
    // after the last of them) and hands the state before the first to setzen.
    template <class Lesen, class Setzen>
    void beginnen(Lesen&& lesen, Setzen&& setzen)
    {
        offen = zahl;
        naechster = 0;
        zahl = 0;
        if (offen > 0)
        {
            nach = lesen();
            setzen(eintraege[0].vor);
        }
    }
    // Hands the state after the waiting changes up to sample versatz of the block to setzen;
    // true when one waited there.
    template <class Setzen>
    bool nehmenBis(int64_t versatz, Setzen&& setzen)
    {
        if (naechster >= offen || eintraege[naechster].bei > versatz)
            return false;
        while (naechster < offen && eintraege[naechster].bei <= versatz)
            ++naechster;
        setzen(naechster < offen ? eintraege[naechster].vor : nach);
        return true;
    }
    // Hands the state after every waiting change to setzen (at the block's end); true when
    // one waited.
    template <class Setzen>
    bool nehmen(Setzen&& setzen)
    {
        if (naechster >= offen)
            return false;
        naechster = offen;
        setzen(nach);
        return true;
    }

private:
    struct Eintrag
    {
        int bei = 0;
        Stand vor{};
    };
    static constexpr int platz = 4;
    Eintrag eintraege[platz];
    Stand nach{};
    int zahl = 0, offen = 0, naechster = 0;
};

} // namespace vyxmuster
