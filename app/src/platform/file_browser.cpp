/*
 * Reads one folder into a sorted list of rows, keeps the selection over those rows, and turns
 * typed text into an action for the caller. Changes of folder or filter both end in `list`, which
 * rebuilds the rows inside a model reset and drops the selection, because the selection is held as
 * row numbers. The selection methods build a new set and pass it to `selectionReplaced`, which
 * notifies the views. `resolve` and `makeFolder` only return an answer; showing a folder still
 * takes a call to `setFolder`.
 */
#include "platform/file_browser.h"

#include "core/texts.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <algorithm>

namespace reelwick {

FileBrowser::FileBrowser(QObject* parent)
    : QAbstractListModel(parent)
{
}

int FileBrowser::rowCount(const QModelIndex& parent) const
{
    // The model is a flat list, so a valid parent, which is a row, has no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant FileBrowser::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size()) return {};
    const Entry& entry = m_entries[index.row()];
    switch (role) {
    case NameRole:
        return entry.name;
    case PathRole:
        return entry.path;
    case IsFolderRole:
        return entry.isFolder;
    case SizeRole:
        // A folder's size on disk says nothing to the user.
        return entry.isFolder
            ? QString()
            : QLocale().formattedDataSize(entry.size, 1, QLocale::DataSizeTraditionalFormat);
    case ModifiedRole:
        return QLocale().toString(entry.modified, QLocale::ShortFormat);
    case SelectedRole:
        return m_selected.contains(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> FileBrowser::roleNames() const
{
    return { { NameRole, "name" }, { PathRole, "path" }, { IsFolderRole, "isFolder" }, { SizeRole, "size" },
        { ModifiedRole, "modified" }, { SelectedRole, "selected" } };
}

void FileBrowser::setFolder(const QString& folder)
{
    // An empty string becomes the current working directory here. Setting the folder already shown
    // reads it again, as nothing compares old and new.
    m_folder = QDir::cleanPath(QDir(folder).absolutePath());
    list();
}

void FileBrowser::setExtensions(const QStringList& extensions)
{
    QStringList lower;
    for (const QString& extension : extensions)
        lower << extension.toLower();
    // Extensions are compared in lower case and in order, so { "MP4" } after { "mp4" } does not
    // reread the folder or lose the selection.
    if (lower == m_extensions) return;
    m_extensions = lower;
    emit extensionsChanged();
    // Before a folder is set there is nothing to read; the first `setFolder` applies the stored
    // filter.
    if (!m_folder.isEmpty()) list();
}

bool FileBrowser::canGoUp() const
{
    return !m_folder.isEmpty() && !QDir(m_folder).isRoot();
}

QVariantList FileBrowser::places() const
{
    const QString home = QDir::homePath();
    QVariantList places { QVariantMap {
        { "title", reelwick::tr(QStringLiteral("Домашняя папка")) }, { "path", home } } };
    for (auto location : { QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
             QStandardPaths::DownloadLocation, QStandardPaths::MoviesLocation,
             QStandardPaths::PicturesLocation, QStandardPaths::MusicLocation }) {
        const QString path = QStandardPaths::writableLocation(location);
        // Where the user folders are not set up, Qt names home itself or folders that do not exist.
        if (path.isEmpty() || QDir(path) == QDir(home) || !QFileInfo(path).isDir()) continue;
        places << QVariantMap { { "title", QDir(path).dirName() }, { "path", path } };
    }
    places << QVariantMap { { "title", reelwick::tr(QStringLiteral("Файловая система")) },
        { "path", QDir::rootPath() } };
    return places;
}

void FileBrowser::up()
{
    if (!canGoUp()) return;
    QDir parent(m_folder);
    parent.cdUp();
    setFolder(parent.path());
}

bool FileBrowser::shown(const QString& fileName) const
{
    if (m_extensions.isEmpty()) return true;
    const QString lower = fileName.toLower();
    // The dot is part of the match: "mp4" accepts "Clip.MP4" but not a file called "amp4".
    return std::any_of(m_extensions.begin(), m_extensions.end(),
        [&](const QString& extension) { return lower.endsWith(QLatin1Char('.') + extension); });
}

void FileBrowser::list()
{
    beginResetModel();
    m_entries.clear();
    // Row numbers mean other files after a reread, so the selection and the anchor must go
    // together with the entries.
    m_selected.clear();
    m_anchor = -1;
    m_problem.clear();
    const QDir dir(m_folder);
    // Existence is tested before readability, because a missing folder is not readable either and
    // would get the wrong message. The path of a plain file also ends up here.
    if (!QFileInfo(m_folder).isDir()) {
        m_problem = reelwick::tr(QStringLiteral("Папка «{0}» не найдена."), { m_folder });
    } else if (!QFileInfo(m_folder).isReadable()) {
        m_problem = reelwick::tr(QStringLiteral("Нет доступа к папке «{0}»."), { m_folder });
    } else {
        // Hidden entries stay hidden, as in every desktop chooser; a typed path still reaches them.
        const QFileInfoList found = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QFileInfo& info : found) {
            const bool isFolder = info.isDir();
            // The extension filter applies to files only; folders stay listed so that the user can
            // walk through them.
            if (!isFolder && !shown(info.fileName())) continue;
            m_entries.push_back({ info.fileName(), info.absoluteFilePath(), isFolder,
                isFolder ? 0 : info.size(), info.lastModified() });
        }
        // Without a language (the C locale) the collator cannot order numbers: English rules stand in.
        QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Numeric mode puts "clip2" before "clip10". Names that differ only in case compare as
        // equal, so the plain comparison settles them; `std::sort` alone promises no order for
        // equal elements.
        std::sort(m_entries.begin(), m_entries.end(), [&](const Entry& a, const Entry& b) {
            if (a.isFolder != b.isFolder) return a.isFolder;
            const int order = collator.compare(a.name, b.name);
            return order != 0 ? order < 0 : a.name < b.name;
        });
    }
    endResetModel();
    // Emitted after the reset, so that whoever reads the properties or rows in response finds the
    // finished list.
    emit folderChanged();
    emit selectionChanged();
}

bool FileBrowser::selectable(int row) const
{
    return row >= 0 && row < m_entries.size() && !m_entries[row].isFolder;
}

void FileBrowser::selectionReplaced(QSet<int> selected)
{
    // Rows whose state differs, from both sides: going from {1, 2} to {2, 3} gives {1, 3}, and row
    // 2 is not redrawn.
    const QSet<int> changed = (selected - m_selected) + (m_selected - selected);
    // The new set is stored before the signals, since views answer `dataChanged` by asking `data`
    // for the role again.
    m_selected = std::move(selected);
    for (int row : changed)
        emit dataChanged(index(row), index(row), { SelectedRole });
    emit selectionChanged();
}

void FileBrowser::selectOnly(int row)
{
    if (!selectable(row)) return;
    m_anchor = row;
    selectionReplaced({ row });
}

void FileBrowser::toggle(int row)
{
    if (!selectable(row)) return;
    QSet<int> selected = m_selected;
    if (!selected.remove(row)) selected.insert(row);
    // The anchor moves even when the click took the row out of the selection.
    m_anchor = row;
    selectionReplaced(std::move(selected));
}

void FileBrowser::extendTo(int row)
{
    if (!selectable(row)) return;
    // With no anchor, as after each reread (-1), the row is chosen alone and becomes the anchor.
    if (!selectable(m_anchor)) return selectOnly(row);
    QSet<int> selected;
    // Works in both directions: anchor 5 and row 3 select 3, 4 and 5. The run replaces the earlier
    // selection, and the anchor stays, so the next call extends from 5 again.
    for (int each = std::min(m_anchor, row); each <= std::max(m_anchor, row); ++each)
        if (selectable(each)) selected.insert(each);
    selectionReplaced(std::move(selected));
}

QStringList FileBrowser::selectedPaths() const
{
    // A QSet has no defined order, so the rows are sorted to follow the list.
    QList<int> rows = m_selected.values();
    std::sort(rows.begin(), rows.end());
    QStringList paths;
    for (int row : rows)
        paths << m_entries[row].path;
    return paths;
}

QVariantMap FileBrowser::resolve(const QString& typed, bool saving, const QString& extension) const
{
    const auto error = [](const QString& message) {
        return QVariantMap { { "action", "error" }, { "message", message } };
    };
    const auto answer = [](const char* action, const QString& path) {
        return QVariantMap { { "action", QString::fromLatin1(action) }, { "path", path } };
    };
    QString text = typed.trimmed();
    // Several files chosen in the list leave the name field empty.
    if (text.isEmpty() && !saving && !m_selected.isEmpty())
        return QVariantMap { { "action", "files" }, { "paths", selectedPaths() } };
    if (text.isEmpty())
        return error(
            reelwick::tr(saving ? QStringLiteral("Введите имя файла.") : QStringLiteral("Выберите файл.")));
    // "~/a" keeps its slash and becomes home plus "/a"; a name such as "~a" is left as an ordinary
    // relative name.
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        text = QDir::homePath() + text.mid(1);
    // An absolute path passes through regardless of the folder shown. Cleaning removes a trailing
    // slash, which is why the slash test below looks at `text`.
    const QString path = QDir::cleanPath(QDir(m_folder).absoluteFilePath(text));
    const QFileInfo info(path);
    if (info.isDir()) return answer("folder", path);
    if (!saving) {
        if (!info.exists()) return error(reelwick::tr(QStringLiteral("Файл «{0}» не найден."), { path }));
        return answer("file", path);
    }
    // A name that ends in a slash names a folder, and there is none of that name.
    if (text.endsWith(QLatin1Char('/')))
        return error(reelwick::tr(QStringLiteral("Папка «{0}» не найдена."), { path }));
    QString target = path;
    const QString suffix = QLatin1Char('.') + extension;
    // "clip" becomes "clip.mp4" for the extension "mp4", "clip.MP4" stays, and "clip.mov" becomes
    // "clip.mov.mp4".
    if (!extension.isEmpty() && !target.endsWith(suffix, Qt::CaseInsensitive)) target += suffix;
    const QFileInfo targetInfo(target);
    if (!targetInfo.dir().exists())
        return error(reelwick::tr(QStringLiteral("Папка «{0}» не найдена."), { targetInfo.absolutePath() }));
    // Checked again because the added extension may have turned the name into that of an existing
    // folder.
    if (targetInfo.isDir()) return answer("folder", target);
    if (targetInfo.exists()) return answer("replace", target);
    return answer("file", target);
}

QVariantMap FileBrowser::makeFolder(const QString& typed) const
{
    QString text = typed.trimmed();
    if (text.isEmpty())
        return QVariantMap { { "action", "error" },
            { "message", reelwick::tr(QStringLiteral("Введите имя папки.")) } };
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        text = QDir::homePath() + text.mid(1);
    const QString path = QDir::cleanPath(QDir(m_folder).absoluteFilePath(text));
    // `mkpath` also creates missing parents, so "a/b" works in one step. It fails when a plain
    // file already has the name.
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        return QVariantMap { { "action", "error" },
            { "message", reelwick::tr(QStringLiteral("Не удалось создать папку «{0}»."), { path }) } };
    return QVariantMap { { "action", "folder" }, { "path", path } };
}

} // namespace reelwick
