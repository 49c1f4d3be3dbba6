/*
 * Connects the host's parameters, programs and files with the engine and the media slots. The
 * engine layout decides which rows become host parameters, and cached pointers then give access to
 * them by row number. A program change sets the values, the media and the editor record, then
 * posts a numbered request for the audio thread. File and page commands end in a media slot or in
 * a state tree. Shared changes run under one recursive lock, because methods that hold it call
 * others that take it again.
 */
#include "Processor.h"
#include "Editor.h"

#include <cmath>
#include "engine/Presets.h"

namespace wuln
{

const int toolsOfMode[22][3] = {
    {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {3, 1, 2}, {0, 1, 2}, {3, 1, 2}, {12, 5, 2}, {13, 5, 2},
    {3, 5, 2}, {4, 5, 2}, {3, 5, 2}, {5, 2, -1}, {11, 0, -1}, {11, 0, -1}, {11, 0, -1}, {7, 0, 2},
    {11, 0, -1}, {8, 9, 2}, {8, 9, 2}, {8, 0, 2}, {6, 9, 2}, {10, 3, -1},
};

juce::AudioProcessorValueTreeState::ParameterLayout Processor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout l;
    const auto& t = engineLayout();
    for (int i = 0; i < slotCount; ++i)
    {
        const ParamSpec& s = t[(size_t) i];
        // A row without an id is a gap in the layout. It gets no parameter, and its cached
        // pointers stay null, which is why the accessors test for null.
        if (s.id.empty())
            continue;
        // Each layer covers 416 rows: 32 to 447 are marked A and 448 to 863 are marked B, so row
        // 448 is the first of B. The rows outside carry no prefix.
        const juce::String praefix = i >= 32 && i <= 447 ? "A " : i >= 448 && i <= 863 ? "B " : "";
        const juce::String name = praefix + s.group + " " + s.name;
        const juce::ParameterID id{s.id, 1};
        if (!s.choices.empty())
        {
            juce::StringArray items;
            for (const auto& c : s.choices)
                items.add(juce::String::fromUTF8(c.c_str()));
            l.add(std::make_unique<juce::AudioParameterChoice>(id, name, items, (int) s.defaultValue));
        }
        else if (s.step == 1.0f)
        {
            auto attr = juce::AudioParameterIntAttributes();
            if (juce::String(s.id).endsWith(".repeat"))
                attr = attr.withStringFromValueFunction([](int v, int) { return v >= 17 ? juce::String("Hold") : juce::String(v); });
            l.add(std::make_unique<juce::AudioParameterInt>(id, name, (int) s.minimum, (int) s.maximum, (int) s.defaultValue, attr));
        }
        else
        {
            float skew = 1.0f;
            // Puts the geometric mean at the middle of the control. For 20 to 20000 the mean is
            // about 632, which lies at 0.0307 of the range, so the skew is log 0.5 / log 0.0307,
            // about 0.199. A minimum of 0 has no usable mean, so that range stays linear.
            if (s.logarithmic && s.minimum > 0)
                skew = (float) (std::log(0.5) / std::log((std::sqrt((double) s.minimum * s.maximum) - s.minimum) / (s.maximum - s.minimum)));
            juce::NormalisableRange<float> r(s.minimum, s.maximum, s.step, skew);
            l.add(std::make_unique<juce::AudioParameterFloat>(id, name, r, s.defaultValue,
                                                              juce::AudioParameterFloatAttributes().withLabel(juce::String::fromUTF8(s.unit.c_str()))));
        }
    }
    return l;
}

// The browser's callback turns layer 0 into media slot 0 and layer 1 into slot 2, the sample
// slots. It uses the media object, so that one is created first.
Processor::Processor(vyxvst::BusKopf* bus)
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      tree(*this, nullptr, "Shorrin", layout()),
      engine(std::make_unique<Engine>()),
      audioRequest(std::make_unique<RuntimeRequest>()),
      leiterBus(bus),
      busAnbindung(bus == nullptr ? std::make_unique<vyxvst::BusAnbindung>() : nullptr),
      slotCopy(std::make_unique<vyxvst::BusPlatz>()),
      mediaSlots(std::make_unique<Media>()),
      browser(std::make_unique<vyxbib::SampleOrdner>(
          2, [this](int32_t fach, const std::string& pfad) { mediaSlots->set(2 * fach, juce::String::fromUTF8(pfad.c_str())); },
          [](int32_t, const vyxbib::SampleOrdner::Stand&) {}, nullptr, true))
{
    const auto& t = engineLayout();
    for (int i = 0; i < slotCount; ++i)
        if (!t[(size_t) i].id.empty())
        {
            // These pointers must be in place before the first program is set, since setting a
            // parameter whose pointer is null does nothing.
            values[(size_t) i] = tree.getRawParameterValue(t[(size_t) i].id);
            parameters[(size_t) i] = tree.getParameter(t[(size_t) i].id);
        }
    std::memcpy((void*) &audioRequest->image, &RuntimeState::defaultImage(), sizeof(RuntimeState));
    publishEditorRecord();
    setCurrentProgram(0);
    // Setting program 0 has just assigned factory media; a new instance starts with its slots
    // emptied again.
    for (int s = 0; s < 4; ++s)
        mediaSlots->set(s, {});
    // The delay and reverb mix of both layers return to the layout's defaults, replacing what
    // program 0 set, so this has to follow the program change.
    for (int s : {layerBase[0] + L::mixDelay, layerBase[0] + L::mixReverb, layerBase[1] + L::mixDelay, layerBase[1] + L::mixReverb})
        setParameter(s, t[(size_t) s].defaultValue);
}

Processor::~Processor()
{
    // The folder scanner goes first, then the media worker: no scan or load may finish into a
    // processor being taken apart.
    browser.reset();
    mediaSlots.reset();
}

float Processor::parameterValue(int index) const
{
    if (index < 0 || index >= slotCount || values[(size_t) index] == nullptr)
        return 0.0f;
    return values[(size_t) index]->load(std::memory_order_relaxed);
}

void Processor::setParameter(int index, float value)
{
    // The finite test matters because a NaN would pass through the clamp unchanged.
    if (index < 0 || index >= slotCount || parameters[(size_t) index] == nullptr || !std::isfinite(value))
        return;
    const ParamSpec& s = engineLayout()[(size_t) index];
    auto* p = parameters[(size_t) index];
    const float x = std::clamp(value, s.minimum, s.maximum);
    const float n = p->convertTo0to1(x);
    // Compared in normalised form, so the host hears nothing when the parameter would not move.
    if (n != p->getValue())
        p->setValueNotifyingHost(n);
    // The plain value the parameter tree derives from the normalised one lands a few steps
    // off on a skewed range, and every save and load moved it again: a continuous row holds
    // the value it was given.
    if (s.step == 0.0f && s.choices.empty())
        values[(size_t) index]->store(x, std::memory_order_relaxed);
}

void Processor::parameterGesture(int index, bool begin)
{
    if (index < 0 || index >= slotCount || parameters[(size_t) index] == nullptr)
        return;
    if (begin)
        parameters[(size_t) index]->beginChangeGesture();
    else
        parameters[(size_t) index]->endChangeGesture();
}

void Processor::applyParameterValues(const float* v)
{
    for (int i = 0; i < slotCount; ++i)
        if (parameterValue(i) != v[i])
            setParameter(i, v[i]);
}

void Processor::pushCommand(const Command& c)
{
    // Kept out of the queue, so a full queue cannot lose it.
    if (c.type == 4)
    {
        releaseAllPending.store(1);
        return;
    }
    // The queue allows a single writer at a time; the lock makes callers take turns.
    std::lock_guard<std::recursive_mutex> l(stateLock);
    int s1, n1, s2, n2;
    fifo.prepareToWrite(1, s1, n1, s2, n2);
    // A full queue drops the command without telling the caller.
    if (n1 + n2 < 1)
        return;
    commands[(size_t) (n1 > 0 ? s1 : s2)] = c;
    fifo.finishedWrite(1);
}

void Processor::postRuntimeRequest(RuntimeRequest& r)
{
    std::lock_guard<std::recursive_mutex> l(stateLock);
    r.generation = requestGeneration.load() + 1;
    requests.write(r);
    // Raised after the write, so a reader that sees the new number finds the request already
    // written.
    requestGeneration.store(r.generation);
}

void Processor::publishEditorRecord()
{
    std::lock_guard<std::recursive_mutex> l(stateLock);
    editorSlots.write(editorRecord);
}

void Processor::readPublishedRuntime(RuntimeState& out) const
{
    std::memcpy((void*) &out, &RuntimeState::defaultImage(), sizeof(RuntimeState));
    engine->readPublished(out);
}

int Processor::getNumPrograms()
{
    return presetCount;
}

const juce::String Processor::getProgramName(int index)
{
    return presetName(index);
}

void Processor::resetEditorForProgram(int index)
{
    constexpr int feste[6][2] = {{2, 7}, {6, 10}, {4, 11}, {7, 11}, {3, 8}, {5, 11}};
    const PresetValues v = presetValues(index);
    editorRecord = EditorRecord{};
    // The first six programs have fixed tools per layer. Later ones take the first tool listed for
    // the layer's motion mode, clamped to the table's 22 rows.
    for (int l = 0; l < 2; ++l)
        editorRecord.tool[l] = index < 6 ? feste[index][l]
                                         : toolsOfMode[std::clamp((int) v[(size_t) (layerBase[l] + L::motionMode)], 0, 21)][0];
    gestureCc[0][0] = 16;
    gestureCc[0][1] = 17;
    gestureCc[1][0] = 18;
    gestureCc[1][1] = 19;
    publishEditorRecord();
}

void Processor::setCurrentProgram(int index)
{
    std::lock_guard<std::recursive_mutex> l(stateLock);
    index = std::clamp(index, 0, presetCount - 1);
    // Counted up before the first value moves and again after the request is posted. Starting from
    // 0 it reads 1 during the change and 2 afterwards, so a reader can tell a half-changed set of
    // values.
    parameterSequence.fetch_add(1);
    program.store(index);
    PresetValues v = presetValues(index);
    // The tuning value in force replaces the preset's, so changing programs leaves it alone.
    v[G::tuningBus] = parameterValue(G::tuningBus);
    applyParameterValues(v.data());
    mediaSlots->setFactoryMedia(index);
    browser->leeren(0);
    browser->leeren(1);
    resetEditorForProgram(index);
    auto r = std::make_unique<RuntimeRequest>();
    r->program = index;
    postRuntimeRequest(*r);
    parameterSequence.fetch_add(1);
    // The host is told only from the message thread; a call from another thread changes the
    // program without this notice.
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateHostDisplay(ChangeDetails().withProgramChanged(true));
}

void Processor::prepareToPlay(double rate, int maxBlock)
{
    lastCcTime[0] = lastCcTime[1] = -1;
    forgetDelivered = true;
    // The same rate and block size as before leave the engine untouched, so its sound state
    // carries on.
    if (prepared && rate == lastSampleRate && maxBlock == lastBlockSize)
    {
        bypassedLastBlock = false;
        return;
    }
    lastSampleRate = rate;
    lastBlockSize = maxBlock;
    // With no request outstanding, the live runtime is copied, the rate is set and the copy is put
    // back, so a new rate keeps the current state. Otherwise the applied number falls to 0, which
    // no posted request carries because numbering starts at 1.
    if (prepared && requestGeneration.load() == appliedGeneration.load())
    {
        auto kopie = std::make_unique<RuntimeState>();
        std::memcpy((void*) kopie.get(), &engine->live(), sizeof(RuntimeState));
        engine->setAudioRate(rate);
        engine->restoreRuntime(*kopie);
    }
    else
    {
        engine->setAudioRate(rate);
        appliedGeneration.store(0);
    }
    bypassedLastBlock = false;
    prepared = true;
}

void Processor::releaseResources()
{
    // No real rate equals 0, so the next prepare takes the full path even at the same rate and
    // block size.
    lastSampleRate = 0;
}

double Processor::getTailLengthSeconds() const
{
    if (values[G::delayFeedback] == nullptr)
        return 32.0;
    double feedback = parameterValue(G::delayFeedback);
    // Each layer has 16 routes of 8 rows. One route holding 22 in its second row is enough to
    // assume the highest feedback the formula below allows, 0.96.
    for (int l = 0; l < 2; ++l)
        for (int r = 0; r < 16; ++r)
            if ((int) parameterValue(layerBase[l] + L::route + 8 * r + 1) == 22)
                feedback = 0.96;
    // A synced delay is counted as 3 seconds per repeat.
    const double zeit = parameterValue(G::delaySync) > 0 ? 3.0 : parameterValue(G::delayTime);
    // Counts the repeats until the level falls to a thousandth. Feedback 0.5 gives log 0.001 / log
    // 0.5 = 9.97, so 10 repeats; 0.96 gives 170. The clamp keeps the divisor away from log 1,
    // which is 0.
    const double wiederholungen = feedback > 0.001 ? std::ceil(std::log(0.001) / std::log(std::clamp(feedback, 0.001, 0.96))) : 1.0;
    return std::max(parameterValue(layerBase[0] + L::ampRelease), parameterValue(layerBase[1] + L::ampRelease)) +
           wiederholungen * zeit + parameterValue(G::reverbPredelay) + parameterValue(G::reverbDecay);
}

juce::AudioProcessorEditor* Processor::createEditor()
{
    return new Editor(*this);
}

bool Processor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;
    // A main input is accepted only with no channels.
    return layouts.inputBuses.isEmpty() || layouts.getMainInputChannelSet().size() == 0;
}

void Processor::setzeKettenPlatz(int position, int anzahl, int ebene)
{
    kettenPosition = position;
    kettenAnzahl = anzahl;
    kettenEbene = ebene;
}

} // namespace wuln

namespace wuln
{

bool Processor::fileCommand(const juce::String& kind, int layer, const juce::File& file)
{
    std::lock_guard<std::recursive_mutex> l(stateLock);
    layer = std::clamp(layer, 0, 1);
    if (file == juce::File())
        return false;
    const juce::String pfad = file.getFullPathName();
    if (kind == "sample" || kind == "video")
    {
        // The host's dialog or a drop chose this file: the page may name it from now on.
        pagePaths.erlauben(pfad.toStdString());
        // Layer 1 with a video gives slot 2 x 1 + 1 = 3; its sample goes to slot 2.
        mediaSlots->set(2 * layer + (kind == "video" ? 1 : 0), pfad);
        if (kind == "sample")
            syncSampleBrowser(layer);
        startPending.store(false);
        return true;
    }
    if (kind == "open")
    {
        // The size is checked before loading, so an oversized file never fills memory.
        if (file.getSize() > stateSizeCap)
            return false;
        juce::MemoryBlock daten;
        if (!file.existsAsFile() || !file.loadFileAsData(daten))
            return false;
        const juce::ValueTree baum = readCompleteTree(daten.getData(), daten.getSize());
        // The snapshot has to be taken before the state is read, which overwrites what undo should
        // bring back.
        rememberUndo();
        const bool gut = readState(baum, false);
        if (gut)
            startPending.store(false);
        return gut;
    }
    if (kind == "save" || kind == "portable")
    {
        if (kind == "portable" && !mediaSlots->allLoaded())
            return false;
        juce::MemoryOutputStream aus(256);
        writeState(kind == "portable", false).writeToStream(aus);
        // The whole tree is written to memory first and the file is then replaced through a
        // temporary one, so a failed write leaves the earlier patch in place.
        return file.replaceWithData(aus.getData(), aus.getDataSize());
    }
    return false;
}

bool Processor::pageMedia(int slot, const juce::String& path, const juce::String& hash)
{
    if (slot < 0 || slot > 3)
        return false;
    // Empty and factory names skip the path check. Other paths are checked as video for odd slots
    // and as sample for even ones, before the lock is taken.
    if (path.isNotEmpty() && !path.startsWith("factory:") &&
        !pagePaths.pruefen("shorrin", slot % 2 == 1 ? "video" : "sample", path.toStdString()))
        return false;
    std::lock_guard<std::recursive_mutex> l(stateLock);
    mediaSlots->set(slot, path, hash);
    return true;
}

void Processor::allowPagePath(const juce::String& path)
{
    pagePaths.erlauben(path.toStdString());
}

juce::String Processor::pagePathRefusal() const
{
    return juce::String(pagePaths.ablehnung());
}

juce::String Processor::userMediaPath(int slot) const
{
    const juce::String p = mediaSlots->path(slot);
    return p.startsWith("factory:") ? juce::String() : p;
}

} // namespace wuln
