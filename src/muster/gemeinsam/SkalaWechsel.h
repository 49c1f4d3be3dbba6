#pragma once
// The scale changes a pattern engine is handed for a sample inside its coming render (a
// leader's section change), kept until the render reaches that sample. Fixed size, audio
// thread only.
#include <algorithm>
#include <cstdint>
#include <iterator>

namespace vyxmuster
{

class SkalaWechsel
{
public:
    // One waiting change: the leader's scale, or the engine's own major scale (eigene).
    struct Eintrag
    {
        int versatz = 0;
        bool eigene = false, folgen = false, ohneStufen = false;
        int grundton = 60, zahl = 0;
        float periode = 1200.0f;
        double a4 = 440.0;
        float cent[256] = {};
    };

    // The changes handed over next belong at sample versatz of the coming render; 0: at once.
    void versatzSetzen(int versatz) { jetzt = std::max(versatz, 0); }

    // Keeps the leader's scale for its sample; false when it is to be taken at once (no
    // sample given, or the list full: then it is better early than lost).
    bool skalaMerken(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz)
    {
        Eintrag* e = neu();
        if (e == nullptr)
            return false;
        e->ohneStufen = stufenCent == nullptr;
        e->grundton = grundtonNote;
        e->zahl = std::clamp(stufenZahl, 0, (int) std::size(e->cent));
        if (!e->ohneStufen)
            std::copy_n(stufenCent, e->zahl, e->cent);
        e->periode = periodeCent;
        e->a4 = a4Hz;
        return true;
    }
    // The same for the engine's own major scale.
    bool grundMerken(bool folgen, int grundton)
    {
        Eintrag* e = neu();
        if (e == nullptr)
            return false;
        e->eigene = true;
        e->folgen = folgen;
        e->grundton = grundton;
        return true;
    }

    // Runs stueck(von, bis) over the render's samples [a, b) (the render starts at s0) in
    // pieces split where a waiting change lies, and hands each change to anwenden before
    // the piece after it, as a block boundary there would.
    template <class Stueck, class Anwenden>
    void teilen(int64_t a, int64_t b, int64_t s0, Stueck&& stueck, Anwenden&& anwenden)
    {
        while (naechster < zahl && s0 + eintraege[naechster].versatz < b)
        {
            const int64_t p = std::max(a, s0 + eintraege[naechster].versatz);
            if (p > a)
            {
                stueck(a, p);
                a = p;
            }
            anwenden(eintraege[naechster++]);
        }
        stueck(a, b);
    }

    // Hands the changes not yet taken to anwenden, in order, and forgets all: at a render's end.
    template <class Anwenden>
    void abschliessen(Anwenden&& anwenden)
    {
        for (; naechster < zahl; ++naechster)
            anwenden(eintraege[naechster]);
        zahl = naechster = 0;
    }

private:
    Eintrag* neu()
    {
        if (jetzt <= 0 || zahl >= platz)
            return nullptr;
        Eintrag& e = eintraege[zahl++];
        e = Eintrag{};
        e.versatz = jetzt;
        return &e;
    }

    static constexpr int platz = 8;
    Eintrag eintraege[platz];
    int zahl = 0, naechster = 0, jetzt = 0;
};

} // namespace vyxmuster
