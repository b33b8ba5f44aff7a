#pragma once

#include <QString>

#include <memory>

struct AVFormatContext;

namespace quorlin {

// FFmpeg opened for one job only: reading a QuickTime/MP4 movie from a local file. With every
// demuxer enabled, an attachment posing as a video (an HLS playlist, a concat list) would make
// FFmpeg read other local files and show their frames. Only the "mov,mp4,m4a,3gp,3g2,mj2" demuxer
// and only the "file" protocol are allowed, and the movie's external data references are ignored.

struct MovieCloser {
    void operator()(AVFormatContext *context) const;
};
using MoviePtr = std::unique_ptr<AVFormatContext, MovieCloser>;

// The opened movie, or null when the file is missing or is not a QuickTime/MP4 movie.
[[nodiscard]] MoviePtr openQuickTimeMovie(const QString &path);

// True when the file is a QuickTime/MP4 movie with a video stream FFmpeg can decode: what an
// in-app player may be handed.
[[nodiscard]] bool isPlayableQuickTimeVideo(const QString &path);

} // namespace quorlin
