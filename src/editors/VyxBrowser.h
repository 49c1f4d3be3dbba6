#pragma once
// The browser of every web editor: the common options, and navigation held to the
// resource provider's pages (the natives are reachable from every document it shows,
// and some of them write files).
#include <juce_gui_extra/juce_gui_extra.h>

namespace vyxvst
{

// True for about:blank and for addresses below the resource provider's root.
bool navigationErlaubt(const juce::String& adresse);

// Why no page can be shown here ("" when the browser can run): the WebKit libraries
// the framework opens by their unversioned names, and a temporary folder that allows
// running the browser's helper program.
juce::String browserHindernis();

// The options every web editor starts from: platform back end, shared profile folder,
// native integration, page kept while hidden.
juce::WebBrowserComponent::Options webOptionen();

class VyxBrowser : public juce::WebBrowserComponent
{
public:
    using juce::WebBrowserComponent::WebBrowserComponent;
    bool pageAboutToLoad(const juce::String& adresse) override;
    void newWindowAttemptingToLoad(const juce::String&) override {}
};

} // namespace vyxvst
