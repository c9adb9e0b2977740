/*
 * Built-in bodies that reach the console and the configuration repository, plus the one shared
 * instance behind BuiltIn().
 */
#include "sessionwindow/SessionWindowServices.h"

#include "foundation/config/oslRepository.h"
#include "foundation/console/oslConsoleTask.h"

void SessionWindowServices::Print(const char* text) { oslConsole_PrintText(text); }

void SessionWindowServices::CommitConfiguration()
{
    oslStatus status = OSL_OK;
    oslRepository* repository = oslRepository::GetInstance(&status);
    // With no repository, or a failed status, the commit is silently skipped.
    if (repository && status == OSL_OK)
        repository->Commit();
}

SessionWindowServices& SessionWindowServices::BuiltIn()
{
    static SessionWindowServices builtIn;
    return builtIn;
}
