#include "TessickRessource.h"
#include "vyx_tessick_assets.h"

namespace vyxvst
{

AssetTabelle tessickTabelle()
{
    AssetTabelle t;
    t.zeilen = tessickweb::eingebetteteDateien(t.anzahl);
    return t;
}

std::optional<Ressource> tessickRessource(const AssetTabelle& t, const juce::String& url)
{
    return dienePfad(t, url, "/tessick/index.html");
}

} // namespace vyxvst
