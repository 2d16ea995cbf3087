#include <windowkit/linecheckwords.h>

#include <windowkit/outcomewords.h>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <cmath>

using LineCheck::Finding;
using LineCheck::Rule;

namespace {

QString Trimmed(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString ValueWords(const Finding& finding)
{
    if (!finding.setting || !finding.value)
        return QStringLiteral("?");
    return SwitchWords::Value(Device::SettingOf(*finding.setting), *finding.value);
}

QString Figure(const std::optional<double>& ms)
{
    return ms ? LineWords::Ms(*ms) : QStringLiteral("?");
}

QPixmap MarkPixmap(LineCheck::Level level, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    QPen pen(Qt::white, std::max(1.5, s / 7), Qt::SolidLine, Qt::RoundCap);
    switch (level) {
    case LineCheck::Level::Error: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xc6, 0x28, 0x28));
        painter.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
        painter.setPen(pen);
        const double a = s * 0.32, b = s * 0.68;
        painter.drawLine(QPointF(a, a), QPointF(b, b));
        painter.drawLine(QPointF(a, b), QPointF(b, a));
        break;
    }
    case LineCheck::Level::Warning: {
        QPainterPath triangle;
        triangle.moveTo(s / 2, 0.5);
        triangle.lineTo(s - 0.5, s - 1);
        triangle.lineTo(0.5, s - 1);
        triangle.closeSubpath();
        painter.setPen(QPen(QColor(0x8a, 0x5a, 0x00), 1));
        painter.setBrush(QColor(0xf5, 0xb0, 0x00));
        painter.drawPath(triangle);
        pen.setColor(Qt::black);
        pen.setWidthF(std::max(1.5, s / 8));
        painter.setPen(pen);
        painter.drawLine(QPointF(s / 2, s * 0.34), QPointF(s / 2, s * 0.62));
        painter.drawPoint(QPointF(s / 2, s * 0.78));
        break;
    }
    case LineCheck::Level::Note: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1e, 0x63, 0xb5));
        painter.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
        painter.setPen(pen);
        painter.drawPoint(QPointF(s / 2, s * 0.28));
        painter.drawLine(QPointF(s / 2, s * 0.45), QPointF(s / 2, s * 0.74));
        break;
    }
    }
    return pixmap;
}

} // namespace

QString LineWords::Ms(double ms)
{
    // To the µs, and a tenth of one below 0.1 ms (a character at 115200 bit/s: 0.0955 ms).
    return Trimmed(ms, std::abs(ms) < 0.1 ? 4 : 3) + QStringLiteral(" ms");
}

QString LineWords::Bits(double bits)
{
    return Trimmed(bits, 1);
}

QString LineWords::Level(LineCheck::Level level)
{
    switch (level) {
    case LineCheck::Level::Error:
        return tr("错误");
    case LineCheck::Level::Warning:
        return tr("警告");
    case LineCheck::Level::Note:
        return tr("提示");
    }
    return {};
}

QString LineWords::Subject(const Finding& finding)
{
    if (finding.setting)
        return SwitchWords::Cell(*finding.setting, finding.port);
    return SwitchWords::Port(finding.port);
}

QString LineWords::Reason(const Finding& finding)
{
    switch (finding.rule) {
    case Rule::DataBitsNotModbus: {
        const auto bits = finding.value ? LineCheck::DataBits(*finding.value) : std::nullopt;
        return tr("%1: 没有 Modbus 模式使用 %2 个数据位").arg(ValueWords(finding), bits ? QString::number(*bits) : QStringLiteral("?"));
    }
    case Rule::Unwritable:
        return tr("%1: 交换机不能设为此值, 不会写入").arg(ValueWords(finding));
    case Rule::SilenceBelowT15:
        return tr("%1 字节 = %2, 短于 t1.5 %3: 帧内有 Modbus 允许的停顿时, 帧会被切断")
            .arg(ValueWords(finding), Figure(finding.figureMs), Figure(finding.limitMs));
    case Rule::SevenDataBits:
        return tr("%1: 7 个数据位只用于 Modbus ASCII, 不用于 RTU").arg(ValueWords(finding));
    case Rule::NegativeSlaveTimeout:
        return tr("%1: 时间不能为负 (寄存器有符号), 响应预算不计此项").arg(ValueWords(finding));
    case Rule::ResponseOverTimeout:
        return tr("最坏情况 (五个主站同时请求) %1, 超过主站响应超时 %2").arg(Figure(finding.figureMs), Figure(finding.limitMs));
    case Rule::SilenceBelowT35:
        return tr("%1 字节 = %2, 短于 t3.5 %3 (Modbus 的帧间隔)")
            .arg(ValueWords(finding), Figure(finding.figureMs), Figure(finding.limitMs));
    case Rule::TenBitCharacter:
        return tr("每字符 %1 位 (无校验, 1 个停止位): 不符合 RTU 的 11 位规则, 但很常见")
            .arg(finding.bits ? Bits(*finding.bits) : QStringLiteral("10"));
    case Rule::ZeroSlaveTimeout:
        return tr("%1: 不知道交换机如何处理 0, 响应预算不计此项").arg(ValueWords(finding));
    }
    return {};
}

QString LineWords::InCell(const Finding& finding)
{
    const QString about = finding.setting ? SwitchWords::Setting(*finding.setting) : SwitchWords::Port(finding.port);
    return QStringLiteral("%1: %2 %3").arg(Level(finding.level), about, Reason(finding));
}

QString LineWords::Listed(const Finding& finding)
{
    return QStringLiteral("%1: %2 %3").arg(Level(finding.level), Subject(finding), Reason(finding));
}

QStringList LineWords::ListedAll(const std::vector<Finding>& findings)
{
    QStringList lines;
    for (const Finding& finding : findings)
        lines << Listed(finding);
    return lines;
}

QIcon LineWords::Mark(LineCheck::Level level)
{
    // Drawn once for each level: a view asks for a cell's mark at every repaint.
    static std::array<QIcon, 3> marks;
    QIcon& icon = marks[static_cast<std::size_t>(level)];
    if (icon.isNull())
        for (const int size : {12, 16, 24, 32})
            icon.addPixmap(MarkPixmap(level, size));
    return icon;
}
