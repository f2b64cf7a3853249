#pragma once
// Monitor layouts for tests: a test that needs several monitors runs itself
// again in a child process whose offscreen platform has that layout.
//
//   TEST(Suite, Name) {
//       if (!qvtest::InScreens(qvtest::Screens::Two)) return;  // parent: ran the child
//       ... checks, now with two monitors ...
//   }
#include "tests/common/testenv.h"

#include <QRect>
#include <QString>

namespace qvtest {

enum class Screens { One, Two, Three };

// The layouts: primary 1024 x 768 at the origin, the second 800 x 600 to its
// right, the third 640 x 480 beyond that.
inline const QRect kPrimaryScreen(0, 0, 1024, 768);
inline const QRect kSecondScreen(1024, 0, 800, 600);
inline const QRect kThirdScreen(1824, 0, 640, 480);

// True in the child with that layout: the caller goes on with its checks. In
// the parent it runs the current test in the child, reports the child's
// failures as its own and returns false.
bool InScreens(Screens layout);

} // namespace qvtest
