#pragma once
// The natives of the instrument's page: plain functions from the call's arguments to its
// reply over the processor, so the editor and the page tests run the same code. The file
// dialogs stay with the editor.
#include <functional>
#include <set>
#include <utility>
#include <vector>
#include <juce_core/juce_core.h>

namespace wuln
{

class Processor;

class PageNatives
{
public:
    using Arguments = juce::Array<juce::var>;
    using Function = std::function<juce::var(const Arguments&)>;

    explicit PageNatives(Processor& processor);
    /// Ends the change gesture of every parameter the page still holds.
    ~PageNatives();
    PageNatives(const PageNatives&) = delete;
    PageNatives& operator=(const PageNatives&) = delete;

    juce::var init(const Arguments&);
    juce::var poll(const Arguments&);
    juce::var set(const Arguments&);
    juce::var griff(const Arguments&);
    juce::var preset(const Arguments&);
    juce::var start(const Arguments&);
    juce::var extra(const Arguments&);
    juce::var size(const Arguments&);

    /// Name and function of every native above, in registration order; the replies are
    /// ready for the browser bridge.
    std::vector<std::pair<juce::String, Function>> all();

    /// A reply as it crosses the bridge: objects and arrays as ASCII JSON text, texts with
    /// \uXXXX beyond ASCII, numbers and flags as they are.
    static juce::var forBridge(const juce::var& reply);
    /// The zoom step for a percent: 75, 100, 125 or 150.
    static int zoomStep(int percent);

    /// Editor hooks: after the schema went out, and when the zoom must be applied again.
    std::function<void()> afterInit;
    std::function<void()> applySize;

    Processor& processor;
    /// Parameter indices the page holds in a change gesture.
    std::set<int> held;
};

} // namespace wuln
