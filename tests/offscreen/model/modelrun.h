// SPDX-License-Identifier: MIT
// One run of tst_model: the real plugin, loaded through QPluginLoader and
// initialised against a TestHost, real closable-tab conference windows, and
// the reference model, all driven by the same steps.
#ifndef RAVLEN_MODELRUN_H
#define RAVLEN_MODELRUN_H

#include "step.h"
#include "testhost.h"
#include "traymodel.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTabWidget;
class QWidget;

// Figures that show which states the steps reached.
struct ModelCounters
{
    qint64 steps = 0;
    qint64 noOps = 0; // steps with nothing to act on (no window, no tab, no tray)
    qint64 tabSwitches = 0; // menu choices that made another tab current
    qint64 closesKept = 0; // close requests the plugin turned into a hide
    qint64 toggles = 0; // double clicks that showed or hid the window
    qint64 markedChoices = 0; // menu choices of a marked entry
    int maxEntries = 0;
    int maxMarked = 0;
    int runs = 0;
    int releasedRuns = 0;

    void add(const ModelCounters &other);
    QString summary() const;
};

class ModelRun final
{
public:
    // With `windowsOutlivePlugin`, the host's windows are still alive, and
    // used, after the plugin object is deleted and the library unloaded.
    explicit ModelRun(bool windowsOutlivePlugin);
    ~ModelRun();
    Q_DISABLE_COPY(ModelRun)

    // Empty when the plugin loaded and initialised.
    QString error() const { return m_error; }

    // Runs `step` on the plugin, the windows and the model. Returns the step
    // as it was read against the state ("add tab ... to window #2").
    QString apply(const Step &step);
    // Where the plugin's visible state differs from the model's, or the
    // tray's own bookkeeping is inconsistent; empty when all agree.
    QStringList differences();
    // Deletes the plugin object, unloads the library and checks what the host
    // and the windows saw of it. Returns what went wrong.
    QStringList finish();

    const TrayModel &model() const { return m_model; }
    const ModelCounters &counters() const { return m_counters; }

private:
    QString applyUnchecked(const Step &step);
    QTabWidget *window(int id) const;
    int pickWindow(quint32 r) const;
    int pickFormerWindow(quint32 r) const;
    void deleteWindow(int id);
    // The window the plugin brought to the front becomes the active window
    // once the window system has handled the request.
    void expectActivated(int id);
    void sendToHandler(quint16 id, const QVector<void *> &args);

    // Its host outlives the plugin object, which unsubscribes on deletion.
    PluginFixture m_loaded { PluginFixture::Loaded };
    TestHost &m_host = m_loaded.host;
    TrayModel m_model;
    QMap<int, QPointer<QTabWidget>> m_windows;
    QList<QPointer<QWidget>> m_hostsPages;
    QStringList m_stepDifferences;
    ModelCounters m_counters;
    QString m_error;
    int m_nextWindowId = 1;
    bool m_windowsOutlivePlugin = false;
    bool m_finished = false;
};

#endif // RAVLEN_MODELRUN_H
