/*
 * Sends a movie edit to the host for rendering and keeps the last applied edit in a folder, as a
 * JSON manifest with its preview video beside it. The path and version of the video choose the
 * folder. `apply` renders the new preview first, then replaces the manifest and last deletes the
 * old preview, so the old file stays in place until nothing names it. `read` checks the manifest
 * afresh on each call.
 */
#include "model/edit_files.h"

#include "core/errors.h"
#include "core/file_write.h"
#include "core/secure_random.h"
#include "platform/messenger.h"
#include "platform/support_folder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <chrono>
#include <cstdio>

namespace reelwick {

namespace {
Value cutValue(const Cut& cut)
{
    Value::Map map { { "a", Value(cut.a) }, { "b", Value(cut.b) }, { "speed", Value(cut.speed) },
        { "muted", Value(cut.muted) } };
    // An unset bound leaves its key out of the map instead of sending a null.
    if (cut.sourceMin) map["sourceMin"] = Value(*cut.sourceMin);
    if (cut.sourceMax) map["sourceMax"] = Value(*cut.sourceMax);
    return Value(std::move(map));
}
} // namespace

// `edit`, `source` and `target` are taken by value so that they live in the coroutine while the
// host works; `messenger` is a reference and must outlive the task.
QCoro::Task<> renderEdit(Messenger& messenger, MovieEditRef edit, QString source, QString target)
{
    Value::List clips;
    for (const CutRef& cut : edit->cuts())
        clips.push_back(cutValue(*cut));
    Value::List matrix;
    for (double value : colorMatrix(edit->grade()))
        matrix.emplace_back(value);
    Value argument(Value::Map { { "source", Value(source) }, { "target", Value(target) },
        { "duration", Value(edit->duration()) }, { "clips", Value(std::move(clips)) },
        { "matrix", Value(std::move(matrix)) } });
    const QString& channel = channels::movieEditor;
    const QString method = QStringLiteral("export");
    co_await messenger.call(Side::Host, channel, method, std::move(argument));
}

EditFiles EditFiles::forVersion(const QString& path, std::int64_t version)
{
    // The JSON array keeps path and version apart: path "a1" with version 2 and path "a" with
    // version 12 give different keys, hence different folders.
    Json key = Json::array({ "local", path.toStdString(), version });
    const std::string text = writeJson(key);
    const QByteArray digest
        = QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex();
    return EditFiles(editorSupportDirectory() + QStringLiteral("/edits/") + QString::fromLatin1(digest));
}

QString EditFiles::manifest() const
{
    return QDir(m_folder).filePath(QStringLiteral("edit.json"));
}

std::optional<StoredEdit> EditFiles::read() const
{
    QFile file(manifest());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    try {
        Json object = readJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        if (!object.is_object()) return std::nullopt;
        StoredEdit stored { MovieEdit::read(object), std::nullopt };
        static const QRegularExpression previewName(QStringLiteral("^preview-[0-9]+\\.mp4$"));
        auto preview = object.find("preview");
        if (preview != object.end() && preview->is_string()) {
            const QString name = QString::fromStdString(preview->get<std::string>());
            const QString path = QDir(m_folder).filePath(name);
            // The pattern admits a bare name such as preview-17.mp4 and no folder separator. If
            // the name does not match or the file is gone, the edit is still returned, without a
            // preview.
            if (previewName.match(name).hasMatch() && QFileInfo::exists(path)) stored.preview = path;
        }
        return stored;
    } catch (const FormatError&) {
    } catch (const TypeError&) {
    }
    return std::nullopt;
}

// The folder is used again after the wait for the host, so this object must live until the task
// ends.
QCoro::Task<std::optional<QString>> EditFiles::apply(
    Messenger& messenger, MovieEditRef edit, QString source) const
{
    if (!QDir().mkpath(m_folder))
        throw FileSystemError("cannot create the edit folder", m_folder.toStdString());
    // Must come before the manifest is replaced, which is where the old preview's name is held.
    const auto previous = read();
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const QString stamp = QString::number(now);
    std::optional<QString> preview;
    if (!edit->isOriginal()) preview = QDir(m_folder).filePath("preview-" + stamp + ".mp4");
    const QString temporary = QDir(m_folder).filePath("edit-" + stamp + ".tmp");
    try {
        if (preview) co_await renderEdit(messenger, edit, source, *preview);
        Json object = edit->json();
        // Stores the bare file name, which `read` joins to its own folder, or null for an
        // untouched edit, which `read` takes as no preview.
        object["preview"] = preview ? Json(QFileInfo(*preview).fileName().toStdString()) : Json();
        const std::string text = writeJson(object);
        replaceFile(
            QFile::encodeName(manifest()).toStdString(), QFile::encodeName(temporary).toStdString(), text);
    } catch (...) {
        // Removes what this call may have left behind; the previous preview is not touched on this
        // path.
        if (preview) QFile::remove(*preview);
        QFile::remove(temporary);
        throw;
    }
    QFile::remove(temporary);
    if (previous && previous->preview && previous->preview != preview) QFile::remove(*previous->preview);
    co_return preview;
}

} // namespace reelwick
