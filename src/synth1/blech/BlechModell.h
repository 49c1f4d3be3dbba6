#pragma once
// Nonlinear thin metal plate on a square finite-difference grid, with the in-plane stress
// (von Karman coupling) taken from the four lowest sine modes per direction. The full
// model is a 16 x 16 grid stepped at 48 kHz, the eco model an 11 x 11 grid stepped at
// 24 kHz with resampling on the way in and out. All arithmetic is double precision; the
// model never allocates after construction and is touched by the audio thread only.
#include <cstdint>

namespace vyxquib
{

// Inputs written by the engines (through BlechPaar::setze into both models).
enum BlechEingang : int
{
    tune = 0,
    bloom,
    hard,
    decay,
    tone,
    width,
    mute,
    vol,
    shape,
    profile,
    roll,
    rub,
    schlagZaehler,
    schlagPosition,
    schlagStaerke,
    tor,
    eingangAnzahl
};

// One of the four mallet strike slots.
struct Schlag
{
    double aktiv = 0, vergangen = 0, dauer = 0, x = 0, y = 0, rho = 0, amp = 0, rho2 = 0;
};

class BlechModell
{
public:
    static constexpr int G = 18;   // grid rows incl. the clamped ring (N + 2 at most)
    static constexpr int W = 24;   // grid columns: the ring and padding to whole vectors

    explicit BlechModell(bool eco);

    // Advance by one output sample at 48 kHz; leaves the outputs in links/rechts.
    void schritt();
    // Back to the freshly created state; the inputs keep their values.
    void leeren();

    void setze(BlechEingang e, double wert) { ein[e] = wert; }
    double eingang(BlechEingang e) const { return ein[e]; }
    // Restart the strike counter without registering a strike: the next new value strikes.
    void zaehlerNeu(double wert)
    {
        ein[schlagZaehler] = wert;
        letzterZaehler = wert;
    }

    double eingabe = 0;             // audio sample driving the plate this output sample
    double links = 0, rechts = 0;   // outputs of the last sample

    // Deflect one interior cell of the current displacement (diagnostics and tests).
    void auslenken(int zeile, int spalte, double wert)
    {
        if (zeile >= 1 && zeile <= N && spalte >= 1 && spalte <= N) u[ebene][zeile][spalte] = wert;
        schlafend = false;
    }

    // Read-outs for tests and displays.
    bool istEco() const { return eco; }
    int punkte() const { return N; }
    double energie() const { return E; }
    int ausbrueche() const { return ausbruchZahl; }
    bool schlaeft() const { return schlafend; }
    double stimmung() const { return fGlatt; }
    double aspekt() const { return C; }
    double muMax() const { return muMaxWert; }
    double mu() const { return muWert; }
    const Schlag& schlag(int i) const { return slots[i & 3]; }
    double spannungsMass() const { return kappaOffen ? kappaAusF() : kappa; }
    double reibHuelle() const { return rubHuelle; }
    // Strike point of position p (0..1) in grid units: column x, row y.
    void nennPunkt(double p, double& x, double& y) const;

private:
    void internerSchritt(double x);
    void ersterSchritt();
    void geometrieNeu();
    // The grid update of one awake step (steps 1-4): curvature, bracket, stress, update.
    void gitterSchritt();
    // The same for any size and bloom, as straight loops over the rows.
    void gitterSchrittZeilen();
    // The full grid with fresh stress, in columns of B lanes (see BlechSpalten); with
    // eben for the square plate of even rigidity only.
    template <int B, bool eben> void spaltenSchritt(double m);
    bool istQuadratEben() const { return quadratEben; }
    // The coupling strength of this step, from the stress measure of the last.
    double kopplung();
    double kopplungsZaehler() const;
    // The stress measure of the F of the last step.
    double kappaAusF() const;
    friend struct BlechSpalten;
    template <int n> void laplace();
    template <int n> void laplaceUndKlammer();
    template <int n> void spannungsfunktion(double m);
    template <int n> void linearerSchritt();
    template <int n> void nichtlinearerSchritt();
    template <int n> void flussZeile(int i, double m);
    template <int n> void kopplungsZeile(int a, double m);
    template <int n> void kopplungAltesF(double m);
    template <int n> void gitterSchrittN();
    void anschlagRegistrieren();
    void slotFuellen(int s, double q, double dx, double dy);
    void schlagKraft();
    void reibUndEingang(double x);
    double reibKraft(double rb);
    void tonAbnehmer(double& pl, double& pr);
    void schlafenLegen();
    double ziehen();

    // Size-dependent constants.
    const bool eco;
    const int N;
    const double rate, schrittVerhaeltnis, modusSkala, kNproRate, mitte, mitte2, gleitSchritt;
    const double betaSkala, dcR, reibSchritt, mittelSchritt, wanderEps;

    double ein[eingangAnzahl];

    // Grids; ring cells stay 0. Every grid is a whole number of cache lines and they follow
    // one another from seven doubles past a line, so column 1, where the interior of a row
    // starts, begins a cache line in every row: the vector loads of a row's own cells never
    // straddle two lines.
    alignas(64) double vorlauf[7];
    double u[2][G][W];
    double Lg[2][G][W];
    double F[G][W];
    double R[G][W];
    // Work grids of one step.
    double Dii[G][W], Djj[G][W], X[G][W], AI[G][W], AJ[G][W], V[G][W], RL[G][W];
    double Fv[G][W];   // F plus the row below it (four-lane column walk)
    double Gz[G][4];   // row weights of the four column modes of F
    double T[4][W];    // self-bracket projected onto the row modes
    double S[4][W];
    double K[4][4];
    // S[p][i] spread over a vector's lanes, so the column walk's projection sums take their
    // row weights straight from memory instead of broadcasting them every row.
    alignas(64) double Sbreit[G][4][8];
    int ebene = 0;

    Schlag slots[4];

    // Scalars.
    bool tabellenFertig = false;
    double shapeGlatt = 0, profileGlatt = 0;
    double C = 1, Cinv = 1, D0 = 4, muMaxWert = 0.24490982340445228, tonhoehenFaktor = 1, profilA = 0;
    int geometrieZaehler = 0;
    bool quadratEben = true;   // C = 1, R = 1: renewed with the geometry
    double fGlatt = 0, muWert = 0, msGlatt = 0;
    double E = 0, kappa = 0;
    bool kappaOffen = false;   // kappa not yet taken from the last step's F
    double kappaSchrankeWert = 0;   // a bound of it from the row weights (column walk)
    double modusLambda[4] = {};   // second difference of each column mode over the mode
    double ePot = 0;   // curvature half of the energy of the step under way
    int ausbruchZahl = 0;
    double dcXl = 0, dcYl = 0, dcXr = 0, dcYr = 0;
    int leerlauf = 0;
    bool schlafend = false;
    double schrittPos = 0;
    double sigma = 0, beta = 0, kd1 = 0, kd2 = 0, kd3 = 0, kd4 = 0;
    // Decay, tone, mute, profile, tuning and mu the damping coefficients were made from;
    // compared bit for bit, so that they are renewed only when one of them moves.
    double koeffStand[6];
    double stepL = 0, stepR = 0;
    double volZuletzt = 1e300, volGain = 1;

    // Excitation state.
    int naechsterSlot = 0;
    double letzterZaehler = 0;
    bool halten = false;
    double rollZaehl = 0, rollFaktor = 0, hand = 0;
    double rauschen = 0;
    double rubHuelle = 0, rubPegel = 0, z1 = 0, z2 = 0, rauschMittel = 0;
    double wanderC = 0, wanderS = 0;
    double punktX = 0, punktY = 0;

    // Values derived from one input each, renewed only when that input changes.
    struct Abnehmer
    {
        int i = 1, j = 1;
        double fx = 0, fy = 0;
        double gx = 1, gy = 1;   // 1 - fx, 1 - fy
        int zelle = 0;   // offset of cell (i, j) in a grid
    };
    Abnehmer abnehmer[2];
    double breiteZuletzt = -1e300;
    double rollZuletzt = -1e300, rollIntervall = 0;
    double staerkeZuletzt = -1e300, staerkeGewicht = 0;
    double stimmungZuletzt = -1e300, stimmungsGewicht = 0;
    struct Einspeisung   // where rub and input enter: cell and spreading weights of a point
    {
        double px = -1, py = -1;
        int fx = 2, fy = 2;
        int zelle = W + 1;   // offset of cell (fy - 1, fx - 1) in a grid
        double wx[4] = {}, wy[4] = {};   // wx already divided by 16
    };
    Einspeisung einspeisung;

    // Eco resampling.
    double einHist[3] = {0, 0, 0};
    double lpZ1 = 0, lpZ2 = 0;
    double ausHistL[4] = {0, 0, 0, 0}, ausHistR[4] = {0, 0, 0, 0};
};

// The two models of an engine; only one runs, the other keeps its state untouched.
struct BlechPaar
{
    BlechPaar() : voll(false), spar(true) {}
    void setze(BlechEingang e, double wert)
    {
        voll.setze(e, wert);
        spar.setze(e, wert);
    }
    BlechModell& aktiv() { return ecoAktiv ? spar : voll; }
    void zaehlerNeu(double wert)
    {
        voll.zaehlerNeu(wert);
        spar.zaehlerNeu(wert);
    }

    BlechModell voll;
    BlechModell spar;
    bool ecoAktiv = false;
};

} // namespace vyxquib
