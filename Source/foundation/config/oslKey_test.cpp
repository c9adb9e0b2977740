/*
 * Checks typed access to settings against the real store: defaults, writes, ranges, texts,
 * addresses and invalid keys. The tests place branches on known paths, attach keys to them and
 * compare results with the properties table. The expected defaults hold because the fixture
 * empties the cache and the stored tree before each test.
 */
#include "foundation/config/oslKey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "foundation/config/cfgTestSupport.h"
#include "foundation/config/oslRepository.h"
#include "foundation/util/ByteBuffer.h"
#include "foundation/util/IpAddress.h"

namespace {

class OslKey : public cfgtest::CleanStore {};

TEST_F(OslKey, ReadsDefaultsAndWritesThroughTheBranch)
{
    oslStatus st;
    oslBranch host(&st);
    ASSERT_EQ(host.SetRoot(cfgID_app, 1, cfgID_host, CFG_NO_COMPONENT), OSL_OK);
    oslKey port(&st, &host, cfgID_port);
    ASSERT_EQ(st, OSL_OK);
    uint32_t v = 0;
    ASSERT_EQ(port.GetValue(&v), OSL_OK);
    EXPECT_EQ(v, 9999u);
    EXPECT_EQ(port.SetID(CFG_NO_COMPONENT), OSL_BAD_PARAMETER);
    // The literal 23u selects the unsigned overload, whose kinds are 3 to 5, so kind 2 is refused
    // before the store is asked; the next line is the mirror case.
    EXPECT_EQ(port.SetValue(23u, 2), OSL_BAD_DATA_TYPE);
    EXPECT_EQ(port.SetValue(int32_t(23), 5), OSL_BAD_DATA_TYPE);
    // Type and kind match here, so the refusal comes from the lower bound of the setting.
    EXPECT_EQ(port.SetValue(uint32_t(0), 5), OSL_BAD_DATA); // below 1
    ASSERT_EQ(port.SetValue(23u, 5), OSL_OK);
    ASSERT_EQ(port.GetValue(&v), OSL_OK);
    EXPECT_EQ(v, 23u);
    int32_t iv;
    // The key is still valid and holds 23, but an unsigned setting cannot be read as a signed one.
    EXPECT_EQ(port.GetValue(&iv), OSL_BAD_DATA_TYPE);

    uint32_t def = 0, lo = 0, hi = 0;
    ASSERT_EQ(port.GetDefault(&def), OSL_OK);
    EXPECT_EQ(def, 9999u);
    ASSERT_EQ(port.GetRange(&lo, &hi), OSL_OK);
    EXPECT_EQ(lo, 1u);
    EXPECT_EQ(hi, 65535u);
    int32_t ilo, ihi;
    EXPECT_EQ(port.GetRange(&ilo, &ihi), OSL_BAD_DATA_TYPE);
    // After the reset a read gives the default 9999 again instead of the written 23.
    ASSERT_EQ(port.Reset(), OSL_OK);
    ASSERT_EQ(port.GetValue(&v), OSL_OK);
    EXPECT_EQ(v, 9999u);

    // Reading other leaves through the id forms.
    char text[32];
    uint32_t size = sizeof text;
    ASSERT_EQ(port.GetValue(cfgID_hostprompt, text, &size), OSL_OK);
    EXPECT_STREQ(text, "Host Address: ");
    bool enabled = false;
    ASSERT_EQ(port.GetValue(cfgID_enabled, &enabled), OSL_OK);
    EXPECT_TRUE(enabled);
    // The id form above left the leaf on cfgID_enabled, so this writes that setting and not the
    // port.
    ASSERT_EQ(port.SetValue(false), OSL_OK);
    ASSERT_EQ(port.GetValue(&enabled), OSL_OK);
    EXPECT_FALSE(enabled);
    // The default comes from the properties table, so it stays true although the current value is
    // now false.
    ASSERT_EQ(port.GetDefault(&enabled), OSL_OK);
    EXPECT_TRUE(enabled);
}

TEST_F(OslKey, TextsAndUniStrings)
{
    oslStatus st;
    oslBranch host(&st);
    host.SetRoot(cfgID_app, 2, cfgID_host, CFG_NO_COMPONENT);
    oslKey addr(&st, &host, cfgID_addr);
    ASSERT_EQ(addr.SetValue("127.0.0.1"), OSL_OK);
    char* alloc = nullptr;
    uint32_t zero = 0;
    // A null pointer with size 0 makes the store allocate the text, which is then released with
    // std::free.
    ASSERT_EQ(addr.GetValue(&alloc, &zero), OSL_OK);
    EXPECT_STREQ(alloc, "127.0.0.1");
    std::free(alloc);
    char small[5];
    uint32_t size = sizeof small;
    // The address needs 10 bytes with its terminator and the buffer has 5.
    EXPECT_EQ(addr.GetValue(small, &size), OSL_OUT_OF_SPACE);

    char def[8];
    ASSERT_EQ(addr.GetDefault(def, sizeof def), OSL_OK);
    EXPECT_STREQ(def, "");
    oslKey name(&st, &host, cfgID_connecting);
    EXPECT_EQ(name.GetDefault(def, sizeof def), OSL_OUT_OF_SPACE); // "Connecting..." needs 14
    char big[20];
    ASSERT_EQ(name.GetDefault(big, sizeof big), OSL_OK);
    EXPECT_STREQ(big, "Connecting...");

    oslBranch vorn(&st);
    vorn.SetPathString("app.2.vorn.softkeys.label");
    // A leaf can be a plain number as well as a keyword id; this one names label 4.
    oslKey label(&st, &vorn, 4);
    ASSERT_EQ(st, OSL_OK);
    ByteBuffer* in = ByteBuffer_New(&ByteBuffer_Utf16Policy, 0);
    ByteBuffer_InsertWideChar(in, 0, 'F');
    ByteBuffer_InsertWideChar(in, 1, '4');
    // Two wide characters are stored, so the length read back below is 4 bytes. A pointer also
    // converts to bool, and the cast names the buffer overload outright.
    ASSERT_EQ(label.SetValue(static_cast<const ByteBuffer*>(in)), OSL_OK);
    ByteBuffer* out = nullptr;
    ASSERT_EQ(label.GetValue(&out), OSL_OK);
    EXPECT_EQ(ByteBuffer_Length(out), 4u);
    ByteBuffer_Free(out);
    out = nullptr;
    ASSERT_EQ(label.GetDefault(&out), OSL_OK);
    // An empty default still returns a buffer of its own, so it has to be freed like any other.
    EXPECT_EQ(ByteBuffer_Length(out), 0u);
    ByteBuffer_Free(out);
    ByteBuffer_Free(in);
}

TEST_F(OslKey, IpAddressesAreHostOrder)
{
    oslStatus st;
    oslBranch udp(&st);
    udp.SetRoot(cfgID_udpzv, CFG_NO_COMPONENT);
    oslKey addr(&st, &udp, cfgID_addr);
    IpAddress ip;
    ASSERT_EQ(addr.GetValue(&ip), OSL_OK);
    EXPECT_STREQ(ip.Text(), "239.255.10.10");
    // 239 is 0xEF, 255 is 0xFF and 10 is 0x0A, with the first part of the address in the highest
    // byte.
    EXPECT_EQ(ip.Value(), 0xEFFF0A0Au);
}

TEST_F(OslKey, InvalidKeysAnswerNotFound)
{
    oslStatus st;
    oslBranch app(&st);
    app.SetRoot(cfgID_app, 1, CFG_NO_COMPONENT);
    // The branch app.1 is a valid path and the keyword exists, but together they name no setting;
    // reads, writes and resets all answer alike.
    oslKey bold(&st, &app, cfgID_bold);
    EXPECT_EQ(st, OSL_NOT_FOUND);
    uint32_t v;
    EXPECT_EQ(bold.GetValue(&v), OSL_NOT_FOUND);
    EXPECT_EQ(bold.SetValue(1u, 5), OSL_NOT_FOUND);
    EXPECT_EQ(bold.Reset(), OSL_NOT_FOUND);

    oslKey none(&st);
    EXPECT_EQ(st, OSL_NOT_FOUND);
    EXPECT_EQ(none.GetValue(&v), OSL_NOT_FOUND);
    oslBranch* b = nullptr;
    EXPECT_EQ(none.GetBranch(nullptr), OSL_BAD_PARAMETER);
    // A key without a branch reports success and hands out null; only a missing output pointer is
    // an error.
    EXPECT_EQ(none.GetBranch(&b), OSL_OK);
    EXPECT_EQ(b, nullptr);

    // A branch of ten ids leaves no room for the leaf.
    oslBranch ten(&st);
    ten.SetRoot(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, CFG_NO_COMPONENT);
    oslKey full(&st, &ten, cfgID_port);
    EXPECT_EQ(st, OSL_NOT_FOUND);
}

TEST_F(OslKey, PathFromDottedText)
{
    oslStatus st;
    oslBranch b(&st);
    // This root must vanish below: if SetPathString kept it, the count would be 3 and the first id
    // app.
    b.SetRoot(cfgID_app, CFG_NO_COMPONENT);
    oslKey k(&st, &b);
    EXPECT_EQ(st, OSL_NOT_FOUND); // no leaf yet
    ASSERT_EQ(k.SetPathString("system.security.current"), OSL_OK);
    EXPECT_EQ(b.GetCount(), 2);
    EXPECT_EQ(b.GetID(0), cfgID_system);
    EXPECT_EQ(b.GetID(1), cfgID_security);
    int32_t leaf = 0;
    EXPECT_EQ(k.GetID(&leaf), OSL_OK);
    EXPECT_EQ(leaf, cfgID_current);
    EXPECT_EQ(k.SetPathString(""), OSL_NOT_FOUND);
    // The empty text was refused before the branch or leaf was touched, so the key still names
    // system.security.current.
    EXPECT_EQ(k.GetID(&leaf), OSL_OK); // unchanged
    EXPECT_EQ(k.SetPathString("system.nosuchword.current"), OSL_NOT_FOUND);
}

} // namespace
