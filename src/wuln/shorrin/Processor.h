#pragma once
// The layered instrument's own processor: host parameters over the engine layout, factory
// programs, the hand-over of parameters, runtime requests, editor choices and commands to
// the audio thread, leader following and the saved state.
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_cryptography/juce_cryptography.h>
#include "engine/LatestSlots.h"
#include "engine/Engine.h"
#include "engine/Presets.h"
#include "Media.h"
#include "bibliothek/SampleOrdner.h"
#include "bibliothek/SeitenPfade.h"
#include "host/BusAnbindung.h"
#include "host/KettenGlied.h"
#include "host/LeiterBus.h"

namespace wuln
{

struct EditorRecord
{
    int32_t collector[2] = {0, 0};
    int32_t lineHandle[2] = {0, 0};
    int32_t tool[2] = {2, 7};
    int32_t selected[2] = {-1, -1};
};

struct RuntimeRequest
{
    RuntimeState image;
    bool hasImage = false;
    bool partial = false;
    bool withLoop = false;
    int32_t layerMask = 0;
    int32_t program = 0;
    int64_t generation = 0;
};

/// The tools each motion algorithm offers, first = default, -1 = none.
extern const int toolsOfMode[22][3];

class Processor : public juce::AudioProcessor, public vyxvst::KettenGlied
{
public:
    /// Follows the leader on `leiterBus`; when it is null, on the process's mapping, which the
    /// processor makes itself (and retries off the audio thread), so it follows on its own.
    explicit Processor(vyxvst::BusKopf* leiterBus = nullptr);
    ~Processor() override;

    const juce::String getName() const override { return "VYX Shorrin"; }
    void prepareToPlay(double rate, int maxBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return true; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override { return program.load(); }
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& dest) override;
    void setStateInformation(const void* data, int size) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void setzeKettenPlatz(int position, int anzahl, int ebene) override;

    /// The host parameters, one per non-empty layout row.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout();
    /// Sets one row's host parameter (clamped, with host notification); ignores bad input.
    void setParameter(int index, float value);
    /// Begins or ends a host change gesture on a row.
    void parameterGesture(int index, bool begin);
    /// Sends every value that differs from the present one.
    void applyParameterValues(const float* values);
    /// The present raw value of a row (0 for an empty row).
    float parameterValue(int index) const;

    /// Queues a page command for the audio thread; type 4 only raises the release-all flag.
    void pushCommand(const Command& c);
    /// Posts what the audio thread does with the runtime at its next block.
    void postRuntimeRequest(RuntimeRequest& r);
    /// Hands the message-side editor record to the audio thread.
    void publishEditorRecord();
    /// The engine's newest published runtime, or the default image.
    void readPublishedRuntime(RuntimeState& out) const;

    /// The state tree of the host chunk (full) or of a patch file.
    juce::ValueTree writeState(bool portable, bool full);
    /// Applies a state tree; false (nothing changed) for a wrong type or version.
    bool readState(const juce::ValueTree& tree, bool fromHost);
    /// The value tree in these bytes, or an invalid tree unless they hold one whole tree and
    /// nothing after it (a cut chunk or file would otherwise read as part of a state).
    static juce::ValueTree readCompleteTree(const void* data, size_t bytes);
    /// Checks every field of a stored runtime that the engine uses as a count or an index.
    static bool isPlausibleRuntime(const RuntimeState& r);
    /// Writes and reads the runtime child ("format", "sha256", "data").
    static void writeRuntimeBlock(juce::ValueTree& child, const RuntimeState& r);
    static bool readRuntimeBlock(const juce::ValueTree& child, RuntimeState& r);
    /// The 868 values a tree gives over the factory preset `program`.
    static PresetValues parameterValuesFrom(const juce::ValueTree& tree, int program);
    /// Removes the tuning properties of older versions from a snapshot tree and normalises its
    /// runtime block.
    static void stripLegacyTuning(juce::ValueTree& tree);
    /// Why the last host chunk was refused; empty when it was taken.
    juce::String lastStateMessage() const;

    /// The editor's file operations on a file the host's dialog or a drop chose: "sample" and
    /// "video" assign the layer's media slot, "open" reads a patch, "save" writes one and
    /// "portable" one with the media embedded (refused while a slot has not loaded).
    bool fileCommand(const juce::String& kind, int layer, const juce::File& file);
    /// A media assignment a page asks for: a factory name or empty always, a file only when
    /// the host handed its path over (a dialog's answer, a drop); false and logged otherwise.
    bool pageMedia(int slot, const juce::String& path, const juce::String& hash = {});
    /// A path the host handed over (a dialog's answer, a drop): the page may name it, and a
    /// folder's files, from now on.
    void allowPagePath(const juce::String& path);
    /// Why the last page path was refused; empty once one was allowed after it.
    juce::String pagePathRefusal() const;
    /// The path of a media slot, "" for factory media.
    juce::String userMediaPath(int slot) const;
    /// The four media slots.
    Media& media() { return *mediaSlots; }

    /// The lock group (0..6) of a parameter row; -1 outside the layout.
    static int lockGroupOf(int index);
    /// The undo snapshot := the current state.
    void rememberUndo();
    /// Morphs between the snapshots X and Y at position x (nothing unless both exist);
    /// `randomised` lets each lock group take X or Y on its own.
    void morph(float x, bool randomised);
    /// Copies (or swaps) one lock group's settings (-1 = all) from layer `from` to `to`,
    /// through one state round trip.
    void exchangeLayers(int from, int to, int group, bool swap);
    /// Fills the layer's sample slot from the sample index for a role; the file's name or "".
    juce::String matchSample(int layer, int role);
    /// Makes the layer's sample-browser slot show the layer's current sample.
    void syncSampleBrowser(int layer);
    /// The page commands of snapshots, morphs, the randomiser, layer exchange, sample
    /// matching and the sample folders; false when `command` is none of them.
    bool morphCommand(const juce::String& command, int layer, const juce::var& value, juce::var& reply);
    /// The folder scanner behind the layers' sample browsers (slot = layer).
    vyxbib::SampleOrdner& sampleBrowser() { return *browser; }
    /// Whether snapshot X (0) or Y (1) is set.
    bool hasSnapshot(int which) const { return (which == 0 ? storedX : storedY).isValid(); }
    /// The page's description of every parameter, the factory programs, the tools per motion
    /// algorithm and the view settings; built once per page load.
    juce::var parameterSchemaJson();
    /// What the page draws, from a private copy of the newest published runtime.
    juce::var pageStateJson();
    /// The curves of a layer's sound source for the page's picture: one voice of note 60
    /// rendered apart from the engine, {"left", "right", "modes"}; kept while the source's
    /// settings stay the same.
    juce::var sourcePreview(int layer);
    /// Runs one page command under `stateLock` and returns its reply (false for an unknown name).
    juce::var handlePageCommand(const juce::String& command, int layer, const juce::var& value);

    /// The leader's octave shift for a note message; false when the note is dropped.
    bool transposeNote(uint8_t* message);

    /// Editor settings the state keeps.
    std::atomic<int> size{100}, focus{0}, page{0};
    std::atomic<bool> reduced{false}, expert{false}, startPending{true};
    std::atomic<int> learnTarget{-1}, lastLearned{-1};
    std::atomic<int> gestureCc[2][2] = {{16, 17}, {18, 19}};
    std::recursive_mutex stateLock;

    /// The engine (tests and the page read through `readPublishedRuntime`).
    Engine& engineForTests() { return *engine; }
    float referenceHz() const { return a4.load(std::memory_order_relaxed); }
    int octaveShift() const { return octave.load(std::memory_order_relaxed); }
    /// The leader's section changes of the last block as (sample offset, section index).
    std::vector<std::pair<int, int>> lastSectionChanges() const
    {
        return {changes.begin(), changes.begin() + changeCount};
    }

    static constexpr int64_t stateSizeCap = 201326592;

private:
    void takeBlockInputs();
    int readLeader(const Transport& t, int numSamples);
    /// Brings slotCopy up to the slot's image; false when no whole copy could be read.
    bool slotLesen(const vyxvst::BusPlatz* platz);
    void applySection(const vyxvst::BusAbschnitt& s);
    void midiEvent(const uint8_t* data, int size);
    void gestureController(int controller, int value);
    void resetEditorForProgram(int index);
    void deliverMedia();
    void restoreSampleFolders(const juce::String dir[2], const juce::String cur[2]);
    void swapWithCurrent(juce::ValueTree& snapshot);
    void mutate();

    juce::AudioProcessorValueTreeState tree;
    std::unique_ptr<Engine> engine;
    std::array<std::atomic<float>*, slotCount> values{};
    std::array<juce::RangedAudioParameter*, slotCount> parameters{};
    std::atomic<int> program{0};
    std::atomic<int64_t> parameterSequence{0}, requestGeneration{0}, appliedGeneration{0};
    LatestSlots<RuntimeRequest> requests;
    std::unique_ptr<RuntimeRequest> audioRequest;
    EditorRecord editorRecord;
    LatestSlots<EditorRecord> editorSlots;
    EditorRecord audioEditor;
    juce::AbstractFifo fifo{1024};
    std::array<Command, 1024> commands{};
    std::atomic<int> releaseAllPending{0};
    std::array<float, slotCount> blockValues{};

    // leader following
    vyxvst::BusKopf* leiterBus = nullptr;
    // Without a bus of its own: keeps the process's mapping within the audio thread's reach.
    std::unique_ptr<vyxvst::BusAnbindung> busAnbindung;
    std::unique_ptr<vyxvst::BusPlatz> slotCopy;
    // The slot slotCopy was read from and its sequence then (none: read it again).
    const vyxvst::BusPlatz* copiedSlot = nullptr;
    uint32_t copiedSequence = 0;
    int lastChannel = -1;
    int64_t lastHeartbeat = 0;
    // Written by the audio thread, read by the page state.
    std::atomic<int> octave{0};
    std::atomic<float> a4{440};
    std::array<std::pair<int, int>, 64> changes{};
    int changeCount = 0;
    uint8_t noteMemory[16][128] = {};
    int kettenPosition = 0, kettenAnzahl = 1, kettenEbene = -1;

    // controller gestures
    int gestureTool[2] = {0, 0}, gestureObject[2] = {0, 0};
    float gesturePos[2][2] = {{0.5f, 0.5f}, {0.5f, 0.5f}}, gestureVel[2][2] = {};
    int64_t lastCcTime[2] = {-1, -1};

    bool bypassedLastBlock = false, prepared = false;
    double lastSampleRate = 0;
    int lastBlockSize = 0;

    // state kept for the snapshot trees and the editor settings
    juce::ValueTree storedX, storedY, undoTree, auditionTree;
    // Per snapshot (X, Y) the assets its media slots held at capture, so a morph puts them
    // back without loading again.
    std::array<std::array<std::shared_ptr<Asset>, 4>, 2> snapshotAssets{};
    std::unique_ptr<Media> mediaSlots;
    // Declared after the media: destroyed first, so no delivered file meets dead slots.
    std::unique_ptr<vyxbib::SampleOrdner> browser;
    // The asset of each media slot the engine was last told about (audio thread).
    const Asset* deliveredAssets[4] = {nullptr, nullptr, nullptr, nullptr};
    std::atomic<bool> forgetDelivered{true};
    // The media's count of begun loads when an offline block last waited for them (audio thread).
    uint64_t loadsWaitedFor = 0;
    vyxbib::SeitenPfade pagePaths;
    // The trigger line as it was when the page began to drag it, per layer; the page's
    // undo puts it back.
    float lineSnapshot[2][4] = {};
    bool lineSnapshotPending[2] = {false, false};
    int locks = 0, parent = 0;
    float mix = 0, amount = 0.18f;
    int64_t seed = 821543;
    juce::String stateMessage;
    // The last source preview and the settings it was made from (message thread, under
    // stateLock).
    int previewType = -1;
    std::array<float, 22> previewInputs{};
    juce::var previewResult;
};

} // namespace wuln
