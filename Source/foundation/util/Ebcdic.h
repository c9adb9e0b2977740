// Program-wide EBCDIC <-> 8-bit ASCII tables of the host emulations. Two positions are switchable: at start
// EBCDIC 0x4F is ']' and 0x5A is '!'; the "bang" layout puts '!' at 0x4F and ']' at 0x5A.
#pragma once

#include <cstdint>

uint8_t Ebcdic_ToAscii(uint8_t ebcdic);
uint8_t Ebcdic_FromAscii(uint8_t ascii);
// The traditional dd table as it stands ('!' at 0x4F, ']' at 0x5A), whatever layout the program selected.
uint8_t Ebcdic_FromAsciiDd(uint8_t ascii);
// Translates count bytes from ASCII to EBCDIC; note the order: source first, then destination (they may be
// the same buffer).
void Ebcdic_FromAsciiBuffer(const void* source, void* destination, uint32_t count);
// Lower-case EBCDIC letters (0x81-0x89, 0x91-0x99, 0xA2-0xA9) to capitals; other bytes unchanged.
uint8_t Ebcdic_ToUpper(uint8_t ebcdic);
// Non-zero: 0x4F <-> '!' and 0x5A <-> ']'; zero: 0x4F <-> ']' and 0x5A <-> '!'. Changes both tables for the
// whole program.
void Ebcdic_SelectBangLayout(int flag);
