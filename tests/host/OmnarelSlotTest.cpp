/*
 * Checks how the host keeps its list of modules: inserting, moving and deleting, the numbers and
 * latency tied to a slot, and the callbacks between kernels and host. Much of it concerns threads:
 * a kernel may call the host from the audio thread or a worker of its own, while another thread
 * saves the state or deletes a module. Factories are shared by the whole process, so tests that
 * replace one restore the usual modules or remove it. Where a factory refers to local variables,
 * this must happen before the test returns.
 */
#include <gtest/gtest.h>
#include <thread>
#include "TestKerne.h"
#include "host/OmnarelProcessor.h"
#include "host/VyxProcessor.h"

using namespace vyxvst;

namespace
{
class SlotListe : public ::testing::Test
{
protected:
    void SetUp() override { vyxtest::testModuleRegistrieren(); }

    std::vector<std::string> kennungen()
    {
        std::vector<std::string> v;
        for (int i = 0; i < host.modulAnzahl(); ++i)
            v.push_back(host.modulKennung(i));
        return v;
    }
    // Block numbers in chain order. They are separate from the position: a module keeps its number
    // when others around it go.
    std::vector<int> bloecke()
    {
        std::vector<int> v;
        for (int i = 0; i < host.modulAnzahl(); ++i)
            v.push_back(host.modulBlock(i));
        return v;
    }
    OmnarelProcessor host;
};
} // namespace

// A new module takes the lowest free block. Deleting position 1 leaves blocks 0, 2 and 3, so the
// next module gets block 1 although it stands at position 3. Eight modules fill the host, and the
// ninth is refused without changing the list.
TEST_F(SlotListe, FreierBlockUndNeunterModul)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(host.fuegeEin("tavrik", -1));
    ASSERT_TRUE(host.fuegeEin("lorrow", -1));
    EXPECT_EQ(bloecke(), (std::vector<int>{0, 1, 2, 3}));
    host.loesche(1);
    ASSERT_TRUE(host.fuegeEin("tavrik", -1));
    EXPECT_EQ(host.modulBlock(3), 1);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(host.fuegeEin("tavrik", -1));
    EXPECT_EQ(host.modulAnzahl(), 7);
    ASSERT_TRUE(host.fuegeEin("tavrik", -1));
    EXPECT_EQ(host.modulBlock(7), 7);
    EXPECT_FALSE(host.fuegeEin("tavrik", -1));
    EXPECT_EQ(host.modulAnzahl(), 8);
}

// A position past the end, such as 99, means the end. The active index follows the newest module,
// here to 0, and uids grow with the time of insertion, so the module in front has a higher one
// than the last.
TEST_F(SlotListe, PositionenBeimEinfuegen)
{
    ASSERT_TRUE(host.fuegeEin("tavrik", -1));
    ASSERT_TRUE(host.fuegeEin("lorrow", 99));
    EXPECT_EQ(kennungen(), (std::vector<std::string>{"tavrik", "lorrow"}));
    ASSERT_TRUE(host.fuegeEin("fronwy", 0));
    EXPECT_EQ(kennungen(), (std::vector<std::string>{"fronwy", "tavrik", "lorrow"}));
    EXPECT_EQ(host.aktiv.load(), 0);
    EXPECT_EQ(host.modulUid(0) > host.modulUid(2), true);
}

// The ordered insertion keeps MIDI devices before instruments and instruments before effects,
// whatever position is asked for. An instrument wanted at 0 lands at 1 behind the device, and a
// device wanted at 3 is brought forward to 1. With -1 the module goes to the end of its own group.
TEST_F(SlotListe, GeordnetesEinfuegen)
{
    struct Fall { const char* id; int position; int erwartet; };
    const Fall faelle[] = {{"tavrik", -1, 2}, {"tavrik", 0, 1}, {"lorrow", -1, 3}, {"fronwy", -1, 1}, {"fronwy", 3, 1}};
    for (const auto& f : faelle)
    {
        OmnarelProcessor h;
        ASSERT_TRUE(h.fuegeEin("fronwy", -1));
        ASSERT_TRUE(h.fuegeEin("tavrik", -1));
        ASSERT_TRUE(h.fuegeEin("lorrow", -1));
        ASSERT_TRUE(h.fuegeEinGeordnet(f.id, f.position));
        EXPECT_EQ(h.modulKennung(f.erwartet), f.id) << f.id << " " << f.position;
    }
}

TEST_F(SlotListe, DarfVerschieben)
{
    struct Fall { std::vector<std::string> liste; int von, nach; bool erlaubt; };
    // An effect may not pass in front of an instrument, but a move that puts a disordered chain
    // right is allowed, as is a swap within one kind. Moving to the same place or beyond the end
    // is refused.
    const Fall faelle[] = {
        {{"fronwy", "tavrik", "lorrow"}, 2, 0, false},
        {{"fronwy", "lorrow", "tavrik"}, 1, 2, true},
        {{"tavrik", "tavrik", "lorrow"}, 0, 1, true},
        {{"tavrik", "lorrow"}, 0, 0, false},
        {{"tavrik", "lorrow"}, 0, 5, false},
    };
    for (const auto& f : faelle)
    {
        OmnarelProcessor h;
        for (auto& k : f.liste)
            ASSERT_TRUE(h.fuegeEin(k, -1));
        EXPECT_EQ(h.darfVerschieben(f.von, f.nach), f.erlaubt) << f.von << "->" << f.nach;
    }
    // The plain insertion does not sort, which makes this wrong order possible. The checked move
    // repairs it and the active index goes along with the moved module; the way back would break
    // the order and is refused.
    ASSERT_TRUE(host.fuegeEin("lorrow", -1));
    ASSERT_TRUE(host.fuegeEin("tavrik", -1));
    EXPECT_TRUE(host.verschiebeGeprueft(1, 0));
    EXPECT_EQ(kennungen(), (std::vector<std::string>{"tavrik", "lorrow"}));
    EXPECT_EQ(host.aktiv.load(), 0);
    EXPECT_FALSE(host.verschiebeGeprueft(0, 1));
}

TEST_F(SlotListe, LoeschenKlemmtAktivUndRuftVorAbbau)
{
    ASSERT_TRUE(host.fuegeEin("tavrik", -1));
    ASSERT_TRUE(host.fuegeEin("lorrow", -1));
    EXPECT_EQ(host.aktiv.load(), 1);
    std::vector<std::string> ablauf;
    // Records the number of modules at the moment of the call: 1 and then 0 show that the slot has
    // already left the list when the callback runs, and the change is announced after it.
    host.vorAbbau = [&] { ablauf.push_back("vorAbbau " + std::to_string(host.modulAnzahl())); };
    host.beiAenderung = [&] { ablauf.push_back("aenderung"); };
    host.loesche(1);
    EXPECT_EQ(host.aktiv.load(), 0);
    host.loesche(0);
    EXPECT_EQ(host.aktiv.load(), 0);
    EXPECT_EQ(ablauf, (std::vector<std::string>{"vorAbbau 1", "aenderung", "vorAbbau 0", "aenderung"}));
    host.loesche(0);   // out of range: nothing
    EXPECT_EQ(ablauf.size(), 4u);
}

// The effects run one after the other, so their latencies add up. Taking out the middle one lowers
// the sum by its 64 samples, from 192 to 128, without another prepareToPlay.
TEST_F(SlotListe, LatenzSummen)
{
    host.prepareToPlay(48000.0, 256);
    ASSERT_TRUE(host.fuegeEin("lorrow", -1));
    ASSERT_TRUE(host.fuegeEin("ossiv", -1));
    ASSERT_TRUE(host.fuegeEin("nebbin", -1));
    EXPECT_EQ(host.getLatencySamples(), 192);
    host.loesche(1);
    EXPECT_EQ(host.getLatencySamples(), 128);
}

// Before the preparation the sum is 0. At 96 kHz the 64 samples that the module has at 48 kHz
// become 128, and the rate converter adds 138, which makes 266.
TEST_F(SlotListe, LatenzWirdBeiDerVorbereitungGelesen)
{
    ASSERT_TRUE(host.fuegeEin("ossiv", -1));
    EXPECT_EQ(host.getLatencySamples(), 0);
    host.prepareToPlay(96000.0, 256);
    auto* v = dynamic_cast<VyxProcessor*>(host.modulProzessor(0));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(host.getLatencySamples(), 128 + v->umrechnerLatenzProben());
    EXPECT_EQ(v->umrechnerLatenzProben(), 138);
}

// Two hosts draw from one sequence, so a uid names one module in the whole process and not just in
// its chain.
TEST_F(SlotListe, UidsSindProzessweitEindeutig)
{
    OmnarelProcessor zweiter;
    ASSERT_TRUE(host.fuegeEin("tavrik", -1));
    ASSERT_TRUE(zweiter.fuegeEin("tavrik", -1));
    ASSERT_TRUE(host.fuegeEin("tavrik", -1));
    EXPECT_NE(host.modulUid(0), zweiter.modulUid(0));
    EXPECT_NE(host.modulUid(1), zweiter.modulUid(0));
    EXPECT_GT(host.modulUid(1), host.modulUid(0));
}

// Exceptions of the standard kind leave their text in the message, but a thrown int must be caught
// as well. Neither gets out of fuegeEin or leaves a slot behind.
TEST_F(SlotListe, WerfendeFabrikEntkommtNicht)
{
    registriereKernFabrik("striva", []() -> std::unique_ptr<Kern> { throw std::runtime_error("kaputt"); });
    EXPECT_FALSE(host.fuegeEin("striva", -1));
    EXPECT_NE(host.letzteMeldung().find("kaputt"), std::string::npos);
    registriereKernFabrik("striva", []() -> std::unique_ptr<Kern> { throw 42; });
    EXPECT_FALSE(host.fuegeEin("striva", -1));
    registriereKernFabrik("striva", nullptr);
    EXPECT_EQ(host.modulAnzahl(), 0);
}

// An index outside the list changes nothing and triggers no callback, hence one message for two
// calls. Reading there gives an empty id, a null pointer or -1 instead of failing.
TEST_F(SlotListe, AusschaltenUndZugriffeAusserhalb)
{
    ASSERT_TRUE(host.fuegeEin("tavrik", -1));
    int meldungen = 0;
    host.beiAenderung = [&] { ++meldungen; };
    host.setzeAus(0, true);
    EXPECT_TRUE(host.istAus(0));
    host.setzeAus(5, true);
    EXPECT_EQ(meldungen, 1);
    EXPECT_FALSE(host.istAus(5));
    EXPECT_EQ(host.modulKennung(-1), "");
    EXPECT_EQ(host.modulProzessor(3), nullptr);
    EXPECT_EQ(host.modulBlock(3), -1);
}

TEST_F(SlotListe, RueckrufeUeberlebenDenHostNicht)
{
    std::function<void(int, int, double, int)> fremd;
    std::function<std::string()> folge;
    std::unique_ptr<juce::AudioProcessor> ueberlebender;
    {
        auto h = std::make_unique<OmnarelProcessor>();
        ASSERT_TRUE(h->fuegeEin("vandril", -1));
        ASSERT_TRUE(h->fuegeEin("tavrik", -1));
        auto* v = dynamic_cast<VyxProcessor*>(h->modulProzessor(0));
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(v->kernel()->setzeFremdParameter);
        ASSERT_TRUE(v->kernel()->folgeModule);
        const std::string json = v->kernel()->folgeModule();
        EXPECT_EQ(json.rfind("[{\"uid\":", 0), 0u) << json;
        EXPECT_NE(json.find("\"name\":\"Tavrik\",\"inst\":1"), std::string::npos) << json;
        // Copies outlive both the kernel and the host, as a call might that a worker has already
        // begun. They are called after the block below has destroyed the host.
        fremd = v->kernel()->setzeFremdParameter.kopie();
        folge = v->kernel()->folgeModule.kopie();
    }
    // The host is gone: the copies must not touch it.
    fremd(1, 0, 0.5, -1);
    EXPECT_EQ(folge(), "");
}

// The list holds what comes after the given module, so the last module and an unknown uid both
// give an empty array. Each entry carries uid, name, an instrument flag and the parameters with
// index, name and value.
TEST_F(SlotListe, FolgendeModule)
{
    ASSERT_TRUE(host.fuegeEin("tavrik", -1));
    ASSERT_TRUE(host.fuegeEin("lorrow", -1));
    const int erste = host.modulUid(0), letzte = host.modulUid(1);
    EXPECT_EQ(host.folgendeModule(letzte), "[]");
    EXPECT_EQ(host.folgendeModule(999999), "[]");
    const std::string json = host.folgendeModule(erste);
    EXPECT_EQ(json, "[{\"uid\":" + std::to_string(letzte) + ",\"name\":\"Lorrow\",\"inst\":0,\"p\":[[0,\"Gain\",0.500000]]}]");
    // While another thread saves the state (holding the host mutex), the list is "".
    std::atomic<bool> drin{false}, los{false};
    registriereKernFabrik("rivolt", [&]
    {
        auto k = std::make_unique<vyxtest::ParameterKern>(1);
        k->zustandText = "x";
        // Stops inside zustand, and so in the middle of saving, until the test lets it go. The two
        // flags are passed in as pointers because a local class cannot use the variables of the
        // function around it.
        struct Warte : vyxtest::ParameterKern
        {
            using ParameterKern::ParameterKern;
            std::atomic<bool>* drin = nullptr;
            std::atomic<bool>* los = nullptr;
            std::string zustand() override
            {
                drin->store(true);
                while (!los->load())
                    std::this_thread::yield();
                return "x";
            }
        };
        auto w = std::make_unique<Warte>(1);
        w->drin = &drin;
        w->los = &los;
        return std::unique_ptr<Kern>(std::move(w));
    });
    ASSERT_TRUE(host.fuegeEin("rivolt", -1));
    std::thread t([&] { juce::MemoryBlock m; host.getStateInformation(m); });
    // Waits until the other thread is certainly inside the save; asking earlier could still find
    // the mutex free.
    while (!drin.load())
        std::this_thread::yield();
    // The first module does have followers, so "" means that the list could not be read now,
    // unlike "[]" for none.
    EXPECT_EQ(host.folgendeModule(erste), "");
    // Has to come before the join, since the saving thread does not return until it is released.
    // The factory is removed last because it refers to both local flags.
    los.store(true);
    t.join();
    registriereKernFabrik("rivolt", nullptr);
}

// The target is addressed by uid, not by position, so it stays the same module when the chain is
// rearranged. A value that is not a number must leave the parameter's own value alone too.
TEST_F(SlotListe, FremdParameterUeberlagert)
{
    ASSERT_TRUE(host.fuegeEin("vandril", -1));
    ASSERT_TRUE(host.fuegeEin("lorrow", -1));
    auto* quelle = dynamic_cast<VyxProcessor*>(host.modulProzessor(0));
    auto* ziel = dynamic_cast<VyxProcessor*>(host.modulProzessor(1));
    quelle->kernel()->setzeFremdParameter(host.modulUid(1), 0, 0.75, -1);
    // The override does not move the parameter's own value.
    EXPECT_FLOAT_EQ(ziel->parameterWert(0), 1.0f);
    quelle->kernel()->setzeFremdParameter(host.modulUid(1), 0, std::nan(""), -1);
    EXPECT_FLOAT_EQ(ziel->parameterWert(0), 1.0f);
}

// The chain's picture: read without the host mutex, parameter names instead of ids, and
// renewed by every change of the chain.
TEST_F(SlotListe, KettenBildOhneWarten)
{
    ASSERT_TRUE(host.fuegeEin("vandril", -1));
    ASSERT_TRUE(host.fuegeEin("mulvo", -1));
    auto* v = dynamic_cast<VyxProcessor*>(host.modulProzessor(0));
    ASSERT_TRUE(v->kernel()->folgeModuleLesen);
    // Returns "-" for a negative length, which is how the kernel side learns that the text did not
    // fit. Otherwise the length returned, not a closing zero, decides where the text ends.
    const auto lesen = [&](int kapazitaet = 4096) {
        std::string s((size_t) kapazitaet, '\0');
        const int n = v->kernel()->folgeModuleLesen(s.data(), kapazitaet);
        return n < 0 ? std::string("-") : s.substr(0, (size_t) n);
    };
    const std::string json = lesen();
    EXPECT_EQ(json.rfind("[{\"uid\":" + std::to_string(host.modulUid(1)) + ",\"name\":\"Mulvo\",\"inst\":1,\"p\":[[0,\"Param 0\",", 0), 0u) << json;
    EXPECT_EQ(lesen(16), "-");   // does not fit: nothing half written
    // Inserted between the two, so it has to appear ahead of Mulvo: the picture follows the order
    // of the chain, not the age of the modules.
    ASSERT_TRUE(host.fuegeEin("lorrow", 1));
    EXPECT_NE(lesen().find("\"name\":\"Lorrow\""), std::string::npos);
    EXPECT_LT(lesen().find("Lorrow"), lesen().find("Mulvo"));
    // Puts the reading module last, where nothing follows it. The two deletions after that take
    // the modules before it, so v stays valid to the end.
    host.verschiebe(0, 2);
    EXPECT_EQ(lesen(), "[]");
    host.loesche(0);
    host.loesche(0);
    EXPECT_EQ(lesen(), "[]");
}

// A module that drives a later one from inside the chain's block: the write never waits for
// the host mutex (the audio thread holds it) and reaches the later module in the same block.
TEST_F(SlotListe, FremdParameterAusDemBlock)
{
    // noten runs within the chain's block, which makes it a place to write from the audio thread.
    // The target is 0 until the test knows the later module's uid, and nothing is written before
    // then.
    struct Treiber : vyxtest::TransponierKern
    {
        std::atomic<int>* ziel = nullptr;
        int noten(KernEreignis* z, int max, int64_t position, int anzahl, bool offline) override
        {
            if (setzeFremdParameter && ziel->load() > 0)
                setzeFremdParameter(ziel->load(), 0, 0.75, 0);
            return TransponierKern::noten(z, max, position, anzahl, offline);
        }
    };
    std::atomic<int> ziel{0};
    ModulBeschreibung b;
    b.kennung = "vandril";
    b.fremdeParameter = true;
    b.kernFabrik = [&ziel] {
        auto k = std::make_unique<Treiber>();
        k->ziel = &ziel;
        return std::unique_ptr<Kern>(std::move(k));
    };
    registriereModul(std::move(b));
    ASSERT_TRUE(host.fuegeEin("vandril", -1));
    ASSERT_TRUE(host.fuegeEin("mulvo", -1));
    auto* mulvo = dynamic_cast<vyxtest::ParameterKern*>(dynamic_cast<VyxProcessor*>(host.modulProzessor(1))->kernel());
    ASSERT_NE(mulvo, nullptr);
    host.prepareToPlay(48000.0, 512);
    ziel.store(host.modulUid(1));
    juce::AudioBuffer<float> puffer(2, 512);
    juce::MidiBuffer midi;
    // The override is smoothed, so the value needs some blocks to approach 0.75 * 10 = 7.5;
    // anything above 7 shows that it got there from its start.
    for (int i = 0; i < 4; ++i)
        host.processBlock(puffer, midi);
    float zuletzt = 0.0f;
    for (const auto& [i, w] : mulvo->gesetzt)
        if (i == 0)
            zuletzt = w;
    EXPECT_GT(zuletzt, 7.0f);   // 0.75 of 0..10, reached through the override's smoothing
    ziel.store(0);
    // Replaces the factory that refers to the local ziel.
    vyxtest::testModuleRegistrieren();
}

// A kernel whose worker starts in its constructor calls the host's callbacks from the
// first moment on, while the host is still handing them over: every call sees either no
// function or a whole one (a ThreadSanitizer build reports no race here).
TEST_F(SlotListe, RueckrufeWaehrendDerArbeiterSchonLaeuft)
{
    struct Arbeiter : vyxtest::SinusKern
    {
        std::atomic<bool> halt{false}, gesehen{false};
        std::thread faden;
        // The thread starts in the constructor body, when both flags exist but the host has not
        // yet set a callback. Each one is therefore tested before it is called, again and again in
        // the loop.
        Arbeiter()
        {
            faden = std::thread([this] {
                char kette[256];
                while (!halt.load())
                {
                    const std::string folge = folgeModule ? folgeModule() : std::string();
                    if (folgeModuleLesen)
                        folgeModuleLesen(kette, (int) sizeof kette);
                    if (setzeFremdParameter)
                        setzeFremdParameter(-1, 0, 0.5, -1);
                    if (parameterEcho)
                        parameterEcho(0, 1.0f);
                    // Set once a list with at least one follower arrives, which proves that a
                    // callback was handed over and worked from this thread.
                    if (folge.rfind("[{\"uid\":", 0) == 0)
                        gesehen.store(true);
                }
            });
        }
        ~Arbeiter() override
        {
            // The worker uses callbacks that belong to the base class. It has to be stopped and
            // joined here, before the base class is taken down and they disappear with it.
            halt.store(true);
            faden.join();
        }
    };
    Arbeiter* kern = nullptr;
    ModulBeschreibung b;
    b.kennung = "vandril";
    b.fremdeParameter = true;
    b.kernFabrik = [&kern] {
        auto k = std::make_unique<Arbeiter>();
        kern = k.get();
        return std::unique_ptr<Kern>(std::move(k));
    };
    registriereModul(std::move(b));
    // The instrument goes in first so that the worker's module, placed in front of it, has a
    // follower. Without one the list would stay empty and the wait below would never end.
    ASSERT_TRUE(host.fuegeEin("tavrik", -1));
    ASSERT_TRUE(host.fuegeEin("vandril", 0));
    ASSERT_NE(kern, nullptr);
    while (!kern->gesehen.load())
        std::this_thread::yield();
    host.loesche(0);
    vyxtest::testModuleRegistrieren();
}

// A free place seen before the factory runs may be gone when it returns, so the limit has to hold
// at the moment of insertion. The finished kernel is then given up and the eight modules stay as
// they are.
TEST_F(SlotListe, VollWaehrendDerFabrikLaeuftGibtKeinenNeunten)
{
    // The factory fills the host meanwhile, as a state load on another thread could.
    registriereKernFabrik("harlune", [this] {
        for (int i = 0; i < 8; ++i)
            host.fuegeEin("tavrik", -1);
        return std::unique_ptr<Kern>(std::make_unique<vyxtest::SinusKern>());
    });
    EXPECT_FALSE(host.fuegeEin("harlune", -1));
    EXPECT_EQ(host.modulAnzahl(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(host.modulKennung(i), "tavrik");
    registriereKernFabrik("harlune", nullptr);
}

namespace juce::detail
{
// Declared by hand because the test pumps the message queue itself instead of running a message
// loop.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{
// Runs what is waiting and returns when the queue is empty, because true asks for an answer at
// once rather than a wait. Must be called on the message thread.
void nachrichtenAbarbeiten()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue(true))
    {
    }
}

// Counts its own destruction, so a test can tell when a kernel goes and that it goes once. The
// counter must outlive it.
struct ZerstoerKern : vyxtest::SinusKern
{
    explicit ZerstoerKern(std::atomic<int>* z) : zaehler(z) {}
    ~ZerstoerKern() override { zaehler->fetch_add(1); }
    std::atomic<int>* zaehler;
};
} // namespace

// Deleting from another thread takes the slot out at once but leaves the kernel's destruction to
// the message thread. If the host still lives by then, vorAbbau runs first, with the kernel
// intact. If the host has gone in between, the kernel is still destroyed exactly once and the
// callback is not made.
TEST(SlotAbbau, AufgeschobenVomFremdenFaden)
{
    vyxtest::testModuleRegistrieren();
    std::atomic<int> zerstoert{0};
    registriereKernFabrik("harlune", [&] { return std::unique_ptr<Kern>(std::make_unique<ZerstoerKern>(&zerstoert)); });
    for (bool hostLebtNoch : {true, false})
    {
        zerstoert = 0;
        int vorAbbau = 0;
        auto host = std::make_unique<OmnarelProcessor>();
        ASSERT_TRUE(host->fuegeEin("harlune", -1));
        host->vorAbbau = [&] { EXPECT_EQ(zerstoert.load(), 0); ++vorAbbau; };
        std::thread([&] { host->loesche(0); }).join();
        EXPECT_EQ(zerstoert.load(), 0);   // queued for the message thread
        // Placed between the deletion and the pumping, so the waiting message finds its host
        // already destroyed.
        if (!hostLebtNoch)
            host.reset();
        nachrichtenAbarbeiten();
        EXPECT_EQ(zerstoert.load(), 1);
        EXPECT_EQ(vorAbbau, hostLebtNoch ? 1 : 0);
    }
    registriereKernFabrik("harlune", nullptr);
}
