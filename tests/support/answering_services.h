// Open and save panels and dialogs that answer by themselves, for controllers tested without a window.
#pragma once

#include "platform/browser.h"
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
        // A copy: co_return of a member moves it away with g++ 12.
        std::optional<QString> chosen = answer;
        co_return chosen;
    }
    std::optional<QString> openAnswer; // nothing: the user dismisses the open panel
    QStringList openAsked; // label and extensions of every open request
    QCoro::Task<std::optional<QString>> open(QString label, QStringList extensions) override
    {
        openAsked << label << extensions.join(' ');
        std::optional<QString> chosen = openAnswer;
        co_return chosen;
    }
    std::optional<QStringList> filesAnswer; // nothing: the user dismisses the panel for several files
    QCoro::Task<std::optional<QStringList>> openFiles(QString label, QStringList extensions) override
    {
        openAsked << label << extensions.join(' ');
        std::optional<QStringList> chosen = filesAnswer;
        co_return chosen;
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
    std::optional<int> sheetAnswer;
    QList<SheetEntry> sheetEntries;
    int sheetSelected = -2;
    QCoro::Task<std::optional<int>> chooseFromSheet(QString t, QList<SheetEntry> e, int selected) override
    {
        title = t;
        sheetEntries = e;
        sheetSelected = selected;
        co_return sheetAnswer;
    }
    std::optional<int> questionAnswer;
    QStringList questions; // titles of the questions asked
    QStringList questionTexts;
    QCoro::Task<std::optional<int>> askQuestion(QString t, QStringList, int, QString text) override
    {
        questions << t;
        questionTexts << text;
        co_return questionAnswer;
    }
    std::optional<ChosenRange> rangeAnswer;
    QList<double> rangeAsked; // length and step of every range asked for
    QCoro::Task<std::optional<ChosenRange>> chooseRange(QString t, double length, double step) override
    {
        title = t;
        rangeAsked << length << step;
        std::optional<ChosenRange> chosen = rangeAnswer;
        co_return chosen;
    }
};

// A browser that records what it was asked to open, and may refuse.
class RecordingBrowser : public Browser {
public:
    bool accept = true;
    QList<QUrl> opened;
    bool open(const QUrl& address) override
    {
        opened << address;
        return accept;
    }
};

} // namespace reelwick::testing
