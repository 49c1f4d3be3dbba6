/*
 * Owns the chain of modules and connects it to the host: editing the list, mapping a fixed set of
 * host parameters onto whatever modules are present, and saving and restoring the whole. The list
 * is guarded by the recursive mutex sperre, which the audio block also holds, so modules are made
 * and destroyed outside it. Writes that find the mutex taken are parked in the slot parameters or
 * in a queue and applied by the next holder that drains them. A module is known by its position,
 * which changes, its block, which ties it to host parameters, and its uid.
 */
#include "OmnarelProcessor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include "BinaerLeser.h"
#include "HubFach.h"
#include "KettenGlied.h"
#include "ModulBeschreibung.h"
#include "VyxProcessor.h"
#include "modul/JsonText.h"

namespace vyxvst
{
namespace
{
// Tags of the saved state: the first opens the chunk, the other three open the optional sections
// after the module records, in this order.
constexpr int32_t tagVomn = vierZeichen("VOMN");
constexpr int32_t tagAktv = vierZeichen("AKTV");
constexpr int32_t tagBlks = vierZeichen("BLKS");
constexpr int32_t tagAuss = vierZeichen("AUSS");

// Shared by all instances in the process. Counting starts at 1, which leaves 0 for modulUid to
// return when there is no such module.
std::atomic<int> uidZaehler{0};

// The place of a kind in an ordered chain: MIDI devices, then instruments, then effects.
int rang(ModulArt a)
{
    switch (a)
    {
        case ModulArt::midiGeraet: return 0;
        case ModulArt::instrument: return 1;
        default: return 2;
    }
}

// Counts the pairs standing in the wrong order; equal ranks do not count. {0, 2, 1, 1} gives 2, as
// the 2 stands before both ones.
int inversionen(const std::vector<int>& r)
{
    int z = 0;
    for (size_t i = 0; i < r.size(); ++i)
        for (size_t j = i + 1; j < r.size(); ++j)
            if (r[j] < r[i])
                ++z;
    return z;
}

juce::AudioProcessorListener::ChangeDetails nurParameterInfo()
{
    return juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged(true);
}
} // namespace

juce::AudioProcessor::BusesProperties OmnarelProcessor::hostBusse(bool istInstrument)
{
    BusesProperties b;
    if (!istInstrument)
        b = b.withInput("Input", juce::AudioChannelSet::stereo(), true);
    return b.withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

// A function-local static exists from its first use, so a factory can be set during static
// initialisation. It is empty until then, and hasEditor reports false.
std::function<juce::AudioProcessorEditor*(OmnarelProcessor&)>& OmnarelProcessor::editorFabrik()
{
    static std::function<juce::AudioProcessorEditor*(OmnarelProcessor&)> f;
    return f;
}

// Creates the full set of host parameters once; modules come and go behind them. addParameter
// passes ownership to the base class, so slotParameter holds plain pointers. The order of creation
// is the host index that slotParameterFuer computes, so both must change together.
OmnarelProcessor::OmnarelProcessor(bool instrument)
    : juce::AudioProcessor(hostBusse(instrument)),
      istInstrument(instrument),
      schlagHub(std::make_shared<SchlagHub>()),
      plekkaHub(std::make_shared<PlekkaHub>()),
      lebt(std::make_shared<std::atomic<bool>>(true)),
      wache(std::make_shared<std::shared_mutex>())
{
    slotParameter.reserve(blockZahl * modulSlots);
    for (int b = 0; b < blockZahl; ++b)
        for (int i = 0; i < slotZahl; ++i)
        {
            auto* p = new SlotParam(*this, b, i, 0);
            slotParameter.push_back(p);
            addParameter(p);
        }
    // The extra slots come after the main slots of all blocks, so the main indexes do not depend
    // on extraZahl.
    for (int b = 0; b < blockZahl; ++b)
        for (int i = 0; i < extraZahl; ++i)
        {
            auto* p = new SlotParam(*this, b, i, slotZahl);
            slotParameter.push_back(p);
            addParameter(p);
        }
}

OmnarelProcessor::~OmnarelProcessor()
{
    // The order matters: once the flag is down, new kernel callbacks turn back, and taking wache
    // exclusively then waits for those already inside.
    lebt->store(false);
    {
        std::unique_lock<std::shared_mutex> warten(*wache);
    }
    // Cleared before the modules go, so their teardown cannot call back into an owner that is
    // closing.
    vorAbbau = nullptr;
    beiAenderung = nullptr;
    std::vector<std::unique_ptr<Modul>> alt;
    {
        std::lock_guard<std::recursive_mutex> l(sperre);
        alt.swap(module);
    }
    // Destroyed after sperre is released, so no module destructor runs under the mutex.
    for (auto& m : alt)
        m.reset();
}

bool OmnarelProcessor::hasEditor() const { return static_cast<bool>(editorFabrik()); }

juce::AudioProcessorEditor* OmnarelProcessor::createEditor()
{
    if (auto& f = editorFabrik())
        return f(*this);
    return nullptr;
}

// Output must be stereo. An instrument takes no main input, an effect needs a stereo one.
bool OmnarelProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;
    if (istInstrument)
        return layouts.getMainInputChannelSet().size() == 0;
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo();
}

void OmnarelProcessor::melde(const std::string& roh)
{
    // Ids in these texts may come from a state chunk: keep only plain printable ASCII,
    // since the framework's UTF-8 conversion is not safe on malformed input.
    std::string text;
    text.reserve(roh.size());
    // Works byte by byte, so a two-byte UTF-8 letter becomes two question marks.
    for (unsigned char c : roh)
        text += (c >= 0x20 && c < 0x7F) ? (char) c : '?';
    {
        // A mutex of its own, so reading the last message never waits for the chain.
        std::lock_guard<std::mutex> l(meldungSperre);
        meldung = text;
    }
    juce::Logger::writeToLog(juce::String(text.c_str()));
}

std::string OmnarelProcessor::letzteMeldung() const
{
    std::lock_guard<std::mutex> l(meldungSperre);
    return meldung;
}

// ---- slot list ------------------------------------------------------------------------

void OmnarelProcessor::positionenNummerieren()
{
    // Must run under sperre after each change of order: fremdeSammeln compares these positions to
    // decide whether a module has already run in the block.
    for (size_t i = 0; i < module.size(); ++i)
        module[i]->position.store((int) i);
    kettenBildErneuern();
}

// Builds a full and a short JSON entry for each module and publishes them, so that
// folgendeModuleLesen can answer without taking sperre.
void OmnarelProcessor::kettenBildErneuern()
{
    std::vector<KettenBild::Eintrag> kette;
    for (auto& m : module)
    {
        KettenBild::Eintrag e;
        e.uid = m->uid;
        const std::string name = m->vyx != nullptr ? m->vyx->slotJson(m->uid, true) : std::string();
        e.kurz = "{\"uid\":" + std::to_string(m->uid) + ",\"name\":";
        vyxquib::json::text(e.kurz, m->def->anzeigeName);
        // The instrument flag is taken over from the module's own JSON by text search; a module
        // without such JSON gets 0.
        e.kurz += std::string(",\"inst\":") + (name.find("\"inst\":1") != std::string::npos ? "1" : "0") + ",\"p\":[]}";
        // A module that is not a VyxProcessor has no longer form, so both entries are the same.
        e.json = name.empty() ? e.kurz : name;
        kette.push_back(std::move(e));
    }
    kettenBild.veroeffentlichen(kette);
}

int OmnarelProcessor::folgendeModuleLesen(int uid, char* ziel, int kapazitaet) const
{
    return kettenBild.folgende(uid, ziel, kapazitaet);
}

// The modules run in series, so their delays add up: 64, 0 and 128 samples give 192. Switched-off
// modules count too, so toggling one does not change the latency reported to the host.
void OmnarelProcessor::latenzNeuBerechnen()
{
    int summe = 0;
    for (auto& m : module)
        summe += m->latenz;
    setLatencySamples(summe);
}

// Only effects get input channels. The latency is read after prepareToPlay, where a processor may
// set it; the caller still has to call latenzNeuBerechnen.
void OmnarelProcessor::bereiteModulVor(Modul& m)
{
    auto& p = *m.prozessor;
    p.setPlayConfigDetails(m.def->art == ModulArt::effekt ? 2 : 0, 2, abtastRate, blockGroesse);
    p.setNonRealtime(isNonRealtime());
    p.prepareToPlay(abtastRate, blockGroesse);
    m.latenz = p.getLatencySamples();
}

// Finds the module by its block, not by its place in the chain. The caller holds sperre and may
// use the pointer only that long; null means the block is free.
Modul* OmnarelProcessor::modulMitBlock(int block)
{
    for (auto& m : module)
        if (m->block.load() == block)
            return m.get();
    return nullptr;
}

Modul* OmnarelProcessor::modulMitUid(int uid)
{
    for (auto& m : module)
        if (m->uid == uid)
            return m.get();
    return nullptr;
}

SlotParam* OmnarelProcessor::slotParameterAn(int hostIndex) const
{
    return (hostIndex >= 0 && hostIndex < (int) slotParameter.size()) ? slotParameter[(size_t) hostIndex] : nullptr;
}

// Mirrors the constructor's order. If there were 4 blocks with 8 main and 2 extra slots, block 1
// index 3 would be 8 + 3 = 11, and block 1 index 9 would be 32 + 2 + 1 = 35. Null for a block or
// index out of range.
SlotParam* OmnarelProcessor::slotParameterFuer(int block, int index) const
{
    if (block < 0 || block >= blockZahl || index < 0 || index >= modulSlots)
        return nullptr;
    return slotParameterAn(index < slotZahl ? block * slotZahl + index
                                            : blockZahl * slotZahl + block * extraZahl + (index - slotZahl));
}

// Copies the modules' current values into the host parameters. Needed whenever blocks change
// hands; slots without a module parameter read 0.
void OmnarelProcessor::slotWerteAbgleichen()
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    for (int b = 0; b < blockZahl; ++b)
    {
        Modul* m = modulMitBlock(b);
        for (int i = 0; i < modulSlots; ++i)
        {
            auto* p = (m != nullptr) ? m->parameter[(size_t) i] : nullptr;
            slotParameterFuer(b, i)->wertMerken(p != nullptr ? p->getValue() : 0.0f);
        }
    }
}

// The callers here have left their sperre scope first, since the host or the editor may call
// straight back.
void OmnarelProcessor::slotAenderungMelden()
{
    updateHostDisplay(nurParameterInfo());
    if (beiAenderung)
        beiAenderung();
}

// Makes a module and inserts it; a negative position or one past the end appends. On failure it
// returns false with the chain unchanged, in most cases leaving a message for letzteMeldung.
bool OmnarelProcessor::fuegeEin(const std::string& kennung, int position)
{
    const ModulDef* def = findeModul(kennung);
    if (def == nullptr)
    {
        melde("unknown module id: " + kennung);
        return false;
    }
    if (!modulVerfuegbar(*def))
    {
        melde("module not available in this build: " + kennung);
        return false;
    }
    {
        // An early check that avoids making a processor for a full chain; it is repeated below
        // under the lock that covers the insertion.
        std::lock_guard<std::recursive_mutex> l(sperre);
        if ((int) module.size() >= maxModule)
            return false;
    }

    // The module is built and wired without sperre, so a slow factory does not cost the audio
    // thread any blocks.
    auto m = std::make_unique<Modul>();
    m->def = def;
    try
    {
        // Lives for the duration of the factory call and is given this instance's two hubs, so
        // modules of one chain do not share them with another instance.
        HubFach fach(schlagHub, plekkaHub);
        m->prozessor = def->fabrik();
    }
    catch (const std::exception& e)
    {
        melde(std::string("module could not be made: ") + kennung + ": " + e.what());
        return false;
    }
    catch (...)
    {
        melde("module could not be made: " + kennung);
        return false;
    }
    // A factory can also fail by returning null instead of throwing.
    if (!m->prozessor)
    {
        melde("module could not be made: " + kennung);
        return false;
    }
    m->uid = ++uidZaehler;
    // At least one of the two may be null, and both are for a foreign processor; the code tests
    // them before use.
    m->vyx = dynamic_cast<VyxProcessor*>(m->prozessor.get());
    m->glied = dynamic_cast<KettenGlied*>(m->prozessor.get());

    const auto beschreibung = modulBeschreibung(kennung);
    if (m->vyx != nullptr && beschreibung != nullptr && beschreibung->fremdeParameter)
    {
        if (Kern* k = m->vyx->kernel())
        {
            // The callback may outlive this processor, so it holds its own shares of wache and
            // lebt and checks them before touching this. The shared lock makes the destructor wait
            // until the call is over.
            k->setzeFremdParameter = [this, w = wache, lb = lebt](int uid, int index, double wert, int versatz)
            {
                std::shared_lock<std::shared_mutex> l(*w, std::try_to_lock);
                if (!l.owns_lock() || !lb->load())
                    return;
                setzeModulParameter(uid, index, wert, versatz);
            };
            k->folgeModule = [this, w = wache, lb = lebt, uid = m->uid]() -> std::string
            {
                std::shared_lock<std::shared_mutex> l(*w, std::try_to_lock);
                if (!l.owns_lock() || !lb->load())
                    return {};
                return folgendeModule(uid);
            };
            // Returns -1 when the processor is going away.
            k->folgeModuleLesen = [this, w = wache, lb = lebt, uid = m->uid](char* ziel, int kapazitaet) -> int
            {
                std::shared_lock<std::shared_mutex> l(*w, std::try_to_lock);
                if (!l.owns_lock() || !lb->load())
                    return -1;
                return folgendeModuleLesen(uid, ziel, kapazitaet);
            };
        }
    }
    if (m->vyx != nullptr)
    {
        // The module is looked up by uid instead of captured, since it may not be in the list yet
        // or may have left it; then nothing happens.
        m->vyx->latenzGeaendert = [this, lb = lebt, uid = m->uid]
        {
            if (!lb->load())
                return;
            std::lock_guard<std::recursive_mutex> l(sperre);
            if (Modul* x = modulMitUid(uid))
            {
                x->latenz = x->prozessor->getLatencySamples();
                latenzNeuBerechnen();
            }
        };
    }

    // A static empty table gives both branches the same type, so the description's table is bound
    // without a copy.
    static const std::vector<SlotZeile> keineTabelle;
    m->ordneParameter(beschreibung != nullptr ? beschreibung->slotTabelle : keineTabelle);
    m->echoMelden = beschreibung != nullptr && beschreibung->slotEchoMelden;
    for (int i = 0; i < modulSlots; ++i)
        if (auto* p = m->parameter[(size_t) i])
        {
            // Indexes of the extra slots restart at 0 and are marked by the flag: with 8 main
            // slots, index 9 would become extra slot 1. The module owns its listeners.
            auto h = std::make_unique<Modul::L>(this, m.get(), i < slotZahl ? i : i - slotZahl, i >= slotZahl, p);
            p->addListener(h.get());
            m->hoerer.push_back(std::move(h));
        }

    int ziel = 0;
    {
        std::lock_guard<std::recursive_mutex> l(sperre);
        // A state load on another thread may have filled the list meanwhile.
        if ((int) module.size() >= maxModule)
        {
            melde("no free slot for module: " + kennung);
            return false;   // m is destroyed here, never having been in the list
        }
        // In an unprepared chain this is left to prepareToPlay, which prepares all modules.
        if (vorbereitet)
            bereiteModulVor(*m);
        const int zahl = (int) module.size();
        ziel = (position < 0 || position > zahl) ? zahl : position;
        bool belegt[blockZahl] = {};
        for (auto& x : module)
        {
            const int b = x->block.load();
            if (b >= 0 && b < blockZahl)
                belegt[b] = true;
        }
        // Takes the lowest free block: with 0, 1 and 3 in use it picks 2. The last block is the
        // fallback, used when all those before it are taken.
        int block = blockZahl - 1;
        for (int b = 0; b < blockZahl - 1; ++b)
            if (!belegt[b])
            {
                block = b;
                break;
            }
        m->block.store(block);
        // From here on m is empty and the list owns the module.
        module.insert(module.begin() + ziel, std::move(m));
        positionenNummerieren();
        latenzNeuBerechnen();
    }
    aktiv.store(ziel);
    slotWerteAbgleichen();
    slotAenderungMelden();
    return true;
}

// Inserts within the range that keeps MIDI devices before instruments before effects. unten lies
// behind the last module of lower rank, oben at the first of higher rank. For ranks {0, 1, 2} a
// new instrument gets the range 1 to 2: position -1 gives 2, position 0 is raised to 1.
bool OmnarelProcessor::fuegeEinGeordnet(const std::string& kennung, int position)
{
    const ModulDef* def = findeModul(kennung);
    if (def == nullptr)
        return false;
    int ziel = 0;
    {
        std::lock_guard<std::recursive_mutex> l(sperre);
        const int r = rang(def->art);
        const int n = (int) module.size();
        int unten = 0, oben = n;
        for (int i = 0; i < n; ++i)
            if (rang(module[(size_t) i]->def->art) < r)
                unten = i + 1;
        for (int i = 0; i < n; ++i)
            if (rang(module[(size_t) i]->def->art) > r)
            {
                oben = i;
                break;
            }
        // The chain is already out of order, for example an effect before a MIDI device, so no
        // position fits; the requested one is taken as it is.
        if (oben < unten)
            ziel = position < 0 ? n : std::clamp(position, 0, n);
        else
            ziel = position < 0 ? oben : std::clamp(position, unten, oben);
    }
    // The mutex is free again here; fuegeEin clamps the position anew in case the list has shrunk.
    return fuegeEin(kennung, ziel);
}

void OmnarelProcessor::loesche(int index)
{
    std::unique_ptr<Modul> weg;
    int zahl = 0;
    {
        std::lock_guard<std::recursive_mutex> l(sperre);
        if (index < 0 || index >= (int) module.size())
            return;
        weg = std::move(module[(size_t) index]);
        module.erase(module.begin() + index);
        positionenNummerieren();
        latenzNeuBerechnen();
        zahl = (int) module.size();
    }
    // The module has left the list, so the audio block can no longer reach it, and it is destroyed
    // without holding sperre.
    abbauen(std::move(weg));
    // The selection moves to the last module if it pointed past the end; an empty chain gives 0.
    aktiv.store(std::clamp(aktiv.load(), 0, std::max(zahl - 1, 0)));
    slotWerteAbgleichen();
    slotAenderungMelden();
}

void OmnarelProcessor::verschiebe(int von, int nach)
{
    {
        std::lock_guard<std::recursive_mutex> l(sperre);
        const int n = (int) module.size();
        if (von < 0 || von >= n || nach < 0 || nach >= n || von == nach)
            return;
        auto m = std::move(module[(size_t) von]);
        module.erase(module.begin() + von);
        // nach counts in the list after the removal, so it is the final index: moving 0 to 2 turns
        // A B C into B C A. Blocks move along with their modules, so host parameters keep their
        // targets, and the latency sum stays the same.
        module.insert(module.begin() + nach, std::move(m));
        positionenNummerieren();
    }
    aktiv.store(nach);
    slotAenderungMelden();
}

// Allows a move if it does not add wrongly ordered pairs. In {0, 1, 2}, moving index 2 to 1 gives
// {0, 2, 1} with one such pair, so it is refused. A chain already out of order can still be
// improved or kept level.
bool OmnarelProcessor::darfVerschieben(int von, int nach)
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    const int n = (int) module.size();
    if (von < 0 || von >= n || nach < 0 || nach >= n || von == nach)
        return false;
    std::vector<int> r;
    for (auto& m : module)
        r.push_back(rang(m->def->art));
    const int vorher = inversionen(r);
    const int x = r[(size_t) von];
    r.erase(r.begin() + von);
    r.insert(r.begin() + nach, x);
    return inversionen(r) <= vorher;
}

// The mutex is released between check and move, so verschiebe checks the indexes again itself.
bool OmnarelProcessor::verschiebeGeprueft(int von, int nach)
{
    if (!darfVerschieben(von, nach))
        return false;
    verschiebe(von, nach);
    return true;
}

int OmnarelProcessor::modulAnzahl()
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    return (int) module.size();
}

std::string OmnarelProcessor::modulKennung(int index)
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    return (index >= 0 && index < (int) module.size()) ? module[(size_t) index]->def->kennung : std::string();
}

// The module keeps ownership; the pointer is valid only as long as the module stays in the chain.
juce::AudioProcessor* OmnarelProcessor::modulProzessor(int index)
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    return (index >= 0 && index < (int) module.size()) ? module[(size_t) index]->prozessor.get() : nullptr;
}

int OmnarelProcessor::modulBlock(int index)
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    return (index >= 0 && index < (int) module.size()) ? module[(size_t) index]->block.load() : -1;
}

int OmnarelProcessor::modulUid(int index)
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    return (index >= 0 && index < (int) module.size()) ? module[(size_t) index]->uid : 0;
}

bool OmnarelProcessor::istAus(int index)
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    return (index >= 0 && index < (int) module.size()) && module[(size_t) index]->aus.load();
}

// Sets just the flag. The audio block reads it and carries out the fade or the release of held
// notes.
void OmnarelProcessor::setzeAus(int index, bool aus)
{
    {
        std::lock_guard<std::recursive_mutex> l(sperre);
        if (index < 0 || index >= (int) module.size())
            return;
        module[(size_t) index]->aus.store(aus);
    }
    if (beiAenderung)
        beiAenderung();
    updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged(true));
}

void OmnarelProcessor::meldeParameterAenderung() { updateHostDisplay(nurParameterInfo()); }

// Destroys a removed module on the message thread, where its editor would live: directly if
// already there or if there is no message manager, otherwise through a posted call. vorAbbau runs
// first, while the module still exists.
void OmnarelProcessor::abbauen(std::unique_ptr<Modul> m)
{
    if (!m)
        return;
    // Shared ownership, because the posted function has to be copyable and a unique_ptr capture
    // would not be.
    std::shared_ptr<Modul> besitzer(std::move(m));
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        if (lebt->load() && vorAbbau)
            vorAbbau();
        besitzer.reset();
        return;
    }
    auto lb = lebt;
    juce::MessageManager::callAsync([this, lb, besitzer]() mutable
    {
        // The processor may be gone by the time this runs, so lebt is checked before any member is
        // used; the module is released either way.
        if (lb->load() && vorAbbau)
            vorAbbau();
        besitzer.reset();
    });
}

// ---- slot parameters ----------------------------------------------------------------------

juce::String OmnarelProcessor::slotName(int block, int index)
{
    // Display names count from 1: block 2, index 4 without a module parameter reads "M3 Slot 5". A
    // name from the module's slot table goes before the parameter's own.
    std::lock_guard<std::recursive_mutex> l(sperre);
    if (Modul* m = modulMitBlock(block); m != nullptr && index >= 0 && index < modulSlots)
        if (auto* p = m->parameter[(size_t) index])
        {
            const juce::String eigen = m->namen[(size_t) index].isNotEmpty() ? m->namen[(size_t) index] : p->getName(40);
            return "M" + juce::String(block + 1) + " " + juce::String::fromUTF8(m->def->anzeigeName.c_str()) + " " + eigen;
        }
    return "M" + juce::String(block + 1) + " Slot " + juce::String(index + 1);
}

// Entry for host automation. With the mutex free the value goes straight to the module; otherwise
// it is parked in the slot parameter, where a newer write replaces it, until ausstehendeAnwenden
// collects it.
void OmnarelProcessor::setzeSlotWert(int block, int index, float wert)
{
    SlotParam* sp = slotParameterFuer(block, index);
    std::unique_lock<std::recursive_mutex> l(sperre, std::try_to_lock);
    if (!l.owns_lock())
    {
        // Automation may come from the audio thread: keep the newest write, never wait.
        if (sp != nullptr && std::isfinite(wert))
        {
            sp->vormerken(wert);
            werteAusstehend.store(true, std::memory_order_release);
        }
        return;
    }
    if (sp != nullptr)
        sp->vorgemerktNehmen();   // superseded by this write
    // Parked writes to other slots are older than this one, so they go first.
    ausstehendeAnwenden();
    slotWertAnwenden(block, index, wert);
}

void OmnarelProcessor::ausstehendeAnwenden()
{
    // The flag is cleared before the scan. A write parked meanwhile raises it again and is found
    // by the next call at the latest.
    if (!werteAusstehend.exchange(false, std::memory_order_acq_rel))
        return;
    for (auto* sp : slotParameter)
    {
        const float w = sp->vorgemerktNehmen();
        // A non-finite value means that nothing was parked, which is why setzeSlotWert parks
        // finite values only.
        if (std::isfinite(w))
            slotWertAnwenden(sp->block, sp->index, w);
    }
}

void OmnarelProcessor::slotWertAnwenden(int block, int index, float wert)
{
    Modul* m = modulMitBlock(block);
    if (m == nullptr || index < 0 || index >= modulSlots)
        return;
    auto* p = m->parameter[(size_t) index];
    if (p == nullptr)
        return;
    // Skips writes that change nothing; a NaN fails this comparison too and does not reach the
    // module.
    if (std::fabs(p->getValue() - wert) > 1e-7f)
    {
        if (m->echoMelden)
        {
            // Names the parameter for the duration of the notification, so that its echo can be
            // told from a change made in the module.
            echoSperre() = p;
            p->setValueNotifyingHost(wert);
            echoSperre() = nullptr;
        }
        else
            p->setValue(wert);
    }
    // Stores what the parameter reports, not what was sent, since it may have rounded the value.
    if (auto* sp = slotParameterFuer(block, index))
        sp->wertMerken(p->getValue());
}

// Lets a module drive a parameter of another one, addressed by uid. During a block the write stays
// queued for fremdeSammeln; outside it is applied at once if the mutex is free, or else by the
// next call that empties the queue.
void OmnarelProcessor::setzeModulParameter(int uid, int index, double wert, int versatz)
{
    // Queued first, so a write from inside the chain's block (the audio thread holds the
    // mutex) is taken by the block before the module it drives runs, instead of stalling it.
    fremdSchlange.einreihen({uid, index, wert, versatz});
    if (imBlock.load(std::memory_order_acquire))
        return;
    std::unique_lock<std::recursive_mutex> l(sperre, std::try_to_lock);
    if (l.owns_lock())
        fremdeAnwenden();
}

void OmnarelProcessor::fremdeAnwenden()
{
    // The waiting writes left the queue earlier than those still in it, so they go first and the
    // newest value wins. Writes to a module that is gone are dropped.
    for (int k = 0; k < wartendeZahl; ++k)
    {
        const auto& s = wartendeSchreiben[(size_t) k];
        if (Modul* m = modulMitUid(s.uid); m != nullptr && m->vyx != nullptr)
            m->vyx->setzeUeberlagerung(s.index, s.wert);
    }
    wartendeZahl = 0;
    FremdSchlange::Schreiben s;
    while (fremdSchlange.nehmen(s))
        if (Modul* m = modulMitUid(s.uid); m != nullptr && m->vyx != nullptr)
            m->vyx->setzeUeberlagerung(s.index, s.wert);
}

// Called before module i runs. Writes for it or a later module wait with their sample offset; the
// rest take effect immediately, as do writes for which the waiting list has no room.
void OmnarelProcessor::fremdeSammeln(int i, int n)
{
    FremdSchlange::Schreiben s;
    while (fremdSchlange.nehmen(s))
    {
        Modul* m = modulMitUid(s.uid);
        if (m == nullptr || m->vyx == nullptr)
            continue;
        // A module that has run this block, or a write without a sample, is heard from the
        // module's next block.
        if (s.versatz < 0 || m->position.load(std::memory_order_relaxed) < i
            || wartendeZahl >= (int) wartendeSchreiben.size())
        {
            m->vyx->setzeUeberlagerung(s.index, s.wert);
            continue;
        }
        s.versatz = std::clamp(s.versatz, 0, std::max(n - 1, 0));
        wartendeSchreiben[(size_t) wartendeZahl++] = s;
    }
}

// Hands the module its own writes and closes the gaps in place, keeping the order. For uids {5, 7,
// 5} and module 5, two are delivered and {7} remains. bleibt never overtakes k, so no unread entry
// is overwritten.
void OmnarelProcessor::fremdeUebergeben(Modul& m)
{
    if (m.vyx == nullptr)
        return;
    int bleibt = 0;
    for (int k = 0; k < wartendeZahl; ++k)
    {
        const auto& s = wartendeSchreiben[(size_t) k];
        if (s.uid == m.uid)
            m.vyx->ueberlagerungBei(s.index, s.wert, s.versatz);
        else
            wartendeSchreiben[(size_t) bleibt++] = s;
    }
    wartendeZahl = bleibt;
}

// Reads the host parameter's stored value, so it needs no mutex.
float OmnarelProcessor::slotWert(int block, int index)
{
    const SlotParam* sp = slotParameterFuer(block, index);
    return sp != nullptr ? sp->getValue() : 0.0f;
}

juce::String OmnarelProcessor::slotText(int block, int index, float wert)
{
    // Never waits: the workstation may ask from its audio thread.
    std::unique_lock<std::recursive_mutex> l(sperre, std::try_to_lock);
    if (l.owns_lock())
        if (Modul* m = modulMitBlock(block); m != nullptr && index >= 0 && index < modulSlots)
            if (auto* p = m->parameter[(size_t) index])
                return p->getText(wert, 32);
    // Reached when the mutex is taken or the slot has no parameter: the plain number with three
    // decimals.
    return juce::String(wert, 3);
}

float OmnarelProcessor::slotWertFuerText(int block, int index, const juce::String& text)
{
    // A typed value comes from the message thread, as the names do.
    std::lock_guard<std::recursive_mutex> l(sperre);
    if (Modul* m = modulMitBlock(block); m != nullptr && index >= 0 && index < modulSlots)
        if (auto* p = m->parameter[(size_t) index])
            return p->getValueForText(text);
    // Without a module parameter the text is read as a number; text without one gives 0.
    return text.trim().getFloatValue();
}

// ---- state ------------------------------------------------------------------------------

void OmnarelProcessor::getStateInformation(juce::MemoryBlock& ziel)
{
    // Replaces the contents of ziel. Layout: tag, version 1, record count, the records, then the
    // sections for the selected module, the blocks and the off flags.
    juce::MemoryOutputStream out(ziel, false);
    out.writeInt(tagVomn);
    out.writeInt(1);
    // Held to the end, so count, records and sections describe the same chain. Real-time blocks
    // are skipped meanwhile.
    std::lock_guard<std::recursive_mutex> l(sperre);
    const int n = (int) module.size();
    out.writeInt(n);
    for (auto& m : module)
    {
        juce::MemoryBlock zustand;
        m->prozessor->getStateInformation(zustand);
        // One record: the id with a closing zero byte, the length of the state, the state itself.
        // The length lets a reader step over a module it does not know.
        out.write(m->def->kennung.data(), m->def->kennung.size());
        out.writeByte(0);
        out.writeInt((int) zustand.getSize());
        out.write(zustand.getData(), zustand.getSize());
    }
    out.writeInt(tagAktv);
    out.writeInt(aktiv.load());
    out.writeInt(tagBlks);
    out.writeInt(n);
    // The blocks are saved so that host automation finds the same modules after loading.
    for (auto& m : module)
        out.writeInt(m->block.load());
    out.writeInt(tagAuss);
    out.writeInt(n);
    for (auto& m : module)
        out.writeInt(m->aus.load() ? 1 : 0);
    out.flush();
    // Writes that arrived during the save take effect now, the mutex still held.
    ausstehendeAnwenden();
}

// Restores a chain in three stages: parse everything, replace the modules, then apply selection,
// blocks and off flags. Records whose module cannot be made are left out, and the rest still load.
void OmnarelProcessor::setStateInformation(const void* daten, int groesse)
{
    // Twelve bytes are the three integers of the head: tag, version and count.
    if (daten == nullptr || groesse < 12)
        return;
    BinaerLeser in(daten, groesse);
    if (in.int32() != tagVomn || in.int32() != 1)
        return;
    // A negative count from outside is read as no records.
    const int64_t n = std::max<int64_t>(0, in.int32());

    // Everything is read before the chain is touched: a chunk cut inside its records or
    // inside a section it has begun is refused, and the chain stays as it was.
    struct Satz
    {
        std::string kennung;
        // Points into daten, so it is valid only during this call.
        const uint8_t* bytes;
        int64_t laenge;
    };
    std::vector<Satz> saetze;
    for (int64_t i = 0; i < n; ++i)
    {
        std::string kennung;
        int32_t laenge = 0;
        if (!in.ganzerText(kennung) || !in.ganzesInt32(laenge))
            return;
        const uint8_t* bytes = in.bytes(laenge);
        if (laenge < 0 || bytes == nullptr)
            return;
        saetze.push_back({std::move(kennung), bytes, laenge});
    }
    // Looks at the next tag and consumes it only on a match, so a missing section leaves the
    // reader in place for the next one.
    const auto abschnittDa = [&](int32_t tag) -> bool
    {
        if (in.uebrig() < 4 || in.blickInt32() != tag)
            return false;
        in.int32();
        return true;
    };
    // Stays empty when the section is missing; the selection is then left as the insertions set
    // it.
    std::optional<int32_t> aktivWert;
    if (abschnittDa(tagAktv))
    {
        int32_t wert = 0;
        if (!in.ganzesInt32(wert))
            return;
        aktivWert = wert;
    }
    // A section of n integers; one of another count is passed over (nothing read past its
    // count), one of the right count that ends early is a cut chunk.
    bool abgeschnitten = false;
    const auto werteLesen = [&](int32_t tag, std::vector<int32_t>& aus) -> bool
    {
        int32_t zahl = 0;
        if (!abschnittDa(tag))
            return false;
        if (!in.ganzesInt32(zahl))
        {
            abgeschnitten = true;
            return false;
        }
        if (zahl != n)
            return false;
        // n is 64 bits wide, so the product cannot overflow for a large count.
        if (4 * n > in.uebrig())
        {
            abgeschnitten = true;
            return false;
        }
        for (int64_t i = 0; i < n; ++i)
            aus.push_back(in.int32());
        return true;
    };
    std::vector<int32_t> alleBloecke, alleAus;
    const bool mitBloecken = werteLesen(tagBlks, alleBloecke);
    const bool mitAus = !abgeschnitten && werteLesen(tagAuss, alleAus);
    // Less than a word after the last section is a tag cut short.
    if (abgeschnitten || (in.uebrig() > 0 && in.uebrig() < 4))
        return;

    // The old modules leave the list under the mutex but are torn down after it is released.
    std::vector<std::unique_ptr<Modul>> alt;
    {
        std::lock_guard<std::recursive_mutex> l(sperre);
        alt.swap(module);
        latenzNeuBerechnen();
        kettenBildErneuern();
    }
    for (auto& m : alt)
        abbauen(std::move(m));
    alt.clear();

    // Holds the indexes of the records that became modules. If the second of three fails, it is
    // {0, 2}, and saved blocks {4, 1, 3} are reduced to {4, 3} to match the new chain.
    std::vector<size_t> wiederhergestellt;
    for (size_t i = 0; i < saetze.size(); ++i)
    {
        const Satz& s = saetze[i];
        if (!fuegeEin(s.kennung, -1))
            continue;
        wiederhergestellt.push_back(i);
        juce::AudioProcessor* p = nullptr;
        {
            // fuegeEin was told to append, so the new module is the last one.
            std::lock_guard<std::recursive_mutex> l(sperre);
            if (!module.empty())
                p = module.back()->prozessor.get();
        }
        if (p != nullptr)
            p->setStateInformation(s.bytes, (int) s.laenge);
    }

    // Clamped after loading, because left-out records make the chain shorter than the saved one.
    if (aktivWert)
        aktiv.store(std::clamp(*aktivWert, 0, std::max(modulAnzahl() - 1, 0)));

    // The values of the restored records only.
    const auto nurGeladene = [&](const std::vector<int32_t>& alle)
    {
        std::vector<int32_t> aus;
        for (size_t i : wiederhergestellt)
            aus.push_back(alle[i]);
        return aus;
    };
    // The saved blocks are taken as a whole or not at all: one out of range or used twice, and the
    // modules keep those that fuegeEin gave them. Two modules on one block would leave the second
    // out of reach of the host parameters.
    if (mitBloecken)
    {
        const std::vector<int32_t> bloecke = nurGeladene(alleBloecke);
        bool gut = true;
        bool gesehen[blockZahl] = {};
        for (int32_t b : bloecke)
        {
            if (b < 0 || b >= blockZahl || gesehen[b])
            {
                gut = false;
                break;
            }
            gesehen[b] = true;
        }
        if (gut)
        {
            std::lock_guard<std::recursive_mutex> l(sperre);
            for (size_t j = 0; j < module.size() && j < bloecke.size(); ++j)
                module[j]->block.store(bloecke[j]);
        }
    }
    if (mitAus)
    {
        const std::vector<int32_t> ausFlags = nurGeladene(alleAus);
        std::lock_guard<std::recursive_mutex> l(sperre);
        for (size_t j = 0; j < module.size() && j < ausFlags.size(); ++j)
        {
            const bool aus = ausFlags[j] != 0;
            module[j]->aus.store(aus);
            // The level jumps to its target and the tail is 0, so a loaded chain starts without a
            // fade and switched-off modules do not render.
            module[j]->pegel = aus ? 0.0f : 1.0f;
            module[j]->nachlauf = 0;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> l(sperre);
        ausstehendeAnwenden();
    }
    // Has to follow the assignment of blocks, which decides which module each host parameter
    // shows.
    slotWerteAbgleichen();
    slotAenderungMelden();
}

// Lists the modules after the given uid as a JSON array. An empty string means the chain was busy;
// "[]" means that the uid is unknown or belongs to the last module.
std::string OmnarelProcessor::folgendeModule(int uid)
{
    std::unique_lock<std::recursive_mutex> l(sperre, std::try_to_lock);
    if (!l.owns_lock())
        return {};
    std::string text = "[";
    bool gefunden = false, erstes = true;
    for (auto& m : module)
    {
        if (!gefunden)
        {
            gefunden = m->uid == uid;
            continue;
        }
        if (!erstes)
            text += ',';
        erstes = false;
        if (m->vyx != nullptr)
            text += m->vyx->slotJson(m->uid, true);   // labels: what the poles show and match
        else
        {
            text += "{\"uid\":" + std::to_string(m->uid) + ",\"name\":";
            vyxquib::json::text(text, m->def->anzeigeName);
            text += ",\"inst\":0,\"p\":[]}";
        }
    }
    return gefunden ? text + "]" : "[]";
}

} // namespace vyxvst
