/*
 * Runs the studio's asynchronous render from a plain blocking call. renderTimeline starts the
 * coroutine runRender and waits in the Qt event loop, which the coroutine quits when it is done.
 * Ctrl-C travels from the signal handler through a pipe into that loop, where the current job is
 * cancelled. A failure comes back as a stored exception and is thrown again after the loop.
 */
#include "render_command.h"

#include "render/render_runner.h"
#include "platform/ffmpeg_runner.h"
#include "platform/messenger.h"
#include "platform/staging.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace reelwick::convert {

namespace {

// Global because a signal handler gets no argument through which to reach it. Index 0 is the
// reading end and index 1 the writing end.
int interruptPipe[2] = { -1, -1 };

// Cancelling from inside a signal could interrupt Qt or the allocator halfway, so the handler just
// writes a byte, which is allowed there.
void onInterrupt(int)
{
    char byte = 1;
    [[maybe_unused]] auto written = ::write(interruptPipe[1], &byte, 1);
}

// The reference parameters belong to renderTimeline's frame, which must stay alive until the
// coroutine ends. The job is handed out through "current" so that the Ctrl-C callback can reach
// it.
QCoro::Task<> runRender(Messenger& messenger, FFmpegRunner& runner, const EditTimeline& timeline,
    RenderFormat format, const RenderOptions& options, LocalRender*& current, std::exception_ptr& failure)
{
    const bool terminal = ::isatty(STDERR_FILENO);
    int shown = -1;
    // Callbacks and arguments are built before the co_await: g++ 12 destroys temporaries made inside it
    // twice.
    std::function<void(double)> onProgress = [&](double share) {
        int percent = int(share * 100);
        if (!terminal || percent == shown) return;
        shown = percent;
        std::fprintf(stderr, "\rRendering… %3d%%", percent);
    };
    std::function<void(LocalRender*)> onJob = [&](LocalRender* render) { current = render; };
    const QString output = QFileInfo(QString::fromStdString(options.output)).absoluteFilePath();
    try {
        co_await renderToFile(messenger, runner, timeline, format, options.quality, options.fps,
            options.shortSide, output, std::move(onProgress), std::move(onJob));
    } catch (...) {
        // Nobody awaits this task, so an exception that left it would not reach renderTimeline. It
        // is stored instead.
        failure = std::current_exception();
    }
    if (terminal && shown >= 0) std::fprintf(stderr, "\n");
    QCoreApplication::quit();
}

} // namespace

int renderTimeline(const EditTimeline& timeline, const RenderOptions& options)
{
    RenderFormat format;
    if (options.format == "hevc")
        format = RenderFormat::hevc;
    else if (options.format == "av1")
        format = RenderFormat::av1;
    else if (options.format == "ffv1")
        format = RenderFormat::archive;
    else if (options.format == "flac")
        format = RenderFormat::flac;
    else
        throw std::invalid_argument("--format takes hevc, av1, ffv1 or flac");

    // Without a host program beside it, the tool serves the staging folders itself.
    Messenger messenger;
    messenger.setHandler(Side::Host, channels::exports, answerStagingCall);
    FFmpegRunner runner;
    // Null until the render reports a job, which is why the callback below tests it first.
    LocalRender* current = nullptr;
    std::exception_ptr failure;

    if (::pipe(interruptPipe) != 0) throw std::runtime_error("cannot watch for Ctrl-C");
    QSocketNotifier interrupted(interruptPipe[0], QSocketNotifier::Read);
    bool cancelRequested = false;
    QObject::connect(&interrupted, &QSocketNotifier::activated, [&] {
        char byte;
        [[maybe_unused]] auto got = ::read(interruptPipe[0], &byte, 1);
        cancelRequested = true;
        if (current) current->cancel();
    });
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);

    runRender(messenger, runner, timeline, format, options, current, failure);
    QCoreApplication::exec();
    // Restored once the loop has ended, since nothing reads the pipe any more.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // A stored failure comes before the cancelled status: if cancelling makes the render throw,
    // the caller gets the exception and not 130.
    if (failure) std::rethrow_exception(failure);
    return cancelRequested ? 130 : 0;
}

} // namespace reelwick::convert
