// Choice labels of harpik's rows for its page.
#include "HarpikMotor.h"

namespace vyxmuster
{

// Indexes are parameter rows; a row without named choices returns nullptr.
const char* const* HarpikMotor::auswahl(int i)
{
    // The order follows harpikForm's numbers, with Triangle at 0 and Dipole at 5; the closing
    // nullptr marks the end, as no count is passed.
    static const char* const form[] = {"Triangle", "Pulse", "Ramp", "Hammer", "Random", "Dipole", nullptr};
    static const char* const stimmen[] = {"1", "2", "3", "4", nullptr};
    static const char* const rate[] = {"1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32", nullptr};
    static const char* const wiederholung[] = {"Hit", "Skip", "Tie", nullptr};
    static const char* const ein[] = {"Off", "On", nullptr};
    switch (i)
    {
        case pShape: return form;
        case pVoices: return stimmen;
        case pRate: return rate;
        case pRepeat: return wiederholung;
        case pIn: return ein;
        default: return nullptr;
    }
}

} // namespace vyxmuster
