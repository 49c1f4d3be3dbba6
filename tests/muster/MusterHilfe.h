#pragma once
// Drives a pattern engine through a played stretch of the timeline, block by block, as
// the host does, and collects its events at absolute sample times.
#include <cmath>
#include <cstdint>
#include <vector>
#include <gtest/gtest.h>
#include <string>
#include "gemeinsam/ListenPresets.h"
#include "host/Kern.h"

namespace mustertest
{

struct Ereignis
{
    int64_t zeit;
    int status, daten1, daten2;
    int typ() const { return status & 0xF0; }
    int kanal() const { return status & 0x0F; }
};

struct Lauf
{
    double rate = 48000.0, bpm = 120.0, vpt = 4.0, startBeat = 0.0;
    int block = 512;
    bool spielt = true;
};

// Renders [start, start + laenge) samples; the host position follows the samples.
template <class Motor>
std::vector<Ereignis> spielen(Motor& m, int64_t laenge, const Lauf& l = {}, int64_t start = 0)
{
    std::vector<Ereignis> aus;
    std::vector<vyxvst::KernEreignis> puffer(2048);
    m.setzeRate(l.rate);
    const double proBeat = l.rate * 60.0 / l.bpm;
    for (int64_t s = start; s < start + laenge; s += l.block)
    {
        const int n = (int) std::min<int64_t>(l.block, start + laenge - s);
        m.transport(l.spielt, l.bpm, l.startBeat + (double) (s - start) / proBeat, l.vpt);
        const int k = m.renderEreignisse(puffer.data(), 2048, s, n);
        for (int i = 0; i < k; ++i)
            aus.push_back({s + puffer[(size_t) i].versatz, puffer[(size_t) i].status, puffer[(size_t) i].daten1,
                           puffer[(size_t) i].daten2});
    }
    return aus;
}

// Note-ons only.
inline std::vector<Ereignis> noteAn(const std::vector<Ereignis>& e)
{
    std::vector<Ereignis> a;
    for (const auto& x : e)
        if (x.typ() == 0x90 && x.daten2 > 0)
            a.push_back(x);
    return a;
}

// The same events at the same samples, in the same order.
inline void gleicheEreignisse(const std::vector<Ereignis>& ist, const std::vector<Ereignis>& soll)
{
    ASSERT_EQ(ist.size(), soll.size());
    for (size_t i = 0; i < ist.size(); ++i)
    {
        EXPECT_EQ(ist[i].zeit, soll[i].zeit) << i;
        EXPECT_EQ(ist[i].status, soll[i].status) << i;
        EXPECT_EQ(ist[i].daten1, soll[i].daten1) << i;
        EXPECT_EQ(ist[i].daten2, soll[i].daten2) << i;
    }
}

// Each malformed state text is refused whole: the engine keeps the text it loaded before.
template <class Motor>
void zustaendeAbgelehnt(const std::string& gut, std::initializer_list<const char*> schlecht)
{
    for (const char* s : schlecht)
    {
        Motor m;
        ASSERT_TRUE(m.zustandLaden(gut));
        EXPECT_FALSE(m.zustandLaden(s)) << s;
        EXPECT_EQ(m.zustandText(), gut) << s;
    }
}

// Renders four blocks under each of a table of host rates, tempi, positions and bar
// lengths no host sends, after einrichten has set the engine up; every event must stay a
// MIDI message inside its block and the status must still answer.
template <class Motor, class Einrichten>
void feindlicheTransporte(int block, Einrichten einrichten)
{
    struct Fall { double rate, bpm, ppq, vpt; };
    const Fall faelle[] = {
        {1e300, 1e300, 1e300, 1e-300}, {48000, 1e9, -1e300, NAN}, {NAN, NAN, NAN, INFINITY},
        {9000, 1.5, 1e15, 1e9}, {48000, 1e6, 3, 1e300}, {2000, 1e6, 1e15, 1e9},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE("rate " + std::to_string(f.rate) + " bpm " + std::to_string(f.bpm));
        Motor m;
        m.setzeRate(f.rate);
        einrichten(m);
        std::vector<vyxvst::KernEreignis> aus(256);
        for (int b = 0; b < 4; ++b)
        {
            m.transport(true, f.bpm, f.ppq + b, f.vpt);
            const int k = m.renderEreignisse(aus.data(), 256, (int64_t) b * block, block);
            ASSERT_LE(k, 256);
            for (int i = 0; i < k; ++i)
            {
                EXPECT_GE(aus[(size_t) i].daten1, 0);
                EXPECT_LE(aus[(size_t) i].daten1, 127);
                EXPECT_LE(aus[(size_t) i].daten2, 127);
                EXPECT_LT(aus[(size_t) i].versatz, block);
            }
        }
        EXPECT_FALSE(m.anzeigeJson().empty());
    }
}

// Leader scales as the engines that take a first step near 0 as the root record them:
// step count and the cents after the root.
template <class Motor>
void leiterStufenMitGrundNaheNull()
{
    struct Fall { std::vector<float> ein; std::vector<float> soll; };
    const Fall faelle[] = {
        {{0.00005f, 200, 400}, {200, 400}},            // a hair above the root: the root
        {{-0.00009f, 300}, {300}},
        {{0.0002f, 200}, {0.0002f, 200}},              // beyond the margin it is a step
        {{0, 0.00005f, 200}, {0.00005f, 200}},         // only the first given step is the root
        {{0.00005f}, {}},
    };
    for (const auto& f : faelle)
    {
        Motor m;
        m.setzeSkala(60, f.ein.data(), (int) f.ein.size(), 1200, 440.0);
        const auto& k = m.skalaLesen().aktiv();
        SCOPED_TRACE("first step " + std::to_string(f.ein[0]));
        ASSERT_EQ(k.zahl, (int) f.soll.size() + 1);
        EXPECT_EQ(k.cent[0], 0.0f);
        for (size_t i = 0; i < f.soll.size(); ++i)
            EXPECT_FLOAT_EQ(k.cent[i + 1], f.soll[i]) << i;
    }
}

// What building preset rows reports on stderr ("" when every id is known).
inline std::string presetMeldungen(const char* wort, const vyxmuster::TabellenPreset* zeilen, int zahl,
                                   const vyxquib::ParamInfo* params, int paramZahl)
{
    testing::internal::CaptureStderr();
    vyxmuster::listenPresetsBauen(wort, zeilen, zahl, params, paramZahl);
    return testing::internal::GetCapturedStderr();
}

} // namespace mustertest
