#pragma once
// The widget behind each name of WindowControl: the one table that ties the command rows and the reply
// decoder to the form.

#include <protocol/windowcontrol.h>

class QWidget;
namespace Ui {
class frmMain;
}

// The control's widget on the form; nullptr for WindowControl::None.
QWidget* ControlWidget(Ui::frmMain& ui, WindowControl control);
