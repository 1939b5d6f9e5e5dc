// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once

#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <filesystem>
#include <string>

namespace reelwick::testing {

class TempFolder {
public:
    // Qt cannot remove a file whose name is not valid UTF-8, which some tests make on purpose; removed
    // by its bytes first, nothing is left behind.
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(fsPath(), ignored);
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    std::filesystem::path fsPath(const std::string& name = {}) const
    {
        return std::filesystem::path(m_dir.path().toStdString()) / name;
    }
    QString write(const QString& name, const QByteArray& bytes) const
    {
        QString target = file(name);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile output(target);
        output.open(QIODevice::WriteOnly);
        output.write(bytes);
        return target;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace reelwick::testing
