/*
 * Holds the base address of the service, keeps it in a JSON file and builds request addresses from
 * it. Text from the file and from callers passes through normalizeServiceAddress() before it
 * reaches m_baseAddress, so load() and save() follow the same rules. serviceSettings() gives the
 * shared instance, loaded once on first use.
 */
#include "studio/service_settings.h"

#include "core/errors.h"
#include "core/file_write.h"
#include "core/json.h"
#include "platform/support_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

namespace reelwick {

// The relay that runs on the user's own machine.
const char* const defaultServiceAddress = "http://127.0.0.1:8790";

namespace {
// The access key travels in every request: in the clear only to a relay on this machine.
bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

std::optional<QString> normalizeServiceAddress(const QString& text)
{
    // Strict mode rejects malformed text instead of repairing it, so a typing error is not turned
    // into some other address.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host())) return std::nullopt;
    QString address = url.toString(QUrl::FullyEncoded);
    // address() appends a path by plain concatenation, so the base must not end in a slash:
    // "/api//" becomes "/api", and the path brings its own leading slash.
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

ServiceSettings::ServiceSettings(FolderSource folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder ? std::move(folder) : FolderSource(editorSupportDirectory))
    , m_baseAddress(QString::fromLatin1(defaultServiceAddress))
{
}

QString ServiceSettings::_file() const
{
    return QDir(m_folder()).filePath(QStringLiteral("settings.json"));
}

QUrl ServiceSettings::address(const QString& path) const
{
    return QUrl(m_baseAddress + path);
}

void ServiceSettings::load()
{
    QFile input(_file());
    // A missing file is normal, and the address in use stays. The same holds for unreadable JSON,
    // a wrong type or an address that is refused.
    if (!input.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = input.readAll();
    try {
        const Json stored = readJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        if (auto text = textField(stored, "serviceBaseAddress"))
            if (auto address = normalizeServiceAddress(QString::fromStdString(*text))) {
                m_baseAddress = *address;
                emit changed();
            }
    } catch (const FormatError&) {
    } catch (const TypeError&) {
    }
}

void ServiceSettings::save(const QString& baseAddress)
{
    const auto address = normalizeServiceAddress(baseAddress);
    // Thrown before the folder or file is touched, so a refused address changes nothing.
    if (!address) throw FormatError("");
    const QString file = _file();
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw FileSystemError("cannot create the settings folder", file.toStdString());
    Json stored = Json::object();
    stored["serviceBaseAddress"] = address->toStdString();
    const std::filesystem::path target = QFile::encodeName(file).toStdString();
    replaceFile(target, target.string() + ".tmp", writeJson(stored));
    // The file has been written by now even if the address is the same; only the signal is left
    // out. Memory follows the file, so a failed write keeps the old address in use.
    if (*address == m_baseAddress) return;
    m_baseAddress = *address;
    emit changed();
}

ServiceSettings& serviceSettings()
{
    static ServiceSettings* settings = [] {
        auto* made = new ServiceSettings();
        try {
            // load() catches format and type errors itself, but finding the folder happens outside
            // its try block, so that failure has to be caught here.
            made->load();
        } catch (const FileSystemError&) {
            // No support folder: the default address serves.
        }
        return made;
    }();
    return *settings;
}

} // namespace reelwick
