/*
 * Tests fill the public fields before running the code under test, then read calls or
 * callsStartingWith to check which host calls happened and in what order. Queries such as
 * enable10BitRendering only return their fields and leave no trace in calls. The state returned by
 * renderState is guarded by stateLock, so a test can replace it under the same lock.
 */
#pragma once
// An OutputHost for tests: records every call in order as a line of text
// ("resolutionForPreset 3840 1080") and answers the settings the test sets.
// Main thread, like the code under test; renderState() answers a copy.

#include "output/OutputHost.h"

#include <QString>
#include <QStringList>

#include <mutex>

namespace tv::test {

class RecordingOutputHost final : public output::OutputHost {
public:
    void syncRenderState() override { calls << QStringLiteral("syncRenderState"); }
    void setNDIOutputEnabled(bool enabled) override
    {
        calls << QStringLiteral("setNDIOutputEnabled %1").arg(enabled ? "true" : "false");
    }
    void resolutionForPreset(qint64 width, qint64 height) override
    {
        calls << QStringLiteral("resolutionForPreset %1 %2").arg(width).arg(height);
    }
    void setStageCanvasSize(qint64 width, qint64 height) override
    {
        calls << QStringLiteral("setStageCanvasSize %1 %2").arg(width).arg(height);
    }
    void applyToneGeneratorSettings() override { calls << QStringLiteral("applyToneGeneratorSettings"); }
    [[nodiscard]] bool enable10BitRendering() const override { return tenBit; }
    [[nodiscard]] bool isProjectOutputAlwaysOnTop() const override { return alwaysOnTop; }
    void updatePatchBayTitle(qint64 width, qint64 height) override
    {
        calls << QStringLiteral("updatePatchBayTitle %1 %2").arg(width).arg(height);
    }
    [[nodiscard]] bool isProjectOutputActive() const override { return outputActive; }
    [[nodiscard]] QString projectOutputResolution() const override { return outputResolution; }
    // QString::arg on a double uses its default general format, so 30.0 is recorded as
    // "setMainOutputFPS 30".
    void setMainOutputFPS(double framesPerSecond) override
    {
        calls << QStringLiteral("setMainOutputFPS %1").arg(framesPerSecond);
    }
    void setDisplayRefreshRateHz(qint64 hertz) override
    {
        calls << QStringLiteral("setDisplayRefreshRateHz %1").arg(hertz);
    }
    // The copy is taken under stateLock so it is never read halfway through a write.
    [[nodiscard]] output::OutputHostRenderState renderState() const override
    {
        const std::lock_guard lock(stateLock);
        return state;
    }

    // The recorded calls that start with `prefix`.
    [[nodiscard]] QStringList callsStartingWith(const QString& prefix) const
    {
        QStringList found;
        for (const QString& call : calls)
            if (call.startsWith(prefix))
                found << call;
        return found;
    }

    // Recorded in call order and never cleared; tests read and filter it directly.
    QStringList calls;
    bool tenBit = false;
    bool alwaysOnTop = false;
    bool outputActive = false;
    // The answer projectOutputResolution gives until a test sets another string.
    QString outputResolution = QStringLiteral("1920 x 1080");
    // This is mutable so that the const renderState can take the lock.
    mutable std::mutex stateLock;
    output::OutputHostRenderState state;
};

}  // namespace tv::test
