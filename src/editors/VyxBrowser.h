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

    // Puts the page's native window where this component now is in its window.
    void fensterNachziehen();

private:
    // The embedded native window follows only its own component's moves; when an editor
    // that holds the browser is moved inside its parent (the chain editor's head growing
    // with the zoom), the window would stay behind, leaving a strip unpainted.
    struct Nachzieher : juce::ComponentMovementWatcher
    {
        explicit Nachzieher(VyxBrowser& b) : juce::ComponentMovementWatcher(&b), browser(b) {}
        void componentMovedOrResized(bool verschoben, bool) override { if (verschoben) browser.fensterNachziehen(); }
        void componentPeerChanged() override { browser.fensterNachziehen(); }
        void componentVisibilityChanged() override {}
        VyxBrowser& browser;
    };
    Nachzieher nachzieher { *this };
};

} // namespace vyxvst
