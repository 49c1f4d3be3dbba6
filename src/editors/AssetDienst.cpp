#include "AssetDienst.h"
#include <cctype>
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

const char* const seitenRichtlinie =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; media-src 'self' data: blob:; connect-src 'self'; "
    "worker-src 'self' blob:; frame-src 'self'; object-src 'none'; base-uri 'self'; form-action 'self'";

namespace
{
constexpr std::string_view bom = "\xef\xbb\xbf";

bool beginntMit(std::string_view text, size_t an, std::string_view wort)
{
    if (an > text.size() || text.size() - an < wort.size()) return false;
    for (size_t i = 0; i < wort.size(); ++i)
        if (std::tolower((unsigned char) text[an + i]) != (unsigned char) wort[i]) return false;
    return true;
}

// Where the policy goes: behind the first head tag, else behind a leading doctype, else
// at the start (behind a byte-order mark). A policy given by a meta element holds only for
// what comes after it, so it stands before every script and style of the page.
size_t richtlinienStelle(std::string_view html)
{
    for (size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1))
        if (beginntMit(html, i, "<head") && i + 5 < html.size()
            && (html[i + 5] == '>' || std::isspace((unsigned char) html[i + 5])))
        {
            const size_t zu = html.find('>', i);
            if (zu != std::string_view::npos) return zu + 1;
        }
    size_t a = html.substr(0, bom.size()) == bom ? bom.size() : 0;
    const size_t anfang = a;
    while (a < html.size() && std::isspace((unsigned char) html[a])) ++a;
    if (beginntMit(html, a, "<!doctype"))
    {
        const size_t zu = html.find('>', a);
        if (zu != std::string_view::npos) return zu + 1;
    }
    return anfang;
}
} // namespace

std::string mitSeitenRichtlinie(std::string_view html)
{
    const size_t stelle = richtlinienStelle(html);
    std::string s;
    s.reserve(html.size() + 512);
    s.append(html.substr(0, stelle));
    s.append("<meta http-equiv=\"Content-Security-Policy\" content=\"");
    s.append(seitenRichtlinie);
    s.append("\">");
    s.append(html.substr(stelle));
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
    const size_t groesse = zeile->groesse > 0 ? (size_t) zeile->groesse : 0;
    const std::string_view roh(zeile->daten, groesse);
    if (r.mimeType == "text/html" && groesse > 0)
    {
        const std::string seite = (roh.substr(0, bom.size()) == bom ? std::string() : std::string(bom)) + mitSeitenRichtlinie(roh);
        const auto* b = reinterpret_cast<const std::byte*>(seite.data());
        r.data.assign(b, b + seite.size());
        return r;
    }
    const auto* daten = reinterpret_cast<const std::byte*>(roh.data());
    r.data.assign(daten, daten + groesse);
    return r;
}

} // namespace vyxvst
