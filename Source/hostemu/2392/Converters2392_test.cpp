// The HP 2392 screen converter's traces: what stands in a security field (a password the operator typed, which
// the response converter writes into display memory) never shows in them.
#include "hostemu/2392/HpToVornScreenConv2392.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "hostemu/2392/Sess2392TestKit.h"

namespace {

// The library's host screen record and its node pool, as far as the screen converter reaches them.
class Records : public VornScreenConversionIntf {
public:
    Records() { std::memset(&host, 0, sizeof host); }
    AttributeNode* AddAttribute(HostScreenRecord* record, uint16_t position, uint32_t attr, int8_t occupiesCell) override
    {
        nodes.emplace_back();
        AttributeNode* node = &nodes.back();
        std::memset(node, 0, sizeof *node);
        node->position = position;
        node->attr = attr;
        node->occupiesCell = occupiesCell;
        node->next = record->attributes;
        record->attributes = node;
        return node;
    }
    AttributeNode* AddAttributeEx(HostScreenRecord* record, uint16_t position, uint32_t attr, uint8_t, uint8_t,
                                  const char*, uint8_t, int8_t occupiesCell) override
    {
        return AddAttribute(record, position, attr, occupiesCell);
    }
    HostScreenRecord* GetHostScreen(uint16_t terminal) override { return terminal == 1 ? &host : nullptr; }
    AttributeNode* AllocAttributeNode() override { return nullptr; }

    HostScreenRecord host;
    std::deque<AttributeNode> nodes;
};

// Keeps every trace line of every level.
class KeptTraces : public DebugBase {
public:
    void Print(uint32_t, const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        char line[512];
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text += line;
    }
    std::string text;
};

struct FixedCfg : HpScreenConverterCfg2392 {
    bool UsesTelnet() override { return true; }
};

TEST(HpToVornScreenConv2392, TheLineTraceShowsNothingOfASecurityField)
{
    const std::string E = "\x1b";
    struct Case {
        const char* name;
        std::string stream;     // the host's screen
        int column;             // where the operator typed
        std::string typed;
        bool secret;            // the cells are in a security field
        std::string traced;     // what the trace of row 0 must show
    };
    const Case cases[] = {
        {"password field", "Password: " + E + "&dS" + std::string(10, ' ') + E + "&d@", 10, "SECRET42", true,
         "Line 0: Password: **********\n"},
        {"security to the end of the row", "PIN " + E + "&dS", 4, "1234", true, "Line 0: PIN ****\n"},
        {"inverse video is shown", "Name: " + E + "&dB" + std::string(10, ' ') + E + "&d@", 6, "SMITH", false,
         "Line 0: Name: SMITH     \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig2392 rig;
        rig.Feed(c.stream);
        for (size_t i = 0; i < c.typed.size(); ++i) {
            rig.t.PutCharacter(0, c.column + static_cast<int>(i), static_cast<uint8_t>(c.typed[i]));
        }
        Records records;
        FixedCfg cfg;
        KeptTraces* traces = new KeptTraces();
        HpToVornScreenConv2392 converter(&records, &cfg, traces);
        ASSERT_EQ(converter.ConvertHostScreen(1, &rig.t), 0);
        // The record carries the characters; the trace shows the row with the secret masked.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(records.host.text) + c.column, c.typed.size()), c.typed);
        EXPECT_NE(traces->text.find(c.traced), std::string::npos) << traces->text.substr(0, 200);
        EXPECT_EQ(traces->text.find(c.typed) == std::string::npos, c.secret) << traces->text.substr(0, 200);
    }
}

}  // namespace
