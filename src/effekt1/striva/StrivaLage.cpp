/*
 * Works out the frequencies of ten bands and the carrier, and the ratios of three chord voices,
 * from one set of inputs. lageBerechnen picks root and steps, spreads them over 17 periods into a
 * sorted grid of notes, and looks up what has to be in tune there by nearest pitch. With scale
 * mode off the bands keep their fixed centres and a shift is handed on instead.
 */
#include "StrivaLage.h"

#include <algorithm>
#include <cmath>

namespace vyxquib
{

const double strivaBandMitten[10] = {230, 320, 560, 830, 1200, 1700, 2300, 3200, 4500, 5400};

namespace
{
struct EingebauteSkala
{
    int anzahl;
    double stufen[12];
};

const EingebauteSkala eingebauteSkalen[8] = {
    {7, {0, 200, 400, 500, 700, 900, 1100}},
    {7, {0, 200, 300, 500, 700, 800, 1000}},
    {7, {0, 200, 300, 500, 700, 900, 1000}},
    {5, {0, 200, 400, 700, 900}},
    {5, {0, 300, 500, 700, 1000}},
    {6, {0, 200, 400, 600, 800, 1000}},
    {6, {0, 300, 500, 600, 700, 1000}},
    {12, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100}},
};

constexpr int oktaven = 17;       // octave indices -8..+8
constexpr int maxStufen = 64;

struct Raster
{
    double noten[oktaven * maxStufen];
    int n = 0;

    // Log ratios make the distance musical: 440 Hz is as far from 220 as from 880. A tie keeps the
    // lower index.
    int naechste(double h) const
    {
        if (n <= 0) return 0;
        int beste = 0;
        double abstand = std::fabs(std::log(noten[0] / h));
        for (int i = 1; i < n; ++i)
        {
            const double d = std::fabs(std::log(noten[i] / h));
            if (d < abstand)
            {
                abstand = d;
                beste = i;
            }
        }
        return beste;
    }
    double note(int i) const { return n <= 0 ? 0.0 : noten[std::clamp(i, 0, n - 1)]; }
};

int runden(double v) { return (int) std::floor(v + 0.5); }
} // namespace

void lageBerechnen(const LageEingang& e, Bandlage& aus)
{
    for (int k = 0; k < 10; ++k) aus.analyse[k] = aus.ziel[k] = strivaBandMitten[k];

    const bool skalenModus = runden(e.scal) == 1;
    const double f = std::clamp(e.cfreq, 0.5, 2000.0);
    const double s = e.shft / 12.0;
    const int art = std::clamp(runden(e.skind), 0, 7);

    int g;
    double v, periode;
    const double* stufen;
    int stufenZahl;
    if (e.folgen && e.hatStufen && e.stufen)
    {
        g = e.grundton;
        v = e.versatzCent;
        periode = e.periodeCent;
        stufen = e.stufen;
        stufenZahl = std::clamp(e.anzahl, 0, maxStufen);
    }
    else
    {
        // Root 9 gives note 57, which becomes 220 Hz in f0.
        g = e.folgen ? e.grundton : runden(e.root) + 48;
        v = e.folgen ? e.versatzCent : 0.0;
        periode = 1200;
        stufen = eingebauteSkalen[art].stufen;
        stufenZahl = eingebauteSkalen[art].anzahl;
    }

    const double f0 = 440.0 * std::pow(2.0, (g - 69) / 12.0 + v / 1200.0);
    Raster raster;
    for (int i = -8; i <= 8; ++i)
        for (int c = 0; c < stufenZahl; ++c)
        {
            // An absurd root or period from outside must not put inf or 0 into the filters.
            const double note = f0 * std::pow(2.0, (i * periode + stufen[c]) / 1200.0);
            if (std::isfinite(note) && note > 0) raster.noten[raster.n++] = note;
        }
    // An index step is a step in pitch only once sorted; the rising bands, the sstep offset and
    // the chord rely on it.
    std::sort(raster.noten, raster.noten + raster.n);

    double traeger = f;
    if (skalenModus)
    {
        const int o = runden(e.sstep);
        int vorher = -1;
        for (int k = 0; k < 10; ++k)
        {
            int n = raster.naechste(strivaBandMitten[k]);
            // Keeps two bands off the same grid index. With notes at 220, 440 and 880 Hz, bands
            // 320 and 560 both pick 440, so the second moves up to 880.
            if (n <= vorher) n = vorher + 1;
            vorher = n;
            aus.analyse[k] = raster.note(n);
            aus.ziel[k] = raster.note(n + o);
        }
        traeger = raster.note(raster.naechste(f));
        aus.verschiebung = 0;
    }
    else
    {
        aus.verschiebung = s;
        if (e.folgen) traeger = raster.note(raster.naechste(f));
    }
    aus.traegerHz = traeger;

    int j = raster.naechste(traeger);
    const double u = raster.note(j);
    // With the major scale and the carrier on its root, these semitones land on 400, 700 and 1100
    // cents; natural minor gives 300, 700 and 1000.
    const double intervalle[3] = {3.5, 7.0, 10.5};
    for (int stimme = 0; stimme < 3; ++stimme)
    {
        int n = raster.naechste(u * std::pow(2.0, intervalle[stimme] / 12.0));
        if (n <= j) n = j + 1;
        j = n;
        aus.akkord[stimme] = u > 0 ? raster.note(n) / u : 1.0;
    }

    // In scale mode ziel already includes the step offset; otherwise shft 12 makes s 1 and shows
    // 230 Hz as 460.
    for (int k = 0; k < 10; ++k)
        aus.anzeige[k] = skalenModus ? aus.ziel[k] : std::pow(2.0, s) * aus.analyse[k];
}

} // namespace vyxquib
