#pragma once
// What plekka's engine needs of the host's string hub, so the engine builds without the
// host: the registration unit adapts the host's hub to it.
#include <cstdint>

namespace vyxplekka
{

// A stroke record for the strummed instrument: the note it belongs to, its string and
// how it is played, and twelve tone fields (factors scale, offsets add, a negative
// override leaves the instrument's own value).
struct HubAnschlag
{
    uint8_t taste = 0, staerke = 0, saite = 0;
    uint8_t gedaempft = 0, handballen = 0, legato = 0;
    float lageFaktor = 1.0f, lageVersatz = 0.0f, hellVersatz = 0.0f, klingSetzen = -1.0f;
    float abklingFaktor = 1.0f, abklingMs = -1.0f, daempfSetzen = -1.0f, tonVersatz = 0.0f;
    float schnappCent = 0.0f, kratzAnteil = 0.2f, saitenStraffheit = -1.0f, saitenLage = 0.0f;
};

class HubSeite
{
public:
    virtual ~HubSeite() = default;
    // A sequencer feeds the string instrument (or no longer does).
    virtual void setzeVerbunden(bool verbunden) = 0;
    // The instrument's body, drive and string tension while linked.
    virtual void setzeKlang(int gitarrenTon, float drive, float straffheit) = 0;
    // Asks the instrument to damp all strings.
    virtual void daempfen() = 0;
    // Hands one stroke to the instrument's next note-on of that key.
    virtual void anschlag(const HubAnschlag& a) = 0;
    // Drops every stroke not yet taken.
    virtual void leeren() = 0;
};

} // namespace vyxplekka
