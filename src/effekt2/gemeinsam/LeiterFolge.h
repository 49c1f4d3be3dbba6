#pragma once
// The follow switch of the effect kernels: while following and before the leader has sent a
// scale, the engine plays the major scale on the chosen root; switching off restores the
// engine's 12-tone default and clears the chord. Leader scales reach the engine as the
// steps above the root with the period last.
#include "effekt1/gemeinsam/FolgeSkala.h"
#include "modul/SkalaForm.h"

namespace vyxvst
{

template <class Engine>
class LeiterFolge
{
public:
    // The host's Follow or Root parameter changed.
    void folgeGrundton(Engine& e, bool folgen, int grundton)
    {
        if (folgen)
        {
            // A Root change while following must not replace a scale the leader already sent.
            if (!folgt || !leiterSkala)
                anwenden(e, grundton + 60, FolgeSkala::stufenCent, FolgeSkala::stufenZahl, FolgeSkala::periodeCent, FolgeSkala::a4Hz);
            folgt = true;
            return;
        }
        folgt = false;
        leiterSkala = false;
        e.setzeSkala(60, nullptr, -1, 0.0);
        e.setzeStufenAkkord(false);
        e.setzeAkkord(nullptr, 0, 0);
    }

    // A scale from the leader.
    void skala(Engine& e, int grundtonNote, const float* cent, int anzahl, float periode, double a4Hz)
    {
        if (cent && anzahl > 0) leiterSkala = true;
        anwenden(e, grundtonNote, cent, anzahl, periode, a4Hz);
    }

    // Drops steps that do not rise inside the period, appends the period, hands it on.
    static void anwenden(Engine& e, int grundtonNote, const float* cent, int anzahl, float periode, double a4Hz)
    {
        if (!cent || anzahl <= 0) return;
        float werte[128];
        const int n = vyxquib::leiterStufenOhneGrund(cent, anzahl, periode, werte, 128);
        e.setzeSkala(grundtonNote, werte, n, vyxquib::a4VersatzCent(a4Hz));
    }

private:
    bool folgt = false;        // the host's Follow switch as last seen
    bool leiterSkala = false;  // a leader scale arrived since Follow went on
};

} // namespace vyxvst
