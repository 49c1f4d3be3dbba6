#pragma once
// The drum circle's sound engine: one flat record of double state and one step that
// computes a stereo frame at 48 kHz. Hits arrive through the hit ring the device script
// writes (128 slots of 52 floats, time in beats first); each starts one of eight voices
// (FM body with sweep, second body, filtered noise with clap bursts and rattle, six-square
// metal, click, two sample heads). The voices feed a comb/all-pass reverb, a look-ahead
// limiter and a soft clipper. No allocation, locks or calls out of the engine per sample.
#include <cstdint>

namespace vyxquib
{

// A view of a float array; null data or zero frames is empty.
struct KlangPuffer
{
    const float* daten = nullptr;
    int32_t frames = 0;
};

struct CyrrelKlang
{
    static constexpr int ringSlots = 128;
    static constexpr int slotWerte = 52;
    static constexpr int ringWerte = ringSlots * slotWerte;
    static constexpr int stimmenAnzahl = 8;
    static constexpr int stimmWerte = 152;
    static constexpr int vorlauf = 288;   // look-ahead of the limiter in samples

    uint32_t rauschZustand = 2463534242u;
    KlangPuffer ring;
    KlangPuffer puffer[16];
    double vol = -2.0, rev = 0.35, run = 0.0, tempo = 120.0, pos = 0.0, rpset = 0.0;
    double spielkopf = 0.0, letztePos = -999.0, letztesRpset = 0.0;
    double leseSlot = 0.0, raubIndex = 0.0, hallPos = 0.0, eingerichtet = 0.0;
    double dcKoeff = 0.997, hallTief = 0.0, hallTiefKoeff = 0.6;
    double limZaehler = 0.0, limGain = 1.0, limWinkel = 1.0, limSpitze = -1.0, limRate = 1.0, limZiel = 1.0;
    double ausPos = 0.0;
    double stimmen[stimmenAnzahl][stimmWerte] = {};
    double kamm[8][8192] = {};
    double kammGain[8] = {}, kammLaenge[8] = {};
    double allpass[4][4096] = {};
    double allpassLaenge[4] = {};
    double ausVerzoegerung[2][2048] = {};

    // Sets the initial values of every field (the record must have been zeroed).
    void zuruecksetzen();
    // Advances one sample at 48 kHz and writes left and right.
    void schritt(double out[2]);
    // Silences all voices; playhead, ring position, reverb, limiter and delay run on.
    void stimmenLeeren();
    // Block inputs; non-finite values keep the previous ones.
    void eingaben(double vol, double rev, double run, double tempo, double pos, double rpset);
    // Number of voices sounding.
    int klingend() const;

    // Voices started since the caller last cleared anschlagZahl whose hit carries a drum
    // note (field 42: 1 + zone, field 43: velocity), with the step (counted in schritte)
    // they started in. Their sound leaves vorlauf steps later.
    static constexpr int anschlagPlatz = 16;
    int32_t schritte = 0, anschlagZahl = 0;
    int32_t anschlagSchritt[anschlagPlatz] = {}, anschlagZone[anschlagPlatz] = {}, anschlagStaerke[anschlagPlatz] = {};

private:
    void einrichten();
    void spielkopfFolgen();
    void treffenAufnehmen();
    void stimmeStarten(int slot);
    void stimmeRechnen(double* v, double& links, double& rechts, double& hall);
    void hallUndAusgang(double links, double rechts, double hall, double out[2]);
    double gleich();     // uniform 0..1 from the noise state
    double rauschen();   // white noise -1..1
    double volFaktor = 0.0, volFuer = 1e300;
};

}
