// What the studio's own open and save panel shows and decides, where the desktop has no file chooser:
// the entries of one folder (folders first, then the files of the panel's types), the places beside
// them, the selection, and what a typed path means. The panel's QML only draws this and binds to it.
#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace reelwick {

class FileBrowser : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // The folder shown, absolute and clean.
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    // The extensions of the files shown, without dots, any case; none: every file.
    Q_PROPERTY(QStringList extensions READ extensions WRITE setExtensions NOTIFY extensionsChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    // Set when the folder could not be read (its text in the interface language); empty otherwise.
    Q_PROPERTY(QString problem READ problem NOTIFY folderChanged)
    // Home, the user's folders that exist (by their own, already localised names) and the file system
    // (read again with each folder: the language may have changed since the panel was made):
    // maps of "title" and "path".
    Q_PROPERTY(QVariantList places READ places NOTIFY folderChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, PathRole, IsFolderRole, SizeRole, ModifiedRole, SelectedRole };
    Q_ENUM(Role)

    explicit FileBrowser(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QString& folder() const { return m_folder; }
    // A folder that does not exist or cannot be read stays empty, with the problem said.
    void setFolder(const QString& folder);
    const QStringList& extensions() const { return m_extensions; }
    void setExtensions(const QStringList& extensions);
    bool canGoUp() const;
    const QString& problem() const { return m_problem; }
    QVariantList places() const;
    int selectedCount() const { return int(m_selected.size()); }

    Q_INVOKABLE void up();

    // Selection as a list of files behaves: one row, a row added or taken away (Ctrl), a run from the
    // last row chosen (Shift). Folders are never selected: they are opened.
    Q_INVOKABLE void selectOnly(int row);
    Q_INVOKABLE void toggle(int row);
    Q_INVOKABLE void extendTo(int row);
    // The selected files, in the order of the list.
    Q_INVOKABLE QStringList selectedPaths() const;

    // What the text typed into the panel's name field means, relative to the folder shown ("~" is
    // home). A map with "action" and, for every action but "error", "path":
    //   "folder": an existing folder, to show; "file": the file to answer with;
    //   "files" with "paths": (opening, nothing typed) the files selected in the list;
    //   "replace": (saving) a file of that name exists and the user should confirm;
    //   "error" with "message" in the interface language.
    // Saving adds ".extension" when the name does not end with it, and needs an existing folder.
    Q_INVOKABLE QVariantMap resolve(const QString& typed, bool saving, const QString& extension) const;

    // Makes a folder of the typed name (or path) in the folder shown and answers as `resolve` does:
    // "folder" with its path (an existing folder of that name is simply shown), or "error".
    Q_INVOKABLE QVariantMap makeFolder(const QString& typed) const;

signals:
    void folderChanged();
    void extensionsChanged();
    void selectionChanged();

private:
    struct Entry {
        QString name;
        QString path;
        bool isFolder = false;
        qint64 size = 0;
        QDateTime modified;
    };
    void list();
    bool shown(const QString& fileName) const;
    bool selectable(int row) const;
    void selectionReplaced(QSet<int> selected);

    QString m_folder;
    QStringList m_extensions;
    QString m_problem;
    QVector<Entry> m_entries;
    QSet<int> m_selected;
    int m_anchor = -1;
};

} // namespace reelwick
