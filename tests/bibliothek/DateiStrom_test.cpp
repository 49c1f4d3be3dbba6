// The file stream the sample loaders read through: a stop its owner asks for ends every
// reader, also the decoders that probe a file that is not theirs.
#include "DateiStrom.h"
#include "Fixturen.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

using bibtest::TempOrdner;

TEST(DateiStrom, AStopEndsEveryReader)
{
    TempOrdner t;
    const juce::File f = t.ordner().getChildFile("kurz.wav");
    for (const char* inhalt : {"RIFF", "fLaC", "OggS", "RIFFxxxxWAVEfmt "})
    {
        SCOPED_TRACE(inhalt);
        f.replaceWithText(inhalt);
        std::atomic<bool> halt{true};
        int64_t bytes = 0;
        // Every format the loaders register, each probing a stream that was stopped: each gives
        // up instead of waiting for bytes that never come.
        juce::AudioFormatManager formate;
        formate.registerBasicFormats();
        for (int k = 0; k < formate.getNumKnownFormats(); ++k)
        {
            const int fd = vyxbib::regulaereDateiOeffnen(f.getFullPathName().toStdString(), bytes);
            ASSERT_GE(fd, 0);
            auto* strom = new vyxbib::DateiStrom(fd, bytes, &halt);
            EXPECT_TRUE(strom->isExhausted());
            char b[4];
            EXPECT_EQ(strom->read(b, 4), 0);
            std::unique_ptr<juce::AudioFormatReader> leser(formate.getKnownFormat(k)->createReaderFor(strom, true));
            EXPECT_EQ(leser, nullptr) << formate.getKnownFormat(k)->getFormatName();
        }
        // Without a stop the stream reads to its end.
        const int fd = vyxbib::regulaereDateiOeffnen(f.getFullPathName().toStdString(), bytes);
        vyxbib::DateiStrom offen(fd, bytes, nullptr);
        EXPECT_FALSE(offen.isExhausted());
        char b[64];
        EXPECT_EQ(offen.read(b, 64), (int) bytes);
        EXPECT_TRUE(offen.isExhausted());
    }
}
