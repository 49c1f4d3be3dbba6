/*
 * Decodes a video stream into a series of small grey images with their times, or refuses the whole
 * clip. FFmpeg reads the caller's stream through the callbacks lesen and suchen, which share one
 * Quelle with the abort flag. decodeVideo feeds packets to the codec, and its lambda abholen
 * collects the frames, lets FrameThinning choose, converts the chosen ones to BGRA and has
 * lumaGrid shrink them into the asset. Dekoder owns the FFmpeg objects, so each early return
 * releases them.
 */
#include "VideoDecoder.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "FfmpegBibliothek.h"

namespace wuln
{

// Averages the brightness of the block of pixels behind each grid cell. The 64-bit products keep
// the cell bounds from overflowing.
void lumaGrid(const uint8_t* image, int width, int height, int stride, uint8_t* out)
{
    const int64_t schritt = std::abs((int64_t) stride);
    for (int r = 0; r < frameHeight; ++r)
    {
        const int y0 = (int) ((int64_t) r * height / frameHeight);
        // At least one row per cell: a picture half as high as the grid has each of its rows read
        // by two grid rows. The columns work the same way.
        const int y1 = std::min(height, std::max(y0 + 1, (int) ((int64_t) (r + 1) * height / frameHeight)));
        for (int c = 0; c < frameWidth; ++c)
        {
            const int x0 = (int) ((int64_t) c * width / frameWidth);
            const int x1 = std::min(width, std::max(x0 + 1, (int) ((int64_t) (c + 1) * width / frameWidth)));
            uint64_t summe = 0, anzahl = 0;
            for (int y = y0; y < y1; ++y)
            {
                // With a negative stride, image still points at the lowest address and the rows
                // lie bottom-up, so row 0 is the last one in memory.
                const int zeile = stride < 0 ? height - 1 - y : y;
                const uint8_t* p = image + zeile * schritt;
                for (int x = x0; x < x1; ++x)
                {
                    const uint8_t* px = p + 4 * (int64_t) x;
                    // Bytes lie in the order B, G, R, A. The weights add up to 256, so white gives
                    // 255 * 256 >> 8 = 255 and the sum stays within a byte.
                    summe += (77u * px[2] + 150u * px[1] + 29u * px[0]) >> 8;
                    ++anzahl;
                }
            }
            out[frameWidth * r + c] = anzahl > 0 ? (uint8_t) (summe / anzahl) : 0;
        }
    }
}

// Thins to at most about 24 frames a second, measured from the last frame taken. After a frame at
// 0 s, next is about 0.0416: at 30 frames a second the one at 0.033 is dropped and the one at
// 0.067 taken. NaN times and times that run backwards are refused, and a refusal changes no state.
bool FrameThinning::take(double t)
{
    if (!std::isfinite(t) || t < next - 0.00001 || taken >= cap)
        return false;
    ++taken;
    next = t + 1.0 / 24.0 - 0.0001;
    return true;
}

namespace
{

// Borrowed pointers handed to FFmpeg as the opaque argument; decodeVideo declares it before the
// Dekoder so that it outlives the contexts using it.
struct Quelle
{
    juce::InputStream* strom;
    const std::atomic<bool>* abbruch;
    bool abgebrochen() const { return abbruch != nullptr && abbruch->load(std::memory_order_relaxed); }
};

int lesen(void* o, uint8_t* ziel, int anzahl)
{
    auto* q = static_cast<Quelle*>(o);
    if (q->abgebrochen())
        return AVERROR_EXIT;
    const int n = q->strom->read(ziel, anzahl);
    // FFmpeg expects an explicit end code here, not a count of 0.
    return n > 0 ? n : AVERROR_EOF;
}

int64_t suchen(void* o, int64_t wohin, int woher)
{
    auto* q = static_cast<Quelle*>(o);
    const int64_t laenge = q->strom->getTotalLength();
    // FFmpeg may add the force bit to any mode, so it is removed before comparing.
    woher &= ~AVSEEK_FORCE;
    // A question about the size, not a seek: the position stays as it is.
    if (woher == AVSEEK_SIZE)
        return laenge;
    int64_t ziel = wohin;
    if (woher == SEEK_CUR)
        ziel += q->strom->getPosition();
    else if (woher == SEEK_END)
        ziel += laenge;
    else if (woher != SEEK_SET)
        return -1;
    if (ziel < 0 || ziel > laenge || !q->strom->setPosition(ziel))
        return -1;
    return ziel;
}

// A demuxer that names another file (a playlist, a reference, an image series) gets nothing.
int nichtOeffnen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

// Lets FFmpeg give up inside long operations of its own, between two calls of lesen.
int unterbrechen(void* o)
{
    return static_cast<Quelle*>(o)->abgebrochen() ? 1 : 0;
}

// Everything one decode holds, released in reverse order whatever way it ends.
struct Dekoder
{
    const FfmpegBibliothek& ff;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* wandler = nullptr;
    AVPacket* paket = nullptr;
    AVFrame* bild = nullptr;

    ~Dekoder()
    {
        // Members that were never allocated are still null, which these functions accept.
        ff.av_frame_free(&bild);
        ff.av_packet_free(&paket);
        ff.sws_freeContext(wandler);
        ff.avcodec_free_context(&codec);
        ff.avformat_close_input(&format);
        // The buffer is freed through the context because FFmpeg may have replaced the one first
        // allocated.
        if (io != nullptr)
            ff.av_freep(&io->buffer);
        ff.avio_context_free(&io);
    }
};

// Bounds the BGRA buffer: 8192 * 8192 * 4 bytes are 256 MiB.
constexpr int groessteSeite = 8192;

} // namespace

// Blocks until the clip is decoded, refused or aborted, and returns null for the last two.
// Reaching maxFrames does not stop it: decoding goes on to the end so that damage or a cut is
// still found.
std::shared_ptr<Asset> decodeVideo(juce::InputStream& source, int maxFrames, const std::atomic<bool>* abbruch)
{
    const FfmpegBibliothek* bibliothek = FfmpegBibliothek::holen();
    if (bibliothek == nullptr)
        return nullptr;
    const FfmpegBibliothek& ff = *bibliothek;
    // This setting holds for the whole process, not just this decode.
    ff.av_log_set_level(AV_LOG_QUIET);
    Quelle quelle{&source, abbruch};
    if (!source.setPosition(0))
        return nullptr;
    Dekoder d{ff};
    constexpr int puffer = 1 << 16;
    auto* speicher = static_cast<unsigned char*>(ff.av_malloc(puffer));
    if (speicher == nullptr)
        return nullptr;
    d.io = ff.avio_alloc_context(speicher, puffer, 0, &quelle, lesen, nullptr, suchen);
    if (d.io == nullptr)
    {
        // Without a context the buffer still belongs to this function, and the Dekoder would not
        // free it.
        ff.av_free(speicher);
        return nullptr;
    }
    d.format = ff.avformat_alloc_context();
    if (d.format == nullptr)
        return nullptr;
    d.format->pb = d.io;
    // Tells FFmpeg that pb is the caller's, so closing the format leaves it for ~Dekoder.
    d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    d.format->io_open = nichtOeffnen;
    d.format->interrupt_callback = AVIOInterruptCB{unterbrechen, &quelle};
    AVDictionary* optionen = nullptr;
    ff.av_dict_set(&optionen, "protocol_whitelist", "none", 0);
    // No file name: nothing can be taken as a URL, a protocol or an image pattern.
    const int offen = ff.avformat_open_input(&d.format, "", nullptr, &optionen);
    // The call leaves unused options in the dictionary, so it is freed on success and failure
    // alike.
    ff.av_dict_free(&optionen);
    if (offen < 0)
        return nullptr; // avformat_open_input frees the context on failure
    if (ff.avformat_find_stream_info(d.format, nullptr) < 0)
        return nullptr;
    const AVCodec* art = nullptr;
    const int index = ff.av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &art, 0);
    if (index < 0 || art == nullptr)
        return nullptr;
    for (unsigned i = 0; i < d.format->nb_streams; ++i)
        d.format->streams[i]->discard = (int) i == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream* strom = d.format->streams[index];

    double dauer = 0;
    // The stream's own length counts in its time base: 90000 ticks of 1/30000 s are 3 s. The
    // container's length, in microseconds, is the fallback.
    if (strom->duration != AV_NOPTS_VALUE && strom->duration > 0)
        dauer = (double) strom->duration * av_q2d(strom->time_base);
    else if (d.format->duration != AV_NOPTS_VALUE)
        dauer = (double) d.format->duration / AV_TIME_BASE;
    if (!std::isfinite(dauer) || !(dauer > 0) || dauer > longestClip)
        return nullptr;
    // Subtracted from each time stamp, so a stream whose stamps start at 1.4 s still begins at 0.
    const int64_t beginn = strom->start_time != AV_NOPTS_VALUE ? strom->start_time : 0;

    d.codec = ff.avcodec_alloc_context3(art);
    if (d.codec == nullptr || ff.avcodec_parameters_to_context(d.codec, strom->codecpar) < 0)
        return nullptr;
    d.codec->pkt_timebase = strom->time_base;
    d.codec->thread_count = 1;
    // Makes the decoder report damaged data as an error, which refuses the clip.
    d.codec->err_recognition |= AV_EF_EXPLODE | AV_EF_CRCCHECK;
    if (ff.avcodec_open2(d.codec, art, nullptr) < 0)
        return nullptr;
    d.paket = ff.av_packet_alloc();
    d.bild = ff.av_frame_alloc();
    if (d.paket == nullptr || d.bild == nullptr)
        return nullptr;

    auto asset = std::make_shared<Asset>();
    asset->duration = dauer;
    FrameThinning auswahl;
    auswahl.cap = std::max(0, maxFrames);
    int breite = 0, hoehe = 0, pixelArt = -1;
    // Latest time of any decoded frame, including those thinned out; a 10 s clip must reach 9 s.
    double letzte = 0;
    std::vector<uint8_t> bgra;

    // Takes the frames the decoder holds; false when the clip must be refused.
    auto abholen = [&](bool& ende)
    {
        for (;;)
        {
            const int r = ff.avcodec_receive_frame(d.codec, d.bild);
            // The decoder needs another packet before it can give more.
            if (r == AVERROR(EAGAIN))
                return true;
            if (r == AVERROR_EOF)
            {
                ende = true;
                return true;
            }
            if (r < 0 || (d.bild->decode_error_flags != 0))
                return false;
            const AVFrame& f = *d.bild;
            // The first frame fixes size and pixel format, because the converter and the BGRA
            // buffer are made once for them.
            if (pixelArt < 0)
            {
                if (f.width <= 0 || f.height <= 0 || f.width > groessteSeite || f.height > groessteSeite)
                    return false;
                breite = f.width;
                hoehe = f.height;
                pixelArt = f.format;
            }
            else if (f.width != breite || f.height != hoehe || f.format != pixelArt)
                return false;
            const int64_t stempel = f.best_effort_timestamp;
            // A frame without a stamp becomes NaN, so it is neither taken nor counted for letzte.
            const double t = stempel == AV_NOPTS_VALUE ? NAN : (double) (stempel - beginn) * av_q2d(strom->time_base);
            if (std::isfinite(t))
                letzte = std::max(letzte, t);
            // Frames are dropped before any conversion.
            if (auswahl.take(t))
            {
                if (d.wandler == nullptr)
                {
                    // Source and target size are equal: only the pixel format changes, and the
                    // shrinking is left to lumaGrid.
                    d.wandler = ff.sws_getContext(breite, hoehe, (AVPixelFormat) pixelArt, breite, hoehe, AV_PIX_FMT_BGRA,
                                               SWS_POINT, nullptr, nullptr, nullptr);
                    if (d.wandler == nullptr)
                        return false;
                    bgra.assign((size_t) breite * (size_t) hoehe * 4, 0);
                }
                uint8_t* ziele[4] = {bgra.data(), nullptr, nullptr, nullptr};
                const int schritte[4] = {breite * 4, 0, 0, 0};
                if (ff.sws_scale(d.wandler, f.data, f.linesize, 0, hoehe, ziele, schritte) != hoehe)
                    return false;
                // Times and pixels grow together: frame i starts at i * frameBytes.
                asset->frameTimes.push_back(t > 0 ? t : 0.0);
                const size_t alt = asset->pixels.size();
                asset->pixels.resize(alt + frameBytes);
                lumaGrid(bgra.data(), breite, hoehe, breite * 4, asset->pixels.data() + alt);
            }
            ff.av_frame_unref(d.bild);
        }
    };

    bool ende = false;
    bool geleert = false;
    while (!ende)
    {
        if (quelle.abgebrochen())
            return nullptr;
        if (!geleert)
        {
            const int r = ff.av_read_frame(d.format, d.paket);
            if (r == AVERROR_EOF)
            {
                geleert = true;
                // An empty packet starts draining, so the decoder hands out the frames it held
                // back.
                if (ff.avcodec_send_packet(d.codec, nullptr) < 0)
                    return nullptr;
            }
            else if (r < 0)
                return nullptr;
            else if (d.paket->stream_index == index)
            {
                int s = ff.avcodec_send_packet(d.codec, d.paket);
                // The decoder did not accept the packet: its frames must be fetched first, then
                // the same packet is sent again.
                while (s == AVERROR(EAGAIN))
                {
                    if (!abholen(ende) || ende)
                        break;
                    s = ff.avcodec_send_packet(d.codec, d.paket);
                }
                ff.av_packet_unref(d.paket);
                if (s < 0 && s != AVERROR(EAGAIN))
                    return nullptr;
            }
            else
                ff.av_packet_unref(d.paket);
        }
        if (!abholen(ende))
            return nullptr;
        if (geleert && !ende)
            return nullptr; // a drained decoder always ends
    }
    // A demuxer ends a cut file quietly where its data stops: a clip whose frames end more
    // than a second before its stated length was cut short.
    if (asset->frameTimes.empty() || quelle.abgebrochen() || letzte < dauer - 1.0)
        return nullptr;
    return asset;
}

} // namespace wuln
