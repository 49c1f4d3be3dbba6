/*
 * Plays note lists and input audio through instruments, kernels and effects offline and returns
 * the stereo result. Both rendern overloads share ablaufen, which alternates between delivering
 * due events and rendering the stretch up to the next one. The processors keep their state between
 * calls, so preparing or resetting them is up to the caller. The rest selects programs and makes
 * test signals.
 */
#include "Rendern.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vyxtest
{
namespace
{
// Walks the samples block by block, cut at note events; step(anfang, anzahl) renders one piece.
template <class Ereignis, class Schritt>
void ablaufen(int n, const Spiel& spiel, Ereignis&& ereignis, Schritt&& schritt)
{
    const auto liste = ereignisse(spiel.noten);
    size_t naechstes = 0;
    const int block = std::max(1, spiel.block);
    // Events due at or before a go out first, so they act from the first sample of the next piece.
    // Events at n or later are never sent.
    for (int a = 0; a < n;)
    {
        while (naechstes < liste.size() && liste[naechstes].zeit <= a) ereignis(liste[naechstes++]);
        // A cut also shifts the blocks after it: with block 64 and an event at 100 the pieces
        // start at 0, 64, 100 and 164. No piece is empty, since the next event lies after a.
        int ende = std::min(n, a + block);
        if (naechstes < liste.size() && liste[naechstes].zeit < ende) ende = (int) liste[naechstes].zeit;
        schritt(a, ende - a);
        a = ende;
    }
}

void eingangKopieren(const Spiel& spiel, Stereo& s)
{
    if (spiel.eingang == nullptr) return;
    // A shorter input leaves the rest of s as it was; a longer one is cut off.
    const int m = std::min(s.laenge(), spiel.eingang->laenge());
    std::copy_n(spiel.eingang->l.begin(), m, s.l.begin());
    std::copy_n(spiel.eingang->r.begin(), m, s.r.begin());
}
} // namespace

Stereo rendern(vyxquib::Instrument& inst, int n, const Spiel& spiel)
{
    Stereo s(n);
    Stereo ein;
    if (spiel.eingang) { ein = Stereo(n); eingangKopieren(spiel, ein); }
    ablaufen(n, spiel, [&](const NotenEreignis& e) { inst.ereignis(e, 0); }, [&](int a, int m) {
        // The input for a piece must be handed over before the call that renders it.
        if (spiel.eingang) inst.eingang(ein.l.data() + a, ein.r.data() + a, m);
        inst.rechne(s.l.data() + a, s.r.data() + a, m);
    });
    return s;
}

Stereo rendern(vyxvst::Kern& kern, int n, const Spiel& spiel)
{
    Stereo s(n);
    // A kernel that is no instrument finds its input in the output buffers and overwrites it
    // there; an instrument gets it through eingang.
    const bool inPlace = !kern.istInstrument();
    Stereo ein;
    if (spiel.eingang)
    {
        if (inPlace) eingangKopieren(spiel, s);
        else { ein = Stereo(n); eingangKopieren(spiel, ein); }
    }
    ablaufen(n, spiel, [&](const NotenEreignis& e) { kern.ereignis(e); }, [&](int a, int m) {
        if (spiel.eingang && !inPlace) kern.eingang(ein.l.data() + a, ein.r.data() + a, m);
        kern.rechne(s.l.data() + a, s.r.data() + a, m);
    });
    return s;
}

void programmWaehlen(vyxvst::Kern& kern, int index)
{
    int anzahl = 0;
    // Non-finite entries are skipped and leave their parameter unchanged. presetGewaehlt follows
    // the values, and is called even when there are none.
    if (const float* werte = kern.presetWerte(index, &anzahl))
        for (int i = 0; i < std::min(anzahl, kern.paramAnzahl()); ++i)
            if (std::isfinite(werte[i])) kern.setzeParam(i, werte[i]);
    kern.presetGewaehlt(index);
}

void verarbeiten(vyxquib::Effekt& e, std::vector<float>& l, std::vector<float>& r, int block)
{
    // block must be above 0 or the loop never advances. 1000 samples in blocks of 256 end with a
    // piece of 232.
    for (size_t a = 0; a < l.size(); a += (size_t) block)
    {
        const int n = (int) std::min<size_t>((size_t) block, l.size() - a);
        e.verarbeite(l.data() + a, r.data() + a, n);
    }
}

Stereo verarbeitet(vyxquib::Effekt& e, Stereo signal, int block)
{
    verarbeiten(e, signal.l, signal.r, block);
    return signal;
}

Stereo sinus(double hz, double pegel, int n)
{
    Stereo s(n);
    for (int i = 0; i < n; ++i)
        s.l[(size_t) i] = s.r[(size_t) i] = (float) (pegel * std::sin(2 * std::numbers::pi * hz * i / abtastRate));
    return s;
}

Stereo impuls(int n, float h)
{
    Stereo s(n);
    if (n > 0) s.l[0] = s.r[0] = h;
    return s;
}
} // namespace vyxtest
