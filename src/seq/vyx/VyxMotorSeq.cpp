/*
 * Fits VyxMotor to the interface the worker drives, and describes the main sequencer as a
 * SeqProfil whose factory creates that adapter. Calls go straight through to the motor, except
 * that named messages are first checked against the worker's own calls and the page's command
 * list.
 */
#include "VyxMotorSeq.h"

#include "VyxBefehle.h"
#include "VyxParameter.h"
#include "seq/SeqProfil.h"
#include "seq/SeqText.h"

namespace vyxvst
{
namespace
{
// The calls the worker itself makes; every other name is a page command.
bool istWirtAufruf(const std::string& name)
{
    return name == "__run" || name == "__pos" || name == "__zeit" || name == "panik" || name == "midi"
           || name == "fronwy" || name == "editoroffen" || name == "bildStand";
}
} // namespace

VyxMotorSeq::VyxMotorSeq() : motor(12345u, true)
{
    // The callbacks are looked up on each call, so the owner may assign them after construction.
    motor.nachEditor = [this](const WertListe& w) {
        if (nachEditor)
            nachEditor(w);
    };
    motor.nachBus = [this](const WertListe& w) {
        if (nachBus)
            nachBus(w);
    };
}

VyxMotorSeq::~VyxMotorSeq() = default;

// Sends the same link role that the parameter table holds as initial value.
void VyxMotorSeq::start() { motor.setzeParameter("g_sync", 2.0); }

bool VyxMotorSeq::befehlErlaubt(const std::string& name) { return vyxvst::seitenBefehlErlaubt(vyxSeitenBefehle, name); }

void VyxMotorSeq::nachricht(const std::string& name, const std::vector<std::string>& argumente)
{
    // A name on neither list is dropped without reaching the script.
    if (!istWirtAufruf(name) && !befehlErlaubt(name))
        return;
    motor.nachricht(name, argumente);
}

double VyxMotorSeq::parameterWert(const std::string& id)
{
    std::string q = "String(__W[\"";
    for (char c : id)
    {
        // Quotes and backslashes are escaped and control characters left out, so the id stays
        // inside the quoted key.
        if (c == '"' || c == '\\')
            q += '\\';
        if (static_cast<unsigned char>(c) >= 0x20)
            q += c;
    }
    q += "\"])";
    return fuehrendeZahl(motor.auswerten(q));
}

SeqProfil vyxHauptQuelle()
{
    SeqProfil p;
    p.kennung = "vyx";
    p.anzeigeName = "VYX";
    for (const auto& z : vyxParameterTabelle())
    {
        SeqParameter s;
        s.id = z.id;
        s.name = z.name;
        s.min = z.min;
        s.max = z.max;
        s.init = z.init;
        // The table's 1 and 2 both become true here; only 0 gives false.
        s.ganzzahlig = z.ganzzahlig != 0;
        p.parameter.push_back(std::move(s));
    }
    p.programme = vyxProgrammNamen();
    p.fabrik = [] { return std::make_unique<VyxMotorSeq>(); };
    // A fresh insert gets "First Sound" from the script's own first-start check, which
    // a restored project (first start done) skips.
    p.startProgramm = false;
    p.grundSenden = false;
    return p;
}

} // namespace vyxvst
