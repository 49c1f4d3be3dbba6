// Every module the plug-in registers, with its own state chunk: a good state loads and is
// saved again byte for byte; the same state cut at several points is refused and the
// instance keeps its own; a value in it that is no number leaves that parameter alone. The
// chunk formats are told apart by their bytes, not by module.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "Soak.h"
#include "host/BinaerLeser.h"
#include "host/OmnarelProcessor.h"
#include "seq/SeqEinschub.h"
#include "seq/VyxSeqProcessor.h"

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes speichern(juce::AudioProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation(m);
    const auto* d = static_cast<const uint8_t*>(m.getData());
    return {d, d + m.getSize()};
}

// A device whose script takes parameter changes on its own thread reports them in a later
// state: its engine is asked for its state and waited for (a save alone waits only briefly
// and may take the last text), then saved until two saves agree.
Bytes gesetztSpeichern(juce::AudioProcessor& p)
{
    if (auto* seq = dynamic_cast<vyxvst::VyxSeqProcessor*>(&p))
        seq->einschub()->zustandAnfordern(20000);
    Bytes vorher = speichern(p);
    for (int i = 0; i < 50; ++i)
    {
        Bytes jetzt = speichern(p);
        if (jetzt == vorher)
            break;
        vorher = std::move(jetzt);
    }
    return vorher;
}

// Where two chunks part, with the bytes around it as text (most chunks are largely text).
std::string abweichung(const Bytes& a, const Bytes& b)
{
    // The framework's XML chunks open with their text's length, which differs whenever the
    // sizes do: the difference worth showing is in the text after it.
    const auto xmlKopf = [](const Bytes& x) { return x.size() > 8 && std::memcmp(x.data(), "VC2!", 4) == 0; };
    size_t i = xmlKopf(a) && xmlKopf(b) ? 8 : 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const auto stueck = [i](const Bytes& x)
    {
        std::string t;
        for (size_t k = i >= 24 ? i - 24 : 0; k < x.size() && k < i + 40; ++k)
            t += x[k] >= 32 && x[k] < 127 ? (char) x[k] : '.';
        return t;
    };
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at "
           + std::to_string(i) + ": \"" + stueck(a) + "\" against \"" + stueck(b) + "\"";
}

// The chunk with the first parameter value it carries made NaN, and that parameter's id;
// an empty id when the chunk carries none.
struct MitNan
{
    Bytes chunk;
    std::string id;
};

MitNan nanEinsetzen(const Bytes& gut)
{
    MitNan m{gut, {}};
    vyxvst::BinaerLeser in(gut.data(), (int64_t) gut.size());
    const int32_t kopf = in.int32();
    if (kopf == vyxvst::vierZeichen("VYXV"))
    {
        // Module chunk: version, module id, program, count, then id and value bits.
        in.int32();
        in.text();
        in.int32();
        if (in.int32() <= 0)
            return m;
        m.id = in.text();
        const int32_t nan = std::bit_cast<int32_t>(std::numeric_limits<float>::quiet_NaN());
        std::memcpy(m.chunk.data() + in.stelle(), &nan, 4);
        return m;
    }
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(gut.data(), (int) gut.size()))
    {
        auto* werte = xml->getChildByName("P");
        if (werte == nullptr || werte->getNumAttributes() == 0)
            return m;
        m.id = werte->getAttributeName(0).toStdString();
        werte->setAttribute(werte->getAttributeName(0), "nan");
        juce::MemoryBlock b;
        juce::AudioProcessor::copyXmlToBinary(*xml, b);
        m.chunk.assign(static_cast<const uint8_t*>(b.getData()), static_cast<const uint8_t*>(b.getData()) + b.getSize());
        return m;
    }
    juce::ValueTree baum = juce::ValueTree::readFromData(gut.data(), gut.size());
    juce::ValueTree werte = baum.getChildWithName("Parameters");
    if (!werte.isValid() || werte.getNumProperties() == 0)
        return m;
    m.id = werte.getPropertyName(0).toString().toStdString();
    werte.setProperty(werte.getPropertyName(0), std::numeric_limits<double>::quiet_NaN(), nullptr);
    juce::MemoryOutputStream aus;
    baum.writeToStream(aus);
    m.chunk.assign(static_cast<const uint8_t*>(aus.getData()), static_cast<const uint8_t*>(aus.getData()) + aus.getDataSize());
    return m;
}

// Moves every parameter but `ausser` to a value of its own, different per `art`.
void verstellen(juce::AudioProcessor& p, const std::string& ausser, int art)
{
    const auto& liste = p.getParameters();
    for (int i = 0; i < liste.size(); ++i)
    {
        auto* mitId = dynamic_cast<juce::AudioProcessorParameterWithID*>(liste[i]);
        if (mitId == nullptr || mitId->getParameterID().toStdString() == ausser)
            continue;
        liste[i]->setValueNotifyingHost((float) ((i * 7 + art * 3) % 10) / 10.0f + 0.05f);
    }
}

// A module alone in a host, as the catalogue builds it.
struct Platz
{
    vyxvst::OmnarelProcessor host;
    juce::AudioProcessor* p = nullptr;
    explicit Platz(const std::string& modul)
    {
        if (host.fuegeEin(modul, -1))
            p = host.modulProzessor(0);
    }
};
} // namespace

TEST(ZustandSchnitt, JedesModulLaedtGanzOderGarNicht)
{
    const auto module = vyxsoak::soakModule();
    ASSERT_FALSE(module.empty()) << "no module registered";
    for (const auto& modul : module)
    {
        Platz quelle(modul), ziel(modul);
        ASSERT_NE(quelle.p, nullptr) << modul;
        ASSERT_NE(ziel.p, nullptr) << modul;
        const std::string nanId = nanEinsetzen(speichern(*quelle.p)).id;
        verstellen(*quelle.p, nanId, 0);
        verstellen(*ziel.p, nanId, 1);
        const Bytes gut = gesetztSpeichern(*quelle.p);
        ASSERT_GT(gut.size(), 24u) << modul;

        const Bytes eigen = gesetztSpeichern(*ziel.p);
        for (const size_t laenge : {gut.size() / 4, gut.size() / 2, 3 * gut.size() / 4, gut.size() - 2})
        {
            ziel.p->setStateInformation(gut.data(), (int) laenge);
            const Bytes danach = speichern(*ziel.p);
            EXPECT_TRUE(danach == eigen) << modul << ": state cut at " << laenge << " of " << gut.size() << " changed it, "
                                         << abweichung(danach, eigen);
        }

        ziel.p->setStateInformation(gut.data(), (int) gut.size());
        const Bytes wieder = gesetztSpeichern(*ziel.p);
        EXPECT_TRUE(wieder == gut) << modul << ": a good state saved again differs, " << abweichung(wieder, gut);

        const MitNan nan = nanEinsetzen(gut);
        if (!nan.id.empty())
        {
            verstellen(*ziel.p, nanId, 1);
            ziel.p->setStateInformation(nan.chunk.data(), (int) nan.chunk.size());
            const Bytes danach = gesetztSpeichern(*ziel.p);
            EXPECT_TRUE(danach == gut) << modul << ": NaN for " << nan.id << ", " << abweichung(danach, gut);
        }
    }
}
