/*
 * Builds the device's description by evaluating expressions over its data file in a short-lived
 * script context. The fixed fields are filled in first, then the parameter rows, their groups and
 * the preset names arrive as lines of text and are parsed into the profile. The context is gone
 * once the profile is built; each motor from the factory creates its own.
 */
#include "QuellinProfil.h"

#include <memory>
#include <string_view>

#include "QuellinMotor.h"
#include "motor/GeraeteSkript.h"
#include "script/EingebetteteSkripte.h"
#include "script/JsKontext.h"
#include "seq/SeqProfilLeser.h"
#include "vyx_quellin_skripte.h"

namespace vyxvst
{
namespace
{
// Releases the temporary context before its group.
struct ProfilKontext
{
    JSContextGroupRef gruppe = JSContextGroupCreate();
    std::unique_ptr<JsKontext> kontext;
    ~ProfilKontext()
    {
        kontext.reset();
        if (gruppe)
            JSContextGroupRelease(gruppe);
    }
};
} // namespace

SeqProfil baueQuellin()
{
    SeqProfil p;
    p.kennung = "quellin";
    p.anzeigeName = "QUELLIN";
    p.startProgramm = false;
    p.grundSenden = true;
    p.modus = "v_eingang";
    p.fabrik = [] { return std::make_unique<QuellinMotor>(); };

    ProfilKontext t;
    const EingebetteteDatei* daten = vyxquellin::findeDatei("/quellin_daten.js");
    // An early return still hands back the name, mode and motor factory, only without parameters
    // and presets.
    if (t.gruppe == nullptr || daten == nullptr)
        return p;
    JSContextGroupSetExecutionTimeLimit(t.gruppe, 1.5, nullptr, nullptr);
    t.kontext = std::make_unique<JsKontext>(t.gruppe, 501, 1, -1);
    JsKontext& k = *t.kontext;
    const std::string_view shim = eingebettetesSkript("/shim.js");
    k.laden(shim.data(), shim.size(), "shim.js");
    if (!k.laden(daten->daten, static_cast<size_t>(daten->groesse), "quellin_daten.js"))
        return p;
    // One line per parameter with tab-separated fields; the doubled backslashes leave the escapes
    // for the script to resolve.
    p.parameter = parameterZeilen(k.auswerten(
        "__QUELLIN.params.map(function(q){return [q.id,q.name,q.min,q.max,q.init].join('\\t');}).join('\\n')"));
    const std::vector<std::string> gruppen
        = programmZeilen(k.auswerten("__QUELLIN.params.map(function(q){return q.gruppe;}).join('\\n')"));
    // Both lists come from the same array in the same order, so the index pairs them; the double
    // bound covers a shorter group list.
    for (size_t i = 0; i < p.parameter.size() && i < gruppen.size(); ++i)
    {
        p.parameter[i].gruppe = gruppen[i];
        p.parameter[i].ganzzahlig = true;
    }
    // ge and ne take precedence, with g and n as fallback where they are empty or absent.
    p.programme = programmZeilen(k.auswerten(
        "__QUELLIN.presets.werk.map(function(x){return (x.ge||x.g)+' \\u00b7 '+(x.ne||x.n);}).join('\\n')"));
    seitenWorteLesen(p, seitenWerteSkript(), seitenSkalenSkript());
    return p;
}

const SeqProfil* profilQuellin()
{
    // The language initialises this static once, even when first calls coincide, and the returned
    // pointer stays valid until the process ends.
    static const SeqProfil p = baueQuellin();
    return &p;
}

} // namespace vyxvst
