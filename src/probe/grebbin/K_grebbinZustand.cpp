// The kernel's state text (stems, hidden values, scan folders, match category, folder
// slots) and the page's status JSON.
#include "K_grebbin.h"
#include "GrebbinSuche.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GrebbinKatalog.h"
#include "IndexLader.h"
#include "bibliothek/NolmIndex.h"
#include "bibliothek/OrdnerFaden.h"

namespace vyxvst
{
using namespace grebbin;

namespace
{
// Splits at line feeds. A closing line feed adds no empty entry, but empty lines in between are
// kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> zeilen(const std::string& t)
{
    std::vector<std::string> z;
    size_t a = 0;
    while (a < t.size())
    {
        size_t e = t.find('\n', a);
        if (e == std::string::npos)
            e = t.size();
        z.push_back(t.substr(a, e - a));
        a = e + 1;
    }
    return z;
}

// f must hold exactly one conversion for a double. Output beyond 63 characters is cut off by
// snprintf.
void fmt(std::string& aus, const char* f, double v)
{
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    aus += b;
}

// Cuts towards zero, so -1.7 becomes -1, and writes 0 for NaN or infinity. The clamp keeps the
// value inside the range of long long, outside which the conversion is undefined.
void ganz(std::string& aus, double v)
{
    aus += std::to_string(std::isfinite(v) ? (long long) std::trunc(std::clamp(v, -2e18, 2e18)) : 0LL);
}

std::string ordnerJson(const vyxbib::SampleOrdner::Stand& s)
{
    std::string j = "{\"pos\":" + std::to_string(s.nummer) + ",\"n\":" + std::to_string(s.anzahl) + ",\"su\":" + (s.sucht ? "1" : "0");
    if (s.begrenzt)
        j += ",\"bg\":1";
    return j + ",\"nm\":\"" + vyxbib::jsonText(s.name) + "\",\"dir\":\"" + vyxbib::jsonText(s.ordnerName) + "\"}";
}
} // namespace

// Writes one record per line, led by a keyword that ladeZustand looks for; a new kind of line
// needs a branch there. Each list is read under its own lock, one after the other and not nested.
// Of the engine's own text only the last "sel" line is taken over.
std::string K_grebbin::zustand()
{
    std::string sel = "sel 0 0 0 0";
    for (const auto& z : zeilen(dsp->zustandText()))
        if (z.rfind("sel ", 0) == 0)
            sel = z;
    std::string t = "grebbinA\n" + sel + "\n";
    {
        std::lock_guard<std::mutex> l(ladeMutex);
        for (int i = 0; i < 20; ++i)
            if (!slotPfad[i].empty())
                t += "pfad " + std::to_string(i) + " " + slotPfad[i] + "\n";
    }
    for (int k = sichtbareZeilen; k < zahl; ++k)
    {
        float v = 0.0f;
        if (!dsp->leseParam(katalogMotor(k), &v))
            v = 0.0f;
        // The value is stored as its bit pattern, so it comes back exactly and does not depend on
        // decimal rounding: 1.0 is written as 3f800000.
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        char b[96];
        std::snprintf(b, sizeof b, "hid %s %08x\n", katalogZeile(k).info.id, bits);
        t += b;
    }
    {
        std::lock_guard<std::mutex> l(scanListeMutex);
        for (const auto& o : scanOrdner)
            t += "scanordner " + o + "\n";
        // 6 is the default that ladeZustand starts from, so it is not written.
        if (suchArt != 6)
            t += "art " + nolm::artSchluessel(suchArt) + "\n";
    }
    for (int n = 0; n < 5; ++n)
        if (ordner->hatOrdner(n))
        {
            const auto s = ordner->stand(n);
            t += "ordner " + std::to_string(n) + " " + s.ordner + "\t" + s.pfad + "\n";
        }
    return t;
}

// Collects most of the text in locals first and then applies it, because paths and selection can
// only be settled once all lines are known. Only "hid" lines act at once. Lines with an unknown
// keyword, the header among them, are skipped. Whatever the text does not mention goes back to its
// default or is emptied, hidden values excepted.
void K_grebbin::ladeZustand(const std::string& text)
{
    std::string sel;
    std::string pfade[20];
    std::string ordnerZeile[5];
    std::vector<std::string> liste;
    int art = 6;
    for (const auto& z : zeilen(text))
    {
        if (z.size() >= 4 && z.rfind("sel ", 0) == 0)
            sel = z;
        else if (z.rfind("scanordner ", 0) == 0)
        {
            const std::string o = z.substr(11);
            // Empty entries and duplicates are dropped, and so is anything after the sixteenth
            // folder.
            if (z.size() > 11 && liste.size() < 16 && std::find(liste.begin(), liste.end(), o) == liste.end())
                liste.push_back(o);
        }
        else if (z.rfind("ordner ", 0) == 0)
        {
            // The slot is a single digit at position 7 and the rest starts at 9: "ordner 2 /x"
            // gives slot 2 and "/x".
            if (z.size() > 9 && z[7] >= '0' && z[7] <= '4' && z[8] == ' ')
                ordnerZeile[z[7] - '0'] = z.substr(9);
        }
        else if (z.rfind("art ", 0) == 0)
        {
            const int a = nolm::artAusSchluessel(z.substr(4));
            if (a >= 0)
                art = a;
        }
        else if (z.rfind("pfad ", 0) == 0)
        {
            // The search for the blank starts behind the keyword, and everything after it is the
            // path, blanks included: "pfad 3 /a b.wav" puts "/a b.wav" into slot 3.
            const auto blank = z.size() > 5 ? z.find(' ', 5) : std::string::npos;
            if (blank == std::string::npos)
                continue;
            char* ende = nullptr;
            const long fach = std::strtol(z.c_str() + 5, &ende, 10);
            if (ende != z.c_str() + 5 && fach >= 0 && fach < 20)
                pfade[fach] = z.substr(blank + 1);
        }
        else if (z.rfind("hid ", 0) == 0)
        {
            const auto blank = z.size() > 4 ? z.find(' ', 4) : std::string::npos;
            if (blank == std::string::npos)
                continue;
            const std::string id = z.substr(4, blank - 4);
            const int e = dsp->paramIndex(id.c_str());
            bool verborgen = false;
            // Only parameters from the hidden part of the catalogue are accepted here; a line that
            // names a visible or unknown one is ignored.
            for (int k = sichtbareZeilen; k < zahl; ++k)
                verborgen = verborgen || katalogMotor(k) == e;
            if (e < 0 || !verborgen)
                continue;
            const uint32_t bits = uint32_t(std::strtoul(z.c_str() + blank + 1, nullptr, 16));
            float v;
            std::memcpy(&v, &bits, 4);
            if (std::isfinite(v))   // a damaged line must not reach the engine as NaN
                dsp->setzeParam(e, v);
        }
    }
    // The 20 paths are four groups of five. The first group with a path in it is used, and its
    // five paths move to slots 0 to 4: if only slots 10 to 14 are filled, gruppe is 2 and they
    // land in 0 to 4. The slots behind are then cleared.
    int gruppe = -1;
    for (int g = 0; g < 4 && gruppe < 0; ++g)
        for (int s = 0; s < 5; ++s)
            if (!pfade[g * 5 + s].empty())
                gruppe = g;
    if (gruppe > 0)
        for (int s = 0; s < 5; ++s)
            pfade[s] = pfade[gruppe * 5 + s];
    for (int i = 5; i < 20; ++i)
        pfade[i].clear();
    if (!sel.empty() && gruppe > 0)
    {
        // The selection has to follow the moved group, so its number takes first place: with
        // gruppe 2, "sel 3 1 2 0" becomes "sel 2 1 2 0". Numbers missing from the line count as 0.
        int v[4] = { 0, 0, 0, 0 };
        if (std::sscanf(sel.c_str() + 4, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) >= 1)
            sel = "sel " + std::to_string(v[gruppe]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + " "
                  + std::to_string(v[3]);
    }
    {
        std::lock_guard<std::mutex> l(scanListeMutex);
        scanOrdner = liste;
        suchArt = art;
    }
    dsp->setzeParam(gleitenIndex, 0.0f);
    dsp->zustandLaden("grebbin1\n" + (sel.empty() ? std::string("sel 0 0 0 0") : sel) + "\n");
    for (int n = 0; n < 5; ++n)
    {
        // A usable record has a tab between folder and file. The line feeds in front put it on
        // line n of the text handed over, so slot 2 gets two empty lines first. A slot without a
        // usable record loses the folder it had.
        if (!ordnerZeile[n].empty() && ordnerZeile[n].find('\t') != std::string::npos)
            ordner->zustandSetzen(std::string(size_t(n), '\n') + ordnerZeile[n], false);
        else if (ordner->hatOrdner(n))
            ordner->leeren(n);
    }
    std::unique_lock<std::mutex> l(ladeMutex);
    for (int i = 0; i < 20; ++i)
    {
        // An unchanged slot is left alone if it is empty or its state is 2; the same path in
        // another state is requested again with a fresh try counter.
        if (pfade[i] == slotPfad[i] && (pfade[i].empty() || slotZustand[i].load() == 2))
            continue;
        slotPfad[i] = pfade[i];
        slotVersuche[i] = 0;
        ladenAnfordern(i, pfade[i]);
    }
    // The wait gets the lock itself, which is why it is a unique_lock and not a lock_guard.
    ladenAbwarten(l);
}

std::string K_grebbin::anzeigeJson()
{
    // Kept per thread, so repeated polling does not allocate the buffer again. 1900 values are
    // exactly the 12 header values plus four blocks of 72 + 400.
    thread_local std::vector<float> h(1900, 0.0f);
    const int n = dsp->anzeige(h.data(), 1900);
    // Without a complete header there is nothing to lay out, so the page gets an empty list.
    if (n < 12)
        return seitenPfade.jsonEinfuegen("{\"a\":[]}");
    std::string j;
    j.reserve(16000);
    j += "{\"run\":";
    ganz(j, h[1]);
    j += ",\"bar\":";
    ganz(j, h[2]);
    fmt(j, ",\"lane\":%.3f", h[3]);
    fmt(j, ",\"lpos\":%.3f", h[7]);
    fmt(j, ",\"bpm\":%.2f", h[6]);
    const int punkte = int(h[4]);
    j += ",\"N\":" + std::to_string(punkte) + ",\"kf\":" + (katalogFehler ? "1" : "0") + ",\"a\":[";
    for (int z = 0; z < 4; ++z)
    {
        // Each block has 72 fixed values followed by punkte curve points: single values at 0 to 6,
        // five at 7, four at 12, 24 at 16, and up to 32 from 40 on. punkte must stay at or below
        // 400 for the fourth block to fit the buffer.
        const float* o = h.data() + 12 + z * (72 + punkte);
        j += z ? ",{\"f\":" : "{\"f\":";
        ganz(j, o[0]);
        fmt(j, ",\"d\":%.3f", o[1]);
        fmt(j, ",\"c\":%.4f", o[2]);
        const char* namen[3] = { ",\"st\":", ",\"pk\":", ",\"nb\":" };
        for (int k = 0; k < 3; ++k)
        {
            j += namen[k];
            ganz(j, o[3 + k]);
        }
        j += ",\"hn\":";
        ganz(j, o[6]);
        j += ",\"h\":[";
        for (int k = 0; k < 5; ++k)
            fmt(j, k ? ",%.3f" : "%.3f", o[7 + k]);
        const char* rest[4] = { "],\"pu\":", ",\"mu\":", ",\"ga\":", ",\"sm\":" };
        for (int k = 0; k < 4; ++k)
        {
            j += rest[k];
            ganz(j, o[12 + k]);
        }
        j += ",\"au\":[";
        for (int k = 0; k < 24; ++k)
            fmt(j, k ? ",%.1f" : "%.1f", o[16 + k]);
        j += "],\"bt\":[";
        // The block has room for 32 of these values before the curve begins at 72, so the count
        // reported by the engine is capped.
        const int c = std::min(32, int(o[5]));
        for (int k = 0; k < c; ++k)
            fmt(j, k ? ",%.4f" : "%.4f", o[40 + k]);
        j += "],\"pe\":[";
        for (int k = 0; k < punkte; ++k)
        {
            // Curve points are sent as whole numbers from 0 to 255 to keep the text short: 0.5
            // gives 127.5 + 0.5 and so 128. A value that is not finite becomes 0.
            const float x = std::isfinite(o[72 + k]) ? std::clamp(o[72 + k], 0.0f, 1.0f) : 0.0f;
            if (k)
                j += ',';
            j += std::to_string(int(x * 255.0f + 0.5f));
        }
        j += "]}";
    }
    j += "],\"sl\":[";
    {
        std::lock_guard<std::mutex> l(ladeMutex);
        for (int i = 0; i < 20; ++i)
        {
            j += i ? ",{\"s\":" : "{\"s\":";
            j += std::to_string(slotZustand[i].load());
            fmt(j, ",\"d\":%.3f", slotDauer[i].load());
            // The start set has no file behind it, so its marker is sent as an empty path while
            // the display name is still given.
            j += ",\"n\":\"" + vyxbib::jsonText(grebbin::slotAnzeigeName(slotPfad[i])) + "\",\"p\":\""
                 + (slotPfad[i] == "@start" ? std::string() : vyxbib::jsonText(slotPfad[i])) + "\"}";
        }
    }
    j += "]";
    if (ordner->hatOrdner(0))
        j += ",\"od\":" + ordnerJson(ordner->stand(0));
    bool weitere = false;
    for (int b = 1; b < 5 && !weitere; ++b)
        weitere = ordner->hatOrdner(b);
    if (weitere)
    {
        // Once one of slots 1 to 4 has a folder, all four are written, so the position in the list
        // tells the page which slot is meant.
        j += ",\"ods\":[";
        for (int b = 1; b < 5; ++b)
            j += (b > 1 ? "," : "") + ordnerJson(ordner->stand(b));
        j += "]";
    }
    // The exchange clears the flag while reading it, so one request leads to one echo. This runs
    // after ladeMutex has been released.
    if (echoFaellig.exchange(false))
        parameterEchoSenden();
    IndexLader& il = indexLader();
    il.laden(false);
    const auto idx = il.holen();
    j += ",\"sc\":{\"av\":" + std::to_string(nolm::scanVerfuegbar() ? 1 : 0) + ",\"ph\":" + std::to_string(scanner.phase())
         + ",\"g\":" + std::to_string(scanner.gefunden()) + ",\"f\":" + std::to_string(scanner.erledigt())
         + ",\"n\":" + std::to_string(scanner.analysiert()) + ",\"d\":" + std::to_string(scanner.defekt())
         + ",\"s\":" + std::to_string(scanner.sekunden()) + ",\"ix\":" + std::to_string(idx ? idx->anzahl : 0)
         + ",\"ld\":" + std::to_string(il.zustand.load()) + ",\"src\":" + std::to_string(il.herkunft.load())
         + ",\"pz\":" + std::to_string(suchZaehler.load()) + ",\"art\":\"";
    {
        std::lock_guard<std::mutex> l(scanListeMutex);
        j += nolm::artSchluessel(suchArt) + "\",\"pool\":[";
        for (size_t i = 0; i < scanOrdner.size(); ++i)
            j += (i ? ",\"" : "\"") + vyxbib::jsonText(scanOrdner[i]) + "\"";
    }
    // Both texts are copied under the lock and escaped afterwards, which keeps the lock short. The
    // scanner's own error text appears only if no scan message is set.
    std::string meldung, such;
    {
        std::lock_guard<std::mutex> l(meldungMutex);
        meldung = scanMeldung;
        such = suchMeldung;
    }
    if (meldung.empty())
        meldung = scanner.fehler();
    j += "],\"m\":\"" + vyxbib::jsonText(meldung) + "\",\"pm\":\"" + vyxbib::jsonText(such) + "\"}}";
    return seitenPfade.jsonEinfuegen(std::move(j));
}

} // namespace vyxvst
