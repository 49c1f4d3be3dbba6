/*
 * Checks that numbers are read, written and quoted the same way whatever the locale. The parsers
 * return an optional that is empty unless the whole text is a finite decimal number in range.
 * NoteList takes part because its fields are numbers in text, so a locale could shift its times
 * too.
 */
#include "NoteList.h"
#include "NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <limits>

using namespace vyxrender;

TEST(RenderNumberText, ParsesWholeTextsOnly)
{
    struct Case { const char* text; std::optional<double> value; };
    // Spaces around a number and a leading plus are accepted. 1e999 is well formed but too large
    // for a double, so it is refused and not turned into infinity.
    const Case cases[] = {
        { "1", 1.0 }, { " 2.5 ", 2.5 }, { "+3", 3.0 }, { "-0.25", -0.25 }, { "1e3", 1000.0 },
        { "", std::nullopt }, { "abc", std::nullopt }, { "1,5", std::nullopt }, { "1.5x", std::nullopt },
        { "nan", std::nullopt }, { "inf", std::nullopt }, { "1e999", std::nullopt }, { "0x10", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberText::parseDouble(c.text), c.value) << c.text;

    EXPECT_EQ(NumberText::parseInteger("42"), 42);
    EXPECT_EQ(NumberText::parseInteger("-7"), -7);
    EXPECT_EQ(NumberText::parseInteger("1.0"), std::nullopt);
    EXPECT_EQ(NumberText::parseInteger("99999999999999999999"), std::nullopt);
}

TEST(RenderNumberText, IgnoresTheProcessLocale)
{
    // A global locale with a decimal comma must not change how numbers are read or written.
    struct CommaDecimal : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
    };
    // The new locale owns the facet and deletes it, so there is no delete here.
    const auto previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // The C library keeps its own locale, set separately. Where de_DE.UTF-8 is not installed,
    // setlocale returns null and changes nothing, and the C++ locale alone is put to the test.
    const bool cLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;

    EXPECT_EQ(NumberText::parseDouble("0.5"), 0.5);
    EXPECT_EQ(NumberText::parseDouble("0,5"), std::nullopt);
    EXPECT_EQ(NumberText::format(0.5, 2), "0.50");
    std::string error;
    const auto list = NoteList::parse("0.5 C4 100 1.5\n", error);
    EXPECT_EQ(error, "");
    // The last message is the note-off at 0.5 + 1.5 = 2 beats, or 2000 samples.
    EXPECT_EQ(list.toSamples(60.0, 1000.0).back().first, 2000);

    if (cLocale)
        std::setlocale(LC_NUMERIC, "C");
    std::locale::global(previous);
}

TEST(RenderNumberText, FormatsFixedAndSpecialValues)
{
    EXPECT_EQ(NumberText::format(1.0 / 3.0, 3), "0.333");
    // A negative value that rounds to zero loses its minus sign.
    EXPECT_EQ(NumberText::format(-0.0000001, 3), "0.000");
    EXPECT_EQ(NumberText::format(-1.5, 1), "-1.5");
    EXPECT_EQ(NumberText::format(std::numeric_limits<double>::quiet_NaN(), 2), "nan");
    EXPECT_EQ(NumberText::format(-std::numeric_limits<double>::infinity(), 2), "-inf");
}

TEST(RenderNumberText, QuotesWithEscapes)
{
    EXPECT_EQ(NumberText::quoted("M1 Slot 1"), "\"M1 Slot 1\"");
    EXPECT_EQ(NumberText::quoted("a\"b\\c\nd"), "\"a\\\"b\\\\c\\nd\"");
    EXPECT_EQ(NumberText::quoted(std::string("\x01", 1)), "\"\\x01\"");
}
