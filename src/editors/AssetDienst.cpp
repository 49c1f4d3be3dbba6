#include "AssetDienst.h"
#include <cstring>

namespace vyxvst
{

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

} // namespace vyxvst
