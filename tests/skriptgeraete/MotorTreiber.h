#pragma once
// Drives a device-script motor the way the engine host does: transport on, then one
// position message per 1/192 tick with the motor run up to that tick's sample.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "motor/JsSeqMotor.h"

namespace vyxtest
{

struct Note
{
    int64_t tick;
    int pitch;
    int velocity;
};

class MotorTreiber
{
public:
    explicit MotorTreiber(vyxvst::Geraet g, double bpm = 120.0) : motor(g), bpm_(bpm)
    {
        motor.start();
        basis = motor.stand();
    }

    void spielen()
    {
        motor.nachricht("__zeit", {"4", "4"});
        motor.setzeTempo(bpm_);
        motor.nachricht("__run", {"1"});
    }

    // Sample (48 kHz) of a tick after the start window.
    int64_t sampleVon(int64_t tick) const
    {
        return basis + static_cast<int64_t>(tick * 48000.0 * 60.0 / (bpm_ * 192.0));
    }

    // Runs ticks [von, bis); note-ons land in `an`, stamped with the tick they sounded at.
    void ticks(int64_t von, int64_t bis)
    {
        for (int64_t t = von; t < bis; ++t)
        {
            motor.laufeBis(sampleVon(t));
            motor.nachricht("__pos", {std::to_string(t)});
            sammeln(t);
        }
    }

    void sammeln(int64_t tick)
    {
        for (const auto& e : motor.nimmEreignisse())
        {
            if ((e.status & 0xF0) == 0x90 && e.daten2 > 0)
                an.push_back({tick, e.daten1, e.daten2});
            else if ((e.status & 0xF0) == 0x80)
                aus.push_back({tick, e.daten1, 0});
        }
    }

    vyxvst::JsSeqMotor motor;
    std::vector<Note> an, aus;

private:
    double bpm_;
    int64_t basis = 0;
};

// The device state text of a device that keeps user data as a blob: the JSON text
// URI-encoded as the devices store it.
inline std::string blobZustand(const std::string& json)
{
    std::string t;
    for (unsigned char c : json)
    {
        char h[4];
        std::snprintf(h, sizeof h, "%%%02X", c);
        t += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(h);
    }
    return "{\"v\":1,\"presets\":\"\",\"blob\":\"" + t + "\"}";
}

} // namespace vyxtest
