/*
 * Stateless helpers for the motors: aufgabenLaufen drives a script context and moves the caller's
 * position, the rest turn text into values or read the clock.
 */
#include "MotorHilfen.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "JsSeqMotor.h"
#include "modul/TextZahl.h"

namespace vyxvst
{

void aufgabenLaufen(JsKontext& kontext, double zielMs, int64_t& stand)
{
    // A negative due time ends the loop before the comparison, so -1 never counts as a repeat.
    double zuletzt = -1.0;
    for (int runde = 0; runde < JsKontext::maxLaufRunden; ++runde)
    {
        const double t = kontext.naechste();
        if (t < 0.0 || t > zielMs || t == zuletzt)
            break;
        zuletzt = t;
        // Position and __now move before the task runs, so whatever it sends is stamped with its
        // own time: 2.5 ms gives 120 samples. max keeps an overdue task from moving the position
        // back.
        stand = std::max(stand, JsSeqMotor::samplesAus(t));
        kontext.setzeZahl("__now", t);
        kontext.lauf(t);
    }
}

std::vector<JsWert> nachrichtWerte(const std::string& name, const std::vector<std::string>& argumente)
{
    std::vector<JsWert> werte;
    const size_t zahl = std::min(argumente.size(), JsKontext::maxArgumente);
    werte.reserve(zahl);
    for (size_t i = 0; i < zahl; ++i)
    {
        const std::string& w = argumente[i];
        double x = 0.0;
        const bool istZahl = !(name == "fronwy" && i == 0) && !w.empty() && w.front() != ' ' && w.back() != ' '
                             && vyxquib::zahlLesen(w, x);
        werte.push_back(istZahl ? JsWert(x) : JsWert(w));
    }
    return werte;
}

bool programmStandLesen(const std::string& text, int& nummer, std::string& eigenerName)
{
    const size_t tab = text.find('\t');
    // Eleven characters hold the longest 32-bit number, -2147483648.
    if (tab == std::string::npos || tab == 0 || tab > 11)
        return false;
    int n = 0;
    const auto [ende, fehler] = std::from_chars(text.data(), text.data() + tab, n);
    // The number must end exactly at the tab; on failure the caller's values stay untouched.
    if (fehler != std::errc() || ende != text.data() + tab)
        return false;
    nummer = n < 0 ? -1 : n;
    eigenerName = text.substr(tab + 1);
    return true;
}

int64_t motorUhrNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace vyxvst
