/*
 * Answers the movie editor's channel. Frame rates and preview pictures are read on pool threads
 * and answered from there; an export is probed on the pool, then run as a chain of ffmpeg
 * processes. prepareExport turns the request into steps or an error, startExport enters them in
 * m_running, and runStep starts one command, whose end starts the next or answers the caller.
 * Steps find their entry by id, so one that ends after its entry is gone does nothing.
 */
#include "movie_editor.h"

#include "graded_export.h"
#include "media_probe.h"
#include "platform/staging.h"
#include "project_documents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QUuid>
#include <QtConcurrent/QtConcurrent>

namespace reelwick::host {

MovieEditor::MovieEditor(QObject* parent)
    : QObject(parent)
{
}

MovieEditor::~MovieEditor()
{
    if (m_movieEditor) m_movieEditor->removeHandler();
    if (m_export) m_export->removeHandler();
    // Closing the window stops the exports: nothing keeps writing, and no partial file stays.
    for (Running& running : m_running) {
        if (!running.process) continue;
        // Disconnected first: waitForFinished would otherwise emit finished, and finish would
        // erase the entry this loop stands on. The files are removed after the wait, as a live
        // process could still write them.
        running.process->disconnect(this);
        running.process->kill();
        running.process->waitForFinished(5000);
        QFile::remove(running.target);
        for (const QString& file : running.steps.files)
            QFile::remove(file);
    }
}

int MovieEditor::runningExports() const
{
    return int(std::count_if(m_running.begin(), m_running.end(), [](const Running& running) {
        return running.process && running.process->state() != QProcess::NotRunning;
    }));
}

void MovieEditor::startExport(const ExportSteps& steps, const QString& target, const Responder& respond)
{
    m_running.push_back({ nullptr, target, steps, respond, m_nextExport++ });
    runStep(m_running.back().id, 0);
}

void MovieEditor::runStep(std::uint64_t id, std::size_t step)
{
    auto found
        = std::find_if(m_running.begin(), m_running.end(), [id](const Running& r) { return r.id == id; });
    if (found == m_running.end()) return;
    Running& running = *found;
    // With three commands the list is written at step 2, when the pieces of steps 0 and 1 exist.
    // The QFile closes at the end of this block, which flushes the text before ffmpeg reads it.
    if (step + 1 == running.steps.commands.size() && !running.steps.list.isEmpty()) {
        QFile list(running.steps.list);
        if (!list.open(QIODevice::WriteOnly) || list.write(running.steps.listText.toUtf8()) < 0) {
            const Responder respond = running.respond;
            for (const QString& file : running.steps.files)
                QFile::remove(file);
            m_running.erase(found);
            respond.error(QStringLiteral("export"), QStringLiteral("The pieces could not be listed."));
            return;
        }
    }
    auto* ffmpeg = new QProcess(this);
    running.process = ffmpeg;
    auto finish = [this, ffmpeg, id, step](bool started) {
        auto entry
            = std::find_if(m_running.begin(), m_running.end(), [id](const Running& r) { return r.id == id; });
        if (entry == m_running.end()) return;
        const bool succeeded
            = started && ffmpeg->exitStatus() == QProcess::NormalExit && ffmpeg->exitCode() == 0;
        // Deferred, since finish runs inside a signal of this process and its error output is
        // still read below.
        ffmpeg->deleteLater();
        if (succeeded && step + 1 < entry->steps.commands.size()) {
            runStep(id, step + 1);
            return;
        }
        // The copy outlives the erase. The target is removed below only after the last command
        // ran: earlier ones write pieces, so a file there would not come from this export.
        const Running ended = *entry;
        m_running.erase(entry);
        for (const QString& file : ended.steps.files)
            QFile::remove(file);
        if (succeeded) {
            ended.respond.success();
        } else {
            // ffmpeg was told never to overwrite: whatever lies at the target is its partial output.
            if (started && step + 1 == ended.steps.commands.size()) QFile::remove(ended.target);
            // Reports the last line. Without the trim, a closing newline would make the last
            // section empty: "a\nb\n" must give "b".
            QString failure = QString::fromUtf8(ffmpeg->readAllStandardError()).trimmed().section('\n', -1);
            if (!started) failure = QStringLiteral("ffmpeg could not be started.");
            ended.respond.error(QStringLiteral("export"), failure);
        }
    };
    connect(ffmpeg, &QProcess::finished, this, [finish] { finish(true); });
    connect(ffmpeg, &QProcess::errorOccurred, this, [finish, ffmpeg](QProcess::ProcessError error) {
        // A process that fails to start emits no finished, so it is answered from here. A crash is
        // followed by finished and is left to that.
        if (error == QProcess::FailedToStart) {
            ffmpeg->disconnect();
            finish(false);
        }
    });
    ffmpeg->start(QStringLiteral("ffmpeg"), running.steps.commands[step]);
    // ffmpeg listens for keys on its standard input; with the channel closed it meets the end of
    // input instead.
    ffmpeg->closeWriteChannel();
}

void MovieEditor::registerChannels(Messenger& messenger, ProjectDocuments& documents)
{
    documents.registerChannel(messenger);
    m_movieEditor.emplace(messenger, channels::movieEditor, Side::Host);
    m_movieEditor->setHandler(
        [this](const MethodCall& call, const Responder& respond) { handleMovieEditor(call, respond); });
    m_export.emplace(messenger, channels::exports, Side::Host);
    m_export->setHandler(answerStagingCall);
}

namespace {

// A picture that could not be made stays in the list as an empty value, so the position still
// tells the slice.
Value pictureList(const std::vector<std::optional<QByteArray>>& pictures)
{
    Value::List list;
    for (const auto& picture : pictures)
        list.push_back(picture ? Value(*picture) : Value());
    return Value(std::move(list));
}

// The arguments of an export, or the error to answer with. Probes the source: for the thread pool.
struct PreparedExport {
    ExportSteps steps;
    QString errorCode;
    QString errorMessage;
};

PreparedExport prepareExport(const ExportRequest& request)
{
    auto tracks = sourceTracks(request.source);
    try {
        // An unreadable source counts as one without video or sound, and exportSteps judges the
        // edit on that. A cut list that cannot be built is reported before an existing target.
        PreparedExport prepared { exportSteps(request, tracks.value_or(SourceTracks {})), {}, {} };
        if (QFileInfo::exists(request.target))
            return { {}, QStringLiteral("export"), QStringLiteral("The file already exists.") };
        return prepared;
    } catch (const EditInvalid& invalid) {
        return { {}, QStringLiteral("invalidEdit"), QString::fromUtf8(invalid.what()) };
    }
}

} // namespace

void MovieEditor::handleMovieEditor(const MethodCall& call, const Responder& respond)
{
    if (call.method == QLatin1String("frameRate") && call.argument.isText()) {
        (void)QtConcurrent::run([path = *call.argument.asText(), respond] {
            auto rate = frameRate(path);
            respond.success(rate ? Value(*rate) : Value());
        });
        return;
    }
    const Value::Map* map = call.argument.asMap();
    if (call.method == QLatin1String("thumbnails") || call.method == QLatin1String("shotThumbnails")) {
        std::optional<QString> path;
        if (call.argument.isText())
            path = *call.argument.asText();
        else if (map && map->count("path") && map->at("path").isText())
            path = *map->at("path").asText();
        if (path) {
            // A bare path gets 12 pictures over the whole file, a map 10 over its range. From 2000
            // to 7000 ms the slices are 500 ms long, with pictures at 2250, 2750, … 6750.
            PreviewRange range { map ? 10 : 12, std::nullopt, std::nullopt };
            if (map) {
                auto start = map->find("start");
                range.startMs = start != map->end() && start->second.asInt() ? *start->second.asInt() : 0;
                auto end = map->find("end");
                if (end != map->end() && end->second.asInt()) range.endMs = *end->second.asInt();
            }
            (void)QtConcurrent::run([path = *path, range, respond] {
                respond.success(pictureList(previewPictures(path, range)));
            });
            return;
        }
    }
    // Calls above whose argument had the wrong form fall through to here and are answered as not
    // implemented.
    if (call.method != QLatin1String("export")) {
        respond.notImplemented();
        return;
    }
    auto request = exportRequest(call.argument);
    if (!request) {
        respond.error(QStringLiteral("invalidEdit"));
        return;
    }
    // The probe runs on the pool; ffmpeg itself runs as a process this object watches.
    auto* preparing = new QFutureWatcher<PreparedExport>(this);
    const QString target = request->target;
    // Connected before setFuture, so that an early end is not missed. It runs on this object's
    // thread, where the QProcess is made; if the editor goes first, its child watcher goes too and
    // no export starts.
    connect(preparing, &QFutureWatcher<PreparedExport>::finished, this, [this, preparing, target, respond] {
        const PreparedExport prepared = preparing->result();
        preparing->deleteLater();
        if (!prepared.errorCode.isEmpty())
            respond.error(prepared.errorCode, prepared.errorMessage);
        else
            startExport(prepared.steps, target, respond);
    });
    preparing->setFuture(QtConcurrent::run([request = *request] { return prepareExport(request); }));
}

} // namespace reelwick::host
