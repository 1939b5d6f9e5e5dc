// The service base address: the one setting of the studio besides the profile. The help pages
// ("/docs/", "/docs/mcp/"), the assistant endpoint shown to the user ("/mcp") and the relay the
// assistant bridge talks to all lie under it. Kept in "settings.json" in the editor support folder.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace reelwick {

extern const char* const defaultServiceAddress;

// The address as stored: an https URL with a host (http only for this machine's own addresses),
// without query, fragment or a trailing slash. Nothing for any other text.
std::optional<QString> normalizeServiceAddress(const QString& text);

class ServiceSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString baseAddress READ baseAddress NOTIFY changed)

public:
    using FolderSource = std::function<QString()>;

    // Default: the editor support folder.
    explicit ServiceSettings(FolderSource folder = {}, QObject* parent = nullptr);

    const QString& baseAddress() const { return m_baseAddress; }
    // The base address followed by `path` ("/docs/", "/mcp", …).
    QUrl address(const QString& path) const;

    // Reads the file; a missing or unusable one leaves the default.
    void load();
    // Throws FormatError for an address that `normalizeServiceAddress` refuses and FileSystemError
    // when the file cannot be written; nothing changes then.
    void save(const QString& baseAddress);

    QString _file() const;

signals:
    void changed();

private:
    FolderSource m_folder;
    QString m_baseAddress;
};

// The settings of the process, loaded on first use.
ServiceSettings& serviceSettings();

} // namespace reelwick
