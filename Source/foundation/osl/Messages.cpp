/*
 * Moves text and bytes in and out of messages that own their buffers. The scanner message copies
 * its input; the others hand out their own pointer, and a release clears it so the destructor
 * frees nothing and the caller must delete[] it.
 */
#include "foundation/osl/Messages.h"

#include <cstring>
#include <new>

#include "foundation/util/SecureWipe.h"

ScannerMsg::ScannerMsg(const wchar_t* text, int32_t length) : m_firstWord(0), m_text(nullptr), m_length(0)
{
    if (text == nullptr || length <= 0)
        return;
    m_text = new (std::nothrow) wchar_t[length];
    if (m_text == nullptr)
        return;
    memcpy(m_text, text, static_cast<size_t>(length) * sizeof(wchar_t));
    // Set only once the copy exists, so a failed allocation leaves null text and length 0
    // together.
    m_length = length;
}

ScannerMsg::~ScannerMsg()
{
    delete[] m_text;
}

oslStatus SerialInputMsg::GetData(uint8_t** data, bool release)
{
    if (m_data == nullptr)
        return OSL_ACCESS_DENIED;
    if (data == nullptr)
        return OSL_BAD_PARAMETER;
    *data = m_data;
    if (release)
        m_data = nullptr;
    return OSL_OK;
}

oslStatus ConsoleTaskMsg::GetData(char** text, bool release)
{
    if (m_text == nullptr)
        return OSL_ACCESS_DENIED;
    if (text == nullptr)
        return OSL_BAD_PARAMETER;
    *text = m_text;
    if (release)
        m_text = nullptr;
    return OSL_OK;
}

ConsoleCommandMsg::ConsoleCommandMsg(char* command) : m_command(command)
{
    m_appName[0] = '\0';
}

// A command line may carry a password ("cfg put ...autologinpword ...").
ConsoleCommandMsg::~ConsoleCommandMsg()
{
    // The wipe needs the terminating NUL and must come before delete[]; a released command is null
    // here and skipped.
    if (m_command)
        SecureWipe(m_command, strlen(m_command));
    delete[] m_command;
}

void ConsoleCommandMsg::SetAppName(const char* name)
{
    m_appName[0] = '\0';
    if (name == nullptr)
        return;
    // A 40-character name gives 31, which puts the terminator in the last cell.
    size_t length = strnlen(name, kAppNameSize - 1);
    memcpy(m_appName, name, length);
    m_appName[length] = '\0';
}

oslStatus ConsoleCommandMsg::GetCommand(char** command, bool release)
{
    if (command == nullptr)
        return OSL_OK;  // nothing to store into; the message keeps its text
    *command = m_command;
    if (release)
        m_command = nullptr;
    return OSL_OK;
}
