#pragma once
// Monitor layouts for tests: a test that needs several monitors runs itself
// again in a child process whose offscreen platform has that layout.
//
//   TEST(Suite, Name) {
//       if (!qvtest::InScreens(qvtest::Screens::Two)) return;  // parent: ran the child
//       ... checks, now with two monitors ...
//   }
#include "tests/common/testenv.h"

#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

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

// One monitor of a changed layout, named as in the layouts above ("Primary",
// "Second", "Third").
struct Monitor {
    QString name;
    QRect rect;
};

// Changes the monitors of the running offscreen platform as a user plugs,
// unplugs, moves or re-modes them: names left out are unplugged, new names
// plugged in, known ones take their new place and size. The window system's
// notifications, and what they set off, have run when it returns.
void SetMonitors(const QList<Monitor>& monitors);

// A real X server with the dummy video driver, for the checks that need a
// window system's own monitor handling. True in the child that runs on it
// (DISPLAY set, the xcb platform, one monitor "DUMMY0" of 1024 x 768 at the
// origin on a root window of 2304 x 1024). In the parent it starts the server,
// runs the current test in the child and returns false; `skip` then holds why
// no server could run here (empty when the child ran).
bool InDummyXServer(QString* skip);

// Starts the X server `program` with `args` on a display number of its own
// and returns that number once the server takes connections (-1 when none
// started; `failure` then holds the server's last words). Its messages go to
// `messages`, a file in the caller's temporary folder. The server makes no
// file for its display: no lock file and no socket in /tmp, only the
// abstract socket, which goes with the server however it ends. A number
// another server holds makes it fail at once: the next is tried.
int StartXServer(QProcess& server, const QString& program, const QStringList& args, const QString& messages,
                 QString* failure);

// Runs xrandr on the child's server; false (with its output) when it failed.
bool Xrandr(const QStringList& args, QString* output = nullptr);

} // namespace qvtest
