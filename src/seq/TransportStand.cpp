#include "TransportStand.h"

#include <cmath>

#include <juce_audio_processors/juce_audio_processors.h>

namespace vyxvst
{

TransportStand transportLesen(juce::AudioPlayHead* kopf)
{
    TransportStand t;
    if (kopf != nullptr)
    {
        if (auto pos = kopf->getPosition())
        {
            if (auto bpm = pos->getBpm())
                t.bpm = *bpm;
            // A position the clock arithmetic cannot hold counts as none given.
            if (auto ppq = pos->getPpqPosition(); ppq && std::isfinite(*ppq) && std::fabs(*ppq) < 1e9)
            {
                t.ppq = *ppq;
                t.spielt = pos->getIsPlaying();
            }
            if (auto takt = pos->getTimeSignature())
            {
                t.taktZaehler = takt->numerator;
                t.taktNenner = takt->denominator;
            }
            auto schleife = pos->getLoopPoints();
            t.schleife = pos->getIsLooping() && schleife.hasValue()
                         && std::isfinite(schleife->ppqStart) && std::isfinite(schleife->ppqEnd);
            if (schleife && std::isfinite(schleife->ppqStart) && std::isfinite(schleife->ppqEnd))
            {
                t.schleifeAnfang = schleife->ppqStart;
                t.schleifeEnde = schleife->ppqEnd;
            }
        }
    }
    if (!(t.bpm > 1.0 && t.bpm < 2000.0))
        t.bpm = 120.0;
    return t;
}

} // namespace vyxvst
