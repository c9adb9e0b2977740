// The Vorn session's configuration block: every setting under app.<pid>.vorn that the session reads at start.
// The built-in values equal the properties table's defaults, so a key that cannot be read keeps a sound value.
// Portable: the reader (tpman_init) lives with the session, which reads the configuration store.
#pragma once

#include <cstdint>

#include "vorn/VornCharsetConverter.h"

enum : uint32_t {
    VORN_SOFTKEYS_CONFIGURED = 24,
    VORN_FONT_NAME_CHARS = 32,
    VORN_VALID_NUMERICS_CHARS = 38,
    VORN_SCREENTAP_KEYS = 20,
    VORN_FRAMING_CHARS = 8,
};

// Feature word bits (the low six go into the identification reply).
enum : uint32_t {
    VORN_FEATURE_ALWAYS = 0x0001,
    VORN_FEATURE_VIDEO = 0x0002,          // fields.video
    VORN_FEATURE_QUEUEING = 0x0004,       // features.queueing
    VORN_FEATURE_BIT3 = 0x0008,           // always set at start
    VORN_FEATURE_KBDLOCKED = 0x0010,      // features.kbdlocked
    VORN_FEATURE_LCLPROCESS = 0x0020,     // features.lclprocess
    VORN_FEATURE_OPENFKEYONLY = 0x0100,   // fields.openfkeyonly
    VORN_FEATURE_PAGETEST = 0x2000,       // tests.pagetest
};

struct VornConfig {
    // Device model (read before the keys).
    char modelDigit = ' ';
    char modelName[11] = {};

    uint32_t termno = 1;
    uint32_t colnum = 80;
    uint32_t rownum = 24;
    uint32_t pagessaved = 16;
    int32_t appparameter = 0;
    uint32_t fontRows = 10, fontCols = 26;
    uint16_t fontName[VORN_FONT_NAME_CHARS + 1] = {};
    uint32_t fontWeightNormal = 500, fontWeightBold = 700;
    bool fontLockH = false;
    bool scrollOrigin = false;
    bool scrollField = false;
    uint32_t colourForeground = 0, colourBackground = 16777215;
    // Host colours '0' to '?': black, red, green, yellow, blue, magenta, cyan, white, silver, gray, olive,
    // darkblue, darkgreen, teal, maroon, purple.
    uint32_t hostColours[16] = {0,        255,     65280,   65535, 16711680, 16711935, 16776960, 16777215,
                                12632256, 8421504, 32896,   8388608, 32768,  8421376,  128,      8388736};
    bool highlightEnabled = false;
    uint32_t highlightForeground = 0, highlightBackground = 65535;
    uint32_t statusLockbForeground = 0, statusLockbBackground = 255;
    uint32_t statusLockhForeground = 0, statusLockhBackground = 65535;
    bool statusUnlockEnabled = false;
    uint32_t statusUnlockForeground = 0, statusUnlockBackground = 65280;
    uint32_t advisoryKey = 0xE000;
    uint32_t advisoryForeground = 0, advisoryBackground = 16777215;
    uint32_t heyyouKey = 0xE000;
    uint32_t heyyouForeground = 16777215, heyyouBackground = 0;
    // normal, blink, bold, reverse, underline, outline
    uint32_t video[6] = {0, 64, 1, 32, 128, 256};
    uint32_t charset = 8;
    VornSbcsPartners partners;
    bool bidiEnabled = false, bidiRtl = false;
    uint32_t vmatchchar = 0, hmatchchar = 0;
    uint32_t fillchar = '.';
    bool uppercase = false;
    uint32_t autorepfn = 0;
    uint32_t autorepto = 0;
    bool pagetest = false;
    uint32_t printer = 1;
    bool binaryprint = false;
    bool queueing = true;
    bool lclprocess = true;
    bool lclprocessSaveOnReset = false;
    bool sendmile = false;
    bool nextx = false;
    bool kbdlocked = false;
    bool remappassthru = false;
    bool disablebeep = false;
    uint32_t serialPort = 1;
    bool serialOut = true, serialIn = false;
    uint32_t serialSiMode = 0;
    uint32_t serialSiPrefix = 10, serialSiSuffix = 13;
    bool serialSiCrc = false;
    bool serialSiFkeyEnable = false;
    uint32_t serialSiFkeyValue = 0;
    char serialSoPrefix[VORN_FRAMING_CHARS + 1] = "\n";
    char serialSoSuffix[VORN_FRAMING_CHARS + 1] = "";
    bool serialSoCrc = false;
    bool scannerContNextField = true;
    bool scannerAppendEnter = true, scannerAppendF0 = false;
    bool scannerMixedAiag = false;
    bool scannerRejectIfAlpha = false;
    bool scannerBeamLockout = false;
    bool fieldOrder = true;
    bool enterToF0 = true;
    bool enterOnArrow = true;
    bool fieldVideo = true;
    bool allFieldVideo = true;
    uint32_t entryMode = 0;   // 0 fld, 1 rep, 2 ins, 3 fcur
    bool openFkeyOnly = false;
    bool ignoreBarcodeField = false;
    bool editModeEnhanced = false;
    char validNumerics[VORN_VALID_NUMERICS_CHARS + 1] = "+-%*/.,$";
    uint16_t screenTapMacros[VORN_SCREENTAP_KEYS] = {};
    uint32_t screenTapCount = 0;
    bool anchorEnabled = false;
    uint32_t anchorX = 1, anchorY = 1;
    uint16_t softKeyLabels[VORN_SOFTKEYS_CONFIGURED][21] = {};
    bool softKeyLabelSet[VORN_SOFTKEYS_CONFIGURED] = {};
    uint32_t softKeyValues[VORN_SOFTKEYS_CONFIGURED] = {
        0xE001, 0xE002, 0xE003, 0xE004, 0xE005, 0xE006, 0xE007, 0xE008, 0xE009, 0xE00A, 0xE00B, 0xE00C,
        0xE00D, 0xE00E, 0xE00F, 0xE010, 0xE011, 0xE012, 0xE013, 0xE014, 0xE015, 0xE016, 0xE017, 0xE018};

    // The configured feature bits (before bit 3 is added at start).
    uint32_t FeatureBits() const
    {
        uint32_t w = VORN_FEATURE_ALWAYS;
        if (fieldVideo) w |= VORN_FEATURE_VIDEO;
        if (queueing) w |= VORN_FEATURE_QUEUEING;
        if (kbdlocked) w |= VORN_FEATURE_KBDLOCKED;
        if (lclprocess) w |= VORN_FEATURE_LCLPROCESS;
        if (openFkeyOnly) w |= VORN_FEATURE_OPENFKEYONLY;
        if (pagetest) w |= VORN_FEATURE_PAGETEST;
        return w;
    }
};
