// The touch monitor: what the user is doing on the remote right now (finger position and size,
// the last tap, the buttons held), for the settings window's live pictures. Fed only by the
// engine's touch, tap and button callbacks while started. Main thread only.
#pragma once

#include <QObject>
#include <QSet>

namespace padlark::settings {

class TouchMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(int pid READ pid NOTIFY pidChanged)
    Q_PROPERTY(int fingers READ fingers NOTIFY fingersChanged)
    Q_PROPERTY(double x READ x NOTIFY xChanged)
    Q_PROPERTY(double y READ y NOTIFY yChanged)
    Q_PROPERTY(double size READ size NOTIFY sizeChanged)
    Q_PROPERTY(int tapZone READ tapZone NOTIFY tapZoneChanged)
    Q_PROPERTY(int tapTick READ tapTick NOTIFY tapTickChanged)
    Q_PROPERTY(QSet<int> pressed READ pressed NOTIFY pressedChanged)

public:
    static TouchMonitor& shared();

    explicit TouchMonitor(QObject* parent = nullptr);
    ~TouchMonitor() override;

    int pid() const { return pid_; }
    int fingers() const { return fingers_; }
    double x() const { return x_; }
    double y() const { return y_; }
    double size() const { return size_; }
    int tapZone() const { return tapZone_; }
    int tapTick() const { return tapTick_; }
    const QSet<int>& pressed() const { return pressed_; }

    // Installs this monitor's handlers in the engine's touch, tap and button slots.
    void start();
    // Clears those slots and shows no finger and no button held. Reports still queued from
    // before are dropped, so a release missed while stopped cannot leave a button shown held.
    void stop();
    bool isStarted() const;

    // What each engine report does to the properties (the slots queue these).
    void touch(int pid, int fingers, double x, double y, double size);
    void tap(int pid, int zone);
    void button(int pid, int button, bool down);

signals:
    void pidChanged();
    void fingersChanged();
    void xChanged();
    void yChanged();
    void sizeChanged();
    void tapZoneChanged();
    void tapTickChanged();
    void pressedChanged();

private:
    friend struct TouchMonitorSlots;

    void setPid(int pid);

    int pid_ = 0;
    int fingers_ = 0;
    double x_ = 0.5;
    double y_ = 0.5;
    double size_ = 0;
    int tapZone_ = 0;
    int tapTick_ = 0;
    QSet<int> pressed_;
    unsigned stopCount_ = 0;  // reports queued before the latest stop carry an older count
};

}  // namespace padlark::settings
