#include "VyxLook.h"

#include "modul/JsonTiefe.h"

namespace vyxvst
{

const char* const bildTaktSkript =
    "(function(){var r=window.requestAnimationFrame.bind(window);window.requestAnimationFrame=function(f){"
    "var d=false;function g(t){if(d)return;d=true;f(t===undefined?performance.now():t);}r(g);setTimeout(g,40);"
    "return 0;};})();";

juce::File themaDatei()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Application Support")
        .getChildFile("VYX")
        .getChildFile("look_plugin.json");
}

juce::var vyxLook(const juce::Array<juce::var>& argumente, const juce::File& datei)
{
    if (! argumente.isEmpty())
    {
        const auto wort = argumente[0].toString();
        if (wort == "light" || wort == "dark")
        {
            datei.getParentDirectory().createDirectory();
            // replaceWithText goes through a temporary file and turns "\n" into CR LF.
            datei.replaceWithText("{\"version\":1,\"theme\":\"" + wort + "\"}\n", false, false, "\r\n");
        }
    }
    juce::String thema = "dark";
    if (datei.existsAsFile())
    {
        const auto text = datei.loadFileAsString();
        const auto geparst = vyxquib::json::tiefeErlaubt(text) ? juce::JSON::parse(text) : juce::var();
        if (auto* objekt = geparst.getDynamicObject())
            if (objekt->getProperty("theme").toString() == "light")
                thema = "light";
    }
    return juce::var("\"" + thema + "\"");
}

juce::var vyxLook(const juce::Array<juce::var>& argumente)
{
    return vyxLook(argumente, themaDatei());
}

juce::WebBrowserComponent::Options mitVyxLook(juce::WebBrowserComponent::Options optionen)
{
    return optionen.withNativeFunction("vyx_look",
        [](const juce::Array<juce::var>& argumente, juce::WebBrowserComponent::NativeFunctionCompletion fertig)
        { fertig(vyxLook(argumente)); });
}

} // namespace vyxvst
