// VyxProcessor: the module's state chunk and its slot description for the host page.
#include "VyxProcessor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>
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

// Writes the text only up to its first NUL, then one terminating NUL. An embedded NUL would
// otherwise end the text early for the reader and shift every field after it. An empty text still
// takes one byte.
void rohTextSchreiben(juce::MemoryOutputStream& out, const std::string& s)
{
    const size_t ende = s.find('\0');
    const size_t laenge = ende == std::string::npos ? s.size() : ende;
    out.write(s.data(), laenge);
    out.writeByte(0);
}
} // namespace

// Appends the chunk to what ziel already holds. The order is the format: tag, version 1, module
// id, program, counted parameters, the follow flag with its two fields, the kernel's text, then
// channel and editor size. setStateInformation reads by position, so both must change together.
void VyxProcessor::getStateInformation(juce::MemoryBlock& ziel)
{
    juce::MemoryOutputStream out(ziel, true);
    out.writeInt(tagVyxv);
    out.writeInt(1);
    rohTextSchreiben(out, info.kennung);
    out.writeInt(programm.load());
    // The count precedes the entries, so null rows are left out of it just as the writing loop
    // skips them.
    int zahl = 0;
    for (auto* p : parameter)
        zahl += p != nullptr ? 1 : 0;
    out.writeInt(zahl);
    for (int i = 0; i < n; ++i)
        if (auto* p = parameter[(size_t) i])
        {
            rohTextSchreiben(out, p->getParameterID().toStdString());
            // The float's bit pattern is stored, so the value comes back exactly, without rounding
            // through text.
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
    // The channel sits behind the kernel's text and not beside the other two leader fields; the
    // reader accepts a chunk that ends before it.
    if (leiter)
        out.writeInt(std::clamp(kanalParam->getIndex(), 0, 3));
    out.writeInt(tagUigr);
    out.writeInt(uiGroesse.load());
}

void VyxProcessor::setStateInformation(const void* daten, int groesse)
{
    // Tag, version, an empty id's NUL, program and count alone take 17 bytes, so 15 or fewer
    // cannot hold a chunk.
    if (daten == nullptr || groesse <= 15)
        return;
    // The whole chunk is read and checked before anything changes: a chunk cut short is
    // refused as a whole rather than applied up to the cut.
    BinaerLeser in(daten, groesse);
    if (in.int32() != tagVyxv || in.int32() != 1)
        return;
    std::string kennung;
    if (!in.ganzerText(kennung) || kennung != info.kennung)
        return;
    int32_t p = 0, zahl = 0;
    if (!in.ganzesInt32(p) || !in.ganzesInt32(zahl) || zahl < 0)
        return;
    struct Eintrag
    {
        int index;
        float wert;
    };
    std::vector<Eintrag> werte;
    // The reservation is bounded by the kernel's own parameter count: a chunk claiming two billion
    // entries reserves n places and then fails at the first entry it cannot supply.
    werte.reserve((size_t) std::min<int64_t>(zahl, n));
    for (int32_t e = 0; e < zahl; ++e)
    {
        std::string id;
        int32_t bits = 0;
        if (!in.ganzerText(id) || !in.ganzesInt32(bits))
            return;
        const float wert = std::bit_cast<float>(bits);
        // A value that is no number carries nothing: the parameter keeps the one it has.
        if (!std::isfinite(wert))
            continue;
        // Parameters are matched by id, not position, so a different order still loads. An unknown
        // id is dropped after its bytes are consumed; of a repeated id the later value wins, as
        // entries are applied in order.
        for (int i = 0; i < n; ++i)
            if (auto* par = parameter[(size_t) i]; par != nullptr && par->getParameterID().toStdString() == id)
            {
                werte.push_back({i, wert});
                break;
            }
    }
    int32_t hatFolgen = 0, folgen = 0, grund = 0, kanal = 0, tag = 0, ui = 0;
    if (!in.ganzesInt32(hatFolgen))
        return;
    // The chunk's own flag says which fields follow, whatever this build's kernel has.
    if (hatFolgen == 1 && (!in.ganzesInt32(folgen) || !in.ganzesInt32(grund)))
        return;
    std::string text;
    if (!in.ganzerText(text))
        return;
    // Hand-made chunks end after the kernel's text or after the channel; a field begun and
    // not finished is a cut.
    bool mitKanal = false, mitGroesse = false;
    if (hatFolgen == 1 && !in.erschoepft())
    {
        if (!in.ganzesInt32(kanal))
            return;
        mitKanal = true;
    }
    // A different tag ends the reading without refusing the chunk, and the editor size stays as it
    // is. One to three leftover bytes cannot form a tag and count as a cut.
    if (!in.erschoepft())
    {
        if (!in.ganzesInt32(tag) || (tag == tagUigr && !in.ganzesInt32(ui)))
            return;
        mitGroesse = tag == tagUigr;
    }

    // Nothing below returns early, so the checked chunk is applied whole. The program is only
    // stored, without calling setCurrentProgram: with 5 presets a saved 7 becomes 4, with none it
    // becomes 0.
    frisch.store(false);
    zustandFrisch.store(true);
    programm.store(std::clamp(p, 0, std::max(kern->presetZahl() - 1, 0)));
    for (const auto& e : werte)
    {
        auto* par = parameter[(size_t) e.index];
        par->setzeWert(e.wert);
        // The kernel gets the value read back from the parameter, not the raw one from the chunk,
        // so both hold the same.
        kern->parameterGeladen(e.index, par->wertLesen());
    }
    const bool leiter = folgenParam != nullptr;
    if (hatFolgen == 1 && leiter)
    {
        *folgenParam = folgen != 0;
        *grundtonParam = std::clamp(grund, 0, 11);
    }
    kern->ladeZustand(text);
    if (mitKanal && leiter)
        *kanalParam = std::clamp(kanal, 0, 3);
    if (mitGroesse)
        uiGroesse.store(std::clamp(ui, 50, 200));
}

// Each entry of "p" is [row, id or name, normalised value]. The row is the kernel's index, not the
// place in the list: with row 1 null, the entries carry 0 and 2.
std::string VyxProcessor::slotJson(int uid, bool namen) const
{
    std::string s = "{\"uid\":";
    s += std::to_string(uid);
    s += ",\"name\":";
    vyxquib::json::text(s, info.anzeigeName);
    s += ",\"inst\":";
    s += (info.istInstrument && !kern->istNotengeber()) ? "1" : "0";
    s += ",\"p\":[";
    // Tracks the comma separately from i, because row 0 itself may be null and skipped.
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
