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

// Asks the window to shut down (its message loop ends, and with it the thread) and waits for the thread; 17 when
// the thread does not run.
template <class App>
oslStatus EndSessionApplication(App* app)
{
    if (!app->oslThread::IsRunning())
        return OSL_SERVICE_UNAVAILABLE;
    app->RequestShutdown();
    return app->GetControl()->Join();
}
