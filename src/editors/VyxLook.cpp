#include "VyxLook.h"

#include <algorithm>

#include "bibliothek/DateiStrom.h"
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
    // A regular file only, opened without blocking: the page asks on the message thread, and
    // a FIFO in its place would hold it for good. The file is one line: beyond 64 kB nothing is read.
    int64_t bytes = 0;
    if (const int fd = vyxbib::regulaereDateiOeffnen(datei.getFullPathName().toStdString(), bytes); fd >= 0)
    {
        vyxbib::DateiStrom strom(fd, std::min<int64_t>(bytes, 65536));
        const auto text = strom.readEntireStreamAsString();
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
