#include "DateiDienst.h"
#include "NativArgumente.h"
#include "bibliothek/AbwurfDatei.h"
#include "host/ModulBeschreibung.h"
#include <sys/stat.h>
#include <unistd.h>

namespace vyxvst
{
namespace
{
const char* const audioMuster = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a;*.caf";

juce::File ort(juce::File::SpecialLocationType t) { return juce::File::getSpecialLocation(t); }

// The module's file rules; a module that registered none takes no files.
struct Annahme
{
    DateiAnnahme dateien;
    std::vector<std::string> arten;
};

Annahme annahme(const std::string& kennung)
{
    if (const auto b = modulBeschreibung(kennung))
        return { b->dateien, b->dateiArten };
    return {};
}

bool weitereArt(const Annahme& a, const juce::File& f)
{
    for (const auto& art : a.arten)
        if (f.getFileExtension().equalsIgnoreCase(juce::String(art)))
            return true;
    return false;
}
} // namespace

DialogArt dialogArt(const juce::String& art, const std::string& kennung)
{
    using F = juce::FileBrowserComponent;
    DialogArt d;
    if (art == "import")
    {
        d = { "Import vocals: choose a folder", ort(juce::File::userMusicDirectory), "*",
              F::openMode | F::canSelectFiles | F::canSelectDirectories, DialogArt::Aktion::importieren };
    }
    else if (art == "cyrrel_save")
    {
        d = { "Export: choose a file name", ort(juce::File::userDocumentsDirectory).getChildFile("cyrrel.txt"), "*",
              F::saveMode | F::warnAboutOverwriting, DialogArt::Aktion::nurAntwort };
    }
    else if (art == "cyrrel_open")
    {
        d = { "Import: choose a file", ort(juce::File::userDocumentsDirectory), "*",
              F::openMode | F::canSelectFiles, DialogArt::Aktion::nurAntwort };
    }
    else if (art == "cyrrel_dir")
    {
        d = { "Choose a folder", ort(juce::File::userDocumentsDirectory), "*",
              F::openMode | F::canSelectDirectories, DialogArt::Aktion::nurAntwort };
    }
    else
    {
        d = { "Load audio", ort(juce::File::userMusicDirectory), audioMuster,
              F::openMode | F::canSelectFiles, DialogArt::Aktion::audio };
        const auto a = annahme(kennung);
        if (art == "fit_sample" && !a.dateien.fitDialogTitel.empty())
        {
            d.titel = juce::String::fromUTF8(a.dateien.fitDialogTitel.c_str());
            for (const auto& weitere : a.arten)
                d.muster << ";*" << juce::String(weitere);
        }
    }
    return d;
}

bool ergebnisGueltig(const DialogArt& art, const juce::File& gewaehlt)
{
    if (gewaehlt == juce::File()) return false;
    switch (art.aktion)
    {
        case DialogArt::Aktion::importieren: return gewaehlt.exists();
        case DialogArt::Aktion::nurAntwort: return true;
        case DialogArt::Aktion::audio: return gewaehlt.existsAsFile();
    }
    return false;
}

void satzwahlMelden(ModulZugang& modul)
{
    auto& k = modul.kern();
    for (int i = 0; i < k.paramAnzahl(); ++i)
    {
        const auto* p = k.paramInfo(i);
        if (p != nullptr && p->id != nullptr && std::string(p->id) == "satz")
            k.extra("satzwahl", juce::String(modul.parameterWert(i), 6).toStdString());
    }
}

void ergebnisAnwenden(ModulZugang& modul, const juce::String& art, const DialogArt& zeile, const juce::File& gewaehlt)
{
    const auto pfad = gewaehlt.getFullPathName().toStdString();
    switch (zeile.aktion)
    {
        case DialogArt::Aktion::importieren:
            satzwahlMelden(modul);
            modul.kern().hostDatei("import", pfad);
            modul.startMenu().store(false);
            break;
        case DialogArt::Aktion::audio:
            modul.kern().hostDatei(art.toStdString(), pfad);
            modul.startMenu().store(false);
            break;
        case DialogArt::Aktion::nurAntwort:
            // The kernel learns which paths the user chose, so page file commands can be held to them.
            modul.kern().dialogGewaehlt(pfad);
            break;
    }
}

bool istAudioDatei(const juce::String& pfad)
{
    const auto e = juce::File(pfad).getFileExtension().toLowerCase();
    for (auto* a : { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg", ".m4a", ".caf" })
        if (e == a) return true;
    return false;
}

bool nimmtAbwurf(const std::string& k) { return annahme(k).dateien.abwurf; }

bool pfadNutzbar(const std::string& kennung, const juce::String& pfad)
{
    if (! juce::File::isAbsolutePath(pfad)) return false;
    const juce::File f(pfad);
    if (f.isDirectory()) return true;
    if (! f.existsAsFile()) return false;
    return istAudioDatei(pfad) || weitereArt(annahme(kennung), f);
}

bool abwurfInteressant(const std::string& kennung, const juce::StringArray& pfade)
{
    if (! nimmtAbwurf(kennung)) return false;
    for (auto& p : pfade)
        if (pfadNutzbar(kennung, p)) return true;
    return false;
}

bool dateienAbwerfen(ModulZugang& modul, const juce::StringArray& pfade)
{
    const auto kennung = modul.kennung();
    const auto a = annahme(kennung);
    if (! a.dateien.abwurf) return false;
    for (auto& p : pfade)
    {
        if (! pfadNutzbar(kennung, p)) continue;
        if (a.dateien.satzVorAbwurf) satzwahlMelden(modul);
        const bool probe = a.dateien.dateiAlsSample && juce::File(p).existsAsFile();
        modul.kern().hostDatei(probe ? "sample" : "abwurf", p.toStdString());
        modul.startMenu().store(false);
        return true;
    }
    return false;
}

juce::MemoryBlock base64Lesen(const juce::String& text)
{
    juce::MemoryOutputStream aus;
    uint32_t sammler = 0;
    int bits = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        int w;
        if (c >= 'A' && c <= 'Z') w = (int) (c - 'A');
        else if (c >= 'a' && c <= 'z') w = (int) (c - 'a') + 26;
        else if (c >= '0' && c <= '9') w = (int) (c - '0') + 52;
        else if (c == '+') w = 62;
        else if (c == '/') w = 63;
        else break;   // padding or anything else ends the data
        sammler = (sammler << 6) | (uint32_t) w;
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            aus.writeByte((char) ((sammler >> bits) & 0xff));
        }
    }
    return aus.getMemoryBlock();
}

juce::File dropOrdner(const juce::File& basis)
{
    const auto ordner = basis.getChildFile("VYX_Scrivane_Drop-" + juce::String((int) ::getuid()));
    const auto pfad = ordner.getFullPathName();
    ::mkdir(pfad.toRawUTF8(), 0700);
    struct stat st {};
    if (::lstat(pfad.toRawUTF8(), &st) != 0) return {};
    if (! S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) return {};
    return ordner;
}

juce::File dropOrdner() { return dropOrdner(juce::File::getSpecialLocation(juce::File::tempDirectory)); }

void dropOrdnerAufraeumen(const juce::File& ordner, double alterSekunden)
{
    if (! ordner.isDirectory()) return;
    const auto grenze = juce::Time::getCurrentTime() - juce::RelativeTime::seconds(alterSekunden);
    for (auto& f : ordner.findChildFiles(juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        if (f.getLastModificationTime() < grenze) f.deleteFile();
}

juce::var vyxDrop(ModulZugang& modul, const juce::Array<juce::var>& a, const juce::File& ordner)
{
    const auto seite = annahme(modul.kennung()).dateien.seite;
    if (a.size() < 2) return juce::var(juce::String());
    const auto name = juce::File::createLegalFileName(arg::text(a, 0));
    if (seite == DateiAnnahme::Seite::fitDrop)
    {
        modul.kern().extra("fit_drop", (name + juce::String::charToString((juce::juce_wchar) 0x1f) + arg::text(a, 1)).toStdString());
        return juce::var(name);
    }
    if (seite == DateiAnnahme::Seite::wegwerfKopie)
    {
        // Created exclusively under a random name (0600) in a folder of the user's own, beside
        // the drop folder; the kernel deletes it once read, a failed write leaves nothing.
        const auto daten = base64Lesen(arg::text(a, 1));
        if (daten.getSize() == 0 || name.isEmpty()) return juce::var(juce::String());
        const auto basis = ordner == juce::File() ? std::string() : ordner.getParentDirectory().getFullPathName().toStdString();
        const auto pfad = vyxbib::abwurfDateiSchreiben(daten.getData(), daten.getSize(), arg::text(a, 0).toStdString(), basis);
        if (pfad.empty()) return juce::var(juce::String());
        modul.kern().hostDatei("sample", pfad);
        return juce::var(juce::String::fromUTF8(pfad.c_str()));
    }
    if (seite == DateiAnnahme::Seite::ablegen)
    {
        const auto daten = base64Lesen(arg::text(a, 1));
        if (daten.getSize() == 0 || name.isEmpty() || ordner == juce::File() || ! ordner.isDirectory())
            return juce::var(juce::String());
        // Earlier drops have been read by now; keep the folder from growing.
        dropOrdnerAufraeumen(ordner, 600.0);
        const auto ziel = ordner.getChildFile(name);
        if (ziel.getParentDirectory() != ordner || ! ziel.replaceWithData(daten.getData(), daten.getSize()))
            return juce::var(juce::String());
        modul.kern().hostDatei("sample", ziel.getFullPathName().toStdString());
        return juce::var(ziel.getFullPathName());
    }
    return juce::var(juce::String());
}

} // namespace vyxvst
