/*
 * Builds the slot table on the first call and returns the same vector from then on. The shared
 * rows and the first layer are written out; the second layer is derived from the first, so a
 * renamed "a." row carries over by itself. Row order decides which slot shows which parameter, so
 * moving a row moves its slot.
 */
#include "ShorrinSlots.h"

#include <string>

namespace vyxvst
{

const std::vector<SlotZeile>& shorrinSlotTabelle()
{
    static const std::vector<SlotZeile> tabelle = []
    {
        std::vector<SlotZeile> t = {
            {"macro.pull", "Macro 1"},
            {"macro.bloom", "Macro 2"},
            {"keyboard.mode", "Keyboard Mode"},
            {"keyboard.focus", "MIDI Target"},
            {"keyboard.split", "Split Point"},
            {"crossing.link", "Trigger Routing"},
            {"crossing.x1", "Line Start X"},
            {"crossing.y1", "Line Start Y"},
            {"crossing.x2", "Line End X"},
            {"crossing.y2", "Line End Y"},
            {"crossing.direction", "Line Direction"},
            {"fx.delay.feedback", "Delay Feedback"},
            {"fx.reverb.decay", "Reverb Decay"},
            {"master.gain", "Master"},
            {"a.motion.mode", "A Algorithm"},
            {"a.source.type", "A Sound Engine"},
            {"a.motion.freeze", "A Freeze"},
            {"a.motion.rate", "A Motion Rate"},
            {"a.motion.force", "A Force"},
            {"a.motion.damping", "A Friction"},
            {"a.motion.detail", "A Structure"},
            {"a.motion.threshold", "A Threshold"},
            {"a.voice.cutoff", "A Voice Cutoff"},
            {"a.voice.resonance", "A Voice Resonance"},
            {"a.amp.attack", "A Attack"},
            {"a.amp.release", "A Release"},
            {"a.tune.register", "A Trigger Octave"},
            {"a.mix.cutoff", "A Mix Cutoff"},
            {"a.mix.gain", "A Gain"},
            {"a.mix.delay", "A Delay Send"},
            {"a.mix.reverb", "A Reverb Send"},
        };
        // The second layer repeats rows 14..30 with "b." ids and "B " names; the strings
        // live as long as the process.
        static std::vector<std::string> zweite;
        // 17 rows with an id and a name each make 34 strings.
        zweite.reserve(34);
        // The bounds are plain row numbers: a row added before "a.motion.mode" shifts the layer
        // and needs both changed.
        for (int r = 14; r <= 30; ++r)
        {
            // Skipping two characters drops the "a." or "A " prefix: row 14, "a.motion.mode",
            // returns as "b.motion.mode" in row 31.
            zweite.push_back("b." + std::string(t[(size_t) r].id + 2));
            zweite.push_back("B " + std::string(t[(size_t) r].name + 2));
        }
        // The pointers are taken only once all the strings are in, since growth of the vector
        // could move them.
        for (size_t i = 0; i < zweite.size(); i += 2)
            t.push_back({zweite[i].c_str(), zweite[i + 1].c_str()});
        return t;
    }();
    return tabelle;
}

} // namespace vyxvst
