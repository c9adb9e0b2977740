/*
 * Keeps an owned, terminated copy of a text in a heap buffer. The constructors allocate through
 * Assign, while assignment reuses its buffer when the new text fits. A failed allocation throws
 * nothing: a new object then reads as empty, and an assignment keeps the old text.
 */
#include "foundation/util/SimpleString.h"

#include <cstring>
#include <new>

namespace {
const uint32_t kSpare = 10;
}

SimpleString::SimpleString() : m_data(nullptr), m_length(0), m_capacity(0)
{
    Assign("", 0);
}

SimpleString::SimpleString(const char* text) : m_data(nullptr), m_length(0), m_capacity(0)
{
    if (!text)
        text = "";
    Assign(text, static_cast<uint32_t>(std::strlen(text)));
}

SimpleString::SimpleString(const SimpleString& other) : m_data(nullptr), m_length(0), m_capacity(0)
{
    Assign(other.Text(), other.m_length);
}

SimpleString::~SimpleString()
{
    delete[] m_data;
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
}

void SimpleString::Assign(const char* text, uint32_t length)
{
    // The old pointer is overwritten without being freed, so this suits only constructors, where
    // it is still null. The terminator takes one of the spare bytes.
    m_data = new (std::nothrow) char[length + kSpare];
    if (!m_data)
        return;
    std::memcpy(m_data, text, length);
    m_data[length] = '\0';
    m_length = length;
    m_capacity = length + kSpare;
}

SimpleString& SimpleString::operator=(const SimpleString& other)
{
    if (&other == this)
        return *this;
    // Equality does not fit either, because the terminator needs a byte: capacity 11 holds at most
    // 10 characters.
    if (!m_data || other.m_length >= m_capacity) {
        char* data = new (std::nothrow) char[other.m_length + kSpare];
        if (!data)
            return *this;  // keep the old text rather than write past its buffer
        delete[] m_data;
        m_data = data;
        m_capacity = other.m_length + kSpare;
    }
    std::memcpy(m_data, other.Text(), other.m_length);
    m_data[other.m_length] = '\0';
    m_length = other.m_length;
    return *this;
}

int SimpleString_EqualsText(const SimpleString& string, const char* text)
{
    return text && std::strcmp(string.Text(), text) == 0 ? 1 : 0;
}

int Text_EqualsSimpleString(const char* text, const SimpleString& string)
{
    return SimpleString_EqualsText(string, text);
}
