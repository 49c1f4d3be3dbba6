#include "FfmpegBibliothek.h"

#include <dlfcn.h>
#include <string>

namespace wuln
{

namespace
{

std::string soName(const char* name, int major) { return "lib" + std::string(name) + ".so." + std::to_string(major); }

// Opened handles stay open for the life of the process: decoded assets never point into
// the libraries, but a second open would only cost time.
bool laden(FfmpegBibliothek& b)
{
    const std::string namen[] = {soName("avutil", LIBAVUTIL_VERSION_MAJOR), soName("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                 soName("avformat", LIBAVFORMAT_VERSION_MAJOR), soName("swscale", LIBSWSCALE_VERSION_MAJOR)};
    void* griffe[4] = {};
    for (int i = 0; i < 4; ++i)
        if ((griffe[i] = dlopen(namen[i].c_str(), RTLD_NOW | RTLD_LOCAL)) == nullptr)
            return false;
    auto suche = [&](const char* name) -> void*
    {
        for (void* g : griffe)
            if (void* f = dlsym(g, name))
                return f;
        return nullptr;
    };
    bool alle = true;
#define WULN_FFMPEG_SUCHE(name)                                                                                          \
    b.name = reinterpret_cast<decltype(b.name)>(suche(#name));                                                           \
    alle = alle && b.name != nullptr;
    WULN_FFMPEG_FUNKTIONEN(WULN_FFMPEG_SUCHE)
#undef WULN_FFMPEG_SUCHE
    return alle;
}

} // namespace

const FfmpegBibliothek* FfmpegBibliothek::holen()
{
    static const FfmpegBibliothek* const geladen = []() -> const FfmpegBibliothek*
    {
        static FfmpegBibliothek b;
        return laden(b) ? &b : nullptr;
    }();
    return geladen;
}

} // namespace wuln
