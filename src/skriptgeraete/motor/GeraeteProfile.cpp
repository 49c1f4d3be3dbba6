#include "GeraeteProfile.h"

#include "GeraeteSkript.h"
#include "JsSeqMotor.h"
#include "script/EingebetteteSkripte.h"
#include "seq/SeqProfilLeser.h"

namespace vyxvst
{

SeqProfil baueProfil(Geraet geraet, const char* kennung, const char* anzeigeName)
{
    const GeraeteSkript s = geraeteSkript(geraet);
    ProfilSkripte quellen;
    quellen.shim = eingebettetesSkript("/shim.js");
    quellen.skript = s.code;
    quellen.quellName = s.quellName;
    quellen.pdefTabelle = static_cast<int>(geraet) >= 7;
    quellen.programmAusdruck = s.programmAusdruck;
    SeqProfil p = baueProfilAus(quellen, kennung, anzeigeName);
    seitenWorteLesen(p, seitenWerteSkript());
    p.startProgramm = geraet == Geraet::clambor || geraet == Geraet::marvish;
    p.fabrik = [geraet] { return std::make_unique<JsSeqMotor>(geraet); };
    return p;
}

const SeqProfil* profilClambor()
{
    static const SeqProfil p = baueProfil(Geraet::clambor, "clambor", "CLAMBOR");
    return &p;
}

const SeqProfil* profilMarvish()
{
    static const SeqProfil p = baueProfil(Geraet::marvish, "marvish", "MARVISH");
    return &p;
}

const SeqProfil* profilSomnil()
{
    static const SeqProfil p = baueProfil(Geraet::somnil, "somnil", "SOMNIL");
    return &p;
}

const SeqProfil* profilMervok()
{
    static const SeqProfil p = baueProfil(Geraet::mervok, "mervok", "MERVOK");
    return &p;
}

const SeqProfil* profilKettrin()
{
    static const SeqProfil p = baueProfil(Geraet::kettrin, "kettrin", "KETTRIN");
    return &p;
}

const SeqProfil* profilVurmik()
{
    static const SeqProfil p = baueProfil(Geraet::vurmik, "vurmik", "VURMIK");
    return &p;
}

const SeqProfil* profilDabbit()
{
    static const SeqProfil p = baueProfil(Geraet::dabbit, "dabbit", "DABBIT");
    return &p;
}

const SeqProfil* profilZintra()
{
    static const SeqProfil p = baueProfil(Geraet::zintra, "zintra", "ZINTRA");
    return &p;
}

const SeqProfil* profilMorvane()
{
    static const SeqProfil p = baueProfil(Geraet::morvane, "morvane", "TRIVORN");
    return &p;
}

const SeqProfil* profilPellis()
{
    // With Direct on, pellis plays the input itself: the host keeps it out of the chain.
    static const SeqProfil p = [] {
        SeqProfil q = baueProfil(Geraet::pellis, "pellis", "PELLIS");
        q.modus = "direct";
        return q;
    }();
    return &p;
}

} // namespace vyxvst
