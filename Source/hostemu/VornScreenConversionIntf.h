// How an emulation's converters reach the Vorn library's two screen records (implemented by the library).
#pragma once

#include <cstdint>

#include "hostemu/HostScreenRecord.h"

// Used by the screen converters. The add operations put the node at the head of the record's attribute list:
// a converter that adds attributes in ascending order reverses the list when it is done.
class VornScreenConversionIntf {
public:
    // A node from the pool with position, word and the occupies-cell byte set, both colours HSR_NO_COLOUR,
    // no validation; linked at the head of the record's list. Null when the pool is exhausted.
    virtual AttributeNode* AddAttribute(HostScreenRecord* record, uint16_t position, uint32_t attr,
                                        int8_t occupiesCell) = 0;
    // The same with colours and up to 4 validation characters.
    virtual AttributeNode* AddAttributeEx(HostScreenRecord* record, uint16_t position, uint32_t attr, uint8_t fg,
                                          uint8_t bg, const char* valid, uint8_t validLength,
                                          int8_t occupiesCell) = 0;
    // The record to fill for the terminal (the library's index, counted from 1).
    virtual HostScreenRecord* GetHostScreen(uint16_t terminal) = 0;
    // A cleared node from the pool, not linked.
    virtual AttributeNode* AllocAttributeNode() = 0;

protected:
    ~VornScreenConversionIntf() = default;
};

// Used by the response converters.
class VornScreenChangeIntf {
public:
    // The response screen the library is handing over; valid only during its call of
    // TerminalProtocolCbIntf::SendToEmulation.
    virtual HostScreenRecord* GetResponseScreen() = 0;

protected:
    ~VornScreenChangeIntf() = default;
};
