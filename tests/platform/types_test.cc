#include "platform/types.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace velmora {
namespace {

// The sets' order is std::less's, whatever the lengths and unit values: a
// unit whose high byte differs and one whose low byte does, the difference
// before, inside and after a run of four units, and proper prefixes.
TEST(CodeUnitOrderTest, IsTheOrderOfStdLess) {
  const char16_t units[] = {u'a', u'b', u'\x00FF', u'\xFF00', u'\xD83D', 0};
  std::mt19937 random(4);
  auto text = [&] {
    WideString t = random() % 2 ? u"/usr/lib/x86_64" : u"";
    const int count = static_cast<int>(random() % 10);
    for (int i = 0; i < count; ++i) t += units[random() % std::size(units)];
    return t;
  };
  const CodeUnitOrder order;
  const std::less<WideString> less;
  for (int round = 0; round < 20000; ++round) {
    const WideString a = text();
    WideString b =
        random() % 4 ? text() : a.substr(0, random() % (a.size() + 1));
    SCOPED_TRACE(round);
    EXPECT_EQ(order(a, b), less(a, b));
    EXPECT_EQ(order(b, a), less(b, a));
  }
  EXPECT_TRUE(order(u"abcd\x00FF", u"abcd\xFF00"));
  EXPECT_FALSE(order(u"abcd", u"abcd"));
  EXPECT_TRUE(order(u"abcd", u"abcde"));
}

}  // namespace
}  // namespace velmora
