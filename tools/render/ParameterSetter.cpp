/*
 * Finds a parameter from the id or name a user typed and sets it from a number or from the
 * parameter's own display text. The search goes from the strictest match to the loosest, and apply
 * builds on it, leaving the parameter's value unset when it returns a message. The processor is
 * held by reference and must outlive the setter.
 */
#include "ParameterSetter.h"

#include "NumberText.h"

namespace vyxrender
{
namespace
{
bool startsLikeNumber(const juce::String& text)
{
    return text.isNotEmpty() && juce::String("+-.0123456789").containsChar(text[0]);
}
} // namespace

ParameterSetter::ParameterSetter(juce::AudioProcessor& p) : processor(p)
{
}

// A parameter that offers neither kind of id is known by its index, written as text.
juce::String ParameterSetter::hostId(const juce::AudioProcessorParameter& parameter)
{
    if (const auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*>(&parameter))
        return withId->getParameterID();
    if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*>(&parameter))
        return withId->paramID;
    return juce::String(parameter.getParameterIndex());
}

juce::AudioProcessorParameter* ParameterSetter::find(const std::string& idText) const
{
    const auto& params = processor.getParameters();
    const auto id = juce::String::fromUTF8(idText.c_str());
    const auto byHostId = [&](const juce::String& wanted) -> juce::AudioProcessorParameter* {
        for (auto* p : params)
            if (hostId(*p) == wanted)
                return p;
        return nullptr;
    };

    if (auto* p = byHostId(id))
        return p;
    // The derived number depends on a compatibility setting the plug-in was built with, so both
    // forms are tried.
    for (const bool studioOne : { true, false })
        if (auto* p = byHostId(juce::String(juce::VST3ClientExtensions::convertJuceParameterId(id, studioOne))))
            return p;
    // Exact names get a full pass of their own, so one further down the list beats an earlier one
    // that differs in case. Among equal names the first wins.
    for (auto* p : params)
        if (p->getName(1024) == id)
            return p;
    for (auto* p : params)
        if (p->getName(1024).equalsIgnoreCase(id))
            return p;
    return nullptr;
}

std::string ParameterSetter::apply(const RenderOptions::ParamSetting& setting)
{
    auto* p = find(setting.id);
    if (p == nullptr)
        return "the plug-in has no parameter '" + setting.id + "' (see --info)";

    float value = 0.0f;
    if (setting.byText)
    {
        const auto text = juce::String::fromUTF8(setting.value.c_str()).trim();
        value = p->getValueForText(text);
        // Parameter values are normalised, so a usable one lies in 0..1.
        if (! std::isfinite(value) || value < 0.0f || value > 1.0f)
            return "parameter '" + setting.id + "' does not take the text '" + setting.value + "'";
        // A word that is none of the parameter's own texts reads as some number (often 0):
        // refuse it rather than set a value the user did not name.
        const auto shown = p->getText(value, 1024).trim();
        // Text that begins like a number is let through, since the parameter may show it
        // differently, for instance "50" as "50.0 %".
        if (! startsLikeNumber(text) && ! shown.equalsIgnoreCase(text))
            return "parameter '" + setting.id + "' has no value '" + setting.value + "' (it would read '"
                   + shown.toStdString() + "')";
    }
    else
    {
        value = static_cast<float>(NumberText::parseDouble(setting.value).value_or(0.0));
    }
    p->setValueNotifyingHost(value);
    return {};
}

} // namespace vyxrender
