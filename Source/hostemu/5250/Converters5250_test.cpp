// The two 5250 converters between a session's screen and the Vorn library's records: text, attribute words,
// highlight codes and colours out; modified fields, MDTs and the cursor back.
#include "hostemu/5250/IbmToVornScreenConverter.h"
#include "hostemu/5250/VornToIbmTermRespConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "foundation/util/Ebcdic.h"
#include "hostemu/5250/Converters5250TestKit.h"
#include "hostemu/5250/Sess5250.h"
#include "hostemu/5250/Sess5250TestKit.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t ESC = 0x04;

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
        return AddAttributeEx(record, position, attr, HSR_NO_COLOUR, HSR_NO_COLOUR, nullptr, 0, occupiesCell);
    }
    AttributeNode* AddAttributeEx(HostScreenRecord* record, uint16_t position, uint32_t attr, uint8_t fg, uint8_t bg,
                                  const char* valid, uint8_t validLength, int8_t occupiesCell) override
    {
        AttributeNode* node = AllocAttributeNode();
        node->position = position;
        node->attr = attr;
        node->fg = fg;
        node->bg = bg;
        node->validLength = validLength;
        if (valid && validLength) {
            std::memcpy(node->valid, valid, validLength < 4 ? validLength : 4);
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

    struct Node {
        uint16_t position;
        uint32_t attr;
        char fg;
        std::string codes;
        int8_t occupies;
        bool operator==(const Node& o) const
        {
            return position == o.position && attr == o.attr && fg == o.fg && codes == o.codes && occupies == o.occupies;
        }
    };
    std::vector<Node> Attributes(const HostScreenRecord& record) const
    {
        std::vector<Node> out;
        for (const AttributeNode* n = record.attributes; n; n = n->next) {
            out.push_back({n->position, n->attr, static_cast<char>(n->fg), std::string(n->valid, n->validLength),
                           n->occupiesCell});
        }
        return out;
    }

    HostScreenRecord host, response;
    std::deque<AttributeNode> nodes;
};

std::ostream& operator<<(std::ostream& os, const Records::Node& n)
{
    char text[80];
    std::snprintf(text, sizeof text, "{%u %08X fg=%c codes=%s c=%d}", n.position, n.attr, n.fg, n.codes.c_str(),
                  n.occupies);
    return os << text;
}

class Converters : public ::testing::Test {
protected:
    Converters() : sess(1, 1, &sessionCfg, &link, nullptr) {}

    void Show(const Bytes& data)
    {
        ASSERT_EQ(Deliver5250(sess, Record5250(3, data)), OSL_OK);
    }
    int32_t ToRecord()
    {
        IbmToVornScreenConverter conv(&records, &cfg, nullptr);
        std::memset(&records.host, 0, sizeof records.host);
        return conv.ConvertHostScreen(1, &sess.m_screen, &sess.m_status);
    }

    FixedSessionCfg5250 sessionCfg;
    RecordingLink5250 link;
    Sess5250 sess;
    FixedConverterCfg5250 cfg;
    Records records;
};

// One field of each kind after a Clear Unit (whose start record is the node at 0).
TEST_F(Converters, FieldRecordsBecomeAttributeWordsCodesAndColours)
{
    struct Case {
        const char* terminal;
        uint32_t underline;
        Bytes ffw;
        uint8_t attribute;
        Records::Node expected;  // the node at 160
    };
    const Case cases[] = {
        // Monochrome: high intensity underlined keeps both codes.
        {"IBM-5251-11", 0, {}, 0x26, {160, HSA_BO, '/', "24", 1}},
        {"IBM-5251-11", 2, {}, 0x26, {160, HSA_BO, '/', "24", 1}},
        {"IBM-5251-11", 1, {}, 0x24, {160, HSA_BL, '/', "4", 1}},
        // A single code other than underline is dropped.
        {"IBM-5251-11", 0, {}, 0x21, {160, HSA_RE, '/', "", 1}},
        {"IBM-5251-11", 0, {}, 0x2A, {160, HSA_BO | HSA_BL, '/', "21", 1}},
        // Colour terminal: the colour table; blink only on the red attributes 2A, 2B, 2E.
        {"IBM-3179-2", 0, {}, 0x3A, {160, 0, '4', "", 1}},
        {"IBM-3179-2", 0, {}, 0x2A, {160, HSA_BL, '1', "", 1}},
        {"IBM-3179-2", 0, {}, 0x22, {160, 0, '7', "", 1}},
        {"IBM-3179-2", 3, {}, 0x34, {160, HSA_RE, '6', "4", 1}},
        // Input fields: entry, auto-tab unless field exit is required, numeric types, auto-enter, mandatory
        // enter, the fills; non-display entry fields are hidden input.
        {"IBM-5251-11", 0, {0x40, 0x00}, 0x20, {160, HSA_EN | HSA_ATAB, '/', "", 1}},
        {"IBM-5251-11", 0, {0x43, 0xC8}, 0x20, {160, HSA_EN | HSA_NUM | HSA_XMT | HSA_ME, '/', "", 1}},
        {"IBM-5251-11", 0, {0x47, 0x05}, 0x20, {160, HSA_EN | HSA_ATAB | HSA_NUM | HSA_RJ | HSA_ZF, '/', "", 1}},
        {"IBM-5251-11", 0, {0x68, 0x06}, 0x20, {160, HSA_RJ | HSA_MDT, '/', "", 1}},
        {"IBM-5251-11", 0, {0x40, 0x00}, 0x27, {160, HSA_EN | HSA_ATAB | HSA_NOECHO, '/', "", 1}},
        {"IBM-5251-11", 0, {}, 0x27, {160, HSA_OFF, '/', "", 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.terminal) + " attribute " + std::to_string(c.attribute));
        cfg.terminalType = c.terminal;
        cfg.underline = c.underline;
        Bytes data = {ESC, 0x40, ESC, 0x11, 0x00, 0x00, 0x11, 3, 1, 0x1D};
        for (uint8_t b : c.ffw) {
            data.push_back(b);
        }
        for (uint8_t b : {c.attribute, uint8_t{0x00}, uint8_t{0x05}}) {
            data.push_back(b);
        }
        Show(data);
        ASSERT_EQ(ToRecord(), OSL_OK);
        const std::vector<Records::Node> nodes = records.Attributes(records.host);
        ASSERT_EQ(nodes.size(), 3u);
        EXPECT_EQ(nodes[0].position, 0u);
        EXPECT_EQ(nodes[1], c.expected);
        EXPECT_EQ(nodes[2].position, 166u);
        EXPECT_EQ((records.host.status & HSR_MDT) != 0, (c.expected.attr & HSA_MDT) != 0);
    }
}

TEST_F(Converters, TextStatusAndCursor)
{
    Show({ESC, 0x40, ESC, 0x11, 0x00, 0x00, 0x11, 1, 5, 0x22, 0xC1, 0x81, 0x05, 0xF1, 0x13, 2, 3});
    sess.m_status |= Sess5250::ST_ALARM | Sess5250::ST_PENDING_WRITE;
    ASSERT_EQ(ToRecord(), OSL_OK);
    EXPECT_EQ(records.host.text[3], 0);
    EXPECT_EQ(records.host.text[4], 0) << "attribute cell";
    EXPECT_EQ(records.host.text[5], 'A');
    EXPECT_EQ(records.host.text[6], 'a');
    EXPECT_EQ(records.host.text[7], '?') << "a control character from the host";
    EXPECT_EQ(records.host.text[8], '1');
    EXPECT_EQ(records.host.status & (HSR_QUEUE | HSR_FLUSHQ | HSR_BELL | HSR_PRINT | HSR_LOCAL | HSR_RCV),
              HSR_QUEUE | HSR_FLUSHQ | HSR_BELL | HSR_PRINT | HSR_LOCAL);
    EXPECT_EQ((records.host.status & HSR_LOCK) != 0, (sess.m_status & Sess5250::ST_LOCKED) != 0);
    EXPECT_FALSE(sess.m_status & Sess5250::ST_PENDING_WRITE);
    // The host screen's cursor is the insert cursor; the record's two cursor bytes are its column and row.
    EXPECT_EQ(records.host.cursor, 82u);
    EXPECT_EQ(records.host.cursorColumn, 3);
    EXPECT_EQ(records.host.cursorRow, 2);
    IbmToVornScreenConverter conv(&records, &cfg, nullptr);
    std::memset(&records.host, 0, sizeof records.host);
    sess.m_screen.SetCursor(10);
    ASSERT_EQ(conv.ConvertControlScreen(1, &sess.m_screen, &sess.m_status), OSL_OK);
    EXPECT_EQ(records.host.cursor, 10u);
    EXPECT_EQ(conv.ConvertHostScreen(2, &sess.m_screen, &sess.m_status), OSL_NOT_FOUND);
}

TEST_F(Converters, UnformattedScreenGetsRowAttributes)
{
    sess.m_screen.SetCursor(85);
    sess.m_status &= ~Sess5250::ST_FORM;
    ASSERT_EQ(ToRecord(), OSL_OK);
    const std::vector<Records::Node> nodes = records.Attributes(records.host);
    ASSERT_EQ(nodes.size(), 25u);
    EXPECT_EQ(nodes[0].position, 0u);
    EXPECT_EQ(nodes[1].position, 80u);
    EXPECT_EQ(nodes[2].position, 85u);
    EXPECT_EQ(nodes[24].position, 1840u);
    for (const auto& n : nodes) {
        EXPECT_EQ(n.attr, HSA_UNPROTECTED);
        EXPECT_EQ(n.occupies, 0);
    }
    // A formatted flag without any field falls back to the same and clears the flag.
    sess.m_status |= Sess5250::ST_FORM;
    ASSERT_EQ(ToRecord(), OSL_OK);
    EXPECT_EQ(records.Attributes(records.host).size(), 25u);
    EXPECT_FALSE(sess.m_status & Sess5250::ST_FORM);
}

TEST_F(Converters, LastFieldWrapsToTheScreenStart)
{
    Show({ESC, 0x11, 0x00, 0x00, 0x11, 3, 1, 0x22, 0xC1, 0x11, 5, 1, 0x1D, 0x40, 0x00, 0x24, 0x00, 0x00});
    ASSERT_EQ(ToRecord(), OSL_OK);
    const std::vector<Records::Node> nodes = records.Attributes(records.host);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0], (Records::Node{0, HSA_EN | HSA_ATAB, '/', "4", 0}));
    EXPECT_EQ(nodes[1].position, 160u);
    EXPECT_EQ(nodes[2].position, 320u);
}

TEST_F(Converters, ResponseWritesModifiedFieldsBack)
{
    // Two input fields; the operator changed the second one only.
    Show({ESC, 0x40, ESC, 0x11, 0x00, 0x00, 0x11, 3, 1, 0x1D, 0x40, 0x00, 0x20, 0x00, 0x05,
          0x11, 4, 1, 0x1D, 0x40, 0x00, 0x20, 0x00, 0x05, ESC, 0x52, 0x00, 0x00});
    sess.m_screen.SetErrorText("old", 3);
    ASSERT_EQ(ToRecord(), OSL_OK);
    records.response = records.host;
    for (AttributeNode* n = records.response.attributes; n; n = n->next) {
        if (n->position == 240) {
            n->attr |= HSA_MDT;
        }
    }
    std::memcpy(records.response.text + 161, "zzzzz", 5);
    std::memcpy(records.response.text + 241, "ab\x11" "c", 4);
    records.response.status |= HSR_MDT;
    records.response.cursor = 244;
    records.response.key = 5;
    VornToIbmTermRespConverter conv(&records, &cfg, nullptr);
    uint32_t key = 0;
    sess.m_status &= ~Sess5250::ST_MASTER_MDT;
    ASSERT_EQ(conv.ApplyResponse(1, &key, &sess.m_screen, &sess.m_status), OSL_OK);
    EXPECT_EQ(key, 5u);
    EXPECT_EQ(sess.m_screen.ErrorTextLength(), 0u);
    EXPECT_EQ(sess.m_screen.CursorOffset(), 244u);
    EXPECT_TRUE(sess.m_status & Sess5250::ST_MASTER_MDT);
    EXPECT_FALSE(sess.m_screen.FindFieldAt(160)->IsMdt());
    EXPECT_TRUE(sess.m_screen.FindFieldAt(240)->IsMdt());
    EXPECT_EQ(sess.m_screen.Plane(0)[161], 0) << "an unmodified field keeps its cells";
    EXPECT_EQ(Bytes(sess.m_screen.Plane(0) + 241, sess.m_screen.Plane(0) + 246), (Bytes{0x81, 0x82, 0x40, 0x83, 0x00}));
    EXPECT_TRUE(sess.m_screen.IsAttributeCell(246)) << "the end attribute stays";
    // The field goes to the host in the read.
    ASSERT_EQ(sess.OnFromVorn(0xF1, 0), OSL_OK);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].data, (Bytes{0x04, 0x05, 0xF1, 0x11, 0x04, 0x02, 0x81, 0x82, 0x40, 0x83}));

    // No modified field: only the cursor moves, Master MDT stays as it was.
    records.response.status &= ~HSR_MDT;
    records.response.cursor = 9999;
    sess.m_status &= ~Sess5250::ST_MASTER_MDT;
    ASSERT_EQ(conv.ApplyResponse(1, &key, &sess.m_screen, &sess.m_status), OSL_OK);
    EXPECT_FALSE(sess.m_status & Sess5250::ST_MASTER_MDT);
    EXPECT_EQ(sess.m_screen.CursorOffset(), 0u);
    VornToIbmTermRespConverter none(nullptr, &cfg, nullptr);
    EXPECT_EQ(none.ApplyResponse(1, &key, &sess.m_screen, &sess.m_status), OSL_NOT_FOUND);
}

// Cells under a non-display attribute stay hidden whether or not the screen counts as formatted: after a Start
// of Header or a Clear Format Table the fields are output fields and the Vorn terminal gets a field per row,
// yet the host's non-display attributes still hide those cells, so each run of them is a field that does not
// echo. What the operator types there stays out of the response converter's trace (it prints the typed data
// at level 6); the data themselves reach the 5250 screen unmasked, and the host's Read Screen and Save Screen
// mark them secret for the dumps.
struct Typed {
    uint16_t position;  // the first cell typed, in the field of the last response attribute at or before it
    const char* text;
};
struct HiddenTypingCase {
    const char* name;
    std::vector<Bytes> records;  // 5250 data after the GDS header, one record each
    bool formatted;              // the session's Form bit when the screen is converted
    std::vector<Typed> typed;
    std::vector<std::string> secrets;  // typed into hidden cells: never in the trace
    std::vector<std::string> shown;    // typed into visible cells: in the trace as typed
};

const HiddenTypingCase kHiddenTyping[] = {
    // A non-display input field at 80 (cells 81-90, its end attribute at 91); a second record's Start of
    // Header turns it into an output field and clears the format flag.
    {"StartOfHeaderClearsTheFormat",
     {{ESC, 0x40, ESC, 0x11, 0x00, 0x00, 0x11, 2, 1, 0x1D, 0x40, 0x00, 0x27, 0x00, 0x0A},
      {ESC, 0x11, 0x00, 0x00, 0x01, 0x01, 0x00}},
     false,
     {{81, "SECRET"}, {100, "hello"}},
     {"SECRET"},
     {"hello"}},
    // No input field at all: a non-display output attribute at 80 and a normal one at 99, then Clear Format
    // Table.
    {"OutputAttributesWithoutInputFields",
     {{ESC, 0x40, ESC, 0x11, 0x00, 0x00, 0x11, 2, 1, 0x27, 0x11, 2, 20, 0x20, ESC, 0x50}},
     false,
     {{81, "SECRET"}, {100, "hello"}},
     {"SECRET"},
     {"hello"}},
    // The only attribute, non-display, sits at 1909: it rules the cells after it and, round the end of the
    // screen, those of row 1 too.
    {"AttributeWrapsRoundTheEnd",
     {{ESC, 0x11, 0x00, 0x00, 0x11, 24, 70, 0x27, ESC, 0x50}},
     false,
     {{3, "SECRET"}, {1911, "TOPSECRET"}},
     {"SECRET", "TOPSECRET"},
     {}},
    // Formatted: the non-display input field at 80 and a normal one at 160.
    {"FormattedInputFields",
     {{ESC, 0x40, ESC, 0x11, 0x00, 0x00, 0x11, 2, 1, 0x1D, 0x40, 0x00, 0x27, 0x00, 0x0A, 0x11, 3, 1, 0x1D, 0x40,
       0x00, 0x20, 0x00, 0x0A}},
     true,
     {{81, "SECRET"}, {161, "hello"}},
     {"SECRET"},
     {"hello"}},
};

TEST_F(Converters, TextTypedIntoHiddenCellsIsNeverTracedWhateverTheFormat)
{
    for (const HiddenTypingCase& c : kHiddenTyping) {
        SCOPED_TRACE(c.name);
        RecordingLink5250 hostLink;
        Sess5250 one(1, 1, &sessionCfg, &hostLink, nullptr);
        for (const Bytes& data : c.records) {
            ASSERT_EQ(Deliver5250(one, Record5250(3, data)), OSL_OK);
        }
        ASSERT_EQ((one.m_status & Sess5250::ST_FORM) != 0, c.formatted);
        IbmToVornScreenConverter screenConv(&records, &cfg, nullptr);
        std::memset(&records.host, 0, sizeof records.host);
        ASSERT_EQ(screenConv.ConvertHostScreen(1, &one.m_screen, &one.m_status), OSL_OK);

        auto isSecret = [&c](const char* text) {
            return std::find(c.secrets.begin(), c.secrets.end(), text) != c.secrets.end();
        };
        // The reply as the library builds it: each typed field's whole text (blanks for empty cells) with its
        // modified bit. The field of hidden cells does not echo.
        records.response = records.host;
        for (const Typed& t : c.typed) {
            AttributeNode* node = nullptr;
            for (AttributeNode* n = records.response.attributes; n && n->position <= t.position; n = n->next) {
                node = n;
            }
            ASSERT_NE(node, nullptr) << "no response attribute before " << t.position;
            EXPECT_EQ((node->attr & HSA_NOECHO) != 0, isSecret(t.text)) << t.text << " in the field at " << node->position;
            node->attr |= HSA_MDT;
            const uint32_t end = node->next ? node->next->position : 1920;
            for (uint32_t p = node->position + (node->occupiesCell ? 1 : 0); p < end; ++p) {
                if (records.response.text[p] == 0) {
                    records.response.text[p] = ' ';
                }
            }
            std::memcpy(records.response.text + t.position, t.text, std::strlen(t.text));
        }
        records.response.status |= HSR_MDT;
        records.response.key = 0;
        records.response.cursor = 0;

        std::string trace;
        VornToIbmTermRespConverter conv(&records, &cfg, new CapturingDebug(&trace));
        uint32_t key = 99;
        ASSERT_EQ(conv.ApplyResponse(1, &key, &one.m_screen, &one.m_status), OSL_OK);
        EXPECT_NE(trace.find("[Data = "), std::string::npos) << "the trace was not on:\n" << trace;
        for (const std::string& secret : c.secrets) {
            EXPECT_EQ(trace.find(secret), std::string::npos) << secret << " in the trace:\n" << trace;
        }
        for (const std::string& shown : c.shown) {
            EXPECT_NE(trace.find(shown), std::string::npos) << shown << " not in the trace:\n" << trace;
        }
        // The screen holds what was typed, masked nowhere.
        for (const Typed& t : c.typed) {
            const Bytes typed = Ebcdic5250(t.text);
            EXPECT_EQ(Bytes(one.m_screen.Plane(0) + t.position, one.m_screen.Plane(0) + t.position + typed.size()),
                      typed)
                << t.text;
        }
        // The host reads the screen back whole, and saves it: the hidden cells go out as they are, marked
        // secret for the dumps; the visible ones are not.
        for (const uint8_t command : {uint8_t{0x62}, uint8_t{0x02}}) {
            hostLink.sent.clear();
            ASSERT_EQ(Deliver5250(one, Record5250(0, {ESC, command})), OSL_OK);
            ASSERT_EQ(hostLink.sent.size(), 1u) << std::hex << int(command);
            const RecordingLink5250::Sent& read = hostLink.sent[0];
            for (const Typed& t : c.typed) {
                const Bytes typed = Ebcdic5250(t.text);
                const auto at = std::search(read.data.begin(), read.data.end(), typed.begin(), typed.end());
                ASSERT_NE(at, read.data.end()) << t.text << " not sent, command " << std::hex << int(command);
                const size_t offset = static_cast<size_t>(at - read.data.begin());
                const bool secret = isSecret(t.text);
                for (size_t i = 0; i < typed.size(); ++i) {
                    const bool masked = offset + i < read.mask.size() && read.mask[offset + i];
                    EXPECT_EQ(masked, secret) << t.text << " byte " << i << ", command " << std::hex << int(command);
                }
            }
        }
    }
}

TEST_F(Converters, DoubleByteAndPassThroughTextStaysUnconverted)
{
    // Shift Out starts a double-byte attribute whose cells are copied as they are; Shift In ends it.
    Show({ESC, 0x40, ESC, 0x11, 0x00, 0x00, 0x11, 3, 1, 0x0E, 0x42, 0x5A, 0x0F, 0xC1});
    ASSERT_EQ(ToRecord(), OSL_OK);
    EXPECT_EQ(records.host.text[160], 0);
    EXPECT_EQ(records.host.text[161], 0x42);
    EXPECT_EQ(records.host.text[162], 0x5A);
    EXPECT_EQ(records.host.text[163], 0);
    EXPECT_EQ(records.host.text[164], 'A');
    bool dbcs = false;
    for (const auto& n : records.Attributes(records.host)) {
        if (n.position == 160) {
            dbcs = (n.attr & HSA_DBCS) != 0;
        }
    }
    EXPECT_TRUE(dbcs);

    // A pass-through screen: nothing is flagged, and 0E ... 0F is copied as it is.
    sessionCfg.passthrough = true;
    cfg.passthrough = true;
    Bytes data = {ESC, 0x40, ESC, 0x11, 0x00, 0x00, 0x11, 1, 2};
    for (uint8_t b : IBM_Screen::kPassthruSignature) {
        data.push_back(b);
    }
    for (uint8_t b : {uint8_t{0xF0}, uint8_t{0x05}, uint8_t{0x0E}, uint8_t{0x42}, uint8_t{0x0F}, uint8_t{0x89}}) {
        data.push_back(b);
    }
    data.insert(data.end(), {ESC, 0x52, 0x00, 0x00});
    Show(data);
    ASSERT_EQ(ToRecord(), OSL_OK);
    EXPECT_EQ(records.host.text[1], 'P');
    EXPECT_EQ(records.host.text[10], Ebcdic_ToAscii(0x05)) << "no '?' on a pass-through screen";
    EXPECT_EQ(records.host.text[11], 0x0E) << "shift out is data here";
    EXPECT_EQ(records.host.text[12], 0x42) << "copied as it is";
    EXPECT_EQ(records.host.text[14], 'i');
    EXPECT_TRUE(sess.m_status & Sess5250::ST_PASSTHRU_UPDATE);
    EXPECT_TRUE(records.host.status & HSR_PASSTHRU);
}

TEST_F(Converters, ColourTable)
{
    struct Case {
        uint8_t attribute;
        char green, other;
    };
    const Case cases[] = {
        {0x20, '2', '/'}, {0x25, '2', '/'}, {0x22, '7', '7'}, {0x26, '7', '7'}, {0x28, '1', '1'},
        {0x2E, '1', '1'}, {0x27, '/', '/'}, {0x3F, '/', '/'}, {0x30, '6', '6'}, {0x35, '6', '6'},
        {0x32, '3', '3'}, {0x36, '3', '3'}, {0x38, '5', '5'}, {0x3D, '5', '5'}, {0x3A, '4', '4'},
        {0x3E, '4', '4'}, {0x10, '2', '/'}, {0x40, '2', '/'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IbmToVornScreenConverter::ColourOf(c.attribute, true), c.green) << int(c.attribute);
        EXPECT_EQ(IbmToVornScreenConverter::ColourOf(c.attribute, false), c.other) << int(c.attribute);
    }
}

}  // namespace
