// The sample analysis worker of the cell-table kernel: one request runs, at most one waits;
// the file is decoded only as far as the analysis reads it, mixed to mono, analysed at its
// own rate and installed into both tables.
#include <algorithm>
#include <juce_audio_formats/juce_audio_formats.h>
#include "K_scrivane.h"
#include "bibliothek/AudioDatei.h"
#include "bibliothek/DateiStrom.h"
#include "ZellAnalyse.h"
#include "modul/JsonText.h"

namespace vyxvst
{

// The flag and the waiting path are handled here and in analyseLauf under the same lock, so a
// request either reaches a worker that will still look for it or starts a new thread.
void K_scrivane::analyseStarten(const std::string& pfad)
{
    std::lock_guard<std::mutex> l(auftragSperre);
    if (beschaeftigt.load() == 1)
    {
        // A newer request replaces the waiting one: while A runs, asking for B and then C leaves
        // only C to run next.
        wartenderPfad = pfad;
        return;
    }
    beschaeftigt.store(1);
    // The finished thread has left its loop for good; joining it here cannot wait long.
    if (analyseFaden.joinable() && analyseFaden.get_id() != std::this_thread::get_id()) analyseFaden.join();
    else if (analyseFaden.joinable()) analyseFaden.detach();
    analyseFaden = std::thread([this, pfad] { analyseLauf(pfad); });
}

void K_scrivane::analyseAbwarten()
{
    // Polls because a worker may go on to a waiting path instead of ending. Once the flag reads 0
    // under the lock, the worker has finished with that lock, so the join cannot deadlock.
    for (;;)
    {
        {
            std::lock_guard<std::mutex> l(auftragSperre);
            if (beschaeftigt.load() == 0)
            {
                if (analyseFaden.joinable()) analyseFaden.join();
                return;
            }
        }
        // The sleep is outside the lock, which the worker needs to fetch the next path or to clear
        // the flag.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void K_scrivane::meldung(const std::string& text)
{
    {
        std::lock_guard<std::mutex> l(statusSperre);
        statusText = text;
    }
    // The counter goes up after the text is in place, so whoever sees the new number and then asks
    // for the text gets this message or a later one.
    statusZaehler.fetch_add(1);
    neuSenden.store(1);
}

void K_scrivane::analyseLauf(std::string pfad)
{
    for (;;)
    {
        const size_t strich = pfad.rfind('/');
        meldung("Analysing: " + (strich == std::string::npos ? pfad : pfad.substr(strich + 1)));
        // Mode and frame length are read at the start of each run, so a path that waited uses the
        // settings of that moment, not those of its request.
        sampleAnalysieren(pfad, analyseModus.load(), analyseRahmenMs.load());
        // Looking for a waiting path and clearing the flag happen under one lock. Otherwise a path
        // parked between the two steps would stay there with no worker left to run it.
        std::lock_guard<std::mutex> l(auftragSperre);
        if (wartenderPfad.empty())
        {
            beschaeftigt.store(0);
            return;
        }
        pfad = std::move(wartenderPfad);
        // A moved-from string need not be empty, and a leftover path would be analysed again.
        wartenderPfad.clear();
    }
}

void K_scrivane::sampleAnalysieren(const std::string& pfad, int modus, double rahmenMs)
{
    // This text stays if anything below throws; the catch keeps the exception from leaving the
    // thread, which would end the process.
    std::string text = "Analysis failed";
    try
    {
        juce::AudioFormatManager formate;
        formate.registerBasicFormats();
        const bool absolut = !pfad.empty() && juce::File::isAbsolutePath(juce::String::fromUTF8(pfad.c_str()));
        // Regular files only, opened without blocking: a FIFO would hold this worker in open()
        // for good, and the kernel's removal with it.
        int64_t bytes = 0;
        std::unique_ptr<juce::AudioFormatReader> leser(absolut ? vyxbib::leserOeffnen(formate, pfad, &bytes) : nullptr);
        const juce::int64 laenge = leser ? leser->lengthInSamples : 0;
        const double rate = leser ? leser->sampleRate : 0.0;
        if (absolut && !leser && vyxbib::keineRegulaereDatei(pfad))
            text = "Not a regular file: only sample files are read";
        else if (leser && !vyxbib::laengePlausibel(*leser, laenge, bytes))
            text = "The file's header claims more audio than the file holds";
        else if (leser && laenge >= 1 && laenge <= (juce::int64(1) << 28) - 1 && rate > 0 && std::isfinite(rate))
        {
            // Only the frames the analysis reads are decoded.
            const juce::int64 noetig = std::min<juce::int64>(laenge, vyxquib::analyseLaenge(rate, rahmenMs));
            const int kanaele = (int) std::max(1u, leser->numChannels);
            std::vector<float> mono((size_t) std::max<juce::int64>(noetig, 1), 0.0f);
            juce::AudioBuffer<float> block(kanaele, 32768);
            for (juce::int64 a = 0; a < noetig; a += 32768)
            {
                const int n = (int) std::min<juce::int64>(32768, noetig - a);
                // Cleared for each block, so frames the reader does not fill count as silence
                // instead of repeating the previous block.
                block.clear();
                leser->read(&block, 0, n, a, true, true);
                for (int i = 0; i < n; ++i)
                {
                    double summe = 0;
                    for (int c = 0; c < kanaele; ++c) summe += block.getSample(c, i);
                    // The mean, not the sum, keeps the level independent of the channel count: 0.5
                    // and 0.3 give 0.4.
                    mono[(size_t) (a + i)] = (float) (summe / kanaele);
                }
            }
            vyxquib::ZellAnalyse e;
            vyxquib::zellenAnalysieren(e, mono.data(), (int32_t) noetig, rate, modus, rahmenMs);
            // The analysis is handed only the first noetig frames and cannot know that the file
            // goes on, so the cut is recorded here.
            if (laenge > noetig) e.gekuerzt = true;
            dsp->setzeAnalyse(e.pegel.data(), e.verhaeltnis.data(), e.rahmen, e.rahmenMs);
            namespace json = vyxquib::json;
            if (e.gekuerzt)
            {
                text = "Sample cut to ";
                // Frames times milliseconds per frame: 512 frames of 10 ms are 5.12 s.
                json::fest(text, e.rahmen * e.rahmenMs / 1000, 1);
                text += " s (512 frames)";
            }
            else
            {
                text = "Analysed: ";
                json::fest(text, e.dauerMs / 1000, 1);
                text += " s, root ";
                json::fest(text, e.grundtonHz, 1);
                text += " Hz";
            }
        }
        else
            text = "Sample could not be read";
    }
    catch (...)
    {
    }
    meldung(text);
}

} // namespace vyxvst
