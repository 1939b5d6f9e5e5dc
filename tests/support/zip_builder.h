// Builds ZIP files entry by entry for tests, including the odd ones real archives and attackers make:
// any entry name, symbolic-link entries, duplicate names.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QString>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zip.h>

namespace reelwick::testing {

class ZipBuilder {
public:
    explicit ZipBuilder(const QString& path)
        : m_path(path.toStdString())
    {
        int error = 0;
        m_zip = zip_open(m_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!m_zip) throw std::runtime_error("cannot create zip");
    }
    ~ZipBuilder()
    {
        if (m_zip) zip_discard(m_zip);
    }

    // Entries are stored; `deflate` compresses one, as a bomb would be.
    ZipBuilder& add(const std::string& name, const QByteArray& data, bool link = false, bool deflate = false)
    {
        m_data.push_back(std::make_unique<QByteArray>(data));
        zip_source_t* source
            = zip_source_buffer(m_zip, m_data.back()->constData(), zip_uint64_t(m_data.back()->size()), 0);
        zip_int64_t index = zip_file_add(m_zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            throw std::runtime_error(std::string("cannot add ") + name + ": " + zip_strerror(m_zip));
        zip_set_file_compression(m_zip, zip_uint64_t(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 9);
        if (link)
            zip_file_set_external_attributes(
                m_zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16);
        return *this;
    }

    void close()
    {
        if (zip_close(m_zip) != 0) throw std::runtime_error("cannot write zip");
        m_zip = nullptr;
    }

    // Replaces every occurrence of `from` in the written file by `to` (same length): for names libzip
    // refuses to write twice, and for sizes that do not match the data.
    static void patch(const QString& path, const QByteArray& from, const QByteArray& to)
    {
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        QByteArray bytes = file.readAll();
        bytes.replace(from, to);
        file.seek(0);
        file.write(bytes);
    }

private:
    std::string m_path;
    zip_t* m_zip = nullptr;
    std::vector<std::unique_ptr<QByteArray>> m_data;
};

// A ZIP as other editors export it: "Timeline.xml" and the media files it names under "Media/".
inline QString timelineZip(const QString& path, const std::string& xml, const QStringList& media)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ZipBuilder zip(path);
    zip.add("Timeline.xml", QByteArray::fromStdString(xml));
    for (const QString& file : media) {
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        zip.add("Media/" + QFileInfo(file).fileName().toStdString(), in.readAll());
    }
    zip.close();
    return path;
}

} // namespace reelwick::testing
