#include "GrebbinKatalog.h"

#include <deque>
#include <string>
#include <vector>

#include "GrebbinParameter.h"

namespace grebbin
{
namespace
{
struct Katalog
{
    std::deque<std::string> texte;
    std::deque<std::vector<const char*>> gekuerzt;
    std::vector<KatalogZeile> zeilen;
    std::vector<int> karte;

    void add(int e, std::string label, bool verborgen = false)
    {
        const vyxquib::ParamZeile& z = zeile(e);
        texte.push_back(std::move(label));
        KatalogZeile k { { z.id, texte.back().c_str(), z.min, z.max, z.standard, 1.0f, z.unit }, e < 430 ? z.art : (e == 430 ? 0 : 1),
                         verborgen, nullptr };
        // The host sees keys transposing and the bend input on by default; the external mod target stays out.
        if (e == gTasten)
            k.info.standard = 1.0f;
        if (e == gTuning)
        {
            k.info.max = 1.0f;
            k.info.standard = 1.0f;
        }
        if (e == mDest)
            k.info.max = 8.0f;
        // A host row narrower than its engine row (the bend input, the mod target) offers only its own choices.
        k.auswahl = z.auswahl;
        if (z.auswahl)
        {
            const int n = int(k.info.max - k.info.min) + 1;
            int m = 0;
            while (z.auswahl[m])
                ++m;
            if (m > n)
            {
                gekuerzt.emplace_back(z.auswahl, z.auswahl + n);
                gekuerzt.back().push_back(nullptr);
                k.auswahl = gekuerzt.back().data();
            }
        }
        zeilen.push_back(k);
        karte.push_back(e);
    }

    Katalog()
    {
        add(gVol, "Master Volume");
        add(gDecay, "Decay");
        add(gSwing, "Swing");
        add(gTeiler, "Step Rate");
        add(gTuning, "Pitch Bend In");
        add(xOctave, "Octave");
        const int zonenFelder[6] = { kVol, kMute, kSemi, kMode, kGsize, kGdens };
        const char* zonenNamen[6] = { "Volume", "Mute", "Pitch", "Mode", "Grain size", "Density" };
        for (int f = 0; f < 6; ++f)
            for (int z = 0; z < 4; ++z)
                add(zonenIndex(z, zonenFelder[f]), std::string("Zone ") + char('A' + z) + " " + zonenNamen[f]);
        add(gTasten, "Keys Transpose");
        add(mDest, "Mod Target");
        const char* stufenNamen[10] = { "Position", "Pulses", "Gate", "Ratchet", "Probability", "Stem", "Pitch", "Reverse",
                                        "Velocity", "Skip" };
        const int restFelder[10] = { kOrder, kLen, kDiv, kSolo, kGsprO, kGsprT, kGenv, kGdir, kAuto, kSnap };
        const char* restNamen[10] = { "Order", "Length", "Divider", "Solo", "Position spread", "Pitch spread", "Envelope",
                                      "Direction", "Auto positions", "Snap to beats" };
        for (int z = 0; z < 4; ++z)
        {
            const std::string zone = std::string("Zone ") + char('A' + z);
            for (int s = 0; s < 8; ++s)
                for (int f = 0; f < 10; ++f)
                    add(stufenIndex(z, s, f), zone + " Stage " + std::to_string(s + 1) + " " + stufenNamen[f]);
            for (int f = 0; f < 10; ++f)
                add(zonenIndex(z, restFelder[f]), zone + " " + restNamen[f]);
        }
        add(mArea, "Mod Zone");
        add(mLen, "Mod Length");
        add(mDiv, "Mod Divider");
        add(mRamp, "Mod Ramp");
        for (int i = 0; i < 8; ++i)
            add(mS1 + i, "Mod Step " + std::to_string(i + 1));
        for (int z = 0; z < 4; ++z)
            add(schloss0 + z, std::string("Lock ") + char('A' + z) + " (all)");
        for (int z = 0; z < 4; ++z)
            add(sperreSound0 + z, std::string("Lock ") + char('A' + z) + " Sound");
        for (int z = 0; z < 4; ++z)
            add(sperreSteps0 + z, std::string("Lock ") + char('A' + z) + " Steps");
        add(sperreGlobal, "Lock Global");
        add(gGleiten, "Glide", true);
        add(gNolm, "Nolm Listens", true);
        for (int e : { int(nAuto), int(nWann), int(nRolle0), nRolle0 + 1, nRolle0 + 2, nRolle0 + 3, int(nStrenge), int(nGespielt),
                       int(nUmstimm), int(nTempotol), int(nUnsicher), int(gFolgen), int(xHoerB), int(xHoerOrt), int(xHoerN) })
            add(e, std::string("Nolm ") + zeile(e).id, true);
    }
};

const Katalog& katalog()
{
    static const Katalog k;
    return k;
}
} // namespace

const KatalogZeile& katalogZeile(int k) { return katalog().zeilen[size_t(k)]; }
int katalogMotor(int k) { return katalog().karte[size_t(k)]; }

} // namespace grebbin
