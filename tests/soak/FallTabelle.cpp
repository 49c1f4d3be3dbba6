// The soak's case kinds: each row renders the module under one kind of hostile input.
// The runner adds the checks every case shares (finite, peak-bounded output, a saved
// state that reloads and renders on a fresh host, the hang bound).
#include <cmath>
#include <limits>
#include <thread>
#include "ChunkMutator.h"
#include "Soak.h"
#include "SoakSpieler.h"
#include "host/VyxProcessor.h"

namespace vyxsoak
{
namespace
{
// Mutated module state texts and records, loaded through the host chunk, then rendered.
void zustand(Umgebung& u, SoakSpieler& s)
{
    s.sekunden(0.02);
    const auto basis = s.zustand();
    for (int k = 0; k < 4; ++k)
    {
        std::string wie;
        const auto chunk = chunkMutieren(basis, s.modul, s.zufall, wie);
        u.schritt("chunk " + std::to_string(k) + " (" + wie + ")");
        s.laden(chunk);
        s.sekunden(0.03);
    }
}

// Random and extreme normalised values on the module's slot parameters, every block.
void parameter(Umgebung& u, SoakSpieler& s)
{
    u.schritt("parameters every block");
    for (int b = 0; b < 200; ++b)
    {
        s.parameterStoeren(s.zufall() % 16 == 0 ? 48 : 1 + (int) (s.zufall() % 4));
        if (s.zufall() % 40 == 0)
            if (auto* p = s.host->modulProzessor(s.modulIndex()))
                p->setCurrentProgram((int) (s.zufall() % 64) - 8);
        s.block(1 + (int) (s.zufall() % 256));
    }
}

// Every module that follows the leader follows a bus that a second process fills with
// hostile images while the transport plays.
void leiterbus(Umgebung& u, SoakSpieler& s)
{
    u.schritt("following a hostile bus");
    for (int i = 0; i < s.host->modulAnzahl(); ++i)
        if (auto* v = dynamic_cast<vyxvst::VyxProcessor*>(s.host->modulProzessor(i)); v && v->folgenParam)
            v->setzeFolgen(true);
    for (int b = 0; b < 300; ++b)
    {
        if (s.zufall() % 50 == 0)
            s.kopf.info.setPpqPosition((double) (s.zufall() % 256));
        s.block(32 + (int) (s.zufall() % 480));
        if (b % 30 == 0)
            usleep(2000);   // let the writer publish a few images
    }
}

// Odd block sizes at every rate: each round covers all sizes, the rounds walk the rates.
void format(Umgebung& u, SoakSpieler& s)
{
    static const int groessen[] = {1, 7, 333, 8192};
    static const double raten[] = {22050.0, 44100.0, 88200.0, 96000.0, 192000.0};
    const int runden = u.gross ? (int) std::size(raten) : 1;
    const int start = (int) (u.seed % std::size(raten));
    for (int r = 0; r < runden; ++r)
        for (size_t g = 0; g < std::size(groessen); ++g)
        {
            const double rate = raten[(start + r + g) % std::size(raten)];
            const int n = groessen[g];
            u.schritt("blocks of " + std::to_string(n) + " at " + std::to_string((int) rate) + " Hz");
            s.vorbereiten(rate, n);
            const long ziel = std::max<long>(2L * n, (long) (0.04 * rate));
            for (long fertig = 0; fertig < ziel; fertig += n)
                s.block(s.zufall() % 8 == 0 ? 1 + (int) (s.zufall() % (uint64_t) n) : n);
        }
    s.vorbereiten(48000.0, 512);
}

// Transport jumps, loops, stops, tempo and metre changes and missing positions.
void transport(Umgebung& u, SoakSpieler& s)
{
    u.schritt("jumping transport");
    auto& info = s.kopf.info;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double spruenge[] = {0.0, -1.0, -1e6, 1e6, 1e12, 3.999999, 4.0, nan, INFINITY, 1e-300};
    const double tempi[] = {120.0, 1.0, 30.0, 300.0, 999.0, 0.0, -120.0, 1e6, nan, 60.0};
    const int zaehler[] = {4, 1, 3, 7, 32, 0, -4};
    const int nenner[] = {4, 1, 2, 8, 16, 32, 0, 3};
    for (int b = 0; b < 300; ++b)
    {
        const uint64_t w = s.zufall() % 100;
        if (w < 15)
            info.setPpqPosition(s.zufall() % 2 ? spruenge[s.zufall() % std::size(spruenge)]
                                               : *info.getPpqPosition() - (double) (s.zufall() % 8));
        else if (w < 22)
            info.setBpm(tempi[s.zufall() % std::size(tempi)]);
        else if (w < 28)
            info.setIsPlaying(!info.getIsPlaying());
        else if (w < 34)
        {
            const double a = (double) (s.zufall() % 16) - 4.0;
            const double e = s.zufall() % 4 == 0 ? a - 1.0 : a + (double) (s.zufall() % 8) * 0.5;
            info.setIsLooping(s.zufall() % 4 != 0);
            info.setLoopPoints(juce::AudioPlayHead::LoopPoints{a, e});
        }
        else if (w < 37)
            info.setTimeSignature(juce::AudioPlayHead::TimeSignature{zaehler[s.zufall() % std::size(zaehler)],
                                                                     nenner[s.zufall() % std::size(nenner)]});
        else if (w < 40)
            s.kopf.hatPosition = !s.kopf.hatPosition;
        s.block(1 + (int) (s.zufall() % 512));
    }
    s.kopf.hatPosition = true;
}

// Eight hosts with the module rendering on eight threads at once, parameters moving.
void viele(Umgebung& u, SoakSpieler& s)
{
    u.schritt("eight hosts on eight threads");
    std::vector<std::unique_ptr<SoakSpieler>> spieler;
    for (int i = 0; i < 8; ++i)
    {
        spieler.push_back(std::make_unique<SoakSpieler>(u, s.modul, s.zufall()));
        spieler.back()->vorbereiten(i % 2 ? 44100.0 : 48000.0, 256);
    }
    std::vector<std::thread> faeden;
    for (auto& sp : spieler)
        faeden.emplace_back([&x = *sp]
        {
            for (int b = 0; b < 80; ++b)
            {
                if (x.zufall() % 3 == 0)
                    x.parameterStoeren(1);
                x.block(1 + (int) (x.zufall() % 256));
            }
        });
    for (auto& f : faeden)
        f.join();
    s.sekunden(0.02);
}
} // namespace

const std::vector<FallArt>& fallArten()
{
    static const std::vector<FallArt> tabelle = {
        {"state", 4, 12, false, zustand},
        {"parameters", 2, 6, false, parameter},
        {"leaderbus", 1, 4, true, leiterbus},
        {"format", 1, 2, false, format},
        {"transport", 2, 6, false, transport},
        {"instances", 1, 2, false, viele},
    };
    return tabelle;
}

const FallArt* fallArt(const std::string& name)
{
    for (const auto& f : fallArten())
        if (name == f.name)
            return &f;
    return nullptr;
}

} // namespace vyxsoak
