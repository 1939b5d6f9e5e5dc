#include "media_input.h"

namespace reelwick::host {

MediaInput openMediaInput(const QString& file)
{
    // Unreadable files are an expected answer here, not something to print.
    av_log_set_level(AV_LOG_FATAL);
    AVFormatContext* context = nullptr;
    const QByteArray url = "file:" + file.toUtf8();
    if (avformat_open_input(&context, url.constData(), nullptr, nullptr) != 0) return nullptr;
    MediaInput input(context);
    if (avformat_find_stream_info(context, nullptr) < 0) return nullptr;
    return input;
}

} // namespace reelwick::host
