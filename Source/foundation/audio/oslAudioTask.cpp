/*
 * Queues sound requests as heap messages and plays them one at a time in a loop on the task's own
 * thread. Queue sends them, Main dispatches to the Handle overloads, and each handler deletes its
 * message. The stop request is a message too: its handler clears m_run, and the loop ends once
 * that handler has returned.
 */
#include "foundation/audio/oslAudioTask.h"

#include <new>

oslAudioTask::oslAudioTask(oslStatus* status)
    : oslThread(oslThread::PriorityNormal, 0, "oslAudioTask"), oslReceiver(status) {
    if (*status == OSL_OK && !GetControl()) *status = OSL_OUT_OF_MEMORY;
}

oslStatus oslAudioTask::Start() {
    // The flag must be set before the thread exists, or Main could read 0 and return at once.
    if (GetControl()) m_run.store(1);
    return oslThread::Start();
}

oslStatus oslAudioTask::End() {
    // Unlike the other tasks it sends without asking whether its thread runs.
    oslStatus st = SendShutdown(static_cast<ShutdownMsg::Receiver*>(this));
    if (st != OSL_OK) return st;
    return GetControl() ? GetControl()->Join() : OSL_ACCESS_DENIED;
}

uint32_t oslAudioTask::Main() {
    while (m_run.load()) ProcessNextMsg();
    return 0;
}

oslStatus oslAudioTask::Handle(ShutdownMsg* msg) {
    m_run.store(0);
    delete msg;
    return OSL_OK;
}

oslStatus oslAudioTask::Queue(int32_t sound, bool always) {
    if (sound < 0 || sound >= OSL_SOUND_COUNT) return OSL_BAD_PARAMETER;
    AudioMsg* msg = new (std::nothrow) AudioMsg(sound);
    if (!msg) return OSL_OUT_OF_MEMORY;
    msg->SetAlways(always);
    oslStatus st = msg->Send(static_cast<AudioMsg::Receiver*>(this));
    // A message that was refused still belongs to this method; one that was sent is deleted by
    // Handle.
    if (st != OSL_OK) delete msg;
    return st;
}

oslStatus oslAudioTask::Play(int32_t sound) { return Queue(sound, false); }

oslStatus oslAudioTask::PlayAlways(int32_t sound) { return Queue(sound, true); }

oslStatus oslAudioTask::Handle(AudioMsg* msg) {
    oslStatus result = OSL_OK;
    // Of a burst of requests only the last one sounds; "always" requests sound in any case.
    if (GetMsgCount() == 0 || msg->GetAlways()) result = PlayNow(msg->GetSound());
    delete msg;
    return result;
}

oslStatus oslAudioTask::Handle(MonitorMsg* msg) {
    oslKey* key = nullptr;
    oslStatus result = msg->GetKey(&key, false);
    if (result == OSL_OK) result = ConfigChanged(key);
    delete msg;
    return result;
}
