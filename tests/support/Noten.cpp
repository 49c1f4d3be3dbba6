/*
 * Builds note events and turns a list of timed notes into one event stream. Every event here is
 * made by note, with typ 1 for an on and 0 for an off, and ereignisse relies on that numbering
 * when it sorts.
 */
#include "Noten.h"

#include <algorithm>

namespace vyxtest
{
NotenEreignis note(int typ, int taste, int vel, int kanal, float bend)
{
    NotenEreignis e;
    e.typ = (uint8_t) typ;
    e.a = (uint8_t) taste;
    e.b = (uint8_t) vel;
    e.kanal = (uint8_t) kanal;
    e.wert = bend;
    return e;
}

NotenEreignis noteAn(int taste, int vel, float bend) { return note(1, taste, vel, 0, bend); }

NotenEreignis noteAus(int taste, int vel) { return note(0, taste, vel); }

std::vector<NotenEreignis> ereignisse(const std::vector<Note>& noten)
{
    std::vector<NotenEreignis> liste;
    for (const Note& n : noten)
    {
        NotenEreignis an = note(1, n.taste, n.vel, n.kanal, n.bend);
        an.zeit = n.zeit;
        liste.push_back(an);
        if (n.laenge >= 0)
        {
            NotenEreignis aus = note(0, n.taste, 0, n.kanal);
            aus.zeit = n.zeit + n.laenge;
            liste.push_back(aus);
        }
    }
    // A repeated key must end before it starts again.
    std::stable_sort(liste.begin(), liste.end(), [](const NotenEreignis& a, const NotenEreignis& b) {
        // With an off and an on both at sample 100, typ 0 sorts before typ 1. Events equal in both
        // keep the order of the note list.
        return a.zeit != b.zeit ? a.zeit < b.zeit : a.typ < b.typ;
    });
    return liste;
}
} // namespace vyxtest
