/*
 * Compares three radio settings with the values they had when the thread began and raises a flag
 * at the first difference that matters. Main reads the start values and registers the watches,
 * handles messages until a ShutdownMsg arrives, then withdraws the watches. The start values are
 * used in this thread's message loop alone; the flag is atomic because another thread reads it.
 */
#include "connections/RmanParameterThread.h"

#include "connections/RmanConfig.h"
#include "connections/RmanDebug.h"
#include "foundation/config/cfgKeywords.h"
#include "foundation/config/oslBranch.h"
#include "foundation/config/oslKey.h"
#include "foundation/config/oslRepository.h"

namespace {
const char KEY_CELLULAR[] = "radio.dot11.cellular802";
const char KEY_AUTOID[] = "cellular802.autoid";
const char KEY_RADIOADDR[] = "cellular802.radioaddr";
}  // namespace

RmanParameterThread::RmanParameterThread(oslStatus* status)
    : oslThread(PriorityIdle, 0, "RmanParameterThread"), oslReceiver(status)
{
}

// The thread has to end here, while this class's members and overrides still exist; in a base
// destructor it would be too late.
RmanParameterThread::~RmanParameterThread()
{
    if (IsRunning())
        End();
}

oslStatus RmanParameterThread::Start()
{
    return oslThread::Start();
}

oslStatus RmanParameterThread::End()
{
    return EndTask(static_cast<ShutdownMsg::Receiver*>(this), OSL_ACCESS_DENIED);
}

// Stops at the first setting that cannot be read or watched. Watches registered before that stay
// in place until Main withdraws them.
oslStatus RmanParameterThread::Subscribe()
{
    oslStatus status = OSL_ERROR;
    oslRepository* repository = oslRepository::GetInstance(&status);
    if (!repository || status != OSL_OK)
        return repository ? status : OSL_OUT_OF_MEMORY;
    struct Watch {
        const char* text;
        int32_t info;
    } watches[] = {{KEY_AUTOID, cfgID_autoid}, {KEY_RADIOADDR, cfgID_radioaddr}, {KEY_CELLULAR, cfgID_cellular802}};
    for (const Watch& w : watches) {
        oslStatus r = OSL_OK;
        if (w.info == cfgID_autoid)
            r = RmanCfg_GetBool(w.text, &m_startAutoid);
        else if (w.info == cfgID_radioaddr)
            r = RmanCfg_GetInt(w.text, &m_startRadioAddr);
        else
            r = RmanCfg_GetBool(w.text, &m_startCellular);
        if (r != OSL_OK)
            return r;
        oslStatus st = OSL_OK;
        oslBranch branch(&st);
        oslKey key(&st, &branch);
        if ((r = key.SetPathString(w.text)) != OSL_OK)
            return r;
        // The number given here comes back as the message's GetInfo, by which Handle tells the
        // settings apart.
        if ((r = repository->MonitorKey(&key, static_cast<uint32_t>(w.info), this, true)) != OSL_OK)
            return r;
    }
    return OSL_OK;
}

uint32_t RmanParameterThread::Main()
{
    oslStatus r = Subscribe();
    RmanLog(RMAN_MOD_RMANTASK, 2, "r>Monitoring radio parameters %s\n", oslStatusName(r));
    if (r == OSL_OK) {
        // A ShutdownMsg queued during Subscribe is not lost by this reset, since it is handled
        // only inside the loop.
        m_stop = false;
        while (!m_stop)
            ProcessNextMsg();
    }
    oslStatus status = OSL_ERROR;
    oslRepository* repository = oslRepository::GetInstance(&status);
    // Done after a failed Subscribe too, as some of the watches may already be registered.
    if (repository)
        repository->StopMonitoring(this);
    RmanLog(RMAN_MOD_RMANTASK, 2, "r>Rman parameter monitoring thread exiting...\n");
    return 0;
}

oslStatus RmanParameterThread::Handle(ShutdownMsg* msg)
{
    m_stop = true;
    delete msg;
    return OSL_OK;
}

// Reads the setting anew, so one changed and put back before the message is handled does not
// count. Which settings matter depends on the start values: autoid only with cellular802 on, the
// address only with autoid off as well. Started with both on, an address going from 5 to 6 leaves
// the flag alone.
oslStatus RmanParameterThread::Handle(MonitorMsg* msg)
{
    // Once the flag is set nothing is compared any more, but the message must still be deleted
    // below.
    if (!m_changed.load()) {
        switch (static_cast<int32_t>(msg->GetInfo())) {
        case cfgID_cellular802: {
            bool v = false;
            if (RmanCfg_GetBool(KEY_CELLULAR, &v) == OSL_OK && v != m_startCellular) {
                m_changed.store(true);
                RmanLog(RMAN_MOD_RMANTASK, 2, "r>802.ZV enabled/disabled\n");
            }
            break;
        }
        case cfgID_autoid: {
            bool v = false;
            if (m_startCellular && RmanCfg_GetBool(KEY_AUTOID, &v) == OSL_OK && v != m_startAutoid) {
                m_changed.store(true);
                RmanLog(RMAN_MOD_RMANTASK, 2, "r>Auto Radio Address state changed\n");
            }
            break;
        }
        case cfgID_radioaddr: {
            int32_t v = 0;
            if (m_startCellular && !m_startAutoid && RmanCfg_GetInt(KEY_RADIOADDR, &v) == OSL_OK &&
                v != m_startRadioAddr) {
                m_changed.store(true);
                RmanLog(RMAN_MOD_RMANTASK, 2, "r>Radio address changed\n");
            }
            break;
        }
        default:
            break;
        }
    }
    delete msg;
    return OSL_OK;
}
