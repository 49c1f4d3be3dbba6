#include "Editor.h"
#include "Processor.h"
#include "bibliothek/AudioDatei.h"
#include "editors/AssetDienst.h"
#include "editors/NativArgumente.h"
#include "editors/VerdeckungsWaechter.h"
#include "editors/VyxBrowser.h"
#include "editors/VyxLook.h"
#include "editors/ZoomStufen.h"
#include "vyx_shorrin_web.h"

namespace wuln
{
namespace arg = vyxvst::arg;

namespace
{
// The page's own ground: what the editor and the browser show before the page paints.
const juce::Colour ground(0xff120c07);
} // namespace

const std::vector<juce::String>& Editor::pageFiles()
{
    static const std::vector<juce::String> files = {
        "/shorrin/index.html", "/shorrin/surface.css", "/shorrin/surface.js", "/shorrin/fields.js",
        "/juce/index.js", "/juce/check_native_interop.js", "/vyx_design.js", "/vyx_regler.js",
        "/gemeinsam/buehne.js", "/gemeinsam/zq7.css", "/gemeinsam/zq7.js", "/gemeinsam/vyx_ordner.js",
        "/gemeinsam/vyx_start.js", "/gemeinsam/schriften/Anton-Regular.ttf",
        "/gemeinsam/schriften/PermanentMarker-Regular.ttf", "/gemeinsam/schriften/SpecialElite-Regular.ttf",
        "/gemeinsam/schriften/SpaceGrotesk-Regular.ttf", "/gemeinsam/schriften/SpaceGrotesk-Medium.ttf",
        "/gemeinsam/schriften/SpaceGrotesk-Bold.ttf"};
    return files;
}

std::optional<juce::WebBrowserComponent::Resource> Editor::provideResource(const juce::String& path)
{
    // Only the page's own list is served, compared exactly as asked; no path is ever read
    // from the disk.
    const juce::String wanted = path == "/" ? pageFiles().front() : path;
    const auto& files = pageFiles();
    if (std::find(files.begin(), files.end(), wanted) == files.end())
        return std::nullopt;
    vyxvst::AssetTabelle table;
    table.zeilen = shorrinweb::eingebetteteDateien(table.anzahl);
    return vyxvst::dienePfad(table, wanted, files.front().toStdString());
}

Editor::Editor(Processor& p) : AudioProcessorEditor(p), prozessor(p), natives(p)
{
    // The steps go out after the schema's reply: a script run from inside a native call
    // would cross that call's completion on the Linux bridge.
    natives.afterInit = [this]
    {
        juce::Component::SafePointer<Editor> self(this);
        juce::MessageManager::callAsync([self] { if (self != nullptr) self->sendZoomSteps(true); });
    };
    natives.applySize = [this]
    {
        if (prozessor.size.load() == angewandteGroesse)
            return;
        juce::Component::SafePointer<Editor> self(this);
        juce::MessageManager::callAsync([self] { if (self != nullptr) self->applySize(); });
    };
    hindernis = vyxvst::browserHindernis();
    if (hindernis.isEmpty())
    {
        using Done = juce::WebBrowserComponent::NativeFunctionCompletion;
        auto options = vyxvst::webOptionen().withResourceProvider([](const juce::String& url)
                                                                  { return provideResource(vyxvst::ohneAnfrage(url)); });
        for (auto& [name, f] : natives.all())
        {
            auto function = f;
            const juce::String callName = name;
            // The browser keeps the page's window out of sight until the page has asked for
            // its schema and called again, built; the editor's ground shows meanwhile.
            options = options.withNativeFunction(name, [this, function, callName](const juce::Array<juce::var>& a, Done done)
            {
                done(function(a));
                if (browser != nullptr)
                    browser->rufGehoert(callName);
            });
        }
        options = options.withNativeFunction("vyx_datei", [this](const juce::Array<juce::var>& a, Done done)
                                             { fileDialog(a, std::move(done)); });
        options = vyxvst::mitVyxLook(options.withUserScript(vyxvst::bildTaktSkript));
        browser = std::make_unique<vyxvst::VyxBrowser>(options, ground);
        // The page takes no files; dropped ones belong to this editor wherever they land.
        browser->abwurfWeitergeben();
        addAndMakeVisible(*browser);
    }
    waechter = std::make_unique<vyxvst::VerdeckungsWaechter>(
        this, [this]() -> juce::Component* { return browser.get(); }, [this] { watchdogTick(); });
    setResizable(false, false);
    applySize();
    if (browser != nullptr)
        browser->goToURL(juce::WebBrowserComponent::getResourceProviderRoot() + "shorrin/index.html");
}

Editor::~Editor()
{
    // The watchdog reaches the browser: it goes first; the page's held gestures end with
    // the natives.
    waechter.reset();
    dateiWahl.reset();
    browser.reset();
}

void Editor::paint(juce::Graphics& g)
{
    g.fillAll(ground);
    vyxvst::hindernisMalen(g, getLocalBounds(), hindernis);
}

void Editor::resized()
{
    if (browser != nullptr)
        browser->setBounds(getLocalBounds());
}

void Editor::parentHierarchyChanged()
{
    if (browser != nullptr && vyxvst::wirksameGroesse(*this, PageNatives::zoomStep(prozessor.size.load()), baseWidth, baseHeight) != wirksam)
        applySize();
}

void Editor::applySize()
{
    angewandteGroesse = prozessor.size.load();
    wirksam = vyxvst::wirksameGroesse(*this, PageNatives::zoomStep(angewandteGroesse), baseWidth, baseHeight);
    setSize(wirksam * baseWidth / 100, wirksam * baseHeight / 100);
    sendZoomSteps(true);
}

void Editor::sendZoomSteps(bool force)
{
    if (browser == nullptr)
        return;
    const auto text = vyxvst::zoomStufenJson(*this, PageNatives::zoomStep(prozessor.size.load()), baseWidth, baseHeight);
    if (force || text != letzteStufen)
    {
        letzteStufen = text;
        browser->evaluateJavascript("window.__vyxStufen=" + text + ";if(window.vyxStufenNeu)window.vyxStufenNeu();");
    }
}

void Editor::watchdogTick()
{
    if (vyxvst::wirksameGroesse(*this, PageNatives::zoomStep(prozessor.size.load()), baseWidth, baseHeight) != wirksam)
    {
        applySize();
        return;
    }
    ++waechterTakte;
    sendZoomSteps(waechterTakte % 8 == 0);
}

void Editor::fileDialog(const juce::Array<juce::var>& a, juce::WebBrowserComponent::NativeFunctionCompletion done)
{
    if (a.size() < 2)
    {
        done(false);
        return;
    }
    const juce::String kind = arg::text(a, 0);
    const int layer = std::clamp(arg::ganz(a, 1), 0, 1);
    const auto docs = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    int flags = juce::FileBrowserComponent::openMode;
    juce::String title, pattern = "*.shorrin";
    juce::File startAt = docs;
    if (kind == "folder")
    {
        title = "Choose a folder";
        startAt = juce::File::getSpecialLocation(juce::File::userMusicDirectory);
        pattern = "*";
        flags |= juce::FileBrowserComponent::canSelectDirectories;
    }
    else if (kind == "save" || kind == "portable")
    {
        title = "Save Shorrin patch";
        startAt = docs.getChildFile("VYX Shorrin.shorrin");
        flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
              | juce::FileBrowserComponent::warnAboutOverwriting;
    }
    else if (kind == "open" || kind == "sample" || kind == "video")
    {
        title = "Open " + kind;
        flags |= juce::FileBrowserComponent::canSelectFiles;
        if (kind == "sample")
            pattern = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a;*.caf";
        else if (kind == "video")
            pattern = "*.mov;*.mp4;*.m4v";
    }
    else
    {
        done(false);
        return;
    }
    dateiWahl = std::make_unique<juce::FileChooser>(title, startAt, pattern, true);
    juce::Component::SafePointer<Editor> self(this);
    dateiWahl->launchAsync(flags, [self, kind, layer, done](const juce::FileChooser& chooser)
    {
        const auto file = chooser.getResult();
        if (kind == "folder")
        {
            // The host's dialog chose this folder, so the page may have it scanned.
            if (self != nullptr && file != juce::File())
                self->prozessor.allowPagePath(file.getFullPathName());
            done(self != nullptr && file != juce::File() ? PageNatives::forBridge(file.getFullPathName()) : juce::var(juce::String()));
            return;
        }
        if (self == nullptr)
            return;
        done(file != juce::File() ? juce::var(self->prozessor.fileCommand(kind, layer, file)) : juce::var(false));
    });
}

std::pair<juce::String, juce::String> Editor::dropPaths(Processor& p, const juce::StringArray& files)
{
    const int layer = std::clamp(p.focus.load(), 0, 1);
    for (const auto& path : files)
    {
        const juce::File f(path);
        if (f.isDirectory())
        {
            const juce::String text = juce::String("scan") + juce::juce_wchar(0x1f) + juce::String(layer)
                                    + juce::juce_wchar(0x1f) + f.getFullPathName();
            p.allowPagePath(f.getFullPathName());
            p.handlePageCommand("ordner", layer, text);
            return {"ordner", text};
        }
        if (vyxbib::istAudioDatei(path.toStdString()) && f.existsAsFile())
        {
            p.fileCommand("sample", layer, f);
            return {"sample", f.getFullPathName()};
        }
    }
    return {};
}

bool Editor::isInterestedInFileDrag(const juce::StringArray& files)
{
    for (const auto& path : files)
        if (juce::File(path).isDirectory() || vyxbib::istAudioDatei(path.toStdString()))
            return true;
    return false;
}

void Editor::filesDropped(const juce::StringArray& files, int, int)
{
    dropPaths(prozessor, files);
}

} // namespace wuln
