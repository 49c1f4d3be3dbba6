#pragma once
// The windowed table reads of all sounding oscillators of one sub-sample, queued first and
// then taken four at a time as vector lanes (GlimmetLesungVektor.h), so every lane does work
// instead of four lanes of one voice waiting for each other.
#include "GlimmetTabellen.h"

namespace glimmet
{

// Twelve voices × four oscillators × two channels × two tables.
constexpr int lesungenMax = 12 * 4 * 2 * 2;

class GlimmetLesungen
{
public:
    // Forgets the queued reads.
    void leeren() { anzahl = 0; }
    // Queues t.fensterLesen(x, c) with kehr = 1 / c²; returns the read's number, whose
    // value wert(number) holds after lesen(). The tables of one queue lie within 4 GB of
    // each other (in one object or all static): a read finds its table by a 32-bit offset.
    int neu(const IntegralTabelle& t, double x0, double c0, double kehr0)
    {
        const int i = anzahl++;
        tabelle[i] = reinterpret_cast<const char*>(t.paket);
        p2[i] = t.P2;
        x[i] = x0;
        c[i] = c0;
        kehr[i] = kehr0;
        return i;
    }
    // Takes all queued reads. imZyklus reads as the voices do, for phases (window edges
    // included) in -1 <= x < 2, never -0.0.
    void lesen(bool imZyklus = false);
    double wert(int i) const { return werte[i]; }

private:
    static constexpr int breite = 4;
    static constexpr int platz = lesungenMax + breite;
    int anzahl = 0;
    const char* tabelle[platz] = {};
    alignas(64) double x[platz] = {}, c[platz] = {}, kehr[platz] = {}, p2[platz] = {}, werte[platz] = {};
};

} // namespace glimmet
