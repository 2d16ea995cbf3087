#include <platform/localfile.h>

#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cctype>

namespace LocalFile {

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool SameLetters(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

} // namespace

bool WindowsDeviceName(std::string_view path)
{
    // The device namespace: \\.\COM1, \\?\..., and the same with forward slashes.
    if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && (path[2] == '.' || path[2] == '?')
        && IsSeparator(path[3]))
        return true;
    const auto separator = std::find_if(path.rbegin(), path.rend(), IsSeparator);
    std::string_view name = path.substr(static_cast<std::size_t>(path.rend() - separator));
    // "C:NUL" is NUL on the drive C: too.
    if (separator == path.rend() && name.size() >= 2 && name[1] == ':')
        name.remove_prefix(2);
    // The device's name ends at the first dot (an extension does not change it); spaces before it and dots
    // or spaces at the end are dropped by Windows.
    name = name.substr(0, std::min(name.find('.'), name.size()));
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    static constexpr std::array<std::string_view, 4> Plain = {"CON", "PRN", "AUX", "NUL"};
    if (std::any_of(Plain.begin(), Plain.end(), [name](std::string_view device) { return SameLetters(name, device); }))
        return true;
    return name.size() == 4 && (SameLetters(name.substr(0, 3), "COM") || SameLetters(name.substr(0, 3), "LPT")) && name[3] >= '1'
        && name[3] <= '9';
}

OperatorText::Phrase DeviceNameRefusal(const std::string& path)
{
    return {"LocalFile", KT540_TRANSLATE_NOOP("LocalFile", "%1 是 Windows 的设备名, 不是文件"),
            "%1 is a Windows device name, not a file", {path}};
}

Replacement ReplaceWhole(const std::string& path, std::string_view bytes)
{
    using Failure = Replacement::Failure;
#ifdef _WIN32
    // Windows would write onto the device such a name stands for, in whichever folder.
    if (WindowsDeviceName(path))
        return {Failure::Refused, OperatorText::InEnglish(DeviceNameRefusal(path))};
#endif
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {Failure::Create, file.errorString().toStdString()};
    qint64 done = 0;
    const auto size = static_cast<qint64>(bytes.size());
    while (done < size) {
        const qint64 written = file.write(bytes.data() + done, size - done);
        if (written <= 0)
            break;
        done += written;
    }
    if (done == size && file.commit())
        return {};
    // A file not committed is removed with its QSaveFile.
    return {file.error() == QFileDevice::ResourceError ? Failure::DiskFull : Failure::Write, file.errorString().toStdString()};
}

std::string ReplaceProblem(const std::string& path)
{
    const std::optional<OperatorText::Phrase> refusal = ReplaceRefusal(path);
    return refusal ? OperatorText::InEnglish(*refusal) : std::string();
}

Folder::Folder(std::string path, int handle)
    : m_path(std::move(path))
    , m_handle(handle)
{
}

std::string Folder::PathOf(const std::string& name) const
{
    return m_path.empty() || m_path.back() == '/' ? m_path + name : m_path + "/" + name;
}

} // namespace LocalFile
