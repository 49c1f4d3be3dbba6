#include "EchtzeitBericht.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <memory>
#include <utility>
#include <vector>
#include <unistd.h>

namespace vyxtest::echtzeit
{
namespace
{
// "prog(_ZN3foo3barEv+0x12) [0x...]" -> "foo::bar()+0x12"
std::string zeileLesbar(const char* roh)
{
    std::string s(roh);
    const auto auf = s.find('('), plus = s.find('+', auf == std::string::npos ? 0 : auf);
    if (auf == std::string::npos || plus == std::string::npos || plus == auf + 1)
        return s;
    const std::string name = s.substr(auf + 1, plus - auf - 1);
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> klar(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
    return (status == 0 && klar) ? std::string(klar.get()) + s.substr(plus, s.find(')', plus) - plus) : s;
}
// addr2line's answer for a return address in the program or a loaded library: function
// and place, innermost first, one pair per inlined level when inlines is set; empty when
// it cannot say.
std::vector<std::pair<std::string, std::string>> addr2line(void* adresse, bool inlines)
{
    static const std::string programm = []
    {
        char pfad[4096];
        const ssize_t n = readlink("/proc/self/exe", pfad, sizeof pfad - 1);
        return n > 0 ? std::string(pfad, (size_t) n) : std::string();
    }();
    Dl_info info{};
    if (programm.empty() || dladdr(adresse, &info) == 0 || info.dli_fname == nullptr)
        return {};
    char befehl[4300];
    // A return address points after the call: one byte back lands on the calling line.
    const std::string datei = info.dli_fname[0] == '/' ? std::string(info.dli_fname) : programm;
    std::snprintf(befehl, sizeof befehl, "addr2line -C -f %s-e '%s' %#lx 2>/dev/null", inlines ? "-i " : "",
                  datei.c_str(), (unsigned long) ((char*) adresse - (char*) info.dli_fbase - 1));
    FILE* f = popen(befehl, "r");
    if (f == nullptr)
        return {};
    std::vector<std::pair<std::string, std::string>> ebenen;
    char name[2048] = {}, ort[2048] = {};
    while (std::fgets(name, sizeof name, f) != nullptr && std::fgets(ort, sizeof ort, f) != nullptr)
    {
        std::string a(name), b(ort);
        while (!a.empty() && a.back() == '\n') a.pop_back();
        while (!b.empty() && b.back() == '\n') b.pop_back();
        if (a.empty() || a[0] == '?')
            break;
        ebenen.emplace_back(a, b);
    }
    pclose(f);
    return ebenen;
}

// Frames without an exported name (the test program's own code, hidden symbols):
// addr2line names them ("function at file:line"); "" when it cannot.
std::string imProgramm(void* adresse)
{
    Dl_info info{};
    if (dladdr(adresse, &info) == 0 || info.dli_sname != nullptr)
        return "";
    const auto ebenen = addr2line(adresse, false);
    return ebenen.empty() ? "" : ebenen[0].first + " at " + ebenen[0].second;
}
} // namespace

std::string bericht(const Zaehlung& z)
{
    if (z.summe() == 0)
        return "";
    static const char* namen[artZahl] = {"allocations", "frees", "blocking locks or waits", "sleeps",
                                         "mapping calls"};
    std::string s;
    for (int a = 0; a < artZahl; ++a)
        if (z.anzahl[a] > 0)
            s += (s.empty() ? "" : ", ") + std::to_string(z.anzahl[a]) + " " + namen[a];
    s += "; first: " + std::string(z.erster != nullptr ? z.erster : "?") + " from\n";
    char** zeilen = backtrace_symbols(z.rahmen, z.tiefe);
    // Frame 0 is the counter itself.
    for (int i = 1; zeilen != nullptr && i < z.tiefe; ++i)
    {
        const std::string benannt = imProgramm(z.rahmen[i]);
        const std::string zeile = benannt.empty() ? zeileLesbar(zeilen[i]) : benannt;
        if (zeile.find("testing::") != std::string::npos)
            break;   // the test framework's frames say nothing
        s += "    " + zeile + "\n";
    }
    std::free(zeilen);
    return s;
}

std::optional<Sperrort> rahmenSperre(const Sperrort* gesehen, int zahl)
{
    for (int i = 0; i < zahl; ++i)
    {
        // The functions above the lock call, innermost first, inlined levels included.
        std::vector<std::string> namen;
        for (void* adresse : gesehen[i].ort)
            if (adresse != nullptr)
                for (const auto& [name, ort] : addr2line(adresse, true))
                    namen.push_back(name);
        // The wrapper's processAudio, reached through nothing but JUCE's lock itself.
        for (const auto& name : namen)
        {
            if (name.find("JuceVST3Component::processAudio<") != std::string::npos)
                return gesehen[i];
            if (name.find("juce::CriticalSection::enter") == std::string::npos
                && name.find("juce::GenericScopedLock<juce::CriticalSection>") == std::string::npos)
                break;
        }
    }
    return std::nullopt;
}

} // namespace vyxtest::echtzeit
