#pragma once
// Serving pages from an embedded asset table: look-up, MIME types by extension and the
// default page for the provider's root. Shared by the module editors and the leader.
#include <juce_gui_extra/juce_gui_extra.h>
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

// First row whose path equals pfad exactly; null when none.
const EingebetteteDatei* findeAsset(const AssetTabelle& t, std::string_view pfad);

// Lower-cased text after the last "." (the whole path when there is none) -> MIME type.
juce::String mimeTyp(std::string_view pfad);

// The URL up to its first "?".
std::string ohneAnfrage(const juce::String& url);

// The content security policy every page is served under: a page loads, fetches, connects
// and sends only to the origin it came from (the provider's own), so a page can show nothing
// from and tell nothing to the network. Inline scripts and styles, data: and blob: images,
// fonts and media stay allowed; the pages use them.
extern const char* const seitenRichtlinie;

// The page with seitenRichtlinie as a meta element at the start of its head (after the
// doctype, or at the very start after a byte-order mark, when it has no head tag).
std::string mitSeitenRichtlinie(std::string_view html);

// Serves one path; "/" and "" become standardSeite. HTML carries seitenRichtlinie and
// gets a UTF-8 byte-order mark when it has none, because the Linux browser otherwise
// decodes provider HTML as windows-1252.
std::optional<Ressource> dienePfad(const AssetTabelle& t, const juce::String& url, std::string_view standardSeite);

} // namespace vyxvst
