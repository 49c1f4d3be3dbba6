#include "TessickWebEditor.h"

#include "TessickEingaben.h"
#include "TessickRessource.h"
#include "editors/JsonSchreiber.h"
#include "editors/VerdeckungsWaechter.h"
#include "editors/VyxBrowser.h"
#include "editors/VyxLook.h"
#include "editors/ZoomStufen.h"
#include "leader/TessickProcessor.h"

namespace vyxvst
{
namespace
{
// The browser's own data (WebView2 profile) lives with the user's VYX files, not in a
// temporary folder other users can reach: the page's natives change the leader's state.
juce::File browserDaten()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Application Support").getChildFile("VYX").getChildFile("WebView2");
}
} // namespace

TessickWebEditor::TessickWebEditor(TessickProcessor& p)
    : AudioProcessorEditor(p), prozessor(p), natives(p)
{
    natives.stufenVergessen = [this] { letzteStufen.clear(); };
    natives.neuLayouten = [this] { neuLayouten(); };
    hindernis = browserHindernis();

    if (hindernis.isEmpty())
    {
        using O = juce::WebBrowserComponent::Options;
        using Fertig = juce::WebBrowserComponent::NativeFunctionCompletion;
        auto optionen = webOptionen()
            .withWinWebView2Options(O::WinWebView2 {}
                                        .withUserDataFolder(browserDaten())
                                        .withBackgroundColour(juce::Colour(hintergrund)))
            .withResourceProvider([](const juce::String& url) { return tessickRessource(tessickTabelle(), url); });
        for (auto& [name, funktion] : natives.alle())
        {
            auto f = funktion;
            const juce::String rufName = name;
            optionen = optionen.withNativeFunction(name, [this, f, rufName](const juce::Array<juce::var>& a, Fertig fertig)
            {
                fertig(json::brueckenSicher(f(a)));
                if (browser != nullptr) browser->rufGehoert(rufName);
            });
        }
        optionen = mitVyxLook(optionen).withUserScript(bildTaktSkript);
        browser = std::make_unique<VyxBrowser>(optionen, juce::Colour(hintergrund));
        addAndMakeVisible(*browser);
    }

    waechter = std::make_unique<VerdeckungsWaechter>(
        this, [this]() -> juce::Component* { return browser.get(); }, [this] { waechterTakt(); });

    if (browser != nullptr)
        browser->goToURL(juce::WebBrowserComponent::getResourceProviderRoot());

    setResizable(false, false);
    neuLayouten();
}

TessickWebEditor::~TessickWebEditor()
{
    // The watchdog reaches the browser: it goes first.
    waechter.reset();
    browser.reset();
}

int TessickWebEditor::zoomStufeJetzt() const { return zoomStufe(prozessor.editorGroesse.load()); }

void TessickWebEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(hintergrund));
    vyxvst::hindernisMalen(g, getLocalBounds(), hindernis);
}

void TessickWebEditor::resized()
{
    if (browser != nullptr)
        browser->setBounds(getLocalBounds());
}

void TessickWebEditor::parentHierarchyChanged()
{
    // The window may now sit on another display.
    if (browser != nullptr)
        neuLayouten();
}

void TessickWebEditor::neuLayouten()
{
    wirksam = wirksameGroesse(*this, zoomStufeJetzt(), basisBreite, basisHoehe);
    setSize(wirksam * basisBreite / 100, wirksam * basisHoehe / 100);
    zoomStufenSenden(true);
}

void TessickWebEditor::zoomStufenSenden(bool erzwingen)
{
    if (browser == nullptr)
        return;
    const auto text = zoomStufenJson(*this, zoomStufeJetzt(), basisBreite, basisHoehe);
    if (erzwingen || text != letzteStufen)
    {
        letzteStufen = text;
        browser->evaluateJavascript("window.__vyxStufen=" + text + ";if(window.vyxStufenNeu)window.vyxStufenNeu();");
    }
}

void TessickWebEditor::waechterTakt()
{
    if (wirksameGroesse(*this, zoomStufeJetzt(), basisBreite, basisHoehe) != wirksam)
        neuLayouten();
    ++waechterTakte;
    // A page that missed a push catches up within two seconds.
    zoomStufenSenden(waechterTakte % 8 == 0);
}

void tessickEditorAnmelden()
{
    TessickProcessor::editorFabrik = [](TessickProcessor& p) -> juce::AudioProcessorEditor* { return new TessickWebEditor(p); };
}

} // namespace vyxvst
