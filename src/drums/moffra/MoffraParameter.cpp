#include "MoffraParameter.h"

#include <string>
#include <vector>

namespace moffra
{

const float spurStandard[5][6] = {
    { 0.38f, 0.6f, 0.7f, 0.75f, 0.5f, 0.7f },
    { 0.45f, 0.4f, 0.7f, 0.85f, 0.8f, 0.35f },
    { 0.8f, 0.2f, 0.65f, 0.55f, 0.5f, 1.0f },
    { 0.4f, 0.45f, 0.6f, 0.3f, 0.3f, 1.0f },
    { 0.45f, 0.45f, 0.65f, 0.5f, 0.5f, 0.0f },
};

const char* const spurKlang[5] = { "fremd_gummi_kick", "fremd_glas_snare", "fremd_tonaler_hat", "fremd_fallende_membran", "clap" };

namespace
{
struct Tabelle
{
    std::vector<std::string> texte;   // ids and labels, kept alive for the rows
    std::vector<vyxquib::ParamInfo> zeilen;

    Tabelle()
    {
        texte.reserve(96);
        zeilen.reserve(48);
        const auto zeile = [&](const std::string& id, const std::string& label, float standard) {
            texte.push_back(id);
            const char* i = texte.back().c_str();
            texte.push_back(label);
            zeilen.push_back({ i, texte.back().c_str(), 0.0f, 1.0f, standard, 1.0f, "" });
        };
        zeile("space", "SPACE", 0);
        zeile("couple", "COUPLE", 0);
        zeile("life", "LIFE", 0.5f);
        static const char* knoepfe[5] = { "tune", "body", "hit", "material", "snap" };
        static const char* namen[5] = { "TUNE", "BODY", "HIT", "MATERIAL", "SNAP" };
        for (int t = 0; t < 5; ++t)
            for (int k = 0; k < 5; ++k)
                zeile("t" + std::to_string(t + 1) + "_" + knoepfe[k], "T" + std::to_string(t + 1) + " " + namen[k], spurStandard[t][k]);
        static const char* weitere[4] = { "form", "blend", "level", "pan" };
        static const char* weitereNamen[4] = { "FORM", "BLEND", "LEVEL", "PAN" };
        for (int t = 0; t < 5; ++t)
        {
            const float standard[4] = { spurStandard[t][5], 0.0f, 0.5f, 0.5f };
            for (int k = 0; k < 4; ++k)
                zeile("t" + std::to_string(t + 1) + "_" + weitere[k], "T" + std::to_string(t + 1) + " " + weitereNamen[k], standard[k]);
        }
    }
};
} // namespace

const vyxquib::ParamInfo* moffraParameter(int i)
{
    static const Tabelle tabelle;
    return i >= 0 && i < (int) tabelle.zeilen.size() ? &tabelle.zeilen[(size_t) i] : nullptr;
}

} // namespace moffra
