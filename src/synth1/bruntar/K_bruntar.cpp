#include "K_bruntar.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace vyxvst
{
namespace
{
// Program rows as the host applies them: the preset's sixteen values, Eco left alone
// (NaN), and Damp, Snap, Drive and Cabinet at 0, exactly what the engine does when it
// loads the program, so the host parameters show what sounds.
struct ProgrammTabelle
{
    float werte[vyxquib::bruntarPresetZahl][vyxquib::bruntarParamZahl];
    ProgrammTabelle()
    {
        for (int r = 0; r < vyxquib::bruntarPresetZahl; ++r)
        {
            const auto& p = vyxquib::bruntarPresets[r];
            for (int i = 0; i < vyxquib::bruntarParamZahl; ++i) werte[r][i] = 0.0f;
            for (int i = 0; i < p.anzahl && i < vyxquib::bruntarPresetWerte; ++i) werte[r][i] = p.werte[i];
            werte[r][16] = std::numeric_limits<float>::quiet_NaN();
        }
    }
};
const ProgrammTabelle& programme()
{
    static const ProgrammTabelle t;
    return t;
}
} // namespace

std::shared_ptr<PlekkaHubZugang>& plekkaHubSlot()
{
    thread_local std::shared_ptr<PlekkaHubZugang> slot;
    return slot;
}

K_bruntar::K_bruntar(std::unique_ptr<vyxquib::BruntarInstrument> engine, std::shared_ptr<PlekkaHubZugang> hubZugang)
    : KernInstrumentT(std::move(engine)), hub(std::move(hubZugang))
{
    programme();   // build the program rows here, on the message thread
    if (auto* link = dynamic_cast<vyxquib::BruntarPlekkaLink*>(dsp.get())) link->setzeAnschlagQuelle(&K_bruntar::anschlagHolen, this);
}

bool K_bruntar::anschlagHolen(void* kontext, int taste, vyxquib::AnschlagDaten* aus)
{
    auto* k = static_cast<K_bruntar*>(kontext);
    if (!k || !k->hub || !aus || !k->hub->verbunden()) return false;
    return k->hub->anschlagHolen(taste, aus);
}

void K_bruntar::linkAktualisieren()
{
    auto* link = dynamic_cast<vyxquib::BruntarPlekkaLink*>(dsp.get());
    if (!link) return;
    if (hub && hub->verbunden())
    {
        const uint64_t q = hub->quelle();
        const bool neu = q != letzteQuelle;
        letzteQuelle = q;
        link->linkZustand(true, hub->gitarrenTon(), hub->drive(), hub->straffheit(), neu);
    }
    else
    {
        link->linkZustand(false, 0, 0.0f, 0.0f, false);
    }
}

void K_bruntar::rechne(float* links, float* rechts, int anzahl)
{
    linkAktualisieren();
    dsp->rechne(links, rechts, anzahl);
}

void K_bruntar::ereignis(const NotenEreignis& e)
{
    linkAktualisieren();
    dsp->ereignis(e, 0);
}

bool K_bruntar::istGanzzahlig(int index)
{
    const ParamInfo* p = dsp->paramInfo(index);
    if (!p || !p->id || index < 0 || index >= dsp->paramAnzahl()) return false;
    static const char* const ganz[] = {"g_eco", "eco", "voices", "body", "exc", "cab"};
    for (const char* id : ganz)
        if (std::strcmp(p->id, id) == 0) return true;
    return false;
}

const float* K_bruntar::presetWerte(int index, int* anzahl)
{
    if (index < 0 || index >= vyxquib::bruntarPresetZahl)
    {
        if (anzahl) *anzahl = 0;
        return nullptr;
    }
    if (anzahl) *anzahl = vyxquib::bruntarParamZahl;
    return programme().werte[index];
}

void K_bruntar::presetGewaehlt(int index)
{
    // Message thread: the engine only records the row; its audio thread applies it.
    dsp->presetLaden(index);
}

std::unique_ptr<Kern> bruntarKernErzeugen()
{
    return bruntarKernErzeugen(plekkaHubSlot());
}

std::unique_ptr<Kern> bruntarKernErzeugen(std::shared_ptr<PlekkaHubZugang> hub)
{
    return std::make_unique<K_bruntar>(vyxquib::bruntarErzeugen(), std::move(hub));
}

} // namespace vyxvst
