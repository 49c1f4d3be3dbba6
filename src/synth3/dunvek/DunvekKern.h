#pragma once
// The dunvek voice: one stereo sample per step at 48 kHz from its parameter copies and
// note inputs. Double precision throughout; all state in fixed arrays.
#include <cstdint>

namespace vyxquib
{

// Parameter rows the voice reads by name.
enum DunvekP : int
{
    dPitch, dKeytrk, dBend, dBendt, dDecay, dSustain, dRelease, dGlide, dShape, dBody, dSub, dFmFreq, dFmAmt, dFmFb,
    dFmAtk, dFmDec, dNLvl, dNAtk, dNDec, dNFilt, dNReso, dNMode, dCLvl, dCLen, dCut, dRes, dFEnv, dFDec, dDrive,
    dConsole, dOut, dvBend, dvDecay, dvShape, dvCut, dvFmAmt, dvNLvl, dvCLvl, dvDrive, dvOut,
    dLfo1 = 40,   // seven rows per LFO: rate, sync, div, form, depth, tgt, rtg
    dFmKeytrk = 82, dSlope, dWidth,
};

struct DunvekLfo
{
    double phase = 0, vorher = 0, jetzt = 0, glatt = 0;
    double verlauf[4] = {0, 0, 0, 0};
};

// What one step produces.
struct DunvekAusgabe
{
    double links = 0, rechts = 0;
    double lfo[6] = {};
    double cutoff = 0, daempfung = 2, steil = 0;
};

struct DunvekKern
{
    uint32_t saat = 12345;
    double p[85] = {};   // parameter copies, percent rows as 0..1
    // Inputs.
    double presetStand = 0, notenNummer = 0, gate = 0, anschlag = 100, tonhoehe = 36, gleiten = 0, tempo = 120;
    // State.
    double bereit = 0, standGesehen = 0, nummerGesehen = 0, anschlagFest = 0.8;
    double tonAktuell = 36, tonBereit = 0, tonHuelle = 0;
    double ampWert = 0, ampStufe = 0, filterHuelle = 0, fmWert = 0, fmStufe = 0, rauschWert = 0, rauschStufe = 0;
    double klickWert = 0, klickPhase = 0;
    double phase = 0, subPhase = 0, fmPhase = 0, fmAus = 0;
    double filter1[2] = {0, 0}, rauschFilter[2] = {0, 0};
    double dcEin = 0, dcAus = 0;
    double filter2[2] = {0, 0};
    double breitAus = 0, breitEin = 0, breitTief = 0;
    int32_t breitPos = 0;
    DunvekLfo lfo[6];
    double teilung[20] = {};
    double breitPuffer[4096] = {};

    // One sample.
    void schritt(DunvekAusgabe& aus);
    // A draw in [-1, 1) from the shared generator.
    double ziehen();
};

} // namespace vyxquib
