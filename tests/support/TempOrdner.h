#pragma once
// A fresh folder of its own under the system's temporary folder, made by mkdtemp and
// deleted with everything in it. Test programs run side by side (ctest -j): a fixed name,
// or one picked by looking which names are free, lets one program delete another's files.
// Header only, so tests with and without the framework use the same one.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vyxtest
{

class TempOrdner
{
public:
    // The folder's name starts with name; six random characters follow.
    explicit TempOrdner(const std::string& name = "vyx")
    {
        std::string muster = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (::mkdtemp(muster.data()) == nullptr)
            throw std::runtime_error("no temporary folder for " + name);
        basis = muster;
    }
    ~TempOrdner()
    {
        std::error_code fehler;
        std::filesystem::remove_all(basis, fehler);
    }
    TempOrdner(const TempOrdner&) = delete;
    TempOrdner& operator=(const TempOrdner&) = delete;

    const std::filesystem::path& wurzel() const { return basis; }
    // The folder's path, or a child's (which need not exist).
    std::string pfad(const std::string& kind = {}) const { return kind.empty() ? basis.string() : (basis / kind).string(); }

private:
    std::filesystem::path basis;
};

} // namespace vyxtest
