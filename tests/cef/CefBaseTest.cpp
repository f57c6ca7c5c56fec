/*
 * Checks the reference-counting pointer and the string class by their visible effects. Ownership
 * is followed through a counter that the destructor of a test object raises, so a leak would leave
 * it at 0; strings are compared after conversion between UTF-8, wide and UTF-16 text.
 */
#include "include/cef_base.h"
#include "include/cef_string.h"

#include <gtest/gtest.h>

namespace {

class Counted : public CefBaseRefCounted
{
public:
    explicit Counted(int *destroyed) : m_destroyed(destroyed) {}
    ~Counted() override { ++*m_destroyed; }

private:
    int *m_destroyed;
    IMPLEMENT_REFCOUNTING(Counted);
};

} // namespace

TEST(CefRefPtr, LastReferenceDeletesOnce)
{
    int destroyed = 0;
    {
        CefRefPtr<Counted> a = new Counted(&destroyed);
        EXPECT_TRUE(a->HasOneRef());
        CefRefPtr<Counted> b = a;
        EXPECT_FALSE(a->HasOneRef());
        CefRefPtr<CefBaseRefCounted> base = b;
        base = a; // derived-to-base assignment
        CefRefPtr<CefBaseRefCounted> copied(a);
        copied = nullptr;
        CefRefPtr<Counted> moved = std::move(b);
        EXPECT_FALSE(b);
        a = nullptr;
        base = nullptr;
        // Only moved still holds the object here: the move emptied b, and a and base were cleared.
        EXPECT_EQ(destroyed, 0);
        EXPECT_TRUE(moved->HasOneRef());
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(CefString, ConvertsBetweenUtf8WideAndUtf16)
{
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87 ok";
    const CefString s(utf8);
    // The length counts UTF-16 units: two Chinese characters, a space and "ok" give 5, though the
    // UTF-8 text has 9 bytes.
    EXPECT_EQ(s.length(), 5u);
    EXPECT_EQ(s.ToString(), utf8);
    EXPECT_EQ(s.ToWString(), std::wstring(L"\u4E2D\u6587 ok"));
    EXPECT_EQ(CefString(L"\u4E2D\u6587 ok"), s);
    EXPECT_TRUE(CefString().empty());
    EXPECT_FALSE(s.empty());
    std::string implicit = s;
    EXPECT_EQ(implicit, utf8);
}
