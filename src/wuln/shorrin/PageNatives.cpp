/*
 * Turns the page's calls into actions on the processor and hands back replies the browser bridge
 * can carry. The list of natives pairs each name with a wrapper that runs the matching method and
 * passes its result through the bridge conversion. Value changes and grabs share one set of held
 * parameter indices, which decides who opens and closes the host's change gesture. The two editor
 * hooks are optional and are called only when set.
 */
#include "PageNatives.h"
#include "Processor.h"
#include "editors/JsonSchreiber.h"
#include "editors/NativArgumente.h"

namespace wuln
{
namespace arg = vyxvst::arg;

PageNatives::PageNatives(Processor& p) : processor(p) {}

PageNatives::~PageNatives()
{
    for (int i : held)
        processor.parameterGesture(i, false);
}

int PageNatives::zoomStep(int percent)
{
    // Rounds up to the next step and stops at 150: 76 gives 100, 101 gives 125, 300 gives 150.
    return percent <= 75 ? 75 : percent <= 100 ? 100 : percent <= 125 ? 125 : 150;
}

juce::var PageNatives::forBridge(const juce::var& reply)
{
    if (reply.isObject() || reply.isArray())
    {
        std::string text;
        vyxvst::json::wert(text, reply);
        return juce::String(text);
    }
    return vyxvst::json::brueckenSicher(reply);
}

juce::var PageNatives::init(const Arguments&)
{
    auto schema = processor.parameterSchemaJson();
    if (afterInit)
        afterInit();
    return schema;
}

juce::var PageNatives::poll(const Arguments&)
{
    if (applySize)
        applySize();
    {
        // The scanner's thread only stores its finished walks; they reach the layers' sample
        // slots here, on the message thread.
        std::lock_guard<std::recursive_mutex> l(processor.stateLock);
        // The state lock is held because collecting may assign media slots through the processor's
        // callback.
        processor.sampleBrowser().abholen();
    }
    return processor.pageStateJson();
}

juce::var PageNatives::set(const Arguments& a)
{
    if (a.size() < 2)
        return 1;
    const int i = arg::ganz(a, 0);
    const float v = arg::kommazahl(a, 1);
    // A parameter the page holds already has an open gesture, so a second begin here would nest.
    // An unheld one gets a gesture around this single change.
    const bool eigene = held.count(i) == 0;
    if (eigene)
        processor.parameterGesture(i, true);
    processor.setParameter(i, v);
    if (eigene)
        processor.parameterGesture(i, false);
    return 1;
}

juce::var PageNatives::griff(const Arguments& a)
{
    if (a.size() < 2)
        return 1;
    const int i = arg::ganz(a, 0);
    const bool an = (bool) a[1];
    if (i < 0 || i >= 868)
        return 1;
    // Only a real change of the set reaches the host, so a repeated grab or release does nothing
    // and each begin gets one end.
    if (an && held.insert(i).second)
        processor.parameterGesture(i, true);
    else if (!an && held.erase(i) > 0)
        processor.parameterGesture(i, false);
    return 1;
}

juce::var PageNatives::preset(const Arguments& a)
{
    if (a.size() < 1)
        return 1;
    processor.startPending.store(false);
    processor.setCurrentProgram(arg::ganz(a, 0));
    processor.updateHostDisplay(juce::AudioProcessor::ChangeDetails()
                                    .withLatencyChanged(true)
                                    .withParameterInfoChanged(true)
                                    .withProgramChanged(true));
    return 1;
}

juce::var PageNatives::start(const Arguments& a)
{
    if (arg::text(a, 0) == "zu")
        processor.startPending.store(false);
    return processor.startPending.load() ? 1 : 0;
}

juce::var PageNatives::extra(const Arguments& a)
{
    if (a.size() < 3)
        return {};
    return processor.handlePageCommand(a[0].toString(), arg::ganz(a, 1), a[2]);
}

juce::var PageNatives::size(const Arguments& a)
{
    if (a.size() >= 1)
    {
        // Stored before the hook runs, so the hook can read the new step.
        processor.size.store(zoomStep(arg::ganz(a, 0)));
        if (applySize)
            applySize();
    }
    return processor.size.load();
}

std::vector<std::pair<juce::String, PageNatives::Function>> PageNatives::all()
{
    std::vector<std::pair<juce::String, Function>> n;
    auto add = [&](const char* name, juce::var (PageNatives::*f)(const Arguments&))
    { n.emplace_back(name, [this, f](const Arguments& a) { return forBridge((this->*f)(a)); }); };
    add("vyx_init", &PageNatives::init);
    add("vyx_poll", &PageNatives::poll);
    add("vyx_set", &PageNatives::set);
    add("vyx_griff", &PageNatives::griff);
    add("vyx_preset", &PageNatives::preset);
    add("vyx_start", &PageNatives::start);
    add("vyx_extra", &PageNatives::extra);
    add("vyx_size", &PageNatives::size);
    return n;
}

} // namespace wuln
