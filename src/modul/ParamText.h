#pragma once
// How a parameter's value reads for a person, the same on a workstation's automation list
// as on the module pages: a choice by its label, a whole number with its unit, a fraction
// with unit "%" (a range within -1..1) in percent, any other number with no decimals from
// 100 on, one from 10 and two below, then its unit. Written and read without the process
// locale: a decimal point always.
#include <string>
#include <string_view>
#include <vector>

namespace vyxquib
{

struct ParamTextArt
{
    float min = 0.0f;
    float max = 1.0f;
    bool ganz = false;
    std::string einheit;
    std::vector<std::string> auswahl;   // labels of a whole row, one per step from min up

    // A unit of "%" over a range within -1..1: the row keeps fractions, the text percent.
    bool prozentBruch() const { return einheit == "%" && min >= -1.0f && max <= 1.0f; }
};

// The text of value wert (already in range).
std::string paramText(const ParamTextArt& art, float wert);

// The value a text names: a label (any case), or a number with or without the unit; false
// when it names none.
bool paramTextLesen(const ParamTextArt& art, std::string_view text, float& wert);

// Key names of a row of MIDI notes 0..127, middle C (60) as "C4"; null-terminated.
const char* const* tastenNamen();

// A number as the pages write it: no decimals from 100 on, one from 10, else two.
std::string seitenZahl(double x);

} // namespace vyxquib
