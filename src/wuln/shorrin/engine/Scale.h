#pragma once
// A scale as the engine, the voices and the runtime hold it (300 bytes, stored as is).
#include <cstdint>

namespace wuln
{

struct Scale
{
    int32_t count = 0;   ///< steps per period; 0 plain semitones
    int32_t root = 0;    ///< pitch class added to MIDI note 60
    float period = 12;   ///< semitones
    float steps[72] = {}; ///< semitones above the root

    /// Pitch of a scale degree (degree itself without steps).
    float degreePitch(int degree) const;
    /// The nearest scale pitch with 0.075 semitone hysteresis towards `previous`.
    float quantise(float pitch, float previous) const;
    /// Equal in count, root, period and the used steps.
    bool same(const Scale& o) const;
};
static_assert(sizeof(Scale) == 300);

} // namespace wuln
