#pragma once
// One import run: a folder of sung notes (or one file) becomes a vocal set in a target
// folder. Runs on the kernel's import thread, never the audio thread; the kernel reads the
// progress and line while it runs and may cancel it.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace vyxquib
{

struct PurloEinleseLauf
{
    std::atomic<float> anteil { 0.0f };
    std::atomic<bool> abbrechen { false };
    std::mutex sperre;
    std::string zeile;

    // A copy of zeile taken under sperre.
    std::string zeileLesen()
    {
        std::lock_guard<std::mutex> g(sperre);
        return zeile;
    }
};

struct PurloEinleseOptionen
{
    int32_t toeneJeNote = 12;
    int32_t hoechstensDateien = 0;
};

// Progress that never goes back and stays at or below 0.99 until "done".
void anteilSetzen(PurloEinleseLauf& lauf, double x);
void zeileSetzen(PurloEinleseLauf& lauf, const std::string& zeile);

// Name of the lock file that keeps a second import (of any instance) out of ziel while one
// writes it; it lies beside ziel, so a failed run leaves ziel as it was.
std::string einleseSperrPfad(const std::string& ziel);

// Blocks until the run ends; true with the new set in ziel, else false with fehler set.
bool purloEinlesen(const std::string& quelle, const std::string& ziel, PurloEinleseLauf& lauf, std::string& fehler,
                   const PurloEinleseOptionen& optionen);

} // namespace vyxquib
