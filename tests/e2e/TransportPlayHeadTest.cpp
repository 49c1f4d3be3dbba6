/*
 * Checks how TransportPlayHead turns sample counts into musical positions. The tests follow the
 * cycle a renderer needs: ask samplesBeforeLoopEnd how much of a block fits, then advance by no
 * more than that, so that a jump or stop falls between two blocks. Most use rates of 100 or 1000
 * Hz, which keeps the sums easy to do by hand.
 */
#include "TransportPlayHead.h"

#include <gtest/gtest.h>

using namespace vyxrender;

TEST(RenderTransportPlayHead, ReportsTheSettings)
{
    TransportPlayHead head({ 90.0, 6, 8, true, 6.0, std::make_pair(4.0, 10.0) }, 48000.0);
    const auto pos = head.getPosition();
    ASSERT_TRUE(pos.hasValue());
    EXPECT_EQ(*pos->getBpm(), 90.0);
    EXPECT_EQ(pos->getTimeSignature()->numerator, 6);
    EXPECT_EQ(pos->getTimeSignature()->denominator, 8);
    EXPECT_TRUE(pos->getIsPlaying());
    EXPECT_TRUE(pos->getIsLooping());
    EXPECT_EQ(pos->getLoopPoints()->ppqStart, 4.0);
    EXPECT_EQ(pos->getLoopPoints()->ppqEnd, 10.0);
    EXPECT_EQ(*pos->getPpqPosition(), 6.0);
    EXPECT_EQ(*pos->getPpqPositionOfLastBarStart(), 6.0); // 6/8 = 3 quarter notes per bar
    // Bars are counted from zero: two full bars of 3 quarter notes lie before position 6.
    EXPECT_EQ(*pos->getBarCount(), 2);
    // 6 quarter notes at 90 bpm take 6 * 60 / 90 = 4 s, which is 192000 samples at 48 kHz.
    EXPECT_DOUBLE_EQ(*pos->getTimeInSeconds(), 4.0);
    EXPECT_EQ(*pos->getTimeInSamples(), 192000);
}

TEST(RenderTransportPlayHead, StandsStillWhenStopped)
{
    TransportPlayHead head({ 120.0, 4, 4, false, 3.0, std::nullopt }, 1000.0);
    head.advance(5000);
    EXPECT_EQ(head.getPpq(), 3.0);
    EXPECT_FALSE(head.getPosition()->getIsPlaying());
    // A stopped transport meets no boundary, so the full request is granted.
    EXPECT_EQ(head.samplesBeforeLoopEnd(512), 512);
}

TEST(RenderTransportPlayHead, AdvancesWithTempo)
{
    TransportPlayHead head({ 120.0, 4, 4, true, 0.0, std::nullopt }, 1000.0); // 2 quarter notes per second
    head.advance(250);
    EXPECT_DOUBLE_EQ(head.getPpq(), 0.5);
    head.advance(750);
    EXPECT_DOUBLE_EQ(head.getPpq(), 2.0);
}

TEST(RenderTransportPlayHead, LoopsAtTheLoopEndAndSplitsBlocks)
{
    // 60 bpm at 100 Hz: a quarter note is 100 samples; the loop 1..3 lasts 200 samples.
    TransportPlayHead head({ 60.0, 4, 4, true, 0.0, std::make_pair(1.0, 3.0) }, 100.0);
    // The start lies before the loop, so the distance runs from 0 to the loop end at 3: 300
    // samples. The jump then goes to 1, not back to 0.
    EXPECT_EQ(head.samplesBeforeLoopEnd(512), 300);
    head.advance(300);
    EXPECT_DOUBLE_EQ(head.getPpq(), 1.0);
    EXPECT_EQ(head.samplesBeforeLoopEnd(64), 64);
    head.advance(64);
    // 64 of the loop's 200 samples are used up, which leaves 136.
    EXPECT_EQ(head.samplesBeforeLoopEnd(512), 136);
    head.advance(136);
    EXPECT_DOUBLE_EQ(head.getPpq(), 1.0);
}

TEST(RenderTransportPlayHead, StartingAfterTheLoopPlaysOn)
{
    TransportPlayHead head({ 60.0, 4, 4, true, 5.0, std::make_pair(1.0, 3.0) }, 100.0);
    // Position 5 is already past the loop end at 3, so there is no jump ahead and the block is not
    // split.
    EXPECT_EQ(head.samplesBeforeLoopEnd(512), 512);
    head.advance(100);
    EXPECT_DOUBLE_EQ(head.getPpq(), 6.0);
}

TEST(RenderTransportPlayHead, StopsWhereItIsToldAndSplitsTheBlockThere)
{
    // 60 bpm at 100 Hz, stopping at quarter 2.5 inside a looping transport.
    TransportPlayHead head({ 60.0, 4, 4, true, 0.0, std::make_pair(0.0, 4.0), 2.5 }, 100.0);
    // The nearer limit wins: the stop at 2.5 is 250 samples away, the loop end at 4 is 400.
    EXPECT_EQ(head.samplesBeforeLoopEnd(512), 250);
    head.advance(250);
    ASSERT_TRUE(head.getPosition().hasValue());
    EXPECT_FALSE(head.getPosition()->getIsPlaying());
    EXPECT_DOUBLE_EQ(head.getPpq(), 2.5);
    // Once stopped, the limit is gone and further samples no longer move the position.
    EXPECT_EQ(head.samplesBeforeLoopEnd(512), 512);
    head.advance(512);
    EXPECT_DOUBLE_EQ(head.getPpq(), 2.5);
}
