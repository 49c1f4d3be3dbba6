// vintrel's face towards the page and the host: presets, status, line commands, state.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include "VintrelMotor.h"
#include "fronwy/FronwyMotor.h"
#include "gemeinsam/GanzzahlText.h"
#include "modul/JsonText.h"

namespace vyxmuster
{

void VintrelMotor::presetLinie(int index)
{
    // The slots are separate atomics written one by one. The restart request follows them with
    // release ordering, so a reader that acquires the flag also sees the whole new line.
    const auto& l = presets();
    if (index < 0 || index >= (int) l.size())
        return;
    for (int i = 0; i < 16; ++i)
        linienWerte[i].exchange(l[(size_t) index].linie[i], std::memory_order_relaxed);
    neustartAnfordern();
}

void VintrelMotor::presetAnwenden(int index)
{
    const auto& l = presets();
    if (index < 0 || index >= (int) l.size())
        return;
    // Parameters go first because presetLinie ends with the restart request, which should find
    // them in place.
    for (int i = 0; i < paramZahl; ++i)
        setzeParam(i, l[(size_t) index].werte[(size_t) i]);
    presetLinie(index);
}

std::string VintrelMotor::anzeigeJson() const
{
    using namespace vyxquib;
    // The page's own snapshot: never the one the audio thread renders from.
    const auto w = std::make_unique<VintrelWerte>();
    schnappschuss(*w, true);
    const double pos = aus.ppqAnzeige();
    // Positions before the song start count as pulse 0.
    const int64_t gp = std::max<int64_t>(0, (int64_t) std::floor(std::max(pos, 0.0) / w->pq));
    const int64_t gc = gp / 16;
    const int n = teilung(*w, gc);
    // Tones before this group plus the tones begun inside it, wrapped to the line length. At pulse
    // 37 with n = 4 the group is 2, 5 pulses have passed in it, and 5 / 4 adds one tone to the
    // base.
    const int64_t ti = (tonBasis(*w, gc) + (gp - 16 * gc) / n) % w->L;
    // The window starts 24 pulses behind the playhead and may be negative; the event loop skips
    // the negative part, so at pulse 0 it lists 72 pulses instead of 96.
    const int64_t g0 = gp - 24;

    std::string s;
    s.reserve(4096);
    s += "{\"play\":"; json::ganz(s, aus.spieltAnzeige() ? 1 : 0);
    s += ",\"pos\":"; json::fest(s, pos, 4);
    s += ",\"pq\":"; json::fest(s, w->pq, 6);
    s += ",\"n\":"; json::ganz(s, n);
    s += ",\"z\":"; json::fest(s, (double) zoomBei(*w, gc) / 1000.0, 3);
    s += ",\"L\":"; json::ganz(s, w->L);
    s += ",\"ti\":"; json::ganz(s, ti);
    s += ",\"g0\":"; json::ganz(s, g0);
    s += ",\"line\":[";
    for (int i = 0; i < 16; ++i)
    {
        if (i) s += ',';
        json::ganz(s, w->linie[i]);
    }
    s += "],\"mv\":"; json::ganz(s, w->move);
    s += ",\"on\":[";
    for (int e = 0; e < 3; ++e)
    {
        if (e) s += ',';
        json::ganz(s, w->on[e]);
    }
    s += "],\"hit\":[";
    for (int e = 0; e < 3; ++e)
    {
        if (e) s += ',';
        // Just the low 16 bits go out, so the number falls back to 0 after 65535 and a reader
        // should compare for change, not for growth.
        json::ganz(s, treffer[e].load(std::memory_order_relaxed) & 0xFFFFu);
    }
    s += "],\"ev\":[";
    bool erstes = true;
    for (int64_t l = std::max<int64_t>(g0, 0); l < g0 + 96; ++l)
    {
        const Puls p = puls(*w, l);
        s += erstes ? "[" : ",[";
        erstes = false;
        json::ganz(s, l);
        // A pulse that does not sound is still listed, with strength 0, so the entries stay
        // gapless. The order after the pulse index is layer, step, strength, length, gate.
        for (long long v : {(long long) p.schicht, (long long) p.stufe, (long long) (p.klingt ? p.staerke : 0),
                            (long long) p.laenge, (long long) p.gate})
        {
            s += ',';
            json::ganz(s, v);
        }
        s += ']';
    }
    s += "]}";
    return s;
}

void VintrelMotor::seitenBefehl(const std::string& name, const std::string& wert)
{
    // The line commands change the slots alone; unlike presetLinie they request no restart.
    if (name == "scaf_clear")
    {
        for (auto& v : linienWerte)
            v.exchange(0, std::memory_order_relaxed);
        return;
    }
    if (name == "scaf")
    {
        int iv[2];
        // A bad slot rejects the command, while a value out of range is pulled to -24..24.
        if (!ganzzahlenLesen(wert, iv, 2, false) || iv[0] < 0 || iv[0] > 15)
            return;
        linienWerte[iv[0]].exchange((int8_t) std::clamp(iv[1], -24, 24), std::memory_order_relaxed);
        return;
    }
    if (name == "roll")
    {
        // A bounded random walk from 0: the same value always draws the same line.
        int v = 0;
        if (!ganzzahlenLesen(wert, &v, 1, false))
            v = 0;
        int c = 0;
        for (int i = 0; i < 16; ++i)
        {
            linienWerte[i].exchange((int8_t) c, std::memory_order_relaxed);
            // r is 0..4, so each slot differs from the one before by at most 2 and slot 0 is 0 for
            // every seed.
            const int r = (int) ((FronwyMotor::stufenHash((uint32_t) v, 0, i, 9) >> 16) % 5u);
            int t = c + r - 2;
            // Overshoot is pushed back by 2, which keeps the walk in -7..7: from 7 with r = 4, t
            // is 9 and becomes 7; with r = 3 it is 8 and becomes 6.
            if (t > 7) t -= 2;
            if (t < -7) t += 2;
            c = t;
        }
    }
}

std::string VintrelMotor::zustandText() const
{
    std::string s = "vintrel1;";
    for (int i = 0; i < 16; ++i)
    {
        if (i) s += ',';
        vyxquib::json::ganz(s, linie(i));
    }
    return s;
}

bool VintrelMotor::zustandLaden(const std::string& text)
{
    constexpr std::string_view kopf = "vintrel1;";
    if (text.compare(0, kopf.size(), kopf) != 0)
        return false;
    int v[16];
    if (!ganzzahlenLesen(std::string_view(text).substr(kopf.size()), v, 16, false))
        return false;
    // Values out of range reject the text instead of being clamped, and the check runs before the
    // first slot is written, so a refused text leaves the line whole.
    for (int x : v)
        if (x < -24 || x > 24)
            return false;
    for (int i = 0; i < 16; ++i)
        linienWerte[i].exchange((int8_t) v[i], std::memory_order_relaxed);
    return true;
}

} // namespace vyxmuster
