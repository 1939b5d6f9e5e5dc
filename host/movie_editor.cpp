#include "movie_editor.h"

#include "graded_export.h"
#include "media_probe.h"
#include "platform/staging.h"
#include "project_documents.h"

#include <QDir>
#include <QFileInfo>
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
}

void MovieEditor::registerChannels(Messenger& messenger, ProjectDocuments& documents)
{
    documents.registerChannel(messenger);
    m_movieEditor.emplace(messenger, QStringLiteral("studio/movie-editor"), Side::Host);
    m_movieEditor->setHandler(
        [this](const MethodCall& call, const Responder& respond) { handleMovieEditor(call, respond); });
    m_export.emplace(messenger, QStringLiteral("studio/export"), Side::Host);
    m_export->setHandler(answerStagingCall);
}

namespace {

Value pictureList(const std::vector<std::optional<QByteArray>>& pictures)
{
    Value::List list;
    for (const auto& picture : pictures)
        list.push_back(picture ? Value(*picture) : Value());
    return Value(std::move(list));
}

void runExport(ExportRequest request, Responder respond)
{
    auto tracks = sourceTracks(request.source);
    QStringList arguments;
    try {
        arguments = exportArguments(request, tracks.value_or(SourceTracks {}));
    } catch (const EditInvalid& invalid) {
        respond.error(QStringLiteral("invalidEdit"), QString::fromUtf8(invalid.what()));
        return;
    }
    if (QFileInfo::exists(request.target)) {
        respond.error(QStringLiteral("export"), QStringLiteral("The file already exists."));
        return;
    }
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    ffmpeg.closeWriteChannel();
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitStatus() != QProcess::NormalExit
        || ffmpeg.exitCode() != 0) {
        QString failure = QString::fromUtf8(ffmpeg.readAllStandardError()).trimmed().section('\n', -1);
        if (ffmpeg.error() == QProcess::FailedToStart)
            failure = QStringLiteral("ffmpeg could not be started.");
        respond.error(QStringLiteral("export"), failure.isEmpty() ? QString() : failure);
        return;
    }
    respond.success();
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
    if (call.method != QLatin1String("export")) {
        respond.notImplemented();
        return;
    }
    auto request = exportRequest(call.argument);
    if (!request) {
        respond.error(QStringLiteral("invalidEdit"));
        return;
    }
    (void)QtConcurrent::run([request = *request, respond] { runExport(request, respond); });
}

} // namespace reelwick::host
