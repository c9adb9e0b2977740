// What the converter fuzz targets share: the Vorn library's two screen records with a node pool of their own
// (as far as a converter reaches them), the attribute list read back as a vector, and the response screen a
// terminal sends back for a host screen, with the operator's typing.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "FuzzSupport.h"
#include "hostemu/VornScreenConversionIntf.h"

class FuzzScreenRecords : public VornScreenConversionIntf, public VornScreenChangeIntf {
public:
    FuzzScreenRecords() { Clear(); }

    AttributeNode* AddAttribute(HostScreenRecord* record, uint16_t position, uint32_t attr, int8_t occupiesCell) override
    {
        return AddAttributeEx(record, position, attr, HSR_NO_COLOUR, HSR_NO_COLOUR, nullptr, 0, occupiesCell);
    }
    AttributeNode* AddAttributeEx(HostScreenRecord* record, uint16_t position, uint32_t attr, uint8_t fg, uint8_t bg,
                                  const char* valid, uint8_t validLength, int8_t occupiesCell) override
    {
        FUZZ_CHECK(record == &host);
        AttributeNode* node = AllocAttributeNode();
        node->position = position;
        node->attr = attr;
        node->fg = fg;
        node->bg = bg;
        node->validLength = validLength > 4 ? 4 : validLength;
        if (valid) {
            std::memcpy(node->valid, valid, node->validLength);
        }
        node->occupiesCell = occupiesCell;
        node->next = record->attributes;
        record->attributes = node;
        return node;
    }
    HostScreenRecord* GetHostScreen(uint16_t terminal) override { return terminal == 1 ? &host : nullptr; }
    AttributeNode* AllocAttributeNode() override
    {
        nodes.emplace_back();
        std::memset(&nodes.back(), 0, sizeof(AttributeNode));
        return &nodes.back();
    }
    HostScreenRecord* GetResponseScreen() override { return &response; }

    // Both records empty, the host record's text filled with a pattern a converter must overwrite or keep.
    void Clear(uint8_t fill = 0)
    {
        std::memset(&host, 0, sizeof host);
        std::memset(&response, 0, sizeof response);
        std::memset(host.text, fill, sizeof host.text);
        nodes.clear();
    }

    // The response screen for the host screen as a terminal sends it back: the host screen's text and
    // attributes, the key and cursor given, and no field modified yet.
    void RespondToHost(int8_t key, uint16_t cursor, uint32_t status)
    {
        std::memcpy(response.text, host.text, sizeof response.text);
        response.attributes = nullptr;
        AttributeNode** tail = &response.attributes;
        for (const AttributeNode* a = host.attributes; a; a = a->next) {
            AttributeNode* copy = AllocAttributeNode();
            *copy = *a;
            copy->next = nullptr;
            *tail = copy;
            tail = &copy->next;
        }
        response.key = key;
        response.cursor = cursor;
        response.status = status & ~static_cast<uint32_t>(HSR_MDT);
    }

    // The operator types text (printable ASCII) into the field of the response attribute: from its first
    // data cell, at most to the next attribute. The field and the record are marked modified.
    void Type(AttributeNode* a, const std::vector<uint8_t>& text)
    {
        const uint32_t start = a->position + (a->occupiesCell ? 1u : 0u);
        const uint32_t end = FieldEnd(a);
        for (uint32_t p = start, i = 0; p < end && i < text.size(); ++p, ++i) {
            response.text[p] = static_cast<uint8_t>(0x20 + text[i] % 0x5F);
        }
        a->attr |= HSA_MDT;
        response.status |= HSR_MDT;
    }

    // Where the field of a record attribute ends: the next attribute, or the end of the screen.
    static uint32_t FieldEnd(const AttributeNode* a)
    {
        return a->next && a->next->position > a->position && a->next->position < HOST_SCREEN_SIZE ? a->next->position
                                                                                                : HOST_SCREEN_SIZE;
    }

    static std::vector<const AttributeNode*> List(const HostScreenRecord& record)
    {
        std::vector<const AttributeNode*> out;
        for (const AttributeNode* a = record.attributes; a && out.size() <= 4 * HOST_SCREEN_SIZE; a = a->next) {
            out.push_back(a);
        }
        FUZZ_CHECK(out.size() <= 4 * HOST_SCREEN_SIZE);  // no loop in the list
        return out;
    }

    HostScreenRecord host, response;
    std::deque<AttributeNode> nodes;
};
