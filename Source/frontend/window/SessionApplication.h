// The start and end of a local application that is a thread and a session window at once (the debug console,
// the radio statistics): its thread runs the window's message loop.
#pragma once

#include "foundation/osl/oslThread.h"
#include "frontend/window/OlvarenWindow.h"

// Creates the window's screen of rows x cols, lets the window accept messages and starts the thread; the first
// failing step's code.
template <class App>
oslStatus StartSessionApplication(App* app, uint32_t rows, uint32_t cols)
{
    oslStatus status = app->OlvarenWindow::Create(rows, cols);
    if (status != OSL_OK)
        return status;
    status = app->EnableMessages();
    if (status != OSL_OK)
        return status;
    return app->GetControl() != nullptr ? app->GetControl()->Start(app) : OSL_OUT_OF_MEMORY;
}

// The end of a session, in the one order every session type keeps: first the window thread (it hands the session
// input and can call its overrides), then the session's own thread (its message loop ends with the shutdown
// message); what they used is released by the caller afterwards, and the object deleted last. 5 when a thread did
// not end within its bound (it was reported and left; the object must be kept, see HasLiveThreads); 17 when the
// session thread does not run (the window is closed all the same); else the join's result.
template <class App>
oslStatus EndSessionApplication(App* app)
{
    if (app->CloseWindow() != OSL_OK)
        return OSL_TIMED_OUT;
    if (!app->oslThread::IsRunning())
        return OSL_SERVICE_UNAVAILABLE;
    app->RequestShutdown();
    return app->GetControl()->Join();
}

// HasLiveThreads of a session that is a thread and a window: either of the two.
template <class App>
bool SessionThreadsLive(const App* app)
{
    return app->oslThread::IsRunning() || app->IsWindowThreadRunning();
}
