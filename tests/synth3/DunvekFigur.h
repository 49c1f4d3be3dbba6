#pragma once
// The dunvek figure script in a headless context over the built runtime: the four scripts
// loaded in the kernel's order, driven tick by tick, its MIDI and bus words collected.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gemeinsam/BusNachricht.h"
#include "gemeinsam/SkriptGruppe.h"
#include "script/EingebetteteSkripte.h"
#include "script/JsKontext.h"
#include "synth3/dunvek/K_dunvek.h"

namespace vyxvst
{
struct MidiNote
{
    int tick, typ, kanal, taste, vel;
};

class Figur
{
public:
    Figur()
    {
        gruppe = begrenzteSkriptGruppe();
        k = std::make_unique<JsKontext>(gruppe, 502, 1, 0);
        k->nachMidi = [this](int s, int a, int b) { midi(s, a, b); };
        k->nachBus = [this](const std::vector<JsWert>& w) {
            std::string t;
            for (auto& x : w)
                t += (t.empty() ? "" : " ") + x.alsText();
            bus.push_back(t);
        };
        EXPECT_TRUE(k->ladeShim());
        const DunvekSkripte s = DunvekSkripte::eingebettet();
        bool erstes = true;
        for (auto& [name, code] : s.quellen)
        {
            EXPECT_TRUE(k->laden(code.data(), code.size(), name.c_str())) << name << ": " << k->meldungen;
            if (erstes)
            {
                k->setzeZahl("__rs", 1);
                erstes = false;
            }
        }
        k->auswerten(s.seitenStand.c_str());
        k->setzeZahl("__now", 0);
        k->auswerten("__startwerte();");
        k->rufe("bang", {});
        k->auswerten("__echoHole();");
        noten.clear();
    }
    ~Figur()
    {
        k.reset();
        JSContextGroupRelease(gruppe);
    }
    Figur(const Figur&) = delete;
    Figur& operator=(const Figur&) = delete;

    void p(const char* id, double v) { k->rufe("p", {JsWert(id), JsWert(v)}); }
    void rufe(const char* f, std::vector<JsWert> a = {}) { k->rufe(f, a); }
    // A bus message as the kernel hands it: words that read as numbers become numbers.
    void sag(const std::string& text)
    {
        std::vector<JsWert> w = worteAlsJsWerte(teileText(text, ' '));
        w[0] = JsWert(w[0].alsText());
        k->rufe("fronwy", w);
    }
    std::string wert(const std::string& code) { return k->auswerten(code.c_str()); }
    double zahl(const std::string& code) { return std::stod(wert(code)); }
    // Plays ticks von..bis at 120 bpm (a tick is 60000 / (120 * 192) ms).
    void spielen(int von, int bis)
    {
        spielenZu(von, bis, [](int t) { return t * 60000.0 / (120 * 192); });
    }
    // Plays ticks von..bis, tick t arriving at script time zeit(t) in ms.
    void spielenZu(int von, int bis, const std::function<double(int)>& zeit)
    {
        k->rufe("run", {JsWert(1)});
        for (int t = von; t <= bis; ++t)
        {
            jetztTick = t;
            jetztMs = zeit(t);
            k->laufeBis(jetztMs);
            k->setzeZahl("__now", jetztMs);
            k->rufe("pos", {JsWert(t)});
        }
    }
    // Lets script time pass without ticks (tasks run, the transport state stays).
    void warte(double ms)
    {
        jetztMs += ms;
        k->laufeBis(jetztMs);
        k->setzeZahl("__now", jetztMs);
    }
    std::vector<MidiNote> an() const
    {
        std::vector<MidiNote> v;
        for (auto& n : noten)
            if (n.typ == 1)
                v.push_back(n);
        return v;
    }
    std::string status() { return wert("letzterStatus"); }
    // Bus words sent since the last call that begin with anfang.
    std::vector<std::string> gesendet(const std::string& anfang)
    {
        std::vector<std::string> v;
        for (auto& b : bus)
            if (b.rfind(anfang, 0) == 0)
                v.push_back(b);
        return v;
    }
    // The host leader's section and D Dorian scale at root 62, as the kernel replays them.
    void leiterDa()
    {
        sag("wendril 1990000001 1 1 ");
        sag("leiter 1990000001 0 3 1 0 62 1200 7 200 300 500 700 900 1000 1200 VYX_Tessick Tessick_A Tessick_scale");
    }

    std::vector<MidiNote> noten;
    std::vector<std::pair<int, int>> biegungen;   // tick, bend value
    std::vector<std::string> bus;
    std::unique_ptr<JsKontext> k;
    double jetztMs = 0;

private:
    void midi(int s, int a, int b)
    {
        const int art = s & 0xF0;
        if (art == 0x90 || art == 0x80)
            noten.push_back({jetztTick, art == 0x90 && b > 0 ? 1 : 0, (s & 15) + 1, a, b});
        else if (art == 0xE0)
            biegungen.push_back({jetztTick, b * 128 + a});
    }
    JSContextGroupRef gruppe;
    int jetztTick = -1;
};
} // namespace vyxvst
