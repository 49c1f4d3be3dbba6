#include "VyxBrowser.h"
#include "AbwurfWeiterleitung.h"
#include <csignal>
#include <dlfcn.h>
#include <sys/statvfs.h>

namespace vyxvst
{

bool navigationErlaubt(const juce::String& adresse)
{
    if (adresse == "about:blank") return true;
    const auto& wurzel = juce::WebBrowserComponent::getResourceProviderRoot();
    // The root ends in "/", so a look-alike host such as "<root-host>.evil" cannot pass.
    return adresse.startsWith(wurzel) || adresse + "/" == wurzel;
}

void hindernisMalen(juce::Graphics& g, juce::Rectangle<int> flaeche, const juce::String& hindernis)
{
    if (hindernis.isEmpty())
        return;
    g.setColour(juce::Colour(0xfff8eace));
    g.setFont(juce::FontOptions(15.0f));
    g.drawFittedText(hindernis, flaeche.reduced(24), juce::Justification::centred, 6);
}

juce::String browserHindernis()
{
    // The libraries stay loaded: the browser opens them anyway, and unloading WebKit
    // again would pull code from under the threads its initialisers started.
    auto laedt = [](const char* name) { return ::dlopen(name, RTLD_LAZY | RTLD_GLOBAL) != nullptr; };
    static const bool webkit = (laedt("libwebkit2gtk-4.1.so") && laedt("libjavascriptcoregtk-4.1.so"))
                            || (laedt("libwebkit2gtk-4.0.so") && laedt("libjavascriptcoregtk-4.0.so"));
    if (! webkit)
        return "The page cannot be shown: the WebKitGTK libraries (libwebkit2gtk-4.1.so) were not found. "
               "Install the package libwebkit2gtk-4.1-dev.";

    const auto temp = juce::File::getSpecialLocation(juce::File::tempDirectory).getFullPathName();
    struct statvfs st {};
    if (::statvfs(temp.toRawUTF8(), &st) == 0 && (st.f_flag & ST_NOEXEC) != 0)
        return "The page cannot be shown: the temporary folder " + temp
             + " does not allow running programs (mounted noexec), so the browser helper cannot start.";
    return {};
}

juce::WebBrowserComponent::Options webOptionen()
{
    // A browser helper that dies would otherwise kill the whole workstation with SIGPIPE
    // on the next write to its pipe; a failed write is handled where it happens.
    static const bool pipeRuhig = []
    {
        struct sigaction alt {};
        if (::sigaction(SIGPIPE, nullptr, &alt) == 0 && alt.sa_handler == SIG_DFL)
            ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    juce::ignoreUnused(pipeRuhig);

    using O = juce::WebBrowserComponent::Options;
    const auto profil = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("VYX_WebView2");
    return O {}
        .withBackend(O::Backend::defaultBackend)   // WebView2 where it exists; WebKitGTK here
        .withWinWebView2Options(O::WinWebView2 {}.withUserDataFolder(profil))
        .withNativeIntegrationEnabled()
        .withKeepPageLoadedWhenBrowserIsHidden();
}

namespace
{
// After the page's first call past its init answer it lays out and paints its frame.
constexpr juce::uint32 malzeit = 250;
// A page that never reports (a script that failed) is shown as it stands after this.
constexpr juce::uint32 hoechstens = 12000;
} // namespace

VyxBrowser::VyxBrowser(const Options& optionen, juce::Colour g)
    : juce::WebBrowserComponent(optionen), grund(g), erstellt(juce::Time::getMillisecondCounter())
{
    // The embedded window reports its own size when it arrives and whenever the toolkit
    // inside resizes it; the tick puts it back where this component is.
    startTimer(100);
}

bool VyxBrowser::pageAboutToLoad(const juce::String& adresse)
{
    return navigationErlaubt(adresse);
}

void VyxBrowser::paint(juce::Graphics& g)
{
    g.fillAll(grund);
}

void VyxBrowser::resized()
{
    juce::WebBrowserComponent::resized();
    fensterNachziehen();
}

void VyxBrowser::rufGehoert(const juce::String& name)
{
    if (gestartet) return;
    if (name.endsWith("_init"))
        initBeantwortet = true;
    else if (initBeantwortet && zeigenAb == 0)
        zeigenAb = juce::Time::getMillisecondCounter() + malzeit;
}

void VyxBrowser::zeigen()
{
    gestartet = true;
    fensterNachziehen();
    repaint();
}

void VyxBrowser::timerCallback()
{
    const auto jetzt = juce::Time::getMillisecondCounter();
    if (! gestartet && ((zeigenAb != 0 && jetzt >= zeigenAb) || jetzt - erstellt >= hoechstens))
        zeigen();
    fensterNachziehen();
    // A page that has called in runs in a browser window long since set up, marks and all.
    constexpr juce::uint32 abwurfFrist = 5000;
    if (abwurfWeitergabe && ! abwurfAbgegeben && (zeigenAb == 0 || jetzt < zeigenAb + abwurfFrist))
        if (auto* peer = getPeer())
            abwurfAbgegeben = abwurfWeiterleiten(peer->getNativeHandle()) > 0;
}

void VyxBrowser::fensterNachziehen()
{
#if JUCE_LINUX || JUCE_BSD
    // Out of sight: above this component by its own height and more, so outside any window
    // that holds it; the page keeps its size and renders on.
    const bool sichtbar = gestartet && isShowing();
    const int weg = getTopLevelComponent()->getHeight() + getHeight() + 64;
    const auto ziel = sichtbar ? getLocalBounds() : getLocalBounds().translated(0, -weg);
    for (auto* kind : getChildren())
        if (auto* eingebettet = dynamic_cast<juce::XEmbedComponent*>(kind))
        {
            if (eingebettet->getBounds() != ziel) eingebettet->setBounds(ziel);
            eingebettet->updateEmbeddedBounds();
        }
#endif
}

} // namespace vyxvst
