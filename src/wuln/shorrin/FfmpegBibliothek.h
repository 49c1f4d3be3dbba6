#pragma once
// FFmpeg's libraries, opened the first time a clip is decoded. The plug-in does not link
// them: they bring about a hundred codec and protocol libraries with them, which would
// otherwise load (and relocate) every time a workstation opens Zandrup.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace wuln
{

// The functions the video decoder calls, each held as a pointer of its own declared type.
#define WULN_FFMPEG_FUNKTIONEN(X)                                                                                        \
    X(av_log_set_level) X(av_malloc) X(av_free) X(av_freep) X(av_dict_set) X(av_dict_free) X(av_frame_alloc)             \
    X(av_frame_free) X(av_frame_unref) X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(avcodec_alloc_context3) \
    X(avcodec_free_context) X(avcodec_parameters_to_context) X(avcodec_open2) X(avcodec_send_packet)                     \
    X(avcodec_receive_frame) X(avio_alloc_context) X(avio_context_free) X(avformat_alloc_context) X(avformat_open_input)  \
    X(avformat_close_input) X(avformat_find_stream_info) X(av_find_best_stream) X(av_read_frame) X(sws_getContext)       \
    X(sws_scale) X(sws_freeContext)

struct FfmpegBibliothek
{
#define WULN_FFMPEG_ZEIGER(name) decltype(&::name) name = nullptr;
    WULN_FFMPEG_FUNKTIONEN(WULN_FFMPEG_ZEIGER)
#undef WULN_FFMPEG_ZEIGER

    /// The libraries of the FFmpeg this was built against (by their major versions), opened
    /// once for the whole process; null when one of them or one of the functions is missing.
    static const FfmpegBibliothek* holen();
};

} // namespace wuln
