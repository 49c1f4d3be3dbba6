/*
 * Writes a finished set into a folder so that a failed run can be rolled back. The contents are
 * first written in full to temporary files beside their targets; then an existing set is moved
 * into a dated subfolder, and only then are the new files renamed into place. Two helpers undo a
 * partial run: one deletes temporary files when it goes out of scope, the other records moves and
 * reverses them. Success is reported as an empty string, failure as a message.
 */
#include "SatzOrdner.h"

#include "EinleseSignal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <system_error>

namespace vyxquib
{
namespace fs = std::filesystem;

// Mono PCM with 24 bits per sample. Bytes are put out lowest first by shifting, so the result does
// not depend on the machine's byte order.
std::string wavKodieren(const std::vector<float>& werte, uint32_t rate)
{
    const uint32_t N = (uint32_t) werte.size();
    std::string b;
    b.reserve(44 + 3 * (size_t) N);
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b += (char) ((v >> (8 * i)) & 0xff);
    };
    auto u16 = [&](uint16_t v) {
        b += (char) (v & 0xff);
        b += (char) (v >> 8);
    };
    b += "RIFF";
    // Counts what follows this field: the 44 header bytes less the first 8, plus three bytes per
    // sample.
    u32(36u + 3u * N);
    b += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 3u);
    u16(3);
    u16(24);
    b += "data";
    u32(3u * N);
    for (float x : werte)
    {
        int32_t v = 0;
        // Full scale 1.0 becomes 8388607, and anything louder, infinity included, is held at the
        // ends of the range. NaN stays 0, because converting it to an integer is undefined.
        if (!std::isnan(x)) v = (int32_t) std::clamp(std::floor((double) x * 8388607.0 + 0.5), -8388608.0, 8388607.0);
        const uint32_t u = (uint32_t) v;
        b += (char) (u & 0xff);
        b += (char) ((u >> 8) & 0xff);
        b += (char) ((u >> 16) & 0xff);
    }
    return b;
}

bool dateiSchreiben(const fs::path& pfad, const std::string& bytes)
{
    std::ofstream aus(pfad, std::ios::binary | std::ios::trunc);
    if (!aus) return false;
    aus.write(bytes.data(), (std::streamsize) bytes.size());
    // Forces buffered bytes out before the state is read; an error that only showed when the
    // stream closes would go unnoticed.
    aus.flush();
    return (bool) aus;
}

fs::path zwischenPfad(const std::string& stempel, const fs::path& endPfad)
{
    // In the same folder as the target, so the later rename stays within one file system and
    // copies no data.
    return fs::path(endPfad.string() + ".tmp-" + stempel);
}

std::string zeitStempel()
{
    const auto jetzt = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(jetzt.time_since_epoch()).count();
    const std::time_t s = (std::time_t) (ms / 1000);
    std::tm t {};
    gmtime_r(&s, &t);
    char puffer[96];
    // UTC with padded fields, so folder names sort by time, and with hyphens in place of colons.
    std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02dT%02d-%02d-%02d-%03dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, (int) (ms % 1000));
    return puffer;
}

// Makes a display name of at most 10 plain ASCII characters from the last part of a path. Accented
// Latin letters lose their accents, other characters turn into spaces, and the result is empty if
// nothing usable is left.
std::string satzNameBilden(const std::string& quelle)
{
    // Both tables are indexed by code point from the start of their range, so entries must not be
    // added or removed. A question mark stands for no replacement and becomes a space.
    static const char* const latein1 = "AAAAAA?CEEEEIIII?NOOOOO??UUUUY??aaaaaa?ceeeeiiii?nooooo??uuuuy?y";
    static const char* const erweitertA = "AaAaAaCcCcCcCcDd??EeEeEeEeEeGgGgGgGgHh??IiIiIiIiI???JjKk?LlLlLl????NnNnNn???OoOoOo??RrRrRrSsSsSsSsTtTt??UuUuUuUuUuUuWwYyYZzZzZz?";
    std::string s = quelle;
    while (s.size() >= 2 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    const size_t p = s.find_last_of("/\\");
    if (p != std::string::npos) s = s.substr(p + 1);
    std::string roh;
    for (size_t i = 0; i < s.size();)
    {
        const unsigned char c = (unsigned char) s[i];
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) cp = c;
        else if ((c & 0xE0) == 0xC0 && i + 1 < s.size() && ((unsigned char) s[i + 1] & 0xC0) == 0x80)
        {
            // Joins five bits of the first byte and six of the second: C3 A9 gives E9, which the
            // first table maps to e.
            cp = ((c & 0x1F) << 6) | ((unsigned char) s[i + 1] & 0x3F);
            len = 2;
        }
        else if ((c & 0xF0) == 0xE0) len = 3;
        else if ((c & 0xF8) == 0xF0) len = 4;
        i += std::min(len, s.size() - i);
        char z = ' ';
        if (cp < 0x80)
        {
            const char a = (char) cp;
            if ((a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z') || (a >= '0' && a <= '9') || a == ' ' || a == '-') z = a;
        }
        else if (cp >= 0xC0 && cp <= 0xFF) z = latein1[cp - 0xC0];
        else if (cp >= 0x100 && cp <= 0x17F) z = erweitertA[cp - 0x100];
        roh += z == '?' ? ' ' : z;
    }
    std::string n;
    for (char c : roh)
    {
        // Drops leading spaces and squeezes runs into one before the length is cut, so they use up
        // none of the 10 characters.
        if (c == ' ' && (n.empty() || n.back() == ' ')) continue;
        n += c;
    }
    while (!n.empty() && n.back() == ' ') n.pop_back();
    // The cut can end on a space, hence the second trim: "Old choir take" is cut to "Old choir "
    // and ends as "Old choir".
    if (n.size() > 10) n.resize(10);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    return n;
}

namespace
{
void loeschen(const fs::path& p)
{
    std::error_code f;
    // Removes a file or an empty folder. A folder with content makes the call fail quietly, and
    // the clean-up code relies on that to spare it.
    fs::remove(p, f);
}

bool verschieben(const fs::path& von, const fs::path& nach)
{
    std::error_code f;
    fs::rename(von, nach, f);
    return !f;
}

bool gibt(const fs::path& p)
{
    std::error_code f;
    // Looks at the link itself, so a dangling symbolic link counts as present. A failed query
    // counts as absent.
    const bool ja = fs::exists(fs::symlink_status(p, f));
    return !f && ja;
}

// Deletes the temporary files (and a target folder this run made, if empty) on every way out
// while armed.
struct ZwischenAufraeumen
{
    std::vector<fs::path> pfade;
    bool zielNeu = false;
    fs::path ziel;
    bool scharf = true;
    ~ZwischenAufraeumen()
    {
        if (!scharf) return;
        // Files go before the folder, which can only be removed once it is empty.
        for (const auto& p : pfade) loeschen(p);
        if (zielNeu) loeschen(ziel);
    }
};
} // namespace

void VerschiebeProtokoll::zuruecknehmen()
{
    // Each pair holds the present place and the original one. Undoing runs from the last move back
    // to the first, and only afterwards can the emptied folders be removed; if a file could not be
    // moved back, its folder stays.
    for (auto it = verschoben.rbegin(); it != verschoben.rend(); ++it) verschieben(it->first, it->second);
    verschoben.clear();
    if (vorigerOrdner.empty()) return;
    loeschen(vorigerOrdner);
    if (sammelOrdnerNeu) loeschen(ziel / "Previous sets");
}

std::string satzOrdnerSchreiben(const std::string& zielText, const std::string& quelle, const SatzDateien& d)
{
    const fs::path ziel(zielText);
    // Asked before the folder is created, since afterwards it would exist in any case and a failed
    // run could not tell whether to remove it.
    const bool gabZiel = gibt(ziel);
    std::error_code f;
    fs::create_directories(ziel, f);
    if (f || !fs::is_directory(ziel, f)) return "import: cannot create target folder";

    const std::string stempel = std::to_string(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    // The order carries meaning: the first three files belong to every set, and the consonant
    // files from index 3 on are written only when there is consonant audio.
    const char* const namen[5] = { "VYX Purlo Set.wav", "VYX Purlo Set.json", "VYX Purlo Name.txt", "VYX Purlo Kons.wav",
                                   "VYX Purlo Kons.json" };
    fs::path end[5], zwischen[5];
    ZwischenAufraeumen aufraeumen;
    aufraeumen.zielNeu = !gabZiel;
    aufraeumen.ziel = ziel;
    for (int i = 0; i < 5; ++i)
    {
        end[i] = ziel / namen[i];
        zwischen[i] = zwischenPfad(stempel, end[i]);
        // Registered before anything is written, so a half-written file is cleaned up too; paths
        // that are not used do no harm.
        aufraeumen.pfade.push_back(zwischen[i]);
    }
    const bool mitKons = !d.konsAudio.empty();
    const int anzahl = mitKons ? 5 : 3;
    const std::string inhalt[5] = { wavKodieren(d.satzAudio, 48000), d.satzJson, satzNameBilden(quelle) + "\n",
                                    mitKons ? wavKodieren(d.konsAudio, 48000) : std::string(), d.konsJson };
    for (int i = 0; i < anzahl; ++i)
        if (!dateiSchreiben(zwischen[i], inhalt[i])) return "import: cannot write target files";

    // Placed before the first move: if this throws, the old set is untouched and the clean-up
    // removes the temporary files.
    abbruchPruefen();

    VerschiebeProtokoll protokoll;
    protokoll.ziel = ziel;
    const bool altesSatz = gibt(end[0]) || gibt(end[1]);
    std::vector<int> beiseite;
    // With an old set present, whatever exists of the five files moves out, so old consonants do
    // not end up beside a new set. Without one, only leftover consonant files move, into a folder
    // marked "-k".
    for (int i = 0; i < 5; ++i)
        if (gibt(end[i]) && (altesSatz || i >= 3)) beiseite.push_back(i);
    if (!beiseite.empty())
    {
        const std::string zusatz = altesSatz ? "" : "-k";
        const fs::path sammel = ziel / "Previous sets";
        fs::path ordner = sammel / (zeitStempel() + zusatz);
        // If the name is taken, a counter starting at 2 is added until a free one is found.
        for (int k = 2; gibt(ordner); ++k) ordner = sammel / (zeitStempel() + zusatz + "-" + std::to_string(k));
        protokoll.sammelOrdnerNeu = !gibt(sammel);
        std::error_code g;
        fs::create_directories(ordner, g);
        // Recorded before the result is checked, so that undoing also removes a folder created
        // just before the failure.
        protokoll.vorigerOrdner = ordner;
        if (g || !fs::is_directory(ordner, g))
        {
            protokoll.zuruecknehmen();
            return "import: cannot create Previous sets folder";
        }
        for (int i : beiseite)
        {
            const fs::path neu = ordner / namen[i];
            if (!verschieben(end[i], neu))
            {
                protokoll.zuruecknehmen();
                return "import: cannot move the previous set";
            }
            // Noted only after the move has worked, so undoing touches only files that really
            // moved.
            protokoll.verschoben.push_back({ neu, end[i] });
        }
    }
    std::vector<fs::path> gesetzt;
    for (int i = 0; i < anzahl; ++i)
    {
        if (!verschieben(zwischen[i], end[i]))
        {
            // The new files placed so far go first, then the old ones return to their names. The
            // reverse order would delete the restored files.
            for (const auto& p : gesetzt) loeschen(p);
            protokoll.zuruecknehmen();
            return "import: cannot place the new set";
        }
        gesetzt.push_back(end[i]);
    }
    // The temporary files now carry their final names, so there is nothing left to clean up.
    aufraeumen.scharf = false;
    return {};
}

} // namespace vyxquib
