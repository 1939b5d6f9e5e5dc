// Save panels and dialogs that answer by themselves, for controllers tested without a window.
#pragma once

#include "platform/dialogs.h"
#include "platform/file_panels.h"

namespace reelwick::testing {

class AnsweringPanels : public FilePanels {
public:
    std::optional<QString> answer; // nothing: the user dismisses the panel
    QStringList asked; // suggested name, label and extension of every request
    QCoro::Task<std::optional<QString>> save(QString suggestedName, QString label, QString extension) override
    {
        asked << suggestedName << label << extension;
        co_return answer;
    }
};

class AnsweringDialogs : public Dialogs {
public:
    std::optional<int> answer;
    QString title;
    QStringList notes;
    QList<ListEntry> entries;
    QCoro::Task<std::optional<int>> chooseFromList(QString t, QStringList n, QList<ListEntry> e) override
    {
        title = t;
        notes = n;
        entries = e;
        co_return answer;
    }
};

} // namespace reelwick::testing
