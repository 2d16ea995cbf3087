/*
 * Looks a control up by linear search in a table of name and widget pairs taken from the form
 * passed in.
 */
#include <mainwindow/controlwidgets.h>

#include "ui_frmmain.h"

#include <algorithm>
#include <utility>

QWidget* ControlWidget(Ui::frmMain& ui, WindowControl control)
{
    using C = WindowControl;
    // Built anew at each call: the pointers belong to this ui, and a static table would keep those
    // of the first form.
    const std::pair<C, QWidget*> widgets[] = {
        {C::Slaveaddr, ui.Slaveaddr}, {C::CHn, ui.CHn},           {C::bt, ui.bt},
        {C::OverTimer, ui.OverTimer}, {C::usart_stop, ui.usart_stop}, {C::BitLength, ui.BitLength},
        {C::usart_PS, ui.usart_PS},   {C::work_mode, ui.work_mode}, {C::tadjust, ui.tadjust},
        {C::TC, ui.TC},               {C::Module_T, ui.Module_T},   {C::random_ID, ui.random_ID},
        {C::protocol, ui.protocol},   {C::SNEDTIME, ui.SNEDTIME},   {C::autosenden, ui.autosenden},
    };
    const auto found = std::find_if(std::begin(widgets), std::end(widgets), [control](const auto& entry) { return entry.first == control; });
    return found == std::end(widgets) ? nullptr : found->second;
}
