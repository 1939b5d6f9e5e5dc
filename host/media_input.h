// Opening a media file with libavformat for the host's probes: "file:" keeps a name that begins
// with "-" or looks like a protocol a plain file, and an unreadable file is an expected answer.
#pragma once

#include <QString>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

namespace reelwick::host {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using MediaInput = std::unique_ptr<AVFormatContext, InputCloser>;

// The opened file with its stream information, or nullptr when it cannot be read.
MediaInput openMediaInput(const QString& file);

} // namespace reelwick::host
