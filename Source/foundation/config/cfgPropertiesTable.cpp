// Generated from the settings catalogue; edit the list, not the output.

// The properties table: every configuration key the system knows, with type, default, bounds and choices.
#include "foundation/config/cfgProperties.h"

#ifndef OLVAREN_SUPERVISOR_PASSWORD
#error "OLVAREN_SUPERVISOR_PASSWORD must be defined by the build (an empty text when not provisioned)"
#endif

// The supervisor password default is supplied per deployment at build time; the source holds no value.
static const char s_supervisorPassword[] = OLVAREN_SUPERVISOR_PASSWORD;
// Bound placeholder of the MAC and IP entries: nothing reads it.
static const char s_emptyText[1] = "";

// Default of cfgdbtest.#.binary. The arrays from here on hold the defaults whose types are not
// kept inline: the table stores a pointer to the array and, separately, its size. Both travel
// together through cfg_getDefault, so the size in the entry has to change whenever the array
// length does, or a caller would read too much or too little. As binary data it is measured by
// that size, here 2, and not by a terminator.
static const unsigned char d0[2] = {0x1B, 0x04};
// Default of cfgdbtest.#.enumerated, 8 bytes. An enum value passes cfg_checkValue only when its
// size and every byte equal an item of the entry's list, here l1. Just one item of that list has
// size 8, so a change to this array has to be made together with the list.
static const unsigned char d1[8] = {0x74, 0x72, 0x61, 0x66, 0x66, 0x69, 0x63, 0x00};
// Default of cfgdbtest.#.macaddress. cfg_checkValue accepts a MAC value by its size alone, which
// must be 6, so the array has exactly six elements. The minimum and maximum of the entry are
// placeholders and take no part in the check.
static const unsigned char d2[6] = {0x00, 0x00, 0x00, 0xA8, 0x00, 0x00};
// Default of cfgdbtest.#.ipaddress. Although an address is four bytes long like an int,
// cfg_isInlineType does not include the IP type, so the bytes live here and
// cfg_propertyDefaultData returns this array rather than the address of the entry's value word.
static const unsigned char d3[4] = {0x0A, 0x80, 0x00, 0x86};
// Default of cfgdbtest.#.string, 24 bytes with the closing zero, which the entry's size counts
// too. The length bounds of this entry run from 0 to 0xFFFFFFFF, so cfg_checkValue accepts a
// string of any size here.
static const unsigned char d4[24] = {0x49, 0x74, 0x27, 0x73, 0x20, 0x69, 0x6E, 0x20, 0x33, 0x20, 0x69, 0x6E, 0x63, 0x68, 0x20, 0x6C, 0x65, 0x6E, 0x67, 0x74, 0x68, 0x73, 0x2E, 0x00};
// Default of serial.#.rfmodem.host.addr. A one-byte array gives the entry a valid pointer and a
// size of 1, unlike the unistring entries, which have a null pointer and size 0. The key has five
// components, so it is kept in a different group from app.#.host.addr, whose default is d10.
static const unsigned char d5[1] = {0x00};
// Default of serial.custom.#.name. Here the wildcard stands in the third place, after a fixed
// keyword. serial.custom.2.name matches it with one wildcard, and the serial.# entries cannot take
// the key because '#' does not accept the keyword custom.
static const unsigned char d6[1] = {0x00};
// Default of app.#.name, the name directly below an application number. app.#.host.name is a
// separate entry with one more component and a default of its own, d11; the two never compete,
// since a match needs equal counts.
static const unsigned char d7[1] = {0x00};
// Default of app.#.host.protocol, checked against list l2. That list has a single item of size 7,
// the size of this array, so it is the only value an enum check can accept for the key. Longer
// keys such as app.#.host.protocol.tcpip.hostport are independent entries and not values below
// this one.
static const unsigned char d8[7] = {0x54, 0x65, 0x6C, 0x6E, 0x65, 0x74, 0x00};
// Default of app.#.host.terminalprotocol, checked against list l3, whose single item also has size
// 9. Changing the default means changing the list with it, because cfg_checkValue compares size
// and bytes and knows no other permitted values.
static const unsigned char d9[9] = {0x56, 0x4F, 0x52, 0x4E, 0x2F, 0x44, 0x49, 0x5A, 0x00};
// Default of app.#.host.addr. The type is asciistring and not IP, so the value is text of any
// length and cfg_checkValue does not test whether it forms an address. The IP type, with its fixed
// four bytes, is used for other keys such as udpzv.addr.
static const unsigned char d10[1] = {0x00};
// Default of app.#.host.name, 5 bytes with the closing zero. The '#' makes it the default for
// every application number, since a default is looked up through the pattern and not stored per
// application.
static const unsigned char d11[5] = {0x48, 0x6F, 0x73, 0x74, 0x00};
// Default of app.#.host.hostprompt. The upper bound of the entry is 0x1F, so cfg_checkValue
// accepts sizes up to 31 bytes; this default takes 15. A value handed over with its terminator
// spends one of those bytes on it, which leaves 30 characters.
static const unsigned char d12[15] = {0x48, 0x6F, 0x73, 0x74, 0x20, 0x41, 0x64, 0x64, 0x72, 0x65, 0x73, 0x73, 0x3A, 0x20, 0x00};
// Default of app.#.host.enterprompt, at 25 bytes the longest of the five host texts limited to 31
// bytes. Six more bytes can be added before the default itself would leave the range that
// cfg_checkValue accepts.
static const unsigned char d13[25] = {0x5B, 0x50, 0x72, 0x65, 0x73, 0x73, 0x20, 0x45, 0x4E, 0x54, 0x45, 0x52, 0x20, 0x74, 0x6F, 0x20, 0x63, 0x6F, 0x6E, 0x6E, 0x65, 0x63, 0x74, 0x5D, 0x00};
// Default of app.#.host.connecting, 14 bytes, with the same limit of 31 as the prompts around it.
// The size in the entry includes the zero at the end, so a new text needs its character count plus
// one there.
static const unsigned char d14[14] = {0x43, 0x6F, 0x6E, 0x6E, 0x65, 0x63, 0x74, 0x69, 0x6E, 0x67, 0x2E, 0x2E, 0x2E, 0x00};
// Default of app.#.host.escprompt, 22 bytes out of the permitted 31. It is an entry separate from
// enterprompt, so overriding one of the two leaves the other at its default.
static const unsigned char d15[22] = {0x5B, 0x50, 0x72, 0x65, 0x73, 0x73, 0x20, 0x45, 0x53, 0x43, 0x20, 0x74, 0x6F, 0x20, 0x63, 0x61, 0x6E, 0x63, 0x65, 0x6C, 0x5D, 0x00};
// Default of app.#.host.terminaltype, 6 bytes and limited to 31. Being an asciistring and not an
// enum, the key accepts any text that fits, whereas terminalprotocol next to it in the table is
// tied to a list.
static const unsigned char d16[6] = {0x56, 0x54, 0x32, 0x32, 0x30, 0x00};
// Default of app.#.host.autologinuserprompt, 5 bytes. Unlike the prompts limited to 31 bytes, this
// entry has an upper bound of 0xFFFFFFFF, so code that copies a configured value must go by its
// size and cannot assume a short text.
static const unsigned char d17[5] = {0x67, 0x69, 0x6E, 0x3A, 0x00};
// Default of app.#.host.autologinuser. The key does not count as secret in cfg_isSecretKey; of the
// autologin entries only autologinpword and the numbered extra replies do.
static const unsigned char d18[1] = {0x00};
// Default of app.#.host.autologinpwordprompt, 6 bytes and without a length limit. The key's last
// component is a keyword different from autologinpword, so the prompt is not treated as a secret
// although the names look alike.
static const unsigned char d19[6] = {0x77, 0x6F, 0x72, 0x64, 0x3A, 0x00};
// Default of app.#.host.autologinpword. cfg_isSecretKey answers true for this key because of its
// last component. A renamed or moved setting has to keep that component last, or the test would no
// longer recognise it.
static const unsigned char d20[1] = {0x00};
// Default of app.#.host.autologinfailed, 10 bytes with the closing zero and no effective length
// limit in the entry.
static const unsigned char d21[10] = {0x69, 0x6E, 0x63, 0x6F, 0x72, 0x72, 0x65, 0x63, 0x74, 0x00};
// Default of app.#.host.autologinextraprompt.#, shared by all prompt numbers. The last '#' accepts
// any number, so app.1.host.autologinextraprompt.7 matches with two wildcards and gets this
// default; the catalogue itself sets no highest prompt number.
static const unsigned char d22[1] = {0x00};
// Default of app.#.host.autologinextrareply.#, the counterpart of the numbered prompts.
// cfg_isSecretKey recognises the key by its second last component, because the last is only the
// number. The array is separate from d22, so prompt and reply defaults can change independently.
static const unsigned char d23[1] = {0x00};
// Default of app.#.host.login.usernameprompt, 10 bytes. The login keys have five components and
// the autologin keys four, so the two sets are looked up in different groups and neither falls
// back to the other.
static const unsigned char d24[10] = {0x55, 0x73, 0x65, 0x72, 0x6E, 0x61, 0x6D, 0x65, 0x3A, 0x00};
// Default of app.#.host.login.username, one byte long. The size of 1 stands in the entry, so a
// longer default needs both the array and that number changed.
static const unsigned char d25[1] = {0x00};
// Default of app.#.host.login.passwordprompt, 10 bytes. cfg_isSecretKey compares whole components,
// so passwordprompt does not count as password and this text may be handled as an ordinary value.
static const unsigned char d26[10] = {0x50, 0x61, 0x73, 0x73, 0x77, 0x6F, 0x72, 0x64, 0x3A, 0x00};
// Default of app.#.host.login.password. The last component is password, so cfg_isSecretKey returns
// true for every application number, just as it does for the password keys below hidden.security.
static const unsigned char d27[1] = {0x00};
static const unsigned char d28[1] = {0x00};
// Default of app.#.host.fkremapstrings.1, the first of 30 arrays that follow the key's last
// number: d29 belongs to 1, d30 to 2 and so on up to d58 for 30. Four bytes are listed and the
// language fills the other 25 with zeros. The entries give 29 as the default size, so a caller
// receives the whole array with its padding and should look for the first zero to find the end of
// the text.
static const unsigned char d29[29] = {0x1B, 0x4F, 0x50, 0x00};
// Default of app.#.host.fkremapstrings.2. The last component is a fixed number and no wildcard, so
// each number needs its own entry; 0 and 31 have none, and cfg_getDefault answers OSL_NOT_FOUND
// for them.
static const unsigned char d30[29] = {0x1B, 0x4F, 0x51, 0x00};
// Default of app.#.host.fkremapstrings.3. app.2.host.fkremapstrings.3 matches with one wildcard,
// the 2 against '#', while the 3 has to be equal.
static const unsigned char d31[29] = {0x1B, 0x4F, 0x52, 0x00};
// Default of app.#.host.fkremapstrings.4, the last of the first four arrays that list four bytes;
// the next ones list six.
static const unsigned char d32[29] = {0x1B, 0x4F, 0x53, 0x00};
// Default of app.#.host.fkremapstrings.5. Six bytes are listed here, which leaves 23 to be
// zero-filled; the declared length stays 29 so that the size in the entry fits all thirty arrays.
static const unsigned char d33[29] = {0x1B, 0x5B, 0x31, 0x36, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.6. Writing the array without its length of 29 would shrink
// it to the six listed bytes, while the entry would still announce 29.
static const unsigned char d34[29] = {0x1B, 0x5B, 0x31, 0x37, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.7, selected by the number in the last component and not by
// the position of the entry in the table.
static const unsigned char d35[29] = {0x1B, 0x5B, 0x31, 0x38, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.8. It applies to every application, since the application
// number is matched by '#'.
static const unsigned char d36[29] = {0x1B, 0x5B, 0x31, 0x39, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.9. Parsing drops leading zeros, so a key written with 09
// finds this same entry.
static const unsigned char d37[29] = {0x1B, 0x5B, 0x32, 0x30, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.10. Components are compared as numbers and not as text, so
// 10 is not confused with 1.
static const unsigned char d38[29] = {0x1B, 0x5B, 0x32, 0x31, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.11. The bytes do not simply count up from one array to the
// next, as the step from d38 to this one shows, so a value cannot be calculated from the key
// number.
static const unsigned char d39[29] = {0x1B, 0x5B, 0x32, 0x33, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.12, six listed bytes and 23 zeros.
static const unsigned char d40[29] = {0x1B, 0x5B, 0x32, 0x34, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.13; the array number is again the key number plus 28.
static const unsigned char d41[29] = {0x1B, 0x5B, 0x32, 0x35, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.14. As an asciistring it is not an inline type, so callers
// receive a pointer to this array and must not write through it.
static const unsigned char d42[29] = {0x1B, 0x5B, 0x32, 0x36, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.15. Here too the bytes skip a step against the array
// before.
static const unsigned char d43[29] = {0x1B, 0x5B, 0x32, 0x38, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.16, the halfway point of the listing order and no special
// case for the lookup.
static const unsigned char d44[29] = {0x1B, 0x5B, 0x32, 0x39, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.17, with another gap in the bytes after d44.
static const unsigned char d45[29] = {0x1B, 0x5B, 0x33, 0x31, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.18, found by an equal last component after '#' has taken
// the application number.
static const unsigned char d46[29] = {0x1B, 0x5B, 0x33, 0x32, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.19, padded with zeros to the common length of 29.
static const unsigned char d47[29] = {0x1B, 0x5B, 0x33, 0x33, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.20, the last of the sixteen arrays in a row that list six
// bytes.
static const unsigned char d48[29] = {0x1B, 0x5B, 0x33, 0x34, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.21. From here to d54 five bytes are listed, so 24 are
// zero-filled; the declared length and the size in the entry do not change.
static const unsigned char d49[29] = {0x1B, 0x5B, 0x31, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.22, five listed bytes including the closing zero.
static const unsigned char d50[29] = {0x1B, 0x5B, 0x32, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.23. The size handed out is 29 although the text ends much
// earlier, so sending the default by its size would send the padding as well.
static const unsigned char d51[29] = {0x1B, 0x5B, 0x33, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.24, of the same shape as d49 and independent of it.
static const unsigned char d52[29] = {0x1B, 0x5B, 0x34, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.25, reached for instance by app.1.host.fkremapstrings.25.
static const unsigned char d53[29] = {0x1B, 0x5B, 0x35, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.26, the last of the six arrays with five listed bytes.
static const unsigned char d54[29] = {0x1B, 0x5B, 0x36, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.27, back to six listed bytes and 23 zeros.
static const unsigned char d55[29] = {0x1B, 0x5B, 0x34, 0x31, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.28. Removing its entry would leave number 28 without type
// and default, because no entry with '#' in the last place backs up this family.
static const unsigned char d56[29] = {0x1B, 0x5B, 0x34, 0x32, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.29, the last but one of the family.
static const unsigned char d57[29] = {0x1B, 0x5B, 0x34, 0x33, 0x7E, 0x00};
// Default of app.#.host.fkremapstrings.30, the highest number in the catalogue. Another one needs
// a new array and a new entry, since the lookup does not extend the series.
static const unsigned char d58[29] = {0x1B, 0x5B, 0x34, 0x34, 0x7E, 0x00};
// Default of app.#.host.akremapstrings.arrowleft. Four bytes are listed and 17 zeros fill the
// array to the 21 that the entry gives as the default size. The four keys of this family end in a
// keyword instead of a number, and each is matched by its own entry.
static const unsigned char d59[21] = {0x1B, 0x5B, 0x44, 0x00};
// Default of app.#.host.akremapstrings.arrowright. The arrays follow the order left, right, up,
// down, and so do the entries, which helps when the two are compared by eye; the link itself is
// the pointer in the entry.
static const unsigned char d60[21] = {0x1B, 0x5B, 0x43, 0x00};
// Default of app.#.host.akremapstrings.arrowup. Whether the remapping is on is a separate bool,
// app.#.host.akremapenable, with a default of 0; this text exists regardless of it.
static const unsigned char d61[21] = {0x1B, 0x5B, 0x41, 0x00};
// Default of app.#.host.akremapstrings.arrowdown, the last of the four. A further keyword below
// akremapstrings would find no entry, as the family has no wildcard in its last place.
static const unsigned char d62[21] = {0x1B, 0x5B, 0x42, 0x00};
// Default of app.#.host.vorn.passthru.altprint.start. Five bytes are listed and 28 zeros fill the
// array to 33, the default size in the entry. The key has seven components; start.rownum and
// start.colnum below it have eight and are jx_uint entries of their own, so this text does not
// contain their values.
static const unsigned char d63[33] = {0xD7, 0xD9, 0xD5, 0x7A, 0x00};
// Default of app.#.host.vorn.passthru.altprint.end, the same length and padding as the start text.
// The listed bytes are ordered differently from d63, so the two arrays cannot be merged into one.
static const unsigned char d64[33] = {0x7A, 0xD7, 0xD9, 0xD5, 0x00};
// Default of app.#.host.ibm3274.terminal.1.name. The 1 is a fixed component, not '#', so the same
// key with terminal 2 has no entry and cfg_findProperty returns null for it.
static const unsigned char d65[1] = {0x00};
// Default of app.#.host.protocol.tcpip.localipaddresstobind. The IP type requires exactly four
// bytes, and cfg_checkValue looks at nothing but that size; the bounds of the entry point to a
// placeholder text.
static const unsigned char d66[4] = {0x00, 0x00, 0x00, 0x00};
// Default of app.#.host.protocol.tcpip.virtualdevicename. The bool virtualdeviceenabled beside it
// is a separate entry, so setting a name does not change that switch.
static const unsigned char d67[1] = {0x00};
// Default of hidden.security.user.password. For this key the catalogue holds two matches, this
// entry without wildcards and hidden.security.$.password with one; the exact one ends the search.
// cfg_isSecretKey is true for the key because it ends in password.
static const unsigned char d68[1] = {0x00};
// Default of hidden.security.$.password, used for a keyword in the third place that has no entry
// of its own. The supervisor entry stands after this one in the table: for
// hidden.security.supervisor.password the search first notes this entry with one wildcard, goes
// on, and then returns the exact entry. A number in that place is refused, because '$' matches
// keywords only.
static const unsigned char d69[1] = {0x00};
// Default of hidden.host.prefix, 15 bytes. It is the one entry that begins with hidden and has
// three components, so its index group holds a single position. The key has no wildcard, so one
// default serves the whole configuration and not each application.
static const unsigned char d70[15] = {0x61, 0x70, 0x70, 0x2E, 0x25, 0x64, 0x2E, 0x68, 0x6F, 0x73, 0x74, 0x2E, 0x25, 0x73, 0x00};
// Default of app.#.ansi.xmitmode.devattr, 13 bytes. The entry's upper bound is 0x11, so
// cfg_checkValue accepts up to 17 bytes and refuses 18; this default leaves room for four more.
static const unsigned char d71[13] = {0x1B, 0x5B, 0x3F, 0x36, 0x32, 0x3B, 0x31, 0x3B, 0x32, 0x3B, 0x36, 0x63, 0x00};
// Default of app.#.vorn.serial.so.prefix. Two bytes are listed and 31 zeros fill the rest of the
// 33. The similar key app.#.vorn.serial.si.prefix is a jx_uint with an inline default, so the si
// and so settings differ in type and cannot be read by the same code.
static const unsigned char d72[33] = {0x0A, 0x00};
// Default of app.#.vorn.serial.so.suffix, laid out like the prefix before it: two listed bytes,
// padded to 33. Its counterpart below si is again a single inline number.
static const unsigned char d73[33] = {0x0D, 0x00};
// Default of app.#.vorn.fields.validnumerics, 9 bytes with the closing zero. The entry has no
// list, so cfg_checkValue tests only the length, which is unlimited here, and not the characters
// themselves.
static const unsigned char d74[9] = {0x2B, 0x2D, 0x25, 0x2A, 0x2F, 0x2E, 0x2C, 0x24, 0x00};
// Default of udpzv.addr. The key has two fixed components and no wildcard, so the lookup is exact.
// The four bytes are handed out in the order written here, through a pointer to this array, and
// are not turned into an integer on the way.
static const unsigned char d75[4] = {0xEF, 0xFF, 0x0A, 0x0A};
// Default of viewmgr.splitscreen.viewids. Although the type is asciistring, the bytes are not
// terminated text: the first one is zero and the last one is not. Only the size of 9 from the
// entry tells the length, so string functions must not be used on it: strlen would return 0 and a
// text copy would lose the contents.
static const unsigned char d76[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEF};
// Default of system.sound.wavefile.normal. The six wavefile arrays from here to d82 hold the same
// 21 bytes, but each key has its own array, so one default can be changed without affecting the
// other five.
static const unsigned char d77[21] = {0x2F, 0x77, 0x69, 0x6E, 0x64, 0x6F, 0x77, 0x73, 0x2F, 0x64, 0x65, 0x66, 0x61, 0x75, 0x6C, 0x74, 0x2E, 0x77, 0x61, 0x76, 0x00};
// Default of system.sound.wavefile.error. The last component is the ordinary keyword error, not
// the marker that identifies an ERROR key, so the key parses and is looked up like any other.
static const unsigned char d78[21] = {0x2F, 0x77, 0x69, 0x6E, 0x64, 0x6F, 0x77, 0x73, 0x2F, 0x64, 0x65, 0x66, 0x61, 0x75, 0x6C, 0x74, 0x2E, 0x77, 0x61, 0x76, 0x00};
// Default of system.sound.wavefile.keyclick, 21 bytes. A new text of a different length also needs
// the number 21 changed in this one entry.
static const unsigned char d79[21] = {0x2F, 0x77, 0x69, 0x6E, 0x64, 0x6F, 0x77, 0x73, 0x2F, 0x64, 0x65, 0x66, 0x61, 0x75, 0x6C, 0x74, 0x2E, 0x77, 0x61, 0x76, 0x00};
// Default of system.sound.wavefile.scanaccept. It has its own key beside scanreject, so the two
// scan results can be given different values.
static const unsigned char d80[21] = {0x2F, 0x77, 0x69, 0x6E, 0x64, 0x6F, 0x77, 0x73, 0x2F, 0x64, 0x65, 0x66, 0x61, 0x75, 0x6C, 0x74, 0x2E, 0x77, 0x61, 0x76, 0x00};
// Default of system.sound.wavefile.scanreject. As with the other wavefile keys, the length is not
// limited by the entry and nothing here checks that the text names an existing file.
static const unsigned char d81[21] = {0x2F, 0x77, 0x69, 0x6E, 0x64, 0x6F, 0x77, 0x73, 0x2F, 0x64, 0x65, 0x66, 0x61, 0x75, 0x6C, 0x74, 0x2E, 0x77, 0x61, 0x76, 0x00};
// Default of system.sound.wavefile.lowbattery, the last of the six. The switch
// system.sound.wavefile.enabled is a bool entry with a default of 0 and is stored apart from these
// texts.
static const unsigned char d82[21] = {0x2F, 0x77, 0x69, 0x6E, 0x64, 0x6F, 0x77, 0x73, 0x2F, 0x64, 0x65, 0x66, 0x61, 0x75, 0x6C, 0x74, 0x2E, 0x77, 0x61, 0x76, 0x00};
// Default of system.scanner.override.name, 6 bytes with the closing zero. The key has no wildcard,
// so the catalogue knows one scanner name for the whole system and none per application.
static const unsigned char d83[6] = {0x57, 0x42, 0x4E, 0x30, 0x3A, 0x00};
// Default of system.fileoutput.path, 7 bytes. Its neighbour system.fileoutput.size is an int
// limited to 1 to 0x2800, which is 10240; the path has no length limit in its entry.
static const unsigned char d84[7] = {0x6E, 0x6F, 0x70, 0x61, 0x74, 0x68, 0x00};
// Default of protocols.tcpip.hosttable.timeout.type, 15 bytes. The value is an enum checked
// against l4, where only the first item has size 15, so this array has to stay equal to that item
// byte for byte.
static const unsigned char d85[15] = {0x41, 0x72, 0x65, 0x20, 0x4E, 0x6F, 0x74, 0x20, 0x43, 0x61, 0x63, 0x68, 0x65, 0x64, 0x00};

// The values permitted for cfgdbtest.#.integerlist: 1, 2, 99 and 100. Its default is 2. A vlist is
// checked by membership alone, so 3 is refused although it lies inside the wide minimum and
// maximum of the entry. The entry gives the item count as 4, which has to follow any change here.
static const cfgListItem l0[] = {{4, cfgValueWord(0x1u)}, {4, cfgValueWord(0x2u)}, {4, cfgValueWord(0x63u)}, {4, cfgValueWord(0x64u)}};
// The texts permitted for cfgdbtest.#.enumerated. Each size is the length plus one for the
// terminator, so "like" has 5; a wrong size would make cfg_checkValue refuse the text or compare
// beyond its end. The comparison is by bytes, so "Like" is not accepted.
static const cfgListItem l1[] = {{2, cfgValueWord("I")}, {5, cfgValueWord("like")}, {8, cfgValueWord("traffic")}, {7, cfgValueWord("lights")}};
// The single text permitted for app.#.host.protocol, 6 characters and the terminator. Adding a
// choice means adding an item here and raising the count of 1 in the entry, since the loop in
// cfg_checkValue runs to that count and not to the end of the array.
static const cfgListItem l2[] = {{7, cfgValueWord("Telnet")}};
// The single text permitted for app.#.host.terminalprotocol, 8 characters and the terminator. The
// slash is part of a value and not of a key, so it has nothing to do with the separators that
// cfg_parseKey knows.
static const cfgListItem l3[] = {{9, cfgValueWord("VORN/DIZ")}};
// The texts permitted for protocols.tcpip.hosttable.timeout.type, with sizes 14 + 1, 12 + 1 and 6
// + 1. "Expire" is also the end of "Never Expire", but sizes are compared first and the bytes from
// the start, so the two cannot be confused. The timeout length is a separate jx_uint key.
static const cfgListItem l4[] = {{15, cfgValueWord("Are Not Cached")}, {13, cfgValueWord("Never Expire")}, {7, cfgValueWord("Expire")}};

// Each entry gives the key pattern, type, default, minimum, maximum and list. The number after the
// components must equal how many are listed, because matching goes by count. 0x80000001 is '#' and
// 0x80000003 is '$'. No pattern may begin with either, since the lookup index relies on that.
// Order matters only between entries that match with equally many wildcards, where the earlier
// wins. As an example, serial.#.buffer defaults to 0x800, 2048, and accepts 1 to 0x7FFF, so 32767
// passes and 32768 is refused.
const cfgProperty cfg_properties[] = {
    /* cfgdbtest.#.boolean */
    {{{cfgID_cfgdbtest, (int32_t)0x80000001u, cfgID_boolean}, 3, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* cfgdbtest.#.integer */
    {{{cfgID_cfgdbtest, (int32_t)0x80000001u, cfgID_integer}, 3, nullptr}, CFG_TYPE_INT, 4, cfgValueWord(0xAu), 4, cfgValueWord(0x80000000u), 4, cfgValueWord(0x7FFFFFFFu), nullptr, 0},
    /* cfgdbtest.#.rangedinteger */
    {{{cfgID_cfgdbtest, (int32_t)0x80000001u, cfgID_rangedinteger}, 3, nullptr}, CFG_TYPE_INT, 4, cfgValueWord(0x8u), 4, cfgValueWord(0x7u), 4, cfgValueWord(0x9u), nullptr, 0},
    /* cfgdbtest.#.unsigned */
    {{{cfgID_cfgdbtest, (int32_t)0x80000001u, cfgID_unsigned}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x6u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* cfgdbtest.#.rangedunsigned */
    {{{cfgID_cfgdbtest, (int32_t)0x80000001u, cfgID_rangedunsigned}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x7u), 4, cfgValueWord(0x6u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* cfgdbtest.#.integerlist */
    {{{cfgID_cfgdbtest, (int32_t)0x80000001u, cfgID_integerlist}, 3, nullptr}, CFG_TYPE_VLIST, 4, cfgValueWord(0x2u), 4, cfgValueWord(0x80000000u), 4, cfgValueWord(0x7FFFFFFFu), l0, 4},
    /* cfgdbtest.#.binary */
    {{{cfgID_cfgdbtest, (int32_t)0x80000001u, cfgID_binary}, 3, nullptr}, CFG_TYPE_BINARY, 2, cfgValueWord(d0), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* cfgdbtest.#.enumerated */
    {{{cfgID_cfgdbtest, (int32_t)0x80000001u, cfgID_enumerated}, 3, nullptr}, CFG_TYPE_ENUM, 8, cfgValueWord(d1), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), l1, 4},
    /* cfgdbtest.#.macaddress */
    {{{cfgID_cfgdbtest, (int32_t)0x80000001u, cfgID_macaddress}, 3, nullptr}, CFG_TYPE_MAC, 6, cfgValueWord(d2), 1, cfgValueWord(s_emptyText), 1, cfgValueWord(s_emptyText), nullptr, 0},
    /* cfgdbtest.#.ipaddress */
    {{{cfgID_cfgdbtest, (int32_t)0x80000001u, cfgID_ipaddress}, 3, nullptr}, CFG_TYPE_IP, 4, cfgValueWord(d3), 1, cfgValueWord(s_emptyText), 1, cfgValueWord(s_emptyText), nullptr, 0},
    /* cfgdbtest.#.unistring */
    {{{cfgID_cfgdbtest, (int32_t)0x80000001u, cfgID_unistring}, 3, nullptr}, CFG_TYPE_UNISTRING, 0, cfgValueWord(nullptr), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* cfgdbtest.#.string */
    {{{cfgID_cfgdbtest, (int32_t)0x80000001u, cfgID_string}, 3, nullptr}, CFG_TYPE_ASCIISTRING, 24, cfgValueWord(d4), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* serial.#.mode */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_mode}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* serial.#.charset */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_charset}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* serial.#.charset.path.48 */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_charset, cfgID_path, 48}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x2u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* serial.#.charset.path.49 */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_charset, cfgID_path, 49}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x6u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* serial.#.charset.path.# */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_charset, cfgID_path, (int32_t)0x80000001u}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* serial.#.baud */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_baud}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x8u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* serial.#.databits */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_databits}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x2u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* serial.#.parity */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_parity}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* serial.#.stopbits */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_stopbits}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* serial.#.flowctrl */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_flowctrl}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* serial.#.buffer */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_buffer}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x800u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0x7FFFu), nullptr, 0},
    /* serial.#.buffertime */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_buffertime}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1F4u), 4, cfgValueWord(0x32u), 4, cfgValueWord(0x2710u), nullptr, 0},
    /* serial.#.retries */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_retries}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x5u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0x64u), nullptr, 0},
    /* serial.#.inputtmo */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_inputtmo}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xC8u), 4, cfgValueWord(0x32u), 4, cfgValueWord(0x2710u), nullptr, 0},
    /* serial.#.outputtmo */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_outputtmo}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1F4u), 4, cfgValueWord(0x32u), 4, cfgValueWord(0x2710u), nullptr, 0},
    /* serial.#.delay */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_delay}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x3Cu), nullptr, 0},
    /* serial.#.rfmodem.host.type */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_rfmodem, cfgID_host, cfgID_type}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x2u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* serial.#.rfmodem.host.port */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_rfmodem, cfgID_host, cfgID_port}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x270Fu), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xFFFFu), nullptr, 0},
    /* serial.#.rfmodem.autoid.groupnum */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_rfmodem, cfgID_autoid, cfgID_groupnum}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0x5u), nullptr, 0},
    /* serial.#.rfmodem.termno */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_rfmodem, cfgID_termno}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xF00u), nullptr, 0},
    /* serial.#.rfmodem.xmitcount */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_rfmodem, cfgID_xmitcount}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x64u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0x7D0u), nullptr, 0},
    /* serial.#.rfmodem.xmitwait */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_rfmodem, cfgID_xmitwait}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x64u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x2710u), nullptr, 0},
    /* serial.#.printer.port */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_printer, cfgID_port}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x238Cu), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xFFFFu), nullptr, 0},
    /* serial.#.reprint */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_reprint}, 3, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* serial.#.shared */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_shared}, 3, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* serial.#.rfmodem.autoid.enabled */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_rfmodem, cfgID_autoid, cfgID_enabled}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* serial.#.rfmodem.host.addr */
    {{{cfgID_serial, (int32_t)0x80000001u, cfgID_rfmodem, cfgID_host, cfgID_addr}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 1, cfgValueWord(d5), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* serial.custom.#.name */
    {{{cfgID_serial, cfgID_custom, (int32_t)0x80000001u, cfgID_name}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 1, cfgValueWord(d6), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.maxnumapps */
    {{{cfgID_app, cfgID_maxnumapps}, 2, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x8u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x14u), nullptr, 0},
    /* app.#.type */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_type}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.pid */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_pid}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.name */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_name}, 3, nullptr}, CFG_TYPE_ASCIISTRING, 1, cfgValueWord(d7), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.type */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_type}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x2u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.port */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_port}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x270Fu), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xFFFFu), nullptr, 0},
    /* app.#.host.firstterminal */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_firstterminal}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xF00u), nullptr, 0},
    /* app.#.host.lastterminal */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_lastterminal}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xF00u), nullptr, 0},
    /* app.#.host.ssh.ciphers.default */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ssh, cfgID_ciphers, cfgID_default}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x3u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ssh.compression.level */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ssh, cfgID_compression, cfgID_level}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x6u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0x9u), nullptr, 0},
    /* app.#.host.enabled */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_enabled}, 4, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.port.default */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_port, cfgID_default}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.withoutusersaction */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_withoutusersaction}, 4, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.enablecolourcoding */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_enablecolourcoding}, 4, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.autologinenable */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_autologinenable}, 4, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.autologinpwordecho */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_autologinpwordecho}, 4, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.autologinextraenabled */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_autologinextraenabled}, 4, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.fkremapenable */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapenable}, 4, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.akremapenable */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_akremapenable}, 4, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.ssh.preferssh1 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ssh, cfgID_preferssh1}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.ssh.compression.enabled */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ssh, cfgID_compression, cfgID_enabled}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.protocol */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_protocol}, 4, nullptr}, CFG_TYPE_ENUM, 7, cfgValueWord(d8), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), l2, 1},
    /* app.#.host.terminalprotocol */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_terminalprotocol}, 4, nullptr}, CFG_TYPE_ENUM, 9, cfgValueWord(d9), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), l3, 1},
    /* app.#.host.addr */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_addr}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 1, cfgValueWord(d10), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.name */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_name}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 5, cfgValueWord(d11), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.hostprompt */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_hostprompt}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 15, cfgValueWord(d12), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1Fu), nullptr, 0},
    /* app.#.host.enterprompt */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_enterprompt}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 25, cfgValueWord(d13), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1Fu), nullptr, 0},
    /* app.#.host.connecting */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_connecting}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 14, cfgValueWord(d14), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1Fu), nullptr, 0},
    /* app.#.host.escprompt */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_escprompt}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 22, cfgValueWord(d15), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1Fu), nullptr, 0},
    /* app.#.host.terminaltype */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_terminaltype}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 6, cfgValueWord(d16), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1Fu), nullptr, 0},
    /* app.#.host.autologinuserprompt */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_autologinuserprompt}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 5, cfgValueWord(d17), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.autologinuser */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_autologinuser}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 1, cfgValueWord(d18), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.autologinpwordprompt */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_autologinpwordprompt}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 6, cfgValueWord(d19), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.autologinpword */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_autologinpword}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 1, cfgValueWord(d20), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.autologinfailed */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_autologinfailed}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 10, cfgValueWord(d21), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.autologinextraprompt.# */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_autologinextraprompt, (int32_t)0x80000001u}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 1, cfgValueWord(d22), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.autologinextrareply.# */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_autologinextrareply, (int32_t)0x80000001u}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 1, cfgValueWord(d23), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.login.usernameprompt */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_login, cfgID_usernameprompt}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 10, cfgValueWord(d24), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.login.username */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_login, cfgID_username}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 1, cfgValueWord(d25), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.login.passwordprompt */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_login, cfgID_passwordprompt}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 10, cfgValueWord(d26), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.login.password */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_login, cfgID_password}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 1, cfgValueWord(d27), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ssh.ciphers.override */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ssh, cfgID_ciphers, cfgID_override}, 6, nullptr}, CFG_TYPE_ASCIISTRING, 1, cfgValueWord(d28), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.fkremapstrings.1 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 1}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d29), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.2 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 2}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d30), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.3 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 3}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d31), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.4 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 4}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d32), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.5 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 5}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d33), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.6 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 6}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d34), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.7 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 7}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d35), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.8 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 8}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d36), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.9 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 9}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d37), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.10 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 10}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d38), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.11 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 11}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d39), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.12 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 12}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d40), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.13 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 13}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d41), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.14 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 14}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d42), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.15 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 15}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d43), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.16 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 16}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d44), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.17 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 17}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d45), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.18 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 18}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d46), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.19 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 19}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d47), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.20 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 20}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d48), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.21 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 21}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d49), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.22 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 22}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d50), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.23 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 23}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d51), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.24 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 24}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d52), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.25 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 25}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d53), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.26 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 26}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d54), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.27 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 27}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d55), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.28 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 28}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d56), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.29 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 29}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d57), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.fkremapstrings.30 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_fkremapstrings, 30}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 29, cfgValueWord(d58), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.akremapstrings.arrowleft */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_akremapstrings, cfgID_arrowleft}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 21, cfgValueWord(d59), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x6u), nullptr, 0},
    /* app.#.host.akremapstrings.arrowright */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_akremapstrings, cfgID_arrowright}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 21, cfgValueWord(d60), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x6u), nullptr, 0},
    /* app.#.host.akremapstrings.arrowup */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_akremapstrings, cfgID_arrowup}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 21, cfgValueWord(d61), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x6u), nullptr, 0},
    /* app.#.host.akremapstrings.arrowdown */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_akremapstrings, cfgID_arrowdown}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 21, cfgValueWord(d62), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x6u), nullptr, 0},
    /* app.#.host.vorn.alarm */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_alarm}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.vorn.clearentryfields */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_clearentryfields}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.vorn.proceduresforterminal */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_proceduresforterminal}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.vorn.passthru */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_passthru}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.vorn.passthru.altprint */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_passthru, cfgID_altprint}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.vorn.hostprint */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_hostprint}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.vorn.remoteprint */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_remoteprint}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.vorn.localscreenentry */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_localscreenentry}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.vorn.qwdo */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_qwdo}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.vorn.passthru.altprint.start.rownum */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_passthru, cfgID_altprint, cfgID_start, cfgID_rownum}, 8, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x2u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x18u), nullptr, 0},
    /* app.#.host.vorn.passthru.altprint.start.colnum */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_passthru, cfgID_altprint, cfgID_start, cfgID_colnum}, 8, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x4Fu), nullptr, 0},
    /* app.#.host.vorn.transmituponentry */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_transmituponentry}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x18u), nullptr, 0},
    /* app.#.host.vorn.aiag */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_aiag}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFu), nullptr, 0},
    /* app.#.host.vorn.visiblematchcharacter */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_visiblematchcharacter}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFu), nullptr, 0},
    /* app.#.host.vorn.hiddenmatchcharacter */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_hiddenmatchcharacter}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFu), nullptr, 0},
    /* app.#.host.vorn.barcode */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_barcode}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFu), nullptr, 0},
    /* app.#.host.vorn.serialio */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_serialio}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFu), nullptr, 0},
    /* app.#.host.vorn.printstartline */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_printstartline}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x18u), nullptr, 0},
    /* app.#.host.vorn.printformlength */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_printformlength}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x18u), nullptr, 0},
    /* app.#.host.vorn.entrylinenumber */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_entrylinenumber}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x18u), nullptr, 0},
    /* app.#.host.vorn.commandregion.right */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_commandregion, cfgID_right}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x50u), nullptr, 0},
    /* app.#.host.vorn.commandregion.down */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_commandregion, cfgID_down}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x18u), nullptr, 0},
    /* app.#.host.vorn.commandregion.left */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_commandregion, cfgID_left}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x50u), nullptr, 0},
    /* app.#.host.vorn.commandregion.up */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_commandregion, cfgID_up}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x18u), nullptr, 0},
    /* app.#.host.vorn.pages */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_pages}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.vorn.fixedfieldoverhead */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_fixedfieldoverhead}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x5u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x50u), nullptr, 0},
    /* app.#.host.vorn.passthru.altprint.start */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_passthru, cfgID_altprint, cfgID_start}, 7, nullptr}, CFG_TYPE_ASCIISTRING, 33, cfgValueWord(d63), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.vorn.passthru.altprint.end */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_vorn, cfgID_passthru, cfgID_altprint, cfgID_end}, 7, nullptr}, CFG_TYPE_ASCIISTRING, 33, cfgValueWord(d64), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* app.#.host.ibm5250.wec */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_wec}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.remapunderlineto */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_remapunderlineto}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.# */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, (int32_t)0x80000001u}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.0 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 0}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.1 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 1}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x2u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.2 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 2}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x3u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.3 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 3}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x4u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.4 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 4}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x5u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.5 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 5}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x6u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.6 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 6}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x7u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.7 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 7}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x8u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.8 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 8}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x9u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.9 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 9}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xAu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.10 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 10}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xBu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.11 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 11}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xCu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.12 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 12}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xDu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.13 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 13}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xEu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.14 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 14}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.15 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 15}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x10u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.16 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 16}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x11u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.17 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 17}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1Fu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.18 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 18}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1Du), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.19 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 19}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x14u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.20 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 20}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x15u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.21 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 21}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x16u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.22 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 22}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x17u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.23 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 23}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x18u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.24 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 24}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x19u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.25 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 25}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1Cu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.26 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 26}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x11u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.27 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 27}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x12u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.28 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 28}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x13u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.29 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 29}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x26u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.30 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 30}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x23u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.31 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 31}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.32 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 32}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.33 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 33}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.34 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 34}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.35 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 35}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.36 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 36}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.37 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 37}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.38 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 38}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x22u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.functoaid.39 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_functoaid, 39}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm5250.isinternationalebcdic */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_isinternationalebcdic}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.ibm5250.field.allownull */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm5250, cfgID_field, cfgID_allownull}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.# */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, (int32_t)0x80000001u}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.0 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 0}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.1 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 1}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x2u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.2 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 2}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x3u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.3 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 3}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x4u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.4 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 4}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x5u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.5 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 5}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x6u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.6 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 6}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x7u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.7 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 7}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x8u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.8 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 8}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x9u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.9 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 9}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xAu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.10 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 10}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xBu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.11 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 11}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xCu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.12 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 12}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xDu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.13 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 13}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1Au), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.14 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 14}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1Bu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.15 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 15}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1Cu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.16 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 16}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1Fu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.17 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 17}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x12u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.18 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 18}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x13u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.19 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 19}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x14u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.20 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 20}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x15u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.21 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 21}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x16u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.22 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 22}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x17u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.23 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 23}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x18u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.24 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 24}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x19u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.25 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 25}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x23u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.26 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 26}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1Eu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.27 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 27}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xEu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.28 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 28}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.29 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 29}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x10u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.30 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 30}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x22u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.31 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 31}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x11u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.32 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 32}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.33 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 33}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.34 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 34}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.35 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 35}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.36 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 36}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.37 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 37}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.38 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 38}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.functoaid.39 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_functoaid, 39}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.ibm3274.isfujitsu */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_isfujitsu}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.ibm3274.isinternationalebcdic */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_isinternationalebcdic}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.ibm3274.field.allownull */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_field, cfgID_allownull}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.ibm3274.terminal.1.name */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_ibm3274, cfgID_terminal, 1, cfgID_name}, 7, nullptr}, CFG_TYPE_ASCIISTRING, 1, cfgValueWord(d65), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.hp2392.sendcrwithfkey */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_hp2392, cfgID_sendcrwithfkey}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.protocol.tcpip.hostport */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_protocol, cfgID_tcpip, cfgID_hostport}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x17u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0x7FFFu), nullptr, 0},
    /* app.#.host.protocol.tcpip.sessionterminal */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_protocol, cfgID_tcpip, cfgID_sessionterminal}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0x7Fu), nullptr, 0},
    /* app.#.host.protocol.tcpip.firstlocaltermport */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_protocol, cfgID_tcpip, cfgID_firstlocaltermport}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x2710u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0x7FFFu), nullptr, 0},
    /* app.#.host.protocol.tcpip.firsttermlistenport */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_protocol, cfgID_tcpip, cfgID_firsttermlistenport}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x7FFFu), nullptr, 0},
    /* app.#.host.protocol.tcpip.ibm3274.hostport */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_protocol, cfgID_tcpip, cfgID_ibm3274, cfgID_hostport}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.protocol.tcpip.ibm5250.hostport */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_protocol, cfgID_tcpip, cfgID_ibm5250, cfgID_hostport}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.protocol.tcpip.activenegotiations */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_protocol, cfgID_tcpip, cfgID_activenegotiations}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.protocol.tcpip.virtualdeviceenabled */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_protocol, cfgID_tcpip, cfgID_virtualdeviceenabled}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.protocol.tcpip.virtualdevicesessionletter */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_protocol, cfgID_tcpip, cfgID_virtualdevicesessionletter}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.protocol.tcpip.useipforsysreq */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_protocol, cfgID_tcpip, cfgID_useipforsysreq}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.protocol.tcpip.usebrkforattn */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_protocol, cfgID_tcpip, cfgID_usebrkforattn}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.host.protocol.tcpip.localipaddresstobind */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_protocol, cfgID_tcpip, cfgID_localipaddresstobind}, 6, nullptr}, CFG_TYPE_IP, 4, cfgValueWord(d66), 1, cfgValueWord(s_emptyText), 1, cfgValueWord(s_emptyText), nullptr, 0},
    /* app.#.host.protocol.tcpip.virtualdevicename */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, cfgID_protocol, cfgID_tcpip, cfgID_virtualdevicename}, 6, nullptr}, CFG_TYPE_ASCIISTRING, 1, cfgValueWord(d67), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* hidden.security.user.level */
    {{{cfgID_hidden, cfgID_security, cfgID_user, cfgID_level}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x64u), nullptr, 0},
    /* hidden.security.supervisor.level */
    {{{cfgID_hidden, cfgID_security, cfgID_supervisor, cfgID_level}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x23u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x64u), nullptr, 0},
    /* hidden.security.$.level */
    {{{cfgID_hidden, cfgID_security, (int32_t)0x80000003u, cfgID_level}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x64u), nullptr, 0},
    /* hidden.security.user.password */
    {{{cfgID_hidden, cfgID_security, cfgID_user, cfgID_password}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 1, cfgValueWord(d68), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* hidden.security.$.password */
    {{{cfgID_hidden, cfgID_security, (int32_t)0x80000003u, cfgID_password}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 1, cfgValueWord(d69), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* hidden.security.supervisor.password */
    {{{cfgID_hidden, cfgID_security, cfgID_supervisor, cfgID_password}, 4, nullptr}, CFG_TYPE_ASCIISTRING, sizeof(s_supervisorPassword), cfgValueWord(s_supervisorPassword), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* hidden.host.prefix */
    {{{cfgID_hidden, cfgID_host, cfgID_prefix}, 3, nullptr}, CFG_TYPE_ASCIISTRING, 15, cfgValueWord(d70), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.autoid.enabled */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_autoid, cfgID_enabled}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.screen.fontsize.lockh */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_fontsize, cfgID_lockh}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.screen.scroll.origin */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_scroll, cfgID_origin}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.screen.colour.default.lockcolours */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_colour, cfgID_default, cfgID_lockcolours}, 7, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.xmitmode._7bit */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_xmitmode, cfgID__7bit}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.xmitmode.blockmode.kbdlock */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_xmitmode, cfgID_blockmode, cfgID_kbdlock}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.xmitmode.blockmode.xmitkey */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_xmitmode, cfgID_blockmode, cfgID_xmitkey}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.xmitmode.blockmode.fetm */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_xmitmode, cfgID_blockmode, cfgID_fetm}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.xmitmode.blockmode.gatm */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_xmitmode, cfgID_blockmode, cfgID_gatm}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.xmitmode.blockmode.matm */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_xmitmode, cfgID_blockmode, cfgID_matm}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.xmitmode.blockmode.satm */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_xmitmode, cfgID_blockmode, cfgID_satm}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.xmitmode.blockmode.ttm */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_xmitmode, cfgID_blockmode, cfgID_ttm}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.xmitmode.blockmode.fldoverlap */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_xmitmode, cfgID_blockmode, cfgID_fldoverlap}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.kbdmode.xmitenter */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_kbdmode, cfgID_xmitenter}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.kbdmode.insert */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_kbdmode, cfgID_insert}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.kbdmode.newline */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_kbdmode, cfgID_newline}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.kbdmode.disablekbd */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_kbdmode, cfgID_disablekbd}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.editmode.autowrap */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_editmode, cfgID_autowrap}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.editmode.erasuremode */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_editmode, cfgID_erasuremode}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.editmode.tabstopmode */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_editmode, cfgID_tabstopmode}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.editmode.dispcontrols */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_editmode, cfgID_dispcontrols}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.serial.asyncin */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_serial, cfgID_asyncin}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.host.bidi.enabled */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_host, cfgID_bidi, cfgID_enabled}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.host.bidi.rtl */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_host, cfgID_bidi, cfgID_rtl}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.host.lockcharset */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_host, cfgID_lockcharset}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.anchorview.enabled */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_anchorview, cfgID_enabled}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.ansi.autoid.groupnum */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_autoid, cfgID_groupnum}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0x5u), nullptr, 0},
    /* app.#.ansi.termno */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_termno}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xF00u), nullptr, 0},
    /* app.#.ansi.screen.pagenum */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_pagenum}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x4u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0x10u), nullptr, 0},
    /* app.#.ansi.screen.rownum */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_rownum}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x18u), 4, cfgValueWord(0x4u), 4, cfgValueWord(0x3Cu), nullptr, 0},
    /* app.#.ansi.screen.colnum */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_colnum}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x50u), 4, cfgValueWord(0x14u), 4, cfgValueWord(0x84u), nullptr, 0},
    /* app.#.ansi.screen.fontsize.default.rownum */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_fontsize, cfgID_default, cfgID_rownum}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xAu), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* app.#.ansi.screen.fontsize.default.colnum */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_fontsize, cfgID_default, cfgID_colnum}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1Au), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* app.#.ansi.screen.fontsize.col80.rownum */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_fontsize, cfgID_col80, cfgID_rownum}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xAu), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* app.#.ansi.screen.fontsize.col80.colnum */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_fontsize, cfgID_col80, cfgID_colnum}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1Au), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* app.#.ansi.screen.fontsize.col132.rownum */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_fontsize, cfgID_col132, cfgID_rownum}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xAu), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* app.#.ansi.screen.fontsize.col132.colnum */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_fontsize, cfgID_col132, cfgID_colnum}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1Au), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* app.#.ansi.screen.fontsize.weight.bold */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_fontsize, cfgID_weight, cfgID_bold}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x2BCu), 4, cfgValueWord(0x64u), 4, cfgValueWord(0x3E8u), nullptr, 0},
    /* app.#.ansi.screen.fontsize.weight.normal */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_fontsize, cfgID_weight, cfgID_normal}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1F4u), 4, cfgValueWord(0x64u), 4, cfgValueWord(0x3E8u), nullptr, 0},
    /* app.#.ansi.screen.video.normal */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_video, cfgID_normal}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.screen.video.bold */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_video, cfgID_bold}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.screen.video.blink */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_video, cfgID_blink}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x40u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.screen.video.reverse */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_video, cfgID_reverse}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x20u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.screen.video.underline */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_video, cfgID_underline}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x80u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.screen.colour.default.foreground */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_colour, cfgID_default, cfgID_foreground}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.screen.colour.default.background */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_colour, cfgID_default, cfgID_background}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFFFFFFu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.screen.colour.host.black */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_colour, cfgID_host, cfgID_black}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.screen.colour.host.red */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_colour, cfgID_host, cfgID_red}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFFu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.screen.colour.host.green */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_colour, cfgID_host, cfgID_green}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFF00u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.screen.colour.host.yellow */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_colour, cfgID_host, cfgID_yellow}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFFFFu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.screen.colour.host.blue */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_colour, cfgID_host, cfgID_blue}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFF0000u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.screen.colour.host.magenta */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_colour, cfgID_host, cfgID_magenta}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFF00FFu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.screen.colour.host.cyan */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_colour, cfgID_host, cfgID_cyan}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFFFF00u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.screen.colour.host.white */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_colour, cfgID_host, cfgID_white}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFFFFFFu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.xmitmode.xmitcount */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_xmitmode, cfgID_xmitcount}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x64u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0x3E8u), nullptr, 0},
    /* app.#.ansi.xmitmode.xmitwait */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_xmitmode, cfgID_xmitwait}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x64u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x2710u), nullptr, 0},
    /* app.#.ansi.xmitmode.editmode */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_xmitmode, cfgID_editmode}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x2u), nullptr, 0},
    /* app.#.ansi.kbdmode.arrowmode */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_kbdmode, cfgID_arrowmode}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.kbdmode.echomode */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_kbdmode, cfgID_echomode}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x2u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.kbdmode.delkey */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_kbdmode, cfgID_delkey}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x7Fu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.kbdmode.bkspkey */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_kbdmode, cfgID_bkspkey}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x8u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.kbdmode.prtscrkey */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_kbdmode, cfgID_prtscrkey}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x10u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xFFu), nullptr, 0},
    /* app.#.ansi.kbdmode.kammode */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_kbdmode, cfgID_kammode}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x3u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x3u), nullptr, 0},
    /* app.#.ansi.kbdmode.decckm */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_kbdmode, cfgID_decckm}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.editmode.editextent */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_editmode, cfgID_editextent}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x2u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x3u), nullptr, 0},
    /* app.#.ansi.serial.1 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_serial, 1}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x9u), nullptr, 0},
    /* app.#.ansi.serial.2 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_serial, 2}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x9u), nullptr, 0},
    /* app.#.ansi.serial.start */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_serial, cfgID_start}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFu), nullptr, 0},
    /* app.#.ansi.serial.end */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_serial, cfgID_end}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFu), nullptr, 0},
    /* app.#.ansi.host.charset */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_host, cfgID_charset}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x61u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.host.uppercharset */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_host, cfgID_uppercharset}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.host.charset.path.48 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_host, cfgID_charset, cfgID_path, 48}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.host.charset.path.# */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_host, cfgID_charset, cfgID_path, (int32_t)0x80000001u}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.anchorview.origin.x */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_anchorview, cfgID_origin, cfgID_x}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x84u), nullptr, 0},
    /* app.#.ansi.anchorview.origin.y */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_anchorview, cfgID_origin, cfgID_y}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x3Cu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.1 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 1}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE001u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.2 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 2}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE002u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.3 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 3}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE003u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.4 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 4}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE004u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.5 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 5}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE005u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.6 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 6}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE006u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.7 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 7}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE007u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.8 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 8}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE008u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.9 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 9}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE009u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.10 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 10}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE00Au), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.11 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 11}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE00Bu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.12 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 12}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE00Cu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.13 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 13}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE00Du), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.14 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 14}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE00Eu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.15 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 15}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE00Fu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.16 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 16}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE010u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.17 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 17}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE011u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.18 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 18}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE012u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.19 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 19}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE013u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.20 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 20}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE014u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.21 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 21}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE015u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.22 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 22}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE016u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.23 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 23}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE017u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.fkeyvalue.24 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_fkeyvalue, 24}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE018u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.screen.fontsize.name */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_screen, cfgID_fontsize, cfgID_name}, 6, nullptr}, CFG_TYPE_UNISTRING, 0, cfgValueWord(nullptr), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.xmitmode.autoanswer */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_xmitmode, cfgID_autoanswer}, 5, nullptr}, CFG_TYPE_UNISTRING, 0, cfgValueWord(nullptr), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.xmitmode.blockmode.eolchars */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_xmitmode, cfgID_blockmode, cfgID_eolchars}, 6, nullptr}, CFG_TYPE_UNISTRING, 0, cfgValueWord(nullptr), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.xmitmode.blockmode.eobchars */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_xmitmode, cfgID_blockmode, cfgID_eobchars}, 6, nullptr}, CFG_TYPE_UNISTRING, 0, cfgValueWord(nullptr), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.softkeys.label.# */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_softkeys, cfgID_label, (int32_t)0x80000001u}, 6, nullptr}, CFG_TYPE_UNISTRING, 0, cfgValueWord(nullptr), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.ansi.xmitmode.devattr */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_ansi, cfgID_xmitmode, cfgID_devattr}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 13, cfgValueWord(d71), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x11u), nullptr, 0},
    /* app.#.vorn.autoid.enabled */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_autoid, cfgID_enabled}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.screen.fontsize.lockh */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_fontsize, cfgID_lockh}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.screen.scroll.origin */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_scroll, cfgID_origin}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.screen.scroll.field */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_scroll, cfgID_field}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.screen.highlight.enabled */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_highlight, cfgID_enabled}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.screen.status.unlock.enabled */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_status, cfgID_unlock, cfgID_enabled}, 7, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.characters.bidi.enabled */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_characters, cfgID_bidi, cfgID_enabled}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.characters.bidi.rtl */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_characters, cfgID_bidi, cfgID_rtl}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.characters.uppercase */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_characters, cfgID_uppercase}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.tests.pagetest */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_tests, cfgID_pagetest}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.features.binaryprint */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_features, cfgID_binaryprint}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.features.queueing */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_features, cfgID_queueing}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.features.lclprocess */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_features, cfgID_lclprocess}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.features.lclprocess.saveonreset */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_features, cfgID_lclprocess, cfgID_saveonreset}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.features.sendmile */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_features, cfgID_sendmile}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.features.nextx */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_features, cfgID_nextx}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.features.kbdlocked */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_features, cfgID_kbdlocked}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.features.remappassthru */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_features, cfgID_remappassthru}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.features.disablebeep */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_features, cfgID_disablebeep}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.serial.out */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_serial, cfgID_out}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.serial.in */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_serial, cfgID_in}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.serial.si.crc */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_serial, cfgID_si, cfgID_crc}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.serial.si.fkeyenable */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_serial, cfgID_si, cfgID_fkeyenable}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.serial.so.crc */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_serial, cfgID_so, cfgID_crc}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.scanner.contnextfield */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_scanner, cfgID_contnextfield}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.scanner.appendenter */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_scanner, cfgID_appendenter}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.scanner.appendf0 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_scanner, cfgID_appendf0}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.scanner.mixedaiag */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_scanner, cfgID_mixedaiag}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.scanner.rejectifalpha */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_scanner, cfgID_rejectifalpha}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.scanner.beamlockout */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_scanner, cfgID_beamlockout}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.fields.fieldorder */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_fields, cfgID_fieldorder}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.fields.entertof0 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_fields, cfgID_entertof0}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.fields.enteronarrow */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_fields, cfgID_enteronarrow}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.fields.video */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_fields, cfgID_video}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.fields.allfieldvideo */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_fields, cfgID_allfieldvideo}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.fields.openfkeyonly */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_fields, cfgID_openfkeyonly}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.fields.ignorebarcodefield */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_fields, cfgID_ignorebarcodefield}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.fields.editmode.enhanced */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_fields, cfgID_editmode, cfgID_enhanced}, 6, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.anchorview.enabled */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_anchorview, cfgID_enabled}, 5, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* app.#.vorn.screen.appparameter */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_appparameter}, 5, nullptr}, CFG_TYPE_INT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), 4, cfgValueWord(0x4Fu), nullptr, 0},
    /* app.#.vorn.autoid.groupnum */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_autoid, cfgID_groupnum}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0x5u), nullptr, 0},
    /* app.#.vorn.termno */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_termno}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xF00u), nullptr, 0},
    /* app.#.vorn.screen.colnum */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colnum}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x50u), 4, cfgValueWord(0x14u), 4, cfgValueWord(0x84u), nullptr, 0},
    /* app.#.vorn.screen.rownum */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_rownum}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x18u), 4, cfgValueWord(0x4u), 4, cfgValueWord(0x3Cu), nullptr, 0},
    /* app.#.vorn.screen.fontsize.rownum */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_fontsize, cfgID_rownum}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xAu), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* app.#.vorn.screen.fontsize.colnum */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_fontsize, cfgID_colnum}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1Au), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* app.#.vorn.screen.fontsize.weight.bold */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_fontsize, cfgID_weight, cfgID_bold}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x2BCu), 4, cfgValueWord(0x64u), 4, cfgValueWord(0x3E8u), nullptr, 0},
    /* app.#.vorn.screen.fontsize.weight.normal */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_fontsize, cfgID_weight, cfgID_normal}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1F4u), 4, cfgValueWord(0x64u), 4, cfgValueWord(0x3E8u), nullptr, 0},
    /* app.#.vorn.screen.pagessaved */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_pagessaved}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x10u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0x10u), nullptr, 0},
    /* app.#.vorn.screen.colour.default.foreground */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colour, cfgID_default, cfgID_foreground}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.colour.default.background */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colour, cfgID_default, cfgID_background}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFFFFFFu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.colour.host.black */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colour, cfgID_host, cfgID_black}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.colour.host.red */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colour, cfgID_host, cfgID_red}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFFu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.colour.host.green */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colour, cfgID_host, cfgID_green}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFF00u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.colour.host.yellow */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colour, cfgID_host, cfgID_yellow}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFFFFu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.colour.host.blue */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colour, cfgID_host, cfgID_blue}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFF0000u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.colour.host.magenta */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colour, cfgID_host, cfgID_magenta}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFF00FFu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.colour.host.cyan */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colour, cfgID_host, cfgID_cyan}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFFFF00u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.colour.host.white */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colour, cfgID_host, cfgID_white}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFFFFFFu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.colour.host.silver */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colour, cfgID_host, cfgID_silver}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xC0C0C0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.colour.host.gray */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colour, cfgID_host, cfgID_gray}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x808080u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.colour.host.olive */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colour, cfgID_host, cfgID_olive}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x8080u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.colour.host.darkblue */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colour, cfgID_host, cfgID_darkblue}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x800000u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.colour.host.darkgreen */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colour, cfgID_host, cfgID_darkgreen}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x8000u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.colour.host.teal */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colour, cfgID_host, cfgID_teal}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x808000u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.colour.host.maroon */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colour, cfgID_host, cfgID_maroon}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x80u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.colour.host.purple */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_colour, cfgID_host, cfgID_purple}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x800080u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.highlight.colour.foreground */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_highlight, cfgID_colour, cfgID_foreground}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.highlight.colour.background */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_highlight, cfgID_colour, cfgID_background}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFFFFu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.status.lockb.colour.foreground */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_status, cfgID_lockb, cfgID_colour, cfgID_foreground}, 8, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.status.lockb.colour.background */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_status, cfgID_lockb, cfgID_colour, cfgID_background}, 8, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFFu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.status.lockh.colour.foreground */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_status, cfgID_lockh, cfgID_colour, cfgID_foreground}, 8, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.status.lockh.colour.background */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_status, cfgID_lockh, cfgID_colour, cfgID_background}, 8, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFFFFu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.status.unlock.colour.foreground */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_status, cfgID_unlock, cfgID_colour, cfgID_foreground}, 8, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.status.unlock.colour.background */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_status, cfgID_unlock, cfgID_colour, cfgID_background}, 8, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFF00u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.status.advisory.fkeyvalue */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_status, cfgID_advisory, cfgID_fkeyvalue}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE000u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.status.advisory.colour.foreground */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_status, cfgID_advisory, cfgID_colour, cfgID_foreground}, 8, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.status.advisory.colour.background */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_status, cfgID_advisory, cfgID_colour, cfgID_background}, 8, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFFFFFFu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.status.heyyou.fkeyvalue */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_status, cfgID_heyyou, cfgID_fkeyvalue}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE000u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.status.heyyou.colour.foreground */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_status, cfgID_heyyou, cfgID_colour, cfgID_foreground}, 8, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFFFFFFu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.status.heyyou.colour.background */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_status, cfgID_heyyou, cfgID_colour, cfgID_background}, 8, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.characters.charset */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_characters, cfgID_charset}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x8u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.characters.charset.path.48 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_characters, cfgID_charset, cfgID_path, 48}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.characters.charset.path.# */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_characters, cfgID_charset, cfgID_path, (int32_t)0x80000001u}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.characters.charset.sbcs.ibm930 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_characters, cfgID_charset, cfgID_sbcs, cfgID_ibm930}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x7Au), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.characters.charset.sbcs.ibm933 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_characters, cfgID_charset, cfgID_sbcs, cfgID_ibm933}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x86u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.characters.charset.sbcs.ibm935 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_characters, cfgID_charset, cfgID_sbcs, cfgID_ibm935}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x84u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.characters.charset.sbcs.ibm937 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_characters, cfgID_charset, cfgID_sbcs, cfgID_ibm937}, 7, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x49u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.characters.vmatchchar */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_characters, cfgID_vmatchchar}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFu), nullptr, 0},
    /* app.#.vorn.characters.hmatchchar */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_characters, cfgID_hmatchchar}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFu), nullptr, 0},
    /* app.#.vorn.characters.fillchar */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_characters, cfgID_fillchar}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x2Eu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFu), nullptr, 0},
    /* app.#.vorn.tests.autorepfn */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_tests, cfgID_autorepfn}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x3Fu), nullptr, 0},
    /* app.#.vorn.tests.autorepto */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_tests, cfgID_autorepto}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFu), nullptr, 0},
    /* app.#.vorn.features.printer */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_features, cfgID_printer}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x5u), nullptr, 0},
    /* app.#.vorn.serial.port */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_serial, cfgID_port}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x5u), nullptr, 0},
    /* app.#.vorn.serial.si.mode */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_serial, cfgID_si, cfgID_mode}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.serial.si.prefix */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_serial, cfgID_si, cfgID_prefix}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xAu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFu), nullptr, 0},
    /* app.#.vorn.serial.si.suffix */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_serial, cfgID_si, cfgID_suffix}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xDu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFu), nullptr, 0},
    /* app.#.vorn.serial.si.fkeyvalue */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_serial, cfgID_si, cfgID_fkeyvalue}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x3Fu), nullptr, 0},
    /* app.#.vorn.screen.video.normal */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_video, cfgID_normal}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.video.bold */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_video, cfgID_bold}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.video.blink */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_video, cfgID_blink}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x40u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.video.reverse */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_video, cfgID_reverse}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x20u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.video.underline */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_video, cfgID_underline}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x80u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.video.outline */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_video, cfgID_outline}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x100u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.fields.entrymode */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_fields, cfgID_entrymode}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.anchorview.origin.x */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_anchorview, cfgID_origin, cfgID_x}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x84u), nullptr, 0},
    /* app.#.vorn.anchorview.origin.y */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_anchorview, cfgID_origin, cfgID_y}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x3Cu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.1 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 1}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE001u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.2 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 2}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE002u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.3 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 3}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE003u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.4 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 4}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE004u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.5 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 5}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE005u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.6 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 6}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE006u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.7 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 7}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE007u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.8 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 8}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE008u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.9 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 9}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE009u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.10 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 10}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE00Au), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.11 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 11}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE00Bu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.12 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 12}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE00Cu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.13 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 13}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE00Du), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.14 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 14}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE00Eu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.15 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 15}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE00Fu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.16 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 16}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE010u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.17 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 17}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE011u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.18 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 18}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE012u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.19 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 19}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE013u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.20 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 20}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE014u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.21 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 21}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE015u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.22 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 22}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE016u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.23 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 23}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE017u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.fkeyvalue.24 */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_fkeyvalue, 24}, 6, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xE018u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.screen.fontsize.name */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_screen, cfgID_fontsize, cfgID_name}, 6, nullptr}, CFG_TYPE_UNISTRING, 0, cfgValueWord(nullptr), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.fields.screentaps.macros */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_fields, cfgID_screentaps, cfgID_macros}, 6, nullptr}, CFG_TYPE_UNISTRING, 0, cfgValueWord(nullptr), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.softkeys.label.# */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_softkeys, cfgID_label, (int32_t)0x80000001u}, 6, nullptr}, CFG_TYPE_UNISTRING, 0, cfgValueWord(nullptr), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.vorn.serial.so.prefix */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_serial, cfgID_so, cfgID_prefix}, 6, nullptr}, CFG_TYPE_ASCIISTRING, 33, cfgValueWord(d72), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x9u), nullptr, 0},
    /* app.#.vorn.serial.so.suffix */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_serial, cfgID_so, cfgID_suffix}, 6, nullptr}, CFG_TYPE_ASCIISTRING, 33, cfgValueWord(d73), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x9u), nullptr, 0},
    /* app.#.vorn.fields.validnumerics */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_vorn, cfgID_fields, cfgID_validnumerics}, 5, nullptr}, CFG_TYPE_ASCIISTRING, 9, cfgValueWord(d74), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* radio.dot11.cellular802 */
    {{{cfgID_radio, cfgID_dot11, cfgID_cellular802}, 3, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* cellular802.autoid */
    {{{cfgID_cellular802, cfgID_autoid}, 2, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* cellular802.radioaddr */
    {{{cfgID_cellular802, cfgID_radioaddr}, 2, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xF00u), nullptr, 0},
    /* cellular802.startrtt */
    {{{cfgID_cellular802, cfgID_startrtt}, 2, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x64u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x3E8u), nullptr, 0},
    /* cellular802.protocoltype */
    {{{cfgID_cellular802, cfgID_protocoltype}, 2, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x999u), 4, cfgValueWord(0x5DDu), 4, cfgValueWord(0xFFFFu), nullptr, 0},
    /* udpzv.autoid */
    {{{cfgID_udpzv, cfgID_autoid}, 2, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* udpzv.radioaddr */
    {{{cfgID_udpzv, cfgID_radioaddr}, 2, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xF00u), nullptr, 0},
    /* udpzv.port */
    {{{cfgID_udpzv, cfgID_port}, 2, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x22B8u), 4, cfgValueWord(0x1389u), 4, cfgValueWord(0xFFFFu), nullptr, 0},
    /* udpzv.startrtt */
    {{{cfgID_udpzv, cfgID_startrtt}, 2, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x3E8u), 4, cfgValueWord(0x1F4u), 4, cfgValueWord(0x1388u), nullptr, 0},
    /* udpzv.addr */
    {{{cfgID_udpzv, cfgID_addr}, 2, nullptr}, CFG_TYPE_IP, 4, cfgValueWord(d75), 1, cfgValueWord(s_emptyText), 1, cfgValueWord(s_emptyText), nullptr, 0},
    /* viewmgr.display.start */
    {{{cfgID_viewmgr, cfgID_display, cfgID_start}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* viewmgr.increment.x */
    {{{cfgID_viewmgr, cfgID_increment, cfgID_x}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0x28u), nullptr, 0},
    /* viewmgr.increment.y */
    {{{cfgID_viewmgr, cfgID_increment, cfgID_y}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xCu), nullptr, 0},
    /* viewmgr.splitscreen.type */
    {{{cfgID_viewmgr, cfgID_splitscreen, cfgID_type}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x7u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* viewmgr.customchar.# */
    {{{cfgID_viewmgr, cfgID_customchar, (int32_t)0x80000001u}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFu), nullptr, 0},
    /* viewmgr.fontsize.0.in */
    {{{cfgID_viewmgr, cfgID_fontsize, 0, cfgID_in}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFu), nullptr, 0},
    /* viewmgr.fontsize.1.in */
    {{{cfgID_viewmgr, cfgID_fontsize, 1, cfgID_in}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFu), nullptr, 0},
    /* viewmgr.fontsize.2.in */
    {{{cfgID_viewmgr, cfgID_fontsize, 2, cfgID_in}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x2u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFu), nullptr, 0},
    /* viewmgr.fontsize.3.in */
    {{{cfgID_viewmgr, cfgID_fontsize, 3, cfgID_in}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x3u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFu), nullptr, 0},
    /* viewmgr.fontsize.4.in */
    {{{cfgID_viewmgr, cfgID_fontsize, 4, cfgID_in}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x4u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFu), nullptr, 0},
    /* viewmgr.fontsize.0.out.rownum */
    {{{cfgID_viewmgr, cfgID_fontsize, 0, cfgID_out, cfgID_rownum}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x11u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontsize.0.out.colnum */
    {{{cfgID_viewmgr, cfgID_fontsize, 0, cfgID_out, cfgID_colnum}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1Eu), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontsize.1.out.rownum */
    {{{cfgID_viewmgr, cfgID_fontsize, 1, cfgID_out, cfgID_rownum}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x16u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontsize.1.out.colnum */
    {{{cfgID_viewmgr, cfgID_fontsize, 1, cfgID_out, cfgID_colnum}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1Eu), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontsize.2.out.rownum */
    {{{cfgID_viewmgr, cfgID_fontsize, 2, cfgID_out, cfgID_rownum}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xDu), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontsize.2.out.colnum */
    {{{cfgID_viewmgr, cfgID_fontsize, 2, cfgID_out, cfgID_colnum}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x14u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontsize.3.out.rownum */
    {{{cfgID_viewmgr, cfgID_fontsize, 3, cfgID_out, cfgID_rownum}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x22u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontsize.3.out.colnum */
    {{{cfgID_viewmgr, cfgID_fontsize, 3, cfgID_out, cfgID_colnum}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x30u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontsize.4.out.rownum */
    {{{cfgID_viewmgr, cfgID_fontsize, 4, cfgID_out, cfgID_rownum}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x9u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontsize.4.out.colnum */
    {{{cfgID_viewmgr, cfgID_fontsize, 4, cfgID_out, cfgID_colnum}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFu), 4, cfgValueWord(0x1u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontsize.integer */
    {{{cfgID_viewmgr, cfgID_fontsize, cfgID_integer}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x5u), 4, cfgValueWord(0x5u), 4, cfgValueWord(0x5u), nullptr, 0},
    /* viewmgr.fontchg.0.rownum */
    {{{cfgID_viewmgr, cfgID_fontchg, 0, cfgID_rownum}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x11u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontchg.0.colnum */
    {{{cfgID_viewmgr, cfgID_fontchg, 0, cfgID_colnum}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1Eu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontchg.1.rownum */
    {{{cfgID_viewmgr, cfgID_fontchg, 1, cfgID_rownum}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x16u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontchg.1.colnum */
    {{{cfgID_viewmgr, cfgID_fontchg, 1, cfgID_colnum}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1Eu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontchg.2.rownum */
    {{{cfgID_viewmgr, cfgID_fontchg, 2, cfgID_rownum}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xDu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontchg.2.colnum */
    {{{cfgID_viewmgr, cfgID_fontchg, 2, cfgID_colnum}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x14u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontchg.3.rownum */
    {{{cfgID_viewmgr, cfgID_fontchg, 3, cfgID_rownum}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x22u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontchg.3.colnum */
    {{{cfgID_viewmgr, cfgID_fontchg, 3, cfgID_colnum}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x30u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontchg.4.rownum */
    {{{cfgID_viewmgr, cfgID_fontchg, 4, cfgID_rownum}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x9u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontchg.4.colnum */
    {{{cfgID_viewmgr, cfgID_fontchg, 4, cfgID_colnum}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xC8u), nullptr, 0},
    /* viewmgr.fontchg.integer */
    {{{cfgID_viewmgr, cfgID_fontchg, cfgID_integer}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x5u), 4, cfgValueWord(0x5u), 4, cfgValueWord(0x5u), nullptr, 0},
    /* viewmgr.display.shift */
    {{{cfgID_viewmgr, cfgID_display, cfgID_shift}, 3, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* viewmgr.display.cursorblock */
    {{{cfgID_viewmgr, cfgID_display, cfgID_cursorblock}, 3, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* viewmgr.panning.screentaps */
    {{{cfgID_viewmgr, cfgID_panning, cfgID_screentaps}, 3, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* viewmgr.splitscreen.viewids */
    {{{cfgID_viewmgr, cfgID_splitscreen, cfgID_viewids}, 3, nullptr}, CFG_TYPE_ASCIISTRING, 9, cfgValueWord(d76), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* system.autostart */
    {{{cfgID_system, cfgID_autostart}, 2, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* system.sound.wavefile.enabled */
    {{{cfgID_system, cfgID_sound, cfgID_wavefile, cfgID_enabled}, 4, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* system.sound.vibrator.enabled */
    {{{cfgID_system, cfgID_sound, cfgID_vibrator, cfgID_enabled}, 4, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* system.windowproperties.titlebar */
    {{{cfgID_system, cfgID_windowproperties, cfgID_titlebar}, 3, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* system.windowproperties.menubar */
    {{{cfgID_system, cfgID_windowproperties, cfgID_menubar}, 3, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* system.windowproperties.keyboard */
    {{{cfgID_system, cfgID_windowproperties, cfgID_keyboard}, 3, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* system.windowproperties.blockmove */
    {{{cfgID_system, cfgID_windowproperties, cfgID_blockmove}, 3, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* system.windowproperties.indicators */
    {{{cfgID_system, cfgID_windowproperties, cfgID_indicators}, 3, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* system.security.user.screenswitch */
    {{{cfgID_system, cfgID_security, cfgID_user, cfgID_screenswitch}, 4, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* system.security.user.fontchg */
    {{{cfgID_system, cfgID_security, cfgID_user, cfgID_fontchg}, 4, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* system.security.user.exit */
    {{{cfgID_system, cfgID_security, cfgID_user, cfgID_exit}, 4, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* system.fileoutput.size */
    {{{cfgID_system, cfgID_fileoutput, cfgID_size}, 3, nullptr}, CFG_TYPE_INT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x1u), 4, cfgValueWord(0x2800u), nullptr, 0},
    /* system.sound.audiomethod */
    {{{cfgID_system, cfgID_sound, cfgID_audiomethod}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x3u), nullptr, 0},
    /* system.sound.beeper.beeptone */
    {{{cfgID_system, cfgID_sound, cfgID_beeper, cfgID_beeptone}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xBB8u), 4, cfgValueWord(0x320u), 4, cfgValueWord(0xDACu), nullptr, 0},
    /* system.sound.beeper.beeptime */
    {{{cfgID_system, cfgID_sound, cfgID_beeper, cfgID_beeptime}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFAu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x7D0u), nullptr, 0},
    /* system.sound.beeper.errortone */
    {{{cfgID_system, cfgID_sound, cfgID_beeper, cfgID_errortone}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x3E8u), 4, cfgValueWord(0x320u), 4, cfgValueWord(0xDACu), nullptr, 0},
    /* system.sound.beeper.errortime */
    {{{cfgID_system, cfgID_sound, cfgID_beeper, cfgID_errortime}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x3E8u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x7D0u), nullptr, 0},
    /* system.sound.beeper.scantone1 */
    {{{cfgID_system, cfgID_sound, cfgID_beeper, cfgID_scantone1}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x5DCu), 4, cfgValueWord(0x320u), 4, cfgValueWord(0xDACu), nullptr, 0},
    /* system.sound.beeper.scantime1 */
    {{{cfgID_system, cfgID_sound, cfgID_beeper, cfgID_scantime1}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x64u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x7D0u), nullptr, 0},
    /* system.sound.beeper.scantone2 */
    {{{cfgID_system, cfgID_sound, cfgID_beeper, cfgID_scantone2}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x7D0u), 4, cfgValueWord(0x320u), 4, cfgValueWord(0xDACu), nullptr, 0},
    /* system.sound.beeper.scantime2 */
    {{{cfgID_system, cfgID_sound, cfgID_beeper, cfgID_scantime2}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x64u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x7D0u), nullptr, 0},
    /* system.sound.beeper.scantone3 */
    {{{cfgID_system, cfgID_sound, cfgID_beeper, cfgID_scantone3}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x9C4u), 4, cfgValueWord(0x320u), 4, cfgValueWord(0xDACu), nullptr, 0},
    /* system.sound.beeper.scantime3 */
    {{{cfgID_system, cfgID_sound, cfgID_beeper, cfgID_scantime3}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x64u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x7D0u), nullptr, 0},
    /* system.sound.vibrator.normalontime */
    {{{cfgID_system, cfgID_sound, cfgID_vibrator, cfgID_normalontime}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0xFAu), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1388u), nullptr, 0},
    /* system.sound.vibrator.normalofftime */
    {{{cfgID_system, cfgID_sound, cfgID_vibrator, cfgID_normalofftime}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x64u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x3E8u), nullptr, 0},
    /* system.sound.vibrator.normalnumpulses */
    {{{cfgID_system, cfgID_sound, cfgID_vibrator, cfgID_normalnumpulses}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xAu), nullptr, 0},
    /* system.sound.vibrator.errorontime */
    {{{cfgID_system, cfgID_sound, cfgID_vibrator, cfgID_errorontime}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1F4u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1388u), nullptr, 0},
    /* system.sound.vibrator.errorofftime */
    {{{cfgID_system, cfgID_sound, cfgID_vibrator, cfgID_errorofftime}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x64u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x3E8u), nullptr, 0},
    /* system.sound.vibrator.errornumpulses */
    {{{cfgID_system, cfgID_sound, cfgID_vibrator, cfgID_errornumpulses}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x2u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xAu), nullptr, 0},
    /* system.sound.vibrator.scannerontime */
    {{{cfgID_system, cfgID_sound, cfgID_vibrator, cfgID_scannerontime}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x96u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1388u), nullptr, 0},
    /* system.sound.vibrator.scannerofftime */
    {{{cfgID_system, cfgID_sound, cfgID_vibrator, cfgID_scannerofftime}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x64u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x3E8u), nullptr, 0},
    /* system.sound.vibrator.scannernumpulses */
    {{{cfgID_system, cfgID_sound, cfgID_vibrator, cfgID_scannernumpulses}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x3u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xAu), nullptr, 0},
    /* system.windowproperties.display.mode */
    {{{cfgID_system, cfgID_windowproperties, cfgID_display, cfgID_mode}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* system.windowproperties.softkeys.rownum.1 */
    {{{cfgID_system, cfgID_windowproperties, cfgID_softkeys, cfgID_rownum, 1}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xCu), nullptr, 0},
    /* system.windowproperties.softkeys.rownum.2 */
    {{{cfgID_system, cfgID_windowproperties, cfgID_softkeys, cfgID_rownum, 2}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xCu), nullptr, 0},
    /* system.windowproperties.softkeys.size */
    {{{cfgID_system, cfgID_windowproperties, cfgID_softkeys, cfgID_size}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x14u), 4, cfgValueWord(0xFu), 4, cfgValueWord(0x3Cu), nullptr, 0},
    /* system.security.default */
    {{{cfgID_system, cfgID_security, cfgID_default}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x23u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x23u), nullptr, 0},
    /* system.security.current */
    {{{cfgID_system, cfgID_security, cfgID_current}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x64u), nullptr, 0},
    /* system.voice.session */
    {{{cfgID_system, cfgID_voice, cfgID_session}, 3, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x8u), nullptr, 0},
    /* system.keyboard.macros.# */
    {{{cfgID_system, cfgID_keyboard, cfgID_macros, (int32_t)0x80000001u}, 4, nullptr}, CFG_TYPE_UNISTRING, 0, cfgValueWord(nullptr), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* system.voice.path */
    {{{cfgID_system, cfgID_voice, cfgID_path}, 3, nullptr}, CFG_TYPE_UNISTRING, 0, cfgValueWord(nullptr), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* system.sound.wavefile.normal */
    {{{cfgID_system, cfgID_sound, cfgID_wavefile, cfgID_normal}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 21, cfgValueWord(d77), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* system.sound.wavefile.error */
    {{{cfgID_system, cfgID_sound, cfgID_wavefile, cfgID_error}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 21, cfgValueWord(d78), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* system.sound.wavefile.keyclick */
    {{{cfgID_system, cfgID_sound, cfgID_wavefile, cfgID_keyclick}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 21, cfgValueWord(d79), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* system.sound.wavefile.scanaccept */
    {{{cfgID_system, cfgID_sound, cfgID_wavefile, cfgID_scanaccept}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 21, cfgValueWord(d80), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* system.sound.wavefile.scanreject */
    {{{cfgID_system, cfgID_sound, cfgID_wavefile, cfgID_scanreject}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 21, cfgValueWord(d81), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* system.sound.wavefile.lowbattery */
    {{{cfgID_system, cfgID_sound, cfgID_wavefile, cfgID_lowbattery}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 21, cfgValueWord(d82), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* system.scanner.override.name */
    {{{cfgID_system, cfgID_scanner, cfgID_override, cfgID_name}, 4, nullptr}, CFG_TYPE_ASCIISTRING, 6, cfgValueWord(d83), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* system.fileoutput.path */
    {{{cfgID_system, cfgID_fileoutput, cfgID_path}, 3, nullptr}, CFG_TYPE_ASCIISTRING, 7, cfgValueWord(d84), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* protocols.tcpip.dns.usenameserver */
    {{{cfgID_protocols, cfgID_tcpip, cfgID_dns, cfgID_usenameserver}, 4, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* protocols.tcpip.localonly */
    {{{cfgID_protocols, cfgID_tcpip, cfgID_localonly}, 3, nullptr}, CFG_TYPE_BOOL, 4, cfgValueWord(0x0u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0x1u), nullptr, 0},
    /* protocols.tcpip.hosttable.timeout.length */
    {{{cfgID_protocols, cfgID_tcpip, cfgID_hosttable, cfgID_timeout, cfgID_length}, 5, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x258u), 4, cfgValueWord(0x1Eu), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* protocols.tcpip.hosttable.timeout.type */
    {{{cfgID_protocols, cfgID_tcpip, cfgID_hosttable, cfgID_timeout, cfgID_type}, 5, nullptr}, CFG_TYPE_ENUM, 15, cfgValueWord(d85), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), l4, 3},
    /* app.#.host.?23? */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, (int32_t)0x80000017u}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x1u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
    /* app.#.host.?24? */
    {{{cfgID_app, (int32_t)0x80000001u, cfgID_host, (int32_t)0x80000018u}, 4, nullptr}, CFG_TYPE_JX_UINT, 4, cfgValueWord(0x80u), 4, cfgValueWord(0x0u), 4, cfgValueWord(0xFFFFFFFFu), nullptr, 0},
};

// Calculated from the array, so adding or removing an entry needs no second change. It has to be
// defined in the same file as the table: the header declares the array without a length, so sizeof
// cannot be applied to it elsewhere. The index and the full scan both use it as their end.
const int cfg_propertyCount = sizeof(cfg_properties) / sizeof(cfg_properties[0]);
