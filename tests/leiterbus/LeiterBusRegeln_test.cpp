/*
 * Pins the rules that turn the raw contents of a bus slot into values a follower can use:
 * liveness, octave, reference pitch, scale root, chord tones, the section in force and the chain
 * delay. Most tests fill a zeroed slot or section by hand, vary a few fields per table row and
 * call the reading function directly, so no second process or real section is needed. Bad input is
 * expected to end in a fallback or a clamped value. The seqlock tests at the end run write and
 * read in one thread, which makes counter values exact, and they start from counters that an
 * interrupted writer could leave behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "host/LeiterBus.h"

using namespace vyxvst;

namespace
{

// Returns a slot with each byte zero, so a test only sets what it is about. A zero heartbeat
// counts as a left slot, so liveness tests must stamp it first.
std::unique_ptr<BusPlatz> leererPlatz()
{
    auto p = std::make_unique<BusPlatz>();
    std::memset(p.get(), 0, sizeof(BusPlatz));
    return p;
}

constexpr float keineZahl = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

} // namespace

// A stamp is alive while its age is below 1500 ms: 1499 passes, 1500 does not. A negative section
// count makes even a fresh stamp dead. The row at jetzt + 5 only holds while busVorlaufMs is
// smaller than 5, so raising that margin means changing this row too.
TEST(BusRegeln, Liveness)
{
    struct Fall
    {
        int64_t herz;
        int32_t zahl;
        bool lebt;
    };
    const int64_t jetzt = 1000000;
    const Fall faelle[] = {
        {jetzt, 0, true},
        {jetzt - 1499, 3, true},
        {jetzt - 1500, 3, false},
        {jetzt - 1499, -1, false},
        {0, 0, false},              // left slot
        {jetzt + 5, 0, false},      // stamp from the future
        {std::numeric_limits<int64_t>::min(), 0, false},
        {-7, 0, false},
    };
    auto p = leererPlatz();
    for (const auto& f : faelle)
    {
        p->herzschlagMs = f.herz;
        p->abschnittZahl = f.zahl;
        EXPECT_EQ(leiterLebt(p.get(), jetzt), f.lebt) << f.herz << " " << f.zahl;
    }
    EXPECT_FALSE(leiterLebt(nullptr, jetzt));
}

// Another process may write any 64-bit heartbeat: the test must neither overflow (the
// sanitizer build aborts on it) nor wrap a dead or future stamp into a live one.
TEST(BusRegeln, HostileHeartbeats)
{
    // The extremes are paired with extreme clocks because a plain jetzt - herz would not fit: the
    // largest clock minus INT64_MIN needs more than 63 bits. INT64_MIN at the smallest clock has
    // age zero and is still dead, since a stamp must be positive whatever its age.
    constexpr int64_t min = std::numeric_limits<int64_t>::min(), max = std::numeric_limits<int64_t>::max();
    // The clock is read once and passed in, so the ages in the table are exact and the 1499 and
    // 1500 ms rows can't drift while the test runs.
    const int64_t uhr = jetztMs();
    const struct
    {
        const char* name;
        int64_t herz, jetzt;
        bool lebt;
    } faelle[] = {
        {"INT64_MIN", min, uhr, false},
        {"INT64_MIN + 1", min + 1, uhr, false},
        {"INT64_MAX", max, uhr, false},
        {"INT64_MAX - 1499", max - 1499, uhr, false},
        {"a second ahead", uhr + 1000, uhr, false},
        {"a day ahead", uhr + 86400000, uhr, false},
        {"just beyond the read margin", uhr + busVorlaufMs + 1, uhr, false},
        {"within the read margin", uhr + busVorlaufMs, uhr, true},
        {"now", uhr, uhr, true},
        {"1499 ms old", uhr - 1499, uhr, true},
        {"1500 ms old", uhr - 1500, uhr, false},
        {"-1", -1, uhr, false},
        {"left", 0, uhr, false},
        {"1 at the largest clock", 1, max, false},
        {"INT64_MAX at the largest clock", max, max, true},
        {"INT64_MIN at the largest clock", min, max, false},
        {"INT64_MAX at the smallest clock", max, min, false},
        {"INT64_MIN at the smallest clock", min, min, false},
    };
    auto p = leererPlatz();
    for (const auto& f : faelle)
    {
        // The bare heartbeat rule and the slot check must agree. The section count stays zero from
        // the cleared slot, so the heartbeat alone decides here.
        EXPECT_EQ(herzschlagLebt(f.herz, f.jetzt), f.lebt) << f.name;
        p->herzschlagMs = f.herz;
        EXPECT_EQ(leiterLebt(p.get(), f.jetzt), f.lebt) << f.name;
    }
    // A follower on its own clock: only a fresh stamp is a leader.
    const struct { const char* name; int64_t herz; bool lebt; } gegenUhr[] = {
        {"INT64_MIN", min, false}, {"INT64_MAX", max, false}, {"a minute ahead", jetztMs() + 60000, false},
    };
    // These rows use the overload that reads the clock itself. Time passes between building the
    // table and the call, so the future stamp is a whole minute ahead instead of close to the
    // margin.
    for (const auto& f : gegenUhr)
    {
        p->herzschlagMs = f.herz;
        EXPECT_EQ(leiterLebt(p.get()), f.lebt) << f.name;
    }
}

// Reading and writing treat bad octaves differently. A stored byte outside -3 to 3 reads as 0, so
// 4 gives 0 and not 3, while the setter clamps, so 9 is stored as 3.
TEST(BusRegeln, OctaveBytes)
{
    BusKopf k {};
    const struct { int8_t roh; int gelesen; } faelle[] = {{-3, -3}, {3, 3}, {0, 0}, {4, 0}, {-4, 0}, {127, 0}, {-128, 0}};
    for (const auto& f : faelle)
    {
        k.oktave[2] = f.roh;
        EXPECT_EQ(oktaveLesen(&k, 2), f.gelesen) << int(f.roh);
    }
    EXPECT_EQ(oktaveLesen(&k, 4), 0);
    EXPECT_EQ(oktaveLesen(nullptr, 0), 0);
    oktaveSetzen(&k, 1, 9);
    EXPECT_EQ(k.oktave[1], 3);
}

// A pitch is taken over only when it is finite and above the lower bound, otherwise 440 is used.
// 100.0 itself falls back and 100.5 passes. The accepted values are exact in float, so widening
// them to double adds no error.
TEST(BusRegeln, ReferencePitch)
{
    const struct { float roh; double a4; } faelle[] = {
        {100.0f, 440.0}, {keineZahl, 440.0}, {inf, 440.0}, {-inf, 440.0}, {0.0f, 440.0}, {100.5f, 100.5}, {432.0f, 432.0}};
    auto p = leererPlatz();
    for (const auto& f : faelle)
    {
        p->a4Hz = f.roh;
        EXPECT_DOUBLE_EQ(a4Von(*p), f.a4) << f.roh;
    }
}

// The steps after the first stay zero throughout, which is allowed because repeated steps are
// usable. Each rejected row therefore fails through its count, its period or its first step.
TEST(BusRegeln, SectionUsabilityAndRoot)
{
    struct Fall
    {
        int32_t stufen;
        float periode;
        float stufe0;
        bool brauchbar;
    };
    const Fall faelle[] = {
        {12, 1200.0f, 0.0f, true}, {1, 1200.0f, 0.0f, true}, {72, 1200.0f, 0.0f, true},
        {0, 1200.0f, 0.0f, false}, {73, 1200.0f, 0.0f, false}, {-5, 1200.0f, 0.0f, false},
        {12, 0.0f, 0.0f, false}, {12, -1200.0f, 0.0f, false}, {12, keineZahl, 0.0f, false}, {12, inf, 0.0f, false},
        {12, 1200.0f, keineZahl, false},
    };
    BusAbschnitt a {};
    for (const auto& f : faelle)
    {
        a.stufenZahl = f.stufen;
        a.periodeCent = f.periode;
        a.stufenCent[0] = f.stufe0;
        EXPECT_EQ(abschnittBrauchbar(a), f.brauchbar) << f.stufen << " " << f.periode;
    }
    // Roots are clamped, not wrapped around the octave: 12 becomes 11 instead of 0, and -1 becomes
    // 0 instead of 11.
    const struct { int32_t roh, ton; } wurzeln[] = {{0, 0}, {11, 11}, {12, 11}, {-1, 0}, {1 << 30, 11}, {5, 5}};
    for (const auto& w : wurzeln)
    {
        a.grundton = w.roh;
        EXPECT_EQ(grundtonVon(a), w.ton);
    }
}

// The eight bytes hold two forms of the chord. Bytes 0 to 3 are MIDI notes here, bytes 4 to 6 are
// distances above the root, marked by the top bit. With root 2 the base is 60 + 2 = 62, so 0x80,
// 0x82 and 0x84 give 62, 64 and 66. Byte 7 lacks the mark, but lies beyond the three counted tones
// and does not matter.
TEST(BusRegeln, ChordTones)
{
    BusAbschnitt a {};
    a.grundton = 2;
    a.akkordZahl = 3;
    const uint8_t noten[8] = {50, 53, 57, 0, 0x80, 0x82, 0x84, 0};
    std::memcpy(a.akkordNoten, noten, 8);
    uint8_t aus[8] {};
    ASSERT_EQ(akkordNotenVon(a, aus), 3);
    EXPECT_EQ(aus[0], 62);
    EXPECT_EQ(aus[1], 64);
    EXPECT_EQ(aus[2], 66);

    a.akkordNoten[5] = 0x02; // one byte without the top bit: plain MIDI notes
    ASSERT_EQ(akkordNotenVon(a, aus), 3);
    EXPECT_EQ(aus[0], 50);
    EXPECT_EQ(aus[2], 57);

    // With one tone only byte 4 has to carry the mark, so the unmarked byte 5 from the step before
    // no longer forces the MIDI form.
    a.akkordZahl = 1;
    a.grundton = 11;
    a.akkordNoten[4] = 0xFF; // 71 + 127 clamps at 127
    ASSERT_EQ(akkordNotenVon(a, aus), 1);
    EXPECT_EQ(aus[0], 127);

    // A count of 99 is cut to the eight bytes there are. Byte 5 is still unmarked, so the MIDI
    // form applies, and 0xC8 loses its top bit to become 0x48.
    a.akkordZahl = 99;
    a.akkordNoten[0] = 0xC8; // MIDI form is masked to 7 bits
    EXPECT_EQ(akkordNotenVon(a, aus), 8);
    EXPECT_EQ(aus[0], 0x48);
    a.akkordZahl = -3;
    EXPECT_EQ(akkordNotenVon(a, aus), 0);
}

// The section in force is the last one that has begun at x minus the delay, or -1 before the
// first. At x = 8 a delay of 1 looks at 7 and gives section 0. At x = 4 the same delay would look
// at 3, before the first section, yet the result stays 0: a delay can't undo a start that x has
// reached. A tiny tolerance lets 4.0 - 1e-10 count as 4.0, and a NaN delay acts like none.
TEST(BusRegeln, SectionInForce)
{
    auto p = leererPlatz();
    p->abschnittZahl = 3;
    p->abschnitte[0].beginn = 4.0;
    p->abschnitte[1].beginn = 8.0;
    p->abschnitte[2].beginn = 16.0;
    for (int i = 3; i < 64; ++i)
        p->abschnitte[i].beginn = i < 10 ? 0.0 : 1e10; // 3..9 lie beyond abschnittZahl
    struct Fall
    {
        double x, verzug;
        int index;
    };
    const Fall faelle[] = {
        {0.0, 0, -1}, {3.999, 0, -1}, {4.0 - 1e-10, 0, 0}, {4.0, 0, 0}, {7.9, 0, 0}, {8.0, 0, 1},
        {100.0, 0, 2}, {8.0, 1.0, 0}, {9.0, 1.0, 1}, {4.0, 1.0, 0}, {8.0, -3.0, 1},
        {std::nan(""), 0, -1}, {8.0, std::nan(""), 1},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(abschnittIndexBei(*p, f.x, f.verzug), f.index) << f.x << " " << f.verzug;

    // Entries 0 to 9 begin at or before 1e9 and entries 10 to 63 begin at 1e10, so index 9 is the
    // answer once the count is cut to 64.
    p->abschnittZahl = 1000; // bounds: at most 64 entries are looked at
    EXPECT_EQ(abschnittZahlVon(*p), 64);
    EXPECT_EQ(abschnittIndexBei(*p, 1e9, 0), 9);
    p->abschnittZahl = -1;
    EXPECT_EQ(abschnittZahlVon(*p), 0);
    // With no sections the base section applies. Comparing addresses shows that the result refers
    // into the slot itself, so it must not be used after the slot is gone.
    EXPECT_EQ(&abschnittBei(*p, 1e9, 0), &p->basis);
}

// The offsets fill the low six bytes, the first one lowest. Above them comes a byte with the
// version in its high half and the mode in its low half, here 0x11, and the tag 0x4B is on top.
TEST(BusRegeln, ChainWord)
{
    Kettenwort k;
    k.modus = KettenModus::ebenen;
    const uint8_t v[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(k.versatz, v, 6);
    const uint64_t w = k.packen();
    EXPECT_EQ(w, 0x4B11060504030201ull);
    const Kettenwort z = Kettenwort::entpacken(w);
    EXPECT_EQ(z.modus, KettenModus::ebenen);
    EXPECT_EQ(std::memcmp(z.versatz, v, 6), 0);

    const uint64_t ungueltig[] = {
        0x4B21060504030201ull, // version 2
        0x4B10060504030201ull, // mode 0
        0x4B14060504030201ull, // mode 4
        0x4C11060504030201ull, // wrong tag
        0,
    };
    for (uint64_t u : ungueltig)
    {
        EXPECT_FALSE(Kettenwort::entpacken(u).gueltig()) << std::hex << u;
        // A word that fails the check still carries offsets in some rows, and they must not delay
        // anything.
        EXPECT_EQ(kettenVerzug(Kettenwort::entpacken(u), 0, 0, 3), 0.0);
    }

    BusAbschnitt basis {};
    kettenBitsSetzen(basis, w);
    EXPECT_EQ(kettenBitsVon(basis), w);
}

// Offsets count quarters, so 10 means 2.5. In the rising mode the first offset is spread over the
// chain: position 1 of 3 gets 10 * 1 / 2 = 5 quarters, or 1.25, and the falling mode mirrors the
// position. Positions outside the chain are clamped, and a chain of one has no delay, which also
// avoids dividing by zero. In the level mode each level picks its own offset, and levels -1 and 6
// fall back to offset 2, giving 0.75.
TEST(BusRegeln, ChainDelays)
{
    Kettenwort k;
    k.versatz[0] = 10;
    k.versatz[2] = 3;
    k.versatz[5] = 8;
    struct Fall
    {
        KettenModus modus;
        int ebene, position, anzahl;
        double verzug;
    };
    const Fall faelle[] = {
        {KettenModus::aufwaerts, 0, 0, 3, 0.0}, {KettenModus::aufwaerts, 0, 1, 3, 1.25},
        {KettenModus::aufwaerts, 0, 2, 3, 2.5}, {KettenModus::abwaerts, 0, 0, 3, 2.5},
        {KettenModus::abwaerts, 0, 1, 3, 1.25}, {KettenModus::abwaerts, 0, 2, 3, 0.0},
        {KettenModus::aufwaerts, 0, 9, 3, 2.5}, {KettenModus::aufwaerts, 0, -4, 3, 0.0},
        {KettenModus::aufwaerts, 0, 0, 1, 0.0}, {KettenModus::aufwaerts, 0, 1, 4, 0.75}, // lround(3.33)
        {KettenModus::ebenen, 5, 0, 1, 2.0}, {KettenModus::ebenen, -1, 0, 1, 0.75}, {KettenModus::ebenen, 6, 0, 1, 0.75},
    };
    for (const auto& f : faelle)
    {
        k.modus = f.modus;
        EXPECT_DOUBLE_EQ(kettenVerzug(k, f.ebene, f.position, f.anzahl), f.verzug)
            << int(f.modus) << " " << f.ebene << " " << f.position << "/" << f.anzahl;
    }
    k.versatz[0] = 5; // 5 * 1 / 2 = 2.5 rounds away from zero to 3
    k.modus = KettenModus::aufwaerts;
    EXPECT_DOUBLE_EQ(kettenVerzug(k, 0, 1, 3), 0.75);
}

// Each write moves the counter by two, odd during the copy and even after it, and the generation
// by one. Two writes on a zeroed slot therefore give 4 and 2, whatever the source image holds in
// those fields. The last byte of the last section shows that the copy reaches the end.
TEST(BusSeqlock, WriteCountsAndLeavesAnEvenCounter)
{
    auto slot = leererPlatz();
    auto bild = leererPlatz();
    bild->sequenz = 77;      // ignored
    bild->generation = 999;  // ignored
    bild->herzschlagMs = 42;
    bild->abschnittZahl = 2;
    bild->abschnitte[63].akkordNoten[7] = 9;
    busSchreiben(slot.get(), bild.get());
    busSchreiben(slot.get(), bild.get());
    EXPECT_EQ(slot->sequenz, 4u);
    EXPECT_EQ(slot->generation, 2u);
    EXPECT_EQ(slot->herzschlagMs, 42);
    EXPECT_EQ(slot->abschnitte[63].akkordNoten[7], 9);

    auto kopie = leererPlatz();
    kopie->sequenz = 0xDEADBEEF;
    uint32_t s = 0;
    ASSERT_TRUE(busLesen(slot.get(), kopie.get(), &s));
    EXPECT_EQ(s, 4u);
    EXPECT_EQ(kopie->sequenz, 0xDEADBEEF) << "the copy's own counter is left alone";
    // The comparison starts at byte 4 to skip the counter, which the reader leaves out of the
    // copy.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(kopie.get()) + 4,
                          reinterpret_cast<const char*>(slot.get()) + 4, busBildGroesse),
              0);
}

// An odd counter means a write is under way. Nobody finishes it here, so the reader has to give up
// after a limited number of tries and leave the caller's sequence value untouched.
TEST(BusSeqlock, OddCounterOnEveryAttemptFails)
{
    auto slot = leererPlatz();
    auto kopie = leererPlatz();
    slot->sequenz = 5;
    uint32_t s = 123;
    EXPECT_FALSE(busLesen(slot.get(), kopie.get(), &s));
    EXPECT_EQ(s, 123u);
}

// A new writer can't simply add two to the counter it finds: from 5 it would stay odd, and no
// reader would accept an image again. The second write checks that the counter also stays in step
// afterwards.
TEST(BusSeqlock, AWriterAfterOneKilledMidCopyPublishesReadableImages)
{
    // The counter a writer leaves when it dies between its two counter stores, and the same
    // just before the counter wraps.
    for (const uint32_t liegen : {5u, 0xFFFFFFFFu})
    {
        auto slot = leererPlatz();
        auto bild = leererPlatz();
        auto kopie = leererPlatz();
        slot->sequenz = liegen;
        for (int32_t n = 1; n <= 2; ++n)
        {
            bild->abschnittZahl = n;
            busSchreiben(slot.get(), bild.get());
            uint32_t s = 0;
            ASSERT_TRUE(busLesen(slot.get(), kopie.get(), &s)) << liegen << ", write " << n;
            EXPECT_EQ(s, slot->sequenz);
            EXPECT_EQ(kopie->abschnittZahl, n);
            EXPECT_EQ(kopie->generation, static_cast<uint32_t>(n));
        }
    }
}
