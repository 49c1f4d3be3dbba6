#pragma once
// What the host's slot-list editor needs of the host processor, so that its layout and
// interaction can be driven by a test host.
#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace vyxvst
{

struct KatalogZeile
{
    std::string kennung;
    std::string anzeigeName;
    int art = 0;   // 0 MIDI device, 1 instrument, 2 effect
    std::string listenText;   // the slot list's text; empty: from anzeigeName
    bool verborgen = false;   // not offered by the module chooser
};

class HostZugang
{
public:
    virtual ~HostZugang() = default;
    virtual const std::vector<KatalogZeile>& katalog() = 0;
    virtual int modulAnzahl() = 0;
    virtual std::string modulKennung(int index) = 0;
    virtual juce::AudioProcessor* modulProzessor(int index) = 0;
    virtual bool istAus(int index) = 0;
    virtual void setzeAus(int index, bool aus) = 0;
    virtual bool fuegeEinGeordnet(const std::string& kennung, int position) = 0;
    virtual void loesche(int index) = 0;
    virtual bool darfVerschieben(int von, int nach) = 0;
    virtual bool verschiebeGeprueft(int von, int nach) = 0;
    virtual std::atomic<int>& aktiv() = 0;
    virtual bool instrumentHost() = 0;
    // Installs (or, with empty functions, removes) the editor's host callbacks.
    virtual void setzeRueckrufe(std::function<void()> beiAenderung, std::function<void()> vorAbbau) = 0;
    // A leader's heartbeat on any channel is younger than 1500 ms.
    virtual bool istLeiterDa() = 0;

    const KatalogZeile* findeModul(const std::string& kennung)
    {
        for (auto& z : katalog())
            if (z.kennung == kennung) return &z;
        return nullptr;
    }
};

} // namespace vyxvst
