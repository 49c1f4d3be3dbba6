#include "EditorSession.h"

#include "X11WindowGrabber.h"

#include <iostream>

namespace vyxrender
{

namespace
{
    // How often the window tree is read while waiting for the page.
    constexpr int pollMilliseconds = 100;

    double now() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }
}

EditorSession::EditorSession(juce::AudioProcessor& p, double s, juce::File shot, double settleSeconds)
    : plugin(p), seconds(s), screenshot(std::move(shot)), settle(settleSeconds)
{
}

EditorSession::~EditorSession()
{
    stopTimer();
    editor.reset();
}

bool EditorSession::open(std::string& error)
{
    if (! X11WindowGrabber::displayAvailable())
    {
        error = "no X display for the editor (set DISPLAY or run under xvfb-run)";
        return false;
    }
    if (! plugin.hasEditor())
    {
        error = "the plug-in has no editor";
        return false;
    }
    editor.reset(plugin.createEditorIfNeeded());
    if (editor == nullptr)
    {
        error = "the plug-in did not create its editor";
        return false;
    }
    editor->setTopLeftPosition(0, 0);
    editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible(true);
    editor->toFront(false);
    opened = now();
    startTimer(settle < 0.0 ? juce::jmax(1, juce::roundToInt(seconds * 1000.0)) : pollMilliseconds);
    return true;
}

bool EditorSession::waitsForPage()
{
    const double t = now();
    if (t - opened >= seconds || editor == nullptr)
        return false;
    if (pageSeconds < 0.0)
    {
        auto* peer = editor->getPeer();
        if (peer == nullptr)
            return true;
        const auto found = X11WindowGrabber::descendants(
            static_cast<unsigned long>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle())));
        // Out of sight first, then in view with nothing left outside: the page has started.
        if (found.outside > 0)
            sawHidden = true;
        else if (sawHidden && found.inside > 0)
            pageSeconds = t - opened;
        return true;
    }
    return t - opened < pageSeconds + settle;
}

void EditorSession::timerCallback()
{
    if (settle >= 0.0 && waitsForPage())
        return;
    stopTimer();
    if (editor != nullptr)
    {
        bounds = editor->getBounds();
        if (screenshot != juce::File())
            saveScreenshot();
    }
    if (onFinished)
        onFinished();
}

void EditorSession::saveScreenshot()
{
    juce::Image image;
    std::string grabError;
    if (auto* peer = editor->getPeer())
        image = X11WindowGrabber::grab(static_cast<unsigned long>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle())),
                                       grabError);
    if (! image.isValid())
        image = editor->createComponentSnapshot(editor->getLocalBounds()); // without embedded native windows
    if (! image.isValid())
    {
        problem = "no picture of the editor could be taken" + (grabError.empty() ? std::string() : ": " + grabError);
        return;
    }

    if (! screenshot.getParentDirectory().createDirectory())
    {
        problem = "cannot create the folder of " + screenshot.getFullPathName().toStdString();
        return;
    }
    juce::TemporaryFile temporary(screenshot);
    bool written = false;
    {
        juce::FileOutputStream out(temporary.getFile());
        juce::PNGImageFormat png;
        written = out.openedOk() && png.writeImageToStream(image, out);
    }
    if (! written || ! temporary.overwriteTargetFileWithTemporary())
        problem = "cannot write " + screenshot.getFullPathName().toStdString();
}

void reportPageTime(const EditorSession& session, const std::string& picture)
{
    if (! session.waitedForPage())
        return;
    const auto name = picture.empty() ? std::string("the editor") : picture;
    if (session.secondsToPage() < 0.0)
        std::cerr << "vyx-render: " << name << ": the page did not come into view; taken at the longest wait\n";
    else
        std::cerr << "vyx-render: " << name << ": the page came into view after "
                  << juce::String(session.secondsToPage(), 2).toStdString() << " s\n";
}

} // namespace vyxrender
