#pragma once
// The natives of the leader page: plain functions from the call's arguments to its reply
// over the leader processor. Replies are JSON texts or plain numbers.
#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vyxvst
{

class TessickProcessor;

class TessickNatives
{
public:
    using Argumente = juce::Array<juce::var>;
    using Funktion = std::function<juce::var(const Argumente&)>;

    explicit TessickNatives(TessickProcessor& prozessor);

    // The whole state, the 409 scales, the sections, the zoom and the version.
    juce::var init(const Argumente&);
    // The state object of every 100 ms poll.
    juce::var poll(const Argumente&);
    // {"gen", "sek"}.
    juce::var get(const Argumente&);
    // One page key set to one number (parameters, "loopRange", "tn_*"); replies 1.
    juce::var set(const Argumente&);
    // Replaces the section list by the rows [t, r, s, d, a] of the first argument.
    juce::var sections(const Argumente&);
    // The tuning-master switch; replies 1.
    juce::var mts(const Argumente&);
    // The zoom percent; replies 1.
    juce::var size(const Argumente&);
    // Stores the song library text when given one; replies the stored text.
    juce::var songs(const Argumente&);
    // No effect; replies 0.
    juce::var transport(const Argumente&);

    // The poll object as JSON text.
    std::string zustandJson();
    // The section list as the page sees it, chord tones included.
    std::string abschnitteJson();

    // Name and function of every native above plus "tesk_log", in registration order.
    std::vector<std::pair<juce::String, Funktion>> alle();

    TessickProcessor& p;
    // Editor hooks: forget the last zoom push (page reload), relayout after a zoom change.
    std::function<void()> stufenVergessen;
    std::function<void()> neuLayouten;

private:
    juce::RangedAudioParameter* param(const char* id) const;
    double wert(const char* id) const;
    int ganzWert(const char* id) const;
    bool flagWert(const char* id) const;
    void setzeMitGeste(const char* id, double plain);
    void tonnetzSetzen(const juce::String& schluessel, double v);
    void loopSetzen(double v);
    void zustandGeaendert();

    std::map<juce::String, juce::RangedAudioParameter*> parameter;
};

} // namespace vyxvst
