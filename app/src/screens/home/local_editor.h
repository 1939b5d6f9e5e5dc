// The home screen: the project entrance (new project, open project, recent projects) and the
// single-video editor. One local video is cut in the movie editor; its applied edit is kept with the
// video's edit files, and the result is saved as a video, rendered, or saved as a project.
#pragma once

#include "core/file_copy.h"

#include "model/edit_files.h"
#include "model/movie_edit.h"
#include "screens/movie_editor/movie_editor.h"
#include "screens/recent/recent_projects.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace reelwick {

class Dialogs;
class FFmpegRunner;
class FilePanels;
class Messenger;
class Navigator;

// Opens the movie editor and waits until it closes; true when the user applied the edit. Throws
// when the editor cannot be opened on the video.
using MovieEditorOpener = std::function<QCoro::Task<bool>(MovieEditorRequest)>;

struct LocalEditorServices {
    Navigator& navigator;
    FilePanels& panels;
    Dialogs& dialogs;
    Messenger& messenger;
    FFmpegRunner& runner;
};

// The version of a local file that its stored edit belongs to: modification time in microseconds
// since the epoch XOR size in bytes. Throws FileSystemError when the file cannot be read.
std::int64_t fileVersion(const QString& path);

// "Clip.mov" -> "Clip-Reelwick.mp4": the name of a rendered preview of the file.
QString editedVideoName(const QString& fileName);

class LocalEditorScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home screen belongs to the studio root")
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY stateChanged)
    Q_PROPERTY(QString name READ name NOTIFY stateChanged)
    Q_PROPERTY(reelwick::RecentProjects* recent READ recent CONSTANT)
    // While "Save clip" copies the video: how much of it, 0 … 1.
    Q_PROPERTY(bool copying READ copying NOTIFY stateChanged)
    Q_PROPERTY(double copyProgress READ copyProgress NOTIFY copyProgressChanged)

public:
    LocalEditorScreen(LocalEditorServices services, MovieEditorOpener openEditor, QObject* parent = nullptr);
    ~LocalEditorScreen() override;

    bool busy() const { return m_busy; }
    const QString& message() const { return m_message; }
    bool hasResult() const { return m_result.has_value(); }
    const QString& name() const { return m_name; }
    RecentProjects* recent() const { return m_recent; }
    const std::optional<QString>& source() const { return m_source; }
    const std::optional<QString>& result() const { return m_result; }
    const MovieEditRef& appliedEdit() const { return m_edit; }
    bool copying() const { return bool(m_copy); }
    double copyProgress() const;

    Q_INVOKABLE void edit() { run(_edit(), "Opening a video"); }
    Q_INVOKABLE void save() { run(_save(), "Saving the video"); }
    // Stops a copy of "Save clip": nothing is left at the chosen place.
    Q_INVOKABLE void cancelSave();
    Q_INVOKABLE void deliver(bool render) { run(_deliver(render), "Delivering the video"); }
    // "new" or "open".
    Q_INVOKABLE void navigate(const QString& action) { run(_navigate(action), "Opening a project"); }

    QCoro::Task<> _edit();
    QCoro::Task<> _save();
    QCoro::Task<> _deliver(bool render);
    QCoro::Task<> _navigate(QString action);

signals:
    void stateChanged();
    void copyProgressChanged();

private:
    void run(QCoro::Task<> task, const char* what);

    LocalEditorServices m_services;
    MovieEditorOpener m_openEditor;
    RecentProjects* m_recent;
    std::optional<QString> m_source;
    MovieEditRef m_edit;
    std::optional<QString> m_result;
    QString m_name;
    QString m_message;
    bool m_busy = false;
    std::shared_ptr<CopyProgress> m_copy; // the copy of "Save clip" under way
};

// The movie editor in local mode. Throws FormatError("Не удалось открыть видео.") when the user
// leaves an editor that could not open the video.
MovieEditorOpener localMovieEditor(MovieEditorServices services);

} // namespace reelwick
