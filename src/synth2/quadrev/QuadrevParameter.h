#pragma once
// Parameter table of the Walsh synth: 37 sound and voice rows, 832 table cells in 13
// families of 64, and 11 rows kept for the module page.
#include "QuadrevInstrument.h"

namespace vyxquib
{

constexpr int quadrevParamZahl = 880;
constexpr int quadrevZellenAnfang = 37;   // first table cell row
constexpr int quadrevZellenZahl = 832;
constexpr int quadrevPresetWerte = 869;   // rows a preset sets

// Families of the table cells, in row order.
enum QuadrevFamilie : int
{
    qfSoft, qfLoud, qfP1, qfP2, qfP3, qfP4, qfAtkT, qfAtkL, qfD1T, qfD1L, qfD2T, qfD2L, qfRelT,
    qfAnzahl
};

const QuadrevParam* quadrevParameter();    // 880 rows, built once
const char* quadrevFamilienName(int f);   // "soft", "loud", ... "relT"

} // namespace vyxquib
