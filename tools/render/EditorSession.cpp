#include "EditorSession.h"

#include "X11WindowGrabber.h"

namespace vyxrender
{

EditorSession::EditorSession(juce::AudioProcessor& p, double s, juce::File shot)
    : plugin(p), seconds(s), screenshot(std::move(shot))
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
    startTimer(juce::jmax(1, juce::roundToInt(seconds * 1000.0)));
    return true;
}

void EditorSession::timerCallback()
{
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

} // namespace vyxrender
