/*
 * Snapshots both program buffers and the engine's transport command count before a panel;
 * afterwards resumeProgramAfterPanel takes that record and restarts, A then B, each buffer whose
 * stop nothing else explains.
 */
#include "project/ProgramResume.h"

namespace tv::project {

namespace {

ProgramBuffersRecord::BufferState recordBuffer(const ProgramTransport& transport, ProgramTransport::Buffer buffer)
{
    ProgramBuffersRecord::BufferState state;
    state.player = transport.playerIdentity(buffer);
    // A buffer without a player never counts as playing; a positive rate means playing, so a
    // player paused at rate 0 is not restarted later.
    state.wasPlaying = state.player.has_value() && transport.playerRate(buffer) > 0.0;
    state.playbackSpeed = transport.cuePlaybackSpeed(buffer);
    return state;
}

void resumeBuffer(ProgramTransport& transport, ProgramTransport::Buffer buffer,
                  const ProgramBuffersRecord::BufferState& before)
{
    if (!before.wasPlaying)
        return;
    const std::optional<std::uintptr_t> player = transport.playerIdentity(buffer);
    if (!player || player != before.player)
        return;  // another cue was loaded meanwhile, or none is
    if (transport.playerRate(buffer) > 0.0)
        return;
    // The cue's speed as it was recorded, so a cue that played at 0.5 restarts at 0.5, not at 1.0.
    transport.setPlayerRate(buffer, before.playbackSpeed);
}

}  // namespace

ProgramBuffersRecord recordProgramBuffers(const ProgramTransport& transport)
{
    ProgramBuffersRecord record;
    record.a = recordBuffer(transport, ProgramTransport::Buffer::a);
    record.b = recordBuffer(transport, ProgramTransport::Buffer::b);
    record.transportCommands = transport.transportCommandCount();
    return record;
}

void resumeProgramAfterPanel(ProgramTransport& transport, const ProgramBuffersRecord& record)
{
    // A count of 12 at recording and 13 now means a command came in meanwhile, so neither buffer
    // is touched.
    if (transport.isFrozen() || transport.transportCommandCount() != record.transportCommands)
        return;
    resumeBuffer(transport, ProgramTransport::Buffer::a, record.a);
    resumeBuffer(transport, ProgramTransport::Buffer::b, record.b);
}

}  // namespace tv::project
