#include "ClipSchreiber.h"

#include <vector>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace wulntest
{

bool clipSchreiben(const std::string& pfad, int frames, int fps, int width, int height, const Maler& maler)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    AVFormatContext* format = nullptr;
    if (codec == nullptr || avformat_alloc_output_context2(&format, nullptr, "matroska", pfad.c_str()) < 0)
        return false;
    AVStream* strom = avformat_new_stream(format, nullptr);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    AVFrame* bild = av_frame_alloc();
    AVPacket* paket = av_packet_alloc();
    bool gut = strom != nullptr && c != nullptr && bild != nullptr && paket != nullptr;
    if (gut)
    {
        c->width = width;
        c->height = height;
        c->pix_fmt = AV_PIX_FMT_BGRA;
        c->time_base = AVRational{1, fps};
        c->framerate = AVRational{fps, 1};
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        gut = avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(strom->codecpar, c) >= 0;
        strom->time_base = c->time_base;
    }
    gut = gut && avio_open(&format->pb, pfad.c_str(), AVIO_FLAG_WRITE) >= 0;
    gut = gut && avformat_write_header(format, nullptr) >= 0;
    auto abholen = [&]
    {
        while (avcodec_receive_packet(c, paket) >= 0)
        {
            av_packet_rescale_ts(paket, c->time_base, strom->time_base);
            paket->stream_index = strom->index;
            if (av_interleaved_write_frame(format, paket) < 0)
                return false;
        }
        return true;
    };
    if (gut)
    {
        bild->format = AV_PIX_FMT_BGRA;
        bild->width = width;
        bild->height = height;
        gut = av_frame_get_buffer(bild, 0) >= 0;
    }
    for (int j = 0; gut && j < frames; ++j)
    {
        gut = av_frame_make_writable(bild) >= 0;
        if (!gut)
            break;
        maler(j, bild->data[0], bild->linesize[0], width, height);
        bild->pts = j;
        gut = avcodec_send_frame(c, bild) >= 0 && abholen();
    }
    gut = gut && avcodec_send_frame(c, nullptr) >= 0 && abholen();
    gut = gut && av_write_trailer(format) >= 0;
    if (format != nullptr && format->pb != nullptr)
        avio_closep(&format->pb);
    av_packet_free(&paket);
    av_frame_free(&bild);
    avcodec_free_context(&c);
    avformat_free_context(format);
    return gut;
}

Maler grau(std::function<int(int j)> stufe)
{
    return [stufe](int j, uint8_t* bgra, int stride, int width, int height)
    {
        const uint8_t g = (uint8_t) stufe(j);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint8_t* p = bgra + (size_t) y * stride + 4 * (size_t) x;
                p[0] = p[1] = p[2] = g;
                p[3] = 255;
            }
    };
}

} // namespace wulntest
