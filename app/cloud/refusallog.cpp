/*
 * Folds repeated refusals into counts per period. refused() writes a refusal's own line only the
 * first time its kind and reason appear, and counts the later ones. The first refusal also starts
 * the period timer and the elapsed clock. writeCounts() writes one line per pair that was counted
 * and one line for the overflow, then drops the pairs that had no repeats. endPeriod() runs
 * writeCounts() on each timeout, and flush() and the destructor write whatever is left.
 */
#include "cloud/refusallog.h"

#include "logtext.h"

#include <QDebug>

#include <algorithm>

RefusalLog::RefusalLog(const QString& who, QObject* parent) : QObject(parent), m_who(who)
{
    m_timer.setInterval(kPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &RefusalLog::endPeriod);
}

RefusalLog::~RefusalLog()
{
    writeCounts();
}

void RefusalLog::setPeriod(int ms)
{
    m_timer.setInterval(qMax(1, ms));
}

void RefusalLog::refused(const QString& kind, const QString& reason, const QString& line)
{
    if (!m_timer.isActive()) {
        m_timer.start();
        m_since.start();
    }
    const QString key = kind + QLatin1Char('\n') + reason;
    const auto it = m_counts.find(key);
    if (it != m_counts.end()) {
        ++it->more;
        return;
    }
    // Once 32 pairs are held, a new pair gets no line of its own and is only counted in m_others,
    // until writeCounts drops the quiet pairs.
    if (m_counts.size() >= kReasons) {
        ++m_others;
        return;
    }
    m_counts.insert(key, Count{kind, reason, 0});
    m_order << key;
    qWarning().noquote() << line;
}

void RefusalLog::flush()
{
    writeCounts();
}

void RefusalLog::writeCounts()
{
    if (m_order.isEmpty() && m_others == 0)
        return;
    // The period so far, in whole seconds (a period cut short by the end
    // says how long it ran).
    const qint64 ms = m_since.isValid() ? m_since.elapsed() : m_timer.interval();
    // Rounded up: 1500 ms gives 2 s, 60000 ms gives 60 s, and 0 ms still gives 1 s.
    const qint64 seconds = qMax<qint64>(1, (ms + 999) / 1000);
    QStringList quiet;
    for (const QString& key : qAsConst(m_order)) {
        Count& c = m_counts[key];
        if (c.more == 0) {
            quiet << key;
            continue;
        }
        qWarning().noquote() << m_who + QStringLiteral(": %1 refused %2 more time%3 in the last %4 s: ")
                                           .arg(c.kind)
                                           .arg(c.more)
                                           .arg(c.more == 1 ? "" : "s")
                                           .arg(seconds)
                                    + vyrnos::outsideValue(c.reason, 1024);
        c.more = 0;
    }
    if (m_others > 0)
        qWarning().noquote() << m_who
                + QStringLiteral(": %1 more refusal%2 in the last %3 s, for other reasons than those above")
                      .arg(m_others)
                      .arg(m_others == 1 ? "" : "s")
                      .arg(seconds);
    m_others = 0;
    // A reason refused again this period stays folded in the next; one that
    // was not is written at once when it comes again.
    for (const QString& key : quiet) {
        m_counts.remove(key);
        m_order.removeAll(key);
    }
    m_since.restart();
}

void RefusalLog::endPeriod()
{
    // This is taken before writeCounts, which sets every count back to zero. A period that folded
    // nothing ends the run of periods and clears all pairs, so the timer runs only while refusals
    // keep coming.
    const bool folding = std::any_of(m_counts.cbegin(), m_counts.cend(), [](const Count& c) { return c.more > 0; })
        || m_others > 0;
    writeCounts();
    if (!folding) {
        m_counts.clear();
        m_order.clear();
        m_timer.stop();
        m_since.invalidate();
    }
}
