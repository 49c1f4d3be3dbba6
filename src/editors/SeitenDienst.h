#pragma once
// Serving the embedded module pages to the editors' browsers: the default pages and the
// "/__hole/" kernel channel over the table of this plug-in.
#include <juce_gui_extra/juce_gui_extra.h>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include "AssetDienst.h"

namespace vyxvst
{

// The table compiled into this plug-in.
AssetTabelle eingebauteTabelle();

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


} // namespace vyxvst
