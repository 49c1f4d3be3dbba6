#include <gtest/gtest.h>
#include <cmath>
#include "TestKerne.h"
#include <deque>
#include "host/ProbenFifo.h"
#include "host/Umrechner.h"
#include "host/VyxProcessor.h"

using namespace vyxvst;

namespace
{
std::unique_ptr<VyxProcessor> machen(bool instrument)
{
    GeraetInfo info;
    info.kennung = instrument ? "tavrik" : "lorrow";
    info.anzeigeName = "T";
    info.istInstrument = instrument;
    if (instrument)
        info.kernFabrik = [] { return std::make_unique<vyxtest::SinusKern>(); };
    else
        info.kernFabrik = [] { return std::make_unique<vyxtest::GainKern>(); };
    return std::make_unique<VyxProcessor>(info);
}

// Renders `laenge` samples in host blocks; `eingang` feeds effects.
std::vector<float> rendern(VyxProcessor& p, int laenge, int block, const std::function<float(int)>& eingang,
                           bool note)
{
    std::vector<float> aus;
    juce::AudioBuffer<float> b(2, block);
    for (int start = 0; start < laenge; start += block)
    {
        juce::MidiBuffer m;
        if (note && start == 0)
            m.addEvent(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100), 0);
        for (int i = 0; i < block; ++i)
            b.setSample(0, i, eingang ? eingang(start + i) : 0.0f), b.setSample(1, i, eingang ? eingang(start + i) : 0.0f);
        p.processBlock(b, m);
        for (int i = 0; i < block; ++i)
            aus.push_back(b.getSample(0, i));
    }
    return aus;
}

// Lag (in host samples) at which the output best matches the ideal sine, and the error.
std::pair<int, double> besteVerschiebung(const std::vector<float>& aus, double rate, double amp, int von, int bis)
{
    int beste = -1;
    double besterFehler = 1e9;
    for (int lag = von; lag <= bis; ++lag)
    {
        double fehler = 0.0;
        for (int i = 200; i < 4000; ++i)
            fehler = std::max(fehler, std::fabs(aus[(size_t) (lag + i)] - amp * std::sin(2.0 * M_PI * 440.0 * i / rate)));
        if (fehler < besterFehler)
        {
            besterFehler = fehler;
            beste = lag;
        }
    }
    return {beste, besterFehler};
}
} // namespace

TEST(Umrechner, FilterlaengenUndSchritte)
{
    struct Fall { double ein, aus; double schritt, grenze; int L; };
    const Fall faelle[] = {{44100, 48000, 0.91875, 0.95, 18}, {48000, 44100, 48000.0 / 44100.0, 0.8728125, 20},
                           {96000, 48000, 2.0, 0.475, 35}, {48000, 96000, 0.5, 0.95, 18}};
    for (const auto& f : faelle)
    {
        Umrechner u;
        u.vorbereiten(f.ein, f.aus, 512);
        EXPECT_NEAR(u.schritt, f.schritt, 1e-12);
        EXPECT_NEAR(u.grenze, f.grenze, 1e-12);
        EXPECT_EQ(u.halbeLaenge, f.L);
        EXPECT_EQ(u.gefuellt, f.L);
    }
    EXPECT_NEAR(besselI0(9.0), 1093.5883545113745, 1e-9);
}

// Every output sample is the kernel summed over the input at its exact offsets, for the
// host rates met in practice (exact phases) and an odd one (interpolated table).
TEST(Umrechner, FolgtDemKernAnDenGenauenAbstaenden)
{
    const std::pair<double, double> faelle[] = {{44100, 48000}, {48000, 44100}, {96000, 48000}, {48000, 96000}, {48000, 37913}};
    for (const auto& [ein, aus] : faelle)
    {
        Umrechner u;
        u.vorbereiten(ein, aus, 512);
        const int L = u.halbeLaenge;
        std::vector<float> x(3000);
        uint32_t z = 7;
        for (auto& v : x)
            v = (float) ((z = z * 1664525u + 1013904223u) >> 8) / 8388608.0f - 1.0f;
        std::vector<float> yl, yr(8192);
        yl.resize(8192);
        int n = 0;
        for (int start = 0; start < (int) x.size(); start += 100)
            n += u.verarbeite(x.data() + start, x.data() + start, 100, yl.data() + n, yr.data() + n, 8192 - n);
        ASSERT_GT(n, 1000);
        double fehler = 0.0;
        for (int k = 0; k < n; ++k)
        {
            double pos = L + k * u.schritt;
            if (std::fabs(pos - std::round(pos)) < 1e-9)
                pos = std::round(pos);
            double y = 0.0;
            // The 2L - 1 taps from the L - 1 samples before the output's sample on.
            for (int idx = (int) std::floor(pos) - L + 1; idx < (int) std::floor(pos) + L; ++idx)
                if (idx >= L && idx - L < (int) x.size())
                    y += x[(size_t) (idx - L)] * umrechnerKern(idx - pos, u.grenze, L);
            fehler = std::max(fehler, std::fabs(y - yl[(size_t) k]));
            ASSERT_EQ(yl[(size_t) k], yr[(size_t) k]);
        }
        EXPECT_LT(fehler, 2e-5) << ein << " -> " << aus;
    }
}

// However the input is cut and however little output room a call gets, the same input
// gives the same output samples (exactly, where the phases are exact; an odd ratio's
// position may round differently), and every call takes all its input.
TEST(Umrechner, StueckelungAendertNichts)
{
    struct Fall { double ein, aus; float toleranz; };
    const Fall faelle[] = {{44100, 48000, 0.0f}, {48000, 44100, 0.0f}, {96000, 48000, 0.0f},
                           {48000, 96000, 0.0f}, {48000, 88200, 0.0f}, {48000, 37913, 1e-5f}};
    for (const auto& [ein, aus, toleranz] : faelle)
    {
        std::vector<float> xl(20000), xr(20000);
        uint32_t z = 3;
        for (size_t i = 0; i < xl.size(); ++i)
        {
            xl[i] = (float) ((z = z * 1664525u + 1013904223u) >> 8) / 8388608.0f - 1.0f;
            xr[i] = 0.5f * xl[i];
        }
        auto rendern = [&](bool eng, std::vector<float>& yl, std::vector<float>& yr)
        {
            Umrechner u;
            u.vorbereiten(ein, aus, 544);
            std::vector<float> al(2048), ar(2048);
            uint32_t w = 11;
            for (size_t start = 0; start < xl.size();)
            {
                const int m = std::min<int>(eng ? 1 + (int) ((w = w * 1664525u + 1013904223u) >> 23) : 544,
                                            (int) (xl.size() - start));
                // Room for every output the input can yield, or a little less than that.
                const int raum = eng ? (int) (m / u.schritt) + (int) ((w >> 9) % 3) : 2048;
                const double vorher = u.position;
                const int gefuelltVorher = u.gefuellt;
                const int k = u.verarbeite(xl.data() + start, xr.data() + start, m, al.data(), ar.data(), raum);
                ASSERT_LE(k, raum);
                yl.insert(yl.end(), al.begin(), al.begin() + k);
                yr.insert(yr.end(), ar.begin(), ar.begin() + k);
                // All input taken: what the history gained is what came in, less what was dropped.
                ASSERT_EQ(u.gefuellt + (int) std::round(vorher + k * u.schritt - u.position), gefuelltVorher + m)
                    << ein << " -> " << aus;
                start += (size_t) m;
            }
        };
        std::vector<float> al, ar, bl, br;
        rendern(false, al, ar);
        rendern(true, bl, br);
        const size_t n = std::min(al.size(), bl.size());
        ASSERT_GT((double) n, 0.9 * (double) xl.size() * std::min(1.0, aus / ein)) << ein << " -> " << aus;
        for (size_t k = 0; k < n; ++k)
        {
            ASSERT_LE(std::fabs(al[k] - bl[k]), toleranz) << ein << " -> " << aus << " at " << k;
            ASSERT_LE(std::fabs(ar[k] - br[k]), toleranz) << ein << " -> " << aus << " at " << k;
        }
    }
}

// The queue between the converters and the step grid keeps order and count against a
// plain deque through random pushes, zero runs and pulls, also when it runs full.
TEST(Umrechner, ProbenFifoWieEineSchlange)
{
    ProbenFifo f;
    std::deque<float> l, r;
    std::vector<float> ein(4096), aus(4096), ausR(4096);
    uint32_t z = 7;
    auto zufall = [&](int n) { return (int) ((z = z * 1664525u + 1013904223u) >> 8) % n; };
    float naechster = 1.0f;
    for (int schritt = 0; schritt < 20000; ++schritt)
    {
        const int art = zufall(3);
        const int n = zufall(schritt % 500 < 20 ? 4096 : 300);
        if (art < 2)
        {
            for (int i = 0; i < n; ++i)
                ein[(size_t) i] = naechster++;
            const bool nullen = art == 1 && zufall(4) == 0;
            const bool passt = (int) l.size() + n <= ProbenFifo::groesse;
            ASSERT_EQ(nullen ? f.nullenSchieben(n) : f.schieben(ein.data(), ein.data(), n), passt);
            if (passt)
                for (int i = 0; i < n; ++i)
                {
                    l.push_back(nullen ? 0.0f : ein[(size_t) i]);
                    r.push_back(nullen ? 0.0f : ein[(size_t) i]);
                }
        }
        else
        {
            const int m = f.holen(aus.data(), ausR.data(), n);
            ASSERT_EQ(m, std::min<int>(n, (int) l.size()));
            for (int i = 0; i < m; ++i)
            {
                ASSERT_EQ(aus[(size_t) i], l.front()) << schritt;
                ASSERT_EQ(ausR[(size_t) i], r.front()) << schritt;
                l.pop_front();
                r.pop_front();
            }
        }
        ASSERT_EQ(f.zahl(), (int) l.size());
    }
    EXPECT_FALSE(f.schieben(ein.data(), ein.data(), -1));
}

TEST(Umrechner, WeichBegrenzung)
{
    EXPECT_FLOAT_EQ(weichBegrenzen(0.95f), 0.95f);
    EXPECT_NEAR(weichBegrenzen(1.0f), 0.98808f, 1e-5f);
    EXPECT_NEAR(weichBegrenzen(-1.2f), -0.999995f, 1e-6f);
    EXPECT_FLOAT_EQ(weichBegrenzen(NAN), 0.0f);
    EXPECT_FLOAT_EQ(weichBegrenzen(-0.3f), -0.3f);
}

TEST(Umrechner, LatenzZahlen)
{
    struct Fall { double rate; bool instrument; int latenz; int64_t versatz; };
    const Fall faelle[] = {{44100, true, 51, 56}, {44100, false, 69, 0}, {96000, true, 105, 53},
                           {96000, false, 138, 0}, {48000.3, true, 0, 0}, {48000, false, 0, 0}};
    for (const auto& f : faelle)
    {
        auto p = machen(f.instrument);
        p->prepareToPlay(f.rate, 512);
        EXPECT_EQ(p->umrechnerLatenzProben(), f.latenz) << f.rate << " " << f.instrument;
        EXPECT_EQ(p->getLatencySamples(), f.latenz);
        EXPECT_EQ(p->ereignisVersatz(), f.versatz);
        EXPECT_EQ(p->istNativ(), f.latenz == 0);
    }
}

TEST(Umrechner, SinusKommtNachGenauDerGemeldetenLatenz)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        for (int block : {512, 100})
        {
            auto p = machen(true);
            p->prepareToPlay(rate, block);
            p->setzeParameterWert(0, 0.5f, false);   // stays below the soft limit
            const int latenz = p->getLatencySamples();
            const auto aus = rendern(*p, 8192, block, nullptr, true);
            const auto [lag, fehler] = besteVerschiebung(aus, rate, 0.5, std::max(0, latenz - 3), latenz + 3);
            // Events land on the next whole 48 kHz sample after the latency, which at
            // 96 kHz is one host sample later than reported (105 reported, 53 x 2 = 106).
            EXPECT_GE(lag, latenz) << rate << " block " << block;
            EXPECT_LE(lag, latenz + (rate > 48000.0 ? 1 : 0)) << rate << " block " << block;
            EXPECT_LT(fehler, 0.02) << rate;
        }
    }
}

TEST(Umrechner, EffektVerzoegertUmGenauDieLatenz)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        auto p = machen(false);
        p->prepareToPlay(rate, 256);
        const int latenz = p->getLatencySamples();
        auto sinus = [rate](int i) { return (float) (0.5 * std::sin(2.0 * M_PI * 440.0 * i / rate)); };
        const auto aus = rendern(*p, 8192, 256, sinus, false);
        // Silence first, then the input again at unity gain.
        for (int i = 0; i < latenz - 40 && i < (int) aus.size(); ++i)
            ASSERT_NEAR(aus[(size_t) i], 0.0f, 1e-6f) << rate << " at " << i;
        const auto [lag, fehler] = besteVerschiebung(aus, rate, 0.5, std::max(0, latenz - 3), latenz + 3);
        EXPECT_EQ(lag, latenz) << rate;
        EXPECT_LT(fehler, 0.02) << rate;
    }
}

TEST(Umrechner, ResetFuelltEffektLatenzWiederAuf)
{
    auto p = machen(false);
    p->prepareToPlay(44100.0, 128);
    rendern(*p, 1024, 128, [](int) { return 0.5f; }, false);
    p->reset();
    const auto aus = rendern(*p, 128, 128, [](int) { return 0.5f; }, false);
    for (int i = 0; i < 69 - 40; ++i)
        EXPECT_FLOAT_EQ(aus[(size_t) i], 0.0f) << i;
}

// The kernel takes the steps a chunk needs in one call, cut only at events: however the
// host cuts its blocks, the converted output is the same to the bit, with notes that start
// and stop inside blocks (instrument) and a changing input (effect).
TEST(Umrechner, HostBlockGroesseAendertNichts)
{
    constexpr int laenge = 12000;
    auto sinus = [](int i) { return (float) (0.4 * std::sin(0.013 * i) + 0.2 * std::sin(0.31 * i)); };
    for (double rate : {44100.0, 96000.0})
        for (bool instrument : {true, false})
        {
            auto rendernMit = [&](int block) {
                auto p = machen(instrument);
                p->prepareToPlay(rate, block);
                p->setzeParameterWert(0, 0.5f, false);
                std::vector<float> aus;
                juce::AudioBuffer<float> b(2, block);
                for (int start = 0; start < laenge; start += block)
                {
                    juce::MidiBuffer m;
                    // A note every 1000 host samples, each let go 600 samples later.
                    for (int i = 0; i < block; ++i)
                    {
                        const int t = start + i;
                        if (t % 1000 == 37)
                            m.addEvent(juce::MidiMessage::noteOn(1, 57 + t / 1000, (juce::uint8) 100), i);
                        if (t % 1000 == 637)
                            m.addEvent(juce::MidiMessage::noteOff(1, 57 + t / 1000), i);
                        b.setSample(0, i, instrument ? 0.0f : sinus(t));
                        b.setSample(1, i, instrument ? 0.0f : -sinus(t));
                    }
                    p->processBlock(b, m);
                    for (int i = 0; i < block; ++i)
                        aus.push_back(b.getSample(0, i)), aus.push_back(b.getSample(1, i));
                }
                aus.resize(2 * (size_t) laenge);
                return aus;
            };
            const auto bezug = rendernMit(1024);
            for (int block : {64, 100, 333, 2048})
            {
                const auto aus = rendernMit(block);
                size_t erste = 0;
                while (erste < aus.size() && aus[erste] == bezug[erste])
                    ++erste;
                EXPECT_EQ(erste, aus.size()) << rate << (instrument ? " instrument" : " effect") << " block "
                                             << block << ": first difference at " << erste / 2;
            }
        }
}
