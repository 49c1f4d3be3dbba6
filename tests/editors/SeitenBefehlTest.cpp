// Page commands into the script kernels, from the page natives and at the kernels: only the
// names a module lists reach its script, and no page approves a file path for itself. A refused
// command is logged ("<module>: refused command: <name>" on the error stream).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "TestModul.h"
#include "VyxNatives.h"
#include "amdrel/K_amdrel.h"
#include "cyrrel/K_cyrrel.h"
#include "vandril/K_vandril.h"

using namespace vyxvst;

namespace
{
// The drum circle under a stand-in script whose listed command and evaluation leave traces.
const char* cyrrelStandIn = R"JS(
var ready = false, LOG = [];
var PRESETNAMEN = [];
function bang() { ready = true; }
function p() {}
function run() {}
function tempo() {}
function pos() {}
function u_set() { LOG.push(Array.prototype.slice.call(arguments).join(",")); }
function u_sample(k, p) { LOG.push("u_sample:" + k + ":" + p); }
)JS";

// A module page over a real kernel.
struct Seite : vyxtest::TestModul
{
    std::unique_ptr<Kern> echt;
    Seite(const std::string& kennung, std::unique_ptr<Kern> kern) : echt(std::move(kern)) { id = kennung; }
    Kern& kern() override { return *echt; }
};

std::unique_ptr<Kern> neuerKern(const std::string& modul)
{
    if (modul == "cyrrel") return std::make_unique<K_cyrrel>(K_cyrrel::SchlagMelder {}, cyrrelStandIn, false);
    if (modul == "vandril") return std::make_unique<K_vandril>();
    return std::make_unique<K_amdrel>();
}

enum class Weg { natives, kern };

// Sends one page command the way the page does (vyx_extra) or straight to the kernel and
// returns what the error stream got meanwhile.
std::string senden(Seite& s, Weg weg, const std::string& schluessel, const std::string& wert)
{
    testing::internal::CaptureStderr();
    if (weg == Weg::natives)
    {
        VyxNatives n(s);
        n.extra(juce::Array<juce::var>(juce::String(schluessel), juce::String(wert)));
    }
    else
        s.kern().extra(schluessel, wert);
    return testing::internal::GetCapturedStderr();
}

struct Fall
{
    const char* modul;
    const char* schluessel;
    std::string wert;
    const char* abgelehnt;   // the refused name; null: a listed command that passes
};

const Fall faelle[] = {
    {"cyrrel", "cyrrelBefehl", "eval\x1fgeknackt=1", "eval"},
    {"cyrrel", "cyrrelBefehl", "Function\x1fgeknackt=1", "Function"},
    {"cyrrel", "cyrrelBefehl", "__eval\x1fgeknackt=1", "__eval"},
    {"cyrrel", "cyrrelBefehl", "__dirList\x1f/", "__dirList"},
    {"cyrrel", "cyrrelBefehl", "u_sample\x1f" "0\x1f/etc/passwd", "u_sample"},
    {"cyrrel", "dialogPfad", "/tmp/vyx-gefaelscht.json", "dialogPfad"},
    {"cyrrel", "cyrrelBefehl", "u_set\x1f" "3\x1fvel\x1f" "0.5", nullptr},
    {"vandril", "cyrrelBefehl", "eval\x1fgeknackt=1", "eval"},
    {"vandril", "cyrrelBefehl", "Function\x1fgeknackt=1", "Function"},
    {"vandril", "cyrrelBefehl", "__zustandText\x1f[]", "__zustandText"},
    {"vandril", "dialogPfad", "/tmp/vyx-gefaelscht.json", "dialogPfad"},
    {"vandril", "cyrrelBefehl", "u_sel\x1f" "1", nullptr},
    {"amdrel", "ruf", "eval\x1fgeknackt=1", "eval"},
    {"amdrel", "ruf", "Function\x1fgeknackt=1", "Function"},
    {"amdrel", "ruf", "__startwerte", "__startwerte"},
    {"amdrel", "ruf", "dateiSchreiben\x1fVYX Amdrel-Presets.json\x1f{}", "dateiSchreiben"},
    {"amdrel", "ruf", "qsfrage", nullptr},
};
} // namespace

TEST(SeitenBefehle, OnlyListedCommandsPassFromThePageAndAtTheKernel)
{
    for (const Weg weg : {Weg::natives, Weg::kern})
        for (const auto& f : faelle)
        {
            SCOPED_TRACE(std::string(weg == Weg::natives ? "natives " : "kernel ") + f.modul + " " + f.schluessel + " "
                         + f.wert.substr(0, f.wert.find('\x1f')));
            Seite s(f.modul, neuerKern(f.modul));
            const auto log = senden(s, weg, f.schluessel, f.wert);
            if (f.abgelehnt != nullptr)
                EXPECT_NE(log.find(std::string(f.modul) + ": refused command: " + f.abgelehnt), std::string::npos) << log;
            else
                EXPECT_EQ(log.find("refused command"), std::string::npos) << log;
        }
}

TEST(SeitenBefehle, RefusedCallsLeaveTheScriptAndTheFilesAlone)
{
    namespace fs = std::filesystem;
    const fs::path ordner = fs::temp_directory_path() / ("vyx_seitenbefehle_" + std::to_string(::getpid()));
    fs::remove_all(ordner);
    const std::string ziel = (ordner / "muster.json").string();
    for (const Weg weg : {Weg::natives, Weg::kern})
    {
        SCOPED_TRACE(weg == Weg::natives ? "natives" : "kernel");
        Seite s("cyrrel", neuerKern("cyrrel"));
        auto& k = static_cast<K_cyrrel&>(s.kern());
        auto takte = [&k, ms = 0.0]() mutable {
            for (int i = 0; i < 3; ++i)
                k.motor().takt(ms += 4.0);
        };
        takte();
        for (const auto& f : faelle)
            if (std::string(f.modul) == "cyrrel")
                senden(s, weg, f.schluessel, f.wert);
        senden(s, weg, "dialogPfad", ziel);
        senden(s, weg, "cyrrelDatei", "write\x1f" + ziel + "\x1f{\"a\":1}");
        takte();
        EXPECT_EQ(k.motor().auswerten("typeof geknackt"), "undefined");
        EXPECT_EQ(k.motor().auswerten("LOG.join('|')"), "3,vel,0.5") << "only the listed command ran";
        EXPECT_FALSE(fs::exists(ziel)) << "a path the page named is no dialog's";

        // The host's own dialog approves it.
        k.dialogGewaehlt(ziel);
        senden(s, weg, "cyrrelDatei", "write\x1f" + ziel + "\x1f{\"a\":1}");
        EXPECT_TRUE(fs::exists(ziel));
        fs::remove_all(ordner);
    }
}
