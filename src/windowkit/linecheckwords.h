#pragma once
// The windows' words and marks for the line check (the core's typed findings and figures), in the
// operator's language: one home, so that the whole-switch window's cells, its line-timing dialog and the
// site window's rows say a finding alike. A finding is said with its figures: "有数据溢出时间 4 字节 =
// 0.382 ms, 短于 t1.5 0.75 ms: ...".

#include <protocol/linecheck.h>

#include <QCoreApplication>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class LineWords
{
    Q_DECLARE_TR_FUNCTIONS(LineWords)

public:
    // A time in ms, to the µs (below 0.1 ms to a tenth of one): "0.382 ms", "0.75 ms", "0.0955 ms".
    static QString Ms(double ms);
    // A character's bits: "11", "10.5".
    static QString Bits(double bits);
    // "错误", "警告", "提示".
    static QString Level(LineCheck::Level level);
    // What the finding is about: "主口2 有数据溢出时间", or a master's budget: "主口3".
    static QString Subject(const LineCheck::Finding& finding);
    // Why, with the figures, without the subject: "4 字节 = 0.382 ms, 短于 t1.5 0.75 ms: ...".
    static QString Reason(const LineCheck::Finding& finding);
    // In a cell's tool tip (the cell names the port): "警告: 有数据溢出时间 4 字节 = ...".
    static QString InCell(const LineCheck::Finding& finding);
    // In a list of the whole switch's findings: "警告: 主口2 有数据溢出时间 4 字节 = ...".
    static QString Listed(const LineCheck::Finding& finding);
    // Every finding, a line each.
    static QStringList ListedAll(const std::vector<LineCheck::Finding>& findings);
    // The mark a cell with findings of this worst level carries: a red disc with a cross (error), an amber
    // triangle with "!" (warning), a blue disc with "i" (note). Shapes, not colours alone, tell them apart,
    // and none looks like the corner marker of a cell that differs from the switch.
    static QIcon Mark(LineCheck::Level level);
};
