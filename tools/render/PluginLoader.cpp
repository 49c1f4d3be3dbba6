/*
 * Turns a bundle path into a plug-in instance and remembers the description it was made from. The
 * load method checks in turn that the path exists, looks like a VST3 and yields a class; a failure
 * gives null and a message of its own. The description is filled in only once a load has
 * succeeded.
 */
#include "PluginLoader.h"

namespace vyxrender
{

juce::File fileFromArgument(const std::string& path)
{
    // getChildFile returns an absolute path as it is, so both kinds of path work.
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
}

PluginLoader::PluginLoader()
{
    // The manager takes ownership of the format. As the only one added it is number 0, which load
    // relies on.
    formats.addFormat(new juce::VST3PluginFormat());
}

std::unique_ptr<juce::AudioPluginInstance> PluginLoader::load(const std::string& bundle, double sampleRate,
                                                              int blockSize, std::string& error)
{
    const auto file = fileFromArgument(bundle);
    if (! file.exists())
    {
        error = "no such plug-in bundle: " + file.getFullPathName().toStdString();
        return nullptr;
    }

    auto* vst3 = formats.getFormat(0);
    if (! vst3->fileMightContainThisPluginType(file.getFullPathName()))
    {
        error = "not a VST3 bundle (expected a .vst3 folder or file): " + file.getFullPathName().toStdString();
        return nullptr;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    vst3->findAllTypesForFile(types, file.getFullPathName());
    if (types.isEmpty())
    {
        error = "no VST3 plug-in class could be loaded from " + file.getFullPathName().toStdString();
        return nullptr;
    }

    juce::String message;
    auto instance = formats.createPluginInstance(*types[0], sampleRate, blockSize, message);
    if (instance == nullptr)
    {
        error = "the plug-in in " + file.getFullPathName().toStdString() + " could not be created"
                + (message.isNotEmpty() ? ": " + message.toStdString() : std::string());
        return nullptr;
    }
    // A copy, because the array that owns the descriptions ends with this method.
    loaded = *types[0];
    return instance;
}

} // namespace vyxrender
