#pragma once
// The program's start: the splash window first, the main window when the splash calls for it.
// The namespace Module1 covers two things, as the design's module of that name does: this start-up, and
// the frame codec in protocol/framecodec.h. Both keep the name so that the design's routines are found
// under it.

#include <functional>

class QWidget;

namespace Module1 {

// True from start-up until the main window is shown. Decides whether the splash window's timer
// runs when the splash window becomes the active window again.
extern bool SplashTimerOn;

// What the program sets up before its first window, from its arguments and environment: its names
// (they place its settings file), the language of its windows and of Qt's own texts, and the Song face.
// The start-up benchmark calls it too, so that it times the program's own start.
void PrepareApplication();

// Shows the splash window (not modal, no owner) and returns. The program runs on while one of its
// windows is open and ends when none is left.
void Main();

// Creates and shows the main window; it closes and is deleted independently of the splash window.
void ShowMainWindow();

// Makes the main window (default: the main window on this platform's serial ports). Tests give
// one on a fake serial library.
using MainWindowFactory = std::function<QWidget*()>;
void SetMainWindowFactory(MainWindowFactory factory);

} // namespace Module1
