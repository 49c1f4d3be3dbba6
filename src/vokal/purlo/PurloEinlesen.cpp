#include "PurloEinlesen.h"

#include "EinleseAnalyse.h"
#include "EinleseSignal.h"
#include "SatzAuswahl.h"
#include "SatzOrdner.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vyxquib
{
namespace fs = std::filesystem;

void anteilSetzen(PurloEinleseLauf& lauf, double x)
{
    const float v = (float) std::min(0.99, x > 0 ? x : 0.0);
    float alt = lauf.anteil.load();
    while (alt < v && !lauf.anteil.compare_exchange_weak(alt, v)) {}
}

void zeileSetzen(PurloEinleseLauf& lauf, const std::string& zeile)
{
    std::lock_guard<std::mutex> g(lauf.sperre);
    lauf.zeile = zeile;
}

std::string einleseSperrPfad(const std::string& ziel)
{
    std::string z = ziel;
    while (z.size() > 1 && z.back() == '/') z.pop_back();
    const fs::path p(z);
    return (p.parent_path() / ("." + p.filename().string() + ".import-lock")).string();
}

namespace
{
// An advisory lock held for the whole run; the kernel dies, the lock goes with it.
class EinleseSperre
{
public:
    explicit EinleseSperre(const std::string& ziel)
    {
        const std::string pfad = einleseSperrPfad(ziel);
        std::error_code f;
        fs::create_directories(fs::path(pfad).parent_path(), f);
        fd = ::open(pfad.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            ::close(fd);
            fd = -2;
        }
    }
    ~EinleseSperre()
    {
        if (fd >= 0) ::close(fd);
    }
    // -1: the lock file cannot be made; -2: another run holds it.
    int zustand() const { return fd >= 0 ? 0 : fd; }

private:
    int fd = -1;
};

struct AbbruchZeiger
{
    explicit AbbruchZeiger(PurloEinleseLauf& lauf) { laufAbbruch = &lauf.abbrechen; }
    ~AbbruchZeiger() { laufAbbruch = nullptr; }
};

std::string dateiName(const std::string& pfad)
{
    return pfadText(fs::path(pfad).filename());
}
} // namespace

bool purloEinlesen(const std::string& quelle, const std::string& ziel, PurloEinleseLauf& lauf, std::string& fehler,
                   const PurloEinleseOptionen& optionen)
{
    static_assert(sizeof(std::atomic<bool>) == 1 && std::atomic<bool>::is_always_lock_free, "the cancel flag is one byte");
    fehler.clear();
    AbbruchZeiger zeiger(lauf);
    lauf.anteil.store(0.0f);
    zeileSetzen(lauf, "scanning folder");
    try
    {
        const int32_t T = optionen.toeneJeNote < 1 ? 12 : optionen.toeneJeNote;
        std::vector<std::string> dateien;
        std::error_code f;
        const fs::path q(quelle);
        if (!quelle.empty() && fs::is_directory(q, f)) audioDateienSammeln(q, dateien);
        else if (!quelle.empty() && fs::is_regular_file(q, f)) dateien.push_back(quelle);
        else
        {
            fehler = "import: folder not found";
            return false;
        }
        if (optionen.hoechstensDateien > 0 && (int64_t) dateien.size() > optionen.hoechstensDateien)
            dateien.resize((size_t) optionen.hoechstensDateien);
        if (dateien.empty())
        {
            fehler = "no audio files in that folder";
            return false;
        }
        EinleseSperre sperre(ziel);
        if (sperre.zustand() == -2)
        {
            fehler = "import: another import is writing this set";
            return false;
        }
        if (sperre.zustand() == -1)
        {
            fehler = "import: cannot create target folder";
            return false;
        }

        juce::AudioFormatManager formate;
        formate.registerBasicFormats();
        std::map<int32_t, TonListe> noten;
        std::vector<KonsonantKandidat> klassen[4];
        const size_t n = dateien.size();
        const std::string nText = std::to_string(n);
        for (size_t w = 0; w < n; ++w)
        {
            abbruchPruefen();
            const std::string name = dateiName(dateien[w]);
            const std::string zaehler = std::to_string(w + 1) + "/" + nText + ": " + name;
            std::vector<TonKandidat> kandidaten;
            std::vector<KonsonantKandidat> konsonanten;
            try
            {
                zeileSetzen(lauf, "reading " + zaehler);
                std::vector<float> x = dateiMonoLesen(formate, dateien[w]);
                anteilSetzen(lauf, ((double) w + 0.1) * 0.97 / (double) n);
                zeileSetzen(lauf, "searching " + zaehler);
                kandidaten = kandidatenSuchen(x, &konsonanten);
                anteilSetzen(lauf, ((double) w + 0.5) * 0.97 / (double) n);
            }
            catch (const std::exception&)
            {
                // An unreadable file is skipped; the others may still make a set.
                kandidaten.clear();
                konsonanten.clear();
            }
            for (auto& k : konsonanten)
            {
                k.dateiIndex = (int32_t) w;
                if (k.klasse >= 0 && k.klasse < 4 && klassen[k.klasse].size() < 160) klassen[k.klasse].push_back(std::move(k));
            }
            zeileSetzen(lauf, "checking " + zaehler);
            const size_t m = kandidaten.size();
            for (size_t i = 0; i < m; ++i)
            {
                abbruchPruefen();
                if (auto t = tonPruefen(kandidaten[i]))
                {
                    t->dateiIndex = (int32_t) w;
                    t->datei = dateien[w];
                    auto& liste = noten[t->note];
                    liste.push_back(std::move(t));
                    notenlisteKuerzen(liste, T);
                }
                anteilSetzen(lauf, ((double) w + 0.5 + (double) (i + 1) * 0.5 / (double) m) * 0.97 / (double) n);
            }
            anteilSetzen(lauf, ((double) w + 1.0) * 0.97 / (double) n);
        }
        zeileSetzen(lauf, "selecting");
        abbruchPruefen();
        TonListe gewaehlt = toeneWaehlen(noten, T);
        noten.clear();
        if (gewaehlt.empty())
        {
            fehler = "no straight sung tones in " + nText + " files";
            return false;
        }
        const double L = pegelAngleichen(gewaehlt);
        const double zielDb = std::floor(dbWert(L) * 100.0 + 0.5) / 100.0;
        SatzDateien d;
        {
            SatzErgebnis s = satzZusammenstellen(gewaehlt, zielDb);
            d.satzAudio = std::move(s.audio);
            d.satzJson = std::move(s.json);
        }
        gewaehlt.clear();
        {
            SatzErgebnis k = konsonantenBauen(klassen, L, zielDb);
            d.konsAudio = std::move(k.audio);
            d.konsJson = std::move(k.json);
        }
        abbruchPruefen();
        zeileSetzen(lauf, "writing");
        if (lauf.anteil.load() < 0.985f) lauf.anteil.store(0.985f);
        const std::string schreibFehler = satzOrdnerSchreiben(ziel, quelle, d);
        if (!schreibFehler.empty())
        {
            fehler = schreibFehler;
            return false;
        }
        zeileSetzen(lauf, "done");
        lauf.anteil.store(1.0f);
        return true;
    }
    catch (const Abbruch&)
    {
        fehler = "import cancelled";
        zeileSetzen(lauf, "cancelled");
    }
    catch (const std::exception& e)
    {
        fehler = std::string("import: ") + e.what();
        zeileSetzen(lauf, "error");
    }
    return false;
}

} // namespace vyxquib
