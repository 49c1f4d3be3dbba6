// What the page reads of the vocal engine: the display values, the key words, the singer
// names of set A and the one-line status text.
#include "Purlo.h"

#include <algorithm>
#include <cstring>

namespace vyxquib
{

// Hands the page a snapshot of the engine: four display values with 128 key flags, the words per
// key, the singer names of set A and a status line. Numbers and flags come from atomics that are
// loaded singly, so values read in one call may stem from slightly different moments. Set
// descriptions are looked up under satzSperre, while statusText decodes its two flag words into
// text.
int Purlo::anzeigeWerte(int32_t* aus, int kapazitaet)
{
    if (!aus || kapazitaet < 132) return 0;
    const auto bits = [](float f) {
        int32_t i;
        std::memcpy(&i, &f, 4);
        return i;
    };
    aus[0] = bits(vokalAnzeige.load());
    aus[1] = bits((float) stimmenZahlPub.load());
    aus[2] = bits((float) anzeigeZusatz.load());
    aus[3] = bits((float) gehaltenAnzahlPub.load());
    for (int k = 0; k < 128; ++k) aus[4 + k] = bits(tasteGehalten(k) ? 1.0f : 0.0f);
    return 132;
}

bool Purlo::tasteGehalten(int taste)
{
    if (taste < 0 || taste > 127) return false;
    // The mask is split into 64-bit words: key 70 is word 1, bit 6.
    return (gehaltenMaske[taste / 64].load() >> (taste % 64)) & 1u;
}

int Purlo::tastenBild(int* von, int* bis, int32_t* worte, int kapazitaet)
{
    const int a0 = tastenVon.load(), b0 = tastenBis.load();
    if (b0 < a0) return 0;
    const int n = b0 - a0 + 1;
    // All or nothing: the range includes both ends, so 36 to 96 needs 61 words, and if they don't
    // fit nothing is written, not even von and bis.
    if (n > kapazitaet || n > 72 || !worte) return 0;
    for (int i = 0; i < n; ++i) worte[i] = tastenWorte[i].load();
    if (von) *von = a0;
    if (bis) *bis = b0;
    return n;
}

int Purlo::namenAnzahl()
{
    const int s = aktuellerSatzA.load();
    std::lock_guard<std::mutex> g(satzSperre);
    const SatzBeschreibung* b = beschreibungNummer(s);
    return b ? b->saengerZahl : 0;
}

const char* Purlo::saengerName(int i)
{
    const int s = aktuellerSatzA.load();
    std::lock_guard<std::mutex> g(satzSperre);
    const SatzBeschreibung* b = beschreibungNummer(s);
    if (!b || i < 0 || i >= b->saengerZahl || !b->saengerNamen) return "";
    return b->saengerNamen[i];
}

std::string Purlo::statusText()
{
    const uint32_t F = statusBits.load(), L = hinweisBits.load();
    const int codeA = (int) (F & 15u);
    if (codeA == 0) return "Loading";
    if ((F >> 11 & 1u) && !(F >> 5 & 1u)) return "Scatter needs singer ids - import again";
    std::lock_guard<std::mutex> g(satzSperre);
    // Turns a set code into its description and key count: 1 to 9 index the factory tables from 0,
    // and codes from 10 up index satzPlatz. A null slot gives nullptr. It reads the slots, so
    // satzSperre must be held before it is called.
    const auto satz = [this](int code, int& tasten) -> const SatzBeschreibung* {
        if (code >= 1 && code <= 9)
        {
            tasten = werkTabellen().tastenZahl[code - 1];
            return &werkBeschreibung(code - 1);
        }
        if (code >= 10 && code - 10 < 8)
            if (const PurloSatz* s = satzPlatz[code - 10].load())
            {
                tasten = s->tastenZahl;
                return &s->beschreibung;
            }
        return nullptr;
    };
    int tasten = 0;
    const SatzBeschreibung* a = satz(codeA, tasten);
    if (!a) return "Loading";
    std::string t = a->name;
    if (L & 3u) t += " (factory)";
    const bool blend = F >> 6 & 1u, gleich = F >> 7 & 1u;
    if (blend && gleich) t += " | B = A";
    t += " | " + std::to_string(a->tonZahl) + " tones | " + std::to_string(tasten) + " keys";
    if (blend && !gleich)
    {
        int tb = 0;
        // Set B's code sits in bits 12 to 15 and is looked up only when bit 8 is set; otherwise
        // the text says B is loading.
        const SatzBeschreibung* b = (F >> 8 & 1u) ? satz((int) (F >> 12 & 15u), tb) : nullptr;
        if (b)
        {
            t += " | B ";
            t += b->name;
            if (L >> 2 & 3u) t += " (factory)";
        }
        else t += " | B loading";
    }
    const uint32_t sprache = L >> 4 & 7u;
    if ((F >> 9 & 1u) && !(F >> 10 & 1u) && sprache == 0) t += " | speech loading";
    if (F >> 4 & 1u) t += " | held " + std::to_string(F >> 16 & 255u);
    else t += " | loading";
    if (L & 3u) t += " | no user set yet - click IMPORT";
    else if (blend && !gleich && (L >> 2 & 3u)) t += " | B: no user set yet - click IMPORT";
    static const char* const klassen[5] = { "Mix", "Hard", "Hiss", "Soft", "Breath" };
    if (sprache == 2) t += " | No consonants yet - IMPORT cuts them from your vocals";
    else if (sprache == 3) t += " | Import your own speech or vocal set";
    else if (sprache == 5) t += std::string(" | No ") + klassen[std::min(L >> 7 & 7u, 4u)] + " consonants in this import";
    return t;
}

} // namespace vyxquib
