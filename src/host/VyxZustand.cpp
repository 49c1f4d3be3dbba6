// VyxProcessor: the module's state chunk and its slot description for the host page.
#include "VyxProcessor.h"

#include <algorithm>
#include <bit>
#include "BinaerLeser.h"
#include "VyxProzessorIntern.h"
#include "modul/JsonText.h"

namespace vyxvst
{
using namespace vyxintern;

namespace
{
constexpr int32_t tagVyxv = vierZeichen("VYXV");
constexpr int32_t tagUigr = vierZeichen("UIGR");

void rohTextSchreiben(juce::MemoryOutputStream& out, const std::string& s)
{
    const size_t ende = s.find('\0');
    const size_t laenge = ende == std::string::npos ? s.size() : ende;
    out.write(s.data(), laenge);
    out.writeByte(0);
}
} // namespace

void VyxProcessor::getStateInformation(juce::MemoryBlock& ziel)
{
    juce::MemoryOutputStream out(ziel, true);
    out.writeInt(tagVyxv);
    out.writeInt(1);
    rohTextSchreiben(out, info.kennung);
    out.writeInt(programm.load());
    int zahl = 0;
    for (auto* p : parameter)
        zahl += p != nullptr ? 1 : 0;
    out.writeInt(zahl);
    for (int i = 0; i < n; ++i)
        if (auto* p = parameter[(size_t) i])
        {
            rohTextSchreiben(out, p->getParameterID().toStdString());
            out.writeInt(std::bit_cast<int32_t>(p->wertLesen()));
        }
    const bool leiter = folgenParam != nullptr;
    out.writeInt(leiter ? 1 : 0);
    if (leiter)
    {
        out.writeInt(folgenParam->get() ? 1 : 0);
        out.writeInt(std::clamp(grundtonParam->getIndex(), 0, 11));
    }
    rohTextSchreiben(out, kern->zustand());
    if (leiter)
        out.writeInt(std::clamp(kanalParam->getIndex(), 0, 3));
    out.writeInt(tagUigr);
    out.writeInt(uiGroesse.load());
}

void VyxProcessor::setStateInformation(const void* daten, int groesse)
{
    if (daten == nullptr || groesse <= 15)
        return;
    BinaerLeser in(daten, groesse);
    if (in.int32() != tagVyxv || in.int32() != 1)
        return;
    if (in.text() != info.kennung)
        return;
    frisch.store(false);
    zustandFrisch.store(true);
    const int p = in.int32();
    programm.store(std::clamp(p, 0, std::max(kern->presetZahl() - 1, 0)));
    const int64_t zahl = in.int32();
    for (int64_t e = 0; e < zahl && !in.erschoepft(); ++e)
    {
        const std::string id = in.text();
        if (in.uebrig() < 4)
            break;
        const float wert = std::bit_cast<float>(in.int32());
        for (int i = 0; i < n; ++i)
        {
            auto* par = parameter[(size_t) i];
            if (par != nullptr && par->getParameterID().toStdString() == id)
            {
                par->setzeWert(wert);
                kern->parameterGeladen(i, par->wertLesen());
                break;
            }
        }
    }
    const bool leiter = folgenParam != nullptr;
    if (in.erschoepft())
        return;
    const int hatFolgen = in.int32();
    if (hatFolgen == 1 && leiter && !in.erschoepft())
    {
        const int folgen = in.int32();
        const int grund = in.int32();
        *folgenParam = folgen != 0;
        *grundtonParam = std::clamp(grund, 0, 11);
    }
    if (!in.erschoepft())
        kern->ladeZustand(in.text());
    if (leiter && !in.erschoepft())
        *kanalParam = std::clamp(in.int32(), 0, 3);
    if (in.uebrig() >= 8 && in.int32() == tagUigr)
        uiGroesse.store(std::clamp(in.int32(), 50, 200));
}

std::string VyxProcessor::slotJson(int uid, bool namen) const
{
    std::string s = "{\"uid\":";
    s += std::to_string(uid);
    s += ",\"name\":";
    vyxquib::json::text(s, info.anzeigeName);
    s += ",\"inst\":";
    s += (info.istInstrument && !kern->istNotengeber()) ? "1" : "0";
    s += ",\"p\":[";
    bool erstes = true;
    for (int i = 0; i < n; ++i)
    {
        auto* p = parameter[(size_t) i];
        if (p == nullptr)
            continue;
        if (!erstes)
            s += ',';
        erstes = false;
        s += '[';
        s += std::to_string(i);
        s += ',';
        vyxquib::json::text(s, (namen ? p->getName(64) : p->getParameterID()).toStdString());
        s += ',';
        zahlAnhaengen(s, p->getValue(), 6);
        s += ']';
    }
    s += "]}";
    return s;
}
} // namespace vyxvst
