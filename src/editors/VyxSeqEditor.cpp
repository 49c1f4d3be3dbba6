#include "VyxSeqEditor.h"
#include "JsonSchreiber.h"
#include "SeitenDienst.h"
#include "VyxLook.h"
#include "ZoomStufen.h"

namespace vyxvst
{

VyxSeqEditor::VyxSeqEditor(juce::AudioProcessor& p, std::unique_ptr<SeqZugang> g)
    : AudioProcessorEditor(p), geraet(std::move(g)), natives(*geraet)
{
    natives.stufenBericht = [this](int gewuenscht, int hoehe) { return zoomStufenJson(*this, gewuenscht, 1280, hoehe); };
    natives.neuLayouten = [this] { neuLayouten(); };
    hindernis = browserHindernis();
    if (hindernis.isEmpty())
    {
        const std::string start = geraet->hatProfil() ? "/seq/index.html" : "/vyx/index.html";
        using Fertig = juce::WebBrowserComponent::NativeFunctionCompletion;
        auto optionen = webOptionen().withResourceProvider([start](const juce::String& url)
                                                           { return seqRessource(eingebauteTabelle(), url, start); });
        for (auto& [name, funktion] : natives.alle())
        {
            auto f = funktion;
            const juce::String rufName = name;
            const bool istInit = name == "vyx_init";
            optionen = optionen.withNativeFunction(name, [this, f, istInit, rufName](const juce::Array<juce::var>& a, Fertig fertig)
            {
                fertig(json::brueckenSicher(f(a)));
                if (browser != nullptr) browser->rufGehoert(rufName);
                if (istInit)
                {
                    // A page zoom evaluated before the document committed went to the old
                    // document; apply it again now that the page has started.
                    juce::Component::SafePointer<VyxSeqEditor> selbst(this);
                    juce::MessageManager::callAsync([selbst]
                    {
                        if (selbst == nullptr || selbst->browser == nullptr) return;
                        selbst->browser->evaluateJavascript(selbst->zoomSkript());
                        selbst->zoomStufenSenden(true);
                    });
                }
            });
        }
        optionen = mitVyxLook(optionen).withUserScript(bildTaktSkript);
        browser = std::make_unique<VyxBrowser>(optionen, juce::Colour(0xff131416));
        addAndMakeVisible(*browser);
    }
    waechter = std::make_unique<VerdeckungsWaechter>(this, [this]() -> juce::Component* { return browser.get(); },
                                                     [this] { waechterAktion(); });
    if (browser != nullptr) browser->goToURL(juce::WebBrowserComponent::getResourceProviderRoot());
    setResizable(false, false);
    neuLayouten();
    geraet->setzeEditorOffen(true);
}

VyxSeqEditor::~VyxSeqEditor()
{
    waechter.reset();
    geraet->setzeEditorOffen(false);
    browser.reset();
}

juce::String VyxSeqEditor::zoomSkript() const
{
    return "document.documentElement.style.zoom=" + juce::String(wirksam > 0 ? (double) wirksam / 100.0 : 1.0, 3);
}

void VyxSeqEditor::neuLayouten()
{
    const int h = natives.designHoehe();
    wirksam = wirksameGroesse(*this, natives.zoomInUse(), 1280, h);
    setSize(wirksam * 1280 / 100, wirksam * h / 100);
    if (browser != nullptr) browser->evaluateJavascript(zoomSkript());
    zoomStufenSenden(true);
}

void VyxSeqEditor::zoomStufenSenden(bool erzwingen)
{
    if (browser == nullptr) return;
    const auto json = zoomStufenJson(*this, natives.zoomInUse(), 1280, natives.designHoehe());
    if (erzwingen || json != natives.letzteStufen)
    {
        natives.letzteStufen = json;
        browser->evaluateJavascript("window.__vyxStufen=" + json + ";if(window.vyxStufenNeu)window.vyxStufenNeu();");
    }
}

void VyxSeqEditor::waechterAktion()
{
    if (wirksameGroesse(*this, natives.zoomInUse(), 1280, natives.designHoehe()) != wirksam)
    {
        neuLayouten();
        return;
    }
    ++takte;
    zoomStufenSenden(takte % 8 == 0);
}

void VyxSeqEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff131416));
    hindernisMalen(g, getLocalBounds(), hindernis);
}

void VyxSeqEditor::resized()
{
    if (browser == nullptr) return;
    browser->setBounds(getLocalBounds());
    browser->evaluateJavascript(zoomSkript());
}

void VyxSeqEditor::parentHierarchyChanged()
{
    if (browser != nullptr) neuLayouten();
}

} // namespace vyxvst
