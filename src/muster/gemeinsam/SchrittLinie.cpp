/*
 * Keeps sixteen scale steps as separate atomics, so one thread can replace them while another
 * reads without a lock. After construction every new line, whether from page command, saved text
 * or preset bytes, passes through setzen, which limits the values and raises the version.
 */
#include "SchrittLinie.h"

#include <algorithm>
#include "GanzzahlText.h"
#include "modul/JsonText.h"

namespace vyxmuster
{

SchrittLinie::SchrittLinie(const int (&anfang)[16])
{
    for (int i = 0; i < 16; ++i)
        werte[i].store(anfang[i], std::memory_order_relaxed);
}

void SchrittLinie::setzen(const int* w)
{
    for (int i = 0; i < 16; ++i)
    {
        const int v = std::clamp(w[i], -99, 99);
        // The rest is tested before the narrower clamp, which would turn it into step 24: 120
        // becomes 99, 98 becomes 24 and -50 becomes -24.
        werte[i].store(v >= rest ? rest : std::clamp(v, -24, 24), std::memory_order_relaxed);
    }
    zaehler.fetch_add(1, std::memory_order_relaxed);
}

void SchrittLinie::setzen(const int8_t* w)
{
    int v[16];
    std::copy(w, w + 16, v);
    setzen(v);
}

bool SchrittLinie::befehl(std::string_view text)
{
    int w[16];
    if (!ganzzahlenLesen(text, w, 16, false))
        return false;
    setzen(w);
    return true;
}

std::string SchrittLinie::text(std::string_view kopf) const
{
    std::string s(kopf);
    for (int i = 0; i < 16; ++i)
    {
        if (i) s += ',';
        vyxquib::json::ganz(s, wert(i));
    }
    return s;
}

bool SchrittLinie::laden(std::string_view text, std::string_view kopf)
{
    if (text.substr(0, kopf.size()) != kopf)
        return false;
    int w[16];
    if (!ganzzahlenLesen(text.substr(kopf.size()), w, 16, true))
        return false;
    // Checked here because setzen would quietly clamp such values; 98 still passes and is stored
    // as 24.
    for (int v : w)
        if (v < -99 || v > 99)
            return false;
    setzen(w);
    return true;
}

void SchrittLinie::json(std::string& s) const
{
    s += '[';
    for (int i = 0; i < 16; ++i)
    {
        if (i) s += ',';
        vyxquib::json::ganz(s, wert(i));
    }
    s += ']';
}

} // namespace vyxmuster
