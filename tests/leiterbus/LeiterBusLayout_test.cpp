/*
 * Checks the leader bus section from outside: where fields land in its bytes, what a fresh,
 * foreign, short or oversized section looks like after mapping, who may open it, and how its name
 * and clock behave. The mapping tests share a fixture whose section name holds the process id and
 * is removed after each test. They map the same name repeatedly and look at the section through a
 * second mapping or its own descriptor, so they see the shared state and not one pointer's view.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BusTestName.h"
#include "host/LeiterBus.h"

using namespace vyxvst;

namespace
{

class BusAbbildung : public ::testing::Test
{
protected:
    std::string name = testBusName("layout");
    void TearDown() override { busEntfernen(name); }

    off_t groesseAufPlatte() const { return abschnittGroesse(name); }
};

} // namespace

TEST(BusLayout, FieldOffsetsInTheMappedBytes)
{
    // The static_asserts pin the structs; this pins how a writer's values land in bytes.
    static BusBereich b;
    std::memset(&b, 0, sizeof b);
    auto* roh = reinterpret_cast<unsigned char*>(&b);
    b.platz[2].herzschlagMs = 0x0102030405060708LL;
    b.platz[2].abschnitte[63].akkordNoten[7] = 0xAB;
    b.kopf.oktave[3] = -2;
    // A 16-byte header, then slots of 20824 bytes: slot 2 starts at 41664.
    const size_t platz2 = 16 + 20824 * 2;
    // Low byte first: the heartbeat's 0x08 sits at offset 8 of the slot, its 0x01 at 15.
    EXPECT_EQ(roh[platz2 + 8], 0x08);
    EXPECT_EQ(roh[platz2 + 15], 0x01);
    // 344 + 63 * 320 + 319 = 20823, the slot's last byte, so no padding follows the sections.
    EXPECT_EQ(roh[platz2 + 344 + 63 * 320 + 312 + 7], 0xAB);
    EXPECT_EQ(platz2 + 344 + 64 * 320, 16 + 20824 * 3u);
    EXPECT_EQ(static_cast<int8_t>(roh[15]), -2);
}

TEST_F(BusAbbildung, FreshSectionHasHeaderAndNoLeader)
{
    BusKopf* k = busAbbilden(name);
    ASSERT_NE(k, nullptr);
    const auto* roh = reinterpret_cast<const unsigned char*>(k);
    const unsigned char kopf[12] = {0x42, 0x58, 0x59, 0x56, 0x70, 0x45, 0x01, 0x00, 0x01, 0, 0, 0};
    // Only 12 of the 16 header bytes are compared here; the octaves in the last four are read in
    // the loop.
    EXPECT_EQ(std::memcmp(roh, kopf, 12), 0);
    EXPECT_EQ(groesseAufPlatte(), static_cast<off_t>(busGroesse));
    for (int kanal = 0; kanal < busKanalZahl; ++kanal)
    {
        EXPECT_EQ(herzschlagLesen(busPlatz(k, kanal)), 0);
        EXPECT_FALSE(leiterLebt(busPlatz(k, kanal), jetztMs()));
        EXPECT_EQ(oktaveLesen(k, kanal), 0);
    }
}

TEST_F(BusAbbildung, ReopeningKeepsContentAndForeignHeaderIsReset)
{
    BusKopf* a = busAbbilden(name);
    ASSERT_NE(a, nullptr);
    herzschlagSetzen(busPlatz(a, 1), 12345);
    BusKopf* b = busAbbilden(name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(herzschlagLesen(busPlatz(b, 1)), 12345) << "a second mapping must not wipe the first";

    // Written through the first mapping but seen by the next one, which resets the whole section:
    // the heartbeat 12345 reads 0 again.
    a->magie = 0x12345678u; // left by another build
    BusKopf* c = busAbbilden(name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->magie, busMagie);
    EXPECT_EQ(c->groesse, busGroesse);
    EXPECT_EQ(herzschlagLesen(busPlatz(c, 1)), 0);
}

TEST_F(BusAbbildung, SmallerSectionGrowsLargerOneIsNotTruncated)
{
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 100), 0);
    ASSERT_NE(busAbbilden(name), nullptr);
    EXPECT_EQ(groesseAufPlatte(), static_cast<off_t>(busGroesse));
    ASSERT_EQ(ftruncate(fd, 2 * busGroesse), 0);
    ASSERT_NE(busAbbilden(name), nullptr);
    EXPECT_EQ(groesseAufPlatte(), static_cast<off_t>(2 * busGroesse));
    close(fd);
}

TEST_F(BusAbbildung, CreatedOwnerOnly)
{
    ASSERT_NE(busAbbilden(name), nullptr);
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    struct stat st {};
    fstat(fd, &st);
    close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(BusName, CarriesTheUserIdUnlessOverridden)
{
    unsetenv("VYX_LEITERBUS_NAME");
    EXPECT_EQ(busName(), "/vyx4daw_bus_v1_" + std::to_string(getuid()));
    setenv("VYX_LEITERBUS_NAME", "vyxtest_x", 1);
    EXPECT_EQ(busName(), "/vyxtest_x");
    unsetenv("VYX_LEITERBUS_NAME");
}

TEST(BusUhr, MonotonicMilliseconds)
{
    const int64_t a = jetztMs();
    usleep(20000);
    const int64_t b = jetztMs();
    // One millisecond of slack below the sleep; a clock counting microseconds would give about
    // 20000 and fail the upper bound.
    EXPECT_GE(b - a, 19);
    EXPECT_LT(b - a, 1000);
}

TEST(BusProzessAbbildung, SameMappingForTheWholeProcess)
{
    const std::string name = testBusName("prozess");
    // Set before the first leiterBus() here, since the name is taken from the environment.
    setenv("VYX_LEITERBUS_NAME", name.c_str(), 1);
    BusKopf* a = leiterBus();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(leiterBus(), a);
    EXPECT_EQ(leiterBusEchtzeit(), a);
    unsetenv("VYX_LEITERBUS_NAME");
    busEntfernen(name);
}
