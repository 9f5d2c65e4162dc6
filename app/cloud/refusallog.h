#pragma once
// The log of refused room orders, folded: a peer sending the same refused
// order again and again must not push the log's history out. The first
// refusal of a kind and reason in a period is logged at once with its own
// line; the rest are counted, and each count is logged as one line when the
// period ends, or when the log goes. Nothing is dropped: every refusal is
// either logged or counted in a line.
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class RefusalLog : public QObject
{
    Q_OBJECT
public:
    // Reasons told apart in one period; refusals for more are counted
    // together (a peer could otherwise make every reason a new one).
    static constexpr int kReasons = 32;
    static constexpr int kPeriodMs = 60 * 1000;

    // `who` starts every line ("MessageHandler").
    explicit RefusalLog(const QString& who, QObject* parent = nullptr);
    ~RefusalLog() override;

    void setPeriod(int ms);
    int period() const { return m_timer.interval(); }

    // A refusal of `kind` ("remote upgrade") for `reason`; `line` is its own
    // line, written when it is the first of its kind and reason this period.
    void refused(const QString& kind, const QString& reason, const QString& line);
    // Writes the counts of the period so far.
    void flush();

private:
    struct Count
    {
        QString kind;
        QString reason;
        qint64 more = 0;  // refused after the line written
    };
    void endPeriod();
    void writeCounts();

    QString m_who;
    QTimer m_timer;
    QElapsedTimer m_since;
    QHash<QString, Count> m_counts;
    QStringList m_order;  // keys in the order they came
    qint64 m_others = 0;  // refusals beyond kReasons reasons
};
