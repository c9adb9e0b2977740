// Small services every layer of the SSH client stands on: logging, checked allocation, bounded text
// copies, name-list matching, the protocol-1 CRC and attack detector, and the shared random generator.
// None of them ends the process: a failure is logged and answered with an empty or zero result.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Log sink of the client: module 5 of the radio manager's debug output. Until an owner installs one,
// lines go nowhere. The sink receives the level (0 errors, 1 progress, 2 and 3 detail) and a finished line.
typedef void (*SshLogSink)(int level, const char* line);
void ssh_log_set_sink(SshLogSink sink);
void ssh_logv(int level, const char* fmt, va_list ap);
void ssh_log0(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void ssh_log1(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void ssh_log2(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void ssh_log3(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

void* xmalloc(size_t size);
void* xrealloc(void* ptr, size_t size);
void xfree(void* ptr);
char* xstrdup(const char* text);

// Copy / append at most size - 1 characters in all, always terminated; the length of the text tried.
size_t ssh_strlcpy(char* dst, const char* src, size_t size);
size_t ssh_strlcat(char* dst, const char* src, size_t size);
// Cuts *cursor at the first of the delimiters and advances it behind; none when *cursor is none.
char* ssh_strsep(char** cursor, const char* delims);

// '*' any run, '?' any one character; exact in case.
bool match_pattern(const char* text, const char* pattern);
// 1 when a pattern of the comma-separated list matches, -1 when a negated ("!") one does, 0 otherwise.
int match_pattern_list(const char* text, const char* list, unsigned len, int foldcase);

// Reads a constant table: safe from any thread.
uint32_t ssh_crc32(const unsigned char* data, unsigned len);

// The attack detector's hash table, kept between packets and only grown: one per engine, so engines on
// different threads never share it.
class SshAttackDetector {
public:
    SshAttackDetector() = default;
    ~SshAttackDetector();
    SshAttackDetector(const SshAttackDetector&) = delete;
    SshAttackDetector& operator=(const SshAttackDetector&) = delete;

private:
    friend int detect_attack(SshAttackDetector*, const unsigned char*, uint32_t, const unsigned char*);
    uint16_t* m_table = nullptr;
    uint32_t m_size = 4096;
};
// Protocol 1: 1 when the blocks show the CRC-compensation attack (or the length is bad).
int detect_attack(SshAttackDetector* detector, const unsigned char* buf, uint32_t len, const unsigned char* iv);

// The process-wide generator: RC4 keyed from the crypto library's random source, shared by every engine
// under its own lock.
void arc4random_stir();
uint32_t arc4random();
// False once the generator could not be keyed: nothing may then be built from its output.
bool arc4random_ok();
// Fill len bytes from random words, lowest byte first.
void arc4random_bytes(unsigned char* out, size_t len);
