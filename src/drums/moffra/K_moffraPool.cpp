// moffra's sample pool: the folder list and its labels, the listing on the pool worker
// (walk, name classes, then the sound analysis of the unnamed files) and its status.
// The message thread never waits for the worker: a newer listing supersedes the running
// one, which stops at its next file and writes nothing more.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include "K_moffra.h"
#include "KlangAnalyse.h"
#include "NamenText.h"
#include "PoolKlasse.h"
#include "bibliothek/AudioDatei.h"
#include "modul/JsonText.h"

namespace fs = std::filesystem;

namespace vyxvst
{
using namespace moffra;

namespace
{
constexpr size_t poolGrenze = 20000;
constexpr size_t stapelGroesse = 500;
constexpr size_t analyseGrenze = 600;

std::string letzterTeil(const std::string& ordner)
{
    return fs::path(ordner).filename().string();
}

} // namespace

bool K_moffra::zuWeit(const std::string& ordner)
{
    std::error_code f;
    const fs::path p = fs::weakly_canonical(fs::path(ordner), f);
    if (f)
        return false;
    if (p == p.root_path())
        return true;
    const char* heim = std::getenv("HOME");
    if (heim == nullptr || *heim == 0)
        return false;
    const fs::path h = fs::weakly_canonical(fs::path(heim), f);
    return !f && p == h;
}

namespace
{
void textListe(std::string& s, const std::vector<std::string>& texte)
{
    s += '[';
    for (size_t i = 0; i < texte.size(); ++i)
        s += (i ? ",\"" : "\"") + K_moffra::jsonMaskieren(namenJson(texte[i])) + "\"";
    s += ']';
}
} // namespace

std::string K_moffra::ordnerMarke(const std::vector<std::string>& ordner, size_t i)
{
    if (i >= ordner.size())
        return {};
    const std::string name = letzterTeil(ordner[i]);
    int gleich = 0;
    for (size_t k = 0; k < i; ++k)
        gleich += letzterTeil(ordner[k]) == name ? 1 : 0;
    std::string marke = name.empty() ? "root" : name;
    if (gleich > 0)
        marke += "~" + std::to_string(gleich + 1);
    return marke;
}

void K_moffra::poolNeuEinlesen(bool ausZustand)
{
    {
        std::lock_guard<std::mutex> l(kernSperre);
        ++suchGeneration;
        suchOrdner = poolOrdner;
        suchAusZustand = ausZustand;
        poolEintraege.clear();
        poolFehlend.clear();
        poolAusgelassen.clear();
        poolBegrenzt = false;
        poolZaehler.fill(0);
        poolGefunden = 0;
        poolAnalyse = false;
        poolSucht = true;
        ++poolVersion;
        // A rescan gives every failed sample another try.
        sampleFehlschlaege.clear();
        ladeWecken = true;
    }
    suchSignal.notify_all();
    ladeSignal.notify_all();
}

bool K_moffra::poolVeraltet(int generation) const { return suchAbbruch.load() || suchGeneration.load() != generation; }

void K_moffra::poolLauf()
{
    std::unique_lock<std::mutex> l(kernSperre);
    for (;;)
    {
        suchSignal.wait(l, [this] { return suchAbbruch.load() || suchAuftrag != suchGeneration.load(); });
        if (suchAbbruch)
            return;
        const int generation = suchGeneration.load();
        suchAuftrag = generation;
        const std::vector<std::string> ordner = suchOrdner;
        const bool ausZustand = suchAusZustand;
        l.unlock();
        poolListung(generation, ordner, ausZustand);
        l.lock();
    }
}

void K_moffra::eintraegeUebernehmen(int generation, std::vector<PoolEintrag>& stapel)
{
    std::lock_guard<std::mutex> l(kernSperre);
    if (suchGeneration.load() == generation)
    {
        for (auto& e : stapel)
        {
            ++poolZaehler[(size_t) (e.typ >= 0 && e.typ <= 10 ? e.typ : 9)];
            poolEintraege.push_back(std::move(e));
        }
        ++poolVersion;
    }
    stapel.clear();
}

void K_moffra::poolListung(int generation, const std::vector<std::string>& ordner, bool ausZustand)
{
    std::vector<std::string> marken;
    for (size_t i = 0; i < ordner.size(); ++i)
        marken.push_back(ordnerMarke(ordner, i));
    std::vector<PoolEintrag> stapel;
    size_t gefunden = 0;
    bool voll = false;
    for (size_t o = 0; o < ordner.size() && !voll && !poolVeraltet(generation); ++o)
    {
        std::error_code f;
        const fs::path wurzel = fs::u8path(ordner[o]);
        if (!fs::is_directory(wurzel, f))
        {
            std::lock_guard<std::mutex> l(kernSperre);
            if (suchGeneration.load() == generation)
                poolFehlend.push_back(ordner[o]);
            continue;
        }
        if (ausZustand && zuWeit(ordner[o]))
        {
            std::lock_guard<std::mutex> l(kernSperre);
            if (suchGeneration.load() == generation)
                poolAusgelassen.push_back(ordner[o]);
            continue;
        }
        const fs::path basis = fs::weakly_canonical(wurzel, f);
        const bool basisOk = !f;
        fs::recursive_directory_iterator it(wurzel, fs::directory_options::skip_permission_denied, f);
        for (; !f && it != fs::recursive_directory_iterator() && !poolVeraltet(generation); it.increment(f))
        {
            const fs::path& p = it->path();
            const std::string name = p.filename().string();
            if ((!name.empty() && name[0] == '.') || name == "__MACOSX")
            {
                std::error_code g;
                if (it->is_directory(g))
                    it.disable_recursion_pending();
                continue;
            }
            std::error_code g;
            if (!istPoolAudio(name) || !fs::is_regular_file(p, g))
                continue;
            if (gefunden >= poolGrenze)
            {
                std::lock_guard<std::mutex> l(kernSperre);
                if (suchGeneration.load() == generation)
                    poolBegrenzt = true;
                voll = true;
                break;
            }
            // The folders are resolved, the file's own name is kept: a link to a sample
            // elsewhere stays a path inside the pool folder.
            std::string rel;
            const fs::path eltern = fs::weakly_canonical(p.parent_path(), g);
            if (basisOk && !g)
            {
                const fs::path r = (eltern / p.filename()).lexically_relative(basis);
                rel = r.empty() ? std::string() : r.generic_string();
            }
            const int c = dateiKlasse(rel);
            stapel.push_back({ marken[o], rel, c < 0 ? 9 : c, c < 0 ? 1 : 0 });
            poolGefunden = (int) ++gefunden;
            if (stapel.size() >= stapelGroesse)
                eintraegeUebernehmen(generation, stapel);
        }
        eintraegeUebernehmen(generation, stapel);
    }
    if (!poolVeraltet(generation))
    {
        poolAnalyse = true;
        ++poolVersion;
    }
    std::vector<size_t> offen;
    {
        std::lock_guard<std::mutex> l(kernSperre);
        if (suchGeneration.load() == generation)
            for (size_t i = 0; i < poolEintraege.size() && offen.size() < analyseGrenze; ++i)
                if (poolEintraege[i].typ == 9)
                    offen.push_back(i);
    }
    for (size_t i : offen)
    {
        if (poolVeraltet(generation))
            break;
        std::string pfad;
        {
            std::lock_guard<std::mutex> l(kernSperre);
            if (suchGeneration.load() != generation || i >= poolEintraege.size())
                continue;
            const auto& e = poolEintraege[i];
            for (size_t o = 0; o < poolOrdner.size(); ++o)
                if (ordnerMarke(poolOrdner, o) == e.wurzel)
                    pfad = poolOrdner[o] + "/" + e.pfad;
        }
        if (pfad.empty())
            continue;
        int klasse = 10, wie = 3;
        vyxbib::GeladeneDatei datei;
        double quelle = 0, laenge = 0;
        std::vector<float> aufbereitet;
        // The vote only measures: the short sinc keeps the classes at a fraction of the long one's cost.
        if (vyxbib::audioDateiLaden(datei, pfad, true, maxSampleLaenge, &quelle, vyxbib::Wandlung::kurz)
            && sampleAufbereiten(datei, 48000, aufbereitet, laenge, quelle))
        {
            const KlangMerkmale F = klangMerkmale(aufbereitet.data(), (int64_t) aufbereitet.size(), 48000, 0);
            klasse = merkmalKlasse(F);
            wie = F[15] > 2.0 ? 2 : 1;
        }
        std::lock_guard<std::mutex> l(kernSperre);
        if (suchGeneration.load() == generation && i < poolEintraege.size() && poolEintraege[i].typ == 9)
        {
            --poolZaehler[9];
            ++poolZaehler[(size_t) klasse];
            poolEintraege[i].typ = klasse;
            poolEintraege[i].wie = wie;
            if (i % 32 == 0)
                ++poolVersion;
        }
    }
    {
        std::lock_guard<std::mutex> l(kernSperre);
        if (suchGeneration.load() != generation)
            return;   // the newer listing reports for itself
        ++poolVersion;
        poolSucht = false;
        poolAnalyse = false;
        ladeWecken = true;
    }
    ladeSignal.notify_all();
    sampleZeigerSetzen();
}

std::string K_moffra::poolJson() const
{
    std::string s = "{\"v\":";
    vyxquib::json::ganz(s, poolVersion.load());
    s += ",\"n\":";
    vyxquib::json::ganz(s, (int) poolEintraege.size());
    s += poolSucht ? ",\"busy\":1" : ",\"busy\":0";
    s += poolAnalyse ? ",\"ana\":1" : ",\"ana\":0";
    s += ",\"done\":";
    vyxquib::json::ganz(s, poolGefunden.load());
    s += poolBegrenzt ? ",\"cap\":1" : ",\"cap\":0";
    s += ",\"counts\":[";
    for (size_t i = 0; i < poolZaehler.size(); ++i)
    {
        if (i)
            s += ',';
        vyxquib::json::ganz(s, poolZaehler[i]);
    }
    s += "],\"folders\":";
    std::vector<std::string> marken;
    for (size_t i = 0; i < poolOrdner.size(); ++i)
        marken.push_back(ordnerMarke(poolOrdner, i));
    textListe(s, marken);
    s += ",\"missing\":";
    textListe(s, poolFehlend);
    s += ",\"skipped\":";
    textListe(s, poolAusgelassen);
    return s + "}";
}

} // namespace vyxvst
