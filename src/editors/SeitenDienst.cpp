#include "SeitenDienst.h"
#include "host/ModulBeschreibung.h"
#include "vyx_web_assets.h"
#include <cstring>

namespace vyxvst
{

AssetTabelle eingebauteTabelle()
{
    AssetTabelle t;
    t.zeilen = vyxweb::eingebetteteDateien(t.anzahl);
    return t;
}

const EingebetteteDatei* findeAsset(const AssetTabelle& t, std::string_view pfad)
{
    // A linear walk: a few hundred rows, asked once per page resource.
    for (int i = 0; i < t.anzahl; ++i)
        if (pfad == std::string_view(t.zeilen[i].pfad))
            return t.zeilen + i;
    return nullptr;
}

juce::String mimeTyp(std::string_view pfad)
{
    const auto punkt = pfad.rfind('.');
    const auto endung = juce::String(std::string(punkt == std::string_view::npos ? pfad : pfad.substr(punkt + 1)))
                            .toLowerCase();
    if (endung == "html") return "text/html";
    if (endung == "js") return "text/javascript";
    if (endung == "css") return "text/css";
    if (endung == "json") return "application/json";
    if (endung == "svg") return "image/svg+xml";
    if (endung == "png") return "image/png";
    if (endung == "ttf") return "font/ttf";
    return "application/octet-stream";
}

std::string ohneAnfrage(const juce::String& url)
{
    std::string s = url.toStdString();
    const auto frage = s.find('?');
    if (frage != std::string::npos) s.resize(frage);
    return s;
}

std::optional<Ressource> dienePfad(const AssetTabelle& t, const juce::String& url, std::string_view standardSeite)
{
    std::string pfad = ohneAnfrage(url);
    if (pfad.empty() || pfad == "/") pfad = std::string(standardSeite);
    const auto* zeile = findeAsset(t, pfad);
    if (zeile == nullptr) return std::nullopt;

    Ressource r;
    r.mimeType = mimeTyp(pfad);
    const auto* daten = reinterpret_cast<const std::byte*>(zeile->daten);
    const size_t groesse = zeile->groesse > 0 ? (size_t) zeile->groesse : 0;
    static const unsigned char bom[3] = { 0xef, 0xbb, 0xbf };
    if (r.mimeType == "text/html" && groesse > 0 && (groesse < 3 || std::memcmp(zeile->daten, bom, 3) != 0))
    {
        r.data.reserve(groesse + 3);
        for (auto b : bom) r.data.push_back((std::byte) b);
    }
    r.data.insert(r.data.end(), daten, daten + groesse);
    return r;
}

std::optional<Ressource> vyxRessource(const AssetTabelle& t, const juce::String& url)
{
    return dienePfad(t, url, "/host.html");
}

std::optional<Ressource> seqRessource(const AssetTabelle& t, const juce::String& url, std::string_view startSeite)
{
    return dienePfad(t, url, startSeite);
}

int lochArt(std::string_view pfad)
{
    const auto strich = pfad.rfind('/');
    std::string_view rest = strich == std::string_view::npos ? pfad : pfad.substr(strich + 1);
    size_t i = 0;
    bool negativ = false;
    if (i < rest.size() && (rest[i] == '-' || rest[i] == '+'))
        negativ = rest[i++] == '-';
    long long n = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9')
    {
        n = n * 10 + (rest[i++] - '0');
        if (n > 2147483647LL) n = 2147483647LL;
    }
    return (int) (negativ ? -n : n);
}

std::optional<Ressource> lochRessource(const AssetTabelle& t, const juce::String& url,
                                       const std::function<std::string(int)>& abfrage)
{
    const std::string pfad = ohneAnfrage(url);
    if (pfad.rfind("/__hole/", 0) == 0)
    {
        const std::string antwort = abfrage ? abfrage(lochArt(pfad)) : std::string();
        Ressource r;
        r.mimeType = "application/json";
        const auto* b = reinterpret_cast<const std::byte*>(antwort.data());
        r.data.assign(b, b + antwort.size());
        return r;
    }
    return vyxRessource(t, url);
}

bool hatEigeneSeite(const AssetTabelle& t, const std::string& kennung)
{
    return findeAsset(t, "/" + kennung + "/index.html") != nullptr;
}

bool hatAdapter(const AssetTabelle& t, const std::string& kennung)
{
    return findeAsset(t, "/" + kennung + "/adapter.js") != nullptr;
}

bool hatEigeneSeite(const std::string& kennung) { return hatEigeneSeite(eingebauteTabelle(), kennung); }
bool hatAdapter(const std::string& kennung) { return hatAdapter(eingebauteTabelle(), kennung); }

std::string modulSeite(const AssetTabelle& t, const std::string& kennung, const std::string& benannt)
{
    if (! benannt.empty() && findeAsset(t, benannt) != nullptr) return benannt;
    if (hatEigeneSeite(t, kennung)) return "/" + kennung + "/index.html";
    return {};
}

std::string modulSeite(const std::string& kennung)
{
    const auto b = modulBeschreibung(kennung);
    return modulSeite(eingebauteTabelle(), kennung, b != nullptr ? b->editorSeite : std::string());
}

bool bekommtWebEditor(const std::string& kennung)
{
    return hatAdapter(kennung) || ! modulSeite(kennung).empty();
}

} // namespace vyxvst
