// Character properties of UTF-16 units from the Unicode Character Database: general category, bidirectional
// class, digit values, upper-case mapping, display width and script ranges.
#pragma once

#include <cstdint>

// General categories as stored in a property record (bits 15-11 of its first word).
enum : uint8_t {
    UCAT_NONE = 0, UCAT_CC = 1, UCAT_CF = 2, UCAT_MN = 5, UCAT_MC = 6, UCAT_ME = 7, UCAT_PD = 8, UCAT_PS = 9,
    UCAT_PE = 10, UCAT_PO = 11, UCAT_PC = 12, UCAT_ND = 13, UCAT_NL = 14, UCAT_NO = 15, UCAT_ZL = 16,
    UCAT_ZP = 17, UCAT_ZS = 18, UCAT_LU = 19, UCAT_LL = 20, UCAT_LT = 21, UCAT_LM = 22, UCAT_LO = 23,
    UCAT_SM = 24, UCAT_SC = 25, UCAT_SO = 26, UCAT_SK = 27,
};

// A property record: only its first two words are read.
struct UnicodePropertyRecord {
    uint16_t word0;
    uint16_t word1;
};

// Builds the lookup from the compiled run table: 0, or -10 without memory. Runs once, before the character maps.
int UnicodeProperties_Build();
void UnicodeProperties_Release();

// The unit's record; an all-zero record when it has none (also before the build).
const UnicodePropertyRecord* UnicodeProperties_Lookup(uint16_t unit);

uint8_t UnicodeProperties_Category(uint16_t unit);
uint8_t UnicodeProperties_BidiClass(uint16_t unit);

bool UnicodeProperties_IsLetter(uint16_t unit);
bool UnicodeProperties_IsControl(uint16_t unit);
bool UnicodeProperties_IsDigit(uint16_t unit);
bool UnicodeProperties_IsMark(uint16_t unit);
bool UnicodeProperties_IsSeparator(uint16_t unit);
uint16_t UnicodeProperties_DigitValue(uint16_t unit);
uint16_t UnicodeProperties_ToUpper(uint16_t unit);
bool UnicodeProperties_IsHighSurrogate(uint16_t unit);
bool UnicodeProperties_IsLowSurrogate(uint16_t unit);
int UnicodeProperties_CharWidth(uint16_t unit);
bool UnicodeProperties_IsRightToLeft(uint16_t unit);
bool UnicodeProperties_IsBidiNumeric(uint16_t unit);
bool UnicodeProperties_IsBidiNeutral(uint16_t unit);

bool UnicodeProperties_IsHebrew(uint16_t unit);
bool UnicodeProperties_IsArabic(uint16_t unit);
bool UnicodeProperties_IsGreek(uint16_t unit);
bool UnicodeProperties_IsThai(uint16_t unit);
bool UnicodeProperties_IsChineseSimplified(uint16_t unit);
bool UnicodeProperties_IsChineseTraditional(uint16_t unit);
bool UnicodeProperties_IsJapanese(uint16_t unit);
bool UnicodeProperties_IsKorean(uint16_t unit);

// The run-table walk on its own, for a table given by the caller: the callback receives each covered code
// point and its record's byte position. Returns false when the table is malformed.
struct UnicodeRecordGroup {
    uint16_t firstRecord;
    uint16_t recordSize;
};
bool UnicodeProperties_WalkRunTable(const uint16_t* run, uint32_t runLength, const UnicodeRecordGroup* groups,
                                    uint32_t groupCount, void (*visit)(uint32_t codePoint, uint32_t position,
                                                                       void* context),
                                    void* context);
