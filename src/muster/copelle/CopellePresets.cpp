// copelle's host-visible face on the message thread: factory presets, the status the
// page polls and the state text carrying the learned memory.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include "CopelleMotor.h"
#include "gemeinsam/TabellenBreit.h"
#include "modul/JsonText.h"

namespace vyxmuster
{
namespace
{
#define Z(name, kategorie, werte) {name, kategorie, werte},
constexpr TabellenBreit roh[] = {
#include "CopellePresetTabelle.inc"
};
#undef Z
static_assert(std::size(roh) == CopelleMotor::presetZahl);

int hexWert(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// count hex digits at s as one number; false when any is not a hex digit.
bool hexLesen(const char* s, int zahl, unsigned& aus)
{
    // Digits run from the most significant: "01f" goes through 0, 1 and 1 * 16 + 15 = 31. On a bad
    // digit aus keeps what was read so far, so the result must be checked first.
    aus = 0;
    for (int i = 0; i < zahl; ++i)
    {
        const int h = hexWert(s[i]);
        if (h < 0) return false;
        aus = aus * 16 + (unsigned) h;
    }
    return true;
}

// Writes exactly stellen digits with leading zeros and drops higher bits; 300 in three digits
// gives 12c. The fixed width lets zustandLaden find each field by its offset alone.
void hexAnhaengen(std::string& s, unsigned v, int stellen)
{
    static const char* ziffern = "0123456789abcdef";
    for (int i = stellen - 1; i >= 0; --i)
        s += ziffern[(v >> (4 * i)) & 15];
}

constexpr const char* kopf = "copelle1;";
// Must equal the length of kopf, because zustandLaden finds the count and the notes from this
// offset.
constexpr size_t kopfLaenge = 9;
} // namespace

const std::vector<ListenPreset>& CopelleMotor::presets()
{
    static const std::vector<ListenPreset> liste = []
    {
        const auto t = tabelleAus(roh);
        auto l = listenPresetsBauen("Copelle", t.data(), (int) t.size(), zeilen(), paramZahl);
        for (auto& p : l)
            for (int i = 0; i < paramZahl; ++i)
                p.werte[(size_t) i] = std::clamp(p.werte[(size_t) i], zeilen()[i].min, zeilen()[i].max);
        return l;
    }();
    return liste;
}

bool CopelleMotor::presetAnwenden(int index)
{
    if (index < 0 || index >= presetZahl)
        return false;
    // Learn has to be read before the loop below overwrites it with the preset's value; 1.5 and up
    // counts as Freeze, which is stored as 2.
    const bool frieren = param(pLearn) >= 1.5f;
    const auto& zeile = presets()[(size_t) index];
    for (int i = 0; i < paramZahl && i < (int) zeile.werte.size(); ++i)
        setzeParam(i, zeile.werte[(size_t) i]);
    // With Freeze no phrase is requested. Otherwise the flag is stored before the restart request,
    // so a thread that acquires the restart also sees the flag.
    if (frieren)
        setzeParam(pLearn, 2.0f);
    else
        phraseNeu.store(1, std::memory_order_release);
    neustartAnfordern();
    return frieren;
}

std::string CopelleMotor::anzeigeJson()
{
    // Read before the copy is taken: if a new image appears in between, the cache holds newer data
    // under the older number and the next poll merely rebuilds it. Read afterwards, a change could
    // go unnoticed.
    const int32_t generation = bildGeneration.load(std::memory_order_acquire);
    if (generation != bandTeilGeneration)
    {
        // The image is a few kilobytes: taken on the heap of the message thread.
        auto kopie = std::make_unique<Bandabbild>();
        // When the copy fails, the old text and its generation stay, so the next poll tries again.
        if (bandLesen(*kopie))
        {
            std::string b;
            b.reserve(12 * (size_t) kopie->n + 64);
            auto liste = [&](const char* name, auto feld)
            {
                b += name;
                for (int i = 1; i <= kopie->n; ++i)
                {
                    if (i > 1) b += ',';
                    vyxquib::json::ganz(b, feld(i));
                }
                b += ']';
            };
            b += "\"n\":";
            vyxquib::json::ganz(b, kopie->n);
            b += ",\"tr\":";
            vyxquib::json::ganz(b, kopie->uebergaenge);
            liste(",\"s\":[", [&](int i) { return (long long) kopie->stufe[i]; });
            liste(",\"d\":[", [&](int i) { return (long long) kopie->abstand[i]; });
            liste(",\"e\":[", [&](int i) { return (long long) kopie->dauer[i]; });
            liste(",\"v\":[", [&](int i) { return (long long) kopie->velocity[i]; });
            liste(",\"l\":[", [&](int i) { return (long long) kopie->link[i]; });
            liste(",\"c\":[", [&](int i) { return (long long) kopie->wiederhol[i]; });
            bandTeil = std::move(b);
            bandTeilGeneration = generation;
        }
    }
    const CopelleWerte v = schnappschuss();
    std::string s = "{\"play\":";
    auto feld = [&](const char* name, long long x)
    {
        s += name;
        vyxquib::json::ganz(s, x);
    };
    vyxquib::json::ganz(s, spieltAnzeige.load(std::memory_order_relaxed) ? 1 : 0);
    s += ",\"pos\":";
    vyxquib::json::fest(s, ppqAnzeige.load(std::memory_order_relaxed), 4);
    feld(",\"m\":", anzeigeStufen.load(std::memory_order_relaxed));
    feld(",\"R\":", v.range);
    feld(",\"root\":", v.root);
    feld(",\"ptr\":", anzeigePos.load(std::memory_order_relaxed));
    feld(",\"hit\":", zaehler.load(std::memory_order_relaxed) & 0xFFFF);
    feld(",\"mem\":", kapazitaet[v.memory]);
    feld(",\"ctx\":", v.ctx);
    feld(",\"learn\":", v.learn);
    const int32_t spruengeZahl = nj.load(std::memory_order_relaxed);
    feld(",\"nj\":", spruengeZahl & 0xFFFF);
    s += ',';
    // The generation is still -1 until a first copy has succeeded; the empty arrays give the page
    // the same keys.
    s += bandTeilGeneration >= 0 ? bandTeil : std::string("\"n\":0,\"tr\":0,\"s\":[],\"d\":[],\"e\":[],\"v\":[],\"l\":[],\"c\":[]");
    s += ",\"j\":[";
    bool erster = true;
    for (int i = 0; i < std::min(std::max(spruengeZahl, 0), 24); ++i)
    {
        // The ring of 24 is read backwards from the newest entry: with 30 jumps counted, i = 0
        // reads slot 29 % 24 = 5 and i = 23 reads slot 6. An entry packs two 16-bit numbers, so
        // 0x00030007 is sent as [3,7]; 0 counts as an empty slot.
        const uint32_t r = spruenge[(uint32_t) (spruengeZahl - 1 - i) % 24].load(std::memory_order_relaxed);
        if (r == 0)
            continue;
        if (!erster) s += ',';
        erster = false;
        s += '[';
        vyxquib::json::ganz(s, r >> 16);
        s += ',';
        vyxquib::json::ganz(s, r & 0xFFFF);
        s += ']';
    }
    s += "]}";
    return s;
}

std::string CopelleMotor::zustandText()
{
    std::vector<GedaechtnisNote> liste;
    // A restored memory still waiting for the player is what the session holds.
    int32_t bereit = 2;
    // Moving the slot from 2 to 1 makes zustandLaden wait while the notes are copied. It goes back
    // to 2 afterwards, so saving does not use up the restore.
    if (uebergabe.compare_exchange_strong(bereit, 1, std::memory_order_acq_rel))
    {
        liste.assign(uebergabeNoten, uebergabeNoten + uebergabeZahl);
        uebergabe.store(2, std::memory_order_release);
    }
    else
    {
        auto kopie = std::make_unique<Bandabbild>();
        bool gut = false;
        for (int versuch = 0; versuch < 8 && !gut; ++versuch)
            gut = bandLesen(*kopie);
        if (gut)
            for (int i = 1; i <= kopie->n; ++i)
                liste.push_back({kopie->stufe[i], kopie->abstand[i], kopie->dauer[i], kopie->velocity[i]});
    }
    std::string s = kopf;
    hexAnhaengen(s, (unsigned) liste.size(), 3);
    s += ';';
    // A note takes 12 digits: step + 128, distance, duration, velocity. Step -3 with 24, 20 and 96
    // becomes 7d0018001460. Steps outside -128..127 are clamped to fit two digits.
    for (const auto& n : liste)
    {
        hexAnhaengen(s, (unsigned) std::clamp(n.stufe + 128, 0, 255), 2);
        hexAnhaengen(s, n.abstand, 4);
        hexAnhaengen(s, n.dauer, 4);
        hexAnhaengen(s, n.velocity, 2);
    }
    return s;
}

bool CopelleMotor::zustandLaden(const std::string& text)
{
    unsigned zahl = 0;
    // The minimum length is tested first so that reading the count stays inside the text. The
    // total must then match exactly: 9 + 4 characters plus 12 per note, so 37 for two notes.
    if (text.size() < kopfLaenge + 4 || text.compare(0, kopfLaenge, kopf) != 0
        || !hexLesen(text.data() + kopfLaenge, 3, zahl) || text[kopfLaenge + 3] != ';' || zahl > (unsigned) maxNoten
        || text.size() != kopfLaenge + 4 + 12 * (size_t) zahl)
        return false;
    // Notes are parsed into a local array, so a bad digit leaves a restore that is already waiting
    // untouched.
    GedaechtnisNote neu[maxNoten];
    const char* d = text.data() + kopfLaenge + 4;
    for (unsigned i = 0; i < zahl; ++i, d += 12)
    {
        unsigned a = 0, b = 0, c = 0, e = 0;
        if (!hexLesen(d, 2, a) || !hexLesen(d + 2, 4, b) || !hexLesen(d + 6, 4, c) || !hexLesen(d + 10, 2, e))
            return false;
        // A distance of 0 is kept because it marks a chord, while duration and velocity are raised
        // to at least 1.
        neu[i] = {(int16_t) ((int) a - 128), (uint16_t) b, (uint16_t) std::max(1u, c), (uint8_t) std::clamp(e, 1u, 127u)};
    }
    // A newer restore replaces one still waiting; the player holds the slot only while it
    // copies, so waiting for it here is brief.
    for (;;)
    {
        int32_t f = uebergabe.load(std::memory_order_acquire);
        // Only an idle or ready slot may be claimed; 1 and 3 mean it is in use. The weak exchange
        // can fail spuriously, which the loop absorbs.
        if ((f == 0 || f == 2) && uebergabe.compare_exchange_weak(f, 1, std::memory_order_acq_rel))
            break;
        std::this_thread::yield();
    }
    std::copy(neu, neu + zahl, uebergabeNoten);
    uebergabeZahl = (int) zahl;
    // Stored last with release, so whoever acquires the 2 sees the notes and their count complete.
    uebergabe.store(2, std::memory_order_release);
    return true;
}

} // namespace vyxmuster
