#pragma once
// What the host's chain needs of module processors that are not VyxProcessors (the
// sequencer devices and the layered instrument). Such a processor also derives from
// KettenGlied; the host finds it by dynamic_cast and treats a processor without it as
// "no" on every question.
namespace vyxvst
{

class KettenGlied
{
public:
    virtual ~KettenGlied() = default;
    // Written before every block: index in the chain, module count, level (always -1).
    virtual void setzeKettenPlatz(int position, int anzahl, int ebene) = 0;
    // A MIDI device that consumes its input (a sequencer whose mode parameter is on).
    virtual bool verbrauchtEingang() { return false; }
    // The main sequencer device (a sequencer processor without a profile).
    virtual bool istHauptSequenzer() { return false; }
    // The layered instrument: the main sequencer ran earlier in this block and no
    // source of one channel per note did.
    virtual void setzeKanalBend(bool /*an*/) {}
};

} // namespace vyxvst
