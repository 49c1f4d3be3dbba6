/*
 * Applies the pitch and then the duration settings of a job to aus, checks the samples for
 * non-finite values and scales down peaks over 0.98. quelle serves to detect the source note; the
 * audio being changed is aus, which the caller must have filled already. A false return comes with
 * a text in meldung, and aus may then be partly processed. With tonAn off nothing is touched.
 */
#include <algorithm>
#include <cmath>
#include "SpektralAuftrag.h"
#include "Strecken.h"
#include "Teiltoene.h"
#include "Tonhoehe.h"

namespace yorvald
{
namespace
{
// Linear fade over f samples at both ends (f = 1 zeroes the end samples).
void kantenBlenden(std::vector<double>& k, long f)
{
    const long g = (long) k.size();
    if (f >= 2)
        for (long i = 0; i < f; ++i)
        {
            const double w = (double) i / (double) (f - 1);
            k[(std::size_t) i] *= w;
            k[(std::size_t) (g - 1 - i)] *= w;
        }
    else if (f == 1 && g > 0)
    {
        k[0] = 0.0;
        k[(std::size_t) g - 1] = 0.0;
    }
}
} // namespace

bool dehnenUndVerschieben(KanalListe& aus, const KanalListe& quelle, int rate, const SpektralAuftrag& auftrag,
                          std::string& meldung, double& halbtoene, double& quellNote)
{
    if (!auftrag.tonAn) return true;
    double b = 0.0;
    if (auftrag.tonModus == 1 || auftrag.tonModus == 2)
    {
        const double note = auftrag.autoTon ? quellTonhoehe(quelle, rate, auftrag.tonModus == 2, meldung) : auftrag.quellNote;
        // quellTonhoehe reports failure through meldung, so the caller must pass it in empty.
        if (!meldung.empty()) return false;
        quellNote = note;
        b = auftrag.zielGrundton - note;
        if (std::fabs(b) > 36.0)
        {
            meldung = "Pitch shift exceeds 3 octaves: adjust Source note or Tessick octave";
            return false;
        }
    }
    halbtoene = b;
    if (auftrag.tonModus == 2)
        aus = teiltoeneVerschieben(aus, rate, auftrag, b);
    else if (auftrag.tonModus == 1 && std::fabs(b) >= 0.001)
        aus = transponieren(aus, b);

    const double d = auftrag.zielDauerSek;
    if (!std::isfinite(d) || d < 0.0 || d > 180.0)
    {
        meldung = "Target duration must be between 0 and 180 seconds";
        return false;
    }
    if (d > 0.0 && !aus.empty())
    {
        const long g = std::max(64L, (long) std::nearbyint(rate * d));
        long l = (long) aus[0].size();
        if (l > 8 * g)
        {
            // The cut end is faded over at most 50 ms so that it does not click.
            const long t = std::min(8 * g / 4, (long) (rate * 0.05));
            for (auto& k : aus)
            {
                k.resize((std::size_t) (8 * g));
                const long len = (long) k.size();
                if (t > 1)
                    for (long i = 0; i < t; ++i) k[(std::size_t) (len - t + i)] *= 1.0 - (double) i / (double) (t - 1);
            }
        }
        l = (long) aus[0].size();
        // Stretching stops at eight times the length: 1 s with a 20 s target becomes 8 s, and
        // resize fills the other 12 s with silence.
        const long m = std::min(8 * l, g);
        if (l != m && l > 0) aus = zeitStrecken(aus, (double) l / (double) m);
        for (auto& k : aus)
        {
            k.resize((std::size_t) g, 0.0);
            // A quarter of the length at most keeps the two fades from overlapping.
            kantenBlenden(k, std::min(g / 4, (long) (rate * 0.004)));
        }
    }
    double p = 0.0;
    for (const auto& k : aus)
        for (double v : k)
        {
            // std::max(p, NaN) returns p, so a NaN has to be caught before it.
            if (!std::isfinite(v))
            {
                meldung = "Non-finite spectral output";
                return false;
            }
            p = std::max(p, std::fabs(v));
        }
    if (p > 0.98)
        for (auto& k : aus)
            for (double& v : k) v *= 0.98 / p;
    return true;
}

} // namespace yorvald
