// Small owned 8-bit text. The capacity is the length plus 10 when made from a text, 10 when empty.
#pragma once

#include <cstdint>

class SimpleString {
public:
    SimpleString();
    explicit SimpleString(const char* text);  // null counts as empty
    SimpleString(const SimpleString& other);
    ~SimpleString();

    SimpleString& operator=(const SimpleString& other);

    const char* Text() const { return m_data ? m_data : ""; }
    uint32_t Length() const { return m_length; }
    uint32_t Capacity() const { return m_capacity; }

private:
    void Assign(const char* text, uint32_t length);

    char* m_data;         // owned, terminated; null only when memory ran out
    uint32_t m_length;    // characters
    uint32_t m_capacity;  // bytes allocated
};

// 1 when the two texts are byte for byte equal, else 0 (a null text equals nothing).
int SimpleString_EqualsText(const SimpleString& string, const char* text);
int Text_EqualsSimpleString(const char* text, const SimpleString& string);
