// The two 3270 converters between a session's screen and the Vorn library's records.
#include "hostemu/3270/IbmToVornScreenConv3274.h"
#include "hostemu/3270/VornToIbmTermRespConv3274.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "foundation/config/cfgTestSupport.h"
#include "foundation/util/Ebcdic.h"
#include "hostemu/3270/HangGuardTestKit.h"
#include "hostemu/3270/Sess3274.h"
#include "hostemu/3270/Sess3274TestKit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The library's two records and its node pool, as far as the converters reach them.
class Records : public VornScreenConversionIntf, public VornScreenChangeIntf {
public:
    Records()
    {
        std::memset(&host, 0, sizeof host);
        std::memset(&response, 0, sizeof response);
    }
    AttributeNode* AddAttribute(HostScreenRecord* record, uint16_t position, uint32_t attr, int8_t occupiesCell) override
    {
        AttributeNode* node = AllocAttributeNode();
        node->position = position;
        node->attr = attr;
        node->occupiesCell = occupiesCell;
        node->fg = node->bg = HSR_NO_COLOUR;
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
    AttributeNode* AllocAttributeNode() override
    {
        nodes.emplace_back();
        std::memset(&nodes.back(), 0, sizeof(AttributeNode));
        return &nodes.back();
    }
    HostScreenRecord* GetResponseScreen() override { return &response; }

    std::vector<std::pair<uint16_t, uint32_t>> Attributes(const HostScreenRecord& record) const
    {
        std::vector<std::pair<uint16_t, uint32_t>> out;
        for (const AttributeNode* n = record.attributes; n; n = n->next) {
            out.emplace_back(n->position, n->attr);
        }
        return out;
    }

    HostScreenRecord host, response;
    std::deque<AttributeNode> nodes;
};

class Converters : public cfgtest::CleanStore {
protected:
    void SetUp() override
    {
        cfgtest::CleanStore::SetUp();
        cfg = std::make_unique<Cfg3274_QAV>(1, 1, 1);
        screenConv = std::make_unique<IbmToVornScreenConv3274>(&records, cfg.get(), nullptr);
        responseConv = std::make_unique<VornToIbmTermRespConv3274>(&records, cfg.get(), nullptr);
    }
    int32_t Parse(const Bytes& record) { return sess.Command_Parse(record.data(), static_cast<uint32_t>(record.size())); }
    int32_t ToRecord() { return screenConv->HostScreenToVorn(1, &sess.m_screen, &sess.m_status); }

    Records records;
    FixedSessionCfg3274 sessionCfg;
    RecordingLink3274 sent;
    Sess3274 sess{1, 1, &sessionCfg, &sent};
    std::unique_ptr<Cfg3274_QAV> cfg;
    std::unique_ptr<IbmToVornScreenConv3274> screenConv;
    std::unique_ptr<VornToIbmTermRespConv3274> responseConv;
};

TEST_F(Converters, UnformattedBufferGetsAFieldPerRowAndOneAtTheCursor)
{
    ASSERT_EQ(Parse({0xF5, 0xC3, 0xC8, 0xC9, 0x25, 0x11, 0x4C, 0xE5, 0x13}), 0);  // cursor at 805
    ASSERT_EQ(sess.m_screen.CursorOffset(), 805u);
    sess.m_screen.Plane(0)[2] = 0x25;  // a line feed, which the data stream never writes itself
    sess.m_screen.m_writeHadData = sess.m_writeCount > 0;
    ASSERT_EQ(ToRecord(), 0);
    const auto attributes = records.Attributes(records.host);
    ASSERT_EQ(attributes.size(), 25u);
    for (size_t i = 0, row = 0; i < attributes.size(); ++i) {
        EXPECT_EQ(attributes[i].second, 0x82u);
        if (attributes[i].first == 805) {
            EXPECT_EQ(attributes[i - 1].first, 800);
            continue;
        }
        EXPECT_EQ(attributes[i].first, row++ * 80);
    }
    for (const AttributeNode* n = records.host.attributes; n; n = n->next) {
        EXPECT_EQ(n->occupiesCell, 0);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(records.host.text), 3), "HI?");  // 0x25 is a control
    EXPECT_EQ(records.host.cursor, 805);
    EXPECT_EQ(sess.m_status & Sess3274::ST_FORMATTED, 0u);
    // Unlocked standard screen, freshly erased, with data: 0x002, 0x010, 0x080, 0x100 and 0x200.
    EXPECT_EQ(records.host.status & 0x3FF, 0x002u | 0x010u | 0x080u | 0x100u | 0x200u);
    // Locked, with the alarm, after an empty write: 0x001, 0x004 and 0x008, no 0x200.
    sess.m_status |= Sess3274::ST_LOCKED | Sess3274::ST_ALARM;
    sess.m_screen.m_writeHadData = 0;
    sess.m_screen.SetCleared(0);
    ASSERT_EQ(ToRecord(), 0);
    EXPECT_EQ(records.host.status & 0x3FF, 0x001u | 0x002u | 0x004u | 0x008u | 0x080u | 0x100u);
}

TEST_F(Converters, AttributeWordsOfTheFieldKinds)
{
    const struct {
        uint8_t attribute;
        uint32_t word;
    } cases[] = {
        {0x40, 0x082},           // unprotected
        {0x50, 0x0A2},           // unprotected numeric
        {0x4C, 0x08A},           // unprotected nondisplay (a password)
        {0x60, 0x000},           // protected
        {0xE8, 0x2000200},       // protected intensified
        {0x64, 0x2000100},       // protected detectable
        {0x6C, 0x048},           // protected nondisplay
    };
    for (const auto& c : cases) {
        Sess3274 one(1, 1, &sessionCfg, &sent);
        const Bytes record = {0xF5, 0xC3, 0x1D, c.attribute};
        ASSERT_EQ(one.Command_Parse(record.data(), static_cast<uint32_t>(record.size())), 0);
        EXPECT_EQ(IbmToVornScreenConv3274::AttributeWord(one.m_screen, 0, 0), c.word) << std::hex << int(c.attribute);
    }
    // Highlighting from Start Field Extended.
    Sess3274 reverse(1, 1, &sessionCfg, &sent);
    const Bytes record = {0xF5, 0xC3, 0x29, 0x02, 0xC0, 0x60, 0x41, 0xF2};
    ASSERT_EQ(reverse.Command_Parse(record.data(), static_cast<uint32_t>(record.size())), 0);
    EXPECT_EQ(IbmToVornScreenConv3274::AttributeWord(reverse.m_screen, 0, 0), 0x400u);
}

TEST_F(Converters, TheWrappingLastFieldAlsoStartsTheScreen)
{
    // Protected at 79, unprotected at 200, protected at 1900 (the last field wraps to 79).
    ASSERT_EQ(Parse({0xF5, 0xC3, 0x11, 0x41, 0x4F, 0x1D, 0x60, 0x11, 0xC3, 0xC8, 0x1D, 0x40, 0x11, 0x5D, 0x6C, 0x1D, 0xE8}), 0);
    ASSERT_EQ(ToRecord(), 0);
    const auto attributes = records.Attributes(records.host);
    ASSERT_EQ(attributes.size(), 4u);
    EXPECT_EQ(attributes[0], (std::pair<uint16_t, uint32_t>{0, 0x2000200}));
    EXPECT_EQ(attributes[1], (std::pair<uint16_t, uint32_t>{79, 0x000}));
    EXPECT_EQ(attributes[2], (std::pair<uint16_t, uint32_t>{200, 0x082}));
    EXPECT_EQ(attributes[3], (std::pair<uint16_t, uint32_t>{1900, 0x2000200}));
    EXPECT_EQ(records.host.attributes->occupiesCell, 0);
    EXPECT_EQ(records.host.attributes->next->occupiesCell, 1);
    EXPECT_EQ(sess.m_status & Sess3274::ST_FORMATTED, Sess3274::ST_FORMATTED);
    EXPECT_EQ(screenConv->ControlScreenToVorn(2, &sess.m_screen, &sess.m_status), 2);  // no record for that terminal
}

// The characters of a double-byte field go over as they stand, wherever the field runs: the part of a last
// field that runs on from the start of the buffer is that field's too.
TEST_F(Converters, DoubleByteTextIsCopiedAsItStandsInEveryPartOfItsField)
{
    struct Case {
        const char* name;
        Bytes record;           // Erase/Write: a single-byte field and a double-byte one (Start Field Extended)
        uint32_t dbcsCell;      // holds 0x42 0x81, copied as they are
        uint32_t sbcsCell;      // holds 0xC1, converted to 'A'
    };
    const Case cases[] = {
        // A double-byte field at 100 up to the single-byte one at 300.
        {"in the middle", {0xF5, 0xC3, 0x11, 0xC1, 0xE4, 0x29, 0x02, 0xC0, 0x20, 0x43, 0xF8, 0x11, 0xC4, 0x6C, 0x1D, 0x60},
         101, 301},
        // The double-byte field at 1900 is the last one: it runs on from 0 to the single-byte field at 300.
        {"round the end", {0xF5, 0xC3, 0x11, 0xC4, 0x6C, 0x1D, 0x60, 0x11, 0x5D, 0x6C, 0x29, 0x02, 0xC0, 0x20, 0x43, 0xF8},
         10, 301},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Parse(c.record), 0);
        sess.m_screen.Plane(0)[c.dbcsCell] = 0x42;
        sess.m_screen.Plane(0)[c.dbcsCell + 1] = 0x81;
        sess.m_screen.Plane(0)[c.sbcsCell] = 0xC1;
        ASSERT_EQ(ToRecord(), 0);
        EXPECT_EQ(records.host.text[c.dbcsCell], 0x42);
        EXPECT_EQ(records.host.text[c.dbcsCell + 1], 0x81);
        EXPECT_EQ(records.host.text[c.sbcsCell], 'A');
    }
}

// A field attribute in the first, the last but one and the last cell of the buffer: every walk from attribute
// to attribute must end after the last one, for the fields that wrap round the end of the buffer too. Each
// walk runs under a bound, so a walk that goes round for ever fails the run instead of hanging it.
struct EdgeFieldCase {
    const char* name;
    uint8_t address[2];  // the attribute's position as an SBA address
    uint32_t position;
    uint8_t attribute;   // 0x60 protected, 0xC1 unprotected with its MDT set
    Bytes read;          // the Read Modified that ENTER sends (cursor at 0)
    uint32_t eauCursor;  // where Erase All Unprotected leaves the cursor
    bool eauFormatted;   // and whether the buffer stays formatted
    std::vector<std::pair<uint16_t, uint32_t>> attributes;  // the host screen record's attributes
};
const EdgeFieldCase kEdgeFields[] = {
    // The field's text "AB" follows its attribute; at 1918 and 1919 it runs round the end of the buffer.
    {"UnprotectedAt0", {0x40, 0x40}, 0, 0xC1, {0x7D, 0x40, 0x40, 0x11, 0x40, 0xC1, 0xC1, 0xC2}, 1, true,
     {{0, 0x082}}},
    {"UnprotectedAt1918", {0x5D, 0x7E}, 1918, 0xC1, {0x7D, 0x40, 0x40, 0x11, 0x5D, 0x7F, 0xC1, 0xC2}, 1919, true,
     {{0, 0x082}, {1918, 0x082}}},
    {"UnprotectedAt1919", {0x5D, 0x7F}, 1919, 0xC1, {0x7D, 0x40, 0x40, 0x11, 0x40, 0x40, 0xC1, 0xC2}, 0, true,
     {{0, 0x082}, {1919, 0x082}}},
    // Protected and unmodified: ENTER sends the AID and the cursor alone; Erase All Unprotected finds no
    // unprotected field and clears the buffer.
    {"ProtectedAt0", {0x40, 0x40}, 0, 0x60, {0x7D, 0x40, 0x40}, 0, false, {{0, 0x000}}},
    {"ProtectedAt1918", {0x5D, 0x7E}, 1918, 0x60, {0x7D, 0x40, 0x40}, 0, false, {{0, 0x000}, {1918, 0x000}}},
    // The record of a host that starts a field in the last cell: F5 C3 11 5D 7F 1D 60.
    {"ProtectedAt1919", {0x5D, 0x7F}, 1919, 0x60, {0x7D, 0x40, 0x40}, 0, false, {{0, 0x000}, {1919, 0x000}}},
};

TEST_F(Converters, FieldAttributesInTheFirstAndLastCellsEndEveryWalk)
{
    constexpr int kBoundMs = 10000;  // each walk takes microseconds
    for (const EdgeFieldCase& c : kEdgeFields) {
        SCOPED_TRACE(c.name);
        Bytes write = {0xF5, 0xC3, 0x11, c.address[0], c.address[1], 0x1D, c.attribute};
        if (c.attribute & 0x01) {
            write.insert(write.end(), {0xC1, 0xC2});
        }
        // The screen converter: one attribute per field, and the field that wraps also starts the screen.
        Sess3274 one(1, 1, &sessionCfg, &sent);
        ASSERT_EQ(one.Command_Parse(write.data(), static_cast<uint32_t>(write.size())), 0);
        ASSERT_TRUE(one.m_screen.IsAttribute(c.position));
        std::memset(&records.host, 0, sizeof records.host);
        {
            HangGuard bound(std::string("the screen converter, ") + c.name, kBoundMs);
            ASSERT_EQ(screenConv->HostScreenToVorn(1, &one.m_screen, &one.m_status), 0);
        }
        EXPECT_EQ(records.Attributes(records.host), c.attributes);

        // Read Modified after ENTER.
        sent.sent.clear();
        {
            HangGuard bound(std::string("Read Modified, ") + c.name, kBoundMs);
            ASSERT_EQ(one.OnFromVorn(Sess3274::AID_ENTER), 0);
        }
        ASSERT_EQ(sent.sent.size(), 1u);
        EXPECT_EQ(sent.sent[0], c.read);

        // Erase All Unprotected.
        const Bytes eau = {0x6F};
        {
            HangGuard bound(std::string("Erase All Unprotected, ") + c.name, kBoundMs);
            ASSERT_EQ(one.Command_Parse(eau.data(), static_cast<uint32_t>(eau.size())), 0);
        }
        EXPECT_EQ(one.m_screen.CursorOffset(), c.eauCursor);
        EXPECT_EQ(one.m_screen.IsFormatted(), c.eauFormatted);
        if (c.eauFormatted) {
            EXPECT_FALSE(one.m_screen.IsMdt(c.position));
            EXPECT_EQ(one.m_screen.Plane(0)[(c.position + 1) % 1920], 0);
            EXPECT_EQ(one.m_screen.Plane(0)[(c.position + 2) % 1920], 0);
        }
    }
    // Walks that start past the last cell find nothing there; only -1 stands for the buffer address.
    Sess3274 last(1, 1, &sessionCfg, &sent);
    const Bytes write = {0xF5, 0xC3, 0x11, 0x5D, 0x7F, 0x1D, 0x60, 0x11, 0x40, 0x40};
    ASSERT_EQ(last.Command_Parse(write.data(), static_cast<uint32_t>(write.size())), 0);
    EXPECT_EQ(last.m_screen.NextAttribute(1919), 1919u);
    EXPECT_EQ(last.m_screen.NextAttribute(1920), 1920u);
    EXPECT_EQ(last.m_screen.NextAttribute(5000), 1920u);
    EXPECT_EQ(last.m_screen.NextAttribute(IBM_Screen::kBufferAddress), 1919u);  // the buffer address is 0
}

// A sign-on screen: a label, a user field at 81 and a nondisplay password field at 101.
const Bytes kSignOn = {0xF5, 0xC3, 0x11, 0x40, 0x40, 0x1D, 0x60, 0xE4, 0x11, 0xC1, 0x50, 0x1D, 0x40, 0x11, 0xC1, 0xE4, 0x1D, 0x4C,
                       0x11, 0xC1, 0xF9, 0x1D, 0x60, 0x11, 0xC1, 0x51, 0x13};

TEST_F(Converters, TypedFieldsGoBackAsAnExactReadModified)
{
    ASSERT_EQ(Parse(kSignOn), 0);
    ASSERT_EQ(ToRecord(), 0);
    // The terminal's reply: ENTER (key 0) with both fields typed and the cursor behind the password.
    records.response = records.host;
    std::memcpy(records.response.text + 81, "bob", 3);
    std::memcpy(records.response.text + 101, "pw1", 3);
    for (AttributeNode* n = records.response.attributes; n; n = n->next) {
        if (n->position == 80 || n->position == 100) {
            n->attr |= HSA_MDT;
        }
    }
    records.response.status |= HSR_MDT;
    records.response.key = 0;
    records.response.cursor = 104;
    uint32_t key = 99;
    ASSERT_EQ(responseConv->VornReplyToScreen(1, &key, &sess.m_screen, &sess.m_status), 0);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(sess.m_status & (Sess3274::ST_LOCKED | Sess3274::ST_MODIFIED), Sess3274::ST_LOCKED | Sess3274::ST_MODIFIED);
    EXPECT_TRUE(sess.m_screen.IsMdt(80));
    EXPECT_TRUE(sess.m_screen.IsMdt(100));
    EXPECT_FALSE(sess.m_screen.IsMdt(0));
    ASSERT_EQ(sess.OnFromVorn(cfg->GetAid(key)), 0);
    ASSERT_EQ(sent.sent.size(), 1u);
    // 7D, cursor 104 (C1 E8), SBA 81 (C1 D1) "bob", SBA 101 (C1 E5) "pw1".
    EXPECT_EQ(sent.sent[0], (Bytes{0x7D, 0xC1, 0xE8, 0x11, 0xC1, 0xD1, 0x82, 0x96, 0x82, 0x11, 0xC1, 0xE5, 0x97, 0xA6, 0xF1}));
}

TEST_F(Converters, ShortReadKeysApplyNoFieldData)
{
    ASSERT_EQ(Parse(kSignOn), 0);
    ASSERT_EQ(ToRecord(), 0);
    records.response = records.host;
    std::memcpy(records.response.text + 81, "bob", 3);
    records.response.attributes->next->attr |= HSA_MDT;
    records.response.status |= HSR_MDT;
    records.response.key = 13;  // PA1
    uint32_t key = 0;
    ASSERT_EQ(responseConv->VornReplyToScreen(1, &key, &sess.m_screen, &sess.m_status), 0);
    EXPECT_EQ(sess.m_screen.Plane(0)[81], 0);
    ASSERT_EQ(sess.OnFromVorn(cfg->GetAid(key)), 0);
    EXPECT_EQ(sent.sent.back(), Bytes{0x6C});
}

TEST_F(Converters, TheControlSessionsCommandLandsAtItsInputField)
{
    // The manual control screen: the command field behind "TCP>" starts at 86.
    Bytes control = {0xF5, 0x03, 0x00, 0x00, 0x1D, 0x20};
    const char* title = "Vandelor 3270 Telnet Control Session";
    for (const char* p = title; *p; ++p) {
        control.push_back(Ebcdic_FromAscii(static_cast<uint8_t>(*p)));
    }
    control.insert(control.end(), {0x11, 0x00, 0x50, 0x1D, 0x20, 0xE3, 0xC3, 0xD7, 0x6E, 0x1D, 0x00, 0x11, 0x00, 0xA0, 0x1D, 0x20, 0x11, 0x00, 0x56, 0x13});
    ASSERT_EQ(Parse(control), 0);
    ASSERT_EQ(sess.m_screen.CursorOffset(), 86u);
    ASSERT_EQ(screenConv->ControlScreenToVorn(1, &sess.m_screen, &sess.m_status), 0);
    records.response = records.host;
    std::memcpy(records.response.text + 86, "co 127.0.0.1 2323", 17);
    for (AttributeNode* n = records.response.attributes; n; n = n->next) {
        if (n->position == 85) {
            n->attr |= HSA_MDT;
        }
    }
    records.response.status |= HSR_MDT;
    records.response.key = 0;
    uint32_t key = 0;
    ASSERT_EQ(responseConv->VornReplyToScreen(1, &key, &sess.m_screen, &sess.m_status), 0);
    std::string typed;
    for (uint32_t p = 86; sess.m_screen.Plane(0)[p] != 0; ++p) {
        typed += static_cast<char>(Ebcdic_ToAscii(sess.m_screen.Plane(0)[p]));
    }
    EXPECT_EQ(typed, "co 127.0.0.1 2323");
}

}  // namespace
