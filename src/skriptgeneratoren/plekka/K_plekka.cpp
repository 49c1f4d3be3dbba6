/*
 * Adapts the host's kernel calls to a PlekkaMotor, which turns transport, scale, chords and pages'
 * commands into note events; the kernel's own audio output is silence. The scale is kept here as
 * well as passed on, because a chord sent as scale steps is converted to notes before the engine
 * sees it. Such a chord is converted once, with the scale known at that moment, so the scale has
 * to arrive first. The string hub is shared with the engine and told when the kernel goes away.
 */
#include "K_plekka.h"

#include <algorithm>
#include <cmath>

#include "modul/JsonText.h"

namespace vyxvst
{

K_plekka::K_plekka(std::shared_ptr<vyxplekka::HubSeite> h) : hub(std::move(h))
{
    // Set here as well as in setzeRate, so the delay already matches the engine's lead before the
    // host's first rate call.
    motor.setzeVerzug(motor.vorlauf());
    // The forwarders read the host's members at call time: the host sets them after this.
    motor.anschliessen(
        hub,
        [this](int uid, int index, double wert, int versatz) {
            if (setzeFremdParameter) setzeFremdParameter(uid, index, wert, versatz);
        },
        [this](char* ziel, int kapazitaet) -> int {
            if (folgeModuleLesen) return folgeModuleLesen(ziel, kapazitaet);
            // Without a host function the answer is an empty JSON list: two bytes, no terminator,
            // or -1 if they do not fit.
            if (kapazitaet < 2) return -1;
            ziel[0] = '[';
            ziel[1] = ']';
            return 2;
        });
}

K_plekka::~K_plekka()
{
    // No sequencer feeds the string instrument any more.
    if (hub) hub->setzeVerbunden(false);
}

void K_plekka::rechne(float* l, float* r, int n)
{
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
}

const float* K_plekka::presetWerte(int i, int* anzahl)
{
    if (anzahl) *anzahl = vyxplekka::paramZahl;
    return vyxplekka::programm(i).werte;
}

void K_plekka::transport(bool laeuft, double bpm, double ppq, double viertelProTakt)
{
    motor.transport(laeuft, bpm, ppq, viertelProTakt);
}

void K_plekka::setzeSkala(int g, const float* cent, int anzahl, float periode, double a4)
{
    grundtonNote = g;
    periodeCent = periode;
    // No scale gives 0 steps, which makes setzeAkkord pass chord bytes through unconverted and
    // keeps its division by stufenZahl from meeting zero.
    stufenZahl = (cent != nullptr && anzahl > 0) ? std::min(anzahl, busStufenMax) : 0;
    for (int s = 0; s < stufenZahl; ++s) stufenCent[(size_t) s] = std::isfinite(cent[s]) ? cent[s] : 0.0f;
    motor.setzeSkala(g, cent, anzahl, periode, a4);
}

void K_plekka::setzeAkkord(const uint8_t* noten, int anzahl, int oktave)
{
    if (stufenAkkord && noten != nullptr && anzahl > 0 && stufenZahl > 0)
    {
        // Chord bytes as the root note plus a scale step: the step's note in this scale.
        uint8_t umgesetzt[8];
        const int n = std::min(anzahl, 8);
        const double P = (std::isfinite(periodeCent) && periodeCent > 10.0f) ? periodeCent : 1200.0;
        for (int i = 0; i < n; ++i)
        {
            // Bytes below the root count as step 0, so the index into stufenCent never goes
            // negative.
            const int s = std::max(0, (int) noten[i] - grundtonNote);
            // Steps past the end of the scale wrap into higher periods. With root 60, seven steps
            // and period 1200, byte 69 is step 9: index 2, one period up. If step 2 lies at 400
            // cents, that is 1600 cents, so note 76.
            const double cent = stufenCent[(size_t) (s % stufenZahl)] + (double) (s / stufenZahl) * P;
            umgesetzt[i] = (uint8_t) std::clamp(grundtonNote + (int) std::lround(cent / 100.0), 0, 127);
        }
        motor.setzeAkkord(umgesetzt, n, oktave);
        return;
    }
    motor.setzeAkkord(noten, anzahl, oktave);
}

int K_plekka::noten(KernEreignis* ziel, int max, int64 position, int anzahl, bool)
{
    return motor.renderEreignisse(ziel, max, position, anzahl);
}

const char* K_plekka::presetKategorie(int i)
{
    return (i < 0 || i >= vyxplekka::presetZahl) ? "" : vyxplekka::programm(i).kategorie;
}

const char* const* K_plekka::paramAuswahl(int i)
{
    if (i < 0 || i >= vyxplekka::paramZahl) return nullptr;
    return vyxplekka::paramZeile(i).auswahl;
}

// Returns bare JSON members without enclosing braces, for insertion into an object.
std::string K_plekka::seitenZusatz()
{
    // The gesture names and the progressions' chords, for the page's pattern lane.
    namespace json = vyxquib::json;
    std::string s = "\"gesten\":[";
    for (int a = 0; a <= 14; ++a)
    {
        if (a) s += ',';
        json::text(s, vyxplekka::anschlagsName(a));
    }
    s += "],\"progressionen\":[";
    for (int r = 0; r < vyxplekka::progressionZahl; ++r)
    {
        if (r) s += ',';
        s += '[';
        for (int b = 0; b < 4; ++b)
        {
            const auto a = vyxplekka::progressionsAkkord(r, b);
            if (b) s += ',';
            json::text(s, std::string(vyxplekka::notenName(a.halbtoene)) + vyxplekka::typSuffix(a.typ));
        }
        s += ']';
    }
    s += ']';
    return s;
}

std::unique_ptr<Kern> plekkaKernErzeugen(std::shared_ptr<vyxplekka::HubSeite> hub)
{
    return std::make_unique<K_plekka>(std::move(hub));
}

} // namespace vyxvst
