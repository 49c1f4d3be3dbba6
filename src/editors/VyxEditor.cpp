#include "VyxEditor.h"
#include "DateiDienst.h"
#include "JsonSchreiber.h"
#include "NativArgumente.h"
#include "SeitenDienst.h"
#include "VerdeckungsWaechter.h"
#include "VyxLook.h"
#include "ZoomStufen.h"
#include "host/ModulBeschreibung.h"

namespace vyxvst
{
namespace
{
struct Waechter : juce::Timer
{
    explicit Waechter(VyxEditor* e) : editor(e) { startTimer(250); }
    void timerCallback() override { editor->waechterTakt(); }
    VyxEditor* editor;
};
} // namespace

VyxEditor::VyxEditor(juce::AudioProcessor& p, std::unique_ptr<ModulZugang> m)
    : AudioProcessorEditor(p), modul(std::move(m)), natives(*modul)
{
    natives.neuLayouten = [this] { neuLayouten(); };
    const auto kennung = modul->kennung();
    hindernis = browserHindernis();

    if (hindernis.isEmpty())
    {
        using Fertig = juce::WebBrowserComponent::NativeFunctionCompletion;
        auto optionen = webOptionen().withResourceProvider([this](const juce::String& url)
        {
            return lochRessource(eingebauteTabelle(), url, [this](int art) { return modul->kern().abfrage(art); });
        });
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
                    // A zoom pushed before the page's document committed was lost with the
                    // old document; send it again now that the page is listening.
                    juce::Component::SafePointer<VyxEditor> selbst(this);
                    juce::MessageManager::callAsync([selbst] { if (selbst) selbst->zoomStufenSenden(true); });
                }
            });
        }
        optionen = optionen.withNativeFunction("vyx_datei", [this](const juce::Array<juce::var>& a, Fertig fertig)
                                               { dateiWaehlen(a, std::move(fertig)); });
        optionen = optionen.withNativeFunction("vyx_drop", [this](const juce::Array<juce::var>& a, Fertig fertig)
                                               { fertig(json::brueckenSicher(vyxDrop(*modul, a, dropOrdner()))); });
        optionen = mitVyxLook(optionen).withUserScript(bildTaktSkript);

        browser = std::make_unique<VyxBrowser>(optionen);
        addAndMakeVisible(*browser);
    }

    waechter = std::make_unique<Waechter>(this);
    // A module without a page of its own gets the generic page; both are laid out by the
    // module pages' frame, at its size and zoom steps.
    const auto seite = modulSeite(kennung);

    if (browser != nullptr)
    {
        // The provider root ends in "/"; the page path begins with one.
        const auto& wurzel = juce::WebBrowserComponent::getResourceProviderRoot();
        browser->goToURL(seite.empty() ? wurzel : wurzel + juce::String::fromUTF8(seite.c_str() + 1));
    }

    setResizable(false, false);
    neuLayouten();
}

VyxEditor::~VyxEditor()
{
    waechter.reset();
    natives.alleLoslassen();
    browser.reset();
    offeneAntwort = nullptr;
    dateiWahl.reset();
}

void VyxEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff14130f));
    hindernisMalen(g, getLocalBounds(), hindernis);
}

void VyxEditor::resized()
{
    if (browser != nullptr) browser->setBounds(getLocalBounds());
}

void VyxEditor::parentHierarchyChanged()
{
    neuLayouten();
}

void VyxEditor::neuLayouten()
{
    wirksam = wirksameGroesse(*this, modul->groesse().load(), natives.basisBreite, natives.basisHoehe);
    setSize(wirksam * natives.basisBreite / 100, wirksam * natives.basisHoehe / 100);
    zoomStufenSenden(true);
}

void VyxEditor::zoomStufenSenden(bool erzwingen)
{
    if (browser == nullptr) return;
    const auto json = zoomStufenJson(*this, modul->groesse().load(), natives.basisBreite, natives.basisHoehe);
    if (erzwingen || json != natives.letzteStufen)
    {
        natives.letzteStufen = json;
        browser->evaluateJavascript("window.__vyxStufen=" + json + ";if(window.vyxStufenNeu)window.vyxStufenNeu();");
    }
}

void VyxEditor::waechterTakt()
{
    if (! istSichtbar(*this)) return;
    if (wirksameGroesse(*this, modul->groesse().load(), natives.basisBreite, natives.basisHoehe) != wirksam)
        neuLayouten();
    ++takte;
    zoomStufenSenden(takte % 8 == 0);
}

void VyxEditor::abwurfAnzeigen(int an)
{
    if (browser != nullptr)
        browser->evaluateJavascript("window.vyxAbwurf&&window.vyxAbwurf(" + juce::String(an) + ")");
}

bool VyxEditor::isInterestedInFileDrag(const juce::StringArray& pfade)
{
    return abwurfInteressant(modul->kennung(), pfade);
}

void VyxEditor::fileDragEnter(const juce::StringArray&, int, int) { abwurfAnzeigen(1); }
void VyxEditor::fileDragExit(const juce::StringArray&) { abwurfAnzeigen(0); }

void VyxEditor::filesDropped(const juce::StringArray& pfade, int, int)
{
    abwurfAnzeigen(0);
    dateienAbwerfen(*modul, pfade);
}

void VyxEditor::dateiWaehlen(const juce::Array<juce::var>& a, juce::WebBrowserComponent::NativeFunctionCompletion fertig)
{
    const auto art = arg::text(a, 0, "datei");
    const auto zeile = dialogArt(art, modul->kennung());

    if (offeneAntwort) offeneAntwort(juce::var(juce::String()));
    offeneAntwort = std::move(fertig);
    const int nummer = ++dialogNummer;
    dateiWahl.reset();
    dateiWahl = std::make_unique<juce::FileChooser>(zeile.titel, zeile.start, zeile.muster, true, false, nullptr);

    juce::Component::SafePointer<VyxEditor> selbst(this);
    dateiWahl->launchAsync(zeile.flags, [selbst, nummer, art, zeile](const juce::FileChooser& wahl)
    {
        if (selbst == nullptr || selbst->dialogNummer != nummer || ! selbst->offeneAntwort) return;
        auto antwort = std::move(selbst->offeneAntwort);
        selbst->offeneAntwort = nullptr;
        const auto gewaehlt = wahl.getResult();
        if (! ergebnisGueltig(zeile, gewaehlt))
        {
            antwort(juce::var(juce::String()));
            return;
        }
        ergebnisAnwenden(*selbst->modul, art, zeile, gewaehlt);
        antwort(json::brueckenSicher(juce::var(gewaehlt.getFullPathName())));
    });
}

juce::AudioProcessorEditor* erzeugeModulEditor(juce::AudioProcessor& prozessor, std::unique_ptr<ModulZugang> modul)
{
    if (modul != nullptr)
        return new VyxEditor(prozessor, std::move(modul));
    return new juce::GenericAudioProcessorEditor(prozessor);
}

} // namespace vyxvst
