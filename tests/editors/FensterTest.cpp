// Editors in real windows (run under Xvfb): the module page editor's browser loads the
// page through the resource provider and the page calls vyx_init; the host editor over
// the real host processor opens, paints and answers its inspector.
#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include "EditorAnmeldung.h"
#include "OmnarelEditor.h"
#include "OmnarelHostZugang.h"
#include "TestGeraet.h"
#include "TestHost.h"
#include "TestModul.h"
#include "VerdeckungsWaechter.h"
#include "VyxEditor.h"
#include "VyxSeqEditor.h"
#include "ZoomStufen.h"
#include "host/OmnarelProcessor.h"
#include <X11/Xlib.h>

extern "C" int juce_gtkWebkitMain(int argc, const char* const* argv);
namespace juce
{
extern bool webBrowserHelperIsThisProgram;
}

// The framework's per-message dispatch; its public loop with a time limit is compiled
// out here (no modal loops), and the test needs to pump messages until a condition holds.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

using namespace vyxvst;

namespace
{
bool warteBis(const std::function<bool()>& fertig, int ms)
{
    const auto ende = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (! fertig() && juce::Time::getMillisecondCounter() < ende)
        if (! juce::detail::dispatchNextMessageOnSystemQueue(true)) juce::Thread::sleep(5);
    return fertig();
}

juce::File artefakte()
{
    auto d = juce::File(VYX_BINARY_DIR).getChildFile("tests/editors/artifacts");
    d.createDirectory();
    return d;
}

void speichere(juce::Component& c, const char* name)
{
    const auto bild = c.createComponentSnapshot(c.getLocalBounds());
    auto ziel = artefakte().getChildFile(name);
    ziel.deleteFile();
    juce::FileOutputStream aus(ziel);
    juce::PNGImageFormat().writeImageToStream(bild, aus);
}
} // namespace

struct Fenster : ::testing::Test
{
    static void SetUpTestSuite()
    {
        // A bare X server without a window manager knows none of the window-manager atoms,
        // and the framework then sets window properties with atom 0 (BadAtom kills the
        // process). A window manager would have made them; make them here.
        if (auto* d = XOpenDisplay(nullptr))
        {
            for (auto* name : { "_NET_WM_NAME", "_NET_WM_ICON", "_NET_WM_PID", "_NET_WM_PING", "_NET_WM_STATE",
                                "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE",
                                "_NET_WM_STATE_FULLSCREEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_DND",
                                "_NET_FRAME_EXTENTS", "_NET_SUPPORTED", "_NET_ACTIVE_WINDOW", "_NET_WORKAREA",
                                "_NET_CURRENT_DESKTOP", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS",
                                "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "UTF8_STRING",
                                "XdndAware", "XdndEnter", "XdndLeave", "XdndPosition", "XdndStatus", "XdndDrop",
                                "XdndFinished", "XdndSelection", "XdndTypeList", "XdndActionList", "XdndActionCopy",
                                "XdndActionPrivate", "XdndActionDescription", "JUCESelection", "TARGETS",
                                "CLIPBOARD", "XEMBED_INFO", "_XEMBED", "_XEMBED_INFO" })
                XInternAtom(d, name, False);
            // Kept open: a bare server forgets its atoms when its last client leaves.
            anzeige = d;
        }
        gui = new juce::ScopedJuceInitialiser_GUI();
    }
    static void TearDownTestSuite()
    {
        delete gui;
        gui = nullptr;
        if (anzeige != nullptr) XCloseDisplay(anzeige);
        anzeige = nullptr;
    }
    static juce::ScopedJuceInitialiser_GUI* gui;
    static Display* anzeige;
};
juce::ScopedJuceInitialiser_GUI* Fenster::gui = nullptr;
Display* Fenster::anzeige = nullptr;

TEST_F(Fenster, ModulePageLoadsThroughTheProviderAndCallsInit)
{
    vyxtest::LeererProzessor prozessor;
    auto modul = std::make_unique<vyxtest::TestModul>();
    modul->id = "testmodul";
    auto* m = modul.get();
    auto editor = std::make_unique<VyxEditor>(prozessor, std::move(modul));
    if (editor->hindernis.isNotEmpty()) GTEST_SKIP() << editor->hindernis;
    // Without a page of its own: the generic page, laid out by the frame at its size.
    EXPECT_FALSE(editor->isResizable());
    EXPECT_EQ(editor->getWidth(), editor->wirksam * 1280 / 100);
    EXPECT_EQ(editor->getHeight(), editor->wirksam * 800 / 100);
    editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible(true);
    // The page's own window waits out of sight until the page has started, so the window
    // never shows the browser's empty grey; then it lies exactly over the browser.
    auto seitenFenster = [&]() -> juce::Component*
    {
        for (auto* k : editor->browser->getChildren())
            if (dynamic_cast<juce::XEmbedComponent*>(k) != nullptr) return k;
        return nullptr;
    };
    if (auto* f = seitenFenster(); f != nullptr && ! editor->browser->seiteGestartet())
        EXPECT_LE(editor->getLocalArea(f, f->getLocalBounds()).getBottom(), 0);
    EXPECT_TRUE(warteBis([&] { return m->nameAbrufe > 0; }, 20000)) << "the page never called vyx_init";
    EXPECT_TRUE(warteBis([&] { return editor->browser->seiteGestartet(); }, 15000));
    ASSERT_NE(seitenFenster(), nullptr);
    EXPECT_EQ(seitenFenster()->getBounds(), editor->browser->getLocalBounds());
    // The watchdog pushes the zoom steps once the page has asked for its state.
    EXPECT_TRUE(warteBis([&] { return editor->natives.letzteStufen.isNotEmpty(); }, 3000));
    editor.reset();
}

TEST_F(Fenster, OwnPageWindowFollowsTheZoom)
{
    // "/vyx/index.html" is in the table, so a module with that id has a page of its own.
    vyxtest::LeererProzessor prozessor;
    auto modul = std::make_unique<vyxtest::TestModul>();
    modul->id = "vyx";
    auto* m = modul.get();
    auto editor = std::make_unique<VyxEditor>(prozessor, std::move(modul));
    editor->addToDesktop(0);
    editor->setVisible(true);
    EXPECT_FALSE(editor->isResizable());
    auto erwartet = [&](int groesse, int b, int h)
    {
        const int w = wirksameGroesse(*editor, groesse, b, h);
        return juce::Point<int>(w * b / 100, w * h / 100);
    };
    // Before the page reports its size the window already has the pages' design size.
    EXPECT_EQ(juce::Point<int>(editor->getWidth(), editor->getHeight()), erwartet(100, 1280, 800));
    editor->natives.size(juce::Array<juce::var> { 125, 1280, 800 });
    EXPECT_EQ(m->zoom.load(), 125);
    EXPECT_EQ(juce::Point<int>(editor->getWidth(), editor->getHeight()), erwartet(125, 1280, 800));
    EXPECT_EQ(editor->wirksam, wirksameGroesse(*editor, 125, 1280, 800));
    EXPECT_TRUE(editor->natives.letzteStufen.startsWith("{\"wirksam\":"));
    editor.reset();
}

TEST_F(Fenster, ModulesWithoutPageGetTheGenericPageOnTheFrame)
{
    vyxtest::LeererProzessor prozessor;
    auto modul = std::make_unique<vyxtest::TestModul>();
    modul->id = "ohne-seite"; // no page and no drawing in the embedded table
    std::unique_ptr<juce::AudioProcessorEditor> e(erzeugeModulEditor(prozessor, std::move(modul)));
    auto* editor = dynamic_cast<VyxEditor*>(e.get());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(juce::Point<int>(editor->getWidth(), editor->getHeight()),
              juce::Point<int>(editor->wirksam * 1280 / 100, editor->wirksam * 800 / 100));
}

TEST_F(Fenster, ASupersededFileDialogAnswersItsCall)
{
    vyxtest::LeererProzessor prozessor;
    auto modul = std::make_unique<vyxtest::TestModul>();
    modul->id = "grebbin";
    auto editor = std::make_unique<VyxEditor>(prozessor, std::move(modul));
    editor->addToDesktop(0);
    editor->setVisible(true);
    juce::StringArray antworten;
    auto merke = [&](const char* wer) { return [&antworten, wer](juce::var v) { antworten.add(juce::String(wer) + "=" + v.toString()); }; };
    editor->dateiWaehlen(juce::Array<juce::var> { "slot0" }, merke("erste"));
    EXPECT_TRUE(antworten.isEmpty());
    editor->dateiWaehlen(juce::Array<juce::var> { "cyrrel_dir" }, merke("zweite"));
    ASSERT_EQ(antworten.size(), 1);
    EXPECT_EQ(antworten[0], "erste=");
    warteBis([] { return false; }, 200);
    // Closing the editor with the dialog open delivers nothing later.
    editor.reset();
    warteBis([] { return false; }, 200);
    EXPECT_EQ(antworten.size(), 1);
}

TEST_F(Fenster, WatchdogWorksOnlyWhileVisible)
{
    juce::Component fenster;
    fenster.setSize(200, 100);
    fenster.addToDesktop(0);
    fenster.setVisible(true);
    int arbeit = 0, browserRufe = 0;
    VerdeckungsWaechter w(&fenster, [&]() -> juce::Component* { ++browserRufe; return nullptr; }, [&] { ++arbeit; });
    // Counted in ticks, not in time: a loaded machine may give the message thread few of
    // them in a second (700 ms once held a single tick).
    warteBis([&] { return arbeit >= 2; }, 20000);
    EXPECT_GE(arbeit, 2);
    fenster.setVisible(false);
    arbeit = 0;
    const int vorher = browserRufe;
    // Asked on every tick all the same, and two ticks do no work.
    EXPECT_TRUE(warteBis([&] { return browserRufe - vorher >= 2; }, 20000));
    EXPECT_EQ(arbeit, 0);
    fenster.setVisible(true);
    EXPECT_TRUE(warteBis([&] { return arbeit >= 1; }, 20000));
}

// Xlib reads every event that came before a reply into its own queue, and the
// connection's descriptor then stays quiet: a click read that way is handled by the next
// pass of the message loop, not left until something else reaches the window (a drop's
// position on an editor in a host waited for a minute so).
TEST_F(Fenster, EventsXlibHasReadAheadAreHandled)
{
    struct Feld : juce::Component
    {
        int gedrueckt = 0;
        void mouseDown(const juce::MouseEvent&) override { ++gedrueckt; }
    } feld;
    feld.setBounds(100, 100, 200, 200);
    feld.addToDesktop(0);
    feld.setVisible(true);
    auto* peer = feld.getPeer();
    ASSERT_NE(peer, nullptr);
    ASSERT_NE(anzeige, nullptr);
    warteBis([] { return false; }, 300);   // the window is mapped and its first events are in

    const auto fenster = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    for (const int typ : { ButtonPress, ButtonRelease })
    {
        XEvent e {};
        e.xbutton.type = typ;
        e.xbutton.window = fenster;
        e.xbutton.root = DefaultRootWindow(anzeige);
        e.xbutton.x = e.xbutton.y = 50;
        e.xbutton.button = Button1;
        e.xbutton.same_screen = True;
        XSendEvent(anzeige, fenster, True, typ == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    }
    XSync(anzeige, False);
    // Asking the pointer's place waits for the server's reply, which comes after the press.
    juce::Desktop::getMousePosition();

    EXPECT_TRUE(warteBis([&] { return feld.gedrueckt > 0; }, 3000));
}

TEST_F(Fenster, SequencerEditorSizesOpensItsPageAndTellsTheDeviceHost)
{
    struct Fall { bool profil; int groesse; int breite, hoehe; };
    const Fall faelle[] = { { true, 125, 1600, 1000 }, { false, 100, 1280, 840 }, { true, 110, 1280, 800 }, { true, 75, 960, 600 } };
    for (auto& f : faelle)
    {
        vyxtest::LeererProzessor prozessor;
        auto g = std::make_unique<vyxtest::TestGeraet>();
        g->profil = f.profil;
        g->zoom = f.groesse;
        auto* geraet = g.get();
        const auto verlauf = g->offenVerlauf;
        auto editor = std::make_unique<VyxSeqEditor>(prozessor, std::move(g));
        EXPECT_TRUE(geraet->offen);
        EXPECT_EQ(editor->getWidth(), f.breite);
        EXPECT_EQ(editor->getHeight(), f.hoehe);
        EXPECT_EQ(geraet->zoom.load(), f.groesse);   // the substitute is not stored back
        if (f.groesse == 125 && editor->hindernis.isEmpty())
        {
            editor->addToDesktop(0);
            editor->setVisible(true);
            EXPECT_TRUE(warteBis([&] { return geraet->nameAbrufe > 0; }, 20000)) << "the page never called vyx_init";
            // The page zoom reaches the document that asked for its state.
            // The zoom is pushed after vyx_init returns, so ask again until it shows
            // (a loaded machine can take a while).
            juce::String zoom;
            for (int versuch = 0; versuch < 40 && zoom != "1.25"; ++versuch)
            {
                bool fertig = false;
                warteBis([] { return false; }, 250);
                editor->browser->evaluateJavascript("document.documentElement.style.zoom",
                    [&](juce::WebBrowserComponent::EvaluationResult r)
                    {
                        if (auto* v = r.getResult()) zoom = v->toString();
                        fertig = true;
                    });
                EXPECT_TRUE(warteBis([&] { return fertig; }, 5000));
            }
            EXPECT_EQ(zoom, "1.25");
        }
        editor.reset();
        EXPECT_EQ(*verlauf, (std::vector<bool> { true, false }));
    }
}

TEST_F(Fenster, HostEditorOverTheRealHost)
{
    editorenAnmelden();
    OmnarelProcessor host(true);
    std::unique_ptr<juce::AudioProcessorEditor> e(host.createEditorIfNeeded());
    ASSERT_NE(e, nullptr);
    auto* huelle = dynamic_cast<HuellePruefer*>(e.get());
    ASSERT_NE(huelle, nullptr);
    e->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    e->setVisible(true);
    warteBis([] { return false; }, 300);
    EXPECT_EQ(e->getWidth(), 1280);
    EXPECT_EQ(e->getHeight(), 512);
    const auto meldungen = huelle->layoutPruefen(false, nullptr);
    EXPECT_TRUE(meldungen.isEmpty()) << meldungen.joinIntoString("\n");
    huelle->klickeBei(huelle->kategorieRechteck(1).getCentre());
    EXPECT_TRUE(huelle->wahlOffen());
    EXPECT_EQ(huelle->wahlSeite(), 1);
    speichere(*e, "fenster-huelle-wahl.png");
    host.editorBeingDeleted(e.get());
    e.reset();
    EXPECT_FALSE((bool) host.beiAenderung);
}

int main(int argc, char** argv)
{
    // The browser's helper process is this program started again.
    if (argc >= 2 && juce::String(argv[1]) == "--juce-gtkwebkitfork-child")
        return juce_gtkWebkitMain(argc, argv);
    // Started anew rather than forked: a fork of this process, threads and all, has hung in
    // WebKit's start on a lock another thread held.
    juce::webBrowserHelperIsThisProgram = true;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
