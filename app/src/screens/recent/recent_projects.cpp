/*
 * Keeps the list of recent projects, turns it into display rows and opens single entries. attach()
 * starts the first load; after that a library change or the return from a project page runs
 * _reload() again. A load ends in m_projects and m_state, and changed() makes bound views read the
 * rows anew. m_generation settles loads that overlap, and a QPointer tells a resumed coroutine
 * whether the object still exists.
 */
#include "screens/recent/recent_projects.h"

#include "studio/language.h"
#include "platform/detached.h"
#include "platform/navigator.h"

#include <QLocale>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

namespace reelwick {

// The day is taken in local time, so a moment late in the UTC evening can already show the next
// day. Tuesday 5 March reads "Tue, Mar 5" in English, while ru and de put the day before the
// month. A code without its own branch gets the English order.
QString mediumDate(const QDateTime& when, const QString& language)
{
    const QDate day = when.toLocalTime().date();
    const QLocale locale(language);
    const QString weekday = locale.dayName(day.dayOfWeek(), QLocale::ShortFormat);
    const QString month = locale.monthName(day.month(), QLocale::ShortFormat);
    const QString number = QString::number(day.day());
    if (language == QLatin1String("ru")) return QStringLiteral("%1, %2 %3").arg(weekday, number, month);
    if (language == QLatin1String("de")) return QStringLiteral("%1, %2. %3").arg(weekday, number, month);
    if (language == QLatin1String("zh"))
        return QStringLiteral("%1月%2日%3").arg(QString::number(day.month()), number, weekday);
    return QStringLiteral("%1, %2 %3").arg(weekday, month, number);
}

RecentProjects::RecentProjects(LibrarySource library, Navigator& navigator, QObject* parent)
    : QObject(parent)
    , m_source(std::move(library))
    , m_navigator(navigator)
{
    connect(&RecentLibrary::changes(), &LibraryChanges::changed, this,
        [this] { startDetached(_reload(), "Reloading the recent projects"); });
    // The dates and the clip count follow the interface language.
    connect(&profile(), &LocalProfile::changed, this, &RecentProjects::changed);
}

RecentLibrary& RecentProjects::library()
{
    // When m_source throws, m_library stays empty and the next call asks the source again.
    if (!m_library) m_library.emplace(m_source());
    return *m_library;
}

QVariantList RecentProjects::entries() const
{
    const QString language = profile().resolved();
    QVariantList rows;
    for (const RecentEntry& entry : m_projects) {
        const QString clips = translate(language, QStringLiteral("Клипов: {0}"), { entry.clips });
        rows << QVariantMap { { QStringLiteral("id"), entry.id }, { QStringLiteral("title"), entry.title },
            { QStringLiteral("subtitle"),
                mediumDate(entry.changed, language) + QStringLiteral(" · ") + clips },
            { QStringLiteral("thumbnail"),
                entry.thumbnail ? QStringLiteral("image://thumbnail/")
                        + QString::fromLatin1(QUrl::toPercentEncoding(*entry.thumbnail))
                                : QString() } };
    }
    return rows;
}

void RecentProjects::attach()
{
    if (m_attached) return;
    m_attached = true;
    startDetached(_reload(), "Loading the recent projects");
}

QCoro::Task<> RecentProjects::_reload()
{
    // A library change before attach() needs no work, because the first load reads the current
    // list anyway.
    if (!m_attached) co_return;
    QPointer<RecentProjects> self(this);
    // Taken before the suspension: if loads 1 and 2 overlap and 1 finishes last, it finds
    // m_generation at 2 and drops its result.
    const int generation = ++m_generation;
    std::vector<RecentEntry> loaded;
    bool failed = false;
    try {
        // library() sits inside the try because making the library can throw too, and that has to
        // end in the Failed state.
        loaded = co_await library().list();
    } catch (const std::exception&) {
        failed = true;
    }
    // A later reload started meanwhile: its result is the one to show.
    if (!self || generation != m_generation) co_return;
    if (failed) {
        m_projects.clear();
        m_state = State::Failed;
    } else {
        m_projects = std::move(loaded);
        m_state = State::Ready;
    }
    emit changed();
}

void RecentProjects::open(int index)
{
    if (index < 0 || std::size_t(index) >= m_projects.size()) return;
    // The id goes into the coroutine by value, since a reload may replace m_projects while the
    // project page is open.
    startDetached(openEntry(m_projects[std::size_t(index)].id), "Opening a recent project");
}

QCoro::Task<> RecentProjects::openEntry(QString id)
{
    QPointer<RecentProjects> self(this);
    QVariantMap properties { { QStringLiteral("recentId"), id },
        { QStringLiteral("library"), library().projectsFolder() } };
    co_await m_navigator.show(QStringLiteral("project"), properties);
    if (self) co_await _reload();
}

} // namespace reelwick
