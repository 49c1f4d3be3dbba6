#pragma once
// Serving the embedded pages to the editors' browsers: look-up in the asset table,
// MIME types by extension, the default pages and the "/__hole/" kernel channel.
#include <juce_gui_extra/juce_gui_extra.h>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include "EingebetteteDatei.h"

namespace vyxvst
{

using Ressource = juce::WebBrowserComponent::Resource;

struct AssetTabelle
{
    const EingebetteteDatei* zeilen = nullptr;
    int anzahl = 0;
};

// The table compiled into this plug-in.
AssetTabelle eingebauteTabelle();

// First row whose path equals pfad exactly; null when none.
const EingebetteteDatei* findeAsset(const AssetTabelle& t, std::string_view pfad);

// Lower-cased text after the last "." (the whole path when there is none) -> MIME type.
juce::String mimeTyp(std::string_view pfad);

// The URL up to its first "?".
std::string ohneAnfrage(const juce::String& url);

// Serves one path; "/" and "" become standardSeite. HTML gets a UTF-8 byte-order mark
// when it has none, because the Linux browser otherwise decodes provider HTML as
// windows-1252.
std::optional<Ressource> dienePfad(const AssetTabelle& t, const juce::String& url, std::string_view standardSeite);

std::optional<Ressource> vyxRessource(const AssetTabelle& t, const juce::String& url);
std::optional<Ressource> seqRessource(const AssetTabelle& t, const juce::String& url, std::string_view startSeite);

// The integer after the last "/" (leading digits with an optional sign; 0 without).
int lochArt(std::string_view pfad);

// "/__hole/<n>" asks abfrage(n) and answers its text as JSON; every other path goes to
// vyxRessource.
std::optional<Ressource> lochRessource(const AssetTabelle& t, const juce::String& url,
                                       const std::function<std::string(int)>& abfrage);

bool hatEigeneSeite(const AssetTabelle& t, const std::string& kennung);
bool hatAdapter(const AssetTabelle& t, const std::string& kennung);
bool hatEigeneSeite(const std::string& kennung);
bool hatAdapter(const std::string& kennung);

// The page the module page editor opens: benannt (the page the module's description
// names) when the table holds it, else "/<kennung>/index.html" when present; "" means the
// generic page.
std::string modulSeite(const AssetTabelle& t, const std::string& kennung, const std::string& benannt);
// The same over the built-in table and the registered description of kennung.
std::string modulSeite(const std::string& kennung);

// A module gets the web page editor when it has an adapter script or a page.
bool bekommtWebEditor(const std::string& kennung);

} // namespace vyxvst
