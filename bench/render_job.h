// A render of the studio's own job inside a benchmark's event loop: it runs, then ends the loop.
#pragma once

#include "render/render_runner.h"

#include <QCoreApplication>
#include <cstdio>
#include <qcoro/qcorotask.h>

namespace bench {

// Renders `timeline` to the lossless archive at high quality; `failed` tells whether it could not.
inline QCoro::Task<> renderThenQuit(reelwick::LocalRender& job, reelwick::EditTimeline timeline, QString out, bool& failed)
{
    try {
        co_await job.run(timeline, reelwick::RenderFormat::archive, true, out, {});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "render failed: %s\n", error.what());
        failed = true;
    }
    QCoreApplication::quit();
}

} // namespace bench
