#include "export/restrictedmedia.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <mutex>

namespace quorlin {

namespace {

constexpr char quickTimeDemuxer[] = "mov,mp4,m4a,3gp,3g2,mj2";

} // namespace

void MovieCloser::operator()(AVFormatContext *context) const
{
    avformat_close_input(&context);
}

MoviePtr openQuickTimeMovie(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    // A damaged attachment is expected here and handled by the caller; keep the decoder quiet.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    const AVInputFormat *demuxer = av_find_input_format(quickTimeDemuxer);
    if (!demuxer)
        return {};
    AVDictionary *options = nullptr;
    av_dict_set(&options, "format_whitelist", quickTimeDemuxer, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    av_dict_set(&options, "use_absolute_path", "0", 0);
    // An explicit "file:" URL: a name such as "concat:a|b" or "subfile,,..." is never a protocol.
    const QByteArray url = "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
    AVFormatContext *raw = nullptr;
    const int opened = avformat_open_input(&raw, url.constData(), demuxer, &options);
    av_dict_free(&options);
    if (opened < 0)
        return {};
    return MoviePtr(raw);
}

bool isPlayableQuickTimeVideo(const QString &path)
{
    const MoviePtr movie = openQuickTimeMovie(path);
    if (!movie || avformat_find_stream_info(movie.get(), nullptr) < 0)
        return false;
    const AVCodec *decoder = nullptr;
    const int stream = av_find_best_stream(movie.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    return stream >= 0 && decoder != nullptr;
}

} // namespace quorlin
