#pragma once
// Fake instrument kernel that takes audio input: records every input and render call and
// plays its input back at unity gain, so a test sees both what it was handed and when.
#include <vector>
#include "host/Kern.h"

namespace vyxtest
{

class EingangsKern : public vyxvst::Kern
{
public:
    struct Aufruf
    {
        bool eingang;   // false: rechne
        int anzahl;
    };

    static inline const vyxvst::ParamInfo infos[] = {{"gain", "Gain", 0.0f, 1.0f, 1.0f, 1.0f, ""}};
    bool istInstrument() override { return true; }
    bool brauchtEingang() override { return true; }
    int paramAnzahl() override { return 1; }
    const vyxvst::ParamInfo* paramInfo(int i) override { return i == 0 ? &infos[0] : nullptr; }
    void vorbereiten(int) override {}
    void setzeParam(int, float) override {}
    void allesAus() override {}
    void eingang(const float* l, const float* r, int n) override
    {
        aufrufe.push_back({true, n});
        for (int i = 0; i < n; ++i)
        {
            links.push_back(l[i]);
            rechts.push_back(r[i]);
        }
    }
    void rechne(float* l, float* r, int n) override
    {
        aufrufe.push_back({false, n});
        gerechnet += n;
        for (int i = 0; i < n; ++i, ++gespielt)
        {
            const bool da = gespielt < links.size();
            l[i] = da ? links[gespielt] : 0.0f;
            r[i] = da ? rechts[gespielt] : 0.0f;
        }
    }

    std::vector<Aufruf> aufrufe;
    std::vector<float> links, rechts;   // every input sample in order
    long gerechnet = 0;

private:
    size_t gespielt = 0;
};

} // namespace vyxtest
