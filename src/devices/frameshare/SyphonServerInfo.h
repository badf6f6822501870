#pragma once
// Frame sharing over PipeWire: one video node of the PipeWire registry.
// SyphonServerInfo: one frame-sharing server of another program as the
// server list shows it, read from its directory description. Identity is
// `id` alone.
//
// Any thread (a value).

#include "model/NaturalOrder.h"
#include "platform/FrameShare.h"

#include <QString>
#include <QVariantMap>

namespace tv::devices {

struct SyphonServerInfo {
    // The name shown for a server whose description has none.
    static constexpr char kUnnamedServer[] = "Unnamed Server";

    QString id;       // uuid when not empty, else appName + "-" + name
    QString name;     // kUnnamedServer when the description has none
    QString appName;  // empty when the description has none
    QString uuid;     // empty when the description has none
    QVariantMap rawDescription;

    [[nodiscard]] static SyphonServerInfo fromDescription(const platform::FrameShareDescription& description);

    // appName + " - " + name, or name alone without an appName.
    [[nodiscard]] QString displayName() const;

    friend bool operator==(const SyphonServerInfo& a, const SyphonServerInfo& b) { return a.id == b.id; }
};

using model::compareNaturally;

}  // namespace tv::devices
