// PlekkaMotor: status JSON, page commands and the state text ("PLKA1;").
#include "PlekkaMotor.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "modul/JsonText.h"
#include "modul/TextZahl.h"

namespace vyxplekka
{
namespace
{
constexpr std::string_view kopf = "PLKA1;";

// One word per step lets the audio thread load it whole, never a new gesture with an old gate.
// Gesture 1, strength 100 and gate 120 give 1 + 25600 + 7864320 = 7889921.
uint32_t packen(Schritt s) { return (uint32_t) s.art | ((uint32_t) s.staerke << 8) | ((uint32_t) s.gate << 16); }

// An integer at text[i] (blanks before it and a sign allowed); advances i. Huge values
// saturate instead of overflowing.
bool ganzLesen(std::string_view text, size_t& i, int& aus)
{
    // Works on a copy of the position, so i and aus stay untouched when no digit is found.
    size_t j = i;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    bool negativ = false;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) negativ = text[j++] == '-';
    long long wert = 0;
    size_t ziffern = 0;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9')
    {
        // Capping after each digit keeps the next multiplication far inside long long and the
        // result inside int.
        wert = std::min<long long>(wert * 10 + (text[j++] - '0'), 1000000000LL);
        ++ziffern;
    }
    if (ziffern == 0) return false;
    aus = (int) (negativ ? -wert : wert);
    i = j;
    return true;
}

// "a:b:c..." with exactly n integers and nothing after them.
bool ganzeLesen(std::string_view text, int* aus, int n)
{
    // "3:1:100:120" with n = 4 passes; "3:1:100" fails for a missing colon and "3:1:100:120:5" for
    // the rest left over. On failure aus may be partly filled.
    size_t i = 0;
    for (int k = 0; k < n; ++k)
    {
        if (k > 0)
        {
            if (i >= text.size() || text[i] != ':') return false;
            ++i;
        }
        if (!ganzLesen(text, i, aus[k])) return false;
    }
    return vyxquib::trimmen(text.substr(i)).empty();
}
} // namespace

// Takes a snapshot without a lock: the values are loaded one after another, so one text may mix
// the states of two blocks.
std::string PlekkaMotor::anzeigeJson() const
{
    namespace json = vyxquib::json;
    std::string s;
    s.reserve(2048);
    // Leaves a comma behind, so another field must follow; the last one, pat, is therefore written
    // by hand.
    const auto feld = [&](const char* name, long long v) {
        s += '"';
        s += name;
        s += "\":";
        json::ganz(s, v);
        s += ',';
    };
    s += '{';
    feld("step", zeigSchritt.load(std::memory_order_relaxed));
    feld("bar", zeigTakt.load(std::memory_order_relaxed));
    feld("barNum", zeigTaktNummer.load(std::memory_order_relaxed));
    feld("aud", vorhoeren.load(std::memory_order_relaxed) ? 1 : 0);
    feld("bus", kanal.load(std::memory_order_relaxed));
    const bool leiter = zeigLeiter.load(std::memory_order_relaxed);
    feld("tesk", leiter ? 1 : 0);
    feld("teskSec", zeigAbschnitt.load(std::memory_order_relaxed));
    feld("teskSecN", zeigAbschnittZahl.load(std::memory_order_relaxed));
    s += "\"chord\":";
    json::text(s, akkordFach.text());
    s += ",\"link\":";
    json::text(s, linkFach.text());
    s += ",\"busRoot\":";
    const int wurzel = zeigWurzel.load(std::memory_order_relaxed);
    json::text(s, wurzel >= 0 ? notenName(wurzel) : "");
    s += ',';
    feld("busOct", leiter ? zeigOktave.load(std::memory_order_relaxed) : 0);
    feld("busChord", zeigBusAkkord.load(std::memory_order_relaxed) ? 1 : 0);
    s += "\"amp\":[";
    for (int k = 0; k < saitenZahl; ++k)
    {
        if (k) s += ',';
        json::fest(s, zeigAmp[(size_t) k].load(std::memory_order_relaxed), 3);
    }
    s += "],\"frets\":[";
    for (int k = 0; k < saitenZahl; ++k)
    {
        if (k) s += ',';
        json::ganz(s, zeigBund[(size_t) k].load(std::memory_order_relaxed));
    }
    s += "],\"pat\":[";
    // The limit keeps the text within the reserved 2048: from at most 2015 characters a step adds
    // up to 14 and the closing two make 2031. A longer start would shorten the pattern list.
    for (int i = 0; i < schrittZahl && s.size() < 2016; ++i)
    {
        const Schritt st = schritt(i);
        if (i) s += ',';
        s += '[';
        json::ganz(s, st.art);
        s += ',';
        json::ganz(s, st.staerke);
        s += ',';
        json::ganz(s, st.gate);
        s += ']';
    }
    s += "]}";
    return s;
}

void PlekkaMotor::seitenBefehl(const std::string& name, const std::string& wert)
{
    if (name == "step")
    {
        int z[4];
        // A bad step index drops the command, while the other three values are clamped:
        // "0:99:0:500" stores gesture 14, strength 1 and gate 180 in step 0.
        if (!ganzeLesen(wert, z, 4) || z[0] < 0 || z[0] >= schrittZahl) return;
        std::lock_guard<std::mutex> l(musterSperre);
        muster[(size_t) z[0]].store(packen(schrittBegrenzt(z[1], z[2], z[3])), std::memory_order_relaxed);
    }
    else if (name == "audition")
        vorhoeren.store(wert == "1", std::memory_order_relaxed);
    else if (name == "clear")
    {
        std::lock_guard<std::mutex> l(musterSperre);
        // Cleared does not mean silent: step 0 keeps a Down of strength 100 and gate 120, the
        // others become Ring.
        for (int i = 0; i < schrittZahl; ++i)
            muster[(size_t) i].store(packen(Schritt{(uint8_t) (i == 0 ? 1 : 0), 100, 120}), std::memory_order_relaxed);
    }
    else if (name == "plekka_bus")
    {
        // The next block reads the new channel; the bus copy belongs to the audio thread.
        double k = 0.0;
        // Clamped as a double before the cast, so 7 becomes channel 3 and 2.7 becomes 2. Text that
        // is no number leaves the channel as it is.
        if (vyxquib::zahlLesen(wert, k)) kanal.store((int) std::clamp(k, 0.0, 3.0), std::memory_order_relaxed);
    }
}

std::string PlekkaMotor::zustandText() const
{
    // Keeps a clear or load from changing the pattern halfway through the text.
    std::lock_guard<std::mutex> l(musterSperre);
    std::string s(kopf);
    for (int i = 0; i < schrittZahl; ++i)
    {
        const Schritt st = schritt(i);
        if (i) s += ',';
        vyxquib::json::ganz(s, st.art);
        s += ':';
        vyxquib::json::ganz(s, st.staerke);
        s += ':';
        vyxquib::json::ganz(s, st.gate);
    }
    const int k = kanal.load(std::memory_order_relaxed);
    // Channel 0 is left out, and zustandLaden takes a missing entry as 0. Channel 2 appends
    // ";B=2".
    if (k != 0)
    {
        s += ";B=";
        vyxquib::json::ganz(s, k);
    }
    return s;
}

void PlekkaMotor::zustandLaden(const std::string& text)
{
    const std::string_view t(text);
    // A text with another header changes nothing, neither pattern nor channel.
    if (t.size() < kopf.size() || t.substr(0, kopf.size()) != kopf) return;
    {
        std::lock_guard<std::mutex> l(musterSperre);
        size_t pos = kopf.size();
        for (int i = 0; i < schrittZahl; ++i)
        {
            // Parsing moves j while pos stays at the start of the step, so the comma search works
            // after a broken triple too. In "PLKA1;x,1:90:60" step 0 keeps its old value, step 1
            // is set and the rest stay.
            size_t j = pos;
            int a = 0, b = 0, c = 0;
            if (ganzLesen(t, j, a) && j < t.size() && t[j] == ':' && ganzLesen(t, ++j, b) && j < t.size() && t[j] == ':'
                && ganzLesen(t, ++j, c))
                muster[(size_t) i].store(packen(schrittBegrenzt(a, b, c)), std::memory_order_relaxed);
            const size_t komma = t.find(',', pos);
            if (komma == std::string_view::npos) break;
            pos = komma + 1;
        }
    }
    // Unlike a missing step, a missing or unreadable channel does not keep the old value but
    // resets it to 0.
    int k = 0;
    if (const size_t b = t.find(";B="); b != std::string_view::npos)
    {
        size_t j = b + 3;
        if (!ganzLesen(t, j, k)) k = 0;
    }
    kanal.store(std::clamp(k, 0, 3), std::memory_order_relaxed);
}

} // namespace vyxplekka
