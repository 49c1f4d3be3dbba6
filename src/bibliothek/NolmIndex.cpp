/*
 * Writes, loads and re-reads a sample index made of three files that belong together.
 * Index::schreiben turns the builder's entries into index.bin, meta.json and stat.json, gives all
 * three one random stamp and replaces them under the folder lock. Index::laden maps index.bin,
 * rejects it unless stamp, count and number of paths agree with meta.json, then derives key
 * validity and category lists from the records. Index::vorigeLesen runs laden under that same lock
 * and adds stat.json to rebuild entries for reuse. Records, paths, sizes and times are tied
 * together by position alone, so their order must stay identical across the files.
 */
#include "NolmIndex.h"

#include "NolmJson.h"
#include "modul/JsonText.h"
#include "modul/JsonTiefe.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace nolm
{

namespace
{

// Indexed by the Art enum, so the order must follow it. An entry missing at the end would be a
// null pointer that artSchluessel turns into a std::string.
const char* const artSchluessel_[artZahl] = { "bass", "flaeche", "loop", "schlag", "stimme", "einzelton",
                                              "frei", "acapella", "schnipsel", "drumloop", "hit" };
// Same order as the Art enum, like the keys above.
const char* const artNamen[artZahl] = { "Bass", "Pad", "Loop", "Drums", "Vocal", "Tone",
                                        "Any", "Acapella", "Vocal cut", "Drum loop", "Hit" };

// Entries must be lower case, because enthaeltWort lowers the path but not the words. Plurals need
// their own entry: a letter after the word prevents a match.
const std::vector<std::string> effektWoerter = { "fx", "riser", "impact", "sweep", "downlifter", "uplifter",
                                                 "noise", "whoosh", "transition", "transitions", "reverse" };
// Consulted for drum loops in addition to the effect words; a short fill or crash can still be
// listed as a hit.
const std::vector<std::string> fuellWoerter = { "fill", "fills", "cymbal", "cymbals", "crash", "crashes", "rev" };

// Going through u8string tells the path class that the bytes are UTF-8 instead of the platform's
// narrow encoding.
fs::path nativ(const std::string& utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

float liesF32(const uint8_t* p)
{
    // Built byte by byte, so the value is little-endian on any host and p needs no alignment. The
    // memcpy below reinterprets the bits without breaking the aliasing rules.
    uint32_t b = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

uint32_t liesU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Counterpart of liesU32, lowest byte first: 404 (0x194) is stored as 0x94, 0x01, 0, 0.
void schreibU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

bool ganzLesen(const std::string& pfad, std::string& aus)
{
    std::ifstream ein(nativ(pfad), std::ios::binary);
    if (!ein)
        return false;
    aus.assign(std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>());
    return !ein.bad();
}

// The mask keeps the stamp within 31 bits, so it is never negative and survives both the double
// comparison in laden and the int64 comparison in vorigeLesen exactly. The mutex is needed because
// concurrent calls share one generator.
uint32_t neuerStempel()
{
    static std::mutex m;
    static std::mt19937 gen{ std::random_device{}() };
    std::lock_guard<std::mutex> lock(m);
    return uint32_t(gen()) & 0x7fffffffu;
}

// Temporary names differ per process and per write, so two builders never write into
// each other's half-finished file.
std::string tmpName(const std::string& name)
{
    // Threads of one process share the process id, so the counter is what separates their names.
    static std::atomic<uint32_t> zaehler{ 0 };
    return name + "." + std::to_string(long(::getpid())) + "-" + std::to_string(zaehler.fetch_add(1)) + ".tmp";
}

// Writes the data under a temporary name in the target folder and renames it over the target. A
// reader therefore finds the old file or the new one, not a partly written one. An Index that
// still maps the old index.bin keeps seeing the old contents, because the rename swaps the
// directory entry and leaves the mapped file alone.
bool schreibeUeberTmp(const std::string& ordner, const std::string& name, const void* daten, size_t laenge)
{
    const fs::path ziel = nativ(ordner + "/" + name);
    const fs::path tmp = nativ(ordner + "/" + tmpName(name));
    {
        // The inner scope closes the stream before the rename.
        std::ofstream aus(tmp, std::ios::binary | std::ios::trunc);
        if (!aus)
            return false;
        aus.write(static_cast<const char*>(daten), std::streamsize(laenge));
        aus.flush();
        // Checked after the flush, so an error on buffered data, such as a full disk, is noticed
        // before the good file is replaced.
        if (!aus)
        {
            aus.close();
            std::error_code ec;
            fs::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, ziel, ec);
    if (!ec)
        return true;
    std::error_code weg;
    fs::remove(tmp, weg);
    return false;
}

// Holds an exclusive flock on the folder's lock file while the three files are replaced.
class OrdnerSperre
{
public:
    // Blocks until another holder lets go; a signal during the wait just repeats the call. The
    // lock belongs to this object's own open file, so it also excludes other threads of the same
    // process. Code running under it must not build a second one for the same folder, as that
    // would wait for the first forever. The folder has to exist already.
    explicit OrdnerSperre(const std::string& ordner)
    {
        fd = ::open((ordner + "/index.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR)
            {
            }
    }
    ~OrdnerSperre()
    {
        if (fd >= 0)
        {
            ::flock(fd, LOCK_UN);
            ::close(fd);
        }
    }
    bool gehalten() const { return fd >= 0; }

private:
    int fd = -1;
};

bool endetAufOgg(std::string_view p)
{
    // Without this test size() - 4 would wrap around for shorter paths and substr would throw.
    if (p.size() < 4)
        return false;
    std::string e(p.substr(p.size() - 4));
    for (char& c : e)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return e == ".ogg";
}

} // namespace

bool istSchlagArt(int art)
{
    return art == schlag || art == drumloop || art == hit;
}

std::string artName(int art)
{
    // Callers may pass -1, the result of artAusSchluessel for an unknown key, and get "?".
    return art >= 0 && art < artZahl ? artNamen[art] : "?";
}

std::string artSchluessel(int art)
{
    return art >= 0 && art < artZahl ? artSchluessel_[art] : "?";
}

int artAusSchluessel(const std::string& schluessel)
{
    for (int i = 0; i < artZahl; ++i)
        if (schluessel == artSchluessel_[i])
            return i;
    return -1;
}

// Lowers ASCII letters only, leaving the bytes of multi-byte UTF-8 characters as they are. A hit
// needs a delimiter or the start of the path on its left, and a delimiter, a digit or the end on
// its right. So "crash" is found in "kit/crash2.wav", while "fill" is not found in "filler.wav".
bool enthaeltWort(std::string_view pfad, const std::vector<std::string>& woerter)
{
    std::string klein(pfad);
    for (char& c : klein)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    auto grenze = [](char c) { return c == '/' || c == ' ' || c == '-' || c == '.' || c == '_'; };
    for (const auto& w : woerter)
    {
        // An empty word would be found at position 0 and could match without saying anything about
        // the path.
        if (w.empty())
            continue;
        // A rejected hit does not end the search. In "prefx/fx-1.wav" the "fx" at 3 fails on the
        // letter before it, and the one at 6 matches.
        for (size_t at = klein.find(w); at != std::string::npos; at = klein.find(w, at + 1))
        {
            const bool links = at == 0 || grenze(klein[at - 1]);
            const size_t r = at + w.size();
            const bool rechts = r == klein.size() || grenze(klein[r]) || (klein[r] >= '0' && klein[r] <= '9');
            if (links && rechts)
                return true;
        }
    }
    return false;
}

float Index::feld(int nr, int offset, float ersatz) const
{
    const float v = liesF32(satz(nr) + offset);
    return std::isfinite(v) ? v : ersatz;
}

// Takes no folder lock. If a builder replaces the files between the mapping of index.bin and the
// reading of meta.json, the stamps differ and the load fails instead of mixing two runs.
std::shared_ptr<Index> Index::laden(const std::string& ordner, bool oggLesbar, std::string& fehler,
                                    const std::atomic<bool>* abbruch)
{
    const juce::File dir(juce::String::fromUTF8(ordner.c_str()));
    const juce::File bin = dir.getChildFile("index.bin"), meta = dir.getChildFile("meta.json");
    if (!bin.existsAsFile() || !meta.existsAsFile())
    {
        fehler = "no index";
        return nullptr;
    }
    auto ix = std::make_shared<Index>();
    // The Index owns the mapping, since daten and the pointers from satz() point into it and are
    // valid only while it lives.
    ix->karte = std::make_shared<juce::MemoryMappedFile>(bin, juce::MemoryMappedFile::readOnly);
    const auto* d = static_cast<const uint8_t*>(ix->karte->getData());
    const uint64_t groesse = ix->karte->getSize();
    if (d == nullptr || groesse < uint64_t(kopfGroesse))
    {
        fehler = "index unreadable";
        return nullptr;
    }
    if (std::memcmp(d, "VNLM", 4) != 0)
    {
        fehler = "bad magic";
        return nullptr;
    }
    const uint32_t version = liesU32(d + 4), count = liesU32(d + 8), recsize = liesU32(d + 12);
    // Version and record size must fit as a pair, because the offsets used below depend on both.
    if (!((version == 1 && recsize == uint32_t(satzGroesseV1)) || (version == 2 && recsize == uint32_t(satzGroesseV2))))
    {
        fehler = "unknown index version";
        return nullptr;
    }
    // Computed in 64 bits, so a huge count cannot wrap past the test. Ten version-2 records need
    // 32 + 10 * 404 = 4072 bytes; extra bytes at the end are accepted.
    if (groesse < uint64_t(kopfGroesse) + uint64_t(count) * recsize)
    {
        fehler = "index truncated";
        return nullptr;
    }
    ix->daten = d;
    ix->anzahl = count;
    ix->version = int(version);
    ix->satzGroesse = int(recsize);
    ix->stempel = liesU32(d + 16);

    std::string text;
    if (!ganzLesen(meta.getFullPathName().toStdString(), text))
    {
        fehler = "meta unreadable";
        return nullptr;
    }
    json::Leser l(text);
    l.leer();
    if (l.zeichen() != '{' || !vyxquib::json::tiefeErlaubt(text))
    {
        fehler = "meta invalid";
        return nullptr;
    }
    l.weiter();
    ix->pfadZeichen.reserve(text.size() / 2);
    ix->pfadAnfang.reserve(size_t(count) + 1);
    // Offsets start with 0 and gain the end of each path, giving one entry more than there are
    // paths. For "a.wav" and "bc.wav" the text is "a.wavbc.wav" and the offsets are 0, 5, 11, so
    // pfad(1) is the 6 characters from 5.
    ix->pfadAnfang.push_back(0);
    bool pfadeDa = false, stempelDa = false, zahlDa = false;
    double stempelWert = -1, zahlWert = -1;
    uint64_t pfadZahl = 0;
    const char* ungueltig = "meta invalid";
    for (;;)
    {
        std::string schluessel;
        const auto m = l.mitglied(schluessel);
        if (m == json::Leser::Mitglied::ende)
            break;
        if (m == json::Leser::Mitglied::kaputt)
        {
            fehler = ungueltig;
            return nullptr;
        }
        // A value that is not a number is skipped. For stamp and count this leaves the found flag
        // unset and the load fails at the end; for tonart_schwelle the default stays.
        if (schluessel == "stamp" || schluessel == "count" || schluessel == "tonart_schwelle")
        {
            double v;
            if (l.zahl(v))
            {
                if (schluessel == "stamp")
                    stempelWert = v, stempelDa = true;
                else if (schluessel == "count")
                    zahlWert = v, zahlDa = true;
                else
                    ix->tonartSchwelle = v;
            }
            else if (!l.ueberspringen())
            {
                fehler = ungueltig;
                return nullptr;
            }
        }
        else if ((schluessel == "pool" || schluessel == "pfade") && l.zeichen() == '[')
        {
            const bool pfade = schluessel == "pfade";
            pfadeDa = pfadeDa || pfade;
            l.weiter();
            bool offen = true;
            while (offen)
            {
                l.leer();
                if (l.ende())
                {
                    // Text ending inside the paths is an error at once. Ending inside the pool
                    // just stops the reading, and the final comparison decides whether enough was
                    // found.
                    if (pfade)
                    {
                        fehler = "meta truncated";
                        return nullptr;
                    }
                    break;
                }
                const char c = l.zeichen();
                if (c == ']')
                {
                    l.weiter();
                    offen = false;
                }
                else if (c == ',')
                    l.weiter();
                else
                {
                    std::string s;
                    if (!l.text(s))
                    {
                        fehler = pfade && l.ende() ? "meta truncated" : ungueltig;
                        return nullptr;
                    }
                    if (!pfade)
                        ix->pool.push_back(std::move(s));
                    else
                    {
                        ix->pfadZeichen += s;
                        // Offsets are stored as 32-bit values, so the joined text must not outgrow
                        // them.
                        if (ix->pfadZeichen.size() > UINT32_MAX)
                        {
                            fehler = ungueltig;
                            return nullptr;
                        }
                        ix->pfadAnfang.push_back(uint32_t(ix->pfadZeichen.size()));
                        ++pfadZahl;
                        // Polled once per 65536 paths, which keeps the atomic read out of the
                        // common step; a smaller index runs through without asking.
                        if (pfadZahl % 65536 == 0 && abbruch != nullptr && abbruch->load())
                        {
                            fehler = "aborted";
                            return nullptr;
                        }
                    }
                }
            }
            if (!pfade && l.ende())
                break;
        }
        else if (!l.ueberspringen())
        {
            fehler = ungueltig;
            return nullptr;
        }
    }
    // Path i belongs to record i, so one path too many or too few would attach names to the wrong
    // records. Stamps and counts are 32-bit values, which a double holds exactly, so comparing
    // with != is sound.
    if (!pfadeDa || !stempelDa || !zahlDa || stempelWert != double(ix->stempel) || zahlWert != double(count)
        || pfadZahl != count)
    {
        fehler = "index and meta do not match";
        return nullptr;
    }

    const size_t n = count;
    ix->merkmale.resize(n);
    ix->tonartGueltig.resize(n);
    ix->tonartQuelle.resize(n);
    for (int i = 0; i < int(n); ++i)
    {
        const uint8_t* s = ix->satz(i);
        // The flags are copied because the mapping is read-only; later changes live in merkmale.
        uint8_t m = s[O_FLAGS];
        bool histLeer = true;
        // A record whose 240 histogram bytes are all zero is treated as silent. Ogg files that
        // cannot be opened here get the same bit, which keeps them out of the category lists while
        // their record number and path remain.
        for (int b = 0; b < 240 && histLeer; ++b)
            histLeer = s[O_HIST + b] == 0;
        if (histLeer || (!oggLesbar && endetAufOgg(ix->pfad(i))))
            m |= 0x80;
        ix->merkmale[size_t(i)] = m;

        const int klasse = s[O_KLASSE];
        const float f0 = ix->feld(i, O_F0, -1.0f), stab = ix->feld(i, O_STAB, 999.0f);
        // Version-1 records end at byte 376, so reading byte 403 would land in the next record or
        // past the file.
        uint8_t q = version == 2 ? s[O_TQUELLE] : 0;
        uint8_t g = 0;
        // Version 1 stores no key source, so its keys are accepted as they are. In version 2 a key
        // from the name counts directly, and one from the audio needs enough confidence: at a
        // threshold of 0.61 the byte 156 passes (0.6118) and 155 does not (0.6078). The small
        // tolerance absorbs rounding.
        if (version == 1)
            g = 1;
        else if (q == Q_NAME)
            g = 1;
        else if (q == Q_AUDIO && s[O_TKONF] / 255.0 >= ix->tonartSchwelle - 1e-9)
            g = 1;
        else if (klasse == 1 && f0 > 0 && stab < 25)
        {
            // A class-1 record with a steady fundamental is usable even without a confident key.
            // The source becomes Q_F0 only where none was recorded; a weak audio key keeps
            // Q_AUDIO.
            g = 1;
            if (q == Q_NONE)
                q = Q_F0;
        }
        ix->tonartGueltig[size_t(i)] = g;
        ix->tonartQuelle[size_t(i)] = q;
        if (m & 0x80)
            continue;

        // Non-finite register or duration count as unknown.
        const float L = ix->feld(i, O_LAGE, 0.0f), D = ix->feld(i, O_DAUER, 0.0f);
        const bool lUnbekannt = !(L > 0);
        // Records are visited in ascending order and added at most once per category, so each list
        // is sorted by number without duplicates.
        auto dazu = [&](Art a) { ix->listen[size_t(a)].push_back(i); };
        const bool bassWort = (s[O_FLAGS] & F_BASS) != 0;
        switch (klasse)
        {
        case 0:
            // A class-0 record is always listed under schlag; hit and drumloop are additions that
            // exclude each other by duration. At 1.2 s it can be a hit, at 4 s with a known tempo
            // and a density of at least 2 a drum loop. An unknown duration reads as 0 and gives
            // neither.
            dazu(schlag);
            if (D > 0 && D < 1.5f)
            {
                if (!enthaeltWort(ix->pfad(i), effektWoerter))
                    dazu(hit);
            }
            else if (D >= 1.5f && D <= 40 && ix->feld(i, O_TEMPO, 0.0f) > 0 && ix->feld(i, O_DICHTE, 0.0f) >= 2)
            {
                if (!enthaeltWort(ix->pfad(i), effektWoerter) && !enthaeltWort(ix->pfad(i), fuellWoerter))
                    dazu(drumloop);
            }
            break;
        case 1:
            if (lUnbekannt || (L >= 33 && L <= 79))
                dazu(einzelton);
            // An unknown register reads as 0 and passes this test too. The bass flag admits a
            // record of any register.
            if (L <= 55 || bassWort)
                dazu(bass);
            dazu(frei);
            break;
        case 2:
            if (lUnbekannt || L <= 84)
                dazu(loop);
            if (L <= 55 || bassWort)
                dazu(bass);
            dazu(frei);
            break;
        case 3:
            if (lUnbekannt || (L >= 36 && L <= 79))
                dazu(flaeche);
            dazu(frei);
            break;
        case 4:
            if (lUnbekannt || (L >= 45 && L <= 84))
            {
                dazu(stimme);
                // Splits the vocals at 4 seconds; an unknown duration reads as 0 and ends up with
                // the cuts.
                dazu(D >= 4 ? acapella : schnipsel);
            }
            dazu(frei);
            break;
        default:
            dazu(frei);
            break;
        }
    }
    return ix;
}

// Puts usable entries into the three files and broken ones into stat.json only. With three entries
// of which the middle one is broken, index.bin has 2 records and 32 + 808 = 840 bytes, the path,
// size and time lists have 2 items each, and "defekt" has one. An entry that is neither broken nor
// 404 bytes long is left out entirely.
bool Index::schreiben(const std::string& ordner, const std::vector<Eintrag>& eintraege,
                      const std::vector<std::string>& pool, double sekunden, std::string& fehler)
{
    std::error_code ec;
    fs::create_directories(nativ(ordner), ec);
    // The folder test decides, not the error code above, so a folder that already exists is fine.
    if (!fs::is_directory(nativ(ordner), ec))
    {
        fehler = "cannot create folder";
        return false;
    }
    // Holds pointers into eintraege, which must stay unchanged until the texts are built. This
    // order defines the record numbers in all three files.
    std::vector<const Eintrag*> behalten;
    for (const auto& e : eintraege)
        if (!e.defekt && e.satz.size() == size_t(satzGroesseV2))
            behalten.push_back(&e);
    const uint32_t n = uint32_t(behalten.size());
    const uint32_t stempel = neuerStempel();

    // Filled with zeros, so the head bytes 20 to 31, which nothing below sets, have a fixed value.
    std::vector<uint8_t> bin(size_t(kopfGroesse) + size_t(n) * satzGroesseV2, 0);
    std::memcpy(bin.data(), "VNLM", 4);
    schreibU32(bin.data() + 4, 2);
    schreibU32(bin.data() + 8, n);
    schreibU32(bin.data() + 12, uint32_t(satzGroesseV2));
    schreibU32(bin.data() + 16, stempel);
    for (uint32_t k = 0; k < n; ++k)
        std::memcpy(bin.data() + kopfGroesse + size_t(k) * satzGroesseV2, behalten[k]->satz.data(), satzGroesseV2);

    // The sizes stand here as literals and have to change together with satzGroesseV2 and
    // kopfGroesse. laden takes its sizes from the binary head and skips these members.
    std::string meta = "{\"version\":2,\"stamp\":" + std::to_string(stempel) + ",\"count\":" + std::to_string(n)
        + ",\"recsize\":404,\"headsize\":32,\"pool\":[";
    for (size_t i = 0; i < pool.size(); ++i)
    {
        if (i)
            meta += ',';
        vyxquib::json::text(meta, pool[i]);
    }
    meta += "],\"sekunden\":";
    vyxquib::json::fest(meta, sekunden, 6);
    meta += ",\"tonart_schwelle\":0.61,\"tonart_modell\":true,\"pfade\":[";
    for (uint32_t i = 0; i < n; ++i)
    {
        if (i)
            meta += ',';
        vyxquib::json::text(meta, behalten[i]->pfad);
    }
    meta += "]}";

    std::string stat = "{\"groesse\":[";
    for (uint32_t i = 0; i < n; ++i)
        stat += (i ? "," : "") + std::to_string(behalten[i]->groesse);
    stat += "],\"mtime\":[";
    for (uint32_t i = 0; i < n; ++i)
        stat += (i ? "," : "") + std::to_string(behalten[i]->mtime);
    stat += "],\"defekt\":{";
    bool erster = true;
    for (const auto& e : eintraege)
    {
        if (!e.defekt)
            continue;
        if (!erster)
            stat += ',';
        erster = false;
        vyxquib::json::text(stat, e.pfad);
        stat += ":[" + std::to_string(e.groesse) + "," + std::to_string(e.mtime) + "]";
    }
    // The stamp ties stat.json to its index.bin when two builders share the folder.
    stat += "},\"stamp\":" + std::to_string(stempel) + "}";

    // Contents are complete before the lock is taken, so other builders wait only for the writing.
    // The || chain stops at the first failure. A new meta.json beside an old index.bin is then
    // recognised by the differing stamps.
    OrdnerSperre sperre(ordner);
    if (!sperre.gehalten() || !schreibeUeberTmp(ordner, "stat.json", stat.data(), stat.size())
        || !schreibeUeberTmp(ordner, "meta.json", meta.data(), meta.size())
        || !schreibeUeberTmp(ordner, "index.bin", bin.data(), bin.size()))
    {
        fehler = "write failed";
        return false;
    }
    return true;
}

// aus is cleared first and filled only after the last check, so a false result leaves it empty.
// The caller gets copies of the records and does not depend on the mapping, which ends with ix.
bool Index::vorigeLesen(const std::string& ordner, std::vector<Eintrag>& aus)
{
    aus.clear();
    const juce::File dir(juce::String::fromUTF8(ordner.c_str()));
    if (!dir.getChildFile("index.bin").existsAsFile() || !dir.getChildFile("meta.json").existsAsFile()
        || !dir.getChildFile("stat.json").existsAsFile())
        return false;
    std::shared_ptr<Index> ix;
    std::string text;
    {
        // Read index and stat under the writers' lock, so both come from one write.
        OrdnerSperre sperre(ordner);
        const std::atomic<bool> nie{ false };
        std::string fehler;
        // Ogg support is given as true because it affects only the flags and lists, which are not
        // used here; the raw records are the same either way.
        ix = laden(ordner, true, fehler, &nie);
        if (!ix || !ganzLesen(ordner + "/stat.json", text))
            return false;
    }
    json::Leser l(text);
    l.leer();
    if (l.zeichen() != '{' || !vyxquib::json::tiefeErlaubt(text))
        return false;
    l.weiter();
    std::vector<int64_t> groessen, zeiten;
    std::vector<Eintrag> defekte;
    bool stempelDa = false;
    int64_t stempel = -1;
    // Reads the numbers up to the closing bracket, skipping commas; false when the text ends early
    // or an item is not an integer.
    auto zahlenListe = [&l](std::vector<int64_t>& ziel) {
        l.weiter();
        for (;;)
        {
            l.leer();
            if (l.ende())
                return false;
            if (l.zeichen() == ']')
            {
                l.weiter();
                return true;
            }
            if (l.zeichen() == ',')
            {
                l.weiter();
                continue;
            }
            int64_t v;
            if (!l.ganzzahl(v))
                return false;
            ziel.push_back(v);
        }
    };
    for (;;)
    {
        std::string schluessel;
        const auto m = l.mitglied(schluessel);
        if (m == json::Leser::Mitglied::ende)
            break;
        if (m == json::Leser::Mitglied::kaputt)
            return false;
        if (schluessel == "groesse" && l.zeichen() == '[')
        {
            if (!zahlenListe(groessen))
                return false;
        }
        else if (schluessel == "mtime" && l.zeichen() == '[')
        {
            if (!zahlenListe(zeiten))
                return false;
        }
        else if (schluessel == "stamp" && l.ganzzahl(stempel))
            stempelDa = true;
        else if (schluessel == "defekt" && l.zeichen() == '{')
        {
            l.weiter();
            for (;;)
            {
                l.leer();
                if (l.ende())
                    return false;
                if (l.zeichen() == '}')
                {
                    l.weiter();
                    break;
                }
                if (l.zeichen() == ',')
                {
                    l.weiter();
                    continue;
                }
                Eintrag e;
                e.defekt = true;
                double g;
                if (!l.text(e.pfad))
                    return false;
                l.leer();
                if (l.zeichen() != ':')
                    return false;
                l.weiter();
                l.leer();
                if (l.zeichen() != '[')
                    return false;
                l.weiter();
                l.leer();
                // The bound lies just below the int64 limit of about 9.22e18, because converting a
                // larger double would be undefined.
                if (!l.zahl(g) || std::fabs(g) > 9.2e18)
                    return false;
                e.groesse = int64_t(g);
                l.leer();
                if (l.zeichen() == ',')
                    l.weiter();
                l.leer();
                if (!l.ganzzahl(e.mtime))
                    return false;
                l.leer();
                if (l.zeichen() == ']')
                    l.weiter();
                defekte.push_back(std::move(e));
            }
        }
        else if (!l.ueberspringen())
            return false;
    }
    // Sizes and times carry no path and match the records by position, so both lists need exactly
    // one item per record.
    if (groessen.size() != ix->anzahl || zeiten.size() != ix->anzahl)
        return false;
    // A stat.json without a stamp is accepted on the strength of the counts; one that has a stamp
    // must match index.bin.
    if (stempelDa && stempel != int64_t(ix->stempel))
        return false;
    // A version-1 record lacks the key fields; its files are analysed again.
    if (ix->version == 2)
        for (uint32_t i = 0; i < ix->anzahl; ++i)
        {
            Eintrag e;
            e.pfad = std::string(ix->pfad(int(i)));
            e.groesse = groessen[i];
            e.mtime = zeiten[i];
            e.satz.assign(ix->satz(int(i)), ix->satz(int(i)) + satzGroesseV2);
            aus.push_back(std::move(e));
        }
    // Broken files are handed over for a version-1 index as well, with an empty satz and defekt
    // set.
    for (auto& e : defekte)
        aus.push_back(std::move(e));
    return true;
}

} // namespace nolm
