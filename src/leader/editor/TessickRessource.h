#pragma once
// The leader page's assets: its own embedded table and the provider over it.
#include <optional>
#include "editors/AssetDienst.h"

namespace vyxvst
{

// The leader's 43 embedded rows.
AssetTabelle tessickTabelle();

// One request of the leader's browser: the query is ignored, "/" and "" give the page,
// paths match exactly (case included); no resource otherwise.
std::optional<Ressource> tessickRessource(const AssetTabelle& t, const juce::String& url);

} // namespace vyxvst
