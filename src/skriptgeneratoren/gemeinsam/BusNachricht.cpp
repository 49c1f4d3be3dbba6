/*
 * Splits text into pieces, turns message words into script values, and holds waiting messages in
 * one locked list that senders append to and the worker empties with a single swap.
 */
#include "BusNachricht.h"


#include "modul/TextZahl.h"

namespace vyxvst
{

JsWert wortAlsJsWert(const std::string& w)
{
    double x = 0.0;
    if (!w.empty() && w.find_first_of(" \t\r\n") == std::string::npos && vyxquib::zahlLesen(w, x))
        return JsWert(x);
    return JsWert(w);
}

std::vector<JsWert> worteAlsJsWerte(const BusNachricht& n, std::size_t ab)
{
    std::vector<JsWert> v;
    // The comparison comes first because sizes are unsigned: with 1 word and ab 2 the bare
    // difference would wrap to a huge reservation.
    v.reserve(n.size() > ab ? n.size() - ab : 0);
    for (std::size_t i = ab; i < n.size(); ++i)
        v.push_back(wortAlsJsWert(n[i]));
    return v;
}

std::vector<std::string> teileText(const std::string& text, char trenner)
{
    std::vector<std::string> teile;
    std::size_t a = 0;
    for (;;)
    {
        const std::size_t e = text.find(trenner, a);
        teile.push_back(text.substr(a, e == std::string::npos ? std::string::npos : e - a));
        if (e == std::string::npos)
            return teile;
        // May equal the text's length, where substr still yields an empty piece: "x;" split at ';'
        // gives "x" and "".
        a = e + 1;
    }
}

bool BusSchlange::anhaengen(BusNachricht n)
{
    std::lock_guard<std::mutex> l(sperre);
    if (liste.size() >= grenze)
        return false;
    liste.push_back(std::move(n));
    return true;
}

void BusSchlange::anhaengenOhneGrenze(BusNachricht n)
{
    std::lock_guard<std::mutex> l(sperre);
    liste.push_back(std::move(n));
}

std::vector<BusNachricht> BusSchlange::nehmen()
{
    std::vector<BusNachricht> aus;
    std::lock_guard<std::mutex> l(sperre);
    aus.swap(liste);
    return aus;
}

std::size_t BusSchlange::wartend()
{
    std::lock_guard<std::mutex> l(sperre);
    return liste.size();
}

} // namespace vyxvst
