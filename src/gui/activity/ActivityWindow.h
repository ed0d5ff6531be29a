// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "core/Result.h"
#include "core/history/HistoryTypes.h"

class ActivityLogModel;
class History;
class MemberCountChart;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QSpinBox;
class WeekStripView;

// Server > Activity...: what the history knows of the basestation in use. The log of who came,
// left and moved, the member count over a day or a week, and for one member when they were last
// seen and when they are usually on. Not modal; it follows new reports while it is open.
class ActivityWindow final : public QWidget
{
    Q_OBJECT

public:
    explicit ActivityWindow(QWidget *parent = nullptr);

    // What the window reads from; null shows nothing.
    void setHistory(History *history);
    // While no history is kept, a line says so and offers to turn it on.
    void setKeeping(bool keeping);
    void setBasestation(const QString &address);
    void setWatched(const QStringList &callsigns);
    // The member selected in the main window; a callsign typed in the filter comes first.
    void setSelectedMember(const QString &callsign);

    Result<> saveLog(const QString &path) const;
    // The member the lower part speaks of, empty when none.
    QString member() const;
    // The callsigns the week strip is of: the member, or several together.
    QStringList members() const;
    // The history stopped: the window says why and what to do.
    void setFailure(const QString &message);
    // Asks the history again; the answers come back later.
    void reload();

Q_SIGNALS:
    void keepHistoryRequested();
    // Every answer of the last reload has been shown.
    void reloaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void copyLog();
    void chooseSaveFile();
    void answered();
    void showLastSeen(const LastSeen &seen, qint64 now);
    void showLog(const QList<LogEntry> &entries, qint64 now);

    enum class Who
    {
        One,
        Watched,
        Selected,
    };
    qint64 periodMs() const;

    QPointer<History> m_history;
    QString m_basestation;
    QString m_selectedMember;
    QStringList m_watched;
    bool m_keeping = false;
    quint64 m_generation = 0;
    int m_waiting = 0;
    QTimer m_reloadTimer;

    ActivityLogModel *m_log = nullptr;
    QFrame *m_offBar = nullptr;
    QLabel *m_basestationLabel = nullptr;
    QLineEdit *m_filterEdit = nullptr;
    QListView *m_logView = nullptr;
    QComboBox *m_periodCombo = nullptr;
    MemberCountChart *m_chart = nullptr;
    QLabel *m_readout = nullptr;
    QComboBox *m_whoCombo = nullptr;
    QSpinBox *m_atLeastSpin = nullptr;
    QLabel *m_memberTitle = nullptr;
    QLabel *m_lastSeenLabel = nullptr;
    WeekStripView *m_weekStrip = nullptr;
    QLabel *m_failureLabel = nullptr;
};
