// A whole ANSI screen without a session: the parser, the control functions and a screen model, fed with host
// bytes; what the terminal answers, rings and transmits is recorded. Used by the table tests, the fuzz target,
// the benchmark and the comparison with the reference terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ansi/ANSIControls.h"
#include "ansi/ANSIHostSource.h"
#include "ansi/ANSIParser.h"
#include "ansi/ANSIScreenModel.h"

// The template a session gets from an empty store: 24 x 80, 7-bit controls, field overlap on, autowrap off.
inline ANSITemplate ANSIDefaultTemplate()
{
    ANSITemplate t;
    t.modeA = ANSI_MODE_7BIT;
    t.termNo = 1;
    t.screensPerPage = 4;
    t.rows = 24;
    t.columns = 80;
    t.visibleRows = 24;
    t.visibleColumns = 80;
    t.rows80 = 24;
    t.columns80 = 80;
    t.rows132 = 24;
    t.columns132 = 132;
    t.xmitCount = 100;
    t.xmitWait = 100;
    t.delKey = 127;
    t.bkspKey = 8;
    const char* da = "\033[?62;1;2;6c";
    for (int i = 0; da[i]; ++i)
        t.devAttr[i] = da[i];
    t.videoNormal = 0;
    t.videoBold = 1;
    t.videoBlink = 64;
    t.videoReverse = 32;
    t.videoUnderline = 128;
    t.hostCharset = 97;
    t.upperCharset = 1;
    t.defaultForeground = 0x000000;
    t.defaultBackground = 0xFFFFFF;
    t.fieldOverlap = 1;
    t.modelChar = '0' + 206;
    t.kamMode = 3;
    static const uint32_t colours[8] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA,
                                        0xAA0000, 0xAA00AA, 0xAAAA00, 0xAAAAAA};
    for (int i = 0; i < 8; ++i)
        t.hostColours[i] = colours[i];
    return t;
}

class ANSIRecordingLink : public ANSISessionLink {
public:
    void SendReply(const uint8_t* bytes, size_t count) override { replies.append(bytes, bytes + count); }
    void SendUnicode(const uint16_t* text, size_t units) override
    {
        for (size_t i = 0; i < units; ++i)
            replies += static_cast<char>(text[i] < 0x80 ? text[i] : '?');
    }
    void Bell() override { ++bells; }
    void Fatal(const char* operation, const char* text) override { ++fatals; }
    void Trace(const char* operation, const char* text) override { traces.push_back(std::string(operation) + ": " + text); }
    void BlockTransmit(uint16_t key) override { transmits.push_back(key); }
    bool PrinterReady() override { return printerReady; }

    std::string replies;
    int bells = 0;
    int fatals = 0;
    bool printerReady = false;
    std::vector<std::string> traces;
    std::vector<uint16_t> transmits;
};

class ANSITestScreen {
public:
    explicit ANSITestScreen(const ANSITemplate& t = ANSIDefaultTemplate()) : ANSITestScreen(t, nullptr) {}
    // On another screen (the session window), which must have the template's size.
    ANSITestScreen(const ANSITemplate& t, ANSIScreenTarget* on)
        : model(t.rows, t.columns), target(on ? *on : model), controls(target, link, pages)
    {
        pages.tmpl = t;
        controls.MakeFirstPage();
        controls.SetupScreen(t.visibleRows, t.visibleColumns);
        controls.ScreenReset();
    }
    ~ANSITestScreen() { controls.FreePages(); }

    // Feeds the bytes as one receive (the parser reads until they are used up).
    void Feed(const std::string& bytes) { Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
    void Feed(const uint8_t* data, size_t size)
    {
        ANSIBufferSource source(data, size);
        ANSIParser parser(source, controls);
        parser.process();
    }
    // Feeds the receives one after another through one parser; runs off gives the parser one character at a
    // time, as a source that never batches.
    void FeedReceives(std::vector<std::vector<uint16_t>> receives, bool runs)
    {
        ANSIBufferSource source(std::move(receives));
        source.SetRuns(runs);
        ANSIParser parser(source, controls);
        parser.process();
    }
    std::string Row(uint32_t row) { return ANSIRowText(target, row); }
    uint32_t CursorRow() { return target.GetCursorRow(); }
    uint32_t CursorColumn() { return target.GetCursorColumn(); }

    ANSIScreenModel model;
    ANSIScreenTarget& target;
    ANSIRecordingLink link;
    ANSIPages pages;
    ANSIControls controls;
};
