// Two leaders set to one channel: the first holds the slot, the second publishes nothing
// and says why, and takes the slot over once the first has gone or its heartbeat is stale.
// A follower meanwhile only ever accepts whole images of the holder.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "TestBus.h"
#include "support/ProzessorHilfe.h"

using namespace vyxvst;
using vyxtest::setzeParameter;

namespace
{

constexpr const char* hinweisB = "channel B is led by another quib tessick";

// What makes a leader's images recognisable as its own: its root on the basis and on each
// of its sections, its section count and its reference pitch (a4 or one above).
struct Bild
{
    int grundton, zahl;
    float a4;

    bool istSeins(const BusPlatz& k) const
    {
        if (k.abschnittZahl != zahl || k.basis.grundton != grundton || !(std::fabs(k.a4Hz - a4 - 0.5f) <= 1.0f))
            return false;
        for (int i = 0; i < zahl; ++i)
            if (k.abschnitte[i].grundton != grundton)
                return false;
        return true;
    }
};

constexpr Bild bildA{5, 2, 440.0f}, bildB{7, 5, 450.0f};

// A leader on channel B publishing such images.
struct Leiter
{
    TessickProcessor p;
    TestKopf kopf;
    Lauf lauf{p, kopf};
    Bild bild;

    explicit Leiter(const Bild& b) : bild(b)
    {
        kopf.spielt = false;
        p.setPlayHead(&kopf);
        setzeParameter(p, "tesk_channel", 1);
        setzeParameter(p, "tesk_root", static_cast<float>(bild.grundton));
        setzeParameter(p, "tesk_a4", bild.a4);
        std::vector<Abschnitt> liste;
        for (int i = 0; i < bild.zahl; ++i)
            liste.push_back(abschnitte({{1 + 4 * i, bild.grundton, 0, 0, 1}})[0]);
        p.abschnitteSetzen(liste);
        p.prepareToPlay(48000.0, 512);
    }

    // A block with a new reference pitch, so the leader has something to publish.
    void block(int i)
    {
        setzeParameter(p, "tesk_a4", bild.a4 + static_cast<float>(i & 1));
        lauf.bloecke(1);
    }
};

const BusPlatz* slotB() { return busPlatz(testBus(), 1); }

std::unique_ptr<BusPlatz> kopieB()
{
    auto k = std::make_unique<BusPlatz>();
    uint32_t s = 0;
    EXPECT_TRUE(busLesen(slotB(), k.get(), &s));
    return k;
}

// ---- two processes -------------------------------------------------------------------

// Runs a leader until killed; each change of its status line goes into the pipe as a line.
[[noreturn]] void leiterProzess(const Bild& bild, int pipe)
{
    Leiter l(bild);
    std::string gemeldet = "-";
    for (int i = 0;; ++i)
    {
        l.block(i);
        if (const std::string h = l.p.busHinweis(); h != gemeldet)
        {
            gemeldet = h;
            const std::string zeile = h + "\n";
            if (write(pipe, zeile.data(), zeile.size()) < 0)
                _exit(3);
        }
        // A block a millisecond, as a host would: one every 100 us kept the slot mid-write
        // so often on a loaded machine that the follower's reads mostly found it busy.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct Kind
{
    pid_t pid = -1;
    int pipe = -1;
    std::string puffer;

    void starten(const Bild& bild)
    {
        int p[2];
        ASSERT_EQ(::pipe(p), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            close(p[0]);
            leiterProzess(bild, p[1]);
        }
        close(p[1]);
        pipe = p[0];
    }

    // The next status line the leader reported, or "(none)" after ms.
    std::string zeile(int ms)
    {
        const int64_t ende = jetztMs() + ms;
        for (;;)
        {
            if (const auto n = puffer.find('\n'); n != std::string::npos)
            {
                std::string z = puffer.substr(0, n);
                puffer.erase(0, n + 1);
                return z;
            }
            pollfd f{pipe, POLLIN, 0};
            const int rest = static_cast<int>(ende - jetztMs());
            if (rest <= 0 || ::poll(&f, 1, rest) <= 0)
                return "(none)";
            char b[256];
            const ssize_t n = read(pipe, b, sizeof b);
            if (n <= 0)
                return "(none)";
            puffer.append(b, static_cast<size_t>(n));
        }
    }

    void toeten()
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        if (pipe >= 0)
            close(pipe);
        pipe = -1;
    }
    ~Kind() { toeten(); }
};

// What a follower accepted from the slot over some time.
struct Gelesen
{
    int angenommen = 0, vonA = 0, vonB = 0, zerrissen = 0;
};

} // namespace

TEST(ZweiLeiter, TheSecondOnAChannelPublishesNothingAndSaysWhy)
{
    ASSERT_NE(testBus(), nullptr);
    SchreiberMarken* marken = schreiberMarken();
    ASSERT_NE(marken, nullptr);
    Leiter a(bildA);
    a.block(0);
    ASSERT_TRUE(bildA.istSeins(*kopieB()));
    EXPECT_EQ(a.p.busHinweis(), "");

    Leiter b(bildB);
    const uint32_t generation = kopieB()->generation;
    for (int i = 0; i < 4; ++i)
        b.block(i);
    EXPECT_EQ(kopieB()->generation, generation) << "the second leader wrote the slot";
    EXPECT_TRUE(bildA.istSeins(*kopieB()));
    EXPECT_EQ(b.p.fremdGefuehrterKanal(), 1);
    EXPECT_EQ(b.p.busHinweis(), hinweisB);
    EXPECT_EQ(a.p.fremdGefuehrterKanal(), -1);

    // Moving to a free channel, it leads there; coming back it is kept off again, and
    // neither that nor its release clears the holder's heartbeat.
    setzeParameter(b.p, "tesk_channel", 2);
    b.block(0);
    EXPECT_EQ(b.p.busHinweis(), "");
    EXPECT_TRUE(leiterLebt(busPlatz(testBus(), 2)));
    setzeParameter(b.p, "tesk_channel", 1);
    b.block(1);
    EXPECT_EQ(b.p.busHinweis(), hinweisB);
    EXPECT_FALSE(leiterLebt(busPlatz(testBus(), 2))) << "the channel it left says so";
    b.p.releaseResources();
    EXPECT_TRUE(leiterLebt(slotB()));
    b.p.prepareToPlay(48000.0, 512);

    // Once the holder's heartbeat is stale (its host stopped calling it) the second takes over.
    marken->marke[1].herzschlagMs = jetztMs() - busLebensdauerMs;
    b.block(2);
    EXPECT_EQ(b.p.busHinweis(), "");
    EXPECT_TRUE(bildB.istSeins(*kopieB()));
    a.lauf.bloecke(1);
    EXPECT_EQ(a.p.busHinweis(), hinweisB);
    EXPECT_TRUE(bildB.istSeins(*kopieB()));

    // The holder goes: the first takes the channel at its next block and publishes its
    // whole image at once, though nothing of its own changed since it last wrote.
    b.p.releaseResources();
    a.lauf.bloecke(1);
    EXPECT_EQ(a.p.busHinweis(), "");
    EXPECT_TRUE(bildA.istSeins(*kopieB()));
    EXPECT_TRUE(leiterLebt(slotB()));
}

TEST(ZweiLeiter, InTwoProcessesFollowersReadOnlyWholeImagesOfTheHolderUntilItDies)
{
    BusKopf* bus = testBus();
    ASSERT_NE(bus, nullptr);
    herzschlagSetzen(busPlatz(bus, 1), 0);
    auto kopie = std::make_unique<BusPlatz>();
    auto lesen = [&](int ms, Gelesen& g, auto&& bis) {
        const int64_t ende = jetztMs() + ms;
        while (jetztMs() < ende)
        {
            uint32_t s = 0;
            if (!busLesen(slotB(), kopie.get(), &s) || kopie->generation == 0)
                continue;
            ++g.angenommen;
            if (bildA.istSeins(*kopie))
                ++g.vonA;
            else if (bildB.istSeins(*kopie))
                ++g.vonB;
            else
                ++g.zerrissen;
            if (bis())
                return true;
        }
        return false;
    };

    Kind a, b;
    a.starten(bildA);
    ASSERT_EQ(a.zeile(10000), "") << "the first leader leads";
    Gelesen anfang;
    ASSERT_TRUE(lesen(10000, anfang, [&] { return anfang.vonA > 0; })) << "the first leader's image arrives";

    b.starten(bildB);
    EXPECT_EQ(b.zeile(10000), hinweisB);
    Gelesen beide;
    lesen(1500, beide, [] { return false; });
    EXPECT_GT(beide.angenommen, 1000);
    EXPECT_EQ(beide.zerrissen, 0) << beide.angenommen << " accepted";
    EXPECT_EQ(beide.vonB, 0) << "the second leader published";
    EXPECT_EQ(beide.vonA, beide.angenommen);

    // The holder dies without a word; 1500 ms after its last block the second takes over.
    // A kill lands mid-copy only now and then: the counter is left odd here as such a kill
    // leaves it (the second writes nothing before it holds the channel).
    a.toeten();
    uint32_t gerade = sequenzLesen(slotB()) & ~1u;
    __atomic_compare_exchange_n(&busPlatz(bus, 1)->sequenz, &gerade, gerade + 1, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    EXPECT_EQ(b.zeile(10000), "") << "the second leader took the channel over";
    Gelesen danach;
    EXPECT_TRUE(lesen(10000, danach, [&] { return danach.vonB > 200; })) << "the second leader's image arrives";
    EXPECT_EQ(danach.zerrissen, 0) << danach.angenommen << " accepted";
    b.toeten();
    // Its claim would keep the channel from later tests for another 1500 ms.
    SchreiberMarken* marken = schreiberMarken();
    ASSERT_NE(marken, nullptr);
    kanalFreigeben(marken, 1, kanalBesitzer(marken, 1));
    herzschlagSetzen(busPlatz(bus, 1), 0);
}
