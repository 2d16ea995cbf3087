#pragma once
// The main window's controls that the command rows read or empty and the reply decoder fills, named as
// in the window. One list for both, so that the window maps each name to its widget once.

enum class WindowControl {
    None,
    Slaveaddr,
    CHn,
    bt,
    OverTimer,
    usart_stop,
    BitLength,
    usart_PS,
    work_mode,
    tadjust,
    TC,
    Module_T,
    random_ID,
    protocol,
    SNEDTIME,
    autosenden,
};
