// The provider of the characteristic "Orrim-Olvaren": the terminal number, ANSI auto-answer text and virtual
// device name of a session, and the two 802.ZV radio addresses, set, cleared and queried through the store.
#pragma once

#include "controlpanel/provider/ConfigurationServiceProvider.h"
#include "controlpanel/provider/TerminalSettings.h"

class TerminalSettingsProvider : public ConfigurationServiceProvider {
public:
    TerminalSettingsProvider();
    ~TerminalSettingsProvider() override;

    // One row of the parm table.
    struct Parm;

protected:
    void SetParm(const std::wstring& name, const std::wstring& value) override;
    void ClearParm(const std::wstring& name) override;
    std::wstring QueryParm(const std::wstring& name) override;
    void EnterCharacteristic(const std::wstring& type) override;
    void LeaveCharacteristic(const std::wstring& type) override;
    void DeleteCharacteristic(const std::wstring& type) override;
    void QueryCharacteristic(const std::wstring& type, IXMLDOMElement* element, bool recursive) override;
    void EndRun(bool keep) override;

    // Appends <parm name= value=/> to element; false when the value or the append could not be set.
    virtual bool AppendParm(IXMLDOMElement* element, const std::wstring& name, const std::wstring& value);

private:
    static const Parm* Find(const std::wstring& name);
    void RequireOwnCharacteristic() const;
    void Apply(const Parm& parm, const std::wstring& value);

    TerminalSettings m_settings;
};
