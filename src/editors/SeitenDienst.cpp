#include "SeitenDienst.h"
#include "host/ModulBeschreibung.h"
#include "vyx_web_assets.h"

namespace vyxvst
{

AssetTabelle eingebauteTabelle()
{
    AssetTabelle t;
    t.zeilen = vyxweb::eingebetteteDateien(t.anzahl);
    return t;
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


} // namespace vyxvst
