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

// Paints that reason in the editor's place of the page, in every web editor the same way.
void hindernisMalen(juce::Graphics& g, juce::Rectangle<int> flaeche, const juce::String& hindernis);

// The options every web editor starts from: platform back end, shared profile folder,
// native integration, page kept while hidden.
juce::WebBrowserComponent::Options webOptionen();

// The page's own native window is kept out of sight until the page has started (its
// init native answered and the page calling again), and while the component is hidden:
// until then the component paints the pages' ground, so the window never shows the
// browser's empty grey or white, nor a window left where a hidden page was.
class VyxBrowser : public juce::WebBrowserComponent, private juce::Timer
{
public:
    explicit VyxBrowser(const Options& optionen, juce::Colour grund = juce::Colour(0xff14130f));
    bool pageAboutToLoad(const juce::String& adresse) override;
    void newWindowAttemptingToLoad(const juce::String&) override {}
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Puts the page's native window where this component now is in its window, or out of
    // sight while the page has not started or the component is not showing.
    void fensterNachziehen();

    // Every native call of the page: a name ending in "_init" is the page asking for its
    // first state; the next call after that answer means it has built itself.
    void rufGehoert(const juce::String& name);
    bool seiteGestartet() const { return gestartet; }

    // For an editor that takes dropped files itself and a page that takes none: files dropped
    // over the page go to the editor's window, never to the browser's own (AbwurfWeiterleitung.h).
    void abwurfWeitergeben() { abwurfWeitergabe = true; }

private:
    void timerCallback() override;
    void zeigen();

    juce::Colour grund;
    bool initBeantwortet = false, gestartet = false;
    juce::uint32 erstellt = 0, zeigenAb = 0;
    // Set by abwurfWeitergeben: checked each tick until the embedded windows have lost their
    // drop-target marks, or a while after the page has called in.
    bool abwurfWeitergabe = false, abwurfAbgegeben = false;

    // The embedded native window follows only its own component's moves; when an editor
    // that holds the browser is moved inside its parent (the chain editor's head growing
    // with the zoom), the window would stay behind, leaving a strip unpainted.
    struct Nachzieher : juce::ComponentMovementWatcher
    {
        explicit Nachzieher(VyxBrowser& b) : juce::ComponentMovementWatcher(&b), browser(b) {}
        void componentMovedOrResized(bool verschoben, bool) override { if (verschoben) browser.fensterNachziehen(); }
        void componentPeerChanged() override { browser.fensterNachziehen(); }
        void componentVisibilityChanged() override { browser.fensterNachziehen(); }
        VyxBrowser& browser;
    };
    Nachzieher nachzieher { *this };
};

} // namespace vyxvst
