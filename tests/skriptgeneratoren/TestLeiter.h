#pragma once
// A leader for the render tests: a leader bus of the test's own (named through
// VYX_LEITERBUS_NAME, which the rendering child inherits) with slot 0 kept alive by a
// heartbeat while the host has attached to it, and the slot's scale written on demand.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "host/LeiterBus.h"

struct TestLeiter
{
    explicit TestLeiter(const std::string& art)
        : name("/vyx_" + art + "_" + std::to_string(getpid()))
    {
        setenv("VYX_LEITERBUS_NAME", name.c_str(), 1);
        bus = vyxvst::busAbbilden(name);
        if (bus == nullptr)
            return;
        platz = vyxvst::busPlatz(bus, 0);
        herz = std::thread([this] {
            while (schlagen.load())
            {
                if (vyxvst::herzschlagLesen(platz) != 0)
                    vyxvst::herzschlagSetzen(platz, vyxvst::jetztMs());
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~TestLeiter()
    {
        schlagen.store(false);
        if (herz.joinable())
            herz.join();
        if (bus != nullptr)
            vyxvst::busEntfernen(name);
    }
    bool bereit() const { return platz != nullptr; }
    // The leader's scale: root pitch class and step cents (period 1200).
    void schreiben(int grundton, const std::vector<float>& stufen)
    {
        vyxvst::BusPlatz bild{};
        bild.herzschlagMs = vyxvst::jetztMs();
        bild.a4Hz = 440.0f;
        bild.basis.grundton = grundton;
        bild.basis.stufenZahl = static_cast<int>(stufen.size());
        bild.basis.periodeCent = 1200.0f;
        std::copy(stufen.begin(), stufen.end(), bild.basis.stufenCent);
        vyxvst::busSchreiben(platz, &bild);
    }
    // The leader leaves: its heartbeat stops.
    void verlassen() { vyxvst::herzschlagSetzen(platz, 0); }

    const std::string name;
    vyxvst::BusKopf* bus = nullptr;
    vyxvst::BusPlatz* platz = nullptr;
    std::atomic<bool> schlagen{true};
    std::thread herz;
};
